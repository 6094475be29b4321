#pragma once

// The AI controller of the non-fish animals (in the game only the alligator
// makes one) and its one goal of its own, the swim goal (number 20): keep
// the animal swimming at a fixed depth below the water surface (y = 0),
// wandering to random points of the water polygons inside its territory
// node, turning smoothly toward its target; desirable while a swim period
// runs or while the player's hero is near.
//
// Feet, radians, seconds. Main thread only.

#include <cstdint>

#include "ai/ai_controller_base.h"
#include "ai/ai_goal.h"
#include "base/math/angles.h"

class CActorBase;
class CAnimal;

class CAnimalAiController : public CAiControllerBase {
 public:
  explicit CAnimalAiController(CCharacter* owner);
  ~CAnimalAiController() override = default;

  /// 20 makes the swim goal for the controller's animal; others go to the
  /// base factory.
  CAIGoal* createNewGoal(int32_t number) override;
  /// The base steering, then target and steer points and the animal held at
  /// the swim height; the steer point becomes the target point.
  void steerToTarget(float dt) override;

  CAnimal* animal = nullptr;  ///< the owner when it is an animal, else null
};

class CAnimalSwimGoal : public CAIGoal {
 public:
  static constexpr float kPriority = 8.0f;
  static constexpr float kSwimPeriod = 20.0f;   ///< seconds of swimming after entering
  static constexpr float kHeroRange = 60.0f;    ///< feet
  static constexpr float kRepickRange = 10.0f;  ///< feet to the target before a new point
  static constexpr float kSurfaceDepth = 0.89f; ///< feet below the water while not diving

  CAnimalSwimGoal(CAnimalAiController* controller, CAnimal* animal);

  float getDesirability() override;
  void enter() override;
  /// Clears swimming, diving and the sink-effect mark, depth back to 0.89,
  /// swim timer back to 1.
  void exit() override;
  void update(float dt) override;
  void tick(float dt) override;
  void drawDebugText(IMarkupFont* font, float cursor[2]) override { drawNameLine(font, cursor); }
  const char* getName() override { return "Animal Swimming"; }
  uint32_t getDebugColor() override { return 0x00008000u; }
  float getPriority() override { return kPriority; }

  /// Picks a random point of a random polygon of the territory at the swim
  /// height and hands it to the controller; nothing without polygons.
  void chooseSwimPoint();

  CAnimalAiController* controller;
  CAnimal* animal;
  CActorBase* territory = nullptr;
  float radiusSquared = 0.0f;
  float swimTimer = 1.0f;
};

/// The swim height of an animal below the level's water surface at its place
/// (0 without water): swimDepth under it while diving, else 0.89.
float animalSwimHeight(const CAnimal& animal);
/// One easing step of the swim orientation: pitch and yaw move 8% of their
/// difference toward the target (the yaw the short way round, wrapped back
/// into [-pi, pi]); the roll becomes 0.
CEulerAngles easeSwimAngles(const CEulerAngles& smoothed, const CEulerAngles& target);
