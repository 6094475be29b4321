// The angler's state word: the actions on entering and leaving each state,
// the player's control handling by state and the per-frame update.

#include <algorithm>
#include <cmath>

#include "angler/angler.h"
#include "angler/cast_gesture.h"
#include "base/math/angles.h"
#include "base/math/scalar_math.h"
#include "core/game.h"
#include "core/level_kind.h"
#include "core/profile.h"
#include "fishing/fishing_reel.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fishing_rod.h"
#include "fishing/lure.h"
#include "gamebase/game_base.h"
#include "platform/control_map.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "sound/sound_engine.h"
#include "view/base_view.h"

namespace {

constexpr float kMessageSeconds = 2.0f;
constexpr int32_t kMessageSlot = 2;
constexpr float kSpawnerStopRadius = 500.0f;
constexpr float kDeckAimLimit = 20.0f;
// While the lure is out the deck turns half of the way to the lure's
// bearing less 5 degrees, at a blend rate of 0.5 per second.
constexpr float kDeckLureOffset = 5.0f;
constexpr float kDeckLureShare = 0.5f;
constexpr float kDeckLureRate = 0.5f;
constexpr float kDegreesPerRadian = 57.29578f;
/// The deck aim's turn: the stick's value, or a full stick while A or D is
/// held, in degrees per frame at the game's 30-frame limit, turned into a
/// rate so that the aim turns alike at any frame rate. (A quarter stick for
/// the keys took the deck nearly three seconds to its limit.)
constexpr float kDeckAimKeyStep = 1.0f;
constexpr float kDeckAimFramesPerSecond = 30.0f;
constexpr float kShoreTurnKey = 0.23f;
constexpr float kDistanceStep = 2.0f;
// A squared speed, compared with getHorizontalSpeedSquared: 5 means slower than about 2.24.
constexpr float kStillBoatSpeedSq = 5.0f;
constexpr float kSteeringSmoothing = 0.16f;
constexpr float kChallengeRetrieveSeconds = 1.5f;
// 70 degrees a second, in radians. updateOnFoot clamps its input to half, so the pitch moves at 35
// degrees a second at most.
constexpr float kAimPitchRate = 70.0f * 3.14159265f / 180.0f;
constexpr float kAimPitchLimit = 60.0f * 3.14159265f / 180.0f;
constexpr int32_t kChallengeNoCastReset = 4;
constexpr float kDriveLookPitchLow = -0.2f;
constexpr float kDriveLookMouseX = 460.0f;
constexpr float kDriveLookRate = 8.0f;

// The keys whose release frees the shared latch. A key passed to keyActs has to be listed here:
// otherwise the latch would clear while it is still held, and it would act again on the next
// frame.
const int32_t kLatchKeys[] = {eAnglerKeyA, eAnglerKeyS, eAnglerKeyD, eAnglerKeyW,
                              eAnglerKeyR, eAnglerKeySpace, eAnglerKeyQ, eAnglerKeyE};

bool keyDown(int32_t key) {
  SKeyReader keys;
  return keys.isKeyDown(key);
}

int32_t levelKind() {
  CGame* game = getGame();
  return game != nullptr ? game->getLevelKind() : eLevelKind_Career;
}

void showMessage(const char* text) {
  if (CGame* game = getGame()) game->displayBoxed(text, kMessageSeconds, kMessageSlot);
}

// Flattens the stick's middle for fine control and keeps both ends: 0.5 becomes about 0.18, 1
// stays 1. The power is taken of the magnitude and the sign put back, since a negative number to
// the power 2.5 is not a number.
float shapeStickInput(float v) {
  const float shaped = (v < 0.0f ? -1.0f : 1.0f) * std::pow(std::fabs(v), 2.5f);
  return std::clamp(shaped, -1.0f, 1.0f);
}

}  // namespace

// ---------------------------------------------------------------- helpers

SControlMap* CAngler::controls() {
  CGame* game = getGame();
  return game != nullptr ? &game->getPlayerControls() : nullptr;
}

// No control map counts as usable, so the keys still work without a game; a map that is disabled
// turns them off.
bool CAngler::keyboardUsable() {
  SControlMap* map = controls();
  return map == nullptr || map->disabled == 0;
}

// One latch serves all the keys that act once per press. After one has acted, neither it nor
// another acts until controlPlayer finds every key in kLatchKeys up. Because taking the latch is a
// side effect, callers test this last, after the mapped control's press.
bool CAngler::keyActs(int32_t key) {
  if (s_keyLatch || !keyboardUsable() || !keyDown(key)) return false;
  s_keyLatch = true;
  return true;
}

void CAngler::resetHeadLook() { setHeadLookAngles(1.0f, 0.0f, 0.0f); }

void CAngler::backToAiming() { setState(vehicle != nullptr ? eAnglerStateBoatAim : eAnglerStateShoreAim); }

// ---------------------------------------------------------------- setState

void CAngler::setState(int32_t newState) {
  // Fishing begins only with a rod in hand. Without one the call returns with the state unchanged
  // and no exit or entry action run, so a caller that moves the angler or the boat first has to
  // check for the rod itself, as updateDriving does.
  const bool intoFishing = newState == eAnglerStateBoatAim || newState == eAnglerStateShoreAim;
  if (intoFishing && (state == eAnglerStateOnFoot || state == eAnglerStateDriving)) {
    if (getFishingRod() == nullptr) return;
    stateBeforeFishing = state;
  }
  // The order matters: the exit action still sees the old state in the state word, and the entry
  // action reads previousState to tell a first arrival from a return, so both words are set before
  // it runs.
  onExitState(state);
  previousState = state;
  state = newState;
  onEnterState(newState);
}

// An entry action may itself change state, as Retrieve does over shallow water; the nested change
// is then complete when this returns, and setState writes nothing after it that could undo it.
void CAngler::onEnterState(int32_t s) {
  const SAnglerSeams& seams = anglerSeams();
  CFishingRod* rod = getFishingRod();
  const bool hero = npcType == -1;
  switch (s) {
    case eAnglerStateOnFoot:
    case eAnglerStateDriving:
      if (s == eAnglerStateDriving) deckAim = 0.0f;
      seams.camera->setCameraMode(2);
      stowRod(true);
      // Only the player's fishing wakes and stops the spawners.
      if (hero && previousState >= eAnglerStateBoatAim && previousState <= eAnglerStateFishOn)
        seams.spawners->fishingStopped(getPosition(), kSpawnerStopRadius);
      break;
    case eAnglerStateBoatAim:
    case eAnglerStateShoreAim:
      resetHeadLook();
      // The camera mode follows the cast style by plain addition, style 2 giving mode 13, so the
      // modes for the styles have to stay in one unbroken run from 11.
      seams.camera->setCameraMode(11 + castStyle);
      stowRod(false);
      if (rod != nullptr) rod->resetCast();
      castPhase = 0;
      if (namedAnimations[eAnglerAnimIdle] >= 0) playAnimationOnLayer(namedAnimations[eAnglerAnimIdle], 0);
      if (leftArmLayer >= 0 && modelInstance.getLayerCount() > leftArmLayer)
        modelInstance.resetLayer(leftArmLayer);
      castTimer = 0.0f;
      lastRodLift = 0.0f;
      // The mouse counts on arrival become the baseline that aimCommon subtracts when the trigger
      // goes down, so motion from before the aim does not enter the cast.
      aimMouseX = mouseDeltaX;
      aimMouseY = mouseDeltaY;
      if (s == eAnglerStateBoatAim) {
        if (previousState == eAnglerStateOnFoot || previousState == eAnglerStateDriving) {
          // Only arrival from walking or driving wakes the spawners and regrows the grass; coming
          // back from a cast is the same spell of fishing and leaves both alone.
          if (hero) seams.spawners->wakeNear(getPosition());
          grass.regrowAt(getPosition());
        }
        // Puts the deck back where the player aimed it. With an aim of 12 degrees,
        // followLureWithDeck may have turned the deck to -5 during the retrieve; the 12 saved on
        // leaving the aim is used again for the next cast.
        deckAim = savedDeckAim;
        if (vehicle != nullptr) vehicle->setDeckAimAngle(deckAim);
      } else if (hero && (previousState == eAnglerStateOnFoot || previousState == eAnglerStateDriving)) {
        seams.spawners->wakeNear(getPosition());
      }
      break;
    case eAnglerStateCasting: {
      badCast = 0;
      resetHeadLook();
      // The tip's position is read before the rod is turned, so the start is that of the rod as it
      // was held. The turn then sets the pitch to minus a quarter turn and the heading to the
      // camera's, and keeps the rod's own roll. The flag stops a second reading while it is set.
      if (castStartTaken == 0 && rod != nullptr) {
        castStart = rod->getTipPosition();
        castStartTaken = 1;
        const CEulerAngles aimed(-1.5707963f, seams.camera->yaw(), rod->getOrient().z);
        rod->moveToEuler(nullptr, &aimed);
      }
      castPhase = 0;
      castTimer = 0.0f;
      castTiming.begin();
      SControlMap* map = controls();
      // Maps the axis from -1..1 to 0..1, so a stick at rest, or no control map, gives 0.5.
      lastRodLift = ((map != nullptr ? map->getValue(eAnglerControlRodZAxis) : 0.0f) + 1.0f) / 2.0f;
      if (vehicle != nullptr) vehicle->stopControls();
      break;
    }
    case eAnglerStateRetrieve: {
      // This catches a lure that is already in the shallows when the retrieve begins; think makes
      // the same test on later frames, with a message about reeling instead.
      const bool shallow = rod != nullptr && rod->controller != nullptr && rod->controller->isLureInShallowWater();
      if (hookedFish == nullptr && shallow) {
        // A fish that got away may drop the lure in the shallows too: the
        // line comes in with the loss's own message, and no word of a cast.
        const bool cast = previousState != eAnglerStateFishOn;
        // This runs a whole state change inside the current one and overwrites previousState with
        // Retrieve, which is why the reason for coming here was read into cast beforehand.
        backToAiming();
        if (rod != nullptr) rod->resetCast();
        if (cast) showMessage("You cast into the shallows.");
        break;
      }
      resetHeadLook();
      // A new cast's retrieve may offer the quick way in again.
      if (previousState == eAnglerStateCasting) lineInWait = 0.0f;
      if (hero) {
        if (namedAnimations[eAnglerAnimFightingBlend] >= 0)
          playAnimationOnLayer(namedAnimations[eAnglerAnimFightingBlend], 0);
        // Reel type 1 takes the spinning sweep; any other type, or a missing rod or reel, takes
        // the trigger sweep. The sweep plays on the left arm's layer, over the blend on layer 0.
        const int32_t sweep = rod != nullptr && rod->reel != nullptr && rod->reel->getReelType() == 1
                                  ? namedAnimations[eAnglerAnimSpinningSweep]
                                  : namedAnimations[eAnglerAnimTriggerSweep];
        if (sweep >= 0 && leftArmLayer >= 0) playAnimationOnLayer(sweep, leftArmLayer);
        // On a casting level the retrieve is only a pause: controlPlayer counts this down and then
        // returns to the shore aim.
        if (levelKind() == eLevelKind_Casting) challengeRetrieveTimer = kChallengeRetrieveSeconds;
      }
      break;
    }
    case eAnglerStateFishOn: {
      resetHeadLook();
      seams.catchSeam->beginHookSet(*this);
      // The name of the music playing is copied before it is replaced, and onExitState puts it
      // back. musicSaved tells silence apart from music: with nothing playing it is 0, and leaving
      // the fight restores nothing.
      const char* playing = g_soundEngine.getMusicDefinition();
      musicSaved = playing != nullptr ? 1 : 0;
      savedMusic = playing != nullptr ? playing : "";
      g_soundEngine.setMusic(kAnglerNames[0]);
      break;
    }
    case eAnglerStateClaim:
      // The claim is staged on the boat: the deck is set straight before the angler is attached
      // for it. Without a vehicle this entry does nothing.
      if (vehicle != nullptr) {
        seams.catchSeam->playClaimAnimation(*this);
        if (leftArmLayer >= 0 && modelInstance.getLayerCount() > leftArmLayer)
          modelInstance.resetLayer(leftArmLayer);
        deckAim = 0.0f;
        vehicle->setDeckAimAngle(0.0f);
        vehicle->attachClaiming(*this);
        if (hero && rod != nullptr) rod->resetCast();
      }
      break;
    default:
      break;
  }
}

void CAngler::onExitState(int32_t s) {
  switch (s) {
    case eAnglerStateDriving:
      // Clears the saved aim too, so that the boat aim entered next starts with the deck straight
      // instead of at the angle of the last fishing spot.
      savedDeckAim = 0.0f;
      deckAim = 0.0f;
      resetHeadLook();
      break;
    case eAnglerStateBoatAim:
      // Saved at the moment of leaving, because from the cast on followLureWithDeck writes
      // deckAim.
      savedDeckAim = deckAim;
      break;
    case eAnglerStateCasting:
      castPhase = 0;
      break;
    case eAnglerStateRetrieve:
      if (levelKind() == eLevelKind_Casting) anglerSeams().catchSeam->endScoreEffects(*this);
      withdrawLineIn();
      break;
    case eAnglerStateFishOn:
      if (musicSaved != 0) g_soundEngine.setMusic(savedMusic.c_str());
      musicSaved = 0;
      savedMusic = "";
      break;
    case eAnglerStateClaim:
      anglerSeams().catchSeam->endReward(*this);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------- player input

void CAngler::controlPlayer(float dt, bool) {
  CGame* game = getGame();
  // Read ahead of the early returns below, so the rod controller's gesture stays up to date even
  // on frames that take no other input.
  if (const SControllerState* record = rodController()) gRodGesture.update(readRodController(*record));
  if (game != nullptr && levelKind() == eLevelKind_Casting && game->isCastingChallengeOver()) {
    // A fish still on would be left fighting a line the aim has reset.
    if (state == eAnglerStateFishOn) letFishGo(kChallengeOverText);
    // After the first frame of a finished challenge the state is already the shore aim, so the
    // entry action, which resets the cast, is not run again on every frame.
    if (state != eAnglerStateShoreAim) {
      setState(eAnglerStateShoreAim);
      if (namedAnimations[eAnglerAnimIdle] >= 0) playAnimationOnLayer(namedAnimations[eAnglerAnimIdle], 0);
    }
    return;
  }
  if (getPlayerIndex() < 0) return;
  // Every frame takes the player's input, a long one too: a key tapped while
  // a slow machine drew a long frame (the one after a catch takes twice the
  // others at three frames a second) is pressed once, for the next frame
  // alone, and a frame that left it unread lost it. What was pressed on
  // another screen (the loading screen) is dropped as the level starts.
  locomotionInput = CVector(0, 0, 0);
  turnRequest = 0.0f;
  if (npcType == -1) updateAimVariables(dt);
  bool anyKey = false;
  for (int32_t key : kLatchKeys) anyKey = anyKey || keyDown(key);
  // The latch opens only when all the listed keys are up together: with W held, a second tap on E
  // does nothing until W is released as well.
  if (!anyKey) s_keyLatch = false;
  switch (state) {
    case eAnglerStateOnFoot:
      updateOnFoot(dt);
      break;
    case eAnglerStateDriving:
      savedDeckAim = 0.0f;
      updateDriving(dt);
      break;
    case eAnglerStateBoatAim:
      updateBoatAim(dt);
      break;
    case eAnglerStateShoreAim:
      updateShoreAim(dt);
      break;
    case eAnglerStateCasting:
      updateCasting(dt);
      break;
    case eAnglerStateRetrieve:
      if (!rTakesTheLineIn()) {
        challengeRetrieveTimer -= dt;
        if (challengeRetrieveTimer <= 0.0f) {
          setState(eAnglerStateShoreAim);
          if (CFishingRod* rod = getFishingRod()) rod->resetCast();
          anglerSeams().camera->resetCamera();
        }
      } else {
        updateLineInWater(dt);
      }
      break;
    // A snag takes the same input as a fight. Whether the lure comes loose or the line breaks is
    // decided in think, from the controller's loss result.
    case eAnglerStateFishOn:
    case eAnglerStateSnagged:
      updateLineInWater(dt);
      break;
    default:
      break;
  }
}

bool CAngler::rTakesTheLineIn() const { return levelKind() != eLevelKind_Casting; }

void CAngler::updateOnFoot(float dt) {
  SControlMap* map = controls();
  motionFlags |= 8;
  const float walk = map != nullptr ? -map->getValue(eAnglerControlMoveAxis) : 0.0f;
  const float turn = map != nullptr ? map->getValue(eAnglerControlTurnAxis) : 0.0f;
  float pitchInput = std::clamp(map != nullptr ? map->getValue(eAnglerControlAimPAxis) : 0.0f, -0.5f, 0.5f);
  CGame* game = getGame();
  if (gInvertAimOption != 0) pitchInput = -pitchInput;
  (void)game;
  aimPitch = std::clamp(aimPitch + kAimPitchRate * pitchInput * dt, -kAimPitchLimit, kAimPitchLimit);
  locomotionInput = CVector(0.0f, 0.0f, shapeStickInput(walk));
  turnRequest = turn;
  turnRate += turn * anglerTurnAllowance(npcType == -1, dt);
  positionCarriedActors();
  // The level is tested first, so on other levels the press is left unconsumed. The angler has to
  // stand more than 3 and less than 10 above the water to begin.
  if (levelKind() == eLevelKind_Casting && map != nullptr && map->consumePress(eAnglerControlFishMode)) {
    const float height = anglerSeams().camera->heightAboveWater();
    if (height > 3.0f && height < 10.0f) setState(eAnglerStateShoreAim);
  }
  // The mapped press is consumed before the key is looked at, and enterBoat is tried only when one
  // of them acted. The state changes only if it succeeds.
  const bool boatPress = map != nullptr && map->consumePress(eAnglerControlBoatMode);
  if ((boatPress || keyActs(eAnglerKeySpace)) && enterBoat()) setState(eAnglerStateDriving);
}

namespace {
// A race's boats wait at the start until its count-down is over.
bool raceStartHeld() {
  CGame* game = getGame();
  return game != nullptr && game->getLevelKind() == eLevelKind_Race && !game->isCountDownFinished();
}
}  // namespace

void CAngler::updateDriving(float dt) {
  if (vehicle == nullptr) return;
  // Stopped again on each frame that the boat is held, and left before the fishing press is read,
  // so fishing cannot begin during a race's count-down.
  if (boatControlsDisabled != 0 || raceStartHeld()) {
    vehicle->stopControls();
    return;
  }
  CGame* game = getGame();
  if (game != nullptr) game->setTutorialInputHold(false);
  SControlMap* map = controls();
  if (map != nullptr) vehicle->processDriverInput(*map, dt);
  updateDrivingLook(dt);
  const bool fishPress = map != nullptr && map->consumePress(eAnglerControlFishMode);
  if (!(fishPress || keyActs(eAnglerKeySpace))) return;
  // Speed, permission and rod are tested before attachAtTag, which moves the angler; a refusal
  // must leave him at the wheel with the main motor untouched.
  const bool still = vehicle->getHorizontalSpeedSquared() < kStillBoatSpeedSq;
  const bool allowed = game == nullptr || (game->isFishingEnabled() && game->isCastingAllowed());
  // Without a rod the fishing state refuses him; moving him to the deck and
  // stopping the main motor then would leave a boat nobody can start again.
  if (getFishingRod() != nullptr && still && allowed && vehicle->attachAtTag(*this, 0)) {
    vehicle->setMotorState(kMotorStoppingToTrolling);
    setState(eAnglerStateBoatAim);
  }
}

void CAngler::updateDrivingLook(float dt) {
  SControlMap* map = controls();
  float p = map != nullptr ? map->getValue(eAnglerControlAimPAxis) : 0.0f;
  if (gInvertAimOption != 0) p = -p;
  const float mouseY = static_cast<float>(mouseDeltaY);
  // A negative axis looks down, to -0.2 at most; otherwise the mouse decides. With the mouse at
  // rest the target is -0.1, a slight look down; 12 counts or more bring it to 0, and -12 or fewer
  // to -0.2.
  const float pitchTarget = p < 0.0f ? std::max(p, kDriveLookPitchLow)
                                     : std::clamp(mouseY / 120.0f - 0.1f, kDriveLookPitchLow, 0.0f);
  const float h = map != nullptr ? map->getValue(eAnglerControlAimHAxis) : 0.0f;
  const float mouseX = std::clamp(static_cast<float>(mouseDeltaX), -kDriveLookMouseX, kDriveLookMouseX);
  const float yawTarget = h != 0.0f ? 2.0f * h : mouseX / 60.0f;
  // The share of the way covered this frame: at 30 frames a second about 0.27. The cap of 1 makes
  // a frame longer than an eighth of a second land on the target instead of swinging past it.
  const float k = std::min(1.0f, kDriveLookRate * dt);
  driveLookPitch += (pitchTarget - driveLookPitch) * k;
  driveLookYaw += (yawTarget - driveLookYaw) * k;
  setHeadLookAngles(1.0f, driveLookYaw, driveLookPitch);
}

// Returns true only on the frame the trigger goes down. previousHeld belongs to the caller, one
// for the boat and one for the shore, and is updated on each call. A press refused by the caller
// is thus spent, and the trigger must be let go before another cast.
bool CAngler::aimCommon(bool& previousHeld) {
  SControlMap* map = controls();
  if (map != nullptr && map->consumePress(eAnglerControlDragPlus)) dragSetting = std::min(dragSetting + 1, 5);
  if (keyActs(eAnglerKeyE)) dragSetting = std::min(dragSetting + 1, 5);
  if (map != nullptr && map->consumePress(eAnglerControlDragMinus)) dragSetting = std::max(dragSetting - 1, 1);
  if (keyActs(eAnglerKeyQ)) dragSetting = std::max(dragSetting - 1, 1);
  const bool stylePress = map != nullptr && map->consumePress(eAnglerControlStance);
  if (stylePress || keyActs(eAnglerKeyR)) setCastStyle(castStyle + 1);
  const bool mouseHeld = (mouseButtonBits & kMouseBitLeft) != 0;
  const bool held = (map != nullptr && map->getValue(eAnglerControlCastTrigger) > 0.0f) || mouseHeld;
  const bool rose = held && !previousHeld;
  if (held) {
    // The cast's counts start at the press. The frame that reads the press
    // keeps the motion read with it: on a slow machine a frame is long enough
    // for the hand to press and begin the pull back within it. (A captured
    // mouse's counts add up, a released one's are the step's own.)
    const bool summed = isMouseCaptured();
    // With a baseline of 30 and captured counts of 42 at the press, the cast starts from 12. On
    // later frames with the trigger still held and no cast begun, the counts are kept at 0.
    mouseDeltaX = rose ? mouseDeltaX - (summed ? aimMouseX : 0) : 0;
    mouseDeltaY = rose ? mouseDeltaY - (summed ? aimMouseY : 0) : 0;
  }
  aimMouseX = mouseDeltaX;
  aimMouseY = mouseDeltaY;
  previousHeld = held;
  return rose;
}

void CAngler::changeCastDistance(float) {
  SControlMap* map = controls();
  castDistance -= kDistanceStep * (map != nullptr ? map->getValue(eAnglerControlMoveAxis) : 0.0f);
  if (keyboardUsable() && keyDown(eAnglerKeyW)) castDistance += kDistanceStep;
  if (keyboardUsable() && keyDown(eAnglerKeyS)) castDistance -= kDistanceStep;
  const float lowest = shortestCast();
  // The upper bound is never below the lower one, even when the greatest cast is shorter than the
  // shortest allowed; std::clamp needs its bounds in order.
  const float highest = std::max(lowest, getMaxCastDistance());
  castDistance = std::clamp(castDistance, lowest, highest);
  // Inside the range the control moves only the cast distance; at either end the trolling throttle
  // is enabled as well. updateBoatAim calls this before processDriverInput, so the boat sees the
  // new setting in the same frame.
  if (vehicle != nullptr) vehicle->setTrollThrottleEnabled(castDistance <= lowest || castDistance >= highest);
}

// Needs a vehicle, which think checks before calling. A lure 35 degrees off the bow gives (35 - 5)
// * 0.5 = 15 degrees; one at 65 gives 30, held to the limit of 20. Wrapping the bearing first
// keeps a lure behind the boat from asking for more than half a turn.
void CAngler::followLureWithDeck(float dt) {
  CFishingRod* rod = getFishingRod();
  CActorBase* boat = vehicle->getVehicleActor();
  if (rod == nullptr || rod->lure == nullptr || boat == nullptr) return;
  const CVector toLure = rod->lure->node.position - getPosition();
  const float yaw = wrapPi(atan2Safe(toLure.x, toLure.z) - boat->getOrient().y);
  const float target = (yaw * kDegreesPerRadian - kDeckLureOffset) * kDeckLureShare;
  deckAim = std::clamp(blendTowards(target, kDeckLureRate, deckAim, dt), -kDeckAimLimit, kDeckAimLimit);
  vehicle->setDeckAimAngle(deckAim);
}

void CAngler::updateBoatAim(float dt) {
  SControlMap* map = controls();
  if (vehicle != nullptr) {
    float step = map != nullptr ? map->getValue(eAnglerControlTurnAxis) : 0.0f;
    if (keyboardUsable() && keyDown(eAnglerKeyA)) step = -kDeckAimKeyStep;
    if (keyboardUsable() && keyDown(eAnglerKeyD)) step = kDeckAimKeyStep;
    // A held key turns 1 degree in a frame at 30 frames a second and half a degree at 60, the same
    // 30 degrees a second.
    step *= kDeckAimFramesPerSecond * dt;
    deckAim = std::clamp(vehicle->getDeckAimAngle() + step, -kDeckAimLimit, kDeckAimLimit);
    // Once the deck has reached its limit, further turning goes to the trolling motor, which
    // steers the boat. At 19.5 degrees a step of 1 is clamped to 20 and switches the steering on.
    const bool atLimit = deckAim <= -kDeckAimLimit || deckAim >= kDeckAimLimit;
    vehicle->setTrollSteerEnabled(atLimit);
    if (!atLimit) vehicle->setDeckAimAngle(deckAim);
  }
  changeCastDistance(dt);
  if (vehicle != nullptr && map != nullptr) vehicle->processDriverInput(*map, dt);
  CGame* game = getGame();
  // Called whatever the casting rules say, since it also handles the drag, the cast style and the
  // record of the trigger.
  const bool rose = aimCommon(boatTriggerHeld);
  if (rose && (game == nullptr || game->isCastingAllowed()) && isCastTargetValid(getCastTarget())) {
    setState(eAnglerStateCasting);
    // The press's own frame is read as the gesture's first, as on the
    // shore: on a slow machine the hand presses and begins the pull within
    // one frame, and the pull is timed from that frame's interval, not
    // from the next one's.
    updateCasting(dt);
    return;
  }
  const bool fishPress = map != nullptr && map->consumePress(eAnglerControlFishMode);
  if ((fishPress || keyActs(eAnglerKeySpace)) && vehicle != nullptr &&
      vehicle->setDriver(*this, kMotorStartingFromTrolling)) {
    setState(eAnglerStateDriving);
  }
}

void CAngler::updateShoreAim(float dt) {
  const bool rose = aimCommon(shoreTriggerHeld);
  if (rose && isCastTargetValid(getCastTarget())) {
    setState(eAnglerStateCasting);
    updateCasting(dt);
    return;
  }
  SControlMap* map = controls();
  locomotionInput = CVector(0, 0, 0);
  turnRequest = map != nullptr ? map->getValue(eAnglerControlTurnAxis) : 0.0f;
  if (keyboardUsable() && keyDown(eAnglerKeyA)) turnRequest = -kShoreTurnKey;
  if (keyboardUsable() && keyDown(eAnglerKeyD)) turnRequest = kShoreTurnKey;
  // While a locked transition plays, neither the turn nor the cast distance changes; the trigger
  // above has already been read, so a cast may still start.
  if (isPlayingLockedTransAni()) return;
  turnRate += turnRequest * anglerTurnAllowance(npcType == -1, dt);
  changeCastDistance(dt);
}

void CAngler::updateCasting(float dt) {
  CFishingRod* rod = getFishingRod();
  // The rod's state decides what the frame does: line being retrieved, bad cast, lure in flight,
  // or otherwise the gesture still being made. A missing rod reads as idle, so the cases that use
  // rod always have one.
  const int32_t rodState = rod != nullptr ? rod->getState() : CFishingRod::kIdle;
  SControlMap* map = controls();
  switch (rodState) {
    case CFishingRod::kRetrieving:
      setState(eAnglerStateRetrieve);
      return;
    case CFishingRod::kBadCast:
      backToAiming();
      rod->resetCast();
      return;
    case CFishingRod::kCasting: {
      // The angler watches the lure fly.
      if (rod->lure != nullptr) updateHeadLook(dt, &rod->lure->node.position, nullptr);
      CGame* game = getGame();
      // A challenge of this type allows no second try: it leaves before the reset press is
      // consumed.
      if (game != nullptr && game->getChallengeType() == kChallengeNoCastReset) return;
      const bool reset = (map != nullptr && map->consumePress(eAnglerControlCastingReset)) || keyActs(eAnglerKeyR);
      if (reset) {
        backToAiming();
        rod->resetCast();
      }
      return;
    }
    default:
      updateCastGesture(dt);
      return;
  }
}

void CAngler::updateLineInWater(float) {
  CFishingRod* rod = getFishingRod();
  // An idle rod has no line out, so the angler goes back to aiming; past this point the rod is
  // known to exist.
  if (rod == nullptr || rod->getState() == CFishingRod::kIdle) {
    backToAiming();
    return;
  }
  passReelInput();
  SControlMap* map = controls();
  const bool reset = (map != nullptr && map->consumePress(eAnglerControlCastingReset)) || keyActs(eAnglerKeyR);
  if (reset) {
    if (state == eAnglerStateFishOn) {
      // With a fish on, the reset is the player's choice to release it, which goes through the
      // catch seam and is counted as such; otherwise the line is simply reset.
      letFishGo(kLetGoText);
    } else {
      backToAiming();
      rod->resetCast();
    }
    return;
  }
  const bool rightClick = (mouseButtonBits & kMouseBitRight) != 0;
  if ((map != nullptr && map->consumePress(eAnglerControlAntiReverse)) || rightClick) {
    anglerSeams().camera->toggleAnglerView();
    // Clearing the bit makes one click switch the view once; left set, it would switch again on
    // the next frame.
    mouseButtonBits &= ~kMouseBitRight;
  }
  if ((map != nullptr && map->consumePress(eAnglerControlDragPlus)) || keyActs(eAnglerKeyE))
    dragSetting = std::min(dragSetting + 1, 5);
  if ((map != nullptr && map->consumePress(eAnglerControlDragMinus)) || keyActs(eAnglerKeyQ))
    dragSetting = std::max(dragSetting - 1, 1);
  if (levelKind() == eLevelKind_Casting) anglerSeams().catchSeam->followScoreEffects(*this);
}

// ---------------------------------------------------------------- per-frame update

void CAngler::think(float frameTime) {
  const float dt = frameTime;
  CGame* game = getGame();
  const int32_t kind = levelKind();
  // The player starts a level aboard. The flag stays 0 until enterBoat succeeds, so boarding is
  // tried again on each frame; after that, a player who steps ashore is not put back.
  if (npcType == -1 && autoBoarded == 0 && kind != eLevelKind_Casting && !isFrontEndKind(kind)) {
    autoBoarded = enterBoat() ? 1 : 0;
    if (autoBoarded != 0) setState(eAnglerStateDriving);
  }
  if (game != nullptr && kind != eLevelKind_Casting && game->isCastingChallengeOver())
    game->setCastingChallengeOver(false);
  CHuman::think(dt);
  CFishingRod* rod = getFishingRod();
  const SAnglerSeams& seams = anglerSeams();
  castMeterPending = false;
  // A range test on the state's value: the two aiming states and casting have to stay next to each
  // other in the enumeration. onEnterState relies on the order in the same way, from the boat aim
  // to the fish on.
  if (state >= eAnglerStateBoatAim && state <= eAnglerStateCasting) {
    if (g_viewSwitches.skipUnseenWork) {
      preparePlayerCastMeter();
    } else {
      renderPlayerCastMeter();
    }
  }
  stepCastPoseWeight(dt);
  switch (state) {
    case eAnglerStateRetrieve: {
      const bool shallow = rod != nullptr && rod->controller != nullptr && rod->controller->isLureInShallowWater();
      // shallow can only be true with a rod and a controller, so the rod needs no test of its own
      // below. A hooked fish may be fought through the shallows.
      if (hookedFish == nullptr && shallow) {
        backToAiming();
        rod->resetCast();
        showMessage("You reeled into the shallows.");
      } else if (rod != nullptr && rod->getState() == CFishingRod::kSnagged) {
        setState(eAnglerStateSnagged);
      } else {
        offerLineIn(dt);
      }
      break;
    }
    case eAnglerStateFishOn:
      seams.catchSeam->updateFishOn(*this, dt);
      break;
    case eAnglerStateClaim:
      seams.catchSeam->updateClaim(*this, dt);
      break;
    case eAnglerStateSnagged: {
      // Above 0 the lure came loose, below 0 the line broke, and 0 means the snag still holds. A
      // missing rod or controller reads as 0, so both branches that use rod have one. Only a
      // broken line costs the equipped lure.
      const int32_t loss = rod != nullptr && rod->controller != nullptr ? rod->controller->getLossResult() : 0;
      if (loss > 0) {
        setState(eAnglerStateRetrieve);
        rod->setState(CFishingRod::kRetrieving);
        showMessage("You shook it loose!");
      } else if (loss < 0) {
        backToAiming();
        rod->resetCast();
        seams.catchSeam->consumeEquippedLure(*this);
        showMessage("You broke your line in the snag!");
      }
      break;
    }
    default:
      break;
  }
  if (vehicle != nullptr) {
    steeringReading = vehicle->getSteering();
    // Covers 16 percent of the remaining way per frame: after a jump from 0 to 1 it reads 0.16,
    // then 0.2944. The head's turn below and the driving pose use this value, not the raw reading.
    smoothedSteering += (steeringReading - smoothedSteering) * kSteeringSmoothing;
    if (state == eAnglerStateCasting || state == eAnglerStateRetrieve || state == eAnglerStateFishOn ||
        state == eAnglerStateSnagged) {
      followLureWithDeck(dt);
    }
    // The driver looks where the boat goes: a fifth of the way each frame,
    // while the main motor drives.
    if (vehicle->getMotorState() < kMotorTrolling) {
      // Both the motion and the throttle must be backwards, so a boat that merely drifts astern
      // does not make the driver look behind him.
      const bool reversing = vehicle->getBoatSignedSpeed() < 0.0f && vehicle->getThrottle() < 0.0f;
      const float target = anglerDrivingHeadYaw(smoothedSteering, reversing);
      setHeadLookAngles(1.0f, lookYaw + (target - lookYaw) * 0.2f, 0.0f);
    }
  }
  if (npcType == -1) {
    // The pointer is never moved here: the game holds the mouse in the
    // system's relative mode while it plays (CGame::wantsMouseCaptured), so
    // aiming and the rod read its motion without the pointer at all.
    seams.catchSeam->spinPrizeLure(*this, dt);
  }
  if (scoreEffectDelay > 0.0f) {
    // Clamping at exactly 0 makes the comparison below reliable, and the outer test then keeps the
    // effects from starting twice. From 0.1 with frames of 0.04 the delay runs 0.06, 0.02, 0, and
    // they start on the third frame.
    scoreEffectDelay = std::max(scoreEffectDelay - dt, 0.0f);
    if (scoreEffectDelay == 0.0f) seams.catchSeam->startScoreEffects(*this);
  }
  positionCarriedActors();
  castStyleTimer = std::max(castStyleTimer - dt, 0.0f);
  seams.catchSeam->updateFishInterest(*this, dt);
}
