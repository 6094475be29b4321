// Skinned model instance speeds on a 60-bone character: µs per updateBones
// with 1, 2 and 4 layers and with a TweenX record; µs per advance through a
// looping animation with an event every other frame; ns per getBoneMatrix
// on a partly dirty cache beside a full recompute of every matrix.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/anim_cache.h"
#include "anim_writer.h"
#include "base/io/memory_stream.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_instance.h"

namespace {

constexpr int32_t kBones = 60;
// Frames 0 to 60. With a key every 4 frames a track has 16 keys, and the last one falls exactly on
// the last frame.
constexpr int32_t kFrames = 61;

// These values index the skeleton's animation list, so their order must match f.animations in
// SCharacter.
enum EBenchAnim : int32_t { kHome = 0, kRun, kIdle, kArms, kBlend, kTween, kBusy };

// Type 0 gets vector keys, other types get angle keys. The bone number shifts the values so that
// tracks differ; at frame 60 the first angle is 12000 plus the bone number, well inside int16_t.
SAniTrack track(uint32_t type, int32_t bone) {
  SAniTrack t;
  t.type = type;
  SByteWriter w;
  for (int32_t frame = 0; frame < kFrames; frame += 4) {
    const float a = 0.01f * float(frame + bone);
    if (type == 0) {
      encodeVectorKey(w, frame, a, 1.0f, -a);
    } else {
      encodeAngleKey(w, frame, {int16_t(frame * 200 + bone), int16_t(bone * 50), int16_t(-frame * 100)});
    }
    ++t.count;
  }
  t.keys = w.bytes;
  return t;
}

// Each bone gets a type 8 track and every sixth one a type 0 track as well, which makes 70
// channels for 60 bones. Channel names follow the same "b" plus number scheme as the bones in
// addSubtree. The seed makes the animations differ from each other.
SAniFile fullBody(int32_t seed) {
  SAniFile f;
  f.frameCount = kFrames;
  for (int32_t b = 0; b < kBones; ++b) {
    f.channels.push_back({"b" + std::to_string(b), track(8, b + seed)});
    if (b % 6 == 0) f.channels.push_back({"b" + std::to_string(b), track(0, b + seed)});
  }
  SAniTrack root;
  root.type = 0;
  SByteWriter w;
  encodeVectorKey(w, 0, 0, 0, 0);
  // The root moves 8 units along z between the first and the last frame.
  encodeVectorKey(w, kFrames - 1, 0, 0, 8);
  root.count = 2;
  root.keys = w.bytes;
  f.rootTranslation = root;
  return f;
}

// Builds the file image in memory and hands it to the cache as a packaged file, so the benchmark
// needs no files on disk.
void deliver(const char* name, const SAniFile& file) {
  const std::vector<uint8_t> bytes = writeAnimationFile(file);
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  CSkeletalAnimationFileCache::packageHandlerAni(name, &stream);
}

SSkbAnimation record(const char* name, int32_t next = -2) {
  SSkbAnimation a;
  a.name = name;
  a.frameCount = kFrames;
  a.nextAnimation = next;
  a.flags = kAnimPackaged;
  // Must equal the name given to deliver() for the animation's data.
  a.fileName = std::string(name) + ".ani";
  return a;
}

// A binary tree of bones numbered depth first.
void addSubtree(SSkbFile& f, int32_t parent, int32_t size) {
  if (size <= 0) return;
  const int32_t bone = int32_t(f.bones.size());
  SSkbBone b;
  b.name = "b" + std::to_string(bone);
  b.parent = parent;
  f.bones.push_back(b);
  const int32_t rest = size - 1;
  // The first child takes the larger half: 60 bones leave 59, split into 30 and 29.
  addSubtree(f, bone, rest - rest / 2);
  addSubtree(f, bone, rest / 2);
  // Set after both subtrees exist: numbering is depth first, so a bone's descendants are the
  // numbers right after its own, up to this one. The bone is reached by index because the
  // recursive calls may have reallocated the vector.
  f.bones[size_t(bone)].lastDescendant = uint32_t(f.bones.size() - 1);
}

class CBenchModel : public CDeformableModel {
 public:
  void build(CSkeleton* skeleton) {
    m_boneCount = kBones;
    for (int32_t i = 0; i < kBones; ++i) {
      m_boneOffsets[i].set(0.0f, 0.5f, 0.1f);
      m_childBones[i] = -1;
    }
    setName("bench");
    setSkeleton(skeleton);
  }
};

// The setup the benchmarks share. Caches are switched on first, then the animations are delivered,
// then the skeleton that names them, and last the model and the instance that use it.
struct SCharacter {
  SCharacter() {
    CSkeletalAnimationFileCache::setActive(true);
    SkeletonCache::setActive(true);
    deliver("run.ani", fullBody(0));
    deliver("idle.ani", fullBody(7));
    deliver("arms.ani", fullBody(13));
    deliver("busy.ani", fullBody(21));
    SSkbFile f;
    addSubtree(f, -1, kBones);
    SSkbVariable speed;
    speed.name = "speed";
    f.variables = {speed};
    SSkbAnimation busy = record("busy");
    // Events sit on frames 0, 2, up to 60, which makes 31.
    for (int16_t frame = 0; frame < kFrames; frame += 2) busy.events.push_back({frame, 0, uint32_t(frame), {}});
    SSkbAnimation blend = record("blend");
    // The tween has no file of its own: it mixes run and idle by variable 0, "speed", which is set
    // to 0.4 below.
    SSkbAnimation tween;
    tween.name = "tween";
    tween.hasBlend = true;
    tween.blendKind = kBlendTweenX;
    tween.blendSources[0] = kRun;
    tween.blendSources[1] = kIdle;
    tween.blendVariable = 0;
    tween.nextAnimation = -2;
    f.animations = {record("home", -1), record("run"), record("idle"), record("arms"), blend, tween, busy};
    // Reuses idle's data under a second animation number, so that a layer can blend from kIdle to
    // a different animation.
    f.animations[kBlend].fileName = "idle.ani";
    const std::vector<uint8_t> bytes = writeSkeletonFile(f);
    CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
    SkeletonCache::packageHandlerSkl("bench.skb", &stream);
    // The data goes in under the .skb name but is looked up under .skl.
    skeleton = SkeletonCache::find("bench.skl");
    SkeletonCache::addReference(skeleton);
    model.build(skeleton);
    instance.setModel(&model);
    instance.getVariables().set(&skeleton->getVariable(0), 0.4f);
  }
  // Users go before what they use: the instance, the model, then the skeleton reference taken in
  // the constructor. Only after that can the purges drop the entries.
  ~SCharacter() {
    instance.release();
    model.release();
    SkeletonCache::removeReference(skeleton);
    SkeletonCache::purgeUnreferenced();
    CSkeletalAnimationFileCache::purgeUnreferenced();
  }
  CSkeletonCacheEntry* skeleton = nullptr;
  CBenchModel model;
  CDeformableModelInstance instance;
};

// Layers are added in order, and the last argument of playAnimation has to follow that numbering.
// Only 1, 2 and 4 give as many layers as the label says; 3 would set up two.
void BM_UpdateBones(benchmark::State& state) {
  SCharacter c;
  CDeformableModelInstance& instance = c.instance;
  const int32_t layers = int32_t(state.range(0));
  instance.playAnimation(kRun, 0.0f, 0.0f, 0);
  // Upper layers: a full arm layer, an additive layer and a blending one.
  if (layers >= 2) {
    instance.addLayer(1.0f, 1, "arms", kLayerFull);
    instance.playAnimation(kArms, 5.0f, 0.0f, 1);
  }
  if (layers >= 4) {
    instance.addLayer(2.0f, -1, "add", kLayerAdditive);
    instance.playAnimation(kIdle, 9.0f, 0.0f, 2);
    instance.addLayer(3.0f, 2, "blend", kLayerFull);
    instance.playAnimation(kIdle, 0.0f, 0.0f, 3);
    instance.playAnimation(kBlend, 0.0f, 100.0f, 3);  // keeps blending throughout
  }
  // Nothing calls advance here, so time stands still and each iteration poses the same moment.
  for (auto _ : state) {
    instance.updateBones();
    benchmark::DoNotOptimize(instance.getBones());
  }
  state.SetLabel(std::to_string(layers) + " layers");
}
BENCHMARK(BM_UpdateBones)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

void BM_UpdateBonesTweenX(benchmark::State& state) {
  SCharacter c;
  c.instance.playAnimation(kTween, 0.0f, 0.0f, 0);
  for (auto _ : state) {
    c.instance.updateBones();
    benchmark::DoNotOptimize(c.instance.getBones());
  }
}
BENCHMARK(BM_UpdateBonesTweenX)->Unit(benchmark::kMicrosecond);

// The instance is not reset between iterations, so the position in the animation carries on from
// one call to the next.
void BM_AdvanceWithEvents(benchmark::State& state) {
  SCharacter c;
  c.instance.playAnimation(kBusy, 0.0f, 0.0f, 0);
  for (auto _ : state) {
    c.instance.advance(1.0f / 30.0f);
    benchmark::DoNotOptimize(c.instance.getRootTranslation());
  }
}
BENCHMARK(BM_AdvanceWithEvents)->Unit(benchmark::kMicrosecond);

// A bone near the leaves turns, then one bone below it is read: only the
// dirty path to it is recomputed.
void BM_GetBoneMatrixPartlyDirty(benchmark::State& state) {
  SCharacter c;
  c.instance.updateBones();
  // Brings the matrices up to date before timing, so that only the rotation set in the loop makes
  // any of them dirty.
  c.instance.updateBoneMatrices();
  const int32_t turned = 3;
  // Bone 3 heads a subtree of seven, bones 3 to 9, so bone 9 is read. Its path up to the turned
  // bone is 9, 7, 3.
  const int32_t read = int32_t(c.skeleton->getBone(turned).lastDescendant);
  // A half angle of 0.1, so a turn of 0.2 radians.
  CQuaternion q(std::cos(0.1f), 0.0f, std::sin(0.1f), 0.0f);
  for (auto _ : state) {
    c.instance.setBoneRotation(turned, q);
    benchmark::DoNotOptimize(c.instance.getBoneMatrix(read));
  }
}
BENCHMARK(BM_GetBoneMatrixPartlyDirty)->Unit(benchmark::kNanosecond);

// The same turn and the same read as the partly dirty case, so the difference between the two is
// the cost of updating the whole skeleton.
void BM_GetBoneMatrixFullRecompute(benchmark::State& state) {
  SCharacter c;
  c.instance.updateBones();
  const int32_t turned = 3;
  const int32_t read = int32_t(c.skeleton->getBone(turned).lastDescendant);
  CQuaternion q(std::cos(0.1f), 0.0f, std::sin(0.1f), 0.0f);
  for (auto _ : state) {
    c.instance.setBoneRotation(turned, q);
    c.instance.updateBoneMatrices();
    benchmark::DoNotOptimize(c.instance.getBoneMatrix(read));
  }
}
BENCHMARK(BM_GetBoneMatrixFullRecompute)->Unit(benchmark::kNanosecond);

}  // namespace
