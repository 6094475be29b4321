#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "gamebase/game_services.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"

namespace {

// The engine services read the level's set into the one portal set and
// empty it at the unload step; a missing set fails with the set's text.
TEST(SetServices, LoadAndUnloadTheLevelsSet) {
  CTestWorkingFolder folder("set_services");
  ASSERT_TRUE(folder.ok());
  std::filesystem::create_directories("sets");
  SSetDescription set = makeLakeSet(2, 1, 40.0f, 2, 0.0f);
  set.hasWater = false;
  const std::vector<uint8_t> bytes = writeSetBytes(set);
  FILE* file = fopen("sets/pond.bst", "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  fclose(file);
  invalidateDiskPathCache();

  CEngineServices services;
  CStrList warnings;
  String error;
  ASSERT_TRUE(services.loadPortalSet("pond", error, warnings)) << error.c_str();
  EXPECT_STREQ(services.getLoadedSetName(), "pond");
  EXPECT_EQ(gPortalSet->roomCount, 2);
  services.runStep(EEngineStep::UnloadPortalSet);
  EXPECT_EQ(gPortalSet->roomCount, 0);
  EXPECT_STREQ(services.getLoadedSetName(), "");

  EXPECT_FALSE(services.loadPortalSet("missing", error, warnings));
  EXPECT_NE(strstr(error.c_str(), "Error loading set missing"), nullptr) << error.c_str();
}

}  // namespace
