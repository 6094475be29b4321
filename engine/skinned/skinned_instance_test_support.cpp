/*
 * Turns small hand-made descriptions of skeletons, tracks and tags into file bytes, hands those
 * bytes to the caches' package handlers through memory streams, and builds the shared fixture from
 * the results. A record meets its animation by file name, so the name stored in the record and the
 * name the animation is delivered under have to agree. SetUp delivers the animations, loads the
 * skeleton, fills the model with it and attaches the model to the instance; TearDown releases them
 * in the opposite order.
 */
#include "skinned_instance_test_support.h"

#include <cstring>

#include "skinned_instance_fixture.h"

#include "base/io/memory_stream.h"

SSkbBone makeSkinBone(const char* name, int32_t parent, uint32_t lastDescendant) {
  SSkbBone b;
  b.name = name;
  b.parent = parent;
  b.lastDescendant = lastDescendant;
  return b;
}

// The packaged flag is added to whatever flags come in, and the file name is the record name plus
// ".ani", so "walk" pairs with the animation delivered as "walk.ani".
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

// The encoder gets only the frame and the angles, so the caller has to give each key the number of
// angles its type calls for: the fixture passes one for type 2 and three for type 8.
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

// Returns null, with no reference taken, when the cache has no entry under the derived name;
// otherwise the caller owes one removeReference.
CSkeletonCacheEntry* loadSkeleton(const SSkbFile& file, const char* name) {
  const std::vector<uint8_t> bytes = writeSkeletonFile(file);
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  SkeletonCache::packageHandlerSkl(name, &stream);
  // The cache names skeletons with the extension ".skl".
  std::string cached = name;
  // Only the last extension is swapped: "fixture.skb" is looked up as "fixture.skl", and a name
  // without a dot just gets ".skl" added.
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

// As the fixture's first member the guard is destroyed last, after TearDown has given back the
// skeleton reference and the instance and model are gone, which is when their entries can count as
// unreferenced.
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
  // Zero is a real start frame, so only a negative value means that the request is left alone.
  if (chainStartFrame >= 0.0f) request.startFrame = chainStartFrame;
}

namespace {

// A subtree of `size` bones under `parent`: its head, then half of the rest
// under the head's first child and the other half under its second.
void addSubtree(SSkbFile& f, int32_t parent, int32_t size) {
  if (size <= 0) return;
  const int32_t bone = int32_t(f.bones.size());
  f.bones.push_back(makeSkinBone(("b" + std::to_string(bone)).c_str(), parent, 0));
  // With size 4 the remaining 3 split into 2 and 1, giving parents -1, 0, 1, 0 for bones 0 to 3;
  // an odd bone goes to the first child.
  const int32_t rest = size - 1;
  addSubtree(f, bone, rest - rest / 2);
  addSubtree(f, bone, rest / 2);
  // The bone is reached by index because the recursion may have moved the vector's storage. By now
  // the whole subtree has been added, so the last bone in the list is its last descendant: 3, 2,
  // 2, 3 for four bones.
  f.bones[size_t(bone)].lastDescendant = uint32_t(f.bones.size() - 1);
}

}  // namespace

SSkbFile treeSkeleton(int32_t boneCount) {
  SSkbFile f;
  addSubtree(f, -1, boneCount);
  return f;
}

// ------------------------------------------------------ the shared fixture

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
  hand.translation = vectorKeys(0, {{0, CVector(0, 0, 2)}, {10, CVector(0, 0, 4)}});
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
  // Depth-first order makes each subtree a run of indices: a covers 1 to 2, and leaf bones such as
  // b name themselves as last descendant.
  skb.bones = {makeSkinBone("root", -1, 3), makeSkinBone("a", 0, 2), makeSkinBone("b", 1, 2),
               makeSkinBone("c", 0, 3)};
  SSkbAnimation walkRecord = makeRecord("walk", 31);
  walkRecord.events = {{0, 0, 7, {}}, {15, 0, 8, {}}};
  walkRecord.rangeMarks = {{1, 5.0f, 10.0f, {}}};
  skb.ranges = {"air", "jump"};
  SSkbAnimation chainA = makeRecord("chainA", 11, kChainB);
  chainA.chainStartFrame = 2.0f;
  SSkbAnimation loopEv = makeRecord("loopev", 11, -2);
  loopEv.events = {{0, 0, 9, {}}};
  // The blended record is not made by makeRecord, so no file name or packaged flag is set here; it
  // names two source records instead.
  SSkbAnimation tween;
  tween.name = "tween";
  tween.frameCount = 21;  // source A's
  tween.nextAnimation = -2;
  tween.hasBlend = true;
  tween.blendKind = kBlendTweenX;
  tween.blendSources[0] = kChainB;
  tween.blendSources[1] = kWalk;
  tween.blendVariable = 0;
  SSkbVariable speed;
  speed.name = "speed";
  skb.variables = {speed};
  // The order has to match ETestAnim, since the chain and the blend sources refer to records by
  // index.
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
                    makeRecord("rootrel", 11),
                    tween};
  skeleton = loadSkeleton(skb, "fixture.skb");
  ASSERT_NE(skeleton, nullptr);
  model.build(skeleton, {CVector(0, 0, 0), CVector(0, 1, 0), CVector(0, 1, 0), CVector(1, 0, 0)},
              {makePart("arm", 1, CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f)),
               makePart("side", 3, CVector(0, 0, 0), CVector(1, 1, 1))},
              {makeTag("mtag", 2, CVector(0, 1, 0))});
  // The poser is connected before the model is set, so callbacks raised from setModel on would
  // reach it.
  poser.instance = &instance;
  instance.setPoser(&poser);
  instance.setModel(&model);
}

void SkinnedInstanceTest::TearDown() {
  instance.release();
  model.release();
  SkeletonCache::removeReference(skeleton);
}
