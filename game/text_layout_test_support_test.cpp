// The text layout check every run of the real game makes: fed the reports
// a frame's drawing gives, twice (a text is checked once it stands), it
// finds a text off the screen, outside its box, over another text or across
// a box's edge, a text drawn into a picture cut where the picture is
// shown, a text under a HUD picture drawn after it and a text hard to read
// on the pixels around it; and finds nothing in a frame laid out right.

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
      check.text(t.text, r, t.colour, screen(), STextProbeInk());
    }
    check.closeBox();
  }
  for (const SDrawn& t : c.texts) {
    if (t.box >= 0) continue;
    STextProbeRect r = t.rect;
    r.left += shift;
    r.right += shift;
    check.text(t.text, r, t.colour, screen(), STextProbeInk());
  }
  check.frameEnded();
}

std::vector<std::string> rulesFound(const CTextLayoutCheck& check) {
  std::vector<std::string> rules;
  for (const CTextLayoutCheck::SFault& f : check.faults()) rules.push_back(f.rule);
  return rules;
}

void quiet(const std::string&) {}

STextProbeInk imageInk() {
  STextProbeInk ink;
  ink.image = true;
  return ink;
}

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

// The sonar's picture: render texture 1, 800 x 600.
STextProbePlace sonarPicture() {
  STextProbePlace picture;
  picture.surface = 1;
  picture.viewport = {0, 0, 800, 600};
  return picture;
}

TEST(TextLayoutCheck, TextInAPictureMustLieInThePartOfItTheScreenShows) {
  CTextLayoutCheck check;
  check.onFirst = quiet;
  const STextProbePlace picture = sonarPicture();
  check.surfaceBegun(1);
  check.text("WATER TEMP F", {0, 470, 147, 510}, 0xFFFFFFFFu, picture, imageInk());
  check.text("20.0Feet", {370, 300, 430, 340}, 0xFFFFFFFFu, picture, STextProbeInk());
  // The screen shows the picture's middle 98 percent.
  check.surfaceShown(1, {0.01f, 0.01f, 0.99f, 0.99f}, {97, 398, 248, 549});
  ASSERT_EQ(check.faults().size(), 1u);
  EXPECT_EQ(check.faults()[0].text, "WATER TEMP F");
  EXPECT_EQ(check.faults()[0].rule, "is cut where its picture is shown");
  // Drawn again clear of the edge, the picture's last words are those.
  check.surfaceBegun(1);
  check.text("WATER TEMP F", {16, 470, 163, 510}, 0xFFFFFFFFu, picture, imageInk());
  check.surfaceShown(1, {0.01f, 0.01f, 0.99f, 0.99f}, {97, 398, 248, 549});
  EXPECT_EQ(check.faults().size(), 1u);
}

// The sonar's 800 x 600 picture shown 151 pixels high: a number drawn 19
// pixels high in it is 5 on the screen, a speck; 40 high it is 10 and
// read. The words baked into a picture are its own (a label strip).
TEST(TextLayoutCheck, TextInAPictureMustStandHighEnoughWhereItIsShown) {
  struct SCase {
    const char* what;
    STextProbeRect rect;
    bool image;
    bool found;
  };
  const SCase cases[] = {
      {"the water temperature 19 pixels high", {42, 560, 62, 579}, false, true},
      {"the same 40 pixels high", {42, 540, 82, 580}, false, false},
      {"a label's picture of its words", {32, 560, 179, 579}, true, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTextLayoutCheck check;
    check.onFirst = quiet;
    check.surfaceBegun(1);
    check.text("63 F", c.rect, 0xFFFFFFFFu, sonarPicture(), c.image ? imageInk() : STextProbeInk());
    check.surfaceShown(1, {0.01f, 0.01f, 0.99f, 0.99f}, {97, 398, 248, 549});
    EXPECT_EQ(rulesFound(check),
              c.found ? std::vector<std::string>{"is too small where its picture is shown"} : std::vector<std::string>{});
  }
}

TEST(TextLayoutCheck, TheRunsExitCodeSaysAFrameBrokeARule) {
  EXPECT_EQ(textLayoutExitCode(0), 0) << "without the check installed the code is the run's own";
  EXPECT_FALSE(lastFrameShowed("Press R"));
}

}  // namespace

namespace {

// A frame's drawing in order: texts (drawn at once, or queued in a font's
// queue until it is drawn) and pictures.
struct SStep {
  enum EKind { kText, kQueuedText, kQueueDrawn, kPicture } kind;
  const char* name;
  STextProbeRect rect;
  uint32_t colour = 0xFFFFFFFFu;
  int32_t blend = 1;
  int32_t surface = -1;
  bool overlay = false;
};

int g_fontQueue = 0;

void drawSteps(CTextLayoutCheck& check, const std::vector<SStep>& steps) {
  for (const SStep& s : steps) {
    STextProbePlace place = screen();
    place.surface = s.surface;
    STextProbeInk ink;
    switch (s.kind) {
      case SStep::kText: check.text(s.name, s.rect, s.colour, place, ink); break;
      case SStep::kQueuedText:
        ink.queue = &g_fontQueue;
        check.text(s.name, s.rect, s.colour, place, ink);
        break;
      case SStep::kQueueDrawn: check.queueDrawn(&g_fontQueue); break;
      case SStep::kPicture: check.picture(s.name, s.rect, s.colour, s.blend, place, s.overlay); break;
    }
  }
  check.frameEnded();
}

}  // namespace

// A HUD picture drawn after a text, across it and hiding what it covers,
// hides the text: the GPS map over the drag bar's label, a full bar's
// marker over its goal's number. Drawn before the text (a box behind a
// message, also one drawn while the message's glyphs wait in their font's
// queue) it is the text's background; a picture that only adds light or is
// mostly see-through, one on another surface or one beside the text hides
// nothing.
TEST(TextLayoutCheck, APictureDrawnOverATextIsFound) {
  const STextProbeRect label = {150, 340, 200, 350};
  const SStep text = {SStep::kText, "Drag (E/Q)", label};
  const SStep map = {SStep::kPicture, "ui\\gps_screen_diff.tga", {0, 200, 190, 360}};
  struct SCase {
    const char* what;
    std::vector<SStep> steps;
    bool found;
  };
  const SCase cases[] = {
      {"the map drawn after the label", {text, map}, true},
      {"the map drawn before the label", {map, text}, false},
      {"a box drawn while the text waits in its font's queue",
       {{SStep::kQueuedText, "Line broke!", label}, map, {SStep::kQueueDrawn, "", {}}},
       false},
      {"a marker drawn after the font's queue",
       {{SStep::kQueuedText, "50", label}, {SStep::kQueueDrawn, "", {}}, {SStep::kPicture, "ui\\hud_elements.tga",
                                                                       {190, 338, 198, 352}}},
       true},
      {"an opaque untextured quad", {text, {SStep::kPicture, "", {160, 330, 170, 360}, 0xFF000000u, 0}}, true},
      {"a mostly see-through veil", {text, {SStep::kPicture, "", {0, 0, 480, 360}, 0x40000000u, 1}}, false},
      {"a glow that adds light", {text, {SStep::kPicture, "flare.tga", {140, 330, 210, 360}, 0xFFFFFFFFu, 2}}, false},
      {"a picture drawn into a render texture", {text, {SStep::kPicture, "fish.tga", {150, 340, 200, 350},
                                                       0xFFFFFFFFu, 1, 1}},
       false},
      {"a picture beside the text", {text, {SStep::kPicture, "ui\\hud_elements.tga", {200, 340, 260, 350}}}, false},
      {"the words drawn again in their place after the picture (a message in two slots)",
       {text, map, text},
       false},
      {"the mouse pointer over the text", {text, {SStep::kPicture, "ui\\cursor.tga", {160, 335, 192, 367},
                                                  0xFFFFFFFFu, 1, -1, true}},
       false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTextLayoutCheck check;
    check.onFirst = quiet;
    drawSteps(check, c.steps);
    drawSteps(check, c.steps);
    // The font's bare texts here stand on the world too: that rule is
    // AFontsTextBareOnTheWorldIsFound's.
    std::vector<std::string> rules = rulesFound(check);
    std::erase(rules, std::string("stands on the world with no box"));
    EXPECT_EQ(rules, c.found ? std::vector<std::string>{"is under a picture drawn after it"} : std::vector<std::string>{});
  }
}

// A font's text on the screen stands on its own box or on a picture drawn
// under it that holds it whole; bare, the world lies behind its words (the
// name being typed over the yard's sky, "Game deleted" on the house's
// wall), on two frames in a row. The menus' texts are drawn on their
// windows.
TEST(TextLayoutCheck, AFontsTextBareOnTheWorldIsFound) {
  const STextProbeRect name = {300, 200, 360, 214};
  struct SCase {
    const char* what;
    bool boxed;
    STextProbeRect under;  ///< a picture drawn before the text; empty: none
    bool queued;
    bool found;
    bool flash = false;  ///< boxed but for the middle frame
    uint32_t pictureAlpha = 0xFF;
    uint32_t textAlpha = 0xFF;
  };
  const SCase cases[] = {
      {"the name typed, bare", false, {}, true, true},
      {"the name on its message box", true, {}, true, false},
      {"a label on its panel's picture", false, {290, 190, 370, 224}, true, false},
      {"a label half off its panel", false, {330, 190, 370, 224}, true, true},
      {"a menu's text, drawn at once on its window", false, {}, false, false},
      {"a message bare on one frame only", true, {}, true, false, true},
      {"a label fading with its panel, as see-through as it", false, {290, 190, 370, 224}, true, false, false,
       0x60, 0x60},
      {"a faint panel under a label drawn opaque", false, {290, 190, 370, 224}, true, true, false, 0x60, 0xFF},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTextLayoutCheck check;
    check.onFirst = quiet;
    for (int32_t frame = 0; frame < 3; ++frame) {
      if (c.under.right > c.under.left) {
        check.picture("ui\\hud_elements.tga", c.under, (c.pictureAlpha << 24) | 0xFFFFFFu, 1, screen(), false);
      }
      const bool boxed = c.boxed && !(c.flash && frame == 1);
      if (boxed) check.openBox("message box", {290, 190, 370, 224}, screen());
      STextProbeInk ink;
      ink.queue = c.queued ? &g_fontQueue : nullptr;
      check.text("ANNA_", name, (c.textAlpha << 24) | 0xFFFFFFu, screen(), ink);
      if (boxed) check.closeBox();
      if (c.queued) check.queueDrawn(&g_fontQueue);
      check.frameEnded();
    }
    EXPECT_EQ(rulesFound(check),
              c.found ? std::vector<std::string>{"stands on the world with no box"} : std::vector<std::string>{});
  }
}

// A flat picture drawn under a text holds it whole (a panel behind a
// label) or does not reach it; an edge through the middle half of the text
// is a line through the words: the reputation bar's fill, full, run through
// the goal's number at its end. An edge in the margins of the glyphs'
// cells cuts nothing. A textured picture under a text is its background
// whatever its shape (its texels may be clear where the text crosses its
// edge).
TEST(TextLayoutCheck, AFlatPictureUnderATextHoldsItWhole) {
  const STextProbeRect goal = {296, 24, 314, 38};
  const SStep text = {SStep::kText, "50", goal};
  struct SCase {
    const char* what;
    SStep picture;
    bool found;
  };
  const SCase cases[] = {
      {"the fill run through the number", {SStep::kPicture, "", {164, 29, 314, 32}, 0xFFDD890Bu}, true},
      {"a panel behind the number", {SStep::kPicture, "", {290, 20, 320, 42}, 0xC0101820u}, false},
      {"the fill short of the number", {SStep::kPicture, "", {164, 29, 280, 32}, 0xFFDD890Bu}, false},
      {"the bar's picture across the number", {SStep::kPicture, "ui\\hud_elements.tga", {300, 10, 330, 30}}, false},
      {"a see-through quad across the number", {SStep::kPicture, "", {164, 29, 314, 32}, 0x30DD890Bu}, false},
      {"a row's highlight two pixels short of the cells' foot", {SStep::kPicture, "", {160, 23, 330, 36}, 0xAA999900u},
       false},
      {"a bar's end through the middle of the number", {SStep::kPicture, "", {250, 20, 305, 40}, 0xFF2040A0u}, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    CTextLayoutCheck check;
    check.onFirst = quiet;
    drawSteps(check, {c.picture, text});
    drawSteps(check, {c.picture, text});
    EXPECT_EQ(rulesFound(check), c.found ? std::vector<std::string>{"is crossed by the edge of a flat picture under it"}
                                         : std::vector<std::string>{});
  }
}

// A picture moving over a text (the map sliding up as it opens) is checked
// once it stands where it stops.
TEST(TextLayoutCheck, APictureIsCheckedOnceItStands) {
  CTextLayoutCheck check;
  check.onFirst = quiet;
  const SStep text = {SStep::kText, "Drag (E/Q)", {150, 340, 200, 350}};
  for (float top : {400.0f, 330.0f, 260.0f, 200.0f}) {
    drawSteps(check, {text, {SStep::kPicture, "ui\\gps_screen_diff.tga", {0, top, 190, top + 160}}});
  }
  EXPECT_TRUE(check.faults().empty()) << "a picture in flight";
  drawSteps(check, {text, {SStep::kPicture, "ui\\gps_screen_diff.tga", {0, 200, 190, 360}}});
  ASSERT_EQ(check.faults().size(), 1u);
  EXPECT_EQ(check.faults()[0].other, "\"ui\\gps_screen_diff.tga\"");
}

namespace {

// The frame "presented": a background with boxes painted on it, and each
// text's glyphs in its colour over part of its extent.
struct SFakeFrame {
  int32_t width = 480;
  int32_t height = 360;
  std::vector<uint32_t> pixels;
  void fill(const STextProbeRect& r, uint32_t rgb) {
    for (int32_t y = static_cast<int32_t>(r.top); y < static_cast<int32_t>(r.bottom); ++y) {
      for (int32_t x = static_cast<int32_t>(r.left); x < static_cast<int32_t>(r.right); ++x) {
        pixels[static_cast<size_t>(y) * width + x] = rgb;
      }
    }
  }
};
SFakeFrame g_frame;

bool readFake(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* out) {
  if (x < 0 || y < 0 || x + width > g_frame.width || y + height > g_frame.height) return false;
  for (int32_t row = 0; row < height; ++row) {
    for (int32_t col = 0; col < width; ++col) {
      out[static_cast<size_t>(row) * width + col] = g_frame.pixels[static_cast<size_t>(y + row) * g_frame.width + x + col];
    }
  }
  return true;
}

constexpr uint32_t kPaleSky = 0xB8CCE0u;
constexpr uint32_t kDarkPanel = 0x101820u;

// A frame of the game: the sky in colour sky above, the shore below.
void paintScene(uint32_t sky) {
  g_frame.pixels.assign(static_cast<size_t>(g_frame.width) * g_frame.height, sky);
  g_frame.fill({0, 300, 480, 360}, 0x3A5040u);
}

}  // namespace

// WCAG's ratio, worked by hand: black on white 21:1, a colour on itself
// 1:1, #777777 on white 4.48:1 (luminance 0.1845).
TEST(TextLayoutCheck, ContrastIsWcagsRatioOfLuminances) {
  EXPECT_NEAR(CTextLayoutCheck::contrastRatio(0x000000u, 0xFFFFFFu), 21.0f, 1e-3f);
  EXPECT_NEAR(CTextLayoutCheck::contrastRatio(0xFFFFFFu, 0x000000u), 21.0f, 1e-3f);
  EXPECT_NEAR(CTextLayoutCheck::contrastRatio(kPaleSky, kPaleSky), 1.0f, 1e-6f);
  EXPECT_NEAR(CTextLayoutCheck::contrastRatio(0x777777u, 0xFFFFFFu), 4.48f, 0.01f);
}

// A text must stand out from what lies around it on the frame presented:
// pale words on a pale sky do not, white ones on a dark panel do; the
// glyphs inside the text's extent, a part of it, are not taken for what
// lies behind it, nor a panel's edge close to a text on the panel;
// a thin drop shadow under large words does not save them, under words as
// small as it is wide it outlines their strokes; a text drawn faint on
// purpose is read as faint, and one fading is read once its colour holds.
TEST(TextLayoutCheck, ATextHardToReadOnWhatLiesBehindItIsFound) {
  struct SCase {
    const char* what;
    STextProbeRect rect;
    uint32_t colour;
    uint32_t shadow;
    float shadowOffset;
    bool onPanel;  ///< a dark panel behind the text and around it
    bool found;
  };
  const SCase cases[] = {
      {"pale grey words on the pale sky", {200, 100, 260, 112}, 0xFFD8D8D8u, 0, 0, false, true},
      {"white words on a dark panel", {200, 100, 260, 112}, 0xFFFFFFFFu, 0, 0, true, false},
      {"dark words on the pale sky", {200, 100, 260, 112}, 0xFF202020u, 0, 0, false, false},
      {"white words a pixel's shadow cannot save", {200, 100, 260, 114}, 0xFFFFFFFFu, 0xFF000000u, 1, false, true},
      {"small words outlined by their shadow", {200, 100, 240, 107}, 0xFFFFFFFFu, 0xFF000000u, 1, false, false},
      {"see-through words on a dark panel", {200, 100, 260, 112}, 0x50FFFFFFu, 0, 0, true, true},
      {"white words near the edge of a dark panel", {200, 100, 260, 112}, 0xFFFFFFFFu, 0, 0, true, false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    paintScene(kPaleSky);
    if (c.onPanel) g_frame.fill({c.rect.left - 20, c.rect.top - 10, c.rect.right + 20, c.rect.bottom + 10}, kDarkPanel);
    // A panel whose edge runs a pixel below the words, and whose fill bar
    // runs a pixel above them (the reputation meter's numbers).
    if (std::string(c.what).find("edge") != std::string::npos) {
      g_frame.fill({0, c.rect.bottom + 1, 480, 360}, kPaleSky);
      g_frame.fill({0, c.rect.top - 4, 480, c.rect.top - 1}, 0xDD890Bu);
    }
    // The glyphs' strokes, in the text's colour, every third column of its
    // extent.
    for (float x = c.rect.left + 1; x < c.rect.right - 1; x += 3) {
      g_frame.fill({x, c.rect.top + 2, x + 1, c.rect.bottom - 2}, c.colour & 0xFFFFFFu);
    }
    CTextLayoutCheck check;
    check.onFirst = quiet;
    check.readFrame = readFake;
    check.keepTexts = true;
    STextProbeInk ink;
    ink.shadow = c.shadow;
    ink.shadowDx = ink.shadowDy = c.shadowOffset;
    for (int32_t frame = 0; frame < 2 + CTextLayoutCheck::kSeeThroughHeld; ++frame) {
      check.text("Line broke!", c.rect, c.colour, screen(), ink);
      check.frameEnded();
    }
    EXPECT_EQ(rulesFound(check),
              c.found ? std::vector<std::string>{"is hard to read on what lies behind it"} : std::vector<std::string>{});
    // The list of texts checked gives the contrast each had when it first
    // stood (a see-through text's is not read yet then).
    ASSERT_EQ(check.textsChecked().size(), 1u);
    const std::string listed = (c.colour >> 24) != 0xFF ? "contrast not read"
                               : c.onPanel             ? "on #101820, contrast"
                                                       : "on #B8CCE0, contrast";
    EXPECT_NE(check.textsChecked()[0].find(listed), std::string::npos) << check.textsChecked()[0];
  }
}

// A text fading in is read once its colour holds; one fading out, even
// held a frame at an alpha (a frame on which the game's clock stood), is
// not: it is no longer what the player is meant to read. Nor is a text
// under the screen's fade or a clear of the screen (the black first frames
// of a level, drawn over the menus the last one left).
TEST(TextLayoutCheck, AFadingTextIsReadOnceItsColourHoldsAtItsMost) {
  paintScene(kPaleSky);
  const auto draw = [](CTextLayoutCheck& check, uint32_t alpha, uint32_t fade) {
    check.text("Bad cast!", {200, 100, 260, 112}, (alpha << 24) | 0x101010u, screen(), STextProbeInk());
    if (fade != 0) check.picture("", {0, 0, 480, 360}, fade, 1, screen(), true);
    check.frameEnded();
  };
  {
    CTextLayoutCheck check;
    check.onFirst = quiet;
    check.readFrame = readFake;
    for (uint32_t alpha : {0x20u, 0x50u, 0x50u, 0x50u}) draw(check, alpha, 0);
    EXPECT_TRUE(check.faults().empty()) << "a frame drawn again with the game's clock held, in the fade";
    for (int32_t frame = 0; frame <= CTextLayoutCheck::kSeeThroughHeld; ++frame) draw(check, 0x50u, 0);
    ASSERT_EQ(check.faults().size(), 1u) << "faded in to a faint alpha and held there, the words are faint";
    EXPECT_EQ(check.faults()[0].rule, "is hard to read on what lies behind it");
  }
  {
    // A road draws one frame of the fade again many times with the game's
    // clock held (the held fish looked at without each actor): the fade
    // stood there one frame of the game. Held over the game's frames, it is
    // read again.
    CTextLayoutCheck check;
    check.onFirst = quiet;
    check.readFrame = readFake;
    draw(check, 0x20u, 0);
    draw(check, 0x50u, 0);
    for (int32_t again = 0; again < 4 * CTextLayoutCheck::kSeeThroughHeld; ++again) {
      check.nextFrameDrawnAgain();
      draw(check, 0x50u, 0);
    }
    EXPECT_TRUE(check.faults().empty()) << "one frame of a fade drawn again by a road";
    for (int32_t frame = 0; frame <= CTextLayoutCheck::kSeeThroughHeld; ++frame) draw(check, 0x50u, 0);
    ASSERT_EQ(check.faults().size(), 1u) << "the fade then held over the game's frames";
    EXPECT_EQ(check.faults()[0].rule, "is hard to read on what lies behind it");
  }
  {
    CTextLayoutCheck check;
    check.onFirst = quiet;
    check.readFrame = readFake;
    for (uint32_t alpha : {0xFFu, 0xFFu, 0xC0u, 0x50u, 0x50u}) draw(check, alpha, 0);
    EXPECT_TRUE(check.faults().empty()) << "dark words fading out on the pale sky";
  }
  {
    CTextLayoutCheck check;
    check.onFirst = quiet;
    check.readFrame = readFake;
    for (int32_t frame = 0; frame < 12; ++frame) draw(check, 0x50u, 0xFF000000u);
    EXPECT_TRUE(check.faults().empty()) << "faint words under the screen's fade to black";
  }
}

// A text whose numbers change is one text to the faults: the speed under
// the dial read on the pale sky is one fault, not one for each speed.
TEST(TextLayoutCheck, ATextWhoseNumbersChangeIsOneFault) {
  paintScene(kPaleSky);
  CTextLayoutCheck check;
  check.onFirst = quiet;
  check.readFrame = readFake;
  for (const char* speed : {"Speed: 13 mph", "Speed: 13 mph", "Speed: 13 mph", "Speed: 14 mph", "Speed: 14 mph",
                            "Speed: 14 mph", "Speed: 9 mph", "Speed: 9 mph", "Speed: 9 mph"}) {
    check.text(speed, {300, 134, 360, 146}, 0xFFFFFFFFu, screen(), STextProbeInk());
    check.frameEnded();
  }
  ASSERT_EQ(check.faults().size(), 2u) << "9 has a digit fewer than 13";
  EXPECT_EQ(check.faults()[0].text, "Speed: 13 mph");
  EXPECT_EQ(check.faults()[0].frames, 2);
}

// A frame hard to read between frames easy to read is a flash, not what
// the player reads: the menu's last frame gone black as a level's load
// begins.
TEST(TextLayoutCheck, ATextHardToReadOnASingleFrameIsAFlash) {
  CTextLayoutCheck check;
  check.onFirst = quiet;
  check.readFrame = readFake;
  const auto draw = [&check](uint32_t behind) {
    paintScene(behind);
    check.text("Start Fishing", {206, 126, 274, 138}, 0xFF000000u, screen(), STextProbeInk());
    check.frameEnded();
  };
  for (uint32_t behind : {0xF0F0F0u, 0xF0F0F0u, 0x202020u, 0xF0F0F0u, 0xF0F0F0u}) draw(behind);
  EXPECT_TRUE(check.faults().empty());
  draw(0x202020u);
  draw(0x202020u);
  EXPECT_EQ(check.faults().size(), 1u);
}


// A fault known and mended elsewhere is told as known and fails nothing:
// matched by its rule and its words (numbers as '#', a '*' for any run of
// characters); another fault of the same words still fails.
TEST(TextLayoutCheck, AKnownFaultIsToldNotFailed) {
  paintScene(kPaleSky);
  CTextLayoutCheck check;
  check.onFirst = quiet;
  check.readFrame = readFake;
  check.known = {{"is hard to read on what lies behind it", "* Bass - #.#lbs*", "the trophy's caption"}};
  for (int32_t frame = 0; frame < 3; ++frame) {
    check.text("Large Mouth Bass - 2.4lbs, caught at Lake Fork", {100, 60, 300, 72}, 0xFFFFFFFFu, screen(),
               STextProbeInk());
    check.text("Large", {100, 80, 130, 92}, 0xFFFFFFFFu, screen(), STextProbeInk());
    check.frameEnded();
  }
  ASSERT_EQ(check.knownFaults().size(), 1u);
  EXPECT_EQ(check.knownFaults()[0].known, "the trophy's caption");
  ASSERT_EQ(check.faults().size(), 1u);
  EXPECT_EQ(check.faults()[0].text, "Large");
}
