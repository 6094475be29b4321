/*
 * Generates the course's geometry from the header's constants and wraps it into a one-room set
 * description. The shape helpers append corners in threes and choose the winding from a facing
 * direction, so callers need not order corners by hand. One corner list then feeds both the drawn
 * mesh and the collision soup, which keeps what is seen and what is walked on the same. The room's
 * box finally becomes the input of the BSP build.
 */
#include "character_course.h"

#include <cmath>
#include <cstdint>

#include "bvt_writer/bvt_writer.h"

namespace character_course {

namespace {

// One triangle turned so that its normal points along `facing`.
void triangle(std::vector<CVector>& out, const CVector& a, const CVector& b, const CVector& c, const CVector& facing) {
  const CVector n = (b - a).crossProduct(c - b);
  if (n.dot(facing) >= 0.0f) {
    out.insert(out.end(), {a, b, c});
  } else {
    out.insert(out.end(), {a, c, b});
  }
}

// Two triangles a b c and a c d, turned so that their normal points along
// `facing`.
void quad(std::vector<CVector>& out, const CVector& a, const CVector& b, const CVector& c, const CVector& d,
          const CVector& facing) {
  // Only a b c is tested, so the four corners must lie in one plane and go round the outline in
  // order; the swapped lists turn both triangles together.
  const CVector n = (b - a).crossProduct(c - b);
  if (n.dot(facing) >= 0.0f) {
    out.insert(out.end(), {a, b, c, a, c, d});
  } else {
    out.insert(out.end(), {a, c, b, a, d, c});
  }
}

// A block of height h over x0..x1, z0..z1: its top and four sides.
void block(std::vector<CVector>& out, float x0, float x1, float z0, float z1, float h) {
  quad(out, {x0, h, z0}, {x0, h, z1}, {x1, h, z1}, {x1, h, z0}, {0, 1, 0});
  quad(out, {x0, 0, z0}, {x1, 0, z0}, {x1, h, z0}, {x0, h, z0}, {0, 0, -1});
  quad(out, {x0, 0, z1}, {x1, 0, z1}, {x1, h, z1}, {x0, h, z1}, {0, 0, 1});
  quad(out, {x0, 0, z0}, {x0, 0, z1}, {x0, h, z1}, {x0, h, z0}, {-1, 0, 0});
  quad(out, {x1, 0, z0}, {x1, 0, z1}, {x1, h, z1}, {x1, h, z0}, {1, 0, 0});
}

// A slope rising along +z from height 0 at z0 to height h, then a flat top
// to zTop, with its far face and both sides.
void slope(std::vector<CVector>& out, float x0, float x1, float z0, float degrees, float h, float zTop) {
  // The run is height over tangent: for 70 degrees and height 10 it is about 3.64, so that flat
  // top spans z 3.64 to 20. zTop has to lie beyond this point.
  const float z1 = z0 + h / std::tan(degrees * 3.14159265f / 180.0f);
  const float s = std::sin(degrees * 3.14159265f / 180.0f);
  const float c = std::cos(degrees * 3.14159265f / 180.0f);
  // The facing is the slope's uphill direction (0, s, c) turned a quarter: (0, c, -s) points
  // upwards and back towards the foot.
  quad(out, {x0, 0, z0}, {x1, 0, z0}, {x1, h, z1}, {x0, h, z1}, {0, c, -s});
  quad(out, {x0, h, z1}, {x1, h, z1}, {x1, h, zTop}, {x0, h, zTop}, {0, 1, 0});
  quad(out, {x0, 0, zTop}, {x1, 0, zTop}, {x1, h, zTop}, {x0, h, zTop}, {0, 0, 1});
  for (const float x : {x0, x1}) {
    const CVector facing(x == x0 ? -1.0f : 1.0f, 0, 0);
    triangle(out, {x, 0, z0}, {x, h, z1}, {x, 0, z1}, facing);
    quad(out, {x, 0, z1}, {x, h, z1}, {x, h, zTop}, {x, 0, zTop}, facing);
  }
}

}  // namespace

std::vector<CVector> courseTriangles() {
  std::vector<CVector> t;
  quad(t, {-100, 0, -100}, {-100, 0, 100}, {100, 0, 100}, {100, 0, -100}, {0, 1, 0});
  // The walled room: inner faces.
  quad(t, {kRoomMinX, 0, kRoomMaxZ}, {kRoomMaxX, 0, kRoomMaxZ}, {kRoomMaxX, kWallHeight, kRoomMaxZ},
       {kRoomMinX, kWallHeight, kRoomMaxZ}, {0, 0, -1});
  quad(t, {kRoomMinX, 0, kRoomMinZ}, {kRoomMaxX, 0, kRoomMinZ}, {kRoomMaxX, kWallHeight, kRoomMinZ},
       {kRoomMinX, kWallHeight, kRoomMinZ}, {0, 0, 1});
  quad(t, {kRoomMinX, 0, kRoomMinZ}, {kRoomMinX, 0, kRoomMaxZ}, {kRoomMinX, kWallHeight, kRoomMaxZ},
       {kRoomMinX, kWallHeight, kRoomMinZ}, {1, 0, 0});
  quad(t, {kRoomMaxX, 0, kRoomMinZ}, {kRoomMaxX, 0, kRoomMaxZ}, {kRoomMaxX, kWallHeight, kRoomMaxZ},
       {kRoomMaxX, kWallHeight, kRoomMinZ}, {-1, 0, 0});
  // Reverses the run computed in slope(): 20 x tan 30 gives about 11.55, which makes the ramp
  // reach its top at kRampEndZ.
  const float rampHeight = (kRampEndZ - kRampStartZ) * std::tan(kRampDegrees * 3.14159265f / 180.0f);
  slope(t, kRampMinX, kRampMaxX, kRampStartZ, kRampDegrees, rampHeight, kRampTopEndZ);
  slope(t, kSteepMinX, kSteepMaxX, kSteepStartZ, kSteepDegrees, kSteepHeight, kSteepTopEndZ);
  block(t, kDropLowMinX, kDropLowMaxX, kDropStartZ, kDropEdgeZ, kDropLowHeight);
  block(t, kDropHighMinX, kDropHighMaxX, kDropStartZ, kDropEdgeZ, kDropHighHeight);
  block(t, kLedgeMinX, kLedgeMaxX, kLedgeStartZ, kLedgeEndZ, kLedgeHeight);
  return t;
}

SSetDescription makeCharacterCourseSet() {
  SSetDescription set;
  set.hasWater = false;
  set.ambientColor[0] = set.ambientColor[1] = set.ambientColor[2] = 0.5f;
  const std::vector<CVector> corners = courseTriangles();
  SSetRoomDesc room;
  room.name = "course";
  std::vector<uint16_t> faces;
  std::vector<SBvtSoupTriangle> soup;
  for (size_t i = 0; i + 2 < corners.size(); i += 3) {
    SBvtSoupTriangle s;
    for (int k = 0; k < 3; ++k) {
      s.v[k] = corners[i + size_t(k)];
      // Corners are not shared between triangles, so each face keeps its own flat normal in the
      // mesh. The course has 64 triangles and so 192 corners, well within 16-bit indices.
      faces.push_back(uint16_t(i + size_t(k)));
    }
    s.flags = 0;
    s.part = 0;
    soup.push_back(s);
  }
  room.meshes.push_back(makeTriangleMesh(corners, faces));
  room.collisionTree = writeBvtBlock(soup);
  const CBoundingBox box(CVector(-100.0f, -400.0f, -100.0f), CVector(100.0f, 60.0f, 100.0f));
  SSetPartDesc ground;
  ground.name = "ground";
  ground.bounds = box;
  room.parts.push_back(ground);
  room.bounds = box;
  set.rooms.push_back(std::move(room));
  buildBoxBsp({box}, set.bspNodes, set.bspRoot);
  return set;
}

}  // namespace character_course
