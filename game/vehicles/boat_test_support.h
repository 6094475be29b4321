#pragma once

// Test fixture of the vehicle area: a boat-shaped vehicle built from the
// hull bounds alone (no model), flat water at a chosen height through the
// world's water queries, and the physics manager over a level floor far
// below the water, stepped in 1/30-s frames with two sub-steps each.

#include <cstdint>
#include <memory>

#include "base/math/bounding_box.h"
#include "core/item.h"
#include "vehicles/boat_def.h"
#include "vehicles/vehicle_base.h"

/// The hull of the worked examples: (-3, -1, -8)-(3, 1, 8), boat type 1.
extern const CBoundingBox kTestHullBounds;
constexpr int32_t kTestBoatType = 1;
constexpr float kTestDraftOffset = 0.85f;
constexpr float kTestFloatDepth = 1.3f;
constexpr float kTestFrameTime = 1.0f / 30.0f;

/// Boat values (-8, 20, 40, 10): reverse 8 mph, gears 20 and 40 mph, power 10.
void fillTestBoatItem(CItemBoat& item);

/// Flat water at height (none while not installed).
class CFlatWater {
 public:
  explicit CFlatWater(float height);
  ~CFlatWater();
  static float s_height;
};

class CTestBoat : public CVehicleBase {
 public:
  CTestBoat();
  void computeBounds() override;
  void createPhysics() override;
  bool isTrollingDrive() const override { return trolling; }
  /// The vehicle's processing, then the whole-hull float as the boat does.
  void process(float frameTime) override;
  /// Bounds, placement and physics as set-up does, without a model.
  bool build(const CVector& position, float yaw);

  CBoatDef def;
  CItemBoat item;
  CBoundingBox hull = kTestHullBounds;
  bool trolling = false;
  bool physicsBuilt = false;
  float floatDepth = kTestFloatDepth;  ///< the whole-hull float's depth offset
};

/// The job queue, a level floor at y = -200 over +-4000 ft and the physics
/// manager initialised for it, running at 1/30 s per frame.
class CBoatScene {
 public:
  explicit CBoatScene(int32_t workers = 2);
  ~CBoatScene();
  CBoatScene(const CBoatScene&) = delete;
  CBoatScene& operator=(const CBoatScene&) = delete;

  /// One game frame: the last frame's physics finished, the boats processed,
  /// the next frame's physics queued.
  void frame(CTestBoat* const* boats, int32_t count);
  void frames(CTestBoat& boat, int32_t n);
  /// Waits for the queued physics (before reading bodies).
  void finish();

 private:
  struct SLevel;
  std::unique_ptr<SLevel> m_level;
};
