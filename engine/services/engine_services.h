#pragma once

// The engine's composition root: the services the game base drives,
// implemented over the areas that own them (physics, the portal set,
// navigation, the drawing layer, models, skeletons and animations, effects,
// soft bodies, the variable tables).
//
// CEngineServices defines every service the engine owns and leaves the
// game's views (the "game's views" and "streaming cinemats" camera services
// of IGameServices) to the program: the game derives its services from it and
// answers them from its own views, so a program cannot forget them and still
// build. Programs that run the engine without the game's views (tools,
// benchmarks) install CEngineOnlyServices through installEngineServices.
//
// Main thread only.

#include "gamebase/game_services.h"

class CEngineServices : public IGameServices {
 public:
  /// Every engine step; the steps whose service this engine does without
  /// say why where they are handled.
  void runStep(EEngineStep step) override;
  /// The segment in the frame by drawDebugCurve at half a pixel.
  void drawDebugCurve(const CCubicCurve& curve, const CXform& frame, uint32_t colour) override;
  /// A pointed cone along the pose's forward axis, radius long each way.
  void drawDebugCone(const CVector& position, const CEulerAngles& orient, float radius, uint32_t colour) override;
  /// The drawing layer's stock textures (CMini3D::cacheStockTextures).
  bool cacheStockTextures() override;
  /// The lights' five default textures (CBasicLightInfo::cacheDefaultTextures);
  /// false when one is missing.
  bool cacheLightResources() override;
  /// "1tex": the texture cache's chunk loader; "_skl" and "_ani": the
  /// skeleton and animation caches' handlers.
  PackageLoadHandler getPackageHandler(const char* tag) override;
  /// The physics manager's paused step (CPhysics::step).
  void stepPhysics(float seconds, int32_t subSteps) override;
  /// The header of "sets/<name>.bst" (CPortalSet::readSetHeader).
  bool loadSetHeader(const char* setName, int32_t& initWord, bool& headerFlag, String& error) override;
  /// The level's set into gPortalSet ("sets/<name>.bst"); false with the
  /// set's "Error loading set ..." text.
  bool loadPortalSet(const char* setName, String& error, CStrList& warnings) override;
  /// The loaded set's level start (CPortalSet::prepareForLevel): rooms,
  /// probes, moon, volumetric fog and the time of day's reset.
  bool prepareSetForLevel(String& error) override;
  /// The loaded set's textures and materials (CPortalSet::cacheResources).
  bool cacheSetResources() override;
  /// The name gPortalSet holds ("" when empty).
  const char* getLoadedSetName() override;
  /// gPortalSet's breaker set-up and, after the level script loaded, the
  /// binding of its breakers' script events (failures listed in warnings).
  void setupBreakers() override;
  void checkBreakerFiles(CStrList& warnings) override;
  /// None: the set's rooms, portal lights and breakers are not script
  /// globals in this engine (their script classes reach them through
  /// actors and natives), and no level program of the game names one.
  int32_t getSetObjectCount(ESetObjectKind kind) override;
  const char* getSetObjectName(ESetObjectKind kind, int32_t index) override;
  void* getSetObjectRecord(ESetObjectKind kind, int32_t index, int32_t& size) override;
  /// Starts the effect in group 0 and attaches it to the position and
  /// rotation (either may be null); the handle, 0 when none started.
  int32_t startTrackedEffect(const char* effectName, const CVector* position, const CMatrix* rotation) override;
  /// The skeletal, model and effects reports.
  void reportMemory(EMemoryCategory category, COutStream* stream, bool detailed) override;
  /// gPortalSet's room distances: reset, spread from each hero through the
  /// neighbouring rooms, read and set; a room the set does not have is
  /// never near (1e30).
  void resetRoomDistances() override;
  void addHeroToRoomDistances(const CVector& heroPosition) override;
  float getRoomDistance(int32_t room) override;
  void setRoomDistance(int32_t room, float distance) override;
  /// -1: the renderer keeps no table of screen surfaces; the screen-sized
  /// render texture is an entry of the program's render-texture budget, and
  /// nothing reads the index the game base keeps.
  int32_t addRenderSurface(int32_t width, int32_t height, int32_t kind) override;
  /// The drawing layer's texture stages (CMini3D::resetTextureStages).
  void resetTextureStages() override;
  /// The drawing layer's material variables (CMini3D::setMaterialVariable):
  /// the variable's index in its table.
  int32_t setMaterialVariable(const char* name, int32_t size) override;
  void setMaterialVariableValues(int32_t index, const float* values, int32_t count) override;
  /// gPortalSet's room count. A cinemat's room selection changes nothing:
  /// the set draws the rooms its portals show from the camera and keeps no
  /// cinematic room list.
  int32_t getRoomCount() override;
  void setRoomCinematic(int32_t room, bool on) override;
  void setCinematicRooms(bool on) override;
  /// gPortalSet's breaker of that name (CPortalSet::findBreakerIndex).
  int32_t findBreakerIndex(const char* name) override;
  /// The actor's skinned model (CDeformableModelInstance): its bones back to
  /// their rest pose, its bone count (-1 without a skeleton), a bone's id
  /// (the hash of its name) and a bone's model-space pose.
  bool resetSkinnedBones(CActorBase* actor) override;
  int32_t getSkinnedBoneCount(CActorBase* actor) override;
  uint32_t getSkinnedBoneId(CActorBase* actor, int32_t bone) override;
  void setSkinnedBone(CActorBase* actor, int32_t bone, const CVector& position, const CQuaternion& rotation) override;
};

/// The engine's services with the drawing layer's camera as the one view:
/// the rooms the set's last drawn camera saw, that camera's position, and no
/// main view for a cinemat to drive. For programs without the game's views.
class CEngineOnlyServices : public CEngineServices {
 public:
  int32_t getViewCount() override;
  int32_t getViewVisibleRooms(int32_t view, const int32_t*& rooms) override;
  CVector getCameraPosition() override;
  /// Nothing to cache: the views of these programs have no resources.
  bool cacheViewResources() override;
  /// No main view: a cinemat's camera track moves nothing.
  float getMainViewFieldOfView() override;
  void setMainViewFieldOfView(float fieldOfView) override;
  void setMainViewFieldOfViewOverride(int32_t flag) override;
  void setMainViewCinematicCamera(bool on) override;
  void setMainViewCamera(const CVector& position, const CEulerAngles& angles) override;
};

/// Installs the engine-only services and makes them the default that
/// setGameServices(nullptr) restores. The game installs its own services
/// instead (installGameServices).
void installEngineServices();

/// Installs the drawing layer's part of playing cut-scene videos (black
/// frames, the renderer's defaults afterwards); installEngineServices calls
/// it, and so does the game's start-up, which installs its own services.
void installVideoDisplay();
