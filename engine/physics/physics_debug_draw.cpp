/*
 * Turns geoms into display list shapes coloured by their state. CPhysics::debugDrawView walks a
 * space's geom list, asks physicsDebugColour for the colour and passes both to the free
 * debugDrawGeom, which picks the list call by geom class. Planes and convex geoms have no call of
 * their own and go out as polygons.
 */
#include "physics/physics_debug_draw.h"

#include <cmath>

#include "dynamics/body.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/primitives.h"
#include "dynamics/space.h"
#include "physics/physics_manager.h"
#include "physics/sweep_space.h"

// The order of the tests sets the priority: a disabled geom on a locked body still shows the
// locked colour, and the idle test is reached only when both geom and body are enabled.
uint32_t physicsDebugColour(const rbxGeom* geom) {
  const rbxBody* b = geom->body;
  const bool enabled = (geom->flags & kGeomFlagEnabled) != 0;
  if (!b) return enabled ? kDebugColourStaticEnabled : kDebugColourStaticDisabled;
  if (b->flags & kBodyFlagLocked) return kDebugColourLocked;
  if (!enabled) return kDebugColourGeomDisabled;
  if (b->flags & kBodyFlagDisabled) return kDebugColourBodyDisabled;
  return b->idle < 1.0f ? kDebugColourIdle : kDebugColourAwake;
}

namespace {

// A 20 x 20 piece of the plane: corners at +-10 on the two world axes the
// normal leans on least, the third coordinate from the plane equation.
void drawPlane(IPhysicsDisplayList* list, const float* p, uint32_t colour) {
  // Solving for the largest normal component keeps the divisor below well away from zero; for a
  // unit normal it is at least about 0.577.
  int solve = 0;
  for (int k = 1; k < 3; ++k)
    if (std::fabs(p[k]) > std::fabs(p[solve])) solve = k;
  const int a = (solve + 1) % 3;
  const int c = (solve + 2) % 3;
  const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  float points[12];
  for (int i = 0; i < 4; ++i) {
    float* q = points + 3 * i;
    q[a] = corners[i][0];
    q[c] = corners[i][1];
    // For p = (0, 0, 1, 5), solve is 2 and all four corners get z = 5.
    q[solve] = (p[3] - p[a] * q[a] - p[c] * q[c]) / p[solve];
  }
  list->addPolygon(points, 4, colour);
}

// The vertices are already in world space, so no pose is applied. Each face owns kConvexMaxLoop
// bytes of indices, and a shorter loop ends at kConvexLoopEnd.
void drawConvex(IPhysicsDisplayList* list, const rbxConvex* c, uint32_t colour) {
  float points[3 * kConvexMaxLoop];
  for (int32_t f = 0; f < c->faceCount; ++f) {
    const uint8_t* loop = c->faceLoops + kConvexMaxLoop * f;
    int32_t n = 0;
    while (n < kConvexMaxLoop && loop[n] != kConvexLoopEnd) {
      for (int k = 0; k < 3; ++k) points[3 * n + k] = c->worldVertices[3 * loop[n] + k];
      ++n;
    }
    if (n >= 3) list->addPolygon(points, n, colour);
  }
}

}  // namespace

bool debugDrawGeom(IPhysicsDisplayList* list, const rbxGeom* geom, uint32_t colour) {
  switch (geom->geomClass) {
    case kGeomClassSphere:
      list->addSphere(geom->pos, static_cast<const rbxSphere*>(geom)->radius, colour);
      return true;
    case kGeomClassBox:
      list->addBox(geom->pos, geom->R, static_cast<const rbxBox*>(geom)->side, colour);
      return true;
    case kGeomClassCapsule: {
      const auto* c = static_cast<const rbxCapsule*>(geom);
      list->addCapsule(geom->pos, geom->R, c->radius, c->length, colour);
      return true;
    }
    case kGeomClassCylinder: {
      const auto* c = static_cast<const rbxCylinder*>(geom);
      list->addCylinder(geom->pos, geom->R, c->radius, c->length, colour);
      return true;
    }
    case kGeomClassConvex:
      drawConvex(list, static_cast<const rbxConvex*>(geom), colour);
      return true;
    case kGeomClassPlane:
      drawPlane(list, static_cast<const rbxPlane*>(geom)->p, colour);
      return true;
    default:
      return false;
  }
}

// A null space selects the sweep space. The early return depends on the sweep space even when
// another space is passed.
void CPhysics::debugDrawView(IPhysicsDisplayList* list, rbxSpace* space) {
  if (!sweepSpace || sweepSpace->count == 0) return;
  if (!space) space = sweepSpace;
  // The leading :: is needed because CPhysics has a member of the same name that would hide the
  // free function.
  for (const rbxGeom* g = space->first; g; g = g->next) ::debugDrawGeom(list, g, physicsDebugColour(g));
}
