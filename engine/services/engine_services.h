#pragma once

// The engine's composition root: the services the game base drives,
// implemented over the areas that own them (physics, the portal set,
// navigation, the drawing layer, models, skeletons and animations, effects,
// soft bodies, the variable tables). CEngineServices runs the steps whose
// services exist today (timer, file cache, asynchronous I/O, input, script
// machine, chunk pool, job queue, sound caches, the skeleton and animation
// file caches with their package chunks and report, the physics-object
// definition sets) and leaves the others to their owners.
//
// A program that starts the engine calls installEngineServices once before
// it; without it the game base runs on the do-nothing services.
//
// Main thread only.

#include "gamebase/game_services.h"

/// The services as they stand: the built steps run, the rest do nothing.
class CEngineServices : public IGameServices {
 public:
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
  /// One view: the rooms the set's last drawn camera saw (none before the
  /// first frame is drawn).
  int32_t getViewCount() override;
  int32_t getViewVisibleRooms(int32_t view, const int32_t*& rooms) override;
};

/// Installs the engine's services and makes them the default that
/// setGameServices(nullptr) restores.
void installEngineServices();

/// Installs the drawing layer's part of playing cut-scene videos (black
/// frames, the renderer's defaults afterwards); installEngineServices calls it.
void installVideoDisplay();
