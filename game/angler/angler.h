#pragma once

// CAngler: every person who fishes - the player's angler (the level's hero)
// and the non-player anglers the NPC controller drives. It is a CHuman that
// carries a fishing rod in its right hand and keeps one state word (on foot,
// driving, aiming, casting, retrieving, fish on, claiming, snagged) with the
// actions on entering and leaving each state, the player's per-frame control
// handling and the per-frame update (angler_states.cpp).
//
// The angler fills the human's hook slots: findNamedBones finds the look
// bones, getHandState answers whether the rod is in the hand, controlPlayer is
// the player's input step and swapCarriedSlots stows or draws the rod.
//
// What the angler does not own comes through narrow interfaces installed by
// their owners, with do-nothing defaults: the boat (IAnglerVehicle), the
// fight, claim, prizes and lure use (IAnglerCatchSeam), the spawners
// (IAnglerSpawnerSeam) and the customised appearance (the appearance hook).
//
// Feet, seconds, radians (the deck aim in degrees). Main thread only.

#include <cstdint>
#include <vector>

#include "angler/cast_meter.h"
#include "angler/cast_timing.h"
#include "angler/hook_sweep.h"

#include "base/core/engine_string.h"
#include "characters/angler_state.h"
#include "angler/customized_model.h"
#include "characters/human.h"
#include "core/camera_subject.h"
#include "core/messages.h"
#include "fishing/cast_reel_controller.h"
#include "level_actors/grass.h"
#include "render/texture_cache.h"
#include "scene/model_instance.h"
#include "sound/sound_handle.h"
#include "skinned/deformable_model_instance.h"

class CAngler;
class CFishingRod;
class CSkeleton;
class CGame;
class CLure;
struct SControlMap;
struct SControllerState;
struct SHudBoat;


/// Logical controls the angler reads (their ELogicalControl numbers).
enum EAnglerControl : int32_t {
  eAnglerControlMoveAxis = 9,
  eAnglerControlTurnAxis = 10,
  eAnglerControlAimPAxis = 11,
  eAnglerControlAimHAxis = 12,
  eAnglerControlBoatMode = 16,
  eAnglerControlFishMode = 17,
  eAnglerControlStance = 18,
  eAnglerControlCastTrigger = 21,
  eAnglerControlCastingReset = 22,
  eAnglerControlAntiReverse = 23,
  eAnglerControlDragPlus = 24,
  eAnglerControlDragMinus = 25,
  eAnglerControlRodZAxis = 26,
  eAnglerControlReeling = 33,
  eAnglerControlReeling2 = 34,
};

/// Key-table entries of the keyboard alternative (PC scan codes).
enum EAnglerKey : int32_t {
  eAnglerKeyQ = 0x10,
  eAnglerKeyW = 0x11,
  eAnglerKeyE = 0x12,
  eAnglerKeyR = 0x13,
  eAnglerKeyA = 0x1E,
  eAnglerKeyS = 0x1F,
  eAnglerKeyD = 0x20,
  eAnglerKeySpace = 0x39,
};

/// Boat motor states the angler asks for.
constexpr int32_t kMotorStarting = 1;
constexpr int32_t kMotorStartingFromTrolling = 2;
constexpr int32_t kMotorReverse = 5;
constexpr int32_t kMotorTrolling = 6;
constexpr int32_t kMotorStoppingToTrolling = 7;

/// The boat an angler is in, as the angler drives and aims from it: one
/// interface over the boat's driver, tags, controls, motor state, speed,
/// trolling flags and deck angle. Implemented by the boat.
class IAnglerVehicle {
 public:
  virtual ~IAnglerVehicle() = default;
  /// The vehicle as an actor (its position follows the boat).
  virtual CActorBase* getVehicleActor() = 0;
  /// Horizontal speed squared, (feet per second)^2.
  virtual float getHorizontalSpeedSquared() = 0;
  /// Places the angler at the boat's tag (0: the fishing tag); false when
  /// the tag is missing.
  virtual bool attachAtTag(CAngler& angler, int32_t tag) = 0;
  /// Places the angler at the boat's "Claiming" tag.
  virtual void attachClaiming(CAngler& angler) = 0;
  /// Takes the angler as its driver with a motor state; false when the
  /// boat cannot.
  virtual bool setDriver(CAngler& angler, int32_t motorState) = 0;
  virtual int32_t getMotorState() = 0;
  virtual void setMotorState(int32_t state) = 0;
  /// Stops the driver's controls (throttle and steering to rest).
  virtual void stopControls() = 0;
  /// The boat's driver-input step for this frame.
  virtual void processDriverInput(SControlMap& controls, float dt) = 0;
  /// Deck aim, degrees.
  virtual float getDeckAimAngle() = 0;
  virtual void setDeckAimAngle(float degrees) = 0;
  virtual void setTrollSteerEnabled(bool on) = 0;
  virtual void setTrollThrottleEnabled(bool on) = 0;
  /// The definition's steering reading (-1 to 1).
  virtual float getSteering() = 0;
  /// Forward speed in the boat's own frame, feet per second (negative
  /// reversing). A boat that does not say is taken as going forward.
  virtual float getForwardSpeed();
  /// Horizontal speed, feet per second, negative backwards (the race and
  /// the scripts' boat speed); by default the forward speed.
  virtual float getBoatSignedSpeed() { return getForwardSpeed(); }
  /// The boat stops at once (the race's stop); nothing by default.
  virtual void stopBoatMotion() {}
  /// The boat as the HUD shows it; false (out untouched) by default.
  virtual bool describeForHud(SHudBoat* out) { return false; }
  /// The boat lets go of its driver (its motor stops).
  virtual void releaseDriver() {}
  /// The definition's throttle (-1 to 1); 0 by default.
  virtual float getThrottle() { return 0.0f; }
};

/// Where anglers board and leave boats: the level's vehicle entry nodes and
/// boats, installed by the boats' code.
class IAnglerBoarding {
 public:
  virtual ~IAnglerBoarding() = default;
  /// Of the entry nodes, only the first whose entry radius holds the angler
  /// counts: the first boat within that radius of the node whose motor is
  /// off. Null when none.
  virtual IAnglerVehicle* findBoatToBoard(CAngler& angler) = 0;
  /// The first entry node whose exit radius holds the angler: its position
  /// and orientation; false when none does.
  virtual bool findExitNode(CAngler& angler, CVector& position, CEulerAngles& angles) = 0;
};

/// IAnglerBoarding that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingAnglerBoarding : public IAnglerBoarding {
 public:
  IAnglerVehicle* findBoatToBoard(CAngler& angler) override { return nullptr; }
  bool findExitNode(CAngler& angler, CVector& position, CEulerAngles& angles) override { return false; }
};

/// The fight, claim, prizes and lure use as the angler's states call them.
/// Installed by the fight-and-catch code; the score effects are shared.
class IAnglerCatchSeam {
 public:
  virtual ~IAnglerCatchSeam() = default;
  /// Entry of state 8: the hook-set gesture starts.
  virtual void beginHookSet(CAngler& angler) = 0;
  /// State 8's step of process.
  virtual void updateFishOn(CAngler& angler, float dt) = 0;
  /// State 10's step of process.
  virtual void updateClaim(CAngler& angler, float dt) = 0;
  /// The claim animation of a boat claim (entry of state 10).
  virtual void playClaimAnimation(CAngler& angler) = 0;
  /// Lets the hooked fish go (the reset control in state 8).
  virtual void releaseHookedFish(CAngler& angler) = 0;
  /// One equipped lure is used up (a line broken in a snag).
  virtual void consumeEquippedLure(CAngler& angler) = 0;
  /// The casting-challenge score effects (angler_score.cpp): end both;
  /// place them over the lure (the ring 3 ft above the water at the lure's
  /// x and z, the points 1 ft lower); end any still running, start the ring
  /// and "fx_Points_<points>.pyx" facing the camera and place them.
  virtual void endScoreEffects(CAngler& angler);
  virtual void followScoreEffects(CAngler& angler);
  virtual void startScoreEffects(CAngler& angler);
  /// The reward effect ends and the prize lure hides (leaving state 10).
  virtual void endReward(CAngler& angler) = 0;
  /// The fish-interest level of the frame.
  virtual void updateFishInterest(CAngler& angler, float dt) = 0;
  /// The prize lure's spin while it shows.
  virtual void spinPrizeLure(CAngler& angler, float dt) = 0;
  /// The hooked fish as the fight's camera frames it: the fish, where it is,
  /// its heading and its length; false while no fish is on.
  virtual bool hookedFishForCamera(CAngler& angler, SCameraFish& out) = 0;
};

/// IAnglerCatchSeam that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingAnglerCatch : public IAnglerCatchSeam {
 public:
  void beginHookSet(CAngler& angler) override {}
  void updateFishOn(CAngler& angler, float dt) override {}
  void updateClaim(CAngler& angler, float dt) override {}
  void playClaimAnimation(CAngler& angler) override {}
  void releaseHookedFish(CAngler& angler) override {}
  void consumeEquippedLure(CAngler& angler) override {}
  void endReward(CAngler& angler) override {}
  void updateFishInterest(CAngler& angler, float dt) override {}
  void spinPrizeLure(CAngler& angler, float dt) override {}
  bool hookedFishForCamera(CAngler& angler, SCameraFish& out) override { return false; }
};

/// The fish spawners near the angler.
class IAnglerSpawnerSeam {
 public:
  virtual ~IAnglerSpawnerSeam() = default;
  /// Fishing began at position: nearby spawners wake.
  virtual void wakeNear(const CVector& position) = 0;
  /// Fishing stopped: spawners within radius feet are told.
  virtual void fishingStopped(const CVector& position, float radius) = 0;
};

/// IAnglerSpawnerSeam that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingAnglerSpawners : public IAnglerSpawnerSeam {
 public:
  void wakeNear(const CVector& position) override {}
  void fishingStopped(const CVector& position, float radius) override {}
};

/// The camera's part in the angler's states (the game view of the hero).
class IAnglerCameraSeam {
 public:
  virtual ~IAnglerCameraSeam() = default;
  virtual void setCameraMode(int32_t mode) = 0;
  virtual void resetCamera() = 0;
  virtual void toggleAnglerView() = 0;
  /// The camera follows the cast lure in a fishing view.
  virtual void enterFishingCamera(CActorBase* subject, int32_t view, float transition) = 0;
  /// The camera's height above the water surface, feet.
  virtual float heightAboveWater() = 0;
  /// The camera's yaw, radians.
  virtual float yaw() = 0;
  /// The camera's position (the claim's head look), feet.
  virtual CVector position() = 0;
  /// The claim view of a landed fish: the angler seen from the front, the
  /// claim kind (0 "claim", 1 "claim_twohands", 2 "claim_lrg_catch").
  virtual void requestClaimView(CActorBase* fish, int32_t claimKind) = 0;
  /// The claim view closes in on the held fish.
  virtual void requestHookSetCloseUp() = 0;
};

/// IAnglerCameraSeam that does nothing and answers "none": the base of test
/// fakes (the angler's default camera is the hero's game view).
class CDoNothingAnglerCamera : public IAnglerCameraSeam {
 public:
  void setCameraMode(int32_t mode) override {}
  void resetCamera() override {}
  void toggleAnglerView() override {}
  void enterFishingCamera(CActorBase* subject, int32_t view, float transition) override {}
  float heightAboveWater() override { return 0.0f; }
  float yaw() override { return 0.0f; }
  CVector position() override { return CVector(0.0f, 0.0f, 0.0f); }
  void requestClaimView(CActorBase* fish, int32_t claimKind) override {}
  void requestHookSetCloseUp() override {}
};

/// The customised appearance of the player's angler: applies the profile's
/// appearance to the model and answers the character info it names (empty
/// for none). Installed by the customised-model code; null: nothing.
using AnglerAppearanceHook = bool (*)(CAngler& angler, String& characterInfoName);

/// The NPC angler controller of an angler (owned by the angler), with its
/// animations loaded and, for an NPC with its AI on, its drive goal added.
/// Installed by the NPC controller code; null: anglers get none.
using AnglerControllerFactory = IAiController* (*)(CAngler& angler);

/// The animation an NPC angler's controller wants played (its idle or
/// locomotion choice; a driving NPC's current animation), -1 for none.
/// Installed with the NPC controller code; null: the human's choice.
using AnglerNpcAnimationHook = int32_t (*)(CAngler& angler, IAiController& controller);

struct SAnglerSeams {
  IAnglerCatchSeam* catchSeam = nullptr;
  IAnglerSpawnerSeam* spawners = nullptr;
  IAnglerCameraSeam* camera = nullptr;
  AnglerAppearanceHook appearance = nullptr;
  AnglerControllerFactory npcController = nullptr;
  IAnglerBoarding* boarding = nullptr;
  AnglerNpcAnimationHook npcAnimation = nullptr;
};
/// A null member restores its do-nothing default (the camera's default is
/// the hero's game view).
void setAnglerSeams(const SAnglerSeams& seams);
const SAnglerSeams& anglerSeams();

/// One row of the NPC model table.
struct SAnglerNpcModel {
  const char* softBody;
  const char* model;
  const char* characterInfo;
};
constexpr int32_t kAnglerNpcTypes = 8;
/// The row of npcType 0-7; null outside.
const SAnglerNpcModel* anglerNpcModel(int32_t npcType);

/// The angler's name table: 0 the fight music, 1-11 the voice lines, 12-32
/// the 21 named animations.
constexpr int32_t kAnglerNameCount = 33;
constexpr int32_t kAnglerNamedAnimations = 21;
extern const char* const kAnglerNames[kAnglerNameCount];
/// Positions in the 21-name animation list.
enum EAnglerAnimation : int32_t {
  eAnglerAnimIdle = 1,
  eAnglerAnimWaiting = 2,
  eAnglerAnimSpinningSweep = 3,
  eAnglerAnimTriggerSweep = 4,
  eAnglerAnimFightingBlend = 5,
};

constexpr int32_t kAnglerStandAnimations = kHumanActions * kHumanHands;  // 14
constexpr int32_t kAnglerMarkers = 4;
constexpr int32_t kAnglerVoiceLines = 11;
extern const char* const kAnglerMarkerModels[kAnglerMarkers];
/// The skeleton's animation index of a name, -1 when missing.
using AnglerAnimationLookup = int32_t (*)(const void* context, const char* name);
/// Fills the 252 locomotion entries ("%s_%s_%s_%s": gait, action, hands,
/// direction, nested in that order).
void buildAnglerLocomotionTable(int16_t* table, AnglerAnimationLookup lookup, const void* context);
/// Fills the 14 stand entries ("stand_%s_%s": action, hands).
void buildAnglerStandTable(int16_t* table, AnglerAnimationLookup lookup, const void* context);

/// Positions of the three driving poses in the named-animation list.
constexpr int32_t kAnglerDriveLeft = 18;

/// Turn allowance of one frame: the player's 2.0943952 rad/s, an NPC's pi
/// rad/s (an NPC playing a turn animation takes that animation's yaw).
float anglerTurnAllowance(bool player, float dt);

/// The driver's pose for the boat's smoothed steering s (-1 to 1): which
/// of "DRIVE_BOAT_LEFT" (0), "DRIVE_BOAT_NEUTRAL" (1) and
/// "DRIVE_BOAT_RIGHT" (2) with frames frames, and the frame: neutral at 0
/// for s = 0, left at (frames - 1) x -s, right at (frames - 1) x s.
float anglerDrivingPoseFrame(float steering, int32_t frames, int32_t& which);
/// Where the driver's head turns, radians: s x 60 degrees, or 100 degrees
/// (negative when s is) while the boat runs backwards under reverse throttle.
float anglerDrivingHeadYaw(float steering, bool reversing);

class CAngler : public CHuman, public ICastHolder, public ICameraSubject {
 public:
  CAngler();
  ~CAngler() override;

  // ------------------------------------------------ overrides (angler.cpp)
  CEntityClassType* getClassType() const override;
  void setEnabled(bool enable) override;
  bool setup(String& error, CStrList* warnings) override;
  /// The per-frame update of the states (angler_states.cpp), around the
  /// human's update.
  void think(float frameTime) override;
  /// The turn allowance of the frame, then the character's motion.
  void process(float frameTime) override;
  void activate() override;
  bool collidesWith(ICollisionQuery* query) override;
  IActorModel* getDeformableModelInstance() override { return modelInstance.getActorModel(); }
  void animate(float dt) override;
  void loadAnimations() override;
  const char* getHandTagName() override { return "weapon_rifle_R"; }
  bool validateModel(String& error) override { return true; }
  /// The look bones "Angler_root" and "Neck_2" (the look-at bone).
  bool findNamedBones(String& error) override;
  void getSoftBodyFileName(String& out) override { out = softBodyFilename; }
  /// The player's input of the frame (angler_states.cpp).
  void controlPlayer(float dt, bool allowed) override;
  /// True stows the rod, false draws it.
  bool swapCarriedSlots(bool stow) override;
  /// 1 while the rod is in the right hand.
  int32_t getHandState() override;

  // ------------------------------------------------ posing slots (angler_pose.cpp)
  /// Airborne (motion flag 16): animation set 2 at speed 1.5, else set 1
  /// at speed 1.0, unless a locked transition plays; an angler with no hit
  /// points left dies.
  void updateStance(float dt) override;
  /// The idle or locomotion animation: an NPC's controller decides when it
  /// names one, otherwise the human's choice.
  int32_t getMoveAnimation() override;
  /// The AI's movement step: an NPC on foot plays its move animation on the
  /// base layer, so the idle its controller chose at set-up, which the
  /// spawn's reset of the base layer dropped, plays again; aboard, the
  /// drive goal starts the driving and fishing animations itself.
  void walkStep(float dt) override;
  /// The capsule keeps its size on the outdoor menus ("MAINMENU_OUTDOOR",
  /// "MAINMENU_KWD"); elsewhere it is fitted to the model.
  void validateCapsule(CStrList* warnings) override;
  /// Layer 0 while driving (motor state below trolling): the steering pose.
  /// Returns true when it posed.
  bool poseDriving(CDeformableModelInstance& instance, const SPoseSample& sample);
  /// The carry slots at their tags; while casting (phases 1-3) the rod in
  /// the hand takes the orientation of the pose's "Cast" tag.
  void positionCarriedSlot(int32_t index) override;

  // ------------------------------------------------ added operations
  virtual void onSetupDone() {}
  /// Boards the boat of the first entry node in reach (motor starting);
  /// false when none takes the angler or it already has a boat.
  virtual bool enterBoat();
  /// Leaves the boat at the first entry node whose exit radius holds the
  /// angler and warps there; nothing when none does.
  virtual void exitBoat();

  // ------------------------------------------------ ICastHolder
  CVector getHolderPosition() const override { return getPositionConst(); }
  CVector getHolderFacing() const override;
  bool isHeroHolder() const override { return npcType == -1; }
  /// The slot of the player's own controller (the settings' "defaultPort"
  /// for the first player); an angler without a player answers for the
  /// first player's.
  int32_t getPadSlot() const override;
  int32_t getDragSetting() const override { return dragSetting; }
  bool isClaiming() const override { return state == eAnglerStateClaim; }
  bool hasPerfectCast() const override { return perfectCast != 0; }
  bool getCastAim(CVector& aim) const override {
    aim = castAim;
    return castAimTaken != 0;
  }

  // ------------------------------------------------ the state machine (angler_states.cpp)
  /// The one way to change the state word.
  void setState(int32_t newState);
  int32_t getState() const { return state; }
  bool isOnFoot() const { return state == eAnglerStateOnFoot; }
  bool isAimingFromBoat() const { return state == eAnglerStateBoatAim; }
  bool isAimingOnFoot() const { return state == eAnglerStateShoreAim; }
  bool isCasting() const { return state == eAnglerStateCasting; }
  bool isRetrieving() const { return state == eAnglerStateRetrieve; }
  bool isFishOn() const { return state == eAnglerStateFishOn; }
  bool isSnagged() const { return state == eAnglerStateSnagged; }
  bool hasBadCast() const { return badCast != 0; }
  bool isCastStyleShown() const { return castStyleTimer > 0.0f; }
  float getFishInterest() const { return fishInterest; }
  bool isFishInterested() const { return fishInterested != 0; }
  /// The hooked fish's stamina fraction; 0 without a fish.
  float getHookedFishStaminaPct() const { return hookedFish != nullptr ? hookedFish->getStaminaPct() : 0.0f; }

  // ------------------------------------------------ the fight (angler_fight.cpp)
  /// What the player is told while a fish that has struck waits for the
  /// hook to be set, and the message slot it shows in: the middle of the
  /// screen, where a player without sound sees it at once (the chime is
  /// the other cue). "Hook is set!" takes it away.
  static constexpr const char* kStrikeCue = "Strike! Pull the mouse back (the right stick back) to set the hook!";
  static constexpr int32_t kStrikeCueSlot = 0;
  /// The cast's distance at set-up, feet: a newcomer's first cast reaches
  /// open water, where one of the shortest length lands beside the boat.
  static constexpr float kFirstCastDistance = 50.0f;
  /// A fish took the lure: it is stored, the word becomes 0, state 8, and
  /// the rod goes to its fish-on state with the fish.
  void hookFish(IHookedFish* fish);
  /// The fish got away and stays in the lake: no fish on the rod, back to
  /// retrieving from state 8 (rod state 3, angler state 7; a lure left in
  /// the shallows comes in, and the angler aims again), the strike's cue
  /// taken down and the text in message slot 0 for kOutcomeSeconds. A
  /// lure left farther out than the longest cast brings the player a hint
  /// in kLineInHintSlot for 4 s, kFarLineInHint.
  void loseFish(const char* text);
  /// The fish on the line is let go (the catch code's releaseHookedFish)
  /// and why is told in the loss's slot 0 for kOutcomeSeconds: a fish gone
  /// without a word looks like a fault. The reset control (R, on a pad Y)
  /// while a fish is on, kLetGoText (R is also the key that takes an idle
  /// line in); a casting challenge over with a fish on, kChallengeOverText.
  void letFishGo(const char* why);
  static constexpr const char* kLetGoText = "You let the fish go.";
  /// Seconds a fight's end is told (the line broke, the fish got away or was
  /// let go): long enough to read while the eyes come back from the water,
  /// where a short text's own length gave it 2 s.
  static constexpr float kOutcomeSeconds = 4.0f;
  static constexpr const char* kChallengeOverText = "The challenge is over: the fish is let go.";
  /// Whether R (on a pad, Y) takes a retrieved line in: on every level but
  /// a casting contest's, where the line comes back on its own a moment
  /// after the cast lands and R does nothing. The hints to take the line
  /// in show only where it does.
  bool rTakesTheLineIn() const;
  /// Each frame of the player's retrieve, dt seconds: once the lure is in
  /// the water and back within kLineInHintFeet of the boat with no fish
  /// after it (none going for it nor following it), kLineInHint shows in
  /// kLineInHintSlot for 4 s (once that slot is free): the line need not be
  /// reeled to the rod. It shows again kLineInRepeatSeconds after it went
  /// while the lure stays there, and at once near the boat after a fish
  /// got away. Never while the lure still flies out.
  void offerLineIn(float dt);
  static constexpr float kLineInRepeatSeconds = 6.0f;
  /// The line is in or a fish is on: either hint, still showing, goes.
  void withdrawLineIn();
  static constexpr const char* kLineInHint = "Press R (on a pad, Y) to take the line in and cast again.";
  /// loseFish's hint for a lure a fish left farther out than the longest
  /// cast: the one time R is told with the lure far out, where reeling it
  /// back is a long wait. A cast never brings it.
  static constexpr const char* kFarLineInHint =
      "Reel in with the left button, or press R (on a pad, Y) to take the line in.";
  /// The hints to take the line in stand at the bottom of the screen: a
  /// line across the top covers the lure's distance and depth at its left.
  static constexpr int32_t kLineInHintSlot = eMessageSlotBottomCenter;
  static constexpr float kLineInHintFeet = 15.0f;
  /// The rod's lift reading for the hook-set sweep: the rod stick's value
  /// plus the mouse's y count / 60, the count first held to -120..120.
  float readHookLift();
  /// One frame of the hook-set sweep; true when it has gathered enough.
  bool stepHookSweep(float dt) { return hookSweep.step(readHookLift(), dt); }
  /// Once the hook is set, a frame of seconds (the hand's) of the mouse
  /// easing back to rest: its counts fall by e over kRodSpringSeconds.
  void springMouseBack(float seconds);
  static constexpr float kRodSpringSeconds = 0.25f;
  void setBoatControlsDisabled() { boatControlsDisabled = 1; }
  /// The script's casting score: the score effects start 0.1 s later with
  /// these points (a second call within that time replaces the points).
  void startScoreEffect(int32_t points);
  /// Set-up's caching of the HUD textures (the player), the unlock and
  /// splash effects, and on a CASTING level the score effects
  /// (angler_score.cpp).
  void cacheHudTextures();
  void cacheAnglerEffects();

  /// The cached rod, or the right-hand actor when it is a rod.
  CFishingRod* getFishingRod();
  /// Stows (true) or draws (false) the rod; nothing when the hand already
  /// matches, nor for an NPC without the rod permission.
  void stowRod(bool stow);
  /// Seats the angler in a boat (the boat's own boarding calls it).
  void setVehicle(IAnglerVehicle* boat) { vehicle = boat; }
  IAnglerVehicle* getBoat() const { return vehicle; }
  /// The setupGrass script function's angler side.
  void setupGrass(int32_t pieceCount, const char* name, int32_t minHeight, int32_t maxHeight, bool follow,
                  bool collision);

  // ------------------------------------------------ casting (angler_cast.cpp)
  /// The cast gesture of state 4 (raise, swing, release; launch), timed by
  /// the frames' real lengths (castTiming).
  void updateCastGesture(float dt);
  /// The real seconds since the previous frame: the game's measured frame
  /// time (dt without a game).
  float gestureSeconds(float dt);
  /// The cast timer as the cast meter shows it: the picture drawn now is
  /// on the screen only once it is drawn (on a slow machine most of a
  /// frame later), so the marker is drawn where the hand's clock will be by
  /// then (the last picture's delay on, the way the timer runs), and a
  /// player who pushes or lets go as it shows in the green does so in time.
  /// The timer itself outside the gesture's two phases.
  float shownCastTimer();
  /// The release in the swing's phase, age seconds before this read (the
  /// let-go's own moment; negative: somewhere since the previous read):
  /// launched when the time left allows it (phase 3), else "Bad cast!".
  void releaseCast(float age = -1.0f);
  /// The three gesture flags of the frame; stores the rod-lift reading.
  /// With a raised or lowered rod, moveAge is how many seconds before the
  /// input step the mouse's report that crossed the step came; with a
  /// release, releaseAge the same of the left button's let-go; each
  /// negative where the input tells no moment (a pad, a key, a trigger, or
  /// an event the step's own pump stamped).
  void readCastGesture(bool& raised, bool& lowered, bool& released, float& moveAge, float& releaseAge);
  /// The seconds before the input step at which the step's mouse reports
  /// carried the rod's reading past its mark (a rise above the lowest
  /// reading, or a fall below the highest, of a tenth of its travel) to
  /// the frame's reading; negative when the reports do not tell.
  float rodEdgeAge(float reading, bool rising) const;
  /// The cast target straight ahead at the water surface (the distance is
  /// first held to 0-200 ft).
  CVector getCastTarget() override;
  /// The longest cast the level allows along the facing.
  float getMaxCastDistance();
  /// The water at the target is open and deeper than 2.5 ft: no fish,
  /// platform or snag volume (or buoy on a CASTING level) over it or
  /// between it and the angler.
  bool isCastTargetValid(const CVector& target);
  /// Grades the gesture, starts the rod's cast, the camera and the flight.
  void launchCast();
  /// Where the lure is sent for a distance error (-2 to 2) and a side error
  /// (0 to 2): the target scattered, held between the shortest and longest
  /// cast from the rod tip.
  CVector aimCastLanding(int32_t distanceError, int32_t sideError);
  /// The launch velocity from the rod tip to aimCastLanding, feet per second.
  CVector computeLaunchVelocity(int32_t distanceError, int32_t sideError);
  /// A failed cast: back to aiming ("Bad cast!" unless quiet).
  void failCast(bool quiet);
  /// The reel and rod input of the frame to the rod (states 7, 8, 11).
  void passReelInput();
  /// The shortest cast of the rod tier.
  float shortestCast() const;
  /// The longest cast of the style and the rod tier.
  float longestCast() const;
  /// Style above 2 becomes 0, below 0 becomes 2; the style's camera mode
  /// and cast animations.
  void setCastStyle(int32_t style);
  /// The style's backcast and forward animations become the ones the cast
  /// pose plays (a name the figure lacks leaves the one before).
  void takeCastAnimations(int32_t style);
  /// The aim animation variables of the frame (the player's angler).
  void updateAimVariables(float dt);
  /// The hero's rod controller record when it is of device kind 5, else null.
  const SControllerState* rodController();
  /// The player's cast meter into its render texture (states 2 to 4, lake
  /// levels); false when it was not drawn.
  bool renderPlayerCastMeter();
  /// The think step's part of the cast meter when the frame may leave out
  /// unseen work: the meter laid out as renderPlayerCastMeter would draw it
  /// now (the shown timer, as the HUD's bar), kept for the frame's display list, which draws it only when the
  /// frame shows the ring that reads it (a frame without the ring reads no
  /// meter, and the texture's next reader finds it overwritten first). A
  /// frame that is not drawn leaves it for the next think step to replace.
  void preparePlayerCastMeter();
  /// The body, then for the player: the cast target marker while aiming
  /// (the blocked model when the target is not valid) and the cast meter
  /// ring while the style shows, or casting before the release at a valid
  /// target.
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Which of the player's cast gizmos this frame shows: the target marker
  /// (0 none, 1 valid, 2 blocked) and the ring.
  void castGizmos(int32_t& marker, bool& ring);
  /// While casting, layer 0 blends the style's backcast (phase 1) or
  /// forward swing (phases 2 and 3), at the frame the cast timer gives, over
  /// the body's pose; then, driving a boat, the steering pose; otherwise
  /// (and always while retrieving or dead) the human's posing.
  void getPoseFrame(CDeformableModelInstance& instance, const SPoseSample& sample) override;
  /// The cast pose's animation and frame for a phase and timer; false when
  /// the phase has none or the animation is missing.
  bool castPose(int32_t frames, int32_t& animation, float& frame) const;
  /// The cast pose's weight grows by 10 x dt up to 0.99 while casting and is
  /// 0 otherwise.
  void stepCastPoseWeight(float dt);

  // ------------------------------------------------ ICameraSubject (angler_cast.cpp)
  float getCameraPitchExtra() override { return cameraPitchExtra; }
  void getLookInput(float& pitch, float& heading) override;
  float getVehicleForwardSpeed() override;
  /// The boat's actor, the same one the hero seam's boatOfAngler answers.
  CActorBase* getVehicle() override;
  void getAimAngles(float& pitchDegrees, float& headingDegrees) override;
  /// The hooked fish the fight's camera frames, through the catch seam.
  bool getHookedFish(SCameraFish& out) override;

  /// The backcast and forward animations of the current style (-1 none),
  /// and the weight the cast pose takes over the body's.
  int16_t castAnimations[2] = {-1, -1};
  float castPoseWeight = 0.0f;
  /// The aim variables' blend values ("AimPitch", "AimHeading") and the
  /// reel-position phase.
  float aimVariablePitch = 0.0f;
  float aimVariableHeading = 0.0f;
  float reelPhase = 0.0f;
  /// The camera's extra pitch for this angler, radians.
  float cameraPitchExtra = 0.0f;
  /// "ui\hud_elements.tga", which the cast meter's marker is cut from.
  STextureRef hudElementsTexture = {};
  bool castMeterPending = false;
  SCastMeterLayout pendingCastMeter = {};
  /// The timing errors of the last launch.
  int32_t lastDistanceError = 0;
  int32_t lastSideError = 0;

  // ------------------------------------------------ fields
  /// The body: the player's angler (npcType -1) wears the profile's
  /// appearance on a customised body; an NPC's own body binds as a plain
  /// instance.
  CustomizedDeformableModelInstance modelInstance;
  String softBodyFilename = "angler.sbs";
  CCharacterEvent dpadEvent{"void <actor>_onPressedDPad(@CAngler angler, ELogicalControl button)", 8};
  CCharacterEvent claimEvent{"void <actor>_onClaim(@CFish fish)", 4};
  int32_t state = eAnglerStateOnFoot;
  int32_t previousState = eAnglerStateOnFoot;
  int32_t stateBeforeFishing = eAnglerStateOnFoot;
  int32_t castStyle = 0;
  /// Feet; from set-up kFirstCastDistance.
  float castDistance = kFirstCastDistance;
  int32_t castPhase = 0;
  /// The backcast's length while it is held, the time left after the swing
  /// (the cast meter's marker and the cast pose read it), and the backcast
  /// graded at the swing; seconds of the hand's motion.
  float castTimer = 0.0f;
  float backcastTime = 0.0f;
  SCastTiming castTiming;
  /// The target the last cast was launched at (castAimTaken set at launch).
  CVector castAim{0, 0, 0};
  uint8_t castAimTaken = 0;
  /// The rod-lift reading the swing is measured from: the lowest before the
  /// backcast, the highest during it (set from the stick as the cast begins).
  float lastRodLift = 0.0f;
  uint8_t perfectCast = 0;
  CVector castStart = {0, 0, 0};
  uint8_t castStartTaken = 0;
  uint8_t badCast = 0;
  int32_t dragSetting = 1;
  int32_t hookedFishWord = -1;
  float fishInterest = 0.0f;
  uint8_t fishInterested = 0;
  /// A fish investigates the lure: it follows it, and may yet go for it.
  uint8_t fishFollowing = 0;
  float steeringReading = 0.0f;
  float smoothedSteering = 0.0f;
  uint8_t boatControlsDisabled = 0;
  uint8_t autoBoarded = 0;
  float deckAim = 0.0f;
  float savedDeckAim = 0.0f;
  int32_t npcType = -1;
  uint8_t rodPermission = 0;  ///< set by the NPC controller
  CFishingRod* fishingRod = nullptr;
  float castStyleTimer = 0.0f;
  float challengeRetrieveTimer = 0.0f;
  float scoreEffectDelay = 0.0f;
  /// The points the next score effects show, and the ring and points
  /// effect instances (-1 none).
  int32_t scorePoints = 0;
  int32_t scoreEffects[2] = {-1, -1};
  /// Raised by the script's gift-card request; the HUD's gift card clears it.
  uint8_t giftCardRequested = 0;
  /// "ui\fish_hud.tga", cached with the cast meter's texture at set-up.
  STextureRef fishHudTexture = {};
  int32_t leftArmLayer = -1;
  int16_t namedAnimations[kAnglerNamedAnimations];
  CAnglerGrassList grass;
  /// The previous cast-trigger readings of the two aiming handlers.
  bool boatTriggerHeld = false;
  bool shoreTriggerHeld = false;
  /// The mouse's counts as the previous aiming frame left them.
  int32_t aimMouseX = 0;
  int32_t aimMouseY = 0;
  /// The aim pitch (radians) of the player on foot.
  float aimPitch = 0.0f;
  float turnRequest = 0.0f;
  float driveLookYaw = 0.0f;
  /// The driver's head turn with the steering, radians (added to the look).
  float driveLookPitch = 0.0f;
  IAnglerVehicle* vehicle = nullptr;
  /// The NPC controller (owned), null for none.
  IAiController* npcController = nullptr;
  /// The target markers (valid, blocked) and the wind arrow with its base.
  CModelInstance markers[kAnglerMarkers];
  /// The fight music, the eleven voice lines (the landing code plays them)
  /// and the lure's splash.
  HSound fightMusic;
  HSound voiceLines[kAnglerVoiceLines];
  HSound lureSplash;
  /// The chime that tells the player a fish struck ("fish_strike").
  HSound strikeSound;
  /// The music that played before the fight music, restored after it.
  String savedMusic;
  uint8_t musicSaved = 0;
  /// The fish on the line (set by the hook-set code), null for none.
  IHookedFish* hookedFish = nullptr;
  SHookSweep hookSweep;
  /// The claim (state 10): seconds until the prize and of its display, and
  /// the bytes of the sequence's steps.
  float claimTimer = 0.0f;
  uint8_t rewardPending = 0;
  uint8_t rodPutDown = 0;
  uint8_t fishPickedUp = 0;
  /// Seconds before kLineInHint may show again in this retrieve: 0 as a
  /// cast's retrieve begins and once a fish got away.
  float lineInWait = 0.0f;
  /// The claim animation playing on layer 0 (-1 none) and its frame count.
  int32_t claimAnimation = -1;
  int32_t claimFrameCount = 0;
  /// The reward effect of a won prize (an effect instance handle, -1 none).
  int32_t rewardEffect = -1;
  /// The player's prize lure (owned, made at set-up; null for NPCs): a won
  /// lure shown beside the angler in display mode, its yaw turning by
  /// prizeLureSpin (radians).
  CLure* prizeLure = nullptr;
  float prizeLureSpin = 0.0f;
  /// The skin materials the hero holds for the prize lures, and whether
  /// the prize lures were readied (set-up) and so are released with it.
  std::vector<void*> rewardLureMaterials;
  bool rewardLuresReadied = false;

  static void registerClass();
  static CEntityClassType& s_classType;
  /// The global key latch of the keyboard alternative.
  static bool s_keyLatch;

 private:
  CVector getPositionConst() const;
  /// The model's skeleton, null before a model is loaded.
  const CSkeleton* skeletonOrNull() const;
  /// Unlists and destroys the grass patches of setupGrass.
  void releaseGrass();
  /// The player's prize lure, made once: created by class name, set up,
  /// registered with the game and readied for display with display mode
  /// off. False with "Could not create prize lure." when the class cannot
  /// be made; a lure set-up that fails (nothing equipped) is not fatal.
  bool createPrizeLure(String& error);
  void destroyPrizeLure();
  void onEnterState(int32_t s);
  void onExitState(int32_t s);
  void backToAiming();
  void updateOnFoot(float dt);
  void updateDriving(float dt);
  /// The driver's look: the sticks or the mouse, approached at 8 per second.
  void updateDrivingLook(float dt);
  void updateBoatAim(float dt);
  /// While the lure is out in a boat: the deck aim follows the lure's
  /// bearing from the boat and is written to the boat.
  void followLureWithDeck(float dt);
  void updateShoreAim(float dt);
  void updateCasting(float dt);
  void updateLineInWater(float dt);
  /// Drag, style and the cast trigger of both aiming handlers; true when
  /// the trigger rose this frame.
  bool aimCommon(bool& previousHeld);
  void changeCastDistance(float dt);
  void resetHeadLook();
  /// A key of the keyboard alternative acts (once per press).
  bool keyActs(int32_t key);
  bool keyboardUsable();
  SControlMap* controls();
};

/// The actor as an angler when its class derives from "CAngler".
CAngler* asAngler(CActorBase* actor);
/// Installs the gameplay registration of CAngler (factory, size,
/// properties, script class; start-up runs it after the human's), the
/// angler as the hero angler seam and the game's angler lookup.
void installAnglerRegistrations();
/// Installs the HUD's angler lookup: the HUD reads hero 0's angler.
void installAnglerHud();
