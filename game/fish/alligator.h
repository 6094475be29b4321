#pragma once

// CAlligator: an animal that floats at the water surface and swims slowly
// through its territory. It watches the anglers' boats and the hero's line
// and lure: one of them near starts it swimming (its swim goal); a boat very
// near makes it dive, sinking deeper every frame behind a sinking effect. It
// never attacks. Level files place it by the class name "CAlligator".
//
// The anglers are reached through the hero-angler seam (any "Angler*" actor
// that is no angler is skipped) and kept by entity handle.
//
// Feet, radians, seconds. Main thread only.

#include <vector>

#include "characters/animal.h"
#include "entity/entity_handle.h"

class CAlligator : public CAnimal {
 public:
  static constexpr float kSwimBoatRange = 100.0f;  ///< feet
  static constexpr float kSwimTackleRange = 30.0f; ///< lure and line, feet
  static constexpr float kDiveBoatRange = 30.0f;   ///< feet
  static constexpr float kSinkStep = 0.015f;       ///< feet, eight times a frame
  static constexpr int32_t kSinkSteps = 8;

  CAlligator();
  ~CAlligator() override;
  CEntityClassType* getClassType() const override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// Sets the frame's turn limit (dt x pi, or the root turn of a turn
  /// animation), then the animal's post-process.
  void think(float frameTime) override;
  void animate(float dt) override;
  void updateLocomotion() override;
  void updateLocomotionAnimation() override;

  /// The depth step: sinking while diving (the effect started on a dive's
  /// first frame), else held at the surface depth; never pitched or rolled.
  void depthStep();
  /// Collects the "Angler*" actors once, then watches boats, lure and line.
  void watchAnglers();
  /// Ends a running sinking effect and starts it again at the water.
  void startSinkEffect();

  std::vector<SEntityHandle> anglers;
  int32_t swimAnimation = 0;
  int32_t swimIdleAnimation = 0;
  CActorBase* watchedBoat = nullptr;
  bool anglerHasBoat = false;
  bool anglersCollected = false;

  static void registerClass();
  static CEntityClassType& s_classType;
};

/// What the alligator does about one boat and the hero's tackle at the
/// given distances: swim (boat under 100, or lure or line under 30) and dive
/// (swimming and the boat under 30).
void alligatorReaction(float boatDistance, float lureDistance, float lineDistance, bool& swim, bool& dive);
/// Registers the animal classes that need the AI (the alligator) at start-up.
void installAnimalRegistrations();
