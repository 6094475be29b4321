#include "gamebase/game_services.h"

#include <cstring>

#include "base/core/fatal_error.h"

namespace {

constexpr const char* kStepNames[] = {
    "InstallSubstituteTextureMaker",
    "ResetAsyncIoState",
    "InitStringHeap",
    "InitTimer",
    "InitFileHandleCache",
    "InitAsyncIO",
    "Mini3DInit",
    "InitInput",
    "ShutdownInput",
    "Mini3DShutdown",
    "ShutdownAsyncIO",
    "CloseFileHandleCache",
    "ShutdownTimer",
    "ClearAsyncIoWord",
    "FreePackageHandlers",
    "InitVM",
    "SkeletonAndModelSwitches",
    "InitChunkPool",
    "JobQueueInit",
    "JobQueueShutdown",
    "ReleaseChunkPool",
    "UnloadAllPrograms",
    "VariableTablesStart",
    "PhysicsInit",
    "SweepAndPruneBuffer",
    "InstallDeviceCallbacks",
    "AllocPacketMemory",
    "FreePacketHeap",
    "PhysicsShutdown",
    "VariableTablesEnd",
    "ModelAndSkeletonShutdown",
    "ReportLeftoverMaterials",
    "AsyncLoadManagerEnd",
    "ObstacleAvoidanceReset",
    "NavMeshReset",
    "NavMeshUnload",
    "UnloadPortalSet",
    "ReleaseGameObjects",
    "DeletePhysicsDefinitions",
    "ResetDrawingTextures",
    "UncacheEffects",
    "PurgeModels",
    "EmptyStreamingCinematCache",
    "PurgeMaterials",
    "ClearScriptDebugShapes",
    "FreeDeviceTextures",
    "ReleaseSoftBodyCache",
    "ReleaseChunkPhysics",
    "ResetSweepAndPrune",
    "CheckPhysicsWorldsEmpty",
    "UpdateChunkLists",
    "FlushSoundCaches",
    "CheckSetInitData",
    "MarkSetLoading",
    "ClearSetLoading",
    "KillParticleEffects",
    "PurgeSkinnedModels",
    "WaitForPhysicsJobs",
    "StopStreamingCinemats",
    "PhysicsFrameUpdate",
    "PhysicsBeginFrameJobs",
};
static_assert(sizeof(kStepNames) / sizeof(kStepNames[0]) == static_cast<size_t>(EEngineStep::Count),
              "one name per engine step");

// The do-nothing services stand in until a program installs its own.
IGameServices s_doNothingServices;
IGameServices* s_defaultServices = &s_doNothingServices;
IGameServices* s_services = &s_doNothingServices;

}  // namespace

const char* engineStepName(EEngineStep step) {
  const int32_t index = static_cast<int32_t>(step);
  if (index < 0 || index >= static_cast<int32_t>(EEngineStep::Count)) return "?";
  return kStepNames[index];
}

bool IGameServices::loadSetHeader(const char* setName, int32_t& initWord, bool& headerFlag, String& error) {
  initWord = 0;
  headerFlag = false;
  return true;
}

bool IGameServices::loadPortalSet(const char* setName, String& error, CStrList& warnings) { return true; }

bool IGameServices::prepareSetForLevel(String& error) { return true; }

void* IGameServices::getSetObjectRecord(ESetObjectKind kind, int32_t index, int32_t& size) {
  size = 0;
  return nullptr;
}

int32_t IGameServices::getViewVisibleRooms(int32_t view, const int32_t*& rooms) {
  rooms = nullptr;
  return 0;
}
namespace {
struct SGamePackageHandler {
  char tag[5];
  PackageLoadHandler handler;
};
SGamePackageHandler s_gamePackageHandlers[4] = {};
}  // namespace

void setGamePackageHandler(const char* tag, PackageLoadHandler handler) {
  SGamePackageHandler* freeSlot = nullptr;
  for (SGamePackageHandler& slot : s_gamePackageHandlers) {
    if (std::strncmp(slot.tag, tag, 4) == 0) {
      slot.handler = handler;
      return;
    }
    if (slot.handler == nullptr && freeSlot == nullptr) freeSlot = &slot;
  }
  if (handler == nullptr) return;
  if (freeSlot == nullptr) FATAL_ERROR("setGamePackageHandler - too many game package handlers");
  std::strncpy(freeSlot->tag, tag, 4);
  freeSlot->tag[4] = '\0';
  freeSlot->handler = handler;
}

PackageLoadHandler getGamePackageHandler(const char* tag) {
  for (const SGamePackageHandler& slot : s_gamePackageHandlers)
    if (slot.handler != nullptr && std::strncmp(slot.tag, tag, 4) == 0) return slot.handler;
  return nullptr;
}

IGameServices& gameServices() { return *s_services; }

void setGameServices(IGameServices* services) { s_services = services != nullptr ? services : s_defaultServices; }

void setDefaultGameServices(IGameServices* services) {
  IGameServices* fallback = services != nullptr ? services : &s_doNothingServices;
  if (s_services == s_defaultServices) s_services = fallback;
  s_defaultServices = fallback;
}
