// The box actor inside the physics step and the frame: the force callback
// (buoyancy and pending impulses, every sub-step), the contact callback
// (counts contacts and keeps the frame's first qualifying impact), and
// process, which plays that impact, drags rolling and anchored bodies and
// runs the tumble loop.
//
// The callbacks run on the physics jobs. The force callback reads only this
// actor's buoyancy inputs and pending impulses, which the main thread
// changes only between steps. The contact callback writes only the atomic
// contact count and, after claiming it, the one pending impact record; the
// main thread reads that record in process once it is marked ready, and no
// step runs during process.

#include "level_actors/box_actor.h"

#include <cmath>

#include "base/math/angles.h"
#include "base/math/game_math.h"
#include "base/math/pd_controller.h"
#include "dynamics/body.h"
#include "dynamics/contact_joint.h"
#include "dynamics/geom.h"
#include "dynamics/mass.h"
#include "level_actors/box_actor_internal.h"
#include "physics/physics_manager.h"
#include "physobj/geom_container.h"
#include "physobj/physics_object_hooks.h"

using box_actor_detail::rotate;
using box_actor_detail::rotateTransposed;
using box_actor_detail::toVector;

namespace {

constexpr float kBuoyGravity = 32.0f;
constexpr float kBuoyDampingRatio = 0.5f;
constexpr float kBuoyLength = 1.0f;
constexpr float kBuoyErrorLimit = 1.5f;

}  // namespace

// ---------------------------------------------------------------- physics callbacks

void CBoxActor::postStepCallback(void* data) { static_cast<CBoxActor*>(data)->syncFromBody(); }

// Adds to the outputs, which may already hold other forces. A zero step must not get further,
// since computeForces divides by it; the early return also leaves the pending impulses for the
// next call.
void CBoxActor::forceCallback(void* data, float* force, float* torque, float step) {
  // Once per frame the step calls with no outputs: nothing to add then.
  if (force == nullptr || torque == nullptr || !(step > 0.0f)) return;
  CVector f, t;
  static_cast<CBoxActor*>(data)->computeForces(step, f, t);
  force[0] += f.x;
  force[1] += f.y;
  force[2] += f.z;
  torque[0] += t.x;
  torque[1] += t.y;
  torque[2] += t.z;
}

void CBoxActor::computeForces(float h, CVector& force, CVector& torque) {
  force.clear();
  torque.clear();
  if (buoyData.enabled != 0) addBuoyancy(h, force, torque);
  // An impulse is spread over one sub-step: 2 with h = 1/64 becomes a force of 128, which over
  // 1/64 s gives 2 again. Clearing it below keeps the next sub-step from applying it twice.
  force += pendingImpulse * (1.0f / h);
  torque += pendingAngularImpulse * (1.0f / h);
  pendingImpulse.clear();
  pendingAngularImpulse.clear();
}

void CBoxActor::addBuoyancy(float, CVector& force, CVector& torque) {
  if (body == nullptr) return;
  CVector com;
  getWorldCenterOfMass(com);
  float h0 = 0.0f;
  if (!waterSurfaceHeightAt(com, h0)) return;
  // The waterline shifts the floating point along the body's own up axis from the centre of mass.
  // With the surface at 10 and the point at 9.4 the depth is 0.6; with the point at or above the
  // surface there is neither lift nor drag.
  const CVector floatPoint = bodyToWorld(comOffset + CVector(0, buoyData.waterline, 0));
  const float depth = h0 - floatPoint.y;
  if (depth <= 0.0f) return;

  const float m = rbBodyGetMassValue(body);
  SPDController pd;
  pd.reset();
  pd.setup(m, kBuoyGravity, kBuoyDampingRatio, kBuoyLength);
  pd.errorLimit = kBuoyErrorLimit;
  const CVector V = toVector(rbBodyGetLinearVel(body));
  const CVector w = toVector(rbBodyGetAngularVel(body));
  CVector drag(0, 0, 0);
  const float speedSquared = V.lengthSquared();
  // This comes to -0.01 * m * |V| * V, and the condition avoids 0 / 0 for a still body. Just x and
  // z are used, because the controller already takes the vertical speed.
  if (speedSquared > 0.0f) drag = V * (-0.01f * m * speedSquared / std::sqrt(speedSquared));
  const float lift = pd.compute(depth, V.y);
  force += CVector(drag.x, lift, drag.z);

  const CVector size = getBounds().max - getBounds().min;
  torque += w * (-0.5f * 0.25f * m * size.lengthSquared());

  if (buoyData.side != 1) return;
  // Each of the four corners gets a quarter of the mass. They add torque alone, as the lift was
  // applied above.
  pd.setup(0.25f * m, kBuoyGravity, kBuoyDampingRatio, kBuoyLength);
  pd.errorLimit = kBuoyErrorLimit;
  const CBoundingBox& b = getBounds();
  const float xs[2] = {b.min.x, b.max.x};
  const float zs[2] = {b.min.z, b.max.z};
  const bool upsideDown = dirMat.getColumn(1).y < 0.0f;
  for (float x : xs) {
    for (float z : zs) {
      const CVector local = CVector(x, 0.0f, z) + comOffset + CVector(0, buoyData.waterline, 0);
      const CVector r = rotate(dirMat, local);
      const CVector point = getPosition() + r;
      float height = h0;
      if (!waterSurfaceHeightAt(point, height)) height = h0;
      const float cornerDepth = height - point.y;
      if (cornerDepth <= 0.0f) continue;
      const float speed = V.y + w.crossProduct(r).y;
      float f = pd.compute(cornerDepth, speed);
      // Turned over, the forces are reversed: the deeper corner is pushed further down, so the
      // body keeps rolling instead of settling on its head.
      if (upsideDown) f = -f;
      torque += r.crossProduct(CVector(0, f, 0));
    }
  }
}

void CBoxActor::contactCallback(void* data, rbxGeom* geom, void* block) {
  static_cast<CBoxActor*>(data)->onGeomContacts(geom, static_cast<rbxContactBlock*>(block));
}

void CBoxActor::onGeomContacts(rbxGeom* geom, rbxContactBlock* block) {
  // Counted before any early return, because updateTumble needs to know of contact even when no
  // impact is wanted.
  contactCount.fetch_add(1, std::memory_order_relaxed);
  if (nonImpactTimer < kBoxActorEffectInterval || block == nullptr || geom == nullptr) return;
  // One pending impact per actor: the first job to claim it writes it.
  int32_t expected = 0;
  // The flag goes 0 free, 1 claimed, 2 ready, and process sets it back to 0. This first look saves
  // the scan; the exchange below decides between jobs.
  if (m_impactPending.load(std::memory_order_relaxed) != 0) return;
  rbxGeom* other = block->geom1 == geom ? block->geom2 : block->geom1;
  rbxBody* mine = geom->body;
  rbxBody* theirs = other != nullptr ? other->body : nullptr;
  rbxContactJoint* contacts = block->joints();
  for (int32_t i = 0; i < block->count; ++i) {
    const rbGeomContact& c = contacts[i].contact;
    float u[3] = {0, 0, 0};
    float v[3];
    if (mine != nullptr) {
      // u is the velocity of this body relative to the other at the contact point, and a missing
      // body counts as still: falling at 6 ft/s onto the level gives a squared speed of 36.
      rbBodyGetPreStepPointVel(mine, c.pos, v);
      for (int k = 0; k < 3; ++k) u[k] += v[k];
    }
    if (theirs != nullptr) {
      rbBodyGetPreStepPointVel(theirs, c.pos, v);
      for (int k = 0; k < 3; ++k) u[k] -= v[k];
    }
    const float speedSquared = u[0] * u[0] + u[1] * u[1] + u[2] * u[2];
    if (!(speedSquared > kBoxActorImpactSpeedSquared)) continue;
    if (!m_impactPending.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return;
    SBoxImpact& r = m_pendingImpact;
    r.position = toVector(c.pos);
    r.speedSquared = speedSquared;
    const bool level = other == CPhysics::instance().worldSet || other == nullptr;
    r.material = level ? static_cast<int32_t>(c.material) : other->material;
    r.otherVelocity = theirs != nullptr ? toVector(rbBodyGetLinearVel(theirs)) : CVector(0, 0, 0);
    r.otherAngularVelocity = theirs != nullptr ? toVector(rbBodyGetAngularVel(theirs)) : CVector(0, 0, 0);
    r.normal = toVector(c.normal);
    CActorBase* owner = (!level && other->actor != nullptr) ? physicsActorOf(other->actor) : nullptr;
    // A handle rather than a pointer, since the other actor may be deleted before process reads
    // the record.
    r.otherActor = SEntityHandle(owner);
    // Stored last with release: the acquire load in process that sees 2 also sees the whole
    // record.
    m_impactPending.store(2, std::memory_order_release);
    return;
  }
}

// ---------------------------------------------------------------- per frame

void CBoxActor::onImpact(const SBoxImpact& record) {
  CVector d = record.otherVelocity;
  const float len = d.length();
  if (len > 0.0f) d = d * (1.0f / len);
  // With a unit normal, 0.95 means moving within about 18 degrees of the surface. The level has
  // zero velocity, so the product is 0 and it counts as an impact.
  const bool scrape = d.crossProduct(record.normal).length() > 0.95f && record.otherAngularVelocity.length() < 5.0f;
  const HSound& sound = scrape ? scrapeHandle : impactHandle;
  const String& effect = scrape ? scrapePfxFilename : impactPfxFilename;
  IPhysicsObjectAudio& audio = physicsObjectAudio();
  const bool hasSound = audio.isValid(sound);
  // Leaves before the timer is reset, so an impact with nothing to play does not hold back the
  // next one.
  if (!hasSound && effect.isEmpty()) return;
  CEulerAngles angles;
  deltaToOrient(angles, record.normal);
  if (hasSound) audio.play(sound, record.position);
  if (!effect.isEmpty()) physicsObjectEffects().startEffect(effect.c_str(), record.position, angles);
  nonImpactTimer = 0.0f;
}

void CBoxActor::updateTumble(float dt) {
  IPhysicsObjectAudio& audio = physicsObjectAudio();
  const bool rolling = geomType == kGeomModeSphere || geomType == kGeomModeCapsule || geomType == kGeomModeCylinder;
  if (contactCount.load(std::memory_order_relaxed) == 0) {
    tumbleTimer -= dt;
  } else if (audio.isValid(tumbleHandle) && rolling && body != nullptr) {
    const CVector w = rotateTransposed(dirMat, toVector(rbBodyGetAngularVel(body)));
    // In the body frame a capsule rolls about z and a cylinder about y.
    const float s = geomType == kGeomModeSphere ? w.x + w.y + w.z : geomType == kGeomModeCapsule ? w.z : w.y;
    // Up to this rate the timer runs down; above it the timer climbs, starting from dt if it had
    // gone negative, so time in the air does not delay the loop.
    if (std::fabs(s) <= kBoxActorRollRate)
      tumbleTimer -= dt;
    else
      tumbleTimer = tumbleTimer < 0.0f ? dt : tumbleTimer + dt;
  }
  const bool playing = tumbleInstance != 0 && audio.isPlaying(tumbleInstance);
  // Between 0 and the interval the loop stays as it is, so short bounces do not switch it on and
  // off; the cap below bounds how long it outlasts the rolling.
  if (playing && tumbleTimer <= 0.0f) {
    audio.stop(tumbleInstance);
    tumbleInstance = 0;
  } else if (tumbleTimer >= kBoxActorEffectInterval) {
    tumbleTimer = kBoxActorEffectInterval;
    if (!playing)
      tumbleInstance = audio.play(tumbleHandle, getPosition());
    else
      audio.setPosition(tumbleInstance, getPosition());
  }
}

void CBoxActor::process(float frameTime) {
  CActor::process(frameTime);
  const float factor = timeChannel.getTimeFactor();
  const float dt = frameTime * factor;
  // The body and the timers below use the same factor, so at 0.5 both run at half speed.
  if (body != nullptr) rbBodySetTimeScale(body, factor);

  // The impact a physics job kept during the last step plays here.
  if (m_impactPending.load(std::memory_order_acquire) == 2) {
    // Copied before the slot is freed, so a new claim cannot change it during playback.
    const SBoxImpact impact = m_pendingImpact;
    m_impactPending.store(0, std::memory_order_release);
    onImpact(impact);
  }

  const bool drag = anchorType != 0 || geomType == kGeomModeSphere || geomType == kGeomModeCapsule ||
                    geomType == kGeomModeCylinder || geomType == kGeomModeParts;
  if (drag && body != nullptr && rbBodyIsEnabled(body)) {
    rbMass m;
    rbBodyGetMass(body, &m);
    const CMatrix R = bodyRotationToMatrix(body);
    const CVector w = toVector(rbBodyGetAngularVel(body));
    // L = R I R^T w, with I in the body frame.
    const CVector wl = rotateTransposed(R, w);
    const CVector Iw(m.I[0] * wl.x + m.I[1] * wl.y + m.I[2] * wl.z, m.I[4] * wl.x + m.I[5] * wl.y + m.I[6] * wl.z,
                     m.I[8] * wl.x + m.I[9] * wl.y + m.I[10] * wl.z);
    const CVector L = rotate(R, Iw);
    const float n = L.length();
    if (n > 0.0f) {
      // Drag against L, linear up to 25 and quadratic beyond: n = 10 gives 2.5, n = 50 gives 25.
      const CVector t = L * (-std::fmax(0.25f * n, 0.01f * n * n) / n);
      rbBodyAddTorque(body, t.x, t.y, t.z);
    }
    const CVector v = toVector(rbBodyGetLinearVel(body)) * (-0.25f * CPhysics::weightToMass(weightLBS));
    rbBodyAddForce(body, v.x, v.y, v.z);
  }

  // Reads contactCount, so it must run before the count is cleared for the next step.
  updateTumble(dt);
  nonImpactTimer += dt;
  contactCount.store(0, std::memory_order_relaxed);
}

