#include "sys/audio/spatial.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

SSpatialEmitter monoEmitter(float x, float y, float z) {
  SSpatialEmitter e;
  e.position = CVector(x, y, z);
  e.curveDistanceScaler = 100.0f;
  e.curvePointCount = 3;
  e.curve[0] = {0.0f, 1.0f};
  e.curve[1] = {0.1f, 1.0f};
  e.curve[2] = {1.0f, 0.0f};
  return e;
}

TEST(Spatial, StraightAheadPlaysOnTheCentreOnly) {
  SSpatialListener l;
  float m[6];
  calculateSpatialMatrix(l, monoEmitter(0, 0, 5), m);
  const float expected[6] = {0, 0, 1, 0, 0, 0};
  for (int32_t i = 0; i < 6; ++i) EXPECT_NEAR(m[i], expected[i], 1e-6f) << i;
}

TEST(Spatial, PansWithEqualPowerBetweenNeighbours) {
  SSpatialListener l;
  float m[6];
  // 90 degrees right: 60 of the 80 degrees from front right to back right.
  calculateSpatialMatrix(l, monoEmitter(5, 0, 0), m);
  const double t = 60.0 / 80.0 * M_PI / 2;
  EXPECT_NEAR(m[eSpeakerFrontRight], std::cos(t), 1e-5);
  EXPECT_NEAR(m[eSpeakerBackRight], std::sin(t), 1e-5);
  EXPECT_EQ(m[eSpeakerFrontLeft], 0.0f);
  EXPECT_EQ(m[eSpeakerLowFrequency], 0.0f);
  // Directly behind: halfway between the back pair.
  calculateSpatialMatrix(l, monoEmitter(0, 0, -5), m);
  EXPECT_NEAR(m[eSpeakerBackLeft], std::sqrt(0.5), 1e-5);
  EXPECT_NEAR(m[eSpeakerBackRight], std::sqrt(0.5), 1e-5);
  // The listener turned to face +x hears the +x emitter in front.
  l.front = CVector(1, 0, 0);
  calculateSpatialMatrix(l, monoEmitter(5, 0, 0), m);
  EXPECT_NEAR(m[eSpeakerFrontCentre], 1.0f, 1e-6f);
}

TEST(Spatial, VolumeCurveFollowsTheDistanceRange) {
  SSpatialListener l;
  const struct {
    float distance;
    float volume;
  } cases[] = {{0.0f, 1.0f}, {10.0f, 1.0f}, {55.0f, 0.5f}, {100.0f, 0.0f}, {250.0f, 0.0f}};
  for (const auto& c : cases) {
    float m[6];
    calculateSpatialMatrix(l, monoEmitter(0, 0, c.distance), m);
    float power = 0.0f;
    for (float v : m) power += v * v;
    EXPECT_NEAR(std::sqrt(power), c.volume, 1e-5f) << c.distance;
  }
}

TEST(Spatial, StereoChannelsSitLeftAndRightOfTheEmitter) {
  SSpatialListener l;
  SSpatialEmitter e = monoEmitter(0, 0, 0.001f);
  e.channelCount = 2;
  e.channelRadius = 15.0f;
  e.channelAzimuths[0] = 3.14159265f / 2;
  e.channelAzimuths[1] = 3 * 3.14159265f / 2;
  float m[12];
  calculateSpatialMatrix(l, e, m);
  // Channel 0 (pi/2) at -x, left of an emitter facing +z; channel 1 (3 pi/2)
  // at +x. Each is heard 90 degrees off to its side, between the front and
  // back speakers.
  const double t = 60.0 / 80.0 * M_PI / 2;
  EXPECT_NEAR(m[eSpeakerFrontLeft * 2 + 0], std::cos(t), 1e-4);
  EXPECT_NEAR(m[eSpeakerBackLeft * 2 + 0], std::sin(t), 1e-4);
  EXPECT_EQ(m[eSpeakerFrontRight * 2 + 0], 0.0f);
  EXPECT_NEAR(m[eSpeakerFrontRight * 2 + 1], std::cos(t), 1e-4);
  EXPECT_NEAR(m[eSpeakerBackRight * 2 + 1], std::sin(t), 1e-4);
  EXPECT_EQ(m[eSpeakerFrontLeft * 2 + 1], 0.0f);
}

}  // namespace
