#pragma once

// The shader lists and the built-in shaders: 43 vertex and 51 pixel shaders
// compiled into the program (render/builtin_shader_code.h holds their code),
// each with the vertex elements it reads, a variant flag, its automatic
// constants and, for pixel shaders, the texture slot each sampler reads; the
// registration table that pairs them per shader key (the shader mode of a
// material or drawing pass); the lists of generated shaders that material
// files add; and the choice of a pair for each draw.
//
// Lifecycle: the lists are allocated at renderer start (APIDLLInit), filled
// once per run, created on the device with the device objects and released
// with them (re-created after a reset), freed at shutdown.
//
// Threads: the renderer's thread, under the render lock.

#include <cstdint>

#include "render/shader_program.h"

constexpr int32_t kManualVertexShaderCapacity = 200;
constexpr int32_t kManualPixelShaderCapacity = 200;
constexpr int32_t kAutoGenVertexShaderCapacity = 4096;
constexpr int32_t kAutoGenPixelShaderCapacity = 8192;
constexpr int32_t kBuiltinVertexShaderCount = 43;
constexpr int32_t kBuiltinPixelShaderCount = 51;
/// Pairs the registration table holds; a further one is fatal.
constexpr int32_t kMaxManualShaderPairs = 128;
/// Shader keys 0-82 have a start index.
constexpr int32_t kShaderKeyCount = 83;
/// Draw flag asking for the variant shaders of keys 0, 4, 9 and 38, and
/// for key 80's variant pixel shader (the plain lake surface).
constexpr uint32_t kDrawFlagShaderVariant = 0x400;

/// A built-in vertex program with its name and variant flag.
struct SManualVertexShader : CVertexShaderProgram {
  const char* name = nullptr;
  uint32_t variant = 0;
};

struct SManualPixelShader : CPixelShaderProgram {
  const char* name = nullptr;
  uint32_t variant = 0;
};

struct SShaderLists {
  SManualVertexShader* manualVertex = nullptr;
  int32_t manualVertexCount = 0;
  SManualPixelShader* manualPixel = nullptr;
  int32_t manualPixelCount = 0;
  CVertexShaderProgram* autoGenVertex = nullptr;
  int32_t autoGenVertexCount = 0;
  CPixelShaderProgram* autoGenPixel = nullptr;
  int32_t autoGenPixelCount = 0;
};

extern SShaderLists g_shaderLists;

struct SManualShaderPair {
  int32_t key;  ///< -1 ends the table
  CVertexShaderProgram* vertex;
  CPixelShaderProgram* pixel;
};

struct SManualShaderTable {
  SManualShaderPair pairs[kMaxManualShaderPairs + 1];
  int32_t count;
  int32_t start[kShaderKeyCount];  ///< first pair of each key; count when it has none
  bool built;
};

extern SManualShaderTable g_manualShaders;

/// Releases any lists, then allocates the four with their capacities.
void allocShaderLists();
/// Destroys every program of the four lists and frees them.
void freeShaderLists();
/// Once per run: fills the built-in lists and the registration table.
void buildManualShaders();
/// Appends (key, the built-in programs made from these microcodes); the last
/// such program in list order; null when none. Fatal "Too many manual
/// shaders!" past 128.
void registerManualShader(int32_t key, const void* vertexMicrocode, const void* pixelMicrocode);
/// Sorts the registration table by key (keeping each key's order) and fills
/// the start indices.
void sortManualShaders();

/// Create the program's device shader (releasing the one it has); false with
/// errorText (256 characters) "No microcode!", "Direct3D device not open" or
/// the device's error.
bool createVertexShader(CVertexShaderProgram* program, char* errorText);
bool createPixelShader(CPixelShaderProgram* program, char* errorText);
/// With the device objects: builds the built-in shaders once and creates
/// every shader of the four lists (fatal naming the shader on a failure).
void createShaders();
/// Releases every device shader of the four lists.
void releaseShaders();
/// An opaque white 1 x 1 texture made with the shaders, which a sampler
/// reads while its slot holds no texture (so that untextured draws keep their
/// colour until the texture cache selects its stock white texture); null
/// without a device.
IRenderBaseTexture* emptySlotTexture();

/// Picks the vertex and pixel program for a draw of vertexType with draw
/// flags under the current shader key: the selected material's shader set
/// (render/shader_sets.h) first, then the key's registered pairs in order,
/// the first whose vertex program reads only elements the vertex type has
/// and whose variant flags match the wishes; key 0 when the key has none;
/// fatal "Can't find appropriate shader for vertex type '%s', MTB %d, flags =
/// 0x%X" when key 0 has none either. Marks the constants changed.
void findShaderForVertexType(int32_t vertexType, uint32_t flags,
                             CVertexShaderProgram** vertexProgram,
                             CPixelShaderProgram** pixelProgram);

/// The built-in programs by name (tests, tools); null when none.
SManualVertexShader* findManualVertexShader(const char* name);
SManualPixelShader* findManualPixelShader(const char* name);

/// Puts the shader system into the renderer's hooks: list allocation,
/// creation and release, shader choice, constant upload, constants by id.
void installShaderSystem();
