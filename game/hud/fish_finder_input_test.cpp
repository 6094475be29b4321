// The fish finder driven as a player drives it: keyboard events through the
// window's queue into the key table ("1" and "2" are key-table entries 2 and
// 3) and a virtual pad whose D-pad down and up are the fish-finder and map
// controls (19 and 20), one input step per 1/60 s frame.

#include <gtest/gtest.h>

#include "hud/fish_finder.h"
#include "hud/hud.h"
#include "hud/hud_test_support.h"
#include "ui/ui_test_support.h"

namespace {

using VJ = CVirtualJoystick;

// The fake game, but the keyboard is the real key table.
class CInputHudGame : public CFakeHudGame {
 public:
  bool keyDown(int32_t key) override { return IHudGame::keyDown(key); }
};

class FishFinderInputTest : public CMenuUiTest {
 protected:
  void SetUp() override {
    CMenuUiTest::SetUp();
    setHudGame(&game);
    gHudHeroAngler = &angler;
    angler.state = 1;
    angler.inBoat = true;
    mapKeyLatch = 0;
    root.build();
    root.reset();
  }
  void TearDown() override {
    gHudHeroAngler = nullptr;
    setHudGame(nullptr);
    CMenuUiTest::TearDown();
  }
  void frames(int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
      step();
      root.update(1.0f / 60.0f);
    }
  }

  CInputHudGame game;
  CFakeHudAngler angler;
  CHudRootElement root;
  HUDFishFinder& finder = root.fishFinder;
};

TEST_F(FishFinderInputTest, KeyboardOneAndTwo) {
  key(kScancode1, true);
  frames(70);  // held: opens once and stays open
  EXPECT_EQ(finder.state, eHudActive);
  EXPECT_EQ(finder.fishFinderMode, 0);
  EXPECT_EQ(finder.zoomedOut, 0);
  // A released key reads up from the next input step on.
  key(kScancode1, false);
  frames(2);
  key(kScancode1, true);
  frames(2);
  EXPECT_EQ(finder.zoomedOut, 1);
  key(kScancode1, false);
  frames(2);
  key(kScancode1, true);
  frames(2);
  EXPECT_EQ(finder.state, eHudDeactivating);
  key(kScancode1, false);
  frames(70);
  EXPECT_EQ(finder.state, eHudInactive);
  key(kScancode1 + 1, true);  // "2" in a boat: the sonar
  frames(2);
  EXPECT_EQ(finder.state, eHudActivating);
  EXPECT_EQ(finder.fishFinderMode, 1);
  key(kScancode1 + 1, false);
  frames(1);
  EXPECT_EQ(game.callsOf("void OnMapDeviceOpen()"), 2);
}

TEST_F(FishFinderInputTest, PadDPadUpIsTheMapDownTheSonar) {
  startPads();
  VJ pad = VJ::pad(0x045E, 0x028E);
  initInput();
  SControlMap map;
  map.controller = 0;
  map.entries.setCount(32);
  for (int32_t i = 0; i < 32; ++i) map.entries[i] = {-1, eControlType_Unassigned, -1};
  map.entries[eControlFishFinder] = {kButtonDPadDown, eControlType_Button, -1};
  map.entries[eControlGPSMap] = {kButtonDPadUp, eControlType_Button, -1};
  game.controls = &map;
  pad.setPadButton(VJ::ePad_DPadUp, true);
  frames(2);
  EXPECT_EQ(finder.state, eHudActivating);
  EXPECT_EQ(finder.fishFinderMode, 0);
  pad.setPadButton(VJ::ePad_DPadUp, false);
  frames(70);
  ASSERT_EQ(finder.state, eHudActive);
  pad.setPadButton(VJ::ePad_DPadDown, true);  // in the map: switch to the sonar
  frames(2);
  EXPECT_EQ(finder.fishFinderMode, 1);
  EXPECT_EQ(finder.state, eHudActive);
  pad.setPadButton(VJ::ePad_DPadDown, false);
  frames(2);
  pad.setPadButton(VJ::ePad_DPadDown, true);  // in the sonar: closes
  frames(2);
  EXPECT_EQ(finder.state, eHudDeactivating);
}

}  // namespace
