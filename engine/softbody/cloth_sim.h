#pragma once

// Bone springs: chosen bones of a skinned model (hair, tails, ears, loose
// cloth) lag, swing and settle instead of following the animation rigidly.
// Each simulated bone is a point mass (SBoneSim) at the tip of its bone that
// springs toward the animated tip, falls, feels the owner's motion, stays at
// the bone's length from the bone's root, may be tied to up to three other
// sims, is pushed out of collide capsules on other bones, may be held within
// pitch and yaw limits and above a floor, and finally turns its bone to point
// at it.
//
// A list is read from a ".jug" text file (folder "skeletal"); only one such
// file is held in memory at a time (a second, different name is fatal).
// Positions are in the space of the instance's bone matrices (model space).
// Units: feet, seconds, radians.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "anim/anim_file.h"
#include "base/math/matrix.h"
#include "base/math/quaternion.h"
#include "base/math/vector.h"
#include "base/math/xform.h"

class CInStream;
class CInStreamMemory;
class IDeformableModelAccess;
class String;

/// The step is clamped to [1/60, 1/30] seconds.
constexpr float kBoneSimMinStep = 0.016666668f;
constexpr float kBoneSimMaxStep = 0.033333335f;
/// Speed (feet / s) below which a sim counts as still.
constexpr float kBoneSimStillSpeed = 0.1f;
constexpr int32_t kBoneSimMaxLinks = 3;
constexpr int32_t kBoneSimNameSize = 32;

struct SBoneSim {
  /// Binds to skeleton bone `index`; an index outside the skeleton is the
  /// fatal error "SBoneSim::setup - invalid bone index".
  void setup(IDeformableModelAccess* instance, int32_t index);
  /// Links: toward each linked sim farther than its rest length by the
  /// excess; the velocity takes the correction / h.
  void applyLinks(float h, float invH);
  /// Back to exactly length from the anchor; the velocity takes the
  /// correction / h.
  void applyLength(float invH);
  /// Pitch and yaw of the tip, measured in restFrame about the bone's rest
  /// tip direction, clamped to the limits; half the change / h goes into the
  /// velocity.
  void applyLimits(const CMatrix& restFrame, float invH);
  /// Ground mode 1: above floorHeight; mode 2: above the plane through the
  /// ground point whose normal is the up frame's second row.
  void applyGround(int32_t mode, float floorHeight, const CMatrix* upFrame, const CVector* groundPoint, float invH);

  CVector position{0, 0, 0};  ///< the simulated tip
  CVector velocity{0, 0, 0};
  CVector anchor{0, 0, 0};    ///< the bone's position this step
  CVector previousPosition{0, 0, 0};
  float stiffness = 0.0f;
  float damping = 0.98f;
  float gravity = 32.0f;
  float inertia = 0.0f;
  int32_t collide = 0;
  float tipRadius = 0.0625f;
  float groundFriction = 0.5f;
  float spareFloat = 0.75f;
  int32_t limit = 0;
  int32_t segmentCollide = 0;
  float segmentRadius = 0.0625f;
  CVector offset{0, 0, 0};  ///< the tip in the bone's frame
  float length = 0.0f;
  char boneName[kBoneSimNameSize] = {};
  int32_t boneIndex = 0;
  int32_t parentBone = -1;
  int32_t spare = 0;
  float pitchMin = -9999.9f;
  float pitchMax = 9999.9f;
  float yawMin = -9999.9f;
  float yawMax = 9999.9f;
  int32_t linkCount = 0;
  SBoneSim* linked[kBoneSimMaxLinks] = {};
  float linkRest[kBoneSimMaxLinks] = {};
  SBoneSim* parentSim = nullptr;
  CQuaternion rotation{1, 0, 0, 0};
  CVector spareVector{0, 0, 0};
  int32_t spareWord = 0;
};

struct SBoneSimLink {
  int32_t simA = 0;
  int32_t simB = 0;
  float restLength = 0.0f;
  char nameA[kBoneSimNameSize] = {};
  char nameB[kBoneSimNameSize] = {};
};

struct SCollideBone {
  /// Pushes a point of the given radius out of the capsule (world axis from
  /// the bone along its length, elliptic cross-section of radius 1 and 2,
  /// end caps of the mean radius, all grown by the radius); the push.
  CVector pushOut(CVector& point, float radius) const;

  char boneName[kBoneSimNameSize] = {};
  float radius1 = 0.0f;
  float radius2 = 0.0f;
  float meanRadius = 0.0f;
  CVector position{0, 0, 0};  ///< in the bone's frame
  CVector angles{0, 0, 0};    ///< Euler angles 1, 2, 3 (pitch, yaw, roll)
  float lengthOverride = 0.0f;
  int32_t boneIndex = -1;
  float length = 0.0f;
  CXform frame;        ///< capsule frame -> bone frame
  CXform worldFrame;   ///< capsule frame -> model space, this step
  CXform worldInverse; ///< model space -> capsule frame, this step
  CVector axisPoints[2];
};

class SBoneSimList {
 public:
  SBoneSimList() = default;
  virtual ~SBoneSimList() = default;
  SBoneSimList(const SBoneSimList&) = delete;
  SBoneSimList& operator=(const SBoneSimList&) = delete;

  void release();
  /// Reads a list; false with "SBoneSimList::load - ..." in error on damaged
  /// data (a quoted name longer than 31 characters, a link index outside the
  /// sims, a negative count, a missing value).
  bool load(CInStream* stream, String& error);
  /// The named ".jug" through the one-file cache, then load.
  bool loadJug(const char* name, String& error);

  /// One step of dt (clamped); ownerVelocity, upFrame and groundPoint may be null.
  void process(float dt, IDeformableModelAccess* instance, const CVector* ownerVelocity, const CMatrix* upFrame,
               const CVector* groundPoint, int32_t groundMode);
  /// Wakes the list and pushes every sim by v with up to 10 % random jitter
  /// per component (the program's random generator).
  void addVelocity(const CVector& v);
  /// Pushes the sim nearest the point.
  void addImpulseAtNearest(const CVector& point, const CVector& v);
  void resetBlend() { awake = 1.0f; }
  bool isAsleep() const { return awake <= 0.0f; }

  int32_t version = 0;
  std::vector<SCollideBone> collideBones;
  std::vector<SBoneSimLink> links;
  std::vector<SBoneSim> sims;
  int32_t usesHairPose = 0;
  std::vector<SBoneState> hairPose;
  int32_t boneCount = 0;
  std::vector<SBoneState> lastPose;
  float floorHeight = 0.0f;
  float linkScale = 1.0f;
  float awake = 1.0f;
  /// The step of the last process (seconds).
  float lastStep = 0.0f;

 private:
  void stepSim(SBoneSim& sim, float h, IDeformableModelAccess* instance, const CVector* ownerVelocity,
               const CMatrix* upFrame, const CVector* groundPoint, int32_t groundMode);
  void collideSim(SBoneSim& sim, float invH);
};

class CClothSim : public SBoneSimList {
 public:
  /// Binds the list to the instance's skeleton; every failure is fatal.
  bool setup(IDeformableModelAccess* instance);
  void setupLinks(IDeformableModelAccess* instance);
  /// n steps of dt / n, the pose blended from the last update's toward the
  /// current one by i / n; n < 1 only takes the current pose as the last.
  void processSubsteps(float dt, int32_t n, IDeformableModelAccess* instance, const CVector* ownerVelocity,
                       const CMatrix* upFrame, const CVector* groundPoint, int32_t groundMode);
  void setFloorHeight(float height) { floorHeight = height; }

 private:
  std::vector<SBoneState> m_current;
};

/// The ".jug" file of that name through the one-file cache, as a memory
/// stream over the cached bytes. False with "cacheJugFile - Can't load %s.
/// File not found" or "cacheJugFile - Can't load %s." in error; a second,
/// different name is the fatal error "cacheJugFile - Too many of them".
bool cacheJugFile(const char* name, CInStreamMemory& stream, String& error);
/// Empties the cache (level unload, tests).
void releaseJugCache();
