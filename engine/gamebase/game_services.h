#pragma once

// The services the game base drives but that other areas own: physics, the
// portal set, navigation, the drawing layer (CMini3D, textures, materials,
// render packets, device callbacks), models, skeletons and animations,
// effects, soft bodies and chunks, the variable tables, the game's views and
// streaming cinemats. Each owner installs its implementation with
// setGameServices once it exists; until then the do-nothing defaults below
// stand in (no set is loaded, every load succeeds, nothing is drawn).
//
// Steps that take nothing and answer nothing are one call, runStep, with the
// step's name, so that a recording fake sees start-up, shutdown, unloading
// and flushing in the order the game base runs them. The engine's own
// services (CEngineServices, in engine/services) are installed by the
// program: until it calls installEngineServices, nothing is loaded or drawn.
//
// Main thread only.

#include <cstdint>

#include "base/math/vector.h"

class COutStream;
class CInStream;
class String;
class CStrList;
class CMatrix;
class CCubicCurve;
class CXform;
class CEulerAngles;
class CQuaternion;
class CActorBase;

using PackageLoadHandler = void (*)(uint32_t tag, const char* name, CInStream* stream);

/// The argument-free steps of the engine start-up, shutdown, flushing and
/// unloading that belong to services outside the game base.
enum class EEngineStep : int32_t {
  // initEngine / shutdownEngine
  InstallSubstituteTextureMaker,
  ResetAsyncIoState,
  InitStringHeap,
  InitTimer,
  InitFileHandleCache,
  InitAsyncIO,
  Mini3DInit,
  InitInput,
  ShutdownInput,
  Mini3DShutdown,
  ShutdownAsyncIO,
  CloseFileHandleCache,
  ShutdownTimer,
  ClearAsyncIoWord,
  FreePackageHandlers,
  // registerMirtoTypes / releaseEngine
  InitVM,
  SkeletonAndModelSwitches,
  InitChunkPool,
  JobQueueInit,
  JobQueueShutdown,
  ReleaseChunkPool,
  UnloadAllPrograms,
  VariableTablesStart,
  PhysicsInit,
  SweepAndPruneBuffer,
  InstallDeviceCallbacks,
  AllocPacketMemory,
  FreePacketHeap,
  PhysicsShutdown,
  VariableTablesEnd,
  ModelAndSkeletonShutdown,
  ReportLeftoverMaterials,
  AsyncLoadManagerEnd,
  // navigation
  ObstacleAvoidanceReset,
  NavMeshReset,
  NavMeshUnload,
  // unloadAll / flushCaches
  UnloadPortalSet,
  ReleaseGameObjects,
  DeletePhysicsDefinitions,
  ResetDrawingTextures,
  UncacheEffects,
  PurgeModels,
  EmptyStreamingCinematCache,
  PurgeMaterials,
  ClearScriptDebugShapes,
  FreeDeviceTextures,
  // unloadLevel
  ReleaseSoftBodyCache,
  ReleaseChunkPhysics,
  ResetSweepAndPrune,
  CheckPhysicsWorldsEmpty,
  UpdateChunkLists,
  FlushSoundCaches,
  // loadLevelScript
  CheckSetInitData,
  MarkSetLoading,
  ClearSetLoading,
  KillParticleEffects,
  PurgeSkinnedModels,
  // leaveLevel
  WaitForPhysicsJobs,
  StopStreamingCinemats,
  // the game update: the end of the last frame's physics, then the next
  // frame's physics jobs once every actor has been processed
  PhysicsFrameUpdate,
  PhysicsBeginFrameJobs,
  Count
};

/// The step's name as a recording shows it ("Mini3DInit").
const char* engineStepName(EEngineStep step);

/// Categories of the memory report that other services write.
enum class EMemoryCategory : int32_t {
  SetGeometry,
  Textures,
  Skeletal,
  Models,
  Actors,
  Effects,
  Pod,
  Sound,
  Cinemat,
};

/// Kinds of named portal-set objects that level programs see as globals.
enum class ESetObjectKind : int32_t { Room, PortalLight, Breaker };

class IGameServices {
 public:
  IGameServices() = default;
  IGameServices(const IGameServices&) = delete;
  IGameServices& operator=(const IGameServices&) = delete;
  virtual ~IGameServices() = default;

  virtual void runStep(EEngineStep step) {}

  // ------------------------------------------------ physics

  /// Steps the physics worlds by seconds in subSteps (a zero step only
  /// refreshes the collision space).
  virtual void stepPhysics(float seconds, int32_t subSteps) {}

  // ------------------------------------------------ portal set

  /// Reads the named set's header: its initialisation-data word and header
  /// flag; false with a reason.
  virtual bool loadSetHeader(const char* setName, int32_t& initWord, bool& headerFlag, String& error);
  /// Name of the loaded set ("" when none).
  virtual const char* getLoadedSetName() { return ""; }
  /// Re-initialises the rooms, bounding-volume tree and breakers of the
  /// loaded set.
  virtual void setupBreakers() {}
  virtual bool loadPortalSet(const char* setName, String& error, CStrList& warnings);
  virtual bool prepareSetForLevel(String& error);
  /// Lists missing breaker files in warnings.
  virtual void checkBreakerFiles(CStrList& warnings) {}
  virtual bool cacheSetResources() { return true; }
  /// Named objects of the loaded set, for the level program's globals: the
  /// object's name and the native record scripts reach (size bytes).
  virtual int32_t getSetObjectCount(ESetObjectKind kind) { return 0; }
  virtual const char* getSetObjectName(ESetObjectKind kind, int32_t index) { return ""; }
  virtual void* getSetObjectRecord(ESetObjectKind kind, int32_t index, int32_t& size);
  /// Room distances from the heroes: reset, then one call per hero.
  virtual void resetRoomDistances() {}
  virtual void addHeroToRoomDistances(const CVector& heroPosition) {}
  virtual float getRoomDistance(int32_t room) { return 1e30f; }
  virtual void setRoomDistance(int32_t room, float distance) {}

  // ------------------------------------------------ the game's views

  virtual int32_t getViewCount() { return 0; }
  /// The rooms a view sees: count and room indices.
  virtual int32_t getViewVisibleRooms(int32_t view, const int32_t*& rooms);
  virtual CVector getCameraPosition() { return CVector(0, 0, 0); }
  virtual bool cacheViewResources() { return true; }
  virtual bool cacheLightResources() { return true; }

  // ------------------------------------------------ drawing layer

  /// Adds a render surface; answers its index.
  virtual int32_t addRenderSurface(int32_t width, int32_t height, int32_t kind) { return -1; }
  virtual void resetTextureStages() {}
  virtual bool cacheStockTextures() { return true; }
  /// The drawing layer's material variables: an index for the name (a 65th
  /// is the drawing layer's fatal error), and the values.
  virtual int32_t setMaterialVariable(const char* name, int32_t size) { return -1; }
  virtual void setMaterialVariableValues(int32_t index, const float* values, int32_t count) {}

  // ------------------------------------------------ streaming cinemats

  /// The main view's field of view, its override flag and its cinematic
  /// camera flag, and its camera (position in feet, angles in radians).
  virtual float getMainViewFieldOfView() { return 0.0f; }
  virtual void setMainViewFieldOfView(float fieldOfView) {}
  virtual void setMainViewFieldOfViewOverride(int32_t flag) {}
  virtual void setMainViewCinematicCamera(bool on) {}
  virtual void setMainViewCamera(const CVector& position, const CEulerAngles& angles) {}
  /// The portal set's rooms as a cinemat selects them.
  virtual int32_t getRoomCount() { return 0; }
  virtual void setRoomCinematic(int32_t room, bool on) {}
  virtual void setCinematicRooms(bool on) {}
  /// Index of the portal set's breaker with that name, -1 when none.
  virtual int32_t findBreakerIndex(const char* name) { return -1; }
  /// An actor's skinned model: resets the bones to their defaults (false
  /// without a model instance), the skeleton's bone count and ids (a
  /// negative count: the model has no skeleton), and sets one bone's
  /// model-space position and rotation.
  virtual bool resetSkinnedBones(CActorBase* actor) { return false; }
  virtual int32_t getSkinnedBoneCount(CActorBase* actor) { return -1; }
  virtual uint32_t getSkinnedBoneId(CActorBase* actor, int32_t bone) { return 0; }
  virtual void setSkinnedBone(CActorBase* actor, int32_t bone, const CVector& position, const CQuaternion& rotation) {}

  // ------------------------------------------------ effects

  /// Starts the named effect at the position and rotation and makes it
  /// follow both (the pointers stay valid while the owner lives); the
  /// effect's handle, 0 when none started.
  virtual int32_t startTrackedEffect(const char* effectName, const CVector* position, const CMatrix* rotation) {
    return 0;
  }

  // ------------------------------------------------ debug shapes

  /// A curve segment (parameter 0 to 1) in a frame, as a line.
  virtual void drawDebugCurve(const CCubicCurve& curve, const CXform& frame, uint32_t colour) {}
  /// A cone marker of a radius at a world pose.
  virtual void drawDebugCone(const CVector& position, const CEulerAngles& orient, float radius, uint32_t colour) {}

  // ------------------------------------------------ reports and packages

  /// Writes the service's part of the memory report.
  virtual void reportMemory(EMemoryCategory category, COutStream* stream, bool detailed) {}
  /// The chunk loader of a package tag ("1tex", "_smf" ...); null leaves the
  /// game base's default (the sample loader for "smpl", else skipping).
  virtual PackageLoadHandler getPackageHandler(const char* tag) { return nullptr; }

};

/// The installed services (never null: the do-nothing services stand in).
IGameServices& gameServices();
/// Installs services (not owned); null restores the default services.
void setGameServices(IGameServices* services);
/// Makes services (not owned) the default that null restores, and installs
/// them unless other services are installed; null makes the do-nothing
/// services the default again. engine/services' installEngineServices calls it.
void setDefaultGameServices(IGameServices* services);

/// A package loader that a game area above the engine installs for one of
/// the game base's tags (the characters' "_cib"); registerAssetHandlers
/// takes it before the services' answer. Null removes it; at most four tags.
void setGamePackageHandler(const char* tag, PackageLoadHandler handler);
/// The installed loader of tag; null when none.
PackageLoadHandler getGamePackageHandler(const char* tag);
