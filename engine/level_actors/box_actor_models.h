#pragma once

// The box-actor fixtures' model files, written field by field through the
// model writer into models/ of the working folder (with the material
// "stone"): "cube" and "placeholder" (1 ft, y 0..1, one box collision
// part), "sphere" and "nomesh" (the cube without collision parts), "log"
// (0.5 x 0.5 x 2 ft along z), "parts10" (ten 1 x 0.5 x 1 collision boxes
// stacked, named "part<i>_box"). Shared by the tests and the benchmark.

#include "base/math/vector.h"

/// False when a file could not be written.
bool writeBoxActorModels();
/// One box model from lo to hi ("models/<name>.smb", with a box collision
/// part when asked), the material "stone" written beside it.
bool writeBoxModel(const char* name, const CVector& lo, const CVector& hi, bool withCollision);
