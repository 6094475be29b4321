#pragma once

// The portal set's BSP: one global tree over the whole level whose leaves
// name the room that holds them. It locates the room of a point and steers
// the collision walks and entity links to the nodes a shape can reach.
//
// A node's plane is n.p = d; a point with n.p >= d lies in front. A node
// whose front child is negative is a leaf; every interior node has two valid
// children. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/bounding_box.h"
#include "base/math/vector.h"

class CEntity;

struct SBspNode {
  float normal[3] = {0.0f, 1.0f, 0.0f};
  float distance = 0.0f;  ///< d of the plane n.p = d, feet
  int16_t room = -1;      ///< room of a leaf; -1 on interior nodes and leaves outside all rooms
  int16_t front = -1;     ///< child index; negative marks a leaf
  int16_t back = -1;      ///< child index
  CBoundingBox bounds;    ///< the node's box, feet
  CEntity* entities = nullptr;  ///< head of the list of actors linked here (each a CActorBase)

  bool isLeaf() const { return front < 0; }
  /// n.p rounded to a float.
  float dot(const CVector& p) const { return normal[0] * p.x + normal[1] * p.y + normal[2] * p.z; }
};

/// Index of the room holding point, -1 outside all rooms or without a tree
/// (root negative). A point on a plane goes to the front child.
int32_t findBspRoomForPoint(const SBspNode* nodes, int32_t root, const CVector& point);

/// 1 when box lies in front of the node's plane (its lowest n.p >= d), -1 when
/// behind (its highest n.p <= d), 0 when it straddles.
int32_t classifyBoxAgainstNode(const SBspNode& node, const CBoundingBox& box);

/// Checks a tree read from a file before any walk trusts it: the root and
/// every child index in range, negative children only on leaves, every node
/// reached at most once from the root (no cycles, no shared subtrees), leaf
/// rooms below roomCount. False with a text naming the fault.
bool validateBsp(const SBspNode* nodes, int32_t count, int32_t root, int32_t roomCount,
                 String& error);
