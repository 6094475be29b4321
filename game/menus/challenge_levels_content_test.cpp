// Every level the challenge select can start is in the content builder's
// archives: its level file and its script program, so choosing any entry of
// the carousel loads a level instead of failing to get ready.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "menus/challenge_select.h"

namespace {

bool archiveHolds(const std::string& name) {
  SFileInfo info = {};
  std::snprintf(info.name, sizeof(info.name), "%s", name.c_str());
  return getFileInfo(&info);
}

TEST(ChallengeLevelsContent, EveryChallengeLevelHasItsLevelAndProgram) {
  CTestWorkingFolder folder("vellicor_challenge_levels");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("COMMON.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  int32_t casting = 0;
  for (int32_t i = 0; i < kChallengeCount; ++i) {
    const std::string level = challengeEntries()[i].level;
    const std::string stem = level.substr(0, level.rfind('.'));
    EXPECT_TRUE(archiveHolds("world\\" + level)) << level;
    EXPECT_TRUE(archiveHolds("world\\" + stem + ".mirto")) << level;
    if (stem.size() > 8 && stem.compare(stem.size() - 8, 8, "_CASTING") == 0) ++casting;
  }
  EXPECT_EQ(casting, 4) << "the carousel's casting contests";
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace
