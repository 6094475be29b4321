#pragma once

// CBoatDef: the boat's vehicle definition, embedded in every boat. It holds
// the three controls, the engine record and the four-point hull model, and
// adds the boat's forces in each physics sub-step: collision drag and push,
// quadratic drag, the hull model with the engine's thrust and an uprighting
// torque.

#include <cstdint>

#include "vehicles/hull_model.h"
#include "vehicles/vehicle_def.h"
#include "vehicles/vehicle_engine.h"

class CBoatDef : public CVehicleDef {
 public:
  /// The engine tries the garage's equipped boat at once.
  CBoatDef();

  void setSteering(float steering) override;
  void setBrake(float brake) override;
  void setThrottle(float throttle) override;
  void selectReverseGear() override;
  int32_t selectForwardGear() override;
  void switchEngineOff() override;
  void setOwner(CVehicleBase* owner) override;
  void step(SVehicleState& state, float dt) override;
  void update(SVehicleState& state, float dt) override;
  float getSteering() const override { return m_steering; }
  float getBrake() const override { return m_brake; }
  float getThrottle() const override { return m_throttle; }
  bool isReversing() const override { return m_throttle < 0.0f; }
  bool isNotReversing() const override { return m_throttle >= 0.0f; }
  bool isEngineOff() const override { return m_engine.m_gear == kGearOff; }
  /// The engine's second-gear top speed, miles per hour.
  float getTopSpeed() const override { return m_engine.m_topSpeed[2]; }

  /// Torque 7 x ((0, 1, 0) x up) times the inertia diagonal (body frame).
  void applyUprightTorque(SVehicleState& state) const;

  CVehicleEngine m_engine;
  SHullModel m_hull;
  float m_topSpeedCopy = 0.0f;  ///< mph, copied at every step
  float m_brake = 0.0f;
  float m_steering = 0.0f;
  float m_unusedControl = 0.0f;
  float m_throttle = 0.0f;
  int32_t m_unusedInt = 0;
};
