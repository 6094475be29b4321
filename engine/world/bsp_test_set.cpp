/*
 * Builds a grid of test rooms with everything a BSP walk needs: triangles, loaded collision trees,
 * the set tree over them, and a BSP that splits the grid down to single cells. build fills the
 * rooms first, since the set tree and the BSP leaves refer to them by index or address, then
 * publishes the result through world. The callbacks in world get the CBspTestSet back as their
 * context, so the object has to stay at its address while world is in use. The test actor records
 * the wake calls it receives.
 */
#include "world/bsp_test_set.h"

#include <cmath>
#include <random>

#include "base/io/memory_stream.h"
#include "entity/startup_registrations.h"

namespace {

int32_t s_testActorVersion = 1;
CEntityClassType s_bspActorClass("CBspTestActor", nullptr, &s_testActorVersion, 1, &g_entityClass_CActorBase, 0);
CEntityClassType s_bspDerivedClass("CBspTestDerived", nullptr, &s_testActorVersion, 1, &s_bspActorClass, 0);

// The context is the set that build stored in world. The room must be a valid index; a room
// without a tree object gives null.
const SBvtNode* testRoomTree(const void* context, int32_t room) {
  const CBspTestSet& set = *static_cast<const CBspTestSet*>(context);
  const CBoundingVolumeTree* tree = set.trees[size_t(room)].get();
  return tree != nullptr ? tree->root : nullptr;
}

float testRoomDistance(const void* context, int32_t room) {
  return static_cast<const CBspTestSet*>(context)->roomDistances[size_t(room)];
}

// A negative room sees nothing, and an empty table means all rooms see each other. Otherwise row
// a, column b is read: with 4 rooms, (1, 2) is entry 6 and (2, 1) is entry 9, so the table may be
// one-sided.
bool testRoomsVisible(const void* context, int32_t a, int32_t b) {
  const CBspTestSet& set = *static_cast<const CBspTestSet*>(context);
  if (a < 0 || b < 0) return false;
  if (set.visibility.empty()) return true;
  return set.visibility[size_t(a) * set.roomBoxes.size() + size_t(b)] != 0;
}

// Heights stay between 3 and 9. They depend on level coordinates, not on the room, so the ground
// of neighbouring rooms meets at the shared edge.
float groundHeight(float x, float z, float phase) {
  return 6.0f + 3.0f * std::sin(x * 0.11f + phase) * std::cos(z * 0.07f - phase);
}

}  // namespace

// The destructor body runs before the members are destroyed, so the set tree lets go of the room
// roots while the trees still exist.
CBspTestSet::~CBspTestSet() { CBoundingVolumeTree::destroySetTree(); }

int32_t CBspTestSet::triangleCount() const {
  int32_t n = 0;
  for (const auto& list : roomTriangles) n += int32_t(list.size());
  return n;
}

void CBspTestSet::build(const SBspTestSetOptions& options) {
  // Must come before trees.clear(), for the same reason as in the destructor.
  CBoundingVolumeTree::destroySetTree();
  nodes.clear();
  roomBoxes.clear();
  roomTriangles.clear();
  trees.clear();
  records.clear();
  visibility.clear();
  // Ground triangles use part 0 and loose ones part 1, so both entries must exist for the part
  // check when the set tree is built.
  parts = {{1, 0u, -1}, {2, 0x200u, -1}};

  std::mt19937 rng(options.seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const int32_t cells = options.columns * options.rows;
  std::vector<int32_t> cellRooms(size_t(cells), -1);
  const float size = options.roomSize;
  for (int32_t r = 0; r < options.rows; ++r) {
    for (int32_t c = 0; c < options.columns; ++c) {
      const int32_t cell = r * options.columns + c;
      if (!options.holes.empty() && options.holes[size_t(cell)] != 0) continue;
      // Rooms are numbered without gaps: with a hole at cell 1, cells 0 and 2 become rooms 0 and
      // 1.
      cellRooms[size_t(cell)] = int32_t(roomBoxes.size());
      const CVector lo(float(c) * size, 0.0f, float(r) * size);
      roomBoxes.emplace_back(lo, lo + CVector(size, options.roomHeight, size));

      std::vector<SBvtSoupTriangle> soup;
      const int32_t n = options.groundCells;
      const float step = size / float(n);
      auto ground = [&](int32_t i, int32_t k) {
        const float x = lo.x + float(i) * step;
        const float z = lo.z + float(k) * step;
        return CVector(x, groundHeight(x, z, 0.3f), z);
      };
      for (int32_t k = 0; k < n; ++k) {
        for (int32_t i = 0; i < n; ++i) {
          // Two triangles share the diagonal of the square, both wound so that their normals point
          // up. A room gets 2 * n * n of them, 32 for n = 4.
          SBvtSoupTriangle a{{ground(i, k), ground(i, k + 1), ground(i + 1, k)}, 0u, 0u};
          SBvtSoupTriangle b{{ground(i + 1, k), ground(i, k + 1), ground(i + 1, k + 1)}, 0u, 0u};
          soup.push_back(a);
          soup.push_back(b);
        }
      }
      for (int32_t t = 0; t < options.looseTriangles; ++t) {
        // Corners lie up to 4 from the centre, so the margins keep them inside the room. With a
        // height of 40, centres lie at 12..36 and corners at 8..40. The room must be at least 8
        // wide and 16 high for these ranges to hold.
        const CVector centre(lo.x + 4.0f + unit(rng) * (size - 8.0f), 12.0f + unit(rng) * (options.roomHeight - 16.0f),
                             lo.z + 4.0f + unit(rng) * (size - 8.0f));
        SBvtSoupTriangle tri;
        for (CVector& v : tri.v)
          v = centre + CVector(unit(rng) * 8.0f - 4.0f, unit(rng) * 8.0f - 4.0f, unit(rng) * 8.0f - 4.0f);
        tri.flags = 0;
        tri.part = 1;
        soup.push_back(tri);
      }
      roomTriangles.push_back(soup);
    }
  }

  const int32_t roomCount = int32_t(roomBoxes.size());
  trees.resize(size_t(roomCount));
  // Sized once, before addresses are taken: the owners below are pointers to these records and
  // would dangle if the vector grew.
  records.resize(size_t(roomCount));
  std::vector<SBvtRoom> bvtRooms(static_cast<size_t>(roomCount));
  for (int32_t i = 0; i < roomCount; ++i) {
    const std::vector<uint8_t> bytes = writeBvtBlock(roomTriangles[size_t(i)]);
    trees[size_t(i)] = std::make_unique<CBoundingVolumeTree>();
    CInStreamMemory in(bytes.data(), int32_t(bytes.size()));
    trees[size_t(i)]->loadBinary(&in, 0);
    records[size_t(i)] = {i, parts.data(), int32_t(parts.size()), nullptr, 0};
    // The box is the whole grid cell, not the tighter box of the tree's triangles.
    bvtRooms[size_t(i)] = {trees[size_t(i)].get(), roomBoxes[size_t(i)],
                           reinterpret_cast<intptr_t>(&records[size_t(i)]), int32_t(parts.size())};
  }
  CBoundingVolumeTree::buildSetBVT(bvtRooms.data(), roomCount);
  roomDistances.assign(size_t(roomCount), 0.0f);

  // One leaf per cell and one split fewer make 2 * cells - 1 nodes, 11 for 6 cells.
  nodes.reserve(size_t(2 * cells));
  const int32_t root = buildNode(0, options.columns, 0, options.rows, cellRooms, options);

  world = SBspWorld();
  world.nodes = nodes.data();
  world.nodeCount = int32_t(nodes.size());
  world.root = root;
  world.roomCount = roomCount;
  world.bounds.setEmpty();
  for (const CBoundingBox& box : roomBoxes) world.bounds.includeBox(box);
  // Without rooms the box would stay empty, so a small valid one takes its place.
  if (roomCount == 0) world.bounds = CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1));
  world.context = this;
  world.roomTree = testRoomTree;
  world.roomDistance = testRoomDistance;
  world.roomsMutuallyVisible = testRoomsVisible;
}

int32_t CBspTestSet::buildNode(int32_t c0, int32_t c1, int32_t r0, int32_t r1, const std::vector<int32_t>& cellRooms,
                               const SBspTestSetOptions& options) {
  // The slot is claimed before the children are built, so a parent comes before its subtree and
  // the root has index 0. The range must hold at least one cell, or the splitting would not end.
  const int32_t index = int32_t(nodes.size());
  nodes.emplace_back();
  const float size = options.roomSize;
  CBoundingBox region(CVector(float(c0) * size, 0.0f, float(r0) * size),
                      CVector(float(c1) * size, options.roomHeight, float(r1) * size));
  if (c1 - c0 == 1 && r1 - r0 == 1) {
    SBspNode& leaf = nodes[size_t(index)];
    // A hole still gets a leaf, with room -1, so points there are found to be outside all rooms.
    leaf.room = int16_t(cellRooms[size_t(r0 * options.columns + c0)]);
    leaf.front = leaf.back = -1;
    leaf.bounds = region;
    return index;
  }
  int32_t front;
  int32_t back;
  float normal[3] = {0.0f, 0.0f, 0.0f};
  float d;
  // The longer side is split, columns on a tie, so the split side has at least two cells and
  // neither half is empty. For 3 columns and 2 rows, mid is 1: column 0 goes behind and columns 1
  // and 2 in front.
  if (c1 - c0 >= r1 - r0) {
    const int32_t mid = (c0 + c1) / 2;
    back = buildNode(c0, mid, r0, r1, cellRooms, options);
    // The half with the higher coordinates is the front one, because the normal points along the
    // positive axis.
    front = buildNode(mid, c1, r0, r1, cellRooms, options);
    normal[0] = 1.0f;
    d = float(mid) * size;
  } else {
    const int32_t mid = (r0 + r1) / 2;
    back = buildNode(c0, c1, r0, mid, cellRooms, options);
    front = buildNode(c0, c1, mid, r1, cellRooms, options);
    normal[2] = 1.0f;
    d = float(mid) * size;
  }
  // Fetched after both children are built, because adding nodes can move the array and a reference
  // taken earlier would rely on the reserve.
  SBspNode& node = nodes[size_t(index)];
  node.normal[0] = normal[0];
  node.normal[1] = normal[1];
  node.normal[2] = normal[2];
  node.distance = d;
  node.room = -1;
  node.front = int16_t(front);
  node.back = int16_t(back);
  node.bounds = region;
  return index;
}

CBspTestActor::CBspTestActor(const CVector& position, const CBoundingBox& localBox, bool derived)
    : m_derived(derived) {
  moveTo(&position, nullptr);
  setBounds(localBox);
  // Adds to the flags already set instead of replacing them.
  setFlags(getFlags() | kActorFlagCollidable);
}

CEntityClassType* CBspTestActor::getClassType() const { return m_derived ? &s_bspDerivedClass : &s_bspActorClass; }

// Counts every call but keeps only the latest centre and radius.
void CBspTestActor::onWorldChanged(const CVector& centre, float radius) {
  ++wakes;
  wakeCentre = centre;
  wakeRadius = radius;
}
