#include "world/light_list.h"

namespace {
CLightList g_programLightList;
}  // namespace

CLightList* gLightList = &g_programLightList;

void CLightList::init() {
  for (SLightListEntry& entry : entries) {
    entry.detachTextures();
    entry.reset();
  }
  gLightList = this;
  count = 0;
}

void CLightList::addLight(const SLightListEntry& entry) { (void)entry; }

void CLightList::addSpot(const CVector& position, const CEulerAngles& angles, float focalLength,
                         float reach, uint32_t colour, STextureRef* lightTextureSlot,
                         uint32_t blend, uint32_t unused) {}

void CLightList::addOmni(const CVector& position, float radius, uint32_t colour, int32_t mode,
                         int32_t shadows, int32_t blend) {}

void CLightList::addWhiteSpot(const CVector& position, const CEulerAngles& angles,
                              float focalLength, STextureRef* lightTextureSlot, uint32_t blend,
                              uint32_t unused) {
  addSpot(position, angles, focalLength, 255.0f, 0xFFFFFFFFu, lightTextureSlot, blend, unused);
}
