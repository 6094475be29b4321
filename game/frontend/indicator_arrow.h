#pragma once

// CIndicatorDownArrow: a small spinning, bobbing arrow that points at
// things in menu scenes (the trophy room hangs it over the chosen trophy).
// bounce() makes it sink and rise once and restarts the bob.
//
// Units: feet, radians, seconds. Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "gamebase/game_actor.h"
#include "scene/model_instance.h"

class CIndicatorDownArrow : public CActor {
 public:
  static constexpr const char* kModelName = "ui\\bluearrow.smf";

  CIndicatorDownArrow();
  ~CIndicatorDownArrow() override;

  CEntityClassType* getClassType() const override;
  /// Hidden unless told otherwise, no bounce running, the model cached
  /// (its error otherwise) and the bounds taken from it.
  bool setup(String& error, CStrList* warnings) override;
  /// Spins, bobs and bounces.
  void process(float frameTime) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Sinks and rises once and restarts the bob.
  virtual void bounce();

  float getBobPhase() const { return bobPhase; }
  float getBouncePhase() const { return bouncePhase; }

  static void registerClass();
  static CEntityClassType& s_classType;

  float spinSpeed = 1.0f;
  CVector startPosition = {0, 0, 0};
  CModelInstance model;
  uint8_t defaultInvisible = 1;

 private:
  float bobPhase = 0.0f;
  float bouncePhase = 0.0f;
};
