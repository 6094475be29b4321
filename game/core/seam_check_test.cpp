// The start-up check names the seams left at their defaults: the core's own
// (none of which a test of the core fills) and those added by the areas
// above, which drop out once filled.

#include "core/seam_check.h"

#include <gtest/gtest.h>

namespace {

bool g_testSeamFilled = false;

const SGameSeam kTestSeams[] = {{"the test's seam", [] { return g_testSeamFilled; }}};

TEST(SeamCheck, TheStartUpCheckNamesEverySeamLeftAtItsDefault) {
  addGameSeams(kTestSeams, 1);
  g_testSeamFilled = false;
  EXPECT_NE(seamsLeftAtDefault().find("the HUD, the loading screen"), std::string::npos) << seamsLeftAtDefault();
  EXPECT_NE(seamsLeftAtDefault().find("the test's seam"), std::string::npos);
  g_testSeamFilled = true;
  EXPECT_EQ(seamsLeftAtDefault().find("the test's seam"), std::string::npos);
  EXPECT_DEATH(checkGameSeams(), "Seams left at their defaults: .*the HUD, the loading screen, the modal dialog");
}

}  // namespace
