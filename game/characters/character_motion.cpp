// The character's capsule in the level: the kinematic sweep (stop, slide,
// snap to the floor), the floor probe and its cache, the kill height, the
// collision answers a character gives other queries and the rules that let
// two characters pass through each other for a while.
//
// The capsule stands on the character's origin: its end points are the
// local points (0, r, 0) and (0, L - r, 0), so it spans heights 0 to L.
// One query object lives on the stack for a whole sweep and is reset
// between its tries.
//
// The floor height is cached until the character moves horizontally or more
// than 5.0 vertically, the world changes near it or its support changes;
// 9999.0 marks the cache empty.

#include <cfloat>
#include <cmath>

#include "actors/actor_host.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/math/matrix.h"
#include "characters/character.h"
#include "collision/actor_query.h"
#include "collision_records/collision_geometry.h"
#include "collision/collision_query.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "physics/physics_manager.h"
#include "scene/display_list.h"
#include "skinned/deformable_model_instance.h"
#include "view/base_view.h"
#include "world/portal_set.h"
#include "base/core/seam_registry.h"

// Counts every call of findFloorHeight, cached answers included. The sweeps really made are this
// number less s_floorCacheHits.
int64_t CCharacter::s_floorProbes = 0;
int64_t CCharacter::s_floorCacheHits = 0;

namespace {

// Compared with exact equality, so the cache must be emptied by assigning this constant and not
// some other large height.
constexpr float kFloorCacheEmpty = 9999.0f;
// Lengths and dot products no larger than this are treated as zero in sweepCapsule.
constexpr float kSweepEpsilon = 1.1920929e-07f;
/// Pounds the character's body weighs.
constexpr float kCharacterWeight = 200.0f;
/// Further query purposes (collision classes) a character answers
/// specially, beside line of sight (1) and physics geometry (10).
constexpr int32_t kPurposeTwo = 2;
// collidesWith answers this purpose with no hit, as it does line of sight and purpose twelve,
// whatever the character's state.
constexpr int32_t kPurposeFour = 4;
// Five, like two and seven, can still hit a character that is no longer alive; other purposes then
// miss it.
constexpr int32_t kPurposeFive = 5;
constexpr int32_t kPurposeSeven = 7;
constexpr int32_t kPurposeTwelve = 12;

// One routine shared by all characters. While it is null, sweeps still collide but report no
// impacts.
CCharacter::ImpactRoutine s_impactRoutine = nullptr;

/// 1 / the game's frame time; 0 in a paused frame, which has no speed.
float perSecond() { return g_frameStep > 0.0f ? 1.0f / g_frameStep : 0.0f; }

bool isNumber(const CVector& v) { return !std::isnan(v.x) && !std::isnan(v.y) && !std::isnan(v.z); }

/// A support whose moving-support flag is set carries what rests on it.
bool isMovingSupport(const CActorBase* support) { return support != nullptr && support->isRestOnActorValid(); }

// Gives null when the query is null or is not a CActorCollisionQuery, so callers must test the
// result before using it.
CCollision* collisionOf(ICollisionQuery* query) {
  auto* view = dynamic_cast<CActorCollisionQuery*>(query);
  return view != nullptr ? &view->getCollision() : nullptr;
}

}  // namespace

void CCharacter::setImpactRoutine(ImpactRoutine routine) { s_impactRoutine = routine; }

// The lambda reads the pointer when it is called, not when this object is built, so it reports
// whether a routine is installed at that moment.
const CSeamRegistration kImpactRoutineSeam("the characters' impact routine", [] { return s_impactRoutine != nullptr; });

void CCharacter::applyGravityStep(float factorA, float factorB) {
  if (isPlayingNoCollisionAni()) return;
  const float gravity = g_game != nullptr ? g_game->characterGravity : 32.0f;
  velocity.y -= gravity * factorA * factorB;
}

// ---------------------------------------------------------------- capsule

float CCharacter::getCapsuleRadius() { return capsuleRadius; }

// Gives the centres of the two end spheres in world space. With r = 1 and L = 6 they lie 1 and 5
// above the origin along the body's up axis, so the capsule reaches from 0 to 6.
bool CCharacter::getCapsule(CVector& bottom, CVector& top, float& radius) {
  bottom = bodyToWorld(CVector(0.0f, capsuleRadius, 0.0f));
  top = bodyToWorld(CVector(0.0f, capsuleLength - capsuleRadius, 0.0f));
  radius = capsuleRadius;
  return true;
}

void CCharacter::validateCapsule(CStrList* warnings) {
  // Keeps the two end points at least 0.05 apart. With a radius of 1.5 the minimum is 3.05, which
  // puts them at heights 1.5 and 1.55.
  const float minimum = 2.0f * capsuleRadius + 0.05f;
  if (capsuleLength >= minimum) return;
  // The height of the model's box is tried first, and if it is long enough it is taken without a
  // warning.
  if (hasAnimatedModel()) {
    const CBoundingBox& box = m_modelInstance->getBoundingBox();
    capsuleLength = box.max.y - box.min.y;
  }
  // Reached with a length still too short when there is no animated model or its box is too low as
  // well. Only then is the minimum forced and the warning given.
  if (capsuleLength >= minimum) return;
  capsuleLength = minimum;
  if (warnings != nullptr) {
    warnings->addf("%s has invalid capusle dimensions - changed to minimum valid dimensions", getName());
  }
}

void CCharacter::resetCenterOfMass() { m_centerOfMassOffset = CVector(0.0f, capsuleLength * 0.5f, 0.0f); }

bool CCharacter::testCapsule(ICollisionQuery* query) {
  CCollision* q = collisionOf(query);
  if (q == nullptr) return false;
  CVector a, b;
  float r = 0.0f;
  getCapsule(a, b, r);
  return q->collideCapsule(a, b, r);
}

// The model drawn in the character's frame: its first-pass primitives, then
// its second-pass ones. The actors' display list records into the frame's
// one list.
int32_t CCharacter::addToDisplayList(IDisplayList* list) {
  if (list == nullptr || m_modelInstance == nullptr || m_modelInstance->getModel() == nullptr) return 0;
  list->pushMatrix(getPosition(), dirMat);
  SModelDrawParams firstPass;
  // Each pass is drawn by switching the other one off in its own parameters, with the first pass
  // recorded before the second.
  firstPass.secondPass = 0;
  m_modelInstance->addToDisplayList(&g_displayList, firstPass);
  SModelDrawParams secondPass;
  secondPass.firstPass = 0;
  m_modelInstance->addToDisplayList(&g_displayList, secondPass);
  // Balances the push above. The early return comes before the push, so the matrix stack stays
  // even on both paths.
  list->popMatrix();
  return 1;
}

// ---------------------------------------------------------------- placement

bool CCharacter::moveTo(const CVector* position, const CMatrix* rotation) {
  if (position != nullptr) {
    const CVector& p = getPosition();
    // Any horizontal change can bring another floor below, while a small change of height leaves
    // the same one. Going from y 10 to 14 keeps the cache; from 10 to 15.5 empties it. The test
    // must come before CActor::moveTo, because it compares with the old position.
    if (position->x != p.x || position->z != p.z || std::fabs(position->y - p.y) > 5.0f) {
      floorHeightCache = kFloorCacheEmpty;
    }
  }
  const bool moved = CActor::moveTo(position, rotation);
  // Without a body the geometry follows the character in every mode.
  if (simMode == 1 || rigidBody == nullptr) syncPhysicsBody();
  clearMotorTargets();
  updatePhysicsEnabled();
  return moved;
}

bool CCharacter::warpTo(const CVector& position, const CMatrix& rotation) {
  const bool wasLocked = bodyLocked;
  bodyLocked = true;
  const bool moved = CActor::warpTo(position, rotation);
  // Puts back the earlier value instead of false, so a lock that was already set survives the
  // warp.
  bodyLocked = wasLocked;
  // The previous placement is set to the new one, so the jump does not look like motion between
  // two frames.
  previousPosition = getPosition();
  previousOrient = getOrient();
  velocity = CVector(0, 0, 0);
  if (gameCamera != nullptr && isHeroActor(this)) gameCamera->reset();
  syncPhysicsBody();
  stopBody();
  return moved;
}

void CCharacter::onWorldChanged(const CVector& centre, float radius) {
  const CVector d = getPosition() - centre;
  // Compares squares to save a root. With radius 10, a change whose centre is 5 away gives 25 <
  // 100 and empties the cache. The distance is taken from the character's origin, the foot of the
  // capsule.
  if (d.dot(d) < radius * radius) floorHeightCache = kFloorCacheEmpty;
}

void CCharacter::stopResting() {
  // The support is read before the base class lets go of it. Leaving a fixed support empties the
  // cached height; leaving a moving one does not.
  CActorBase* support = getRestingOn();
  if (support != nullptr && !isMovingSupport(support)) floorHeightCache = kFloorCacheEmpty;
  CActor::stopResting();
}

void CCharacter::applyMoveCommand(const SMoveCommand& command) {
  if (getRestingOn() == nullptr) return;
  if (command.kind == SMoveCommand::kWarp) {
    // A dead character is placed at once and takes only the yaw of the platform, so it does not
    // tilt with it.
    if (deathState == kDeathStateDead) {
      pushDisplacement = CVector(0, 0, 0);
      CEulerAngles yawOnly(0.0f, 0.0f, 0.0f);
      CEulerAngles target;
      command.resultRotation.getEulerAngles(target);
      yawOnly.y = target.y;
      moveToEuler(&command.resultPosition, &yawOnly);
    } else {
      // A living passenger is not moved here. The shift is stored in its own frame, and the next
      // CollisionDetection adds it to the motion, so walls can stop a character carried by a
      // platform.
      pushDisplacement = pushDisplacement + inertialToBody(command.resultPosition - getPosition());
      CEulerAngles target;
      command.resultRotation.getEulerAngles(target);
      // The shorter way round: a platform turning through the half turn
      // must not spin its passengers a whole turn.
      turnFromPlatform = std::remainder(target.y - getOrient().y, 2.0f * 3.14159265f);
    }
  }
  stopResting();
  // Needed besides stopResting, which keeps the cache when the support was a moving one. With a
  // height still cached, the next call would return early and find no support.
  floorHeightCache = kFloorCacheEmpty;
  // Called for its effect, not its result: the new probe lets the character rest on whatever is
  // below it now.
  findFloorHeight();
}

// ---------------------------------------------------------------- floor

float CCharacter::findFloorHeight() {
  ++s_floorProbes;
  if (floorHeightCache != kFloorCacheEmpty) {
    ++s_floorCacheHits;
    return floorHeightCache;
  }
  const float r = capsuleRadius;
  const CVector& p = getPosition();
  // The probe starts inside the capsule, with the top of its sphere 0.2 r below the capsule's top.
  // At 0.9 r it is also narrower than the capsule.
  const CVector start(p.x, p.y + capsuleLength - 1.1f * r, p.z);
  CCollisionInfo query;
  query.setSweptSphere(start, 0.9f * r, CVector(0.0f, -30.0f, 0.0f));
  query.collisionClass = kCollisionClassFloor;
  query.ignoreActor(this);
  query.addClassFilter("CCharacter");
  if (!gPortalSet->collide(query)) {
    stopResting();
    // No floor within 30 units: the answer is the lowest point the sphere reached. It is not
    // cached, so the next call probes again.
    return start.y - 0.9f * r - 30.0f;
  }
  const float t = query.limit;
  const SCollisionResult hit = *query.lastResult();
  // The sphere's lowest point at the hit. With origin height 0, L = 6 and r = 1 the start is 4.9;
  // a floor at 0 is met after 4 units, and 4.9 - 4 - 0.9 = 0.
  const float floor = start.y - t * 30.0f - 0.9f * r;
  CActorBase* support = hit.actor;
  // An actor becomes the support only when the hit is near enough. With L = 6 and r = 1 the sweep
  // may cover 9.9 units, which allows a floor up to 5.9 below the origin. Ground mode 3 and
  // attached characters do not rest on anything.
  if (support != nullptr && getGroundMode() != 3 && getAttachParent() == nullptr &&
      t <= (capsuleLength + 0.9f * r + 3.0f) / 30.0f) {
    if (getRestingOn() != support) restOn(support, static_cast<int32_t>(hit.objectContext[kQueryPartContextWord]));
    // A box actor moves without telling what rests on it: probe it again
    // every frame.
    floorHeightCache = entityDynamicCast(support, g_entityClass_CBoxActor.getNameHash()) != nullptr ? kFloorCacheEmpty
                                                                                                   : floor;
    return floor;
  }
  // Must come before the cache is filled, because stopResting may empty it.
  stopResting();
  floorHeightCache = floor;
  return floor;
}

// Outside mode 1 the answer is plainly true. In mode 1 this is more than a query: findFloorHeight
// may change what the character rests on. A character below the floor also counts as on the
// ground.
bool CCharacter::isOnGround() {
  if (simMode != 1) return true;
  return getPosition().y - findFloorHeight() < 0.01f;
}

// ---------------------------------------------------------------- moving

void CCharacter::moveWithCollision(float dt, bool gravity) {
  // Settled before the sweep, so that the collision answers between characters already follow this
  // frame's state.
  setNoCollision(wantsNoCollision());
  // Both the request and the animation's root motion are in the character's own frame;
  // CollisionDetection turns their sum into the world's.
  CVector d = moveRequest;
  if (m_modelInstance != nullptr) d = d + m_modelInstance->getRootTranslation();
  CollisionDetection(d);
}

void CCharacter::clearContacts() {
  contactCount = 0;
  for (int32_t i = 0; i < kCharacterContactCapacity; ++i) {
    contactSurface[i] = 0xFFFFFFFFu;
    contactNormal[i] = CVector(0, 0, 0);
    contactAttempt[i] = CVector(0, 0, 0);
    for (CVector& v : contactTriangle[i]) v = CVector(0, 0, 0);
  }
}

bool CCharacter::CollisionDetection(const CVector& displacement) {
  // A character driven by physics hands the motion to its body, and no sweep is made.
  if (rigidBody != nullptr && simMode != 1 && physicsDriven) {
    driveBody(displacement);
    return true;
  }
  CVector d = displacement + pushDisplacement;
  // The push is used once; leaving it set would repeat the platform's shift in the next frame.
  pushDisplacement = CVector(0, 0, 0);
  if (!isNumber(d)) fatalError("CollisionDetection() is using invalid data for %s", getName());

  clearContacts();

  CVector w = bodyToInertial(d);
  if (isPlayingNoCollisionAni()) {
    velocity = CVector(0, 0, 0);
    const CVector target = getPosition() + w;
    moveTo(&target, nullptr);
    return true;
  }
  // Tiny components are dropped so that an idle character really reaches the zero tests below and
  // returns early.
  if (std::fabs(w.x) < 0.001f) w.x = 0.0f;
  if (std::fabs(w.y) < 0.001f) w.y = 0.0f;
  if (std::fabs(w.z) < 0.001f) w.z = 0.0f;

  bool onGround = false;
  // Standing on the floor with no upward motion: the vertical part is dropped, and with no
  // horizontal part either there is nothing to sweep. The 0.01 matches isOnGround.
  if (w.y <= 0.0f && (simMode != 1 || getPosition().y - findFloorHeight() < 0.01f)) {
    w.y = 0.0f;
    onGround = true;
    if (w.x == 0.0f && w.z == 0.0f) {
      velocity = CVector(0, 0, 0);
      return true;
    }
  }

  const CVector start = getPosition();
  // The horizontal part goes first, because the floor height that decides the vertical part must
  // be the one at the new place.
  if (w.x != 0.0f || w.z != 0.0f) sweepCapsule(CVector(w.x, 0.0f, w.z), 3);

  const float h = findFloorHeight();
  const float y = getPosition().y;
  // The gap between the height wanted and the floor. With y = 10, no vertical motion and a floor
  // at 10.5 it is -0.5, and the character is raised by 0.5.
  const float g = w.y + y - h;
  if (g < 0.0f) {
    w.y = h - y;
  } else if ((onGround || (w.y <= 0.0f && isMovingSupport(getRestingOn()))) && g < 3.0f) {
    // Keeps a walker on stairs and slopes going down: with y = 10 and the floor at 8 the gap is 2
    // and the character is drawn down by 2. From a gap of 3 on, it falls instead.
    w.y = h - y;
  }
  if (std::fabs(w.y) > 0.001f) sweepCapsule(CVector(0.0f, w.y, 0.0f), 3);

  if (velocityFrozen != 0 || getRestingOn() != nullptr || onGround || isOnGround()) {
    velocity = CVector(0, 0, 0);
  } else {
    // The speed comes from the distance really covered, so a fall cut short by an obstacle loses
    // its speed. Only the vertical part is kept.
    velocity = inertialToBody((getPosition() - start) * perSecond());
    velocity.x = 0.0f;
    velocity.z = 0.0f;
  }

  const float killHeight = g_game != nullptr ? g_game->killHeight : -999.9f;
  const float height = getPosition().y;
  if (height < killHeight) {
    // The state test makes the kill happen once, though a falling body passes here in every later
    // frame.
    if (deathState == kDeathStateAlive) {
      hitPoints = 0.0f;
      setDeathState(kDeathStateDead);
      kill();
    }
    // 200 units further down, the actor is switched off, so it does not fall for ever.
    if (height < killHeight - 200.0f) actorHost().enableActor(this, false);
  }
  return true;
}

// Moves the capsule as far as it can go and slides the rest along what it meets, in at most the
// given number of tries. Whatever motion is left after the last try is dropped.
void CCharacter::sweepCapsule(const CVector& displacement, int32_t iterations) {
  CVector dir0 = displacement;
  const float len = normalizeRobust(dir0);
  if (len <= kSweepEpsilon) return;
  CCollisionInfo query;
  CVector remaining = displacement;
  bool freeMove = false;
  for (int32_t i = 0; i < iterations; ++i) {
    query.reset();
    query.ignoreActor(this);
    CVector a, b;
    float r = 0.0f;
    getCapsule(a, b, r);
    query.setSweptCapsule(a, b, r, remaining);
    if (!gPortalSet->collide(query)) {
      const CVector target = getPosition() + remaining;
      moveTo(&target, nullptr);
      freeMove = true;
      break;
    }
    const float t = query.limit;
    const SCollisionResult hit = *query.lastResult();
    CVector n = hit.normal;
    // Contacts past the capacity are not recorded, but the sweep goes on as before.
    if (contactCount < kCharacterContactCapacity) {
      const int32_t c = contactCount++;
      contactAttempt[c] = remaining;
      contactTriangle[c][0] = hit.triangle.vertex0;
      contactTriangle[c][1] = hit.triangle.vertex1;
      contactTriangle[c][2] = hit.triangle.vertex2;
      contactSurface[c] = hit.triangle.extraWord;
      contactNormal[c] = n;
    }
    // Already touching at the start: step 0.005 off the surface and try the same motion again.
    // This uses up one of the tries.
    if (t < 1e-6f) {
      const CVector target = getPosition() + n * 0.005f;
      moveTo(&target, nullptr);
      continue;
    }
    // Stops 0.01 units short of the surface. With 2 units remaining and t = 0.5 the step is 0.495,
    // so it moves 0.99 and not 1. The lower bound of 0 prevents a step backwards.
    const float step = std::fmax(t - 0.01f / remaining.length(), 0.0f);
    const CVector target = getPosition() + remaining * step;
    moveTo(&target, nullptr);
    if (hit.isActorHit() && s_impactRoutine != nullptr) {
      // The speed passed on is that of the whole displacement asked for, not of the part left in
      // this try.
      s_impactRoutine(hit, displacement * perSecond(), 1.0f / CPhysics::weightToMass(kCharacterWeight));
    }
    remaining = remaining * (1.0f - step);
    // Slide along the surface, never turning the motion against its first
    // direction.
    const float s0 = 1.01f * remaining.dot(n);
    const float e = dir0.dot(n);
    float s;
    if (std::fabs(e) > kSweepEpsilon) {
      // k is the amount of n that would leave no motion along dir0. Head on into a wall, with 2
      // units left and e = -1, s0 is -2.02 and k is -2. Taking -2 leaves zero, where s0 alone
      // would turn the motion back by 0.02.
      const float k = remaining.dot(dir0) / e;
      s = e >= 0.0f ? std::fmin(k, s0) : std::fmax(k, s0);
    } else {
      s = s0;
      n = n - dir0 * e;
    }
    // On a wall at 45 degrees to the motion, (2, 0, 0) becomes about (0.99, 0, 1.01). The factor
    // 1.01 in s0 turns the slide slightly away from the surface.
    remaining = remaining - n * s;
    const float left = remaining.length();
    if (left <= kSweepEpsilon) break;
    // A mostly level sweep ends once the slide has become nearly vertical, so walking into a wall
    // does not carry the character up or down it.
    if (dir0.y > -0.3f && dir0.y < 0.5f && std::fabs(remaining.y / left) > 0.9f) break;
    if (dir0.y >= 0.5f) continue;
    // In the air above an upward-facing surface, the slide is pushed outward and lengthened so the
    // character slips off. With n.y = 0.6 and n.x = 0.8 it gains 0.096 in x and is then doubled.
    if (n.y > 0.0f && remaining.y <= 0.0f && !isOnGround()) {
      remaining.x += 0.2f * n.x * n.y;
      remaining.z += 0.2f * n.z * n.y;
      remaining = remaining * (1.5f * n.y + 1.1f);
    }
  }
  // The final correction is for the first hero only, and only when no try ended in a free move. It
  // tests the capsule at rest and shifts it out along the contact normal by the depth found.
  if (freeMove || g_heroCount == 0 || g_heroes[0] != this) return;
  query.reset();
  CVector a, b;
  float r = 0.0f;
  getCapsule(a, b, r);
  query.ignoreActor(this);
  query.setCapsule(a, b, r);
  if (gPortalSet->collide(query)) {
    const SCollisionResult* hit = query.lastResult();
    const CVector target = getPosition() + hit->normal * hit->depth;
    moveTo(&target, nullptr);
  }
}

void CCharacter::updateMovement() {
  if (turnFromPlatform != 0.0f) {
    // The platform's turn joins the character's own and is cleared, so it is applied once.
    turnRate += turnFromPlatform;
    turnFromPlatform = 0.0f;
  }
  if (rigidBody != nullptr && simMode != 1) {
    turnBody();
    turnRate = 0.0f;
    return;
  }
  if (turnRate == 0.0f) return;
  const CEulerAngles& o = getOrient();
  // turnRate is added as it stands, without the frame time, so it is the angle for this one call
  // and is set to zero afterwards.
  const CEulerAngles angles(o.x, o.y + turnRate, o.z);
  moveToEuler(nullptr, &angles);
  turnRate = 0.0f;
}

// ---------------------------------------------------------------- pairs

bool CCharacter::isOverlapping(CCharacter* other) {
  if (other == nullptr || other == this) return false;
  if (getDeathState() == kDeathStateDead || other->getDeathState() == kDeathStateDead) return false;
  const CVector& p = getPosition();
  const CVector& q = other->getPosition();
  // The origin is the foot of the capsule, so the height ranges are compared from foot to top,
  // with 1.0 to spare.
  if (q.y > p.y + capsuleLength + 1.0f) return false;
  if (q.y + other->capsuleLength + 1.0f < p.y) return false;
  const float dx = q.x - p.x;
  const float dz = q.z - p.z;
  // Radii of 1.5 each give a reach of 4. Offsets of 3 and 2 give 13, which is within 16, so the
  // pair overlaps.
  const float reach = capsuleRadius + other->capsuleRadius + 1.0f;
  return dx * dx + dz * dz <= reach * reach;
}

bool CCharacter::shouldCollideWith(CCharacter* other) {
  if (other == nullptr || ignoreCharacterCollisions || other->ignoreCharacterCollisions) return false;
  // Both lists are searched, so it is enough for either character to have recorded the other for
  // the two to pass through each other.
  for (int32_t i = 0; i < overlapCount; ++i)
    if (overlaps[i] == other) return false;
  for (int32_t i = 0; i < other->overlapCount; ++i)
    if (other->overlaps[i] == this) return false;
  return true;
}

void CCharacter::addOverlap(CCharacter* other) {
  // A full list drops the newcomer silently, and that pair then collides as usual.
  if (ignoreCharacterCollisions || overlapCount >= kCharacterOverlapCapacity) return;
  for (int32_t i = 0; i < overlapCount; ++i)
    if (overlaps[i] == other) return;
  overlaps[overlapCount++] = other;
}

void CCharacter::setNoCollision(bool on) {
  if (on) {
    ignoreCharacterCollisions = true;
    overlapCount = 0;
    return;
  }
  // Only the change from on to off goes further; repeated calls with false leave the list alone.
  if (!ignoreCharacterCollisions) return;
  // Must be cleared before the loop, because addOverlap refuses entries while it is set. The loop
  // records the characters standing inside this one, so they can separate before they collide
  // again.
  ignoreCharacterCollisions = false;
  overlapCount = 0;
  if (g_game == nullptr) return;
  for (int32_t i = 0; i < g_game->getCharacterSlotCount(); ++i) {
    CCharacter* other = asCharacter(g_game->getCharacterSlot(i).actor);
    if (other != nullptr && other != this && isOverlapping(other)) addOverlap(other);
  }
}

void CCharacter::contactUpkeep() {
  if (collisionGeom != nullptr) updateGeomBits();
  if (ignoreCharacterCollisions) {
    overlapCount = 0;
    return;
  }
  for (int32_t i = 0; i < overlapCount;) {
    if (isOverlapping(overlaps[i])) {
      ++i;
      continue;
    }
    // The last entry fills the gap and i stays where it is, so the entry moved in is tested too.
    // Pairs that have separated, or in which one has died, leave the list here.
    overlaps[i] = overlaps[--overlapCount];
    overlaps[overlapCount] = nullptr;
  }
}

// ---------------------------------------------------------------- queries

bool CCharacter::collidesWith(ICollisionQuery* query) {
  const int32_t purpose = static_cast<int32_t>(query->getOptionWord());
  if (purpose == kCollisionClassLineOfSight || purpose == kPurposeFour || purpose == kPurposeTwelve) return false;
  if (getDeathState() != kDeathStateAlive && purpose != kPurposeSeven && purpose != kPurposeTwo &&
      purpose != kPurposeFive) {
    return false;
  }
  if (purpose == kCollisionClassPhysicsGeom) return false;
  CCollision* q = collisionOf(query);
  // The flag is set only for the length of the shape test and goes back to 0 below.
  if (q != nullptr && q->classFlag == 0) q->classFlag = 16;
  bool hit = false;
  switch (query->getShapeKind()) {
    case kQuerySegment:
    case kQueryMesh:
    case kQueryMovingMesh:
      hit = collidesWithDeformableModel(query, getDeformableModelInstance());
      break;
    case kQuerySweptSphere:
    case kQuerySweptCapsule: {
      // The first actor a sweep ignores is the one sweeping.
      CCharacter* source = q != nullptr && q->ignoreCount > 0 ? asCharacter(q->ignoreActors[0]) : nullptr;
      // A sweep by another character respects the pairs that may pass through each other; a sweep
      // from any other source tests the capsule directly.
      hit = (source == nullptr || source->shouldCollideWith(this)) && testCapsule(query);
      break;
    }
    default:
      hit = collidesWithModel(query);
      break;
  }
  if (q != nullptr) q->classFlag = 0;
  return hit;
}

bool CCharacter::collidesWithFlagged(ICollisionQuery* query) {
  CCollision* q = collisionOf(query);
  // Set whatever value was there before, while collidesWith sets it only when it is 0.
  if (q != nullptr) q->classFlag = 16;
  const bool hit = CCharacter::collidesWith(query);
  // Needed because collidesWith has early returns that leave the flag untouched.
  if (q != nullptr) q->classFlag = 0;
  return hit;
}
