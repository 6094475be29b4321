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

/// Fills the collider table's convex entries that have a query test. Main
/// thread, at start-up.
void installConvexColliders();
