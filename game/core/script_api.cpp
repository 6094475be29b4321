// The global game script functions. Each native reads its arguments from the
// machine's 32-bit argument frame: a function with a result keeps it in the
// first word and its parameters follow; a void function's parameters start at
// the first word. Strings are references to their text, vectors three floats,
// bools 32-bit words.

#include "core/script_api.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "actors/actor_base.h"
#include "characters/character.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/inventory.h"
#include "core/profile.h"
#include "core/wind_water.h"
#include "frontend/frontend_flags.h"
#include "base/core/time_scale.h"
#include "physics/physics_manager.h"
#include "platform/markup_text.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "world/light_list.h"

// Pool of timed lights shared by scripts and the frame update. A slot is in use exactly while its
// remaining time is above 0, and that one field decides both whether addScriptLight may take the
// slot and whether updateScriptLights ages and submits it. There is no separate active flag to
// keep in step.
SScriptLight gScriptLights[kScriptLightSlots];

// ---------------------------------------------------------------- script lights

void clearScriptLights() { memset(gScriptLights, 0, sizeof gScriptLights); }

// Zeroing the remaining time is enough to free every slot. The other fields keep their old values,
// which does no harm because addScriptLight writes all the fields this code reads before a slot
// counts as used again.
void switchScriptLightsOff() {
  for (SScriptLight& light : gScriptLights) light.remaining = 0.0f;
}

// Takes the first free slot and returns its index, or -1 when the ramps do not fit or every slot
// is busy. A running light is never replaced to make room for a new one.
int32_t addScriptLight(const CVector& position, float radius, const CVector& rgb, float intensity,
                       float duration, float rampUp, float rampDown) {
  // The two ramps must fit inside the lifetime, or they would overlap and the brightness would
  // jump from one to the other. With a duration of 2, ramps of 1.5 and 1 add up to 2.5 and are
  // refused, while 1 and 1 just fit.
  if (rampUp + rampDown > duration) return -1;
  for (int32_t i = 0; i < kScriptLightSlots; ++i) {
    SScriptLight& light = gScriptLights[i];
    if (light.remaining > 0.0f) continue;
    // Colour components are on a 0 to 255 scale here. The fraction is dropped and only the low
    // eight bits are kept, so 255.9 gives 255 but 256 wraps to 0 rather than stopping at full
    // brightness.
    const auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v)) & 0xFFu; };
    light.kind = kLightOmni;
    light.position = position;
    // The extents are full widths, not half widths: a radius of 10 is stored as 20 on each axis.
    // updateScriptLights halves x again to get the fall-off, so the two places must change
    // together.
    light.extents = CVector(2.0f * radius, 2.0f * radius, 2.0f * radius);
    light.flags[0] = 1;
    light.flags[1] = 1;
    light.color = (byte(rgb.x) << 16) | (byte(rgb.y) << 8) | byte(rgb.z);
    light.intensity = intensity;
    light.duration = duration;
    light.rampUp = rampUp;
    light.rampDown = rampDown;
    // This is what marks the slot as taken. A duration of 0 with no ramps still returns an index,
    // but the slot stays free and the light is never submitted.
    light.remaining = duration;
    return i;
  }
  return -1;
}

// Brightness multiplier worked out from the time left. With a duration of 10, rampUp 2 and
// rampDown 4, a light with 9 left has run for 1 and gets 0.5; with 5 left it gets 1; with 1 left
// it gets 0.25.
float scriptLightFactor(const SScriptLight& light) {
  if (light.remaining <= 0.0f) return 0.0f;
  const float elapsed = light.duration - light.remaining;
  // The test against 0 means a light without a ramp starts at full strength, and it also keeps the
  // division from ever seeing a zero divisor. The line for rampDown works the same way.
  if (light.rampUp != 0.0f && elapsed < light.rampUp) return elapsed / light.rampUp;
  if (light.rampDown != 0.0f && light.remaining < light.rampDown) return light.remaining / light.rampDown;
  return 1.0f;
}

// Ages each live light by dt and submits the survivors as new entries. Nothing is carried over in
// the list by this code, so a light has to be added again on every update for as long as it lives.
void updateScriptLights(float dt) {
  for (SScriptLight& light : gScriptLights) {
    if (light.remaining <= 0.0f) continue;
    // Time is taken off before anything is submitted, so a light whose time runs out in this step
    // is not drawn for it, and the factor computed below already reflects the new remaining time.
    light.remaining -= dt;
    if (light.remaining <= 0.0f) {
      // The overshoot is cut to exactly 0, so an expired slot holds the same value as one that was
      // switched off.
      light.remaining = 0.0f;
      continue;
    }
    // Tested only after the countdown, so lights keep ageing and expire on time even while there
    // is no list to submit them to.
    if (gLightList == nullptr) continue;
    SLightListEntry entry;
    // Resetting first gives a defined value to any entry field that is not set below.
    entry.reset();
    entry.lightType = light.kind;
    entry.center = light.position;
    entry.size = light.extents;
    // Half the full width gives back the radius passed to addScriptLight: extents of 20 become a
    // fall-off of 10.
    entry.fallOff = light.extents.x * 0.5f;
    entry.orient.clear();
    entry.orientation.identity();
    entry.color = light.color;
    // The stored intensity stays at its peak value and the ramp is applied only to the submitted
    // copy. Writing the product back into the slot would compound the fade from one update to the
    // next.
    entry.intensity = light.intensity * scriptLightFactor(light);
    entry.lightSetFlag = light.flags[0];
    entry.lightActorFlag = light.flags[1];
    gLightList->addLight(entry);
  }
}

namespace {

constexpr float kMessageSize = 0.5f;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Turns a null string argument into an empty one, so the natives can pass the result straight to
// snprintf and the game calls without testing it themselves.
const char* textArg(const CMirtoArgs& args, int32_t offset) {
  const char* text = args.getString(offset);
  return text != nullptr ? text : "";
}

// The slot a setter writes, or null for one outside the ten stored slots (a
// negative slot must never index before the table).
SMessageSlot* setterSlot(CGame* game, int32_t slot) {
  // The missing game is folded into the same null result, so each setter needs a single test and
  // silently does nothing for a bad slot or when no game exists.
  if (game == nullptr || slot < 0 || slot >= kGameMessageSlots) return nullptr;
  return &game->messageSlots[slot];
}

// ------------------------------------------------ debug display

void setDebugBit(uint32_t bit) {
  // Bits are added, never replaced, so several displays can be on together: goal() followed by
  // team() leaves 0x84 set. No native here removes a single bit; clearDebug() drops them all at
  // once.
  if (CGame* game = getGame()) game->debugDisplay |= bit;
}
void nativeAnimation(CMirtoArgs&) { setDebugBit(0x40); }
void nativeGoal(CMirtoArgs&) { setDebugBit(0x04); }
void nativeChannels(CMirtoArgs&) { setDebugBit(0x20); }
void nativeTeam(CMirtoArgs&) { setDebugBit(0x80); }
void nativeClearDebug(CMirtoArgs&) {
  if (CGame* game = getGame()) game->debugDisplay = 0;
}

// ------------------------------------------------ messages

void nativeDisplay(CMirtoArgs& args) {
  if (CGame* game = getGame()) {
    game->display(textArg(args, 0), args.getFloat(4), args.getInt(8), -1.0f, -1.0f, eTextAlignX_Center, true,
                  kWhite, gMessageFont, kMessageSize);
  }
}

void nativeDisplayDialog(CMirtoArgs& args) {
  CGame* game = getGame();
  if (game == nullptr) return;
  // The script gives the height as a percentage, which is scaled to the 480-high virtual screen
  // and cut to a whole number. The declared default of 15 gives 72, and 15.5 gives 74.4, which
  // becomes 74.
  const float y = static_cast<float>(static_cast<int32_t>(args.getFloat(12) / 100.0f * 480.0f));
  game->display(textArg(args, 0), args.getFloat(4), eMessageSlotCustom, -1.0f, y, eTextAlignX_Center, true,
                kWhite, gMessageFont, kMessageSize);
}

/// Where displayWeight's message stands on the 480-high virtual screen.
constexpr float kCatchMessageY = 64.0f;

void nativeDisplayWeight(CMirtoArgs& args) {
  CGame* game = getGame();
  if (game == nullptr) return;
  // Bounded by the slot's text field: longer texts are cut at 255 characters.
  char text[kMessageTextSize];
  // Joins the three parts into one sentence with the weight to one decimal: "You landed a", 3.5
  // and "bass" become "You landed a 3.5 pound bass."
  snprintf(text, sizeof text, "%s %.1f pound %s.", textArg(args, 0), static_cast<double>(args.getFloat(4)),
           textArg(args, 8));
  const float duration = args.getFloat(12);
  if (!game->isChallengeStarted()) {
    // Near the top, clear of the reputation meter that shows with a landed
    // fish (its bar reaches 9 percent down the safe area): a tenth of the
    // screen's height in pixels, taken as a position on the 480-high virtual
    // screen, put the box over the meter on screens under 600 pixels high.
    game->display(text, duration, eMessageSlotCustom, -1.0f, kCatchMessageY, eTextAlignX_Center, true, kWhite,
                  gMessageFont, kMessageSize);
  } else {
    // While a challenge is running the message goes to the bottom centre slot instead of the fixed
    // height used above.
    game->display(text, duration, eMessageSlotBottomCenter, -1.0f, -1.0f, eTextAlignX_Center, true, kWhite,
                  gMessageFont, kMessageSize);
  }
}

void nativeCheckIfPC(CMirtoArgs& args) { args.setBool(0, true); }

void nativeSetDisplayColor(CMirtoArgs& args) {
  if (SMessageSlot* slot = setterSlot(getGame(), args.getInt(0))) {
    // Unlike the light colours, these components run from 0 to 1 and are scaled by 255 here. 0.5
    // gives 127 and 1 gives 255, while values above 1 wrap: 1.5 gives 382, which is stored as 126.
    const auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu; };
    slot->color = (byte(args.getFloat(4)) << 16) | (byte(args.getFloat(8)) << 8) | byte(args.getFloat(12));
  }
}

void nativeSetDisplayPosition(CMirtoArgs& args) {
  if (SMessageSlot* slot = setterSlot(getGame(), args.getInt(0))) {
    slot->x = static_cast<float>(args.getInt(4));
    slot->y = static_cast<float>(args.getInt(8));
    slot->alignment = args.getInt(12);
  }
}

void nativeSetDisplaySize(CMirtoArgs& args) {
  if (SMessageSlot* slot = setterSlot(getGame(), args.getInt(0))) slot->size = args.getFloat(4);
}

void nativeSetDisplayBoxed(CMirtoArgs& args) {
  if (SMessageSlot* slot = setterSlot(getGame(), args.getInt(0))) slot->boxed = args.getBool(4);
}

void nativeSetDisplayMaxWidth(CMirtoArgs& args) {
  if (SMessageSlot* slot = setterSlot(getGame(), args.getInt(0))) slot->maxWidth = args.getFloat(4);
}

void nativeResetMessages(CMirtoArgs&) {
  if (CGame* game = getGame()) game->resetMessages();
}

// ------------------------------------------------ level control, checkpoints, world

void nativeAwardAchievement(CMirtoArgs&) {}

void nativeEnableHUD(CMirtoArgs& args) {
  // The script says whether the HUD is on but the game stores whether it is off, so the value is
  // inverted. Any nonzero flag counts as on.
  if (CGame* game = getGame()) game->hudOff = args.getInt(0) == 0 ? 1 : 0;
}

void nativeQuitLevel(CMirtoArgs&) {
  if (CGame* game = getGame()) game->quitLevel();
}

void nativeRestartLevel(CMirtoArgs&) {
  if (CGame* game = getGame()) game->restartLevel();
}

void nativeChainToLevel(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->chainToLevel(textArg(args, 0), 0.0f);
}

void nativeCancelWalkToOnAllCharacters(CMirtoArgs&) {
  CGame* game = getGame();
  if (game == nullptr) return;
  // The next actor is read from the current one after its walk has been cancelled, so cancelWalkTo
  // must leave the actor alive and linked in this list.
  for (CActorBase* actor = game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
    // The seam pointer is used without a test, so an implementation has to be in place before a
    // script can call this. The list may hold actors that are not characters; CCharacterWalkSeam
    // skips those itself.
    gameSeams().characterWalk->cancelWalkTo(actor);
  }
}

void nativeSaveCheckpoint(CMirtoArgs&) {
  if (CGame* game = getGame()) game->takeCheckpoint();
}

void nativeDefineCheckpoint(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->defineCheckpoint(textArg(args, 0), textArg(args, 4));
}

void nativeLoadCheckpoint(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->loadCheckpoint(textArg(args, 0));
}

void nativeAddLight(CMirtoArgs& args) {
  // A vector fills three words, which sets the offsets: the position takes 0 to 11, the radius 12,
  // the colour 16 to 27, and the intensity starts at 28. The returned index is dropped, so a
  // script is not told when its light was refused.
  addScriptLight(args.getVector(0), args.getFloat(12), args.getVector(16), args.getFloat(28), args.getFloat(32),
                 args.getFloat(36), args.getFloat(40));
}

void nativeSetGravity(CMirtoArgs& args) {
  const CVector v = args.getVector(0);
  const float gravity[3] = {v.x, v.y, v.z};
  CPhysics::instance().setGravity(gravity);
}

void nativeResetGravity(CMirtoArgs&) {
  // A fixed downward pull of 32 along y. The value in force before setGravity is not remembered
  // anywhere here, so this constant is the only thing a reset goes back to.
  const float gravity[3] = {0.0f, -32.0f, 0.0f};
  CPhysics::instance().setGravity(gravity);
}

void nativeFade(CMirtoArgs& args) {
  CGame* game = getGame();
  if (game == nullptr) return;
  const float components[4] = {args.getFloat(0), args.getFloat(4), args.getFloat(8), args.getFloat(12)};
  const float duration = args.getFloat(16);
  for (float c : components) {
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    // One bad component drops the whole fade instead of being clamped.
    if (!(c >= 0.0f && c <= 255.0f)) return;
  }
  if (!(duration >= 0.0f)) return;
  // No mask is needed because the checks above keep each component within 0 to 255, so each one
  // fits its own byte. Opacity goes in the top byte: 255, 0, 0, 0 gives 0xFF000000, an opaque
  // black.
  const auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); };
  game->screenFade.targetColor = (byte(components[0]) << 24) | (byte(components[1]) << 16) |
                                 (byte(components[2]) << 8) | byte(components[3]);
  game->screenFade.timeLeft = duration;
  // An opacity below 1 is cut to 0 in the target's top byte, so this case is a fade to fully
  // transparent. Only then is the finished flag cleared; other fades leave it as it was.
  if (components[0] < 1.0f) game->screenFade.finished = false;
}

void nativeSlowTime(CMirtoArgs& args) {
  const float scale = args.getFloat(0);
  // 1 / 0 (or a negative or undefined scale) would pass the time-scale clamps.
  if (!(scale > 0.0f) || !std::isfinite(scale)) return;
  // The script's value says how many times slower time should run, so the factor is its
  // reciprocal: 4 gives 0.25. Infinity is refused above because it would give a factor of 0.
  if (g_timeScaleManager != nullptr) g_timeScaleManager->setMasterTimeFactor(1.0f / scale);
}

void nativeGotoMainMenuOutDoor(CMirtoArgs&) {
  CGame* game = getGame();
  // Leaving here, before the two global flags are set, keeps them from being raised when no level
  // change can follow.
  if (game == nullptr) return;
  game->setTournamentOver(false);
  gReturnToFrontEnd = 1;
  gReturnToLevelSelect = 1;
  game->chainToLevel("MAINMENU_OUTDOOR.lvl", 0.0f);
}

// ------------------------------------------------ money, items and saves

CInventory& inventory() { return gInventory != nullptr ? *gInventory : getStaticInventory(); }

PlayerProfile& profile() { return gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile(); }

void nativeAddCash(CMirtoArgs& args) {
  profile().addMoney(args.getFloat(0));
}

void nativeAddGiftCash(CMirtoArgs& args) {
  // The second argument is the only difference between this native and addGiftCashNoText.
  profile().addGiftCash(args.getFloat(0), true);
}

void nativeAddGiftCashNoText(CMirtoArgs& args) {
  profile().addGiftCash(args.getFloat(0), false);
}

void nativeUnlockItem(CMirtoArgs& args) {
  inventory().unlockShopItem(textArg(args, 0));
}

void nativeWinItem(CMirtoArgs& args) {
  inventory().winItem(textArg(args, 0), args.getBool(4));
}

void nativeSetOkToSave(CMirtoArgs&) {
  profile().okToSave = 1;
}

void nativeSetNeedToSave(CMirtoArgs&) {
  // Assigned rather than added to, so repeated calls start the time again at 3 instead of building
  // up a longer one.
  profile().messageTime = 3.0f;
  profile().saveNeeded = 1;
}

// Shared by both gift card natives. Without a hero angler the request is dropped, not kept for
// later. The 5.0 passed by displayGiftCard equals the default declared for displayGiftCard2, so
// the two defaults should be kept the same.
void displayGiftCard(float yDepthPercent) {
  IHeroAnglerSeam* angler = gameSeams().heroAngler;
  if (angler->present()) angler->requestGiftCard(yDepthPercent);
}
void nativeDisplayGiftCard(CMirtoArgs&) { displayGiftCard(5.0f); }
void nativeDisplayGiftCard2(CMirtoArgs& args) { displayGiftCard(args.getFloat(0)); }

// ------------------------------------------------ events, fishing and challenge state

void bindEvent(CEventCommand* CGame::*event, CMirtoArgs& args) {
  CGame* game = getGame();
  if (game != nullptr && game->*event != nullptr) (game->*event)->setFunction(args.getRaw(0));
}
void nativeSetBuoyStruckEvent(CMirtoArgs& args) { bindEvent(&CGame::buoyStruck, args); }
void nativeSetSpotChallengeEvent(CMirtoArgs& args) { bindEvent(&CGame::spotChallenge, args); }
void nativeSetSpotCastingEvent(CMirtoArgs& args) { bindEvent(&CGame::spotCasting, args); }
void nativeGetCastingDataEvent(CMirtoArgs& args) { bindEvent(&CGame::castingData, args); }

// Like the other natives that only set game state, this does nothing when there is no game, and
// the value is not remembered for a game created later.
void nativeEnableFishingIndicators(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->setFishingIndicatorsEnabled(args.getBool(0));
}
void nativeFinishCountDown(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->setCountDownFinished(args.getBool(0));
}
void nativeEnableFishing(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->setFishingEnabled(args.getBool(0));
}

void nativeEndKWDChallenges(CMirtoArgs&) {
  // The profile is changed before the save is requested, so the new value is in place however soon
  // the save runs. The tutorial setters below keep the same order.
  profile().kwdEventsEnded = 1;
  PlayerProfile::requestProgressSave();
  gReturnToFrontEnd = 1;
  gChallengesEnded = 1;
}

void nativeSetWindDirRange(CMirtoArgs& args) { g_windSim.setDirRange(args.getFloat(0), args.getFloat(4)); }
void nativeSetWindSpeedRange(CMirtoArgs& args) { g_windSim.setSpeedRange(args.getFloat(0), args.getFloat(4)); }
void nativeSetWindInstability(CMirtoArgs& args) { g_windSim.setInstability(args.getFloat(0)); }

void nativeResetChallengeType(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->setChallengeType(args.getInt(0));
}
void nativeWhichTypeOfChallenge(CMirtoArgs& args) {
  CGame* game = getGame();
  // A function with a result must write the first word on every path, so a missing game yields 0
  // instead of leaving whatever the word held before.
  args.setInt(0, game != nullptr ? game->getChallengeType() : 0);
}
void nativeWhichGoalOfChallenge(CMirtoArgs& args) {
  CGame* game = getGame();
  args.setInt(0, game != nullptr ? game->getChallengeGoal() : 0);
}
void nativeChallengeStarted(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->setChallengeStarted(args.getBool(0));
}
void nativeSetCastingChallengeOver(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->setCastingChallengeOver(args.getBool(0));
}
void nativeSetTournamentOver(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->setTournamentOver(args.getBool(0));
}
void nativeCastingDistance(CMirtoArgs& args) {
  CGame* game = getGame();
  args.setInt(0, game != nullptr ? game->getCastingDistance() : 0);
}
void nativePerfectCast(CMirtoArgs& args) {
  CGame* game = getGame();
  args.setBool(0, game != nullptr && game->isPerfectCast());
}
void nativeCastingTimes(CMirtoArgs& args) {
  CGame* game = getGame();
  args.setInt(0, game != nullptr ? game->getCastingTimes() : 0);
}

void nativeSetTutorialFinished(CMirtoArgs& args) {
  // The flag is stored as a plain 0 or 1, and the matching getter treats any nonzero value as
  // finished.
  profile().tutorialFinished = args.getBool(0) ? 1 : 0;
  PlayerProfile::requestProgressSave();
}
void nativeTutorialFinished(CMirtoArgs& args) {
  args.setBool(0, profile().tutorialFinished != 0);
}
void nativeSetBoatGarageTutorialFinished(CMirtoArgs& args) {
  profile().boatGarageTutorialFinished = args.getBool(0) ? 1 : 0;
  PlayerProfile::requestProgressSave();
}
void nativeGetBoatGarageTutorialFinished(CMirtoArgs& args) {
  args.setBool(0, profile().boatGarageTutorialFinished != 0);
}

void nativeSetCastingAllowed(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->setCastingAllowed(args.getBool(0));
}

void nativeSetGameContext(CMirtoArgs&) {}

void nativeSetupGrass(CMirtoArgs& args) {
  IHeroAnglerSeam* angler = gameSeams().heroAngler;
  // The angler's presence has to be asked before any other call on the seam; without an angler the
  // grass request is ignored.
  if (angler->present()) {
    angler->setupGrass(args.getInt(0), textArg(args, 4), args.getInt(8), args.getInt(12), args.getBool(16),
                       args.getBool(20));
  }
}

void nativeStartCastingScoreEffect(CMirtoArgs& args) {
  IHeroAnglerSeam* angler = gameSeams().heroAngler;
  if (angler->present()) angler->startCastingScoreEffect(args.getInt(0));
}

void nativeDisableHumanBoatControls(CMirtoArgs&) {
  IHeroAnglerSeam* angler = gameSeams().heroAngler;
  if (angler->present()) angler->disableHumanBoatControls();
}

void nativeIgnorePlayerInput(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->setInputDisabled(args.getBool(0));
}

void nativeGetBoatSpeed(CMirtoArgs& args) {
  IHeroAnglerSeam* angler = gameSeams().heroAngler;
  // Without a boat the speed is 0 rather than a read of a boat that is not there.
  const bool moving = angler->present() && angler->hasBoat();
  // The sign of the boat's speed is kept, so the script can receive a negative value. The factor
  // turns feet per second into miles per hour: 88 feet per second is 60 miles per hour.
  args.setFloat(0, moving ? angler->boatSignedSpeed() * kFeetPerSecondToMph : 0.0f);
}

// A level script follows what the player does through the angler's state
// (a tutorial advancing as he drives, casts and lands a fish): -1 without a
// hero angler.
void nativeGetAnglerState(CMirtoArgs& args) {
  IHeroAnglerSeam* angler = gameSeams().heroAngler;
  args.setInt(0, angler->present() ? angler->state() : -1);
}

void nativeSetProcessingTutorial(CMirtoArgs& args) {
  if (CGame* game = getGame()) game->setProcessingTutorial(args.getBool(0));
}

void nativeUsingDefaultController(CMirtoArgs& args) {
  CGame* game = getGame();
  args.setBool(0, game != nullptr && game->defaultController);
}

// Ties a script declaration to the function that serves it. The native reads its arguments at
// fixed byte offsets, so adding, removing or reordering parameters in the text means changing the
// offsets in the function as well; the C++ compiler cannot notice a mismatch.
struct SGameNative {
  const char* declaration;
  MirtoNativeFunction function;
};

// Default values exist only in these declarations; the natives themselves have no fallback for an
// argument left out. Every function here that returns a value takes no parameters, which is why
// those natives touch only offset 0.
const SGameNative kGameNatives[] = {
    {"void animation()", nativeAnimation},
    {"void goal()", nativeGoal},
    {"void channels()", nativeChannels},
    {"void team()", nativeTeam},
    {"void clearDebug()", nativeClearDebug},
    {"void display(string text, float duration = -1.0, int slot = 0)", nativeDisplay},
    {"void displayDialog(string text, float duration = -1.0, int slot = 7, float yDepthPercent = 15.0)",
     nativeDisplayDialog},
    {"void displayWeight(string text, float weight, string species, float duration = -1.0, int slot = 0)",
     nativeDisplayWeight},
    {"bool checkIfPC()", nativeCheckIfPC},
    {"void setDisplayColor(int slot, float red, float green, float blue)", nativeSetDisplayColor},
    {"void setDisplayPosition(int slot, int xPosition, int yPosition, ETextAlignX alignment)",
     nativeSetDisplayPosition},
    {"void setDisplaySize(int slot, float size)", nativeSetDisplaySize},
    {"void setDisplayBoxed(int slot, bool boxed = true)", nativeSetDisplayBoxed},
    {"void setDisplayMaxWidth(int slot, float maxWidth = -1.0)", nativeSetDisplayMaxWidth},
    {"void ResetMessages()", nativeResetMessages},
    {"void awardAchievement(int achievementId)", nativeAwardAchievement},
    {"void enableHUD(int flag)", nativeEnableHUD},
    {"void quitLevel()", nativeQuitLevel},
    {"void restartLevel()", nativeRestartLevel},
    {"void chainToLevel(String levelName, String descriptionTag = \"description\")", nativeChainToLevel},
    {"void cancelWalkToOnAllCharacters()", nativeCancelWalkToOnAllCharacters},
    {"void saveCheckpoint()", nativeSaveCheckpoint},
    {"void defineCheckpoint(string functionName, string checkpointName)", nativeDefineCheckpoint},
    {"void loadCheckpoint(string checkpointName)", nativeLoadCheckpoint},
    {"void addLight(vector pos, float radius, vector rgb, float intensity, float duration, float rampUp = 0.0, "
     "float rampDown = 0.0)",
     nativeAddLight},
    {"void setGravity(vector v)", nativeSetGravity},
    {"void resetGravity()", nativeResetGravity},
    {"void fade(float opacity, float r, float g, float b, float duration)", nativeFade},
    {"void slowTime(float timeScale, float fadeTime)", nativeSlowTime},
    {"void gotoMainMenuOutDoor()", nativeGotoMainMenuOutDoor},
    {"void addCash(float amount)", nativeAddCash},
    {"void addGiftCash(float amount)", nativeAddGiftCash},
    {"void addGiftCashNoText(float amount)", nativeAddGiftCashNoText},
    {"void unlockItem(string name)", nativeUnlockItem},
    {"void winItem(string name, bool isBoat = false)", nativeWinItem},
    {"void setOkToSave()", nativeSetOkToSave},
    {"void setNeedToSave()", nativeSetNeedToSave},
    {"void displayGiftCard()", nativeDisplayGiftCard},
    {"void displayGiftCard2(float fYDepthPercent = 5.0)", nativeDisplayGiftCard2},
    {"void setBuoyStruckEvent((void(@CBuoy)) eventFunction)", nativeSetBuoyStruckEvent},
    {"void setSpotChallengeEvent((void()) eventFunction)", nativeSetSpotChallengeEvent},
    {"void setSpotCastingEvent((void()) eventFunction)", nativeSetSpotCastingEvent},
    {"void getCastingDataEvent((void()) eventFunction)", nativeGetCastingDataEvent},
    {"void enableFishingIndicators(bool bEnable)", nativeEnableFishingIndicators},
    {"void finishCountDown(bool bCountDown)", nativeFinishCountDown},
    {"void enableFishing(bool bEnable)", nativeEnableFishing},
    {"void endKWDChallenges()", nativeEndKWDChallenges},
    {"void setWindDirRange(float median, float deviation)", nativeSetWindDirRange},
    {"void setWindSpeedRange(float median, float deviation)", nativeSetWindSpeedRange},
    {"void setWindInstability(float instability)", nativeSetWindInstability},
    {"void resetChallengeType(int num)", nativeResetChallengeType},
    {"int whichTypeOfChallenge()", nativeWhichTypeOfChallenge},
    {"int whichGoalOfChallenge()", nativeWhichGoalOfChallenge},
    {"void challengeStarted(bool bEnable)", nativeChallengeStarted},
    {"void setCastingChallengeOver(bool bEnable)", nativeSetCastingChallengeOver},
    {"void setTournamentOver(bool bEnable)", nativeSetTournamentOver},
    {"int castingDistance()", nativeCastingDistance},
    {"bool perfectCast()", nativePerfectCast},
    {"int castingTimes()", nativeCastingTimes},
    {"void setTutorialFinished(bool bEnable)", nativeSetTutorialFinished},
    {"bool tutorialFinished()", nativeTutorialFinished},
    {"void setBoatGarageTutorialFinished(bool bEnable)", nativeSetBoatGarageTutorialFinished},
    {"bool getBoatGarageTutorialFinished()", nativeGetBoatGarageTutorialFinished},
    {"void setCastingAllowed(bool bEnable)", nativeSetCastingAllowed},
    {"void SetGameContext(int Mode, int level)", nativeSetGameContext},
    {"void setupGrass(int pieceCount, string name, int min, int max, bool follow, bool collision)",
     nativeSetupGrass},
    {"void startCastingScoreEffect(int nPoints)", nativeStartCastingScoreEffect},
    {"void disableHumanBoatControls()", nativeDisableHumanBoatControls},
    {"void ignorePlayerInput(bool bFlag)", nativeIgnorePlayerInput},
    {"float getBoatSpeed()", nativeGetBoatSpeed},
    {"int getAnglerState()", nativeGetAnglerState},
    {"void setProcessingTutorial(bool bEnable)", nativeSetProcessingTutorial},
    {"bool usingDefaultController()", nativeUsingDefaultController},
};

// The position in this table is the value the script sees, so the order must match the C++ slot
// enum. eMessageSlotCustom sits at index 7, the same number displayDialog declares as its default
// slot. The extra entry holds the name of the count itself.
const char* const kMessageSlotNames[kMessageSlotCount + 1] = {
    "eMessageSlotCenter",      "eMessageSlotTopLeft",      "eMessageSlotTopCenter", "eMessageSlotTopRight",
    "eMessageSlotBottomLeft",  "eMessageSlotBottomCenter", "eMessageSlotBottomRight", "eMessageSlotCustom",
    "eMessageSlotCustom2",     "eMessageSlotCustom3",      "eMessageSlotDebug",     "eMessageSlotCount",
};

}  // namespace

namespace {

// cancelWalkToOnAllCharacters: every character takes an empty walk that
// starts at once, which replaces the walk it was doing.
class CCharacterWalkSeam : public ICharacterWalkSeam {
 public:
  void cancelWalkTo(CActorBase* actor) override {
    // asCharacter gives null for an actor that is not a character, and such actors are passed
    // over.
    if (CCharacter* character = asCharacter(actor)) character->addWalkTo(SWalkInfo{}, true);
  }
};
// The seam table stores only a pointer to this object, so it has static lifetime and stays valid
// for as long as the table may be used.
CCharacterWalkSeam g_characterWalkSeam;

}  // namespace

void installCharacterWalkSeam() {
  // Works on a copy of the whole table, changes one entry and stores it back, so seams installed
  // earlier are kept. Starting from an empty SGameSeams would wipe them.
  SGameSeams seams = gameSeams();
  seams.characterWalk = &g_characterWalkSeam;
  setGameSeams(seams);
}

// Makes the message slot enum and all the functions in the table known to the script machine.
// Scripts that use these names depend on this having run first.
void registerGameNatives() {
  MirtoVirtualMachine::declareEnum("EMessageSlot");
  // The loop includes kMessageSlotCount itself, so scripts also get eMessageSlotCount; the name
  // table has one more entry than there are slots for this reason.
  for (int32_t i = 0; i <= kMessageSlotCount; ++i) {
    MirtoVirtualMachine::declareEnumValue("EMessageSlot", kMessageSlotNames[i], i);
  }
  for (const SGameNative& native : kGameNatives) {
    MirtoVirtualMachine::declareNative(nullptr, native.declaration, native.function);
  }
}
