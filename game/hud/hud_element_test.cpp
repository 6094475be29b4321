#include "hud/hud_element.h"

#include <gtest/gtest.h>

#include <string>

TEST(HudElementStateTest, NamesTheFourStates) {
  EXPECT_EQ(std::string(hudElementStateName(eHudInactive)), "inactive");
  EXPECT_EQ(std::string(hudElementStateName(eHudDeactivating)), "deactivating");
  EXPECT_EQ(std::string(hudElementStateName(4)), "?");
}
