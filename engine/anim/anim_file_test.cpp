// The ".ani" reader, key decoding for every key type, the track sampler's
// edge cases, root motion and the pose sampler.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "anim_test_support.h"
#include "base/core/string_utils.h"
#include "base/math/math_test_util.h"

namespace {

// Cosine and sine of 45 degrees: a quaternion holds half the turn's angle, so a 90-degree turn
// about an axis is kH in w and kH on that axis.
const float kH = std::sqrt(0.5f);
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// One channel of the given track, keys at frames 0 and 10.
CSkeletalAnimationFile* loadOneTrack(CSkeletalAnimationFile& file, const SAniTrack& track) {
  SAniFile f;
  f.frameCount = 11;
  f.channels = {{"bone", track}};
  String error;
  // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function returning a
  // pointer can't do.
  EXPECT_TRUE(loadAnimationBytes(file, writeAnimationFile(f), error)) << error.c_str();
  return &file;
}

// Takes a unit axis and the full angle, and puts w first: (0, 0, 1) with 90 degrees gives (0.7071,
// 0, 0, 0.7071).
CQuaternion axisQuat(float x, float y, float z, float degrees) {
  const float s = std::sin(degrees * kDegrees * 0.5f);
  return CQuaternion(std::cos(degrees * kDegrees * 0.5f), x * s, y * s, z * s);
}

}  // namespace

// Each angle key type with angles of 90 degrees at frame 10 (0 at frame 0):
// on the keys and half-way, against products worked out by hand.
TEST(AnimKeys, AngleTypesOnAndBetweenKeys) {
  const float c45 = std::cos(22.5f * kDegrees), s45 = std::sin(22.5f * kDegrees);
  struct SCase {
    uint32_t type;
    int32_t angles;
    CQuaternion atEnd;   // all angles 90 degrees
    CQuaternion atHalf;  // all angles 45 degrees
  };
  const SCase cases[] = {
      {2, 1, CQuaternion(kH, 0, kH, 0), CQuaternion(c45, 0, s45, 0)},
      {3, 1, CQuaternion(kH, kH, 0, 0), CQuaternion(c45, s45, 0, 0)},
      {4, 1, CQuaternion(kH, 0, 0, kH), CQuaternion(c45, 0, 0, s45)},
      // qY (x) qX: w = c^2, v = c s (1, 1, 0) + (0, s, 0) x (s, 0, 0) = (cs, cs, -s^2).
      {5, 2, CQuaternion(0.5f, 0.5f, 0.5f, -0.5f), CQuaternion(c45 * c45, c45 * s45, c45 * s45, -s45 * s45)},
      // qX (x) qZ: (s, 0, 0) x (0, 0, s) = (0, -s^2, 0).
      {6, 2, CQuaternion(0.5f, 0.5f, -0.5f, 0.5f), CQuaternion(c45 * c45, c45 * s45, -s45 * s45, c45 * s45)},
      // qY (x) qZ: (0, s, 0) x (0, 0, s) = (s^2, 0, 0).
      {7, 2, CQuaternion(0.5f, 0.5f, 0.5f, 0.5f), CQuaternion(c45 * c45, s45 * s45, c45 * s45, c45 * s45)},
      // (qY (x) qX) (x) qZ at 90: (0.5, 0.5, 0.5, -0.5) (x) (h, 0, 0, h).
      {8, 3, CQuaternion(kH, kH, 0, 0), CQuaternion(0, 0, 0, 0)},
  };
  for (const SCase& c : cases) {
    CSkeletalAnimationFile file;
    // Angle keys count 32768 units to 180 degrees, so 16384 decodes to 90; a key carries as many
    // angles as its type has axes.
    const std::vector<int16_t> zero(size_t(c.angles), 0), quarter(size_t(c.angles), kAngle90);
    loadOneTrack(file, angleTrack(c.type, {{0, zero}, {10, quarter}}));
    const SAnimTrack& track = file.getChannels()[0].track;
    CQuaternion q;
    sampleRotationTrack(track, 0.0f, q);
    EXPECT_TRUE(quaternionNear(q, CQuaternion(1, 0, 0, 0), 1e-6f)) << c.type;
    sampleRotationTrack(track, 10.0f, q);
    EXPECT_TRUE(quaternionNear(q, c.atEnd, 1e-5f)) << c.type;
    // The half-way value of type 8 is a zero filler in the table, so only its two keys are
    // compared.
    if (c.type != 8) {
      // Each angle is halved before the product is built. For type 5 that gives w = 0.8536, while
      // a spherical blend between the two end rotations, 120 degrees apart, would give cos 30 =
      // 0.8660, so this check tells the two methods apart.
      sampleRotationTrack(track, 5.0f, q);
      EXPECT_TRUE(quaternionNear(q, c.atHalf, 1e-5f)) << c.type;
    }
  }
}

TEST(AnimKeys, VectorAndQuaternionTypes) {
  CSkeletalAnimationFile file;
  loadOneTrack(file, vectorTrack(0, {{0, CVector(0, 2, 4)}, {10, CVector(10, 4, -4)}}));
  CVector v;
  // Frame 2.5 is a quarter of the way: x = 0 + 10 / 4, y = 2 + 2 / 4, z = 4 - 8 / 4.
  sampleVectorTrack(file.getChannels()[0].track, 2.5f, v);
  EXPECT_TRUE(vectorNear(v, CVector(2.5f, 2.5f, 2.0f), 1e-6f));

  SAniTrack quat;
  quat.type = 9;
  quat.count = 2;
  SByteWriter w;
  encodeQuatKey(w, 0, {1, 0, 0, 0});
  encodeQuatKey(w, 10, {0, 0, 0, 1});
  quat.keys = w.bytes;
  loadOneTrack(file, quat);
  CQuaternion q;
  sampleRotationTrack(file.getChannels()[0].track, 5.0f, q);
  EXPECT_TRUE(quaternionNear(q, axisQuat(0, 0, 1, 90.0f), 1e-5f));

  SAniTrack packed;
  packed.type = 10;
  packed.count = 2;
  SByteWriter p;
  encodeCompressedKey(p, 0, {1, 0, 0, 0});
  encodeCompressedKey(p, 10, {kH, kH, 0, 0});
  packed.keys = p.bytes;
  loadOneTrack(file, packed);
  sampleRotationTrack(file.getChannels()[0].track, 5.0f, q);
  // Looser than the check above: kH is stored in steps of about 2.2e-5 and one component is
  // rebuilt from the others, while 0 and 1 are exact in type 9.
  EXPECT_TRUE(quaternionNear(q, axisQuat(1, 0, 0, 45.0f), 1e-4f));
}

TEST(AnimKeys, CompressedHalfTurnExample) {
  SAniTrack packed;
  packed.type = 10;
  packed.count = 1;
  SByteWriter w;
  // The top two header bits, 3, say that z is the component left out, and the low 14 bits are
  // frame 0. With three zeros stored, z becomes sqrt(1 - 0) = 1, a half turn about Z, so the
  // comparison can demand exact equality.
  encodeCompressedRaw(w, 0xC000, 0, 0, 0);
  packed.keys = w.bytes;
  CSkeletalAnimationFile file;
  loadOneTrack(file, packed);
  CQuaternion q;
  sampleRotationTrack(file.getChannels()[0].track, 0.0f, q);
  EXPECT_TRUE(quaternionNear(q, CQuaternion(0, 0, 0, 1), 0.0f));
}

TEST(AnimKeys, CompressedEncodingRoundTrips) {
  // The fixed seed repeats the same rotations on each run; four normal values scaled to length 1
  // spread evenly over all rotations.
  std::mt19937 random(7);
  std::normal_distribution<float> normal;
  for (int32_t i = 0; i < 200; ++i) {
    float c[4];
    float length = 0.0f;
    for (float& v : c) {
      v = normal(random);
      length += v * v;
    }
    length = std::sqrt(length);
    const CQuaternion want(c[0] / length, c[1] / length, c[2] / length, c[3] / length);
    SAniTrack packed;
    packed.type = 10;
    packed.count = 1;
    SByteWriter w;
    encodeCompressedKey(w, 9, {want.w, want.x, want.y, want.z});
    packed.keys = w.bytes;
    CSkeletalAnimationFile file;
    loadOneTrack(file, packed);
    CQuaternion q;
    sampleRotationTrack(file.getChannels()[0].track, 3.0f, q);
    // The decoder rebuilds the dropped component as a non-negative root. A wanted value whose
    // dropped component is negative therefore comes back negated, which is the same rotation, so
    // the signs can't be compared directly.
    EXPECT_TRUE(rotationNear(q, want, 1e-4f)) << i;
  }
}

TEST(AnimKeys, SamplerEdgeCases) {
  CSkeletalAnimationFile file;
  // On each key x is the frame minus 1, so the expected x is t - 1, held at 1 before frame 2 and
  // at 7 after frame 8. Frame 6 lies between keys 4 and 8: u = 0.5 and x = 3 + 4 * 0.5 = 5.
  loadOneTrack(file, vectorTrack(0, {{2, CVector(1, 0, 0)}, {4, CVector(3, 0, 0)}, {8, CVector(7, 0, 0)}}));
  const SAnimTrack& track = file.getChannels()[0].track;
  struct SCase {
    float t;
    float x;
  } const cases[] = {{-5.0f, 1}, {0.0f, 1}, {1.0f, 1}, {2.0f, 1}, {3.0f, 2}, {4.0f, 3},
                     {6.0f, 5}, {8.0f, 7}, {100.0f, 7}};
  for (const SCase& c : cases) {
    CVector v;
    sampleVectorTrack(track, c.t, v);
    EXPECT_EQ(v.x, c.x) << c.t;
  }
  CSkeletalAnimationFile single;
  loadOneTrack(single, vectorTrack(1, {{5, CVector(2, 3, 4)}}));
  for (float t : {-1.0f, 0.0f, 5.0f, 50.0f}) {
    CVector v;
    sampleVectorTrack(single.getChannels()[0].track, t, v);
    EXPECT_TRUE(vectorEq(v, CVector(2, 3, 4))) << t;
  }
}

TEST(AnimKeys, AnglesTakeTheShorterArc) {
  CSkeletalAnimationFile file;
  // 30000 and -30000 units are about +-164.8 degrees: half-way is 180.
  loadOneTrack(file, angleTrack(2, {{0, {30000}}, {10, {-30000}}}));
  CQuaternion q;
  // The plain difference is -60000 units, below -180 degrees, so a full turn of 65536 is added and
  // 5536 remain. Half of that on top of 30000 is 32768, the half turn. Without the wrap the result
  // would be angle 0 with w = 1.
  sampleRotationTrack(file.getChannels()[0].track, 5.0f, q);
  EXPECT_NEAR(q.w, 0.0f, 1e-5f);
  EXPECT_NEAR(std::fabs(q.y), 1.0f, 1e-5f);
}

TEST(AnimFile, SkippedWordsByVersion) {
  // These are the ends of the accepted range, as 2 and 8 are refused below; the same content must
  // load alike from each version.
  for (uint32_t version = 3; version <= 7; ++version) {
    SAniFile f;
    f.version = version;
    f.frameCount = 21;
    f.channels = {{"b", angleTrack(5, {{0, {1, 2}}, {20, {3, 4}}, {21, {5, 6}}})},
                  {"a", vectorTrack(0, {{0, CVector(1, 2, 3)}})}};
    f.rootTranslation = vectorTrack(0, {{0, CVector(0, 0, 0)}, {20, CVector(0, 0, 10)}});
    SAniTag tag;
    tag.name = "grip";
    tag.parentBone = "b";
    tag.translation = vectorTrack(0, {{0, CVector(4, 5, 6)}});
    // Type 8 multiplies Y, X and Z in that order, so the third angle is the turn about Z.
    tag.rotation = angleTrack(8, {{0, {0, 0, kAngle90}}});
    tag.scale = vectorTrack(1, {{0, CVector(2, 3, 4)}});
    f.tags = {tag};
    CSkeletalAnimationFile file;
    String error;
    ASSERT_TRUE(loadAnimationBytes(file, writeAnimationFile(f), error)) << version << error.c_str();
    EXPECT_EQ(file.getFrameCount(), 21);
    ASSERT_EQ(file.getChannelCount(), 2);
    // Sorted by signed hash, whatever the file order.
    EXPECT_LT(int32_t(file.getChannels()[0].hash), int32_t(file.getChannels()[1].hash));
    EXPECT_EQ(file.getTagTrackCount(), 1);
    EXPECT_EQ(file.getTagTracks()[0].parentHash, hashString("b"));
    // Tag names match without regard to case, and a miss is -1 because 0 is a valid index.
    EXPECT_EQ(file.findTagTrack("GRIP"), 0);
    EXPECT_EQ(file.findTagTrack("none"), -1);
    // 3 six-byte keys take 18 bytes, padded to 20: the next tracks follow.
    EXPECT_EQ(file.getKeyDataSize(), 20 + 16 + 32 + 16 + 8 + 16);
    // Mirrored: translation x negated; w and x of the quarter turn about Z
    // negated make it a quarter turn the other way; rows scaled by 2, 3, 4.
    CXform tagMatrix;
    file.sampleTag(0, tagMatrix, 3.0f, true);
    EXPECT_TRUE(vectorEq(CVector(tagMatrix.m[3][0], tagMatrix.m[3][1], tagMatrix.m[3][2]), CVector(-4, 5, 6)));
    EXPECT_TRUE(vectorNear(CVector(tagMatrix.m[0][0], tagMatrix.m[0][1], tagMatrix.m[0][2]), CVector(0, -2, 0), 1e-5f));
    EXPECT_TRUE(vectorNear(CVector(tagMatrix.m[2][0], tagMatrix.m[2][1], tagMatrix.m[2][2]), CVector(0, 0, 4), 1e-5f));
  }
}

TEST(AnimFile, RefusesDamagedFiles) {
  const auto base = [] {
    SAniFile f;
    f.frameCount = 10;
    // Two 16-byte keys make 32 bytes of key data, so a count of 3 claims 48 and a root rotation
    // key finds nothing left.
    f.channels = {{"b", vectorTrack(0, {{0, CVector(1, 2, 3)}, {9, CVector(0, 0, 0)}})}};
    return f;
  };
  struct SCase {
    const char* what;
    void (*damage)(SAniFile&);
    const char* text;
  };
  const SCase cases[] = {
      {"version 8", [](SAniFile& f) { f.version = 8; }, "Incorrect version 8.  Current version is 7."},
      {"version 2", [](SAniFile& f) { f.version = 2; }, "Legacy version 2 not supported.  Current version is 7."},
      {"track type 11", [](SAniFile& f) { f.channels[0].track.type = 11; }, "Invalid track type 11 in channel 0"},
      {"negative key count", [](SAniFile& f) { f.channels[0].track.count = 0x8000; }, "Invalid key count 32768 in channel"},
      {"track past key data", [](SAniFile& f) { f.channels[0].track.count = 3; }, "Invalid track: channel runs past the key data"},
      {"root past key data", [](SAniFile& f) { f.rootRotation.count = 1; }, "Invalid track: root rotation runs past the key data"},
      {"short key data", [](SAniFile& f) { f.keyDataSizeOverride = 8; }, "Invalid track: channel runs past the key data"},
  };
  for (const SCase& c : cases) {
    SAniFile f = base();
    c.damage(f);
    CSkeletalAnimationFile file;
    String error;
    EXPECT_FALSE(loadAnimationBytes(file, writeAnimationFile(f), error)) << c.what;
    EXPECT_STREQ(error.c_str(), c.text) << c.what;
    // A refused file must hold no channels, whichever check stopped it.
    EXPECT_EQ(file.getChannelCount(), 0) << c.what;
  }
  const std::vector<uint8_t> whole = writeAnimationFile(base());
  // The file ends with the root rotation key count, so losing two bytes leaves that field short
  // and the error must name it.
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 2);
  CSkeletalAnimationFile file;
  String error;
  EXPECT_FALSE(loadAnimationBytes(file, cut, error));
  EXPECT_STREQ(error.c_str(), "Short file reading root rotation key count");
}

// Root translation 10 feet along Z over 10 frames; root rotation 90 degrees
// about Y over the same frames (Euler keys).
TEST(AnimFile, RootMotionKinds) {
  const SAniTrack move = vectorTrack(0, {{0, CVector(0, 0, 0)}, {10, CVector(0, 0, 10)}});
  // The first angle of type 8 is Y; 9 degrees a frame make 45 at frame 5.
  const SAniTrack turn = angleTrack(8, {{0, {0, 0, 0}}, {10, {kAngle90, 0, 0}}});
  struct SCase {
    bool translate, rotate;
    float t0, t1;
    // The cases read it as two bits: 1 for translation, 2 for rotation, 3 for both. It is 0
    // without root tracks, and also when both times are equal.
    int32_t kind;
    CVector translation;
    CQuaternion rotation;
  };
  const SCase cases[] = {
      {true, true, 3.0f, 3.0f, 0, CVector(0, 0, 0), CQuaternion(1, 0, 0, 0)},
      {false, false, 0.0f, 10.0f, 0, CVector(0, 0, 0), CQuaternion(1, 0, 0, 0)},
      {true, false, 0.0f, 10.0f, 1, CVector(0, 0, 10), CQuaternion(1, 0, 0, 0)},
      {false, true, 0.0f, 10.0f, 2, CVector(0, 0, 0), axisQuat(0, 1, 0, 90.0f)},
      // From frame 5 (45 degrees turned) the step of (0, 0, 5) is taken by
      // the rotation of q0 with w negated: a 45-degree turn the other way
      // with opposite sign, so the result turns (0, 0, 5) by -45 about Y.
      {true, true, 5.0f, 10.0f, 3, CVector(-5 * kH, 0, 5 * kH), axisQuat(0, 1, 0, 45.0f)},
  };
  for (const SCase& c : cases) {
    SAniFile f;
    f.frameCount = 11;
    if (c.translate) f.rootTranslation = move;
    if (c.rotate) f.rootRotation = turn;
    CSkeletalAnimationFile file;
    String error;
    ASSERT_TRUE(loadAnimationBytes(file, writeAnimationFile(f), error));
    CVector t;
    CQuaternion q;
    EXPECT_EQ(file.getRootMotion(c.t0, c.t1, t, q), c.kind);
    EXPECT_TRUE(vectorNear(t, c.translation, 1e-4f)) << c.kind;
    EXPECT_TRUE(rotationNear(q, c.rotation, 1e-5f)) << c.kind;
  }
}
