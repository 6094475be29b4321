/*
 * Turns a blade file or a boundary file into regions of blades, then into one geometry buffer for
 * each region that holds blades, and draws the regions left in view. ParseSff and Populate both
 * reset the blade box, grow it as they gather blades and hand the array to CreateRegions, which
 * relies on that box covering every blade's foot. CGrassKitWrapper supplies the ground and colours
 * Populate asks for through virtual calls. SetTexture has to come before BuildGeometry, which
 * takes blade width and drawn height from the texture, and BuildGeometry before Draw, which passes
 * over regions without a buffer.
 */
#include "foliage/grass_definition.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "base/io/file_stream.h"
#include "base/math/random.h"
#include "collision/collision_query.h"
#include "foliage/boundary_shape.h"
#include "foliage/foliage_binary_read.h"
#include "foliage/foliage_device.h"
#include "foliage/foliage_texture.h"
#include "render/mini3d.h"
#include "treekit/geometry_buffer.h"
#include "world/portal_set.h"

namespace {

// Scales one step of the shared random generator by 2 to the power -31, so a step of 1073741824
// gives 0.5. Each call advances the generator.
float fraction() { return static_cast<float>(randomStep()) * (1.0f / 2147483648.0f); }

// The largest float. An empty box has its minimum at plus this and its maximum at minus this, so
// the first point replaces both.
constexpr float kEmptyBox = 3.4028235e38f;
// A box thinner than this along an axis would divide by (nearly) zero when
// the blades are sorted into regions.
constexpr float kThinnestBox = 0.0001f;
constexpr float kRegionSize = 50.0f;
// Regions along one axis: far beyond any lake; a damaged file whose blades
// lie apart by more gets larger regions instead of an allocation it cannot
// have.
constexpr int32_t kMaxRegionsPerAxis = 512;
// Bytes an SFF object takes at the least (name length and blade count), and
// a blade (its position).
constexpr int32_t kSffObjectBytes = 8;
constexpr int32_t kSffBladeBytes = 12;
constexpr int32_t kReserveBlades = 1000000;

}  // namespace

bool isGrassGround(int32_t material) {
  return material == 0 || material == 3 || material == 4 || material == 6 || material == 26;
}

// Defined here rather than in the header because the buffer's type is only forward declared there,
// and deleting an incomplete type would not run its destructor.
SRegion::~SRegion() { delete buffer; }

SRegion::SRegion(SRegion&& other) noexcept
    : culled(other.culled), radius(other.radius), blades(std::move(other.blades)), buffer(other.buffer) {
  for (int32_t i = 0; i < 3; ++i) {
    centre[i] = other.centre[i];
    minimum[i] = other.minimum[i];
    maximum[i] = other.maximum[i];
  }
  // Ownership passes with the pointer; left in place, both regions would delete the same buffer.
  other.buffer = nullptr;
}

SRegion& SRegion::operator=(SRegion&& other) noexcept {
  if (this != &other) {
    delete buffer;
    for (int32_t i = 0; i < 3; ++i) {
      centre[i] = other.centre[i];
      minimum[i] = other.minimum[i];
      maximum[i] = other.maximum[i];
    }
    culled = other.culled;
    radius = other.radius;
    blades = std::move(other.blades);
    buffer = other.buffer;
    other.buffer = nullptr;
  }
  return *this;
}

CGrassKitRT::~CGrassKitRT() = default;

CGrassKitRT::CGrassKitRT(CGrassKitRT&& other) noexcept { *this = std::move(other); }

// Moves all of the base state. The regions go over with their buffers, so nothing has to be built
// again after a move.
CGrassKitRT& CGrassKitRT::operator=(CGrassKitRT&& other) noexcept {
  if (this != &other) {
    m_heightMinimum = other.m_heightMinimum;
    m_heightMaximum = other.m_heightMaximum;
    m_columns = other.m_columns;
    m_rows = other.m_rows;
    m_regions = std::move(other.m_regions);
    for (int32_t i = 0; i < 3; ++i) {
      m_boxMinimum[i] = other.m_boxMinimum[i];
      m_boxMaximum[i] = other.m_boxMaximum[i];
    }
    m_allCulled = other.m_allCulled;
    m_errorText = std::move(other.m_errorText);
    // The source's regions have been moved out, so its grid size goes to zero with them; rows x
    // columns must not promise regions that are gone.
    other.m_columns = 0;
    other.m_rows = 0;
  }
  return *this;
}

float CGrassKitRT::Color(float, float, const float*, float*, float*) { return 0.0f; }
float CGrassKitRT::Height(float, float, float*, bool*) { return 0.0f; }

void CGrassKitRT::resetBox() {
  for (int32_t i = 0; i < 3; ++i) {
    m_boxMinimum[i] = kEmptyBox;
    m_boxMaximum[i] = -kEmptyBox;
  }
}

void CGrassKitRT::growBox(float x, float y, float z) {
  const float p[3] = {x, y, z};
  for (int32_t i = 0; i < 3; ++i) {
    if (p[i] < m_boxMinimum[i]) m_boxMinimum[i] = p[i];
    if (p[i] > m_boxMaximum[i]) m_boxMaximum[i] = p[i];
  }
}

// Hands out a pointer into the definition's own array, good only until the regions are rebuilt or
// moved. count may be null.
SRegion* CGrassKitRT::GetRegions(int32_t* count) {
  if (count != nullptr) *count = m_regions.count();
  return m_regions.data();
}

int32_t CGrassKitRT::bladeCount() const {
  int32_t total = 0;
  for (const SRegion& region : m_regions) total += region.blades.count();
  return total;
}

// Reads the whole file into a local array and makes regions only at the end, so an error part-way
// drops the blades read so far and leaves the earlier regions in place. A file without blades
// succeeds and makes no regions either.
bool CGrassKitRT::ParseSff(const char* path) {
  resetBox();
  m_errorText.clear();
  QXArray<SBlade> blades;
  CInStreamFile file;
  if (path == nullptr || !file.open(path, true)) {
    m_errorText = "Failed to open file";
  } else {
    const int32_t size = foliage_read::size(file);
    int32_t objects = 0;
    // Counts are checked against the file's size before they drive a loop, so a damaged count is
    // reported instead of being followed.
    if (!foliage_read::int32(file, &objects) ||
        !foliage_read::countFits(file, size, objects, kSffObjectBytes)) {
      m_errorText = "Failed to read node count";
    }
    // The error text doubles as the stop flag: a break in the blade loop leaves only that loop,
    // and this condition then ends the outer one.
    for (int32_t object = 0; m_errorText.empty() && object < objects; ++object) {
      // The name is not used: skipped, never stored.
      int32_t nameLength = 0;
      if (!foliage_read::int32(file, &nameLength) || !foliage_read::countFits(file, size, nameLength, 1) ||
          (nameLength > 0 && file.seek(nameLength, 1) == 0)) {
        m_errorText = "Failed to read object name";
        break;
      }
      int32_t count = 0;
      if (!foliage_read::int32(file, &count) || !foliage_read::countFits(file, size, count, kSffBladeBytes)) {
        m_errorText = "Failed to read instance count";
        break;
      }
      for (int32_t b = 0; b < count; ++b) {
        SBlade blade;
        float position[3];
        if (!foliage_read::floats(file, position, 3)) {
          m_errorText = "Failed to read blade position";
          break;
        }
        // The position picks the blade's region by a float-to-integer
        // conversion that has no answer for an infinity or a NaN.
        if (!foliage_read::finite(position, 3)) {
          m_errorText = "Blade position is not finite";
          break;
        }
        // Inches with z up become feet with y up: (120, 24, 36) in the file lands at (10, 3, 2).
        blade.position[0] = position[0] / 12.0f;
        blade.position[1] = position[2] / 12.0f;
        blade.position[2] = position[1] / 12.0f;
        growBox(blade.position[0], blade.position[1], blade.position[2]);
        if (!foliage_read::floats(file, blade.normal, 3)) continue;
        for (int32_t i = 0; i < 3; ++i) {
          blade.colourA[i] = 0.5f;
          blade.colourB[i] = 1.0f;
        }
        blade.flip = 0;
        blade.noise = fraction() * 0.4f - 0.2f;
        blade.throwAmount = fraction() * 0.1f + 0.1f;
        // Heights run from 3 to 8 feet, the same span as the default height range, but
        // setHeightRange has no effect on blades read from a file.
        blade.size = fraction() * 5.0f + 3.0f;
        blades.add(blade);
      }
    }
    file.close();
  }
  if (!m_errorText.empty()) {
    std::fprintf(stderr, "there was an error reading SFF file [%s] - %s\n", path != nullptr ? path : "",
                 m_errorText.c_str());
    return false;
  }
  if (blades.count() > 0) CreateRegions(blades, 0.0f);
  return true;
}

// Draws a random point in the shapes for each blade, asks Height for the ground there and Color
// for the tints. bladeCount is an upper limit: points that cannot be drawn or that stay unsuitable
// are given up, so fewer blades, or none, still count as success.
bool CGrassKitRT::Populate(const char* path, int32_t bladeCount, bool ignoreGroundKind, float minimumDistance) {
  resetBox();
  QXArray<SBlade> blades;
  // Room up front for what a list may ask; a larger direct request grows.
  if (bladeCount > 0) blades.reserve(bladeCount < kReserveBlades ? bladeCount : kReserveBlades);
  CBoundaryShapeManager shapes;
  if (path == nullptr || !shapes.LoadBsfFile(path)) return false;
  std::printf("Populating grass...");
  int32_t failures = 0;
  for (int32_t index = 0; index < bladeCount; ++index) {
    SBlade blade;
    float x = 0.0f;
    float z = 0.0f;
    if (!shapes.RandomPoint(&x, &z)) continue;
    bool unsuitable = false;
    const float height = Height(x, z, blade.normal, &unsuitable);
    if (unsuitable && !ignoreGroundKind) {
      // The same blade is tried again, up to four times in all.
      if (failures > 2) {
        failures = 0;
      } else {
        ++failures;
        // Cancels the loop's increment so this index runs again with a new random point. The
        // failure count bounds the retries; without it, shapes lying wholly on unsuitable ground
        // would never let the loop end.
        --index;
      }
      continue;
    }
    const float length = std::sqrt(blade.normal[0] * blade.normal[0] + blade.normal[1] * blade.normal[1] +
                                   blade.normal[2] * blade.normal[2]);
    // The base class's Height writes no normal, which leaves it all zero; dividing by that length
    // would give NaNs.
    if (length > 0.0f) {
      for (float& n : blade.normal) n /= length;
    }
    growBox(x, height, z);
    // The random draws from here to throwAmount, those in Color included, share one generator, so
    // reordering them changes the field that a given generator state produces.
    blade.size = m_heightMinimum + (m_heightMaximum - m_heightMinimum) * fraction();
    // growBox saw only the foot of the blade; the box must also reach its tip.
    if (height + blade.size > m_boxMaximum[1]) m_boxMaximum[1] = height + blade.size;
    Color(x, height, blade.normal, blade.colourB, blade.colourA);
    blade.flip = static_cast<uint8_t>(randomStep() % 2);
    blade.noise = fraction() * 0.4f - 0.2f;
    blade.throwAmount = fraction() * 0.1f + 0.1f;
    blade.position[0] = x;
    blade.position[1] = height;
    blade.position[2] = z;
    blades.add(blade);
    failures = 0;
  }
  std::printf("done\n");
  if (blades.count() > 0) CreateRegions(blades, minimumDistance);
  return true;
}

bool CGrassKitRT::PopulateDefault(const char* path) {
  if (path == nullptr) return false;
  return Populate(path, 9000, false, 0.0f);
}

// Works in four stages: widen a flat box, lay an even grid over x and z, copy each blade into its
// cell, then fit each cell's height and bounding sphere. The box must already hold every blade,
// and blades must not be empty, or the box would still be inverted.
void CGrassKitRT::CreateRegions(QXArray<SBlade>& blades, float) {
  for (int32_t axis = 0; axis < 3; ++axis) {
    // Blades all at z = 20 give a depth of zero; the box becomes 19.5 to 20.5, and the division by
    // extentZ below puts them at 0.5.
    if (!(m_boxMaximum[axis] - m_boxMinimum[axis] >= kThinnestBox)) {
      m_boxMinimum[axis] -= 0.5f;
      m_boxMaximum[axis] += 0.5f;
    }
  }
  const float extentX = m_boxMaximum[0] - m_boxMinimum[0];
  const float extentZ = m_boxMaximum[2] - m_boxMinimum[2];
  auto cells = [](float extent) {
    // Limited before the conversion, since a float too large for an int32 has no defined result.
    // An extent of 120 gives 120 / 50 + 1 = 3 cells of 40 feet; one at the limit gives 513, which
    // the return brings down to 512.
    const float limited = extent < kRegionSize * kMaxRegionsPerAxis ? extent : kRegionSize * kMaxRegionsPerAxis;
    const int32_t count = static_cast<int32_t>(limited) / static_cast<int32_t>(kRegionSize) + 1;
    return count < kMaxRegionsPerAxis ? count : kMaxRegionsPerAxis;
  };
  m_columns = cells(extentX);
  m_rows = cells(extentZ);
  m_regions.clear();
  m_regions.setCount(m_rows * m_columns);

  const float width = extentX / static_cast<float>(m_columns);
  const float depth = extentZ / static_cast<float>(m_rows);
  float z = m_boxMinimum[2];
  for (int32_t row = 0; row < m_rows; ++row) {
    float x = m_boxMinimum[0];
    for (int32_t column = 0; column < m_columns; ++column) {
      // Regions lie row by row, with x running fastest; the sorting below uses the same index.
      SRegion& region = m_regions[row * m_columns + column];
      region.minimum[0] = x;
      region.maximum[0] = x + width;
      region.minimum[2] = z;
      region.maximum[2] = z + depth;
      region.centre[0] = (region.minimum[0] + region.maximum[0]) * 0.5f;
      region.centre[2] = (region.minimum[2] + region.maximum[2]) * 0.5f;
      x += width;
    }
    z += depth;
  }

  for (const SBlade& blade : blades) {
    const float u = (blade.position[0] - m_boxMinimum[0]) / extentX;
    const float v = (blade.position[2] - m_boxMinimum[2]) / extentZ;
    int32_t column = static_cast<int32_t>(u * static_cast<float>(m_columns));
    int32_t row = static_cast<int32_t>(v * static_cast<float>(m_rows));
    // A blade exactly on the box's far edge has u = 1, which with 3 columns gives column 3; it
    // belongs to the last one, 2.
    if (column > m_columns - 1) column = m_columns - 1;
    if (row > m_rows - 1) row = m_rows - 1;
    if (column < 0) column = 0;
    if (row < 0) row = 0;
    m_regions[row * m_columns + column].blades.add(blade);
  }
  blades.reset();

  for (SRegion& region : m_regions) {
    // A region without blades keeps its default height of 0 to 1, so its centre and radius remain
    // finite.
    if (region.blades.count() > 0) {
      float low = kEmptyBox;
      float high = -kEmptyBox;
      for (const SBlade& blade : region.blades) {
        if (blade.position[1] < low) low = blade.position[1];
        // Measured to the blade tips, so culling by the sphere takes the full height into account.
        // The low side is the lowest foot, which Draw compares with keepBelow.
        if (blade.position[1] + blade.size > high) high = blade.position[1] + blade.size;
      }
      region.minimum[1] = low;
      region.maximum[1] = high;
    }
    region.centre[1] = (region.minimum[1] + region.maximum[1]) * 0.5f;
    const float dx = region.maximum[0] - region.centre[0];
    const float dy = region.maximum[1] - region.centre[1];
    const float dz = region.maximum[2] - region.centre[2];
    // Half the box's diagonal plus a tenth. A region 40 x 40 feet and 8 high has half sizes 20, 20
    // and 4, so about 28.6 becomes 31.4.
    region.radius = std::sqrt(dx * dx + dy * dy + dz * dz) * 1.1f;
  }
}

CGrassKitWrapper::~CGrassKitWrapper() {
  delete m_texture;
  m_texture = nullptr;
}

CGrassKitWrapper::CGrassKitWrapper(CGrassKitWrapper&& other) noexcept
    : CGrassKitRT(std::move(other)), m_texture(other.m_texture), m_shortened(other.m_shortened) {
  other.m_texture = nullptr;
}

CGrassKitWrapper& CGrassKitWrapper::operator=(CGrassKitWrapper&& other) noexcept {
  if (this != &other) {
    CGrassKitRT::operator=(std::move(other));
    delete m_texture;
    m_texture = other.m_texture;
    m_shortened = other.m_shortened;
    other.m_texture = nullptr;
  }
  return *this;
}

float CGrassKitWrapper::Color(float, float, const float*, float* colourB, float* colourA) {
  // Spreads one draw over -1 to 1; the values below 0.5 make up three quarters of that span.
  const float pick = static_cast<float>(randomStep()) * (1.0f / 1073741824.0f) - 1.0f;
  const float dark[3] = {62.0f / 255.0f, 94.0f / 255.0f, 96.0f / 255.0f};
  const float light[3] = {63.0f / 255.0f, 107.0f / 255.0f, 114.0f / 255.0f};
  const float* base = pick < 0.5f ? dark : light;
  for (int32_t i = 0; i < 3; ++i) {
    colourA[i] = base[i];
    // The bases lie between 0.24 and 0.45, so the jitter keeps each component within 0 to 1, as
    // the conversion to bytes in BuildGeometry needs.
    colourB[i] = base[i] + fraction() * 0.02f - 0.01f;
    if (colourB[i] < 0.0f) colourB[i] = 0.0f;
  }
  return 1.0f / 255.0f;
}

// The outputs are filled in before the query, so a miss reports height 0, an upright normal and
// unsuitable ground. On a hit, the first result alone decides the height, normal and material.
float CGrassKitWrapper::Height(float x, float z, float* normal, bool* unsuitable) {
  normal[0] = 0.0f;
  normal[1] = 1.0f;
  normal[2] = 0.0f;
  *unsuitable = true;
  CCollisionInfo query;
  query.setSegment(CVector(x, 500.0f, z), CVector(x, -200.0f, z));
  query.collisionClass = 8;
  query.current.room = -1;
  if (!gPortalSet->collide(query) || query.resultCount < 1) return 0.0f;
  const SCollisionResult& hit = query.results[0];
  normal[0] = hit.normal.x;
  normal[1] = hit.normal.y;
  normal[2] = hit.normal.z;
  *unsuitable = !isGrassGround(hit.material);
  return hit.point.y;
}

void CGrassKitWrapper::SetTexture(const char* path) {
  delete m_texture;
  m_texture = new CArbTexture;
  m_texture->Load(path, true, true);
}

void CGrassKitWrapper::SetShortenedToTexture(bool on) {
  if (on == m_shortened) return;
  m_shortened = on;
  bool built = false;
  // With no buffer yet, storing the flag is enough, as the first BuildGeometry reads it. Otherwise
  // the vertices hold the old height and must be made again under the render lock.
  for (const SRegion& region : m_regions) built = built || region.buffer != nullptr;
  if (!built) return;
  const CRenderLockHold lock;
  BuildGeometry();
}

// With a texture 128 rows high whose first passing row is 33, 32 rows are left out and the result
// is 1 - 32 / 128 = 0.75.
float CGrassKitWrapper::DrawnHeight() const {
  if (!m_shortened || m_texture == nullptr || m_texture->height() <= 0) return 1.0f;
  // The rows above the first that can pass are left out but one.
  const int32_t left = m_texture->firstRowWithAlphaAbove(kGrassAlphaReference) - 1;
  if (left <= 0) return 1.0f;
  return 1.0f - static_cast<float>(left) / static_cast<float>(m_texture->height());
}

// Can be called again at any time the render lock is held: each region with blades has its old
// buffer replaced, and regions without blades get none.
void CGrassKitWrapper::BuildGeometry() {
  float ratio = 3.0f;
  if (m_texture != nullptr && m_texture->height() > 0) {
    ratio = static_cast<float>(m_texture->width()) / static_cast<float>(m_texture->height());
  }
  // Corners 0 and 1 are the top of the blade (v = 0) and 2 and 3 the bottom; the top test below
  // and the index order depend on this.
  static const float kCornerUv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  // A shortened blade's top corners stand where the whole blade's edges
  // cross the height drawn, with the texture row, throw and colour found
  // there; a colour between two of bytes goes as floats.
  const float drawn = DrawnHeight();
  const bool shortened = drawn < 1.0f;
  for (SRegion& region : m_regions) {
    const int32_t n = region.blades.count();
    if (n <= 0) continue;
    QXArray<float> positions;
    QXArray<float> set0;
    QXArray<float> set1;
    QXArray<uint8_t> colours;
    QXArray<float> floatColours;
    QXArray<uint32_t> indices;
    positions.reserve(n * 12);
    set0.reserve(n * 8);
    set1.reserve(n * 16);
    if (shortened) {
      floatColours.reserve(n * 16);
    } else {
      colours.reserve(n * 16);
    }
    indices.reserve(n * 6);
    for (int32_t b = 0; b < n; ++b) {
      const SBlade& blade = region.blades[b];
      for (int32_t k = 0; k < 4; ++k) {
        // All four corners carry the same position. What sets them apart is the second coordinate
        // set: corner number, throw, width and height.
        for (float p : blade.position) positions.add(p);
        const bool top = k < 2;
        set0.add(kCornerUv[k][0]);
        set0.add(top ? 1.0f - drawn : kCornerUv[k][1]);
        set1.add(static_cast<float>(k));
        // The throw grows with height, so a cut blade keeps its slant: size 4 and throw 0.15 give
        // 0.6 at the tip, and 0.45 when 0.75 of the blade is drawn.
        set1.add(top ? blade.throwAmount * blade.size * drawn : 0.0f);
        set1.add(blade.size * ratio);
        set1.add(top ? blade.size * drawn : blade.size);
        const float* colour = top ? blade.colourB : blade.colourA;
        for (int32_t c = 0; c < 3; ++c) {
          const uint8_t byte = static_cast<uint8_t>(colour[c] * 255.0f);
          if (!shortened) {
            colours.add(byte);
            continue;
          }
          // Both ends are cut to bytes first, as for whole blades, and only then blended. Bottom
          // 100 and top 200 with 0.75 drawn give 175 / 255, the colour a whole blade has at that
          // height.
          const float bottom = static_cast<float>(static_cast<uint8_t>(blade.colourA[c] * 255.0f)) / 255.0f;
          const float value = static_cast<float>(byte) / 255.0f;
          floatColours.add(top ? bottom + (value - bottom) * drawn : value);
        }
        if (shortened) {
          floatColours.add(1.0f);
        } else {
          colours.add(255);
        }
      }
      const uint32_t first = static_cast<uint32_t>(b) * 4u;
      // Two triangles share the diagonal from corner 0 to corner 2; blade 2 gets 8, 9, 10 and 8,
      // 10, 11.
      const uint32_t corners[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
      for (uint32_t index : corners) indices.add(index);
    }
    delete region.buffer;
    region.buffer = new CArbTightlyPackedBuffer(200);
    CArbTightlyPackedBuffer& buffer = *region.buffer;
    buffer.SetPositions(positions.data(), n * 4, 3);
    if (shortened) {
      buffer.SetColors(floatColours.data(), n * 4);
    } else {
      buffer.SetColors(colours.data(), n * 4);
    }
    buffer.SetTexCoords(0, set0.data(), n * 4, 2);
    buffer.SetTexCoords(1, set1.data(), n * 4, 4);
    buffer.FinishVertices();
    buffer.AppendIndices(indices.data(), n * 6);
    // Sixteen-bit indices would run out at 16384 blades of four vertices, and a region's blade
    // count has no such limit.
    buffer.FinishIndices(eArbIndex32);
    buffer.Upload();
  }
}

void CGrassKitWrapper::Draw(float keepBelow) {
  for (SRegion& region : m_regions) {
    // Compares the region's lowest foot, so a region with even one blade starting at or below
    // keepBelow is drawn whole.
    if (region.culled || region.buffer == nullptr || region.minimum[1] > keepBelow) continue;
    if (!region.buffer->Bind(true)) continue;
    // Six indices for each blade, matching what BuildGeometry appended; a region's blades must not
    // change between the two.
    region.buffer->DrawIndexed(eArbTriangles, 0, region.blades.count() * 6);
  }
  if (CArbGeometryDevice* device = getArbGeometryDevice()) device->unbind();
}
