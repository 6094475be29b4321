#pragma once

// Boundary shapes: ground-plane polygons read from a BSF file, each one or
// more closed contours, inside which grass is scattered. Inside means the
// even-odd rule over every contour of a shape, so a contour inside another
// cuts a hole. A manager lives for one grass populate and is then dropped.
//
// BSF file (binary, little-endian): int32 shape count; per shape an int32
// contour count; per contour an int32 point count and that many points of
// three floats. Coordinates are inches with z up: x and y are the ground
// plane (world x and z); every value is divided by 12 when read (feet).
//
// Threads: the loading thread that owns the manager.

#include <cstdint>
#include <string>
#include <vector>

struct SBoundaryPoint {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct SBoundaryShape {
  std::vector<std::vector<SBoundaryPoint>> contours;
  float minimum[3] = {};  ///< over every point of every contour
  float maximum[3] = {};
};

class CBoundaryShapeManager {
 public:
  /// Reads the file into the shapes (appended in file order). False with the
  /// error text on a file that does not open, a read that comes up short or
  /// a count below 0 or beyond what the bytes left can hold.
  bool LoadBsfFile(const char* path);
  /// Even-odd test of (x, y) in the file's ground plane.
  bool PointInShape(const SBoundaryShape& shape, float x, float y) const;
  /// Up to three tries: a shape drawn with equal odds, a point drawn in its
  /// extents (x, then y); true when the point lies inside. After three
  /// misses false, the last point tried left in x and y. Uses the engine
  /// generator: one draw for the shape and one per coordinate.
  bool RandomPoint(float* x, float* y) const;

  const std::vector<SBoundaryShape>& shapes() const { return m_shapes; }
  const std::string& errorText() const { return m_errorText; }

 private:
  std::vector<SBoundaryShape> m_shapes;
  std::string m_errorText;
};
