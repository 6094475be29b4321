// The level sequence of the game object (CGame::runLevels).

#include <cstring>

#include "base/core/str_list.h"
#include "base/core/threads.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/inventory.h"
#include "core/loading_screen.h"
#include "gamebase/automation.h"
#include "render/foliage_hooks.h"
#include "world/portal_set.h"

namespace {

// Up to three entries of the list, each followed by a line feed.
String firstThree(const CStrList& list) {
  String text;
  // A list of five gives its first three lines, a list of one gives one, and an empty list gives
  // empty text.
  for (int32_t i = 0; i < list.getCount() && i < 3; ++i) {
    text += list.get(i);
    text += "\n";
  }
  return text;
}

}  // namespace

// The loading-screen thread draws while this loads; every return after it
// started stops it first, so shutdown never frees what it is drawing.
void CGame::runLevels() {
  IFramePlatform& platform = framePlatform();
  // Each full pass loads one level and plays it in run(), then starts over with whatever
  // g_nextLevelName holds by then.
  for (;;) {
    resetMessages();
    startLoadingScreenThread();
    const SLoadingScreenHooks& screen = loadingScreenHooks();
    // The loading flags, fade and texts are shared with the drawing thread, so each group of
    // changes is made under this mutex and seen as a whole.
    enterCriticalSection(gLoadingMutex);
    if (screen.loadBackground != nullptr) screen.loadBackground(nullptr);
    gLoadingDraw = true;
    screenFade.starting = true;
    screenFade.finished = false;
    leaveCriticalSection(gLoadingMutex);
    // An empty name ends the sequence. The thread stops before unloadLevel, while what it draws
    // still exists.
    if (g_nextLevelName[0] == '\0') {
      stopLoadingScreenThread();
      unloadLevel();
      return;
    }
    // A private copy keeps this pass on one name, in the open call and in the messages, even if
    // g_nextLevelName changes meanwhile. Both arrays have the same size, so the copy fits.
    char name[sizeof g_nextLevelName];
    strcpy(name, g_nextLevelName);
    // The texts are built in locals outside the mutex, so the drawing thread waits only for the
    // short assignments below.
    String picture;
    String status;
    String tip;
    getLakeDisplayName(picture, name);
    const int32_t lake = getLoadingStatusText(status, name);
    getLoadingTipText(tip, name);
    enterCriticalSection(gLoadingMutex);
    loadingPicture = picture;
    loadingStatus = status;
    loadingTip = tip;
    if (screen.setTexts != nullptr) screen.setTexts(picture.c_str(), status.c_str(), tip.c_str());
    leaveCriticalSection(gLoadingMutex);
    lakeIndex = lake;
    // The first level has no predecessor to unload. Later ones drop the old level, its checkpoints
    // and its foliage before anything new is opened.
    if (!firstLevel) {
      unloadLevel();
      memset(checkpoints, 0, sizeof checkpoints);
      if (g_foliageHooks.unloadFoliage != nullptr) g_foliageHooks.unloadFoliage();
    }
    playQueuedVideos();
    enterCriticalSection(gLoadingMutex);
    // Drawing is off while the fade is stepped once with no time left. The next section then gives
    // it 2.0 to reach colour 0 and turns drawing on again.
    gLoadingDraw = false;
    screenFade.timeLeft = 0.0f;
    screenFade.targetColor = 0xFF000000u;
    updateFade(g_frameStep);
    leaveCriticalSection(gLoadingMutex);
    enterCriticalSection(gLoadingMutex);
    screenFade.timeLeft = 2.0f;
    screenFade.targetColor = 0;
    if (screen.loadBackground != nullptr) screen.loadBackground(nullptr);
    gLoadingDraw = true;
    screenFade.finished = false;
    leaveCriticalSection(gLoadingMutex);
    rebuildFontTextures();
    enterCriticalSection(gLoadingMutex);
    // Phases 2 and 3 are set before loadScene so that the hook can rely on them; phase 0 is set
    // only once a scene hook has run.
    gLoadingPhase[2] = true;
    gLoadingPhase[3] = true;
    if (screen.loadScene != nullptr) {
      screen.loadScene();
      gLoadingPhase[0] = true;
    }
    leaveCriticalSection(gLoadingMutex);
    if (platform.quitRequested()) {
      stopLoadingScreenThread();
      return;
    }
    // Cleared before the open is tried, so a later pass unloads even after a failed open.
    firstLevel = false;
    String error;
    if (!openWorld(name, error)) {
      stopLoadingScreenThread();
      if (isAutomationActive()) {
        automationLog("**ERROR** Failed to load level %s\n", name);
        automationLog("\t%s\n", error.c_str());
      } else {
        String text;
        text.sprintfCut("Can't load level %s.\n%s", name, error.c_str());
        platform.showLoadMessage(text.c_str(), false);
      }
      return;
    }
    CStrList errors;
    CStrList warnings;
    // A false result is not acted on until the loading thread has stopped. The same two lists then
    // go to setUpLevelMenus, which is skipped if the script already failed.
    bool ready = loadLevelScript(errors, warnings);
    prepareLevelEquipment(isFrontEndLevel());
    if (g_foliageHooks.loadFoliageForLevel != nullptr) {
      if (g_foliageHooks.beginFoliageLoad != nullptr) g_foliageHooks.beginFoliageLoad();
      g_foliageHooks.loadFoliageForLevel(gPortalSet->name);
    }
    stopLoadingScreenThread();
    if (screen.clear != nullptr) screen.clear();
    if (ready) ready = setUpLevelMenus(errors, warnings);
    if (!ready) {
      if (isAutomationActive()) {
        automationLog("**ERROR** Failed to prepare level %s\n", name);
        for (int32_t i = 0; i < errors.getCount(); ++i) automationLog("\t%s\n", errors.get(i));
      } else {
        String text;
        text.sprintfCut("Unable to get ready for level '%s'\n\n%s", name, firstThree(errors).c_str());
        platform.showLoadMessage(text.c_str(), false);
      }
      return;
    }
    // Warnings are shown but do not stop the level: the true flag selects the warning form of the
    // message, and run() follows.
    if (warnings.getCount() > 0) {
      String text;
      text.sprintfCut("Unable to get ready for level '%s'\n\n%s", name, firstThree(warnings).c_str());
      platform.showLoadMessage(text.c_str(), true);
    }
    run();
    if (platform.quitRequested()) return;
  }
}
