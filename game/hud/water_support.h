#pragma once

// Applies the water's support and damping to a floating rigid body for one
// frame: the float solver gives a force and a torque, added to the body's
// per-frame accumulators. The boat calls applyWaterSupportAt once per update
// with its hull body.
//
// Main thread.

struct rbxBody;
class CVector;

/// With the water height at the body's own position. False, adding nothing,
/// for a null body or one out of the water. size is the body's full extent
/// in feet, dampingRatio and heightOffset go to the solver unchanged.
bool applyWaterSupport(rbxBody* body, const CVector* size, float dampingRatio, float heightOffset);
/// The same with the water height taken at samplePoint (the origin asks at
/// the body's position).
bool applyWaterSupportAt(rbxBody* body, const CVector* size, const CVector* samplePoint, float dampingRatio,
                         float heightOffset);
