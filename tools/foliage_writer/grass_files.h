#pragma once

// Writers of the grass files, field by field (little-endian): BSF boundary
// files (shapes of contours of points, inches, z up) and SFF blade files
// (objects of named blades: position and normal, inches, z up). Counts can
// be overridden and the bytes cut short to make damaged files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace foliage_writer {

struct SBsfPoint {
  float x = 0, y = 0, z = 0;  ///< inches; x, y the ground plane
};
struct SBsfContour {
  std::vector<SBsfPoint> points;
  std::optional<int32_t> pointCount;  ///< written count; none: points.size()
};
struct SBsfShape {
  std::vector<SBsfContour> contours;
  std::optional<int32_t> contourCount;
};
struct SBsfFile {
  std::vector<SBsfShape> shapes;
  std::optional<int32_t> shapeCount;
  uint32_t truncateBy = 0;  ///< bytes cut from the end
};
std::vector<uint8_t> writeBsf(const SBsfFile& file);

/// A square contour of side (inches) from (x0, y0), counter-clockwise.
SBsfContour bsfSquare(float x0, float y0, float side);

struct SSffBlade {
  float position[3] = {};  ///< inches, z up
  float normal[3] = {0, 0, 1};
};
struct SSffObject {
  std::string name = "grass";
  std::optional<int32_t> nameLength;  ///< written length; none: name.size()
  std::vector<SSffBlade> blades;
  std::optional<int32_t> bladeCount;
};
struct SSffFile {
  std::vector<SSffObject> objects;
  std::optional<int32_t> objectCount;
  uint32_t truncateBy = 0;
};
std::vector<uint8_t> writeSff(const SSffFile& file);

/// One definition of a version 2 grass list: its file line, then each
/// setting that is given (names relative to the list's folder; heights in
/// feet).
struct SGrassListDefinition {
  std::string file;  ///< ".bsf" or ".sff"
  std::string texture;
  std::optional<int32_t> bladeCount;
  std::optional<float> minimumHeight;
  std::optional<float> maximumHeight;
};
/// A version 2 grass list: the header "GRS2", the list-wide settings
/// ("numdefs", "ignoreGroundType", "maxdistance") when given, then each
/// definition.
struct SGrassList {
  std::optional<int32_t> definitionCount;
  bool ignoreGroundKind = false;
  std::optional<float> maximumDistance;  ///< feet
  std::vector<SGrassListDefinition> definitions;
};
std::string writeGrassList(const SGrassList& list);

}  // namespace foliage_writer
