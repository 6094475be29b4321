// Recorded pose evaluation against immediate evaluation, descriptor sharing,
// workspace sizing and flushing a full buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "anim/anim_blend.h"
#include "anim/pose_commands.h"
#include "anim_test_support.h"

namespace {

// These tests check that recording pose commands into an SPoseCommandBuffer and executing them
// gives the same bytes as evaluating directly. The fixture writes a small layered skeleton and
// three random animation files to memory and passes them through the package handlers. evaluate()
// and the run lambdas then issue one sequence of calls twice, once with recording off and once
// with it on, and memcmp compares the poses. The remaining tests count commands and descriptors
// and measure the workspace that nested scopes need.
constexpr int32_t kBones = 5;

SSkbFile layeredSkeleton() {
  SSkbFile f;
  // The layout is depth-first, as the skeleton requires: a and b are mirror partners under the
  // root, and d hangs below c, so c's subtree is the run 3 to 4.
  f.bones = {makeBone("root", -1, -1, 4), makeBone("a", 0, 2, 1), makeBone("b", 0, 1, 2),
             makeBone("c", 0, -1, 4), makeBone("d", 3, -1, 4)};
  f.variables = {{"x", 0.3f, 0, 0, 0.0f, 1.0f}};
  const char* names[3] = {"one", "two", "three"};
  for (const char* name : names) {
    SSkbAnimation a;
    a.name = name;
    a.fileName = std::string(name) + ".ani";
    // With this flag the skeleton reader looks in the animation cache and does not try to open a
    // file from disk, which suits files that exist in memory alone.
    a.flags = kAnimPackaged;
    f.animations.push_back(a);
  }
  f.animations[2].flags |= kAnimMirrored;
  const int32_t kinds[4] = {kBlendTweenX, kBlendLayer2, kBlendLayer3, kBlendSweep};
  for (int32_t kind : kinds) {
    SSkbAnimation a;
    a.name = "blend" + std::to_string(kind);
    a.hasBlend = true;
    a.blendKind = kind;
    a.blendVariable = 0;
    a.blendSources[0] = 0;
    // The sweep blend gets one source and the other kinds get three. Valid sources must come
    // first, because counting them stops at the first -1.
    a.blendSources[1] = kind == kBlendSweep ? -1 : 1;
    a.blendSources[2] = kind == kBlendSweep ? -1 : 2;
    f.animations.push_back(a);
  }
  return f;
}

SAniFile randomFile(uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  std::uniform_int_distribution<int32_t> angle(-32768, 32767);
  SAniFile f;
  f.frameCount = 30;
  const char* bones[5] = {"root", "a", "b", "c", "d"};
  for (const char* bone : bones) {
    f.channels.push_back({bone, vectorTrack(0, {{0, CVector(value(random), value(random), value(random))},
                                                 {29, CVector(value(random), value(random), value(random))}})});
    f.channels.push_back({bone, angleTrack(8, {{0, {int16_t(angle(random)), int16_t(angle(random)), int16_t(angle(random))}},
                                               {29, {int16_t(angle(random)), int16_t(angle(random)), int16_t(angle(random))}}})});
  }
  f.channels.push_back({"d", vectorTrack(1, {{0, CVector(1, 2, 3)}, {29, CVector(2, 1, 0.5f)}})});
  return f;
}

// A random stack of layers: a base sample, then layers sampled into scratch
// poses and blended or added over random bone sets.
void evaluate(const CSkeleton& s, uint32_t seed, const SAnimVariables* vars, SBoneState* target) {
  // The generator is seeded from the argument, so two calls with one seed draw the same
  // animations, frames, masks and weights. Adding, removing or reordering a draw changes what
  // every seed tests, but both runs still agree.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int32_t> animation(0, s.getAnimationCount() - 1);
  std::uniform_int_distribution<int32_t> bone(-1, kBones - 1);
  // The files have frames 0 to 29, so this range also requests times before the first frame and
  // past the last.
  std::uniform_real_distribution<float> frame(-2.0f, 32.0f), weight(0.0f, 1.0f);
  SPoseSample base;
  base.animation = animation(random);
  base.frame = frame(random);
  base.output = target;
  base.variables = vars;
  s.getPoseFrame(base);
  for (int32_t layer = 0; layer < 4; ++layer) {
    CBoneSet set;
    // A draw of -1 selects all bones, while 3 selects the block 3 to 4. The set dies at the end of
    // this iteration, before the recorded commands are executed, so a command that kept just its
    // address would read a dead object.
    set.init(&s, bone(random));
    SBoneState* pose = beginScratchPose(kBones);
    SPoseSample sample;
    sample.animation = animation(random);
    sample.frame = frame(random);
    sample.mirror = uint8_t(random() & 1);
    sample.boneSet = &set;
    sample.output = pose;
    sample.variables = vars;
    s.getPoseFrame(sample);
    if ((random() & 1) != 0) {
      blendPoses(target, pose, weight(random), &set);
    } else {
      applyAdditive(target, target, pose, weight(random), &set);
    }
    endScratchPose(pose, kBones);
  }
}

bool recordedMatchesImmediate(const CSkeleton& s, uint32_t seed) {
  SAnimVariables vars;
  // The variable steps through sevenths of the seed: seed 7 gives 0, seed 8 gives 1/6 and seed 13
  // gives 1, so both ends of the range are covered.
  vars.set(&s.getVariable(0), float(seed % 7) / 6.0f);
  SBoneState immediate[kBones], recorded[kBones];
  for (int32_t i = 0; i < kBones; ++i) immediate[i].setRest();
  // Both poses start from identical bytes, so bones or padding that no call writes cannot make the
  // comparison fail.
  std::memcpy(recorded, immediate, sizeof(recorded));
  evaluate(s, seed, &vars, immediate);

  SPoseCommandBuffer buffer;
  buffer.boneCount = kBones;
  buffer.target = recorded;
  buffer.allBones = s.getAllBones();
  buffer.reset();
  setPoseCommandBuffer(&buffer);
  setPoseRecording(true);
  evaluate(s, seed, &vars, recorded);
  setPoseRecording(false);
  executePoseCommands(&buffer);
  setPoseCommandBuffer(nullptr);
  // The comparison is of bytes, so even 0.0 against -0.0 counts as a difference.
  return std::memcmp(immediate, recorded, sizeof(recorded)) == 0;
}

class PoseCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> bytes = writeSkeletonFile(layeredSkeleton());
    CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
    SkeletonCache::packageHandlerSkl("layers.skl", &stream);
    m_skeleton = SkeletonCache::find("layers.skl");
    SkeletonCache::addReference(m_skeleton);
    const char* names[3] = {"one.ani", "two.ani", "three.ani"};
    for (uint32_t i = 0; i < 3; ++i) {
      const std::vector<uint8_t> ani = writeAnimationFile(randomFile(100 + i));
      CInStreamMemory aniStream(ani.data(), int32_t(ani.size()));
      CSkeletalAnimationFileCache::packageHandlerAni(names[i], &aniStream);
    }
  }
  // Google Test calls this before the fixture's members are destroyed, so the reference is dropped
  // while m_caches still exists.
  void TearDown() override { SkeletonCache::removeReference(m_skeleton); }

  CAnimCacheGuard m_caches;
  CSkeletonCacheEntry* m_skeleton = nullptr;
};

}  // namespace

TEST_F(PoseCommands, RecordedEqualsImmediateBitForBit) {
  for (uint32_t seed = 1; seed <= 200; ++seed)
    EXPECT_TRUE(recordedMatchesImmediate(*m_skeleton, seed)) << seed;
}

TEST_F(PoseCommands, TwoThreadsRecordAtOnce) {
  bool ok[2] = {true, true};
  auto run = [&](int32_t t) {
    // Thread 0 uses the even seeds 2 to 400 and thread 1 the odd seeds 3 to 401, so they evaluate
    // different stacks. Each writes its own flag, which is read after the joins.
    for (uint32_t seed = 1; seed <= 200; ++seed)
      if (!recordedMatchesImmediate(*m_skeleton, seed * 2 + uint32_t(t))) ok[t] = false;
  };
  std::thread a(run, 0), b(run, 1);
  a.join();
  b.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
}

TEST_F(PoseCommands, IdenticalSamplesShareADescriptor) {
  SPoseCommandBuffer buffer;
  buffer.reset();
  SBoneState out1[kBones], out2[kBones];
  setPoseCommandBuffer(&buffer);
  setPoseRecording(true);
  m_skeleton->samplePose(m_skeleton->getAnimation(0), 3.0f, false, nullptr, out1);
  m_skeleton->samplePose(m_skeleton->getAnimation(0), 3.0f, false, &m_skeleton->getAllBones(), out2);
  // A null set and the all-bones set mean the same request, so the first two calls share a
  // descriptor; mirroring makes this one differ. It also overwrites out2, which is why the poses
  // must differ at the end.
  m_skeleton->samplePose(m_skeleton->getAnimation(0), 3.0f, true, nullptr, out2);
  setPoseRecording(false);
  EXPECT_EQ(buffer.commandCount, 3);
  EXPECT_EQ(buffer.descriptorCount, 2);
  executePoseCommands(&buffer);
  setPoseCommandBuffer(nullptr);
  EXPECT_EQ(std::memcmp(out1, out2, sizeof(out1)) == 0, false);
}

TEST_F(PoseCommands, NestedScopesSizeTheWorkspace) {
  SPoseCommandBuffer buffer;
  buffer.reset();
  setPoseCommandBuffer(&buffer);
  setPoseRecording(true);
  EXPECT_EQ(getPoseWorkspaceSize(&buffer), 0);
  // The workspace follows the deepest nesting, not the sum: the two inner scopes follow one
  // another and can use the same space, so the peak is 400 + 400 = 800 rather than 1200.
  beginPoseScope(400);
  beginPoseScope(400);
  endPoseScope(400);
  beginPoseScope(400);
  endPoseScope(400);
  endPoseScope(400);
  setPoseRecording(false);
  EXPECT_EQ(getPoseWorkspaceSize(&buffer), 800);
  executePoseCommands(&buffer);
  setPoseCommandBuffer(nullptr);
}

// More commands and descriptors than the buffer holds: it executes what it
// has, resets and records on; the result still equals immediate sampling.
TEST_F(PoseCommands, FullBufferFlushesAndRecordsOn) {
  SBoneState immediate[kBones], recorded[kBones];
  SPoseCommandBuffer buffer;
  buffer.reset();
  for (int32_t i = 0; i < kBones; ++i) immediate[i].setRest();
  std::memcpy(recorded, immediate, sizeof(recorded));
  auto run = [&](SBoneState* target) {
    // One scratch scope spans the whole loop. A flush may fall between a sample and the blend that
    // reads it, so the scratch contents have to survive the flush.
    SBoneState* scratch = beginScratchPose(kBones);
    for (int32_t i = 0; i < 400; ++i) {
      // Frames run from 0 to 29.67 in thirds and the mirror flag flips every four steps, which
      // gives 180 distinct requests among the 400 samples.
      m_skeleton->samplePose(m_skeleton->getAnimation(i % 3), float(i % 90) / 3.0f, (i & 4) != 0,
                             nullptr, scratch);
      blendPoses(target, scratch, 0.25f, &m_skeleton->getAllBones());
    }
    endScratchPose(scratch, kBones);
  };
  run(immediate);
  setPoseCommandBuffer(&buffer);
  setPoseRecording(true);
  run(recorded);
  setPoseRecording(false);
  executePoseCommands(&buffer);
  setPoseCommandBuffer(nullptr);
  EXPECT_EQ(std::memcmp(immediate, recorded, sizeof(recorded)), 0);
}
