#include "skinned_instance_test_support.h"

#include <cstring>

#include "base/io/memory_stream.h"

SSkbBone makeSkinBone(const char* name, int32_t parent, uint32_t lastDescendant) {
  SSkbBone b;
  b.name = name;
  b.parent = parent;
  b.lastDescendant = lastDescendant;
  return b;
}

SSkbAnimation makeRecord(const char* name, int32_t frames, int32_t next, uint32_t flags) {
  SSkbAnimation a;
  a.name = name;
  a.frameCount = frames;
  a.nextAnimation = next;
  a.flags = flags | kAnimPackaged;
  a.fileName = std::string(name) + ".ani";
  return a;
}

SAniTrack vectorKeys(uint32_t type, const std::vector<std::pair<int32_t, CVector>>& keys) {
  SAniTrack t;
  t.type = type;
  t.count = uint32_t(keys.size());
  SByteWriter w;
  for (const auto& [frame, v] : keys) encodeVectorKey(w, frame, v.x, v.y, v.z);
  t.keys = w.bytes;
  return t;
}

SAniTrack angleKeys(uint32_t type, const std::vector<std::pair<int32_t, std::vector<int16_t>>>& keys) {
  SAniTrack t;
  t.type = type;
  t.count = uint32_t(keys.size());
  SByteWriter w;
  for (const auto& [frame, angles] : keys) encodeAngleKey(w, frame, angles);
  t.keys = w.bytes;
  return t;
}

void deliverAnimation(const char* name, const SAniFile& file) {
  const std::vector<uint8_t> bytes = writeAnimationFile(file);
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  CSkeletalAnimationFileCache::packageHandlerAni(name, &stream);
}

CSkeletonCacheEntry* loadSkeleton(const SSkbFile& file, const char* name) {
  const std::vector<uint8_t> bytes = writeSkeletonFile(file);
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  SkeletonCache::packageHandlerSkl(name, &stream);
  // The cache names skeletons with the extension ".skl".
  std::string cached = name;
  const size_t dot = cached.rfind('.');
  if (dot != std::string::npos) cached.resize(dot);
  cached += ".skl";
  CSkeletonCacheEntry* skeleton = SkeletonCache::find(cached.c_str());
  if (skeleton != nullptr) SkeletonCache::addReference(skeleton);
  return skeleton;
}

void CTestDeformableModel::build(CSkeleton* skeleton, const std::vector<CVector>& offsets,
                                 const std::vector<SDeformablePart>& parts,
                                 const std::vector<SModelTag>& tags) {
  m_boneCount = int32_t(offsets.size());
  for (size_t i = 0; i < offsets.size(); ++i) {
    m_boneOffsets[i] = offsets[i];
    m_childBones[i] = -1;
  }
  m_partCount = int32_t(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) m_parts[i] = parts[i];
  delete[] m_tags;
  m_tagCount = int32_t(tags.size());
  m_tags = m_tagCount > 0 ? new SModelTag[tags.size()] : nullptr;
  for (size_t i = 0; i < tags.size(); ++i) m_tags[i] = tags[i];
  setName("test");
  setSkeleton(skeleton);
}

SDeformablePart makePart(const char* name, int32_t bone, const CVector& lo, const CVector& hi) {
  SDeformablePart p{};
  std::strncpy(p.name, name, sizeof p.name - 1);
  p.bone = bone;
  p.box = CBoundingBox(lo, hi);
  return p;
}

SModelTag makeTag(const char* name, int32_t bone, const CVector& offset) {
  SModelTag t{};
  std::strncpy(t.name, name, sizeof t.name - 1);
  t.bone = bone;
  t.transform.setTranslation(offset);
  return t;
}

CSkinnedCacheGuard::CSkinnedCacheGuard() {
  CSkeletalAnimationFileCache::setActive(true);
  SkeletonCache::setActive(true);
}

CSkinnedCacheGuard::~CSkinnedCacheGuard() {
  SkeletonCache::purgeUnreferenced();
  CSkeletalAnimationFileCache::purgeUnreferenced();
}

void CRecordingPoser::onAnimationEvent(const SAnimEvent& event) {
  events.push_back(event.number);
  eventFrames.push_back(instance != nullptr ? instance->getLayer(0).frame : -1.0f);
}

void CRecordingPoser::onAnimationChain(SAnimRequest& request) {
  ++chains;
  if (chainStartFrame >= 0.0f) request.startFrame = chainStartFrame;
}

SSkbFile treeSkeleton(int32_t boneCount) {
  // Depth-first numbering of a binary tree: each bone's children follow it.
  SSkbFile f;
  f.bones.resize(size_t(boneCount));
  std::vector<int32_t> parent(size_t(boneCount), -1);
  std::vector<int32_t> next(1, 0);
  int32_t counter = 0;
  // Build by recursion over subtree sizes.
  struct SBuilder {
    std::vector<int32_t>& parents;
    int32_t& counter;
    int32_t total;
    void build(int32_t parentBone, int32_t size) {
      if (size <= 0) return;
      const int32_t bone = counter++;
      parents[size_t(bone)] = parentBone;
      const int32_t rest = size - 1;
      build(bone, rest - rest / 2);
      build(bone, rest / 2);
    }
  } builder{parent, counter, boneCount};
  builder.build(-1, boneCount);
  for (int32_t i = 0; i < boneCount; ++i) {
    f.bones[size_t(i)].name = "b" + std::to_string(i);
    f.bones[size_t(i)].parent = parent[size_t(i)];
  }
  for (int32_t i = boneCount - 1; i >= 0; --i) {
    SSkbBone& b = f.bones[size_t(i)];
    if (b.lastDescendant < uint32_t(i)) b.lastDescendant = uint32_t(i);
    if (b.parent >= 0) {
      SSkbBone& p = f.bones[size_t(b.parent)];
      if (p.lastDescendant < b.lastDescendant) p.lastDescendant = b.lastDescendant;
    }
  }
  (void)next;
  return f;
}

// ------------------------------------------------------ the shared fixture

#include "skinned_instance_fixture.h"

namespace {

SAniFile still(int32_t frames) {
  SAniFile f;
  f.frameCount = frames;
  return f;
}

}  // namespace

void SkinnedInstanceTest::SetUp() {
  SAniFile walk = still(31);
  walk.rootTranslation = vectorKeys(0, {{0, CVector(0, 0, 0)}, {30, CVector(6, 0, 30)}});
  deliverAnimation("walk.ani", walk);
  SAniFile loop = still(11);
  loop.rootTranslation = vectorKeys(0, {{0, CVector(0, 0, 0)}, {10, CVector(10, 0, 0)}});
  deliverAnimation("loop.ani", loop);
  deliverAnimation("chainA.ani", still(11));
  deliverAnimation("chainB.ani", still(21));
  SAniFile turn = still(11);
  turn.channels = {{"a", angleKeys(2, {{0, {0}}, {10, {kQuarterTurn}}})}};
  SAniTag hand;
  hand.name = "hand";
  hand.parentBone = "b";
  hand.translation = vectorKeys(0, {{0, CVector(0, 0, 2)}, {10, CVector(0, 0, 2)}});
  turn.tags = {hand};
  deliverAnimation("turn.ani", turn);
  SAniFile eased = still(11);
  eased.channels = {{"a", vectorKeys(0, {{0, CVector(1, 0, 0)}})}};
  deliverAnimation("eased.ani", eased);
  deliverAnimation("still.ani", still(11));
  deliverAnimation("loopev.ani", still(11));
  SAniFile pose = still(11);
  pose.channels = {{"a", vectorKeys(0, {{0, CVector(1, 2, 3)}})}};
  deliverAnimation("pose.ani", pose);
  SAniFile rootrel = still(11);
  rootrel.rootRotation = angleKeys(8, {{0, {0, 0, 0}}, {10, {kQuarterTurn, 0, 0}}});
  SAniTag rtag;
  rtag.name = "rtag";
  rtag.translation = vectorKeys(0, {{0, CVector(0, 0, 0)}, {10, CVector(10, 0, 0)}});
  rootrel.tags = {rtag};
  deliverAnimation("rootrel.ani", rootrel);

  SSkbFile skb;
  skb.bones = {makeSkinBone("root", -1, 3), makeSkinBone("a", 0, 2), makeSkinBone("b", 1, 2),
               makeSkinBone("c", 0, 3)};
  SSkbAnimation walkRecord = makeRecord("walk", 31);
  walkRecord.events = {{0, 0, 7, {}}, {15, 0, 8, {}}};
  SSkbAnimation chainA = makeRecord("chainA", 11, kChainB);
  chainA.chainStartFrame = 2.0f;
  SSkbAnimation loopEv = makeRecord("loopev", 11, -2);
  loopEv.events = {{0, 0, 9, {}}};
  skb.animations = {makeRecord("home", 1),
                    walkRecord,
                    makeRecord("loop", 11, -2),
                    chainA,
                    makeRecord("chainB", 21),
                    makeRecord("turn", 11),
                    makeRecord("eased", 11, -1, kAnimEasedBlend),
                    makeRecord("still", 11, -1, kAnimFullLength),
                    loopEv,
                    makeRecord("pose", 11),
                    makeRecord("rootrel", 11)};
  skeleton = loadSkeleton(skb, "fixture.skb");
  ASSERT_NE(skeleton, nullptr);
  model.build(skeleton, {CVector(0, 0, 0), CVector(0, 1, 0), CVector(0, 1, 0), CVector(1, 0, 0)},
              {makePart("arm", 1, CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)),
               makePart("side", 3, CVector(0, 0, 0), CVector(1, 1, 1))},
              {makeTag("mtag", 2, CVector(0, 1, 0))});
  poser.instance = &instance;
  instance.setPoser(&poser);
  instance.setModel(&model);
}

void SkinnedInstanceTest::TearDown() {
  instance.release();
  model.release();
  SkeletonCache::removeReference(skeleton);
}
