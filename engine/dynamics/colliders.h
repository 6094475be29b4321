#pragma once

// The colliders of the primitive and cylinder geoms (signature rbCollider,
// geom.h). Each writes at most rbContactRoom(flags) records, and at most its
// own maximum, stated beside it; normals point from the second geom towards
// the first.

#include <cstdint>

#include "dynamics/geom.h"

int32_t rbCollideSphereSphere(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride);   ///< 1
int32_t rbCollideSphereBox(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride);      ///< 1
int32_t rbCollideSpherePlane(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride);    ///< 1
int32_t rbCollideBoxBox(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride);         ///< room, 8
int32_t rbCollideBoxPlane(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride);       ///< 3
int32_t rbCollideCapsuleSphere(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride);  ///< 1
int32_t rbCollideCapsuleBox(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride);     ///< 2
int32_t rbCollideCapsuleCapsule(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride); ///< 2
int32_t rbCollideCapsulePlane(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride);   ///< 2
int32_t rbCollideCylinderPlane(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride);  ///< 3
int32_t rbCollideCylinderBox(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride);    ///< 12
int32_t rbCollideCylinderSphere(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride); ///< 1
int32_t rbCollideCylinderCylinder(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride); ///< 5
int32_t rbCollideCylinderCapsule(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* c, int32_t stride); ///< 1
