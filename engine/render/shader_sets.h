#pragma once

// Shader sets: the shaders the content tools generated for a material, kept
// per material id. A material file ends with a shader-set block
//
//   u32 version (411) | u32 vertexProgramCount | u32 pixelProgramCount |
//   u32 entryCount | u32 geometryTypes |
//   vertex programs, then pixel programs (render/shader_program.h form) |
//   entries: u32 shader key | u32 vertex index | u32 pixel index
//
// whose programs join the generated-shader lists (equal programs shared) and
// whose entries join the set of the material's id (materials sharing an id
// share and merge one set). Drawing with a material selects its set; the
// shader choice then prefers the set's first entry for the shader key whose
// vertex program the geometry can feed (entries sorted most specific first).
//
// A device may keep a program that it cannot draw with (see
// IRenderVertexShader::canDraw); the choice passes over such entries and
// falls back to the built-in shaders.
//
// Lifecycle: sets and generated programs accumulate while materials load
// and are dropped together by freeAutoGenShaders (the renderer freeing all
// its resources between levels).
//
// Threads: the renderer's thread, under the render lock.

#include <cstdint>

class CInStream;
class CMaterialGen3;
class CVertexShaderProgram;
class CPixelShaderProgram;

/// Sets in the table, set 0 unused; the 512th is fatal.
constexpr int32_t kShaderSetCapacity = 512;
/// Entries of one set, and programs or entries of one block.
constexpr int32_t kShaderSetEntryCapacity = 128;

struct SShaderSetEntry {
  int32_t key;  ///< shader key (shader mode)
  CVertexShaderProgram* vertex;
  CPixelShaderProgram* pixel;
};

struct SShaderSet {
  uint32_t key;            ///< the material id
  uint32_t geometryTypes;  ///< OR of the geometry types of every block read
  uint32_t entryCount;
  SShaderSetEntry entries[kShaderSetEntryCapacity];
};

/// Reads the next vertex program of a block into the generated list: an
/// existing program with the same checksum is returned instead (the new one
/// cleared); otherwise its device shader is created. Fatal "Too many auto gen
/// vertex shaders" at 4096, "Can't register vertex shader.  %s" when the
/// device refuses it.
CVertexShaderProgram* addAutoGenVertexShader(CInStream* stream);
/// The same for pixel programs (8192; equal also in texture count and every
/// texture slot).
CPixelShaderProgram* addAutoGenPixelShader(CInStream* stream);

/// Reads a material's shader-set block into the set of its id (a new set
/// when none has the id) and remembers the set index in the material.
void loadAutoGenShaderSets(CMaterialGen3* material, CInStream* stream);

/// Selects the material's set for the next shader choice (null selects
/// none). Fatal "Material '%s' selected without being properly cached.\n"
/// when no set of its id covers its geometry types.
void selectMaterialShaderSet(CMaterialGen3* material);
/// The set of the material's id covering its geometry types (the remembered
/// index first); null when none.
SShaderSet* findShaderSet(CMaterialGen3* material);
/// Geometry types of the first set of the material's id; 0 when none.
uint32_t getShaderSetGeometryTypes(CMaterialGen3* material);

/// The selection selectMaterialShaderSet made, set aside around a draw that
/// must use the built-in shaders and put back after it.
struct SShaderSetSelection {
  uint32_t materialId;
  SShaderSet* set;
};
SShaderSetSelection getShaderSetSelection();
void setShaderSetSelection(const SShaderSetSelection& selection);

/// The selected set's first entry for key whose vertex program reads only
/// elements in mask and whose shaders the device can draw with. False when
/// no set is selected or none fits.
bool findMaterialShaderEntry(uint32_t key, uint32_t mask, CVertexShaderProgram** vertex,
                             CPixelShaderProgram** pixel);
/// The material id of the selected set; 0 when none is selected.
int32_t selectedMaterialShaderId();

/// Sets in use plus one (set 0 is never used) and the set of an index.
int32_t getShaderSetCount();
SShaderSet* getShaderSet(int32_t index);

/// Releases every generated program's device shader and the programs, and
/// empties the set table (count back to 1, nothing selected).
void freeAutoGenShaders();
