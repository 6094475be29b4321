/*
 * Creates, changes and destroys the rigid bodies of a world. A body sits in the world's list of
 * bodies for its whole life and in a second list only while it is enabled; it starts disabled.
 * Setters pass a guard check before they write, and those that bring in new motion also raise idle
 * to 1 so that the body no longer counts as idle. Enabling, locking and unlocking spread to joined
 * bodies through the joint nodes, whereas disabling affects one body. Moving a body that has geoms
 * goes through hooks, which must be installed first.
 */
#include "dynamics/body.h"

#include <cmath>
#include <cstdlib>

#include "base/core/fatal_error.h"
#include "dynamics/joint.h"
#include "dynamics/rbx_math.h"
#include "dynamics/world.h"
#include "dynamics/world_guard.h"

namespace {

// Both hooks are null until installed; bodies without geoms work without them, but moving or
// destroying one that has geoms is then fatal.
SBodyGeomHooks gGeomHooks = {nullptr, nullptr};

// Call it after the new position or rotation is stored, since the hook receives only the body.
void geomsMoved(rbxBody* body) {
  if (!body->geoms) return;
  if (!gGeomHooks.bodyMoved) FATAL_ERROR("rbxBody - geoms attached but no geom hooks installed");
  gGeomHooks.bodyMoved(body);
}

// Works on one component; a NaN fails both comparisons and passes through unchanged.
inline float clampAbs(float v, float limit) {
  if (v > limit) return limit;
  if (v < -limit) return -limit;
  return v;
}

inline void set3(float* v, float x, float y, float z) {
  v[0] = x;
  v[1] = y;
  v[2] = z;
}

inline void add3(float* v, float x, float y, float z) {
  v[0] += x;
  v[1] += y;
  v[2] += z;
}

// Clears four floats, unlike set3 and add3, which leave the fourth element as it is.
void zero4(float* v) { v[0] = v[1] = v[2] = v[3] = 0.0f; }

}  // namespace

// The struct is copied, so the caller's need not outlive the call.
void rbSetBodyGeomHooks(const SBodyGeomHooks& hooks) { gGeomHooks = hooks; }

// The zeroed allocation supplies the defaults not set below: no geoms, no joints, null callbacks,
// no forces and no velocity.
rbxBody* rbBodyCreate(rbxWorld* world) {
  rbGuardWorldChange(world, __func__);
  auto* body = static_cast<rbxBody*>(std::calloc(1, sizeof(rbxBody)));
  if (!body) FATAL_ERROR("BodyCreate - Out of memory");
  body->world = world;
  // Numbers start at 1, and destroying a body does not lower the counter, so a freed number is not
  // handed out again by it.
  body->number = ++world->bodiesMade;
  body->solverMode = 1;
  body->timeScale = 1.0f;
  // The body is outside the enabled list, so the flag must start set; rbBodyEnable clears it and
  // links the body in.
  body->flags = kBodyFlagDisabled;
  rbRSetIdentity(body->R);
  body->invMass = 1.0f;
  body->gravityScale = 1.0f;
  body->mass.mass = 1.0f;
  body->mass.I[0] = body->mass.I[5] = body->mass.I[10] = 1.0f;
  rbRSetIdentity(body->invI);
  body->q[0] = 1.0f;
  body->maxAngularSpeed = 15.707964f;
  body->maxLinearSpeed = 1000.0f;

  // backLink holds the address of whichever pointer leads to this body, the list head or the
  // previous body's next, so removal needs no special case for the first body.
  body->next = world->firstBody;
  if (body->next) body->next->backLink = &body->next;
  body->backLink = &world->firstBody;
  world->firstBody = body;
  ++world->bodyCount;
  return body;
}

// Takes the body out of everything that refers to it before freeing it: the enabled list, then
// geoms, joints and the world's list.
void rbBodyDestroy(rbxBody* body) {
  rbGuardBodyChange(body, __func__);
  rbxWorld* world = body->world;
  if (!(body->flags & kBodyFlagDisabled)) {
    ++world->walkCount;
    rbBodyDisableInternal(body);
    --world->walkCount;
  }
  if (body->geoms) {
    if (!gGeomHooks.detachAll)
      FATAL_ERROR("rbBodyDestroy - geoms attached but no geom hooks installed");
    gGeomHooks.detachAll(body);
  }
  // Each removal takes the joint's node out of this body's list as well.
  while (body->jointNodes) removeJointReferences(body->jointNodes->joint);
  *body->backLink = body->next;
  // The next body must now refer to the pointer ahead of the removed one; otherwise its own
  // removal would write into freed memory.
  if (body->next) body->next->backLink = body->backLink;
  --world->bodyCount;
  std::free(body);
}

int32_t rbBodyGetSize() { return static_cast<int32_t>(sizeof(rbxBody)); }

// A jump, not a motion: the pre-step position moves along, so queries against the pre-step state
// do not see the distance covered. Velocities are kept.
void rbBodySetPosition(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  set3(body->pos, x, y, z);
  set3(body->preStepPos, x, y, z);
  body->preStepState = 0;
  body->idle = 1.0f;
  geomsMoved(body);
}

void rbBodySetRotation(rbxBody* body, const float* R) {
  rbGuardBodyChange(body, __func__);
  // The matrix is turned into a unit quaternion and rebuilt from it, so q and R describe the same
  // rotation and small scaling errors in the input are not stored.
  rbRtoQ(R, body->q);
  rbNormalize4(body->q);
  rbQtoR(body->q, body->R);
  body->idle = 1.0f;
  geomsMoved(body);
}

void rbBodySetQuaternion(rbxBody* body, const float* q) {
  rbGuardBodyChange(body, __func__);
  for (int i = 0; i < 4; ++i) body->q[i] = q[i];
  // Normalises the body's copy; the caller's array is left untouched.
  rbNormalize4(body->q);
  rbQtoR(body->q, body->R);
  body->idle = 1.0f;
  geomsMoved(body);
}

void rbBodySetLinearVel(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  const float m = body->maxLinearSpeed;
  // Each axis is limited separately, so the total speed can exceed the limit: with 1000, a
  // velocity of (1000, 1000, 0) passes unchanged at about 1414.
  set3(body->lvel, clampAbs(x, m), clampAbs(y, m), clampAbs(z, m));
  body->idle = 1.0f;
}

void rbBodySetAngularVel(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  const float m = body->maxAngularSpeed;
  set3(body->avel, clampAbs(x, m), clampAbs(y, m), clampAbs(z, m));
  body->idle = 1.0f;
}

// Neither limits the result nor resets idle, so a factor above 1 can take a component past the
// maximum.
void rbBodyScaleVelocity(rbxBody* body, float factor) {
  rbGuardBodyChange(body, __func__);
  for (int i = 0; i < 3; ++i) {
    body->lvel[i] *= factor;
    body->avel[i] *= factor;
  }
}

void rbBodySetMaxAngularSpeed(rbxBody* body, float speed) {
  rbGuardBodyChange(body, __func__);
  // Applies to later calls of rbBodySetAngularVel; the present velocity is not cut down here.
  body->maxAngularSpeed = speed;
}

// This and the getters below return pointers into the body, so the values change with it and the
// pointers end with rbBodyDestroy.
const float* rbBodyGetPosition(const rbxBody* body) { return body->pos; }
const float* rbBodyGetRotation(const rbxBody* body) { return body->R; }
const float* rbBodyGetQuaternion(const rbxBody* body) { return body->q; }
const float* rbBodyGetLinearVel(const rbxBody* body) { return body->lvel; }
const float* rbBodyGetAngularVel(const rbxBody* body) { return body->avel; }
const float* rbBodyGetPreStepLinearVel(const rbxBody* body) { return body->preStepLvel; }

void rbBodySetMass(rbxBody* body, const rbMass* mass) {
  rbGuardBodyChange(body, __func__);
  body->mass = *mass;
  // A mass of zero or less makes both inverses zero, so in terms of inverse mass nothing can
  // accelerate or turn the body. The stored mass keeps the value given.
  if (mass->mass <= 0.0f) {
    for (float& v : body->invI) v = 0.0f;
    body->invMass = 0.0f;
    return;
  }
  // A tensor that cannot be inverted falls back to the identity, so the body can still turn, as if
  // its inertia were 1 on each axis.
  if (!rbInvertPDMatrix(mass->I, body->invI, 3)) rbRSetIdentity(body->invI);
  body->invMass = 1.0f / mass->mass;
}

void rbBodyGetMass(const rbxBody* body, rbMass* mass) { *mass = body->mass; }

float rbBodyGetMassValue(const rbxBody* body) { return body->mass.mass; }

void rbBodyAddForce(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  add3(body->force, x, y, z);
  body->idle = 1.0f;
}

void rbBodyAddTorque(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  add3(body->torque, x, y, z);
  body->idle = 1.0f;
}

void rbBodyAddForceAtPos(rbxBody* body, const float* force, const float* point) {
  rbGuardBodyChange(body, __func__);
  add3(body->force, force[0], force[1], force[2]);
  // The lever arm runs from the body's position, which is therefore treated as the centre of mass.
  // With an arm of (1, 0, 0) and a force of (0, 10, 0) the added torque is (0, 0, 10).
  const float r[3] = {point[0] - body->pos[0], point[1] - body->pos[1], point[2] - body->pos[2]};
  float t[3];
  rbCross3(t, r, force);
  add3(body->torque, t[0], t[1], t[2]);
  body->idle = 1.0f;
}

// Collected apart from force, so rbBodySetForce does not overwrite it.
void rbBodyAddFrameForce(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  add3(body->frameForce, x, y, z);
  body->idle = 1.0f;
}

void rbBodyAddFrameTorque(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  add3(body->frameTorque, x, y, z);
  body->idle = 1.0f;
}

// Replaces what was collected so far and leaves idle alone, so clearing the force does not wake
// the body.
void rbBodySetForce(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  set3(body->force, x, y, z);
}

void rbBodySetTorque(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  set3(body->torque, x, y, z);
}

// Same sum as rbBodyAddForce but without touching idle, so an idle body stays idle under it.
void rbBodyAddForceQuiet(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  add3(body->force, x, y, z);
}

void rbBodyAddTorqueQuiet(rbxBody* body, float x, float y, float z) {
  rbGuardBodyChange(body, __func__);
  add3(body->torque, x, y, z);
}

// Linear velocity plus spin cross arm: with a spin of (0, 0, 2) and a point 1 along x, the turning
// part is (0, 2, 0).
void rbBodyGetPointVel(const rbxBody* body, const float* point, float* out) {
  const float r[3] = {point[0] - body->pos[0], point[1] - body->pos[1], point[2] - body->pos[2]};
  float w[3];
  rbCross3(w, body->avel, r);
  set3(out, body->lvel[0] + w[0], body->lvel[1] + w[1], body->lvel[2] + w[2]);
}

// Uses position, spin and velocity from the same pre-step state; mixing in current values would
// give a velocity the point never had.
void rbBodyGetPreStepPointVel(const rbxBody* body, const float* point, float* out) {
  const float r[3] = {point[0] - body->preStepPos[0], point[1] - body->preStepPos[1],
                      point[2] - body->preStepPos[2]};
  float w[3];
  rbCross3(w, body->preStepAvel, r);
  set3(out, body->preStepLvel[0] + w[0], body->preStepLvel[1] + w[1], body->preStepLvel[2] + w[2]);
}

bool isUnitVector(const CVector& v) {
  // The tolerance applies to the squared length, so the length itself may be off by only about
  // 0.0005: 1.0004 passes and 1.001 does not.
  return std::fabs(v.x * v.x + v.y * v.y + v.z * v.z - 1.0f) < 0.001f;
}

// Computes invMass + n . ((I^-1 (r x n)) x r), how readily the point gives way along the normal.
// With invMass 1, identity inertia and rotation, r = (1, 0, 0) and n = (0, 1, 0), the turning part
// is 1 and the result 2.
float rbBodyGetEffectiveInvMass(const rbxBody* body, const CVector& point, const CVector& normal) {
  // A zero normal asks for the linear part alone; it must be tested before the unit check, which
  // would reject it and return 1.
  if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) return body->invMass;
  if (!isUnitVector(normal)) return 1.0f;
  const float n[3] = {normal.x, normal.y, normal.z};
  const float r[3] = {point.x - body->pos[0], point.y - body->pos[1], point.z - body->pos[2]};
  float rn[3];
  rbCross3(rn, r, n);
  const float* R = body->R;
  const float* J = body->invI;
  float a[3], b[3], w[3];
  // The inverse inertia is kept in body axes, so the vector is turned into them by the transposed
  // matrix, multiplied, and turned back. Rows are four floats apart.
  for (int i = 0; i < 3; ++i) a[i] = R[i] * rn[0] + R[4 + i] * rn[1] + R[8 + i] * rn[2];  // R^T
  for (int i = 0; i < 3; ++i) b[i] = J[4 * i] * a[0] + J[4 * i + 1] * a[1] + J[4 * i + 2] * a[2];
  for (int i = 0; i < 3; ++i) w[i] = R[4 * i] * b[0] + R[4 * i + 1] * b[1] + R[4 * i + 2] * b[2];
  float wr[3];
  rbCross3(wr, w, r);
  return body->invMass + rbDot3(n, wr);
}

// Call it only for a disabled body: it links without checking, and a second insertion would
// corrupt the list and the count.
void rbBodyEnableIsland(rbxBody* body) {
  rbxWorld* world = body->world;
  body->prevEnabled = nullptr;
  body->nextEnabled = world->firstEnabledBody;
  if (body->nextEnabled) body->nextEnabled->prevEnabled = body;
  world->firstEnabledBody = body;
  // Cleared before the joints are followed, so a closed loop of joints finds this body enabled and
  // the recursion ends.
  body->flags &= ~kBodyFlagDisabled;
  ++world->enabledCount;
  body->prevContacts = nullptr;
  // Depth follows the joint chains; the game's jointed groups (ropes, ragdolls,
  // tackle) are a few dozen bodies at most.
  for (rbxJointNode* node = body->jointNodes; node; node = node->next) {
    rbxBody* other = node->body;
    // A locked neighbour is neither enabled nor passed through, so bodies reachable only beyond it
    // stay disabled. The node's body may be null.
    if (other && (other->flags & kBodyFlagDisabled) && !(other->flags & kBodyFlagLocked))
      rbBodyEnableIsland(other);
  }
}

// Has no guard check and does not change walkCount or idle, unlike rbBodyEnable.
void rbBodyWakeJoined(rbxBody* body) {
  if ((body->flags & kBodyFlagDisabled) && !(body->flags & kBodyFlagLocked))
    rbBodyEnableIsland(body);
}

// Expects an enabled body, because the count is lowered without a check; the callers here test the
// flag first.
void rbBodyDisableInternal(rbxBody* body) {
  rbxWorld* world = body->world;
  if (body->prevEnabled)
    body->prevEnabled->nextEnabled = body->nextEnabled;
  else if (world->firstEnabledBody == body)
    world->firstEnabledBody = body->nextEnabled;
  if (body->nextEnabled) body->nextEnabled->prevEnabled = body->prevEnabled;
  body->prevEnabled = nullptr;
  body->nextEnabled = nullptr;
  --world->enabledCount;
  // Motion is dropped, so a body enabled again starts from rest; collected forces are not cleared.
  zero4(body->lvel);
  zero4(body->avel);
  zero4(body->preStepLvel);
  zero4(body->preStepAvel);
  body->flags |= kBodyFlagDisabled;
  body->prevContacts = nullptr;
}

void rbBodyDisableNoLock(rbxBody* body) {
  if (!(body->flags & kBodyFlagDisabled)) rbBodyDisableInternal(body);
}

void rbBodyEnable(rbxBody* body) {
  rbGuardBodyChange(body, __func__);
  if (!(body->flags & kBodyFlagDisabled) || (body->flags & kBodyFlagLocked)) return;
  // The world's walk count is raised for as long as the enabled list is being changed, and must be
  // lowered again on the same path.
  ++body->world->walkCount;
  rbBodyEnableIsland(body);
  --body->world->walkCount;
  // Only the body asked for gets its idle value reset; neighbours enabled with it keep theirs.
  body->idle = 1.0f;
}

void rbBodyDisable(rbxBody* body) {
  rbGuardBodyChange(body, __func__);
  if (body->flags & kBodyFlagDisabled) return;
  ++body->world->walkCount;
  rbBodyDisableInternal(body);
  --body->world->walkCount;
}

bool rbBodyIsEnabled(const rbxBody* body) { return !(body->flags & kBodyFlagDisabled); }

void rbBodyLock(rbxBody* body) {
  rbGuardBodyChange(body, __func__);
  // The flag is set before the recursion, which skips locked bodies, so loops of joints end. It
  // also keeps rbBodyEnable from bringing the body back.
  body->flags |= kBodyFlagLocked;
  rbBodyDisable(body);
  for (rbxJointNode* node = body->jointNodes; node; node = node->next) {
    rbxBody* other = node->body;
    if (other && !(other->flags & kBodyFlagLocked)) rbBodyLock(other);
  }
}

// Only lifts the lock across joined bodies; they stay disabled until something enables them.
void rbBodyUnlock(rbxBody* body) {
  rbGuardBodyChange(body, __func__);
  body->flags &= ~kBodyFlagLocked;
  for (rbxJointNode* node = body->jointNodes; node; node = node->next) {
    rbxBody* other = node->body;
    if (other && (other->flags & kBodyFlagLocked)) rbBodyUnlock(other);
  }
}

bool rbBodyIsLocked(const rbxBody* body) { return (body->flags & kBodyFlagLocked) != 0; }

bool rbBodyIsIdle(const rbxBody* body) { return body->idle < 1.0f; }

// Resets idle only; a disabled body stays disabled.
void rbBodyWake(rbxBody* body) {
  rbGuardBodyChange(body, __func__);
  body->idle = 1.0f;
}

void rbBodySetSettling(rbxBody* body) {
  rbGuardBodyChange(body, __func__);
  body->flags |= kBodyFlagSettling;
  // Any value below 1 reads as idle, so rbBodyIsIdle is true at once. A later force lifts idle
  // back to 1 but leaves the settling flag set.
  body->idle = 0.9f;
}

void rbBodySetActor(rbxBody* body, CActor* actor) {
  rbGuardBodyChange(body, __func__);
  // Only the pointer is kept; rbBodyDestroy does not free the actor.
  body->actor = actor;
}
void rbBodySetCallbackData(rbxBody* body, void* data) {
  rbGuardBodyChange(body, __func__);
  body->callbackData = data;
}
// A body holds one such callback, so setting another replaces it.
void rbBodySetPostStepCallback(rbxBody* body, rbBodyPostStepCallback callback) {
  rbGuardBodyChange(body, __func__);
  body->postStepCallback = callback;
}
void rbBodySetForceCallback(rbxBody* body, rbBodyForceCallback callback) {
  rbGuardBodyChange(body, __func__);
  body->forceCallback = callback;
}
void rbBodySetGravityScale(rbxBody* body, float factor) {
  rbGuardBodyChange(body, __func__);
  // Stored without a range check; new bodies start at 1.
  body->gravityScale = factor;
}
void rbBodySetSolverMode(rbxBody* body, uint32_t mode) {
  rbGuardBodyChange(body, __func__);
  body->solverMode = mode;
}
void rbBodySetTimeScale(rbxBody* body, float scale) {
  rbGuardBodyChange(body, __func__);
  body->timeScale = scale;
}
