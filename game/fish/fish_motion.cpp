// The fish's body and motion: physics body and shapes, animation tables,
// swim blending, procedural bending, swim velocity and moveTo's water, snag
// and line rules. The rules themselves live in free functions (declared in
// fish_motion.h); the members apply them to the fish's model, AI and level.
//
// The body only yaws: the character's angular motor holds the other two
// axes, and the fish's gravity scale is 0. The capsule lies along the fish
// (the capsule primitive's own axis is the body's forward axis), moved back
// by the species' share of the length.

#include "fish/fish_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ai/ai_goal.h"
#include "ai/ai_node.h"
#include "fish/fish_ai_controller.h"
#include "anim/anim_blend.h"
#include "anim/skeleton.h"
#include "base/math/scalar_math.h"
#include "base/math/xform.h"
#include "characters/animal.h"
#include "fish/fish.h"
#include "core/level_kind.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/mass.h"
#include "dynamics/primitives.h"
#include "effects/effects_manager.h"
#include "fishing/snag_volume.h"
#include "gamebase/game_base.h"
#include "physics/physics_manager.h"
#include "skinned/deformable_model_instance.h"
#include "view/base_view.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

/// Motion bases of the swim table; motion 2 has none.
const char* const kSwimMotionBases[kFishSwimMotions] = {"SlowSwim",   "FastSwim",  nullptr,  "Jump",  "Slow_Glide",
                                                        "Fast_Glide", "Strike_02", "Nibble", "Nibble"};
/// The procedural variables in handle order.
const char* const kProceduralNames[4] = {"heading", "bend", "twist", "dummy"};
// The most volumes one move is tested against.
constexpr int32_t kSnagCapacity = 32;
// The three heading rates are chosen in updateProceduralPose: quickest back to straight, slower
// when easing off a bend, slowest when turning in.
constexpr float kHeadingReturnRate = 16.0f;
constexpr float kHeadingEaseRate = 8.0f;
constexpr float kHeadingRate = 1.0f;
constexpr float kBendRate = 1.0f;
constexpr float kTwistRate = 4.0f;
constexpr float kForcedSpeed = 20.0f;
constexpr float kSplashSeconds = 2.5f;
constexpr const char* kSplashEffect = "fx_water_splash_fish.pyx";

float waterSurface() { return gWater != nullptr ? gWater->surfaceHeight : 0.0f; }

// A negative level kind counts as no front end and is not passed on to isFrontEndKind.
bool frontEndLevel() {
  const int32_t kind = fishLevelKind();
  return kind >= 0 && isFrontEndKind(kind);
}

/// The root-motion rate of an animation (feet per second, the root's frame).
CVector rootMotionRate(CDeformableModelInstance& instance, int32_t animation) {
  // Index 0 counts as no animation here, as it does in getSwimVelocity and blendSwimPose.
  if (animation < 1) return CVector(0, 0, 0);
  const SAnimation* record = instance.getAnimation(animation);
  const CSkeleton* skeleton = instance.getSkeletonPtr();
  if (record == nullptr || skeleton == nullptr || record->frameCount < 2) return CVector(0, 0, 0);
  const float rate = record->getFrameRate(nullptr, *skeleton);
  if (!(rate > 0.0f)) return CVector(0, 0, 0);
  CVector translation(0, 0, 0);
  CQuaternion rotation;
  record->getRootMotion(0.0f, float(record->frameCount - 1), translation, rotation, false, nullptr, *skeleton);
  // N frames span N - 1 intervals. A root that travels 2 ft over 21 frames at 30 frames per second
  // gives 2 * 30 / 20 = 3 ft/s.
  return translation * (rate / float(record->frameCount - 1));
}

int32_t frameCountOf(CDeformableModelInstance& instance, int32_t animation) {
  if (animation < 0) return 0;
  const SAnimation* record = instance.getAnimation(animation);
  return record != nullptr ? record->frameCount : 0;
}

int32_t layerAnimation(CDeformableModelInstance& instance, int32_t layer) {
  return instance.getLayerCount() > layer ? instance.getLayer(layer).animation : -1;
}

}  // namespace

// ---------------------------------------------------------------- tables

void fishBuildAnimationTable(const FishAnimationLookup& lookup, int16_t* table) {
  // Entries follow the order of fishAnimationTableNames, the same list fishTableEntryOf searches,
  // so an entry number fits both.
  for (int32_t i = 0; i < kFishAnimationTableSize; ++i) table[i] = int16_t(lookup(fishAnimationTableNames[i]));
}

// Writes the name into the caller's buffer and returns that buffer, or null for a number out of
// range or a motion without a base. Motion 1 with direction 2 gives "FastSwimTurnRight";
// directions 0 and 1 both give the bare base.
const char* fishSwimTableName(int32_t motion, int32_t direction, char* buffer, int32_t capacity) {
  if (motion < 0 || motion >= kFishSwimMotions || direction < 0 || direction >= kFishSwimDirections) return nullptr;
  const char* base = kSwimMotionBases[motion];
  if (base == nullptr) return nullptr;
  const char* suffix = direction == 2 ? "TurnRight" : direction == 3 ? "TurnLeft" : "";
  std::snprintf(buffer, size_t(capacity), "%s%s", base, suffix);
  return buffer;
}

void fishBuildSwimTable(const FishAnimationLookup& lookup, int16_t* table) {
  char name[64];
  for (int32_t motion = 0; motion < kFishSwimMotions; ++motion) {
    for (int32_t direction = 0; direction < kFishSwimDirections; ++direction) {
      const char* n = fishSwimTableName(motion, direction, name, sizeof name);
      const int16_t index = n != nullptr ? int16_t(lookup(n)) : int16_t(-1);
      // The variants of a motion carry the same names.
      for (int32_t variant = 0; variant < kFishSwimVariants; ++variant) {
        // Direction runs fastest, then variant, then motion; a reader of the table must index it
        // the same way.
        table[(motion * kFishSwimVariants + variant) * kFishSwimDirections + direction] = index;
      }
    }
  }
}

void fishBuildIdleTable(const FishAnimationLookup& lookup, int32_t* table) {
  for (int32_t i = 0; i < kFishIdleTableSize; ++i) table[i] = -1;
  table[0] = lookup("Idle");
}

// The AI's animation numbers and the table's entries are ordered separately, so the name joins
// them. A number out of range or a name the table lacks gives -1, which callers must test before
// indexing.
int32_t fishTableEntryOf(int32_t aiAnimation) {
  if (aiAnimation < 0 || aiAnimation >= eFishAnimCount) return -1;
  const char* name = kFishAnimationNames[aiAnimation];
  for (int32_t i = 0; i < kFishAnimationTableSize; ++i) {
    if (std::strcmp(fishAnimationTableNames[i], name) == 0) return i;
  }
  return -1;
}

// ---------------------------------------------------------------- weights and speed

void fishSwimWeightTargets(float ratio, bool slow, float& slowWeight, float& fastWeight) {
  // The ramp runs from 0.3 to 0.55 and meets both ends without a jump, as (0.55 - 0.3) * 4 = 1. A
  // ratio of 0.4 gives fast 0.4 and slow 0.6; the slow flag overrides any ratio.
  if (ratio <= 0.3f || slow) {
    fastWeight = 0.0f;
  } else if (ratio >= 0.55f) {
    fastWeight = 1.0f;
  } else {
    fastWeight = (ratio - 0.3f) * 4.0f;
  }
  slowWeight = 1.0f - fastWeight;
}

float fishStepSlowWeight(float stored, float target, float dt) {
  // Only the slow weight is stepped; updateSwimBlend takes the fast one as the remainder, so the
  // two add up to 1.
  return moveTowards(target, kFishSwimWeightRate, stored, dt);
}

float fishSwimSpeedFactor(float surgeValue, bool fighting) {
  // Surge slows the fish down to a floor. Surge 0 gives 3.75, surge 1.5 gives 0.5 * 3.75 = 1.875,
  // and from 1.95 on the 0.35 floor holds it at 1.3125. A fight triples the result, so 3.75
  // becomes 11.25.
  float k = std::max(0.35f, 1.0f - surgeValue / 3.0f) * 2.5f * 1.5f;
  if (fighting) k *= 3.0f;
  return k;
}

// ---------------------------------------------------------------- moveTo's rules

float fishLimitHeight(float height, const SFishHeightRules& r, bool& splash) {
  // The rules run in order and a later one overrides an earlier one, so the surface caps win over
  // the bottom in shallow water. With the surface at 0, depth 10 and radius 0.5, a hooked fish
  // asked to -12 is raised to -9.5, and the cap at -0.75 leaves it there.
  splash = false;
  if (r.exhausted) height = std::min(height, r.surface - 1.0f);
  // A hooked fish keeps its radius above the bottom, which lies the depth
  // below the lake's surface.
  const float bottom = r.surface - r.waterDepth;
  if (r.hooked && !r.jumping && !r.exhausted && height < bottom + r.radius) height = bottom + r.radius;
  if (!r.jumping && !r.exhausted && !r.leapFlag && !r.frontEnd && !r.lureState) {
    // The everyday cap. Leaping, exhaustion, the front end and the lure state lift it; a fish on
    // its lure goal with none of these still falls under it and does not reach the branch below.
    height = std::min(height, r.surface - 1.5f * r.radius);
  } else if (r.lureGoal) {
    height = std::min(height, r.lureHeightLimit);
    // Judged on the height after the lure's limit: with the surface at 0 and radius 0.5, a fish
    // above -0.25 splashes.
    splash = height > r.surface - 0.5f * r.radius;
  }
  // While a leap is being prepared the fish stays half its length down: a 2 ft fish no higher than
  // 1 ft under the surface.
  if (r.leapFlag) height = std::min(height, r.surface - 0.5f * r.length);
  return height;
}

// The probe reaches beyond a short step so that the fish stops ahead of the volume. For a 0.1 ft
// move and radius 0.4 it is 1 ft long, but only 0.5 ft for a struck fish, which may come closer.
float fishSnagSegmentLength(float moveLength, bool struck, float radius) {
  return std::max(moveLength, struck ? 1.25f * radius : 1.0f);
}

// Gathers the volumes near the segment, tests each as a box in its own frame and keeps the nearest
// hit as a fraction of the segment. The normal is written only on a hit; a segment without length
// returns before the fraction is set.
bool fishSnagHit(const CVector& start, const CVector& segment, CActorBase* ignore, float& fraction, CVector& normal,
                 bool startInsideHits) {
  const float length = segment.length();
  if (!(length > 0.0f)) return false;
  CActorBase* found[kSnagCapacity] = {};
  const CVector middle = start + segment * 0.5f;
  // Half the length around the middle is the smallest sphere that holds the whole segment.
  const int32_t count = findEntitiesInSphere(middle, 0.5f * length, found, kSnagCapacity, "CSnagVol", 0xFFFFFFFFu);
  bool hit = false;
  fraction = 1.0f;
  for (int32_t i = 0; i < count; ++i) {
    auto* snag = dynamic_cast<CSnagVol*>(found[i]);
    if (snag == nullptr || found[i] == ignore) continue;
    // The offset marks the box's centre in x and z but its underside in y: size 4, 6, 4 at offset
    // 0 spans -2 to 2, 0 to 6 and -2 to 2.
    const CVector lo(snag->offset.x - snag->size.x * 0.5f, snag->offset.y, snag->offset.z - snag->size.z * 0.5f);
    const CVector hi(snag->offset.x + snag->size.x * 0.5f, snag->offset.y + snag->size.y,
                     snag->offset.z + snag->size.z * 0.5f);
    const CBoundingBox box(lo, hi);
    CVector localNormal(0, 0, 0);
    const float t = box.intersectSegment(snag->worldToBody(start), snag->inertialToBody(segment), &localNormal);
    // A fish that finds itself inside a volume (placed there by the level)
    // may swim out of it rather than stay held for good.
    const bool inside = t == 0.0f;
    // Keeps the nearest entry; of two equal fractions the volume found first stays.
    if (t < 0.0f || t > 1.0f || (inside && !startInsideHits) || (hit && t >= fraction)) continue;
    fraction = t;
    // The box test gives the normal in the volume's frame, while callers compare it with world
    // directions.
    normal = snag->bodyToInertial(localNormal);
    hit = true;
  }
  return hit;
}

// Turns a blocked move into an equally long level step to the side, towards the hero. It answers
// false, with out untouched, unless the move meets the face nearly head on and the face is nearly
// upright.
bool fishSlideStep(const CVector& move, const CVector& normal, const CVector& toHero, CVector& out) {
  CVector back = move * -1.0f;
  CVector n = normal;
  const float length = move.length();
  back.normalize();
  n.normalize();
  if (!(length > 0.0f)) return false;
  const float limit = std::cos(kFishSlideAngle);
  if (back.dot(n) < limit) return false;
  CVector flat(n.x, 0.0f, n.z);
  flat.normalize();
  // Compares the normal with its own level part, so a face that tilts too far up or down refuses
  // the slide.
  if (n.dot(flat) < limit) return false;
  CVector side = move.crossProduct(CVector(0.0f, 1.0f, 0.0f));
  side.normalize();
  // Of the two sideways directions, the one towards the hero is taken. A move of (0, 0, 0.5) gives
  // the side (-1, 0, 0); with the hero on the +x side it is flipped and the step is (0.5, 0, 0).
  if (side.dot(toHero) < 0.0f) side = side * -1.0f;
  out = side * length;
  return true;
}

// Rewrites one contact's flags. A wall contact of 2 with the surface above and the hook set
// becomes 1 + 0x2000 + 0x100 + 0x10000 = 0x12101; bits not named here pass through.
uint32_t fishContactFlags(uint32_t flags, bool surfaceAbove, bool hookSet) {
  if ((flags & 2u) != 0) flags = (flags & ~2u) | 1u;
  flags |= 0x2000u;
  if (surfaceAbove) flags |= 0x100u;
  if (hookSet) flags |= 0x10000u;
  return flags;
}

// Both conditions are needed: a fish at or above the surface is swept against the world at
// whatever distance.
bool fishSkipsWorldCollision(const CVector& fish, const CVector& camera, bool underWater) {
  return underWater && (fish - camera).fastLength() > kFishCollisionRange;
}

// ---------------------------------------------------------------- body

namespace {

/// The capsule of the fish's model and length into the character's capsule
/// fields (radius, cylinder length).
SFishCapsuleShape fitCapsule(CFish& fish) {
  // Without a model the box counts as 1 by 1 by 1, so a shape still comes out of the fish's
  // length.
  float depth = 1.0f, width = 1.0f, height = 1.0f;
  if (fish.modelInstance.getModel() != nullptr) {
    const CBoundingBox& box = fish.modelInstance.getBoundingBox();
    depth = box.max.z - box.min.z;
    width = box.max.x - box.min.x;
    height = box.max.y - box.min.y;
  }
  if (!(depth > 0.0f)) depth = 1.0f;
  const SFishCapsuleShape shape = fishCapsuleShape(fish.getSpecies(), fish.length, depth, width, height);
  fish.capsuleRadius = shape.radius;
  // A cylinder length below 0 is cut to 0, which leaves a plain sphere of the radius.
  fish.capsuleLength = std::max(shape.cylinderLength, 0.0f);
  return shape;
}

}  // namespace

bool CFish::createPhysics() {
  // Done before the base class builds the body, so that the capsule fields already hold this
  // fish's shape.
  fitCapsule(*this);
  if (!CCharacter::createPhysics()) return false;
  // The body turns about its own centre: the fish's origin.
  setCenterOfMassOffset(CVector(0, 0, 0));
  rbBodySetGravityScale(rigidBody, 0.0f);
  rbMass mass;
  rbMassSetCapsule(&mass, 1.0f, 3, sphereRadius, std::max(capsuleLength, 0.01f));
  // The weight is clamped before scaling: 5 gives a mass of 0.005, while 0.1 is raised to 0.5 and
  // gives 0.0005, so the body never gets a zero mass.
  rbMassAdjust(&mass, std::clamp(weight, 0.5f, 10000.0f) / 1000.0f);
  rbBodySetMass(rigidBody, &mass);
  syncPhysicsBody();
  return true;
}

// Can be called again: the old geom is destroyed before the new one is made. Without a sweep space
// it fails and leaves the old geom in place.
bool CFish::createCollisionGeom() {
  CPhysics& physics = CPhysics::instance();
  if (physics.sweepSpace == nullptr) return false;
  const SFishCapsuleShape shape = fitCapsule(*this);
  if (collisionGeom != nullptr) rbGeomDestroy(collisionGeom);
  collisionGeom = rbCreateCapsule(reinterpret_cast<rbxGeom*>(physics.sweepSpace), shape.radius,
                                  std::max(shape.cylinderLength, 0.0f));
  rbGeomSetCategoryBits(collisionGeom, 16);
  rbGeomSetMaterial(collisionGeom, 12);
  // This mask contains 16, the category set above, so the bits alone do not keep two fish capsules
  // apart.
  rbGeomSetCollideBits(collisionGeom, 0x40017);
  if (rigidBody != nullptr) {
    rbGeomSetBody(collisionGeom, rigidBody);
    // The offset lies along the body's own z, behind the origin, and is given only to a capsule
    // that has a body. getCapsule must place its ends to match.
    const float back[3] = {0.0f, 0.0f, -shape.backOffset};
    rbCreateGeomTransform(collisionGeom, back, nullptr);
  }
  rbGeomSetActor(collisionGeom, this);
  rbGeomSetCallbackData(collisionGeom, this);
  rbGeomSetContactCallback(collisionGeom, geomContactCallback);
  updatePhysicsEnabled();
  return true;
}

void CFish::createExtraGeom() {
  CPhysics& physics = CPhysics::instance();
  if (physics.sweepSpace == nullptr) return;
  if (sphereGeom != nullptr) rbGeomDestroy(sphereGeom);
  // Unlike the capsule, the sphere gets no offset and sits at the body's origin.
  sphereGeom = rbCreateSphere(reinterpret_cast<rbxGeom*>(physics.sweepSpace), sphereRadius);
  rbGeomSetMaterial(sphereGeom, 12);
  if (rigidBody != nullptr) rbGeomSetBody(sphereGeom, rigidBody);
  rbGeomSetActor(sphereGeom, this);
}

// Enables the body whatever its state and turns collision on, where wakeIfAsleep respects a locked
// body and leaves collision alone.
void CFish::wakeBody() {
  if (rigidBody != nullptr) rbBodyEnable(rigidBody);
  setCollisionEnabled(true);
}

void CFish::wakeIfAsleep() {
  if (rigidBody == nullptr) return;
  if (!rbBodyIsEnabled(rigidBody) && !rbBodyIsLocked(rigidBody)) rbBodyEnable(rigidBody);
  if (rbBodyIsIdle(rigidBody)) rbBodyWake(rigidBody);
}

void CFish::syncPhysicsBody() { CCharacter::syncPhysicsBody(); }

// The two points are the ends of the cylinder; the caps reach one radius beyond them. For length
// 2, a back share of 0.1 and a cylinder of 1, they lie at z -0.7 and 0.3 in the fish's frame.
bool CFish::getCapsule(CVector& bottom, CVector& top, float& radius) {
  const float half = capsuleLength * 0.5f;
  const float back = fishCapsuleBackShare(getSpecies()) * length;
  bottom = bodyToWorld(CVector(0.0f, 0.0f, -back - half));
  top = bodyToWorld(CVector(0.0f, 0.0f, -back + half));
  radius = capsuleRadius;
  return true;
}

// ---------------------------------------------------------------- world collision

void CFish::collideWithSpace(float dt) {
  (void)dt;
  // The request and the animation's root travel are added as displacements in the fish's own
  // frame; CollisionDetection turns the sum into the world's, so neither may be turned beforehand.
  CVector d = moveRequest;
  d = d + modelInstance.getRootTranslation();
  CollisionDetection(d);
}

bool CFish::CollisionDetection(const CVector& displacement) {
  // A leaping fish is pushed out of what it meets harder.
  CVector d = displacement + pushDisplacement * (ai.jumping ? 1.5f : 1.0f);
  // Cleared before the NaN test, so a push is used once and a bad one cannot spoil the next step.
  pushDisplacement = CVector(0, 0, 0);
  if (std::isnan(d.x) || std::isnan(d.y) || std::isnan(d.z)) return false;
  // This step's contacts only: a contact kept from an earlier step reads to
  // the school goal as a fish blocked for good, and a leader so blocked
  // picks a new point every frame, never follows one, and swims on out of
  // its territory along its heading with its school behind it.
  clearContacts();
  const CVector w = bodyToInertial(d);
  // A fish that does not move leaves here with its contacts already cleared.
  if (!(w.lengthSquared() > 0.0f)) return true;
  // With no hero camera the fish's own position stands in: the distance is then 0 and the sweep is
  // not skipped.
  CVector camera = getPosition();
  if (g_heroCount > 0) {
    if (CCharacter* hero = asCharacter(g_heroes[0]); hero != nullptr && hero->gameCamera != nullptr) {
      camera = hero->gameCamera->position;
    }
  }
  const bool under = getPosition().y < waterSurface();
  if (fishSkipsWorldCollision(getPosition(), camera, under)) {
    const CVector target = getPosition() + w;
    // Only the sweep is skipped for a distant fish; moveTo still applies the height, snag and line
    // rules.
    moveTo(&target, nullptr);
    return true;
  }
  sweepCapsule(w, 3);
  // The fish's contacts read as water contacts: what the sweep calls a wall
  // (2) is a plain hit (1) to the fish.
  const float halfHeight = 0.5f * (modelInstance.getBoundingBox().max.y - modelInstance.getBoundingBox().min.y);
  for (int32_t i = 0; i < contactCount; ++i) {
    // The surface counts as above while it is over the fish's lower side. With the surface at 0
    // and a fish 0.6 high, one at height 0.2 still qualifies, as 0 is above -0.1.
    contactSurface[i] = fishContactFlags(contactSurface[i], waterSurface() > getPosition().y - halfHeight, ai.hookSet);
  }
  return true;
}

// ---------------------------------------------------------------- animation tables

void CFish::loadAnimations() {
  // The copy must come before the rebuild, or both tables would hold the new indices.
  std::copy(std::begin(fishAnimationTable), std::end(fishAnimationTable), std::begin(previousAnimationTable));
  fishBuildAnimationTable([this](const char* n) { return modelInstance.findAnimation(n, nullptr); },
                          fishAnimationTable);
}

void CFish::loadMotionAnimations() { CCharacter::loadMotionAnimations(); }

void CFish::buildSwimAnimationTable() {
  fishBuildSwimTable([this](const char* n) { return modelInstance.findAnimation(n, nullptr); }, swimAnimationTable);
}

void CFish::buildIdleAnimationTable() {
  fishBuildIdleTable([this](const char* n) { return modelInstance.findAnimation(n, nullptr); }, idleAnimationTable);
}

// ---------------------------------------------------------------- choosing and playing

int32_t CFish::getMoveAnimation() {
  // The first matching case wins: standing still comes before a jump, a jump before feeding and
  // feeding before a turn. The jump variant is clamped to the three jump entries, so 7 plays the
  // last one.
  int32_t entry;
  const int32_t code = getLocomotionCode(0);
  if (code == 0) {
    entry = eFishEntryIdle;
  } else if (ai.fishState == eFishStateJumping && ai.jumping) {
    entry = eFishEntryJumpFirst + std::clamp(ai.jumpVariant, 0, 2);
  } else if (ai.fishState == eFishStateFeeding && ai.hungry) {
    entry = eFishEntryFeedSurface;
  } else if (code == 1 || code == 2) {
    entry = code == 1 ? eFishEntryTurnL : eFishEntryTurnR;
  } else {
    entry = surgeOn ? eFishEntrySlowGlide : eFishEntrySlowSwim;
  }
  const int32_t index = fishAnimationTable[entry];
  // A missing animation falls back to index 0, so the result can be played without a test for -1.
  return index < 0 ? 0 : index;
}

void CFish::playSwimAnimation() {
  int32_t target = -1;
  const int32_t entry = fishTableEntryOf(ai.currentAnimation);
  if (entry >= 0) target = fishAnimationTable[entry];
  // The AI's choice comes first; the movement decides only when that animation has no table entry
  // or the model lacks it.
  if (target < 0) target = getMoveAnimation();
  const int32_t playing = layerAnimation(modelInstance, 0);
  const int32_t slow = fishAnimationTable[eFishEntrySlowSwim];
  const int32_t fast = fishAnimationTable[eFishEntryFastSwim];
  const bool targetSwim = target >= 0 && (target == slow || target == fast);
  const bool playingSwim = playing >= 0 && (playing == slow || playing == fast);
  // Called at each update, so a swim already playing is left alone; starting it again would hold
  // it on its first frames.
  if (targetSwim && playing == target) return;
  if (targetSwim && playingSwim && playing != fishAnimationTable[eFishEntryIdle]) {
    // The partner starts at the mirrored phase of the one playing.
    SAnimRequest request;
    request.animation = target;
    // Slow and fast swim can differ in length, so the phase is carried over using both frame
    // counts and the tail beat does not jump.
    request.startFrame = gaitPartnerStartFrame(modelInstance.getLayer(0).frame, frameCountOf(modelInstance, playing),
                                               frameCountOf(modelInstance, target));
    request.blendTime = -1.0f;
    request.layer = 0;
    requestAnimation(request);
    return;
  }
  playAnimationOnLayer(target, 0);
}

void CFish::getSwimBlendWeights(float& slow, float& fast) {
  // Bit 2 of the motion flags holds the fish to the slow swim at any speed.
  fishSwimWeightTargets(getLocomotionAmount(), (motionFlags & 2) != 0, slow, fast);
}

void CFish::updateSwimBlend(float dt) {
  float slowTarget = 1.0f, fastTarget = 0.0f;
  getSwimBlendWeights(slowTarget, fastTarget);
  slowSwimWeight = fishStepSlowWeight(slowSwimWeight, slowTarget, dt);
  // Derived and not stepped by itself, so the weights cannot drift away from a sum of 1.
  fastSwimWeight = 1.0f - slowSwimWeight;
}

void CFish::updateSwimAnimation(float dt) {
  // The AI steers the bending through its turn input: it reaches the fish
  // only through the fish seam.
  setHeadingTarget(ai.turnInput);
  setBendTarget(ai.turnInput);
  updateSwimBlend(dt);
  // Without a skeleton the bend targets and the weights still advance; only the choice of
  // animation is left out.
  if (modelInstance.getSkeletonPtr() == nullptr) return;
  playSwimAnimation();
}

bool CFish::isJumpPlaying() {
  if (!isPlayingJumpAni()) return false;
  // A jump animation does not loop: held on its last frame it is over, and
  // the goal that started it must get to run again to end the leap.
  const int32_t index = layerAnimation(modelInstance, 0);
  const SAnimation* record = index >= 0 ? modelInstance.getAnimation(index) : nullptr;
  // A missing record counts as still playing, since no end frame can be compared.
  return record == nullptr || modelInstance.getLayer(0).frame < record->getEndFrame();
}

// Mode 3, the leap that rests on nothing, lasts only until the jump reaches its last frame; then 2
// returns even if the animation is still on the layer.
int32_t CFish::getGroundMode() { return isJumpPlaying() ? 3 : 2; }

bool CFish::isBusy() { return deathState != kDeathStateAlive || isPlayingLockedTransAni() || isJumpPlaying(); }

// ---------------------------------------------------------------- posing

float CFish::computeLayerPose(CDeformableModelInstance& instance, SBoneState* pose, int32_t layer) {
  const float weight = CCharacter::computeLayerPose(instance, pose, layer);
  // The base pose must be there first, as the blend mixes the partner swim into it. A layer
  // without weight is skipped.
  if (weight > 0.0f) blendSwimPose(instance, pose, layer);
  return weight;
}

bool CFish::blendSwimPose(CDeformableModelInstance& instance, SBoneState* pose, int32_t layer) {
  // With no fast weight the layer keeps its own pose, which saves sampling a second animation.
  if (!(fastSwimWeight > 0.0f) || layer < 0 || layer >= instance.getLayerCount()) return false;
  const SAnimLayer& l = instance.getLayer(layer);
  const int32_t slow = fishAnimationTable[eFishEntrySlowSwim];
  const int32_t fast = fishAnimationTable[eFishEntryFastSwim];
  if (l.animation < 1 || slow < 1 || fast < 1 || (l.animation != slow && l.animation != fast)) return false;
  const int32_t other = l.animation == slow ? fast : slow;
  const int32_t ownFrames = frameCountOf(instance, l.animation);
  const int32_t otherFrames = frameCountOf(instance, other);
  if (ownFrames < 2 || otherFrames < 2) return false;
  SBoneState scratch[kMaxBones];
  SPoseSample sample;
  sample.animation = other;
  // Maps the frame by its share of the length so that both swims are at the same point of the
  // stroke: frame 10 of 21 becomes 10 * 10 / 20 = 5 in an animation of 11 frames.
  sample.frame = l.frame * float(otherFrames - 1) / float(ownFrames - 1);
  sample.mirror = l.mirror;
  sample.boneSet = &l.boneSet;
  sample.output = scratch;
  sample.layer = layer;
  sample.variables = &l.variables;
  // Scratch starts as a copy of the pose, so a bone the sampling leaves unwritten blends with
  // itself and not with uninitialised memory.
  instance.copyPose(scratch, pose, &l.boneSet);
  instance.getPoseFrame(sample);
  blendPoses(pose, scratch, fastSwimWeight, &l.boneSet);
  return true;
}

void CFish::bindProceduralVariables(String& error) {
  proceduralPoseEnabled = false;
  const CSkeleton* skeleton = modelInstance.getSkeletonPtr();
  bool all = true;
  // Runs through all four names even after a failure, so the error text lists each missing one.
  for (int32_t i = 0; i < 4; ++i) {
    proceduralVariables[i] = skeleton != nullptr ? skeleton->findVariable(kProceduralNames[i]) : -1;
    if (proceduralVariables[i] < 0) {
      error += String::makeFormatted("%s missing animation procedural variable %s", getName(), kProceduralNames[i])
                   .c_str();
      all = false;
    }
  }
  // All or nothing: updateProceduralPose uses the four handles unchecked, so a single missing
  // variable turns the bending off.
  proceduralPoseEnabled = all;
}

void CFish::updateProceduralPose(float dt) {
  if (!proceduralPoseEnabled) return;
  const CSkeleton* skeleton = modelInstance.getSkeletonPtr();
  if (skeleton == nullptr) return;
  float rate = kHeadingRate;
  // The rate depends on size, not side. For a target of 0.5 a current 0.2 moves at rate 1 and a
  // current 0.8, or -0.8, at rate 8; a target of exactly 0 uses rate 16.
  if (headingTarget == 0.0f) {
    rate = kHeadingReturnRate;
  } else if (std::fabs(headingCurrent) > std::fabs(headingTarget)) {
    rate = kHeadingEaseRate;
  }
  headingCurrent = blendTowards(headingTarget, rate, headingCurrent, dt);
  bendCurrent = blendTowards(bendTarget, kBendRate, bendCurrent, dt);
  twistCurrent = blendTowards(twistTarget, kTwistRate, twistCurrent, dt);

  int32_t current = -1;
  const int32_t entry = fishTableEntryOf(ai.currentAnimation);
  if (entry >= 0) current = fishAnimationTable[entry];
  if (current < 0) current = fishAnimationTable[eFishEntrySlowSwim];
  const SAnimation* record = current >= 0 ? modelInstance.getAnimation(current) : nullptr;
  // The fourth variable is raised to 0.5 only for an animation that blends more than two valid
  // sources; otherwise it is reset to 0.
  const bool blended = record != nullptr && record->blend != nullptr && record->blend->validSourceCount() > 2;

  SAnimVariables& set = modelInstance.getVariables();
  // The order must match kProceduralNames, from which the handles were bound.
  const float values[4] = {headingCurrent, bendCurrent, twistCurrent, blended ? 0.5f : 0.0f};
  for (int32_t i = 0; i < 4; ++i) set.set(&skeleton->getVariable(proceduralVariables[i]), values[i]);
}

void CFish::setHeadingTarget(float target) { headingTarget = std::clamp(target, -1.0f, 1.0f); }

void CFish::setBendTarget(float target) { bendTarget = std::clamp(target, -1.0f, 1.0f); }

// ---------------------------------------------------------------- events and velocity

void CFish::handleAnimationEvent(const SAnimEvent* event) {
  if (event != nullptr && event->kind == 0) {
    switch (event->number) {
      case 200: {
        CVector along = modelInstance.getRootTranslation();
        along.normalize();
        // Takes the direction of the root's present travel and a fixed speed.
        // getMotionDisplacement adds this velocity to the swim until event 210 zeroes it.
        velocity = along * kForcedSpeed;
        return;
      }
      case 210:
        velocity = CVector(0, 0, 0);
        return;
      case 400: {
        // The AI node may chain another animation, and then the node is kept. Only at the end of
        // the chain does the fish leave the node and drop its jump or feeding flag.
        const int32_t next = aiNode != nullptr ? aiNode->nextAnimation() : -1;
        if (next >= 0) {
          playAnimationOnLayer(next, 0);
          return;
        }
        leaveAINode(true);
        if (ai.fishState == eFishStateJumping) ai.jumping = false;
        if (ai.fishState == eFishStateFeeding) ai.hungry = false;
        return;
      }
      case 410:
        // Used up without effect, so the character does not see this event.
        return;
      default:
        break;
    }
  }
  CCharacter::handleAnimationEvent(event);
}

void CFish::getSwimVelocity(CVector& out) {
  out = CVector(0, 0, 0);
  CFishAiController* c = controller();
  // Not a plain getter: a hold is released here once the fish has no lure of interest and
  // goalFlagA is clear.
  if (c != nullptr && c->holdPosition && lureOfInterest == nullptr && !goalFlagA) c->setHoldPosition(false);
  const int32_t playing = layerAnimation(modelInstance, 0);
  const int32_t slow = fishAnimationTable[eFishEntrySlowSwim];
  const int32_t fast = fishAnimationTable[eFishEntryFastSwim];
  const int32_t fight = fishAnimationTable[eFishEntryFightSwim];
  const bool swimming = playing >= 1 && (playing == slow || playing == fast || playing == fight);
  // Outside the swim animations only a surge moves the fish; otherwise the velocity stays zero.
  if (!swimming && !surgeOn) return;
  const CVector rate =
      rootMotionRate(modelInstance, slow) * slowSwimWeight + rootMotionRate(modelInstance, fast) * fastSwimWeight;
  const bool fighting = c != nullptr && c->getCurrentGoalOfType(eGoalFight) != nullptr && !ai.exhausted;
  out = rate * fishSwimSpeedFactor(surgeValue, fighting);
}

bool CFish::getMotionDisplacement(float dt, CVector& out) {
  CVector v;
  getSwimVelocity(v);
  // The swim velocity and the velocity set by animation events add up; neither replaces the other.
  out = (v + velocity) * dt;
  return true;
}

// ---------------------------------------------------------------- moveTo

bool CFish::moveTo(const CVector* position, const CMatrix* rotation) {
  // A pure turn changes no position, so none of the rules below apply.
  if (position == nullptr) return CCharacter::moveTo(nullptr, rotation);
  if (ai.landed) {
    // The first move applies the rotation, because the tag's offset below is turned by the fish's
    // new orientation. A landed fish skips the height, snag and line rules.
    const bool moved = CCharacter::moveTo(position, rotation);
    // The fish hangs from the hand by its "LrgClaim" tag.
    CXform tag;
    if (modelInstance.getModel() != nullptr && modelInstance.getTagMatrix("LrgClaim", tag, nullptr)) {
      const CVector offset(tag.m[3][0], tag.m[3][1], tag.m[3][2]);
      // Shifts the origin by the tag's offset so that the tag, not the origin, ends up at the
      // requested position.
      const CVector placed = *position - bodyToInertial(offset);
      CCharacter::moveTo(&placed, nullptr);
    }
    return moved;
  }

  CVector p = *position;
  CFishAiController* c = controller();
  SFishHeightRules rules;
  rules.surface = waterSurface();
  rules.radius = sphereRadius;
  rules.length = length;
  // Read at the point the fish is going to, so the bottom rule already fits the new place. Without
  // water, depth and surface are both 0.
  rules.waterDepth = gWater != nullptr ? gWater->getDepthAt(p.x, p.z) : 0.0f;
  rules.exhausted = ai.exhausted;
  rules.hooked = ai.fishState == eFishStateHooked;
  rules.jumping = ai.jumping;
  rules.leapFlag = c != nullptr && c->getFightGoalLeapFlag();
  rules.frontEnd = frontEndLevel();
  rules.lureState = ai.fishState == eFishStateLure;
  rules.lureGoal = c != nullptr && c->getCurrentGoalOfType(eGoalLure) != nullptr;
  // Asked for only under a lure goal, the one case in which fishLimitHeight reads it.
  if (rules.lureGoal) rules.lureHeightLimit = c->getLureSwimHeightLimit();
  bool splash = false;
  // Done before the snag test, so that the probe follows the move the fish will really make.
  p.y = fishLimitHeight(p.y, rules, splash);
  if (splash) startWaterSplash();

  // Snag volumes: the fish never swims into one; a struck fish slides along.
  const CVector old = getPosition();
  const CVector move = p - old;
  bool cancelled = false;
  const float moveLength = move.length();
  // A fish at the exact origin is not probed, so its first placement in the level is not stopped
  // by a snag along the way.
  if (moveLength > 0.0f && (old.x != 0.0f || old.y != 0.0f || old.z != 0.0f)) {
    CVector dir = move * (1.0f / moveLength);
    const CVector segment = dir * fishSnagSegmentLength(moveLength, ai.struck, sphereRadius);
    float t = 1.0f;
    CVector normal(0, 0, 0);
    if (fishSnagHit(old, segment, this, t, normal)) {
      cancelled = true;
      CVector toHero(0, 0, 0);
      if (g_heroCount > 0 && g_heroes[0] != nullptr) toHero = g_heroes[0]->getPosition() - old;
      CVector step;
      if (ai.struck && fishSlideStep(move, normal, toHero, step)) {
        // The slide step is level, so the fish keeps its old height and not the one limited above.
        p = old + step;
        cancelled = false;
      }
    }
  }
  // A held line or an unresolved snag stops the travel but not the turn: the rotation is still
  // applied.
  if (ai.lineHeld || cancelled) return CCharacter::moveTo(nullptr, rotation);
  return CCharacter::moveTo(&p, rotation);
}

void CFish::startWaterSplash() {
  int32_t& handle = effects[eFishFxWaterSplash];
  // One splash at a time: this is asked for on each move near the surface, and a running effect is
  // left to finish.
  if (handle >= 0 && Pyrolume::isEffectActive(HEffectInstance(handle))) return;
  const CVector at(getPosition().x, waterSurface(), getPosition().z);
  const HEffectInstance h = Pyrolume::startEffectByName(kSplashEffect, at, CEulerAngles(0.0f, 0.0f, 0.0f));
  if (!Pyrolume::isEffectActive(h)) {
    // Resetting the handle lets the next move try again.
    handle = -1;
    return;
  }
  Pyrolume::setEffectDuration(h, kSplashSeconds);
  handle = int32_t(h);
}

// ---------------------------------------------------------------- the AI's animation requests

void CFish::playFishAnimation(int32_t animation) {
  // Recorded even if the model cannot play it, since playSwimAnimation and updateProceduralPose go
  // by this number later.
  ai.currentAnimation = animation;
  const int32_t entry = fishTableEntryOf(animation);
  const int32_t index = entry >= 0 ? fishAnimationTable[entry] : -1;
  if (index >= 0 && modelInstance.getSkeletonPtr() != nullptr) playAnimationOnLayer(index, 0);
}

void CFish::setFishAnimationState(int32_t animation) {
  ai.currentAnimation = animation;
  const int32_t entry = fishTableEntryOf(animation);
  const int32_t index = entry >= 0 ? fishAnimationTable[entry] : -1;
  // Differs from playFishAnimation only in this call, which sets the layer's state directly.
  if (index >= 0 && modelInstance.getSkeletonPtr() != nullptr) setAnimationState(index, 0.0f, -1.0f, 0);
}

// True only while that animation is the one on layer 0. One that the model lacks, or that another
// has replaced, reads as not at its end, so waiting for this alone would not finish.
bool CFish::isFishAnimationAtEnd(int32_t animation) {
  const int32_t entry = fishTableEntryOf(animation);
  const int32_t index = entry >= 0 ? fishAnimationTable[entry] : -1;
  if (index < 0 || layerAnimation(modelInstance, 0) != index) return false;
  const SAnimation* record = modelInstance.getAnimation(index);
  return record != nullptr && modelInstance.getLayer(0).frame >= record->getEndFrame();
}

float CFish::getFishAnimationLength(int32_t animation) {
  const int32_t entry = fishTableEntryOf(animation);
  const int32_t index = entry >= 0 ? fishAnimationTable[entry] : -1;
  const SAnimation* record = index >= 0 ? modelInstance.getAnimation(index) : nullptr;
  const CSkeleton* skeleton = modelInstance.getSkeletonPtr();
  if (record == nullptr || skeleton == nullptr || record->frameCount < 2) return 0.0f;
  const float rate = record->getFrameRate(nullptr, *skeleton);
  // Counts intervals, not frames: 31 frames at 30 per second last 1 s. A missing animation or a
  // single frame gives 0, so a caller must not divide by the result untested.
  return rate > 0.0f ? float(record->frameCount - 1) / rate : 0.0f;
}
