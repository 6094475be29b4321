#pragma once

// CBspTestSet: a portal set's BSP, room collision trees and water built in
// memory, for the walk tests and the benchmark. Rooms are the cells of a
// grid along x (columns) and z (rows), each with a rolling ground of
// triangles and a few loose triangles above it; cells may be left out
// (holes: leaves outside all rooms). The BSP splits the grid at cell
// boundaries with planes x = c or z = c (front: the higher side), so every
// leaf is one cell. Room trees hang under the global set tree
// (CBoundingVolumeTree::buildSetBVT), which build() replaces.
//
// Parts of every room: 0 the ground (flags 0), 1 the loose triangles (flags
// 0x200: see-through for line-of-sight queries).

#include <cstdint>
#include <memory>
#include <vector>

#include "actors/actor_base.h"
#include "bvt_writer/bvt_writer.h"
#include "world/bounding_volume_tree.h"
#include "world/bsp_walks.h"
#include "world/bvt_query.h"

struct SBspTestSetOptions {
  int32_t columns = 4;
  int32_t rows = 4;
  float roomSize = 40.0f;    ///< feet along x and z
  float roomHeight = 30.0f;  ///< feet; rooms span y 0 to this
  int32_t groundCells = 4;   ///< ground quads per room side (2 triangles each)
  int32_t looseTriangles = 4;
  uint32_t seed = 1;
  std::vector<uint8_t> holes;  ///< columns x rows, 1: no room in that cell
};

class CBspTestSet {
 public:
  CBspTestSet() = default;
  ~CBspTestSet();
  CBspTestSet(const CBspTestSet&) = delete;
  CBspTestSet& operator=(const CBspTestSet&) = delete;

  void build(const SBspTestSetOptions& options);

  /// The walks' view of this set (callbacks read the members below).
  SBspWorld world;

  std::vector<SBspNode> nodes;
  std::vector<CBoundingBox> roomBoxes;
  std::vector<std::vector<SBvtSoupTriangle>> roomTriangles;
  std::vector<std::unique_ptr<CBoundingVolumeTree>> trees;
  std::vector<SBvtRoomRecord> records;
  std::vector<SBvtPart> parts;  ///< the two parts every room shares
  std::vector<float> roomDistances;
  /// roomCount x roomCount; empty: every pair of rooms sees each other.
  std::vector<uint8_t> visibility;

  int32_t triangleCount() const;

 private:
  int32_t buildNode(int32_t c0, int32_t c1, int32_t r0, int32_t r1, const std::vector<int32_t>& cellRooms,
                    const SBspTestSetOptions& options);
};

/// A box actor for the walks: placed at position with the local box, tested
/// by queries as that box (CActorBase::collidesWithModel). Collidable.
class CBspTestActor : public CActorBase {
 public:
  CBspTestActor(const CVector& position, const CBoundingBox& localBox, bool derived = false);
  CEntityClassType* getClassType() const override;
  bool collidesWith(ICollisionQuery* query) override { return collidesWithModel(query); }
  void onWorldChanged(const CVector& centre, float radius) override;

  int32_t wakes = 0;
  CVector wakeCentre = {0, 0, 0};
  float wakeRadius = 0.0f;

 private:
  bool m_derived;
};
