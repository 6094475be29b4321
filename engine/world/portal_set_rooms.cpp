#include "world/portal_set.h"

#include <cstring>

namespace {
CPortalSet gPortalSetObject;
}  // namespace

CPortalSet* const gPortalSet = &gPortalSetObject;

CRoom::CRoom() = default;
CRoom::~CRoom() { reset(); }

void CRoom::reset() {
  for (SRoomMesh& m : meshes) m.mesh.free();
  meshes.clear();
  parts.clear();
  collisionTree.reset();
  extraTextures.clear();
  probePositions.clear();
}

int32_t CRoom::enablePart(const char*, int32_t) { return 0; }

CPortalSet::CPortalSet() = default;
CPortalSet::~CPortalSet() = default;

bool CPortalSet::loadSet(const char*, String&) { return false; }
bool CPortalSet::loadBst(const char*, String&) { return false; }
bool CPortalSet::loadFromStream(CInStream&, const char*, String&) { return false; }
bool CPortalSet::readSetHeader(const char*, int32_t&, bool&, String&) { return false; }
void CPortalSet::unload() {}
void CPortalSet::allocMemory(int32_t) {}
void CPortalSet::linkAfterLoad() {}
void CPortalSet::setupBreakers() {}
bool CPortalSet::prepareForLevel(String&) { return true; }
int32_t CPortalSet::findRoomByName(const char*) const { return -1; }
int32_t CPortalSet::findLightByName(const char*) const { return -1; }
int32_t CPortalSet::findBreakerIndex(const char*) const { return -1; }
const char* CPortalSet::getCameraRoomName() const { return "(Outside all rooms)"; }
bool CPortalSet::isNeighbour(int32_t, int32_t) const { return false; }
bool CPortalSet::areRoomsMutuallyVisible(int32_t, int32_t) const { return false; }
bool CPortalSet::hasWater() const { return false; }
bool CPortalSet::shouldRenderWater() const { return false; }
const SLightingProbe* CPortalSet::findNearestLightingProbe(const CVector&, int32_t) const {
  return nullptr;
}
void CPortalSet::setDoorwayBlocker(int32_t, bool) {}
void CPortalSet::computeRoomDistances(const CVector&) {}
void CPortalSet::resetRoomDistances() {}
bool CPortalSet::cacheResources(CStrList&, String&) { return true; }
void CPortalSet::releaseRoomEntries() {}
void CPortalSet::cacheRoomEntries() {}
int32_t CPortalSet::getRoomCost(int32_t) const { return 0; }
int32_t CPortalSet::getMaxVisibleCost() const { return 0; }
void CPortalSet::updateRoomPass() {}
void CPortalSet::setAmbient(float, float, float, float) {}
void CPortalSet::setOutdoorAmbient(float, float, float, float) {}
void CPortalSet::setFog(int32_t, int32_t, int32_t, float, float, float, float) {}
void CPortalSet::freeBsp() {}
int32_t CPortalSet::findRoomForPoint(const CVector& point) const {
  return findBspRoomForPoint(bspNodes.data(), bspRoot, point);
}
void CPortalSet::setVisibleRooms(int32_t, int32_t, const int32_t*) {}
void CPortalSet::freeRooms() {}
void CPortalSet::freeLights() {}
void CPortalSet::buildVisibilityRecords() {}
bool CPortalSet::readBody(CInStream&, const char*, String&) { return false; }

void SDoorway::getBounds(CBoundingBox&, float*) const {}
void SDoorway::drawVertexMarkers(uint32_t) const {}
bool isNotFlatBox(const CBoundingBox&) { return true; }
