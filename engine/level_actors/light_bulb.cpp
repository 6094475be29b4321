/*
 * Keeps one light record, lightInfo, in step with an actor's position, flicker and animated gobo
 * textures, and offers it to the global light list while the bulb is lit. setup must come before
 * process: it caches the model and textures and stores the rest position and base orientation that
 * later movement is measured from. Each process call follows the influencing actors, advances
 * flicker and gobo frame, lets lightning take over the switch, and ends in applyLight, which
 * submits the result. registerClass exposes the fields to the property system and activate to
 * scripts.
 */
#include "level_actors/light_bulb.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/actor_script.h"
#include "base/core/str_list.h"
#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/random.h"
#include "base/text/property_writer.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "render/mini3d.h"
#include "scene/display_list.h"
#include "script/script_vm.h"
#include "world/light_list.h"
#include "world/sky_box.h"

CEntityClassType& CLiteBulb::s_classType = g_entityClass_CLiteBulb;

namespace {

constexpr const char* kDefaultSpot = "lights\\default_spot.tga";
constexpr const char* kDefaultGoboPrefix = "spot_gobo_default.";
// The length takes in the dot, so "spot_gobo_default.tga" matches and "spot_gobo_default2.tga"
// doesn't.
constexpr size_t kDefaultGoboPrefixLength = 18;

CEntity* makeLiteBulb() { return new CLiteBulb(); }

/// Channel-wise blend of two colours (all four bytes), truncated and clamped.
uint32_t blendColour(uint32_t from, uint32_t to, float t) {
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const float a = static_cast<float>((from >> shift) & 0xFF);
    const float b = static_cast<float>((to >> shift) & 0xFF);
    // For example, a byte going from 16 to 32 at t = 0.5 gives 24. The clamp below matters when t
    // leaves 0..1: a value over 255 would otherwise spill into the next channel's bits.
    float v = a + (b - a) * t;
    int32_t c = static_cast<int32_t>(v);  // toward zero
    if (c < 0) c = 0;
    if (c > 255) c = 255;
    out |= static_cast<uint32_t>(c) << shift;
  }
  return out;
}

}  // namespace

CLiteBulb* asLiteBulb(CActorBase* actor) {
  return static_cast<CLiteBulb*>(entityDynamicCast(actor, CLiteBulb::s_classType.getNameHash()));
}

// Type 1 takes the last branch of the bounds choice in setup, so the default size of 32 gives a
// box from -16 to 16 on each axis.
CLiteBulb::CLiteBulb() {
  lightInfo.lightType = 1;
  lightInfo.fallOff = 22.0f;
  lightInfo.innerFalloff = 0.0f;
  lightInfo.focalLength = 28.0f;
  lightInfo.nearClip = 1.0f;
  lightInfo.size = CVector(32, 32, 32);
  lightInfo.lightSetFlag = 1;
  lightInfo.lightActorFlag = 1;
  lightInfo.castActorShadows = 0;
  lightInfo.castSetShadows = 0;
  m_falloffRef.slot = -1;
  for (STextureRef& ref : m_goboRefs) ref.slot = -1;
}

// setup points the record at texture refs that are members of this same object, so the pointers
// are cleared before those members are destroyed.
CLiteBulb::~CLiteBulb() {
  for (SEntityHandle& h : hActor) h = SEntityHandle();
  modelInstance.releaseModel();
  lightInfo.setFalloffTexturePtr(nullptr);
  lightInfo.setLightTexturePtr(nullptr);
}

CEntityClassType* CLiteBulb::getClassType() const { return &s_classType; }

// Handles the keys whose text form needs its own treatment and passes the others to CActor. Key
// case is ignored. False means the value couldn't be read; true can also mean that a gobo name was
// deliberately skipped.
bool CLiteBulb::parseProperty(const char* key, CInStream* value, String& error) {
  if (key == nullptr) return CActor::parseProperty(key, value, error);
  if (strcasecmp(key, "goboCount") == 0) {
    int32_t count = 0;
    if (!readIntValue(value, count, error)) return false;
    // A level file may name more frames than the table holds.
    goboCount = count < 0 ? 0 : (count > kLiteBulbGobos ? kLiteBulbGobos : count);
    return true;
  }
  if (strncasecmp(key, "goboList_", 9) == 0) {
    char* end = nullptr;
    const long index = std::strtol(key + 9, &end, 10);
    // Without digits, or with trailing characters as in "goboList_3x", the key isn't a frame key
    // and goes to the base class.
    if (end == key + 9 || *end != '\0') return CActor::parseProperty(key, value, error);
    // A frame at or past the count is accepted but not stored, so a leftover name doesn't fail the
    // load. With a count of 2, "goboList_2" is skipped; before any count is read, the current
    // goboCount decides.
    if (index < 0 || index >= goboCount || index >= kLiteBulbGobos) return true;
    return readCharArrayValue(value, goboList[index], kTextureNameSize, error);
  }
  // The key says lightMode but the field is lightType, which setup uses to choose the shape of the
  // bounds.
  if (strcasecmp(key, "lightInfo.lightMode") == 0) return readIntValue(value, lightInfo.lightType, error);
  struct {
    const char* key;
    float* field;
  } floats[] = {{"lightInfo.innerFalloff", &lightInfo.innerFalloff},
                {"lightInfo.fallOff", &lightInfo.fallOff},
                {"lightInfo.focalLength", &lightInfo.focalLength},
                {"lightInfo.nearClip", &lightInfo.nearClip}};
  for (const auto& f : floats)
    if (strcasecmp(key, f.key) == 0) return readFloatValue(value, *f.field, error);
  return CActor::parseProperty(key, value, error);
}

// Writes the base properties, then this class's, and stops at the first failure. Frame keys use
// the underscore form that parseProperty takes apart, not the bracketed names given in
// registerClass.
bool CLiteBulb::writeProperties(CWriter* writer, String& error) {
  if (!CActor::writeProperties(writer, error)) return false;
  if (!writer->writeInt("goboCount", goboCount, error)) return false;
  // "goboCount" goes first: a reader takes a name only below the count.
  for (int32_t i = 0; i < goboCount && i < kLiteBulbGobos; ++i) {
    char key[24];
    std::snprintf(key, sizeof key, "goboList_%d", i);
    if (!writer->writeTextureName(key, goboList[i], error)) return false;
  }
  return writer->writeFloat("lightInfo.innerFalloff", lightInfo.innerFalloff, error) &&
         writer->writeFloat("lightInfo.fallOff", lightInfo.fallOff, error) &&
         writer->writeFloat("lightInfo.focalLength", lightInfo.focalLength, error) &&
         writer->writeFloat("lightInfo.nearClip", lightInfo.nearClip, error);
}

// Centre and orientation are copied first because the matrix is computed from the record. dirMat
// also orients the model in addToDisplayList, so a move that bypasses this leaves both light and
// model behind.
void CLiteBulb::placeRecord() {
  lightInfo.center = getPosition();
  lightInfo.orient = getOrient();
  lightInfo.computeWorldToLightMatrix(&dirMat);
}

// The record is refreshed even if the base move returns false, so it matches whatever position the
// actor ends up with.
bool CLiteBulb::moveTo(const CVector* position, const CMatrix* rotation) {
  const bool moved = CActor::moveTo(position, rotation);
  placeRecord();
  return moved;
}

// Averages the bounds centres of the influencers that still resolve: centres at x = 2 and x = 6
// give 4. With none left it returns false and leaves out untouched, which callers use to fall back
// or stay put.
bool CLiteBulb::influencerCentre(CVector& out) const {
  CVector sum(0, 0, 0);
  int32_t n = 0;
  for (const SEntityHandle& h : hActor) {
    auto* actor = static_cast<CActorBase*>(h.get());
    if (actor == nullptr) continue;
    CVector c;
    actor->getBoundsCenter(c);
    sum = sum + c;
    ++n;
  }
  if (n == 0) return false;
  out = sum * (1.0f / static_cast<float>(n));
  return true;
}

bool CLiteBulb::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  std::snprintf(lightInfo.name, sizeof(lightInfo.name), "%s", getName());
  // The record starts with the lit values even if the bulb is off, because applyLight checks isOn
  // before submitting it.
  lightInfo.intensity = onIntensity;
  lightInfo.color = onRGB;
  placeRecord();
  m_partOn = m_partOff = -1;
  m_hasParts = false;
  const bool hasModel = modelInstance.getModelName()[0] != '\0';
  if (hasModel) {
    if (!modelInstance.cache(&error, warnings, 0)) return false;
    m_partOn = modelInstance.findPart("light_on");
    m_partOff = modelInstance.findPart("light_off");
    // Switching needs both parts. If either is missing, m_hasParts stays false and the model's
    // visibility is left alone.
    if (m_partOn >= 0 && m_partOff >= 0) {
      m_hasParts = true;
      setPartsOn(isOn);
    }
  }
  const CVector s = lightInfo.size;
  CBoundingBox box;
  if (lightInfo.lightType == 0) {
    // The box opens along +z from the light, and its half-width grows with the focal length. The
    // constructor's fallOff of 22 and focalLength of 28 give k of about 1.56, so x and y run to
    // about 34.2 either way and z from 0 to 22.
    const float k = lightInfo.focalLength / 18.0f;
    box = CBoundingBox(CVector(-lightInfo.fallOff * k, -lightInfo.fallOff * k, 0),
                       CVector(lightInfo.fallOff * k, lightInfo.fallOff * k, lightInfo.fallOff));
  } else if (lightInfo.lightType == 2) {
    box = CBoundingBox(CVector(-s.x / 2, -s.y / 2, 0), CVector(s.x / 2, s.y / 2, s.z));
  } else {
    box = CBoundingBox(s * -0.5f, s * 0.5f);
  }
  if (hasModel) box.includeBox(modelInstance.getBounds());
  setBounds(box);
  // The name is replaced in goboList itself, before caching, so a later writeProperties writes the
  // substitute.
  for (int32_t i = 0; i < goboCount; ++i)
    if (strncasecmp(goboList[i], kDefaultGoboPrefix, kDefaultGoboPrefixLength) == 0)
      std::snprintf(goboList[i], kTextureNameSize, "%s", kDefaultSpot);
  m_falloffRef.setName(falloffTex);
  if (!CMini3D::cacheTexture(&m_falloffRef, &error, warnings)) return false;
  for (int32_t i = 0; i < goboCount; ++i) {
    m_goboRefs[i].setName(goboList[i]);
    if (!CMini3D::cacheTexture(&m_goboRefs[i], &error, warnings)) return false;
  }
  // The record refers to the bulb's own refs, so this follows the caching loop; applyLight later
  // moves the light texture on to the current frame.
  lightInfo.setLightTexturePtr(goboCount > 0 ? &m_goboRefs[0] : nullptr);
  lightInfo.setFalloffTexturePtr(&m_falloffRef);
  // Both bits are cleared before being decided afresh, so a repeated setup without a model doesn't
  // keep old ones. A collisionFlag without a model has no effect here.
  uint32_t flags = getFlags() & ~(kActorFlagListedForView | kActorFlagCollidable);
  if (hasModel) flags |= kActorFlagListedForView;
  if (hasModel && collisionFlag != 0) flags |= kActorFlagCollidable;
  setFlags(flags);
  // With influencers, rest is their shared centre, not the bulb's own position, so process moves
  // the bulb there even while they stand still.
  if (!influencerCentre(m_restPosition)) m_restPosition = getPosition();
  m_baseOrientation = getOrient();
  return true;
}

void CLiteBulb::setPartsOn(bool on) {
  if (m_partOn >= 0) modelInstance.setPartVisible(m_partOn, on ? 1 : 0);
  if (m_partOff >= 0) modelInstance.setPartVisible(m_partOff, on ? 0 : 1);
}

// The flicker timer and phase aren't reset, so flicker resumes where it stopped. With
// connectToLightning set, the next process call overwrites isOn.
void CLiteBulb::activate(bool flag) {
  isOn = flag;
  if (m_hasParts) setPartsOn(flag);
}

const STextureRef* CLiteBulb::currentGobo() const {
  if (goboCount <= 0) return nullptr;
  // The fraction is cut off, so frame 2.9 still shows gobo 2. An index outside the current count
  // falls back to 0.
  int32_t frame = static_cast<int32_t>(m_goboFrame);
  if (frame < 0 || frame >= goboCount) frame = 0;
  return &m_goboRefs[frame];
}

void CLiteBulb::process(float dt) {
  CVector m;
  if (influencerCentre(m)) {
    const CVector d = m - m_restPosition;
    float a = 0.0f;
    float b = 0.0f;
    // Tilts the bulb as if it hung from a point heightOffset above rest. At rest p is (0,
    // -heightOffset, 0) and both angles are 0; with an offset of 10 and the centre moved 1 along
    // z, a is atan(-0.1), about -0.1 radians. An offset of zero or less keeps the base
    // orientation.
    if (heightOffset > 0.0f) {
      const CVector p = m - (m_restPosition + CVector(0, heightOffset, 0));
      a = std::atan(p.z / p.y);
      b = std::atan(p.x / p.y);
    }
    const CEulerAngles angles(m_baseOrientation.x + a, m_baseOrientation.y, m_baseOrientation.z + b);
    CMatrix rotation;
    rotation.setEulerAngles(angles);
    // The multiplier scales how far the bulb follows: at 0.5, a centre that moved 4 units moves it
    // 2. Measuring from rest each time keeps errors from adding up.
    const CVector position = m_restPosition + d * deltaMultiplier;
    moveTo(&position, &rotation);
  }
  if (useFlicker && isOn) {
    m_flickerTimer -= dt;
    // At most one phase change happens per call, and time past the end of a phase isn't carried
    // over. The new duration is stored twice because the timer counts down while flickerColour
    // needs the full period to work out progress.
    if (m_flickerTimer <= 0.0f) {
      m_flickerPhase = !m_flickerPhase;
      const float duration = m_flickerPhase ? fRand(minFlickerOnTime, maxFlickerOnTime)
                                            : fRand(minFlickerOffTime, maxFlickerOffTime);
      m_flickerTimer = m_flickerPeriod = duration;
      if (m_hasParts) setPartsOn(m_flickerPhase);
    }
  }
  if (goboCount >= 2) {
    const float n = static_cast<float>(goboCount);
    const float x = m_goboFrame + goboFPS * dt;
    // Subtracting whole cycles through floor keeps the frame in range for negative rates too: with
    // 4 frames, 4.5 becomes 0.5 and -0.5 becomes 3.5.
    m_goboFrame = x - std::floor(x / n) * n;
  } else {
    m_goboFrame = 0.0f;
  }
  // Lightning owns the switch here: isOn is rebuilt on every call, and a level of 0 or no sky box
  // leaves the bulb dark. When useFlicker is also set, applyLight replaces the intensity chosen
  // below.
  if (connectToLightning) {
    isOn = false;
    const float level = gSkyBox != nullptr ? gSkyBox->lightningLevel() : 0.0f;
    if (level > 0.0f) {
      isOn = true;
      lightInfo.intensity = 8.0f * level;
      // Shifts each axis by up to 0.1 either way. The offset is taken from the rest position, so
      // repeated flashes don't make the bulb wander.
      const float jx = fRand(0.0f, 1.0f) * 0.2f - 0.1f;
      const float jy = fRand(0.0f, 1.0f) * 0.2f - 0.1f;
      const float jz = fRand(0.0f, 1.0f) * 0.2f - 0.1f;
      const CVector position = m_restPosition + CVector(jx, jy, jz);
      CMatrix identity;
      identity.identity();
      moveTo(&position, &identity);
    }
  }
  applyLight();
}

// Without interpolation the phase's values are used as they are. With it, t climbs from 0 to 1 as
// the timer runs down: period 2 with 0.5 left gives 0.75, so an on phase rising from intensity 0
// to 8 stands at 6.
void CLiteBulb::flickerColour(uint32_t& colour, float& intensity) const {
  colour = m_flickerPhase ? onRGB : offRGB;
  intensity = m_flickerPhase ? onIntensity : offIntensity;
  if (!interpolateFlicker) return;
  // A period not above zero would divide zero by zero; the phase is then
  // taken as finished.
  const float t = m_flickerPeriod > 0.0f ? 1.0f - m_flickerTimer / m_flickerPeriod : 1.0f;
  if (m_flickerPhase) {
    colour = blendColour(offRGB, onRGB, t);
    intensity = offIntensity + (onIntensity - offIntensity) * t;
  } else {
    colour = blendColour(onRGB, offRGB, t);
    intensity = onIntensity + (offIntensity - onIntensity) * t;
  }
}

// A lit bulb still submits nothing when it lights neither actors nor set, or when its intensity
// isn't above the list's minimum.
void CLiteBulb::applyLight() {
  if (!isOn) return;
  if (lightInfo.lightActorFlag == 0 && lightInfo.lightSetFlag == 0) return;
  if (useFlicker) {
    // An off colour of 0 skips the whole off phase, including any fade towards it.
    if (!m_flickerPhase && offRGB == 0) return;
    flickerColour(lightInfo.color, lightInfo.intensity);
  }
  if (goboCount > 0) lightInfo.setLightTexturePtr(const_cast<STextureRef*>(currentGobo()));
  if (gLightList == nullptr || lightInfo.intensity <= kLightListMinReach) return;
  SLightListEntry entry;
  // Copies the shared base part of the record. Blend mode is then set on the entry alone, with any
  // non-zero lightBlendMode becoming 1.
  static_cast<CBasicLightInfo&>(entry) = lightInfo;
  entry.blendMode = lightBlendMode != 0 ? 1u : 0u;
  gLightList->addLight(entry);
}

// The list passed in is ignored and the global one is used. The matrix depth is saved and restored
// around the draw, so whatever is pushed here doesn't carry over to the next actor.
int32_t CLiteBulb::addToDisplayList(IDisplayList*) {
  if (!modelInstance.hasModel()) return 0;
  CDisplayList& list = g_displayList;
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  SModelRenderFlags draw;
  draw.init();
  modelInstance.addToDisplayList(list, draw);
  list.depth = depth;
  return 0;
}

// ---------------------------------------------------------------- registration

namespace {

// The bulb's reference is read at 0 and the flag at 4. A reference that doesn't lead to a
// CLiteBulb raises the script error instead of being used.
void nativeActivate(CMirtoArgs& args) {
  CLiteBulb* bulb = asLiteBulb(getActorFromScriptRef(args.getRaw(0)));
  if (bulb == nullptr) {
    setNullObjectError("CLiteBulb", "activate");
    return;
  }
  bulb->activate(args.getBool(4));
}

// Registers fields inside lightInfo and single array elements, which a plain pointer to a
// CLiteBulb member can't name. The offset is measured from the prototype, so field has to lie
// within that same object.
void addNested(CEntityClassType& entry, const CLiteBulb& prototype, int32_t code, const char* label, const char* key,
               const void* field, int32_t size) {
  const uintptr_t offset = entity_member_detail::measureOffset(entry, key, &prototype, field);
  entry.addMember(code, label, key, offset, true, size);
}

}  // namespace

void CLiteBulb::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeLiteBulb);
  setStartupEntityClassSize(s_classType, sizeof(CLiteBulb));
  // Registration can run repeatedly, as it does for each test, but members are added just once.
  // Parent members go in first, so this class's own follow them in index order.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    const CLiteBulb prototype;
    const CBasicLightInfo& li = prototype.lightInfo;
    TEntityMemberBinder<CLiteBulb> b(s_classType, prototype);
    addNested(s_classType, prototype, eEntityMember_Int, "Type", "lightInfo.lightType", &li.lightType, 4);
    addNested(s_classType, prototype, eEntityMember_Vector, "Size", "lightInfo.size", &li.size, 12);
    b.add<eEntityMember_Texture>("Falloff texture", "falloffTex", &CLiteBulb::falloffTex);
    addNested(s_classType, prototype, eEntityMember_Int, "Light set geometry", "lightInfo.lightSetFlag",
              &li.lightSetFlag, 4);
    addNested(s_classType, prototype, eEntityMember_Int, "Dynamic set shadows", "lightInfo.castSetShadows",
              &li.castSetShadows, 4);
    addNested(s_classType, prototype, eEntityMember_Int, "Light actors", "lightInfo.lightActorFlag",
              &li.lightActorFlag, 4);
    addNested(s_classType, prototype, eEntityMember_Int, "Cast dynamic actor shadows", "lightInfo.castActorShadows",
              &li.castActorShadows, 4);
    // The key names lightInfo.blendMode, but the bound field is lightBlendMode, which applyLight
    // turns into the entry's value.
    addNested(s_classType, prototype, eEntityMember_Int, "Blend mode", "lightInfo.blendMode",
              &prototype.lightBlendMode, 4);
    b.add<eEntityMember_Hex>("Color", "onRGB", &CLiteBulb::onRGB);
    b.add<eEntityMember_Float>("Intensity", "onIntensity", &CLiteBulb::onIntensity);
    b.add<eEntityMember_Bool>("Is initially ON", "isOn", &CLiteBulb::isOn);
    b.add<eEntityMember_Float>("Gobo FPS", "goboFPS", &CLiteBulb::goboFPS);
    static const char* const kFrameLabels[kLiteBulbGobos] = {
        "Frame 0",  "Frame 1",  "Frame 2",  "Frame 3",  "Frame 4",  "Frame 5",  "Frame 6",  "Frame 7",
        "Frame 8",  "Frame 9",  "Frame 10", "Frame 11", "Frame 12", "Frame 13", "Frame 14", "Frame 15",
        "Frame 16", "Frame 17", "Frame 18", "Frame 19", "Frame 20", "Frame 21", "Frame 22", "Frame 23",
        "Frame 24", "Frame 25", "Frame 26", "Frame 27", "Frame 28", "Frame 29", "Frame 30", "Frame 31"};
    static const char* const kFrameKeys[kLiteBulbGobos] = {
        "goboList[0]",  "goboList[1]",  "goboList[2]",  "goboList[3]",  "goboList[4]",  "goboList[5]",
        "goboList[6]",  "goboList[7]",  "goboList[8]",  "goboList[9]",  "goboList[10]", "goboList[11]",
        "goboList[12]", "goboList[13]", "goboList[14]", "goboList[15]", "goboList[16]", "goboList[17]",
        "goboList[18]", "goboList[19]", "goboList[20]", "goboList[21]", "goboList[22]", "goboList[23]",
        "goboList[24]", "goboList[25]", "goboList[26]", "goboList[27]", "goboList[28]", "goboList[29]",
        "goboList[30]", "goboList[31]"};
    for (int32_t i = 0; i < kLiteBulbGobos; ++i)
      addNested(s_classType, prototype, eEntityMember_Texture, kFrameLabels[i], kFrameKeys[i], prototype.goboList[i],
                kTextureNameSize);
    b.add<eEntityMember_Bool>("Connect switch to lightning", "connectToLightning", &CLiteBulb::connectToLightning);
    b.add<eEntityMember_ModelInstance>("Model File", "modelInstance", &CLiteBulb::modelInstance);
    b.add<eEntityMember_Int>("Should collide", "collisionFlag", &CLiteBulb::collisionFlag);
    b.add<eEntityMember_Int>("Ground Type", "groundType", &CLiteBulb::groundType);
    b.add<eEntityMember_Bool>("Should Flicker", "useFlicker", &CLiteBulb::useFlicker);
    b.add<eEntityMember_Hex>("Flicker OFF color", "offRGB", &CLiteBulb::offRGB);
    b.add<eEntityMember_Float>("Flicker OFF intensity", "offIntensity", &CLiteBulb::offIntensity);
    b.add<eEntityMember_Bool>("Interpolate flicker", "interpolateFlicker", &CLiteBulb::interpolateFlicker);
    b.add<eEntityMember_Float>("Min flicker ON time", "minFlickerOnTime", &CLiteBulb::minFlickerOnTime);
    b.add<eEntityMember_Float>("Max flicker ON time", "maxFlickerOnTime", &CLiteBulb::maxFlickerOnTime);
    b.add<eEntityMember_Float>("Min flicker OFF time", "minFlickerOffTime", &CLiteBulb::minFlickerOffTime);
    b.add<eEntityMember_Float>("Max flicker OFF time", "maxFlickerOffTime", &CLiteBulb::maxFlickerOffTime);
    b.add<eEntityMember_Float>("Height offset", "heightOffset", &CLiteBulb::heightOffset);
    b.add<eEntityMember_Float>("Multiplier on position offset", "deltaMultiplier", &CLiteBulb::deltaMultiplier);
    // Labels count from 1 and keys from 0, so "Influence 1" is hActor0. Both tables must keep the
    // order of the handle array.
    static const char* const kInfluenceLabels[kLiteBulbInfluencers] = {
        "Influence 1", "Influence 2", "Influence 3", "Influence 4", "Influence 5",
        "Influence 6", "Influence 7", "Influence 8", "Influence 9", "Influence 10"};
    static const char* const kInfluenceKeys[kLiteBulbInfluencers] = {
        "hActor0", "hActor1", "hActor2", "hActor3", "hActor4", "hActor5", "hActor6", "hActor7", "hActor8", "hActor9"};
    for (int32_t i = 0; i < kLiteBulbInfluencers; ++i)
      addNested(s_classType, prototype, eEntityMember_EntityHandle, kInfluenceLabels[i], kInfluenceKeys[i],
                &prototype.hActor[i], sizeof(SEntityHandle));
  }
  // Outside the member guard, so the script declarations are made on every call, including when a
  // new script machine follows an earlier registration.
  MirtoVirtualMachine::declareClass("CLiteBulb", "CActor", 0);
  MirtoVirtualMachine::declareNative("CLiteBulb", "void activate(bool flag)", nativeActivate);
}
