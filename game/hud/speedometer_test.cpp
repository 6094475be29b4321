// The speedometer at 1280 x 720 on the recording device: the dial is 19 % of
// the safe height (123.12) tall, 123.12 x 122/123 = 122.12 wide, against
// the safe area's right edge (1152) and top (36): centre (1090.94, 97.56).
// The needle's angle is read back from the drawn corners; the fade is
// counted in frames. The wind indicator's text and placement come last.

#include <gtest/gtest.h>

#include <cmath>

#include "hud/hud.h"
#include "hud/hud_test_support.h"
#include "hud/speedometer.h"

namespace {

constexpr float kTol = 0.02f;

class SpeedometerTest : public CHudDrawTest {
 protected:
  void SetUp() override {
    CHudDrawTest::SetUp();
    g_rendererTable.APIDLLpolyListTL = recordHudPolys;
    root.build();
    root.reset();
    String error;
    ASSERT_TRUE(root.loadResources(&error, 0));
    angler.state = 1;
    angler.inBoat = true;
    angler.boatState.motorState = 4;
    angler.boatState.boatClass = 1;
    g_hudQuads.clear();
  }
  // The needle's direction from its bottom end to its tip, degrees
  // clockwise from up.
  static float needleDegrees(const SRecordedQuad& q) {
    const float tipX = (q.v[0].x + q.v[1].x) / 2.0f;
    const float tipY = (q.v[0].y + q.v[1].y) / 2.0f;
    const float baseX = (q.v[3].x + q.v[2].x) / 2.0f;
    const float baseY = (q.v[3].y + q.v[2].y) / 2.0f;
    return std::atan2(tipX - baseX, baseY - tipY) * 57.29578f;
  }
  CHudRootElement root;
};

TEST_F(SpeedometerTest, DialPlacement) {
  root.boatSpeedometer.draw();
  ASSERT_EQ(g_hudQuads.size(), 2u);
  const SRecordedQuad& dial = g_hudQuads[0];
  EXPECT_NEAR(dial.centreX(), 1090.94f, kTol);
  EXPECT_NEAR(dial.centreY(), 97.56f, kTol);
  EXPECT_NEAR(dial.height(), 123.12f, kTol);
  EXPECT_NEAR(dial.width(), 122.12f, kTol);
}

TEST_F(SpeedometerTest, NeedleAngles) {
  struct SCase {
    float mph;
    int32_t boatClass;
    float degrees;
  };
  const SCase cases[] = {
      {0.0f, 1, -120.0f}, {30.0f, 1, 0.0f},  {60.0f, 1, 120.0f}, {-30.0f, 1, 0.0f},
      {0.0f, 6, -160.0f}, {80.0f, 8, 160.0f}, {40.0f, 6, 0.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.mph);
    angler.boatState.speedometerSpeed = c.mph / 0.6818182f;
    angler.boatState.boatClass = c.boatClass;
    EXPECT_NEAR(speedometerNeedleDegrees(angler.boatState.speedometerSpeed, c.boatClass == 6 || c.boatClass == 8),
                c.degrees, 0.01f);
    g_hudQuads.clear();
    root.boatSpeedometer.draw();
    ASSERT_EQ(g_hudQuads.size(), 2u);
    EXPECT_NEAR(needleDegrees(g_hudQuads[1]), c.degrees, 0.05f);
    // Turned about the dial's centre: its bottom end stays 0.1 of the dial's
    // height (12.31) from it, behind the way it points.
    const SRecordedQuad& q = g_hudQuads[1];
    const float baseX = (q.v[3].x + q.v[2].x) / 2.0f - 1090.94f;
    const float baseY = (q.v[3].y + q.v[2].y) / 2.0f - 97.56f;
    const float radians = c.degrees * 0.017453292f;
    EXPECT_NEAR(baseX, -12.312f * std::sin(radians), 0.05f);
    EXPECT_NEAR(baseY, 12.312f * std::cos(radians), 0.05f);
  }
}

TEST_F(SpeedometerTest, FadesInAndOutByFrames) {
  HUDBoatSpeedometer& dial = root.boatSpeedometer;
  const float dt = 1.0f / 60.0f;
  angler.boatState.signedSpeed = 0.0f;
  dial.fade = 0.0f;
  dial.idleTime = 0.0f;
  angler.boatState.signedSpeed = 10.0f;
  for (int32_t i = 0; i < 4; ++i) dial.update(dt);
  EXPECT_LT(dial.fade, 1.0f);
  dial.update(dt);
  EXPECT_FLOAT_EQ(dial.fade, 1.0f);
  angler.boatState.signedSpeed = 0.0f;
  int32_t frames = 0;
  while (dial.idleTime > 0.0f) {
    ASSERT_EQ(dial.fade, 1.0f);
    dial.update(dt);
    ++frames;
  }
  EXPECT_NEAR(frames * dt, 2.0f, 1.5f * dt);
  // The frame that ran the timer out was the first of fifteen fading ones.
  for (int32_t i = 0; i < 13; ++i) dial.update(dt);
  EXPECT_GT(dial.fade, 0.0f);
  dial.update(dt);
  EXPECT_EQ(dial.fade, 0.0f);
  g_hudQuads.clear();
  dial.draw();
  EXPECT_TRUE(g_hudQuads.empty());
}

TEST_F(SpeedometerTest, HiddenWhenZoomedOutOrNotDriving) {
  struct SCase {
    int32_t motor;
    bool zoomed;
    int32_t camera;
    bool drawn;
  };
  const SCase cases[] = {{4, false, 0, true}, {5, false, 0, true}, {0, false, 0, false}, {6, false, 0, false},
                         {7, false, 0, false}, {8, false, 0, false}, {4, true, 0, false}, {4, false, 3, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.motor);
    angler.boatState.motorState = c.motor;
    root.fishFinder.zoomedOut = c.zoomed ? 1 : 0;
    game.scriptedCamera = c.camera;
    g_hudQuads.clear();
    root.boatSpeedometer.draw();
    EXPECT_EQ(g_hudQuads.size(), c.drawn ? 2u : 0u);
  }
  angler.inBoat = false;
  root.fishFinder.zoomedOut = 0;
  game.scriptedCamera = 0;
  g_hudQuads.clear();
  root.boatSpeedometer.draw();
  EXPECT_TRUE(g_hudQuads.empty());
}

TEST_F(SpeedometerTest, WindIndicatorShowsWhenReadyToCast) {
  struct SCase {
    int32_t skill, kind, state;
    bool shown;
  };
  const SCase cases[] = {{1, 0, 2, true}, {1, 0, 3, true}, {1, 0, 7, false}, {0, 0, 2, false}, {0, 10, 2, true}};
  game.windFeetPerSecond = 10.0f;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.kind);
    game.skill = c.skill;
    game.kind = c.kind;
    angler.state = c.state;
    angler.windArrowDraws = 0;
    root.windIndicator.draw();
    EXPECT_EQ(angler.windArrowDraws, c.shown ? 1 : 0);
  }
}

// A calm reads "Wind: 0 MPH" with no arrow: a wind under one mile per hour
// has no way to show; from 1 mile per hour the arrow shows it.
TEST_F(SpeedometerTest, WindArrowHiddenInACalm) {
  game.skill = 1;
  angler.state = 2;
  const struct {
    float feetPerSecond;
    bool arrow;
  } cases[] = {{0.0f, false}, {1.4f, false}, {1.5f, true}, {10.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feetPerSecond);
    game.windFeetPerSecond = c.feetPerSecond;
    angler.windArrowDraws = 0;
    root.windIndicator.draw();
    EXPECT_EQ(angler.windArrowDraws, c.arrow ? 1 : 0);
  }
}

}  // namespace

namespace {

TEST(WindIndicator, SpeedTextAndPlacement) {
  char text[32];
  formatWindSpeed(text, sizeof text, 10.0f);  // 6.82 mph
  EXPECT_STREQ(text, "Wind: 6 MPH");
  formatWindSpeed(text, sizeof text, 0.0f);
  EXPECT_STREQ(text, "Wind: 0 MPH");
  // The arrow floats 15 base diagonals from the camera, along the view
  // direction tilted down by 0.2513 radians: level and straight ahead, the
  // horizontal part is cos(0.2513) of the distance.
  const CVector camera(100, 20, -50);
  const CVector at = windIndicatorPosition(camera, CVector(0, 0, 0), 2.0f);
  const float dx = at.x - camera.x;
  const float dy = at.y - camera.y;
  const float dz = at.z - camera.z;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 30.0f, 1e-4f);
  EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 30.0f * std::cos(0.2513274f), 1e-3f);
  EXPECT_NEAR(std::fabs(dy), 30.0f * std::sin(0.2513274f), 1e-3f);
  // Turning the camera turns the arrow's place with it, same tilt.
  const CVector turned = windIndicatorPosition(camera, CVector(0, 1.0f, 0), 2.0f);
  EXPECT_NEAR(turned.y, at.y, 1e-4f);
  EXPECT_NEAR(std::hypot(turned.x - camera.x, turned.z - camera.z), 30.0f * std::cos(0.2513274f), 1e-3f);
}

}  // namespace
