// The front-end elements at 1280 x 720 on the recording device (safe area
// (128, 36)-(1152, 684), W 1024, H 648): the hint bars worked out by hand
// (one bar is 0.2 W = 204.8 wide and 0.05 W = 51.2 tall), the idle ramp, the
// cursor's levels, the trophy arrows and the gift card's life with a fixed
// frame time.

#include <gtest/gtest.h>

#include "hud/hud.h"
#include "hud/hud_test_support.h"
#include "hud/menu_hints.h"

namespace {

constexpr float kTol = 0.02f;

// Swaps in a renderer entry that records quads into g_hudQuads, then builds, resets and loads the
// whole element tree for each test. Loading happens as level kind 6, after which the kind goes
// back to 0 and the list is emptied, so a test starts outside the front end and counts only its
// own quads.
class MenuHintsTest : public CHudDrawTest {
 protected:
  void SetUp() override {
    CHudDrawTest::SetUp();
    g_rendererTable.APIDLLpolyListTL = recordHudPolys;
    game.kind = 6;  // the trophy room caches its textures only there
    root.build();
    root.reset();
    String error;
    ASSERT_TRUE(root.loadResources(&error, 0));
    game.kind = 0;
    g_hudQuads.clear();
  }
  CHudRootElement root;
};

// Expected places come from the safe area's corner at (1152, 684): the left edge is 1152 - 204.8 =
// 947.2 and the lower bar's top 684 - 51.2 = 632.8.
TEST_F(MenuHintsTest, HintBarsByWhich) {
  struct SCase {
    int32_t which;
    bool lower, upper;
  };
  const SCase cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}, {-1, false, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.which);
    g_hudQuads.clear();
    drawMenuHint(1.0f, c.which);
    ASSERT_EQ(g_hudQuads.size(), static_cast<size_t>((c.lower ? 1 : 0) + (c.upper ? 1 : 0)));
    // The lower bar is drawn first, so the upper one is quad 1 when both are shown and quad 0 when
    // it is alone.
    size_t i = 0;
    if (c.lower) {
      const SRecordedQuad& q = g_hudQuads[i++];
      EXPECT_NEAR(q.left(), 947.2f, kTol);
      EXPECT_NEAR(q.top(), 632.8f, kTol);
      EXPECT_NEAR(q.width(), 204.8f, kTol);
      EXPECT_NEAR(q.height(), 51.2f, kTol);
      EXPECT_FLOAT_EQ(q.v[0].v, 0.5f);  // the lower half of the texture
    }
    if (c.upper) {
      const SRecordedQuad& q = g_hudQuads[i++];
      EXPECT_NEAR(q.top(), 632.8f - 51.2f, kTol);
      EXPECT_FLOAT_EQ(q.v[0].v, 0.0f);
      EXPECT_FLOAT_EQ(q.v[3].v, 0.5f);
    }
  }
  g_hudQuads.clear();
  drawMenuHint(0.0f, 0);
  EXPECT_TRUE(g_hudQuads.empty());
}

// A value of 1 asks for one bar, so each case yields no quad or one. The alpha column is the cut
// value: 210.25 becomes 210.
TEST_F(MenuHintsTest, IdleModeRampsIn) {
  root.menuButtonHints.mode = 1;
  root.menuButtonHints.value = 1;
  struct SCase {
    float idle;
    size_t quads;
    uint32_t alpha;
  };
  // (3 + 10)^2 = 169; 4.5 s gives 210.25; from 5 s on fully opaque.
  const SCase cases[] = {{2.9f, 0, 0}, {3.0f, 1, 169}, {4.5f, 1, 210}, {5.0f, 1, 255}, {60.0f, 1, 255}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.idle);
    game.idle = c.idle;
    g_hudQuads.clear();
    root.menuButtonHints.draw();
    ASSERT_EQ(g_hudQuads.size(), c.quads);
    if (c.quads != 0) { EXPECT_EQ(g_hudQuads[0].colour() >> 24, c.alpha); }
  }
  // Mode 0 must ignore the idle time, so 0 s still gives an opaque bar.
  root.menuButtonHints.mode = 0;
  game.idle = 0.0f;
  g_hudQuads.clear();
  root.menuButtonHints.draw();
  ASSERT_EQ(g_hudQuads.size(), 1u);
  EXPECT_EQ(g_hudQuads[0].colour(), 0xFFFFFFFFu);
}

// The first argument picks the element: 0 writes to the button hints, 1 puts its string in the
// level-selection hints.
TEST_F(MenuHintsTest, SetMenuButtonHintWritesTheElements) {
  CHud hud;
  hud.build();
  hud.setMenuButtonHint(0, true, 2, false, nullptr);
  EXPECT_EQ(hud.root.menuButtonHints.enabled, 1);
  EXPECT_EQ(hud.root.menuButtonHints.value, 2);
  EXPECT_EQ(hud.root.menuButtonHints.mode, 0);
  hud.setMenuButtonHint(1, true, 0, false, "Quick Fish");
  EXPECT_STREQ(hud.root.levelSelectionHints.text, "Quick Fish");
  hud.root.levelSelectionHints.text[0] = '\0';
  g_hudQuads.clear();
  hud.root.levelSelectionHints.draw();
  EXPECT_TRUE(g_hudQuads.empty());
}

// Kinds 6 and 9 are drawn with nothing open and their neighbours 5 and 10 are not, which pins the
// ends of the range test in draw. Kinds 4 and 1 get the pointer from the pause menu and the dialog
// flag alone.
TEST_F(MenuHintsTest, CursorByLevelKindAndOpenFlags) {
  game.mouseX = 300;
  game.mouseY = 200;
  struct SCase {
    int32_t kind;
    bool pause, dialog, drawn;
  };
  const SCase cases[] = {
      {0, false, false, false}, {5, false, false, false}, {10, false, false, false}, {4, true, false, true},
      {1, false, true, true},   {6, false, false, true},  {9, false, false, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.kind);
    game.kind = c.kind;
    game.pauseMenu = c.pause;
    game.dialog = c.dialog;
    root.mouseCursor.reset();
    g_hudQuads.clear();
    root.mouseCursor.draw();
    ASSERT_EQ(g_hudQuads.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      EXPECT_FLOAT_EQ(g_hudQuads[0].left(), 300.0f);
      EXPECT_FLOAT_EQ(g_hudQuads[0].top(), 200.0f);
      EXPECT_FLOAT_EQ(g_hudQuads[0].width(), 32.0f);
    }
  }
}

TEST_F(MenuHintsTest, TrophyArrowsHighlightOutsideTheMiddle) {
  root.aquariumInfo.enabled = 1;
  root.aquariumInfo.mode = 1;
  struct SCase {
    int32_t mouseX;
    bool leftHigh, rightHigh;
  };
  // 20 % and 80 % of 1280 are 256 and 1024: neither is highlighted there.
  const SCase cases[] = {{255, true, false}, {256, false, false}, {1024, false, false}, {1025, false, true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.mouseX);
    game.mouseX = c.mouseX;
    g_hudQuads.clear();
    root.aquariumInfo.draw();
    ASSERT_EQ(g_hudQuads.size(), 3u);  // strip, left arrow, right arrow
    EXPECT_FLOAT_EQ(g_hudQuads[1].left(), 7.0f);
    EXPECT_FLOAT_EQ(g_hudQuads[1].top(), 128.0f);
    EXPECT_FLOAT_EQ(g_hudQuads[2].left(), 1280.0f - 71.0f);
    EXPECT_EQ(g_hudQuads[1].colour(), 0xB4FFFFFFu);
  }
  String error;
  game.kind = 0;
  EXPECT_TRUE(root.aquariumInfo.loadResources(&error, 0));
}

// Follows one card through its phases by stepping root.update at 60 frames per second, then asks
// for a second one. The limits of 600 frames, 10 s each, end a loop that would otherwise never
// finish if a phase got stuck.
TEST_F(MenuHintsTest, GiftCardSpinsHoldsFadesAndDisables) {
  HUDGiftCard& card = root.giftCard;
  card.setYDepthPercent(50.0f);
  angler.giftRequest = true;
  const float dt = 1.0f / 60.0f;
  // One update is enough to take the request, clear it and show the card.
  root.update(dt);
  EXPECT_EQ(card.enabled, 1);
  EXPECT_FALSE(angler.giftRequest);
  int32_t frames = 0;
  while (card.phase == 0 && frames < 600) {
    root.update(dt);
    ++frames;
  }
  ASSERT_EQ(card.phase, 1);
  // Upright once it has grown past 0.97 of its size (about 2.43 s).
  EXPECT_GT(frames, 140);
  EXPECT_EQ(card.spinAngle, 0.0f);
  g_hudQuads.clear();
  card.draw();
  ASSERT_EQ(g_hudQuads.size(), 1u);
  int32_t hold = 0;
  while (card.phase == 1 && hold < 600) {
    root.update(dt);
    ++hold;
  }
  // Counted in whole frames, 3 s is 180; the margin of 2.5 frames allows for the summed rounding
  // of dt.
  EXPECT_NEAR(hold * dt, 3.0f, 2.5f * dt);
  int32_t fade = 0;
  while (card.enabled && fade < 600) {
    root.update(dt);
    ++fade;
  }
  EXPECT_EQ(card.enabled, 0);
  EXPECT_NEAR(fade * dt, 1.0f, 3.5f * dt);
  // A new request shows it again from scale 0.
  angler.giftRequest = true;
  root.update(dt);
  EXPECT_EQ(card.enabled, 1);
  EXPECT_EQ(card.phase, 0);
  // One frame of a 2.5 s growth is well under 0.05; a scale left over from the first card would be
  // 1.
  EXPECT_LT(card.getScale(), 0.05f);
}

// Puts the card at full size at once and checks the resting place: half of 648 below 36 is 360,
// 0.28 of 1024 is 286.72 wide, and 306/511 of that is 171.70 tall.
TEST_F(MenuHintsTest, GiftCardAtHalfDepth) {
  HUDGiftCard& card = root.giftCard;
  card.setYDepthPercent(50.0f);
  card.show();
  card.setScale(1.0f, 0.0f);
  card.setOpacity(1.0f, 0.0f);
  // With scale 1 and angle 0 this update counts the card as upright and moves it to the hold phase
  // without turning it.
  card.update(0.0f);
  card.spinAngle = 0.0f;
  g_hudQuads.clear();
  card.draw();
  ASSERT_EQ(g_hudQuads.size(), 1u);
  EXPECT_NEAR(g_hudQuads[0].top(), 360.0f, kTol);
  EXPECT_NEAR(g_hudQuads[0].width(), 286.72f, kTol);
  EXPECT_NEAR(g_hudQuads[0].height(), 171.70f, kTol);
  EXPECT_NEAR(g_hudQuads[0].left(), 496.0f, kTol);  // trunc(640 - 143.36)
}

}  // namespace

namespace {

TEST_F(MenuHintsTest, GarageStripAndTrophyModes) {
  // W - 10 = 1014 wide, an eighth of that tall, its lower edge 27 pixels
  // below the safe area's bottom (684).
  root.garagePCArrow.draw();
  ASSERT_EQ(g_hudQuads.size(), 1u);
  EXPECT_FLOAT_EQ(g_hudQuads[0].left(), 128.0f);
  EXPECT_NEAR(g_hudQuads[0].width(), 1014.0f, 0.02f);
  EXPECT_NEAR(g_hudQuads[0].top(), 684.0f - 126.75f + 27.0f, 0.02f);
  struct SCase {
    int32_t mode;
    size_t quads;
  };
  // Title and both hint bars; the close-up strip alone; nothing else.
  const SCase cases[] = {{0, 3}, {2, 1}, {3, 0}};
  root.aquariumInfo.enabled = 1;
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.mode);
    root.aquariumInfo.mode = c.mode;
    g_hudQuads.clear();
    root.aquariumInfo.draw();
    EXPECT_EQ(g_hudQuads.size(), c.quads);
  }
  // Title mode would give three quads, so an empty list shows that the open pause menu hides them.
  root.aquariumInfo.mode = 0;
  game.pauseMenu = true;
  g_hudQuads.clear();
  root.aquariumInfo.draw();
  EXPECT_TRUE(g_hudQuads.empty());
}

}  // namespace
