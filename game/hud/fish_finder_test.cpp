// The fish finder at 1280 x 720 on the recording device (safe area (128,
// 36)-(1152, 684), w 1024, h 648, a = 1.580247). Worked by hand: open, the
// screen's side is 2 x 0.175 x 648 = 226.8, centred at (128 + 1024 x 0.175 /
// a, 36 + 0.825 x 648) = (241.4, 570.6), so its lower edge rests on 684; the
// display rectangle is 0.0888671875 to 0.904296875 of the side: (148.16,
// 477.36)-(333.09, 662.29). Closed, its centre is at 36 + 648 ((684 + 36) /
// 648 + 0.175) = 869.4 (top 756); half open at 720. Zoomed out: side 583.2
// centred at (640, 392.4).
//
// The input runs as one table of frames at 1/60 s through the root's update,
// with the keyboard's "1"/"2" and the player's state set per step.

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <string>
#include <vector>

#include "base/core/fatal_error.h"
#include "base/math/angles.h"
#include "core/level_kind.h"
#include "hud/fish_finder.h"
#include "hud/hud.h"
#include "hud/hud_test_support.h"
#include "platform/key_state.h"
#include "render/device_textures.h"
#include "render/mini3d_state.h"
#include "world/water.h"
#include "sys/win32/message_box.h"

namespace {

constexpr float kTol = 0.02f;
constexpr float kFrame = 1.0f / 60.0f;

class FishFinderTest : public CHudDrawTest {
 protected:
  void SetUp() override {
    CHudDrawTest::SetUp();
    g_rendererTable.APIDLLpolyListTL = recordHudPolys;
    angler.state = 1;
    mapKeyLatch = 0;
    root.build();
    root.reset();
    String error;
    ASSERT_TRUE(root.loadResources(&error, 0));
    g_hudQuads.clear();
  }

  CHudRootElement root;
  HUDFishFinder& finder = root.fishFinder;
};

TEST_F(FishFinderTest, ScreenLayout) {
  struct SCase {
    float open;
    bool zoomed;
    float cx, cy, side;
  };
  const SCase cases[] = {
      {1.0f, false, 241.4f, 570.6f, 226.8f},
      {0.5f, false, 241.4f, 720.0f, 226.8f},
      {0.0f, false, 241.4f, 869.4f, 226.8f},
      // Zoomed out at the safe area's left, 0.8 of its height across,
      // leaving the legend its room on the right.
      {1.0f, true, 407.68f, 360.0f, 518.4f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.open);
    finder.openFraction = c.open;
    finder.zoomedOut = c.zoomed ? 1 : 0;
    const SFishFinderLayout l = finder.layout();
    EXPECT_NEAR(l.centreX, c.cx, kTol);
    EXPECT_NEAR(l.centreY, c.cy, kTol);
    EXPECT_NEAR(l.side, c.side, kTol);
  }
  finder.openFraction = 1.0f;
  finder.zoomedOut = 0;
  const SFishFinderLayout l = finder.layout();
  EXPECT_NEAR(l.x0, 148.16f, kTol);
  EXPECT_NEAR(l.y0, 477.36f, kTol);
  EXPECT_NEAR(l.x1, 333.09f, kTol);
  EXPECT_NEAR(l.y1, 662.29f, kTol);
  finder.openFraction = 0.0f;
  EXPECT_NEAR(finder.layout().centreY - 113.4f, 756.0f, kTol);
}

// One step of the input table: keys held this frame, then the checks.
struct SStep {
  const char* what;
  int32_t frames;       // frames to run with these inputs
  bool key1, key2;      // top-row "1" / "2" held
  bool inBoat;
  int32_t fishing;      // the angler's state
  EHudElementState state;
  uint8_t mode, zoomed;
  int32_t opens, closes;  // script calls so far
};

TEST_F(FishFinderTest, InputTable) {
  const SStep steps[] = {
      {"'1' opens the map", 1, true, false, false, 1, eHudActivating, 0, 0, 1, 0},
      {"held '1' opens once", 70, true, false, false, 1, eHudActive, 0, 0, 1, 0},
      {"release", 1, false, false, false, 1, eHudActive, 0, 0, 1, 0},
      {"'1' open zooms out", 1, true, false, false, 1, eHudActive, 0, 1, 1, 0},
      {"release", 1, false, false, false, 1, eHudActive, 0, 1, 1, 0},
      {"'2' on the whole lake: the sonar", 1, false, true, true, 1, eHudActive, 1, 0, 1, 0},
      {"release", 1, false, false, true, 1, eHudActive, 1, 0, 1, 0},
      {"'2' in sonar closes", 1, false, true, true, 1, eHudDeactivating, 1, 0, 1, 1},
      {"release", 1, false, false, true, 1, eHudDeactivating, 1, 0, 1, 1},
      // A reversed slide completes on the next update.
      {"'1' while closing opens the map again", 1, true, false, true, 1, eHudActive, 0, 0, 2, 1},
      {"release", 1, false, false, true, 1, eHudActive, 0, 0, 2, 1},
      {"'1' zooms out", 1, true, false, true, 1, eHudActive, 0, 1, 2, 1},
      {"release", 1, false, false, true, 1, eHudActive, 0, 1, 2, 1},
      {"'1' on the whole lake closes", 1, true, false, true, 1, eHudDeactivating, 0, 0, 2, 2},
      {"slides shut", 70, false, false, true, 1, eHudInactive, 0, 0, 2, 2},
      {"'2' on foot nothing", 1, false, true, false, 1, eHudInactive, 0, 0, 2, 2},
      {"release", 1, false, false, true, 1, eHudInactive, 0, 0, 2, 2},
      {"'2' in a boat: sonar", 1, false, true, true, 1, eHudActivating, 1, 0, 3, 2},
      {"opens", 70, false, false, true, 1, eHudActive, 1, 0, 3, 2},
      {"'1' in sonar: map", 1, true, false, true, 1, eHudActive, 0, 0, 3, 2},
      {"release", 1, false, false, true, 1, eHudActive, 0, 0, 3, 2},
      {"'2' in map: sonar", 1, false, true, true, 1, eHudActive, 1, 0, 3, 2},
      {"release", 1, false, false, true, 1, eHudActive, 1, 0, 3, 2},
      {"leaving the boat shows the map", 1, false, false, false, 1, eHudActive, 0, 0, 3, 2},
      {"back in the boat, '2': sonar", 1, false, true, true, 1, eHudActive, 1, 0, 3, 2},
      {"release", 1, false, false, true, 1, eHudActive, 1, 0, 3, 2},
      {"'2' in sonar closes", 1, false, true, true, 1, eHudDeactivating, 1, 0, 3, 3},
  };
  for (const SStep& s : steps) {
    SCOPED_TRACE(s.what);
    for (int32_t f = 0; f < s.frames; ++f) {
      game.keys.clear();
      if (s.key1) game.keys.insert(kMapKey);
      if (s.key2) game.keys.insert(kFishFinderKey);
      angler.inBoat = s.inBoat;
      angler.state = s.fishing;
      root.update(kFrame);
    }
    EXPECT_EQ(finder.state, s.state);
    EXPECT_EQ(finder.fishFinderMode, s.mode);
    EXPECT_EQ(finder.zoomedOut, s.zoomed);
    EXPECT_EQ(game.callsOf("void OnMapDeviceOpen()"), s.opens);
    EXPECT_EQ(game.callsOf("void OnMapDeviceClose()"), s.closes);
  }
  EXPECT_EQ(game.callsOf("void showObjective()"), 3);
}

// Presses made while the device slides act at once: on a slow machine the
// slide lasts seconds. Keys through the key table, one press each frame.
TEST_F(FishFinderTest, KeysPressedWhileTheDeviceSlidesAct) {
  struct SCase {
    const char* what;
    std::vector<int32_t> presses;  ///< one key a frame, from closed
    int32_t state;
    uint8_t mode, zoomed;
  };
  const SCase cases[] = {
      {"1 then 2: the map, then the fish finder", {kMapKey, kFishFinderKey}, eHudActivating, 1, 0},
      {"2 then 1: the fish finder, then the map", {kFishFinderKey, kMapKey}, eHudActivating, 0, 0},
      {"1, 1: the whole lake", {kMapKey, kMapKey}, eHudActivating, 0, 1},
      {"1, 1, 2: the whole lake, then the fish finder", {kMapKey, kMapKey, kFishFinderKey}, eHudActivating, 1, 0},
      {"2, 2: shut again", {kFishFinderKey, kFishFinderKey}, eHudInactive, 1, 0},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    root.reset();
    mapKeyLatch = 0;
    angler.inBoat = true;
    for (int32_t key : c.presses) {
      pressKey(key);
      root.update(kFrame);
      releasePendingKeys();
    }
    EXPECT_EQ(finder.state, c.state);
    EXPECT_EQ(finder.fishFinderMode, c.mode);
    EXPECT_EQ(finder.zoomedOut, c.zoomed);
    clearKeys();
  }
}

TEST_F(FishFinderTest, CastingAndFightStatesCloseEveryFrameOfTheSlide) {
  for (int32_t fishing : {3, 4, 7, 8, 11}) {
    SCOPED_TRACE(fishing);
    root.reset();
    game.scriptCalls.clear();
    angler.state = 1;
    game.keys = {kMapKey};
    root.update(kFrame);
    game.keys.clear();
    for (int32_t f = 0; f < 70; ++f) root.update(kFrame);
    ASSERT_EQ(finder.state, eHudActive);
    angler.state = fishing;
    int32_t frames = 0;
    while (finder.state != eHudInactive && frames < 200) {
      root.update(kFrame);
      ++frames;
    }
    EXPECT_EQ(finder.state, eHudInactive);
    // As written: one close call on every frame the device was not closed.
    EXPECT_EQ(game.callsOf("void OnMapDeviceClose()"), frames);
    EXPECT_GT(frames, 55);
  }
}

TEST_F(FishFinderTest, NothingOpensWhereItMustNot) {
  struct SCase {
    const char* what;
    int32_t kind;
    int32_t camera;
    bool pause, dialog, challengeWaiting;
  };
  const SCase cases[] = {
      {"race", eLevelKind_Race, 0, false, false, false},
      {"scripted camera", eLevelKind_Career, 2, false, false, false},
      {"front end", eLevelKind_MainMenu, 0, false, false, false},
      {"pause menu", eLevelKind_Career, 0, true, false, false},
      {"dialog", eLevelKind_Career, 0, false, true, false},
      {"challenge not started", eLevelKind_Career, 0, false, false, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    game.kind = c.kind;
    game.scriptedCamera = c.camera;
    game.pauseMenu = c.pause;
    game.dialog = c.dialog;
    game.challenge = c.challengeWaiting ? 2 : 0;
    game.challengeRunning = false;
    root.reset();
    mapKeyLatch = 0;
    game.keys = {kMapKey};
    root.update(kFrame);
    EXPECT_EQ(finder.state, eHudInactive);
  }
}

TEST_F(FishFinderTest, TournamentOpensTheLiveWellPinned) {
  game.kind = eLevelKind_Tournament;
  root.reset();
  game.keys = {kMapKey};
  root.update(kFrame);
  EXPECT_EQ(root.liveWellWindow.enabled, 1);
  EXPECT_TRUE(root.liveWellWindow.isActive());
  game.keys.clear();
  for (int32_t f = 0; f < 70; ++f) root.update(kFrame);
  ASSERT_EQ(finder.state, eHudActive);
  EXPECT_EQ(root.liveWellWindow.pinned, 1);
  game.keys = {kMapKey};
  root.update(kFrame);  // zoom
  game.keys.clear();
  root.update(kFrame);
  game.keys = {kMapKey};
  root.update(kFrame);  // close
  EXPECT_EQ(root.liveWellWindow.pinned, 0);
}

// Map drawing with the device open around an angler at the origin.
class FishFinderMapTest : public FishFinderTest {
 protected:
  void SetUp() override {
    FishFinderTest::SetUp();
    game.skill = 0;
    finder.openMap();
    finder.openFraction = 1.0f;
    finder.update(0.0f);
    g_hudQuads.clear();
  }
  // Quads of the given width, pixels.
  std::vector<SRecordedQuad> ofWidth(float width) const {
    std::vector<SRecordedQuad> out;
    for (const SRecordedQuad& q : g_hudQuads) {
      if (std::fabs(std::hypot(q.v[1].x - q.v[0].x, q.v[1].y - q.v[0].y) - width) < 0.02f) out.push_back(q);
    }
    return out;
  }
};

TEST_F(FishFinderMapTest, StartMarkerInsideElseArrowOnTheEdge) {
  const float x0 = 148.155f, y0 = 477.355f, side = 184.937f;
  finder.startPosition = CVector(100, 0, 100);  // px 0.5833, pz 0.4167
  finder.draw();
  const std::vector<SRecordedQuad> marker = ofWidth(0.17f * side);
  ASSERT_EQ(marker.size(), 1u);
  EXPECT_NEAR(marker[0].centreX(), x0 + 700.0f / 1200.0f * side, kTol);
  EXPECT_NEAR(marker[0].centreY(), y0 + 500.0f / 1200.0f * side, kTol);
  // The frame comes last, the map first.
  EXPECT_NEAR(g_hudQuads.back().width(), 226.8f, kTol);
  EXPECT_NEAR(g_hudQuads.front().width(), side, kTol);
  EXPECT_EQ(g_hudQuads.front().colour(), 0xFF000000u);  // no map material: black

  g_hudQuads.clear();
  finder.startPosition = CVector(5000, 0, 0);  // far east: px 4.67, pz 0.5
  finder.draw();
  const std::vector<SRecordedQuad> arrow = ofWidth(0.08f * side);
  ASSERT_EQ(arrow.size(), 1u);
  EXPECT_NEAR(arrow[0].centreX(), x0 + 0.97f * side, kTol);
  EXPECT_NEAR(arrow[0].centreY(), y0 + 0.5f * side, kTol);
  const std::vector<SRecordedQuad> icon = ofWidth(0.1f * side * 0.875f);
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_NEAR(icon[0].centreX(), x0 + 0.88f * side, kTol);
}

// The 1,200-foot window about the angler is larger than a small lake: the
// map texture is drawn only over the part of the window inside the set's
// bounds (never repeated past its edges), on black.
TEST(FishFinderMapClip, WindowCutToTheLake) {
  struct SCase {
    float uMin, vMin, uMax, vMax;
    bool shown;
    SMapClip expected;
  };
  // Display rectangle 100..300 by 50..250.
  const SCase cases[] = {
      {0.25f, 0.0f, 0.75f, 1.0f, true, {100, 50, 300, 250, 0.25f, 0.0f, 0.75f, 1.0f}},  // inside
      // A 400 x 520-ft lake in a 1,200-ft window centred on it: u from
      // -1 to 2, v from -0.6538 to 1.6538.
      {-1.0f, -0.65385f, 2.0f, 1.65385f, true,
       {100 + 200.0f / 3, 50 + 200 * 0.65385f / 2.3077f, 100 + 400.0f / 3, 50 + 200 * 1.65385f / 2.3077f, 0, 0, 1,
        1}},
      {-0.5f, 0.5f, 0.5f, 1.5f, true, {200, 50, 300, 150, 0, 0.5f, 0.5f, 1}},  // a corner of the lake
      {1.5f, 0.0f, 2.5f, 1.0f, false, {}},                                      // all east of it
      {0.0f, -2.0f, 1.0f, -1.0f, false, {}},                                    // all north of it
  };
  for (const SCase& c : cases) {
    SMapClip clip = {};
    ASSERT_EQ(clipMapToLake(100, 50, 300, 250, c.uMin, c.vMin, c.uMax, c.vMax, &clip), c.shown) << c.uMin;
    if (!c.shown) continue;
    EXPECT_NEAR(clip.x0, c.expected.x0, 0.01f);
    EXPECT_NEAR(clip.y0, c.expected.y0, 0.01f);
    EXPECT_NEAR(clip.x1, c.expected.x1, 0.01f);
    EXPECT_NEAR(clip.y1, c.expected.y1, 0.01f);
    EXPECT_FLOAT_EQ(clip.uMin, c.expected.uMin);
    EXPECT_FLOAT_EQ(clip.vMin, c.expected.vMin);
    EXPECT_FLOAT_EQ(clip.uMax, c.expected.uMax);
    EXPECT_FLOAT_EQ(clip.vMax, c.expected.vMax);
  }
}

// Past the set's bounds the window shows the land at the map's edge going
// on, not black: the pieces cover the whole display, the one over the lake
// shows its part of the texture, each band beyond an edge that edge's
// texels, a corner its corner's.
TEST(FishFinderMapClip, TheLandAtTheMapsEdgeGoesOnPastIt) {
  constexpr float e = kMapEdgeInset;
  struct SCase {
    const char* name;
    float uMin, vMin, uMax, vMax;
    std::vector<SMapClip> expected;
  };
  // Display rectangle 100..300 by 50..250.
  const SCase cases[] = {
      {"inside the lake", 0.25f, 0.0f, 0.75f, 1.0f, {{100, 50, 300, 250, 0.25f, 0.0f, 0.75f, 1.0f}}},
      {"near the east shore", 0.5f, 0.0f, 1.5f, 1.0f,
       {{100, 50, 200, 250, 0.5f, 0.0f, 1.0f, 1.0f}, {200, 50, 300, 250, 1 - e, 0.0f, 1 - e, 1.0f}}},
      {"off the north-west corner", -0.5f, -0.5f, 0.5f, 0.5f,
       {{100, 50, 200, 150, e, e, e, e},
        {200, 50, 300, 150, 0.0f, e, 0.5f, e},
        {100, 150, 200, 250, e, 0.0f, e, 0.5f},
        {200, 150, 300, 250, 0.0f, 0.0f, 0.5f, 0.5f}}},
      {"all east of it", 1.5f, 0.0f, 2.5f, 1.0f, {{100, 50, 300, 250, 1 - e, 0.0f, 1 - e, 1.0f}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    SMapClip pieces[9] = {};
    const int32_t count = mapPieces(100, 50, 300, 250, c.uMin, c.vMin, c.uMax, c.vMax, pieces);
    ASSERT_EQ(count, static_cast<int32_t>(c.expected.size()));
    for (int32_t i = 0; i < count; ++i) {
      const SMapClip& p = pieces[i];
      const SMapClip& x = c.expected[static_cast<size_t>(i)];
      EXPECT_NEAR(p.x0, x.x0, 0.01f) << i;
      EXPECT_NEAR(p.y0, x.y0, 0.01f) << i;
      EXPECT_NEAR(p.x1, x.x1, 0.01f) << i;
      EXPECT_NEAR(p.y1, x.y1, 0.01f) << i;
      EXPECT_FLOAT_EQ(p.uMin, x.uMin) << i;
      EXPECT_FLOAT_EQ(p.vMin, x.vMin) << i;
      EXPECT_FLOAT_EQ(p.uMax, x.uMax) << i;
      EXPECT_FLOAT_EQ(p.vMax, x.vMax) << i;
    }
  }
  // The 1,200-foot window centred on a 400 x 520-ft lake: nine pieces that
  // tile the display.
  SMapClip pieces[9] = {};
  ASSERT_EQ(mapPieces(100, 50, 300, 250, -1.0f, -0.65385f, 2.0f, 1.65385f, pieces), 9);
  float area = 0.0f;
  for (const SMapClip& p : pieces) area += (p.x1 - p.x0) * (p.y1 - p.y0);
  EXPECT_NEAR(area, 200.0f * 200.0f, 1.0f);
}

// At the dock the boat, the dock's flag and the first fish mark share the
// map's middle: the boat is drawn first, the mark and the flag on it.
TEST_F(FishFinderMapTest, TheBoatLiesUnderTheFishMarkAndTheDocksFlag) {
  game.spawners = {{CVector(10, 0, 10), 1, 1, 20}};
  finder.startPosition = CVector(0, 0, 0);
  finder.openMap();
  const float side = 184.937f;
  for (const uint8_t zoomed : {0, 1}) {
    SCOPED_TRACE(zoomed);
    finder.zoomedOut = zoomed;
    finder.update(0.0f);
    g_hudQuads.clear();
    finder.draw();
    const auto firstOfWidth = [&](float width) {
      for (size_t i = 0; i < g_hudQuads.size(); ++i) {
        const SRecordedQuad& q = g_hudQuads[i];
        if (std::fabs(std::hypot(q.v[1].x - q.v[0].x, q.v[1].y - q.v[0].y) - width) < 0.02f) return int32_t(i);
      }
      return -1;
    };
    // The icons keep the near map's screen size on the whole lake's.
    const int32_t boat = firstOfWidth(0.15f * side);
    const int32_t mark = firstOfWidth(0.1f * side * 0.875f);
    const int32_t flag = firstOfWidth(0.17f * side);
    ASSERT_GE(boat, 0);
    ASSERT_GE(mark, 0);
    ASSERT_GE(flag, 0);
    EXPECT_LT(boat, mark);
    EXPECT_LT(boat, flag);
  }
}

TEST_F(FishFinderMapTest, SpawnerMarkersStrictlyInsideAndZoomed) {
  game.spawners = {{CVector(-600, 0, 0), 1, 1, 20}, {CVector(-599, 0, 0), 1, 1, 20}, {CVector(0, 0, 700), 1, 1, 20}};
  finder.openMap();
  const float side = 184.937f;
  finder.draw();
  EXPECT_EQ(ofWidth(0.1f * side * 0.875f).size(), 1u);
  // Zoomed out the same icons keep their screen size and all three fit.
  finder.zoomedOut = 1;
  finder.update(0.0f);
  g_hudQuads.clear();
  finder.draw();
  EXPECT_EQ(ofWidth(0.1f * side * 0.875f).size(), 3u);
  // Not in the invitational, not off arcade difficulty.
  game.kind = eLevelKind_Invitational;
  g_hudQuads.clear();
  finder.draw();
  EXPECT_EQ(ofWidth(0.1f * side * 0.875f).size(), 0u);
}

// The map marks the places that keep the most fish (more than half the
// richest's), not every territory, and no awake place whose fish are gone.
TEST_F(FishFinderMapTest, MarksOnlyWhereFishGather) {
  SHudSpawner rich{CVector(10, 0, 10), 3, 10, 30};
  SHudSpawner overHalf{CVector(20, 0, 10), 3, 6, 50};
  SHudSpawner half{CVector(30, 0, 10), 3, 5, 50};
  SHudSpawner empty{CVector(40, 0, 10), 0, 10, 30};
  SHudSpawner fishedOut{CVector(50, 0, 10), 3, 10, 30};
  fishedOut.awake = true;
  SHudSpawner awake{CVector(60, 0, 10), 3, 10, 30};
  awake.awake = true;
  awake.fishCount = 1;
  game.spawners = {rich, overHalf, half, empty, fishedOut, awake};
  finder.openMap();
  std::vector<float> marked;
  for (const SMapMarker& m : finder.spawnerMarkers) marked.push_back(m.position.x);
  EXPECT_EQ(marked, (std::vector<float>{10, 20, 60}));
}

// Zoomed out the map is the square about the lake, its larger extent
// across, whatever the boat's place: the boat's icon stands at that place,
// not at the map's middle, and the scale is the lake's.
TEST_F(FishFinderMapTest, TheWholeLakeFillsTheMapWithTheBoatAtItsPlace) {
  game.worldMin = CVector(-100, -50, -200);
  game.worldMax = CVector(300, 50, 400);
  angler.at = CVector(-50, 0, 250);
  finder.zoomedOut = 1;
  finder.update(0.0f);
  EXPECT_FLOAT_EQ(finder.mapMin.x, -200.0f);
  EXPECT_FLOAT_EQ(finder.mapMax.x, 400.0f);
  EXPECT_FLOAT_EQ(finder.mapMin.z, -200.0f);
  EXPECT_FLOAT_EQ(finder.mapMax.z, 400.0f);
  EXPECT_FLOAT_EQ(finder.mapFeetAcross(), 600.0f);
  const SFishFinderLayout l = finder.layout();
  float bx = 0.0f;
  float by = 0.0f;
  finder.boatPoint(l.x0, l.y0, l.x1, l.y1, &bx, &by);
  EXPECT_NEAR(bx, l.x0 + 0.25f * (l.x1 - l.x0), kTol);  // 150 of 600 ft from the west edge
  EXPECT_NEAR(by, l.y0 + 0.25f * (l.y1 - l.y0), kTol);  // 150 ft from the north edge
  g_hudQuads.clear();
  finder.draw();
  const std::vector<SRecordedQuad> boat = ofWidth(0.15f * (l.y1 - l.y0) * finder.iconScale());
  ASSERT_EQ(boat.size(), 1u);
  EXPECT_NEAR(boat[0].centreX(), bx, kTol);
  EXPECT_NEAR(boat[0].centreY(), by, kTol);
  // Near again, the map follows the boat at its middle.
  finder.zoomedOut = 0;
  finder.update(0.0f);
  EXPECT_FLOAT_EQ(finder.mapMin.x, -650.0f);
  EXPECT_FLOAT_EQ(finder.mapMax.z, 850.0f);
}

TEST(FishFinderSonar, SpikeFilter) {
  struct SCase {
    float left, s, right, expected;
  };
  const SCase cases[] = {{6, 10, 7, 6.5f}, {6, 10, 14, 10}, {10, 2, 9, 9.5f}, {6, 7, 6, 7}, {0, 0.005f, 9, 0.005f}};
  for (const SCase& c : cases) {
    float samples[3] = {c.left, c.s, c.right};
    filterSonarSpikes(samples, 3);
    EXPECT_FLOAT_EQ(samples[1], c.expected) << c.left << " " << c.s << " " << c.right;
  }
  // A replaced sample is its right neighbour's left neighbour: 10 becomes
  // 6.5, and then 7 is no pit between 6.5 and 9 (against the original 10 it
  // would have been, and become 9.5).
  float chain[4] = {6, 10, 7, 9};
  filterSonarSpikes(chain, 4);
  EXPECT_FLOAT_EQ(chain[1], 6.5f);
  EXPECT_FLOAT_EQ(chain[2], 7.0f);
}

TEST(FishFinderSonar, DepthTextStaysInThePicture) {
  // g = 20 in a 600 picture: 1.5 g above the pointer, within [10, 570].
  EXPECT_FLOAT_EQ(sonarDepthTextY(300.0f, 20.0f, 600.0f), 270.0f);
  EXPECT_FLOAT_EQ(sonarDepthTextY(5.0f, 20.0f, 600.0f), 10.0f);
  EXPECT_FLOAT_EQ(sonarDepthTextY(600.0f, 20.0f, 600.0f), 570.0f);
}

TEST(FishFinderSonar, PointerAndScale) {
  EXPECT_FLOAT_EQ(sonarPointerY(600, 10, 40), 600.0f - 600.0f * 0.5625f);
  EXPECT_FLOAT_EQ(sonarPointerY(600, 40, 40), 600.0f);
  EXPECT_FLOAT_EQ(sonarPointerY(600, 0, 40), 0.0f);
  EXPECT_TRUE(isUsableSonarScale(40.0f));
  EXPECT_FALSE(isUsableSonarScale(0.0f));
  EXPECT_FALSE(isUsableSonarScale(NAN));
  EXPECT_FALSE(isUsableSonarScale(3.4028235e38f));
}

class FishFinderSonarTest : public FishFinderTest {
 protected:
  void SetUp() override {
    FishFinderTest::SetUp();
    m_saved = renderTargetConfig;
    renderTargetConfig.renderTextureCount = 2;
    renderTargetConfig.renderTextureSize[1][0] = 800;
    renderTargetConfig.renderTextureSize[1][1] = 600;
    angler.inBoat = true;
    angler.boatState.position = CVector(0, 0, 0);
    angler.boatState.yaw = 0.0f;
    game.lowest = -40.0f;
    game.depth = [](float, float) { return 10.0f; };
    finder.fishFinderMode = 1;
    finder.openMap();
  }
  void TearDown() override {
    renderTargetConfig = m_saved;
    FishFinderTest::TearDown();
  }
  // Quads of exactly one hundredth of the picture's width: the bottom columns.
  std::vector<SRecordedQuad> columns() const {
    std::vector<SRecordedQuad> out;
    for (const SRecordedQuad& q : g_hudQuads) {
      if (std::fabs(q.width() - 8.0f) < 1e-3f && q.colour() == 0xFF0C1B1Eu) out.push_back(q);
    }
    return out;
  }
  SRenderTargetConfig m_saved = {};
};

TEST_F(FishFinderSonarTest, DepthColumnsAndPointer) {
  finder.renderSonar();
  EXPECT_FLOAT_EQ(finder.depthSamples[50], 10.0f);
  const std::vector<SRecordedQuad> bottom = columns();
  ASSERT_EQ(bottom.size(), 100u);
  EXPECT_FLOAT_EQ(bottom[0].top(), 150.0f);  // 600 x 10 / 40
  EXPECT_FLOAT_EQ(bottom[0].height(), 450.0f);
  EXPECT_FLOAT_EQ(bottom[99].left(), 792.0f);
  // The water quad first, blue at the top.
  EXPECT_EQ(g_hudQuads[0].v[0].colour, 0xFF1E90FFu);
  EXPECT_EQ(g_hudQuads[0].v[3].colour, 0xFF1034A6u);
}

// Where the probe finds no ground the picture shows open water: no bottom
// column and no depth pointer there, and the text says so, rather than a
// bottom at the surface. A real depth of 1.0 is a depth like any other.
TEST_F(FishFinderSonarTest, NoGroundDrawsOpenWaterAndUnusableScaleDrawsWaterOnly) {
  game.depth = [](float x, float) { return x < 0.0f ? kSonarNoGround : 1.0f; };
  finder.renderSonar();
  // The line runs across the boat from its left (sample 0) to its right.
  const int32_t measured = static_cast<int32_t>(columns().size());
  EXPECT_GT(measured, 0);
  EXPECT_LT(measured, 100);
  for (const SRecordedQuad& q : columns()) EXPECT_FLOAT_EQ(q.top(), 15.0f);  // 600 x 1 / 40
  int32_t unmeasured = 0;
  for (float s : finder.depthSamples) unmeasured += std::isnan(s) ? 1 : 0;
  EXPECT_EQ(unmeasured + measured, 100);
  game.depth = [](float, float) { return kSonarNoGround; };
  g_hudQuads.clear();
  finder.renderSonar();
  EXPECT_TRUE(columns().empty());
  EXPECT_TRUE(std::isnan(finder.depthSamples[50]));
  for (float scale : {0.0f, 3.4028235e38f, NAN}) {
    g_hudQuads.clear();
    game.lowest = scale;
    finder.renderSonar();
    EXPECT_TRUE(columns().empty());
    ASSERT_FALSE(g_hudQuads.empty());
  }
}

// The game's own probe on a lake fixture: the water at -6.5 over a floor at
// -26.5 on the boat's right (x > 0) and nothing found on its left. The HUD
// reads the floor's depth, 20 feet, and marks the rest as no ground.
class CFloorWorld final : public IWaterWorld {
 public:
  bool hasWater() const override { return true; }
  float getLowestHeight() const override { return -40.0f; }
  CVector getCameraPosition() const override { return CVector(0, 10, 0); }
  bool isNavMeshLoaded() const override { return true; }
  bool findBottom(float x, float top, float, float& bottomY) override {
    lastTop = top;
    if (x <= 0.0f) return false;
    bottomY = -26.5f;
    return true;
  }
  void setUnderwaterAmbience(bool) override {}
  float lastTop = 0.0f;
};

class CProbingHudGame final : public CFakeHudGame {
 public:
  float depthAt(float x, float z) override { return IHudGame::depthAt(x, z); }
  float waterSurfaceHeight() override { return IHudGame::waterSurfaceHeight(); }
};

TEST_F(FishFinderSonarTest, ThroughTheWatersProbeOnAFloor) {
  CFloorWorld floor;
  IWaterWorld* savedWorld = gWater->getWorld();
  const float savedSurface = gWater->surfaceHeight;
  gWater->setWorld(&floor);
  gWater->surfaceHeight = -6.5f;
  CProbingHudGame probing;
  probing.lowest = -40.0f;
  probing.spawners = game.spawners;
  setHudGame(&probing);
  EXPECT_FLOAT_EQ(probing.depthAt(5.0f, 0.0f), 20.0f);
  EXPECT_FLOAT_EQ(floor.lastTop, -5.5f);  // a foot above the surface
  EXPECT_TRUE(std::isnan(probing.depthAt(-5.0f, 0.0f)));
  // The boat faces along orientToDelta(0, 0, 0); its right is +x here.
  CVector right;
  orientToDelta(right, CEulerAngles(0, kMathHalfPi, 0));
  ASSERT_GT(right.x, 0.99f);
  g_hudQuads.clear();
  finder.renderSonar();
  setHudGame(&game);
  gWater->setWorld(savedWorld);
  gWater->surfaceHeight = savedSurface;
  // Samples 0 to 49 lie left (no ground), 51 to 99 right (20 feet); sample
  // 50, under the boat at x = 0, finds none.
  const std::vector<SRecordedQuad> bottom = columns();
  ASSERT_EQ(bottom.size(), 49u);
  for (const SRecordedQuad& q : bottom) {
    EXPECT_FLOAT_EQ(q.top(), 300.0f);  // 600 x 20 / 40
    EXPECT_GT(q.left(), 400.0f);
  }
  EXPECT_TRUE(std::isnan(finder.depthSamples[50]));
  EXPECT_FLOAT_EQ(finder.depthSamples[75], 20.0f);
}

TEST_F(FishFinderSonarTest, FishAheadOnlyWithinReach) {
  CVector ahead;
  orientToDelta(ahead, CEulerAngles(0, 0, 0));
  // Product 16: an icon of side 20 x 16^(1/4) = 40.
  game.spawners = {
      {CVector(ahead.x * 80, -11.5f, ahead.z * 80), 4, 4, 10},   // 80 ft ahead, reach 110: shown
      {CVector(-ahead.x * 50, -11.5f, -ahead.z * 50), 4, 4, 10},  // behind: not
      {CVector(ahead.x * 150, -11.5f, ahead.z * 150), 4, 4, 10},  // out of reach: not
      {CVector(ahead.x * 30, -11.5f, ahead.z * 30), 0, 4, 10},    // no fish: not
  };
  // A lake whose surface lies at -6.5: the fish 5 feet under it.
  game.surface = -6.5f;
  finder.openMap();
  g_hudQuads.clear();
  finder.renderSonar();
  int32_t icons = 0;
  for (const SRecordedQuad& q : g_hudQuads) {
    if (std::fabs(q.width() - 40.0f) < 1e-3f && std::fabs(q.height() - 40.0f) < 1e-3f) {
      ++icons;
      EXPECT_NEAR(q.centreX(), 400.0f, 1e-3f);
      EXPECT_NEAR(q.top(), 5.0f * 600.0f / 40.0f + 20.0f, 1e-3f);
    }
  }
  EXPECT_EQ(icons, 1);
}

// Once its spawner is awake the finder draws the fish themselves, where
// they swim: a boat sitting among them, its territory's centre behind it,
// still sees those ahead within reach, each at its own depth and place
// across the line. Asleep, the same territory shows nothing from there.
TEST_F(FishFinderSonarTest, AwakeFishShowWhereTheySwim) {
  CVector ahead;
  orientToDelta(ahead, CEulerAngles(0, 0, 0));
  CVector right;
  orientToDelta(right, CEulerAngles(0, kMathHalfPi, 0));
  const auto at = [&](float forward, float across, float height) {
    return CVector(ahead.x * forward + right.x * across, height, ahead.z * forward + right.z * across);
  };
  // Product 16: icons of side 40.
  SHudSpawner spawner{at(-20, 0, 0), 4, 4, 50};
  spawner.awake = true;
  spawner.fishCount = 4;
  spawner.fish[0] = at(30, 50, -12);   // ahead, 50 ft right, 12 ft down: shown
  spawner.fish[1] = at(10, -25, -4);   // ahead, 25 ft left, 4 ft down: shown
  spawner.fish[2] = at(-30, 0, -8);    // behind: not
  spawner.fish[3] = at(120, 0, -8);    // beyond reach: not
  game.spawners = {spawner};
  game.surface = 0.0f;
  finder.openMap();
  g_hudQuads.clear();
  finder.renderSonar();
  ASSERT_EQ(finder.sonarFishCount, 2);
  EXPECT_NEAR(finder.sonarFish[0].x, 600.0f, 1e-2f);              // (1 + 50 / 100) x 400
  EXPECT_NEAR(finder.sonarFish[0].top, 12.0f * 600.0f / 40.0f - 20.0f, 1e-2f);  // centred on its depth
  EXPECT_NEAR(finder.sonarFish[1].x, 300.0f, 1e-2f);
  EXPECT_NEAR(finder.sonarFish[1].top, 4.0f * 600.0f / 40.0f - 20.0f, 1e-2f);
  game.spawners[0].awake = false;
  finder.renderSonar();
  EXPECT_EQ(finder.sonarFishCount, 0);
}

// The legend beside the fish finder names its fish only while the picture
// shows some, and its depth as the bottom's under the boat (the HUD's
// "Depth" is the lure's).
TEST_F(FishFinderSonarTest, TheLegendNamesFishOnlyWhenShownAndTheBottomUnderTheBoat) {
  CVector ahead;
  orientToDelta(ahead, CEulerAngles(0, 0, 0));
  const auto texts = [&] {
    SFinderLegendRow rows[kFinderLegendRows];
    const int32_t count = finder.legendRows(rows);
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(rows[i].text);
    return out;
  };
  const auto has = [](const std::vector<std::string>& rows, const std::string& text) {
    return std::find(rows.begin(), rows.end(), text) != rows.end();
  };
  game.spawners = {{CVector(ahead.x * 80, -11.5f, ahead.z * 80), 4, 4, 10}};
  finder.renderSonar();
  ASSERT_GT(finder.sonarFishCount, 0);
  std::vector<std::string> rows = texts();
  EXPECT_TRUE(has(rows, "Fish ahead of you"));
  EXPECT_TRUE(has(rows, "Bottom under the boat: 10 ft"));
  for (const std::string& row : rows) EXPECT_EQ(row.find("Depth"), std::string::npos) << row;

  game.spawners = {{CVector(-ahead.x * 50, -11.5f, -ahead.z * 50), 4, 4, 10}};  // behind
  finder.renderSonar();
  ASSERT_EQ(finder.sonarFishCount, 0);
  rows = texts();
  EXPECT_FALSE(has(rows, "Fish ahead of you"));
  EXPECT_TRUE(has(rows, "Bottom under the boat: 10 ft"));
  EXPECT_EQ(rows.size(), 4u);
}

}  // namespace

namespace {

std::vector<std::string> g_boxTexts;

int32_t answerRetry(const char* text, const char*, uint32_t) {
  g_boxTexts.push_back(text);
  return IDRETRY;  // ignore this one time
}

// The map material's name is "equipment\GPSMAP_" (17 characters) and the set
// name up to its first '_': 22 more fit, 23 make 40 and show the assertion.
TEST_F(FishFinderTest, LongMapMaterialNameShowsTheAssertion) {
  const SFatalErrorHooks saved = getFatalErrorHooks();
  SFatalErrorHooks hooks = saved;
  hooks.showMessageBox = messageBox;
  setFatalErrorHooks(hooks);
  setMessageBoxHook(answerRetry);
  g_boxTexts.clear();
  String error;
  game.setName = "ABCDEFGHIJKLMNOPQRSTUV_SET";  // 22 before the '_'
  EXPECT_TRUE(finder.loadResources(&error, 0));
  EXPECT_TRUE(g_boxTexts.empty());
  game.setName = "ABCDEFGHIJKLMNOPQRSTUVW_SET";  // 23
  EXPECT_TRUE(finder.loadResources(&error, 0));
  ASSERT_EQ(g_boxTexts.size(), 1u);
  EXPECT_NE(g_boxTexts[0].find("Tried to look for GPS Map material 'equipment\\GPSMAP_ABCDEFGHIJKLMNOPQRSTUVW' "
                               "but was longer than 40 characters."),
            std::string::npos)
      << g_boxTexts[0];
  EXPECT_NE(g_boxTexts[0].find("Line: 772"), std::string::npos);
  EXPECT_EQ(finder.gpsMapMaterial, nullptr);
  setMessageBoxHook(nullptr);
  setFatalErrorHooks(saved);
}

}  // namespace

namespace {

TEST_F(FishFinderTest, SonarPutsTheDrawingStateBack) {
  const SRenderTargetConfig savedTargets = renderTargetConfig;
  renderTargetConfig.renderTextureCount = 2;
  renderTargetConfig.renderTextureSize[1][0] = 800;
  renderTargetConfig.renderTextureSize[1][1] = 600;
  angler.inBoat = true;
  game.depth = [](float, float) { return 10.0f; };
  CMini3D::setColor(0.5f, 0.25f, 0.75f, 1.0f);
  CMini3D::setLightingMode(1);
  CMini3D::setCullMode(2);
  finder.renderSonar();
  EXPECT_FLOAT_EQ(g_mini3d.colourA, 0.5f);
  EXPECT_FLOAT_EQ(g_mini3d.colourR, 0.25f);
  EXPECT_EQ(g_mini3d.lightingMode, 1u);
  EXPECT_EQ(g_mini3d.cullMode, 2u);
  float l = 0, t = 0, r = 0, b = 0;
  CMini3D::getViewport(&l, &t, &r, &b);
  EXPECT_FLOAT_EQ(r, 1280.0f);
  EXPECT_FLOAT_EQ(b, 720.0f);
  renderTargetConfig = savedTargets;
}

}  // namespace
