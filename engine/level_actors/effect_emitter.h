#pragma once

// CEmitter: places a particle effect in a level and drives it once, in
// bursts with random pauses, or continuously, with an optional looping sound
// and an optional coloured glow light that can flicker. Scripts start, kill
// and release it. It draws nothing itself; it only notes when it is in view.
//
// Units: feet, seconds. Main thread only.

#include <cstdint>

#include "effects/effects_manager.h"
#include "gamebase/game_actor.h"
#include "sound/sound_handle.h"

/// Emitter types.
constexpr int32_t kEmitterOneShot = 0;
constexpr int32_t kEmitterIntermittent = 1;
constexpr int32_t kEmitterContinuous = 2;

class CEmitter : public CActor {
 public:
  /// The replicated warp (48 bytes: the position, then the rotation row by
  /// row). A received record with a value that is not finite is dropped;
  /// the property packet already takes records only whole and only from the
  /// session host.
  class CRPC_warpTo : public CActorBase::CRPC_warpTo {
   public:
    explicit CRPC_warpTo(CEmitter* owner) : CActorBase::CRPC_warpTo(owner) {}
    bool execute(const uint8_t* payload) override;
  };

  CEmitter() = default;
  /// Ends the effect at once and stops the sound.
  ~CEmitter() override;
  CEmitter(const CEmitter&) = delete;
  CEmitter& operator=(const CEmitter&) = delete;

  CEntityClassType* getClassType() const override;
  /// The older key "wavName" (any case) reads into soundName.
  bool parseProperty(const char* key, CInStream* value, String& error) override;
  /// The base move; a running effect follows.
  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  /// In a session of two or more with replication running, records the
  /// emitter's own warp call (the nested base warp records nothing).
  bool warpTo(const CVector& position, const CMatrix& rotation) override;
  /// Effect cache, unit bounds, process radius 1250, sound; false with the
  /// effect cache's text.
  bool setup(String& error, CStrList* warnings) override;
  void process(float dt) override;
  /// The base; then the effect ends at once and the sound stops.
  void deactivate(int32_t reason) override;
  /// Marks the actor visible when its box is in view; draws nothing.
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Only purpose-7 queries, against the unit box.
  bool collidesWith(ICollisionQuery* query) override;
  int32_t getTagCount(CVector*, int32_t) override { return 0; }

  virtual void setEmitting(bool on);
  /// Stops emitting and lets a running effect fade out.
  void release();

  HEffectInstance getEffect() const { return m_effect; }
  float getEmitTimer() const { return m_emitTimer; }

  static void registerClass();
  static CEntityClassType& s_classType;

  String fxName;
  int32_t emitterActiveType = kEmitterContinuous;
  int32_t emitterState = 1;
  int32_t emitterActive = 1;
  float minEmitTime = 0.0f;
  float maxEmitTime = 0.0f;
  float minWaitTime = 0.0f;
  float maxWaitTime = 0.0f;
  int32_t addGlow = 0;
  float glowRadius = 0.0f;
  int32_t shouldFlicker = 0;
  int32_t flickerAmount = 50;
  uint32_t startColor = 0xFF8040;
  uint32_t endColor = 0xFF8040;
  uint32_t currentColor = 0xFF8040;
  String soundName;
  CRPC_warpTo warpCall{this};

 private:
  void startEffect();
  void endEffect();
  void stopSound();
  bool effectRunning() const;

  float m_emitTimer = 0.0f;
  float m_waitTimer = 0.0f;
  HEffectInstance m_effect = 0;
  HSound m_sound;
  HSoundInstance m_soundInstance;
};

/// The actor as an emitter, or null.
CEmitter* asEmitter(CActorBase* actor);
