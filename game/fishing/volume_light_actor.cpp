/*
 * Places a volumetric light in the level and draws it through the display list. setup turns the
 * option fields into the light record, from which the bounds, the dynamic light and the draw
 * record are all taken. Each frame process may add an omni light, while addToDisplayList tests the
 * bounds and queues a self-contained record; drawVolLiteEntry later passes that record to
 * drawRecord, which works without the actor.
 */
#include "fishing/volume_light_actor.h"

#include "base/core/engine_string.h"
#include "base/math/bounding_box.h"
#include "entity/entity_class.h"
#include "entity/startup_registrations.h"
#include "render/mini3d.h"
#include "scene/display_list.h"
#include "world/light_list.h"

namespace {

constexpr int32_t kUpdatePriority = 40;
// The bounds test's user code: opaque and translucent passes.
constexpr uint32_t kVolLiteBoundsCode = 66;
constexpr uint32_t kMainPassBit = 0x2;

CEntity* makeVolLite() { return new CVolLite(); }

void drawVolLiteEntry(SRenderContext* ctx) {
  // An entry without its record has nothing to draw and is passed over.
  if (ctx == nullptr || ctx->currentItem == nullptr || ctx->currentItem->userData == nullptr) return;
  CVolLite::drawRecord(*static_cast<const SVolLiteDrawRecord*>(ctx->currentItem->userData));
}

}  // namespace

CEntityClassType& CVolLite::s_classType = g_entityClass_CVolLite;

CVolLite::CVolLite() {
  squareTex = {0, 0, {}};
  // Only the name is set here; setup loads the texture, and only when shaftShape is 1.
  squareTex.setName("vollite_square.tga");
  setPriority(kUpdatePriority);
}

CVolLite::~CVolLite() = default;

CEntityClassType* CVolLite::getClassType() const { return &s_classType; }

void CVolLite::installClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeVolLite);
  setStartupEntityClassSize(s_classType, sizeof(CVolLite));
}

SVolLiteParams CVolLite::buildRecord() const {
  // Only the default schemes are known (colour 8, diameter 0, length 0);
  // other scheme numbers draw as the defaults.
  SVolLiteParams p;
  p.layers[0] = {7.0f, 0.45f, 2.0f, 0.25f, 0xFF333333u, 0x00000000u};
  p.layers[1] = {12.0f, 0.5f, 5.0f, 0.5f, 0xFF060605u, 0xFF050504u};
  if (shaftThickness == 1) {
    p.layers[0].startSize *= 0.5f;
    p.layers[0].endSize *= 0.5f;
  }
  if (intensity == 1) {
    p.layers[0].spacing *= 2.0f;
    p.layers[1].spacing *= 2.0f;
  }
  return p;
}

bool CVolLite::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  uint32_t flags = getFlags() | kActorFlagListedForView;
  // These bits are set or cleared explicitly, so the result follows the fields whatever
  // CActor::setup left in them.
  if ((type == 1 && strobeFlash != 0) || addDynamicLightFlag != 0) {
    flags |= kActorFlagInActiveSet;
  } else {
    flags &= ~kActorFlagInActiveSet;
  }
  flags &= ~kActorFlagCollidable;
  setFlags(flags);

  const SVolLiteParams record = buildRecord();
  // Later frames read light and not the fields behind it, so a change to shaftThickness or
  // intensity shows only after another setup.
  light.copyFrom(&record);
  // The renderer's volume-light batches are built per draw and left empty
  // after it, so there is nothing shared to reset here.
  if (shaftShape == 1 && !CMini3D::cacheTexture(&squareTex, &error, warnings)) return false;

  const float w6 = light.layers[1].length;
  const float w8 = light.layers[1].endSize;
  // The box starts at the source and extends along z. A length of 12 with an end size of 0.5 gives
  // (-0.5, -0.5, 0) to (0.5, 0.5, 14).
  setBounds(CBoundingBox(CVector(-w8, -w8, 0.0f), CVector(w8, w8, 2.0f + w6)));
  fadeTimers[0] = fadeTimers[1] = 0.0f;
  baseAlpha = light.layers[1].startColor >> 24;
  return true;
}

void CVolLite::process(float) {
  if (on == 0 || addDynamicLightFlag == 0 || gLightList == nullptr) return;
  // An omni light over the beam's reach in the shafts' colour.
  gLightList->addOmni(getPosition(), light.layers[1].length, light.layers[1].startColor & 0x00FFFFFFu, 0, 0, 1);
}

int32_t CVolLite::addToDisplayList(IDisplayList*) {
  if (on == 0 && g_developerBoundsDisplay == 0) return 0;
  CDisplayList& list = g_displayList;
  // The depth is saved before the matrix is pushed and put back at the end, so the push does not
  // carry over to whatever is submitted next, visible or not.
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  const uint32_t visible = list.classifyBounds(getBounds(), kVolLiteBoundsCode);
  if ((visible & kMainPassBit) != 0) {
    // Everything the callback needs is gathered by value, because drawing happens later and has no
    // pointer to the actor.
    SVolLiteDrawRecord record = {};
    record.params.copyFrom(&light);
    record.type = type;
    record.shaftShape = shaftShape;
    record.useCustomFlareColor = useCustomFlareColor;
    record.flareR = flareR;
    record.flareG = flareG;
    record.flareB = flareB;
    record.strobeFlash = strobeFlash;
    record.cleared = 0;
    record.squareTex = squareTex;
    list.addPrimitive(getBounds(), drawVolLiteEntry, visible, static_cast<int32_t>(sizeof record), &record);
  }
  list.depth = depth;
  return 0;
}

void CVolLite::drawRecord(const SVolLiteDrawRecord& record) {
  SVolLiteParams params;
  params.copyFrom(&record.params);
  if (record.type != 2) {
    // Each channel is cut to its low 8 bits and packed under full alpha: 255, 128, 0 gives
    // 0xFFFF8000, while 256 would wrap to 0. Without a custom colour 0 is passed.
    const uint32_t colour = record.useCustomFlareColor != 0
                                ? 0xFF000000u | (static_cast<uint32_t>(record.flareR) & 0xFFu) << 16 |
                                      (static_cast<uint32_t>(record.flareG) & 0xFFu) << 8 |
                                      (static_cast<uint32_t>(record.flareB) & 0xFFu)
                                : 0u;
    params.drawFlare(colour, 1.0f);
  }
  // Type 1 ends after its flare; type 2 skipped the flare above and draws only the beam, and type
  // 0 gets both.
  if (record.type == 1) return;
  STextureRef square = record.squareTex;
  params.drawBeam(record.shaftShape == 1 ? &square : nullptr, -1, false, 0.0f, 0.0f);
}
