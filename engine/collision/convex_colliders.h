#pragma once

// The physics colliders for convex geoms that the collision query answers:
// the convex geom becomes a hull query, the other geom a primitive record,
// and the query's hits become contact records. Each collider keeps its
// query and results on its own stack, so pairs may run at once on several
// workers.

#include <cstdint>

#include "dynamics/geom.h"

class CCollision;

/// The query's valid hits written to consecutive strided records (at most
/// room, at most 12), depths made absolute; bytes past each record are left
/// alone. Returns the number written.
int32_t copyResultsToContacts(const CCollision& query, rbGeomContact* contacts, int32_t stride, int32_t room);

int32_t rbCollideConvexPlane(rbxGeom* convex, rbxGeom* plane, int32_t flags, rbGeomContact* contacts,
                             int32_t stride);

int32_t rbCollideConvexSphere(rbxGeom* convex, rbxGeom* sphere, int32_t flags, rbGeomContact* contacts,
                              int32_t stride);

int32_t rbCollideConvexBox(rbxGeom* convex, rbxGeom* box, int32_t flags, rbGeomContact* contacts, int32_t stride);

int32_t rbCollideConvexCapsule(rbxGeom* convex, rbxGeom* capsule, int32_t flags, rbGeomContact* contacts,
                               int32_t stride);

/// Nothing when the second geom's hull arrays are missing.
int32_t rbCollideConvexConvex(rbxGeom* convex, rbxGeom* other, int32_t flags, rbGeomContact* contacts,
                              int32_t stride);

/// The cylinder as its polygonal convex body, placed at the cylinder's pose
/// in a copy on the collider's stack (the body itself is not written, so
/// pairs that share a cylinder may run at once). Nothing when the body has
/// no vertices, faces or edges.
int32_t rbCollideConvexCylinder(rbxGeom* convex, rbxGeom* cylinder, int32_t flags, rbGeomContact* contacts,
                                int32_t stride);

/// Fills the collider table's six convex entries. The collision query adds
/// it as an installer of the collider table, so the table runs it whenever
/// it is filled; calling it again is harmless. Main thread.
void installConvexColliders();
