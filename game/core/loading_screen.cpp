/*
 * Runs a worker thread that draws loading frames while a level loads, and turns a level's file
 * name into a picture path, heading and tip. startLoadingScreenThread and stopLoadingScreenThread
 * bracket the thread; once it exists, both sides change the shared flags under gLoadingMutex, and
 * two events only shorten the waits. The text functions share findLake, so picture and heading
 * agree on the lake. The picture itself is reached through hooks installed from elsewhere.
 */
#include "core/loading_screen.h"

#include "base/core/fatal_error.h"
#include "base/core/message_hooks.h"
#include "base/core/seam_registry.h"
#include "base/core/string_utils.h"
#include "base/core/threads.h"
#include "base/math/random.h"
#include "gamebase/game_base.h"
#include "render/mini3d.h"

SCriticalSection* gLoadingMutex = nullptr;
uint32_t gLoadingThread = 0;
bool gLoadingRunning = false;
bool gLoadingStop = false;
int32_t gLoadingFade = 0;
bool gLoadingDraw = false;
bool gLoadingPhase[4] = {};

namespace {

SLoadingScreenHooks gLoadingScreenHooks;

// Wakes the thread from its wait between frames at once when it is asked to
// stop, and tells the stopping thread at once that it has: a load that ends
// between two loading frames does not wait out the rest of a frame.
CEvent& loadingWake() {
  static CEvent event;
  return event;
}
CEvent& loadingStopped() {
  static CEvent event;
  return event;
}
// One loading frame at 60 a second, in whole milliseconds.
constexpr uint32_t kLoadingFrameMs = 17;

struct SLake {
  const char* key;
  const char* displayName;
  const char* picture;
};

const SLake kLakes[kLakeCount] = {
    {"AMISTAD", "LAKE AMISTAD", "amistad360"},
    {"CHAMPLAIN", "LAKE CHAMPLAIN", "champlain360"},
    {"FORK", "LAKE FORK", "fork360"},
    {"GUNTERSVILLE", "LAKE GUNTERSVILLE", "guntersville360"},
    {"ONEIDA", "ONEIDA LAKE", "oneida360"},
    {"OUACHITA", "LAKE OUACHITA", "ouachita360"},
    {"PICKWICK", "PICKWICK LAKE", "pickwick360"},
    {"TABLE_ROCK_LAKE", "TABLE ROCK LAKE", "tablerock360"},
    {"TRL", "TABLE ROCK LAKE", "tablerock360"},
    {"LAKE_TOHO", "LAKE TOHO", "toho360"},
    {"WYLIE", "LAKE WYLIE", "wylie360"},
};

// Looks for each key anywhere in the name, so "lake_fork_day.lvl" matches FORK and gives 2; null
// or no match gives -1.
int32_t findLake(const char* levelName) {
  if (levelName == nullptr) return -1;
  for (int32_t i = 0; i < kLakeCount; ++i)
    if (strstrNoCase(levelName, kLakes[i].key) != nullptr) return i;
  return -1;
}

uint32_t loadingScreenThreadProc(void*) {
  if (fatalErrorActive) return 0;
  while (!fatalErrorActive) {
    loadingWake().wait(kLoadingFrameMs);
    // The mutex is held for the whole frame, so a stop request cannot take effect halfway through
    // a draw. The render lock is taken inside it; taking the two in the opposite order elsewhere
    // could deadlock.
    enterCriticalSection(gLoadingMutex);
    if (gLoadingStop) {
      gLoadingRunning = false;
      leaveCriticalSection(gLoadingMutex);
      loadingStopped().set();
      return 0;
    }
    CMini3D::lockRender();
    if (gLoadingDraw && g_game != nullptr) g_game->drawLoadingFrame(0);
    // Advances even when nothing was drawn: 250 becomes 255 and then stays there.
    gLoadingFade = gLoadingFade + 5 > 255 ? 255 : gLoadingFade + 5;
    CMini3D::unlockRender();
    leaveCriticalSection(gLoadingMutex);
  }
  // A fatal error is being reported: the report owns the screen now.
  enterCriticalSection(gLoadingMutex);
  gLoadingRunning = false;
  leaveCriticalSection(gLoadingMutex);
  loadingStopped().set();
  return 0;
}

}  // namespace

void startLoadingScreenThread() {
  if (gLoadingMutex == nullptr) gLoadingMutex = createCriticalSection();
  // Set before the thread exists: set afterwards, it could overwrite the false of a thread that
  // had already stopped, and the stopping loop would never end.
  gLoadingRunning = true;
  gLoadingStop = false;
  // Both events may still be set from an earlier run.
  loadingWake().reset();
  loadingStopped().reset();
  CMini3D::enableRenderLock();
  gLoadingThread = startWorkerThread(loadingScreenThreadProc, nullptr);
  if (gLoadingThread == 0) fatalError("Could not create thread for loading.");
  setThreadPriorityById(gLoadingThread, eThreadPriorityHighest);
}

void stopLoadingScreenThread() {
  if (gLoadingMutex == nullptr) return;
  enterCriticalSection(gLoadingMutex);
  gLoadingStop = true;
  for (bool& flag : gLoadingPhase) flag = false;
  gLoadingDraw = false;
  gLoadingFade = 0;
  loadingWake().set();
  // The flag decides; the event only shortens the wait. The mutex is released around each wait
  // because the thread needs it to see gLoadingStop and clear gLoadingRunning.
  while (gLoadingRunning) {
    leaveCriticalSection(gLoadingMutex);
    loadingStopped().wait(1);
    enterCriticalSection(gLoadingMutex);
  }
  leaveCriticalSection(gLoadingMutex);
  // Only now, as the thread can still take the render lock until it has seen the stop flag.
  CMini3D::disableRenderLock();
}

bool isLoadingScreenRunning() {
  enterCriticalSection(gLoadingMutex);
  const bool running = gLoadingRunning;
  leaveCriticalSection(gLoadingMutex);
  return running;
}

const char* getLakeNameByIndex(int32_t lakeIndex) {
  return lakeIndex >= 0 && lakeIndex < kLakeCount ? kLakes[lakeIndex].displayName : "";
}

int32_t getLakeDisplayName(String& picture, const char* levelName) {
  const int32_t lake = findLake(levelName);
  if (lake < 0) {
    picture = "ui\\loadingscreen.tga";
    return -1;
  }
  picture.sprintf("ui\\%s.tga", kLakes[lake].picture);
  return lake;
}

int32_t getLoadingStatusText(String& text, const char* levelName) {
  const int32_t lake = findLake(levelName);
  if (lake >= 0) {
    text.sprintf("Loading %s", kLakes[lake].displayName);
    return lake;
  }
  // Lakes were tried first, so a name holding both FORK and GARAGE reads as the lake.
  const char* name = levelName != nullptr ? levelName : "";
  if (strstrNoCase(name, "OUTDOOR") != nullptr) {
    text = "Loading Main Menu";
  } else if (strstrNoCase(name, "MAINMENU_KWD") != nullptr) {
    text = " Loading Orrinbrook Store";
  } else if (strstrNoCase(name, "GARAGE") != nullptr) {
    text = "Loading Garage";
  } else if (strstrNoCase(name, "AQUARIUM") != nullptr) {
    text = "Loading Trophy Room";
  } else {
    text = "Loading...";
  }
  return -1;
}

void getLoadingTipText(String& text, const char* levelName) {
  int32_t lake = findLake(levelName);
  if (lake < 0) lake = iRand(0, kLakeCount - 1);
  const char* key = kLakes[lake].key;
  const int32_t tips = strcmpNoCase(key, "ONEIDA") == 0 ? 3 : strcmpNoCase(key, "AMISTAD") == 0 ? 1 : 2;
  String messageKey;
  // Built from the display name, not the key, so both Table Rock entries share tips 1 and 2;
  // Oneida has 1 to 3, Amistad just 1.
  messageKey.sprintf("%s %i", kLakes[lake].displayName, iRand(1, tips));
  text = lookupMessage(messageKey.c_str());
}

void setLoadingScreenHooks(const SLoadingScreenHooks& hooks) { gLoadingScreenHooks = hooks; }
const SLoadingScreenHooks& loadingScreenHooks() { return gLoadingScreenHooks; }

const CSeamRegistration kLoadingScreenSeam("the loading screen", [] {
  // The seam counts as filled only with all six hooks set; one null is enough to fail it.
  const SLoadingScreenHooks& h = gLoadingScreenHooks;
  return h.loadBackground != nullptr && h.setTexts != nullptr && h.loadScene != nullptr && h.draw != nullptr &&
         h.deactivate != nullptr && h.clear != nullptr;
});
