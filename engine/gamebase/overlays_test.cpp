/*
 * Checks the screen overlays by putting a recording drawing layer in place of the renderer and
 * comparing what it received with numbers worked out for a 640 x 480 screen. The fixture installs
 * the recorder and neutral settings before a test and removes them afterwards, because the overlay
 * settings are globals. Time is driven by hand through clampedStep, so one draw call stands for
 * one frame.
 */
#include "gamebase/overlays.h"

#include <string>

#include "game_test_support.h"
#include "platform/controllers.h"
#include "platform/key_state.h"

namespace {

/// A drawing layer that records what is drawn.
class CRecordingDrawing : public CDoNothingOverlayDrawing {
 public:
  void getScreenSize(float& w, float& h) override {
    w = width;
    h = height;
  }
  void getViewport(float& l, float& t, float& r, float& b) override {
    l = 0;
    t = 0;
    r = width;
    b = height;
  }
  uint32_t getColour() override { return colour; }
  void setColour(uint32_t c) override { colour = c; }
  bool getBlending() override { return blending; }
  void setBlending(bool on) override { blending = on; }
  void drawRectOutline(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
    outlines.push_back({x0, y0, x1, y1});
  }
  void drawRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
    rects.push_back({x0, y0, x1, y1});
    // The colour is state, not a parameter of drawRect, so it is stored at the moment of the call;
    // rectColours[i] belongs to rects[i] while both lists are cleared together.
    rectColours.push_back(colour);
  }
  void setDestBlend(int32_t code) override { blends.push_back(code); }
  void drawFullScreenQuad(uint32_t c, uint32_t flags) override { quads.push_back(c); }
  bool isActorVisible(int32_t view, CActorBase* actor) override { return true; }
  void addLabelPrimitive(int32_t view, const CBoundingBox& box, const SActorLabel* labels, int32_t count) override {
    labelBox = box;
    labelCount = count;
    // Reads the first label whatever the count is, so at least one is needed; the text is copied
    // and outlives the caller's array.
    firstLabel = labels[0].name;
  }

  CBoundingBox labelBox = {CVector(0, 0, 0), CVector(0, 0, 0)};
  int32_t labelCount = 0;
  std::string firstLabel;
  float width = 640.0f;
  float height = 480.0f;
  uint32_t colour = 0xFFFFFFFF;
  bool blending = true;
  std::vector<std::vector<int32_t>> outlines;
  std::vector<std::vector<int32_t>> rects;
  std::vector<uint32_t> rectColours;
  std::vector<int32_t> blends;
  std::vector<uint32_t> quads;
};

class Overlays : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    setOverlayDrawing(&drawing);
    g_brightness = 0.5f;
    g_wideScreen = false;
  }
  void TearDown() override {
    // The recorder is a member of the fixture and not owned by the overlays, so the default must
    // be back before it is destroyed.
    setOverlayDrawing(nullptr);
    g_brightness = 0.5f;
    g_wideScreen = false;
    g_screenDim = 0.0f;
    CGameBaseTest::TearDown();
  }
  CRecordingDrawing drawing;
};

}  // namespace

TEST_F(Overlays, SafeAreaIsEightyByNinetyPercent) {
  EXPECT_EQ(getSafeAreaWidth(), 512);
  EXPECT_EQ(getSafeAreaHeight(), 431);  // 480 x 0.8999999761581421 truncates
  EXPECT_EQ(getSafeAreaLeft(), 64);
  EXPECT_EQ(getSafeAreaTop(), 24);
  game->drawSafeAreaFrame();
  // The right edge is 64 + 512 = 576, while the bottom mirrors the top, 480 - 24 = 456, one more
  // than 24 + 431. Each further outline lies one pixel outside the one before.
  const std::vector<std::vector<int32_t>> expected = {{64, 24, 576, 456}, {63, 23, 577, 457}, {62, 22, 578, 458}};
  EXPECT_EQ(drawing.outlines, expected);
  EXPECT_TRUE(drawing.blending);  // restored
  EXPECT_EQ(drawing.colour, 0xFFFFFFFFu);
}

TEST_F(Overlays, LetterboxBarsFillInElevenFramesAtThirtyFps) {
  // A 2:1 picture 640 wide is 320 high and leaves (480 - 320) / 2 = 80 per bar; at 1.5:1 it is
  // 426.67 high and leaves 26.67, cut to 26.
  EXPECT_EQ(getLetterboxBarHeight(), 80);
  g_wideScreen = true;
  EXPECT_EQ(getLetterboxBarHeight(), 26);
  g_wideScreen = false;
  game->resetFrameTiming();
  // Slightly under 1/30 s: ten steps add up to 0.33325 s, just short of a third of a second, so
  // the bars need an eleventh frame to fill.
  game->clampedStep = 2184.0f / 65536.0f;
  game->setCinematicMode(1);
  for (int32_t frame = 1; frame <= 10; ++frame) game->drawLetterbox();
  EXPECT_LT(game->letterboxAmount, 1.0f);
  game->drawLetterbox();
  EXPECT_EQ(game->letterboxAmount, 1.0f);
  ASSERT_GE(drawing.rects.size(), 2u);
  EXPECT_EQ(drawing.rects[drawing.rects.size() - 2], (std::vector<int32_t>{0, 0, 639, 79}));
  EXPECT_EQ(drawing.rects.back(), (std::vector<int32_t>{0, 400, 639, 479}));
  game->setCinematicMode(0);
  for (int32_t frame = 1; frame <= 11; ++frame) game->drawLetterbox();
  EXPECT_EQ(game->letterboxAmount, 0.0f);
}

TEST_F(Overlays, BrightnessDrawsGrayWithTheBlendOfItsSide) {
  struct SCase {
    float brightness;
    int32_t blend;  // -1: nothing drawn
  };
  for (const SCase& c : {SCase{0.52f, -1}, SCase{0.8f, kBlendBrighten}, SCase{0.2f, kBlendDarken}}) {
    drawing.quads.clear();
    drawing.blends.clear();
    g_brightness = c.brightness;
    drawBrightnessOverlay();
    if (c.blend < 0) {
      EXPECT_TRUE(drawing.quads.empty()) << c.brightness;
      continue;
    }
    ASSERT_EQ(drawing.quads.size(), 1u) << c.brightness;
    // 0.8 and 0.2 both lie 0.3 from neutral, so they share one gray and differ in the blend; the
    // default blend must follow the quad.
    EXPECT_EQ(drawing.quads[0], 0xFF121212u) << c.brightness;  // gray 18
    EXPECT_EQ(drawing.blends, (std::vector<int32_t>{c.blend, kBlendDefault})) << c.brightness;
  }
}

// The labels go to the display list as one primitive whose box holds their
// positions (0.75 above the tops of the actors' bounds).
TEST_F(Overlays, CollectedLabelsBecomeOnePrimitive) {
  collectActorLabels(0);
  EXPECT_EQ(drawing.labelCount, 0);
  addProp("Near", CVector(-3, 0, 2), 0, 1.0f, 0);
  addProp("Far", CVector(5, 1, 40), 0, 1.0f, 0);
  collectActorLabels(0);
  ASSERT_EQ(drawing.labelCount, 2);
  EXPECT_EQ(drawing.firstLabel, "Near");
  const float top = game->findActorByName("Near")->getBounds().max.y + 0.75f;
  EXPECT_EQ(drawing.labelBox.min, CVector(-3, top, 2));
  // Far stands 1 higher than Near, so the box's upper edge is 1 above the label height worked out
  // for Near.
  EXPECT_EQ(drawing.labelBox.max, CVector(5, 1 + top, 40));
}

TEST_F(Overlays, LabelsStopAtTwoHundredFiftySix) {
  for (int32_t i = 0; i < 300; ++i) {
    char name[16];
    snprintf(name, sizeof name, "A%d", i);
    addProp(name, CVector(0, 0, 0), 0, 1.0f, 0);
  }
  // Exactly kMaxActorLabels entries for 300 actors: a 257th label would be written past the end.
  std::vector<SActorLabel> labels(kMaxActorLabels);
  ASSERT_EQ(buildActorLabels(0, labels.data()), 256);
  EXPECT_STREQ(labels[0].name, "A0");
  EXPECT_STREQ(labels[255].name, "A255");
  EXPECT_EQ(labels[0].colour, 0xFF00FF00u);
}

// Five minutes without input darken the screen over three seconds to alpha
// 191; the first input clears the dimming at once.
TEST_F(Overlays, IdleScreenDimsToAlpha191AndInputClearsIt) {
  resetInputIdleTime();
  game->clampedStep = 1.0f / 30.0f;
  game->drawScreenOverlays();
  EXPECT_TRUE(drawing.rects.empty());
  EXPECT_FALSE(game->idleFlag());

  keyboardIdleTime = mouseIdleTime = deviceIdleTime = 300.0f;
  ASSERT_EQ(getInputIdleTime(), 300.0f);
  game->drawScreenOverlays();
  ASSERT_EQ(drawing.rects.size(), 1u);
  EXPECT_EQ(drawing.rects[0], (std::vector<int32_t>{0, 0, 640, 480}));
  EXPECT_EQ(drawing.rectColours[0], 0x02000000u);  // int(1/30 x 0.25 x 255) = 2
  EXPECT_TRUE(game->idleFlag());
  // The dimming grows by 0.25 per second up to 0.75, which takes 90 frames; 0.75 x 255 = 191.25
  // becomes alpha 191, 0xBF.
  for (int32_t frame = 2; frame <= 100; ++frame) game->drawScreenOverlays();
  EXPECT_EQ(drawing.rectColours.back(), 0xBF000000u);
  EXPECT_TRUE(drawing.blending);  // restored after the fill

  resetInputIdleTime();
  drawing.rects.clear();
  game->drawScreenOverlays();
  EXPECT_TRUE(drawing.rects.empty());
  EXPECT_FALSE(game->idleFlag());
  EXPECT_EQ(g_screenDim, 0.0f);
}
