#pragma once

// CFishingRod: the rod an angler carries. At set-up it builds its tackle from
// the tackle box: the reel (CFishingReel), the line (CLine), the lure
// (CLure), the rod tip point mass and the cast-and-reel controller; a failure
// at any step frees what was built. It keeps the rod's own state (idle,
// casting, retrieving, fish on, snagged, bad cast), drives the controller
// from its per-frame step, keeps the tip node on the tip bone, plays the
// cast and reel sounds, flashes the line red near breaking, records cast
// statistics and the casting challenge's results, and answers which reels fit
// which rods.
//
// Feet and seconds. Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "gamebase/game_actor.h"
#include "skinned/deformable_model_instance.h"
#include "skinned/deformable_pose.h"
#include "sound/sound_handle.h"

class CCastReelController;
class CEntityClassType;
class CFishingReel;
class CFishingRod;
class CItem;
class CItemLine;
class CItemLure;
class CItemReel;
class CItemRod;
class CLine;
class CLure;
class ICastHolder;
class IHookedFish;
class PhysicsNode;
struct SCastInput;

/// Rests the rod in the last frame of its bend animation.
class CFishingRodPoser : public IDeformableModelPoser {
 public:
  CFishingRod* rod = nullptr;
};

class CFishingRod : public CActor {
 public:
  /// Rod states.
  enum : int32_t {
    kIdle = 0,
    kCastHeld = 1,  ///< no entry action; carried at "Cast" like kCasting
    kCasting = 2,
    kRetrieving = 3,
    kFishOn = 4,
    kSnagged = 5,
    kBadCast = 6,
  };

  static constexpr const char* kDefaultModel = "KWD_Kelvane_ZQN_60_Trigg_Rod.dfm";
  static constexpr const char* kTipBoneName = "Bone_Tip";
  static constexpr const char* kReelTagName = "Reel";
  static constexpr const char* kBendAnimationName = "rod_bend_forward";
  static constexpr uint32_t kLineColour = 0x80108010;
  static constexpr uint32_t kFlashColour = 0xFFFF0000;
  static constexpr float kTipMass = 10.0f;

  CFishingRod();
  /// Frees the tackle (reel, line, lure, controller, tip node) and the
  /// sounds.
  ~CFishingRod() override;

  CEntityClassType* getClassType() const override;
  /// Enters the class (factory, object size) with the actor's properties.
  static void registerClass();
  static CEntityClassType& s_classType;

  /// Builds the tackle in order: rod item and model, tip node, reel, line,
  /// lure, controller, bend animation. Any failure frees what was built and
  /// answers false with the failure's text in error.
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Only collision class 7 is answered, by the model test.
  bool collidesWith(ICollisionQuery* query) override;
  void onPickedUp(CActorBase* carrier) override;
  void onDropped(const CVector* velocity) override;
  /// "Cast" while the state is 1 or 2, otherwise "HandR".
  const char* getCarryTagName(int32_t slot) override;
  CActorBase* whoIsCarryingMe() override { return holder; }
  /// The rod model as actors see it (its tags), once loaded.
  IActorModel* getDeformableModelInstance() override;

  /// Null is ignored.
  void equipRod(CItemRod* item);
  void equipReel(CItemReel* item);
  void equipLine(CItemLine* item);
  void equipLure(CItemLure* item);

  /// retrieveSpeed = reel factor x input.reel, then the controller's input.
  void setInput(const SCastInput& input);
  float getRetrieveSpeed() const { return retrieveSpeed; }
  /// 0 slack, 0.5 neutral, 1 breaking.
  float getLineTensionPct() const;
  /// The line's pound test; 0 without a line.
  int32_t getLineStrength() const;
  /// The controller's fish and the lure's hooked fish.
  void setFish(IHookedFish* fish);
  /// A different state changes with its entry action.
  void setState(int32_t s);
  int32_t getState() const { return state; }
  /// From the idle state only: casting.
  void beginCast();
  /// Back to idle: the lure hidden at the tip, the line off, the controller
  /// reset and every pad's rumble stopped.
  void resetCast();
  /// The tip bone's origin in world space (the actor's position without a
  /// skeleton).
  CVector getTipPosition();
  /// Shows or hides rod, line and reel together.
  void setShown(bool flag);

  /// Baitcast reels fit Trigger rods, Spinning reels Spinning rods; nothing
  /// else fits. Case-sensitive substring tests; a null rod item means the
  /// rod's own.
  bool isReelCompatible(const CItemReel* reel, const CItemRod* rodItemArg = nullptr) const;

  /// The line colour at tension t (absolute value) after flashing for phase
  /// seconds: the line colour below 0.5, otherwise a mix toward red whose
  /// rate doubles from 0.95.
  static uint32_t flashColour(float t, float phase);

  CDeformableModelInstance model;
  CLine* line = nullptr;
  CLure* lure = nullptr;
  CFishingReel* reel = nullptr;
  PhysicsNode* tipNode = nullptr;
  CCastReelController* controller = nullptr;
  float flashPhase = 0.0f;
  float retrieveSpeed = 0.0f;
  int32_t state = kIdle;
  int32_t tipBone = -1;
  int32_t bendAnimation = -1;
  CActorBase* holder = nullptr;
  /// The angler holding the rod as the tackle reads it (claiming, perfect
  /// cast); set by the angler.
  ICastHolder* castHolder = nullptr;
  bool isHero = false;
  CFishingRodPoser poser;
  CVector aimOffset{0.0f, 0.0f, 1.2f};
  CItemRod* rodItem = nullptr;
  int32_t castCount = 0;
  HSound castSound;
  HSound reelSound;
  HSoundInstance castInstance;
  HSoundInstance reelInstance;

 private:
  void freeTackle();
  /// The hero's lure is "LurePlayer"; the hero's rod plays the cast and
  /// reel sounds.
  void nameHeroTackle();
  void enterState(int32_t s);
  void updateCast(float dt);
  void updateRetrieve(float dt);
  void updateReelSound();
  void updateLineFlash(float dt);
  void recordCast(int32_t lureFeet);
};
