#include "world/light_info.h"

#include <cstring>

#include "world/cull_slab_list.h"

CBasicLightInfo::CBasicLightInfo() {
  std::memset(name, 0, sizeof(name));
  detachTextures();
  init();
}
CBasicLightInfo::CBasicLightInfo(const CBasicLightInfo& other) {
  detachTextures();
  *this = other;
}
CBasicLightInfo::~CBasicLightInfo() {}
CBasicLightInfo& CBasicLightInfo::operator=(const CBasicLightInfo& other) { return *this; }
void CBasicLightInfo::init() {}
void CBasicLightInfo::reset() {}
void CBasicLightInfo::detachTextures() {
  extraTexture = nullptr;
  falloffTexture = nullptr;
  lightTexture = nullptr;
}
void CBasicLightInfo::clearTextures() {}
void CBasicLightInfo::setExtraTexture(const char*) {}
void CBasicLightInfo::reloadTextures() {}
void CBasicLightInfo::setFalloffTexture(const char*) {}
void CBasicLightInfo::setLightTexture(const char*) {}
void CBasicLightInfo::setDefaultTextures() {}
void CBasicLightInfo::setDefaultFalloffTexture() {}
void CBasicLightInfo::setDefaultLightTexture() {}
STextureRef* CBasicLightInfo::findTexture(const char*) { return nullptr; }
void CBasicLightInfo::clearTextureSlots() {}
bool CBasicLightInfo::cacheDefaultTextures(CStrList*) { return true; }
void CBasicLightInfo::deriveSize() {}
void CBasicLightInfo::sizeFromRadius() {}
void CBasicLightInfo::computeWorldToLightMatrix(const CMatrix*) {}
bool CBasicLightInfo::isCubeShadowed() const { return false; }
CVector CBasicLightInfo::getPosition() const { return center; }
void CBasicLightInfo::applyToRenderer() const {}
bool CBasicLightInfo::isBoxVisible(const CBoundingBox&) const { return true; }
int32_t CBasicLightInfo::clipToFrustum(CVector*, float*) const { return 0; }
void CBasicLightInfo::buildVolume(SCullSlabList*) const {}
float CBasicLightInfo::getShadowPriority() const { return 0.0f; }
void CBasicLightInfo::computeTrapezoidTransform(float, float) {}
void CBasicLightInfo::resetTrapezoidConstants() {}
STextureRef* defaultLightTexture(EDefaultLightTexture) { return nullptr; }
STextureRef* lightTextureSlot(int32_t) { return nullptr; }

void SLightListEntry::reset() {
  CBasicLightInfo::reset();
  blendMode = 2;
}
