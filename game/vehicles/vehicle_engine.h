#pragma once

// CVehicleEngine: the boat's engine record. It derives three table entries
// (0 reverse, 1 and 2 the forward gears) of top speed and standstill force
// from the boat item the player owns, chooses a forward gear by speed and
// gives the thrust that the hull model drives with. At a gear's top speed a
// full throttle's thrust equals the quadratic drag of the same speed, so the
// boat settles there.
//
// Speeds in miles per hour where named so (1.4666667 ft/s each), else ft/s;
// forces in the driving state's units.

#include <cstdint>

#include "base/math/vector.h"

class CBoatDef;
class CItemBoat;
struct SVehicleState;

/// Engine gears.
constexpr int32_t kGearOff = -2;
constexpr int32_t kGearBrake = -1;
constexpr int32_t kGearFirst = 1;
constexpr int32_t kGearSecond = 2;
/// Miles per hour to feet per second and back.
constexpr float kMphToFps = 1.4666667f;
constexpr float kFpsToMph = 0.6818182f;
/// Air density times the drag coefficient's scale of the drag formulas.
constexpr float kDragDensity = 0.0011885f;
/// Factor of the boost flag on the forward gears' speeds.
constexpr float kBoostFactor = 1.3f;

class CVehicleEngine {
 public:
  CVehicleEngine() = default;
  virtual ~CVehicleEngine() = default;
  /// Called when autoShift changes the gear; nothing here.
  virtual void onGearChanged() {}

  /// Reads the tables from the item (null: the garage's equipped boat when
  /// the engine holds none yet, else the held item again). Nothing in the
  /// front end's outdoor level; boat values of 0 or not finite leave the
  /// tables as they were (every speed divides a force).
  void setBoatItem(CItemBoat* item);
  /// Per frame: auto-shift, the thrust blended towards getThrust, the net
  /// force.
  void update(const SVehicleState& state, float dt);
  /// Thrust at a speed (mph) for the current gear and throttle.
  float getThrust(float speedMph);
  /// The thrust of a full throttle in the current direction.
  float getFullThrust(float speedMph);
  /// Chooses gear 1 or 2 by speed (mph) while driving forwards.
  void autoShift(float speedMph);
  /// Drag-force entry of the current gear from the owner's bounds.
  void refreshDragTable();
  /// Quadratic drag of a velocity (ft/s); area 0 or less takes the owner's
  /// bounds height x width.
  CVector computeDrag(const CVector& velocity, float area) const;
  /// computeDrag of the body-frame velocity x mass x 0.01 added to the
  /// body-frame force.
  void applyDrag(SVehicleState& state) const;
  /// Height x width of the owner vehicle's bounds (0 without one).
  float getFrontalArea() const;
  /// 1.3 with the owner vehicle's boost flag, else 1.0.
  float getBoostFactor() const;

  float m_throttle = 0.0f;
  float m_steering = 0.0f;
  int32_t m_gear = kGearOff;
  CBoatDef* m_owner = nullptr;
  float m_topSpeed[3] = {100.0f, 100.0f, 100.0f};  ///< mph
  float m_maxForce[3] = {1.0f, 1.0f, 1.0f};
  float m_dragForce[3] = {1.0f, 1.0f, 1.0f};
  float m_thrustRate = 10000.0f;
  float m_powerScale = 0.0f;
  float m_thrust = 0.0f;
  float m_netForce = 0.0f;
  CItemBoat* m_item = nullptr;
};

/// The level kind in which engines keep their defaults (front-end outdoor).
/// Tests may replace the source of the current level kind.
void setVehicleLevelKindSource(int32_t (*source)());
