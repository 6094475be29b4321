#include "world/portal_light.h"

#include "base/core/engine_string.h"

CPortalLight::CPortalLight() {}

bool CPortalLight::loadBinary(CInStream* stream, int32_t roomLimit, String* error) {
  return false;
}
void CPortalLight::saveBinary(COutStream* stream) const {}
bool CPortalLight::addRoom(int32_t room) { return false; }
bool CPortalLight::removeRoom(int32_t room) { return false; }
bool CPortalLight::reachesRoom(int32_t room) const { return false; }
void CPortalLight::setColorFloat(float red, float green, float blue) {}
CVector CPortalLight::getColorFloat() const { return CVector(0, 0, 0); }
void CPortalLight::setIntensityClamped(float value) { intensity = value; }
bool checkSetLightCount(uint32_t count, String* error) { return count <= kMaxSetLights; }
