// The text layout check every run of the real game makes: fed the reports
// a frame's drawing gives, twice (a text is checked once it stands), it
// finds a text off the screen, outside its box, over another text or across
// a box's edge, and a text drawn into a picture cut where the picture is
// shown; and finds nothing in a frame laid out right.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_layout_test_support.h"

namespace {

struct SDrawn {
  const char* text;
  STextProbeRect rect;
  int32_t box = -1;  ///< index into the case's boxes
  uint32_t colour = 0xFFFFFFFFu;
};

struct SBoxDrawn {
  const char* name;
  STextProbeRect rect;
};

struct SCase {
  const char* what;
  std::vector<SBoxDrawn> boxes;
  std::vector<SDrawn> texts;
  std::vector<std::string> rules;  ///< the faults' rules, in order
};

STextProbePlace screen() {
  STextProbePlace place;
  place.viewport = {0, 0, 480, 360};
  return place;
}

// One frame as the drawing layer reports it: each box opened, its texts,
// closed; texts without a box last.
void drawFrame(CTextLayoutCheck& check, const SCase& c, float shift = 0.0f) {
  for (size_t b = 0; b < c.boxes.size(); ++b) {
    check.openBox(c.boxes[b].name, c.boxes[b].rect, screen());
    for (const SDrawn& t : c.texts) {
      if (t.box != static_cast<int32_t>(b)) continue;
      STextProbeRect r = t.rect;
      r.left += shift;
      r.right += shift;
      check.text(t.text, r, t.colour, screen(), false);
    }
    check.closeBox();
  }
  for (const SDrawn& t : c.texts) {
    if (t.box >= 0) continue;
    STextProbeRect r = t.rect;
    r.left += shift;
    r.right += shift;
    check.text(t.text, r, t.colour, screen(), false);
  }
  check.frameEnded();
}

std::vector<std::string> rulesFound(const CTextLayoutCheck& check) {
  std::vector<std::string> rules;
  for (const CTextLayoutCheck::SFault& f : check.faults()) rules.push_back(f.rule);
  return rules;
}

void quiet(const std::string&) {}

TEST(TextLayoutCheck, EachRuleIsFoundOnceTheTextStands) {
  const SCase cases[] = {
      {"a label and its panel laid out right", {{"panel", {10, 10, 200, 60}}},
       {{"Distance", {20, 20, 80, 32}, 0}, {"Depth", {100, 20, 140, 32}, 0}, {"Fish interest", {20, 300, 90, 312}}},
       {}},
      {"a label run off the screen's left edge", {}, {{"A fish is coming", {-10, 282, 141, 293}}},
       {"is off its surface"}},
      {"a text wholly beyond the screen is not seen", {}, {{"Table Rock Lake", {-235, 112, -87, 134}}}, {}},
      {"a message wider than its box", {{"message box", {223, 319, 256, 321}}}, {{"Saving", {220, 314, 258, 327}, 0}},
       {"is outside its box"}},
      {"two labels on each other", {}, {{"Line tension", {52, 204, 109, 214}}, {"Red: line may break", {52, 212, 147, 223}}},
       {"is over another text"}},
      {"a hint across a panel's edge", {{"lure panel", {48, 18, 139, 43}}}, {{"Press R", {116, 18, 363, 30}}},
       {"runs over the edge of a box it is not in"}},
      {"a window's words drawn on its panel after it", {{"window panel", {41, 0, 439, 360}}}, {{"Options", {160, 68, 252, 93}}},
       {}},
      {"a text faded out", {}, {{"Perfect cast!", {-50, 100, 40, 112}, -1, 0x10FFFFFFu}}, {}},
      {"the same words twice in one place", {}, {{"Hook is set!", {100, 100, 180, 112}}, {"Hook is set!", {100, 100, 180, 112}}},
       {}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTextLayoutCheck check;
    check.onFirst = quiet;
    drawFrame(check, c);
    EXPECT_TRUE(check.faults().empty()) << "a first frame is not checked: nothing stands yet";
    drawFrame(check, c);
    EXPECT_EQ(rulesFound(check), c.rules);
  }
}

TEST(TextLayoutCheck, AMovingTextIsAnimationAndAFrameWithoutTextKeepsTheLastToStandAgainst) {
  const SCase offScreen = {"", {}, {{"Career", {-20, 100, 40, 112}}}, {}};
  CTextLayoutCheck check;
  check.onFirst = quiet;
  for (int32_t frame = 0; frame < 4; ++frame) drawFrame(check, offScreen, 3.0f * static_cast<float>(frame));
  EXPECT_TRUE(check.faults().empty()) << "a window growing as it opens moves its words each frame";
  // A frame the game did not draw tells nothing and breaks no standing.
  check.frameEnded();
  drawFrame(check, offScreen, 9.0f);
  ASSERT_EQ(check.faults().size(), 1u);
  EXPECT_EQ(check.faults()[0].text, "Career");
  EXPECT_EQ(check.faults()[0].first, 6);
  drawFrame(check, offScreen, 9.0f);
  EXPECT_EQ(check.faults()[0].frames, 2);
}

// What the check looked at, to be read by hand: each text once it stood,
// once, with its box.
TEST(TextLayoutCheck, ItListsEachTextItCheckedOnceWithItsBox) {
  const SCase framed = {"", {{"message box", {100, 20, 300, 50}}}, {{"Game Saved", {120, 28, 200, 40}, 0}}, {}};
  CTextLayoutCheck check;
  check.onFirst = quiet;
  check.keepTexts = true;
  for (int32_t frame = 0; frame < 3; ++frame) drawFrame(check, framed);
  const std::vector<std::string> texts = check.textsChecked();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind("\"Game Saved\" in \"message box\": text (120,28)-(200,40), box (100,20)-(300,50)", 0), 0u)
      << texts[0];
}

TEST(TextLayoutCheck, TextInAPictureMustLieInThePartOfItTheScreenShows) {
  CTextLayoutCheck check;
  check.onFirst = quiet;
  STextProbePlace picture;
  picture.surface = 1;
  picture.viewport = {0, 0, 800, 600};
  check.surfaceBegun(1);
  check.text("WATER TEMP F", {0, 470, 147, 510}, 0xFFFFFFFFu, picture, true);
  check.text("20.0Feet", {370, 300, 430, 312}, 0xFFFFFFFFu, picture, false);
  // The screen shows the picture's middle 98 percent.
  check.surfaceShown(1, {0.01f, 0.01f, 0.99f, 0.99f}, {97, 398, 248, 549});
  ASSERT_EQ(check.faults().size(), 1u);
  EXPECT_EQ(check.faults()[0].text, "WATER TEMP F");
  EXPECT_EQ(check.faults()[0].rule, "is cut where its picture is shown");
  // Drawn again clear of the edge, the picture's last words are those.
  check.surfaceBegun(1);
  check.text("WATER TEMP F", {16, 470, 163, 510}, 0xFFFFFFFFu, picture, true);
  check.surfaceShown(1, {0.01f, 0.01f, 0.99f, 0.99f}, {97, 398, 248, 549});
  EXPECT_EQ(check.faults().size(), 1u);
}

TEST(TextLayoutCheck, TheRunsExitCodeSaysAFrameBrokeARule) {
  EXPECT_EQ(textLayoutExitCode(0), 0) << "without the check installed the code is the run's own";
  EXPECT_FALSE(lastFrameShowed("Press R"));
}

}  // namespace
