#include "core/game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "actors/actor_base.h"
#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "base/core/string_utils.h"
#include "base/io/async_load.h"
#include "base/io/stream.h"
#include "base/jobs/chunk_list.h"
#include "characters/character.h"
#include "actors/actor_host.h"
#include "collision_records/collision_result.h"
#include "core/frame_platform.h"
#include "core/game_seams.h"
#include "core/game_view.h"
#include "core/hud_hooks.h"
#include "core/loading_screen.h"
#include "core/save_container.h"
#include "core/script_api.h"
#include "core/script_containers.h"
#include "core/statistics.h"
#include "core/tournament_manager.h"
#include "core/wind_water.h"
#include "effects/effects_manager.h"
#include "gamebase/game_services.h"
#include "base/core/time_scale.h"
#include "gamebase/overlays.h"
#include "gamebase/streaming_cinemat.h"
#include "platform/key_state.h"
#include "platform/rumble.h"
#include "render/material_select.h"
#include "script/event_command.h"
#include "sound/sound_engine.h"
#include "sys/d3d9/gpu_profile.h"
#include "view/mirror_gizmo.h"
#include "view/post_process.h"
#include "view/quad_list.h"
#include "world/light_list.h"
#include "world/portal_set.h"
#include "tools/editor_tools.h"
#include "tools/heap_report.h"
#include "base/io/debug_stream.h"

CAngler* gCurrentAngler = nullptr;

namespace {
AnglerOfActor gAnglerOfActor = nullptr;

// The test harness's draw interval (see CGame::drawEveryNthFrame).
int32_t drawEveryFromEnvironment() {
  const char* text = getenv("VELLICOR_DRAW_EVERY");
  if (text == nullptr) return 1;
  char* end = nullptr;
  const long every = strtol(text, &end, 10);
  return end != text && *end == '\0' && every >= 1 && every <= 1000 ? static_cast<int32_t>(every) : 1;
}
}  // namespace

void setAnglerOfActor(AnglerOfActor lookup) { gAnglerOfActor = lookup; }
AnglerOfActor anglerOfActor() { return gAnglerOfActor; }

// A character's sweep struck an actor (the hit record names it): the struck
// actor hears of it as a contact, handed out with the physics step's after
// the processing pass. The record only tells (no impulse): the character
// moves on its own capsule, and pushing what it walks into is the struck
// actor's own response.
void reportCharacterImpact(const SCollisionResult& hit, const CVector& velocity, float inverseMass) {
  if (hit.actor == nullptr) return;
  SHitInfo record;
  record.actor = hit.actor;
  record.point = hit.point;
  // Out of the struck surface, towards the character: away from the struck
  // actor, as its hit records point.
  record.normal = hit.normal;
  record.otherVelocity = velocity;
  record.otherInvMass = inverseMass;
  record.kindFlag = 1;
  record.useFlag = 0;
  actorHost().queueContact(record);
}

const CSeamRegistration kAnglerOfActorSeam("the angler of an actor", [] { return gAnglerOfActor != nullptr; });
bool gLevelExitRequested = false;
bool gLevelRestartRequested = false;
int32_t gRestartCheckpoint = -1;
int32_t gRestartSaveSlot = -1;
bool gWindowInactive = false;
float gGameClock = 0.0f;
bool gAsyncFileReads = false;

uint32_t packColorRGBA(float r, float g, float b, float a) {
  const auto byte = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f)) & 0xFFu; };
  return (byte(r) << 24) | (byte(g) << 16) | (byte(b) << 8) | byte(a);
}

void unpackColorRGBA(uint32_t color, float& r, float& g, float& b, float& a) {
  const float k = 1.0f / 255.0f;
  r = static_cast<float>((color >> 24) & 0xFF) * k;
  g = static_cast<float>((color >> 16) & 0xFF) * k;
  b = static_cast<float>((color >> 8) & 0xFF) * k;
  a = static_cast<float>(color & 0xFF) * k;
}

CGame* getGame() { return dynamic_cast<CGame*>(g_game); }

namespace {
// The controller feedback (a force-feedback reel) follows the current
// player's control map.
const SControlMap* currentPlayerControls() {
  CGame* game = getGame();
  return game != nullptr ? &game->getPlayerControls() : nullptr;
}
}  // namespace

CGame::CGame() {
  // A level change asked for in an earlier game of the process (one ended
  // while its change was pending) is not this game's: its first level would
  // end after one frame.
  gLevelExitRequested = false;
  gLevelRestartRequested = false;
  lakeIndex = -1;
  buoyStruck = new CEventCommand("void global_buoyStruck(@CBuoy buoy)", 4);
  spotChallenge = new CEventCommand("void global_spotChallenge()", 0);
  spotCasting = new CEventCommand("void global_spotCasting()", 0);
  castingData = new CEventCommand("void global_castingData()", 0);
  levelKind = eLevelKind_Outdoor;
  firstLevel = false;
  fishingIndicatorsEnabled = true;
  countDownFinished = false;
  fishingEnabled = true;
  challengeType = 0;
  challengeGoal = 0;
  challengeStarted = false;
  castingDistance = 0;
  castingTimes = 0;
  perfectCast = false;
  castingChallengeOver = false;
  tournamentOver = false;
  castingAllowed = true;
  tutorialInputHold = false;
  processingTutorial = false;
  debugDisplay = 0;
  controlScheme = 1;
  defineControls();
  frameLimit = 30.0f;
  playerControls[0].controller = 0;
  playerControls[1].controller = 1;
  playerControls[2].controller = 0;
  playerControls[3].controller = 0;
  frameLimitEnabled = true;
  activeViewCount = 1;
  gRestartSaveSlot = -1;
  memset(checkpoints, 0, sizeof checkpoints);
  levelChangeFade = 0.0f;
  levelChangePending = false;
  gRestartCheckpoint = -1;
  screenFade = {};
  screenFade.starting = true;
  memset(messageSlots, 0, sizeof messageSlots);
  resetMessages();
  clearScriptLights();
  paused = false;
  setCurrentControlMapSource(currentPlayerControls);
}

CGame::~CGame() {
  setCurrentControlMapSource(nullptr);
  delete castingData;
  delete spotCasting;
  delete spotChallenge;
  delete buoyStruck;
  for (int32_t i = kGamePlayers - 1; i >= 0; --i) playerControls[i].entries.clear();
  freeCheckpointImage();
}

// ---------------------------------------------------------------- level kind

void CGame::setLevelKindFromName(const char* name) {
  levelKind = levelKindFromName(name);
  fishingEnabled = levelKind != eLevelKind_Race;
  // Each level's start count-down is its script's to run and finish.
  countDownFinished = false;
}

namespace {
LevelScriptLoadHook s_levelScriptLoadHook = nullptr;
}  // namespace

void setLevelScriptLoadHook(LevelScriptLoadHook hook) { s_levelScriptLoadHook = hook; }
LevelScriptLoadHook levelScriptLoadHook() { return s_levelScriptLoadHook; }

// The frame loop's window and drawing layer (defined with the frame loop's
// interface, which the game's start-up fills).
const CSeamRegistration kFramePlatformSeam("the frame platform", [] { return framePlatformInstalled(); });

const CSeamRegistration kLevelScriptLoadSeam("the level script's load hook",
                                             [] { return s_levelScriptLoadHook != nullptr; });

bool CGame::loadLevelScript(CStrList& errors, CStrList& warnings) {
  if (s_levelScriptLoadHook != nullptr) s_levelScriptLoadHook();
  const struct {
    CEventCommand* command;
    const char* declaration;
    int32_t frameSize;
  } kEvents[] = {{buoyStruck, "void global_buoyStruck(@CBuoy buoy)", 4},
                 {spotChallenge, "void global_spotChallenge()", 0},
                 {spotCasting, "void global_spotCasting()", 0},
                 {castingData, "void global_castingData()", 0}};
  for (const auto& event : kEvents) {
    if (event.command == nullptr) continue;
    event.command->setFrameSize(event.declaration, event.frameSize);
    event.command->setFunction(0);
  }
  if (gPostProcessFx != nullptr) gPostProcessFx->init();
  return CGameBase::loadLevelScript(errors, warnings);
}

bool CGame::setUpLevelMenus(CStrList& errors, CStrList& warnings) {
  String menuError;
  // The pause menu first: a failed one is never opened, and the dialog is
  // still set up so the level can report and ask.
  bool ok = gameSeams().inGameMenu->setup(menuError, warnings);
  if (!ok) errors.add(String::makeFormatted("pause menu: %s", menuError.c_str()).c_str());
  menuError = String();
  if (gameSeams().dialog->setup(menuError, warnings)) return ok;
  errors.add(menuError.c_str());
  return false;
}

void CGame::openInGameMenu(int32_t page) { gameSeams().inGameMenu->open(page == eInGameMenuTackleBox); }

bool CGame::openWorld(const char* path, String& error) {
  setLevelKindFromName(path);
  // A new field for every tournament, before the level's script sets it up.
  if (isTournamentLevel()) CTournamentManager::instance().resetForLevel();
  return CGameBase::openWorld(path, error);
}

// ---------------------------------------------------------------- level
// changes

void CGame::chainToLevel(const char* name, float fadeTime) {
  if (name == nullptr || strlen(name) >= sizeof g_nextLevelName) return;
  gRestartSaveSlot = -1;
  strcpy(g_nextLevelName, name);
  if (fadeTime > 0.0f) {
    levelChangeFade = fadeTime;
  } else {
    levelChangePending = true;
    gLevelExitRequested = true;
  }
}

void CGame::quitLevel() {
  gLevelExitRequested = true;
  g_nextLevelName[0] = '\0';
  gRestartSaveSlot = -1;
}

void CGame::restartLevel() {
  gLevelRestartRequested = true;
  gRestartSaveSlot = 7;
  gRestartCheckpoint = -1;
}

void CGame::loadCheckpoint(const char* name) {
  for (int32_t i = 0; i < kGameCheckpoints; ++i) {
    if (strcmpNoCase(checkpoints[i].name, name) == 0) {
      gRestartCheckpoint = i;
      gLevelRestartRequested = true;
      gRestartSaveSlot = -1;
      return;
    }
  }
}

// ---------------------------------------------------------------- heroes

bool CGame::refreshActiveSet(String& error) {
  if (g_heroCount == 0 || g_heroes[0] == nullptr) {
    error = "No heroes in level.";
    return false;
  }
  activeViewCount = g_heroCount < kGameViewCount ? g_heroCount : kGameViewCount;
  for (int32_t i = 0; i < activeViewCount; ++i) g_gameViews[i].reset(g_heroes[i]);
  resetMessages();
  screenFade.timeLeft = 0.0f;
  screenFade.targetColor = screenFade.currentColor = 0;
  screenFade.finished = true;
  if (gPostProcessFx != nullptr) gPostProcessFx->resetFade();
  // Before the base refresh, which runs the level's setupLevel: what the
  // level sets up on the HUD stays.
  hudHookReset();
  clearButtonEvents();
  if (!CGameBase::refreshActiveSet(error)) return false;
  if (loadingScreenHooks().deactivate != nullptr) loadingScreenHooks().deactivate();
  for (int32_t i = 0; i < g_heroCount; ++i) {
    if (g_heroes[i] != nullptr) g_heroes[i]->setPlayerIndex(i);
  }
  clearScreenFrames = 5;
  refreshControllers();
  // A level starts with the script lights off, whatever the last one left.
  switchScriptLightsOff();
  paused = false;
  return startLevelFromCheckpoint(error);
}

bool CGame::setHero(CActorBase* actor, int32_t index) {
  if (!CGameBase::setHero(actor, index)) return false;
  if (index != 0) return false;
  gCurrentAngler = actor != nullptr && gAnglerOfActor != nullptr ? gAnglerOfActor(actor) : nullptr;
  return true;
}

void CGame::reportMemory(COutStream* stream, bool detailed) {
  static const char kStars[] = "****************************************************\n";
  static_assert(sizeof kStars == 54, "the banner line holds 52 stars");
  COutStream::printf(stream, "%s", kStars);
  COutStream::printf(stream, "%s", "\n");
  COutStream::printf(stream, "%s", detailed ? " Memory usage detail\n" : " Memory usage summary\n");
  COutStream::printf(stream, "%s", "\n");
  COutStream::printf(stream, "%s", kStars);
  CGameBase::reportMemory(stream, detailed);
}

void CGame::drawLoadingFrame(int32_t) {
  if (loadingScreenHooks().draw != nullptr) {
    loadingScreenHooks().draw();
  } else {
    framePlatform().drawLoadingFrame();
  }
}

// ---------------------------------------------------------------- frame timing

void CGame::waitAndMeasureFrame(float framesPerSecondCap) {
  const float cap = frameLimitEnabled ? frameLimit : framesPerSecondCap;
  CGameBase::waitAndMeasureFrame(cap);
  const float unscaled = static_cast<float>(g_frameStepFixed) / 65536.0f;
  float factor = 1.0f;
  if (g_timeScaleManager != nullptr) {
    g_timeScaleManager->update(unscaled);
    factor = g_timeScaleManager->getFactorCached(kTimeChannelGlobal);
  }
  g_frameStepFixed = static_cast<int32_t>(static_cast<float>(g_frameStepFixed) * factor);
  g_frameStep = frameStep = static_cast<float>(g_frameStepFixed) / 65536.0f;
  clampedStep = unscaled;
  gGameClock += g_frameStep;
  advanceMaterialTime(g_frameStep);
}

// ---------------------------------------------------------------- actors

void CGame::processActors() {
  processActorsStep(frameStep);
  updateNavigation();
}

void CGame::processActorsStep(float step) {
  if (step <= 0.0f) return;
  const int32_t animated = getCharacterSlotCount();
  bool animatedThisFrame = false;
  const int32_t count = getProcessCount();
  for (int32_t i = 0; i < count; ++i) {
    CActorBase* actor = getProcessActor(i);
    if (actor == nullptr) continue;
    g_currentActor = actor;
    if ((actor->getFlags() & kActorFlagActive) != 0) {
      if (actor->getNetworkRole() != CEntity::kNetworkRoleOwner) {
        actor->processMembers(step);
      } else {
        actor->think(step);
      }
      if ((actor->getFlags() & kActorFlagActive) != 0) actor->process(step);
    }
    if (i + 1 == animated) {
      animateCharacters(step);
      animatedThisFrame = true;
    }
    g_currentActor = nullptr;
  }
  // Fewer actors than animated characters: the pass still runs once, so
  // every character animates and the frame's actor job always ends.
  if (animated > 0 && !animatedThisFrame) animateCharacters(step);
}

void CGame::animateCharacters(float step) {
  for (int32_t i = 0; i < getCharacterSlotCount(); ++i) {
    CActorBase* actor = getCharacterSlot(i).actor;
    if (actor == nullptr || !actor->isCreated()) continue;
    if (CCharacter* character = asCharacter(actor)) character->animate(step);
    framePlatform().trace("animate");
  }
}

// ---------------------------------------------------------------- update

void CGame::update() {
  updateFrameStart();
  simulate();
  updateEnvironment();
  updateClocksAndViews();
  // The AI anglers fish only while the camera follows play: not under a
  // scripted or menu camera of the main view (modes 14 and up), nor while
  // the game waits for the player to go on.
  if (isTournamentLevel() && g_gameViews[0].mode < eCameraPath && !isWaiting()) {
    framePlatform().trace("tournament");
    CTournamentManager::instance().update();
  }
  updateEffects();
}

void CGame::simulate() {
  if (scriptErrorKept) {
    scriptErrorKept = false;
    fatalError("%s", scriptErrorText.c_str());
    return;
  }
  g_windSim.update(g_frameStep);
  // The frame's dynamic lights are those added during this step: a bulb
  // adds its light again every step, and a light nobody adds any more goes.
  if (gLightList != nullptr) gLightList->clear();
  if (gPostProcessFx != nullptr) gPostProcessFx->update(g_frameStep);
  // Before the scripts run, so a shape queued for one update is drawn once.
  CEditorTools::ageQueuedShapes();
  // No network session to poll: the game opens none (its start-up steps).
  // The last frame's physics ends before anything reads or changes a body;
  // the next frame's jobs are queued once every actor has had its turn.
  IGameServices& services = gameServices();
  services.runStep(EEngineStep::PhysicsFrameUpdate);
  // Replication reads what the physics wrote into the actors.
  replicateActors();
  // Streamed sounds and prioritised textures arrive a piece per service.
  g_asyncLoadManager.update();
  processHeroInput();
  if (pauseFlags[0]) {
    simulatePaused();
    services.runStep(EEngineStep::PhysicsBeginFrameJobs);
    return;
  }
  framePlatform().trace("scripts");
  updateScripts();
  // Debris ages and gives its expired pieces back to the shared pool.
  CChunkList::processAll(g_frameStep);
  updateSetActors();
  processActors();
  // The physics reported its contacts while the last frame's jobs ran: each
  // actor hears of its own (impact damage, breaking, contact impulses)
  // before anything that asked to go is deleted.
  processQueuedContacts();
  framePlatform().trace("contacts");
  if (deleteRequestPending) {
    // The actors that asked to go during the frame are deleted from the
    // processing list; without this a despawned fish stays in the game's
    // list for the rest of the level, and its spawner makes another.
    static CActorBase* processed[kGameMaxSetActors];
    const int32_t count = getProcessCount();
    for (int32_t i = 0; i < count; ++i) {
      processed[i] = getProcessActor(i);
      // A landed fish despawned in the angler's hand goes with the rest:
      // no hand may keep holding it.
      if (processed[i] != nullptr && (processed[i]->getFlags() & kActorFlagDeleteRequested) != 0)
        dropFromCarriers(actorList, processed[i]);
    }
    deleteRequestedActors(processed, count);
  }
  // The playing cinemats move on by the frame and put their actors and the
  // camera where this frame of the recording has them.
  advanceStreamingCinemats(g_frameStep);
  updateStreamingCinemats();
  // The set's atmosphere, water, time of day and sky advance with the world,
  // before the physics jobs start: the boats' force callbacks read the water
  // heights on the job workers, so the water must not move while they run.
  gPortalSet->update(g_frameStep);
  services.runStep(EEngineStep::PhysicsBeginFrameJobs);
}

void CGame::updateEnvironment() {
  buildActiveSetActorList();
  updateScriptLights(g_frameStep);
}

void CGame::updateClocksAndViews() {
  accumulatedClocks[0] += clampedStep;
  accumulatedClocks[1] += clampedStep;
  for (int32_t i = 0; i < activeViewCount; ++i) framePlatform().updateView(i, g_frameStep);
  processDebugKeys(g_frameStep);
}

void CGame::updateEffects() {
  // The effects age with the world: without this step no splash or wake
  // ever reaches its end, and the pool fills with them.
  CGameView& view = g_gameViews[0];
  Pyrolume::setViewPoint(&view.position, &view.angles);
  Pyrolume::processEffects(g_frameStep, 0);
}

void CGame::updateHud() {
  updateFade(g_frameStep);
  hudHookUpdate(g_frameStep);
}

void CGame::updateSoundListener() {
  // Every 3D sound is mixed for the main view's camera: where it stands,
  // which way it looks, still (the camera's own motion makes no Doppler).
  const CGameView& view = g_gameViews[0];
  const CVector still(0.0f, 0.0f, 0.0f);
  setSoundListener(&view.position, &still, &view.angles, 0);
  g_soundEngine.update(g_frameStep);
}

void CGame::renderFrame() {
  IFramePlatform& platform = framePlatform();
  int32_t width = 0;
  int32_t height = 0;
  platform.screenSize(width, height);
  const CGpuProfilePass profiled("views");
  gPortalSet->clearForWater();
  platform.beginScene();
  for (int32_t i = 0; i < activeViewCount; ++i) {
    if (activeViewCount == 1) {
      platform.renderView(i, 0, 0, width, height);
    } else {
      platform.renderView(i, 0, i * height / 2, width, height / 2);
    }
  }
  platform.setViewport(0, 0, width, height);
  {
    // Over the views, under the HUD: a cinematic's letterbox bars and the
    // brightness setting.
    const CGpuProfilePass overlays("letterbox and brightness");
    drawLetterbox();
    drawBrightnessOverlay();
  }
  {
    // The scripts' enableHUD(0) hides the HUD without touching its state.
    const CGpuProfilePass hud("HUD");
    if (hudOff == 0) hudHookDraw();
  }
  {
    const CGpuProfilePass overlay("overlay and meters");
    drawOverlay();
    drawFrameStatistics();
  }
  {
    // The fonts hold the frame's text until a flush: drawn now, it lies under
    // the clear below and the fade, as the rest of the picture does, rather
    // than over them when the scene ends.
    const CGpuProfilePass text("text");
    platform.flushText();
  }
  const CGpuProfilePass last("fade and screen overlays");
  // The first frames of a level show black, not the views settling.
  if (clearScreenFrames > 0) {
    platform.clearScreen();
    --clearScreenFrames;
  }
  drawFade();
  // Over everything: the idle dimming, and the brightness setting once more
  // so the HUD and the fade follow it too.
  drawScreenOverlays();
  platform.endScene();
}

// ---------------------------------------------------------------- pause

void CGame::pauseGame(int32_t first, int32_t second) {
  g_soundEngine.pauseCategory(true, 0);
  g_soundEngine.pauseCategory(true, 3);
  g_soundEngine.pauseCategory(true, 1);
  if (isTournamentLevel()) CTournamentManager::instance().pause();
  CGameBase::pauseGame(first, second);
}

void CGame::resumeGame() {
  CGameBase::resumeGame();
  hudHookSetEnabled(true);
  if (isTournamentLevel()) CTournamentManager::instance().resume();
  g_soundEngine.pauseCategory(false, 0);
  g_soundEngine.pauseCategory(false, 3);
  g_soundEngine.pauseCategory(false, 1);
  g_soundEngine.pauseAll(false, true);
  // The main view's ambient sounds stay off in the front end's indoor scenes.
  g_gameViews[0].ambient.ambientEnabled = !isFrontEndLevel() || strcasestr(levelName, "outdoor") != nullptr;
}

void CGame::requestPause() {
  if (pauseFlags[0]) return;
  pauseFlags[0] = true;
  pauseGame(0, 0);
}

void CGame::setTimeDivisor(float divisor) {
  if (g_timeScaleManager != nullptr && divisor != 0.0f) g_timeScaleManager->setMasterTimeFactor(1.0f / divisor);
}

bool CGame::wantsMouseCaptured() { return !isFrontEndLevel() && !isMenuOrDialogOpen(); }

bool CGame::isMenuOrDialogOpen() { return gameSeams().inGameMenu->isOpen() || gameSeams().dialog->isOpen(); }

void CGame::leaveLevel() {
  gameSeams().inGameMenu->release();
  gameSeams().dialog->release();
  for (CGameView& view : g_gameViews) view.reset(nullptr);
  CMirrorGizmo::clearMirrorList();
  CQuadList::flushIfNotEmpty();
  g_soundEngine.stopAll();
  switchScriptLightsOff();
  if (g_timeScaleManager != nullptr) g_timeScaleManager->setMasterTimeFactor(1.0f);
  CGameBase::leaveLevel();
  hudHookReset();
}

bool CGame::cacheLevelResources() {
  const bool engineResources = CGameBase::cacheLevelResources();
  CStrList missing;
  String error;
  const bool quads = getQuadListManager().cacheMaterials(&missing, &error);
  if (!hudHookLoadResources(&error, 0)) {
    fprintf(stderr, "Can't load HUD resources.  %s\n", error.c_str());
    return false;
  }
  return engineResources && quads;
}

void CGame::afterUnloadLevel() {
  CGameBase::afterUnloadLevel();
  hudHookRelease();
}

// ---------------------------------------------------------------- the frame
// loop

void CGame::run() {
  IFramePlatform& platform = framePlatform();
  char heap[kHeapReportCapacity];
  CEditorTools::reportHeap(heap, sizeof heap);
  COutStream::printf(&g_debugStream, "%s\n", heap);
  resetDebugSwitches();
  pauseFlags[0] = false;
  if (g_timeScaleManager != nullptr) g_timeScaleManager->setMasterTimeFactor(1.0f);
  String error;
  if (!refreshActiveSet(error)) fatalError("Can't start game loop.  %s", error.c_str());
  resetFrameTiming();
  resumeGame();
  updateFade(g_frameStep);
  screenFade.timeLeft = 2.0f;
  drawEveryNthFrame = drawEveryFromEnvironment();
  gAsyncFileReads = !isAutomationActive();
  // One input step a frame, between frames: every reader of a frame, the
  // update before the present and the HUD and the menus after it, sees the
  // keys and presses made since the last frame began. What was pressed while
  // the level loaded was pressed on the loading screen: the first frame
  // starts without it.
  platform.pumpMessages();
  clearInputBuffers();
  if (!platform.quitRequested()) {
    for (;;) {
      bool usable = platform.deviceUsable();
      if (!usable) {
        g_soundEngine.pauseAll(true, true);
        setMouseCaptured(false);
        pauseGame(0, 0);
        gWindowInactive = true;
        platform.pumpMessages();
      } else {
        if (gWindowInactive) {
          g_soundEngine.pauseAll(false, true);
          resumeGame();
          gWindowInactive = false;
        }
        bool notPaused = !paused;
        // The press that wakes a dimmed screen only wakes it.
        if (!idleFlag()) processMenuInput();
        setMouseCaptured(wantsMouseCaptured());
        processSaveRequest(&notPaused);
        saveChangedOptions();
        if (notPaused) {
          const CGpuProfilePass profiled("game update");
          update();
        }
        // Serviced again, paused or not: a streamed sound keeps playing
        // under the pause menu.
        g_asyncLoadManager.update();
        updateSoundListener();
        // A paused game holds its message timers and drops what a feedback
        // controller was about to send.
        if (paused) {
          clearPlayerFeedbackFlags();
        } else {
          updateMessages();
        }
        // A skipped frame keeps the last picture; its present still ends the
        // frame for the platform (input, the frame's dynamic buffers).
        const bool drawn = drawEveryNthFrame <= 1 || getFrameNumber() % drawEveryNthFrame == 0;
        if (drawn) renderFrame();
        platform.present();
        if (drawn) notePictureShown();
        // The rooms drawn this frame count down toward hidden, and the active
        // room and light lists follow the set's rooms.
        gPortalSet->updateRoomPass();
        {
          const CGpuProfilePass profiled("HUD update");
          updateHud();
        }
        // A video or the credits the scripts queued this frame play now,
        // before the level can end: a level that rolls the credits and quits
        // still shows them.
        playQueuedVideos();
        if (!promptKeepFishing()) break;
        if (gLevelRestartRequested) {
          gLevelRestartRequested = false;
          break;
        }
        if (levelChangeFade > 0.0f) {
          levelChangeFade -= g_frameStep;
          if (levelChangeFade <= 0.0f) {
            levelChangeFade = 0.0f;
            gLevelExitRequested = true;
            levelChangePending = true;
          }
        }
        if (gLevelExitRequested) {
          gLevelExitRequested = false;
          break;
        }
        if (isAutomationActive()) {
          const int32_t state = processAutorun();
          if (state == 2 || state == 3 || state == 8) break;
        }
        waitAndMeasureFrame(1024.0f);
        platform.pumpMessages();
      }
      if (platform.quitRequested()) break;
    }
  }
  platform.flushDrawing();
  // An open dialog is answered -1 while the windows its focus return and its
  // callback may reach still exist; leaveLevel then releases both menus.
  gameSeams().inGameMenu->close();
  gameSeams().dialog->close(-1);
  pauseGame(0, 1);
  leaveLevel();
}
