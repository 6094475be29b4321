#pragma once

// addContactResult: the one door through which primitive, triangle and world
// tests report a contact into a query's result array. It rejects malformed
// hits, merges duplicates and, when the array is full or already holds
// several hits, keeps a small representative set instead of the first ones:
// for a group of hits that share a surface direction, the outermost points
// of the contact patch and the deepest hit. The physics geoms feed 12-record
// arrays and turn them into solver contacts, so the choice made here decides
// which points of a resting face the solver sees.
//
// Keeps nothing between calls (scratch lives on the stack), never writes
// outside the query's result array. Any thread; the query's thread.

#include <cstdint>

#include "base/math/vector.h"
#include "collision_records/collision_result.h"

class CCollision;

/// True when the hit was stored, merged, or dropped in favour of the records
/// kept; false when it was rejected (a normal not of unit length, a point
/// outside +/-99999.9, a full array whose candidate is deeper). The last
/// word is carried for callers and not read.
bool addContactResult(CCollision& query, float px, float py, float pz, float nx, float ny, float nz, float depth,
                      const STriangle* triangle, float intervalStart, float intervalEnd, uint32_t word);
bool addContactResultV(CCollision& query, const CVector& point, const CVector& normal, float depth,
                       const STriangle* triangle, float intervalStart, float intervalEnd, uint32_t word);
