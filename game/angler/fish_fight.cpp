/*
 * Takes a hooked fish from the strike to its outcome on behalf of the angler's states.
 * handStrikeToHero gives the fish to the hero, beginHookSet starts the lift count, and
 * updateFishOn judges hook, landing and loss frame by frame. A landing in a boat leads to the
 * claim state, where playClaimAnimation chooses the animation and updateClaim steps through it
 * until the fish is in the live well. Whatever needs the hooked fish must run before
 * releaseHookedFish, which despawns it and clears the pointer.
 */
#include "angler/fish_fight.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "anim/skeleton.h"
#include "base/math/scalar_math.h"
#include "effects/effects_manager.h"

#include "angler/catch_rewards.h"
#include "angler/spawner_wake.h"
#include "fish/fish_interest.h"
#include "fishing/lure.h"

#include "fish/fish.h"
#include "core/game.h"
#include "core/level_kind.h"
#include "core/statistics.h"
#include "fishing/fishing_rod.h"
#include "fishing/world_actors.h"
#include "gamebase/game_base.h"
#include "hud/hud.h"
#include "hud/tournament_panels.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/markup_text.h"
#include "platform/rumble.h"

namespace {

constexpr float kDefaultDuration = -1.0f;  ///< the message's own length decides
constexpr int32_t kHookSetSlot = 5;
constexpr int32_t kLossSlot = 0;
constexpr int32_t kLineBrokeSlot = 2;
constexpr float kSpitRumble = 0.3f;
constexpr float kBreakRumble = 0.8f;
constexpr int32_t kDriverMotorState = 2;
constexpr float kRodDownFrame = 25.0f;
constexpr float kPickUpFrame = 55.0f;
constexpr float kPrizeDelay = 4.75f;
constexpr float kPrizeDisplay = 6.0f;
constexpr int32_t kFishingTag = 0;
constexpr float kInterestRate = 1.0f;  ///< per second
constexpr float kHeadLookFishFrames = 150.0f;
constexpr float kCameraLookDrop = 1.0f;  ///< feet below the camera
// The strike: the player is told at once, in the slot "Hook is set!" takes
// over, and for as long as the hook waits to be set; a pad shakes and a
// sound rings as the fish takes the lure.
constexpr float kStrikeCueSeconds = 1.0f;
constexpr uint32_t kStrikeCueColour = 0xFFFFD040u;
constexpr float kStrikeCueSize = 0.75f;
constexpr float kStrikeRumble = 0.6f;
constexpr float kStrikeRumbleSeconds = 0.4f;

// CFishFight declares no data of its own: the progress of fight and claim sits in the CAngler
// passed in. Both objects need static lifetime, since installFishFight hands out their addresses
// and those must stay valid after it returns.
CFishFight gFight;
CSpawnerWake gSpawnerWake;

/// The HUD's live well takes a tournament catch, field by field.
bool addToHudLiveWell(const CFish::SLiveWellEntry& entry) {
  // Zeroed first, so a field not copied below reads as 0. snprintf cuts a name that is too long
  // for its buffer and still terminates it.
  SLiveWellFish fish = {};
  fish.points = entry.points;
  snprintf(fish.className, sizeof(fish.className), "%s", entry.className);
  snprintf(fish.displayName, sizeof(fish.displayName), "%s", entry.displayName);
  fish.quality = entry.sizeClass;
  fish.weight = entry.weight;
  fish.speciesIndex = entry.species;
  return gHud->root.liveWell.addFish(&fish);
}

/// The hero angler's voice line, one at a time. Made on first use and never
/// destroyed: its destructor would stop a sound after the sound system has
/// shut down.
void heroAnglerSay(const char* line) {
  static SNamedSound* voice = new SNamedSound();
  CActorBase* hero = g_heroes[0];
  if (asAngler(hero) == nullptr) return;
  voice->setName(line);
  voice->playOnActor(hero, 1.0f);
}

void display(const char* text, float seconds, int32_t slot) {
  if (CGame* game = getGame()) game->displayBoxed(text, seconds, slot);
}

}  // namespace

CFish* CFishFight::hookedFishOf(CAngler& angler) {
  if (angler.hookedFish == nullptr) return nullptr;
  return CFish::castFrom(angler.hookedFish->getFishCharacter());
}

// On false, out is left untouched, so the caller must test the result before reading it.
bool CFishFight::hookedFishForCamera(CAngler& angler, SCameraFish& out) {
  CFish* fish = hookedFishOf(angler);
  if (fish == nullptr) return false;
  out.actor = fish;
  out.position = fish->getPosition();
  out.heading = fish->getOrient().y;
  out.length = fish->length;
  return true;
}

// The angler takes the fish before any cue is given. Sound, rumble and text are limited to the
// hero holder, but the hand-over succeeds without them.
bool CFishFight::handStrikeToHero(CFish* fish) {
  CAngler* angler = asAngler(g_heroes[0]);
  if (angler == nullptr) return false;
  angler->hookFish(fish);
  if (angler->isHeroHolder()) {
    HSoundInstance chime;
    angler->strikeSound.startInstance(chime);
    startRumble(angler->getPadSlot(), kStrikeRumble, kStrikeRumble, kStrikeRumbleSeconds);
    showStrikeCue();
  }
  return true;
}

void CFishFight::showStrikeCue() {
  if (CGame* game = getGame()) {
    // updateFishOn recognises the cue by this same text and slot when it clears it, so the two
    // places must agree.
    game->display(CAngler::kStrikeCue, kStrikeCueSeconds, CAngler::kStrikeCueSlot, -1.0f, -1.0f,
                  eTextAlignX_Center, true, kStrikeCueColour, nullptr, kStrikeCueSize);
  }
}

void CFishFight::beginHookSet(CAngler& angler) {
  // The mouse's count starts again at the strike: a lure worked by pulling
  // the mouse back leaves it at the limit of its range, where a further pull
  // back would read as no lift at all.
  mouseDeltaY = 0;
  // The reading at the strike becomes the baseline, so lift already held does not count. Starting
  // from 0.2, the reading must climb to 0.9 without a fall to gather the 0.7.
  angler.hookSweep.begin(angler.readHookLift());
}

void CFishFight::updateFishOn(CAngler& angler, float dt) {
  CFish* fish = hookedFishOf(angler);
  // 1. The hook-set sweep; until the hook is set the strike's cue stays.
  if (angler.stepHookSweep(dt) && fish != nullptr && !fish->ai.hookSet) {
    CGame* game = getGame();
    // The slot is blanked only while it still holds the cue, so another message shown there in the
    // meantime survives.
    if (game != nullptr && std::strcmp(game->messageSlots[CAngler::kStrikeCueSlot].text, CAngler::kStrikeCue) == 0)
      game->display("", 0.0f, CAngler::kStrikeCueSlot);
    display("Hook is set!", kDefaultDuration, kHookSetSlot);
    // The legendary effect starts with the hook (once per fish).
    fish->onHookSet();
  } else if (fish != nullptr && !fish->ai.hookSet && angler.isHeroHolder()) {
    // Each call shows the cue for one more second, so it stays up while the hook waits and runs
    // out by itself once these calls stop.
    showStrikeCue();
  }
  if (fish != nullptr && fish->ai.hookSet && angler.isHeroHolder()) {
    CGame* game = getGame();
    angler.springMouseBack(game != nullptr ? game->measuredStep : dt);
  }

  CFishingRod* rod = angler.getFishingRod();
  CCastReelController* controller = rod != nullptr ? rod->controller : nullptr;
  // Landing and loss are both read from the controller, so without one the fight simply continues.
  if (controller == nullptr) return;

  // 2. The rod controller feels the line.
  if (const SControllerState* record = angler.rodController()) {
    // The difference of the two pointers is the pad's index: a record at g_controllerStates + 1
    // gives 1. The record must therefore point into that array.
    applyReelFeedback(int32_t(record - g_controllerStates), controller->getTension());
  }

  // 3. Landing.
  if (controller->canLandFish()) {
    CGame* game = getGame();
    // Either switch being off makes the catch too late. With no game object the catch counts as in
    // time.
    const bool fishingOff = game != nullptr && (!game->isFishingEnabled() || !game->isCastingAllowed());
    if (fishingOff) {
      if (game->getLevelKind() == eLevelKind_Tournament) {
        display("Sorry, time is up.  This one doesn't count.", kDefaultDuration, kLossSlot);
      }
      // The fish must go to the live well before the release below, which clears the angler's
      // pointer to it.
      if (fish != nullptr) fish->placeInLiveWell(true);
      releaseHookedFish(angler);
      IAnglerVehicle* boat = angler.getBoat();
      // releaseHookedFish has already set an aiming state. Driving replaces it only if the boat
      // accepts the driver; otherwise the angler stays aiming.
      if (boat != nullptr && boat->setDriver(angler, kDriverMotorState)) angler.setState(eAnglerStateDriving);
      return;
    }
    if (angler.getBoat() != nullptr) {
      angler.setState(eAnglerStateClaim);
      anglerSeams().camera->requestClaimView(fish, claimCameraKind(fish != nullptr ? fish->getClaimAnimation() : ""));
      return;
    }
    // On foot there is no claim: the fight goes on.
  }

  // 4. Loss.
  const int32_t loss = controller->getLossResult();
  // Zero means the fight goes on, a negative result is a spat lure and a positive one a broken
  // line. Both losses count in the statistics.
  if (loss == 0) return;
  if (gStatistics != nullptr) gStatistics->addStat(kStatFishLost, 1);
  float strength = 0.0f;
  if (loss < 0) {
    if (fish != nullptr) {
      fish->ai.jumping = fish->ai.struck = fish->ai.hookSet = false;
      fish->releaseFromHook();
    }
    angler.loseFish("The fish spit the lure!");
    strength = kSpitRumble;
  } else {
    display("Line broke!", CAngler::kOutcomeSeconds, kLineBrokeSlot);
    // The lure is used up before the release, so the cast is reset with the replacement lure
    // already on the rod.
    consumeEquippedLure(angler);
    releaseHookedFish(angler);
    strength = kBreakRumble;
  }
  // The one value serves as both motor strengths and as the length in seconds: 0.3 for 0.3 s on a
  // spat lure, 0.8 for 0.8 s on a broken line.
  startRumble(angler.getPadSlot(), strength, strength, strength);
}

void CFishFight::releaseHookedFish(CAngler& angler) {
  // The despawn needs the pointer, so it precedes the clearing. The pointer is cleared even when
  // the hooked actor is not a CFish.
  if (CFish* fish = hookedFishOf(angler)) fish->despawn();
  angler.hookedFish = nullptr;
  angler.hookedFishWord = -1;
  angler.setState(angler.getBoat() != nullptr ? eAnglerStateBoatAim : eAnglerStateShoreAim);
  if (CFishingRod* rod = angler.getFishingRod()) rod->resetCast();
  clearPlayerFeedbackFlags();
}

void CFishFight::grantRewardPrize(CAngler& angler) {
  const SPrizeGrant grant = ::grantRewardPrize();
  CFish* fish = hookedFishOf(angler);
  const SPrizePlacement placement = prizePlacement(fish != nullptr ? fish->getClaimAnimation() : "", grant.kind);
  const CVector at = angler.getHolderPosition();
  // Without a fish the angler's own height stands in. An angler at (10, 1, -4) facing +x with no
  // fish then gets a lure at (13, 1.605, -5), the height being (1 + 0.5) x 1.07.
  const float heldHeight = fish != nullptr ? fish->getPosition().y : at.y;
  const CVector where = rewardEffectPosition(at, angler.getHolderFacing(), heldHeight, grant.kind, placement);
  // The previous reward must end before the new one starts: endReward switches display mode off,
  // which would hide a lure shown earlier, and it resets rewardEffect to -1, the value that
  // remains if the new effect does not start.
  endReward(angler);
  if (grant.kind == EPrizeKind::kLure) showPrizeLure(angler, grant.lure, where);
  const HEffectInstance effect =
      Pyrolume::startEffectByName(prizeEffectName(grant.kind), where, CEulerAngles(0, 0, 0));
  if (!Pyrolume::isEffectActive(effect)) return;
  Pyrolume::setEffectDuration(effect, 0.0f);
  Pyrolume::setEffectPosition(effect, &where);
  angler.rewardEffect = int32_t(effect);
}

void CFishFight::showPrizeLure(CAngler& angler, CItemLure* lure, const CVector& where) {
  if (angler.prizeLure == nullptr || lure == nullptr) return;
  String error;
  if (!angler.prizeLure->takeItemModel(lure, error)) return;
  angler.prizeLure->moveTo(&where, nullptr);
  // The spin continues from the yaw the lure has after the move, so it does not jump on its first
  // turning frame.
  angler.prizeLureSpin = angler.prizeLure->getOrient().y;
  angler.prizeLure->setDisplayMode(true);
}

void CFishFight::spinPrizeLure(CAngler& angler, float) {
  CLure* lure = angler.prizeLure;
  if (lure == nullptr || !lure->isInDisplayMode()) return;
  // The step is per call, not per second, which is why dt is unused. From yaw 0, 41 calls reach
  // 6.15; the 42nd would pass 6.2831855 and gives 0, dropping the remainder.
  angler.prizeLureSpin = spinPrizeLureYaw(angler.prizeLureSpin);
  const CEulerAngles& now = lure->getOrient();
  const CEulerAngles turned(now.x, angler.prizeLureSpin, now.z);
  lure->moveToEuler(nullptr, &turned);
}

void CFishFight::endReward(CAngler& angler) {
  if (angler.prizeLure != nullptr) angler.prizeLure->setDisplayMode(false);
  // A negative handle means no effect is held, so calling this again does no harm. The display
  // mode is switched off above this test because a lure can be showing without an effect.
  if (angler.rewardEffect < 0) return;
  const HEffectInstance effect = HEffectInstance(angler.rewardEffect);
  if (Pyrolume::isEffectActive(effect)) Pyrolume::stopEffect(effect);
  angler.rewardEffect = -1;
}

void CFishFight::consumeEquippedLure(CAngler& angler) {
  int32_t reequipped = -1;
  // Only a successful call with an index of 0 or more names a lure to put on the rod; otherwise
  // the rod is left as it is.
  if (!::consumeEquippedLure(reequipped) || reequipped < 0) return;
  CFishingRod* rod = angler.getFishingRod();
  CItemLure* lure = tackleBoxLure(reequipped);
  if (rod != nullptr && lure != nullptr) rod->equipLure(lure);
}

void CFishFight::updateFishInterest(CAngler& angler, float dt) {
  if (angler.getState() != eAnglerStateRetrieve) {
    angler.fishInterest = 0.0f;
    return;
  }
  CFishingRod* rod = angler.getFishingRod();
  // Without a rod or lure there is nothing to scan around, and the interest level holds its last
  // value.
  if (rod == nullptr || rod->lure == nullptr) return;
  const int32_t speedClass = retrieveSpeedClass(rod->getRetrieveSpeed());
  const SFishInterestScan scan =
      scanFishInterest(rod->lure->node.position, rod->lure->getLureItem(), speedClass, rod->lure);
  angler.fishInterested = scan.fishOnLureGoal ? 1 : 0;
  angler.fishFollowing = scan.fishInvestigating ? 1 : 0;
  const float target = fishInterestTarget(scan.fishOnLureGoal, scan.ratingSum, scan.ratedCount);
  angler.fishInterest = blendTowards(target, kInterestRate, angler.fishInterest, dt);
}

int32_t CFishFight::claimCameraKind(const char* name) {
  if (name == nullptr) return 0;
  if (strcasecmp(name, "claim_twohands") == 0) return 1;
  if (strcasecmp(name, "claim_lrg_catch") == 0) return 2;
  return 0;
}

int32_t CFishFight::claimReleaseFrame(const char* name) {
  if (name == nullptr) return -1;
  if (strcasecmp(name, "claim") == 0 || strcasecmp(name, "claim_twohands") == 0) return 65;
  if (strcasecmp(name, "claim_lrg_catch") == 0) return 112;
  // A frame number is greater than -1 from the start, so for an unknown name updateClaim has no
  // release frame to wait for.
  return -1;
}

void CFishFight::playClaimAnimation(CAngler& angler) {
  CFish* fish = hookedFishOf(angler);
  const char* name = fish != nullptr ? fish->getClaimAnimation() : "CLAIM";
  // These resets come before the early returns, so a missing skeleton or animation leaves -1 and 0
  // rather than the previous claim's values. updateClaim relies on that to finish such a claim.
  angler.claimAnimation = -1;
  angler.claimFrameCount = 0;
  angler.rodPutDown = angler.fishPickedUp = 0;
  const CSkeleton* skeleton = angler.hasAnimatedModel() ? angler.modelInstance.getSkeletonPtr() : nullptr;
  if (skeleton == nullptr) return;
  const int32_t index = skeleton->findAnimation(name);
  if (index < 0) return;
  angler.claimAnimation = index;
  angler.claimFrameCount = skeleton->getAnimation(index).frameCount;
  angler.playAnimationOnLayer(index, 0);
}

void CFishFight::updateClaim(CAngler& angler, float dt) {
  clearPlayerFeedbackFlags();
  // Clamping at 0 makes the exact comparison below reliable. For a reward fish the timer runs
  // twice: 4.75 s from the pick-up to the prize, then 6 s of display, so the angler leaves after
  // about 10.75 s at the earliest.
  angler.claimTimer = std::max(angler.claimTimer - dt, 0.0f);
  if (angler.rewardPending != 0 && angler.claimTimer == 0.0f) {
    grantRewardPrize(angler);
    angler.claimTimer = kPrizeDisplay;
    angler.rewardPending = 0;
  }
  CFish* fish = hookedFishOf(angler);
  CFishingRod* rod = angler.getFishingRod();
  const bool playing = angler.claimAnimation >= 0 && angler.modelInstance.getLayerCount() > 0;
  const float f = playing ? angler.modelInstance.getLayer(0).frame : 0.0f;
  // With 120 frames the last is 119. With no animation the count is 0 and last is -1, so frame 0
  // already counts as ended: the rod goes down on the first update, the fish is picked up on the
  // second, and the ending can follow on the third.
  const float last = float(angler.claimFrameCount - 1);

  // 4. The head looks at the fish while it is shown, then at the camera.
  if (f <= kHeadLookFishFrames && fish != nullptr) {
    angler.updateHeadLook(dt, nullptr, fish);
  } else if (f > kHeadLookFishFrames) {
    const CVector eye = anglerSeams().camera->position() - CVector(0.0f, kCameraLookDrop, 0.0f);
    angler.updateHeadLook(dt, &eye, nullptr);
  }

  // A claim animation that ends before the rod-down or pick-up frame (or is
  // missing) still takes those steps, one a frame, before the end: the fish
  // is always landed and counted before it goes to the live well.
  const bool ended = f >= last;
  if (ended && angler.rodPutDown != 0 && angler.fishPickedUp != 0) {
    // The angler waits in the last frame for the prize and for the boat.
    IAnglerVehicle* boat = angler.getBoat();
    if (angler.rewardPending != 0 || angler.claimTimer > 0.0f) return;
    // A missing boat or a refused attachment changes nothing here, so the attempt is repeated on
    // the next frame.
    if (boat == nullptr || !boat->attachAtTag(angler, kFishingTag)) return;
    angler.setState(eAnglerStateBoatAim);
    if (rod != nullptr) {
      rod->setShown(true);
      angler.pickupObjectNow(0, rod, nullptr);
    }
    if (fish != nullptr) fish->placeInLiveWell(false);
    releaseHookedFish(angler);
    angler.rodPutDown = angler.fishPickedUp = 0;
    return;
  }
  // The rod has to leave the hand before the pick-up below, as rod and fish are both taken with
  // the same first argument, 0. The flag keeps this step from running twice.
  if ((f > kRodDownFrame || ended) && angler.rodPutDown == 0) {
    if (rod != nullptr) {
      rod->setShown(false);
      angler.dropCarriedActor(rod, nullptr);
    }
    angler.rodPutDown = 1;
    return;
  }
  if ((f > kPickUpFrame || ended) && angler.fishPickedUp == 0) {
    if (fish != nullptr) {
      anglerSeams().camera->requestHookSetCloseUp();
      fish->land();
      angler.pickupObjectNow(0, fish, fish->getHookAnimation());
      fish->reportClaim();
      // The prize is only scheduled here; the timer at the top of this method grants it later,
      // while the ending waits on rewardPending.
      if (fish->rewardFish && angler.isHeroHolder()) {
        angler.rewardPending = 1;
        angler.claimTimer = kPrizeDelay;
      }
    }
    // Set even without a fish, since the ending requires both flags and would otherwise not be
    // reached.
    angler.fishPickedUp = 1;
    return;
  }
  // This runs on every frame past the release frame that takes none of the steps above, so
  // startPulloutEffect is called repeatedly, not once.
  if (fish != nullptr && f > float(claimReleaseFrame(fish->getClaimAnimation()))) fish->startPulloutEffect();
}

void installFishFight() {
  // The current seams are read, two are replaced and the whole set is written back, which keeps
  // the others, such as the camera used by the claim.
  SAnglerSeams seams = anglerSeams();
  seams.catchSeam = &gFight;
  seams.spawners = &gSpawnerWake;
  setAnglerSeams(seams);
  CFish::setStrikeHandler(&CFishFight::handStrikeToHero);
  CFish::SCatchHooks hooks;
  hooks.addToLiveWell = &addToHudLiveWell;
  hooks.anglerSay = &heroAnglerSay;
  CFish::setCatchHooks(hooks);
}
