#include "scene/display_list.h"

CDisplayList g_displayList;

void SViewPass::init() {}
void renderModelPartsCallback(SRenderContext*) {}
CDisplayList::CDisplayList() : passes(nullptr), userData(nullptr) {}
CDisplayList::~CDisplayList() {}
void CDisplayList::reset() {}
void* CDisplayList::allocUserData(int32_t) { return nullptr; }
void CDisplayList::pushTransform(const CXform&) {}
void CDisplayList::pushMatrix(const CVector&, const CMatrix&) {}
void CDisplayList::pushTranslation(const CVector&) {}
SDisplayListEntry* CDisplayList::addPrimitive(const CBoundingBox&, DisplayListDrawFn, uint32_t,
                                              int32_t, const void*) { return nullptr; }
uint32_t CDisplayList::classifyBounds(const CBoundingBox&, uint32_t flags) const { return flags; }
SDisplayListEntry* CDisplayList::addIfVisible(const CBoundingBox&, DisplayListDrawFn, uint32_t,
                                              int32_t, const void*) { return nullptr; }
SDisplayListCallback* CDisplayList::queueCallback(DisplayListCallbackFn, int32_t, const void*) {
  return nullptr;
}
void* CDisplayList::chainCallback(SDisplayListEntry*, DisplayListDrawFn, int32_t) { return nullptr; }
void CDisplayList::callChained(void*, SRenderContext*) {}
SDisplayListEntry* CDisplayList::addMeshList(CMesh* const*, CMaterialGen3* const*, int32_t,
                                             const CBoundingBox&, uint32_t) { return nullptr; }
uint32_t CDisplayList::getMaterialRenderFlags(int32_t, CMaterialGen3* const*) { return 0x40; }
bool CDisplayList::sphereOutside(const SCullSlabList&, const CVector&, float) { return false; }
bool CDisplayList::pointsOutside(const SCullSlabList&, int32_t, const CVector*) { return false; }
int32_t CDisplayList::classifyBox(const SCullSlabList&, const CBoundingBox&) { return 0; }
bool CDisplayList::orientedBoxOutside(const SCullSlabList&, const CVector&, const CVector[3],
                                      const CBoundingBox&) { return false; }
uint32_t CDisplayList::sphereInViewpoints(const CVector&, float) const { return 1; }
void* CDisplayList::addPrim(const void*) { return nullptr; }
SDisplayListCallback* CDisplayList::addScreenPrim(const void*) { return nullptr; }
SDisplayListEntry* CDisplayList::addWorldPrim(const void*) { return nullptr; }
