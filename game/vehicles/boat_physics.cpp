/*
 * Turns a boat model's bounding box into collision boxes and one rigid body, then floats that
 * body. createBoatPhysics trims the bounds, picks the motor size by boat type, has the boxes laid
 * out from both and creates the body only once the geoms exist. The results are kept on the
 * vehicle, where applyWholeHullFloat later picks up the bounds and the body. computeBoatBounds
 * also sets the vehicle's bounds, and readies the definition's hull points from them.
 */
#include "vehicles/boat_physics.h"

#include <cmath>

#include "base/core/engine_string.h"
#include "dynamics/body.h"
#include "dynamics/mass.h"
#include "hud/water_support.h"
#include "physics/physics_manager.h"
#include "physobj/geom_desc.h"
#include "vehicles/boat_def.h"
#include "vehicles/vehicle_base.h"

namespace {

constexpr int32_t kBoatTypeCount = 9;
constexpr float kMotorBoxHeight = 4.0f;
// Width and length of the outboard motor's geom per boat type.
constexpr float kMotorBox[kBoatTypeCount][2] = {
    {1.5f, 2.5f}, {1.0f, 2.5f}, {1.5f, 2.5f}, {1.7f, 2.8f}, {1.7f, 2.8f},
    {1.5f, 2.8f}, {1.9f, 3.2f}, {1.9f, 2.7f}, {2.5f, 3.7f},
};
constexpr int32_t kDefaultBoatType = 1;
constexpr float kBowSideYaw = 0.31415927f;
constexpr float kBowTipYaw = 0.7853982f;
constexpr uint32_t kBoatGeomDescFlags = 4;
// The whole-hull float sees the hull this much deeper while it lies still.
constexpr float kRestFloatDrop = 0.25f;
constexpr float kRestSpeed = 0.2f;

void setBox(SGeomDesc& d, const CVector& size, const CVector& centre, float yaw) {
  d.kind = kGeomDescBox;
  d.size = size;
  d.centre = centre;
  d.rotation.setEulerAngles(CEulerAngles(0.0f, yaw, 0.0f));
  d.userFlags = kBoatGeomDescFlags;
}

}  // namespace

CVector boatMotorBoxSize(int32_t boatType) {
  // The fallback also keeps the table index in range: type 9 or -1 gives a box 1.0 wide, 4 high
  // and 2.5 long.
  if (boatType < 0 || boatType >= kBoatTypeCount) boatType = kDefaultBoatType;
  return CVector(kMotorBox[boatType][0], kMotorBoxHeight, kMotorBox[boatType][1]);
}

void buildBoatGeomDescs(const CBoundingBox& bounds, float w, float l, SGeomDesc descs[kBoatGeomCount]) {
  const CVector e = bounds.max - bounds.min;
  const CVector c = (bounds.min + bounds.max) * 0.5f;
  const float X = e.x, Y = e.y, Z = e.z;
  // Main hull, stopping short of the stern to leave room for the motor. With Z = 16, l = 2.5 and
  // c.z = 0 it is 8.6 long around -2.325, so it spans -6.625 to 1.975; the motor box spans -8 to
  // -5.5 and overlaps it.
  const float hullLength = 0.6f * Z - 0.4f * l;
  const float hullZ = c.z - 0.2f * Z + 0.35f * l;
  const float sideWidth = X / 3.6f;
  const float sideLength = 0.308f * Z;
  setBox(descs[0], CVector(X, Y, hullLength), CVector(c.x, c.y, hullZ), 0.0f);
  setBox(descs[1], CVector(sideWidth, Y, sideLength), CVector(c.x - 0.9f * sideWidth, c.y, c.z + 0.8f * sideLength),
         kBowSideYaw);
  setBox(descs[2], CVector(sideWidth, Y, sideLength), CVector(c.x + 0.9f * sideWidth, c.y, c.z + 0.8f * sideLength),
         -kBowSideYaw);
  // A square turned 45 degrees so that one corner points forward. For X = 7.2 its side is 2.88 and
  // its centre lies 1.64 behind the front of the bounds, so the corner reaches about 0.4 past
  // them.
  setBox(descs[3], CVector(0.4f * X, Y, 0.4f * X), CVector(c.x, c.y, c.z + 0.5f * Z - 0.57f * 0.4f * X), kBowTipYaw);
  setBox(descs[4], CVector(X, Y, 0.1f), CVector(c.x, c.y, hullZ - hullLength * 0.5f + 0.05f), 0.0f);
  // Spans c.z to c.z + Z / 3, bridging the main hull's front and the bow boxes.
  setBox(descs[5], CVector(X / 3.0f, Y, Z / 3.0f), CVector(c.x, c.y, c.z + Z / 6.0f), 0.0f);
  setBox(descs[6], CVector(w, kMotorBoxHeight, l), CVector(c.x, c.y, c.z - (0.5f * Z - 0.5f * l)), 0.0f);
}

void computeBoatBounds(CVehicleBase& vehicle, CBoatDef& def, const CBoundingBox& modelBounds) {
  vehicle.m_bounds = modelBounds;
  def.m_hull.placePoints(modelBounds.min, modelBounds.max);
  // The hull takes m_state's mass but createBoatPhysics gives the body m_spareState's, so a change
  // of mass has to reach both.
  def.m_hull.init(vehicle.m_state.mass, kVehicleStateInitialGravity);
}

bool createBoatPhysics(CVehicleBase& vehicle, const CBoundingBox& modelBounds, int32_t boatType,
                       rbGeomContactCallback contactCallback, void* callbackData) {
  if (vehicle.m_body != nullptr) rbBodyDestroy(vehicle.m_body);
  // Cleared at once because the early return below would otherwise leave a pointer to the
  // destroyed body.
  vehicle.m_body = nullptr;
  vehicle.m_geoms.release();

  CBoundingBox bounds = modelBounds;
  // Trims the local copy before anything is derived from it, so the geoms and the mass box shrink
  // too.
  if (boatType == 6 || boatType == 8) bounds.max.y -= kBoatTallTopTrim;
  vehicle.setBounds(bounds);
  const CVector e = bounds.max - bounds.min;
  const CVector motor = boatMotorBoxSize(boatType);

  SGeomDesc descs[kBoatGeomCount];
  buildBoatGeomDescs(bounds, motor.x, motor.z, descs);
  String message;
  CVector centre(0, 0, 0);
  if (!vehicle.m_geoms.createFromDescs(kBoatGeomCount, descs, nullptr, CPhysics::weightToMass(kBoatGeomWeight),
                                       kBoatGeomCategory, kBoatGeomCollide, centre, message))
    return false;
  vehicle.m_centreOffset = centre;
  CGeomContainer& geoms = vehicle.m_geoms;
  geoms.setContactCallback(contactCallback);
  geoms.setCallbackData(callbackData);
  geoms.setActor(&vehicle);
  geoms.setMaterial(kBoatGeomMaterial);
  geoms.setUserFlags(kBoatGeomUserFlags);

  rbxBody* body = rbBodyCreate(CPhysics::instance().world);
  rbMass mass;
  // The added height raises pitch and roll inertia, while yaw inertia depends only on width and
  // length.
  rbMassSetBoxTotal(&mass, vehicle.m_spareState.mass, e.x, e.y + kBoatMassBoxExtraHeight, e.z);
  rbBodySetMass(body, &mass);
  // Entries 0, 5 and 10 are the diagonal of a matrix stored in rows of four.
  vehicle.m_spareState.inertia = CVector(mass.I[0], mass.I[5], mass.I[10]);
  const CVector& at = vehicle.getPosition();
  rbBodySetPosition(body, at.x, at.y + centre.y, at.z);
  const CMatrix& r = vehicle.dirMat;
  const float rows[12] = {r.m[0][0], r.m[0][1], r.m[0][2], 0.0f, r.m[1][0], r.m[1][1],
                          r.m[1][2], 0.0f,      r.m[2][0], r.m[2][1], r.m[2][2], 0.0f};
  rbBodySetRotation(body, rows);
  rbBodySetLinearVel(body, 0, 0, 0);
  rbBodySetAngularVel(body, 0, 0, 0);
  rbBodySetActor(body, &vehicle);
  vehicle.m_body = body;
  geoms.setBody(body);
  geoms.setActor(&vehicle);
  // The hull keeps its slick material once the body exists: with the
  // default surface's friction a hull pressed into the bank by its own
  // thrust held there, and no turn of the wheel could swing it away.
  geoms.setMaterial(kBoatGeomMaterial);
  vehicle.setPhysicsActive(true);
  return true;
}

bool applyWholeHullFloat(CVehicleBase& vehicle, float floatDepth) {
  if (vehicle.m_body == nullptr) return false;
  const CBoundingBox& b = vehicle.m_bounds;
  CVector size = b.max - b.min;
  size.y *= kBoatFloatHeightShare;
  float depth = floatDepth;
  // The absolute value makes slow drifting astern count as rest too: a floatDepth of 1.05 is
  // passed on as 0.8.
  if (std::fabs(vehicle.getSignedSpeed()) < kRestSpeed) depth -= kRestFloatDrop;
  return applyWaterSupport(vehicle.m_body, &size, kBoatFloatDampingRatio, depth);
}
