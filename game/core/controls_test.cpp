#include "core/controls.h"

#include <gtest/gtest.h>

#include <string>

#include "core/game_test_support.h"
#include "platform/controllers.h"

namespace {

// Each control as "physical/type/flag"; type 1 button, 2 axis, 3 negated axis.
std::string bindings(const SControlMap& map) {
  std::string text;
  for (int32_t i = 0; i < map.entries.count(); ++i) {
    const SControlMapEntry& e = map.entries[i];
    text += std::to_string(e.physical) + "/" + std::to_string(e.type) + "/" + std::to_string(e.invertFlag) + " ";
  }
  return text;
}

const char kDefaults[] =
    "2/1/-1 1/1/-1 0/1/-1 30/1/-1 31/1/-1 28/1/-1 29/1/-1 9/1/-1 8/1/-1 1/2/-1 0/2/-1 5/2/-1 2/2/0 "
    "4/2/-1 3/2/-1 0/2/-1 1/1/-1 2/1/-1 0/1/-1 31/1/-1 30/1/-1 4/2/-1 0/1/-1 3/1/-1 7/1/-1 6/1/-1 "
    "5/2/-1 2/2/-1 -1/0/-1 8/1/-1 6/1/-1 7/1/-1 -1/0/-1 -1/0/-1 -1/0/-1 -1/0/-1 -1/0/-1 -1/0/-1 "
    "-1/0/-1 -1/0/-1 -1/0/-1 ";
// Controls 13, 14, 21, 26, 33 and 34 differ on the feedback device.
const char kFeedback[] =
    "2/1/-1 1/1/-1 0/1/-1 30/1/-1 31/1/-1 28/1/-1 29/1/-1 9/1/-1 8/1/-1 1/2/-1 0/2/-1 5/2/-1 2/2/0 "
    "1/3/-1 1/2/-1 0/2/-1 1/1/-1 2/1/-1 0/1/-1 31/1/-1 30/1/-1 3/2/-1 0/1/-1 3/1/-1 7/1/-1 6/1/-1 "
    "8/2/-1 2/2/-1 -1/0/-1 8/1/-1 6/1/-1 7/1/-1 -1/0/-1 4/2/-1 3/2/-1 -1/0/-1 -1/0/-1 -1/0/-1 "
    "-1/0/-1 -1/0/-1 -1/0/-1 ";

TEST_F(CGameTest, DefaultBindingsAndTheFeedbackDevice) {
  for (const SControlMap& map : cgame->playerControls) EXPECT_EQ(bindings(map), kDefaults);
  g_controllerStates[1].kind = eControllerKind_Feedback;
  cgame->defineControls();
  g_controllerStates[1].kind = eControllerKind_None;
  EXPECT_EQ(bindings(cgame->playerControls[0]), kDefaults);
  EXPECT_EQ(bindings(cgame->playerControls[1]), kFeedback);
  EXPECT_STREQ(getControlLabel(12)->label, "Aim Heading");
  EXPECT_STREQ(getControlLabel(40)->nameKey, "SteerRightName");
  EXPECT_EQ(getControlLabel(41), nullptr);
}

// The mouse is captured (hidden, read as motion) only while the player
// plays: on a lake with no menu or dialog up. The front end and any menu keep
// the pointer where the player left it.
TEST(GameMouseCapture, OnlyWhileALakePlaysWithoutAMenu) {
  struct SCase {
    const char* level;
    bool menuOpen;
    bool captured;
  };
  const SCase cases[] = {
      {"AMISTAD_quick.lvl", false, true},
      {"AMISTAD_quick.lvl", true, false},
      {"MAINMENU_OUTDOOR.lvl", false, false},
      {"MAINMENU_KWD.lvl", false, false},
  };
  for (const SCase& c : cases) {
    CTracingGame game;
    game.setLevelKindFromName(c.level);
    game.menuOpen = c.menuOpen;
    EXPECT_EQ(game.wantsMouseCaptured(), c.captured) << c.level << " menu " << c.menuOpen;
  }
}

}  // namespace
