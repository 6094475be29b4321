/*
 * Keeps the values behind the shaders' named constants and turns them into register uploads. The
 * setters write into one shared state block and raise the dirty flag in the state cache. At
 * upload, the ids listed by a shader program are walked, computeAutoShaderConstant produces each
 * value, and the value goes to the register the table gives for that shader stage. Matrices,
 * viewport, clip planes and fog are not kept here but read from their owners at that moment, so
 * those must be current before an upload. Bone matrices skip this path and go straight to the
 * device.
 */
#include "render/shader_constants.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/math/matrix4.h"
#include "render/device_errors.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"

// Columns are id, name, type, array length or -1, total floats, vertex register and pixel
// register, where -1 means the stage has no such constant. Rows are looked up by index, so a row's
// position must equal its id. Float counts cover the whole array: 64 bones of 12 floats give 768.
// Several ids share a register, for example 7 and 9 at vertex register 8, so in a program listing
// both the later upload wins.
const SShaderConstantInfo g_shaderConstantInfo[kShaderConstantIdCount] = {
    {0, "cTextureTransform", "float2x4", -1, 8, 28, 8},
    {1, "cTextureTransform2", "float2x4", -1, 8, 30, 10},
    {2, "cTextureTransform3", "float2x4", -1, 8, 32, 12},
    {3, "cConstantColor", "float4", -1, 4, 17, 2},
    {4, "cFogParams", "float4", -1, 4, 18, -1},
    {5, "cFogColor", "float3", -1, 3, -1, 22},
    {6, "cView", "float3", -1, 3, 4, 23},
    {7, "cLightDirection", "float3", -1, 3, 8, 5},
    {8, "cLightDirectionInertial", "float3", -1, 3, 20, 5},
    {9, "cLight1Direction", "float3", -1, 3, 8, 5},
    {10, "cLight1DirectionInertial", "float3", -1, 3, -1, 5},
    {11, "cLight2Direction", "float3", -1, 3, 9, 6},
    {12, "cLight2DirectionInertial", "float3", -1, 3, -1, 6},
    {13, "cLight3Direction", "float3", -1, 3, 10, 7},
    {14, "cLight3DirectionInertial", "float3", -1, 3, -1, 7},
    {15, "cWater", "float4", -1, 4, 35, 12},
    {16, "cOmni0PosRad", "float4", -1, 4, 8, 24},
    {17, "cAmbientLightColor", "float3", -1, 3, 16, 0},
    {18, "cAmbientLightColorTimesConstantColor", "float3", -1, 3, 16, 0},
    {19, "cLightColor", "float3", -1, 3, 19, 1},
    {20, "cLightColorTimesConstantColor", "float3", -1, 3, 19, 1},
    {21, "cOmniLightColor", "float3", -1, 3, 19, 1},
    {22, "cOmniLightColorTimesConstantColor", "float3", -1, 3, 19, 1},
    {23, "cLight1Color", "float3", -1, 3, 19, 1},
    {24, "cLight1ColorTimesConstantColor", "float3", -1, 3, 19, 1},
    {25, "cLight2Color", "float3", -1, 3, 24, 3},
    {26, "cLight2ColorTimesConstantColor", "float3", -1, 3, 24, 3},
    {27, "cLight3Color", "float3", -1, 3, 25, 4},
    {28, "cLight3ColorTimesConstantColor", "float3", -1, 3, 25, 4},
    {29, "cScreenCenter", "float4", -1, 4, 26, -1},
    {30, "cClipping", "float4", -1, 4, 27, 41},
    {31, "cObjectToView", "float4x4", -1, 16, 0, 25},
    {32, "cObjectToWorld", "float3x4", -1, 12, 5, 29},
    {33, "cObjectToSpot", "float4x4", -1, 16, 12, 32},
    {34, "cObjectToLight", "float3x4", -1, 12, 9, 36},
    {35, "cObjectToVolume", "float2x4", -1, 8, 22, -1},
    {36, "cSpecularExponent", "float", -1, 1, -1, 3},
    {37, "cClipPlane0", "float4", -1, 4, 36, -1},
    {38, "cBoneMatrices", "float3x4", 64, 768, 40, -1},
    {39, "cShadowBias", "float2", -1, 2, -1, 4},
    {40, "cShadowDetailDistanceRamp", "float2", -1, 2, 21, 3},
    {41, "cClipPlanes", "float2", -1, 2, -1, 4},
    {42, "cPixelSize", "float2", -1, 2, -1, 5},
    {43, "cColorScale", "float2", -1, 2, -1, 39},
    {44, "cDOFPlanes", "float4", -1, 4, -1, 6},
    {45, "cDOFPeripheral", "float4", -1, 4, -1, 7},
    {46, "cDecalTransformDir", "float3", -1, 3, -1, 9},
    {47, "cBloomIntensity", "float", -1, 1, -1, 4},
    {48, "cContrastAndExposure", "float2", -1, 2, -1, 5},
    {49, "cBrightPassThreshold", "float", -1, 1, -1, 6},
    {50, "cSampleOffsets", "float4", 16, 64, -1, 5},
    {51, "cSampleWeights", "float4", 16, 64, -1, 22},
    {52, "cTrapezoidalShadowTransformScreen", "float4x4", -1, 16, 20, 14},
    {53, "cTrapezoidalShadowTransformTexture", "float4x4", -1, 16, -1, 14},
    {54, "cTrapezoidalShadowTransformTexture2", "float4x4", -1, 16, -1, 18},
    {55, "cAlphaRef", "float", -1, 1, -1, 4},
    {56, "cMaterialVariable0", "float4", -1, 4, 28, 40},
    {57, "cMaterialVariable1", "float4", -1, 4, 29, 41},
    {58, "cMaterialVariable2", "float4", -1, 4, 30, 42},
    {59, "cMaterialVariable3", "float4", -1, 4, 31, 43},
    {60, "cMaterialVariable4", "float4", -1, 4, 32, 44},
    {61, "cMaterialVariable5", "float4", -1, 4, 33, 45},
    {62, "cMaterialVariable6", "float4", -1, 4, 34, 46},
    {63, "cMaterialVariable7", "float4", -1, 4, 35, 47},
    {64, "cDebugVSVariables", "float4", -1, 4, 200, -1},
    {65, "cDebugPSVariables", "float4", -1, 4, -1, 200},
    {66, "cMemExportOffset", "float4", -1, 4, -1, 48},
    {67, "cTextureSize", "float4", -1, 4, -1, 49},
    {68, "cMetaBallConstants", "float4", -1, 4, -1, 50},
    {69, "cMetaBallConstantsA", "float4", -1, 4, -1, 51},
    {70, "cMetaBallConstantsB", "float4", -1, 4, -1, 52},
    {71, "cMetaBallConstantsC", "float4", -1, 4, -1, 53},
    {72, "cSelfIllumScale", "float", -1, 1, 232, 54},
    {73, "cDecalTransform", "float3x4", -1, 12, -1, 55},
    {74, "cShadowMapSize", "float2", -1, 2, -1, 58},
    {75, "cRadialBlurCenterStartWidth", "float4", -1, 4, -1, 59},
    {76, "cRadialBlurStrength", "float", -1, 1, -1, 60},
    {77, "cRadialBlurColour", "float4", -1, 4, -1, 61},
    {78, "cRadialBlurCenter", "float2", -1, 2, -1, 62},
    {79, "cRadialBlurMinLength", "float", -1, 1, -1, 63},
    {80, "cRadialBlurMaxLength", "float", -1, 1, -1, 64},
    {81, "cScopeViewCenter", "float2", -1, 2, -1, 65},
    {82, "cScopeViewRadius", "float", -1, 1, -1, 66},
    {83, "cScopeViewAspectRatio", "float", -1, 1, -1, 67},
    {84, "cScopeViewDesaturate", "float", -1, 1, -1, 68},
    {85, "cMotionBlurStrength", "float", -1, 1, -1, 69},
    {86, "cMotionBlurVelocity", "float2", -1, 2, -1, 70},
    {87, "cColourOverlayAlpha", "float", -1, 1, -1, 71},
    {88, "cColourOverlayColour", "float4", -1, 4, -1, 72},
    {89, "cProjectionInverse", "float4x4", -1, 16, -1, 60},
    {90, "cRippleTime", "float", -1, 1, -1, 73},
    {91, "cWorld", "float4x4", -1, 16, 4, -1},
    {92, "cReflectionView", "float4x4", -1, 16, 8, -1},
    {93, "cProjection", "float4x4", -1, 16, 12, -1},
    {94, "cViewPos", "float4", -1, 4, 16, -1},
    {95, "cDeepWaterColor", "float4", -1, 4, -1, 26},
    {96, "cShallowWaterColor", "float4", -1, 4, -1, 30},
    {97, "cDesaturationParams", "float4", -1, 4, -1, 31},
    {98, "g_mModelViewProj", "float4x4", -1, 16, 0, 0},
    {99, "g_vTreePos", "float4", -1, 4, 4, 4},
    {100, "g_fTreeScale", "float", -1, 1, 5, 5},
    {101, "g_fWindMatrixOffset", "float", -1, 1, 6, 6},
    {102, "g_vSelfShadowMotion", "float2", -1, 2, 7, 7},
    {103, "g_vCameraAngles", "float2", -1, 2, 8, 8},
    {104, "g_vLightDir", "float3", -1, 3, 9, 9},
    {105, "g_vLightDiffuse", "float3", -1, 3, 10, 10},
    {106, "g_vMaterialDiffuse", "float4", -1, 4, 11, 11},
    {107, "g_fDiffuseScale", "float", -1, 1, 12, 12},
    {108, "g_vMaterialAmbient", "float4", -1, 4, 13, 13},
    {109, "g_fAmbientScale", "float", -1, 1, 14, 14},
    {110, "g_fLeafLightingAdjust", "float", -1, 1, 15, 15},
    {111, "g_vFogColor", "float4", -1, 4, 16, 16},
    {112, "g_vFogParams", "float3", -1, 3, 17, 17},
    {113, "g_vTreeRotationTrig", "float4", -1, 4, 19, 19},
    {114, "g_vCameraAzimuthTrig", "float4", -1, 4, 20, 20},
    {115, "g_vBranchLodValues", "float2", -1, 2, 21, 21},
    {116, "g_amWindMatrices", "float4x4", 7, 112, 22, 22},
    {117, "g_v360TexCoords", "float4", 24, 96, 38, 38},
    {118, "g_avLeafAngles", "float2", 40, 80, 50, 50},
    {119, "g_vLeafAngleScalars", "float2", -1, 2, 70, 70},
    {120, "g_amBBNormals", "float4x4", -1, 16, 22, 22},
    {121, "g_amBBBinormals", "float4x4", -1, 16, 26, 26},
    {122, "g_amBBTangents", "float4x4", -1, 16, 30, 30},
    {123, "g_fBillboardFadeValue", "float", -1, 1, 97, 97},
    {124, "g_fSpecialAzimuth", "float", -1, 1, 34, 34},
};

namespace {

// What the renderer keeps behind the constants.
struct SShaderConstantState {
  float constantColour[4];  // r, g, b, a
  // Only zero or non-zero matters when values are computed. Zero turns the three light colours
  // black and the ambient colour white; the omni colour ignores it.
  int32_t lightingMode;
  float lightColour[3][3];
  float ambientColour[3];
  float omniColour[3];
  // Sent as the fourth component of cOmni0PosRad, behind the light's position.
  float omniValue;
  float water[4];  // the vector and, as w, the scalar
  // Handed out as id 36; APIDLLsetAlphaRefValue writes it.
  float specular;
  // Two rows of four floats for each slot; slots 0 to 2 are also the constant ids 0 to 2.
  float textureTransform[3][8];
  float reflectionView[16];  // transposed
  float deepWater[4];
  float shallowWater[4];
  // Values for ids that are not computed, already in the layout the registers need. Ids 52 to 54
  // are transposed before they land here.
  float stored[kRendererConstantIds][kShaderConstantMaxFloats];
};

SShaderConstantState g_constants;

// The first two rows of an identity matrix, which pass u and v through unchanged.
constexpr float kIdentityRows[8] = {1, 0, 0, 0, 0, 1, 0, 0};

void markChanged() { g_stateCache.constantsDirty = 1; }

// The first three rows of the transpose: three registers, one per column.
void transpose3x4(const float* m, float* out) {
  // The source keeps its translation in the fourth row, so m[12], m[13] and m[14] end up in
  // out[3], out[7] and out[11], the w of each register. The source's fourth column is dropped.
  for (int32_t c = 0; c < 3; ++c) {
    for (int32_t r = 0; r < 4; ++r) {
      out[c * 4 + r] = m[r * 4 + c];
    }
  }
}

void times(const float* a, const float* b, float* out) {
  for (int32_t i = 0; i < 3; ++i) {
    out[i] = a[i] * b[i];
  }
}

void copy3(const float* from, float* out) { std::memcpy(out, from, sizeof(float) * 3); }

// Light 1 for shader key 13, light 2 for key 14, else light 0.
int32_t currentLight() {
  const uint32_t key = g_stateCache.shaderMode;
  return key == 13 ? 1 : key == 14 ? 2 : 0;
}

// The shaders get the opposite of the vector CMini3D returns, hence the sign change. This is the
// object space variant, so the result depends on the current object's matrix.
void lightDirectionInObject(int32_t light, float* out) {
  CMini3D::getLightDirectionInObject(out, light);
  for (int32_t i = 0; i < 3; ++i) {
    out[i] = -out[i];
  }
}

void lightDirectionInWorld(int32_t light, float* out) {
  CMini3D::getLightDirection(out, light);
  for (int32_t i = 0; i < 3; ++i) {
    out[i] = -out[i];
  }
}

// Expects a light from 0 to 2 and does not check it. With lighting off the light adds nothing, and
// the ambient colour takes over at full strength.
void lightColour(int32_t light, float* out) {
  if (g_constants.lightingMode != 0) {
    copy3(g_constants.lightColour[light], out);
  } else {
    out[0] = out[1] = out[2] = 0.0f;
  }
}

// Only red, green and blue are multiplied; the constant alpha reaches the shaders through
// cConstantColor alone.
void lightColourTimesConstant(int32_t light, float* out) {
  float colour[3];
  lightColour(light, colour);
  times(colour, g_constants.constantColour, out);
}

// T maps the texture bias back out of the shadow transform's clip space:
// the stored value is (T x M x B) transposed.
void storeShadowTextureTransform(const float* m, float* out) {
  // With row vectors, kB takes clip space to texture space (x * 0.5 + 0.5, y * -0.5 + 0.5) and kT
  // is its inverse. For example u = 0.75 becomes 0.5 under kT and 0.75 again under kB, so an
  // identity m gives an identity result. The two tables must stay inverses of each other.
  static const float kT[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  static const float kB[16] = {0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1};
  float tm[16];
  float tmb[16];
  multiplyMatrix4(tm, kT, m);
  multiplyMatrix4(tmb, tm, kB);
  transposeMatrix4(out, tmb);
}

// Float count stored by APIDLLsetShaderConstant for id: -1 copies the
// caller's count, 0 stores nothing.
int32_t storedFloats(int32_t id) {
  // The fixed counts equal the table's float counts and override the caller's count, so the caller
  // must supply at least that many floats. Ids 52 to 54 never get here, because the setter handles
  // them first. The default covers ids whose values are computed or set through their own
  // functions.
  switch (id) {
    case 5: case 50: case 51: case 56: case 57: case 58: case 59: case 60: case 61: case 62:
    case 63: case 64: case 65: case 73:
      return -1;
    case 35:
      return 8;
    case 39: case 40: case 43: case 48: case 74: case 78: case 81: case 86:
      return 2;
    case 44: case 45: case 66: case 67: case 68: case 69: case 70: case 71: case 75: case 77:
    case 88: case 97:
      return 4;
    case 46:
      return 3;
    case 47: case 49: case 55: case 76: case 79: case 80: case 82: case 83: case 84: case 85:
    case 87:
      return 1;
    default:
      return 0;
  }
}

// Runs the reset during static initialisation, so the defaults are in place even if a shader
// constant is read before anyone calls resetShaderConstants.
struct SInitialConstants {
  SInitialConstants() { resetShaderConstants(); }
};
const SInitialConstants g_initialConstants;

}  // namespace

void resetShaderConstants() {
  // Everything starts at zero; only the values whose neutral setting is not zero are written
  // afterwards. This does not raise the dirty flag.
  std::memset(&g_constants, 0, sizeof(g_constants));
  for (float& c : g_constants.constantColour) {
    c = 1.0f;
  }
  g_constants.lightingMode = 1;
  for (float* rows : g_constants.textureTransform) {
    std::memcpy(rows, kIdentityRows, sizeof(kIdentityRows));
  }
  for (int32_t i = 0; i < 4; ++i) {
    // Steps of five hit elements 0, 5, 10 and 15, the diagonal of the 4x4 matrix.
    g_constants.reflectionView[i * 5] = 1.0f;
  }
}

// Writes the current value of one constant to out and returns the number of floats written; 0
// means there is nothing to upload. Ids with a case are computed, the rest fall through to the
// stored values. The buffer must have room for the id's full float count.
int32_t computeAutoShaderConstant(uint32_t id, float* out) {
  const SShaderConstantState& s = g_constants;
  // Ids from kRendererConstantIds upwards have no row in stored, so their count stays 0 and the
  // fall-through returns before indexing it.
  const int32_t floats = id < kRendererConstantIds
                             ? static_cast<int32_t>(g_shaderConstantInfo[id].floatCount)
                             : 0;
  switch (id) {
    case 0: case 1: case 2:
      std::memcpy(out, s.textureTransform[id], sizeof(float) * 8);
      return 8;
    case 3:
      std::memcpy(out, s.constantColour, sizeof(float) * 4);
      return 4;
    case 4:
      // The choice follows the flags of the last draw, so these must be set before the upload. A
      // draw without fog gets fixed values instead of leftovers from an earlier fogged one.
      if ((g_stateCache.lastDrawFlags & kDrawFlagFog) != 0) {
        std::memcpy(out, g_stateCache.fogConstant, sizeof(float) * 4);
      } else {
        const float noFog[4] = {0, 1, 0, 1};
        std::memcpy(out, noFog, sizeof(noFog));
      }
      return 4;
    case 6:
      copy3(g_mini3d.top()->m + 16, out);
      return 3;
    case 7:
      lightDirectionInObject(currentLight(), out);
      return 3;
    case 8:
      lightDirectionInWorld(currentLight(), out);
      return 3;
    case 9: case 11: case 13:
      // Ids 9, 11 and 13 map to lights 0, 1 and 2; the world space ids 10, 12 and 14 do the same
      // below.
      lightDirectionInObject(static_cast<int32_t>(id - 9) / 2, out);
      return 3;
    case 10: case 12: case 14:
      lightDirectionInWorld(static_cast<int32_t>(id - 10) / 2, out);
      return 3;
    case 15:
      std::memcpy(out, s.water, sizeof(float) * 4);
      return 4;
    case 16:
      copy3(CMini3D::getPointLightInObject(), out);
      out[3] = s.omniValue;
      return 4;
    case 17:
      // With lighting off, white ambient plus black lights add up to exactly 1, so surfaces keep
      // their own colour.
      if (s.lightingMode != 0) {
        copy3(s.ambientColour, out);
      } else {
        out[0] = out[1] = out[2] = 1.0f;
      }
      return 3;
    case 18:
      if (s.lightingMode != 0) {
        times(s.ambientColour, s.constantColour, out);
      } else {
        // The same rule as above with the constant colour already multiplied in: white times the
        // colour is the colour itself.
        copy3(s.constantColour, out);
      }
      return 3;
    case 19:
      lightColour(currentLight(), out);
      return 3;
    case 20:
      lightColourTimesConstant(currentLight(), out);
      return 3;
    case 21:
      // Not affected by the lighting mode, unlike the other light colours.
      copy3(s.omniColour, out);
      return 3;
    case 22:
      times(s.omniColour, s.constantColour, out);
      return 3;
    case 23: case 25: case 27:
      lightColour(static_cast<int32_t>(id - 23) / 2, out);
      return 3;
    case 24: case 26: case 28:
      lightColourTimesConstant(static_cast<int32_t>(id - 24) / 2, out);
      return 3;
    case 29: {
      // Transformed vertices address pixels with centres on integers, so the
      // viewport's centre lies half a pixel before its middle.
      const SViewport& v = g_renderer.cachedViewport;
      // For an 800 by 600 viewport at 0, 0 the result is 399.5, 299.5, 1/400 and -1/300. The last
      // factor is negative because pixel rows count downwards while clip space y points up. An
      // empty viewport yields 0 instead of a division by zero.
      const float halfWidth = static_cast<float>(v.width) * 0.5f;
      const float halfHeight = static_cast<float>(v.height) * 0.5f;
      out[0] = static_cast<float>(v.x) + halfWidth - 0.5f;
      out[1] = static_cast<float>(v.y) + halfHeight - 0.5f;
      out[2] = halfWidth > 0.0f ? 1.0f / halfWidth : 0.0f;
      out[3] = halfHeight > 0.0f ? -1.0f / halfHeight : 0.0f;
      return 4;
    }
    case 30:
      std::memcpy(out, g_renderer.clippingConstant, sizeof(float) * 4);
      return 4;
    case 31:
      // Copied as the renderer holds it, with no transpose here, unlike the matrices below.
      std::memcpy(out, g_renderer.worldViewProjection, sizeof(float) * 16);
      return 16;
    case 32:
      transpose3x4(CMini3D::getObjectToWorldMatrix(), out);
      return 12;
    case 33:
      transposeMatrix4(out, CMini3D::getObjectToProjectorTextureMatrix());
      return 16;
    case 34:
      transpose3x4(CMini3D::getObjectToProjectorMatrix(), out);
      return 12;
    case 36:
      out[0] = s.specular;
      return 1;
    case 37:
      // Only plane 0 is offered as a constant. It is converted at upload time, so it follows
      // changes made after the plane was set.
      clipPlaneToClipSpace(g_stateCache.clipPlanes[0], out);
      return 4;
    case 41:
      out[0] = g_renderer.nearClip;
      out[1] = g_renderer.farClip;
      return 2;
    case 42: {
      const SViewport& v = g_renderer.cachedViewport;
      out[0] = v.width > 0 ? 1.0f / static_cast<float>(v.width) : 0.0f;
      out[1] = v.height > 0 ? 1.0f / static_cast<float>(v.height) : 0.0f;
      return 2;
    }
    // Returning 0 makes the uploader leave the registers alone. For 38 this matters: the bones are
    // written directly by APIDLLsetVertexShaderConstants and must not be overwritten.
    case 38: case 72: case 90:
      return 0;
    case 89:
      transposeMatrix4(out, g_renderer.projectionInverse);
      return 16;
    case 91:
      // The object-to-world matrix transposed like 92 and 93: the water
      // vertex shader chains the three.
      transposeMatrix4(out, CMini3D::getObjectToWorldMatrix());
      return 16;
    case 92:
      std::memcpy(out, s.reflectionView, sizeof(float) * 16);
      return 16;
    case 93:
      transposeMatrix4(out, g_renderer.projectionMatrix);
      return 16;
    case 94:
      CMini3D::getCameraPosition(out);
      // The camera call supplies three floats; w is set here so that all four are defined.
      out[3] = 0.0f;
      return 4;
    case 95:
      std::memcpy(out, s.deepWater, sizeof(float) * 4);
      return 4;
    case 96:
      std::memcpy(out, s.shallowWater, sizeof(float) * 4);
      return 4;
    default:
      break;
  }
  if (floats == 0) {
    return 0;
  }
  // Returns the id's full count even if the setter was given fewer floats; the remainder holds
  // whatever was stored before, or zero after a reset.
  std::memcpy(out, s.stored[id], sizeof(float) * static_cast<size_t>(floats));
  return floats;
}

namespace {

// Both register files are filled the same way; the info's register for that
// file and the device's upload entry pick which.
template <typename TProgram>
void uploadConstants(const TProgram& program, int32_t SShaderConstantInfo::*shaderRegister,
                     HRESULT (IRenderDevice::*upload)(uint32_t, const float*, uint32_t)) {
  // The loop uses the device without a test, so uploads may only happen while one exists.
  IRenderDevice* device = g_renderer.device;
  for (int32_t i = 0; i < program.constantCount; ++i) {
    const SShaderConstantInfo& info = g_shaderConstantInfo[program.constants[i]];
    // Zeroed for each constant because registers are sent whole: a float3 such as cLightDirection
    // fills one register, and its w goes out as 0.
    float value[kShaderConstantMaxFloats] = {};
    // Skips constants without a register in this stage and those with no value to send, which
    // leaves the register's current content in place.
    if (info.*shaderRegister < 0 || computeAutoShaderConstant(info.id, value) == 0) {
      continue;
    }
    (device->*upload)(static_cast<uint32_t>(info.*shaderRegister), value,
                      static_cast<uint32_t>((info.floatCount + 3) / 4));
  }
}

}  // namespace

// A listed constant without a vertex register, such as cFogColor, is passed over.
void uploadVertexConstants(const CVertexShaderProgram& program) {
  uploadConstants(program, &SShaderConstantInfo::vertexRegister,
                  &IRenderDevice::setVertexShaderConstantF);
}

// The same id can sit elsewhere in this stage: cView is vertex register 4 but pixel register 23.
void uploadPixelConstants(const CPixelShaderProgram& program) {
  uploadConstants(program, &SShaderConstantInfo::pixelRegister,
                  &IRenderDevice::setPixelShaderConstantF);
}

void setWaterReflectionView(const float* matrix) {
  // Transposed once here, so the upload of id 92 is a plain copy.
  transposeMatrix4(g_constants.reflectionView, matrix);
  markChanged();
}

void setWaterColours(const float* deep, const float* shallow) {
  std::memcpy(g_constants.deepWater, deep, sizeof(float) * 4);
  std::memcpy(g_constants.shallowWater, shallow, sizeof(float) * 4);
  markChanged();
}

// Returns 0 only for a null pointer. Unknown ids, and ids whose value is computed or has its own
// setter, are accepted with 1 but nothing is stored.
int32_t APIDLLsetShaderConstant(int32_t id, const float* values, int32_t count) {
  if (values == nullptr) {
    FATAL_ERROR("APIDLLsetShaderConstant, value is null!");
    return 0;
  }
  // Raised before the id is looked at, so even an ignored id causes the constants to count as
  // changed.
  markChanged();
  if (id < 0 || id >= static_cast<int32_t>(kRendererConstantIds)) {
    return 1;
  }
  float* store = g_constants.stored[id];
  // The shadow matrices are read as 16 floats whatever count says.
  if (id == 52) {
    transposeMatrix4(store, values);
    return 1;
  }
  if (id == 53 || id == 54) {
    storeShadowTextureTransform(values, store);
    return 1;
  }
  int32_t floats = storedFloats(id);
  if (floats < 0) {
    // Copied as given, up to what the id holds.
    const int32_t room = static_cast<int32_t>(g_shaderConstantInfo[id].floatCount);
    // For cFogColor, which holds 3 floats, a count of 4 stores 3 and a count of -1 stores none. A
    // count of 2 replaces the first two and keeps the old third. Without the upper limit a long
    // input would run into the next id's values.
    floats = count < 0 ? 0 : count > room ? room : count;
  }
  std::memcpy(store, values, sizeof(float) * static_cast<size_t>(floats));
  return 1;
}

// Alpha comes first in the arguments but last in the store: (0.5, 1, 0, 0) is kept as 1, 0, 0,
// 0.5. Setting the same colour again does not raise the dirty flag.
int32_t APIDLLsetColor(float alpha, float red, float green, float blue) {
  float* c = g_constants.constantColour;
  if (c[0] != red || c[1] != green || c[2] != blue || c[3] != alpha) {
    c[0] = red;
    c[1] = green;
    c[2] = blue;
    c[3] = alpha;
    markChanged();
  }
  return 1;
}

int32_t APIDLLsetAlpha(float alpha) {
  if (g_constants.constantColour[3] != alpha) {
    g_constants.constantColour[3] = alpha;
    markChanged();
  }
  return 1;
}

int32_t APIDLLsetAmbientColor(float red, float green, float blue) {
  g_constants.ambientColour[0] = red;
  g_constants.ambientColour[1] = green;
  g_constants.ambientColour[2] = blue;
  markChanged();
  return 1;
}

int32_t APIDLLsetLightColor(float red, float green, float blue, int32_t index) {
  // Three lights exist; any other index changes nothing and returns 0.
  if (index < 0 || index > 2) {
    return 0;
  }
  g_constants.lightColour[index][0] = red;
  g_constants.lightColour[index][1] = green;
  g_constants.lightColour[index][2] = blue;
  markChanged();
  return 1;
}

// A change between two non-zero modes marks the constants as changed although the computed colours
// stay the same.
int32_t APIDLLsetLightingMode(int32_t mode) {
  if (g_constants.lightingMode != mode) {
    g_constants.lightingMode = mode;
    markChanged();
  }
  return 1;
}

// Sets only the colour and the fourth component; the light's position is read from CMini3D at
// upload.
int32_t APIDLLsetPointLight(float value, float red, float green, float blue) {
  g_constants.omniValue = value;
  g_constants.omniColour[0] = red;
  g_constants.omniColour[1] = green;
  g_constants.omniColour[2] = blue;
  markChanged();
  return 1;
}

int32_t APIDLLsetWaterClipHeight(float height, const float* vector) {
  // A null vector keeps the previous one, so the height can be changed by itself.
  if (vector != nullptr) {
    copy3(vector, g_constants.water);
  }
  g_constants.water[3] = height;
  markChanged();
  return 1;
}

int32_t APIDLLsetAlphaRefValue(float value) {
  if (g_constants.specular != value) {
    g_constants.specular = value;
    markChanged();
  }
  return 1;
}

// The slot must be 0 to 2 and is not checked; rows must have room for eight floats.
void getTextureTransform(int32_t slot, float* rows) {
  std::memcpy(rows, g_constants.textureTransform[slot], sizeof(g_constants.textureTransform[slot]));
}

// A negative slot resets all three transforms and ignores matrix. Slots 0 to 2 take eight floats,
// already laid out as two rows, or the identity when matrix is null. A higher slot returns 0 and
// changes nothing.
int32_t APIDLLsetTextureTransform(int32_t slot, const float* matrix) {
  if (slot < 0) {
    for (float* rows : g_constants.textureTransform) {
      std::memcpy(rows, kIdentityRows, sizeof(kIdentityRows));
    }
  } else if (slot <= 2) {
    std::memcpy(g_constants.textureTransform[slot], matrix != nullptr ? matrix : kIdentityRows,
                sizeof(kIdentityRows));
  } else {
    return 0;
  }
  markChanged();
  return 1;
}

int32_t APIDLLsetClipPlane(int32_t plane, const float* normal, float distance) {
  if (normal == nullptr) {
    return 0;
  }
  // The plane is kept with the other clip planes rather than in g_constants, but cClipPlane0 is
  // derived from it, so the constants must be marked as changed too.
  const float equation[4] = {normal[0], normal[1], normal[2], distance};
  storeClipPlane(plane, equation);
  markChanged();
  return 1;
}

int32_t APIDLLenableClipPlane(int32_t plane, uint8_t on) {
  enableClipPlane(plane, on != 0);
  markChanged();
  return 1;
}

// Each bone is a 4x4 matrix of 16 floats that becomes three registers. From register 40, 64 bones
// take 192 registers and end at 231, just below cSelfIllumScale.
int32_t APIDLLsetVertexShaderConstants(const float* matrices, int32_t count) {
  // The shaders reserve 64 bones; more would overwrite cSelfIllumScale at
  // register 232 or run past register 255.
  if (count < 0 || count > kMaxShaderBones) {
    FATAL_ERROR("APIDLLsetVertexShaderConstants - %d bones, at most %d", count, kMaxShaderBones);
    return 0;
  }
  IRenderDevice* device = g_renderer.device;
  // Without a device the call succeeds but the matrices are not remembered; they have to be set
  // again once a device exists.
  if (device == nullptr || count == 0) {
    return 1;
  }
  // Twelve floats for each bone, sized for the largest count so that no allocation is needed. The
  // count check above keeps the loop inside it.
  float registers[kMaxShaderBones * 12];
  for (int32_t b = 0; b < count; ++b) {
    transpose3x4(matrices + b * 16, registers + b * 12);
  }
  // Taken only after the matrices are converted, so the lock covers just the device call and its
  // error report.
  CRenderLockScope lock;
  reportDirectXError(
      device->setVertexShaderConstantF(kBoneRegister, registers, static_cast<uint32_t>(count) * 3),
      "Set vertex shader constants");
  return 1;
}
