#pragma once

// Soft bodies: a chain of rigid bodies, one per chosen skeleton bone, joined
// by joints, that stands in for a skinned model's bones while they are
// simulated (a character gone limp, the swinging parts of a bone-sim actor).
// Each body follows its bone's rest shape when the soft body starts; every
// frame after that each bone is posed from its body.
//
// A definition is read from a ".sbs" text file (folder "skeletal"), bound to
// a model's skeleton by bone name, then given bodies, geoms and joints in the
// physics manager's main world (or a given world and space).
//
// Frames: a bone's rest transform is relative to the owner (actor) and puts
// the body's centre at the bone's origin moved by the geom offset; the world
// transform is the owner's transform applied to it. Units: feet, pounds,
// seconds, radians.
//
// Main thread only, between physics steps (CPhysics::frameUpdate and
// CPhysics::beginFrameJobs).

#include <cstdint>
#include <vector>

#include "anim/anim_file.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "base/core/time_scale.h"

class CActor;
class CCollisionInfo;
class CInStream;
class IDeformableModelAccess;
class String;
struct rbxBody;
struct rbxGeom;
struct rbxJoint;
struct rbxWorld;

constexpr int32_t kSoftBodyMaxBones = 100;
constexpr int32_t kSoftBodyMaxLinks = 10;
/// Bone geoms' collision category, masks, material and user flags.
constexpr uint32_t kSoftBodyCategory = 2;
constexpr uint32_t kSoftBodyCollideMask = 0x10D7;
constexpr uint32_t kSoftBodyCollideMaskNoCharacters = 0x10D5;
constexpr uint32_t kSoftBodyStretchedMask = 2;
constexpr int32_t kSoftBodyMaterial = 1;
constexpr uint32_t kSoftBodyUserFlags = 16;
/// Seconds until a started soft body's bodies are disabled.
constexpr float kSoftBodySettleTime = 10.0f;
/// Horizontal distance (feet) of the owner from the first bone that re-places
/// the bodies at the next start.
constexpr float kSoftBodyReplaceDistance = 2.0f;
/// Joint anchors farther apart than this (feet) reduce the bone's collide mask.
constexpr float kSoftBodyStretchDistance = 2.0f;
/// An owner below this height disables the soft body.
constexpr float kSoftBodyFallOutHeight = -1000.0f;

/// The file version the bone reader consults while a ".sbs" file is read.
extern int32_t g_softBodyFileVersion;

class CSoftBodyBone {
 public:
  CSoftBodyBone();

  /// Binds to skeleton bone `index` of the instance and creates the physics;
  /// an index outside the instance is the fatal error
  /// "CSoftBodyBone::setup - invalid bone index".
  void setup(IDeformableModelAccess* instance, int32_t index, rbxWorld* world, rbxGeom* space);
  void createPhysics(rbxWorld* world, rbxGeom* space);
  void destroyPhysics();
  /// Rest transform from the bone's current model matrix.
  void computeRestTransform(IDeformableModelAccess* instance);
  /// World transform = the owner's transform of the rest transform.
  void computeWorldTransform(const CVector& actorPosition, const CMatrix& actorRotation);
  /// Rest transform = the world transform relative to the owner.
  void computeLocalTransform(const CVector& actorPosition, const CMatrix& actorRotation);
  void process(float dt, IDeformableModelAccess* instance, const CVector& actorPosition,
               const CMatrix& actorRotation);

  CVector restPosition;
  CMatrix restRotation;
  CVector worldPosition;
  CMatrix worldRotation;
  CVector endOffset;
  float length = 0.0f;
  char name[24] = {};
  int32_t boneIndex = -1;
  int32_t parentIndex = -1;
  float ranges[3][2];
  CSoftBodyBone* parent = nullptr;
  rbxBody* body = nullptr;
  rbxGeom* geom = nullptr;
  rbxJoint* joint = nullptr;
  rbxJoint* angularMotor = nullptr;
  rbxJoint* extraJoint = nullptr;
  CVector geomOffset;
  CVector size;
  float weight = 16.0f;
  int32_t jointType = 0;  ///< 0 ball, 1 hinge, 2 universal, 3 fixed, other slider
  int32_t hingeAxis = 1;
  int32_t shape = 0;      ///< 0 box, 1 sphere, 2 capsule, other cylinder
  float collisionTimer = 0.0f;
  uint32_t savedCollideMask = 0;
  CVector savedBodyPosition;
  CMatrix savedBodyRotation;
  int32_t animated = 0;
  int32_t motorVariant = 0;
  float fixedERP = 0.5f;
  float fixedCFM = 0.1f;
};

/// An extra fixed link between two bones.
struct SSoftBodyLink {
  int32_t bone1 = -1;  ///< sim bone indices, -1 when not found
  int32_t bone2 = -1;
  char name1[24] = {};
  char name2[24] = {};
  rbxJoint* joint = nullptr;
};

class CSoftBodySim {
 public:
  CSoftBodySim();
  ~CSoftBodySim();
  CSoftBodySim(const CSoftBodySim&) = delete;
  CSoftBodySim& operator=(const CSoftBodySim&) = delete;

  void reset();
  /// Reads the ".sbs" file from the folder "skeletal" or by its name alone;
  /// false with "CSoftBodySim::load - ..." in error when it cannot be opened
  /// or read.
  bool load(const char* fileName, String& error);
  bool loadStream(CInStream* stream, const char* fileName, String& error);
  /// Binds to the instance's skeleton; world and space default to the
  /// physics manager's. False with "Bone '%s' not found in skeleton.".
  bool setup(IDeformableModelAccess* instance, String& error, rbxWorld* world = nullptr,
             rbxGeom* space = nullptr);
  void linkParents(IDeformableModelAccess* instance);
  void release();
  void destroyPhysics();

  bool isFrozen() const { return frozen != 0; }
  bool isRunning() const { return running != 0; }
  bool isAtRest() const;
  bool isSettled() const;
  void setKeepGeoms(bool keep) { keepGeoms = keep ? 1 : 0; }
  float getMass(bool enabledOnly) const;
  CVector getRootPosition();
  rbxBody* findClosestBody(const CVector& point) const;
  uint32_t collideBits() const { return collideWithCharacters ? kSoftBodyCollideMask : kSoftBodyCollideMaskNoCharacters; }

  /// Contact callback and data of every bone body and geom (bone contacts go
  /// to the owner's ragdoll contact handler).
  void setGeomCallbacks(void (*callback)(void* data, rbxGeom* geom, void* contact), void* data);
  void setActor(CActor* actor);
  void disable();
  /// Blends back into the animation over duration seconds; answers the yaw
  /// (radians) of the first bone's body at this moment.
  float freeze(int32_t animation, float frame, float duration);
  /// Starts (or restarts) the simulation at the instance's current pose;
  /// velocity and hitPoint are in the actor's frame. True when running.
  bool startSBS(CActor* actor, IDeformableModelAccess* instance, const CVector& actorPosition,
                const CMatrix& actorRotation, const CVector* velocity, const CVector* hitPoint, bool keepPose);
  /// A character's per-frame update; actorPosition may be null.
  void process(float dt, IDeformableModelAccess* instance, const CVector* actorPosition,
               const CMatrix& actorRotation, bool reposition, bool keepPose);
  /// A bone-sim actor's per-frame update.
  void updateDriven(float dt, IDeformableModelAccess* instance, const CVector* actorPosition,
                    const CMatrix& actorRotation);
  /// Tests one bone's box against the query; on a hit the bone's skeleton
  /// index goes into levelIndex1 of the query's first result.
  bool collideBone(CCollisionInfo& query, int32_t bone);
  void createJoints(IDeformableModelAccess* instance, const CVector& actorPosition, const CMatrix& actorRotation);

  int32_t boneCount = 0;
  CSoftBodyBone* bones[kSoftBodyMaxBones] = {};
  int32_t linkCount = 0;
  SSoftBodyLink* links[kSoftBodyMaxLinks] = {};
  STimeChannelRef timeChannel;
  int32_t poseDriven = 0;
  int32_t collideWithCharacters = 1;
  int32_t running = 0;
  int32_t placed = 0;
  rbxJoint* ballAnchorJoint = nullptr;
  rbxJoint* hingeAnchorJoint = nullptr;
  int32_t pinMode = 0;
  int32_t spineBone = -1;
  int32_t frozen = 0;
  int32_t freezeAnimation = 0;
  float freezeFrame = 0.0f;
  float freezeTime = 0.0f;
  float freezeDuration = 0.0f;
  float settleTime = 0.0f;
  float blendTime = 0.0f;
  CXform rootOffset;
  uint8_t keepGeoms = 0;
  rbxWorld* world = nullptr;
  rbxGeom* space = nullptr;
  CVector actorPosition;
  CMatrix actorRotation;
  float scale = 1.0f;

 private:
  void setPinAnchor();
  void disableBodies(bool geomsToo);
  int32_t rootBone(IDeformableModelAccess* instance) const;
  SBoneState* scratchPose(IDeformableModelAccess* instance);

  std::vector<SBoneState> m_scratch;
};

/// The soft body for a model instance: the named definition, or
/// "<model file name without folder and extension>.sbs". Loads the
/// definition on first request and makes another instance when every one is
/// in use; null (with the reason in error when given) when the name is
/// refused, the file fails to load or set-up fails.
CSoftBodySim* getSoftBodySim(IDeformableModelAccess* instance, const char* name, String* error = nullptr);
/// Hands an instance back to the cache (disabled, free for the next request).
void returnSoftBodySim(CSoftBodySim* sim);
/// Frees every cached definition (level unload).
void releaseSoftBodyCache();
/// Cached definitions and instances (tests, reports).
int32_t getSoftBodyCacheCount();
int32_t getSoftBodyInstanceCount(const char* name);

/// A name taken from model data that is safe to open: no drive, no leading
/// separator, no "..".
bool isSafeContentName(const char* name);
