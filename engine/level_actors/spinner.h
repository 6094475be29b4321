#pragma once

// CSpinner: a model that turns about an axis at a set speed (revolutions per
// minute). Scripts switch it on and off; it ramps its speed over the spin-up
// and spin-down times, plays spin-up, loop and spin-down sounds, collides
// through its bounding box and can throw a projected white spot light that
// turns with it. Attached to another actor it turns relative to it and stays
// at the same tag.
//
// Units: seconds, radians, revolutions per minute. Main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/vector.h"
#include "base/text/property_value.h"
#include "gamebase/game_actor.h"
#include "render/texture_cache.h"
#include "scene/model_instance.h"
#include "sound/sound_handle.h"

/// Spin states.
constexpr int32_t kSpinStopped = 0;
constexpr int32_t kSpinUp = 1;
constexpr int32_t kSpinFull = 2;
constexpr int32_t kSpinDown = 3;

class CSpinner : public CActor {
 public:
  CSpinner();
  /// Stops the sounds and releases the model.
  ~CSpinner() override;
  CSpinner(const CSpinner&) = delete;
  CSpinner& operator=(const CSpinner&) = delete;

  CEntityClassType* getClassType() const override;
  /// Flags, model, bounds, a normalised axis ((0, 1, 0) for a zero one),
  /// the spot texture and the sounds; false with the error text when the
  /// model or texture cannot be cached or a collision-only model has no
  /// collision.
  bool setup(String& error, CStrList* warnings) override;
  /// Ramps the speed, turns the model while spinning and throws the light
  /// (every frame, even at rpm 0).
  void process(float dt) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Collision type 0 answers only purpose-7 queries. Type 2 with a
  /// collision part tests the part for purposes other than 1, 4 and 7;
  /// everything else the bounding box at the spinner's transform. Hits
  /// carry groundType.
  bool collidesWith(ICollisionQuery* query) override;
  /// The collision part (whole part index space; -1 for none).
  int32_t getCollisionPart() const { return m_collisionPart; }

  /// The parent's position when attached, else the spinner's own.
  virtual void getSpinCenter(CVector& out);
  /// rpm * pi / 30 times the world-space axis (radians per second).
  virtual void getSpinVelocity(CVector& out);

  void spinUp();
  void spinDown();
  /// The axis as given by a script (not normalised); a zero axis is ignored
  /// so that the orientation never becomes NaN.
  void setAxisOfRotation(const CVector& axis);

  int32_t getSpinState() const { return m_spinState; }
  float getCurrentRpm() const { return m_currentRpm; }
  float getSpinAngle() const { return m_spinAngle; }

  static void registerClass();
  static CEntityClassType& s_classType;

  int32_t modelType = 0;
  CModelInstance modelInstance;
  String spinUpWavName;
  String loopWavName;
  String spinDownWavName;
  int32_t axisOfRotationType = 0;
  CVector axisOfRotation{0.0f, 1.0f, 0.0f};
  float rpm = 0.0f;
  float spinUpTime = 0.0f;
  float spinDownTime = 0.0f;
  int32_t groundType = 0;
  int32_t plotInShadowFlag = 1;
  int32_t collisionType = 1;
  int32_t emitLight = 0;
  char spotTex[kTextureNameSize] = "lights\\default_light.tga";
  float spotFOV = 28.0f;
  int32_t blendMode = 1;

 private:
  /// The world-space axis for the axis type; fatal for an unknown type.
  CVector worldAxis(const CVector& axis) const;
  void turn(float dt);

  HSound m_spinUpSound;
  HSound m_loopSound;
  HSound m_spinDownSound;
  HSoundInstance m_spinUpInstance;
  HSoundInstance m_loopInstance;
  HSoundInstance m_spinDownInstance;
  STextureRef m_spotTexture{};
  int32_t m_spinState = kSpinStopped;
  float m_spinTimer = 0.0f;
  float m_currentRpm = 0.0f;
  float m_spinAngle = 0.0f;
  CEulerAngles m_baseOrientation{0, 0, 0};
  /// The query in the collision part's frame (the part's matrix in the
  /// model, then the spinner's transform), after a segment's box check.
  bool collidesWithPart(ICollisionQuery* query);
  int32_t m_collisionPart = -1;
};

/// The actor as a spinner, or null.
CSpinner* asSpinner(CActorBase* actor);
