#include "vehicles/boat_physics.h"

#include "physobj/geom_desc.h"

CVector boatMotorBoxSize(int32_t boatType) { return CVector(1.0f, 4.0f, 2.5f); }
void buildBoatGeomDescs(const CBoundingBox& bounds, float motorWidth, float motorLength,
                        SGeomDesc descs[kBoatGeomCount]) {}
void computeBoatBounds(CVehicleBase& vehicle, CBoatDef& def, const CBoundingBox& modelBounds) {}
bool createBoatPhysics(CVehicleBase& vehicle, const CBoundingBox& modelBounds, int32_t boatType,
                       rbGeomContactCallback contactCallback, void* callbackData) {
  return false;
}
bool applyWholeHullFloat(CVehicleBase& vehicle, float floatDepth) { return false; }
