// The race map at 1280 x 720 on the recording device. The safe area is
// 1024 x 648 from (128, 36), so a = 1.580247, the map's width fraction
// W = 0.19 / a = 0.120234 and its left edge X = 0.879766: the square runs
// x 1028.88-1152 and y 172.08-295.2, its centre column at 1090.44. A point
// z feet ahead sits at y = 36 + 648 (0.21 + 0.19 (500 - z) / 1000).

#include <gtest/gtest.h>

#include <cmath>

#include "base/math/angles.h"
#include "core/level_kind.h"
#include "hud/hud.h"
#include "hud/hud_test_support.h"
#include "hud/race_mini_map.h"

namespace {

constexpr float kTol = 0.03f;
constexpr float kYaw = 0.7f;  // the player's heading: the map turns with it

class RaceMiniMapTest : public CHudDrawTest {
 protected:
  void SetUp() override {
    CHudDrawTest::SetUp();
    g_rendererTable.APIDLLpolyListTL = recordHudPolys;
    game.kind = eLevelKind_Race;
    angler.state = 1;
    angler.inBoat = true;
    angler.boatState.position = CVector(100, 0, -50);
    angler.boatState.yaw = kYaw;
    angler.boatState.motorState = 4;
    angler.boatState.handle = 1;
    root.build();
    root.reset();
    String error;
    ASSERT_TRUE(root.miniMapBoatRace.loadResources(&error, 0));
  }

  // A world point `ahead` feet in front of the player and `right` feet to
  // its right.
  CVector place(float ahead, float right) const {
    CVector f, r;
    orientToDelta(f, CEulerAngles(0, kYaw, 0));
    orientToDelta(r, CEulerAngles(0, kYaw + kMathHalfPi, 0));
    const CVector& p = angler.boatState.position;
    return CVector(p.x + f.x * ahead + r.x * right, 0, p.z + f.z * ahead + r.z * right);
  }

  void addActor(uint32_t handle, bool boat, const char* name, bool radar, int32_t motor, const CVector& at,
                float yaw = kYaw) {
    SHudRaceActor a;
    a.handle = handle;
    a.isBoat = boat ? 1 : 0;
    a.isBuoy = boat ? 0 : 1;
    a.name = name;
    a.showOnRadar = radar ? 1 : 0;
    a.motorState = motor;
    game.actors.push_back(a);
    game.places[handle] = {at, yaw};
  }

  // Quads of a given width (pixels).
  std::vector<SRecordedQuad> quadsOfWidth(float width) const {
    std::vector<SRecordedQuad> out;
    for (const SRecordedQuad& q : g_hudQuads) {
      const float w = std::hypot(q.v[1].x - q.v[0].x, q.v[1].y - q.v[0].y);
      if (std::fabs(w - width) < 0.01f) out.push_back(q);
    }
    return out;
  }

  CHudRootElement root;
};

TEST_F(RaceMiniMapTest, SquareAndPlayerBeforeTheScriptShowsTheMap) {
  addActor(2, true, "rival", false, 4, place(250, 0));
  EXPECT_EQ(root.miniMapBoatRace.enabled, 1);
  g_hudQuads.clear();
  root.miniMapBoatRace.draw();
  ASSERT_EQ(g_hudQuads.size(), 2u);  // background and the player's arrow only
  const SRecordedQuad& bg = g_hudQuads[0];
  EXPECT_NEAR(bg.left(), 1028.88f, kTol);
  EXPECT_NEAR(bg.left() + bg.width(), 1152.0f, kTol);
  EXPECT_NEAR(bg.top(), 172.08f, kTol);
  EXPECT_NEAR(bg.top() + bg.height(), 295.2f, kTol);
  EXPECT_NEAR(g_hudQuads[1].centreX(), 1090.44f, kTol);
  EXPECT_NEAR(g_hudQuads[1].centreY(), 233.64f, kTol);
}

TEST_F(RaceMiniMapTest, BoatsBuoysAndGate) {
  addActor(1, true, "player boat", false, 4, angler.boatState.position);
  addActor(2, true, "rival", false, 4, place(250, 0), kYaw + 0.5f);
  addActor(3, true, "moored", false, 0, place(100, 0));
  addActor(4, false, "_start", true, 0, place(100, -30));
  addActor(5, false, "_middle", true, 0, place(300, 0));
  addActor(6, false, "_finish", true, 0, place(100, 30));
  addActor(7, false, "near", true, 0, place(399, 0));
  addActor(8, false, "far", true, 0, place(401, 0));
  addActor(9, false, "hidden", false, 0, place(50, 0));
  HUDMiniMapBoatRace& map = root.miniMapBoatRace;
  map.activate(0.5f);
  ASSERT_EQ(map.raceBoats.count(), 1);  // not the own boat, not the moored one
  EXPECT_EQ(map.raceBoats[0], 2u);
  EXPECT_EQ(map.gateBuoyA, 4u);
  EXPECT_EQ(map.gateBuoyB, 6u);  // the last '_' buoy in list order
  ASSERT_EQ(map.radarBuoys.count(), 2);

  g_hudQuads.clear();
  map.draw();
  const std::vector<SRecordedQuad> dots = quadsOfWidth(5.12f);
  ASSERT_EQ(dots.size(), 1u);  // 399 ft drawn, 401 ft not, no '_' buoy
  EXPECT_NEAR(dots[0].centreX(), 1090.44f, kTol);
  EXPECT_NEAR(dots[0].centreY(), 184.52f, kTol);
  const std::vector<SRecordedQuad> arrows = quadsOfWidth(10.24f);
  ASSERT_EQ(arrows.size(), 2u);  // the rival, then the player
  EXPECT_NEAR(arrows[0].centreX(), 1090.44f, kTol);
  EXPECT_NEAR(arrows[0].centreY(), 202.86f, kTol);
  const float turn = std::atan2(arrows[0].v[1].y - arrows[0].v[0].y, arrows[0].v[1].x - arrows[0].v[0].x);
  EXPECT_NEAR(turn, 0.5f, 1e-3f);
  const std::vector<SRecordedQuad> gate = quadsOfWidth(1.024f);
  ASSERT_EQ(gate.size(), 1u);
  // Midway between the gate buoys: 100 ft ahead.
  EXPECT_NEAR(gate[0].centreX(), 1090.44f, kTol);
  EXPECT_NEAR(gate[0].centreY(), 36.0f + 648.0f * (0.21f + 0.19f * 0.4f), kTol);

  // A destroyed rival drops out at the next draw.
  game.places.erase(2);
  g_hudQuads.clear();
  map.draw();
  EXPECT_EQ(quadsOfWidth(10.24f).size(), 1u);
}

// The gate the script marks is drawn last, over the player's arrow: a bar
// from buoy to buoy and a larger square on each buoy. 0.19 x 648 / 1000 =
// 0.12312 pixels a foot; a square is 0.016 x 648 = 10.368 pixels a side,
// the bar 0.008 x 648 = 5.184 thick.
TEST_F(RaceMiniMapTest, TheMarkedGateStandsOutOverEverythingElse) {
  constexpr float kFoot = 0.12312f;
  const float side = kRaceGateMarkSide * 648.0f;
  const float thick = kRaceGateBarThickness * 648.0f;
  const auto yAhead = [](float ahead) { return 36.0f + 648.0f * (0.21f + 0.19f * (500.0f - ahead) / 1000.0f); };
  struct SCase {
    const char* what;
    float aheadA, rightA, aheadB, rightB;
  };
  const SCase cases[] = {
      {"across the way ahead", 150, -20, 150, 20},
      {"slanted, behind and to the right", -60, 30, -80, 70},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    game.actors.clear();
    game.places.clear();
    addActor(1, true, "player boat", false, 4, angler.boatState.position);
    addActor(10, false, "GateA", true, 0, place(c.aheadA, c.rightA));
    addActor(11, false, "GateB", true, 0, place(c.aheadB, c.rightB));
    HUDMiniMapBoatRace& map = root.miniMapBoatRace;
    map.activate(0.5f);
    map.markGate(10, 11);
    g_hudQuads.clear();
    map.draw();
    // Background, two dots, the player's arrow, then the mark.
    ASSERT_EQ(g_hudQuads.size(), 7u);
    const SRecordedQuad& bar = g_hudQuads[4];
    const float ax = 1090.44f + c.rightA * kFoot, ay = yAhead(c.aheadA);
    const float bx = 1090.44f + c.rightB * kFoot, by = yAhead(c.aheadB);
    EXPECT_NEAR(bar.centreX(), 0.5f * (ax + bx), kTol);
    EXPECT_NEAR(bar.centreY(), 0.5f * (ay + by), kTol);
    EXPECT_NEAR(std::hypot(bar.v[1].x - bar.v[0].x, bar.v[1].y - bar.v[0].y), std::hypot(bx - ax, by - ay), kTol);
    EXPECT_NEAR(std::hypot(bar.v[3].x - bar.v[0].x, bar.v[3].y - bar.v[0].y), thick, kTol);
    EXPECT_NEAR(std::atan2(bar.v[1].y - bar.v[0].y, bar.v[1].x - bar.v[0].x), std::atan2(by - ay, bx - ax), 1e-3f);
    const SRecordedQuad* squares[2] = {&g_hudQuads[5], &g_hudQuads[6]};
    const float at[2][2] = {{ax, ay}, {bx, by}};
    for (int32_t i = 0; i < 2; ++i) {
      EXPECT_NEAR(squares[i]->centreX(), at[i][0], kTol);
      EXPECT_NEAR(squares[i]->centreY(), at[i][1], kTol);
      EXPECT_NEAR(squares[i]->width(), side, kTol);
      EXPECT_NEAR(squares[i]->height(), side, kTol);
    }
  }

  // A marked gate outside the square is not drawn; nor one unmarked, nor
  // one after the level's reset.
  HUDMiniMapBoatRace& map = root.miniMapBoatRace;
  game.places[11] = {place(520, 0), kYaw};
  g_hudQuads.clear();
  map.draw();
  EXPECT_EQ(g_hudQuads.size(), 3u);
  game.places[11] = {place(100, 0), kYaw};
  map.markGate(0, 0);
  g_hudQuads.clear();
  map.draw();
  EXPECT_EQ(g_hudQuads.size(), 4u);
  map.markGate(10, 11);
  map.reset();
  EXPECT_EQ(map.markedGateA, 0u);
  EXPECT_EQ(map.markedGateB, 0u);
}

TEST_F(RaceMiniMapTest, OutsideRaceLevelsDisabled) {
  game.kind = eLevelKind_Career;
  root.miniMapBoatRace.reset();
  String error;
  EXPECT_TRUE(root.miniMapBoatRace.loadResources(&error, 0));
  EXPECT_EQ(root.miniMapBoatRace.enabled, 0);
}

TEST(RaceMiniMapMath, RemapRange) {
  EXPECT_FLOAT_EQ(remapRange(0.0f, -500.0f, 500.0f, 0.2f, 0.4f), 0.3f);
  EXPECT_FLOAT_EQ(remapRange(500.0f, -500.0f, 500.0f, 0.2f, 0.4f), 0.4f);
}

}  // namespace
