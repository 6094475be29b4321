// Pass drawing. Until its topic lands these operations draw nothing.

#include "view/base_view.h"

#include "scene/display_list.h"

void CBaseView::renderPass(CDisplayList& list, SViewPass& pass) {}
void CBaseView::beginRenderRTTScene(CDisplayList& list, SViewPass& pass) {}
void CBaseView::endRenderRTTScene(CDisplayList& list, SViewPass& pass) {}
void CBaseView::renderDepthPass(CDisplayList& list, SViewPass& pass) {}
void CBaseView::renderScene(CDisplayList& list, SViewPass& pass) {}
void CBaseView::renderItemsDirect(CDisplayList& list, SViewPass& pass) {}
void CBaseView::renderLitScene(CDisplayList& list, SViewPass& pass) {}
void CBaseView::renderOpaqueItems(CDisplayList& list, SViewPass& pass, SRenderContext& ctx) {}
void CBaseView::renderLightPasses(CDisplayList& list, SViewPass& pass, SRenderContext& ctx) {}
void CBaseView::renderTransparentItems(CDisplayList& list, SViewPass& pass, SRenderContext& ctx) {}
void CBaseView::renderWaterReflectionScene(CDisplayList& list, SViewPass& pass) {}
void CBaseView::renderWaterRefractionScene(CDisplayList& list, SViewPass& pass) {}
void CBaseView::renderItemsOutsideWater(CDisplayList& list, SViewPass& pass, SRenderContext& ctx) {}
void CBaseView::renderTransparentOutsideWater(CDisplayList& list, SViewPass& pass,
                                              SRenderContext& ctx) {}

void CBaseView::setupAmbientContext(SRenderContext& ctx, CDisplayList& list, bool drawingTransparent) {}
void CBaseView::drawItemAmbient(SRenderContext& ctx) {}
void CBaseView::setupLightContext(SRenderContext& ctx) {}
bool CBaseView::lightSkipsItem(const SDisplayListEntry& item, const SDisplayListLight& light) {
  return true;
}
void CBaseView::computeBlurKernel(float width, float height, float weightScale, float offsetScale) {}
void CBaseView::setIdentityLightMatrices() {}
