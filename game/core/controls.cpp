// Control bindings and player input of the game object.

#include "core/controls.h"

#include <cstring>

#include "actors/actor_base.h"
#include "core/game.h"
#include "core/game_view.h"
#include "core/script_containers.h"
#include "platform/control_map.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/main_window.h"

namespace {

struct SControlDefault {
  SControlLabel label;
  SControlMapEntry binding;
};

constexpr SControlMapEntry kUnbound = {-1, eControlType_Unassigned, -1};
constexpr SControlMapEntry button(int32_t index) { return {index, eControlType_Button, -1}; }
constexpr SControlMapEntry axis(int32_t index, int32_t flag = -1) { return {index, eControlType_Axis, flag}; }

const SControlDefault kControls[kLogicalControlCount] = {
    {{"Menu Ok", "MenuOkName"}, button(2)},
    {{"Menu Cancel", "MenuCancelName"}, button(1)},
    {{"Menu View Rank", "MenuViewRankName"}, button(0)},
    {{"Menu Up", "MenuUpName"}, button(30)},
    {{"Menu Down", "MenuDownName"}, button(31)},
    {{"Menu Left", "MenuLeftName"}, button(28)},
    {{"Menu Right", "MenuRightName"}, button(29)},
    {{"Start Button", "StartName"}, button(9)},
    {{"Select Button", "SelectName"}, button(8)},
    {{"Move Axis", "MoveAxisName"}, axis(1)},
    {{"Turn Axis", "TurnAxisName"}, axis(0)},
    {{"Aim Pitch", "AimPAxisName"}, axis(5)},
    {{"Aim Heading", "AimHAxisName"}, axis(2, 0)},
    {{"Throttle Forward", "ThrottleFwdName"}, axis(4)},
    {{"Throttle Reverse", "ThrottleRevName"}, axis(3)},
    {{"Steering", "SteerName"}, axis(0)},
    {{"Boat Mode", "BoatModeName"}, button(1)},
    {{"Fishing Mode", "FishModeName"}, button(2)},
    {{"Change Stance", "StanceName"}, button(0)},
    {{"Fish Finder", "FishFinderName"}, button(31)},
    {{"GPS Map Display", "GPSMapName"}, button(30)},
    {{"Cast", "CastTriggerName"}, axis(4)},
    {{"Casting Reset", "CastingResetName"}, button(0)},
    {{"Anti-reverse", "AntiReverseName"}, button(3)},
    {{"Increase Drag", "DragPlusName"}, button(7)},
    {{"Decrease Drag", "DragMinusName"}, button(6)},
    {{"Rod forward/backward", "RodZAxisName"}, axis(5)},
    {{"Rod left/right", "RodXAxisName"}, axis(2)},
    {{"Rod up/down", "RodYAxisName"}, kUnbound},
    {{"Debug", "DebugName"}, button(8)},
    {{"Shoulder L", "DebugShoulderLName"}, button(6)},
    {{"Shoulder R", "DebugShoulderRName"}, button(7)},
    {{"Home Button", "HomeName"}, kUnbound},
    {{"Reeling Button", "ReelingName"}, kUnbound},
    {{"Reeling Button 2", "ReelingName2"}, kUnbound},
    {{"Move Up", "MoveUpName"}, kUnbound},
    {{"Move Down", "MoveDownName"}, kUnbound},
    {{"Turn Left", "TurnLeftName"}, kUnbound},
    {{"Turn Right", "TurnRightName"}, kUnbound},
    {{"Steer Left", "SteerLeftName"}, kUnbound},
    {{"Steer Right", "SteerRightName"}, kUnbound},
};

// The feedback device's controls differ from a pad's.
const struct {
  int32_t control;
  SControlMapEntry binding;
} kFeedbackBindings[] = {
    {13, {1, eControlType_NegatedAxis, -1}}, {14, axis(1)}, {21, axis(3)},
    {26, axis(8)},                           {33, axis(4)}, {34, axis(3)},
};

}  // namespace

const SControlLabel* getControlLabel(int32_t control) {
  return control >= 0 && control < kLogicalControlCount ? &kControls[control].label : nullptr;
}

const SControlMapEntry* getDefaultControlBinding(int32_t control) {
  return control >= 0 && control < kLogicalControlCount ? &kControls[control].binding : nullptr;
}

void CGame::defineControls() {
  for (SControlMap& map : playerControls) {
    map.entries.setCount(kLogicalControlCount);
    for (int32_t i = 0; i < kLogicalControlCount; ++i) map.entries[i] = kControls[i].binding;
    memset(map.invert, 0, sizeof map.invert);
  }
  for (SControlMap& map : playerControls) {
    if (map.controller < 0 || map.controller >= kControllerSlotCount) continue;
    if (g_controllerStates[map.controller].kind != eControllerKind_Feedback) continue;
    for (const auto& binding : kFeedbackBindings) map.entries[binding.control] = binding.binding;
  }
}

int32_t CGame::heroPlayer() {
  if (g_heroCount == 0 || g_heroes[0] == nullptr) return 0;
  const int32_t player = g_heroes[0]->getPlayerIndex();
  return player >= 0 && player < kGamePlayers ? player : 0;
}

SControlMap& CGame::getPlayerControls() { return playerControls[heroPlayer()]; }

int32_t CGame::getPlayerDevice(int32_t player) {
  return player >= 0 && player < kGamePlayers ? playerControls[player].controller : -1;
}

void CGame::setPlayerDevice(int32_t player, int32_t controller) {
  if (player >= 0 && player < kGamePlayers) playerControls[player].controller = controller;
}

SControllerState* CGame::getPlayerDeviceRecord(int32_t player) {
  const int32_t controller = getPlayerDevice(player);
  if (controller < 0 || controller >= kControllerSlotCount) return nullptr;
  return &g_controllerStates[controller];
}

void CGame::initControllerDevice(int32_t controller) {
  if (controller < 0 || controller >= kControllerSlotCount) return;
  SControllerState& state = g_controllerStates[controller];
  if (controlScheme == 1) {
    if (state.kind != eControllerKind_Gamepad || state.connected == 0)
      setControllerDevice(controller, eControllerKind_Gamepad);
  } else {
    for (SButtonHistory& history : state.history) history.reset();
  }
}

void CGame::clearControllerInput(bool keepControllerLatches) {
  if (!keepControllerLatches) {
    for (SControllerState& state : g_controllerStates) memset(state.latched, 0, sizeof state.latched);
  }
  for (int32_t i = 0; i < g_heroCount && i < kGamePlayers; ++i) playerControls[i].clearPressed();
}

void CGame::setInputDisabled(bool disabled) {
  getPlayerControls().disabled = disabled ? 1 : 0;
}

void CGame::refreshControllers() {
  for (int32_t i = 0; i < g_heroCount && i < kGamePlayers; ++i) {
    SControllerState* record = getPlayerDeviceRecord(i);
    if (record != nullptr) record->resetControllerState();
  }
  clearTypedChars();
  clearKeys();
  clearMouseDeltas();
}

void CGame::processHeroInput() {
  if (isMenuOrDialogOpen()) {
    clearControllerInput(true);
    return;
  }
  dispatchButtonEvents();
  // Heroes read their maps when they are processed; a wait only keeps the
  // controllers from carrying presses past it.
  if (g_heroCount > 0 && g_heroes[0] != nullptr && g_heroes[0]->getPlayerIndex() >= 0 && isWaiting())
    refreshControllers();
}

namespace {

constexpr int32_t kKeyF4 = 0x3E;
constexpr int32_t kKeyPadEnter = 284;
constexpr int32_t kControlStart = 7;
constexpr int32_t kControlSelect = 8;

}  // namespace

void CGame::processMenuInput() {
  SKeyReader keys;
  // Alt+F4 asks the program to quit from any level, dialogs open or not, and
  // whatever the level's hero: the frame loop and the level sequence end.
  if (keys.isAltDown() && keys.isKeyDown(kKeyF4)) quitRequested = 1;
  if (g_heroCount == 0 || g_heroes[0] == nullptr) return;
  // A hero that no player drives (a camera path) leaves the menus to player
  // 0's controls: a level must never draw on without taking Escape.
  const int32_t heroPlayer = g_heroes[0]->getPlayerIndex();
  const int32_t player = heroPlayer >= 0 && heroPlayer < kGamePlayers ? heroPlayer : 0;
  SControlMap& map = playerControls[player];
  setDistinguishExtendedKeys(!pauseFlags[0]);
  if (isMenuOrDialogOpen()) return;
  const bool onMenuLevel = strstr(levelName, "MAINMENU_") != nullptr;
  // On the front end's levels Escape is left in the key table for the menu
  // stations (their cancel); reading it here would clear it first.
  const bool escape = !onMenuLevel && keys.wasKeyPressed(kKeyEscape);
  const bool start = map.consumePress(kControlStart);
  const bool pauseRequested = !onMenuLevel && (escape || start);
  if (isWaiting()) {
    waitingTimer += g_frameStep;
    if (waitingTimer > 1.0f) {
      const bool enter = keys.wasKeyPressed(kKeyEnter) || keys.wasKeyPressed(kKeyPadEnter);
      if (pauseRequested || enter) {
        String error;
        handleScriptException(error);
        resumeGame();
        waitingTimer = 0.0f;
        setWaitState(false);
      }
    }
    return;
  }
  waitingTimer = 0.0f;
  // The tackle box opens only for an angler, before the tournament is over
  // and while no scripted camera (a cut scene) holds the view. The pause
  // menu opens under the same conditions, and also while there is no angler
  // at all (gCurrentAngler follows hero 0): on a level whose hero is no
  // angler, or before the level's angler exists, it is the only way back
  // to the front end.
  const bool anglerReady = gCurrentAngler != nullptr && !tournamentOver && g_gameViews[0].scriptedCamera == 0;
  const bool anglerlessLevel = gCurrentAngler == nullptr;
  if (pauseRequested) {
    if (anglerReady || anglerlessLevel) openInGameMenu(eInGameMenuPause);
    return;
  }
  const bool select = map.consumePress(kControlSelect);
  const bool inventory = keys.wasKeyPressed(kTackleBoxKey);
  if ((select || inventory) && !onMenuLevel && anglerReady && levelKind != eLevelKind_Race &&
      levelKind != eLevelKind_Casting) {
    openInGameMenu(eInGameMenuTackleBox);
  }
}
