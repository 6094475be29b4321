// The HUD's texts with a fixture font of block glyphs on the recording
// device at 1280 x 720: the reputation meter's earned value switches from
// left to right alignment at half the threshold and sits beside the notch,
// the threshold at the fill's right end; the lure stats panel writes a
// negative depth as 0 and shows while the lure is retrieved or a fish is on,
// and while the angler aims (then labelled with the distance's keys); the
// attraction square is labelled; the loading screen's tip is double-spaced and a live-well row sets
// the letter spacing its height gives.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "core/frame_platform.h"
#include "core/loading_screen.h"
#include "core/messages.h"
#include "font_writer.h"
#include "hud/fish_finder.h"
#include "core/level_kind.h"
#include "hud/hud.h"
#include "hud/hud_gauges.h"
#include "hud/hud_test_support.h"
#include "hud/level_loading_screen.h"
#include "hud/speedometer.h"
#include "hud/tournament_panels.h"
#include "render/bit_font.h"

namespace {

constexpr float kTol = 0.02f;

// Printable ASCII as width x height blocks on a 16-column grid, two texels
// apart, in a font of the line height given.
bool writeBlockFont(const char* path, int32_t width, int32_t height, int32_t lineHeight) {
  std::vector<font_writer::SGlyphLine> glyphs;
  for (int32_t c = 33; c < 127; ++c) {
    const char text[2] = {static_cast<char>(c), '\0'};
    const int32_t i = c - 33;
    glyphs.push_back(font_writer::glyphFor(text, (i % 16) * (width + 2), (i / 16) * (height + 2), width, height));
  }
  font_writer::SFontHeader header;
  header.height = lineHeight;
  return font_writer::writeFontFile(path, font_writer::fontVersion3(header, glyphs));
}

class HudTextDrawTest : public CHudDrawTest {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_hud_texts");
    ASSERT_TRUE(m_folder->ok());
    CHudDrawTest::SetUp();
    std::filesystem::create_directories("data");
    ASSERT_TRUE(writeBlockFont("data/blocks.fnt", 6, 8, 12));
    ASSERT_TRUE(m_font.load("blocks.fnt"));
    m_font.createTexture();
    gTitlesFont = &m_font;
    gTextFont = &m_font;
    root.build();
    root.reset();
    String error;
    ASSERT_TRUE(root.loadResources(&error, 0));
    g_hudQuads.clear();
  }

  void TearDown() override {
    gTitlesFont = nullptr;
    gTextFont = nullptr;
    CHudDrawTest::TearDown();
    m_folder.reset();
  }

  std::optional<CTestWorkingFolder> m_folder;
  CBitFont m_font;
  CHudRootElement root;
};

}  // namespace

TEST_F(HudTextDrawTest, ReputationValueSwitchesSidesAtHalfTheThreshold) {
  angler.state = 2;
  // The threshold's number is right-aligned at the bar's end, 433.152 +
  // 405.299; the fill's track ends 1.4 W% (14.336) short of its left edge,
  // so that a full fill and its notch stop short of the number.
  m_font.setScale(6.48f / 4.32f);
  const float thresholdLeft = 838.451f - m_font.getStringWidth("50") * 0.6f;
  m_font.setScale(1.0f);
  const float track = thresholdLeft - 14.336f - 433.152f;
  struct SCase {
    int32_t points;
    int32_t alignX;
  };
  const SCase cases[] = {{20, 1}, {24, 1}, {25, 2}, {50, 2}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.points);
    game.careerPoints = c.points;
    root.reputationMeter.update(0.0f);
    root.reputationMeter.draw();
    const HUDReputationMeter& m = root.reputationMeter;
    EXPECT_EQ(m.pointsText.alignX, c.alignX);
    EXPECT_EQ(m.pointsText.alignY, 3);
    EXPECT_EQ(std::string(m.pointsText.text), std::to_string(c.points));
    // The notch (1.2 W% wide) sits at the fill's end; the earned value
    // beside it, 0.4 W% clear of its side (after it below half the
    // threshold, before it from half on), and at the threshold left of the
    // threshold's number rather than on it.
    const float notchX = 433.152f + track * static_cast<float>(c.points) / 50.0f;
    const float beside = 0.6f * 10.24f + 0.4f * 10.24f;
    EXPECT_NEAR(m.pointsText.getPosition().x, c.alignX == 1 ? notchX + beside : notchX - beside, kTol);
    EXPECT_LE(m.pointsText.getPosition().x, thresholdLeft - 0.8f * 10.24f);
    EXPECT_NEAR(m.pointsText.getPosition().y, 82.656f, kTol);
    EXPECT_FLOAT_EQ(m.pointsText.getScale(), 1.0f);  // back to 1 after drawing
    EXPECT_EQ(std::string(m.thresholdText.text), "50");
    EXPECT_EQ(m.thresholdText.alignX, 2);
    EXPECT_FLOAT_EQ(m.thresholdText.getScale(), 0.6f);
    EXPECT_NEAR(m.thresholdText.getPosition().x, 838.451f, kTol);
    EXPECT_NEAR(m.thresholdText.getPosition().y, 62.496f, kTol);
  }
  EXPECT_FLOAT_EQ(m_font.getScale(), 1.0f);
}

// The notch stands clear of both numbers at every fill, in a font whose
// cells are as tall as the shipped ones (32 pixels at the scale of 1): the
// earned value keeps to the notch's side rather than stand under it, and at
// a full bar the threshold's number keeps its gap after the notch.
TEST_F(HudTextDrawTest, ReputationNotchTouchesNeitherNumber) {
  ASSERT_TRUE(writeBlockFont("data/tall.fnt", 20, 32, 32));
  CBitFont tall;
  ASSERT_TRUE(tall.load("tall.fnt"));
  tall.createTexture();
  gTitlesFont = &tall;
  angler.state = 2;
  const float gap = 0.2f * 10.24f;  // a fifth of the safe area's hundredth of the width
  for (const int32_t points : {1, 20, 25, 40, 50}) {
    SCOPED_TRACE(points);
    game.careerPoints = points;
    root.reputationMeter.update(0.0f);
    g_hudQuads.clear();
    root.reputationMeter.draw();
    // The bar, the fill, the notch; then the numbers' glyphs and the label's.
    ASSERT_GE(g_hudQuads.size(), 3u);
    const SRecordedQuad& notch = g_hudQuads[2];
    ASSERT_NEAR(notch.v[0].u * 512.0f, 199.0f, 0.01f);
    for (size_t i = 3; i < g_hudQuads.size(); ++i) {
      const SRecordedQuad& g = g_hudQuads[i];
      const bool apart = g.left() >= notch.left() + notch.width() + gap || g.left() + g.width() <= notch.left() - gap ||
                         g.top() >= notch.top() + notch.height() + gap || g.top() + g.height() <= notch.top() - gap;
      EXPECT_TRUE(apart) << "glyph " << i << " at x " << g.left() << "-" << g.left() + g.width() << ", y " << g.top()
                         << "-" << g.top() + g.height() << "; notch x " << notch.left() << "-"
                         << notch.left() + notch.width() << ", y " << notch.top() << "-"
                         << notch.top() + notch.height();
    }
  }
  gTitlesFont = &m_font;
}

TEST_F(HudTextDrawTest, LureStatsWritesNegativeDepthAsZero) {
  gLureDistance = 42;
  gLureDepth = -3;
  const int32_t states[] = {2, 3, 4, 7, 8, 11};
  const bool shown[] = {true, true, false, true, true, false};
  float widths[6] = {};
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(states[i]);
    angler.state = states[i];
    g_hudQuads.clear();
    root.lureStats.draw();
    bool background = false;
    for (const SRecordedQuad& q : g_hudQuads) {
      if (static_cast<int32_t>(q.v[0].u * 512.0f + 0.5f) == 308) {
        background = true;
        widths[i] = q.width();
        EXPECT_NEAR(q.left(), 128.0f, kTol);
        EXPECT_NEAR(q.top(), 36.0f, kTol);
        // As high as its picture's shape, or as its two rows of text.
        EXPECT_GE(q.height(), 0.2722513f * q.width() - kTol);
        for (const SRecordedQuad& glyph : g_hudQuads) {
          const uint32_t rgb = glyph.colour() & 0xFFFFFFu;
          if (rgb != 0xFFFFFFu && rgb != 0xFFBA00u) continue;
          EXPECT_LE(glyph.top() + glyph.height(), q.top() + q.height());
        }
      }
    }
    EXPECT_EQ(background, shown[i]);
  }
  EXPECT_EQ(gLureDepth, 0);
  // Aiming, the panel names the distance control: "Cast (W/S)" over the
  // cast's distance, a longer label than "Distance".
  EXPECT_GT(widths[0], widths[3]);
  gLureDistance = 0;
}

TEST_F(HudTextDrawTest, TextElementDrawsAtItsWorldPositionWithItsAlignment) {
  CHudElement parent;
  CHudText text;
  parent.addChild(&text);
  parent.reset();
  parent.setPositionXY(100.0f, 200.0f, 0.0f);
  text.setPositionXY(20.0f, 10.0f, 0.0f);
  text.boxWidth = 400.0f;
  text.setText("AB", &m_font, 1, 1);
  g_hudQuads.clear();
  parent.draw();
  CBitFont::flushAll();
  ASSERT_EQ(g_hudQuads.size(), 2u);  // two glyphs, no shadow
  EXPECT_NEAR(g_hudQuads[0].left(), 120.0f, 1.0f);  // left-aligned at the world x
  EXPECT_NEAR(g_hudQuads[0].top(), 210.0f, 1.0f);
  // Hidden: nothing.
  text.deactivate(0.0f);
  g_hudQuads.clear();
  parent.draw();
  CBitFont::flushAll();
  EXPECT_TRUE(g_hudQuads.empty());
}

namespace {

class CScreen1280 : public CWindowFramePlatform {
 public:
  void screenSize(int32_t& width, int32_t& height) override {
    width = 1280;
    height = 720;
  }
};

// The distinct tops of the glyphs drawn in one colour, in drawing order.
std::vector<float> glyphRowTops(uint32_t rgb) {
  std::vector<float> tops;
  for (const SRecordedQuad& q : g_hudQuads) {
    if ((q.colour() & 0xFFFFFFu) != rgb) continue;
    if (tops.empty() || q.top() != tops.back()) tops.push_back(q.top());
  }
  return tops;
}

// The left edges of the glyphs drawn in one colour.
std::vector<float> glyphLefts(uint32_t rgb) {
  std::vector<float> lefts;
  for (const SRecordedQuad& q : g_hudQuads)
    if ((q.colour() & 0xFFFFFFu) == rgb) lefts.push_back(q.left());
  return lefts;
}

}  // namespace

// At 1280 x 720 the tip's scale is 1.1 x min(1280 / 800, 720 / 600) = 1.32:
// lines ceil(1.32 x 12 + 0.5) = 17 high, and the gap as high again, so the
// wrapped lines are 34 apart (23 with the font's usual gap of 6).
TEST_F(HudTextDrawTest, LoadingTipLinesAreDoubleSpaced) {
  CScreen1280 platform;
  setFramePlatform(&platform);
  CBitFont* savedHud = gHudFont;
  gHudFont = &m_font;
  for (bool& flag : gLoadingPhase) flag = false;
  gLoadingPhase[3] = true;
  CLoadingScreen screen;
  std::string tip;
  for (int32_t i = 0; i < 10; ++i) tip += "Bass hold close to cover. ";  // two lines at 1024
  screen.setTipText(tip.c_str());
  g_hudQuads.clear();
  screen.draw();
  const std::vector<float> tops = glyphRowTops(0xDDD194u);
  ASSERT_GE(tops.size(), 2u);
  for (size_t i = 1; i < tops.size(); ++i) EXPECT_FLOAT_EQ(tops[i] - tops[i - 1], 34.0f) << i;
  EXPECT_EQ(m_font.lineGap(), 17);
  m_font.setScale(1.0f);
  EXPECT_EQ(m_font.lineGap(), 5);  // the usual third again
  gLoadingPhase[3] = false;
  gHudFont = savedHud;
  setFramePlatform(nullptr);
}

// The row's text scale is 0.015 x 648 x H (the safe area is 648 high). A row
// 0.4 high gets spacing trunc(6.5 x 0.4) = 2, so its glyphs (6 wide) step
// (6 + 2) x 3.888; the usual 0.057 row gets 0, stepping 6 x 0.55404 in
// place of the fixture font's spacing of 1. The spacing stays as set.
TEST_F(HudTextDrawTest, LiveWellRowLetterSpacingFollowsItsHeight) {
  SLiveWellFish fish = {};
  fish.weight = 2.0f;
  fish.speciesIndex = 2;
  std::snprintf(fish.displayName, sizeof fish.displayName, "Largemouth");
  struct SCase {
    float rowHeight;
    int32_t spacing;
    float step;
  };
  const SCase cases[] = {{0.4f, 2, 8.0f * 3.888f}, {0.057f, 0, 6.0f * 0.55404f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.rowHeight);
    m_font.setSpacing(1);
    m_font.setScale(1.0f);
    g_hudQuads.clear();
    drawLiveWellEntry(fish, &m_font, 0.0f, 0.3f, 0.2f, 0.2f + c.rowHeight, 255.0f);
    m_font.flush();
    const std::vector<float> lefts = glyphLefts(0xFFFFFFu);  // "Weight:  2.00 Pounds"
    ASSERT_GE(lefts.size(), 7u);
    for (size_t i = 1; i < 7; ++i) EXPECT_NEAR(lefts[i] - lefts[i - 1], c.step, 1e-3f) << i;
    EXPECT_EQ(m_font.spacing(), c.spacing);
    EXPECT_FLOAT_EQ(m_font.getScale(), 1.0f);  // the height comes back, the spacing does not
  }
}

// While the lure is retrieved, the attraction square is labelled: "Fish
// interest" in the labels' amber above it, twelve glyphs; while a fish goes
// for the lure (the square red) "A fish is coming: wait for Strike!", 28.
TEST_F(HudTextDrawTest, TheAttractionSquareIsLabelled) {
  angler.state = 7;
  g_hudQuads.clear();
  root.attractionMeter.draw();
  EXPECT_EQ(glyphLefts(0xFFBA00u).size(), 12u);
  angler.interested = true;
  g_hudQuads.clear();
  root.attractionMeter.draw();
  EXPECT_EQ(glyphLefts(0xFFBA00u).size(), 28u);
  angler.interested = false;
  angler.state = 8;
  g_hudQuads.clear();
  root.attractionMeter.draw();
  EXPECT_TRUE(glyphLefts(0xFFBA00u).empty());
}

// The tension meter says what it is and what the red at its top means
// while a fish is on or the lure is snagged, unless a message shows in the
// centre slot (the strike's cue), whose box reaches across them.
TEST_F(HudTextDrawTest, TheTensionMeterSaysWhatItAndItsRedAre) {
  struct SCase {
    int32_t state;
    int32_t messageSlot;
    bool shown;
  };
  const SCase cases[] = {{8, -1, true}, {11, -1, true}, {7, -1, false}, {8, eMessageSlotCenter, false},
                         {8, eMessageSlotBottomCenter, true}};
  for (const SCase& c : cases) {
    angler.state = c.state;
    game.messageSlot = c.messageSlot;
    g_hudQuads.clear();
    root.lineTensionMeter.draw();
    const size_t shown = c.shown ? 1u : 0u;
    EXPECT_EQ(glyphLefts(0xFFBA00u).size(), 11u * shown)
        << "\"Line tension\" in state " << c.state << ", message in slot " << c.messageSlot;
    EXPECT_EQ(glyphLefts(0xFF4040u).size(), 16u * shown)
        << "\"Red: line may break\" in state " << c.state << ", message in slot " << c.messageSlot;
  }
  game.messageSlot = -1;
}

namespace {

// The fixture font's glyphs back into text: each block glyph's texture
// corner names its character (printable ASCII from '!' on a 16-column grid
// of 8 x 10 cells). One string per row of glyphs drawn in rgb, spaces left
// out.
std::vector<std::string> glyphRows(uint32_t rgb, float pageWidth, float pageHeight) {
  std::vector<std::string> rows;
  float top = -1.0f;
  for (const SRecordedQuad& q : g_hudQuads) {
    // A glyph spans a few hundredths of the page; the icons and pictures
    // drawn white with it span their whole textures.
    const float span = q.v[1].u - q.v[0].u;
    if ((q.colour() & 0xFFFFFFu) != rgb || !(span > 0.0f && span < 0.1f)) continue;
    const int32_t column = static_cast<int32_t>(std::lround(q.v[0].u * pageWidth / 8.0f));
    const int32_t row = static_cast<int32_t>(std::lround(q.v[0].v * pageHeight / 10.0f));
    const char c = static_cast<char>(33 + row * 16 + column);
    if (rows.empty() || std::fabs(q.top() - top) > 2.0f) rows.emplace_back();
    top = q.top();
    rows.back() += c;
  }
  return rows;
}

}  // namespace

// Beside the open screen a legend says what its marks are: on the map the
// fish marks (only where the map draws them), the dock, the boat and north,
// the scale and the keys; on the fish finder its fish (only once its
// picture shows some) and its reach.
TEST_F(HudTextDrawTest, TheMapAndTheFishFinderSayWhatTheirMarksAre) {
  // The page's size from two glyphs of known cells: '0' (column 15) and
  // '1' (row 1).
  g_hudQuads.clear();
  m_font.printAt(0, 0, 0xFF00FF00u, 0, "01");
  m_font.flush();
  ASSERT_EQ(g_hudQuads.size(), 2u);
  const float pageWidth = 120.0f / g_hudQuads[0].v[0].u;
  const float pageHeight = 10.0f / g_hudQuads[1].v[0].v;
  ASSERT_EQ(glyphRows(0x00FF00u, pageWidth, pageHeight), (std::vector<std::string>{"01"}));

  HUDFishFinder& finder = root.fishFinder;
  angler.state = 1;
  angler.inBoat = true;
  struct SCase {
    int32_t difficulty;
    uint8_t sonar;
    uint8_t zoomedOut;
    std::vector<std::string> rows;
  };
  const SCase cases[] = {
      {0, 0, 0, {"Fisharehere", "Dock(start)", "You", "North", "Map:1200ftacross", "1:wholelake2:fishfinder"}},
      {0, 0, 1, {"Fisharehere", "Dock(start)", "You", "North", "Wholelake:3600ftacross", "1:close2:fishfinder"}},
      {1, 0, 0, {"Dock(start)", "You", "North", "Map:1200ftacross", "1:wholelake2:fishfinder"}},
      {0, 1, 0,
       {"Across:200ftofwater", "Bottomundertheboat:0ft", "Watertemperature:68F", "2:close1:map"}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.difficulty) + " " + std::to_string(c.sonar) + " " + std::to_string(c.zoomedOut));
    game.skill = c.difficulty;
    finder.openMap();
    finder.openFraction = 1.0f;
    finder.fishFinderMode = c.sonar;
    finder.zoomedOut = c.zoomedOut;
    g_hudQuads.clear();
    finder.draw();
    EXPECT_EQ(glyphRows(0xFFFFFFu, pageWidth, pageHeight), c.rows);
    // The legend's box lies at the screen's right above the near map's
    // screen and beside the whole lake's, clear of it, inside the safe area.
    const SFishFinderLayout l = finder.layout();
    const SSafeArea area = hudSafeArea();
    int32_t boxes = 0;
    for (const SRecordedQuad& q : g_hudQuads) {
      if (q.colour() != 0xC0101820u) continue;
      ++boxes;
      EXPECT_TRUE(q.left() >= l.centreX + 0.5f * l.side || q.left() + q.width() <= l.centreX - 0.5f * l.side ||
                  q.top() + q.height() <= l.centreY - 0.5f * l.side);
      if (c.zoomedOut == 0) {
        EXPECT_LE(q.top() + q.height(), l.centreY - 0.5f * l.side);
        EXPECT_NEAR(q.left() + q.width(), area.right, kTol);
      }
      EXPECT_GE(q.left(), area.left);
      EXPECT_LE(q.left() + q.width(), area.right);
      EXPECT_LE(q.top() + q.height(), area.bottom + kTol);
    }
    EXPECT_EQ(boxes, 1);
  }
  // Zoomed out on a 4:3 screen (a safe area of 832 by 648) the whole-lake
  // map leaves the legend its room at the right, on the screen.
  CMini3D::setViewport(0, 0, 1088, 720);
  game.skill = 0;
  finder.fishFinderMode = 0;
  finder.zoomedOut = 1;
  g_hudQuads.clear();
  finder.draw();
  const SFishFinderLayout l = finder.layout();
  const SSafeArea area = hudSafeArea();
  int32_t boxes = 0;
  for (const SRecordedQuad& q : g_hudQuads) {
    if (q.colour() != 0xC0101820u) continue;
    ++boxes;
    EXPECT_GE(q.left(), l.centreX + 0.5f * l.side);
    EXPECT_LE(q.left() + q.width(), area.right);
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_GE(l.centreX - 0.5f * l.side, area.left);
  CMini3D::setViewport(0, 0, 1280, 720);
  finder.closeMap();
}

// While the boat moves its speedometer's reading stands under the dial in the
// top right corner; the near map's legend keeps clear of it on a wide screen
// and on 4:3 ones, with glyphs as tall beside the font's size as the game's
// own text font draws them (its glyphs were cut from a larger rendering).
namespace {

// A font whose glyphs stand as tall beside its size as the game's own text
// font draws them (its glyphs were cut from a larger rendering).
void loadTallFont(CBitFont& tall) {
  std::vector<font_writer::SGlyphLine> glyphs;
  for (int32_t c = 33; c < 127; ++c) {
    const char text[2] = {static_cast<char>(c), '\0'};
    const int32_t i = c - 33;
    glyphs.push_back(font_writer::glyphFor(text, (i % 16) * 16, (i / 16) * 36, 14, 30, 4));
  }
  font_writer::SFontHeader header;
  header.height = 36;
  ASSERT_TRUE(font_writer::writeFontFile("data/tall.fnt", font_writer::fontVersion3(header, glyphs)));
  ASSERT_TRUE(tall.load("tall.fnt"));
  tall.createTexture();
}

// The speedometer's reading's left edge and foot, in pixels, from the quads
// of the dial's draw: its glyphs are each a small part of the font's page,
// the dial spans nearly all of its texture.
void readingCorner(float* left, float* bottom) {
  *left = 1e9f;
  *bottom = -1e9f;
  int32_t glyphs = 0;
  for (const SRecordedQuad& q : g_hudQuads) {
    const float span = q.v[1].u - q.v[0].u;
    if (!(span > 0.0f && span < 0.5f)) continue;
    ++glyphs;
    *left = std::min(*left, q.left());
    *bottom = std::max(*bottom, q.top() + q.height());
  }
  ASSERT_GT(glyphs, 0);
}

}  // namespace

TEST_F(HudTextDrawTest, TheNearMapsLegendKeepsClearOfTheSpeedometersReading) {
  CBitFont tall;
  loadTallFont(tall);
  gTextFont = &tall;
  HUDFishFinder& finder = root.fishFinder;
  angler.state = 1;
  angler.inBoat = true;
  angler.boatState.motorState = 4;
  angler.boatState.speedometerSpeed = 80.0f;
  game.skill = 0;
  const int32_t screens[][2] = {{1280, 720}, {800, 600}, {1088, 720}, {640, 480}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen[0]) + " x " + std::to_string(screen[1]));
    CMini3D::setViewport(0, 0, static_cast<float>(screen[0]), static_cast<float>(screen[1]));
    g_hudQuads.clear();
    root.boatSpeedometer.draw();
    float readingLeft = 0.0f, readingBottom = 0.0f;
    readingCorner(&readingLeft, &readingBottom);
    finder.openMap();
    finder.openFraction = 1.0f;
    finder.fishFinderMode = 0;
    finder.zoomedOut = 0;
    g_hudQuads.clear();
    finder.draw();
    int32_t boxes = 0;
    for (const SRecordedQuad& q : g_hudQuads) {
      if (q.colour() != 0xC0101820u) continue;
      ++boxes;
      EXPECT_TRUE(q.left() + q.width() <= readingLeft || q.top() >= readingBottom)
          << "legend (" << q.left() << ", " << q.top() << ") to (" << q.left() + q.width() << ", "
          << q.top() + q.height() << "), the reading's left " << readingLeft << " and foot " << readingBottom;
      EXPECT_LE(q.top() + q.height(), hudSafeArea().bottom + kTol);
    }
    EXPECT_EQ(boxes, 1);
    finder.closeMap();
  }
  CMini3D::setViewport(0, 0, 1280, 720);
  gTextFont = &m_font;
}

// The drag bar's label, the speedometer's reading and the fish finder's
// place are measured at the size their texts are drawn at, and the queries
// leave the shared text font's size as they found it: the fish finder's
// layout asks them between other elements' draws.
TEST_F(HudTextDrawTest, PlacementQueriesLeaveTheTextFontsSizeAlone) {
  angler.state = 2;  // on the deck, ready to cast: the drag bar shows
  const SSafeArea area = hudSafeArea();
  m_font.setPixelHeight(area.height() / 80.0f);
  const float width = m_font.getStringWidth("Drag (E/Q)");
  const int32_t glyphs = m_font.getStringHeight("Drag (E/Q)");
  m_font.setScale(1.0f);
  ASSERT_NE(m_font.getStringWidth("Drag (E/Q)"), width);
  const SDragLabel label = dragLabelPlace(area, m_font);
  EXPECT_FLOAT_EQ(label.width, width);
  EXPECT_FLOAT_EQ(label.glyphs, static_cast<float>(glyphs));
  ASSERT_TRUE(dragDisplayShows());
  dragDisplayTop(area);
  speedometerPlace(area);
  root.fishFinder.layout();
  EXPECT_FLOAT_EQ(m_font.getScale(), 1.0f);
}

// The race map stands in the same corner under the speedometer: the reading
// under the dial stays above the map's square, where the next gates show.
TEST_F(HudTextDrawTest, TheRaceMapKeepsClearOfTheSpeedometersReading) {
  CBitFont tall;
  loadTallFont(tall);
  gTextFont = &tall;
  game.kind = eLevelKind_Race;
  String error;
  ASSERT_TRUE(root.miniMapBoatRace.loadResources(&error, 0));
  angler.state = 1;
  angler.inBoat = true;
  angler.boatState.motorState = 4;
  angler.boatState.speedometerSpeed = 80.0f;
  const int32_t screens[][2] = {{1280, 720}, {800, 600}, {640, 480}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen[0]) + " x " + std::to_string(screen[1]));
    CMini3D::setViewport(0, 0, static_cast<float>(screen[0]), static_cast<float>(screen[1]));
    g_hudQuads.clear();
    root.boatSpeedometer.draw();
    float readingLeft = 0.0f, readingBottom = 0.0f;
    readingCorner(&readingLeft, &readingBottom);
    g_hudQuads.clear();
    root.miniMapBoatRace.draw();
    ASSERT_FALSE(g_hudQuads.empty());
    const SRecordedQuad& square = g_hudQuads[0];
    EXPECT_GE(square.top(), readingBottom) << "the map's top " << square.top() << ", the reading's foot "
                                           << readingBottom;
    EXPECT_LE(square.top() + square.height(), hudSafeArea().bottom);
  }
  CMini3D::setViewport(0, 0, 1280, 720);
  gTextFont = &m_font;
}

// In a tournament the cast meter, its caption and the caption's panel stand
// above the standings panel in the lower right corner, on a wide screen and
// on 4:3 ones; elsewhere the meter keeps its place at the screen's foot.
TEST_F(HudTextDrawTest, TheCastMeterKeepsClearOfTheTourneyStandings) {
  angler.gesture = true;
  game.kind = eLevelKind_Tournament;
  root.reset();
  const int32_t screens[][2] = {{1280, 720}, {800, 600}, {640, 480}};
  for (const auto& screen : screens) {
    SCOPED_TRACE(std::to_string(screen[0]) + " x " + std::to_string(screen[1]));
    CMini3D::setViewport(0, 0, static_cast<float>(screen[0]), static_cast<float>(screen[1]));
    g_hudQuads.clear();
    root.tourneyInfo.draw();
    ASSERT_FALSE(g_hudQuads.empty());
    const float standingsTop = g_hudQuads.front().top();
    EXPECT_NEAR(standingsTop, tourneyStandingsTop(hudSafeArea()), kTol);
    g_hudQuads.clear();
    root.lureStats.draw();
    ASSERT_GE(g_hudQuads.size(), 10u);  // the back, 7 bands, the marker, the caption
    for (const SRecordedQuad& q : g_hudQuads) {
      EXPECT_LE(q.top() + q.height(), standingsTop) << "a quad of the meter from " << q.top();
      EXPECT_GE(q.top(), hudSafeArea().bottom - 0.5f * hudSafeArea().height());
    }
  }
  CMini3D::setViewport(0, 0, 1280, 720);
  game.kind = 0;
  root.reset();
  g_hudQuads.clear();
  root.lureStats.draw();
  ASSERT_FALSE(g_hudQuads.empty());
  EXPECT_NEAR(g_hudQuads.front().centreY(), hudSafeArea().bottom - 0.16f * hudSafeArea().height(), kTol);
}
