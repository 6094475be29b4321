#pragma once

// CBoxTest: the physics demonstration actor. It fills a box-shaped region
// (size: x and z centred on the actor, y upwards from it) with a few hundred
// small rigid bodies (boxes, or a mix of boxes, spheres, capsules, cylinders
// and flat boxes), draws each with its model's first part, pushes them away
// from hits, and lets scripts turn gravity around in a slow circle.
//
// Placement is the same on every run: creating the objects reseeds the
// program's one random generator with 0, which restarts the sequence every
// other user of the generator shares.
//
// The gravity mode, variant and angle are shared by every test actor.
//
// Units: feet, seconds, radians. Main thread only.

#include <cstdint>
#include <memory>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "gamebase/game_actor.h"
#include "physobj/geom_container.h"
#include "scene/model_instance.h"
#include "sound/sound_handle.h"

struct rbxBody;

/// Object kinds.
constexpr int32_t kBoxTestBox = 0;
constexpr int32_t kBoxTestSphere = 1;
constexpr int32_t kBoxTestCapsule = 2;
constexpr int32_t kBoxTestCylinder = 3;
constexpr int32_t kBoxTestRectangle = 4;
/// Most objects one test actor makes; a larger "Count" fails set-up.
constexpr int32_t kBoxTestMaxObjects = 4096;
/// Geom categories of the objects and their weight (pounds).
constexpr uint32_t kBoxTestGeomCategory = 0x4000;
constexpr uint32_t kBoxTestGeomCollide = 0x4091;
constexpr float kBoxTestObjectWeight = 32.0f;
/// Radius (feet) of the sphere around each object that queries of purposes
/// 2 and 5 must touch.
constexpr float kBoxTestObjectQueryRadius = 1.0f;
/// Gravity turning speed (radians per second).
constexpr float kBoxTestGravityTurnRate = 0.07f;
/// Radius of the sphere each object adds to the bounds (feet).
constexpr float kBoxTestBoundsRadius = 10.0f;

/// Gravity modes.
constexpr int32_t kBoxTestGravityOff = 0;
constexpr int32_t kBoxTestGravityTurning = 1;
constexpr int32_t kBoxTestGravityStart = 2;

struct SBoxTestObject {
  int32_t kind = kBoxTestBox;
  rbxBody* body = nullptr;
  std::unique_ptr<CGeomContainer> geoms;
  CVector comOffset{0, 0, 0};  ///< the body's centre relative to the object's origin
};

class CBoxTest : public CActor {
 public:
  CBoxTest();
  /// Destroys the objects (world gravity back to (0, -32, 0)) and releases
  /// the models.
  ~CBoxTest() override;
  CBoxTest(const CBoxTest&) = delete;
  CBoxTest& operator=(const CBoxTest&) = delete;

  CEntityClassType* getClassType() const override;
  /// The base, then every object's body and geoms with it.
  void setEnabled(bool enable) override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  void precacheTextures(uint8_t flag) override;
  /// Each object's first model part at its body's placement.
  int32_t addToDisplayList(IDisplayList* list) override;
  bool collidesWith(ICollisionQuery* query) override;
  /// Pushes the objects near the hit point away from the damage source.
  bool getHurt(SDamageInfo* damage) override;

  /// Destroys the objects and restores world gravity.
  void destroyObjects();
  /// The bounds of the objects inside the limiting box (the room holding
  /// the actor, else the whole set).
  void refreshBounds();
  int32_t getObjectCount() const { return m_objectCount; }
  const SBoxTestObject& getObject(int32_t i) const { return m_objects[i]; }

  /// Gravity mode 2 (start turning) in variant 0 or 1.
  static void messWithGravity(int32_t variant);
  static int32_t getGravityMode();
  static float getGravityAngle();
  static void resetGravityState();

  static void registerClass();
  static CEntityClassType& s_classType;

  CModelInstance modelInstance;
  bool useMultipleTypes = false;
  CModelInstance sphereModelInstance;
  CModelInstance capsuleModelInstance;
  CModelInstance cylinderModelInstance;
  CModelInstance rectangleModelInstance;
  int32_t boxCount = 500;
  CVector size{20, 100, 20};
  bool castShadows = true;
  HSound gravityPull1;
  HSound gravityPull2;

 private:
  bool createObjects(String& error);
  CModelInstance& modelOf(int32_t kind);

  std::unique_ptr<SBoxTestObject[]> m_objects;
  int32_t m_objectCount = 0;
};
