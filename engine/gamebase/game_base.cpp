/*
 * Holds the running game's state and ties the engine's parts to it. Construction publishes the
 * object in g_game and installs it as host or hook for actors, scripts, input, sound and property
 * text; destruction takes these out again. Start-up, registration, unloading and shutdown are
 * sequences of named steps handed to gameServices(), where the order matters. Each frame,
 * waitAndMeasureFrame sets the one step that input, scripts and navigation then use, so it has to
 * run before them. Videos are queued by name and played later in one batch.
 */
#include "gamebase/game_base.h"

#include <cstring>

#include "actors/actor_base.h"
#include "ai/nav_mesh.h"
#include "ai/obstacle_avoidance.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/async_load.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "gamebase/cinemat.h"
#include "gamebase/game_services.h"
#include "gamebase/level_script.h"
#include "base/core/time_scale.h"
#include "gamebase/time_scale_script.h"
#include "entity/property_members.h"
#include "gamebase/video_playback.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/sound_device.h"
#include "platform/timer.h"
#include "render/material_select.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "sound/dialog_database.h"
#include "sound/sound_engine.h"

CGameBase* g_game = nullptr;
float g_frameStep = 1.0f / 30.0f;
// The step in units of 1/65536 s: 65536 / 30 = 2184.5, truncated.
int32_t g_frameStepFixed = 2184;
int32_t g_previousFrameStepFixed = 4096;
float g_totalTime = 0.0f;
char g_nextLevelName[256];
char g_sectionNames[kGameMaxSections][kGameNameSize];
CActorBase* g_heroes[kGameMaxHeroes];
int32_t g_heroCount = 0;
CActorBase* g_currentActor = nullptr;
bool g_skipFirstMip = false;
SQueuedContacts g_queuedContacts;
/// While true, synchronous sample loads are refused (the sound library
/// reads it through g_soundDiskGuard).
bool g_noDiskAccess = false;

namespace {

// Null selects the platform timer; a test may set its own clock.
GameClock s_clock = nullptr;

int64_t readGameClock() { return s_clock != nullptr ? s_clock() : readTimer(); }

struct SFirstOccurrencePair {
  uint32_t a;
  uint32_t b;
};
SFirstOccurrencePair s_firstOccurrencePairs[kGameFirstOccurrencePairs];
int32_t s_firstOccurrenceNext = 0;

SInputFrameStep gameInputFrameStep() { return {g_frameStep, g_frameStepFixed}; }

// The hook is a plain function without an object, so it reaches the game through g_game and does
// nothing while there is none.
void defineControlsThroughGame() {
  if (g_game != nullptr) g_game->defineControls();
}

// This is 18 * 65536, so ticks divided by 18 give the step in 1/65536 s.
constexpr float kTicksPerSecond = 1179648.0f;

// Actor references in property text name actors of the level.
CEntity* findLevelActorByName(const char* name) { return g_game != nullptr ? g_game->findActorByName(name) : nullptr; }
// The cast is unchecked: the entity handed in must be a CActorBase and not null.
const char* levelActorName(const CEntity* actor) { return static_cast<const CActorBase*>(actor)->getName(); }

}  // namespace

void setGameClock(GameClock clock) { s_clock = clock; }

bool gameClockIsWallClock() { return s_clock == nullptr; }

// The pairs form a ring searched from end to end. A new pair overwrites the oldest, so a pair
// pushed out by enough newer ones counts as a first occurrence again. Finding a pair does not
// renew its place.
bool isFirstOccurrence(uint32_t a, uint32_t b) {
  for (const SFirstOccurrencePair& pair : s_firstOccurrencePairs)
    if (pair.a == a && pair.b == b) return false;
  s_firstOccurrencePairs[s_firstOccurrenceNext] = {a, b};
  s_firstOccurrenceNext = (s_firstOccurrenceNext + 1) % kGameFirstOccurrencePairs;
  return true;
}

void resetFirstOccurrenceTable() {
  // Cleared entries read as the pair (0, 0), so that pair counts as already seen right after a
  // reset.
  memset(s_firstOccurrencePairs, 0, sizeof s_firstOccurrencePairs);
  s_firstOccurrenceNext = 0;
}

// ---------------------------------------------------------------- lifecycle

CGameBase::CGameBase() {
  levelName[0] = '\0';
  levelDescription[0] = '\0';
  setName[0] = '\0';
  setHeaderFlag = false;
  sectionCount = 0;
  screenViewIndex = -1;
  pauseFlags[0] = pauseFlags[1] = pauseFlags[2] = false;
  pauseTime = 0.0f;
  pauseCounter = 5;
  lastFrameTicks = 0;
  frameStep = measuredStep = clampedStep = 1.0f / 30.0f;
  maxStep = 1.0f / 15.0f;
  automationLine = -1;
  automationState = 0;
  automationArgument = -2147483648.0f;
  memset(debugSwitches, 0, sizeof debugSwitches);
  reservedWords[0] = reservedWords[1] = 0;
  deleteRequestPending = false;
  cinematCount = 0;
  activeCinematCount = 0;
  memset(cinemats, 0, sizeof cinemats);
  memset(activeCinemats, 0, sizeof activeCinemats);
  videoCount = 0;
  memset(videoQueue, 0, sizeof videoQueue);
  killHeight = -999.9f;
  characterGravity = 32.0f;
  accumulatedClocks[0] = accumulatedClocks[1] = 0.0f;
  reservedWord = 0;
  levelRunning = false;
  cinematicMode = 0;
  subtitleMode = 0;
  letterboxAmount = 0.0f;
  viewSetting = 3;
  heroDamageAllowed = true;
  enemyAttackAllowed = true;
  heroControlsDisabled = false;
  actorList = nullptr;
  setListsDirty = false;
  removedActors = nullptr;
  nameIndexCount = -1;
  scriptErrorKept = false;
  keepLoadedSet = false;
  refreshWord = -1;
  screenDimmed = false;
  physicsDebugView = false;
  for (SCharacterSlot& slot : m_characterSlots) slot = {nullptr, kGameNoSlotDistance};

  // The globals set from here on outlive a game object, so each new game has to bring them back to
  // their starting values.
  g_game = this;
  g_frameStep = 1.0f / 30.0f;
  g_frameStepFixed = 2184;
  g_previousFrameStepFixed = 4096;
  g_nextLevelName[0] = '\0';
  memset(g_sectionNames, 0, sizeof g_sectionNames);
  g_heroes[0] = g_heroes[1] = nullptr;
  g_heroCount = 0;
  g_queuedContacts.count = 0;
  g_queuedContacts.processing = false;
  resetDebugSwitches();

  // The one frame step drives input, rumble and the script machine.
  setActorHost(this);
  setMirtoHost(this);
  setInputFrameStepSource(gameInputFrameStep);
  setDefineControlsHook(defineControlsThroughGame);
  g_soundDiskGuard = &g_noDiskAccess;
  MirtoVirtualMachine::setFrameStep(g_frameStep);
  SEntityActorNaming naming;
  naming.findActorByName = findLevelActorByName;
  naming.getActorName = levelActorName;
  setEntityActorNaming(naming);
}

CGameBase::~CGameBase() {
  for (int32_t i = 0; i < actorGroups.count(); ++i) delete actorGroups[i];
  actorGroups.reset();
  // The cinemats array owns the objects; activeCinemats only points at some of them, so nothing is
  // deleted through it.
  for (int32_t i = cinematCount - 1; i >= 0; --i) delete cinemats[i];
  cinematCount = 0;
  scriptErrorText.clear();
  // Cleared only while it still points at this flag, so a guard installed by someone else stays.
  // The script host below is treated the same way.
  if (g_soundDiskGuard == &g_noDiskAccess) g_soundDiskGuard = nullptr;
  setDefineControlsHook(nullptr);
  setInputFrameStepSource(nullptr);
  if (getMirtoHost() == this) setMirtoHost(nullptr);
  setActorHost(nullptr);
  setEntityActorNaming(SEntityActorNaming());
  g_game = nullptr;
}

void CGameBase::registerMirtoNatives() {
  registerGameBaseNatives();
  registerTimeScriptFunctions();
  registerGlobalScriptFunctions();
}

// ---------------------------------------------------------------- engine start-up and shutdown

void CGameBase::initEngine() {
  IGameServices& services = gameServices();
  services.runStep(EEngineStep::InstallSubstituteTextureMaker);
  services.runStep(EEngineStep::ResetAsyncIoState);
  services.runStep(EEngineStep::InitStringHeap);
  services.runStep(EEngineStep::InitTimer);
  services.runStep(EEngineStep::InitFileHandleCache);
  services.runStep(EEngineStep::InitAsyncIO);
  services.runStep(EEngineStep::Mini3DInit);
  services.runStep(EEngineStep::InitInput);
}

// Input, Mini3D, asynchronous I/O, file handles and the timer go down in the reverse of the order
// in which initEngine brought them up. Keep the two lists in step.
void CGameBase::shutdownEngine() {
  IGameServices& services = gameServices();
  services.runStep(EEngineStep::ShutdownInput);
  services.runStep(EEngineStep::Mini3DShutdown);
  services.runStep(EEngineStep::ShutdownAsyncIO);
  services.runStep(EEngineStep::CloseFileHandleCache);
  services.runStep(EEngineStep::ShutdownTimer);
  services.runStep(EEngineStep::ClearAsyncIoWord);
  services.runStep(EEngineStep::FreePackageHandlers);
}

void CGameBase::registerMirtoTypes() {
  IGameServices& services = gameServices();
  // The script machine comes first because the class and global declarations below go into it.
  services.runStep(EEngineStep::InitVM);
  services.runStep(EEngineStep::SkeletonAndModelSwitches);
  services.runStep(EEngineStep::InitChunkPool);
  services.runStep(EEngineStep::VariableTablesStart);
  services.runStep(EEngineStep::PhysicsInit);
  resetNavigation();
  MirtoVirtualMachine::declareForwardClass("CActorGroup");
  registerAssetHandlers();
  registerMaterialVariableType();
  services.runStep(EEngineStep::SweepAndPruneBuffer);
  services.runStep(EEngineStep::JobQueueInit);
  // Hands over the address of this object's field with its size of 4 bytes, so the script global
  // is tied to this game object.
  MirtoVirtualMachine::declareGlobal("int subtitleMode", &subtitleMode, 4, nullptr, nullptr);
  CNavMesh::registerScript();
  services.runStep(EEngineStep::InstallDeviceCallbacks);
  services.runStep(EEngineStep::AllocPacketMemory);
}

void CGameBase::releaseEngine() {
  IGameServices& services = gameServices();
  // Content goes first, while the job queue, physics and chunk pool that it may still use are
  // running; the steps below then shut those down.
  unloadAll();
  services.runStep(EEngineStep::FreePacketHeap);
  services.runStep(EEngineStep::JobQueueShutdown);
  services.runStep(EEngineStep::PhysicsShutdown);
  services.runStep(EEngineStep::VariableTablesEnd);
  services.runStep(EEngineStep::ReleaseChunkPool);
  services.runStep(EEngineStep::ModelAndSkeletonShutdown);
  services.runStep(EEngineStep::UnloadAllPrograms);
  services.runStep(EEngineStep::ReportLeftoverMaterials);
  services.runStep(EEngineStep::AsyncLoadManagerEnd);
}

// Works from users to what they use: the level, then the game objects, then the shared caches, and
// the script programs last.
void CGameBase::unloadAll() {
  IGameServices& services = gameServices();
  unloadLevel();
  services.runStep(EEngineStep::UnloadPortalSet);
  services.runStep(EEngineStep::NavMeshUnload);
  services.runStep(EEngineStep::ReleaseGameObjects);
  flushCaches();
  MirtoVirtualMachine::unloadPrograms();
}

// The physics definition, streaming cinemat and sound cache steps have already run during
// unloadLevel when unloadAll gets here, so they must cope with having nothing left to do.
void CGameBase::flushCaches() {
  IGameServices& services = gameServices();
  services.runStep(EEngineStep::DeletePhysicsDefinitions);
  services.runStep(EEngineStep::ResetDrawingTextures);
  services.runStep(EEngineStep::UncacheEffects);
  services.runStep(EEngineStep::PurgeModels);
  services.runStep(EEngineStep::EmptyStreamingCinematCache);
  services.runStep(EEngineStep::PurgeMaterials);
  services.runStep(EEngineStep::FlushSoundCaches);
  services.runStep(EEngineStep::ClearScriptDebugShapes);
  services.runStep(EEngineStep::FreeDeviceTextures);
}

bool CGameBase::cacheLevelResources() {
  IGameServices& services = gameServices();
  // The results are stored before they are combined, so a failure in the stock textures does not
  // keep the set and the lights from being cached. Only the views are skipped, when the lights
  // fail.
  const bool stock = services.cacheStockTextures();
  const bool set = services.cacheSetResources();
  const bool lightsAndViews = services.cacheLightResources() && services.cacheViewResources();
  return stock && set && lightsAndViews;
}

void CGameBase::afterUnloadLevel() {}

bool CGameBase::getSetHeaderFlag() { return setHeaderFlag; }

void CGameBase::addScreenView() {
  // The drawing layer owns the screen size; kind 2 is a screen-sized surface.
  screenViewIndex = gameServices().addRenderSurface(0, 0, 2);
  gameServices().resetTextureStages();
}

void CGameBase::beforeUnloadLevel() {}

bool CGameBase::loadMission(const char* name, String& error) {
  // This ends the process with exit code 1; the return below only satisfies the signature, and
  // error is never filled.
  fatalError("CGameBase::loadMission - missions not yet supported (%s:%d)", __FILE__, __LINE__);
  return false;
}

void CGameBase::drawLoadingFrame(int32_t argument) {}
void CGameBase::readOptions() {}
bool CGameBase::writeOptions() { return true; }

// Puts the pause state back to the constructor's values and switches off the D-pad key mapping
// that leaveLevel switches on.
void CGameBase::resumeGame() {
  resetInputIdleTime();
  setDPadKeyMapping(false);
  pauseFlags[0] = pauseFlags[1] = pauseFlags[2] = false;
  pauseTime = 0.0f;
  pauseCounter = 5;
}

void CGameBase::pauseGame(int32_t first, int32_t second) {}

// Raises the exception on thread 0, whichever thread is current, and selects the previous thread
// again afterwards so that the caller can go on with it.
int32_t CGameBase::handleScriptException(String& error) {
  // A free thread 0 has nothing to unwind: the raise then finds no thread.
  const int32_t previous = MirtoVirtualMachine::getCurrentThread();
  MirtoVirtualMachine::selectThread(MirtoVirtualMachine::getThread(0).handle != 0 ? 0 : -1);
  const int32_t result = MirtoVirtualMachine::raiseException(error);
  MirtoVirtualMachine::selectThread(previous);
  return result;
}

void CGameBase::leaveLevel() {
  IGameServices& services = gameServices();
  // Waiting comes first, so that no physics job is still at work while the level's state is
  // cleared below.
  services.runStep(EEngineStep::WaitForPhysicsJobs);
  levelRunning = false;
  g_syncOpenGuard = 0;
  setDistinguishExtendedKeys(false);
  setDPadKeyMapping(true);
  clearKeys();
  services.runStep(EEngineStep::StopStreamingCinemats);
  for (SCharacterSlot& slot : m_characterSlots) slot = {nullptr, kGameNoSlotDistance};
  m_characterSlotCount = 0;
  // Ends what is playing and empties the active list only; the cinemats themselves stay in the
  // cinemats array.
  for (int32_t i = 0; i < activeCinematCount; ++i) {
    if (activeCinemats[i] != nullptr) activeCinemats[i]->end();
    activeCinemats[i] = nullptr;
  }
  activeCinematCount = 0;
}

void CGameBase::resetNavigationForLevel() {
  gameServices().runStep(EEngineStep::ObstacleAvoidanceReset);
  gameServices().runStep(EEngineStep::NavMeshReset);
}

// Ages by the clamped step, so one long frame adds at most 1/16 s to the cache's age.
void CGameBase::updateNavigation() { obstacleAvoidance().ageCache(frameStep); }

void CGameBase::resetNavigation() { resetNavigationForLevel(); }

void CGameBase::resetDebugSwitches() { memset(debugSwitches, 0, sizeof debugSwitches); }

void CGameBase::defineControls() {}
void CGameBase::onRoomPartsChanged(int32_t room, bool meshChanged, bool partChanged) {}
void CGameBase::addDevMenuNodes(CDevMenuNode* node) {}
int32_t CGameBase::getPlayerDevice() { return 0; }
void CGameBase::setPlayerDevice(int32_t device) {}

void CGameBase::keepScriptError(const char* text) {
  // The first error wins: "first" followed by "second" leaves "first". The flag decides and not
  // the text, so even an empty first message holds the place.
  if (scriptErrorKept) return;
  scriptErrorKept = true;
  scriptErrorText = text;
}

// ---------------------------------------------------------------- frames

int32_t CGameBase::resetFrameTiming() {
  // The next frame is measured from this moment, so time spent before the call, such as a long
  // load, does not count as part of it.
  lastFrameTicks = static_cast<uint32_t>(readGameClock());
  g_frameStep = measuredStep = clampedStep = frameStep = 1.0f / 30.0f;
  g_frameStepFixed = 2184;
  g_previousFrameStepFixed = 4096;
  maxStep = 1.0f / 15.0f;
  MirtoVirtualMachine::setFrameStep(g_frameStep);
  return 4096;
}

// Waits until the frame has lasted as long as the cap demands, then derives every form of the step
// from the ticks that passed. The cap must be above zero, as it is a divisor.
void CGameBase::waitAndMeasureFrame(float framesPerSecondCap) {
  g_previousFrameStepFixed = g_frameStepFixed;
  // A cap of 30 gives 1179648 / 30 = 39321.6, truncated to 39321 ticks.
  const int32_t ticksPerFrame = static_cast<int32_t>(kTicksPerSecond / framesPerSecondCap);
  uint32_t now;
  int32_t elapsed;
  // A busy wait: sleeping would overshoot the frame's end by a scheduler tick.
  do {
    now = static_cast<uint32_t>(readGameClock());
    // The unsigned difference stays right when the 32-bit tick count wraps. Read as signed, it is
    // negative when the clock went back, and also after a gap of 2^31 ticks, about 30 minutes.
    elapsed = static_cast<int32_t>(now - lastFrameTicks);
    // With the clock behind the last frame's end, the frame starts again from the current reading;
    // otherwise the wait would last until the clock had caught up.
    if (elapsed < 0) {
      lastFrameTicks = now;
      elapsed = 0;
    }
  } while (elapsed < ticksPerFrame);
  lastFrameTicks = now;
  // Taken from the platform timer even when a test clock runs the game, because notePictureShown
  // measures against it.
  frameStartTimer = readTimer();
  // Keeps the true length of the frame, before the clamp below.
  measuredStep = static_cast<float>(elapsed) / kTicksPerSecond;
  // For 39321 ticks this gives 2184.
  g_frameStepFixed = elapsed / 18;
  // 4096 is 1/16 s. A frame of 0.2 s has 235929 ticks, which gives 13107 and is cut to 4096: the
  // game then runs slower instead of taking one large step.
  if (g_frameStepFixed > 4096) g_frameStepFixed = 4096;
  // Computed back from the truncated integer so that both forms agree: 2184 gives 0.033325 and not
  // exactly 1/30.
  clampedStep = static_cast<float>(g_frameStepFixed) / 65536.0f;
  g_frameStep = frameStep = clampedStep;
  // Adds up clamped steps, so total time falls behind the wall clock whenever a frame is cut.
  g_totalTime += clampedStep;
  ++m_frameNumber;
  // The script machine is told its step by call, so every place that changes g_frameStep has to
  // pass it on as well.
  MirtoVirtualMachine::setFrameStep(g_frameStep);
}

void CGameBase::notePictureShown() {
  // The wall clock, whatever clock times the game: a test's stepped clock
  // has no say in how long a picture takes to draw.
  pictureLatency = static_cast<float>(readTimer() - frameStartTimer) / static_cast<float>(kTimerTicksPerSecond);
}

void CGameBase::updateScripts() {
  MirtoVirtualMachine::setTimeSlice(frameStep);
  FastString error;
  // A negative result means a script failed. Only the thread that was current is killed, so the
  // others can go on next frame; a negative index means there is none to kill.
  if (MirtoVirtualMachine::runScheduler(error) < 0) {
    const int32_t current = MirtoVirtualMachine::getCurrentThread();
    if (current >= 0) MirtoVirtualMachine::killThread(current);
  }
}

// Only the presence of the marker files counts; their contents are not read here. The mip flag is
// switched on but never off here, while staging mode is set either way.
void CGameBase::checkMarkerFiles() {
  SFileInfo info;
  memset(&info, 0, sizeof info);
  formatInto(info.name, sizeof info.name, "%s", "skipmip.yes");
  if (getDiskFileInfo(&info)) g_skipFirstMip = true;
  // Cleared again so that nothing the first lookup left in the structure reaches the second.
  memset(&info, 0, sizeof info);
  formatInto(info.name, sizeof info.name, "%s", "staging.yes");
  const bool staging = getDiskFileInfo(&info);
  setStagingMode(staging);
  addGetFileInfoHook(getDiskFileInfo);
  // The pod archives are set up only outside staging mode.
  if (!staging) CPod::init();
}

// ---------------------------------------------------------------- videos

void CGameBase::queueVideo(const char* name) {
  // Tested before the slot is written; the fatal error ends the process, so a full queue is never
  // overrun.
  if (videoCount >= kGameMaxVideos) fatalError("CGame::queueVideo - too many");
  char drive[8], folder[kMaxPath], base[kMaxPath], extension[kMaxPath];
  // Only the base name is kept: "cutscenes\Intro.bik" is queued as "video\Intro". A name too long
  // for the slot is cut.
  splitPath(name, drive, folder, base, extension);
  formatIntoTruncated(videoQueue[videoCount], kGameNameSize, "video\\%s", base);
  ++videoCount;
}

void CGameBase::playQueuedVideos() {
  for (int32_t i = 0; i < videoCount; ++i) {
    g_soundEngine.stopMusic();
    g_soundEngine.stopAmbience();
    g_soundEngine.pauseAll(true, false);
    // A zero-length update lets the sound engine act on the stops and the pause before the video
    // takes over, without advancing its time.
    g_soundEngine.update(0.0f);
    playCutsceneVideo(videoQueue[i]);
    // Lets the asynchronous loads catch up after the video, before the sound is brought back.
    g_asyncLoadManager.update();
    g_soundEngine.update(0.0f);
    g_soundEngine.resumeMusic();
    g_soundEngine.resumeAmbience();
    g_soundEngine.pauseAll(false, false);
  }
  // Emptied only after the loop, which reads the count afresh each turn, so a video queued while
  // another plays is still played.
  videoCount = 0;
}

void CGameBase::rollCredits() { queueVideo("credits"); }

// ---------------------------------------------------------------- tracked effects and sounds

int32_t CGameBase::startTrackedEffect(const char* effectName, const CVector* position, const CMatrix* rotation) {
  return gameServices().startTrackedEffect(effectName, position, rotation);
}

int32_t CGameBase::startSfxTracked(const char* sampleName, const CVector* position, const CActorBase* owner) {
  HSound sound;
  HSoundInstance instance;
  // A null or unknown sample name gives 0, so 0 tells the caller that nothing was started.
  if (sampleName == nullptr || !findSound(sound, sampleName)) return 0;
  // The data word names the owner by handle (slot in the low half, serial in
  // the high half), so that a sound outliving its actor resolves to nothing.
  uint32_t dataWord = 0;
  // Without an owner the word stays 0.
  if (owner != nullptr) {
    const SEntityHandle handle = owner->getHandle();
    // Slot 5 with serial 3 gives 0x00030005. The slot has to fit in 16 bits, or it would run into
    // the serial.
    dataWord = static_cast<uint32_t>(handle.slot) | (static_cast<uint32_t>(handle.serial) << 16);
  }
  sound.startTracked(instance, position, dataWord);
  // The instance's value is returned as a signed number, so a caller should compare it with 0 and
  // not test its sign.
  return static_cast<int32_t>(instance.getValue());
}
