#pragma once

// SHullModel: the boat's four-point hull. Each point carries a float spring
// that follows the water within its travel, a share of the drive, lateral
// grip from the drift angle and a lengthwise drag; a yaw-rate controller
// steers, and rate limits keep pitch, roll and yaw within bounds. Points 0
// and 1 are at the bow, 2 and 3 at the stern. Moments are taken about a
// centroid 5 ft below the points, so the point forces lean the hull into a
// turn.
//
// Boat frame: x to the side, y up, z forward. Forces that are "scaled" are
// multiplied by the driving state's mass x 0.01. Feet, seconds, radians.
//
// Threads: update on the main thread once per frame; step inside the
// physics jobs (worker threads) once per sub-step, reading only the water.

#include <cstdint>

#include "base/math/pd_controller.h"
#include "base/math/vector.h"
#include "vehicles/vehicle_def.h"

class CBoatDef;
struct SHullAxle;
struct SHullModel;
struct SVehicleState;

/// Spring travel of a hull point (feet).
constexpr float kHullSpringTravel = 10.0f;
/// Depth of the centroid below the points' average attachment height.
constexpr float kHullCentroidDrop = 5.0f;

/// Lateral grip from the drift angle (radians): a cubic up to 30 degrees,
/// then linear to 1 at 90 degrees, mirrored past 90.
float gripCurve(float driftAngle);

struct SHullPoint {
  SHullModel* hull = nullptr;
  SHullAxle* axle = nullptr;
  int32_t index = 0;
  CVector attachment{0, 0, 0};  ///< model space
  CVector rest{0, 0, 0};
  CVector current{0, 0, 0};
  SWaterContact contact;
  CVector localNormal{0, 1, 0};  ///< contact normal in the boat frame
  SPDController spring{};
  float travel = kHullSpringTravel;
  float compression = 0.0f;
  float load = 0.0f;       ///< size of the last spring force
  float driveShare = 0.0f;
  float spinRatio = 0.0f;  ///< [-1, 1]
  bool locked = false;
  float lockBlend = 0.0f;  ///< 0 to 1

  bool isFront() const { return index < 2; }
  void applyBuoyancy(SVehicleState& state);
  void applyGrip(SVehicleState& state);
  void applyDrive(SVehicleState& state);
  void applyTrollingDrive(SVehicleState& state);
  void applyForwardDrag(SVehicleState& state);
};

struct SHullAxle {
  float gripFactor = 1.0f;
  SHullPoint* points[2] = {nullptr, nullptr};
};

struct SHullModel {
  SHullModel();

  SHullPoint points[4];
  SHullAxle axles[2];  ///< front (grip 0.9), rear (grip 0.95)
  CBoatDef* owner = nullptr;
  SVehicleState* state = nullptr;  ///< during a step
  float brakeTarget = 0.0f;
  float steeringTarget = 0.0f;
  float throttleTarget = 0.0f;
  float brake = 0.0f;  ///< smoothed values
  float steering = 0.0f;
  float throttle = 0.0f;
  float driveForce = 0.0f;
  CVector centroid{0, 0, 0};
  /// Set at the start of each step: the world's up axis, the body's origin
  /// in model space, whether it trolls.
  CVector worldUp{0, 1, 0};  ///< the world's up axis in the boat frame
  CVector bodyOrigin{0, 0, 0};
  bool trolling = false;

  /// Links the points and axles to each other and to the owner.
  void setOwner(CBoatDef* boatDef);
  /// Points placed from the model bounds (minimum, maximum corner).
  void placePoints(const CVector& boundsMin, const CVector& boundsMax);
  /// Centroid, load shares and spring constants for the mass and gravity.
  void init(float mass, float gravity);
  /// Per frame: the smoothed controls and lock blends.
  void update(const SVehicleState& state, float dt);
  /// Per sub-step: every hull force.
  void step(SVehicleState& state);
  void applyYawModel(SVehicleState& state);
  void applyTrollingYaw(SVehicleState& state);
  void limitRates(SVehicleState& state);
  /// True while the owner is trolling (a player-owned boat's motor state 6).
  bool isTrolling() const;
};
