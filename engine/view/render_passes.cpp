// Render passes: building them, their rooms, their order and sorted items.

#include "view/base_view.h"

#include "scene/display_list.h"

SProjectorReceivers g_projectorReceivers;

void CBaseView::buildPasses(CDisplayList& list) {}
void CBaseView::addRenderTargetPasses(CDisplayList& list) {}
void CBaseView::computePassVisibility(CDisplayList& list) {}
void CBaseView::computeSceneBounds(CDisplayList& list) {}
void CBaseView::resolvePassRooms(CDisplayList& list) {}
void CBaseView::orderPasses(CDisplayList& list) {}
void CBaseView::buildPassLists(CDisplayList& list) {}
void CBaseView::buildPassList(CDisplayList& list, SViewPass& pass) {}
void CBaseView::addWaterReflectionPass(CDisplayList& list) {}
void CBaseView::addWaterRefractionPass(CDisplayList& list) {}
