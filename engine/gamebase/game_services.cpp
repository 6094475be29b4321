/*
 * Keeps the one active services object behind gameServices(), a second pointer to the default it
 * falls back to, and a small table of package handlers keyed by tag. Until a program installs
 * something, both pointers name the do-nothing object, whose answers are neutral results such as
 * success, zero, null or -1. setGameServices changes the active object, while
 * setDefaultGameServices changes the fallback and carries the active pointer along only if it was
 * on the old fallback. The two seam registrations at file scope test this state at the moment they
 * are asked.
 */
#include "gamebase/game_services.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"

namespace {

// Indexed by the value of EEngineStep, so the entries must stand in the enum's order. A step
// inserted in the enum needs its name at the same position here.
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
// Catches a missing or surplus name, but not two names that changed places.
static_assert(sizeof(kStepNames) / sizeof(kStepNames[0]) == static_cast<size_t>(EEngineStep::Count),
              "one name per engine step");

// The do-nothing services stand in until a program installs its own.
CDoNothingGameServices s_doNothingServices;
IGameServices* s_defaultServices = &s_doNothingServices;
// Never null: both setters replace a null argument, so gameServices() can dereference it without a
// test.
IGameServices* s_services = &s_doNothingServices;

}  // namespace

const char* engineStepName(EEngineStep step) {
  const int32_t index = static_cast<int32_t>(step);
  // The range is tested on the signed index before the table is read; Count itself is already
  // outside and answers "?".
  if (index < 0 || index >= static_cast<int32_t>(EEngineStep::Count)) return "?";
  return kStepNames[index];
}

void CDoNothingGameServices::runStep(EEngineStep) {}
void CDoNothingGameServices::stepPhysics(float, int32_t) {}

// Both outputs are written before success is answered, so a caller that reads them after true
// finds defined values.
bool CDoNothingGameServices::loadSetHeader(const char*, int32_t& initWord, bool& headerFlag, String&) {
  initWord = 0;
  headerFlag = false;
  return true;
}

const char* CDoNothingGameServices::getLoadedSetName() { return ""; }
void CDoNothingGameServices::setupBreakers() {}
bool CDoNothingGameServices::loadPortalSet(const char*, String&, CStrList&) { return true; }
bool CDoNothingGameServices::prepareSetForLevel(String&) { return true; }
void CDoNothingGameServices::checkBreakerFiles(CStrList&) {}
bool CDoNothingGameServices::cacheSetResources() { return true; }
int32_t CDoNothingGameServices::getSetObjectCount(ESetObjectKind) { return 0; }
const char* CDoNothingGameServices::getSetObjectName(ESetObjectKind, int32_t) { return ""; }

// The size is zeroed along with the null record, so a caller that loops over size bytes does
// nothing.
void* CDoNothingGameServices::getSetObjectRecord(ESetObjectKind, int32_t, int32_t& size) {
  size = 0;
  return nullptr;
}

void CDoNothingGameServices::resetRoomDistances() {}
void CDoNothingGameServices::addHeroToRoomDistances(const CVector&) {}
// A very large distance, so every room counts as far away.
float CDoNothingGameServices::getRoomDistance(int32_t) { return 1e30f; }
void CDoNothingGameServices::setRoomDistance(int32_t, float) {}
int32_t CDoNothingGameServices::getViewCount() { return 0; }

// The list pointer is set to null to go with the count of 0.
int32_t CDoNothingGameServices::getViewVisibleRooms(int32_t, const int32_t*& rooms) {
  rooms = nullptr;
  return 0;
}

CVector CDoNothingGameServices::getCameraPosition() { return CVector(0, 0, 0); }
bool CDoNothingGameServices::cacheViewResources() { return true; }
bool CDoNothingGameServices::cacheLightResources() { return true; }
int32_t CDoNothingGameServices::addRenderSurface(int32_t, int32_t, int32_t) { return -1; }
void CDoNothingGameServices::resetTextureStages() {}
bool CDoNothingGameServices::cacheStockTextures() { return true; }
int32_t CDoNothingGameServices::setMaterialVariable(const char*, int32_t) { return -1; }
void CDoNothingGameServices::setMaterialVariableValues(int32_t, const float*, int32_t) {}
float CDoNothingGameServices::getMainViewFieldOfView() { return 0.0f; }
void CDoNothingGameServices::setMainViewFieldOfView(float) {}
void CDoNothingGameServices::setMainViewFieldOfViewOverride(int32_t) {}
void CDoNothingGameServices::setMainViewCinematicCamera(bool) {}
void CDoNothingGameServices::setMainViewCamera(const CVector&, const CEulerAngles&) {}
int32_t CDoNothingGameServices::getRoomCount() { return 0; }
void CDoNothingGameServices::setRoomCinematic(int32_t, bool) {}
void CDoNothingGameServices::setCinematicRooms(bool) {}
int32_t CDoNothingGameServices::findBreakerIndex(const char*) { return -1; }
bool CDoNothingGameServices::resetSkinnedBones(CActorBase*) { return false; }
// Answers -1 here, not 0, unlike the other counts of this class.
int32_t CDoNothingGameServices::getSkinnedBoneCount(CActorBase*) { return -1; }
uint32_t CDoNothingGameServices::getSkinnedBoneId(CActorBase*, int32_t) { return 0; }
void CDoNothingGameServices::setSkinnedBone(CActorBase*, int32_t, const CVector&, const CQuaternion&) {}
int32_t CDoNothingGameServices::startTrackedEffect(const char*, const CVector*, const CMatrix*) { return 0; }
void CDoNothingGameServices::drawDebugCurve(const CCubicCurve&, const CXform&, uint32_t) {}
void CDoNothingGameServices::drawDebugCone(const CVector&, const CEulerAngles&, float, uint32_t) {}
void CDoNothingGameServices::reportMemory(EMemoryCategory, COutStream*, bool) {}
PackageLoadHandler CDoNothingGameServices::getPackageHandler(const char*) { return nullptr; }

namespace {
struct SGamePackageHandler {
  // Four significant characters and a terminator.
  char tag[5];
  PackageLoadHandler handler;
};
// Zero-initialised, so each slot starts with a null handler, which is what marks it free.
SGamePackageHandler s_gamePackageHandlers[4] = {};
}  // namespace

// Only the first four characters of the tag count. A known tag has its handler replaced in place,
// and a null handler clears it: the slot keeps its tag but becomes free for another one.
void setGamePackageHandler(const char* tag, PackageLoadHandler handler) {
  SGamePackageHandler* freeSlot = nullptr;
  for (SGamePackageHandler& slot : s_gamePackageHandlers) {
    if (std::strncmp(slot.tag, tag, 4) == 0) {
      slot.handler = handler;
      return;
    }
    // Only remembered here, because a later slot may still hold the tag. With slot 0 cleared and
    // the tag in slot 1, taking slot 0 at once would store the tag twice.
    if (slot.handler == nullptr && freeSlot == nullptr) freeSlot = &slot;
  }
  // Clearing an unknown tag must not use up a slot, nor be fatal when the table is full.
  if (handler == nullptr) return;
  // Reached when four other tags have live handlers and a fifth is added.
  if (freeSlot == nullptr) FATAL_ERROR("setGamePackageHandler - too many game package handlers");
  std::strncpy(freeSlot->tag, tag, 4);
  // strncpy writes no terminator when the tag has four or more characters.
  freeSlot->tag[4] = '\0';
  freeSlot->handler = handler;
}

PackageLoadHandler getGamePackageHandler(const char* tag) {
  for (const SGamePackageHandler& slot : s_gamePackageHandlers)
    if (slot.handler != nullptr && std::strncmp(slot.tag, tag, 4) == 0) return slot.handler;
  return nullptr;
}

IGameServices& gameServices() { return *s_services; }

// Compares with the do-nothing object rather than s_defaultServices, so a default set by the
// program also counts as installed.
const CSeamRegistration kGameServicesSeam("the game's services", [] { return s_services != &s_doNothingServices; });
const CSeamRegistration kCharacterInfoChunksSeam("the character infos' package chunks",
                                                 [] { return getGamePackageHandler("_cib") != nullptr; });

// The object is not copied or owned; it must outlive its installation. Null goes back to the
// current default.
void setGameServices(IGameServices* services) { s_services = services != nullptr ? services : s_defaultServices; }

void setDefaultGameServices(IGameServices* services) {
  IGameServices* fallback = services != nullptr ? services : &s_doNothingServices;
  // Must run before s_defaultServices changes, since it compares with the old default. With
  // default A active, setting C makes C active; with B installed over A, B stays active and C is
  // used after setGameServices(nullptr).
  if (s_services == s_defaultServices) s_services = fallback;
  s_defaultServices = fallback;
}
