/*
 * Hands a dynamics body's position, velocities and mass to the float solver through a read-only
 * adapter, then adds the resulting force and torque to the body's frame accumulators, so two calls
 * in one frame add the support twice.
 */
#include "hud/water_support.h"

#include "base/math/game_math.h"
#include "dynamics/body.h"

namespace {

// The solver's view of a dynamics body.
class CBodyFloat final : public IFloatingBody {
 public:
  // Keeps only the pointer and reads the body at each call, so the body must outlive the adapter.
  explicit CBodyFloat(const rbxBody* body) : m_body(body) {}
  CVector getPosition() const override { return vec(rbBodyGetPosition(m_body)); }
  CVector getLinearVelocity() const override { return vec(rbBodyGetLinearVel(m_body)); }
  CVector getAngularVelocity() const override { return vec(rbBodyGetAngularVel(m_body)); }
  float getMass() const override { return rbBodyGetMassValue(m_body); }

 private:
  static CVector vec(const float* v) { return CVector(v[0], v[1], v[2]); }
  const rbxBody* m_body;
};

}  // namespace

bool applyWaterSupportAt(rbxBody* body, const CVector* size, const CVector* samplePoint, float dampingRatio,
                         float heightOffset) {
  if (body == nullptr || size == nullptr) return false;
  const CBodyFloat floating(body);
  CVector force(0, 0, 0);
  CVector torque(0, 0, 0);
  // A null sample point counts as the origin, which asks for the height at the body's position.
  const CVector sample = samplePoint != nullptr ? *samplePoint : CVector(0, 0, 0);
  // The solver writes to locals, so a false result leaves both accumulators untouched.
  if (!computeFloatForces(&floating, *size, dampingRatio, heightOffset, force, torque, sample)) return false;
  rbBodyAddFrameForce(body, force.x, force.y, force.z);
  rbBodyAddFrameTorque(body, torque.x, torque.y, torque.z);
  return true;
}

bool applyWaterSupport(rbxBody* body, const CVector* size, float dampingRatio, float heightOffset) {
  const CVector origin(0, 0, 0);
  return applyWaterSupportAt(body, size, &origin, dampingRatio, heightOffset);
}
