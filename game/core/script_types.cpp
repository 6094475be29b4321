// The game object's script types and developer toggles (the game's part of
// registerMirtoTypes).

#include "characters/character_info.h"
#include "core/controls.h"
#include "core/dev_toggles.h"
#include "tools/var_table.h"
#include "core/game.h"
#include "core/script_containers.h"
#include "core/settings.h"
#include "core/statistics.h"
#include "core/wind_water.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "script/script_vm.h"
#include "view/base_view.h"
#include "view/set_draw.h"

// Prepares the game object for scripts and the developer menu. CGame::registerMirtoTypes declares
// the control and text alignment enums to the script machine, clears the level and fade flags, and
// passes a table of switches through registerDevToggle into gVarTable. It then calls the water,
// statistics and container registrars and sets up the first player's input device and the mouse.
// The control names sit in one array that both the enum declaration and getLogicalControlName
// index by control number.
SRenderSwitches g_renderSwitches;

namespace {

// The position of a name is its control number: eControlMenuOK is 0, eControlCastTrigger 21 and
// eControlSteerRight 40. A name inserted in the middle shifts the value of each one after it, and
// a list that is too short leaves null pointers at the end.
const char* const kControlNames[kLogicalControlCount] = {
    "eControlMenuOK",        "eControlMenuCancel",     "eControlMenuViewRank",  "eControlMenuUp",
    "eControlMenuDown",      "eControlMenuLeft",       "eControlMenuRight",     "eControlStart",
    "eControlSelect",        "eControlMoveAxis",       "eControlTurnAxis",      "eControlAimPAxis",
    "eControlAimHAxis",      "eControlThrottleForward", "eControlThrottleReverse", "eControlSteer",
    "eControlBoatMode",      "eControlFishMode",       "eControlStance",        "eControlFishFinder",
    "eControlGPSMap",        "eControlCastTrigger",    "eControlCastingReset",  "eControlAntiReverse",
    "eControlDragPlus",      "eControlDragMinus",      "eControlRodZAxis",      "eControlRodXAxis",
    "eControlRodYAxis",      "eControlDebug",          "eControlDebugShoulderL", "eControlDebugShoulderR",
    "eControlHome",          "eControlReeling",        "eControlReeling2",      "eControlMoveUp",
    "eControlMoveDown",      "eControlTurnLeft",       "eControlTurnRight",     "eControlSteerLeft",
    "eControlSteerRight",
};

}  // namespace

// The variable travels as an untyped pointer, so kind alone decides how it is cast back. It must
// match the real type, since an int entry over a bool would reach past its single byte. The
// minimum and maximum count for int toggles only, which move in steps of 1.
void registerDevToggle(const SDevToggle& toggle) {
  if (toggle.kind == eDevToggleBool)
    gVarTable.addBool(toggle.group, toggle.label, static_cast<bool*>(toggle.variable));
  else
    gVarTable.addInt(toggle.group, toggle.label, static_cast<int32_t*>(toggle.variable), toggle.minimum,
                     toggle.maximum, 1);
}

// Numbers outside the table, such as -1 or 41, give null, so a caller has to test the result
// before using it as text.
const char* getLogicalControlName(int32_t control) {
  return control >= 0 && control < kLogicalControlCount ? kControlNames[control] : nullptr;
}

void CGame::registerMirtoTypes() {
  // The character infos' chunk loader takes its slot before the base
  // registers the asset handlers.
  CCharacterInfoManager::registerPackageHandler();
  CGameBase::registerMirtoTypes();
  MirtoVirtualMachine::declareEnum("ELogicalControl");
  // Scripts get the array index as the enum value, so the names must stay in the order of the
  // control numbers used by the C++ code.
  for (int32_t i = 0; i < kLogicalControlCount; ++i) {
    MirtoVirtualMachine::declareEnumValue("ELogicalControl", kControlNames[i], i);
  }
  MirtoVirtualMachine::declareEnum("ETextAlignX");
  MirtoVirtualMachine::declareEnumValue("ETextAlignX", "eTextAlignX_Left", 0);
  MirtoVirtualMachine::declareEnumValue("ETextAlignX", "eTextAlignX_Center", 1);
  MirtoVirtualMachine::declareEnumValue("ETextAlignX", "eTextAlignX_Right", 2);
  // Requests and a finished fade left from before this call are dropped, and the fade is marked as
  // starting.
  gLevelExitRequested = false;
  gLevelRestartRequested = false;
  screenFade.finished = false;
  screenFade.starting = true;

  // The table is built inside the method because "Limit FPS" points at a member of this very
  // CGame. gVarTable keeps the addresses, so the object must outlive any use of its entry.
  const SDevToggle kToggles[] = {
      {"Rendering", "Limit FPS", eDevToggleBool, &frameLimitEnabled, 0, 1},
      {"Rendering", "Render diffuse maps", eDevToggleInt, &g_renderSwitches.diffuseMaps, 0, 1},
      {"Rendering", "Render spec maps", eDevToggleInt, &g_renderSwitches.specularMaps, 0, 1},
      {"Rendering", "Render bump maps", eDevToggleInt, &g_gameSettings.bumpMapFlag, 0, 1},
      {"Rendering", "Render set", eDevToggleBool, &g_setDrawTunables.renderSet, 0, 1},
      {"Rendering", "Render actors", eDevToggleBool, &g_setDrawTunables.renderActors, 0, 1},
      {"Rendering", "Render opaque set", eDevToggleBool, &g_setDrawTunables.renderOpaqueSet, 0, 1},
      {"Rendering", "Render transparent set", eDevToggleBool, &g_setDrawTunables.renderTransparentSet, 0, 1},
      {"Rendering", "Render light mapped set", eDevToggleBool, &g_setDrawTunables.renderLightMappedSet, 0, 1},
      {"Rendering", "Render vertex lit set", eDevToggleBool, &g_setDrawTunables.renderVertexLitSet, 0, 1},
      {"Rendering", "Render dynamic lights on set", eDevToggleBool, &g_renderingTunables.renderDynamicLightsOnSet, 0, 1},
      {"Rendering", "Render set shadows", eDevToggleBool, &g_renderingTunables.renderSetShadows, 0, 1},
      {"Rendering", "Render actor shadows", eDevToggleBool, &g_renderingTunables.renderActorShadows, 0, 1},
      {"Rendering", "Render ambient only", eDevToggleBool, &g_renderingTunables.renderAmbientOnly, 0, 1},
      {"Profile", "Frame rate spike mode", eDevToggleBool, &gFrameRateSpikeMode, 0, 1},
      {"Profile", "Render performance meters", eDevToggleBool, &gShowFrameStats, 0, 1},
      // The developer views' bounds display has no other switch.
      {"Debug", "Show actor bounds", eDevToggleBool, &g_developerBoundsDisplay, 0, 1},
  };
  // Entries are listed within their group in the order of this table, which gives 14 for
  // Rendering, 2 for Profile and 1 for Debug.
  for (const SDevToggle& toggle : kToggles) registerDevToggle(toggle);

  registerWaterTempScriptTypes();
  registerStatisticsScriptTypes();
  registerScriptContainerTypes();
  initControllerDevice(getPlayerDevice(0));
  // Starts the pointer in the middle of the screen, for example at 400, 300 on an 800 by 600
  // screen, so the screen size must be known by now.
  setMousePosition(screenWidth / 2, screenHeight / 2);
}
