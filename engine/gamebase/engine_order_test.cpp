/*
 * Pins the order in which the game base runs its engine steps at start-up, type registration,
 * release and shutdown. The services used by the tests record each step's name in services.calls,
 * and every list is compared whole, so a step added, dropped or moved fails here. The record is
 * cleared between phases so that each phase is judged alone.
 */
#include "game_test_support.h"

#include "base/io/package.h"
#include "script/script_vm.h"

namespace {

using EngineOrder = CGameBaseTest;

}  // namespace

TEST_F(EngineOrder, StartUpAndShutdownRunInTheirOrder) {
  game->initEngine();
  EXPECT_EQ(services.calls, (std::vector<std::string>{"InstallSubstituteTextureMaker", "ResetAsyncIoState",
                                                      "InitStringHeap", "InitTimer", "InitFileHandleCache",
                                                      "InitAsyncIO", "Mini3DInit", "InitInput"}));
  services.calls.clear();
  game->shutdownEngine();
  // From input back to the timer this is start-up reversed; the last two steps have no such
  // mirror.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"ShutdownInput", "Mini3DShutdown", "ShutdownAsyncIO",
                                                      "CloseFileHandleCache", "ShutdownTimer", "ClearAsyncIoWord",
                                                      "FreePackageHandlers"}));
}

TEST_F(EngineOrder, RegistrationAndReleaseRunInTheirOrder) {
  services.forward = false;
  game->registerMirtoTypes();
  // The two navigation resets after PhysicsInit come from resetNavigation, which
  // registerMirtoTypes calls between its own steps.
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"InitVM", "SkeletonAndModelSwitches", "InitChunkPool", "VariableTablesStart",
                                      "PhysicsInit", "ObstacleAvoidanceReset", "NavMeshReset", "SweepAndPruneBuffer",
                                      "JobQueueInit", "InstallDeviceCallbacks", "AllocPacketMemory"}));
  // These globals are declared straight in the script machine and leave no entry in the record, so
  // they are looked up instead.
  EXPECT_NE(MirtoVirtualMachine::findExport("int subtitleMode"), nullptr);
  EXPECT_NE(MirtoVirtualMachine::findExport("@CNavMesh gNavMesh"), nullptr);
  services.calls.clear();
  game->releaseEngine();
  // What unloadLevel contributes, ahead of the first step that unloadAll runs itself.
  const std::vector<std::string> unload = {"ObstacleAvoidanceReset", "NavMeshReset", "ReleaseSoftBodyCache",
                                           "DeletePhysicsDefinitions", "ReleaseChunkPhysics", "ResetSweepAndPrune",
                                           "CheckPhysicsWorldsEmpty", "UpdateChunkLists",
                                           "EmptyStreamingCinematCache", "FlushSoundCaches"};
  std::vector<std::string> expected = unload;
  // Three names come up a second time because flushCaches runs them again after the level's
  // unload. From FreePacketHeap on, the steps are releaseEngine's own.
  for (const char* step : {"UnloadPortalSet", "NavMeshUnload", "ReleaseGameObjects", "DeletePhysicsDefinitions",
                           "ResetDrawingTextures", "UncacheEffects", "PurgeModels", "EmptyStreamingCinematCache",
                           "PurgeMaterials", "FlushSoundCaches", "ClearScriptDebugShapes", "FreeDeviceTextures",
                           "FreePacketHeap", "JobQueueShutdown", "PhysicsShutdown", "VariableTablesEnd",
                           "ReleaseChunkPool", "ModelAndSkeletonShutdown", "UnloadAllPrograms",
                           "ReportLeftoverMaterials", "AsyncLoadManagerEnd"})
    expected.push_back(step);
  EXPECT_EQ(services.calls, expected);
  // Freeing the package handlers is a step of shutdownEngine, which this test does not call, so it
  // is done by hand.
  freePackageHandlers();
}

TEST_F(EngineOrder, LoadMissionIsFatal) {
  FastString error;
  // The fatal error ends the process, so the call runs in a death test's child process and the
  // suite goes on.
  EXPECT_EXIT(game->loadMission("m", error), ::testing::ExitedWithCode(1),
              "CGameBase::loadMission - missions not yet supported");
}
