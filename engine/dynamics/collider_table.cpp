/*
 * Finds the collider for a pair of geom classes and runs it, whichever way round the caller passes
 * the geoms. rbFillColliderTable expands the list of pairs into a square table holding both
 * orders, then lets the installers put colliders into the reserved entries through
 * rbCollideInstall. rbCollide looks the pair up and, for a mirrored entry, swaps the geoms and
 * turns the normals back. The table, the installer list and the filled flag are shared by these
 * functions without locking, so registration has to be finished before collisions run.
 */
#include "dynamics/collider_table.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "dynamics/colliders.h"

namespace {

// Zeroed static storage: until the fill each budget is 0, which reads as an empty entry.
rbColliderEntry gTable[kGeomClassCount][kGeomClassCount];

// The colliders of the convex geoms and of the world set live in libraries
// above this one; their entries are reserved with their budgets and filled
// by rbCollideInstall. Until then the pair has no contacts.
struct SRow {
  int32_t a, b;
  rbCollider collider;
  uint16_t budget;
};

// The class order in a row is the argument order its collider expects. A pair missing here, such
// as plane against plane, keeps budget 0 and cannot be installed later.
const SRow kRows[] = {
    {kGeomClassSphere, kGeomClassSphere, rbCollideSphereSphere, 1},
    {kGeomClassSphere, kGeomClassBox, rbCollideSphereBox, 1},
    {kGeomClassSphere, kGeomClassPlane, rbCollideSpherePlane, 1},
    {kGeomClassBox, kGeomClassBox, rbCollideBoxBox, 5},
    {kGeomClassBox, kGeomClassPlane, rbCollideBoxPlane, 3},
    {kGeomClassCapsule, kGeomClassSphere, rbCollideCapsuleSphere, 1},
    {kGeomClassCapsule, kGeomClassBox, rbCollideCapsuleBox, 2},
    {kGeomClassCapsule, kGeomClassCapsule, rbCollideCapsuleCapsule, 2},
    {kGeomClassCapsule, kGeomClassPlane, rbCollideCapsulePlane, 2},
    {kGeomClassCylinder, kGeomClassPlane, rbCollideCylinderPlane, 3},
    {kGeomClassCylinder, kGeomClassBox, rbCollideCylinderBox, kCylinderBoxContactBudget},
    {kGeomClassCylinder, kGeomClassSphere, rbCollideCylinderSphere, 1},
    {kGeomClassCylinder, kGeomClassCylinder, rbCollideCylinderCylinder, 5},
    {kGeomClassCylinder, kGeomClassCapsule, rbCollideCylinderCapsule, 1},
    {kGeomClassConvex, kGeomClassPlane, nullptr, kConvexContactBudget},
    {kGeomClassConvex, kGeomClassBox, nullptr, kConvexContactBudget},
    {kGeomClassConvex, kGeomClassSphere, nullptr, kConvexContactBudget},
    {kGeomClassConvex, kGeomClassCylinder, nullptr, kConvexContactBudget},
    {kGeomClassConvex, kGeomClassCapsule, nullptr, kConvexContactBudget},
    {kGeomClassConvex, kGeomClassConvex, nullptr, kConvexContactBudget},
    {kGeomClassBox, kGeomClassSet, nullptr, kWorldSetContactBudget},
    {kGeomClassSphere, kGeomClassSet, nullptr, kWorldSetContactBudget},
    {kGeomClassCylinder, kGeomClassSet, nullptr, kWorldSetContactBudget},
    {kGeomClassCapsule, kGeomClassSet, nullptr, kWorldSetContactBudget},
    {kGeomClassConvex, kGeomClassSet, nullptr, kWorldSetContactBudget},
};

bool validClass(int32_t c) { return c >= 0 && c < kGeomClassCount; }

// Constant-initialised, so static initialisers of other libraries may add
// installers before this file's own initialisation has run.
void (*gInstallers[kColliderInstallerCount])() = {};
int32_t gInstallerCount = 0;
bool gFilled = false;

}  // namespace

void rbFillColliderTable() {
  std::memset(gTable, 0, sizeof(gTable));
  for (const SRow& row : kRows) {
    rbColliderEntry& e = gTable[row.a][row.b];
    // The budget marks an entry as taken, because a reserved entry still has a null collider. The
    // first row for a pair wins.
    if (e.budget == 0) e = {row.collider, 0, row.budget};
    rbColliderEntry& m = gTable[row.b][row.a];
    // For two geoms of one class this is the entry just written, so it stays unreversed.
    if (m.budget == 0) m = {row.collider, 1, row.budget};
  }
  gFilled = true;
  // The memset above also wiped installed colliders, so the installers run again after each fill.
  for (int32_t i = 0; i < gInstallerCount; ++i) gInstallers[i]();
}

void rbAddColliderInstaller(void (*installer)()) {
  if (gInstallerCount >= kColliderInstallerCount)
    FATAL_ERROR("rbAddColliderInstaller - more than %d installers", kColliderInstallerCount);
  gInstallers[gInstallerCount++] = installer;
  if (gFilled) installer();
}

rbColliderEntry rbGetColliderEntry(int32_t class1, int32_t class2) {
  if (!validClass(class1) || !validClass(class2)) return {nullptr, 0, 0};
  return gTable[class1][class2];
}

void rbCollideInstall(int32_t class1, int32_t class2, rbCollider collider) {
  // The budget test below needs a filled table; on an empty one it would reject valid pairs.
  rbGeomLibraryInit();
  if (!validClass(class1) || !validClass(class2) || gTable[class1][class2].budget == 0)
    FATAL_ERROR("rbCollideInstall - no entry for classes %d and %d", class1, class2);
  // The reversed flags stay as the row set them, so the collider must take its geoms in the row's
  // order even if the classes are passed here the other way round.
  gTable[class1][class2].collider = collider;
  gTable[class2][class1].collider = collider;
}

int32_t rbCollideGetContactBudget(int32_t class1, int32_t class2) {
  return rbGetColliderEntry(class1, class2).budget;
}

int32_t rbCollide(rbxGeom* g1, rbxGeom* g2, int32_t flags, rbGeomContact* contact,
                  int32_t stride) {
  if (g1 == g2) return 0;
  const rbColliderEntry e = rbGetColliderEntry(g1->geomClass, g2->geomClass);
  if (!e.collider) return 0;
  if (!e.reversed) return e.collider(g1, g2, flags, contact, stride);
  // The collider's normals point towards its own first geom, here g2. With a plane as g1 and a
  // sphere as g2, a normal of (0, 1, 0) is returned as (0, -1, 0), pointing towards g1.
  const int32_t n = e.collider(g2, g1, flags, contact, stride);
  for (int32_t i = 0; i < n; ++i) {
    rbGeomContact* c = rbContactAt(contact, i, stride);
    c->normal[0] = -c->normal[0];
    c->normal[1] = -c->normal[1];
    c->normal[2] = -c->normal[2];
  }
  return n;
}
