/*
 * Runs an actor whose skinned model is moved by a cloth simulation, a soft body, or both. Setup
 * loads the models and simulation files; process then tows, blows and steps the simulations each
 * frame, writes the result into the model and refreshes the bounds. The soft body also moves the
 * actor itself and hands its pose to the shadow model. A simulation counts as present only when
 * its pointer and its flag are both set, so code that uses one has to test both.
 */
#include "level_actors/bone_sim_actor_base.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "actors/actor_host.h"
#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "base/core/string_utils.h"
#include "base/math/random.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "gamebase/spline_path.h"
#include "softbody/cloth_sim.h"
#include "softbody/soft_body_sim.h"
#include "scene/display_list.h"
#include "script/script_vm.h"

namespace {

// Null means no level wind; process then applies just the actor's own gusts.
BoneSimWindSource s_windSource = nullptr;

// Every bone-sim actor copies its main model's pose into its shadow model
// through this one buffer, grown to the largest skeleton seen.
std::vector<SBoneState> s_sharedPose;

constexpr int32_t kPurposeAny = 0;
constexpr int32_t kPurposeTwo = 2;
constexpr int32_t kPurposeFour = 4;
constexpr int32_t kPurposeFive = 5;
constexpr int32_t kPurposeTwelve = 12;

CEntity* makeBoneSimActor() { return new CBoneSimActorBase(); }

CCollision* collisionOf(ICollisionQuery* query) {
  auto* view = dynamic_cast<CActorCollisionQuery*>(query);
  return view != nullptr ? &view->getCollision() : nullptr;
}

// "folder\name.ext" with the extension replaced (or added).
String withExtension(const char* name, const char* extension) {
  std::string s(name != nullptr ? name : "");
  const size_t slash = s.find_last_of("\\/");
  const size_t dot = s.find_last_of('.');
  // A dot ahead of the last slash belongs to a folder and stays: "a.b\flag" becomes
  // "a.b\flag.jug", and "a.b\flag.x" becomes the same.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) s.resize(dot);
  s += extension;
  return String(s.c_str());
}

// The name without a leading "skeletal" folder.
const char* withoutSkeletalFolder(const char* name) {
  constexpr size_t kLength = 8;
  // The match on eight characters proves name[8] can be read, if only as the terminator. The
  // separator is required, so "skeletal\flag.x" gives "flag.x" but "skeletals\flag.x" is left
  // whole.
  if (name != nullptr && strncmpNoCase(name, "skeletal", static_cast<int32_t>(kLength)) == 0 &&
      (name[kLength] == '\\' || name[kLength] == '/'))
    return name + kLength + 1;
  return name;
}

CVector bodyPosition(const rbxBody* body) {
  const float* p = rbBodyGetPosition(body);
  return CVector(p[0], p[1], p[2]);
}

// The object reference is the first script argument, at offset 0, which is why the natives below
// read their own from offset 4. A null or wrong-typed object raises a script error and the native
// then does nothing.
CBoneSimActorBase* boneSimOf(CMirtoArgs& args, const char* method) {
  CBoneSimActorBase* actor = asBoneSimActor(getActorFromScriptRef(args.getRaw(0)));
  if (actor == nullptr) setNullObjectError("CBoneSimActorBase", method);
  return actor;
}

void nativeSetMaxWind(CMirtoArgs& args) {
  if (CBoneSimActorBase* a = boneSimOf(args, "setMaxWind")) a->maxWind = args.getVector(4);
}

void nativeSetMinWind(CMirtoArgs& args) {
  if (CBoneSimActorBase* a = boneSimOf(args, "setMinWind")) a->minWind = args.getVector(4);
}

void nativeFollowCameraPath(CMirtoArgs& args) {
  if (CBoneSimActorBase* a = boneSimOf(args, "followCameraPath")) a->followCameraPath(args.getInt(4));
}

}  // namespace

void setBoneSimWindSource(BoneSimWindSource source) { s_windSource = source; }

const CSeamRegistration kBoneSimWindSeam("the bone sims' wind", [] { return s_windSource != nullptr; });

String boneSimClothFileName(const char* modelFileName) { return withExtension(modelFileName, ".jug"); }

String boneSimSoftBodyFileName(const char* modelFileName) {
  return withExtension(withoutSkeletalFolder(modelFileName), ".sbs");
}

CEntityClassType& CBoneSimActorBase::s_classType = g_entityClass_CBoneSimActorBase;

CBoneSimActorBase::CBoneSimActorBase() = default;

CBoneSimActorBase::~CBoneSimActorBase() {
  // The simulations go before the models they were set up on.
  delete clothSim;
  clothSim = nullptr;
  delete softBodySim;
  softBodySim = nullptr;
  hCameraPath.clear();
  cameraPath = nullptr;
  shadowModelInstance.release();
  modelInstance.release();
}

CEntityClassType* CBoneSimActorBase::getClassType() const { return &s_classType; }

void CBoneSimActorBase::setEnabled(bool enable) { CActor::setEnabled(enable); }

bool CBoneSimActorBase::moveTo(const CVector* position, const CMatrix* rotation) {
  const bool moved = CActor::moveTo(position, rotation);
  // process moves the actor through here as well, so a soft body in motion resets the blend of a
  // cloth on the same actor.
  if (clothSim != nullptr) clothSim->resetBlend();
  return moved;
}

bool CBoneSimActorBase::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (!modelInstance.reloadModel(1, error, 0)) return false;
  // Without a shadow model of its own the actor uses the main one, which gives both the same bones
  // for the pose copy in process.
  if (shadowModelInstance.getModelName()[0] == '\0') shadowModelInstance.loadModel(modelInstance.getModelName());
  if (!shadowModelInstance.reloadModel(1, error, 0)) return false;
  if (modelInstance.getSkeletonPtr()->getAnimationCount() > 1) modelInstance.playAnimation(1, 0.0f, 0.0f, 0);
  // The bones are posed before either simulation is set up, because both take their start from
  // this model instance.
  modelInstance.updateBones();

  if (hasClothSim) {
    // A simulation object is kept across set-ups; the file is loaded again each time.
    if (clothSim == nullptr) {
      clothSim = new (std::nothrow) CClothSim();
      if (clothSim == nullptr) FATAL_ERROR("CCharacter::setup - Out of memory allocating cloth sim");
    }
    const String jug = boneSimClothFileName(modelInstance.getModelFileName());
    if (!clothSim->loadJug(jug.c_str(), error)) return false;
    clothSim->setup(&modelInstance);
    clothSim->setFloorHeight(getPosition().y);
  }

  if (hasSoftBodySim) {
    if (softBodySim == nullptr) {
      softBodySim = new (std::nothrow) CSoftBodySim();
      if (softBodySim == nullptr) FATAL_ERROR("CBoneSimActorBase::setup - Out of memory alloc soft body sim");
    }
    const String sbs = boneSimSoftBodyFileName(modelInstance.getModelFileName());
    if (!softBodySim->load(sbs.c_str(), error)) {
      // Clearing the flag leaves the object allocated but makes the other methods treat the actor
      // as having no soft body.
      hasSoftBodySim = 0;
      return false;
    }
    // The soft body's own category bit is what it collides with itself by.
    if (!selfCollision) softBodySim->collideWithCharacters = 0;
    softBodySim->setKeepGeoms(true);
    if (!softBodySim->setup(&modelInstance, error)) {
      hasSoftBodySim = 0;
      return false;
    }
  }

  setFlags(getFlags() | kActorFlagCollidable);
  // Setup wipes the wind, so values from setMinWind and setMaxWind have to be set after it.
  maxWind = CVector(0, 0, 0);
  minWind = CVector(0, 0, 0);
  setBounds(modelInstance.getBoundingBox());
  CEntity* path = hCameraPath.get();
  cameraPath = path != nullptr ? asSplinePath(static_cast<CActorBase*>(path)) : nullptr;
  return true;
}

CSplinePath* CBoneSimActorBase::currentPath() {
  // A path placed by the level is looked up through its handle each time:
  // a destroyed path actor then reads as none instead of a stale pointer.
  if (!hCameraPath.isNull()) {
    CEntity* path = hCameraPath.get();
    cameraPath = path != nullptr ? asSplinePath(static_cast<CActorBase*>(path)) : nullptr;
  }
  // With a null handle the pointer is returned as it stands, so a path assigned directly is kept.
  return cameraPath;
}

void CBoneSimActorBase::followCameraPath(int32_t boneIndex) {
  // A call during a tow is ignored and doesn't restart it. The bone index must lie in 0 to
  // boneCount - 1, as towAlongPath uses it to index the bones.
  if (currentPath() == nullptr || following || softBodySim == nullptr || !hasSoftBodySim) return;
  if (boneIndex < 0 || boneIndex >= softBodySim->boneCount) return;
  followBone = boneIndex;
  followTime = 0.0f;
  following = true;
}

void CBoneSimActorBase::towAlongPath(float dt) {
  // currentPath also refreshes cameraPath, which is used directly below. The bone is checked again
  // because the soft body may have changed since the tow began.
  if (currentPath() == nullptr || softBodySim == nullptr || followBone < 0 || followBone >= softBodySim->boneCount) {
    following = false;
    return;
  }
  // A paused frame tows nothing: the force below divides by dt.
  if (!(dt > 0.0f)) return;
  const float endTime = cameraPath->getTotalTime();
  followTime += dt;
  const CVector target = cameraPath->getWorldPosAtTime(followTime);
  rbxBody* body = softBodySim->bones[followBone]->body;
  if (body != nullptr) {
    const CVector delta = target - bodyPosition(body);
    const float dist = delta.length();
    // Zero distance would divide by zero below, and a NaN or infinite one would spread into the
    // body's velocity.
    if (dist > 0.0f && std::isfinite(dist)) {
      const float s = std::fmin(dist, dt);
      // Sized to move the whole soft body's mass by s in one step, where s is at most dt, a pull
      // of one unit per second. With mass 10, dt 0.02 and distance 3, s is 0.02 and the force 10 *
      // 0.02 / 0.0004 = 500. At distance 0.01 it is 250, so the pull eases off near the target.
      const float force = softBodySim->getMass(false) * s / (dt * dt);
      const float* v = rbBodyGetLinearVel(body);
      // Half of the old velocity is dropped before each pull; otherwise the pulls would add up
      // frame after frame and swing the bone past its target.
      rbBodySetLinearVel(body, v[0] * 0.5f, v[1] * 0.5f, v[2] * 0.5f);
      const CVector f = delta * (force / dist);
      rbBodyAddFrameForce(body, f.x, f.y, f.z);
    }
  }
  if (followTime > endTime) {
    // Despite its name the setting disables the actor through the host and doesn't destroy it.
    if (deleteAtEndOfPath)
      actorHost().enableActor(this, false);
    else
      following = false;
  }
}

void CBoneSimActorBase::process(float dt) {
  if (following) towAlongPath(dt);

  if (clothSim != nullptr && hasClothSim) {
    // The gust is drawn anew each frame, axis by axis, between minWind and maxWind, then scaled by
    // dt: with x from 0 to 10 and dt 0.02 it adds 0 to 0.2. Level wind comes on top as a separate
    // push.
    const CVector r(fRand(minWind.x, maxWind.x), fRand(minWind.y, maxWind.y), fRand(minWind.z, maxWind.z));
    CVector levelWind(0, 0, 0);
    if (s_windSource != nullptr && s_windSource(getPosition(), levelWind)) {
      const CVector push = levelWind * dt;
      if (push.length() > 0.0f) clothSim->addVelocity(push);
    }
    const CVector gust = r * dt;
    if (gust.length() > 0.0f) clothSim->addVelocity(gust);
    clothSim->process(dt, &modelInstance, nullptr, &dirMat, &getPosition(), 0);
    setBounds(modelInstance.getBoundingBox());
  }

  // A soft body at rest skips the whole block, so the position, bounds and shadow pose of the last
  // moving frame stay in place.
  if (softBodySim != nullptr && hasSoftBodySim && !softBodySim->isAtRest()) {
    const CVector position = getPosition();
    softBodySim->updateDriven(dt, &modelInstance, &position, dirMat);
    setBounds(modelInstance.getBoundingBox());
    const int32_t bones = modelInstance.getBoneCount();
    if (static_cast<int32_t>(s_sharedPose.size()) < bones) s_sharedPose.resize(static_cast<size_t>(bones));
    // The pose is copied bone by bone, so a shadow model with a different bone count keeps its own
    // pose.
    if (bones > 0 && shadowModelInstance.getBoneCount() == bones) {
      modelInstance.getBoneStates(s_sharedPose.data());
      shadowModelInstance.copyPoseToBones(s_sharedPose.data(), -1);
    }
    // The root is relative to the actor, so it is turned by dirMat and added to the position taken
    // before the update. With no rotation, position (10, 0, 0) and root (0, -0.5, 0) give (10,
    // -0.5, 0).
    CVector root = softBodySim->getRootPosition();
    CVector turned;
    dirMat.multiplyVector(turned, root);
    const CVector moved = position + turned;
    moveTo(&moved, nullptr);
  }

  // Comes last so that attached actors are placed from this frame's final position and pose.
  positionAttachedActors();
}

void CBoneSimActorBase::activate() {
  CActor::activate();
  if (softBodySim == nullptr || !hasSoftBodySim) return;
  const CVector zero(0, 0, 0);
  // Starts the soft body from the actor's current placement, so a move made while inactive is
  // taken into account.
  softBodySim->startSBS(this, &modelInstance, getPosition(), dirMat, &zero, nullptr, false);
}

void CBoneSimActorBase::deactivate(int32_t reason) {
  CActor::deactivate(reason);
  // Tests the pointer alone, so a soft body is stopped even when its flag has been cleared.
  if (softBodySim != nullptr) softBodySim->disable();
}

void CBoneSimActorBase::precacheTextures(uint8_t flag) {
  CActor::precacheTextures(flag);
  // Here and in setTextureCacheState the value is reduced to a bool, and just the main model is
  // told, not the shadow model.
  modelInstance.releaseTextures(flag != 0);
}

void CBoneSimActorBase::setTextureCacheState(int32_t value) {
  CActor::setTextureCacheState(value);
  modelInstance.releaseTextures(value != 0);
}

// Draws into the global list, not the one passed in. The shadow entry comes from the shadow model
// with the shadow bit alone, and the main model gets the remaining bits, so the result is 0, 1 or
// 2 entries.
int32_t CBoneSimActorBase::addToDisplayList(IDisplayList*) {
  if (modelInstance.getModel() == nullptr) return 0;
  CDisplayList& list = g_displayList;
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  int32_t added = 0;
  const uint32_t visible = list.classifyBounds(modelInstance.getBoundingBox(), modelInstance.getLightFlags());
  if ((visible & kEntryVisibleMask) != 0) {
    const SModelDrawParams params;
    if (rendersShadow && (visible & kEntryCastsShadows) != 0 && shadowModelInstance.getModel() != nullptr) {
      shadowModelInstance.addPrimitive(&list, kEntryCastsShadows, params);
      ++added;
    }
    if ((visible & ~kEntryCastsShadows & kEntryVisibleMask) != 0) {
      modelInstance.addPrimitive(&list, visible & ~kEntryCastsShadows, params);
      ++added;
    }
  }
  // Putting the saved depth back drops the matrix pushed above; without it, later entries would
  // inherit this actor's transform.
  list.depth = depth;
  return added;
}

bool CBoneSimActorBase::collidesWith(ICollisionQuery* query) {
  if (query == nullptr) return false;
  const bool soft = softBodySim != nullptr && hasSoftBodySim;
  const int32_t purpose = static_cast<int32_t>(query->getOptionWord());
  if (purpose == kCollisionClassLineOfSight || purpose == kPurposeFour || purpose == kPurposeTwelve) return false;
  if (purpose == kPurposeAny && !soft) return false;
  CCollision* q = collisionOf(query);
  // The first actor a query ignores is the one asking.
  const bool fromActor = q != nullptr && q->ignoreCount > 0;
  // Without a soft body, an actor set not to collide with others still answers queries of purposes
  // 2 and 5, and those that carry no actor.
  if (fromActor && !collideWithActors && !soft && purpose != kPurposeTwo && purpose != kPurposeFive) return false;
  if (!soft) return collidesWithDeformableModel(query, modelInstance.getActorModel());
  if (q == nullptr) return false;
  // The bones are tested on a copy, so the caller's query changes only through addHit. The loop
  // doesn't stop at the first bone struck: several struck bones end as one reported hit, the
  // copy's last result, marked with this actor.
  CCollisionInfo copy;
  static_cast<CCollision&>(copy) = *q;
  bool hit = false;
  for (int32_t bone = 0; bone < softBodySim->boneCount; ++bone) {
    if (softBodySim->collideBone(copy, bone)) hit = true;
  }
  if (hit && copy.resultCount > 0) {
    SHitInfo record;
    static_cast<SCollisionResult&>(record) = *copy.lastResult();
    record.actor = this;
    query->addHit(record, copy.limit);
  }
  return hit;
}

bool CBoneSimActorBase::getHurt(SDamageInfo* damage) {
  if (damage == nullptr) return true;
  // The actor is known to the repeat filter by its handle, as characters are.
  const SEntityHandle handle = getHandle();
  // Slot in the upper 16 bits, serial in the lower: slot 3 with serial 7 gives 0x00030007.
  const uint32_t key = (static_cast<uint32_t>(handle.slot) << 16) | handle.serial;
  // A repeat of the same damage loses its strength, also for the caller, who shares the record,
  // but the code below still runs and pushes the cloth and bones.
  if (!isFirstOccurrence(damage->id, key)) damage->strength = 0.0f;
  const CVector point = damage->hit.point;
  CVector direction = point - damage->wSourceOfDamage;
  const float length = direction.length();
  if (clothSim != nullptr && hasClothSim && length > 0.0f) {
    // The point is converted with the actor's position, the unit direction by rotation alone.
    clothSim->addImpulseAtNearest(worldToBody(point), inertialToBody(direction * (1.0f / length)));
  }
  // A hit at its own source has no direction: it pushes nothing rather than
  // putting NaN forces into the world.
  if (softBodySim != nullptr && hasSoftBodySim && length > 0.0f && std::isfinite(length)) {
    const bool strong = damage->strength > kBoneSimStrongHit;
    const float push = strong ? kBoneSimStrongPush : kBoneSimWeakPush;
    const float radius = strong ? kBoneSimStrongRadius : kBoneSimWeakRadius;
    // Dividing by length makes the force exactly push strong however far the source is: direction
    // (0, 0, 4) with a push of 100 gives (0, 0, 100).
    const CVector force = direction * (push / length);
    const float f[3] = {force.x, force.y, force.z};
    const float at[3] = {point.x, point.y, point.z};
    for (int32_t i = 0; i < softBodySim->boneCount; ++i) {
      rbxBody* body = softBodySim->bones[i]->body;
      if (body == nullptr) continue;
      // There is no falloff: a bone nearer than radius takes the full force, one at radius or
      // beyond takes none.
      if ((bodyPosition(body) - point).length() >= radius) continue;
      // A body that has gone to sleep is woken first, or the force would not set it moving.
      rbBodyEnable(body);
      rbBodyAddForceAtPos(body, f, at);
    }
  }
  return true;
}

float CBoneSimActorBase::getMass() {
  // Zero stands for no soft body, so a caller has to check before dividing by it.
  return softBodySim != nullptr && hasSoftBodySim ? softBodySim->getMass(false) : 0.0f;
}

void CBoneSimActorBase::getInertialVelocity(CVector& out) {
  out = CVector(0, 0, 0);
  if (softBodySim == nullptr || !hasSoftBodySim || softBodySim->boneCount == 0) return;
  // Bone 0 speaks for the whole actor; without a soft body or a body on that bone the answer stays
  // zero.
  const rbxBody* body = softBodySim->bones[0]->body;
  if (body == nullptr) return;
  const float* v = rbBodyGetLinearVel(body);
  out = CVector(v[0], v[1], v[2]);
}

rbxBody* CBoneSimActorBase::getSoftBodyNear(const CVector* point) const {
  if (point == nullptr || softBodySim == nullptr || !hasSoftBodySim) return nullptr;
  return softBodySim->findClosestBody(*point);
}

void CBoneSimActorBase::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeBoneSimActor);
  setStartupEntityClassSize(s_classType, sizeof(CBoneSimActorBase));
  // Guards against adding the members twice when registration runs again.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CBoneSimActorBase prototype;
    TEntityMemberBinder<CBoneSimActorBase> binder(s_classType, prototype);
    binder.add<eEntityMember_SkinnedModelInstance>("Model file", "modelInstance", &CBoneSimActorBase::modelInstance);
    binder.add<eEntityMember_SkinnedModelInstance>("Shadow model file", "shadowModelInstance",
                                                   &CBoneSimActorBase::shadowModelInstance);
    binder.add<eEntityMember_Int>("Has cloth sim ?", "hasClothSim", &CBoneSimActorBase::hasClothSim);
    binder.add<eEntityMember_Int>("Has softbody sim ?", "hasSoftBodySim", &CBoneSimActorBase::hasSoftBodySim);
    binder.add<eEntityMember_Bool>("Collides with other actors", "collideWithActors",
                                   &CBoneSimActorBase::collideWithActors);
    binder.add<eEntityMember_Bool>("Render shadows?", "rendersShadow", &CBoneSimActorBase::rendersShadow);
    binder.add<eEntityMember_Bool>("Collide with self", "selfCollision", &CBoneSimActorBase::selfCollision);
    binder.add<eEntityMember_EntityHandle>("Camera path", "hCameraPath", &CBoneSimActorBase::hCameraPath);
    binder.add<eEntityMember_Bool>("Delete at end of path", "deleteAtEndOfPath",
                                   &CBoneSimActorBase::deleteAtEndOfPath);
  }
  // The class is declared ahead of its natives, which refer to it by name.
  MirtoVirtualMachine::declareClass("CBoneSimActorBase", "CActor", 0);
  using VM = MirtoVirtualMachine;
  const char* const kClass = "CBoneSimActorBase";
  VM::declareNative(kClass, "void setMaxWind(vector windVelocity)", nativeSetMaxWind);
  VM::declareNative(kClass, "void setMinWind(vector windVelocity)", nativeSetMinWind);
  VM::declareNative(kClass, "void followCameraPath(int boneIndex)", nativeFollowCameraPath);
}

CBoneSimActorBase* asBoneSimActor(CActorBase* actor) {
  // The cast rests on the type check by name hash; an actor of another class comes back as null.
  return static_cast<CBoneSimActorBase*>(entityDynamicCast(actor, CBoneSimActorBase::s_classType.getNameHash()));
}
