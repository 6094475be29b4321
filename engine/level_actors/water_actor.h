#pragma once

// CWaterActorBase: a placeable actor carrying its own small body of water
// (pools, tanks, flooding rooms), independent of the lake surface. Over the
// actor's footprint lies a grid of height samples simulated with a discrete
// wave equation at a fixed 1/30 s step; physics bodies disturb it and float
// on it, collisions splash it, and it is drawn in blocks of 8 x 8 cells. The
// actor can rise and fall between two heights when its script conditions
// ask for it.
//
// Grid cell (i, k) has its corner at local (i * cellSizeX - size.x / 2,
// k * cellSizeZ - size.z / 2); a sample's world height is the actor's y +
// sample - calmH. Cell indices wrap (an index past either end moves back by
// one grid length). Units: feet, seconds. Main thread only.
//
// CWaterActor is the class levels create by name; it adds nothing.

#include <cstdint>
#include <vector>

#include "base/core/engine_string.h"
#include "base/text/property_value.h"
#include "gamebase/game_actor.h"
#include "script/event_command.h"

class CMaterialGen3;
struct rbxBody;
struct rbxWorld;

/// Grid cells per side: counts are limited to this range before rounding.
constexpr int32_t kWaterActorMinCells = 8;
constexpr int32_t kWaterActorMaxCells = 1024;
/// Smallest footprint side, feet (a zero footprint has no cells to read).
constexpr float kWaterActorMinFootprint = 0.01f;
/// Bodies given buoyancy per step.
constexpr int32_t kWaterActorMaxBuoyantBodies = 800;
/// The fixed simulation step, seconds.
constexpr float kWaterActorStep = 1.0f / 30.0f;
/// Triangles of a full 8 x 8-cell block.
constexpr int32_t kWaterBlockTriangles = 128;
/// The pass mode of the display lists the pool draws into.
constexpr uint32_t kWaterActorPassMode = 3;
/// Sort value of the blocks of a blended material (blend mode above 1).
constexpr float kWaterActorSortValue = -1000.0f;

/// A move condition as a property: "bool <actor>_shouldMove...(@CWaterActorBase
/// waterActor)", an 8-byte argument block (result word, then the actor).
class CWaterMoveCondition : public CEventCondition, public IPropertyEventBinding {
 public:
  explicit CWaterMoveCondition(const char* prototype) : CEventCondition(prototype, 8) {}
  void setFunctionName(const char* declaration) override { CEventBase::setFunctionName(declaration); }
  const char* getFunctionName() const override { return CEventBase::getFunctionName(); }
};

class CWaterActorBase : public CActor {
 public:
  CWaterActorBase();
  ~CWaterActorBase() override;
  CWaterActorBase(const CWaterActorBase&) = delete;
  CWaterActorBase& operator=(const CWaterActorBase&) = delete;

  CEntityClassType* getClassType() const override;
  /// Skips a "waterShadow" block (maxWaterX x maxWaterZ values read and
  /// dropped); every other key goes to the base.
  bool parseProperty(const char* key, CInStream* value, String& error) override;
  /// Rounds the grid to multiples of 8 (counts limited to 8-1024, footprint
  /// to at least kWaterActorMinFootprint), allocates and seeds the grids,
  /// sets the bounds, binds the conditions and caches the material (false
  /// when it is missing).
  bool setup(String& error, CStrList* warnings) override;
  /// Nothing unless drawn this frame or the last; else one 1/30 s step:
  /// bodies, waves, damping, the raise state and the move.
  void process(float frameTime) override;
  /// One draw primitive per visible 8 x 8-cell block; stamps the frame.
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Classes 7 and 4: the box test; class 5 also splashes at the hit.
  bool collidesWith(ICollisionQuery* query) override;
  /// Marks the damage as taken.
  bool getHurt(SDamageInfo* damage) override;

  /// Ripples, wakes, buoyancy and splashes from the physics bodies.
  virtual void simulateBodies(float dt);

  /// False when the point lies outside the water box (footprint, from 20
  /// below the bounds to 5 above); else the sample under it (no
  /// interpolation) in world height, written when height is not null.
  bool getWaterHeightAt(const CVector& point, float* height) const;
  /// Force and torque that float the body; false when there is nothing.
  bool computeBuoyancy(rbxBody* body, float liftOffset, bool lift, CVector& force, CVector& torque) const;
  /// computeBuoyancy applied as the body's frame force and torque.
  void applyBuoyancy(rbxBody* body, float liftOffset, bool lift);

  /// The triangles of block (bx, bz) (cells 8 bx ... 8 bx + 7 and likewise
  /// in z) into out (room for 384 indices over the block's 9 x 9 vertices);
  /// with circleFlag only cells whose centre lies inside the footprint's
  /// ellipse. Answers the triangle count.
  int32_t buildBlockIndices(int32_t bx, int32_t bz, uint16_t* out) const;
  /// Writes the block's 81 vertices (68-byte records) into out.
  void buildBlockVertices(int32_t bx, int32_t bz, void* out) const;

  float& sample(std::vector<float>& grid, int32_t i, int32_t k) const { return grid[index(i, k)]; }
  int32_t index(int32_t i, int32_t k) const;

  /// Registers the class entries of CWaterActorBase and CWaterActor with
  /// their properties and script classes; once at start-up, after CActor.
  static void registerClass();
  /// Where the bodies come from (null: the physics manager's world).
  static void setBodyWorld(rbxWorld* world);
  /// Tells whether a body's actor is a character (they make ripples and
  /// wakes instead of floating); without one no actor is.
  static void setCharacterTest(bool (*isCharacter)(CActor* actor));
  /// The installed test applied to actor (false without one or an actor).
  static bool isCharacterActor(CActor* actor);

  static CEntityClassType& s_classType;

  // Properties.
  CVector size{10.0f, 2.0f, 10.0f};  ///< footprint x and z, height y
  int32_t maxWaterX = 8;
  int32_t maxWaterZ = 8;
  String materialName{"church_water"};
  int32_t circleFlag = 0;
  int32_t underneathFlag = 0;  ///< stored only
  int32_t groundType = 6;
  float waterV = 400.0f;
  float initRandDH = 0.5f;
  float dampen = 0.1f;
  float calmH = 128.0f;
  int32_t state = 0;  ///< 0 down, 1 rising, 2 up, 3 falling
  float heightDelta = 0.0f;
  float timeToMoveUp = 1.0f;
  float timeToMoveDown = 1.0f;
  CWaterMoveCondition moveUpCondition;
  CWaterMoveCondition moveDownCondition;
  float param = 0.0f;  ///< raise progress 0-1

  // Simulation.
  std::vector<float> waveHeights;  ///< newest step, row = z cell
  std::vector<float> wavePrev;
  std::vector<float> waveOld;
  int32_t allocatedX = 0;
  int32_t allocatedZ = 0;
  float cellSizeX = 0.0f;
  float cellSizeZ = 0.0f;
  float baseHeight = 0.0f;
  CMaterialGen3* material = nullptr;  ///< one reference held

  static float rippleNoise;
  static float bodyWakeRadius;

 private:
  bool conditionHolds(CWaterMoveCondition& condition);
  void splashAt(const CVector& point, float dt);
  void wakeFromCharacter(rbxBody* body, int32_t ci, int32_t ck, float dt);
};

class CWaterActor : public CWaterActorBase {
 public:
  CEntityClassType* getClassType() const override;
  static CEntityClassType& s_classType;
};
