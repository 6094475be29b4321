// CSkeleton: the skeleton file, lookups, bone tables and model transforms.

#include "anim/skeleton.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "anim/anim_cache.h"
#include "anim/anim_read.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/asset_dependency_list.h"
#include "base/io/content_name.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/effect_cache_seam.h"

namespace {

// The code turns a skeleton stream into a CSkeleton and answers lookups on it. loadStreamBinary
// clears the object and hands it to CSkeletonReader, which reads bones, ranges, variables and
// animation records in file order, refusing values that later code could not index or loop over.
// Once the records are in, blends are checked for cycles and animation files are bound through the
// reference-counted cache; files that arrive later are attached by bindAnimationFile. Any refusal
// clears the skeleton again. Lookups and transforms then rely on the checked order, above all on
// parents coming before their children.
constexpr uint32_t kSkeletonVersion = 29;
constexpr const char* kSkeletonFolder = "skeletal";
// No count in the file bounds the records; this keeps a damaged count from
// asking for an absurd array before the stream runs short.
constexpr uint32_t kMaxAnimations = 0x10000;
constexpr uint32_t kMaxRecordItems = 0x10000;

}  // namespace

int32_t SAnimBlend::validSourceCount() const {
  // Counting stops at the first negative entry, so {0, -1, 2, -1, -1} yields 1, not 2.
  int32_t n = 0;
  while (n < 5 && sources[n] >= 0) ++n;
  return n;
}

SAnimation::~SAnimation() {
  // The record gives back its own file reference. Events merely point into the sounds and effects
  // arrays, so those are freed once, through their own pointers.
  CSkeletalAnimationFileCache::removeReference(file);
  delete[] events;
  delete[] sounds;
  delete[] effects;
  delete[] syncMarks;
  delete[] rangeMarks;
  delete blend;
}

void SAnimation::bindFile(CSkeletalAnimationFile* newFile) {
  // The new reference is taken before the old one is dropped. Rebinding the same file in the
  // opposite order could release its last reference while it is still needed. Binding null drops
  // the file but keeps the previous frame count.
  if (newFile != nullptr) CSkeletalAnimationFileCache::addReference(newFile);
  CSkeletalAnimationFileCache::removeReference(file);
  file = newFile;
  if (file != nullptr) frameCount = file->getFrameCount();
}

float SAnimation::getEndFrame() const {
  const float last = float(frameCount - 1);
  if ((flags & kAnimFullLength) != 0) return last;
  // The exit time is in seconds and is converted to frames: 30 frames at 30 per second with an
  // exit time of 0.2 end at 29 - 6 = 23.
  return last - exitTime * frameRate;
}

void CBoneSet::init(const CSkeleton* owner, int32_t bone) {
  // The owner's bones must already be loaded, as the block ends come from its bone count or the
  // bone's last descendant. With at most 256 bones the highest index is 255, which just fits the
  // byte fields.
  skeleton = owner;
  blockCount = 1;
  if (bone < 0) {
    blocks[0] = {0, uint8_t(owner->getBoneCount() - 1)};
  } else {
    blocks[0] = {uint8_t(bone), uint8_t(owner->getBone(bone).lastDescendant)};
  }
}

bool CBoneSet::isAllBones() const {
  // This tests the shape of the set, not its coverage: two blocks 0-1 and 2-4 on a five-bone
  // skeleton hold every bone and still give false.
  return skeleton != nullptr && blockCount == 1 && blocks[0].first == 0 &&
         int32_t(blocks[0].last) == skeleton->getBoneCount() - 1;
}

bool CBoneSet::contains(int32_t bone) const {
  // The search needs sorted, disjoint blocks. With blocks 0-2 and 5-9, bone 4 lies above the
  // first, so lo becomes 1; it lies below the second, so hi becomes 0 and the loop ends with
  // false. An empty set starts with hi at -1 and also gives false.
  int32_t lo = 0, hi = blockCount - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) >> 1;
    if (bone < blocks[mid].first) {
      hi = mid - 1;
    } else if (bone > blocks[mid].last) {
      lo = mid + 1;
    } else {
      return true;
    }
  }
  return false;
}

CSkeleton::CSkeleton() { clear(); }

CSkeleton::~CSkeleton() { clear(); }

void CSkeleton::clear() {
  // Deleting the records runs their destructors, which release the bound files. The fixed arrays
  // and m_name keep their old contents; the zeroed counts are what make the skeleton empty.
  delete[] m_animations;
  m_animations = nullptr;
  m_animationCount = 0;
  m_boneCount = 0;
  m_rangeCount = 0;
  m_variableCount = 0;
  m_headBone = m_leftEyeBone = m_rightEyeBone = -1;
  m_allBones = CBoneSet{};
}

void CSkeleton::buildBoneTables() {
  for (int32_t i = 0; i < m_boneCount; ++i) {
    const SBone& own = m_bones[i];
    // The mirror table files bone i under its partner's hash and rest orientation. If a and b are
    // partners, a channel for a finds the entry whose bone is b, so its motion lands on the other
    // side. A bone without a partner gets the same entry in both tables.
    const SBone& mirror = own.mirror >= 0 ? m_bones[own.mirror] : own;
    m_ownTable[i].hash = own.hash;
    m_ownTable[i].bone = i;
    std::memcpy(m_ownTable[i].orientation, own.orientation, sizeof(own.orientation));
    m_mirrorTable[i].hash = mirror.hash;
    m_mirrorTable[i].bone = i;
    std::memcpy(m_mirrorTable[i].orientation, mirror.orientation, sizeof(mirror.orientation));
  }
  // The hashes are compared as signed numbers, so 0x80000000 sorts before 1. The sampler joins
  // these tables against channels sorted by hash, and a different order here would make it miss
  // matches.
  auto bySignedHash = [](const SBoneHashEntry& a, const SBoneHashEntry& b) {
    return int32_t(a.hash) < int32_t(b.hash);
  };
  std::sort(m_ownTable, m_ownTable + m_boneCount, bySignedHash);
  std::sort(m_mirrorTable, m_mirrorTable + m_boneCount, bySignedHash);
}

// Reads one skeleton file into a cleared skeleton. Every refusal names the
// field; the caller clears the skeleton on failure.
class CSkeletonReader {
 public:
  CSkeletonReader(CSkeleton& s, CInStream* stream, String& error) : m_s(s), m_in{stream, &error} {}

  bool read() {
    uint32_t version = 0;
    if (!m_in.u32(version, "version")) return false;
    if (version != kSkeletonVersion)
      fatalError("CSkeleton::loadStreamBinary - Bad version %d must be %d", int32_t(version),
                 int32_t(kSkeletonVersion));
    skipAssetDependencyList(m_in.stream);
    if (!readBones()) return false;
    // The order matters from here on: the tables and the all-bones set need the bone count, and
    // the animation records are checked against the bone, range and variable counts.
    m_s.buildBoneTables();
    m_s.m_allBones.init(&m_s, -1);
    if (!readRangesAndVariables()) return false;
    uint32_t count = 0;
    if (!m_in.u32(count, "animation count")) return false;
    if (count > kMaxAnimations) return refuse("Invalid animation count %u", count);
    m_s.m_animations = new SAnimation[count > 0 ? count : 1];
    // The full count is set before any record is read, so a record may name a later one as its
    // next animation or blend source. If reading stops halfway, the unread records still hold
    // their defaults and can be destroyed normally.
    m_s.m_animationCount = int32_t(count);
    for (int32_t i = 0; i < m_s.m_animationCount; ++i)
      if (!readAnimation(m_s.m_animations[i])) return false;
    m_in.i32(m_s.m_headBone, "head bone");
    m_in.i32(m_s.m_leftEyeBone, "left eye bone");
    m_in.i32(m_s.m_rightEyeBone, "right eye bone");
    if (!m_in.ok) return false;
    // Both steps need the complete record array, as a blend can refer to records that come after
    // it.
    return checkAnimations() && bindFiles();
  }

 private:
  bool refuse(const char* format, uint32_t value) {
    m_in.fail(format, value);
    return false;
  }

  bool readBones() {
    uint32_t count = 0;
    if (!m_in.u32(count, "bone count")) return false;
    // The bones go into a fixed array of kMaxBones entries, so the count has to be refused before
    // the loop writes anything.
    if (count > uint32_t(kMaxBones)) return refuse("Invalid bone count %u", count);
    m_s.m_boneCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
      SBone& b = m_s.m_bones[i];
      m_in.text(b.name, 24, "bone name");
      m_in.u32(b.hash, "bone hash");
      m_in.i32(b.parent, "bone parent");
      m_in.i32(b.mirror, "bone mirror");
      for (auto& row : b.orientation)
        for (float& v : row) m_in.f32(v, "bone orientation");
      m_in.u32(b.lastDescendant, "bone last descendant");
      if (!m_in.ok) return false;
      // A parent must have a lower index than its child. computeModelTransforms depends on this to
      // find the parent's matrix finished in one forward pass, and getAncestorDistance depends on
      // it to reach a root instead of circling.
      if (b.parent < -1 || b.parent >= int32_t(i)) return refuse("Invalid bone parent in bone %u", i);
      if (b.mirror < -1 || b.mirror >= int32_t(count)) return refuse("Invalid bone mirror in bone %u", i);
      // A leaf names itself, so the value is at least the bone's own index. The upper bound keeps
      // the blocks built by CBoneSet::init inside the skeleton.
      if (b.lastDescendant < i || b.lastDescendant >= count)
        return refuse("Invalid bone last descendant in bone %u", i);
      // The rest orientation is a rotation (determinant 1, or -1 mirrored):
      // skinned models invert it, times the bone's matrix, to bring segments
      // into a part's frame, which a flat or nearly flat one cannot give.
      const float(&r)[3][3] = b.orientation;
      const float det = r[0][0] * (r[1][1] * r[2][2] - r[2][1] * r[1][2]) -
                        r[1][0] * (r[0][1] * r[2][2] - r[2][1] * r[0][2]) +
                        r[2][0] * (r[0][1] * r[1][2] - r[0][2] * r[1][1]);
      // The comparison is written negated so that a NaN determinant is refused too, since NaN >=
      // 0.001 is false. An infinite one passes that test and is caught by isfinite.
      if (!(std::fabs(det) >= 1.0e-3f) || !std::isfinite(det))
        return refuse("Invalid bone orientation in bone %u", i);
    }
    return true;
  }

  bool readRangesAndVariables() {
    uint32_t count = 0;
    if (!m_in.u32(count, "range count")) return false;
    if (count > uint32_t(kMaxAnimRanges)) return refuse("Invalid range count %u", count);
    for (uint32_t i = 0; i < count; ++i) m_in.text(m_s.m_ranges[i].name, 16, "range name");
    m_s.m_rangeCount = int32_t(count);
    if (!m_in.u32(count, "variable count")) return false;
    if (count > uint32_t(kMaxAnimVariables)) return refuse("Invalid variable count %u", count);
    for (uint32_t i = 0; i < count; ++i) {
      SAnimVariableDef& v = m_s.m_variables[i];
      uint32_t first = 0, second = 0;
      m_in.text(v.name, 24, "variable name");
      m_in.f32(v.defaultValue, "variable default value");
      m_in.u32(first, "variable first flag");
      m_in.u32(second, "variable second flag");
      m_in.f32(v.minimum, "variable minimum");
      m_in.f32(v.maximum, "variable maximum");
      // The file stores the flags as whole words, and any value other than zero counts as set.
      v.firstFlag = first != 0;
      v.secondFlag = second != 0;
    }
    m_s.m_variableCount = int32_t(count);
    return m_in.ok;
  }

  bool readCount(uint32_t& count, const char* field) {
    if (!m_in.u32(count, field)) return false;
    // The limit is checked before the caller allocates its array. The failure is reported here
    // rather than through refuse because the message takes both the field name and the value.
    if (count > kMaxRecordItems) {
      m_in.fail("Invalid %s %u", field, count);
      return false;
    }
    return true;
  }

  bool readAnimation(SAnimation& a) {
    char name[64], fileName[128];
    m_in.text(name, 64, "animation name");
    m_in.text(fileName, 128, "animation file name");
    m_in.f32(a.frameRate, "animation frame rate");
    m_in.i32(a.frameCount, "animation frame count");
    m_in.f32(a.blendTime, "animation blend time");
    m_in.f32(a.exitTime, "animation exit time");
    m_in.f32(a.chainStartFrame, "animation chain start frame");
    m_in.i32(a.nextAnimation, "animation next animation");
    m_in.u32(a.flags, "animation flags");
    if (!m_in.ok) return false;
    a.name = name;
    a.fileName = fileName;
    a.boneCount = m_s.m_boneCount;
    // The negated test also refuses NaN, which an ordinary check for zero or less would let
    // through.
    if (!(a.frameRate > 0.0f) || !std::isfinite(a.frameRate))
      return refuse("Invalid animation frame rate in animation %u", uint32_t(&a - m_s.m_animations));
    const int32_t next = a.nextAnimation;
    // The two negative values are the special cases: -1 holds and -2 loops. Anything from 0 up
    // must be an index of an existing record, including ones not read yet.
    if (next < -2 || next >= int32_t(m_s.m_animationCount))
      return refuse("Invalid animation next animation in animation %u", uint32_t(&a - m_s.m_animations));

    uint32_t count = 0;
    if (!readCount(count, "sound count")) return false;
    // The array belongs to the record from the moment it is allocated, so a refusal further down
    // leaks nothing: the destructor frees it when the skeleton is cleared. A count of zero still
    // gets one element, while the loops go by the stored count.
    a.sounds = new SAnimSound[count > 0 ? count : 1];
    a.soundCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
      SAnimSound& s = a.sounds[i];
      m_in.text(s.name, 64, "sound name");
      m_in.f32(s.probability, "sound probability");
      m_in.i32(s.bone, "sound bone");
      m_in.text(s.tagName, 24, "sound tag name");
      m_in.u32(s.extra, "sound word");
    }
    if (!readCount(count, "effect count")) return false;
    a.effects = new SAnimEffect[count > 0 ? count : 1];
    a.effectCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
      SAnimEffect& e = a.effects[i];
      m_in.text(e.name, 32, "effect name");
      m_in.f32(e.probability, "effect probability");
      m_in.i32(e.bone, "effect bone");
      m_in.text(e.boneName, 28, "effect bone name");
    }
    if (!readCount(count, "event count")) return false;
    a.events = new SAnimEvent[count > 0 ? count : 1];
    a.eventCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
      SAnimEvent& e = a.events[i];
      uint32_t field = 0;
      m_in.i16(e.frame, "event frame");
      m_in.i16(e.kind, "event kind");
      m_in.u32(field, "event number");
      // The user data is read straight from the stream, not through m_in, so an earlier short read
      // has to be caught before it starts.
      if (!m_in.ok) return false;
      if (!e.parameters.readBinary(m_in.stream)) return refuse("Short file reading event user data %u", i);
      // The same file word is an index for sounds and effects and a plain number for other kinds.
      // Both arrays were read before the events and are not reallocated afterwards, so the
      // pointers stay valid as long as the record. With 3 sounds, index 2 is accepted and 3 is
      // refused.
      if (e.kind == 1) {
        if (field >= uint32_t(a.soundCount)) return refuse("Invalid event sound index %u", field);
        e.sound = &a.sounds[field];
      } else if (e.kind == 2) {
        if (field >= uint32_t(a.effectCount)) return refuse("Invalid event effect index %u", field);
        e.effect = &a.effects[field];
      } else {
        e.number = int32_t(field);
      }
    }
    if (!readCount(count, "sync mark count")) return false;
    a.syncMarks = new int32_t[count > 0 ? count : 1];
    a.syncMarkCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) m_in.i32(a.syncMarks[i], "sync mark");
    if (!readCount(count, "range mark count")) return false;
    a.rangeMarks = new SAnimRangeMark[count > 0 ? count : 1];
    a.rangeMarkCount = int32_t(count);
    for (uint32_t i = 0; i < count; ++i) {
      SAnimRangeMark& r = a.rangeMarks[i];
      m_in.i32(r.range, "range mark range");
      m_in.f32(r.startFrame, "range mark start frame");
      m_in.f32(r.endFrame, "range mark end frame");
      if (!m_in.ok) return false;
      // The range count is already known here. A negative range appears in the message as its
      // unsigned value, so -5 reads as 4294967291.
      if (r.range < 0 || r.range >= m_s.m_rangeCount) return refuse("Invalid range mark range %u", uint32_t(r.range));
      if (!r.userData.readBinary(m_in.stream)) return refuse("Short file reading range mark user data %u", i);
    }
    uint32_t blendPresent = 0;
    if (!m_in.u32(blendPresent, "blend present")) return false;
    if (blendPresent != 0) {
      a.blend = new SAnimBlend;
      for (int32_t& s : a.blend->sources) m_in.i32(s, "blend source");
      m_in.i32(a.blend->kind, "blend kind");
      m_in.i32(a.blend->variable, "blend variable");
      if (!m_in.ok) return false;
      // These bounds accept -1 for an unused slot and any record index, even the record's own.
      // Loops are looked for later, when every record's sources are known.
      for (int32_t s : a.blend->sources)
        if (s < -1 || s >= m_s.m_animationCount) return refuse("Invalid blend source %u", uint32_t(s));
      if (a.blend->variable < -1 || a.blend->variable >= m_s.m_variableCount)
        return refuse("Invalid blend variable %u", uint32_t(a.blend->variable));
    }
    return m_in.ok;
  }

  // A blend that reaches itself through its sources would recurse forever
  // while sampling.
  bool reachesItself(int32_t start) const {
    std::vector<int32_t> stack{start};
    // Marking records as seen makes the walk end even when it meets a loop that does not include
    // the start. If 0 uses 1, 1 uses 2 and 2 uses 1, the walk from 0 stops at the second visit to
    // 1 and returns false; the walk from 1 comes back to 1 and returns true.
    std::vector<uint8_t> seen(size_t(m_s.m_animationCount), 0);
    while (!stack.empty()) {
      const SAnimBlend* blend = m_s.m_animations[stack.back()].blend;
      stack.pop_back();
      if (blend == nullptr) continue;
      for (int32_t s : blend->sources) {
        if (s < 0) continue;
        if (s == start) return true;
        if (seen[size_t(s)] != 0) continue;
        seen[size_t(s)] = 1;
        stack.push_back(s);
      }
    }
    return false;
  }

  bool checkAnimations() {
    // Starting once from each blend record is enough to find any loop, since a loop consists of
    // blend records and the walk from one of its members returns to it.
    for (int32_t i = 0; i < m_s.m_animationCount; ++i)
      if (m_s.m_animations[i].blend != nullptr && reachesItself(i))
        return refuse("Invalid blend: animation %u reaches itself", uint32_t(i));
    return true;
  }

  bool bindFiles() {
    for (int32_t i = 0; i < m_s.m_animationCount; ++i) {
      SAnimation& a = m_s.m_animations[i];
      // Blend records take their motion from their sources and have no file of their own. Of the
      // rest, an unacceptable name fails the load, whereas a file that cannot be found just leaves
      // the record unbound.
      if (a.blend != nullptr || a.fileName.isEmpty()) continue;
      if (!isContentRelativeName(a.fileName))
        return refuse("Invalid animation file name in animation %u", uint32_t(i));
      if ((a.flags & kAnimPackaged) != 0) {
        CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::find(a.fileName);
        // A packaged file that is not in the cache yet is no error. The record keeps a null file,
        // which is the state bindAnimationFile looks for when the file turns up.
        if (file != nullptr) a.bindFile(file);
        continue;
      }
      String ignored;
      CSkeletalAnimationFile* file = CSkeletalAnimationFileCache::getAnimationFile(a.fileName, ignored);
      if (file != nullptr) {
        a.bindFile(file);
        // getAnimationFile hands over a reference and bindFile takes another for the record, so
        // the first is given back. The cache lookup for packaged files has none to return.
        CSkeletalAnimationFileCache::removeReference(file);
      }
    }
    return true;
  }

  CSkeleton& m_s;
  SAnimReader m_in;
};

bool CSkeleton::loadStreamBinary(CInStream* stream, const char* name, String& error) {
  clear();
  CSkeletonReader reader(*this, stream, error);
  if (!reader.read()) {
    // A failed read can leave counts and records partly filled, so they are dropped before the
    // failure is reported.
    clear();
    return false;
  }
  // The extension is put on in a path-sized buffer: a name that fills the
  // kept one would have it written past the end.
  char fullName[kMaxPath];
  std::snprintf(fullName, sizeof(fullName), "%s", name != nullptr ? name : "");
  replaceExtension(fullName, ".skl");
  const size_t kept = std::min(std::strlen(fullName), sizeof(m_name) - 1);
  std::memcpy(m_name, fullName, kept);
  m_name[kept] = '\0';
  return true;
}

bool CSkeleton::loadFile(const char* name, String& error) {
  // Models name their skeleton in their own files: a name the skeleton
  // cannot keep whole is refused, as a cache lookup by it would never match.
  char fileName[kMaxPath];
  // The 4 stands for the extension: a name of 123 characters grows to 127 and fills the 128-byte
  // m_name together with its terminator, while 124 is refused.
  if (name == nullptr || std::strlen(name) + 4 >= sizeof(m_name)) {
    error.sprintfCut("Skeleton name '%s' is too long", name != nullptr ? name : "");
    return false;
  }
  std::snprintf(fileName, sizeof(fileName), "%s", name);
  replaceExtension(fileName, ".skb");
  CInStreamFile file;
  if (!file.openInFolder(kSkeletonFolder, fileName, true)) {
    error.sprintf("Can't open '%s\\%s'", kSkeletonFolder, fileName);
    return false;
  }
  // The file on disk ends in .skb, but loadStreamBinary stores the name with .skl, and that is the
  // form getName returns.
  return loadStreamBinary(&file, name, error);
}

int32_t CSkeleton::findBone(const char* name, char* errorBuffer) const {
  // Case is ignored and the first match in index order wins. The error buffer is optional and is
  // left untouched when the bone is found.
  for (int32_t i = 0; i < m_boneCount; ++i)
    if (strcmpNoCase(m_bones[i].name, name) == 0) return i;
  if (errorBuffer != nullptr)
    std::sprintf(errorBuffer, "Can't find bone %s in skeleton %s!", name, m_name);
  return -1;
}

int32_t CSkeleton::findBoneByHash(uint32_t hash, char* errorBuffer) const {
  for (int32_t i = 0; i < m_boneCount; ++i)
    if (m_bones[i].hash == hash) return i;
  if (errorBuffer != nullptr)
    std::sprintf(errorBuffer, "Can't find bone with hash %x in skeleton %s!", hash, m_name);
  return -1;
}

int32_t CSkeleton::findAnimation(const char* name, char* errorBuffer) const {
  for (int32_t i = 0; i < m_animationCount; ++i)
    if (strcmpNoCase(m_animations[i].name, name) == 0) return i;
  if (errorBuffer != nullptr)
    std::sprintf(errorBuffer, "Can't find animation \"%s\" in skeleton \"%s\"", name, m_name);
  return -1;
}

int32_t CSkeleton::findRange(const char* name, char* errorBuffer) const {
  for (int32_t i = 0; i < m_rangeCount; ++i)
    if (strcmpNoCase(m_ranges[i].name, name) == 0) return i;
  if (errorBuffer != nullptr)
    std::sprintf(errorBuffer, "Can't find range \"%s\" in skeleton '%s'", name, m_name);
  return -1;
}

int32_t CSkeleton::findVariable(const char* name) const {
  // An empty or null name means no variable and returns -1 without a search, so it cannot match a
  // definition whose own name is empty.
  if (name == nullptr || name[0] == '\0') return -1;
  for (int32_t i = 0; i < m_variableCount; ++i)
    if (strcmpNoCase(m_variables[i].name, name) == 0) return i;
  return -1;
}

const SAnimVariableDef* CSkeleton::getVariableDef(const char* name) const {
  const int32_t i = findVariable(name);
  return i >= 0 ? &m_variables[i] : nullptr;
}

int32_t CSkeleton::getAncestorDistance(int32_t bone, int32_t ancestor) const {
  int32_t steps = 0;
  // With d under c under the root, the distance from d to the root is 2 and from d to itself 0. A
  // bone outside the chain gives -1, while a negative ancestor gives 3, the number of bones passed
  // on the way out.
  while (bone >= 0) {
    if (bone == ancestor) return steps;
    bone = m_bones[bone].parent;
    ++steps;
  }
  return ancestor < 0 ? steps : -1;
}

void CSkeleton::computeModelTransforms(const SBoneState* poses, CXform* matrices) const {
  // One forward pass is enough because a parent's matrix is complete before its children use it.
  // The output needs room for one matrix per bone.
  for (int32_t i = 0; i < m_boneCount; ++i) {
    const SBoneState& p = poses[i];
    CXform local;
    local.setRotationQuat(p.rotation);
    const float scale[3] = {p.scale.x, p.scale.y, p.scale.z};
    for (int r = 0; r < 3; ++r) {
      // Scaling whole rows applies the scale before the rotation, along the bone's own axes,
      // because vectors are rows multiplied from the left. Children inherit it through their
      // parent's matrix.
      for (int c = 0; c < 3; ++c) local.m[r][c] *= scale[r];
      local.m[r][3] = 0.0f;
    }
    local.m[3][0] = p.translation.x;
    local.m[3][1] = p.translation.y;
    local.m[3][2] = p.translation.z;
    local.m[3][3] = 1.0f;
    if (m_bones[i].parent >= 0) {
      CXform::concatenate(matrices[i], local, matrices[m_bones[i].parent]);
      // The last column is set back to exactly 0, 0, 0, 1, so whatever concatenate leaves there
      // cannot build up along a chain of bones.
      matrices[i].m[0][3] = matrices[i].m[1][3] = matrices[i].m[2][3] = 0.0f;
      matrices[i].m[3][3] = 1.0f;
    } else {
      matrices[i] = local;
    }
  }
}

bool CSkeleton::cacheAnimationAssets(String& error, CStrList* errorList) {
  for (int32_t a = 0; a < m_animationCount; ++a) {
    SAnimation& animation = m_animations[a];
    for (int32_t i = 0; i < animation.soundCount; ++i) findSound(animation.sounds[i].sound, animation.sounds[i].name);
    for (int32_t i = 0; i < animation.effectCount; ++i) {
      // A failed effect does not stop the others. The error string is shared by all calls, so its
      // text is copied to the list before the next call can replace it.
      if (cacheEffectByName(animation.effects[i].name, error)) continue;
      if (errorList != nullptr) errorList->addf("%s", error.c_str());
    }
  }
  return true;
}

void CSkeleton::bindAnimationFile(CSkeletalAnimationFile* file) {
  for (int32_t i = 0; i < m_animationCount; ++i) {
    SAnimation& a = m_animations[i];
    // Records that already have a file keep it, and blends are skipped as in bindFiles. Several
    // records may name the same file; each one binds it and holds its own reference.
    if (a.file == nullptr && a.blend == nullptr && strcmpNoCase(a.fileName, file->getName()) == 0)
      a.bindFile(file);
  }
}

int32_t CSkeleton::getMemoryUsage() const {
  int32_t bytes = int32_t(sizeof(*this)) + m_animationCount * int32_t(sizeof(SAnimation));
  for (int32_t i = 0; i < m_animationCount; ++i) {
    const SAnimation& a = m_animations[i];
    // The added ones count the string terminators. Bound animation files are left out, as they are
    // shared through their own cache.
    bytes += a.name.length() + 1 + a.fileName.length() + 1;
    bytes += a.eventCount * int32_t(sizeof(SAnimEvent)) + a.soundCount * int32_t(sizeof(SAnimSound)) +
             a.syncMarkCount * 4 + a.rangeMarkCount * int32_t(sizeof(SAnimRangeMark));
  }
  return bytes;
}
