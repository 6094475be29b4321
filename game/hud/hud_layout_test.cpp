// The gauges and the reputation meter at 1280 x 720 on the recording device
// (safe viewport (128, 36)-(1152, 684), so 1 % is 10.24 by 6.48 pixels): the
// positions below were worked out by hand from the layout rules. Then which
// element draws in which situation, as one table over fishing states, level
// kinds, indicators, the dialog and the pause menu, read off the texture
// rectangles of the quads drawn through the HUD root.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "hud/hud.h"
#include "hud/hud_test_support.h"

namespace {

// Expected positions are written to two or three decimals, so this tolerance in pixels takes up
// their rounding and the float arithmetic of the layout.
constexpr float kTol = 0.02f;

// Holds a whole HUD root, so a test can draw one element directly or all of them through the root.
// GoogleTest constructs the fixture anew for each test, so a pulse or an enabled flag changed in
// one test does not reach the next.
class HudLayoutTest : public CHudDrawTest {
 protected:
  void SetUp() override {
    CHudDrawTest::SetUp();
    root.build();
    root.reset();
    String error;
    ASSERT_TRUE(root.loadResources(&error, 0));
    // Draws append to this list, and the tests index it from 0, so it has to be empty before the
    // first draw.
    g_hudQuads.clear();
  }
  CHudRootElement root;
};

// The element a quad belongs to, from its texture rectangle's top-left corner
// in 512ths; "" for untextured quads.
std::string ownerOf(const SRecordedQuad& q) {
  // The coordinates were divided by 512 as floats; adding a half before the cast rounds back to
  // the whole texel instead of dropping to the one below. Only an element's frame or background is
  // matched: the tension marker at (4, 428) or a drag segment at (306, 420) gives "".
  const int32_t u = static_cast<int32_t>(q.v[0].u * 512.0f + 0.5f);
  const int32_t v = static_cast<int32_t>(q.v[0].v * 512.0f + 0.5f);
  if (u == 2 && v == 4) return "tension";
  if (u == 298 && v == 458) return "drag";
  if (u == 54 && v == 6) return "stamina";
  if (u == 307 && v == 244) return "attraction";
  if (u == 213 && v == 10) return "reputation";
  return "";
}

}  // namespace

TEST_F(HudLayoutTest, LineTensionFrameAndMarker) {
  angler.state = 8;
  angler.tension = 0.0f;
  root.lineTensionMeter.draw();
  ASSERT_EQ(g_hudQuads.size(), 2u);
  const SRecordedQuad& frame = g_hudQuads[0];
  EXPECT_NEAR(frame.centreX(), 165.46f, kTol);
  // The frame is 33 % of the height, 213.84, and its foot stands 4.3 % (27.864) above the safe
  // bottom: 684 - 106.92 - 27.864 = 549.22.
  EXPECT_NEAR(frame.centreY(), 549.22f, kTol);
  EXPECT_NEAR(frame.width(), 44.21f, kTol);
  EXPECT_NEAR(frame.height(), 213.84f, kTol);
  EXPECT_NEAR(g_hudQuads[1].centreX(), 165.46f, kTol);
  // At no tension the marker sits 2.3 % above the frame's foot: 549.216 + 106.92 - 14.904 =
  // 641.23. Full tension lifts it by 0.87 of the frame's height, 186.04, to 455.19.
  EXPECT_NEAR(g_hudQuads[1].centreY(), 641.23f, kTol);
  angler.tension = 1.0f;
  g_hudQuads.clear();
  root.lineTensionMeter.draw();
  ASSERT_EQ(g_hudQuads.size(), 2u);
  EXPECT_NEAR(g_hudQuads[1].centreY(), 455.19f, kTol);
}

TEST_F(HudLayoutTest, StaminaSquaresAndColours) {
  struct SCase {
    float stamina;
    uint32_t colours[5];
  };
  // The thresholds are strict, so equality falls to the lower colour. At 0.5, square 2 is not
  // above 2.5 / 5 but is above 2 / 5, hence yellow; at 0.2, square 1 is not above 1 / 5, hence
  // grey.
  const SCase cases[] = {
      {0.5f, {0xCC00FF00u, 0xCC00FF00u, 0xCCFFFF00u, 0xCC111111u, 0xCC111111u}},
      {0.2f, {0xCC00FF00u, 0xCC111111u, 0xCC111111u, 0xCC111111u, 0xCC111111u}},
      {0.0f, {0xCC111111u, 0xCC111111u, 0xCC111111u, 0xCC111111u, 0xCC111111u}},
      {1.0f, {0xCC00FF00u, 0xCC00FF00u, 0xCC00FF00u, 0xCC00FF00u, 0xCC00FF00u}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.stamina);
    angler.stamina = c.stamina;
    g_hudQuads.clear();
    // The stamina gauge returns early in any fishing state but 8, and this test sets none, so it
    // relies on the fixture's angler starting in state 8.
    root.fishStamina.draw();
    ASSERT_EQ(g_hudQuads.size(), 11u);  // the frame, then each square twice
    for (int32_t i = 0; i < 5; ++i) {
      const SRecordedQuad& under = g_hudQuads[1 + 2 * i];
      const SRecordedQuad& over = g_hudQuads[2 + 2 * i];
      EXPECT_EQ(under.colour(), 0xCC000000u);
      EXPECT_EQ(over.colour(), c.colours[i]);
      EXPECT_NEAR(over.centreX(), 223.80f, kTol);
      // Squares go upwards from the lowest. The step is a side of 16.038 plus a gap of 0.045 of
      // the frame's height, 7.217, which makes 23.255.
      EXPECT_NEAR(over.centreY(), 601.87f - static_cast<float>(i) * 23.255f, kTol);
      EXPECT_NEAR(over.width(), 16.04f, kTol);
    }
  }
  // Quad 10 is the coloured quad of the top square, left from the last case: 601.87 - 4 * 23.255 =
  // 508.85.
  EXPECT_NEAR(g_hudQuads[10].centreY(), 508.85f, kTol);
}

TEST_F(HudLayoutTest, DragSegmentsFromTheFrameLeft) {
  for (int32_t drag = 1; drag <= 5; ++drag) {
    angler.drag = drag;
    angler.state = 7;
    g_hudQuads.clear();
    root.dragAdjustment.draw();
    // Fatal on a mismatch, because the loop below indexes one quad per segment after the frame.
    ASSERT_EQ(g_hudQuads.size(), static_cast<size_t>(1 + drag));
    for (int32_t i = 0; i < drag; ++i) {
      // The first segment starts 0.03365 of the bar's width inside its left end, 143.36 + 6.89 =
      // 150.25, and each further one 0.1851 of it, 37.908, to the right.
      EXPECT_NEAR(g_hudQuads[1 + i].left(), 150.25f + 37.908f * static_cast<float>(i), kTol);
    }
  }
  EXPECT_NEAR(g_hudQuads[0].left(), 143.36f, kTol);
  EXPECT_NEAR(g_hudQuads[0].width(), 204.8f, kTol);
}

TEST_F(HudLayoutTest, ReputationFillEnds) {
  angler.state = 2;
  struct SCase {
    int32_t points;
    float width;
  };
  // The fill's track ends 1.4 W% (14.336) short of the threshold's number,
  // which here (without a titles font) has no width: 405.30 - 14.336.
  const SCase cases[] = {{50, 390.964f}, {20, 156.386f}, {0, 0.0f}};
  // The fill is proportional to the points: 20 of 50 gives 0.4 * 390.964 = 156.386.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.points);
    game.careerPoints = c.points;
    root.reputationMeter.update(0.0f);
    g_hudQuads.clear();
    root.reputationMeter.draw();
    // bar, fill (nothing for an empty fill), notch
    std::vector<SRecordedQuad> fills;
    // The fill is picked out by its colour, since an empty one is missing from the list and would
    // shift the later indices.
    for (const SRecordedQuad& q : g_hudQuads) {
      if (q.colour() == 0xFFDD890Bu) fills.push_back(q);
    }
    if (c.width == 0.0f) {
      EXPECT_TRUE(fills.empty());
      continue;
    }
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(fills[0].left(), 433.15f, kTol);
    EXPECT_NEAR(fills[0].width(), c.width, kTol);
    EXPECT_NEAR(g_hudQuads.back().centreX(), 433.15f + c.width, kTol);  // the notch at the fill's end
  }
  game.careerPoints = 51;  // above the threshold: not drawn
  root.reputationMeter.update(0.0f);
  g_hudQuads.clear();
  root.reputationMeter.draw();
  EXPECT_TRUE(g_hudQuads.empty());
}

TEST_F(HudLayoutTest, VisibilityTable) {
  struct SCase {
    const char* what;
    int32_t kind;
    int32_t state;
    bool indicators, dialog, pauseMenu, badCast;
    std::set<std::string> shown;
    int32_t messageSlot = -1;
  };
  // Kinds 0, 1, 2 and 9 are career, quick, tournament and front end. With the indicators off, drag
  // and stamina go but tension stays, as it does not ask for them.
  const SCase cases[] = {
      {"fight", 0, 8, true, false, false, false, {"tension", "drag", "stamina"}},
      {"fight, indicators off", 0, 8, false, false, false, false, {"tension"}},
      {"snagged", 0, 11, true, false, false, false, {"tension", "reputation"}},
      {"retrieve, career", 0, 7, true, false, false, false, {"drag", "attraction"}},
      {"retrieve, quick", 1, 7, true, false, false, false, {"drag", "attraction"}},
      {"retrieve, tournament", 2, 7, true, false, false, false, {"drag"}},
      {"ready, career", 0, 2, true, false, false, false, {"drag", "reputation"}},
      {"ready, career, a top-centre message", 0, 2, true, false, false, false, {"drag"}, 2},
      {"ready, career, a centre message", 0, 2, true, false, false, false, {"drag", "reputation"}, 0},
      {"ready, career, bad cast", 0, 3, true, false, false, true, {"drag"}},
      {"ready, quick", 1, 2, true, false, false, false, {"drag"}},
      {"casting", 0, 4, true, false, false, false, {}},
      {"fight, dialog", 0, 8, true, true, false, false, {}},
      {"retrieve, pause menu", 0, 7, true, false, true, false, {}},
      {"front end", 9, 8, true, false, false, false, {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    game.kind = c.kind;
    game.indicators = c.indicators;
    game.dialog = c.dialog;
    game.pauseMenu = c.pauseMenu;
    game.messageSlot = c.messageSlot;
    angler.state = c.state;
    angler.bad = c.badCast;
    // The reset has to follow the new level kind: the attraction meter sets its enabled flag from
    // it there, and would otherwise keep the previous row's.
    root.reset();
    root.reputationMeter.update(0.0f);
    g_hudQuads.clear();
    root.draw();
    std::set<std::string> shown;
    for (const SRecordedQuad& q : g_hudQuads) {
      const std::string owner = ownerOf(q);
      if (!owner.empty()) shown.insert(owner);
    }
    // Comparing whole sets fails on an element too many as well as on a missing one. Quads without
    // an owner, such as the lure panel, are not checked here.
    EXPECT_EQ(shown, c.shown);
  }
}

TEST_F(HudLayoutTest, LureStatsAbsentInRaceAndFrontEndLevels) {
  const int32_t kinds[] = {0, 1, 2, 4, 9};
  const uint8_t enabled[] = {1, 1, 1, 0, 0};
  for (int32_t i = 0; i < 5; ++i) {
    game.kind = kinds[i];
    root.reset();
    EXPECT_EQ(root.lureStats.enabled, enabled[i]) << kinds[i];
    // The attraction meter is narrower than the lure stats: kind 2 keeps the stats but not the
    // meter.
    EXPECT_EQ(root.attractionMeter.enabled, kinds[i] <= 1 ? 1 : 0) << kinds[i];
  }
}

TEST_F(HudLayoutTest, SafeAreaRectInFractionsOfTheSafeViewport) {
  STextureRef texture = {};
  texture.setName(kHudElementsTexture);
  CMini3D::reloadTexture(&texture);
  g_hudQuads.clear();
  // The size comes first, then the offset from the safe area's top-left corner: half of 1024 wide,
  // a quarter of 648 high, a tenth across and a fifth down.
  drawSafeAreaRect(0.5f, 0.25f, 0.1f, 0.2f, 0x80FFFFFFu, &texture, 0.25f, 0.5f, 0.75f, 1.0f);
  // Texture coordinates are passed here without a texture, to show that they are ignored too.
  drawSafeAreaRect(0.1f, 0.1f, 0.0f, 0.0f, 0xFF00FF00u, nullptr, 0.25f, 0.5f, 0.75f, 1.0f);
  ASSERT_EQ(g_hudQuads.size(), 2u);
  const SRecordedQuad& q = g_hudQuads[0];
  EXPECT_NEAR(q.left(), 128.0f + 0.1f * 1024.0f, kTol);
  EXPECT_NEAR(q.top(), 36.0f + 0.2f * 648.0f, kTol);
  EXPECT_NEAR(q.width(), 512.0f, kTol);
  EXPECT_NEAR(q.height(), 162.0f, kTol);
  EXPECT_EQ(q.colour(), 0x80FFFFFFu);
  EXPECT_FLOAT_EQ(q.v[0].u, 0.25f);
  EXPECT_FLOAT_EQ(q.v[0].v, 0.5f);
  // Vertex 2 is the corner opposite vertex 0, so the two together fix the whole texture rectangle.
  EXPECT_FLOAT_EQ(q.v[2].u, 0.75f);
  EXPECT_FLOAT_EQ(q.v[2].v, 1.0f);
  // Untextured: the polygon's full default rectangle.
  EXPECT_NEAR(g_hudQuads[1].left(), 128.0f, kTol);
  EXPECT_FLOAT_EQ(g_hudQuads[1].v[0].u, 0.0f);
  EXPECT_FLOAT_EQ(g_hudQuads[1].v[2].u, 1.0f);
}

TEST_F(HudLayoutTest, AttractionFillAlphaAndTexture) {
  angler.state = 7;
  struct SCase {
    bool interested;
    float attraction;
    int32_t fillU;
    uint32_t alpha;
  };
  // level = 0.65 with a fish interested, else the attraction; offset 0.
  const SCase cases[] = {{false, 0.5f, 357, 127}, {true, 0.1f, 457, 165}, {false, 0.0f, 357, 0}};
  // The alpha is cut, not rounded: 0.5 * 255 = 127.5 gives 127 and 0.65 * 255 = 165.75 gives 165.
  // The second case's attraction of 0.1 has no effect, as interest replaces it. The pulse offset
  // stays 0 because the reset in SetUp clears it and no update runs.
  for (const SCase& c : cases) {
    angler.interested = c.interested;
    angler.attraction = c.attraction;
    g_hudQuads.clear();
    root.attractionMeter.draw();
    ASSERT_EQ(g_hudQuads.size(), c.alpha == 0 ? 2u : 3u);  // a transparent fill draws nothing
    const SRecordedQuad& background = g_hudQuads[0];
    // 49 units of 1024 / 720 pixels, at the left + 1.5 % and 98 units up.
    EXPECT_NEAR(background.left(), 143.36f, kTol);
    EXPECT_NEAR(background.top(), 684.0f - 98.0f * 1024.0f / 720.0f, kTol);
    EXPECT_NEAR(background.width(), 49.0f * 1024.0f / 720.0f, kTol);
    // Without a fill, quad 1 is the overlay, so the checks below would read the wrong quad.
    if (c.alpha == 0) continue;
    EXPECT_EQ(static_cast<int32_t>(g_hudQuads[1].v[0].u * 512.0f + 0.5f), c.fillU);
    EXPECT_EQ(g_hudQuads[1].colour() >> 24, c.alpha);
  }
}
