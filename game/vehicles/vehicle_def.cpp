#include "vehicles/vehicle_def.h"

#include <cmath>

#include "base/math/game_math.h"
#include "vehicles/vehicle_base.h"
#include "vehicles/vehicle_state.h"

namespace {

// The water query sees the hull this much deeper while it lies still.
constexpr float kRestDraftExtra = 0.25f;
constexpr float kRestSpeed = 0.2f;
// The stored push grows this many times over at every sub-step.
constexpr float kCollisionPushScale = 100.0f;

}  // namespace

void CVehicleDef::setControls(float throttle, float brake, SVehicleState*, float) {
  if (throttle != 0.0f) selectForwardGear();
  if (brake > 0.5f) selectReverseGear();
  setThrottle(throttle);
  setBrake(brake);
}

// The square-law blend of weight 0 gives the steering back unchanged.
void CVehicleDef::setSteeringInput(float steering, SVehicleState*, float) { setSteering(steering); }

void CVehicleDef::queryWaterContact(SWaterContact& contact) const {
  const CVector& p = contact.queryPoint;
  float water = 0.0f;
  contact.normal = CVector(0, 1, 0);
  contact.secondCode = 0;
  if (!waterSurfaceHeightAt(p, water)) {
    // No water anywhere: the point is far above any surface.
    contact.surfacePoint = CVector(p.x, p.y, p.z);
    contact.depth = -1.0e6f;
    contact.surfaceCode = 0;
    return;
  }
  float h = water - m_draftOffset;
  if (m_owner != nullptr && std::fabs(m_owner->m_state.localVelocity.z) < kRestSpeed)
    h -= kRestDraftExtra;
  contact.surfacePoint = CVector(p.x, h, p.z);
  contact.depth = h - p.y;
  contact.surfaceCode = kSurfaceWater;
}

bool CVehicleDef::endStep() {
  m_stepFlagA = false;
  m_stepFlagB = false;
  return false;
}

void CVehicleDef::resetControls() {
  for (float& f : m_unused) f = 0.0f;
  setSteering(0.0f);
  setBrake(0.0f);
  setThrottle(0.0f);
}

void CVehicleDef::applyCollisionForces(SVehicleState& state) {
  if (m_collisionDrag > 0.0f) {
    // The heading is the body's forward axis in world space.
    CVector heading = state.orientation.getRow(2);
    heading.normalize();
    state.addForce(heading * -m_collisionDrag);
  }
  if (m_collisionPush.x != 0.0f || m_collisionPush.y != 0.0f || m_collisionPush.z != 0.0f) {
    // Scaled in place, the stored push keeping the product: the boat puts
    // the bump's push back once a frame (CBoat::updateCollisionTimers), so a
    // frame's two physics sub-steps push with 100 and then 10,000 times it,
    // a mean of 5,050 times over the frame whatever its length. That throws
    // boats that meet apart; 100 times alone does not part them.
    m_collisionPush = m_collisionPush * kCollisionPushScale;
    state.addLocalForce(m_collisionPush);
  }
}
