#pragma once

// The tests of a placed triangle-mesh query against a plane and against a
// level triangle with its feature flags: the mesh's own vertices that sink
// below the other surface become contacts whose normals point into that
// surface. No state, no allocation; the query's thread.

#include "base/math/vector.h"
#include "collision_records/collision_geometry.h"
#include "collision/mesh_records.h"
#include "collision/shape_records.h"

class CCollision;

/// A contact at every mesh vertex strictly below the plane n.x + k = 0, once
/// per mesh triangle that has it.
bool collideMeshWithPlane(CCollision& query, const SMeshShape& mesh, const CVector& normal, float offset);
/// True when the test reached its contact stage.
bool collideMeshWithTriangle(CCollision& query, const SMeshShape& mesh, const STriangle& triangle);

/// The per-primitive entries of a mesh query: the primitive's own test
/// against each mesh triangle in order. The hits are in the query; the
/// answer is false whatever was found.
bool collideMeshWithSphere(CCollision& query, const SMeshShape& mesh, const SSphere& sphere);
bool collideMeshWithCapsule(CCollision& query, const SMeshShape& mesh, const SCapsule& capsule);
bool collideMeshWithBox(CCollision& query, const SMeshShape& mesh, const SBox& box);
