// Spline paths: building (re-centring, tangent modes, the time table),
// evaluation (looping, orientation, easing), time and parameter mapping, the
// closest-point search against dense sampling, the "Keys" block and the
// script methods.

#include "gamebase/spline_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/text/property_reader.h"
#include "base/text/property_writer.h"
#include "actors/actor_script.h"
#include "gamebase/game_test_support.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"

namespace {

// Tests fill this positionally, as in {position, duration, mode, orient, tanOut}, so the order of
// the fields matters. There is no tanIn: a manual first key takes its tangent from tanOut, while a
// manual inner key would have its tanOut replaced by tanIn.
struct SKeySpec {
  CVector position;
  float duration = 1.0f;
  int32_t tangentMode = 2;
  CEulerAngles orient = {0, 0, 0};
  CVector tanOut = {0, 0, 0};
};

// Fixture for tests that need a game. The paths it makes join the game's actor list, and a test
// that builds several in a loop deletes each one before making the next.
class SplinePath : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    // registerClass has to come after CActor's registration, so it follows the base set-up.
    CSplinePath::registerClass();
  }

  /// A path at the origin with the given keys, built.
  CSplinePath* makePath(const std::vector<SKeySpec>& keys, int32_t loop = kSplineLoopNone,
                        int32_t orient = kSplineOrientCatmullRom, const CVector& at = CVector(0, 0, 0)) {
    auto* path = new CSplinePath();
    path->setName("Path");
    path->appendToGameList(&game->actorList);
    path->setPosition(at);
    path->loopType = loop;
    path->orientInterpolation = orient;
    // The keys must exist before getKey can hand them out; an index past the count gives null.
    path->setKeyCount(static_cast<int32_t>(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
      SSplineKey* key = path->getKey(static_cast<int32_t>(i));
      key->position = keys[i].position;
      key->duration = keys[i].duration;
      key->tangentMode = keys[i].tangentMode;
      key->orient = keys[i].orient;
      key->tanOut = keys[i].tanOut;
    }
    // The build comes last because segments, start times and the time table are computed from the
    // fields set above. It also moves the actor, so the path's position is then `at` plus the
    // first key's position.
    path->buildSpline();
    return path;
  }

  /// A curvy three-dimensional path of six keys.
  CSplinePath* makeCurvyPath() {
    // The last key's duration does not count, so the path lasts 1 + 1.5 + 0.7 + 2 + 1.2 = 6.4 s.
    // Uneven durations and bends in all three axes keep time, parameter and arc length from
    // coinciding.
    return makePath({{CVector(0, 0, 0), 1.0f},
                     {CVector(10, 4, 2), 1.5f},
                     {CVector(14, -3, 9), 0.7f},
                     {CVector(4, 6, 15), 2.0f},
                     {CVector(-6, 1, 8), 1.2f},
                     {CVector(-9, -5, -2), 1.0f}});
  }
};

// Two keys one second apart: loop types 0, 1 and 2.
TEST_F(SplinePath, LoopTypesFoldTheTimeIntoThePath) {
  struct SCase {
    int32_t loop;
    float time;
    float expectedTime;
    int32_t firstKey;
  };
  // The path lasts 1 s. Wrapping takes 2.25 to 2.25 - 2 = 0.25. Ping-pong repeats every 2 s, so
  // 1.75 is on the way back at 2 - 1.75 = 0.25, and 2.25 is on the way out again at 0.25. Without
  // a loop 2.25 stops at the end, 1.0, which belongs to key 1.
  const SCase cases[] = {
      {kSplineLoopWrap, 2.25f, 0.25f, 0},     {kSplineLoopPingPong, 1.75f, 0.25f, 0},
      {kSplineLoopPingPong, 2.25f, 0.25f, 0}, {kSplineLoopNone, 2.25f, 1.0f, 1},
      {kSplineLoopNone, 0.25f, 0.25f, 0},     {kSplineLoopWrap, -1.0f, 0.0f, 0},
  };
  for (const SCase& c : cases) {
    CSplinePath* path = makePath({{CVector(0, 0, 0)}, {CVector(10, 0, 0)}}, c.loop);
    EXPECT_FLOAT_EQ(path->getTotalTime(), 1.0f);
    SSplineKey key;
    SSplineSegmentInfo info;
    path->evaluate(c.time, key, &info);
    EXPECT_NEAR(info.time, c.expectedTime, 1e-5f) << c.loop << " " << c.time;
    EXPECT_EQ(info.firstKey, c.firstKey) << c.loop << " " << c.time;
    // The segment lasts one second, so its fraction equals the folded time. At the last key there
    // is no segment left to cross and t is 0.
    EXPECT_NEAR(info.t, c.firstKey == 0 ? c.expectedTime : 0.0f, 1e-5f) << c.loop << " " << c.time;
    delete path;
  }
}

// A single key gives a total time of 0, so there is no period to fold a time by. The wrapping loop
// type is chosen to show that evaluation still answers with the key, before, at and after time 0.
TEST_F(SplinePath, OneKeyIsThatKeyAtAnyTime) {
  CSplinePath* path = makePath({{CVector(3, 4, 5)}}, kSplineLoopWrap);
  EXPECT_EQ(path->getTotalTime(), 0.0f);
  for (float time : {-1.0f, 0.0f, 0.5f, 7.0f}) {
    SSplineKey key;
    path->evaluate(time, key, nullptr);
    // The build put the actor on the key, so the key's own position is the origin and (3, 4, 5)
    // comes back only in world space.
    EXPECT_EQ(key.position, CVector(0, 0, 0));
    EXPECT_EQ(path->getWorldPosAtTime(time), CVector(3, 4, 5));
  }
  EXPECT_EQ(path->timeToParam(0.0f), 0.0f);
  EXPECT_EQ(path->timeToParam(-2.0f), 0.0f);
}

// Building moves the actor onto the first key and the keys into its frame;
// the bounds hold the keys with half a foot to spare.
TEST_F(SplinePath, BuildingRecentresOnTheFirstKey) {
  CSplinePath* path = makePath({{CVector(1, 2, 3)}, {CVector(5, 2, 3)}, {CVector(5, 6, 3)}}, kSplineLoopNone,
                               kSplineOrientCatmullRom, CVector(100, 0, 0));
  // The actor moves by the first key's offset, (100, 0, 0) + (1, 2, 3), and that offset is taken
  // off every key. World positions stay as they were: the last key was at (105, 6, 3) and still
  // is.
  EXPECT_EQ(path->getPosition(), CVector(101, 2, 3));
  EXPECT_EQ(path->getKey(0)->position, CVector(0, 0, 0));
  EXPECT_EQ(path->getKey(1)->position, CVector(4, 0, 0));
  EXPECT_EQ(path->getKey(2)->position, CVector(4, 4, 0));
  // The keys span (0, 0, 0) to (4, 4, 0) in the new frame. The half foot on each side gives even
  // this flat path a box with some depth in z.
  EXPECT_EQ(path->getBounds().min, CVector(-0.5f, -0.5f, -0.5f));
  EXPECT_EQ(path->getBounds().max, CVector(4.5f, 4.5f, 0.5f));
  EXPECT_EQ(path->getWorldPosAtTime(2.0f), CVector(105, 6, 3));
  // The build sets the last key's duration to 0, since nothing follows it. Start time plus
  // duration of the last key is then the length of the path, here 2 s.
  EXPECT_EQ(path->getKey(2)->duration, 0.0f);
  EXPECT_FLOAT_EQ(path->getKey(2)->startTime, 2.0f);
}

// Tangents of each mode on three keys along x at 0, 4 and 10, the middle
// key's mode varied (the ends smooth); hand-worked from the rules.
TEST_F(SplinePath, TangentModes) {
  struct SCase {
    int32_t mode;
    CVector tanIn0;
    CVector tanOut0;
    CVector expectedIn;
    CVector expectedOut;
  };
  // Mode 1 copies tanIn over tanOut. Mode 2 is half the span of the neighbours, (10 - 0) / 2 = 5,
  // on both sides. Mode 3 uses each side's own chord, 4 - 0 = 4 and 10 - 4 = 6. Modes 4 and 5 take
  // the chord on one side; on the other they keep only the length of the given tangent, so (0, 3,
  // 0) becomes (3, 0, 0) and (0, 0, 2) becomes (2, 0, 0).
  const SCase cases[] = {
      {1, CVector(7, 0, 0), CVector(1, 1, 1), CVector(7, 0, 0), CVector(7, 0, 0)},
      {2, CVector(0, 0, 0), CVector(0, 0, 0), CVector(5, 0, 0), CVector(5, 0, 0)},
      {3, CVector(0, 0, 0), CVector(0, 0, 0), CVector(4, 0, 0), CVector(6, 0, 0)},
      {4, CVector(0, 0, 0), CVector(0, 3, 0), CVector(4, 0, 0), CVector(3, 0, 0)},
      {5, CVector(0, 0, 2), CVector(0, 0, 0), CVector(2, 0, 0), CVector(6, 0, 0)},
  };
  for (const SCase& c : cases) {
    auto* path = new CSplinePath();
    path->appendToGameList(&game->actorList);
    path->setKeyCount(3);
    const float xs[] = {0, 4, 10};
    for (int32_t i = 0; i < 3; ++i) path->getKey(i)->position = CVector(xs[i], 0, 0);
    path->getKey(1)->tangentMode = c.mode;
    // makePath cannot set tanIn, so the path is put together by hand. The tangents are input and
    // output at once: the build reads them and overwrites them in place.
    path->getKey(1)->tanIn = c.tanIn0;
    path->getKey(1)->tanOut = c.tanOut0;
    path->buildSpline();
    EXPECT_EQ(path->getKey(1)->tanIn, c.expectedIn) << c.mode;
    EXPECT_EQ(path->getKey(1)->tanOut, c.expectedOut) << c.mode;
    delete path;
  }
  // Ends with one-sided modes become smooth; the first key's tanIn is its
  // tanOut and the last key's tanOut its tanIn.
  CSplinePath* path = makePath({{CVector(0, 0, 0), 1, 4}, {CVector(4, 0, 0)}, {CVector(10, 0, 0), 1, 5}});
  // The key itself is changed, so the replaced mode is also what a later build or write sees.
  EXPECT_EQ(path->getKey(0)->tangentMode, 2);
  EXPECT_EQ(path->getKey(2)->tangentMode, 2);
  // A smooth end has one neighbour and takes half the chord to it: 4 / 2 = 2 at the start and (10
  // - 4) / 2 = 3 at the end.
  EXPECT_EQ(path->getKey(0)->tanIn, CVector(2, 0, 0));
  EXPECT_EQ(path->getKey(2)->tanOut, CVector(3, 0, 0));
}

// Samples per segment: 16 at most (a 2 s segment would take 21), one for a
// straight piece (mode 3 then 4), one for a piece under 0.1 long, one for
// the last key.
TEST_F(SplinePath, TheTimeTableSamplesEachSegmentByItsLengthAndDuration) {
  CSplinePath* path = makePath({{CVector(0, 0, 0), 2.0f, 1, CEulerAngles(0, 0, 0), CVector(0, 30, 0)},
                                {CVector(20, 0, 0), 1.0f, 3},
                                {CVector(30, 0, 0), 1.0f, 4},
                                {CVector(30.05f, 0, 0), 1.0f, 2},
                                {CVector(30.1f, 0, 0), 1.0f, 2}});
  // In order: the bent segment stopped at the limit of 16, the straight run from 20 to 30, the two
  // pieces 0.05 long, and the last key's own entry.
  ASSERT_EQ(path->getTimeTableCount(), 16 + 1 + 1 + 1 + 1);
  // The first segment bends (its start tangent is across the chord): its
  // samples are evenly spaced by arc length, measured here by dense sampling.
  const CCubicCurve& curve = path->getKey(0)->segment;
  // Sums 2000 short chords between two curve fractions. In the first segment the spline parameter
  // equals the fraction, so an entry's parameter can be passed in unchanged.
  auto arcLength = [&](float from, float to) {
    float length = 0.0f;
    CVector last = curve.evaluate(from);
    for (int32_t s = 1; s <= 2000; ++s) {
      const CVector p = curve.evaluate(from + (to - from) * static_cast<float>(s) / 2000.0f);
      length += (p - last).length();
      last = p;
    }
    return length;
  };
  const float whole = arcLength(0.0f, 1.0f);
  for (int32_t k = 0; k < 16; ++k) {
    const SSplineTimeEntry& entry = path->getTimeEntry(k);
    // Times are evenly spaced, 2 / 16 = 0.125 s apart. The parameters are not: each is where the
    // curve has covered k / 16 of its length, which is what makes the speed even.
    EXPECT_FLOAT_EQ(entry.time, 2.0f * static_cast<float>(k) / 16.0f);
    EXPECT_NEAR(arcLength(0.0f, entry.parameter), whole * static_cast<float>(k) / 16.0f, whole * 0.01f) << k;
  }
  // The sixteen entries of segment 0 take indices 0 to 15, so each later single entry starts its
  // own segment: 16 holds parameter 1, 17 holds 2, and 19, the last key, holds 4.
  EXPECT_EQ(path->getTimeEntry(16).parameter, 1.0f);
  EXPECT_EQ(path->getTimeEntry(17).parameter, 2.0f);
  EXPECT_EQ(path->getTimeEntry(19).parameter, 4.0f);
}

// Maps random times to parameters and back. Both directions have to interpolate the same time
// table, or the round trip would drift inside segments even if it held at the keys.
TEST_F(SplinePath, TimeAndParameterInvertEachOther) {
  CSplinePath* path = makeCurvyPath();
  std::mt19937 random(7);
  // The margin keeps the draws strictly inside the path, away from the clamping at its ends.
  std::uniform_real_distribution<float> times(0.001f, path->getTotalTime() - 0.001f);
  for (int32_t i = 0; i < 500; ++i) {
    const float time = times(random);
    const float parameter = path->timeToParam(time);
    EXPECT_NEAR(path->paramToTime(parameter), time, 1e-4f);
  }
  // Keys map to their start times.
  for (int32_t i = 0; i < path->getKeyCount(); ++i) {
    // A whole-number parameter is a key index. For this path parameters 0 to 5 give 0, 1, 2.5,
    // 3.2, 5.2 and 6.4 s, the last key included.
    EXPECT_NEAR(path->paramToTime(static_cast<float>(i)), path->getKey(i)->startTime, 1e-5f);
  }
}

// The search agrees with dense sampling of the same path, with and without
// hints.
TEST_F(SplinePath, ClosestTimeAgreesWithDenseSampling) {
  CSplinePath* path = makeCurvyPath();
  const float total = path->getTotalTime();
  std::vector<CVector> samples;
  const int32_t count = 20000;
  for (int32_t i = 0; i <= count; ++i) {
    // About 0.3 ms of path time lies between neighbouring samples, 6.4 s / 20000.
    samples.push_back(path->getWorldPosAtTime(total * static_cast<float>(i) / static_cast<float>(count)));
  }
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(-12.0f, 18.0f);
  // A negative segment is not a valid hint, so the first hinted search starts without one. Every
  // later search starts from the result for the previous, unrelated point, which shows that a poor
  // hint must not change the answer.
  int32_t segment = -1;
  float hintTime = 0.0f;
  for (int32_t n = 0; n < 200; ++n) {
    const CVector point(coordinate(random), coordinate(random), coordinate(random));
    float dense = 1e30f;
    for (const CVector& s : samples) dense = std::min(dense, (s - point).length());
    const float time = path->findClosestTimeToPoint(point);
    // Distances are compared, not times, because two distant parts of the path can be equally near
    // to a point.
    EXPECT_NEAR((path->getWorldPosAtTime(time) - point).length(), dense, 0.02f) << n;
    const float hinted = path->findClosestTimeToPoint(point, &segment, &hintTime);
    EXPECT_NEAR((path->getWorldPosAtTime(hinted) - point).length(), dense, 0.02f) << n;
    EXPECT_EQ(hintTime, hinted);
  }
}

// Orientation: linear and Catmull-Rom go the short way round through pi;
// slerp halves a turn; every interpolation meets each key exactly.
TEST_F(SplinePath, OrientationInterpolations) {
  // Yaw 3 to -3 is 6 radians the long way but only 2 * pi - 6 = 0.283 the short way. Half of that
  // past 3 is 3.1416; plain averaging would give 0.
  const std::vector<SKeySpec> wrapKeys = {{CVector(0, 0, 0), 1, 2, CEulerAngles(0, 3.0f, 0)},
                                          {CVector(10, 0, 0), 1, 2, CEulerAngles(0, -3.0f, 0)}};
  for (int32_t mode : {kSplineOrientLinear, kSplineOrientCatmullRom}) {
    CSplinePath* path = makePath(wrapKeys, kSplineLoopNone, mode);
    SSplineKey key;
    path->evaluate(0.5f, key, nullptr);
    // Pi and -pi are the same heading, so the sign of the result does not matter.
    EXPECT_NEAR(std::fabs(key.orient.y), kMathPi, 1e-3f) << mode;
    delete path;
  }
  CSplinePath* path = makePath({{CVector(0, 0, 0), 1, 2, CEulerAngles(0, 0, 0)},
                                {CVector(10, 0, 0), 1, 2, CEulerAngles(0, 1.0f, 0)}},
                               kSplineLoopNone, kSplineOrientSlerp);
  SSplineKey key;
  path->evaluate(0.5f, key, nullptr);
  EXPECT_NEAR(key.orient.y, 0.5f, 1e-4f);
  EXPECT_NEAR(key.orient.x, 0.0f, 1e-5f);
}

// Squad through uneven key rotations: each key's orientation is met exactly
// and the turn rate is the same on both sides of an inner key.
TEST_F(SplinePath, SquadMeetsEachKeyAndTurnsSmoothlyAcrossIt) {
  // The yaw steps 0.3, 1.3 and 0.2 are uneven on purpose: slerp between neighbouring keys would
  // change its turn rate abruptly at the inner keys.
  const std::vector<SKeySpec> keys = {{CVector(0, 0, 0), 1, 2, CEulerAngles(0.0f, 0.0f, 0.0f)},
                                      {CVector(10, 0, 0), 1, 2, CEulerAngles(0.1f, 0.3f, 0.0f)},
                                      {CVector(20, 0, 0), 1, 2, CEulerAngles(0.4f, 1.6f, 0.2f)},
                                      {CVector(30, 0, 0), 1, 2, CEulerAngles(0.0f, 1.8f, 0.0f)}};
  CSplinePath* path = makePath(keys, kSplineLoopNone, kSplineOrientSquad);
  // Compares as quaternions, because different Euler angles can describe the same rotation.
  auto rotationAt = [&](float time) {
    SSplineKey key;
    path->evaluate(time, key, nullptr);
    CQuaternion q;
    CQuaternion::fromEulerAngles(q, key.orient);
    return q;
  };
  auto angleBetween = [](const CQuaternion& a, const CQuaternion& b) {
    // A quaternion and its negative are the same rotation, hence the absolute value. Rounding can
    // lift the product slightly above 1, where acos would return NaN, hence the limit below.
    const float dot = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0f * std::acos(std::min(1.0f, dot));
  };
  // All durations are 1 s, so key i is met at time i.
  for (int32_t i = 0; i < 3; ++i) {
    CQuaternion expected;
    CQuaternion::fromEulerAngles(expected, keys[static_cast<size_t>(i)].orient);
    EXPECT_LT(angleBetween(rotationAt(static_cast<float>(i)), expected), 1e-3f) << i;
  }
  for (int32_t i = 1; i <= 2; ++i) {
    const float h = 0.002f;
    const float key = static_cast<float>(i);
    const float before = angleBetween(rotationAt(key - h), rotationAt(key)) / h;
    const float after = angleBetween(rotationAt(key), rotationAt(key + h)) / h;
    // The rates are in radians per second. The fixed 0.02 keeps the bound from shrinking to
    // nothing when the turn is slow.
    EXPECT_NEAR(before, after, 0.1f * std::max(before, after) + 0.02f) << i;
  }
}

// Easing is read from the keys at evaluation, so setting it after the build is enough. A quarter
// of the way along, easeOut is 2 * 0.75 - 4 * 0.25 = 0.5, and easeIn is its negative, -0.5.
TEST_F(SplinePath, EaseBlendsAcrossTheSegment) {
  CSplinePath* path = makePath({{CVector(0, 0, 0)}, {CVector(10, 0, 0)}});
  path->getKey(0)->easeOut = 2.0f;
  path->getKey(1)->easeIn = 4.0f;
  SSplineKey key;
  path->evaluate(0.25f, key, nullptr);
  EXPECT_NEAR(key.easeOut, 2.0f * 0.75f - 4.0f * 0.25f, 1e-5f);
  EXPECT_NEAR(key.easeIn, -key.easeOut, 1e-6f);
}

// ---------------------------------------------------------------- the "Keys" block

std::string writePath(CSplinePath& path) {
  COutStreamMemory out;
  String error;
  {
    CWriter writer(&out);
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(path.writeProperties(&writer, error)) << error.c_str();
  }
  // The length is passed explicitly, so the stream's bytes need no terminating zero.
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

// Reads the properties as a level file holds them: inside the actor's block.
bool readPath(CSplinePath& path, const std::string& text, String& error) {
  // The closing tag ends the properties. The text lives in a local so that it outlasts the stream
  // and reader working on it.
  const std::string block = "<Path>\n" + text + "</Path>\n";
  CInStreamMemory in(block.data(), static_cast<int32_t>(block.size()));
  CReader reader(&in);
  // The opening tag has to be consumed first, since readProperties starts inside the block. The
  // path is not built here: callers see the keys as they were read.
  return reader.readBlockStart("Path", error) && path.readProperties(&reader, error);
}

// Changes one field on each of four keys to a value other than its default, so a property left out
// by the writer or the reader would show up as the default in the copy.
TEST_F(SplinePath, KeysRoundTripThroughPropertyText) {
  CSplinePath* path = makeCurvyPath();
  path->getKey(1)->keyName = "Dock";
  path->getKey(2)->easeIn = 0.25f;
  path->getKey(3)->orientationFollowPath = 1;
  path->getKey(4)->tangentMode = 3;
  const std::string text = writePath(*path);
  EXPECT_NE(text.find("<Keys>"), std::string::npos);
  EXPECT_NE(text.find("KeyCount = 6"), std::string::npos);
  EXPECT_NE(text.find("<Key_5>"), std::string::npos);

  CSplinePath copy;
  String error;
  ASSERT_TRUE(readPath(copy, text, error)) << error.c_str();
  ASSERT_EQ(copy.getKeyCount(), 6);
  EXPECT_STREQ(copy.getKey(1)->keyName.c_str(), "Dock");
  EXPECT_EQ(copy.getKey(2)->easeIn, 0.25f);
  EXPECT_EQ(copy.getKey(3)->orientationFollowPath, 1);
  EXPECT_EQ(copy.getKey(4)->tangentMode, 3);
  for (int32_t i = 0; i < 6; ++i) {
    // Positions pass through decimal text, so they are compared with a tolerance. The source was
    // built before writing, so both sides hold keys relative to the first one.
    EXPECT_NEAR((copy.getKey(i)->position - path->getKey(i)->position).length(), 0.0f, 1e-3f) << i;
    EXPECT_NEAR(copy.getKey(i)->duration, path->getKey(i)->duration, 1e-5f) << i;
  }
  EXPECT_EQ(copy.findKeyByNameGraceful("Dock"), 1);
}

TEST_F(SplinePath, KeyNamesMatchWithoutRegardToCase) {
  CSplinePath* path = makePath({{CVector(0, 0, 0)}, {CVector(10, 0, 0)}, {CVector(20, 0, 0)}});
  path->getKey(1)->keyName = "mid";
  path->getKey(2)->keyName = "Mid";  // a later key of the same name is never found
  for (const char* name : {"mid", "MID", "mId"}) {
    EXPECT_EQ(path->findKeyByNameGraceful(name), 1) << name;
    EXPECT_EQ(path->findKeyByName(name), 1) << name;
    // A failed findKeyByName reports an error to the running script, so a match has to leave the
    // code at 0.
    EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0) << name;
  }
  // The whole name is compared: a trailing space is neither trimmed nor ignored.
  EXPECT_EQ(path->findKeyByNameGraceful("mid "), -1);
}

TEST_F(SplinePath, KeysBlockErrors) {
  struct SCase {
    const char* text;
    const char* error;
  };
  // Key blocks are numbered from 0, so KeyCount = 5 allows Key_0 to Key_4 and Key_7 is refused.
  // The count itself must lie between 0 and kSplineMaxKeys, 4096, which rules out both -1 and
  // 1000000.
  const SCase cases[] = {
      {"<Keys>\nKeyCount = 5\n<Key_7>\n</Key_7>\n</Keys>\n", "Invalid key block 'Key_7'"},
      {"<Keys>\nKeyCount = 2\n<Frame_1>\n</Frame_1>\n</Keys>\n", "Unknown block 'Frame_1'"},
      {"<Keys>\nKeyCount = 2\n<Key_1>\n<Inner>\n</Inner>\n</Key_1>\n</Keys>\n",
       "Error reading key 1.  Unexpected sub-block"},
      {"<Keys>\nKeyCount = 2\n<Key_0>\nduration = fast\n</Key_0>\n</Keys>\n", "Error reading key 0."},
      {"<Keys>\nKeyCount = -1\n</Keys>\n", "Invalid key count -1"},
      {"<Keys>\nKeyCount = 1000000\n</Keys>\n", "Invalid key count 1000000"},
  };
  for (const SCase& c : cases) {
    CSplinePath path;
    String error;
    EXPECT_FALSE(readPath(path, c.text, error)) << c.text;
    // rfind with position 0 only matches at the start, so this is a prefix test: the message may
    // go on with details after the listed text.
    EXPECT_EQ(std::string(error.c_str()).rfind(c.error, 0), 0u) << error.c_str();
  }
  // Unknown key properties are skipped; other blocks go to the entity.
  CSplinePath path;
  String error;
  EXPECT_TRUE(readPath(path, "<Other>\nx = 1\n</Other>\n<Keys>\nKeyCount = 1\n<Key_0>\nshade = 3\nduration = 4\n</Key_0>\n</Keys>\n", error))
      << error.c_str();
  // Reading the duration after the unknown property shows that skipping leaves the reader in the
  // right place. It stays 4 because nothing built the path; a build would set the last key's
  // duration to 0.
  EXPECT_EQ(path.getKey(0)->duration, 4.0f);
}

// ---------------------------------------------------------------- keys and warping

TEST_F(SplinePath, WarpKeyRebuildsAndRecentres) {
  CSplinePath* path = makePath({{CVector(0, 0, 0)}, {CVector(10, 0, 0)}}, kSplineLoopNone, kSplineOrientCatmullRom,
                               CVector(5, 0, 0));
  EXPECT_EQ(path->getPosition(), CVector(5, 0, 0));
  path->warpKey(0, CVector(1, 2, 3), CEulerAngles(0, 0.5f, 0));
  EXPECT_EQ(path->getPosition(), CVector(1, 2, 3));
  // Only the warped key moves in the world. Key 1 was at 5 + 10 = 15 and stays there, so its local
  // position becomes (14, -2, -3) under the new origin.
  EXPECT_EQ(path->getWorldPosAtTime(1.0f), CVector(15, 0, 0));
  EXPECT_NEAR(path->getKey(0)->orient.y, 0.5f, 1e-5f);
  path->warpKey(9, CVector(0, 0, 0), CEulerAngles(0, 0, 0));  // out of range: nothing
  EXPECT_EQ(path->getPosition(), CVector(1, 2, 3));
}

// Warping the first key moves the path; an actor resting on it moves along,
// once.
TEST_F(SplinePath, WarpKeyCarriesRestingActors) {
  CSplinePath* path = makePath({{CVector(0, 0, 0)}, {CVector(10, 0, 0)}});
  path->setRestOnActorValid(true);
  CTestProp* buoy = addProp("Buoy", CVector(2, 1, 0), 0, 1.0f, 0);
  buoy->restOn(path, 0);
  path->warpKey(0, CVector(0, 0, 5), CEulerAngles(0, 0, 0));
  EXPECT_EQ(path->getPosition(), CVector(0, 0, 5));
  // The path moved by 5 along z and the buoy moves by the same amount. Being carried a second time
  // would leave it at z = 10.
  EXPECT_EQ(buoy->getPosition(), CVector(2, 1, 5));
}

// A key that follows the path looks along its tangent: along +x is yaw pi/2;
// its roll is kept.
TEST_F(SplinePath, FollowingKeysLookAlongThePath) {
  // The first key starts with pitch 0.3 and roll 0.2, so the build has to overwrite the pitch but
  // leave the roll alone.
  std::vector<SKeySpec> keys = {{CVector(0, 0, 0), 1, 2, CEulerAngles(0.3f, 0.0f, 0.2f)}, {CVector(10, 0, 0)}};
  auto* path = new CSplinePath();
  path->appendToGameList(&game->actorList);
  path->setKeyCount(2);
  for (int32_t i = 0; i < 2; ++i) {
    path->getKey(i)->position = keys[static_cast<size_t>(i)].position;
    path->getKey(i)->orient = keys[static_cast<size_t>(i)].orient;
  }
  // Set before the build, because that is where the tangent's yaw and pitch are written into the
  // key. SKeySpec has no field for it, so makePath is not used.
  path->getKey(0)->orientationFollowPath = 1;
  path->buildSpline();
  EXPECT_NEAR(path->getKey(0)->orient.y, kMathHalfPi, 1e-5f);
  EXPECT_NEAR(path->getKey(0)->orient.x, 0.0f, 1e-5f);
  EXPECT_EQ(path->getKey(0)->orient.z, 0.2f);
  SSplineKey key;
  path->evaluate(0.5f, key, nullptr);
  // The second key has yaw 0, so blending the two keys would turn the view halfway. The flag on
  // the first key keeps the whole segment looking along the curve.
  EXPECT_NEAR(key.orient.y, kMathHalfPi, 1e-4f);
  EXPECT_EQ(key.orientationFollowPath, 1);
}

// Growing must keep existing keys, including the name they own, and give new ones their defaults.
// Out-of-range access is harmless: getKey gives null, getKeyDuration gives 0 and setKeyDuration
// changes nothing.
TEST_F(SplinePath, KeyCountGrowsAndShrinks) {
  CSplinePath path;
  path.setKeyCount(3);
  path.getKey(2)->keyName = "End";
  path.setKeyCount(40);
  EXPECT_STREQ(path.getKey(2)->keyName.c_str(), "End");
  EXPECT_EQ(path.getKey(39)->duration, 1.0f);
  EXPECT_EQ(path.getKey(39)->tangentMode, 2);
  EXPECT_EQ(path.getKey(40), nullptr);
  path.setKeyCount(2);
  EXPECT_EQ(path.getKey(2), nullptr);
  EXPECT_EQ(path.getKeyDuration(5), 0.0f);
  path.setKeyDuration(5, 3.0f);
}

TEST_F(SplinePath, ASmallKeySizeIsFatal) {
  // The death test runs the constructor in a child process, so the fatal error does not end the
  // test run.
  EXPECT_DEATH(CSplinePath path(kSplineKeySize - 4), "Invalid key size");
}

// ---------------------------------------------------------------- script methods

uint32_t callNative(const char* className, const char* declaration, std::vector<uint32_t> block) {
  return callNativeWords(className, declaration, std::move(block));
}

std::string takeError() { return takeNativeErrorText(); }

TEST_F(SplinePath, ScriptMethodsOnANullPathReportTheirNames) {
  struct SCase {
    const char* declaration;
    const char* text;
  };
  const SCase cases[] = {
      {"float getTotalTime()", "CSplinePath::getTotalTime - called on NULL object"},
      {"void warpKey(int whichKey, Vector newPos, Vector newOrient)", "CSplinePath::mirto_warpKey - called on NULL object"},
      {"float findClosestTimeToPoint(Vector wSearchPos)",
       "CSplinePath::mirto_findClosestTimeToPoint - called on NULL object"},
      {"int findKeyByName(string keyName)", "CSplinePath::findKeyByName - called on NULL object"},
      {"string getKeyName(int key)", "CSplinePath::getKeyName - called on NULL object"},
  };
  for (const SCase& c : cases) {
    // With every word zero the object reference is null, so each method must report its error
    // without reaching a path.
    callNative("CSplinePath", c.declaration, {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), kMirtoNativeErrorCode) << c.declaration;
    // The full text is compared, including the "mirto_" that only some of the methods carry in
    // their reported names.
    EXPECT_EQ(takeError(), c.text);
  }
}

TEST_F(SplinePath, ScriptMethodsReachThePath) {
  CSplinePath* path = makePath({{CVector(0, 0, 0)}, {CVector(10, 0, 0), 2.5f}, {CVector(20, 0, 0)}});
  path->getKey(1)->keyName = "Middle";
  const uint32_t ref = getActorScriptRef(path);
  uint32_t total = callNative("CSplinePath", "float getTotalTime()", {0, ref});
  float value;
  // The native returns the float's raw bits in a 32-bit word. Copying the bytes recovers the
  // value, where a conversion would treat the bits as an integer.
  memcpy(&value, &total, 4);
  // The first key's 1 s and the second's 2.5 s; the last key adds nothing.
  EXPECT_FLOAT_EQ(value, 2.5f + 1.0f);
  EXPECT_EQ(path->findKeyByName("Nowhere"), -1);
  EXPECT_EQ(takeError(), "CSplinePath::findKeyByName - Key name not found");
  EXPECT_EQ(path->findKeyByName("Middle"), 1);
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0);
}

}  // namespace
