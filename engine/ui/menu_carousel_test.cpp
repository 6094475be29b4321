// Carousels driven as a player drives them: arrow keys, Enter and the mouse
// through the window layer, a virtual pad's D-pad under the menu bindings.

#include "ui/menu_carousel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "ui/ui_kit_test_support.h"

namespace {

using VJ = CVirtualJoystick;

// The arguments of one draw call, kept for comparison with the expected place on the circle.
struct SPlacement {
  float x, y, z, s;
};

// A card that records where it is drawn, its presses and its info draws.
class CCard : public MenuCarouselItem {
 public:
  // With cacheOk false the card fails its cacheResources call, which lets a test stop the
  // carousel's caching at a chosen card.
  explicit CCard(MenuCarousel* carousel, bool cacheOk = true) : MenuCarouselItem(carousel), ok(cacheOk) {}
  void draw(float x, float y, float z, float s) override { placed.push_back({x, y, z, s}); }
  void drawInfo(float x, float y, float z, float s) override { ++infos; }
  void onPress() override { ++presses; }
  bool cacheResources(String& error, CStrList& errors) override {
    ++caches;
    if (!ok) error = "card art missing";
    return ok;
  }
  std::vector<SPlacement> placed;
  int presses = 0;
  int infos = 0;
  int caches = 0;
  bool ok;
};

// Counts cancels instead of leaving, so the carousel stays open and a test can go on after one.
class CTestCarousel : public MenuCarousel {
 public:
  using MenuCarousel::MenuCarousel;
  void onCancel() override { ++cancels; }
  int cancels = 0;
};

bool g_dialogShown = false;

class MenuCarouselTest : public CMenuKitTest {
 protected:
  void SetUp() override {
    CMenuKitTest::SetUp();
    // The counters are static and shared by all carousels, so a direction held at the end of one
    // test would otherwise carry its repeat into the next.
    MenuCarousel::leftCounter() = kMenuRepeatRest;
    MenuCarousel::rightCounter() = kMenuRepeatRest;
    g_dialogShown = false;
    MenuCarousel::setDialogShownQuery([] { return g_dialogShown; });
    // This is the same name that cacheResources gives the carousel's background, so the flat
    // texture stands ready before any test caches the pedestal.
    STextureRef pedestal = {};
    pedestal.setName("ui\\kwd_equipment_pc.tga");
    linkFlat(&pedestal, 0xFF808080u);
  }
  void TearDown() override {
    MenuCarousel::setDialogShownQuery(nullptr);
    CMenuKitTest::TearDown();
  }

  // A root holding one carousel of n cards, the carousel focused and open.
  void build(int32_t n) {
    // The cards are created in order, so cards[i] is the carousel's i-th child. Opening and
    // focusing are done by hand because a new carousel is closed and receives input only through
    // the root.
    carousel = new CTestCarousel(&root);
    for (int32_t i = 0; i < n; ++i) cards.push_back(new CCard(carousel));
    root.setFocus(carousel);
    carousel->open = 1;
    String error;
    CStrList errors;
    ASSERT_TRUE(carousel->cacheResources(error, errors));
  }

  // The root is the top of the tree; carousel and cards only point into it. A test that deletes a
  // card leaves its entry in cards dangling and must not use it again.
  CUIContainer root{nullptr};
  CTestCarousel* carousel = nullptr;
  std::vector<CCard*> cards;
};

TEST_F(MenuCarouselTest, SelectionWrapsWithSound) {
  struct SCase {
    int32_t count, index;
    bool next;
    int32_t expectedIndex, sounds;
  };
  // Wrapping: (4 + 0 - 1) % 4 = 3 backward and (4 + 3 + 1) % 4 = 0 forward. A single item stays at
  // 0 without a sound, and an empty carousel returns before the modulo, which would divide by
  // zero.
  const SCase cases[] = {
      {4, 0, false, 3, 1}, {4, 3, true, 0, 1}, {4, 1, true, 2, 1},
      {1, 0, true, 0, 0},  {1, 0, false, 0, 0}, {0, 0, true, 0, 0},
  };
  for (const SCase& c : cases) {
    CUIContainer r(nullptr);
    auto* k = new MenuCarousel(&r);
    for (int32_t i = 0; i < c.count; ++i) new CCard(k);
    EXPECT_EQ(k->count, c.count);
    k->index = c.index;
    // The play count runs on across the cases, so only the difference is compared.
    const int32_t plays = menuScrollSoundPlays();
    c.next ? k->selectNext() : k->selectPrevious();
    EXPECT_EQ(k->index, c.expectedIndex) << c.count << " " << c.index;
    EXPECT_EQ(menuScrollSoundPlays() - plays, c.sounds) << c.count << " " << c.index;
  }
}

TEST_F(MenuCarouselTest, RotationEasesAndItemsStandOnTheCircle) {
  build(4);
  carousel->index = 1;
  carousel->update(0.1f);
  // The target is -1/4, and 0.1 s at 5 per second covers half of the way there.
  EXPECT_FLOAT_EQ(carousel->rotation, -0.125f);
  EXPECT_NEAR(carousel->fade, 0.3f, 1e-6f) << "3.0 per second";

  // Sets the finished turn and full fade directly, so the positions below are exact and the scale
  // is 1.
  carousel->rotation = -0.25f;
  carousel->fade = 1.0f;
  quads.clear();
  carousel->draw(1.0f, 2.0f, 3.0f, 1.0f);
  ASSERT_EQ(quads.size(), 1u) << "the pedestal";
  EXPECT_FLOAT_EQ(quads[0].x, 1.0f - 7.5f);
  EXPECT_FLOAT_EQ(quads[0].w, 15.0f);
  EXPECT_EQ(quads[0].c0, 0xFFC0C0C0u);
  // With rotation -0.25 card 0 is at minus a quarter turn, where sine is -1: x = 1 - 20. Card 1 is
  // at angle 0, where cosine is 1: z = 3 - 20, the front. Cards 2 and 3 follow to the right and at
  // the back.
  const SPlacement expected[] = {{1.0f - 20.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f - 20.0f},
                                 {1.0f + 20.0f, 2.0f, 3.0f}, {1.0f, 2.0f, 3.0f + 20.0f}};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(cards[i]->placed.size(), 1u);
    EXPECT_NEAR(cards[i]->placed[0].x, expected[i].x, 1e-4f) << i;
    EXPECT_NEAR(cards[i]->placed[0].z, expected[i].z, 1e-4f) << i;
    EXPECT_EQ(cards[i]->placed[0].y, 2.0f);
    EXPECT_EQ(cards[i]->placed[0].s, 1.0f);
  }
  // draw shows details for current, which only processInput sets, and no input pass has run yet.
  EXPECT_EQ(cards[0]->infos, 0) << "no current item before an input pass";

  carousel->open = 0;
  quads.clear();
  carousel->draw(0.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_TRUE(quads.empty()) << "nothing while closed";
}

TEST_F(MenuCarouselTest, HeldRightArrowTurnsByTheRepeatRule) {
  // With 40 cards the 11 turns never wrap, so each one shows as a changed index.
  build(40);
  key(kScancodeRight, true);
  std::vector<int> turns;
  for (int f = 1; f <= 50; ++f) {
    const int before = carousel->index;
    frame(root, nullptr);
    if (carousel->index != before) turns.push_back(f);
  }
  // Counters 10, 15, ..., 45, 51, 54, 57 are frames 1, 6, ..., 36, 42, 45, 48.
  EXPECT_EQ(turns, (std::vector<int>{1, 6, 11, 16, 21, 26, 31, 36, 42, 45, 48}));
  EXPECT_EQ(cards[1]->infos, 0);
  // The last turn is on frame 48, so a later pass has already brought current up to index 11.
  EXPECT_EQ(carousel->current, cards[11]) << "current follows the index at the next input pass";
}

TEST_F(MenuCarouselTest, VirtualPadTurnsTheCarousel) {
  startPads();
  VJ pad = VJ::pad(0x045E, 0x028E);
  initInput();
  SControlMap map = menuMap(0);
  build(4);
  pad.setPadButton(VJ::ePad_DPadLeft, true);
  frame(root, &map);
  // One step left from 0 among 4 cards wraps to 3.
  EXPECT_EQ(carousel->index, 3);
  pad.setPadButton(VJ::ePad_DPadLeft, false);
  frame(root, &map);
  pad.setPadButton(VJ::ePad_A, true);
  // current is worked out before the item's input in the same pass, so this press reaches card 3.
  // The second frame holds the button to show that it does not repeat.
  frame(root, &map);
  frame(root, &map);
  EXPECT_EQ(cards[3]->presses, 1) << "the pad's OK presses the front card once";
}

TEST_F(MenuCarouselTest, BackAndSelectRegions) {
  build(3);
  // A first pass without input makes card 0 current.
  frame(root, nullptr);
  ASSERT_EQ(carousel->current, cards[0]);

  // x 0.2 lies in the strip from 0.15 to 0.313, and y 0.78 in the Back range from 0.737 to 0.825.
  mouseDownAt(0.2f, 0.78f);
  frame(root, nullptr);
  EXPECT_EQ(carousel->cancels, 1) << "Back";
  EXPECT_EQ(mouseButtonBits & kMouseBitLeft, 0u) << "the click is handled";
  EXPECT_EQ(cards[0]->presses, 0);
  mouseUpAt(0.2f, 0.78f);
  // Passes with the button up let the item release the menu latch; while it is set, a click on
  // Select does nothing.
  frame(root, nullptr);
  frame(root, nullptr);

  // y 0.7 lies in the Select range from 0.641 to 0.733, so the card handles the click and the
  // carousel's Back test does not match.
  mouseDownAt(0.2f, 0.7f);
  for (int i = 0; i < 5; ++i) frame(root, nullptr);
  EXPECT_EQ(cards[0]->presses, 1) << "Select, once while held";
  mouseUpAt(0.2f, 0.7f);
  frame(root, nullptr);
  frame(root, nullptr);
  mouseDownAt(0.2f, 0.7f);
  frame(root, nullptr);
  EXPECT_EQ(cards[0]->presses, 2) << "again after every key and button was up";
  mouseUpAt(0.2f, 0.7f);
  frame(root, nullptr);
  frame(root, nullptr);

  // Outside both regions the card's OK query does not see the left button, so even a held click
  // presses nothing.
  mouseDownAt(0.5f, 0.5f);
  for (int i = 0; i < 3; ++i) frame(root, nullptr);
  EXPECT_EQ(cards[0]->presses, 2) << "a click elsewhere is never OK";
  EXPECT_EQ(carousel->cancels, 1);
}

TEST_F(MenuCarouselTest, EnterPressesOncePerKeyPress) {
  build(2);
  key(kScancodeReturn, true);
  // The key stays down for six passes, yet counts as one press until it has been let go.
  for (int i = 0; i < 6; ++i) frame(root, nullptr);
  EXPECT_EQ(cards[0]->presses, 1);
  key(kScancodeReturn, false);
  frame(root, nullptr);
  frame(root, nullptr);
  key(kScancodeReturn, true);
  frame(root, nullptr);
  EXPECT_EQ(cards[0]->presses, 2);
  EXPECT_EQ(cards[1]->presses, 0) << "only the current card takes input";
}

TEST_F(MenuCarouselTest, DeletingTheCurrentItemMovesToANeighbour) {
  build(3);
  carousel->index = 1;
  frame(root, nullptr);
  ASSERT_EQ(carousel->current, cards[1]);
  // The destructor lowers the count and hands on current at once, without waiting for an input
  // pass.
  delete cards[1];
  EXPECT_EQ(carousel->count, 2);
  EXPECT_EQ(carousel->current, cards[2]) << "the next sibling";
  EXPECT_EQ(carousel->index, 1) << "index unchanged";
  delete cards[2];
  // Card 2 was the last child and has no next sibling, so the destructor falls back to the
  // previous one.
  EXPECT_EQ(carousel->current, cards[0]) << "the previous sibling of the last child";
  delete cards[0];
  EXPECT_EQ(carousel->current, nullptr);
  EXPECT_EQ(carousel->count, 0);
  const float rotation = carousel->rotation;
  // With count 0 the easing is skipped, as its target would be a division by zero.
  carousel->update(0.5f);
  EXPECT_EQ(carousel->rotation, rotation) << "an empty carousel keeps its turn";
}

TEST_F(MenuCarouselTest, NoInputWhileTheDialogShows) {
  build(3);
  g_dialogShown = true;
  key(kScancodeRight, true);
  key(kScancodeReturn, true);
  key(kScancodeEscape, true);
  for (int i = 0; i < 3; ++i) frame(root, nullptr);
  EXPECT_EQ(carousel->index, 0);
  EXPECT_EQ(carousel->cancels, 0);
  EXPECT_EQ(cards[0]->presses, 0);
  EXPECT_EQ(carousel->current, nullptr);
}

TEST_F(MenuCarouselTest, CancelLeavesBeforeAnythingElse) {
  build(3);
  // Both keys are down in the same pass: cancel returns before the left and right handling, so the
  // index cannot move.
  key(kScancodeEscape, true);
  key(kScancodeRight, true);
  frame(root, nullptr);
  EXPECT_EQ(carousel->cancels, 1);
  EXPECT_EQ(carousel->index, 0) << "nothing more that frame";
}

TEST_F(MenuCarouselTest, CacheResourcesStopsAtTheFirstFailingItem) {
  carousel = new CTestCarousel(&root);
  auto* a = new CCard(carousel);
  auto* b = new CCard(carousel, false);
  auto* c = new CCard(carousel);
  String error;
  CStrList errors;
  // Children are cached in order: a succeeds, b fails and ends the loop, and c is never asked.
  EXPECT_FALSE(carousel->cacheResources(error, errors));
  EXPECT_STREQ(error.c_str(), "card art missing");
  EXPECT_EQ(a->caches, 1);
  EXPECT_EQ(b->caches, 1);
  EXPECT_EQ(c->caches, 0);
  // The background is named before the items are visited, so it is set even though the call
  // failed.
  EXPECT_STREQ(carousel->background.name, "ui\\kwd_equipment_pc.tga");
  // A failed call can be repeated: the next one starts again from the first child and now passes
  // b.
  b->ok = true;
  EXPECT_TRUE(carousel->cacheResources(error, errors));
}

}  // namespace
