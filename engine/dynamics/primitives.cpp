/*
 * Builds the simple geoms, changes their dimensions and computes their axis-aligned bounds. For
 * the placeable geoms, computeAABB refreshes an offset pose, works out half extents along the
 * world axes and lets centredBounds write aabb as min, max pairs. Setters store the new dimensions
 * and report the change through rbGeomMoved instead of computing bounds themselves. Setters and
 * getters cast without checking geomClass, so the caller must pass a geom of the matching class.
 */
#include "dynamics/primitives.h"
#include "dynamics/world_guard.h"

#include <cmath>
#include <new>

#include "base/core/fatal_error.h"

namespace {

constexpr float kUnbounded = 999999.0f;

template <typename T, typename... Args>
rbxGeom* createGeom(Args... args) {
  // The non-throwing form returns null on failure, so the fatal error is reached instead of an
  // exception.
  void* memory = ::operator new(sizeof(T), std::nothrow);
  if (!memory) FATAL_ERROR("Out of memory");
  return new (memory) T(args...);
}

void centredBounds(rbxGeom* g, const float* half) {
  for (int i = 0; i < 3; ++i) {
    g->aabb[2 * i] = g->pos[i] - half[i];
    g->aabb[2 * i + 1] = g->pos[i] + half[i];
  }
}

void refreshOffset(rbxGeom* g) {
  if (g->offset) rbGeomComputePosr(g);
}

}  // namespace

rbxSphere::rbxSphere(rbxGeom* space, float r) : rbxGeom(space, true), radius(r) {
  geomClass = kGeomClassSphere;
}

void rbxSphere::computeAABB() {
  refreshOffset(this);
  const float half[3] = {radius, radius, radius};
  centredBounds(this, half);
}

rbxBox::rbxBox(rbxGeom* space, float lx, float ly, float lz) : rbxGeom(space, true) {
  geomClass = kGeomClassBox;
  side[0] = lx;
  side[1] = ly;
  side[2] = lz;
}

void rbxBox::computeAABB() {
  refreshOffset(this);
  float half[3];
  // Row i of R holds the parts of the three local axes along world axis i. For sides 2, 4, 6
  // turned 90 degrees about z, half comes out as 2, 1, 3.
  for (int i = 0; i < 3; ++i)
    half[i] = 0.5f * (std::fabs(R[4 * i] * side[0]) + std::fabs(R[4 * i + 1] * side[1]) +
                      std::fabs(R[4 * i + 2] * side[2]));
  centredBounds(this, half);
}

rbxCapsule::rbxCapsule(rbxGeom* space, float r, float l)
    : rbxGeom(space, true), radius(r), length(l) {
  geomClass = kGeomClassCapsule;
}

void rbxCapsule::computeAABB() {
  refreshOffset(this);
  float half[3];
  // The third column of R is the core segment's direction. An upright capsule of length 4 and
  // radius 1 gets half extents 1, 1, 3.
  for (int i = 0; i < 3; ++i) half[i] = 0.5f * std::fabs(R[4 * i + 2] * length) + radius;
  centredBounds(this, half);
}

rbxPlane::rbxPlane(rbxGeom* space, float a, float b, float c, float d) : rbxGeom(space, false) {
  geomClass = kGeomClassPlane;
  const float l = std::sqrt(a * a + b * b + c * c);
  // Written as a negation so that a NaN length is fatal too.
  if (!(l > 0.0f)) FATAL_ERROR("rbCreatePlane - zero normal");
  p[0] = a / l;
  p[1] = b / l;
  p[2] = c / l;
  // Dividing d as well keeps the plane in place: normal (0, 0, 2) with d 6 becomes (0, 0, 1) with
  // d 3.
  p[3] = d / l;
}

void rbxPlane::computeAABB() {
  for (int i = 0; i < 3; ++i) {
    aabb[2 * i] = -kUnbounded;
    aabb[2 * i + 1] = kUnbounded;
  }
}

rbxGeom* rbCreateSphere(rbxGeom* space, float radius) {
  return createGeom<rbxSphere>(space, radius);
}
rbxGeom* rbCreateBox(rbxGeom* space, float lx, float ly, float lz) {
  return createGeom<rbxBox>(space, lx, ly, lz);
}
rbxGeom* rbCreateCapsule(rbxGeom* space, float radius, float length) {
  return createGeom<rbxCapsule>(space, radius, length);
}
rbxGeom* rbCreatePlane(rbxGeom* space, float a, float b, float c, float d) {
  return createGeom<rbxPlane>(space, a, b, c, d);
}

void rbGeomSphereSetRadius(rbxGeom* geom, float radius) {
  rbGuardGeomChange(geom, __func__);
  static_cast<rbxSphere*>(geom)->radius = radius;
  rbGeomMoved(geom);
}
float rbGeomSphereGetRadius(const rbxGeom* geom) {
  return static_cast<const rbxSphere*>(geom)->radius;
}
void rbGeomBoxSetLengths(rbxGeom* geom, float lx, float ly, float lz) {
  rbGuardGeomChange(geom, __func__);
  auto* b = static_cast<rbxBox*>(geom);
  b->side[0] = lx;
  b->side[1] = ly;
  b->side[2] = lz;
  rbGeomMoved(geom);
}
void rbGeomBoxGetLengths(const rbxGeom* geom, float* lengths) {
  const auto* b = static_cast<const rbxBox*>(geom);
  for (int i = 0; i < 3; ++i) lengths[i] = b->side[i];
}
void rbGeomCapsuleSetParams(rbxGeom* geom, float radius, float length) {
  rbGuardGeomChange(geom, __func__);
  auto* c = static_cast<rbxCapsule*>(geom);
  c->radius = radius;
  c->length = length;
  rbGeomMoved(geom);
}
void rbGeomCapsuleGetParams(const rbxGeom* geom, float* radius, float* length) {
  const auto* c = static_cast<const rbxCapsule*>(geom);
  *radius = c->radius;
  *length = c->length;
}
// Gives the normalised values, which differ from those passed to rbCreatePlane when that normal
// was not of unit length; params needs room for four floats.
void rbGeomPlaneGetParams(const rbxGeom* geom, float* params) {
  const auto* p = static_cast<const rbxPlane*>(geom);
  for (int i = 0; i < 4; ++i) params[i] = p->p[i];
}
