/*
 * Makes the drawing state match a material and remembers which one was selected last.
 * CMaterialGen3::select works in a fixed order: textures, transforms, shader variables, alpha test
 * and blending, then the shader set. The transforms read the global animation time, so it has to
 * be advanced before selection.
 */
#include "render/material_select.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/shader_sets.h"

uint8_t contextDrawActive = 0;
uint32_t contextSavedLightingMode = 0;
uint32_t contextSavedRenderFlags = 0;
uint32_t contextSavedCullMode = 0;

namespace {

// Not owned: a material destroyed while selected leaves this dangling until it is cleared.
CMaterialGen3* g_currentMaterial = nullptr;
float g_materialTime = 0.0f;

constexpr float kOpaqueAlphaRef = 255.0f;
constexpr float kCutOutAlphaScale = 248.0f;
constexpr int32_t kValuesPerConstant = 4;

}  // namespace

CMaterialGen3* getCurrentMaterial() { return g_currentMaterial; }

void deselectMaterial() {
  g_currentMaterial = nullptr;
  selectMaterialShaderSet(nullptr);
}

namespace mini3d_services {
// Unlike deselectMaterial, this leaves the shader set bound.
void clearCurrentMaterial() { g_currentMaterial = nullptr; }
}  // namespace mini3d_services

SMaterialRestoreStates getMaterialRestoreStates() {
  if (contextDrawActive != 0) {
    return {contextSavedLightingMode, contextSavedRenderFlags, contextSavedCullMode};
  }
  return {g_mini3d.lightingMode, g_mini3d.renderFlags, g_mini3d.cullMode};
}

float getMaterialTime() { return g_materialTime; }
void setMaterialTime(float seconds) { g_materialTime = seconds; }
void advanceMaterialTime(float seconds) { g_materialTime += seconds; }

void CMaterialGen3::select() {
  g_currentMaterial = this;
  // An id of zero marks a material that was never loaded.
  if (id == 0) {
    String description;
    getDescription(&description);
    FATAL_ERROR("Material '%s' selected for rendering before being cached.", description.c_str());
  }

  // Addressing before the texture, per texture in order: a later texture on
  // the same stage wins.
  for (int32_t i = 0; i < textureCount; ++i) {
    SMaterialTexture& texture = textures[i];
    // Addressing is set even for a texture that is flagged not to be bound.
    CMini3D::setTextureClamp(static_cast<uint32_t>(texture.clampBits), texture.stage);
    if ((texture.flags & kMaterialTextureNoBind) == 0) {
      CMini3D::selectTexture(&texture.ref, texture.stage);
    }
  }

  // Slot -1 clears all transforms, so none survives from a material that had more of them.
  CMini3D::setTextureTransform(-1, nullptr);
  for (int32_t i = 0; i < transformCount; ++i) {
    float rows[8];
    transforms[i].evaluate(g_materialTime, rows);
    CMini3D::setTextureTransform(i, rows);
  }

  for (int32_t i = 0; i < variableCount; ++i) {
    const SMaterialVariableDef& variable = variables[i];
    SMaterialVariable request;
    // The table index found last time goes in with the name, and the index found now is kept for
    // the next selection.
    request.cachedIndex = variableTableIndex[i];
    std::memcpy(request.name, variable.name, sizeof(request.name));
    const SMaterialVariableEntry* entry = CMini3D::findMaterialVariable(&request);
    if (entry == nullptr) {
      continue;
    }
    variableTableIndex[i] = request.cachedIndex;
    CMini3D::setShaderConstant(variable.constantId, entry->values, kValuesPerConstant);
    // Five to eight values need a second register, which is sent whole: with five, the table's
    // three values after them go along.
    if (variable.valueCount > kValuesPerConstant) {
      CMini3D::setShaderConstant(variable.constantId + 1, entry->values + kValuesPerConstant,
                                 kValuesPerConstant);
    }
  }

  CMini3D::setAlphaRefValue(kOpaqueAlphaRef);
  const float alpha = g_mini3d.colourA;
  if ((flags & kMaterialFlagOwnAlphaRef) != 0) {
    if (blendMode != kBlendOpaque) {
      // Blending is only ever switched on here; an opaque material keeps the caller's setting.
      g_mini3d.blendEnabled = 1;
      // The conversion cuts the fraction: 255 x 0.25 = 63.75 gives 63.
      CMini3D::setAlphaTest(static_cast<uint32_t>(static_cast<float>(alphaRef) * alpha));
    } else {
      CMini3D::setAlphaTest(0);
    }
  } else if (blendMode == kBlendCutOut) {
    g_mini3d.blendEnabled = 1;
    CMini3D::setAlphaTest(static_cast<uint32_t>(alpha * kCutOutAlphaScale));
  } else {
    if (blendMode == kBlendBlended) {
      g_mini3d.blendEnabled = 1;
    }
    CMini3D::setAlphaTest(0);
  }

  selectMaterialShaderSet(this);
}

// Opaque materials are replaced by stock black, while the others keep their own textures and alpha
// test, which shape what is drawn.
void CMaterialGen3::selectOrBlack() {
  if (blendMode == kBlendOpaque) {
    CMaterialCache::selectBlack();
  } else {
    select();
  }
}
