#pragma once

// CSkeleton: the shared description of an animated body.
//
// Bones (names, hierarchy, mirror partners, rest orientations), two bone
// tables sorted by hash (own and mirror) that the pose sampler joins against
// an animation file's hash-sorted channels, named animation ranges and
// variables, and the animation records. Bones are stored depth-first: a
// parent precedes its children and a bone's subtree is the contiguous run
// bone .. last descendant.
//
// Loaded from ".skb" files (folder "skeletal") or "_skl" package chunks;
// shared through the skeleton cache. Main thread loads; sampling only reads
// and may run on any thread.

#include <cstdint>

#include "anim/anim_file.h"
#include "base/core/engine_string.h"
#include "base/io/user_data.h"
#include "sound/sound_handle.h"

class CInStream;
class CStrList;
class CSkeleton;
struct SAnimVariables;

constexpr int32_t kMaxBones = 256;
constexpr int32_t kMaxAnimRanges = 32;
constexpr int32_t kMaxAnimVariables = 32;

/// One bone; 76 bytes in the skeleton file.
struct SBone {
  char name[24];
  uint32_t hash;           ///< hashString(name), seed 0
  int32_t parent;          ///< -1 for a root; always below the bone's own index
  int32_t mirror;          ///< left/right partner, -1 when its own mirror
  float orientation[3][3]; ///< rest orientation, rows in order
  uint32_t lastDescendant; ///< last bone of this bone's subtree
};

/// An entry of the hash-sorted bone tables (hash compared as signed).
struct SBoneHashEntry {
  uint32_t hash;
  int32_t bone;
  float orientation[3][3];
};

/// A subset of one skeleton's bones: up to 8 sorted, disjoint blocks.
class CBoneSet {
 public:
  struct SBlock {
    uint8_t first;
    uint8_t last;
  };
  /// One block from the bone to its last descendant; bone -1: all bones.
  void init(const CSkeleton* skeleton, int32_t bone);
  /// True when the set is exactly one block 0 .. bone count - 1.
  bool isAllBones() const;
  /// True when the bone lies in one of the blocks (binary search).
  bool contains(int32_t bone) const;

  const CSkeleton* skeleton = nullptr;
  int32_t blockCount = 0;
  SBlock blocks[8] = {};
};

struct SAnimRange {
  char name[16];
};

struct SAnimVariableDef {
  char name[24] = {};
  bool firstFlag = false;
  bool secondFlag = false;
  float defaultValue = 0.0f;
  float minimum = 0.0f;
  float maximum = 1.0f;
};

struct SAnimSound {
  char name[64] = {};
  float probability = 0.0f;
  int32_t bone = -1;
  char tagName[24] = {};
  uint32_t extra = 0;
  HSound sound = {};
};

/// 68 bytes in the skeleton file, read raw.
struct SAnimEffect {
  char name[32];
  float probability;
  int32_t bone;
  char boneName[28];
};
static_assert(sizeof(SAnimEffect) == 68);

struct SAnimEvent {
  int16_t frame = -1;
  int16_t kind = -1;  ///< 0 numbered event, 1 sound, 2 effect
  CUserDataList parameters;
  int32_t number = 0;              ///< kind 0: the event number
  const SAnimSound* sound = nullptr;    ///< kind 1
  const SAnimEffect* effect = nullptr;  ///< kind 2
};

struct SAnimRangeMark {
  int32_t range = -1;
  float startFrame = -1.0f;  ///< inclusive
  float endFrame = 1.0f;     ///< inclusive
  CUserDataList userData;
};

enum EAnimBlendKind : int32_t {
  kBlendNone = 0,
  kBlendTweenX = 1,
  kBlendLayer2 = 2,
  kBlendLayer3 = 3,
  kBlendSweep = 4
};

struct SAnimBlend {
  int32_t kind = kBlendNone;
  int32_t sources[5] = {-1, -1, -1, -1, -1};  ///< valid ones first
  int32_t variable = -1;
  /// The leading sources that are 0 or more.
  int32_t validSourceCount() const;
  /// The TweenX pair for a normalised value x: sources a and b and the
  /// weight u of b (0..1). False with fewer than 2 valid sources.
  bool pickTween(float x, int32_t& a, int32_t& b, float& u) const;
  /// Frames per second of the blended motion.
  float getFrameRate(const SAnimVariables* variables, const CSkeleton& skeleton) const;
  /// Root motion kind (0-3) between two frame times.
  int32_t getRootMotion(float frame0, float frame1, CVector& translation, CQuaternion& rotation,
                        bool mirror, const SAnimVariables* variables,
                        const CSkeleton& skeleton) const;
};

/// Flag bits of SAnimation::flags.
enum EAnimFlags : uint32_t {
  kAnimMirrored = 1u << 0,
  kAnimReversed = 1u << 1,
  kAnimPackaged = 1u << 2,
  kAnimEasedBlend = 1u << 4,
  kAnimFullLength = 1u << 5
};

struct SAnimation {
  SAnimation() = default;
  ~SAnimation();
  SAnimation(const SAnimation&) = delete;
  SAnimation& operator=(const SAnimation&) = delete;

  /// Binds a file (adds a reference, drops the previous one) and takes its
  /// frame count.
  void bindFile(CSkeletalAnimationFile* file);
  /// Frame count - 1, less the exit time unless the full-length bit is set.
  float getEndFrame() const;
  /// Frames per second; a blend record answers through its blend.
  float getFrameRate(const SAnimVariables* variables, const CSkeleton& skeleton) const;
  /// Root motion kind (0 none, 1 translation, 2 rotation, 3 both) between
  /// two frame times; translation in the root's frame, feet.
  int32_t getRootMotion(float frame0, float frame1, CVector& translation, CQuaternion& rotation,
                        bool mirror, const SAnimVariables* variables,
                        const CSkeleton& skeleton) const;

  CSkeletalAnimationFile* file = nullptr;  ///< holds one reference
  uint32_t flags = 0;
  int32_t frameCount = 0;
  int32_t boneCount = 0;
  String name;
  String fileName;         ///< ".ani" in the folder "animations"
  float frameRate = 30.0f; ///< frames per second
  float blendTime = 0.2f;  ///< seconds
  float exitTime = 0.0f;   ///< seconds
  float chainStartFrame = 0.0f;
  int32_t nextAnimation = -1;  ///< -1 hold, -2 loop, else a record index
  int32_t chainMirrorMode = 0;
  int32_t eventCount = 0;
  SAnimEvent* events = nullptr;
  int32_t soundCount = 0;
  SAnimSound* sounds = nullptr;
  int32_t effectCount = 0;
  SAnimEffect* effects = nullptr;
  int32_t syncMarkCount = 0;
  int32_t* syncMarks = nullptr;
  int32_t rangeMarkCount = 0;
  SAnimRangeMark* rangeMarks = nullptr;
  SAnimBlend* blend = nullptr;
};

/// A request to sample one animation into a pose.
struct SPoseSample {
  int32_t animation = -999;
  float frame = -999.0f;
  uint8_t mirror = 0;
  const CBoneSet* boneSet = nullptr;  ///< null: the skeleton's all-bones set
  SBoneState* output = nullptr;       ///< indexed by bone
  int32_t layer = -1;
  const SAnimVariables* variables = nullptr;
};

class CSkeleton {
 public:
  CSkeleton();
  virtual ~CSkeleton();
  CSkeleton(const CSkeleton&) = delete;
  CSkeleton& operator=(const CSkeleton&) = delete;
  virtual void addReference() {}
  virtual void removeReference() {}

  /// Reads the skeleton file. A version other than 29 is fatal; damaged or
  /// short data returns false with a text naming the field (the skeleton is
  /// then empty).
  bool loadStreamBinary(CInStream* stream, const char* name, String& error);
  /// Reads `name` with the extension ".skb" from the folder "skeletal".
  bool loadFile(const char* name, String& error);
  void clear();

  int32_t findBone(const char* name, char* errorBuffer = nullptr) const;
  int32_t findBoneByHash(uint32_t hash, char* errorBuffer = nullptr) const;
  int32_t findAnimation(const char* name, char* errorBuffer = nullptr) const;
  int32_t findRange(const char* name, char* errorBuffer = nullptr) const;
  int32_t findVariable(const char* name) const;
  const SAnimVariableDef* getVariableDef(const char* name) const;
  /// Parent steps from bone to ancestor; past the root: the count when the
  /// ancestor is negative, else -1.
  int32_t getAncestorDistance(int32_t bone, int32_t ancestor) const;
  /// Bone poses to model-space matrices (row vectors: local, then parent).
  void computeModelTransforms(const SBoneState* poses, CXform* matrices) const;
  /// Caches every record's sounds into their handles (failures ignored) and
  /// its effects through the effects system; each effect that fails adds its
  /// error text to the list (when given). Always true.
  bool cacheAnimationAssets(String& error, CStrList* errorList);
  /// Records without a file whose file name matches take the file.
  void bindAnimationFile(CSkeletalAnimationFile* file);
  /// Samples the sample's animation into its output; a bad index is fatal.
  void getPoseFrame(const SPoseSample& sample) const;
  /// Samples one request without checking its index: blend records go to
  /// sampleBlend, the others to samplePose.
  void sampleRecord(const SPoseSample& sample) const;
  /// The blended sampler for a blend record.
  void sampleBlend(const SAnimBlend& blend, const SPoseSample& sample) const;
  /// The sampler core for one record without a blend.
  void samplePose(const SAnimation& animation, float frame, bool mirror, const CBoneSet* boneSet,
                  SBoneState* output) const;

  const char* getName() const { return m_name; }
  int32_t getBoneCount() const { return m_boneCount; }
  const SBone& getBone(int32_t i) const { return m_bones[i]; }
  const SBoneHashEntry* getBoneTable(bool mirror) const { return mirror ? m_mirrorTable : m_ownTable; }
  const CBoneSet& getAllBones() const { return m_allBones; }
  int32_t getRangeCount() const { return m_rangeCount; }
  const SAnimRange& getRange(int32_t i) const { return m_ranges[i]; }
  int32_t getVariableCount() const { return m_variableCount; }
  const SAnimVariableDef& getVariable(int32_t i) const { return m_variables[i]; }
  int32_t getAnimationCount() const { return m_animationCount; }
  SAnimation& getAnimation(int32_t i) { return m_animations[i]; }
  const SAnimation& getAnimation(int32_t i) const { return m_animations[i]; }
  int32_t getHeadBone() const { return m_headBone; }
  int32_t getLeftEyeBone() const { return m_leftEyeBone; }
  int32_t getRightEyeBone() const { return m_rightEyeBone; }
  /// Object size plus the memory of the animation records, for reports.
  int32_t getMemoryUsage() const;

 private:
  void buildBoneTables();

  char m_name[128] = {};
  int32_t m_boneCount = 0;
  SBone m_bones[kMaxBones] = {};
  CBoneSet m_allBones;
  SBoneHashEntry m_ownTable[kMaxBones] = {};
  SBoneHashEntry m_mirrorTable[kMaxBones] = {};
  int32_t m_rangeCount = 0;
  SAnimRange m_ranges[kMaxAnimRanges] = {};
  SAnimVariableDef m_variables[kMaxAnimVariables];
  int32_t m_variableCount = 0;
  int32_t m_headBone = -1;
  int32_t m_leftEyeBone = -1;
  int32_t m_rightEyeBone = -1;
  int32_t m_animationCount = 0;
  SAnimation* m_animations = nullptr;

  friend class CSkeletonReader;
};
