// The fish finder's calls into the level script through the game's default
// binding by declaration text: the three functions are declared on the
// script machine (as a level script exports them) and counted; a level
// without them is skipped without a message.

#include <gtest/gtest.h>

#include "hud/fish_finder.h"
#include "hud/hud.h"
#include "hud/hud_test_support.h"
#include "script/event_command.h"
#include "script/script_vm.h"

namespace {

int32_t g_opens = 0;
int32_t g_closes = 0;
int32_t g_objectives = 0;

void countOpen(CMirtoArgs&) { ++g_opens; }
void countClose(CMirtoArgs&) { ++g_closes; }
void countObjective(CMirtoArgs&) { ++g_objectives; }

// The fake game, but script calls go through the game's own binding.
class CScriptHudGame : public CFakeHudGame {
 public:
  void callLevelScript(const char* declaration) override { IHudGame::callLevelScript(declaration); }
};

class FishFinderScriptTest : public CHudDrawTest {
 protected:
  void SetUp() override {
    CHudDrawTest::SetUp();
    MirtoVirtualMachine::initVM();
    setHudGame(&scriptGame);
    angler.state = 1;
    mapKeyLatch = 0;
    g_opens = g_closes = g_objectives = 0;
    root.build();
    root.reset();
  }
  void TearDown() override {
    MirtoVirtualMachine::unloadAll();
    CHudDrawTest::TearDown();
  }
  void frames(int32_t count, bool key) {
    for (int32_t i = 0; i < count; ++i) {
      scriptGame.keys.clear();
      if (key) scriptGame.keys.insert(kMapKey);
      root.update(1.0f / 60.0f);
    }
  }
  CScriptHudGame scriptGame;
  CHudRootElement root;
};

TEST_F(FishFinderScriptTest, OpenCloseAndObjectiveReachTheLevelScript) {
  MirtoVirtualMachine::declareNative(nullptr, "void OnMapDeviceOpen()", countOpen);
  MirtoVirtualMachine::declareNative(nullptr, "void OnMapDeviceClose()", countClose);
  MirtoVirtualMachine::declareNative(nullptr, "void showObjective()", countObjective);
  frames(1, true);
  frames(70, false);
  EXPECT_EQ(g_opens, 1);
  EXPECT_EQ(g_objectives, 1);  // on reaching the open state
  // Casting closes the device; the close call runs on every frame of the
  // slide, as the device is told again each frame.
  angler.state = 4;
  int32_t frames = 0;
  while (root.fishFinder.state != eHudInactive && frames < 200) {
    root.update(1.0f / 60.0f);
    ++frames;
  }
  EXPECT_EQ(g_closes, frames);
  EXPECT_GT(g_closes, 55);
}

TEST_F(FishFinderScriptTest, ALevelWithoutTheFunctionsIsSkipped) {
  const bool tolerate = CEventBase::getTolerateMissingFunctions();
  CEventBase::setTolerateMissingFunctions(false);
  frames(1, true);
  frames(70, false);
  EXPECT_EQ(root.fishFinder.state, eHudActive);
  EXPECT_EQ(g_opens + g_closes + g_objectives, 0);
  CEventBase::setTolerateMissingFunctions(tolerate);
}

}  // namespace
