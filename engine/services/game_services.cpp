#include "services/engine_services.h"

#include "gamebase/streaming_cinemat.h"

#include "ai/nav_mesh.h"
#include "ai/obstacle_avoidance.h"
#include "anim/anim_cache.h"
#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/threads.h"
#include "base/io/async_load.h"
#include "base/io/file_stream.h"
#include "base/io/package.h"
#include "base/jobs/chunk_list.h"
#include "base/jobs/job_queue.h"
#include "collision/collision_query.h"
#include "effects/collision_modules.h"
#include "effects/effects_manager.h"
#include "gamebase/game_base.h"
#include "gamebase/game_actor.h"
#include "physics/actor_physics.h"
#include "physics/physics_manager.h"
#include "softbody/cloth_sim.h"
#include "physics/physics_level_hooks.h"
#include "softbody/soft_body_sim.h"
#include "render/foliage_hooks.h"
#include "scene/render_context.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_objects.h"
#include "physobj/flying_chunks.h"
#include "physobj/physics_object_def.h"
#include "physobj/physics_part_display_list.h"
#include "platform/controllers.h"
#include "platform/timer.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_packet.h"
#include "render/texture_cache.h"
#include "scene/display_list_adapters.h"
#include "scene/model.h"
#include "scene/model_cache.h"
#include "skinned/deformable_model_cache.h"
#include "skinned/deformable_model_instance.h"
#include "anim/skeleton.h"
#include "base/core/string_utils.h"
#include "physobj/model_physics.h"
#include "scene/model_sky_resources.h"
#include "script/script_vm.h"
#include "sound/sound_engine.h"
#include "world/light_info.h"

#include <cstring>
#include "base/math/cubic_curve.h"
#include "base/math/matrix.h"
#include "base/math/xform.h"
#include "tools/debug_draw.h"
#include "tools/editor_tools.h"
#include "tools/var_table.h"

namespace {



// The frame step the physics jobs of a frame step by. The main thread goes on
// while they run and measures the next frame (g_frameStep) before it waits
// for them, so the jobs take the step the frame was queued with, whichever
// moment each half-step reads it; between frames it is the game's own step.
float s_queuedFrameStep = 0.0f;
bool s_physicsJobsQueued = false;

float physicsFrameStep() { return s_physicsJobsQueued ? s_queuedFrameStep : g_frameStep; }

// True on the main thread, which loads, frees and reads the portal set (and
// on any thread before the renderer has named its main thread).
bool onTheSetsThread() { return g_mini3d.mainThreadId == 0 || getCurrentThreadId() == g_mini3d.mainThreadId; }

}  // namespace



void CEngineServices::resetRoomDistances() { gPortalSet->resetRoomDistances(); }

void CEngineServices::addHeroToRoomDistances(const CVector& heroPosition) {
  gPortalSet->computeRoomDistances(heroPosition);
}

float CEngineServices::getRoomDistance(int32_t room) {
  const CRoom* r = gPortalSet->getRoom(room);
  return r != nullptr ? r->distance : 1e30f;
}

void CEngineServices::setRoomDistance(int32_t room, float distance) {
  if (CRoom* r = gPortalSet->getRoom(room)) r->distance = distance;
}

int32_t CEngineOnlyServices::getViewCount() { return 1; }

int32_t CEngineOnlyServices::getViewVisibleRooms(int32_t view, const int32_t*& rooms) {
  rooms = gPortalSet->visibleRooms;
  return view == 0 ? gPortalSet->visibleRoomCount : 0;
}

CVector CEngineOnlyServices::getCameraPosition() {
  float camera[3];
  CMini3D::getCameraPosition(camera);
  return CVector(camera[0], camera[1], camera[2]);
}

bool CEngineOnlyServices::cacheViewResources() { return true; }
float CEngineOnlyServices::getMainViewFieldOfView() { return 0.0f; }
void CEngineOnlyServices::setMainViewFieldOfView(float) {}
void CEngineOnlyServices::setMainViewFieldOfViewOverride(int32_t) {}
void CEngineOnlyServices::setMainViewCinematicCamera(bool) {}
void CEngineOnlyServices::setMainViewCamera(const CVector&, const CEulerAngles&) {}

void CEngineServices::drawDebugCurve(const CCubicCurve& curve, const CXform& frame, uint32_t colour) {
  CMini3D::pushMatrix(&frame.m[0][0]);
  CMini3D::setColorARGB(colour);
  ::drawDebugCurve(curve, 0.5f);
  CMini3D::popMatrix();
}

void CEngineServices::drawDebugCone(const CVector& position, const CEulerAngles& orient, float radius,
                                    uint32_t colour) {
  CMatrix rotation;
  rotation.setEulerAngles(orient);
  const CVector forward = rotation.getColumn(2);
  const CVector from(position.x - forward.x * radius, position.y - forward.y * radius, position.z - forward.z * radius);
  const CVector to(position.x + forward.x * radius, position.y + forward.y * radius, position.z + forward.z * radius);
  CMini3D::setColorARGB(colour);
  ::drawDebugCone(from, to, radius * 0.5f, 0.0f, true, false, 8, true);
}

void CEngineServices::runStep(EEngineStep step) {
  switch (step) {
    case EEngineStep::UnloadPortalSet:
      gPortalSet->unload();
      break;
    case EEngineStep::InitStringHeap:
      initStringHeap();
      break;
    case EEngineStep::InitTimer:
      initTimer();
      break;
    case EEngineStep::InitFileHandleCache:
      initFileHandleCache();
      break;
    case EEngineStep::InitAsyncIO:
      initAsyncIO();
      break;
    case EEngineStep::InitInput:
      initInput();
      break;
    case EEngineStep::ShutdownInput:
      shutdownInput();
      break;
    case EEngineStep::ShutdownAsyncIO:
      shutdownAsyncIO();
      break;
    case EEngineStep::CloseFileHandleCache:
      shutdownFileHandleCache();
      break;
    case EEngineStep::ShutdownTimer:
      shutdownTimer();
      break;
    case EEngineStep::FreePackageHandlers:
      freePackageHandlers();
      break;
    case EEngineStep::InitVM:
      MirtoVirtualMachine::initVM();
      // The effects come up before the script types and declare their
      // script functions with them.
      CPyrolumeManager::init();
      Pyrolume::registerScriptFunctions();
      setEffectsLevelCollider([](CCollisionInfo& query) { return gPortalSet->collide(query); });
      break;
    case EEngineStep::VariableTablesStart:
      // A start's table holds what this start registers: a start without the
      // end of the one before (a game whose start failed half-way, a second
      // game in the process) must not list the earlier start's variables.
      gVarTable.clearAll();
      CVarTable::registerMirtoTypes();
      break;
    case EEngineStep::VariableTablesEnd:
      gVarTable.clearAll();
      break;
    case EEngineStep::ClearScriptDebugShapes:
      CEditorTools::clearQueuedShapes();
      break;
    case EEngineStep::UncacheEffects:
      Pyrolume::uncacheAllEffects();
      break;
    case EEngineStep::KillParticleEffects:
      Pyrolume::killAllEffects();
      break;
    case EEngineStep::ObstacleAvoidanceReset:
      obstacleAvoidance().reset();
      break;
    case EEngineStep::NavMeshReset:
      navMesh().reset();
      break;
    case EEngineStep::NavMeshUnload:
      navMesh().clear();
      break;
    case EEngineStep::EmptyStreamingCinematCache:
      flushStreamingCinematCache();
      break;
    case EEngineStep::StopStreamingCinemats:
      stopStreamingCinemats();
      break;
    case EEngineStep::InitChunkPool:
      CChunkList::initChunkPool();
      break;
    case EEngineStep::JobQueueInit:
      CJobQueue::init();
      break;
    case EEngineStep::JobQueueShutdown:
      CJobQueue::shutdown();
      break;
    case EEngineStep::ReleaseChunkPool:
      CChunkList::shutdownChunkPool();
      break;
    case EEngineStep::ReleaseChunkPhysics:
      CFlyingChunks::releaseAllChunks();
      break;
    case EEngineStep::UpdateChunkLists:
      // No debris outlives its level: every piece goes back to the pool.
      CChunkList::clearAll();
      break;
    case EEngineStep::UnloadAllPrograms:
      MirtoVirtualMachine::unloadAll();
      break;
    case EEngineStep::FlushSoundCaches:
      flushSoundCaches();
      break;
    case EEngineStep::InstallSubstituteTextureMaker:
      setTextureRecoveryHook(makeMissingTexture);
      break;
    case EEngineStep::ResetDrawingTextures:
      CMini3D::initTextures();
      break;
    case EEngineStep::FreeDeviceTextures:
      CMini3D::freeAllTextureEntries();
      break;
    case EEngineStep::PurgeMaterials:
      CMaterialCache::purge(0);
      break;
    case EEngineStep::ReportLeftoverMaterials:
      CMaterialCache::reportLeftovers();
      break;
    case EEngineStep::PhysicsInit:
      // Tests may register the engine's types more than once in a process.
      if (!CPhysics::instance().world) CPhysics::instance().init();
      CPhysics::instance().setFrameTimeSource(physicsFrameStep);
      setPhysicsActorCast([](CActor* actor) -> CActorBase* { return actor; });
      // From here on the set answers the actor layer, the obstacle avoider
      // and the water queries, and makes the physics level collision when a
      // level starts. Installing twice changes nothing.
      installPortalSetHooks();
      installPhysicsLevelHooks();
      {
        // The set is the main thread's: it frees and reads the next level's
        // set while the loading-screen thread draws its scene, so that
        // thread's passes see no set instead of rooms being freed.
        SRenderPortalSetSource source;
        source.cameraInOutdoorRoom = [] {
          if (!onTheSetsThread()) return false;
          const CRoom* room = gPortalSet->roomCount > 0 ? gPortalSet->getRoom(gPortalSet->cameraRoom) : nullptr;
          return room != nullptr && room->outdoor != 0;
        };
        source.moonLightFlag = [] {
          return onTheSetsThread() && gPortalSet->roomCount > 0 && gPortalSet->moonLightFlag != 0;
        };
        setRenderPortalSetSource(source);
      }
      break;
    case EEngineStep::SweepAndPruneBuffer:
      initSweepMemory();
      break;
    case EEngineStep::PhysicsShutdown:
      CPhysics::instance().shutdown();
      // Everything the start installed goes with the physics: a later game in
      // the same process, or one without a set, must not find actors linked
      // into the last game's set or a frame time read from its clock.
      CPhysics::instance().setFrameTimeSource(nullptr);
      setPhysicsActorCast(nullptr);
      removePortalSetHooks();
      removePhysicsLevelHooks();
      setRenderPortalSetSource(SRenderPortalSetSource{});
      break;
    case EEngineStep::WaitForPhysicsJobs:
      CPhysics::instance().waitForJobs();
      s_physicsJobsQueued = false;
      break;
    case EEngineStep::PhysicsFrameUpdate:
      CPhysics::instance().frameUpdate();
      s_physicsJobsQueued = false;
      break;
    case EEngineStep::PhysicsBeginFrameJobs:
      // Set before the jobs are queued: the queue hands them over to the
      // workers after these writes.
      s_queuedFrameStep = g_frameStep;
      s_physicsJobsQueued = true;
      CPhysics::instance().beginFrameJobs();
      break;
    case EEngineStep::ResetSweepAndPrune:
      g_sweepObjects->reset();
      break;
    case EEngineStep::ReleaseSoftBodyCache:
      releaseSoftBodyCache();
      // The bone-spring file cache holds one name; a later level with
      // characters of another kind must be able to load theirs.
      releaseJugCache();
      break;
    case EEngineStep::CheckPhysicsWorldsEmpty:
      CPhysics::instance().makeSureWorldsAreEmpty();
      break;
    case EEngineStep::SkeletonAndModelSwitches:
      activateAnimCaches();
      CDeformableModelCache::setActive(true);
      CModelCache::enable();
      installModelPhysicsSource();
      // Chunk lists record model parts; the model draws them.
      setChunkPartDrawer(CModel::drawChunkPart);
      // Physics objects draw their model parts through the scene's list.
      installPhysicsPartDrawing();
      installModelSkyResources();
      break;
    case EEngineStep::ModelAndSkeletonShutdown:
      // Effects go first: their modules may hold models.
      setEffectsLevelCollider(nullptr);
      CPyrolumeManager::shutdown();
      // Unreferenced skinned models still hold their skeletons: they go
      // before the skeleton and animation checks, held ones fail after.
      CDeformableModelCache::purgeUnreferenced();
      shutdownAnimCaches();
      CDeformableModelCache::shutdownCheck();
      setChunkPartDrawer(nullptr);
      uninstallPhysicsPartDrawing();
      CModelCache::shutdown();
      break;
    case EEngineStep::PurgeModels:
      // The skinned models go first, then the skeletons they released, then
      // the animation files the skeletons released.
      CDeformableModelCache::purgeUnreferenced();
      purgeAnimCaches();
      CModelCache::flushUnused();
      break;
    case EEngineStep::PurgeSkinnedModels:
      CDeformableModelCache::purgeUnreferenced();
      break;
    case EEngineStep::DeletePhysicsDefinitions:
      CPhysicsObjectDefSet::clearCache();
      break;
    case EEngineStep::InstallDeviceCallbacks:
      // Every owner of device objects, released before the textures go and
      // made again once the device is back.
      CMini3D::setDeviceLostCallback([] {
        if (gPortalSet != nullptr) gPortalSet->releaseRoomEntries();
        CModelCache::releaseDeviceBuffers();
        CDeformableModelCache::releaseDeviceBuffers();
        if (g_foliageHooks.releaseForDeviceReset != nullptr) g_foliageHooks.releaseForDeviceReset();
        CRenderPacket::freePacketHeap();
      });
      CMini3D::setDeviceRestoredCallback([] {
        CRenderPacket::allocPacketMemory();
        CDeformableModelCache::createDeviceBuffers();
        CModelCache::restoreDeviceBuffers();
        if (gPortalSet != nullptr) gPortalSet->cacheRoomEntries();
        if (g_foliageHooks.restoreAfterDeviceReset != nullptr) g_foliageHooks.restoreAfterDeviceReset();
        reloadTexturesAfterDeviceReset();
      });
      break;
    case EEngineStep::AsyncLoadManagerEnd:
      g_asyncLoadManager.reset();
      break;
    case EEngineStep::ResetAsyncIoState:
    case EEngineStep::ClearAsyncIoWord:
      // initAsyncIO starts from free slots and shutdownAsyncIO leaves them
      // so: the service keeps no state between the two.
      break;
    case EEngineStep::Mini3DInit:
    case EEngineStep::Mini3DShutdown:
    case EEngineStep::AllocPacketMemory:
    case EEngineStep::FreePacketHeap:
      // The drawing layer and its packet heap live as long as the main
      // window: the program's start-up brings them up with the window and
      // takes them down with the device, not with the engine's services.
      break;
    case EEngineStep::ReleaseGameObjects:
      // The game's own objects are released by the game's shutdown.
      break;
    case EEngineStep::CheckSetInitData:
      // Every initialisation word is accepted.
      break;
    case EEngineStep::MarkSetLoading:
    case EEngineStep::ClearSetLoading:
      // The set is loaded and read on the main thread only: the loading
      // screen's thread sees no set while it loads (onTheSetsThread).
      break;
    case EEngineStep::Count:
      break;
  }
}

bool CEngineServices::cacheStockTextures() {
  // Programs without a texture table (tools, tests of other areas) draw nothing.
  if (getTextureCacheSize() > 0) CMini3D::cacheStockTextures();
  return true;
}

bool CEngineServices::cacheLightResources() {
  if (getTextureCacheSize() <= 0) return true;
  CStrList warnings;
  return CBasicLightInfo::cacheDefaultTextures(&warnings);
}


void CEngineServices::stepPhysics(float seconds, int32_t subSteps) { CPhysics::instance().step(seconds, subSteps); }

PackageLoadHandler CEngineServices::getPackageHandler(const char* tag) {
  if (std::strcmp(tag, "1tex") == 0) return texturePackageHandler;
  if (std::strcmp(tag, "_pyx") == 0) return Pyrolume::loadPackageEffect;
  if (std::strcmp(tag, "_mat") == 0) return handleMaterialPackageChunk;
  if (std::strcmp(tag, "_smf") == 0 || std::strcmp(tag, "ssmf") == 0) return CModelCache::handlePackageChunk;
  if (std::strcmp(tag, "_dfm") == 0 || std::strcmp(tag, "sdfm") == 0) {
    return CDeformableModelCache::handlePackageChunk;
  }
  return getAnimPackageHandler(tag);
}

void CEngineServices::reportMemory(EMemoryCategory category, COutStream* stream, bool detailed) {
  if (category == EMemoryCategory::Skeletal) {
    CDeformableModelCache::report(stream, detailed);
    reportSkeletalMemory(stream, detailed);
  }
  if (category == EMemoryCategory::Models) CModelCache::reportMemory(stream, detailed);
  if (category == EMemoryCategory::Effects) Pyrolume::printMemoryReport(stream, detailed);
}

int32_t CEngineServices::startTrackedEffect(const char* effectName, const CVector* position, const CMatrix* rotation) {
  const HEffectInstance handle = Pyrolume::startEffect(effectName, 0);
  Pyrolume::attachEffectToTransform(handle, position, rotation);
  return static_cast<int32_t>(handle);
}


bool CEngineServices::loadPortalSet(const char* setName, String& error, CStrList& warnings) {
  return gPortalSet->loadSet(setName, error);
}

bool CEngineServices::prepareSetForLevel(String& error) { return gPortalSet->prepareForLevel(error); }

bool CEngineServices::cacheSetResources() {
  // Programs without a texture table draw nothing and cache nothing.
  if (getTextureCacheSize() <= 0) return true;
  CStrList missing;
  String error;
  return gPortalSet->cacheResources(missing, error);
}

const char* CEngineServices::getLoadedSetName() { return gPortalSet->name; }

void CEngineServices::setupBreakers() { gPortalSet->setupBreakers(); }

void CEngineServices::checkBreakerFiles(CStrList& warnings) { gPortalSet->resolveBreakerEvents(warnings); }

bool CEngineServices::loadSetHeader(const char* setName, int32_t& initWord, bool& headerFlag, String& error) {
  return gPortalSet->readSetHeader(setName, initWord, headerFlag, error);
}

int32_t CEngineServices::getSetObjectCount(ESetObjectKind) { return 0; }
const char* CEngineServices::getSetObjectName(ESetObjectKind, int32_t) { return ""; }

void* CEngineServices::getSetObjectRecord(ESetObjectKind, int32_t, int32_t& size) {
  size = 0;
  return nullptr;
}

int32_t CEngineServices::addRenderSurface(int32_t, int32_t, int32_t) { return -1; }

void CEngineServices::resetTextureStages() { CMini3D::resetTextureStages(); }

int32_t CEngineServices::setMaterialVariable(const char* name, int32_t size) {
  SMaterialVariable request = {};
  request.count = static_cast<uint32_t>(size);
  request.cachedIndex = -1;
  formatIntoTruncated(request.name, sizeof request.name, "%s", name);
  CMini3D::setMaterialVariable(&request);
  return request.cachedIndex;
}

void CEngineServices::setMaterialVariableValues(int32_t index, const float* values, int32_t count) {
  if (index < 0 || index >= g_mini3d.materialVariableCount) return;
  SMaterialVariable request = {};
  request.cachedIndex = index;
  formatIntoTruncated(request.name, sizeof request.name, "%s", g_mini3d.materialVariables[index].name);
  request.count = static_cast<uint32_t>(count);
  CMini3D::setMaterialVariableValues(&request, values);
}

int32_t CEngineServices::getRoomCount() { return gPortalSet->roomCount; }
void CEngineServices::setRoomCinematic(int32_t, bool) {}
void CEngineServices::setCinematicRooms(bool) {}

int32_t CEngineServices::findBreakerIndex(const char* name) { return gPortalSet->findBreakerIndex(name); }

namespace {

CDeformableModelInstance* skinnedModelOf(CActorBase* actor) {
  return actor != nullptr ? dynamic_cast<CDeformableModelInstance*>(actor->getDeformableModelInstance()) : nullptr;
}

}  // namespace

bool CEngineServices::resetSkinnedBones(CActorBase* actor) {
  CDeformableModelInstance* model = skinnedModelOf(actor);
  if (model == nullptr) return false;
  model->resetBonesToDefault(0);
  return true;
}

int32_t CEngineServices::getSkinnedBoneCount(CActorBase* actor) {
  CDeformableModelInstance* model = skinnedModelOf(actor);
  return model != nullptr && model->getSkeletonPtr() != nullptr ? model->getBoneCount() : -1;
}

uint32_t CEngineServices::getSkinnedBoneId(CActorBase* actor, int32_t bone) {
  CDeformableModelInstance* model = skinnedModelOf(actor);
  const CSkeleton* skeleton = model != nullptr ? model->getSkeletonPtr() : nullptr;
  if (skeleton == nullptr || bone < 0 || bone >= skeleton->getBoneCount()) return 0;
  return skeleton->getBone(bone).hash;
}

void CEngineServices::setSkinnedBone(CActorBase* actor, int32_t bone, const CVector& position,
                                     const CQuaternion& rotation) {
  CDeformableModelInstance* model = skinnedModelOf(actor);
  if (model == nullptr) return;
  model->setBoneModelPosition(bone, position);
  model->setBoneModelRotation(bone, rotation);
}

void installEngineServices() {
  static CEngineOnlyServices s_engineServices;
  setDefaultGameServices(&s_engineServices);
  installVideoDisplay();
}
