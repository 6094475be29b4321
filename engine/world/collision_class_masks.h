#pragma once

// The part masks by query class: which surface flags of a room's parts make
// a query of that class pass their triangles over. The portal set's room
// collision and the physics sweep space both look them up here and hand the
// result to CBoundingVolumeTree::setPartMask.

#include <cstdint>

constexpr int32_t kCollisionClassCount = 16;

/// The mask of a collision class 0-15; any other class gets class 0's mask
/// (reported once on stderr, never read past the table).
uint32_t getCollisionClassMask(int32_t collisionClass);
