#pragma once

// Automatic shader constants. Shaders never receive constants from their
// callers: each program lists constant ids, and before a draw with changed
// state the renderer computes every listed id's value from what it keeps
// (colour, lights, fog, projection, texture transforms, values set by id) and
// the drawing layer's camera, light and viewport state, and uploads it at the
// register the descriptor table gives for the id, (floats + 3) / 4 registers.
//
// Matrices go up transposed: each register holds one column of the engine's
// row-vector matrix, so a shader transforms with one four-component dot
// product per register.
//
// The changed flag is g_stateCache.constantsDirty: every setter here, shader
// choice and a shader change set it; the upload in selectShadersAndStates
// clears it.
//
// Threads: the renderer's thread, under the render lock.

#include <cstdint>

#include "render/shader_program.h"

/// Ids 0-97 the renderer's constants, 98-124 the foliage effects' parameters.
constexpr int32_t kShaderConstantIdCount = 125;
/// Ids whose value the renderer computes or stores.
constexpr uint32_t kRendererConstantIds = 98;
/// Most floats one id's value holds when computed.
constexpr int32_t kShaderConstantMaxFloats = 64;
/// Bones the skinned shaders reserve from vertex register 40.
constexpr int32_t kMaxShaderBones = 64;
constexpr uint32_t kBoneRegister = 40;

struct SShaderConstantInfo {
  uint32_t id;             ///< equal to the position in the table
  const char* name;        ///< the HLSL parameter name
  const char* typeName;
  int32_t arrayCount;      ///< -1 not an array
  uint32_t floatCount;     ///< all floats of the value
  int32_t vertexRegister;  ///< -1 never in a vertex shader
  int32_t pixelRegister;   ///< -1 never in a pixel shader
};

extern const SShaderConstantInfo g_shaderConstantInfo[kShaderConstantIdCount];

/// Returns the renderer's constant state to its start: white constant
/// colour, lighting on, identity texture transforms, nothing stored.
void resetShaderConstants();

/// Writes id's current value into out (room for kShaderConstantMaxFloats);
/// returns the floats written: 0 for ids above 97 and for 38, 72 and 90.
int32_t computeAutoShaderConstant(uint32_t id, float* out);

/// Computes and sets every constant of the program at its vertex (pixel)
/// register.
void uploadVertexConstants(const CVertexShaderProgram& program);
void uploadPixelConstants(const CPixelShaderProgram& program);

/// The renderer's reflection view of the water pass (id 92) and the water's
/// deep and shallow colours (ids 95, 96); matrix row-vector 4 x 4.
void setWaterReflectionView(const float* matrix);
void setWaterColours(const float* deep, const float* shallow);

// Table entries.
int32_t APIDLLsetShaderConstant(int32_t id, const float* values, int32_t count);
int32_t APIDLLsetColor(float alpha, float red, float green, float blue);
int32_t APIDLLsetAlpha(float alpha);
int32_t APIDLLsetAmbientColor(float red, float green, float blue);
int32_t APIDLLsetLightColor(float red, float green, float blue, int32_t index);
int32_t APIDLLsetLightingMode(int32_t mode);
int32_t APIDLLsetPointLight(float value, float red, float green, float blue);
int32_t APIDLLsetWaterClipHeight(float height, const float* vector);
int32_t APIDLLsetAlphaRefValue(float value);
/// The two rows of four floats of a slot's (0-2) texture-coordinate transform.
void getTextureTransform(int32_t slot, float* rows);
int32_t APIDLLsetTextureTransform(int32_t slot, const float* matrix);
int32_t APIDLLsetClipPlane(int32_t plane, const float* normal, float distance);
int32_t APIDLLenableClipPlane(int32_t plane, uint8_t on);
/// count row-vector 4 x 4 bone matrices as three registers each (register k
/// column k) from vertex register 40; more than 64 is fatal.
int32_t APIDLLsetVertexShaderConstants(const float* matrices, int32_t count);
