#pragma once

// The simple geom classes: spheres, boxes, capsules (core segment along the
// local z axis) and planes. Lengths in feet. Creators and setters run on the
// main thread; a failed allocation is the fatal error "Out of memory".

#include <cstdint>

#include "dynamics/geom.h"

struct rbxSphere : rbxGeom {
  rbxSphere(rbxGeom* space, float radius);
  void computeAABB() override;
  float radius;
};

struct rbxBox : rbxGeom {
  rbxBox(rbxGeom* space, float lx, float ly, float lz);
  void computeAABB() override;
  float side[3];  ///< full side lengths along the local axes
};

struct rbxCapsule : rbxGeom {
  rbxCapsule(rbxGeom* space, float radius, float length);
  void computeAABB() override;
  float radius;
  float length;  ///< length of the core segment, without the end caps
};

/// Not placeable: the plane holds the points p with (a, b, c) . p = d; the
/// solid lies behind it.
struct rbxPlane : rbxGeom {
  rbxPlane(rbxGeom* space, float a, float b, float c, float d);
  void computeAABB() override;
  float p[4];  ///< unit normal a, b, c and distance d
};

rbxGeom* rbCreateSphere(rbxGeom* space, float radius);
rbxGeom* rbCreateBox(rbxGeom* space, float lx, float ly, float lz);
rbxGeom* rbCreateCapsule(rbxGeom* space, float radius, float length);
/// A plane with normal (a, b, c) scaled to unit length (d scaled with it); a
/// zero normal is the fatal error "rbCreatePlane - zero normal".
rbxGeom* rbCreatePlane(rbxGeom* space, float a, float b, float c, float d);

void rbGeomSphereSetRadius(rbxGeom* geom, float radius);
float rbGeomSphereGetRadius(const rbxGeom* geom);
void rbGeomBoxSetLengths(rbxGeom* geom, float lx, float ly, float lz);
void rbGeomBoxGetLengths(const rbxGeom* geom, float* lengths);
void rbGeomCapsuleSetParams(rbxGeom* geom, float radius, float length);
void rbGeomCapsuleGetParams(const rbxGeom* geom, float* radius, float* length);
void rbGeomPlaneGetParams(const rbxGeom* geom, float* params);

/// Helpers of the box colliders, shared with the collision tests.
/// Clips a quadrilateral (four 2D points, x y pairs) against the rectangle
/// |x| <= hx, |y| <= hy; writes at most 8 points (16 floats) and returns
/// their number.
int32_t clipQuadToRect(float hx, float hy, const float* quad, float* out);
/// Chooses m of n 2D points spread by angle around their centroid, i0 first;
/// writes their indices.
void pickSpreadContacts(int32_t n, const float* points, int32_t m, int32_t i0, int32_t* chosen);
/// Clips segment p-q (world points) to the box (centre, rotation, half
/// sides); false when nothing remains, else the ends are moved in place.
bool clipSegmentToBox(float* p, float* q, const float* centre, const float* R, const float* half);
