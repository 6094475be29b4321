// Lights and shadow-map passes. Until their topic lands these operations do
// nothing: no light records, no shadow passes.

#include "view/base_view.h"

#include "scene/display_list.h"

void CBaseView::collectLights(CDisplayList& list) {}
void CBaseView::addLight(CDisplayList& list, const CBasicLightInfo& light) {}
void CBaseView::computeViewpointBounds(CDisplayList& list) {}
void CBaseView::addShadowPasses(CDisplayList& list) {}
void CBaseView::beginShadowMapPass(CDisplayList& list, SViewPass& pass) {}
void CBaseView::renderShadowMapPass(CDisplayList& list, SViewPass& pass) {}
void CBaseView::endShadowMapPass(CDisplayList& list, SViewPass& pass) {}
void CBaseView::drawShadowMapThumbnails(CDisplayList& list) {}
