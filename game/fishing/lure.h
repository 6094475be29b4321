#pragma once

// CLure: the lure actor at the end of the line. Its point mass (a LureNode
// embedded here) is moved by the cast-and-reel controller; the lure carries
// the equipped lure item, places itself on the node facing the node's
// heading, and finds what it hits while it flies or is retrieved (the
// shore, a buoy, an obstacle, a snag volume, the bottom). It keeps the
// per-frame flags and the message the rod reads (bad cast, snagged) and the
// hooked fish the fish AI reads.
//
// The move check sweeps a sphere of 0.5 ft through the portal set, the
// lure itself ignored, and judges the last hit; the retrieve's collision
// move sweeps a smaller sphere past fish and snag volumes and slides along
// what it meets. Feet and seconds; main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "base/math/xform.h"
#include "effects/attached_effect.h"
#include "fishing/point_mass.h"
#include "fishing/world_actors.h"
#include "gamebase/game_actor.h"
#include "scene/model_instance.h"
#include "skinned/deformable_model_instance.h"

class CEntityClassType;
class IHookedFish;
class CItemLure;
class CSnagVol;
class ICastHolder;
struct SCollisionResult;

class CLure : public CActor {
 public:
  enum : int32_t { kModeIdle = 0, kModeFlying = 2, kModeRetrieved = 3, kModeFishOn = 4, kModeSnagged = 5 };
  static constexpr int32_t kMessageSize = 67;  ///< up to 66 characters and the end
  static constexpr float kCheckRadius = 0.5f;
  static constexpr float kMoveRadius = 0.2f;
  static constexpr float kDropShotMoveRadius = 1.5f;
  static constexpr int32_t kSlidePasses = 4;
  static constexpr float kSlideKeep = 0.9f;
  static constexpr float kSnagChance = 0.3f;
  static constexpr float kBottomRumblePause = 0.5f;
  static constexpr const char* kShoreText = "You cast onto the shore.";
  static constexpr const char* kBuoyText = "You cast into a buoy.";
  static constexpr const char* kObstacleText = "You cast into an obstacle.";
  static constexpr const char* kSnagText = "Lure is snagged! Move the mouse up and down to free.";
  /// The lure item category whose lures ride the surface.
  static constexpr int32_t kTopWater = 2;
  static constexpr const char* kSinkerModelName = "LURES\\DRP_SINKER.smf";
  static constexpr const char* kTipTagName = "Tip";
  static constexpr const char* kDefaultSkinnedModel = "DPCRNK_05.dfm";
  static constexpr const char* kActionAnimation = "ACTION_1";
  static constexpr const char* kSpinAnimation = "CRANKBAIT_ROTATION";
  static constexpr const char* kSplashSoundName = "lure_splash";
  /// The landing splash stands this far above the surface crossing.
  static constexpr float kSplashRaise = 0.16f;
  static constexpr const char* kLandingSplashName = "fx_water_lure_splash.pyx";
  static constexpr float kLandingSplashSeconds = 5.0f;
  /// The surface wake: normal, in the close fishing views, and the Yarv
  /// hardbait's in those views.
  static constexpr const char* kSurfaceSplashNames[3] = {"fx_water_lure_surface_splash.pyx",
                                                         "fx_water_lure_surface_splash_close.pyx",
                                                         "fx_water_lure_surface_splash_Yarv.pyx"};
  static constexpr const char* kYarvLureName = "Yarv Hardbait";
  /// The wake shows while the lure moves faster than this (ft/s) within
  /// kWakeDepth of the surface.
  static constexpr float kWakeSpeed = 1.0f;
  static constexpr float kWakeDepth = 0.5f;
  static constexpr uint32_t kSinkerLineColour = 0x80108010;
  static constexpr uint32_t kSinkerSphereColour = 0x80FF0000;
  static constexpr float kSinkerSphereRadius = 0.1f;
  /// Display-list entry flags of a rigid lure, and the underwater one added
  /// while it is retrieved.
  static constexpr uint32_t kRigidEntryFlags = 0x2800;
  static constexpr uint32_t kUnderwaterEntryFlag = 0x100;

  CLure();
  ~CLure() override;

  CEntityClassType* getClassType() const override;
  /// Enters the class (factory, object size) with the actor's properties.
  static void registerClass();
  static CEntityClassType& s_classType;

  /// The actor set-up, the equipped entry of "Lures" in "Tackle Box" as the
  /// lure item and its rigid model (a model that does not load fails the
  /// set-up), the sinker model (a warning when it does not load), bounds of
  /// 0.1 ft each way and the line tie from the model's "Tip" tag.
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// The drop-shot sinker (its model, or a small sphere) with the line to
  /// it, then the lure model with the line tie on the node. Answers how
  /// many entries went into the frame's display list.
  int32_t addToDisplayList(IDisplayList* list) override;
  /// The records the drawing makes, into the given list.
  int32_t recordDrawing(CDisplayList& list);
  /// The drop-shot sinker in world space.
  CVector getSinkerWorldPoint() const;
  bool isDropShot() const;

  /// Null is ignored.
  void setLureItem(CItemLure* item);
  /// The item's model in place of the one loaded (the prize lure shows a
  /// won lure): the old model is released, the new one loaded skinned or
  /// rigid as the item says and the line tie taken from its "Tip" tag.
  /// False with the reason when the new model does not load (the lure then
  /// draws no model). Null is ignored (true).
  bool takeItemModel(CItemLure* item, String& error);
  /// Display mode (bit 0 of lureFlags): a lure shown on its own, with no
  /// line, beside the angler. On shows the lure, off hides it; either way
  /// the lure rests (mode 0) and draws no sinker.
  void setDisplayMode(bool on);
  bool isInDisplayMode() const { return (lureFlags & kDisplayModeFlag) != 0; }
  CItemLure* getLureItem() const { return lureItem; }
  /// The angler whose pad the lure's rumbles go to (set by the controller's
  /// cast).
  void setHolder(ICastHolder* h) { holder = h; }
  void show(bool flag);
  /// The actor is at or below the water surface; a lure that the retrieve
  /// holds at the surface is at it while it lies no higher than the surface
  /// it was put on, though the wave has sunk since.
  bool isUnderwater() const;
  /// The lure item's tackle modifier from the rod action and reel class,
  /// then mode 2.
  void beginCast(int32_t rodType, int32_t reelType);
  void setMode(int32_t m);
  int32_t getMode() const { return mode; }
  /// Where the move from previousPosition to the position crosses the water
  /// surface, raised by 0.16 ft (the position itself when the move is level).
  CVector getLandingPoint() const;
  /// Stops a running surface wake and picks the one for the main view's
  /// fishing view and the lure.
  void chooseSurfaceSplash();
  /// The point the wake follows: ahead of a moving lure, just under the
  /// surface (just over it in the fishing views 9 and 14).
  CVector computeWakePoint() const;
  /// Advances a skinned lure's action animation (restarted at its last
  /// frame unless it chains on); nothing for rigid lures.
  void advanceAction(float amount);
  /// Stores the fish; a fish rumbles by its weight and hides the lure.
  void setHookedFish(IHookedFish* hooked);
  void resetToTip(const CVector& position);
  void clearFrameFlags();
  bool isSnagged() const { return snagged; }
  bool isBadCast() const { return badCast; }
  const char* getMessage() const { return message; }
  IHookedFish* getHookedFish() const { return hookedFish; }

  /// The retrieve's collision move from from to to: stops at 0.9 of the
  /// free part of a hit and slides the rest along the hit's plane, 4
  /// passes at most; fish and snag volumes are passed through.
  CVector moveWithCollision(const CVector& from, const CVector& to);
  /// Moves the actor to the position facing heading (the move check first
  /// unless skipChecks).
  void placeAt(const CVector& position, const CVector& heading, bool skipChecks);
  /// placeAt, and the drop-shot sinker at sinkerWorldPoint.
  void placeWithSinker(const CVector& position, const CVector& sinkerWorldPoint, const CVector& heading,
                       bool skipChecks);
  /// The sweep from the current position to the new one and the judgement
  /// of its last hit.
  void checkMove(const CVector& to);
  /// The move check's judgement of one hit: the shore, the bottom, a snag
  /// volume, a fish, a buoy (its event when the game binds one), an angler
  /// or any other obstacle.
  void judgeHit(const SCollisionResult& hit);

  /// Sweeps made by the move check and the collision move (benchmark).
  int32_t sweepCount = 0;

  LureNode node;
  CVector sinkerPoint{0, 0, 0};
  bool badCast = false;
  char message[kMessageSize] = {};
  IHookedFish* hookedFish = nullptr;
  /// A fish's lure goal has claimed the lure: other fish leave it alone.
  bool claimedByFish = false;
  /// The retrieve holds the lure at the water surface (a floating lure
  /// reeled slowly or at rest), at heldSurface: set by the controller's
  /// clamp each retrieve step, cleared by a change of mode and a reset to
  /// the tip.
  bool heldAtSurface = false;
  float heldSurface = 0.0f;
  bool snagged = false;
  float bottomTimer = 0.0f;
  CSnagVol* lastSnag = nullptr;
  int32_t mode = kModeIdle;
  CVector previousPosition{0, 0, 0};
  CItemLure* lureItem = nullptr;
  ICastHolder* holder = nullptr;
  bool drawSinker = true;
  static constexpr uint32_t kDisplayModeFlag = 0x1;
  uint32_t lureFlags = 0;
  CDeformableModelInstance model;
  bool skinnedLoaded = false;
  int32_t actionAnimation = -1;
  CModelInstance rigidModel;
  bool rigidLoaded = false;
  CModelInstance sinkerModel;
  bool sinkerLoaded = false;
  /// Inverse of the model's "Tip" tag transform: model space with the line
  /// tie at the origin (identity without the tag).
  CXform tipTransform;
  SNamedSound splashSound{kSplashSoundName};
  HEffectInstance landingSplash = 0;
  /// The landing splash loaded at set-up (else no landing splashes).
  bool landingSplashCached = false;
  SAttachedEffect surfaceSplashes[3];
  /// The one of the three in use; null while none is chosen.
  SAttachedEffect* surfaceSplash = nullptr;
  /// Where the last landing splashed (for the splash effect).
  CVector landingPoint{0, 0, 0};

 private:
  /// Loads lureItem's model (skinned or rigid) and the line tie.
  bool loadItemModel(String& error, CStrList* warnings);
  void setMessage(const char* text);
  void rumble(float left, float right, float seconds) const;
};
