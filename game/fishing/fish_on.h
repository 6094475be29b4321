#pragma once

// The fish-on model: while a fish is hooked the cast-and-reel controller runs
// it every frame. From the angler's reeling, the drag setting, the rod stick
// and the fish's own swimming it decides which of four line situations holds
// (slack, drag, reeling, maxed), moves the fish back toward the rod where the
// line wins, computes a line force and from it the smoothed line tension,
// tells the fish what it feels, rumbles the pad and rolls the dice for a spat
// lure or a broken line.
//
// The model reads the fish only through IHookedFish, so the fight can be run
// against a stand-in before the fish actor exists. The controller owns one
// model; it recomputes its retrieve frame, fills an SFishOnFrame and calls
// step; afterwards it runs the line's retrieve step with getHudTension and
// places the lure model.
//
// Feet, seconds, pounds (a fish's weight doubles as its pulling force).
// Main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/cubic_curve.h"
#include "base/math/vector.h"
#include "entity/entity_handle.h"

class CActorBase;
class CCharacter;
class CLure;
class LureNode;
class PhysicsNode;

/// What the line does to the fish this frame; handed to the fish by value.
struct SFishLinePull {
  /// The line situations, in the order the fish reads them.
  enum : int32_t { kSlack = 0, kDrag = 1, kReeling = 2, kMaxed = 3 };

  int32_t mode = kSlack;
  CVector pull{0, 0, 0};  ///< what the line does to the fish (direction, or drag force)
  bool tugLeft = false;
  bool tugRight = false;
  bool tugBack = false;
};

/// The fish animations the fish AI asks for, by the names of the fish's
/// animation table; the fish maps each to its own table entry.
enum EFishAnimation : int32_t {
  eFishAnimNone = -1,
  eFishAnimSlowSwim = 0,
  eFishAnimFastSwim,
  eFishAnimTurnLFast,
  eFishAnimTurnRFast,
  eFishAnimFightSwim,
  eFishAnimJumpFight01,
  eFishAnimFight,
  eFishAnimFight02,
  eFishAnimStrike01,
  eFishAnimEscapeHook,
  eFishAnimSlowGlide,
  eFishAnimFastGlide,
  eFishAnimJump01FastSwim,
  eFishAnimJump02FastSwim,
  eFishAnimJump03,
  eFishAnimFeedSurface,
  eFishAnimCount
};

/// "SlowSwim", "FastSwim", ... in EFishAnimation order.
extern const char* const kFishAnimationNames[eFishAnimCount];

/// Fish states (the fish's state word).
enum EFishState : int32_t {
  eFishStateLure = 0,
  eFishStateJumping = 3,
  eFishStateSwimming = 4,
  eFishStateHooked = 7,
  eFishStateFeeding = 8,
};

/// The fish's fields that its AI controller and goals share with it. The
/// fish owns the record; the AI reads and writes it every frame. Feet,
/// seconds, radians; heights are world heights.
struct SFishAiState {
  int32_t speciesIndex = 2;  ///< 0 to 12 (1 catfish, 3 musky, 4 northern pike)
  int32_t fishState = eFishStateSwimming;
  int32_t sizeClass = 1;  ///< 1 small, 2 medium, 3 large, 4 legendary

  // The road from interest to catch.
  bool lureNoticed = false;   ///< a lure is in the water near the fish
  bool struck = false;        ///< the fish has taken the lure
  bool strikePending = false; ///< the fish has yet to tell the angler of its take
  bool waitFlag = false;
  bool hookSet = false;
  bool exhausted = false;
  bool jumping = false;  ///< leaping in the fight; also the wish to jump at a node
  bool landed = false;
  bool mirrored = false;  ///< the current animation plays mirrored
  bool gliding = false;   ///< glide animations in place of the swim ones
  bool hungry = false;    ///< the wish to feed at a node
  float interestTimer = 0.0f;  ///< seconds of interest left in the lure
  float jumpTimer = 0.0f;      ///< seconds until the fish wants to jump
  float hungerTimer = 0.0f;    ///< seconds until the fish wants to feed
  int32_t jumpVariant = -1;    ///< 0 to 2

  // Schooling.
  bool schoolLeader = false;
  bool canSchool = true;
  bool newSchoolPoint = false;
  bool schoolTargetValid = false;
  CVector schoolTarget{0, 0, 0};
  SEntityHandle schoolMarker;  ///< the leader's marker node (a "CAINode")
  SEntityHandle territoryNode; ///< a "CTerritoryNode" actor, or none

  // The swim curve.
  bool followingCurve = false;
  CCubicCurve curve{};
  CVector curveEnd{0, 0, 0};
  float curveT = 0.0f;        ///< 0 to 1, advanced 0.01 per arrival frame
  float curveBudget = 15.0f;  ///< seconds the curve may still be followed

  // Orientation smoothing and the swim animation's inputs.
  CEulerAngles currentOrient{0, 0, 0};
  CEulerAngles targetOrient{0, 0, 0};
  float turnInput = 0.0f;   ///< -1 to 1
  float pitchInput = 0.0f;  ///< -1 to 1
  int32_t currentAnimation = eFishAnimNone;

  // Fight values.
  float stamina = 1.0f;
  float maxStamina = 1.0f;
  float spitChance = 0.1f;  ///< per spit check, 0 to 1
  float sizeValue = 1.0f;
  bool lineHeld = false;  ///< the reel holds the fish: its moves only turn it

  // Depth band.
  float upperSwimHeight = 0.0f;
  float lowerSwimHeight = -1000.0f;
  int32_t depthHabit = 0;  ///< 2 keeps to the bottom
};

/// The narrow view of a hooked fish that the fight reads and drives. The fish
/// actor implements it; tests use a stand-in.
class IHookedFish {
 public:
  virtual ~IHookedFish() = default;

  /// Pounds; also the fish's pulling force.
  virtual float getWeight() const = 0;
  /// 0 or less once the fish is worn out.
  virtual float getStamina() const = 0;
  /// Set by the fish's fight when its stamina reaches 0.
  virtual bool isExhausted() const = 0;
  virtual bool isLanded() const = 0;
  virtual CVector getPosition() const = 0;
  /// Where the lure sits while the fish is on.
  virtual CVector getMouthPosition() const = 0;
  /// Unit direction the fish swims toward (zero while it rests).
  virtual CVector getSwimDirection() const = 0;
  /// While set, the fish's own moves change only its orientation.
  virtual void setLineHeld(bool held) = 0;
  /// Height of the top of the fish's bounds.
  virtual float getTopHeight() const = 0;
  /// Moves the fish to position keeping its orientation.
  virtual void moveKeepingOrientation(const CVector& position) = 0;
  /// The fish may be lifted out of the water by the angler.
  virtual bool isLiftable() const = 0;
  /// The line's pull for this frame.
  virtual void setLinePull(const SFishLinePull& pull) = 0;

  // What the fish AI (its controller and goals) needs of the fish. The
  // defaults answer "no fish AI": a stand-in of the fight alone keeps them.

  /// The fish as a character (the AI controller's owner), or null.
  virtual CCharacter* getFishCharacter() = 0;
  /// The fields the AI shares with the fish; null without an AI.
  virtual SFishAiState* getAiState() = 0;
  /// The lure the fish is interested in, or null.
  virtual CLure* getLureOfInterest() = 0;
  /// Current stamina over the maximum.
  virtual float getStaminaPct() const = 0;
  /// Whether the fish may leap here: at least 15 ft horizontally from the
  /// hero; fullTest adds 4 ft of water and a clear way toward the hero.
  virtual bool canJumpHere(bool fullTest) = 0;
  /// Ends the fight: state 4, hook set cleared, every goal replaced by the
  /// default goals, the trail effect stopped.
  virtual void releaseFromHook() = 0;
  /// The take noticed: state 7, every goal replaced by a fight goal.
  virtual void enterHooked() = 0;
  /// State 0, every goal replaced by a lure goal.
  virtual void startLureGoal() = 0;
  /// A leader destroys its marker and its followers lose it.
  virtual void leaveSchool() = 0;
  virtual void setFishState(int32_t state) = 0;
  /// Only a school leader takes it.
  virtual void setSchoolTarget(const CVector& point) = 0;
  /// The fight splash and trail (a splash sound and a rumble with sound).
  virtual void startFightSplash() = 0;
  virtual void updateFightTrail(bool withSound) = 0;
  /// Only while the trail runs.
  virtual void stopDisturbanceTrail() = 0;
  virtual void startLeapEffects() = 0;
  /// Keeps the fish's current angles as its leap orientation.
  virtual void storeLeapOrientation() = 0;
  /// Another fish within 25 ft that outranks this one.
  virtual bool hasLargerFishNearby() = 0;
  virtual IHookedFish* findLargerFishNearby() = 0;
  /// Starts the animation on layer 0 unless it already plays there.
  virtual void playFishAnimation(int32_t animation) = 0;
  /// Sets the animation state (start frame 0, default blend).
  virtual void setFishAnimationState(int32_t animation) = 0;
  /// The animation's playing frame equals its end frame.
  virtual bool isFishAnimationAtEnd(int32_t animation) = 0;
  /// (frame count - 1) / frame rate of the animation, seconds.
  virtual float getFishAnimationLength(int32_t animation) = 0;
};

/// The base of test stand-ins for a hooked fish: the fight's effects,
/// animations and school steps do nothing; the stand-in answers the rest.
class CDoNothingHookedFish : public IHookedFish {
 public:
  CCharacter* getFishCharacter() override { return nullptr; }
  SFishAiState* getAiState() override { return nullptr; }
  CLure* getLureOfInterest() override { return nullptr; }
  float getStaminaPct() const override { return 0.0f; }
  bool canJumpHere(bool fullTest) override { return false; }
  void releaseFromHook() override {}
  void enterHooked() override {}
  void startLureGoal() override {}
  void leaveSchool() override {}
  void setFishState(int32_t state) override {}
  void setSchoolTarget(const CVector& point) override {}
  void startFightSplash() override {}
  void updateFightTrail(bool withSound) override {}
  void stopDisturbanceTrail() override {}
  void startLeapEffects() override {}
  void storeLeapOrientation() override {}
  bool hasLargerFishNearby() override { return false; }
  IHookedFish* findLargerFishNearby() override { return nullptr; }
  void playFishAnimation(int32_t animation) override {}
  void setFishAnimationState(int32_t animation) override {}
  bool isFishAnimationAtEnd(int32_t animation) override { return false; }
  float getFishAnimationLength(int32_t animation) override { return 0.0f; }
};

/// What the controller hands the model each fight frame.
struct SFishOnFrame {
  float dt = 0.0f;
  /// The angler's input: reel handle speed 0 to 1, the rod stick (-1 to 1)
  /// and this frame's tug flags.
  float reel = 0.0f;
  float stickX = 0.0f;
  float stickY = 0.0f;
  bool tugLeft = false;
  bool tugRight = false;
  bool tugBack = false;
  /// Horizontal unit vectors of the retrieve frame (toward the lure, and
  /// (forward.z, 0, -forward.x)).
  CVector forward{0, 0, 1};
  CVector side{1, 0, 0};
  /// The angler's position plus 6.5 ft along its facing.
  CVector rodTarget{0, 0, 0};
  PhysicsNode* tipNode = nullptr;
  LureNode* lureNode = nullptr;
  /// The hero angler's drag setting, 1 to 5.
  int32_t dragSetting = 1;
  /// The equipped reel's factor; 0 or less counts as no reeling force.
  float reelFactor = 1.0f;
  /// The line item's pound test.
  float lineStrength = 1.0f;
  /// Controller slot whose pad rumbles (0 to 3); -1 for none (NPC anglers).
  int32_t rumbleSlot = -1;
};

class CFishOnModel {
 public:
  /// Loss results.
  static constexpr int32_t kSpat = -1;
  static constexpr int32_t kBroke = 1;

  /// Beyond this distance from the rod tip (feet) a resting fish is pulled
  /// back to kMaxLineOut.
  static constexpr float kMaxedDistance = 200.1f;
  static constexpr float kMaxLineOut = 200.0f;
  static constexpr float kStaminaReelBoost = 1.75f;
  static constexpr float kTensionRate = 0.5f;  ///< per second
  static constexpr float kLossRollPeriod = 0.2f;

  /// Binds a fish (null clears it): the fight values start afresh and the
  /// fish at once feels the drag toward rodTarget (2 x drag setting).
  void setFish(IHookedFish* hooked, const CVector& rodTarget, int32_t dragSetting);
  /// Fish null, every fight value back to zero.
  void reset();

  /// One fight frame (nothing without a fish): line-held cleared, the fish's
  /// pull, the line situation with its moves and line force, the fish's
  /// line pull, the tension's approach, the loss roll, and the lure node at
  /// the fish's mouth. hookedTime and lastFishPos advance.
  void step(const SFishOnFrame& frame);

  /// The tension the HUD and the line see: the smoothed tension, halved and
  /// limited to -0.5 to 0.5 once the fish is exhausted; always -1 to 1.
  float getHudTension() const;
  /// The tension the fight moves toward: lineForce x 0.02 when slack
  /// (negative), otherwise lineForce / line strength.
  float getTargetTension(float lineStrength) const;
  /// True with a fish not yet landed that is either exhausted and within a
  /// foot (lureDistanceFeet below 1) or liftable.
  bool canLandFish(int32_t lureDistanceFeet) const;

  IHookedFish* getFish() const { return fish; }
  int32_t getLossResult() const { return lossResult; }

  IHookedFish* fish = nullptr;
  CVector fishPull{0, 0, 0};        ///< weight x swim direction
  float lossTimer = 0.0f;  ///< seconds toward the next loss roll
  int32_t lossResult = 0;  ///< 0, kSpat or kBroke
  bool isSlack = false;
  float slackLine = 0.0f;  ///< feet of loose line out
  float lineForce = 0.0f;  ///< pounds; negative = slack
  float tension = 0.0f;    ///< smoothed, nominally -1 to +1
  CVector lastFishPos{0, 0, 0};
  float hookedTime = 0.0f;  ///< seconds on the line

  /// Internals, public for tests: the rod pull p (positive when the stick
  /// pulls away from the fish) and one loss roll over dt.
  float getRodPull(const SFishOnFrame& frame) const;
  int32_t rollLineLoss(float dt);

 private:
  void reelFishIn(const SFishOnFrame& frame, float amount);
  void updateSlackLine(const SFishOnFrame& frame, float a, float x, float p);
  void updateReeling(const SFishOnFrame& frame, float reelIn, float gain, float p);
  void updateDrag(const SFishOnFrame& frame, float amount, float p);
  void updateMaxed(const SFishOnFrame& frame, float excess, float p);
  void rumble(const SFishOnFrame& frame, float strength, float seconds) const;
};
