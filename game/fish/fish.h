#pragma once

// CFish: the actor of every fish, in a lake and in the trophy displays. A
// character driven by its own CFishAiController (created at set-up) through
// the fish seam (IHookedFish) and the fields it shares with the AI
// (SFishAiState). The class is abstract: the thirteen species classes
// (fish_species.h) supply the two model operations and are what the class
// registry creates.
//
// Sources: fish.cpp (sizes, construction, set-up, the per-frame update, the
// legendary rules, the catch and the operations other code relies on),
// catch_record_book.cpp (the profile's catch records) and
// fish_motion.cpp (the body, the animation tables, swim blending, the
// procedural bending, the swim velocity and moveTo's water, snag and line
// rules).
//
// Frame order: the game base calls think (the fish's post-process: the
// character's frame start, animation, timers, the AI step, root motion, a
// pending strike) and then process (body wake-up, lure pick-up, hunger,
// interest, surges, effects, stamina recovery, the procedural pose, the
// character's movement).
//
// Units: feet, pounds, seconds, radians; heights are world heights. Every
// random draw comes from the engine's one generator (base/math/random.h).
// Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "characters/character.h"
#include "fishing/fish_on.h"
#include "fishing/world_actors.h"
#include "skinned/deformable_model_instance.h"
#include "sound/sound_handle.h"

/// The navigation mesh's lowest height, the floor of the fish's swim bands;
/// false without polygons.
bool fishNavLowestHeight(float& lowest);

class CFishAiController;
class CLure;
struct SAnimLayer;

/// Species indices (the column of the size table).
enum EFishSpecies : int32_t {
  eFishBlackCrappie = 0,
  eFishCatfish = 1,
  eFishLMBass = 2,
  eFishMusky = 3,
  eFishNorthernPike = 4,
  eFishSMBass = 5,
  eFishSpottedBass = 6,
  eFishStripedBass = 7,
  eFishSunfish = 8,
  eFishWalleye = 9,
  eFishWhiteCrappie = 10,
  eFishTrout = 11,
  eFishEel = 12,
  eFishSpeciesCount = 13
};

/// The statistics counter of a species' first legendary catch is this plus
/// the species index.
constexpr int32_t kStatLegendaryFirst = 12;

/// Size classes (the script's getFishSize).
enum EFishSizeClass : int32_t {
  eFishSizeSmall = 1,
  eFishSizeMedium = 2,
  eFishSizeLarge = 3,
  eFishSizeLegendary = 4
};

/// Rows of the size table.
enum EFishSizeRow : int32_t {
  eSizeMinWeight,
  eSizeMidWeight,
  eSizeMaxWeight,
  eSizeMinLength,
  eSizeMidLength,
  eSizeMaxLength,
  eSizeStaminaFactor,
  eSizeLegendaryWeight,
  eSizeLegendaryLength,
  eSizeLegendaryStamina,
  eSizeRowCount
};

/// The constant size table: 10 rows of 13 species columns (pounds, feet,
/// stamina).
struct SFishSizeTable {
  float rows[eSizeRowCount][eFishSpeciesCount];
  float at(int32_t row, int32_t species) const { return rows[row][species]; }
};
extern const SFishSizeTable kFishSizeTable;

/// {display name, species index}; index 13 is "None".
struct SFishSpeciesName {
  const char* text;
  int32_t index;
};
extern const SFishSpeciesName speciesDisplayNames[eFishSpeciesCount + 1];
/// The display name of a species index; "None" outside 0..12.
const char* fishSpeciesDisplayName(int32_t species);

/// Weight (rounded to hundredths) and length of a species at a size factor
/// 0..1; a species outside 0..12 gives 0 and 0.
void fishSizeFromFactor(int32_t species, float factor, float& weight, float& length);
/// Size class of a size factor: 1 up to 0.5, 2 up to 0.8, 3 above.
int32_t fishSizeClassFromFactor(float factor);
/// The AI tuning values of a size class (spit chance, second value, size
/// value); false for a class outside 1..4 (the values stay as they were).
bool fishTuningForSizeClass(int32_t sizeClass, float tuning[3]);

/// The capsule of a fish body: radius (length / model depth) x half the
/// larger of the model's width and height, cylinder length = length - 2r,
/// moved back along the fish by the species' share of the length (0.3
/// musky and pike, 0.15 walleye, 0.4 eel, 0.07 the others).
struct SFishCapsuleShape {
  float radius = 0.0f;
  float cylinderLength = 0.0f;
  float backOffset = 0.0f;
};
SFishCapsuleShape fishCapsuleShape(int32_t species, float length, float modelDepth, float modelWidth, float modelHeight);
/// The share of the length the capsule sits back by, per species.
float fishCapsuleBackShare(int32_t species);

/// The swim band (top, bottom) of a depth mode over a navigation mesh whose
/// lowest height is lowest, below a water surface at surface.
void fishSwimBand(int32_t depthMode, float surface, float lowest, float& top, float& bottom);

/// Named animation entries of the fish's animation table.
constexpr int32_t kFishAnimationTableSize = 28;
extern const char* const fishAnimationTableNames[kFishAnimationTableSize];
/// The swim table: [motion 0-8][14 variants][direction 0-5].
constexpr int32_t kFishSwimMotions = 9;
constexpr int32_t kFishSwimVariants = 14;
constexpr int32_t kFishSwimDirections = 6;
constexpr int32_t kFishSwimTableSize = kFishSwimMotions * kFishSwimVariants * kFishSwimDirections;  // 756
constexpr int32_t kFishIdleTableSize = 7;
/// The character info variation keys of every fish.
constexpr int32_t kFishAnimationKeyCount = 12;
extern const char* const fishAnimationKeys[kFishAnimationKeyCount];

/// Effect slots of a fish (each handle -1 when none).
enum EFishEffect : int32_t {
  eFishFxFightSplash,
  eFishFxFightTrail,
  eFishFxReward,
  eFishFxLegendary,
  eFishFxPullOut,
  eFishFxDisturbanceTrail,
  eFishFxJump,
  eFishFxWaterSplash,
  eFishFxSpare,  ///< only ended on destruction
  eFishFxCount
};

/// The spawner that made a fish (told when the fish goes).
class IAnimalSpawner {
 public:
  virtual ~IAnimalSpawner() = default;
  virtual void animalRemoved(CActorBase* animal) = 0;
};

class CFish : public CCharacter, public IHookedFish {
 public:
  static constexpr float kLureWindowLow = 0.0f;    ///< lure heights over the surface strictly between these are noticed
  static constexpr float kLureWindowHigh = 4.0f;
  static constexpr float kInterestCooldown = 20.0f;
  static constexpr float kLargerFishRange = 25.0f;
  static constexpr int32_t kLargerFishCapacity = 64;
  static constexpr float kSchoolRange = 2000.0f;
  static constexpr int32_t kSchoolCapacity = 100;
  static constexpr float kTurnAllowance = 1.5f;  ///< pi radians per second
  static constexpr int32_t kDominanceRank = 2;

  CFish();
  ~CFish() override;

  // ------------------------------------------------ CActorBase / CCharacter overrides (fish.cpp)

  CEntityClassType* getClassType() const override;
  /// The species part runs first (fish_species.cpp), then this.
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// The fish's post-process (see the file comment).
  void think(float frameTime) override;
  /// The character's test, with the query's collision-mode word (the
  /// flag word the character's test reads) 16 during it and 0 afterwards.
  bool collidesWith(ICollisionQuery* query) override;
  const char* getCarryTagName(int32_t slot) override;
  IActorModel* getDeformableModelInstance() override { return modelInstance.getActorModel(); }
  /// Applies the model scale to the root bone on all three axes.
  void updateBones() override;
  /// The head bone when found, else the character's.
  void getAimPoint(CVector& out) override;
  /// The centre of the fish's box (a fish lies along its length; the
  /// character's rule puts the centre above an upright body).
  void getBoundsCenter(CVector& out) override;
  /// Counts the surge timer down and moves the surge value (not on
  /// front-end levels).
  void updateTimers(float dt) override;

  // ------------------------------------------------ body and motion overrides (fish_motion.cpp)

  bool moveTo(const CVector* position, const CMatrix* rotation) override;
  void syncPhysicsBody() override;
  void validateCapsule(CStrList* warnings) override {}
  bool getCapsule(CVector& bottom, CVector& top, float& radius) override;
  bool CollisionDetection(const CVector& d) override;
  bool createPhysics() override;
  bool createCollisionGeom() override;
  /// The sphere geometry of the sphere radius.
  void createExtraGeom() override;
  /// Wakes the body with collision on.
  void wakeBody();
  /// A disabled (unless locked) or resting body is enabled and woken.
  void wakeIfAsleep();
  void loadAnimations() override;
  void loadMotionAnimations() override;
  void handleAnimationEvent(const SAnimEvent* event) override;
  /// The swim velocity over dt in the fish's frame.
  bool getMotionDisplacement(float dt, CVector& out) override;
  float computeLayerPose(CDeformableModelInstance& instance, SBoneState* pose, int32_t layer) override;

  // ------------------------------------------------ added operations (fish.cpp)

  virtual bool tryMakeLegendary();
  virtual void despawn();
  /// Head bone then mouth bone; a missing one fails with its text.
  virtual bool findBones(String& error);
  virtual int32_t getMouthBoneIndex() { return mouthBoneIndex; }
  bool hasLargerFishNearby() override;
  IHookedFish* findLargerFishNearby() override;
  void setFishState(int32_t state) override { ai.fishState = state; }
  virtual int32_t getFishState() const { return ai.fishState; }
  CLure* getLureOfInterest() override { return lureOfInterest; }
  /// The hook set on this fish: a legendary fish starts its legendary
  /// effect (once: a running one is kept), a reward fish its reward effect.
  virtual void onHookSet();
  /// Starts the legendary effect at the fish unless it already runs.
  void startLegendaryEffect();
  /// Starts the reward effect at the fish unless it already runs.
  void startRewardEffect();
  /// fRand(a, b), or -1.0 for a legendary fish.
  virtual float randomUnlessLegendary(float a, float b);
  /// Sets the model file and character info of the fish's size.
  virtual bool loadModel() = 0;
  virtual bool loadLegendaryModel() = 0;
  /// The angler's claim animation.
  virtual const char* getClaimAnimation() { return "claim"; }
  /// The model tag at which the angler's hand takes the fish.
  virtual const char* getHookAnimation() { return "hook"; }

  // ------------------------------------------------ added operations (fish_motion.cpp)

  /// Looks the four procedural variables up; a missing one writes its text
  /// and leaves the pose off.
  virtual void bindProceduralVariables(String& error);
  virtual void updateProceduralPose(float dt);
  /// The swim pose blend of a layer playing "SlowSwim" or "FastSwim".
  virtual bool blendSwimPose(CDeformableModelInstance& instance, SBoneState* pose, int32_t layer);
  /// The slow and fast swim weights of the locomotion's speed ratio.
  virtual void getSwimBlendWeights(float& slow, float& fast);
  /// The stored slow weight moved toward its target, at most 2.0 per second.
  virtual void updateSwimBlend(float dt);
  virtual void updateSwimAnimation(float dt);
  virtual int32_t getMoveAnimation();
  virtual void playSwimAnimation();
  virtual void buildSwimAnimationTable();
  virtual void buildIdleAnimationTable();
  /// The locomotion query: 3 while a jump animation plays (isJumpPlaying),
  /// else 2. A fish
  /// in a jump rests on nothing and keeps no floor height (see
  /// applyRootMotion).
  int32_t getGroundMode() override;
  /// Dead, playing a locked transition or a jump.
  virtual bool isBusy();
  /// A jump animation plays on layer 0 and has not reached its last frame.
  bool isJumpPlaying();
  /// The desired local swim velocity, feet per second.
  virtual void getSwimVelocity(CVector& out);
  /// The world collision step with the fish's cut-off and flag rules.
  virtual void collideWithSpace(float dt);
  /// The water splash at the surface (not restarted while it runs).
  virtual void startWaterSplash();
  void setHeadingTarget(float target);
  void setBendTarget(float target);

  // ------------------------------------------------ IHookedFish (fish.cpp)

  float getWeight() const override { return weight; }
  float getStamina() const override { return ai.stamina; }
  bool isExhausted() const override { return ai.exhausted; }
  bool isLanded() const override { return ai.landed; }
  CVector getPosition() const override { return CCharacter::getPosition(); }
  /// World position of the mouth bone (the fish's position without one).
  CVector getMouthPosition() const override;
  CVector getSwimDirection() const override;
  void setLineHeld(bool held) override { ai.lineHeld = held; }
  float getTopHeight() const override;
  void moveKeepingOrientation(const CVector& position) override;
  /// At most 2.0 lb and at most 5.0 ft from the hero's x and z on the water
  /// surface.
  bool isLiftable() const override;
  void setLinePull(const SFishLinePull& pull) override { linePull = pull; }
  CCharacter* getFishCharacter() override { return this; }
  SFishAiState* getAiState() override { return &ai; }
  /// Current over maximum stamina; 0 for a maximum not above 0.
  float getStaminaPct() const override;
  bool canJumpHere(bool fullTest) override;
  void releaseFromHook() override;
  void enterHooked() override;
  void startLureGoal() override;
  void leaveSchool() override;
  void setSchoolTarget(const CVector& point) override;
  void startFightSplash() override;
  /// Step 4 of the post-process: a ground mode of 3 ends the character's
  /// floor support (its cached floor height), then the frame's extracted
  /// root motion is taken: a swimming fish already moves by it through its
  /// swim velocity, and only the roll it turns through is applied (mirrored
  /// while the current animation plays mirrored); a leaping one is carried
  /// and lifted, starts the jump effect once on breaking the surface and
  /// the fight splash on falling back under it.
  void applyRootMotion();
  /// The airborne flag follows a jumping fish's height (feet): over the
  /// surface it is set and the jump effect starts, back under it it is
  /// cleared and the fight splash runs.
  void followSurfaceCrossing(float height);
  void startJumpEffect();
  void updateFightTrail(bool withSound) override;
  void stopDisturbanceTrail() override;
  void startLeapEffects() override;
  void storeLeapOrientation() override;

  // IHookedFish animation operations (fish_motion.cpp).
  void playFishAnimation(int32_t animation) override;
  void setFishAnimationState(int32_t animation) override;
  bool isFishAnimationAtEnd(int32_t animation) override;
  float getFishAnimationLength(int32_t animation) override;

  // ------------------------------------------------ the catch (fish.cpp)

  /// The fish lets the lure go: "Escape_Hook" plays, the struck, hook-set
  /// and jumping flags clear, then releaseFromHook.
  void spitLure();
  /// The fish comes out of the water: frozen, counted (statistics, tackle
  /// tallies, the profile's record book, lake weights, reputation outside
  /// tournaments).
  void land();
  /// Starts the pull-out effect when it is not running; the fish's frame
  /// keeps it 0.25 x length below the fish's centre.
  void startPulloutEffect();
  /// The claim event, at most once; a legendary fish's congratulation.
  void reportClaim();
  /// Release, claim, and in a tournament or invitational level the live
  /// well or the "won't help me" message. A fish landed after the time was
  /// up is released only: it is not claimed, so the claim's script (the
  /// catch message "You caught a ...") says nothing beside the fight's
  /// "This one doesn't count".
  void placeInLiveWell(bool timeUp);
  /// The tournament points of the fish: its tier's base (10, 20, 40) plus
  /// 25, 50, 100 or 200 by size class.
  int32_t liveWellPoints() const;
  /// The reward roll of the hook: r > 0.97143 makes a reward fish.
  static bool isRewardRoll(float r) { return r > 0.97143f; }

  /// One live-well entry as the tournament's live well takes it.
  struct SLiveWellEntry {
    int32_t points;
    const char* className;
    const char* displayName;
    int32_t sizeClass;
    float weight;  ///< pounds
    int32_t species;
  };
  /// The catch's calls into the HUD and the hero angler, installed by their
  /// owners; a null member does nothing (a refused live well entry).
  struct SCatchHooks {
    /// Keeps the fish (true) or refuses it for heavier ones (false).
    bool (*addToLiveWell)(const SLiveWellEntry& entry) = nullptr;
    /// The hero angler says a line (a sound name).
    void (*anglerSay)(const char* soundName) = nullptr;
  };
  static void setCatchHooks(const SCatchHooks& hooks);

  // ------------------------------------------------ other operations (fish.cpp)

  /// The entity as a fish when its class is "CFish" or derived, else null.
  static CFish* castFrom(CActorBase* entity);
  /// Unit vector toward the controller's target point (zero stays zero).
  void getDirectionToTarget(CVector& out);
  /// State 4, all goals dropped, the default goals created again.
  void returnToSwimming();
  int32_t getSwimDepthMode() const { return m_depth; }
  void setCanBeLegendary(bool can) { canBeLegendary = can; }
  void setLegendaryChance(float percent) { legendaryChance = percent; }
  bool canBecomeLegendary();
  static void setLegendaryPresent(int32_t species, bool present);
  static bool isLegendaryPresent(int32_t species);
  static void resetLegendaryFlags();
  /// Copies a stored catch's size and tuning and marks the size preset.
  void setFromRecord(int32_t species, float weight, float maxStamina, const float tuning[3], float sizeFactor,
                     float length, float modelExtent, float modelScale);
  const char* getSpeciesName() const { return fishSpeciesDisplayName(ai.speciesIndex); }
  /// Weight := row 7, length := row 8, maximum stamina := row 9.
  void applyLegendarySize();
  /// The swim band from m_depth (into the AI's band heights).
  void setupSwimBand();
  /// The AI tuning values: spit chance, the second value, size value.
  float getTuningValue(int32_t i) const;
  void setTuningValues(const float tuning[3]);
  CFishAiController* controller() const { return m_controller; }
  int32_t getSpecies() const { return ai.speciesIndex; }
  int32_t getSizeClass() const { return ai.sizeClass; }

  /// Who tells the angler of a take: true when the angler took the fish
  /// (the fish then enters the hooked state). Null (until the catch code
  /// installs one): a take with an angler holding a rod only clears the
  /// pending flag and the fish waits.
  using StrikeHandler = bool (*)(CFish* fish);
  static void setStrikeHandler(StrikeHandler handler);

  static void registerClass();
  static CEntityClassType& s_classType;

  // ------------------------------------------------ fields

  CDeformableModelInstance modelInstance;
  char mouthBoneName[16] = "Mouth_01";
  char headBoneName[16] = "Head_01";
  int32_t headBoneIndex = -1;
  int32_t mouthBoneIndex = -1;

  // Procedural pose.
  int32_t proceduralVariables[4] = {-1, -1, -1, -1};  ///< heading, bend, twist, dummy
  bool proceduralPoseEnabled = false;
  float headingTarget = 0.0f, headingCurrent = 0.0f;
  float bendTarget = 0.0f, bendCurrent = 0.0f;
  float twistTarget = 0.0f, twistCurrent = 0.0f;

  // Animation tables.
  int16_t fishAnimationTable[kFishAnimationTableSize];
  int16_t previousAnimationTable[kFishAnimationTableSize];
  int16_t swimAnimationTable[kFishSwimTableSize];
  int32_t idleAnimationTable[kFishIdleTableSize];
  float slowSwimWeight = 1.0f;
  float fastSwimWeight = 0.0f;
  float animationSpeedMultiplier = 1.0f;

  SFishLinePull linePull;
  int32_t effects[eFishFxCount];
  bool airborne = false;
  rbxGeom* sphereGeom = nullptr;  ///< the sphere of the sphere radius, owned
  /// Feet added to the height of every frame's move while the fish leaps,
  /// on top of the jump animation's root motion. Starts at 0, and no goal
  /// sets it yet: a leap rises by its animation alone.
  float jumpLift = 0.0f;

  /// The fields the AI shares with the fish: species, state, size class,
  /// behaviour flags, stamina, timers, schooling, the band.
  SFishAiState ai;
  CLure* lureOfInterest = nullptr;

  float interestCooldown = kInterestCooldown;
  float surgeTimer = 2.0f;
  float surgeValue = 0.0f;
  bool surgeOn = false;
  float hookedSoundTimer = 0.0f;
  CVector homePosition = {0, 0, 0};
  CVector homePositionCopy = {0, 0, 0};
  float swimValue = 0.0f;
  CVector swimVector = {0, 0, 0};
  bool goalFlagA = true;
  bool goalFlagB = true;
  uint8_t lastGoal = 0;

  float weight = 0.0f;
  float tuningSecond = 0.1f;  ///< the second AI tuning value (the first and third live in ai)
  float sizeFactor = 0.0f;
  float length = 0.0f;
  float modelExtent = 0.0f;
  float modelScale = 1.0f;
  float sphereRadius = 1.7f;
  float sphereSecond = 1.0f;

  bool interestLost = false;
  bool claimReported = false;

  IAnimalSpawner* spawner = nullptr;
  CActorBase* territoryNode = nullptr;
  bool jumpingSpecies = false;

  CCharacterEvent setupEvent{"void setupANewFish(@CFish fish)", 4};
  CCharacterEvent claimEvent{"void <actor>_onClaim(@CFish fish)", 4};

  bool legendary = false;
  bool canBeLegendary = false;
  float legendaryChance = 0.0f;  ///< percent
  int32_t dominanceRank = 0;
  bool rewardFish = false;
  int32_t m_depth = 0;
  int32_t pointTier = 1;

  SNamedSound takenOutOfWaterSound{"fish_takenoutofwater"};
  SNamedSound hookedSound{"underwaterSplash"};
  bool presetSize = false;
  int32_t trophyIndex = -1;

  /// Model and character info file names of the fish's size.
  String modelFileName = "SmallMouthBass.dfm";
  String characterInfoName = "fish.cit";

 protected:
  /// Sets the model and character info files (and the instance's model).
  bool setModelFiles(const char* model, const char* characterInfo);

 private:
  CFishAiController* m_controller = nullptr;  ///< owned
};

/// Registers "CFish" (abstract, its script class and methods) and the
/// thirteen species at start-up.
void installFishRegistrations();
