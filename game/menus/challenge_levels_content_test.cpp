// Every level the challenge select can start is in the content builder's
// archives: its level file and its script program, so choosing any entry of
// the carousel loads a level instead of failing to get ready. Each entry's
// lake goes by the name the levels list gives it, the one the lake select
// shows.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/levels_list.h"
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

TEST(ChallengeLevelsContent, EveryChallengeLakeGoesByItsNameInTheLevelsList) {
  CTestWorkingFolder folder("vellicor_challenge_lake_names");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("COMMON.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  loadLevelsList();
  for (int32_t i = 0; i < kChallengeCount; ++i) {
    const std::string title = challengeEntries()[i].title;
    const std::string lake = title.substr(title.find('\n') + 1);
    // The entry's level is its lake's level file with the challenge's word.
    const std::string level = challengeEntries()[i].level;
    const std::string key = level.substr(0, level.rfind('_'));
    bool named = false;
    for (int32_t l = 0; l < gLevelCount; ++l) {
      if (key == gLevels[l].key) {
        named = true;
        EXPECT_EQ(lake, gLevels[l].name) << level;
      }
    }
    EXPECT_TRUE(named) << level << " names a lake of the levels list";
  }
  clearLevelsList();
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace
