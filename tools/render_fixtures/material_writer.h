#pragma once

// Writes material files (version 411) one little-endian field at a time:
// the version, the asset dependency list, the body (id, blend mode, flags,
// geometry types, alpha reference, textures, texture transforms, variables)
// and the shader-set block with programs from the microcode writer. Counts
// can be overridden so that tests can write files that break the limits the
// reader enforces.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render_fixtures/microcode_writer.h"
#include "render_fixtures/texture_writer.h"

namespace render_fixtures {

struct SMaterialTextureDesc {
  std::string id = "diffuse";  ///< written into 16 bytes
  std::string file;            ///< written into 64 bytes
  int32_t kind = 0;
  int32_t clampBits = 0;
  int32_t transparency = 0;
  int32_t stage = 0;
  int32_t flags = 0;
};

/// A waveform controller: type, bias, amplitude, frequency, phase shift.
struct SWaveDesc {
  int32_t type = 0;
  float bias = 0.0f;
  float amplitude = 0.0f;
  float frequency = 0.0f;
  float phase = 0.0f;
};

/// A texture-coordinate transform in its stored form (version 1).
struct STransformDesc {
  uint32_t flags = 0;
  SWaveDesc controllers[6];  ///< animation, rotation, U/V scale, U/V translation
  int32_t columns = 1;
  int32_t rows = 1;
  std::vector<std::pair<int32_t, float>> frames;  ///< frame number, end time
};

struct SMaterialVariableDesc {
  std::string name;  ///< written into 16 bytes
  int32_t constantId = 0;
  std::vector<float> values;
  std::optional<uint32_t> countOverride;  ///< written instead of values.size()
};

struct SShaderSetVertexDesc {
  SMicrocodeProgram program;
  uint32_t requiredElements = 0;
};

struct SShaderSetPixelDesc {
  SMicrocodeProgram program;
  std::vector<uint32_t> slots;
};

struct SShaderSetEntryDesc {
  uint32_t key = 0;
  uint32_t vertex = 0;  ///< index into the block's vertex programs
  uint32_t pixel = 0;
};

struct SShaderSetBlockDesc {
  uint32_t version = 411;
  uint32_t geometryTypes = 63;
  std::vector<SShaderSetVertexDesc> vertexPrograms;
  std::vector<SShaderSetPixelDesc> pixelPrograms;
  std::vector<SShaderSetEntryDesc> entries;
  std::optional<uint32_t> vertexCountOverride;
  std::optional<uint32_t> pixelCountOverride;
  std::optional<uint32_t> entryCountOverride;
};

struct SMaterialDesc {
  uint32_t version = 411;
  std::vector<std::string> dependencies;
  uint32_t id = 1;
  int32_t blendMode = 0;
  uint32_t flags = 0;
  uint32_t geometryTypes = 63;
  int32_t alphaRef = 0;
  std::vector<SMaterialTextureDesc> textures;
  std::vector<STransformDesc> transforms;
  std::vector<SMaterialVariableDesc> variables;
  std::optional<uint32_t> textureCountOverride;
  std::optional<uint32_t> transformCountOverride;
  std::optional<uint32_t> variableCountOverride;
  /// The block after the body; none writes nothing there.
  std::optional<SShaderSetBlockDesc> shaderSets = SShaderSetBlockDesc{};
};

/// The same field writers as texture files, plus the material parts.
class CMaterialWriter : public CTextureWriter {
 public:
  void f32(float v);
  /// text in a field of size bytes, zero-filled (cut to size, unterminated
  /// when it fills the field: tests write such names on purpose).
  void fixedText(const std::string& text, size_t size);
  void transform(const STransformDesc& t);
  /// The body without the version and dependency list (as embedded).
  void body(const SMaterialDesc& m);
  void shaderSetBlock(const SShaderSetBlockDesc& b);
  /// Version, dependency list, body, then the shader-set block.
  void file(const SMaterialDesc& m);
};

/// An empty block covering geometry types.
SShaderSetBlockDesc shaderSetBlockCovering(uint32_t geometryTypes);

/// A whole material file's bytes.
std::vector<uint8_t> materialFile(const SMaterialDesc& m);

/// A token stream as the content tools compile shaders: the version token
/// (0xFFFE0300 vertex, 0xFFFF0300 pixel), then words that tell programs
/// apart, then the end token 0x0000FFFF.
std::string tokenStreamMicrocode(bool vertex, uint32_t tag);

/// The five stock materials the game loads at start, as (path below the
/// content root with '/' separators, file bytes): white diffuse and
/// self-illuminated white on "white.tga", black and the error material
/// without textures, textured diffuse on "white.tga" in stage 0 for callers
/// to replace. Each covers geometry types 63 with an empty shader-set block,
/// so that drawing with them uses the built-in shaders.
std::vector<std::pair<std::string, std::vector<uint8_t>>> stockMaterialFiles();

}  // namespace render_fixtures
