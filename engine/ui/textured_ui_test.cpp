// The textured kit driven as a player drives it: the mouse over buttons
// through window messages, arrow keys and a held mouse button on a text
// window's arrows; what is drawn read back from the menu quad recorder.

#include "ui/textured_ui.h"

#include <gtest/gtest.h>

#include <string>

#include "base/core/engine_string.h"
#include "ui/menu_text.h"
#include "ui/ui_kit_test_support.h"

namespace {

using GenericTexturedUI::BlankWindow;
using GenericTexturedUI::Button;
using GenericTexturedUI::TextWindow;
using GenericTexturedUI::Window;

class TexturedUiTest : public CMenuKitTest {};

class CLockedButton : public Button {
 public:
  using Button::Button;
  bool isLocked() override { return true; }
  uint32_t getColour() override { return 0xFF204060u; }
};

TEST_F(TexturedUiTest, HoverTable) {
  // A button of width 8 drawn at y = 0 covers x -4..4, y -1..0 (less the
  // 0.1 top margin); mx = fx * 20 - 10, my = k - 14 * fy.
  struct SCase {
    const char* label;
    float fx, fy;
    bool inside;
  };
  const SCase cases[] = {
      {"Options", 0.5f, 0.5f, false},     // my = 0, above the margin
      {"Options", 0.5f, 0.51f, true},     // my = -0.14
      {"Options", 0.5f, 0.57f, true},     // my = -0.98
      {"Options", 0.5f, 0.58f, false},    // my = -1.12, below
      {"Options", 0.31f, 0.55f, true},    // mx = -3.8
      {"Options", 0.29f, 0.55f, false},   // mx = -4.2
      {"Options", 0.69f, 0.55f, true},    // mx = 3.8
      {"Options", 0.71f, 0.55f, false},   // mx = 4.2
      {"New Game", 0.5f, 0.55f, false},   // k = 9: my = 1.3
      {"New Game", 0.5f, 0.66f, true},    // my = -0.24
      {"Load Game", 0.5f, 0.7f, true},    // my = -0.8
      {"Delete Saved Game", 0.5f, 0.72f, false},  // my = -1.08
  };
  for (const SCase& c : cases) {
    CUIContainer root(nullptr);
    Button* other = new Button(&root, 0, 64 * 3, "Other");
    Button* button = new Button(&root, 0, 0, c.label);
    root.setFocus(other);
    mouseTo(c.fx, c.fy);
    step();
    mouseDeltaX = 3;  // the mouse device reports movement
    const int32_t plays = menuScrollSoundPlays();
    button->draw(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(root.focused == button, c.inside) << c.label << " " << c.fx << "," << c.fy;
    EXPECT_EQ(menuScrollSoundPlays() - plays, c.inside ? 1 : 0) << c.label;
    EXPECT_EQ(mouseDeltaX == 0, c.inside) << "movement cleared only by a hover";
  }
}

TEST_F(TexturedUiTest, HoverOnlyAtFullScaleAfterMovementAndNotOnTheFocusedButton) {
  CUIContainer root(nullptr);
  Button* other = new Button(&root, 0, 64 * 3, "Other");
  Button* button = new Button(&root, 0, 0, "Options");
  root.setFocus(other);
  mouseTo(0.5f, 0.55f);
  step();

  mouseDeltaX = 0;
  mouseDeltaY = 0;
  button->draw(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(root.focused, other) << "the mouse has not moved";

  mouseDeltaY = -2;
  button->draw(0.0f, 0.0f, 0.0f, 0.99f);
  EXPECT_EQ(root.focused, other) << "the window is still opening";

  button->draw(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(root.focused, button);

  const int32_t plays = menuScrollSoundPlays();
  mouseDeltaX = 1;
  button->draw(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(menuScrollSoundPlays(), plays) << "no sound over the focused button";
}

// A question shows with No focused under a pointer that rests on Yes: the
// still pointer leaves the focus alone, but a click presses the row under
// it. A click over no row presses the focused one, and a button held down
// since before the question chooses nothing.
class CCountingButton : public Button {
 public:
  using Button::Button;
  void onPress() override { ++presses; }
  int32_t presses = 0;
};

TEST_F(TexturedUiTest, AClickPressesTheButtonUnderTheStillPointer) {
  struct SCase {
    const char* what;
    float fy;          ///< the pointer's height; fx is the middle
    bool heldBefore;   ///< the button was down before the frame drawn
    int32_t yesPresses, noPresses;
    bool yesFocused;
  };
  // Yes at y_b 0 covers fy 0.507..0.571, No at y_b 64 (one row lower)
  // 0.579..0.643.
  const SCase cases[] = {
      {"pointer resting on Yes", 0.54f, false, 1, 0, true},
      {"pointer resting on No", 0.61f, false, 0, 1, false},
      {"pointer over no row", 0.9f, false, 0, 1, false},
      {"button held from before", 0.54f, true, 0, 0, false},
  };
  for (const SCase& c : cases) {
    CUIContainer root(nullptr);
    auto* yes = new CCountingButton(&root, 0, 0, "Yes");
    auto* no = new CCountingButton(&root, 0, 64, "No");
    root.setFocus(no);
    mouseTo(0.5f, c.fy);
    if (c.heldBefore) mouseDownAt(0.5f, c.fy);
    step();
    g_menuLatch = 0;
    if (c.heldBefore) {
      EXPECT_TRUE(isMenuOkPressed(nullptr)) << "the earlier press, taken by the earlier window";
    }
    mouseDeltaX = 0;
    mouseDeltaY = 0;
    root.draw(0.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(root.focused, no) << c.what << ": a still pointer keeps the keyboard's focus";
    if (!c.heldBefore) mouseDownAt(0.5f, c.fy);
    step();
    uiDispatchInput(&root, nullptr);
    EXPECT_EQ(yes->presses, c.yesPresses) << c.what;
    EXPECT_EQ(no->presses, c.noPresses) << c.what;
    EXPECT_EQ(root.focused == yes, c.yesFocused) << c.what;
    mouseButton(false, 0, 0);
    step();
  }
}

// A left button held since before the question opened, over another row:
// it chooses nothing, and the arrow keys still move the focus from the
// focused row.
TEST_F(TexturedUiTest, ButtonHeldOverAnotherRowLeavesTheKeysToTheFocusedRow) {
  constexpr int32_t kSdlDown = 81;
  CUIContainer root(nullptr);
  auto* yes = new CCountingButton(&root, 0, 0, "Yes");
  auto* no = new CCountingButton(&root, 0, 64, "No");
  auto* later = new CCountingButton(&root, 0, 128, "Later");
  root.setFocus(no);
  mouseTo(0.5f, 0.54f);
  mouseDownAt(0.5f, 0.54f);
  step();
  g_menuLatch = 0;
  EXPECT_TRUE(isMenuOkPressed(nullptr)) << "the earlier press, taken by the earlier window";
  mouseDeltaX = 0;
  mouseDeltaY = 0;
  root.draw(0.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_EQ(root.focused, no);
  tapKey(kSdlDown, root, nullptr);
  EXPECT_EQ(root.focused, later) << "Down moves the focus on whatever the mouse holds";
  EXPECT_EQ(yes->presses + no->presses + later->presses, 0);
  mouseButton(false, 0, 0);
  step();
}

TEST_F(TexturedUiTest, ButtonQuadAndAlphas) {
  CUIContainer root(nullptr);
  Button* plain = new Button(&root, 64 * 5, 64 * 2, "");
  Button* locked = new CLockedButton(&root, 0, 0, "");
  Button* disabled = new Button(&root, 0, 0, "");
  disabled->disable();
  EXPECT_FLOAT_EQ(plain->x, 5.0f);
  EXPECT_FLOAT_EQ(plain->y, 2.0f);

  quads.clear();
  plain->draw(1.0f, 3.0f, 0.5f, 0.5f);
  ASSERT_EQ(quads.size(), 1u);
  // Centred on the menu's centre line whatever x says; bottom = 3 - 3 * 0.5.
  EXPECT_FLOAT_EQ(quads[0].x, -2.0f);
  EXPECT_FLOAT_EQ(quads[0].y, 1.5f);
  EXPECT_FLOAT_EQ(quads[0].w, 4.0f);
  EXPECT_FLOAT_EQ(quads[0].h, 0.5f);
  EXPECT_EQ(quads[0].c0, 0xFFFFFFFFu);

  quads.clear();
  locked->draw(0.0f, 0.0f, 0.0f, 1.0f);
  disabled->draw(0.0f, 0.0f, 0.0f, 1.0f);
  // Each over an opaque backing of the same place and size first: the
  // scene behind the menu does not show through a dimmed button.
  ASSERT_EQ(quads.size(), 4u);
  EXPECT_EQ(quads[0].c0, Button::kDimmedBacking) << "locked: its backing";
  EXPECT_EQ(quads[1].c0, 0x88204060u) << "locked: alpha 136 with its own colour";
  EXPECT_EQ(quads[2].c0, Button::kDimmedBacking) << "disabled: its backing";
  EXPECT_EQ(quads[3].c0, 0x88FFFFFFu) << "disabled: alpha 136";
  for (size_t i : {0u, 2u}) {
    EXPECT_FLOAT_EQ(quads[i].x, quads[i + 1].x);
    EXPECT_FLOAT_EQ(quads[i].y, quads[i + 1].y);
    EXPECT_FLOAT_EQ(quads[i].w, quads[i + 1].w);
    EXPECT_FLOAT_EQ(quads[i].h, quads[i + 1].h);
  }
  quads.clear();
  locked->draw(0.0f, 0.0f, 0.0f, 0.0005f);
  EXPECT_TRUE(quads.empty());
}

TEST_F(TexturedUiTest, LogoInLabelSplitsAroundTheLetters) {
  CUIContainer root(nullptr);
  Button* button = new Button(&root, 0, 0, "KWD Shop");
  quads.clear();
  button->draw(0.0f, 0.0f, 0.0f, 1.0f);
  // Without the flag: the button, then 7 glyphs (the blank has none).
  ASSERT_EQ(quads.size(), 8u);
  const float w = 8 * kCharWidth;  // "KWD Shop"
  EXPECT_FLOAT_EQ(quads[1].x, -w / 2);

  button->logoInLabel = 1;
  quads.clear();
  button->draw(0.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_EQ(quads.size(), 6u) << "button, logo, S h o p";
  const float g = 3 * kCharWidth;
  EXPECT_FLOAT_EQ(quads[1].x, -w / 2) << "nothing before the logo";
  EXPECT_FLOAT_EQ(quads[1].w, g);
  EXPECT_FLOAT_EQ(quads[1].h, g);
  EXPECT_FLOAT_EQ(quads[1].y, -g) << "its top on the button's top";
  EXPECT_EQ(quads[1].c0, 0xFFFFFFFFu) << "in the button colour";
  // The blank keeps its width: 'S' starts one character after the logo.
  EXPECT_FLOAT_EQ(quads[2].x, -w / 2 + g + kCharWidth);
  EXPECT_EQ(quads[2].c0, 0xFF000000u) << "label colour";

  button->setLabel("Visit the KWD", false);
  quads.clear();
  button->draw(0.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_EQ(quads.size(), 1u + 8u + 1u) << "button, 'Visitthe', logo";
  const float x0 = -13 * kCharWidth / 2;
  EXPECT_FLOAT_EQ(quads[9].x, x0 + 10 * kCharWidth);
}

TEST_F(TexturedUiTest, TitlesAndTextsAreCopiedBounded) {
  CUIContainer root(nullptr);
  Window* window = new Window(&root);
  BlankWindow* blank = new BlankWindow(&root);
  const std::string longTitle(400, 't');
  window->setTitle(longTitle.c_str());
  blank->setTitle(longTitle.c_str());
  EXPECT_EQ(std::string(window->title).size(), 255u);
  EXPECT_EQ(std::string(blank->title).size(), 255u);
  window->setTitle(nullptr);
  EXPECT_STREQ(window->title, "");
  EXPECT_EQ(window->drawBackground, 0);
  EXPECT_EQ(window->headerOffset, -52);
  EXPECT_EQ(blank->width, 16.0f);

  TextWindow* text = new TextWindow(&root, 0);
  const std::string huge(50000, 'x');
  text->setText(huge.c_str());
  EXPECT_EQ(std::string(text->text).size(), static_cast<size_t>(TextWindow::kTextSize - 1));
  EXPECT_EQ(text->totalLines, 1) << "one word runs on";
  text->setText(nullptr);
  EXPECT_STREQ(text->text, "");
  EXPECT_EQ(text->totalLines, 1);
}

TEST_F(TexturedUiTest, WindowHeaderAndTitlePlacement) {
  CUIContainer root(nullptr);
  Window* window = new Window(&root);
  window->setTitle("AB");
  window->open = 1;
  window->update(1.0f);
  quads.clear();
  window->draw(3.0f, 2.0f, 0.0f, 1.0f);
  ASSERT_EQ(quads.size(), 3u) << "header and two title glyphs, no background";
  // Header: 12 by 3 from (3 - 6, 4 - 53/64).
  EXPECT_FLOAT_EQ(quads[0].x, -3.0f);
  EXPECT_FLOAT_EQ(quads[0].y, 4.0f - 53.0f / 64.0f);
  EXPECT_FLOAT_EQ(quads[0].w, 12.0f);
  EXPECT_FLOAT_EQ(quads[0].h, 3.0f);
  // The title centred on the banner's middle, x = 3.
  const float titleWidth = measureTextWidth("AB", 0, 0) * 1.6f;
  EXPECT_FLOAT_EQ(quads[1].x, 3.0f - 0.5f * titleWidth);
  EXPECT_GT(titleWidth, 0.0f);
  EXPECT_FLOAT_EQ(quads[1].y, 4.0f - 53.0f / 64.0f + (3.0f - 0.8f) / 1.5f - 0.05f);
  window->showHeader = 0;
  quads.clear();
  window->draw(3.0f, 2.0f, 0.0f, 1.0f);
  EXPECT_TRUE(quads.empty());
}

// Twelve short lines in a 16-high text window (9 visible).
std::string twelveLines() {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "L" + std::to_string(i) + (i < 11 ? "\n" : "");
  return text;
}

// Which arrows the window drew: the up arrow is the flipped one.
struct SArrows {
  bool up = false, down = false;
};
// The arrow above the text and the one below; the picture points up, so
// the one below is drawn turned over.
SArrows arrowsOf(const std::vector<SMenuQuad>& quads) {
  SArrows a;
  for (const SMenuQuad& q : quads) {
    if (q.w != 0.86f || q.h != 1.0f) continue;
    const bool above = q.y > 0.0f;
    EXPECT_EQ(q.tv0, above ? 0.0f : 1.0f) << (above ? "the up arrow as drawn" : "the down arrow turned over");
    (above ? a.up : a.down) = true;
  }
  return a;
}

TEST_F(TexturedUiTest, TextWindowScrollsWithTheArrowKeysAndShowsItsArrows) {
  CUIContainer root(nullptr);
  TextWindow* window = new TextWindow(&root, 0);
  window->setText(twelveLines().c_str());
  EXPECT_EQ(window->totalLines, 12);
  EXPECT_EQ(window->visibleLines, 9);
  window->open = 1;
  window->update(1.0f);
  root.setFocus(window);

  struct SStep {
    int32_t firstLine;
    bool up, down;
  };
  const SStep expected[] = {{1, true, true}, {2, true, true}, {3, true, true}, {4, true, false},
                            {4, true, false}};
  quads.clear();
  window->draw(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_FALSE(arrowsOf(quads).up);
  EXPECT_TRUE(arrowsOf(quads).down);
  for (const SStep& e : expected) {
    tapKey(kScancodeDown, root, nullptr);
    EXPECT_EQ(window->firstLine, e.firstLine);
    quads.clear();
    window->draw(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(arrowsOf(quads).up, e.up) << e.firstLine;
    EXPECT_EQ(arrowsOf(quads).down, e.down) << e.firstLine;
  }
  char visible[256];
  window->visiblePart(visible, sizeof visible);
  EXPECT_STREQ(visible, "L4\nL5\nL6\nL7\nL8\nL9\nL10\nL11");
  window->setText("again");
  EXPECT_EQ(window->firstLine, 0) << "setText goes back to the top";
}

TEST_F(TexturedUiTest, MouseHeldOnTheUpArrowScrollsEveryFrame) {
  CUIContainer root(nullptr);
  TextWindow* window = new TextWindow(&root, 0);
  window->setText(twelveLines().c_str());
  window->open = 1;
  window->update(1.0f);
  root.setFocus(window);
  for (int i = 0; i < 4; ++i) window->scrollDown();
  ASSERT_EQ(window->firstLine, 4);
  mouseDownAt(0.575f, 0.325f);
  for (int32_t expected : {3, 2, 1, 0, 0}) {
    frame(root, nullptr);
    EXPECT_EQ(window->firstLine, expected);
  }
  mouseUpAt(0.575f, 0.325f);
  frame(root, nullptr);
  mouseDownAt(0.575f, 0.825f);
  for (int32_t expected : {1, 2, 3}) {
    frame(root, nullptr);
    EXPECT_EQ(window->firstLine, expected) << "the down arrow";
  }
}

TEST_F(TexturedUiTest, TextWindowCancelsOnlyWhenFullyOpen) {
  struct CCancelWindow : TextWindow {
    using TextWindow::TextWindow;
    void onCancel() override { ++cancels; }
    int cancels = 0;
  };
  CUIContainer root(nullptr);
  auto* window = new CCancelWindow(&root, 0);
  window->open = 1;
  window->update(0.1f);
  root.setFocus(window);
  key(kScancodeEscape, true);
  frame(root, nullptr, 0.0f);
  EXPECT_EQ(window->cancels, 0) << "fade 0.5";
  key(kScancodeEscape, false);
  frame(root, nullptr, 1.0f);
  frame(root, nullptr, 0.0f);
  key(kScancodeEscape, true);
  frame(root, nullptr, 0.0f);
  EXPECT_EQ(window->cancels, 1);
}

TEST_F(TexturedUiTest, CacheKitResourcesNamesWhatFailed) {
  // Without the recovery hook a missing file fails; everything before the
  // button texture is in the cache.
  CMini3D::freeTextureCache();
  CMini3D::allocTextureCache(64);
  setTextureRecoveryHook(nullptr);
  STextureRef font = {};
  font.setName("menu\\font.tga");
  linkFlat(&font, 0xFFFFFFFFu);
  String error;
  EXPECT_FALSE(GenericTexturedUI::cacheKitResources(&error));
  EXPECT_STREQ(error.c_str(), "menu\\menu_3buttons.tga: 'menu\\menu_3buttons.tga': Error loading file");

  for (int32_t i = 0; i < 4; ++i) {
    STextureRef ref = {};
    ref.setName(GenericTexturedUI::kitTextureName(i));
    linkFlat(&ref, kitColour(i));
  }
  EXPECT_FALSE(GenericTexturedUI::cacheKitResources(&error));
  EXPECT_STREQ(error.c_str(), "ui\\kwd_menubutton.tga: 'ui\\kwd_menubutton.tga': Error loading file");

  CMini3D::freeTextureCache();
  CMini3D::allocTextureCache(64);
  EXPECT_FALSE(GenericTexturedUI::cacheKitResources(&error));
  EXPECT_STREQ(error.c_str(), "menu fonts: 'menu\\font.tga': Error loading file");
  EXPECT_FALSE(GenericTexturedUI::cacheKitResources()) << "no error text asked for";
}

TEST_F(TexturedUiTest, KitTextureNamesInCachingOrder) {
  const char* expected[] = {
      "menu\\menu_3buttons.tga",       "menu\\menu_4buttons.tga",  "menu\\menu_6buttons.tga",
      "menu\\menu_6buttons.tga",       "ui\\kwd_menubutton.tga",   "ui\\kwd_menuButtonhighlight.tga",
      "ui\\kwd_menuheader.tga",        "ui\\kwd_statistics.tga",   "menu\\leftright_arrows_pc.tga",
      "ui\\minimap_arrow.tga",         "world\\kwdlogo_diff.tga",  "ui\\kwd_scrollArrow.tga",
      "ui\\kwd_statisticsHeaderline.tga", "ui\\dialog_background.tga", "ui\\KWD_sliderBar.tga",
      "ui\\KWD_sliderButton.tga"};
  for (int32_t i = 0; i < GenericTexturedUI::kKitTextureCount; ++i) {
    EXPECT_STREQ(GenericTexturedUI::kitTextureName(i), expected[i]) << i;
  }
  EXPECT_EQ(GenericTexturedUI::kitTextureName(16), nullptr);
  EXPECT_STREQ(GenericTexturedUI::kitTemplates().frame.name, "menu\\menu_2buttons.tga");
}

}  // namespace
