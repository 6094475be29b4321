/*
 * Tests point lookup, box classification and tree validation on small hand-made node arrays. The
 * tree from twoRooms serves both the lookup test and the validation test, where each damaged copy
 * differs from it in one field, so the reported fault can only come from that change.
 */
#include "world/bsp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The room keeps its default of -1; a room number here would end the point walk at this node.
SBspNode plane(float nx, float ny, float nz, float d, int16_t front, int16_t back) {
  SBspNode n;
  n.normal[0] = nx;
  n.normal[1] = ny;
  n.normal[2] = nz;
  n.distance = d;
  n.front = front;
  n.back = back;
  return n;
}

// The default front of -1 is what makes this a leaf.
SBspNode leaf(int16_t room) {
  SBspNode n;
  n.room = room;
  return n;
}

// x >= 0: room 1; x < 0 and z >= 5: room 0; x < 0 and z < 5: outside.
std::vector<SBspNode> twoRooms() {
  // Node 0 splits at x = 0 and node 2 at z = 5; nodes 1, 3 and 4 are leaves.
  return {plane(1, 0, 0, 0, 1, 2), leaf(1), plane(0, 0, 1, 5, 3, 4), leaf(0), leaf(-1)};
}

TEST(Bsp, PointsFindTheirRoomsAndPlanesBelongToTheFront) {
  const std::vector<SBspNode> nodes = twoRooms();
  struct SCase {
    CVector p;
    int32_t room;
  };
  // The last point, (-1, 0, 4.99), goes behind node 0 to node 2, then behind that to node 4, whose
  // room is -1.
  const SCase cases[] = {
      {CVector(0, 0, 0), 1},  {CVector(3, -9, -40), 1},    {CVector(-1, 0, 6), 0},
      {CVector(-1, 0, 5), 0}, {CVector(-1, 0, 4.99f), -1},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(findBspRoomForPoint(nodes.data(), 0, c.p), c.room) << c.p.x << " " << c.p.z;
  }
  EXPECT_EQ(findBspRoomForPoint(nodes.data(), -1, CVector(1, 0, 0)), -1);
}

TEST(Bsp, BoxesClassifyByTheirExtremeCornersAlongTheNormal) {
  // Plane x - y = 2 (not normalised: the sign of each component picks the corner).
  const SBspNode n = plane(1, -1, 0, 2, 1, 2);
  struct SCase {
    CBoundingBox box;
    int32_t side;
  };
  const SCase cases[] = {
      {CBoundingBox(CVector(3, -1, 0), CVector(4, 0, 1)), 1},  // lowest x - y = 3
      {CBoundingBox(CVector(3, 1, 0), CVector(4, 1, 1)), 1},   // lowest exactly 2: in front
      {CBoundingBox(CVector(0, 0, 0), CVector(1, 1, 1)), -1},  // highest 1
      {CBoundingBox(CVector(1, 0, 0), CVector(2, 0, 0)), -1},  // highest exactly 2: behind
      {CBoundingBox(CVector(1, 0, 0), CVector(3, 0, 0)), 0},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(classifyBoxAgainstNode(n, c.box), c.side) << c.box.min.x << " " << c.box.max.x;
  }
}

TEST(Bsp, DamagedTreesAreRefusedWithAText) {
  struct SCase {
    const char* what;
    std::vector<SBspNode> nodes;
    int32_t root;
    const char* text;
  };
  std::vector<SBspNode> childOut = twoRooms();
  childOut[2].back = 9;
  std::vector<SBspNode> cycle = twoRooms();
  cycle[2].front = 0;
  std::vector<SBspNode> shared = twoRooms();
  // Node 0 already links to node 1, so node 2 reaches it a second time without any cycle.
  shared[2].back = 1;
  std::vector<SBspNode> negativeInterior = twoRooms();
  // The front child stays valid, so the node is still interior and its back of -1 counts as out of
  // range.
  negativeInterior[0].back = -1;
  std::vector<SBspNode> badRoom = twoRooms();
  badRoom[3].room = 2;
  const SCase cases[] = {
      {"root", twoRooms(), 5, "root 5"},
      {"child out of range", childOut, 0, "child 9"},
      {"cycle", cycle, 0, "reaches node 0"},
      {"shared subtree", shared, 0, "reaches node 1"},
      {"negative child of an interior node", negativeInterior, 0, "child -1"},
      {"room past the table", badRoom, 0, "room 2 of 2"},
  };
  for (const SCase& c : cases) {
    String error;
    EXPECT_FALSE(validateBsp(c.nodes.data(), int32_t(c.nodes.size()), c.root, 2, error)) << c.what;
    EXPECT_NE(std::string(error.c_str()).find(c.text), std::string::npos)
        << c.what << ": " << error.c_str();
  }
  String error;
  const std::vector<SBspNode> good = twoRooms();
  EXPECT_TRUE(validateBsp(good.data(), int32_t(good.size()), 0, 2, error));
  // A negative root means there is no tree, which is valid.
  EXPECT_TRUE(validateBsp(good.data(), int32_t(good.size()), -1, 2, error));
}

}  // namespace
