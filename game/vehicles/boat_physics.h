#pragma once

// The boat's collision hull and rigid body, built from the hull model's
// bounds, and the whole-hull float force applied once per frame. The boat
// actor's computeBounds and createPhysics call these; the forces of every
// sub-step are the boat definition's (boat_def.h, hull_model.h).
//
// Units: feet, seconds, radians. Main thread.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "dynamics/geom.h"

class CVehicleBase;
class CBoatDef;
struct SGeomDesc;

/// Geoms of a boat: 0 main hull, 1 and 2 bow sides, 3 bow tip, 4 transom,
/// 5 middle, 6 outboard motor.
constexpr int32_t kBoatGeomCount = 7;
constexpr int32_t kBoatGeomMotor = 6;
/// Geom filter bits, weight (pounds) the geoms' mass stands for, the
/// container's material (a slick hull, kept once the body exists) and its
/// user flags.
constexpr uint32_t kBoatGeomCategory = 0x40000;
constexpr uint32_t kBoatGeomCollide = 0x40085;
constexpr float kBoatGeomWeight = 4000.0f;
constexpr int32_t kBoatGeomMaterial = 4;
constexpr uint32_t kBoatGeomUserFlags = 6;
/// Extra height of the body's mass box over the bounds.
constexpr float kBoatMassBoxExtraHeight = 2.0f;
/// Boat types whose bounds lose 0.7 ft at the top.
constexpr float kBoatTallTopTrim = 0.7f;
/// Damping ratio of the whole-hull float and the share of the hull height
/// it sees.
constexpr float kBoatFloatDampingRatio = 2.0f;
constexpr float kBoatFloatHeightShare = 0.3f;

/// Width, height (always 4) and length of the outboard motor's geom for a
/// boat type; types outside 0 to 8 take type 1's.
CVector boatMotorBoxSize(int32_t boatType);

/// The seven box descriptions from the bounds and the motor box (width W,
/// length L). Each carries 4 in its user flags.
void buildBoatGeomDescs(const CBoundingBox& bounds, float motorWidth, float motorLength,
                        SGeomDesc descs[kBoatGeomCount]);

/// computeBounds of a boat: the model bounds become the vehicle's, the hull
/// points are placed and the hull initialised with the driving state's mass
/// and gravity 32.174.
void computeBoatBounds(CVehicleBase& vehicle, CBoatDef& def, const CBoundingBox& modelBounds);

/// createPhysics of a boat: any old body and geoms go; the bounds (lowered
/// by 0.7 ft at the top for types 6 and 8) become the actor's; seven geoms
/// and a solid box body of mass 100 are made, the body placed at the actor,
/// and physics switched on. False (no body) when the geoms cannot be built.
/// contactCallback and callbackData go to every geom.
bool createBoatPhysics(CVehicleBase& vehicle, const CBoundingBox& modelBounds, int32_t boatType,
                       rbGeomContactCallback contactCallback, void* callbackData);

/// The whole-hull float force of one frame (through applyWaterSupportAt):
/// size = bounds extents with the height x 0.3, depth offset floatDepth less
/// 0.25 below 0.2 ft/s, damping ratio 2, water at the boat's position.
bool applyWholeHullFloat(CVehicleBase& vehicle, float floatDepth);
