// Pose sampling of records, mirroring, bone sets and blended animations.

#include <gtest/gtest.h>

#include <cmath>

#include "anim/anim_blend.h"
#include "anim_test_support.h"
#include "base/math/math_test_util.h"

namespace {

// Checks pose sampling end to end and the blend math on its own. The sampling tests describe a
// small skeleton and its records in memory, turn them into file bytes, feed those to the package
// handlers and read back what getPoseFrame writes into a local array; the math tests work on
// hand-built values. The cache guard has to exist before anything is loaded, and the reference
// loadCached takes must be given back before the test ends. kH is both sine and cosine of 45
// degrees, so it fills the quaternion of a quarter turn.
const float kH = std::sqrt(0.5f);

// Three bones: root, L (mirror R, orientation flipping X) and R.
SSkbFile mirrorSkeleton() {
  SSkbFile f;
  f.bones = {makeBone("root", -1, -1, 2), makeBone("L", 0, 2, 1), makeBone("R", 0, 1, 2)};
  // Only R gets a flipped X axis, so a rotation read through R's orientation differs in sign from
  // one read through L's. The mirroring test depends on that to see whose orientation was applied.
  f.bones[2].orientation[0][0] = -1.0f;
  // The range 0 to 4 sets the normalized values used below: 1 gives 0.25, 2 gives 0.5 and 4 gives
  // 1.
  f.variables = {{"speed", 0.0f, 0, 0, 0.0f, 4.0f}};
  return f;
}

// The frame count given here holds only until a file binds and replaces it with its own. Deliver
// the file as the record name plus ".ani", or the record will not find it.
SSkbAnimation plainRecord(const char* name, int32_t frames, uint32_t flags = 0) {
  SSkbAnimation a;
  a.name = name;
  a.frameCount = frames;
  a.flags = flags | kAnimPackaged;  // bound by hand through the cache
  a.fileName = std::string(name) + ".ani";
  return a;
}

// Sources are indices into the skeleton's animation list, so reordering that list changes what a
// blend reads. Variable 0 is "speed" from mirrorSkeleton.
SSkbAnimation blendRecord(const char* name, int32_t kind, std::initializer_list<int32_t> sources) {
  SSkbAnimation a;
  a.name = name;
  a.hasBlend = true;
  a.blendKind = kind;
  a.blendVariable = 0;
  int32_t i = 0;
  for (int32_t s : sources) a.blendSources[i++] = s;
  return a;
}

// Delivers an ".ani" to the cache as a package chunk does, so the packaged
// records of loaded skeletons bind it.
void deliver(const char* name, const SAniFile& f) {
  const std::vector<uint8_t> bytes = writeAnimationFile(f);
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  CSkeletalAnimationFileCache::packageHandlerAni(name, &stream);
}

// The package handler leaves a new skeleton at zero references. The one taken here carries it
// through a purge, and the caller's removeReference brings the count back to zero and deletes it.
// Pass a name ending in ".skl", since find compares it unchanged.
CSkeletonCacheEntry* loadCached(const SSkbFile& f, const char* name) {
  const std::vector<uint8_t> bytes = writeSkeletonFile(f);
  CInStreamMemory stream(bytes.data(), int32_t(bytes.size()));
  SkeletonCache::packageHandlerSkl(name, &stream);
  CSkeletonCacheEntry* s = SkeletonCache::find(name);
  SkeletonCache::addReference(s);
  return s;
}

// Puts one key on the first frame and one on the last, so frames must be at least 2. With 11
// frames and x going from 0 to 10, the root's x equals the frame number, which shows directly
// which frame was sampled.
SAniFile moveFile(int32_t frames, CVector from, CVector to) {
  SAniFile f;
  f.frameCount = frames;
  f.channels = {{"root", vectorTrack(0, {{0, from}, {frames - 1, to}})}};
  return f;
}

void sample(const CSkeleton& s, int32_t animation, float frame, SBoneState* out,
            const SAnimVariables* variables = nullptr, bool mirror = false,
            const CBoneSet* set = nullptr) {
  SPoseSample request;
  request.animation = animation;
  request.frame = frame;
  request.mirror = mirror ? 1 : 0;
  request.output = out;
  request.variables = variables;
  request.boneSet = set;
  s.getPoseFrame(request);
}

}  // namespace

TEST(PoseSample, PackagedRecordBindsWhenItsFileArrives) {
  CAnimCacheGuard caches;
  SSkbFile f = mirrorSkeleton();
  f.animations = {plainRecord("walk", 99)};
  CSkeletonCacheEntry* s = loadCached(f, "hero.skl");
  EXPECT_EQ(s->getAnimation(0).file, nullptr);
  EXPECT_EQ(s->getAnimation(0).frameCount, 99);
  deliver("walk.ani", moveFile(11, CVector(0, 0, 0), CVector(10, 0, 0)));
  EXPECT_NE(s->getAnimation(0).file, nullptr);
  EXPECT_EQ(s->getAnimation(0).frameCount, 11);
  // The handler takes no reference itself, so the one counted here belongs to the record that
  // bound the file.
  EXPECT_EQ(s->getAnimation(0).file->referenceCount, 1);
  SBoneState pose[3];
  sample(*s, 0, 4.0f, pose);
  EXPECT_TRUE(vectorEq(pose[0].translation, CVector(4, 0, 0)));
  sample(*s, 0, 50.0f, pose);  // clamped to the last frame
  EXPECT_TRUE(vectorEq(pose[0].translation, CVector(10, 0, 0)));
  SkeletonCache::removeReference(s);
}

TEST(PoseSample, MirroredReadsPartnerChannelsAndOrientation) {
  CAnimCacheGuard caches;
  SSkbFile f = mirrorSkeleton();
  // Both records name wave.ani, so a single delivery binds the two of them.
  f.animations = {plainRecord("wave", 2), plainRecord("waveR", 2, kAnimReversed)};
  f.animations[1].fileName = "wave.ani";
  CSkeletonCacheEntry* s = loadCached(f, "m.skl");
  SAniFile a;
  a.frameCount = 2;
  a.channels = {{"R", vectorTrack(0, {{0, CVector(1, 2, 3)}, {1, CVector(3, 2, 3)}})},
                {"R", angleTrack(3, {{0, {kAngle90}}})},
                {"L", vectorTrack(0, {{0, CVector(7, 7, 7)}})}};
  deliver("wave.ani", a);

  SBoneState plain[3], mirrored[3];
  sample(*s, 0, 0.0f, plain);
  sample(*s, 0, 0.0f, mirrored, nullptr, true);
  // Plain: R keeps its own channels, rotation vector part through R's
  // orientation (X flipped).
  EXPECT_TRUE(vectorEq(plain[2].translation, CVector(1, 2, 3)));
  // A quarter turn about X is (kH, kH, 0, 0); R's flipped axis turns the second component into
  // -kH.
  EXPECT_TRUE(quaternionNear(plain[2].rotation, CQuaternion(kH, -kH, 0, 0), 1e-6f));
  EXPECT_TRUE(vectorEq(plain[1].translation, CVector(7, 7, 7)));
  // Mirrored: L reads R's tracks and R's orientation, then w, x and the
  // translation's x change sign; R reads L's.
  EXPECT_TRUE(vectorEq(mirrored[1].translation, CVector(-1, 2, 3)));
  EXPECT_TRUE(quaternionNear(mirrored[1].rotation, CQuaternion(-kH, kH, 0, 0), 1e-6f));
  EXPECT_TRUE(vectorEq(mirrored[2].translation, CVector(-7, 7, 7)));
  // L has a translation track but no angle track, so mirrored R gets the unrotated quaternion with
  // only w negated.
  EXPECT_TRUE(quaternionNear(mirrored[2].rotation, CQuaternion(-1, 0, 0, 0), 0.0f));
  // The root has no channel: rest pose, mirrored w negated.
  EXPECT_TRUE(quaternionNear(mirrored[0].rotation, CQuaternion(-1, 0, 0, 0), 0.0f));

  // The reversed record at 0 reads the last frame.
  SBoneState reversed[3];
  sample(*s, 1, 0.0f, reversed);
  EXPECT_TRUE(vectorEq(reversed[2].translation, CVector(3, 2, 3)));
  SkeletonCache::removeReference(s);
}

TEST(PoseSample, BoneSetTouchesOnlyItsBones) {
  CAnimCacheGuard caches;
  SSkbFile f = mirrorSkeleton();
  f.animations = {plainRecord("move", 11), plainRecord("unbound", 5)};
  CSkeletonCacheEntry* s = loadCached(f, "b.skl");
  deliver("move.ani", moveFile(11, CVector(0, 0, 0), CVector(10, 0, 0)));
  CBoneSet one;
  one.init(s, 2);
  // Record 1 never receives a file, so the loop checks the restriction both for sampled channels
  // and for a record that falls back to the rest pose.
  for (int32_t animation : {0, 1}) {
    SBoneState pose[3];
    // 99 marks bones nobody wrote. The file has no channel for R, so a zero there shows that the
    // rest pose replaced the marker.
    for (SBoneState& p : pose) p.translation.set(99, 99, 99);
    sample(*s, animation, 3.0f, pose, nullptr, false, &one);
    EXPECT_EQ(pose[0].translation.x, 99.0f);
    EXPECT_EQ(pose[1].translation.x, 99.0f);
    EXPECT_TRUE(vectorEq(pose[2].translation, CVector(0, 0, 0)));
  }
  SkeletonCache::removeReference(s);
}

TEST(PoseSampleDeathTest, BogusAnimationIsFatal) {
  CAnimCacheGuard caches;
  CSkeleton s;
  String error;
  ASSERT_TRUE(loadSkeletonBytes(s, writeSkeletonFile(mirrorSkeleton()), error, "m.skb"));
  SBoneState pose[3];
  // The skeleton has no animations, so index 0 is already out of range. It is loaded as "m.skb",
  // but the message carries the ".skl" name.
  EXPECT_DEATH(sample(s, 0, 0.0f, pose), "CSkeleton::getPoseFrame - bogus animation 0 requested from skeleton 'm.skl'");
}

TEST(AnimBlend, PickTween) {
  struct SCase {
    std::initializer_list<int32_t> sources;
    float x;
    bool ok;
    int32_t a, b;
    float u;
  };
  // With n sources, x is clamped to 0..1 and spread over n - 1 spans. For three sources, 0.75 x 2
  // = 1.5 lands halfway in the second pair; 0.5 x 2 = 1 falls on the border and stays in the first
  // pair with u = 1. A single source has no pair, so the call returns false.
  const SCase cases[] = {
      {{4, 5, 6}, 0.5f, true, 4, 5, 1.0f},  {{4, 5}, 0.25f, true, 4, 5, 0.25f},
      {{4, 5, 6}, 0.75f, true, 5, 6, 0.5f}, {{4, 5, 6}, -1.0f, true, 4, 5, 0.0f},
      {{4, 5, 6}, 2.0f, true, 5, 6, 1.0f},  {{4}, 0.5f, false, 0, 0, 0.0f},
  };
  for (const SCase& c : cases) {
    SAnimBlend blend;
    int32_t i = 0;
    for (int32_t s : c.sources) blend.sources[i++] = s;
    int32_t a = 0, b = 0;
    float u = 0.0f;
    EXPECT_EQ(blend.pickTween(c.x, a, b, u), c.ok) << c.x;
    if (!c.ok) continue;
    EXPECT_EQ(a, c.a) << c.x;
    EXPECT_EQ(b, c.b) << c.x;
    EXPECT_FLOAT_EQ(u, c.u) << c.x;
  }
}

TEST(AnimBlend, TweenXLayersAndSweep) {
  CAnimCacheGuard caches;
  SSkbFile f = mirrorSkeleton();
  // Positions matter: slow is 0, fast 1, pose 2, tween 3, tween3 4, layer 5, sweep 6 and layer3 7.
  // Both the blend sources and the sample calls use these numbers.
  f.animations = {plainRecord("slow", 11), plainRecord("fast", 21), plainRecord("pose", 1),
                  blendRecord("tween", kBlendTweenX, {0, 1}), blendRecord("tween3", kBlendTweenX, {0, 1, 2}),
                  blendRecord("layer", kBlendLayer2, {0, 2}), blendRecord("sweep", kBlendSweep, {1}),
                  blendRecord("layer3", kBlendLayer3, {0, 2, 1})};
  f.animations[0].frameRate = 20.0f;
  f.animations[1].frameRate = 40.0f;
  CSkeletonCacheEntry* s = loadCached(f, "t.skl");
  deliver("slow.ani", moveFile(11, CVector(0, 0, 0), CVector(10, 0, 0)));
  deliver("fast.ani", moveFile(21, CVector(0, 0, 0), CVector(0, 20, 0)));
  SAniFile still;
  still.frameCount = 1;
  still.channels = {{"root", vectorTrack(0, {{0, CVector(0, 0, 5)}})},
                    {"root", angleTrack(4, {{0, {kAngle90}}})}};
  deliver("pose.ani", still);
  SAnimVariables vars;
  const SAnimVariableDef* speed = &s->getVariable(0);

  // x = 0.25 (1 of 0..4): slow at frame 4 is (4, 0, 0); fast at 4 / 10 x 20
  // = 8 is (0, 8, 0); blended by 0.25.
  vars.set(speed, 1.0f);
  SBoneState pose[3];
  sample(*s, 3, 4.0f, pose, &vars);
  // 0.75 x (4, 0, 0) + 0.25 x (0, 8, 0) = (3, 2, 0).
  EXPECT_TRUE(vectorNear(pose[0].translation, CVector(3, 2, 0), 1e-5f));
  // Rate: m = 20 + 0.25 x 20 = 25, L = 20 / 10 = 2, m + u (m / L - m) = 21.875.
  EXPECT_FLOAT_EQ(s->getAnimation(3).getFrameRate(&vars, *s), 21.875f);

  // Three sources at x = 0.5: source 1 alone, at the scaled frame.
  vars.set(speed, 2.0f);
  sample(*s, 4, 4.0f, pose, &vars);
  EXPECT_TRUE(vectorEq(pose[0].translation, CVector(0, 8, 0)));

  // No variable set: source 0 alone.
  sample(*s, 3, 4.0f, pose);
  EXPECT_TRUE(vectorEq(pose[0].translation, CVector(4, 0, 0)));

  // Layer2: slow at t plus (pose - slow) at frame 0.
  sample(*s, 5, 6.0f, pose, &vars);
  EXPECT_TRUE(vectorNear(pose[0].translation, CVector(6, 0, 5), 1e-5f));
  EXPECT_TRUE(rotationNear(pose[0].rotation, CQuaternion(kH, 0, 0, kH), 1e-6f));
  // Layer3 on base "fast": fast(6) + (pose - slow)(0).
  sample(*s, 7, 6.0f, pose, &vars);
  // The third source is the base, and its frame is not rescaled: fast at frame 6 is (0, 6, 0), and
  // the difference of the first two adds 5 on z.
  EXPECT_TRUE(vectorNear(pose[0].translation, CVector(0, 6, 5), 1e-5f));

  // Sweep at the variable's maximum: the last frame of its source.
  vars.set(speed, 4.0f);
  // The frame argument is 0 on purpose: a sweep takes its position from the variable, here 1 x 20
  // = frame 20.
  sample(*s, 6, 0.0f, pose, &vars);
  EXPECT_TRUE(vectorEq(pose[0].translation, CVector(0, 20, 0)));
  EXPECT_EQ(s->getAnimation(6).getFrameRate(&vars, *s), 40.0f);
  SkeletonCache::removeReference(s);
}

TEST(AnimBlend, DifferenceThenAdditiveRestoresThePose) {
  SBoneState a[1], b[1], delta[1], out[1];
  a[0].rotation = CQuaternion(std::cos(0.3f), std::sin(0.3f), 0, 0);
  a[0].scale.set(2, 3, 4);
  a[0].translation.set(1, 2, 3);
  b[0].rotation = CQuaternion(std::cos(0.7f), 0, std::sin(0.7f), 0);
  b[0].scale.set(1, 6, 2);
  b[0].translation.set(-4, 0, 8);
  CBoneSet set;
  set.blockCount = 1;
  set.blocks[0] = {0, 0};
  // The translation change is (-5, -2, 5) and the scale change (0.5, 2, 0.5). Adding and
  // multiplying them back onto a gives b again, for example 3 x 2 = 6 for the y scale.
  poseDifference(delta, a, b, &set);
  applyAdditive(out, a, delta, 1.0f, &set);
  EXPECT_TRUE(vectorNear(out[0].translation, b[0].translation, 1e-5f));
  EXPECT_TRUE(vectorNear(out[0].scale, b[0].scale, 1e-5f));
  EXPECT_TRUE(rotationNear(out[0].rotation, b[0].rotation, 1e-5f));

  // Half weight: half the translation, the square root of the scale change
  // (a component of exactly 1 leaves a alone), half the turn.
  SBoneState d[1];
  d[0].translation.set(2, 4, 6);
  d[0].scale.set(4, 1, 9);
  d[0].rotation = CQuaternion(0, 0, 0, 1);  // half turn about Z
  SBoneState base[1];
  base[0].setRest();
  base[0].scale.set(1, 5, 1);
  // Scale changes are raised to the weight: 4 becomes 2, 9 becomes 3, and 1 keeps the base's 5.
  applyAdditive(out, base, d, 0.5f, &set);
  EXPECT_TRUE(vectorNear(out[0].translation, CVector(1, 2, 3), 1e-6f));
  EXPECT_TRUE(vectorNear(out[0].scale, CVector(2, 5, 3), 1e-5f));
  EXPECT_TRUE(rotationNear(out[0].rotation, CQuaternion(kH, 0, 0, kH), 1e-5f));
}

TEST(AnimBlend, EndFrameAndSingleFrameSpans) {
  struct SCase {
    int32_t frames;
    float exit, rate;
    uint32_t flags;
    float end;
  };
  // The first two rows differ only in kAnimFullLength, which brings back the last frame, 30, where
  // the exit time would end at 15. An exit time of zero also ends on the last frame, 11 - 1 = 10.
  const SCase cases[] = {{31, 0.5f, 30.0f, 0, 15.0f}, {31, 0.5f, 30.0f, kAnimFullLength, 30.0f},
                         {11, 0.0f, 20.0f, 0, 10.0f}};
  for (const SCase& c : cases) {
    SAnimation a;
    a.frameCount = c.frames;
    a.exitTime = c.exit;
    a.frameRate = c.rate;
    a.flags = c.flags;
    EXPECT_FLOAT_EQ(a.getEndFrame(), c.end);
  }

  // A TweenX between one-frame records: no inf or NaN in rate or pose.
  CAnimCacheGuard caches;
  SSkbFile f = mirrorSkeleton();
  // One frame means a span of zero, so the length ratio used for the tween's time scaling would be
  // 0 / 0 without special handling.
  f.animations = {plainRecord("p", 1), plainRecord("q", 1), blendRecord("t", kBlendTweenX, {0, 1})};
  CSkeletonCacheEntry* s = loadCached(f, "one.skl");
  SAnimVariables vars;
  vars.set(&s->getVariable(0), 2.0f);
  EXPECT_TRUE(std::isfinite(s->getAnimation(2).getFrameRate(&vars, *s)));
  SBoneState pose[3];
  sample(*s, 2, 5.0f, pose, &vars);
  EXPECT_TRUE(std::isfinite(pose[0].translation.x));
  SkeletonCache::removeReference(s);
}
