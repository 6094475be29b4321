/*
 * Loads ground polygons from a binary file and draws random points inside them. The loader checks
 * each count against the bytes left before it loops or reserves memory, and appends a shape only
 * once it is read whole, so shapes read before a failure stay in the manager. The extents gathered
 * while reading are the box RandomPoint draws in; PointInShape then accepts or rejects the point.
 */
#include "foliage/boundary_shape.h"

#include "base/io/file_stream.h"
#include "base/math/random.h"
#include "foliage/foliage_binary_read.h"

namespace {

constexpr const char* kErrorPrefix = "Error in CBoundaryShapeManager::LoadBsfFile( ): ";

// Scales a draw by 1 / 2^31, so 2^30 gives 0.5. The largest draws round up when converted to float
// and give exactly 1.
float fraction() { return static_cast<float>(randomStep()) * (1.0f / 2147483648.0f); }

}  // namespace

bool CBoundaryShapeManager::LoadBsfFile(const char* path) {
  m_errorText.clear();
  CInStreamFile file;
  if (path == nullptr || !file.open(path, true)) {
    m_errorText = std::string(kErrorPrefix) + "Could not open " + (path != nullptr ? path : "");
    return false;
  }
  auto fail = [&](const char* what) {
    m_errorText = std::string(kErrorPrefix) + what;
    file.close();
    return false;
  };
  const int32_t size = foliage_read::size(file);
  int32_t shapeCount = 0;
  // A shape takes at least the 4 bytes of its contour count, which bounds how many can follow.
  if (!foliage_read::int32(file, &shapeCount) || !foliage_read::countFits(file, size, shapeCount, 4)) {
    return fail("Failed to read number of boundaries");
  }
  for (int32_t s = 0; s < shapeCount; ++s) {
    int32_t contourCount = 0;
    if (!foliage_read::int32(file, &contourCount) || !foliage_read::countFits(file, size, contourCount, 4)) {
      return fail("Failed to read number of contours");
    }
    SBoundaryShape shape;
    // Spans all contours of the shape, so the extents start from its first point only; without
    // points they stay 0.
    bool first = true;
    for (int32_t c = 0; c < contourCount; ++c) {
      int32_t pointCount = 0;
      // A point takes 12 bytes. The check precedes reserve, so a damaged count cannot ask for a
      // huge allocation.
      if (!foliage_read::int32(file, &pointCount) || !foliage_read::countFits(file, size, pointCount, 12)) {
        return fail("Failed to read number of points");
      }
      std::vector<SBoundaryPoint> contour;
      contour.reserve(static_cast<size_t>(pointCount));
      for (int32_t p = 0; p < pointCount; ++p) {
        float v[3];
        if (!foliage_read::floats(file, v, 3)) {
          return fail("Failed to read point");
        }
        // Points drawn inside the shape become blade positions, which pick
        // their regions by a float-to-integer conversion.
        if (!foliage_read::finite(v, 3)) return fail("Point is not finite");
        for (float& value : v) value /= 12.0f;
        contour.push_back({v[0], v[1], v[2]});
        for (int32_t axis = 0; axis < 3; ++axis) {
          if (first) {
            shape.minimum[axis] = v[axis];
            shape.maximum[axis] = v[axis];
          } else if (v[axis] < shape.minimum[axis]) {
            shape.minimum[axis] = v[axis];
          } else if (v[axis] > shape.maximum[axis]) {
            shape.maximum[axis] = v[axis];
          }
        }
        first = false;
      }
      shape.contours.push_back(std::move(contour));
    }
    m_shapes.push_back(std::move(shape));
  }
  file.close();
  return true;
}

bool CBoundaryShapeManager::PointInShape(const SBoundaryShape& shape, float x, float y) const {
  bool inside = false;
  for (const std::vector<SBoundaryPoint>& contour : shape.contours) {
    const size_t count = contour.size();
    // j starts at the last point, which closes the contour. An empty one wraps count - 1, but the
    // body never runs.
    for (size_t i = 0, j = count - 1; i < count; j = i++) {
      const SBoundaryPoint& a = contour[i];
      const SBoundaryPoint& b = contour[j];
      // One end must be at or below y and the other strictly above, which skips level edges and
      // keeps the division from being by zero.
      if ((a.y <= y && b.y > y) || (b.y <= y && a.y > y)) {
        const float crossing = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
        // Only crossings to the right count: in a square from 0 to 10, x = 2 passes one and is
        // inside, x = 10 none.
        if (x < crossing) inside = !inside;
      }
    }
  }
  return inside;
}

bool CBoundaryShapeManager::RandomPoint(float* x, float* y) const {
  // Also keeps the modulo below from dividing by zero.
  if (m_shapes.empty()) return false;
  for (int32_t attempt = 0; attempt < 3; ++attempt) {
    const SBoundaryShape& shape = m_shapes[randomStep() % m_shapes.size()];
    *x = shape.minimum[0] + (shape.maximum[0] - shape.minimum[0]) * fraction();
    *y = shape.minimum[1] + (shape.maximum[1] - shape.minimum[1]) * fraction();
    if (PointInShape(shape, *x, *y)) return true;
  }
  return false;
}
