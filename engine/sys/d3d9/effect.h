#pragma once

// Effects: our own effect files, in place of compiled HLSL effects. An
// effect file is text, run through the effect preprocessor
// (sys/d3d9/effect_preprocess.h) with the caller's macros and include
// handler, then read as these directive lines ('@' first on the line):
//
//   @parameter <type> <name> [<count>]   type float, float2, float3, float4,
//                                        float4x4; count an array length
//   @texture <name>                      a texture, sampled as <name>
//   @shared ... @end                     shader code put before every shader
//   @vertex <name> ... @end              a vertex shader body (GLSL 3.30 as
//   @pixel <name> ... @end               the device takes it, gl_device.h)
//   @technique <name>
//   @pass [<name>]                       a pass of the last technique
//   @vs <name>  @ps <name>               the pass's shaders
//   @state <RenderStateName> <value>     a render state the pass sets
//
// Other lines outside shader blocks are kept only when they are
// preprocessor lines (#define and the like), which go before every shader.
//
// Parameters form one block per effect, shared by all its techniques and
// kept across passes and techniques: each takes float4 registers in the
// order declared (a scalar or vector one register, a matrix four, an array
// count times that), and the block is the same in the vertex and the pixel
// register files. Textures take samplers s0, s1, ... in the order declared.
// Before each shader the effect defines each parameter's name as its
// registers: a scalar as vc[r].x, a vector as vc[r].xy / .xyz / vc[r], a
// matrix as mat4(vc[r], vc[r+1], vc[r+2], vc[r+3]) (pc[] in a pixel
// shader), an array element as name(i); a texture's name is its sampler.
//
// Matrix convention, one for the whole engine: setMatrix stores the matrix
// as the engine holds it (row vectors, v' = v M, rows in consecutive
// registers), so that in shader code `M * v` computes v M; setMatrixTranspose
// stores the transpose, for which `v * M` computes v M.
//
// Uploads: setting a value only marks its registers; commitChanges and
// beginPass send every marked register (vertex and pixel files) and every
// changed texture to the device. begin never saves or restores device
// state. Compiling (compileEffect) preprocesses and checks the file; the
// compiled buffer is the preprocessed text. Creating (createEffect) builds
// the shaders of every pass on the device and links each pass's program
// (on the OpenGL device); a shader the device refuses or a pass that does
// not link fails the creation with the device's log in the error text.
//
// Threads: the device's.

#include <cstdint>
#include <string>
#include <vector>

#include "sys/d3d9/device.h"
#include "sys/d3d9/effect_preprocess.h"

enum EEffectParameterType : uint32_t {
  kEffectFloat = 1,
  kEffectFloat2 = 2,
  kEffectFloat3 = 3,
  kEffectFloat4 = 4,
  kEffectMatrix = 16,
  kEffectTexture = 100,
};

/// A parsed effect (also what compileEffect checks).
struct SEffectDescription {
  struct SParameter {
    std::string name;
    EEffectParameterType type;
    uint32_t count;     ///< array length; 0 for a single value
    uint32_t register_; ///< first float4 register, or the sampler of a texture
    uint32_t registers; ///< registers taken (0 for a texture)
  };
  struct SPass {
    std::string name;
    std::string vertexShader;
    std::string pixelShader;
    std::vector<std::pair<uint32_t, uint32_t>> states;
  };
  struct STechnique {
    std::string name;
    std::vector<SPass> passes;
  };
  struct SShader {
    std::string name;
    std::string body;
  };
  std::vector<SParameter> parameters;
  std::vector<STechnique> techniques;
  std::vector<SShader> vertexShaders;
  std::vector<SShader> pixelShaders;
  std::string preamble;  ///< preprocessor lines outside shader blocks
  std::string shared;    ///< the @shared blocks' code
  uint32_t registerCount = 0;
  uint32_t samplerCount = 0;
};

/// Reads preprocessed effect text; false with a message in errors.
bool parseEffect(const std::string& text, SEffectDescription* effect, std::string* errors);

/// The text a shader of the effect is compiled from: preamble, the
/// parameter names, the body. pixel selects pc[] for vc[].
std::string effectShaderText(const SEffectDescription& effect, const std::string& body, bool pixel);

/// Preprocesses and checks an effect file. compiled receives the buffer
/// createEffect takes.
bool compileEffect(const char* source, size_t size, const char* fileName,
                   const SEffectMacro* macros, IEffectInclude* include, std::string* compiled,
                   std::string* errors);

class CDeviceEffect {
 public:
  ~CDeviceEffect();
  CDeviceEffect(const CDeviceEffect&) = delete;
  CDeviceEffect& operator=(const CDeviceEffect&) = delete;

  uint32_t addRef() { return ++m_references; }
  uint32_t release();

  const SEffectDescription& description() const { return m_description; }
  /// -1 when not found (names compare exactly).
  int32_t parameterByName(const char* name) const;
  int32_t techniqueByName(const char* name) const;
  uint32_t passCount(int32_t technique) const;

  HRESULT setTechnique(int32_t technique);
  int32_t technique() const { return m_technique; }
  /// passes receives the technique's pass count. flags are accepted and
  /// ignored: state is never saved.
  HRESULT begin(uint32_t* passes, uint32_t flags);
  HRESULT beginPass(uint32_t pass);
  HRESULT commitChanges();
  HRESULT endPass();
  HRESULT end();

  /// count floats from the parameter's first component (a vector's
  /// components fill a register, then the next element's register).
  HRESULT setFloats(int32_t parameter, const float* values, uint32_t count);
  /// Four floats per element, count elements.
  HRESULT setVectorArray(int32_t parameter, const float* vectors, uint32_t count);
  HRESULT setMatrix(int32_t parameter, const float* matrix);
  HRESULT setMatrixTranspose(int32_t parameter, const float* matrix);
  /// count matrices from element first.
  HRESULT setMatrixArray(int32_t parameter, uint32_t first, const float* matrices,
                         uint32_t count);
  HRESULT setTexture(int32_t parameter, IRenderBaseTexture* texture);
  /// The parameter's registers as stored (registers x 4 floats); null for a
  /// texture or a bad handle.
  const float* values(int32_t parameter) const;
  IRenderBaseTexture* texture(int32_t parameter) const;

  /// Programs on the device (vertex shaders then pixel shaders).
  IRenderDevice* device() const { return m_device; }

 private:
  friend HRESULT createEffect(IRenderDevice*, const void*, size_t, const SEffectMacro*,
                              IEffectInclude*, CDeviceEffect**, std::string*);
  CDeviceEffect() = default;
  void markRegisters(uint32_t first, uint32_t count);
  HRESULT upload(bool everything);

  uint32_t m_references = 1;
  IRenderDevice* m_device = nullptr;
  SEffectDescription m_description;
  std::vector<IRenderVertexShader*> m_vertexShaders;
  std::vector<IRenderPixelShader*> m_pixelShaders;
  std::vector<float> m_block;
  std::vector<IRenderBaseTexture*> m_textures;
  uint32_t m_dirtyFirst = 0;
  uint32_t m_dirtyEnd = 0;
  bool m_texturesDirty = false;
  int32_t m_technique = 0;
  bool m_begun = false;
  int32_t m_pass = -1;
};

/// Creates an effect from a file (preprocessed here with macros and include)
/// or from a compileEffect buffer (known by its first line). errors, when
/// given, receives the failure's message.
HRESULT createEffect(IRenderDevice* device, const void* data, size_t size,
                     const SEffectMacro* macros, IEffectInclude* include, CDeviceEffect** effect,
                     std::string* errors);

/// First line of a compiled buffer.
extern const char* const kCompiledEffectMark;
