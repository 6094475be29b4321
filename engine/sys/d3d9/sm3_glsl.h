#pragma once

// Translates a decoded shader-model-3 program (sys/d3d9/sm3_decoder.h) into
// the body of an OpenGL Shading Language 3.30 shader as the OpenGL device
// takes it (sys/d3d9/gl_device.h): float constants read the device's vc /
// pc arrays, integer and bool constants its vi / vb and pi / pb arrays,
// samplers are s0..s15, vertex inputs the device's attributes by usage and
// index, and varyings are named by usage and index as the built-in shaders
// name theirs (vTexCoord0..7, vColor0..1, vFog and so on). A translated
// vertex shader writes every one of those standard varyings (zero where the
// program writes nothing), so that it links with any pixel shader that reads
// only them; other varyings a pixel shader reads come as extra outputs.

#include <cstdint>
#include <string>
#include <vector>

#include "sys/d3d9/sm3_decoder.h"

namespace sm3 {

struct SSemantic {
  uint8_t usage = 0;
  uint8_t index = 0;
  bool operator<(const SSemantic& other) const {
    return usage != other.usage ? usage < other.usage : index < other.index;
  }
  bool operator==(const SSemantic& other) const {
    return usage == other.usage && index == other.index;
  }
};

/// The varying that carries a semantic: "vTexCoord3", "vColor0", "vFog"
/// (a float; every other varying is a vec4), "vNormal0", ...
std::string varyingName(const SSemantic& semantic);

/// The attribute name a vertex input of this usage and index reads; null
/// when the device has no attribute for it (the input then reads 0, 0, 0, 1).
using AttributeNamer = const char* (*)(uint8_t usage, uint8_t usageIndex);

struct STranslation {
  std::string glsl;
  /// Pixel shaders: the varyings read. Vertex shaders: the varyings written,
  /// the standard ones included.
  std::vector<SSemantic> varyings;
};

/// Translates a validated program; extraOutputs (vertex shaders only) are
/// varyings to declare and write as zero besides the program's own.
STranslation translateProgram(const SProgram& program, AttributeNamer attributes,
                              const std::vector<SSemantic>& extraOutputs = {});

/// decodeProgram then translateProgram; false with the reason in error.
bool translateStream(const void* stream, size_t size, AttributeNamer attributes,
                     STranslation* translation, std::string* error);

}  // namespace sm3
