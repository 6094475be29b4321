#pragma once

// CLiteBulb: a dynamic light placed in a level. Every processed frame it
// fills its light record and hands it to the frame's light list. Around the
// record: an optional model with "light_on"/"light_off" parts, an animated
// projected texture (gobo frames played at a rate), a random flicker between
// an on and an off colour, a link to the sky's lightning, and a swing that
// follows up to ten influencing actors (held as entity handles and resolved
// every frame, so a destroyed influencer simply drops out).
//
// Units: feet, radians, seconds. Main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/vector.h"
#include "base/text/property_value.h"
#include "entity/entity_handle.h"
#include "gamebase/game_actor.h"
#include "render/texture_cache.h"
#include "scene/model_instance.h"
#include "world/light_info.h"

/// Gobo frames a bulb holds.
constexpr int32_t kLiteBulbGobos = 32;
/// Influencing actors a bulb follows.
constexpr int32_t kLiteBulbInfluencers = 10;

class CLiteBulb : public CActor {
 public:
  CLiteBulb();
  ~CLiteBulb() override;
  CLiteBulb(const CLiteBulb&) = delete;
  CLiteBulb& operator=(const CLiteBulb&) = delete;

  CEntityClassType* getClassType() const override;
  /// "goboCount" (clamped to 0-32), "goboList_%d" (only below both the
  /// count and 32), "lightInfo.lightMode" (the light type) and the light
  /// record's four floats; other keys go to the base.
  bool parseProperty(const char* key, CInStream* value, String& error) override;
  /// The registered properties, then "goboCount", the first goboCount
  /// "goboList_%d" names and the light record's four floats; false at the
  /// first failed write. "lightInfo.lightMode" is read only.
  bool writeProperties(CWriter* writer, String& error) override;
  /// The base move; the light record follows the placement.
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  /// The light record, parts, bounds by light type, gobo and falloff
  /// textures, influencers; false with the cache's text on a failure.
  bool setup(String& error, CStrList* warnings) override;
  /// Swing, flicker, gobo frame, lightning, then applyLight.
  void process(float dt) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  bool collidesWith(ICollisionQuery*) override { return false; }

  /// Shows "light_on" and hides "light_off" for on, the reverse otherwise.
  void setPartsOn(bool on);
  /// Fills the record for this frame and adds it to the light list.
  void applyLight();
  /// "void activate(bool flag)".
  void activate(bool flag);

  /// The colour and intensity the flicker gives now (before the record).
  void flickerColour(uint32_t& colour, float& intensity) const;
  float getGoboFrame() const { return m_goboFrame; }
  bool getFlickerPhase() const { return m_flickerPhase; }
  void setFlickerStateForTest(bool phaseOn, float timer, float period) {
    m_flickerPhase = phaseOn;
    m_flickerTimer = timer;
    m_flickerPeriod = period;
  }
  /// The texture the record projects now (null without gobos).
  const STextureRef* currentGobo() const;

  static void registerClass();
  static CEntityClassType& s_classType;

  CBasicLightInfo lightInfo;
  /// The light list entry's blend mode (key "lightInfo.blendMode").
  int32_t lightBlendMode = 1;
  char falloffTex[kTextureNameSize] = "lights\\default_omni_falloff.tga";
  uint32_t onRGB = 0x808080;
  float onIntensity = 1.0f;
  bool isOn = true;
  float goboFPS = 10.0f;
  char goboList[kLiteBulbGobos][kTextureNameSize] = {"lights\\default_spot.tga"};
  int32_t goboCount = 1;
  bool connectToLightning = false;
  CModelInstance modelInstance;
  int32_t collisionFlag = 0;
  int32_t groundType = 0;
  bool useFlicker = false;
  uint32_t offRGB = 0;
  float offIntensity = 1.0f;
  bool interpolateFlicker = false;
  float minFlickerOnTime = 0.05f;
  float maxFlickerOnTime = 0.25f;
  float minFlickerOffTime = 0.05f;
  float maxFlickerOffTime = 0.25f;
  float heightOffset = 50.0f;
  float deltaMultiplier = 10.0f;
  SEntityHandle hActor[kLiteBulbInfluencers];

 private:
  /// The mean world bounding-box centre of the live influencers; false when
  /// none is alive.
  bool influencerCentre(CVector& out) const;
  void placeRecord();

  STextureRef m_falloffRef{};
  STextureRef m_goboRefs[kLiteBulbGobos]{};
  int32_t m_partOn = -1;
  int32_t m_partOff = -1;
  bool m_hasParts = false;
  bool m_flickerPhase = true;
  float m_flickerTimer = 0.0f;
  float m_flickerPeriod = 0.0f;
  float m_goboFrame = 0.0f;
  CVector m_restPosition{0, 0, 0};
  CEulerAngles m_baseOrientation{0, 0, 0};
};

/// The actor as a light bulb, or null.
CLiteBulb* asLiteBulb(CActorBase* actor);
