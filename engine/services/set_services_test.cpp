#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/core/str_list.h"
#include "base/core/threads.h"
#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "render/mini3d_state.h"
#include "scene/render_context.h"
#include "services/engine_services.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"

namespace {

// A dry two-room set written as "sets/<name>.bst" in the working folder.
void writeTwoRoomSet(const std::string& name) {
  std::filesystem::create_directories("sets");
  SSetDescription set = makeLakeSet(2, 1, 40.0f, 2, 0.0f);
  set.hasWater = false;
  const std::vector<uint8_t> bytes = writeSetBytes(set);
  FILE* file = fopen(("sets/" + name + ".bst").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  fclose(file);
  invalidateDiskPathCache();
}

// The engine services read the level's set into the one portal set and
// empty it at the unload step; a missing set fails with the set's text.
TEST(SetServices, LoadAndUnloadTheLevelsSet) {
  CTestWorkingFolder folder("set_services");
  ASSERT_TRUE(folder.ok());
  ASSERT_NO_FATAL_FAILURE(writeTwoRoomSet("pond"));

  CEngineOnlyServices services;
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

// The main thread frees and loads the set while the loading-screen thread
// draws: a pass begun on the main thread reads the camera's outdoor room, a
// pass begun on another thread reads no set (an indoor pass), never rooms
// that the main thread may be freeing.
TEST(SetServices, OnlyTheMainThreadsPassesReadTheSet) {
  CTestWorkingFolder folder("set_services_threads");
  ASSERT_TRUE(folder.ok());
  ASSERT_NO_FATAL_FAILURE(writeTwoRoomSet("lake"));

  CEngineOnlyServices services;
  services.runStep(EEngineStep::PhysicsInit);  // installs the set's answers to the passes
  CStrList warnings;
  String error;
  ASSERT_TRUE(services.loadPortalSet("lake", error, warnings)) << error.c_str();
  gPortalSet->cameraRoom = 0;
  ASSERT_NE(gPortalSet->getRoom(0)->outdoor, 0);
  const uint32_t mainThread = g_mini3d.mainThreadId;
  g_mini3d.mainThreadId = getCurrentThreadId();

  SRenderPassFlags onMain{};
  onMain.setDefaults();
  SRenderPassFlags onOther{};
  std::thread([&onOther] { onOther.setDefaults(); }).join();
  EXPECT_EQ(onMain.passType, 4u);
  EXPECT_EQ(onOther.passType, 1u);

  g_mini3d.mainThreadId = mainThread;
  services.runStep(EEngineStep::UnloadPortalSet);
}

// The engine services answer the room distances from the heroes out of the
// loaded set: without them no level actor is ever near enough to be active.
TEST(SetServices, RoomDistancesFromTheHeroes) {
  CTestWorkingFolder folder("set_services_rooms");
  ASSERT_TRUE(folder.ok());
  std::filesystem::create_directories("sets");
  SSetDescription set = makeLakeSet(3, 1, 40.0f, 2, 0.0f);
  set.hasWater = false;
  const std::vector<uint8_t> bytes = writeSetBytes(set);
  FILE* file = fopen("sets/strip.bst", "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  fclose(file);
  invalidateDiskPathCache();

  CEngineOnlyServices services;
  CStrList warnings;
  String error;
  ASSERT_TRUE(services.loadPortalSet("strip", error, warnings)) << error.c_str();
  ASSERT_EQ(gPortalSet->roomCount, 3);
  services.resetRoomDistances();
  for (int32_t room = 0; room < 3; ++room) EXPECT_EQ(services.getRoomDistance(room), kRoomDistanceReset);
  // A hero 10 feet into the first room and 20 along it: the rooms beside
  // are entered at their near walls, 30 and 70 feet away.
  services.addHeroToRoomDistances(CVector(10.0f, 0.0f, 20.0f));
  EXPECT_FLOAT_EQ(services.getRoomDistance(0), 0.0f);
  EXPECT_FLOAT_EQ(services.getRoomDistance(1), 30.0f);
  EXPECT_FLOAT_EQ(services.getRoomDistance(2), 70.0f);
  // A second hero in the last room brings it and its neighbour closer.
  services.addHeroToRoomDistances(CVector(110.0f, 0.0f, 20.0f));
  EXPECT_FLOAT_EQ(services.getRoomDistance(2), 0.0f);
  EXPECT_FLOAT_EQ(services.getRoomDistance(1), 30.0f);
  services.setRoomDistance(1, 5.0f);
  EXPECT_FLOAT_EQ(services.getRoomDistance(1), 5.0f);
  services.setRoomDistance(7, 5.0f);  // no such room: ignored
  EXPECT_EQ(services.getRoomDistance(7), 1e30f);
  EXPECT_EQ(services.getRoomDistance(-1), 1e30f);
  services.runStep(EEngineStep::UnloadPortalSet);
}

}  // namespace
