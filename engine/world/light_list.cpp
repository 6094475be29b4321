/*
 * Gathers the lights of a step into a fixed array. addSpot and addOmni fill a local entry and pass
 * it to addLight, which alone checks reach and room, copies the entry and raises count. The list's
 * copy owns its extra texture, so the builders can release their local entry's textures straight
 * after adding it. Slots at or past count may hold stale lights, so readers must stop at count.
 */
#include "world/light_list.h"

namespace {
// The program's one list, there before the program's entry.
CLightList g_programLightList;
}  // namespace

CLightList* gLightList = &g_programLightList;

void CLightList::init() {
  // The entries were constructed with their pointers null, so a list that is
  // initialised again frees the texture copies it still holds rather than
  // dropping them.
  for (SLightListEntry& entry : entries) {
    entry.clearTextures();
    entry.reset();
  }
  gLightList = this;
  count = 0;
}

void CLightList::addLight(const SLightListEntry& entry) {
  // The negated >= also drops a NaN reach, which a plain "fallOff < kLightListMinReach" would let
  // in.
  if (!(entry.fallOff >= kLightListMinReach) || count >= kLightListCapacity) return;
  SLightListEntry& slot = entries[count];
  static_cast<CBasicLightInfo&>(slot) = entry;
  slot.blendMode = entry.blendMode;
  ++count;
}

void CLightList::addSpot(const CVector& position, const CEulerAngles& angles, float focalLength,
                         float reach, uint32_t colour, STextureRef* lightTextureSlot,
                         uint32_t blend, uint32_t unused) {
  (void)unused;
  SLightListEntry light;
  light.detachTextures();
  light.reset();
  light.lightType = kLightSpot;
  light.center = position;
  light.orient = angles;
  light.orientation.setEulerAngles(angles);
  light.focalLength = focalLength;
  light.color = colour;
  light.innerFalloff = 0.0f;
  light.fallOff = reach;
  light.nearClip = 1.0f;
  light.sizeFromRadius();
  light.setDefaultFalloffTexture();
  light.setLightTexturePtr(lightTextureSlot);
  light.blendMode = blend != 0 ? 1 : 0;
  addLight(light);
  light.clearTextures();
}

void CLightList::addOmni(const CVector& position, float radius, uint32_t colour, int32_t mode,
                         int32_t shadows, int32_t blend) {
  SLightListEntry light;
  light.detachTextures();
  light.reset();
  light.lightType = kLightOmni;
  light.center = position;
  light.color = colour;
  light.fallOff = radius;
  light.innerFalloff = 0.0f;
  // Set here rather than through deriveSize, which would replace fallOff with half the cube's
  // diagonal: a radius of 4 would become about 6.93.
  light.size = CVector(2.0f * radius, 2.0f * radius, 2.0f * radius);
  light.setDefaultTextures();
  light.lightSetFlag = mode == 2 ? 0 : 1;
  light.lightActorFlag = mode == 1 ? 0 : 1;
  // A shadow flag needs its matching light flag, so these two lines must follow the two above.
  light.castActorShadows = (shadows != 0 && light.lightActorFlag == 1) ? 1 : 0;
  light.castSetShadows = (shadows != 0 && light.lightSetFlag == 1) ? 1 : 0;
  light.skipFlag = 0;
  light.blendMode = blend != 0 ? 1 : 2;
  // Builds the matrices and world box from center and size, so it comes after both and before the
  // copy.
  light.computeWorldToLightMatrix(nullptr);
  addLight(light);
  light.clearTextures();
}

void CLightList::addWhiteSpot(const CVector& position, const CEulerAngles& angles,
                              float focalLength, STextureRef* lightTextureSlot, uint32_t blend,
                              uint32_t unused) {
  addSpot(position, angles, focalLength, 255.0f, 0xFFFFFFFFu, lightTextureSlot, blend, unused);
}
