#pragma once

// The fish AI tests' fixture: a small fish character of the "CLMBass"
// entry doing what the fish AI needs of a fish (a fixed swim velocity; goal
// changes on the take, the hook and the release), a territory node of the
// "CTerritoryNode" entry, a stand-in hero angler with a rod, and the fish
// lake: water at height 0 over a navigation volume (terrain mask 2, heights
// -10 to 0) of 10-ft cells from x, z = 0 to 100 with an island (no mesh) at
// x 70..80, z 30..50.

#include <memory>
#include <vector>

#include "fish/fish_ai_controller.h"
#include "characters/character_fixture.h"
#include "core/game_seams.h"

class CTestFish : public CCharacter, public CDoNothingHookedFish {
 public:
  CTestFish();
  ~CTestFish() override;
  CEntityClassType* getClassType() const override;
  IActorModel* getDeformableModelInstance() override { return nullptr; }
  float getCapsuleRadius() override { return capsuleRadius; }
  /// The fixed swim velocity: swimSpeed feet per second straight ahead.
  bool getMotionDisplacement(float dt, CVector& out) override;
  /// Creates the controller (movement mode 2) and its default goals.
  bool setup(String& error, CStrList* warnings) override;

  // IHookedFish
  float getWeight() const override { return weight; }
  float getStamina() const override { return ai.stamina; }
  bool isExhausted() const override { return ai.exhausted; }
  bool isLanded() const override { return ai.landed; }
  CVector getPosition() const override { return CCharacter::getPosition(); }
  /// mouthOffset feet ahead of the centre.
  CVector getMouthPosition() const override;
  CVector getSwimDirection() const override;
  void setLineHeld(bool held) override { ai.lineHeld = held; }
  float getTopHeight() const override { return CCharacter::getPosition().y + capsuleRadius; }
  void moveKeepingOrientation(const CVector& to) override;
  bool isLiftable() const override { return false; }
  void setLinePull(const SFishLinePull& pull) override {}
  CCharacter* getFishCharacter() override { return this; }
  SFishAiState* getAiState() override { return &ai; }
  CLure* getLureOfInterest() override { return lure; }
  float getStaminaPct() const override { return ai.maxStamina > 0.0f ? ai.stamina / ai.maxStamina : 0.0f; }
  bool canJumpHere(bool fullTest) override;
  void releaseFromHook() override;
  void enterHooked() override;
  void startLureGoal() override;
  void leaveSchool() override;
  void setFishState(int32_t state) override { ai.fishState = state; }
  void setSchoolTarget(const CVector& point) override;
  void startFightSplash() override { ++splashes; }
  void updateFightTrail(bool withSound) override { ++trails; }
  void stopDisturbanceTrail() override { ++trailStops; }
  void startLeapEffects() override { ++leapEffects; }
  void storeLeapOrientation() override {}
  bool hasLargerFishNearby() override;
  IHookedFish* findLargerFishNearby() override;
  void playFishAnimation(int32_t animation) override { ai.currentAnimation = animation; }
  void setFishAnimationState(int32_t animation) override { ai.currentAnimation = animation; }
  bool isFishAnimationAtEnd(int32_t animation) override { return animationAtEnd; }
  float getFishAnimationLength(int32_t animation) override { return 1.0f; }

  /// One fish frame: a noticed take is told, then the controller's timers
  /// and frame; moveRequest moves the fish in its own frame.
  void fishFrame(float dt);
  CFishAiController& controller() { return *m_controller; }

  SFishAiState ai;
  CLure* lure = nullptr;
  float weight = 3.0f;
  float swimSpeed = 6.0f;   ///< feet per second
  float mouthOffset = 0.5f; ///< feet ahead of the centre
  float turnSpeed = 6.0f;   ///< radians per second of turn step
  bool animationAtEnd = false;
  bool leapsAllowed = true;  ///< the full leap test (depth, clear way) passes
  int32_t splashes = 0, trails = 0, trailStops = 0, leapEffects = 0;

 private:
  std::unique_ptr<CFishAiController> m_controller;
};

/// A territory node: radius and polygon list.
class CTestTerritoryNode : public CActor {
 public:
  CEntityClassType* getClassType() const override;
  float radius = 60.0f;
  std::vector<int32_t> polygons;
};

/// The hero angler seam of the tests.
class CTestAnglerSeam : public CDoNothingHeroAngler {
 public:
  bool present() override { return true; }
  bool hasRod() override { return rod; }
  float rodRetrieveSpeed() override { return retrieveSpeed; }
  float rodLineTension() override { return tension; }
  void loseFish(const char* text) override { messages.push_back(text); }
  bool rod = true;
  float retrieveSpeed = 0.0f;
  float tension = 0.0f;
  std::vector<std::string> messages;
};

class CFishLakeTest : public CCharacterGameTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Opens the lake with the given actors; every actor set up. A fish of
  /// class "CLMBass" is a CTestFish.
  void openLake(std::vector<SLevelActor> actors);
  CTestFish* fish(const char* name);
  CActorBase* actor(const char* name);
  /// Makes the actor hero 0.
  void makeHero(CActorBase* actor);

  CTestAnglerSeam angler;
};
