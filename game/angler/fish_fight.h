#pragma once

// The fight as the angler's states run it: the hand-over of a take from the
// fish to the hero angler, the hook-set sweep's outcome, the landing
// decision and the loss rules the angler applies (a spat lure, a broken
// line). The line tension, drag and loss rolls are the cast-and-reel
// controller's; the fish's side of the catch is CFish's. Main thread only.

#include "angler/angler.h"

class CFish;
class CItemLure;

class CFishFight : public IAnglerCatchSeam {
 public:
  /// The sweep starts at the current lift reading, the mouse's count at 0.
  void beginHookSet(CAngler& angler) override;
  /// State 8's frame: the hook-set sweep ("Hook is set!" once; the strike's
  /// cue until then), the landing decision, then the controller's loss
  /// result.
  void updateFishOn(CAngler& angler, float dt) override;
  /// The fish leaves the lake; the angler aims again with the cast reset.
  void releaseHookedFish(CAngler& angler) override;
  /// Entry of state 10: the fish's claim animation ("CLAIM" without a fish)
  /// on layer 0.
  void playClaimAnimation(CAngler& angler) override;
  /// State 10's frame: the prize timer, then by the claim animation's
  /// frame: the rod put down after 25, the camera's close-up, the fish
  /// landed and taken in hand after 55, the pull-out effect after the
  /// animation's pull-out frame, and at the last frame the fish to the live
  /// well and back to aiming. The head looks at the fish up to frame 150,
  /// then at the camera 1 ft below its eye.
  void updateClaim(CAngler& angler, float dt) override;
  /// The prize of a reward fish: one row drawn and granted (money, lure or
  /// reputation), its effect started beside the angler at the placement of
  /// the fish's claim animation.
  virtual void grantRewardPrize(CAngler& angler);
  /// One equipped lure used up after a broken line; when the last unit is
  /// gone the category's default lure goes on the rod.
  void consumeEquippedLure(CAngler& angler) override;
  /// Leaving the claim ends a reward effect that still runs and switches
  /// the prize lure's display mode off.
  void endReward(CAngler& angler) override;
  /// A won lure beside the angler: the prize lure takes the lure's model,
  /// moves to where and shows in display mode (nothing when the model does
  /// not load).
  void showPrizeLure(CAngler& angler, CItemLure* lure, const CVector& where);
  /// While the prize lure shows, its yaw turns 0.15 rad a frame (back to 0
  /// past a full turn), keeping its pitch and roll.
  void spinPrizeLure(CAngler& angler, float dt) override;
  /// The fish-interest level: 0 outside retrieving; while retrieving it
  /// moves at 1.0 per second toward the target of the fish near the lure.
  void updateFishInterest(CAngler& angler, float dt) override;
  /// The hooked CFish: its position, its heading (yaw) and its length.
  bool hookedFishForCamera(CAngler& angler, SCameraFish& out) override;

  /// The frame after which the pull-out effect runs for a claim animation
  /// name (case ignored): 65 "claim" and "claim_twohands", 112
  /// "claim_lrg_catch", -1 any other.
  static int32_t claimReleaseFrame(const char* claimAnimation);
  /// The camera's claim kind of a claim animation name (case ignored): 0
  /// "claim" and any other, 1 "claim_twohands", 2 "claim_lrg_catch".
  static int32_t claimCameraKind(const char* claimAnimation);

  /// The hooked fish as a CFish, null for none (or another kind of fish).
  static CFish* hookedFishOf(CAngler& angler);
  /// The hero angler takes the fish (the fish's strike hand-over); false
  /// when the hero is not an angler, and the fish then waits. The player is
  /// told: the strike's sound, a shake of the pad and the strike's cue.
  static bool handStrikeToHero(CFish* fish);
  /// "Strike! Pull the mouse back (the right stick back) to set the hook!",
  /// boxed in the hook-set message slot for a second; shown at the strike
  /// and again each frame until the hook is set or the fish is gone.
  static void showStrikeCue();
};

/// Installs the fight as the angler's catch seam, the spawner wake as its
/// spawner seam and the fish's strike hand-over (start-up, after the angler
/// and fish registrations).
void installFishFight();
