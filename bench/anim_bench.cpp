// Animation speeds: key decoding per key type, 60-bone poses per second
// (plain, TweenX, Layer2; immediate and recorded; with model transforms) and
// ".ani" loading from memory and from an archive.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/anim_blend.h"
#include "anim/anim_cache.h"
#include "anim/pose_commands.h"
#include "anim_writer.h"
#include "base/core/engine_string.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/pod_archive.h"
#include "base/io/pod_test_writer.h"

namespace {

constexpr int32_t kBones = 60;
constexpr int32_t kFrames = 120;

// Builds a track of count keys at times 0, 4, 8 and so on, choosing the encoder by type: 0 and 1
// are vectors, 2 to 4 hold one angle, 5 to 7 two, 8 three, 9 a full quaternion, and anything above
// a compressed one. With the 30 keys used here the last key is at 116.
SAniTrack keyTrack(uint32_t type, int32_t count) {
  SAniTrack t;
  t.type = type;
  t.count = uint32_t(count);
  SByteWriter w;
  for (int32_t i = 0; i < count; ++i) {
    const float a = float(i) * 0.05f;
    if (type <= 1) {
      encodeVectorKey(w, i * 4, a, -a, 2 * a);
    } else if (type <= 8) {
      const int32_t n = type <= 4 ? 1 : type <= 7 ? 2 : 3;
      encodeAngleKey(w, i * 4, std::vector<int16_t>(size_t(n), int16_t(i * 300)));
    } else {
      // The cosine and sine of the same angle keep the quaternion at unit length for every key.
      const SQuat q = {std::cos(a), std::sin(a), 0.0f, 0.0f};
      if (type == 9) {
        encodeQuatKey(w, i * 4, q);
      } else {
        encodeCompressedKey(w, i * 4, q);
      }
    }
  }
  t.keys = w.bytes;
  return t;
}

// Gives each bone two channels under the same name, one of type 0 vector keys and one of the
// requested rotation type. That makes 120 channels of 30 keys, 3600 keys in all.
SAniFile bigFile(uint32_t rotationType) {
  SAniFile f;
  f.frameCount = kFrames;
  for (int32_t b = 0; b < kBones; ++b) {
    const std::string name = "bone" + std::to_string(b);
    f.channels.push_back({name, keyTrack(0, kFrames / 4)});
    f.channels.push_back({name, keyTrack(rotationType, kFrames / 4)});
  }
  return f;
}

// Skeleton and animations shared by the pose runs, written to bytes and read back through the
// package handlers. The order in which animations are appended matters, because the benchmark
// picks them by index: 0 walk, 1 run, 2 TweenX, 3 Layer2.
struct SBenchWorld {
  SBenchWorld() {
    CSkeletalAnimationFileCache::setActive(true);
    SkeletonCache::setActive(true);
    SSkbFile f;
    for (int32_t b = 0; b < kBones; ++b) {
      SSkbBone bone;
      bone.name = "bone" + std::to_string(b);
      // The bones form one chain: bone 0 gets parent -1 and bone 59 gets parent 58. Every bone
      // therefore has bone 59 as its last descendant.
      bone.parent = b - 1;
      bone.lastDescendant = kBones - 1;
      f.bones.push_back(bone);
    }
    f.variables = {{"x", 0.4f, 0, 0, 0.0f, 1.0f}};
    for (const char* name : {"walk", "run"}) {
      SSkbAnimation a;
      a.name = name;
      a.fileName = std::string(name) + ".ani";
      a.flags = kAnimPackaged;
      f.animations.push_back(a);
    }
    // Both entries carry the name "blend", so only their index tells them apart. Their sources 0
    // and 1 are the walk and run entries added above.
    for (int32_t kind : {kBlendTweenX, kBlendLayer2}) {
      SSkbAnimation a;
      a.name = "blend";
      a.hasBlend = true;
      a.blendKind = kind;
      a.blendVariable = 0;
      a.blendSources[0] = 0;
      a.blendSources[1] = 1;
      f.animations.push_back(a);
    }
    const std::vector<uint8_t> skb = writeSkeletonFile(f);
    CInStreamMemory s(skb.data(), int32_t(skb.size()));
    SkeletonCache::packageHandlerSkl("bench.skl", &s);
    skeleton = SkeletonCache::find("bench.skl");
    for (const char* name : {"walk.ani", "run.ani"}) {
      // The walk gets three-angle rotation keys and the run compressed quaternions, so a blend of
      // the two decodes both kinds.
      const std::vector<uint8_t> ani = writeAnimationFile(bigFile(name[0] == 'w' ? 8 : 10));
      CInStreamMemory a(ani.data(), int32_t(ani.size()));
      CSkeletalAnimationFileCache::packageHandlerAni(name, &a);
    }
    vars.set(&skeleton->getVariable(0), 0.4f);
  }
  CSkeletonCacheEntry* skeleton;
  SAnimVariables vars;
};

// Built on the first call and kept until exit, so the caches are filled once. Callers fetch it
// before their timing loop to keep the set-up out of the figures.
SBenchWorld& world() {
  static SBenchWorld w;
  return w;
}

void BM_KeyDecode(benchmark::State& state) {
  const uint32_t type = uint32_t(state.range(0));
  SAniFile f;
  f.frameCount = kFrames;
  f.channels = {{"b", keyTrack(type, kFrames / 4)}};
  const std::vector<uint8_t> bytes = writeAnimationFile(f);
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  CSkeletalAnimationFile file;
  String error;
  file.loadStream(&stream, error);
  // The track is a reference into file, which has to stay alive and must not be reloaded while the
  // loop samples it.
  const SAnimTrack& track = file.getChannels()[0].track;
  float t = 0.5f;
  for (auto _ : state) {
    if (type <= 1) {
      CVector v;
      sampleVectorTrack(track, t, v);
      benchmark::DoNotOptimize(v);
    } else {
      CQuaternion q;
      sampleRotationTrack(track, t, q);
      benchmark::DoNotOptimize(q);
    }
    t += 0.37f;
    // Subtracting the range instead of resetting to zero keeps the fraction, so later passes
    // sample other positions between keys. For example 118.9 steps to 119.27 and wraps to 0.27.
    if (t > kFrames - 1) t -= kFrames - 1;
  }
}
BENCHMARK(BM_KeyDecode)->DenseRange(0, 10);

// range(0): animation (0 plain, 2 TweenX, 3 Layer2; -1 two plain samples
// blended half and half); range(1): recorded.
void BM_Pose60(benchmark::State& state) {
  SBenchWorld& w = world();
  const int32_t animation = int32_t(state.range(0));
  const bool recorded = state.range(1) != 0;
  SBoneState pose[kBones];
  SBoneState second[kBones];
  CXform matrices[kBones];
  SPoseCommandBuffer buffer;
  float t = 0.0f;
  for (auto _ : state) {
    SPoseSample sample;
    sample.animation = animation < 0 ? 0 : animation;
    sample.frame = t;
    sample.output = pose;
    sample.variables = &w.vars;
    // The copy keeps the frame and variables but writes to its own array, since the half-and-half
    // blend needs both poses at once. It is evaluated only when the argument is -1.
    SPoseSample other = sample;
    other.animation = 1;
    other.output = second;
    if (recorded) {
      buffer.reset();
      setPoseCommandBuffer(&buffer);
      setPoseRecording(true);
    }
    w.skeleton->getPoseFrame(sample);
    if (animation < 0) {
      w.skeleton->getPoseFrame(other);
      blendPoses(pose, second, 0.5f, &w.skeleton->getAllBones());
    }
    // Recording ends before the commands are executed, and they must run before
    // computeModelTransforms, which reads the finished pose. The buffer is then detached because
    // it is local to this function.
    if (recorded) {
      setPoseRecording(false);
      executePoseCommands(&buffer);
      setPoseCommandBuffer(nullptr);
    }
    w.skeleton->computeModelTransforms(pose, matrices);
    benchmark::DoNotOptimize(matrices);
    t += 0.7f;
    if (t > kFrames - 1) t -= kFrames - 1;
  }
  // One item is one final pose, so the -1 case counts its two samples and the blend as one.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Pose60)->ArgsProduct({{0, -1, 2, 3}, {0, 1}});

void BM_AniLoadMemory(benchmark::State& state) {
  const std::vector<uint8_t> bytes = writeAnimationFile(bigFile(10));
  CSkeletalAnimationFile file;
  String error;
  for (auto _ : state) {
    // A new stream for each pass starts reading at the first byte again, while the same file
    // object is loaded over and over.
    CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
    benchmark::DoNotOptimize(file.loadStream(&stream, error));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_AniLoadMemory);

// The same file as an entry of a mounted archive, opened by name through the
// file layer each time.
void BM_AniLoadArchive(benchmark::State& state) {
  const std::vector<uint8_t> bytes = writeAnimationFile(bigFile(10));
  // A writable array, because mkdtemp replaces the X characters in place and the result is used as
  // the folder path below.
  char pattern[] = "/tmp/anibench.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string archive = std::string(pattern) + "/ANIM.POD";
  CPodTestWriter writer(4);
  writer.addFile("animations\\run.ani", bytes);
  CPod pods;
  String error;
  if (!writer.writeFile(archive) || !pods.mount(archive.c_str(), &error)) {
    state.SkipWithError("archive not mounted");
    return;
  }
  // The global archive pointer is borrowed for the run. It has to be put back before pods goes out
  // of scope, or it would dangle.
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  CSkeletalAnimationFile file;
  for (auto _ : state) {
    CInStreamFile stream;
    if (!stream.openInFolder("animations", "run.ani", true)) {
      // Leaves by break, not return, so the hook, the global pointer and the temporary folder are
      // still cleaned up below.
      state.SkipWithError("entry not found");
      break;
    }
    benchmark::DoNotOptimize(file.loadStream(&stream, error));
    stream.close();
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
  pods.dismountAll();
  std::filesystem::remove_all(pattern);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_AniLoadArchive);

}  // namespace
