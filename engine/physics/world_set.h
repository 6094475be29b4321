#pragma once

// The world set: the one geom (class 6) that stands for the level's static
// collision. Geoms never meet the level's triangles as geom pairs; each
// world-set collider instead runs a collision query of its geom's shape
// against the level's bounding-volume tree (the global set tree) and turns
// the hits into contact records.
//
// Before the query a swept test catches a geom that moved so far in one step
// that it may have passed through thin level geometry: a segment from its
// previous to its current position is cast against the level, and on a hit
// an unjointed body is put back along its path (a jointed body stays and
// gets one contact against its motion instead).
//
// Threads: the colliders run on job-queue workers; each query lives on its
// caller's stack and the tree's part mask is per thread. The swept
// correction writes only the tested geom's own body and its geoms.

#include <cstdint>

#include "collision_records/collision_result.h"
#include "dynamics/geom.h"

class CCollision;
struct SBvtNode;

/// Bounds of the world set on every axis (feet).
constexpr float kWorldSetExtent = 999999.0f;
/// Hit records of a world-set query; every caller gives this much room.
constexpr int32_t kWorldSetMaxContacts = 12;
/// Most leaf entries collectLevelLeaves appends for one geom.
constexpr int32_t kLevelLeavesPerGeom = 400;
/// Collide bit that picks collision class 10 (breakers left to the class mask).
constexpr uint32_t kCollideBitPhysicsClass = 0x20000;

struct rbxSet : rbxGeom {
  explicit rbxSet(rbxGeom* space);
  void computeAABB() override;
};

/// Result of the swept test.
struct SSweptResult {
  int32_t state;     ///< 0 nothing found, 2 hit
  float point[3];
  float normal[3];
  float depth;
};

/// A world set in the space (or none); null when memory runs out.
rbxGeom* rbCreateSet(rbxGeom* space);

/// The world-set colliders (collider signature of geom.h). The world set is
/// not read; the hits of the query's store of 12 are written up to the room
/// the flags give, so callers give room for kWorldSetMaxContacts records.
int32_t rbCollideBoxSet(rbxGeom* g, rbxGeom* set, int32_t flags, rbGeomContact* c, int32_t stride);
int32_t rbCollideSphereSet(rbxGeom* g, rbxGeom* set, int32_t flags, rbGeomContact* c, int32_t stride);
int32_t rbCollideCapsuleSet(rbxGeom* g, rbxGeom* set, int32_t flags, rbGeomContact* c, int32_t stride);
int32_t rbCollideCylinderSet(rbxGeom* g, rbxGeom* set, int32_t flags, rbGeomContact* c, int32_t stride);
int32_t rbCollideConvexSet(rbxGeom* g, rbxGeom* set, int32_t flags, rbGeomContact* c, int32_t stride);
/// Enters the world-set colliders into the collider table (start-up).
void installWorldSetColliders();

/// True when the swept test can be skipped (size: the geom's small radius).
bool rbGeomNeedsNoSweptTest(const rbxGeom* geom, float size);
/// The swept test and correction; result->state 2 on a hit.
void rbGeomSweptCorrect(rbxGeom* geom, float size, CCollision& query, SSweptResult* result);
/// Runs the query (its shape set) against the level, evens out opposed
/// normals, adds the swept hit, and writes the results as contact records,
/// at most room of them.
int32_t rbCollideWithWorld(rbxGeom* geom, CCollision& query, SCollisionResult* buffer,
                           const SSweptResult& swept, rbGeomContact* contacts, int32_t stride, int32_t room);

/// The collision class of a geom's level queries: 10 with collide bit
/// 0x20000, else 11.
int32_t levelCollisionClass(const rbxGeom* geom);
/// Sets the calling thread's part mask for the geom's level queries.
void setLevelPartMask(const rbxGeom* geom);
/// 0 when the geom must be collided directly (it needs the swept test);
/// otherwise sets the thread's part mask and appends the level tree's leaves
/// that the geom's bounds touch (at most kLevelLeavesPerGeom) at out, and
/// returns the new write position (out itself when none was found).
const SBvtNode** collectLevelLeaves(rbxGeom* geom, const SBvtNode** out);

/// The level tree the world set queries: the global set tree.
const SBvtNode* worldSetLevelRoot();
