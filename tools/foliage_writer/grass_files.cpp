/*
 * Serialises grass descriptions: BSF and SFF as bytes, the grass list as text. Both binary writers
 * append each count before its items through putInt and putFloat, then call cut once at the end. A
 * count override changes only the number written, never the items that follow, which is how a file
 * comes to disagree with itself.
 */
#include "foliage_writer/grass_files.h"

#include <cstdio>
#include <cstring>

namespace foliage_writer {
namespace {

// Shifting out the lowest byte first fixes the order on any host: 0x01020304 becomes 04 03 02 01.
// The unsigned copy keeps the shifts well defined for negative counts.
void putInt(std::vector<uint8_t>& out, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int32_t shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(bits >> shift));
}

// Copies the bit pattern instead of converting the value, so 1.0f is stored as 00 00 80 3F.
void putFloat(std::vector<uint8_t>& out, float value) {
  int32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  putInt(out, bits);
}

// A cut as long as the data or longer leaves an empty file; subtracting first would wrap round to
// a huge size.
void cut(std::vector<uint8_t>& out, uint32_t bytes) {
  out.resize(bytes >= out.size() ? 0 : out.size() - bytes);
}

}  // namespace

std::vector<uint8_t> writeBsf(const SBsfFile& file) {
  std::vector<uint8_t> out;
  putInt(out, file.shapeCount.value_or(static_cast<int32_t>(file.shapes.size())));
  for (const SBsfShape& shape : file.shapes) {
    putInt(out, shape.contourCount.value_or(static_cast<int32_t>(shape.contours.size())));
    for (const SBsfContour& contour : shape.contours) {
      putInt(out, contour.pointCount.value_or(static_cast<int32_t>(contour.points.size())));
      for (const SBsfPoint& point : contour.points) {
        putFloat(out, point.x);
        putFloat(out, point.y);
        putFloat(out, point.z);
      }
    }
  }
  cut(out, file.truncateBy);
  return out;
}

// The closing edge is implied: the first point is not repeated, so a square has four points.
SBsfContour bsfSquare(float x0, float y0, float side) {
  SBsfContour contour;
  contour.points = {{x0, y0, 0}, {x0 + side, y0, 0}, {x0 + side, y0 + side, 0}, {x0, y0 + side, 0}};
  return contour;
}

std::vector<uint8_t> writeSff(const SSffFile& file) {
  std::vector<uint8_t> out;
  putInt(out, file.objectCount.value_or(static_cast<int32_t>(file.objects.size())));
  for (const SSffObject& object : file.objects) {
    // A false length leaves the name bytes whole, so a reader that trusts it finds the blade count
    // at the wrong place.
    putInt(out, object.nameLength.value_or(static_cast<int32_t>(object.name.size())));
    out.insert(out.end(), object.name.begin(), object.name.end());
    putInt(out, object.bladeCount.value_or(static_cast<int32_t>(object.blades.size())));
    for (const SSffBlade& blade : object.blades) {
      for (float v : blade.position) putFloat(out, v);
      for (float v : blade.normal) putFloat(out, v);
    }
  }
  cut(out, file.truncateBy);
  return out;
}

namespace {

// %g keeps six significant digits and drops trailing zeros, so 2.50 is written as 2.5.
std::string number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace

std::string writeGrassList(const SGrassList& list) {
  std::string out = "GRS2\n";
  if (list.definitionCount) out += "numdefs=" + std::to_string(*list.definitionCount) + "\n";
  if (list.ignoreGroundKind) out += "ignoreGroundType=1\n";
  if (list.maximumDistance) out += "maxdistance=" + number(*list.maximumDistance) + "\n";
  for (const SGrassListDefinition& definition : list.definitions) {
    out += definition.file + "\n";
    if (!definition.texture.empty()) out += "texture=" + definition.texture + "\n";
    if (definition.bladeCount) out += "num=" + std::to_string(*definition.bladeCount) + "\n";
    if (definition.minimumHeight) out += "minheight=" + number(*definition.minimumHeight) + "\n";
    if (definition.maximumHeight) out += "maxheight=" + number(*definition.maximumHeight) + "\n";
  }
  return out;
}

}  // namespace foliage_writer
