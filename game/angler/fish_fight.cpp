#include "angler/fish_fight.h"

#include "characters/fish.h"
#include "core/game.h"
#include "core/level_kind.h"
#include "core/statistics.h"
#include "fishing/fishing_rod.h"
#include "gamebase/game_base.h"
#include "platform/rumble.h"

namespace {

constexpr float kDefaultDuration = -1.0f;  ///< the message's own length decides
constexpr int32_t kHookSetSlot = 5;
constexpr int32_t kLossSlot = 0;
constexpr int32_t kLineBrokeSlot = 2;
constexpr float kLineBrokeSeconds = 2.0f;
constexpr float kSpitRumble = 0.3f;
constexpr float kBreakRumble = 0.8f;
constexpr int32_t kDriverMotorState = 2;

CFishFight gFight;

void display(const char* text, float seconds, int32_t slot) {
  if (CGame* game = getGame()) game->display(text, seconds, slot);
}

}  // namespace

CFish* CFishFight::hookedFishOf(CAngler& angler) {
  if (angler.hookedFish == nullptr) return nullptr;
  return CFish::castFrom(angler.hookedFish->getFishCharacter());
}

bool CFishFight::handStrikeToHero(CFish* fish) {
  CAngler* angler = asAngler(g_heroes[0]);
  if (angler == nullptr) return false;
  angler->hookFish(fish);
  return true;
}

void CFishFight::beginHookSet(CAngler& angler) { angler.hookSweep.begin(angler.readHookLift()); }

void CFishFight::updateFishOn(CAngler& angler, float dt) {
  CFish* fish = hookedFishOf(angler);
  // 1. The hook-set sweep.
  if (angler.stepHookSweep(dt) && fish != nullptr && !fish->ai.hookSet) {
    display("Hook is set!", kDefaultDuration, kHookSetSlot);
    // The legendary effect starts with the hook (once per fish).
    fish->onHookSet();
  }

  CFishingRod* rod = angler.getFishingRod();
  CCastReelController* controller = rod != nullptr ? rod->controller : nullptr;
  if (controller == nullptr) return;

  // 3. Landing.
  if (controller->canLandFish()) {
    CGame* game = getGame();
    const bool fishingOff = game != nullptr && (!game->isFishingEnabled() || !game->isCastingAllowed());
    if (fishingOff) {
      if (game->getLevelKind() == eLevelKind_Tournament) {
        display("Sorry, time is up.  This one doesn't count.", kDefaultDuration, kLossSlot);
      }
      if (fish != nullptr) fish->placeInLiveWell(true);
      releaseHookedFish(angler);
      IAnglerVehicle* boat = angler.getBoat();
      if (boat != nullptr && boat->setDriver(angler, kDriverMotorState)) angler.setState(eAnglerStateDriving);
      return;
    }
    if (angler.getBoat() != nullptr) {
      angler.setState(eAnglerStateClaim);
      return;
    }
    // On foot there is no claim: the fight goes on.
  }

  // 4. Loss.
  const int32_t loss = controller->getLossResult();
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
    display("Line broke!", kLineBrokeSeconds, kLineBrokeSlot);
    consumeEquippedLure(angler);
    releaseHookedFish(angler);
    strength = kBreakRumble;
  }
  startRumble(0, strength, strength, strength);
}

void CFishFight::releaseHookedFish(CAngler& angler) {
  if (CFish* fish = hookedFishOf(angler)) fish->despawn();
  angler.hookedFish = nullptr;
  angler.hookedFishWord = -1;
  angler.setState(angler.getBoat() != nullptr ? eAnglerStateBoatAim : eAnglerStateShoreAim);
  if (CFishingRod* rod = angler.getFishingRod()) rod->resetCast();
  clearPlayerFeedbackFlags();
}

void installFishFight() {
  SAnglerSeams seams = anglerSeams();
  seams.catchSeam = &gFight;
  setAnglerSeams(seams);
  CFish::setStrikeHandler(&CFishFight::handStrikeToHero);
}
