// Drawing models through the immediate-mode layer (HUD and menu models).

#include <vector>

#include "render/material.h"
#include "render/mesh.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "scene/model.h"
#include "scene/model_instance.h"

// Draws the visible render parts one by one during the call, through the global g_mini3d state and
// the layer's matrix stack. An instance whose model has fewer than two frames draws without
// transforms; otherwise the part transforms are computed for time 0 first. While
// gModelPerLightPasses is non-zero, parts whose material has flag 0x10 go through renderPerLight
// instead of a single draw. Cull mode and render flags are put back at the end, since other
// drawing shares that state.
int32_t gModelPerLightPasses = 0;

namespace {

constexpr uint32_t kMaterialPerLightPasses = 0x10;
constexpr uint32_t kDestBlendAdditive = 1;
constexpr uint32_t kShaderModeAmbient = 9;
constexpr uint32_t kShaderModeLight0 = 12;
constexpr uint32_t kShaderModeLight1 = 13;
constexpr uint32_t kShaderModeLight2 = 14;
// The layer's lighting mode after start-up.
constexpr uint32_t kDefaultLightingMode = 1;

// The base pass, then one additive pass per active light on top of it;
// blending is the layer's pass flag while the light passes draw.
void renderPerLight(CMesh* mesh) {
  const float savedBias = g_mini3d.depthBias;
  CMini3D::setShaderMode(kShaderModeAmbient);
  mesh->render();
  // Set after the base pass, so only the light passes are biased.
  CMini3D::setDepthBias(1.0f);
  CMini3D::setDestBlend(kDestBlendAdditive);
  g_mini3d.blendEnabled = 1;
  if (CMini3D::isLightActive(0)) {
    CMini3D::setShaderMode(kShaderModeLight0);
    mesh->render();
  }
  if (CMini3D::isLightActive(1)) {
    CMini3D::setShaderMode(kShaderModeLight1);
    mesh->render();
  }
  if (CMini3D::isLightActive(2)) {
    CMini3D::setShaderMode(kShaderModeLight2);
    mesh->render();
  }
  // Blend, shader mode and blend flag go to 0 whatever they were before; only the bias returns to
  // its saved value.
  CMini3D::setDestBlend(0);
  CMini3D::setShaderMode(0);
  CMini3D::setDepthBias(savedBias);
  g_mini3d.blendEnabled = 0;
}

}  // namespace

void CModel::renderImmediate(const uint8_t* visible, const CXform* transforms) {
  const uint32_t savedCull = g_mini3d.cullMode;
  const uint32_t savedFlags = g_mini3d.renderFlags;
  // -2 differs from -1 too, so the first part counts as a change of material even without one.
  int32_t previousMaterial = -2;
  for (int32_t i = 0; i < parts.count(); ++i) {
    if (visible != nullptr && visible[i] == 0) {
      continue;
    }
    if (transforms != nullptr) {
      CMini3D::pushMatrix(&transforms[i].m[0][0]);
    }
    CMaterialBase* base = getPartMaterial(i);
    CMaterialGen3* material = base != nullptr ? base->asGen3() : nullptr;
    // Neighbouring parts with the same index share a selection: indices 0, 0, 1 select twice.
    if (parts[i].materialIndex != previousMaterial && material != nullptr) {
      material->select();
    }
    previousMaterial = parts[i].materialIndex;
    if (material != nullptr && (material->flags & kMaterialPerLightPasses) != 0 &&
        gModelPerLightPasses != 0) {
      renderPerLight(parts[i].mesh);
    } else {
      parts[i].mesh->render();
    }
    if (transforms != nullptr) {
      CMini3D::popMatrix();
    }
  }
  CMini3D::resetTextureStages();
  CMini3D::setLightingMode(kDefaultLightingMode);
  CMini3D::setCullMode(savedCull);
  // Written last, so the saved flags stand whatever the calls above did to them.
  g_mini3d.renderFlags = savedFlags;
}

void CModel::renderImmediateAnimated(const uint8_t* visible, float time) {
  std::vector<CXform> transforms(static_cast<size_t>(getTotalPartCount()));
  computeAllPartToWorld(time, transforms.data());
  renderImmediate(visible, transforms.data());
}

void CModelInstance::renderImmediate() {
  CModel* model = getModel();
  if (model->frameCount < 2) {
    model->renderImmediate(partVisible, nullptr);
  } else {
    model->renderImmediateAnimated(partVisible, 0.0f);
  }
}
