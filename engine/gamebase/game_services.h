#pragma once

// The services the game base drives but that other areas own: physics, the
// portal set, navigation, the drawing layer (CMini3D, textures, materials,
// render packets, device callbacks), models, skeletons and animations,
// effects, soft bodies and chunks, the variable tables, the game's views and
// streaming cinemats.
//
// Every service is pure: a program provides all of them or does not build.
// The engine's services (CEngineServices, in engine/services) provide what
// the engine owns; the game's services derive from them and add the game's
// views. A program installs its services before it starts the engine; until
// then the do-nothing services (CDoNothingGameServices) stand in, so nothing
// is loaded or drawn.
//
// Steps that take nothing and answer nothing are one call, runStep, with the
// step's name, so that a recording fake sees start-up, shutdown, unloading
// and flushing in the order the game base runs them.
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

  virtual void runStep(EEngineStep step) = 0;

  // ------------------------------------------------ physics

  /// Steps the physics worlds by seconds in subSteps (a zero step only
  /// refreshes the collision space).
  virtual void stepPhysics(float seconds, int32_t subSteps) = 0;

  // ------------------------------------------------ portal set

  /// Reads the named set's header: its initialisation-data word and header
  /// flag; false with a reason.
  virtual bool loadSetHeader(const char* setName, int32_t& initWord, bool& headerFlag, String& error) = 0;
  /// Name of the loaded set ("" when none).
  virtual const char* getLoadedSetName() = 0;
  /// Re-initialises the rooms, bounding-volume tree and breakers of the
  /// loaded set.
  virtual void setupBreakers() = 0;
  virtual bool loadPortalSet(const char* setName, String& error, CStrList& warnings) = 0;
  virtual bool prepareSetForLevel(String& error) = 0;
  /// Lists missing breaker files in warnings.
  virtual void checkBreakerFiles(CStrList& warnings) = 0;
  virtual bool cacheSetResources() = 0;
  /// Named objects of the loaded set, for the level program's globals: the
  /// object's name and the native record scripts reach (size bytes).
  virtual int32_t getSetObjectCount(ESetObjectKind kind) = 0;
  virtual const char* getSetObjectName(ESetObjectKind kind, int32_t index) = 0;
  virtual void* getSetObjectRecord(ESetObjectKind kind, int32_t index, int32_t& size) = 0;
  /// Room distances from the heroes: reset, then one call per hero.
  virtual void resetRoomDistances() = 0;
  virtual void addHeroToRoomDistances(const CVector& heroPosition) = 0;
  virtual float getRoomDistance(int32_t room) = 0;
  virtual void setRoomDistance(int32_t room, float distance) = 0;

  // ------------------------------------------------ the game's views

  virtual int32_t getViewCount() = 0;
  /// The rooms a view sees: count and room indices.
  virtual int32_t getViewVisibleRooms(int32_t view, const int32_t*& rooms) = 0;
  /// The main camera's position (feet): the active set measures each set
  /// actor's process range from it.
  virtual CVector getCameraPosition() = 0;
  virtual bool cacheViewResources() = 0;

  // ------------------------------------------------ lights

  /// The lights' default textures; false when one is missing.
  virtual bool cacheLightResources() = 0;

  // ------------------------------------------------ drawing layer

  /// Adds a render surface; answers its index.
  virtual int32_t addRenderSurface(int32_t width, int32_t height, int32_t kind) = 0;
  virtual void resetTextureStages() = 0;
  virtual bool cacheStockTextures() = 0;
  /// The drawing layer's material variables: an index for the name (a 65th
  /// is the drawing layer's fatal error), and the values.
  virtual int32_t setMaterialVariable(const char* name, int32_t size) = 0;
  virtual void setMaterialVariableValues(int32_t index, const float* values, int32_t count) = 0;

  // ------------------------------------------------ streaming cinemats

  /// The main view's field of view, its override flag and its cinematic
  /// camera flag, and its camera (position in feet, angles in radians).
  virtual float getMainViewFieldOfView() = 0;
  virtual void setMainViewFieldOfView(float fieldOfView) = 0;
  virtual void setMainViewFieldOfViewOverride(int32_t flag) = 0;
  virtual void setMainViewCinematicCamera(bool on) = 0;
  virtual void setMainViewCamera(const CVector& position, const CEulerAngles& angles) = 0;
  /// The portal set's rooms as a cinemat selects them.
  virtual int32_t getRoomCount() = 0;
  virtual void setRoomCinematic(int32_t room, bool on) = 0;
  virtual void setCinematicRooms(bool on) = 0;
  /// Index of the portal set's breaker with that name, -1 when none.
  virtual int32_t findBreakerIndex(const char* name) = 0;
  /// An actor's skinned model: resets the bones to their defaults (false
  /// without a model instance), the skeleton's bone count and ids (a
  /// negative count: the model has no skeleton), and sets one bone's
  /// model-space position and rotation.
  virtual bool resetSkinnedBones(CActorBase* actor) = 0;
  virtual int32_t getSkinnedBoneCount(CActorBase* actor) = 0;
  virtual uint32_t getSkinnedBoneId(CActorBase* actor, int32_t bone) = 0;
  virtual void setSkinnedBone(CActorBase* actor, int32_t bone, const CVector& position, const CQuaternion& rotation) = 0;

  // ------------------------------------------------ effects

  /// Starts the named effect at the position and rotation and makes it
  /// follow both (the pointers stay valid while the owner lives); the
  /// effect's handle, 0 when none started.
  virtual int32_t startTrackedEffect(const char* effectName, const CVector* position, const CMatrix* rotation) = 0;

  // ------------------------------------------------ debug shapes

  /// A curve segment (parameter 0 to 1) in a frame, as a line.
  virtual void drawDebugCurve(const CCubicCurve& curve, const CXform& frame, uint32_t colour) = 0;
  /// A cone marker of a radius at a world pose.
  virtual void drawDebugCone(const CVector& position, const CEulerAngles& orient, float radius, uint32_t colour) = 0;

  // ------------------------------------------------ reports and packages

  /// Writes the service's part of the memory report.
  virtual void reportMemory(EMemoryCategory category, COutStream* stream, bool detailed) = 0;
  /// The chunk loader of a package tag ("1tex", "_smf" ...); null leaves the
  /// game base's default (the sample loader for "smpl", else skipping).
  virtual PackageLoadHandler getPackageHandler(const char* tag) = 0;
};

/// Services that do nothing: no set is loaded, every load succeeds, nothing
/// is drawn, no view exists and the camera stands at the origin. They stand
/// in until a program installs its own, and test fakes that need only a few
/// services derive from them. A program never runs on them: the engine's
/// services (CEngineServices) and the game's own define every service
/// themselves, so a service added here that a program does not provide
/// fails its build rather than doing nothing in it.
class CDoNothingGameServices : public IGameServices {
 public:
  void runStep(EEngineStep step) override;
  void stepPhysics(float seconds, int32_t subSteps) override;
  bool loadSetHeader(const char* setName, int32_t& initWord, bool& headerFlag, String& error) override;
  const char* getLoadedSetName() override;
  void setupBreakers() override;
  bool loadPortalSet(const char* setName, String& error, CStrList& warnings) override;
  bool prepareSetForLevel(String& error) override;
  void checkBreakerFiles(CStrList& warnings) override;
  bool cacheSetResources() override;
  int32_t getSetObjectCount(ESetObjectKind kind) override;
  const char* getSetObjectName(ESetObjectKind kind, int32_t index) override;
  void* getSetObjectRecord(ESetObjectKind kind, int32_t index, int32_t& size) override;
  void resetRoomDistances() override;
  void addHeroToRoomDistances(const CVector& heroPosition) override;
  float getRoomDistance(int32_t room) override;
  void setRoomDistance(int32_t room, float distance) override;
  int32_t getViewCount() override;
  int32_t getViewVisibleRooms(int32_t view, const int32_t*& rooms) override;
  CVector getCameraPosition() override;
  bool cacheViewResources() override;
  bool cacheLightResources() override;
  int32_t addRenderSurface(int32_t width, int32_t height, int32_t kind) override;
  void resetTextureStages() override;
  bool cacheStockTextures() override;
  int32_t setMaterialVariable(const char* name, int32_t size) override;
  void setMaterialVariableValues(int32_t index, const float* values, int32_t count) override;
  float getMainViewFieldOfView() override;
  void setMainViewFieldOfView(float fieldOfView) override;
  void setMainViewFieldOfViewOverride(int32_t flag) override;
  void setMainViewCinematicCamera(bool on) override;
  void setMainViewCamera(const CVector& position, const CEulerAngles& angles) override;
  int32_t getRoomCount() override;
  void setRoomCinematic(int32_t room, bool on) override;
  void setCinematicRooms(bool on) override;
  int32_t findBreakerIndex(const char* name) override;
  bool resetSkinnedBones(CActorBase* actor) override;
  int32_t getSkinnedBoneCount(CActorBase* actor) override;
  uint32_t getSkinnedBoneId(CActorBase* actor, int32_t bone) override;
  void setSkinnedBone(CActorBase* actor, int32_t bone, const CVector& position, const CQuaternion& rotation) override;
  int32_t startTrackedEffect(const char* effectName, const CVector* position, const CMatrix* rotation) override;
  void drawDebugCurve(const CCubicCurve& curve, const CXform& frame, uint32_t colour) override;
  void drawDebugCone(const CVector& position, const CEulerAngles& orient, float radius, uint32_t colour) override;
  void reportMemory(EMemoryCategory category, COutStream* stream, bool detailed) override;
  PackageLoadHandler getPackageHandler(const char* tag) override;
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
