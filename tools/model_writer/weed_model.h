#pragma once

// The underwater weed that grass patches scatter: "TREES\HYDRILLA.smf", a
// small model of two crossed blades (one render part "blades": 8 vertices,
// 8 triangles, 0.5 feet wide, 1.5 feet tall, standing on its origin; a patch
// draws a piece's first part) with an embedded
// green material and one collision part "stem_BOX", a box of 0.2 by 1.5 by
// 0.2 feet around the stem. The content builder and the tests write it from
// here.

#include <cstdint>
#include <string>
#include <vector>

#include "model_writer/model_writer.h"

namespace model_writer {

/// The model's name as levels give it, and the file the model cache opens.
constexpr const char* kHydrillaName = "TREES\\HYDRILLA.smf";
constexpr const char* kHydrillaFile = "models/TREES/HYDRILLA.smb";
constexpr float kHydrillaHeight = 1.5f;
constexpr float kHydrillaHalfWidth = 0.25f;
constexpr float kHydrillaStemHalf = 0.1f;

/// withShaderSets: the material carries the shader-set block the OpenGL
/// device reads (the game's content); without a device (tests) it must not.
SModelDesc hydrillaModel(bool withShaderSets = true);

}  // namespace model_writer
