#pragma once

// CGameBase: the engine's game object. It owns the loaded level (its actors,
// groups, sections and cinemats), hosts the level's script programs,
// measures frames, chooses each frame's active set of actors, and brings the
// engine's services up and down. The game derives from it, overrides some of
// its operations (calling the base) and adds its own; there is exactly one
// instance, reached through g_game.
//
// The work is spread by phase over the area's sources: game_base.cpp
// (lifecycle, start-up and shutdown, frame timing, videos, marker files),
// actor_lists.cpp (actor list, name index, active set, heroes, contacts),
// level_load.cpp (level files), level_script.cpp (level programs and the
// game-base natives), cinemat.cpp (level cinemats), memory_report.cpp
// (memory reports and asset handlers).
//
// Services other areas own are reached through game_services.h. The game
// base is the actors' host (actor_host.h) and the script machine's host
// (script_host.h) while it lives.
//
// Main thread only. Times are seconds unless a name says ticks (1/1,179,648
// s, platform/timer.h) or fixed (16.16 seconds).

#include <cstdint>

#include "actors/actor_collision.h"
#include "actors/actor_group.h"
#include "actors/actor_host.h"
#include "base/core/engine_string.h"
#include "base/core/qx_array.h"
#include "base/core/str_list.h"
#include "base/math/vector.h"
#include "script/script_host.h"

class CActorBase;
class CCinemat;
class CInStream;
class COutStream;
class CStrList;
class MirtoProgram;

// ---------------------------------------------------------------- capacities

constexpr int32_t kGameMaxSetActors = 7000;
constexpr int32_t kGameMaxWaterActors = 800;
constexpr int32_t kGameMaxWindActors = 64;
constexpr int32_t kGameCharacterSlots = 30;
constexpr int32_t kGameMaxCinemats = 48;
constexpr int32_t kGameMaxActiveCinemats = 5;
constexpr int32_t kGameMaxVideos = 8;
constexpr int32_t kGameMaxSections = 16;
constexpr int32_t kGameNameSize = 64;
constexpr int32_t kGameMaxQueuedContacts = 512;
constexpr int32_t kGameFirstOccurrencePairs = 400;
constexpr int32_t kGameMaxHeroes = 2;
/// Distance of an unused character slot, and of "no hero" in squared feet.
constexpr float kGameNoSlotDistance = 1e30f;
constexpr float kGameNoHeroDistanceSq = 9999979520.0f;

// ---------------------------------------------------------------- engine-wide state

class CGameBase;

/// The one game object; null when there is none.
extern CGameBase* g_game;
/// The frame step all game logic reads, in seconds and in 16.16 fixed point.
extern float g_frameStep;
extern int32_t g_frameStepFixed;
extern int32_t g_previousFrameStepFixed;
/// Sum of all clamped steps since start-up (seconds).
extern float g_totalTime;
extern char g_nextLevelName[256];
extern char g_sectionNames[kGameMaxSections][kGameNameSize];
extern CActorBase* g_heroes[kGameMaxHeroes];
extern int32_t g_heroCount;
/// The actor whose process slot is running; null between actors.
extern CActorBase* g_currentActor;
/// Textures load without their largest mip level ("skipmip.yes").
extern bool g_skipFirstMip;

/// The contact queue: records reported during the physics step, handed to
/// their actors in sorted runs by processQueuedContacts.
struct SQueuedContacts {
  SHitInfo records[kGameMaxQueuedContacts];
  int32_t count;
  bool processing;
};
extern SQueuedContacts g_queuedContacts;

/// The clock frame timing reads (ticks); tests install their own. Null
/// restores readTimer.
using GameClock = int64_t (*)();
void setGameClock(GameClock clock);
/// True while frame timing reads the wall clock (no clock installed): only
/// then do a frame's measured lengths share a clock with the input's own
/// moments (the window system's message times), so that the moments can be
/// placed within the frames.
bool gameClockIsWallClock();

/// True the first time the pair is seen among the last 400 remembered pairs.
bool isFirstOccurrence(uint32_t a, uint32_t b);
void resetFirstOccurrenceTable();

/// findActorsByWildcard on g_game; 0 without a game.
int32_t findActorsByWildcardGlobal(CActorGroup* group, const char* pattern);
/// Removes the actor from the hero table, closing the gap.
void removeHeroActor(CActorBase* actor);
bool isHeroActor(const CActorBase* actor);
/// Smallest squared distance from point to a hero, or kGameNoHeroDistanceSq.
float getNearestHeroDistanceSq(const CVector& point);

/// One of the 30 character slots chosen per frame.
struct SCharacterSlot {
  CActorBase* actor;
  float distanceSq;
};

class CGameBase : public CActorHost, public IMirtoHost {
 public:
  CGameBase();
  virtual ~CGameBase();
  CGameBase(const CGameBase&) = delete;
  CGameBase& operator=(const CGameBase&) = delete;

  // ------------------------------------------------ virtual operations, slot order

  virtual void registerMirtoTypes();
  virtual void releaseEngine();
  virtual void unloadAll();
  virtual void flushCaches();
  virtual bool cacheLevelResources();
  virtual void afterUnloadLevel();
  virtual bool getSetHeaderFlag();
  virtual void addScreenView();
  virtual void unloadLevel();
  virtual void beforeUnloadLevel();
  virtual bool openWorld(const char* path, String& error);
  virtual bool loadLevel(CInStream* stream, String& error);
  /// Always the fatal error "CGameBase::loadMission - missions not yet supported".
  virtual bool loadMission(const char* name, String& error);
  virtual bool loadSet(String& error, CStrList& warnings);
  virtual void loadCommonPackage();
  virtual bool loadGlobalScript(String& error);
  virtual bool loadScript(const char* name, String& error);
  virtual bool startScriptMain(String& error);
  virtual MirtoProgram* createScriptProgram(const char* name, String& error);
  virtual bool exportLevelObjects(MirtoProgram* program, String& error, bool flag);
  virtual void activateWarpRoom();
  virtual void unloadLevelScript();
  virtual bool loadLevelScript(CStrList& errors, CStrList& warnings);
  virtual bool setupAllActors(CStrList& errors, CStrList& warnings);
  virtual bool listCinemats(CStrList& errors, CStrList& warnings);
  virtual void drawLoadingFrame(int32_t argument);
  virtual void readOptions();
  /// Writes the settings file at the end; false when it could not be written.
  virtual bool writeOptions();
  virtual void update() = 0;
  virtual bool refreshActiveSet(String& error);
  virtual void resumeGame();
  virtual void pauseGame(int32_t first, int32_t second);
  virtual void leaveLevel();
  virtual void run() = 0;
  virtual void waitAndMeasureFrame(float framesPerSecondCap);
  virtual void resetNavigationForLevel();
  virtual void updateNavigation();
  virtual void resetNavigation();
  virtual void resetDebugSwitches();
  void unregisterActor(CActorBase* actor) override;
  virtual void buildSetActorList();
  /// Index -1 appends; 0 or 1 sets that entry; null removes the entry.
  /// Indexes outside -1 to 1 answer false.
  virtual bool setHero(CActorBase* actor, int32_t index);
  virtual void updateSetActors();
  virtual void processActors();
  virtual void replicateActors();
  virtual void defineControls();
  virtual int32_t getPlayerDevice();
  virtual void setPlayerDevice(int32_t device);
  virtual void queueVideo(const char* name);
  virtual void playQueuedVideos();
  virtual void rollCredits();
  virtual void reportMemory(COutStream* stream, bool detailed);
  virtual bool writeLevelMemoryReport(const char* suffix);
  virtual void reportActorMemory(COutStream* stream, bool detailed);
  virtual void reportCinematMemory(COutStream* stream, bool detailed);
  virtual void setCinematicMode(int32_t flag);
  virtual void drawLetterbox();
  virtual void drawOverlay();
  virtual void drawLoadingOverlay();
  virtual void drawSafeAreaFrame();
  /// Once per frame after the picture: safe-area frame, idle dimming,
  /// brightness.
  void drawScreenOverlays();
  virtual bool isCinematicMode();
  virtual bool skipCinematic();
  virtual void registerAssetHandlers();
  virtual void initEngine();
  virtual void shutdownEngine();
  void queueContact(const SHitInfo& record) override;
  /// Tracked effects go to the effects service (game_services.h); tracked
  /// sounds start on the sound engine, reading *position every update.
  int32_t startTrackedEffect(const char* effectName, const CVector* position, const CMatrix* rotation) override;
  int32_t startSfxTracked(const char* sampleName, const CVector* position, const CActorBase* owner) override;
  virtual void processQueuedContacts();
  virtual void clearQueuedContacts();
  /// The per-frame room pass of the portal set reports a room whose parts
  /// changed (its mesh, one of its parts); nothing in the engine.
  virtual void onRoomPartsChanged(int32_t room, bool meshChanged, bool partChanged);
  /// The game's own top entries of the developer menu; nothing here.
  virtual void addDevMenuNodes(class CDevMenuNode* node);

  // ------------------------------------------------ frames

  /// Restarts frame measuring; answers 4096.
  int32_t resetFrameTiming();
  /// The frame's picture has just been put on the screen: pictureLatency
  /// is measured.
  void notePictureShown();
  /// Reads the start-up marker files of the working folder.
  void checkMarkerFiles();
  /// Binds the game-base natives and the time-scale script functions, then,
  /// the engine's registrations being complete, the global script functions
  /// (the dialog-database class and the built-ins); the game's start-up
  /// calls it after declaring "CMaterialSystem gMaterialSystem".
  static void registerMirtoNatives();
  /// The scripts' time for this frame: slices, then one scheduler pass.
  void updateScripts();
  void setFrameNumber(int32_t frame) { m_frameNumber = frame; }

  // ------------------------------------------------ actor lists (actor_lists.cpp)

  void registerActor(CActorBase* actor) override;
  void nameActorDefault(CActorBase* actor) override;
  void makeUniqueActorName(char* out, const char* base);
  void removeFromActorList(CActorBase* actor);
  CActorBase* findActorByName(const char* name) override;
  int32_t findActorsByWildcard(CActorGroup* group, const char* pattern);
  void enableActor(CActorBase* actor, bool enable) override;
  void enableActorsInLevelSection(const char* sectionName, bool enable);
  void buildActiveSetActorList();
  void collectEnvironmentActors();
  void deleteRequestedActors(CActorBase* const* actors, int32_t count);
  void setDeletionsPending() override { deleteRequestPending = true; }
  void removeFromActorArray(CActorBase* actor) override;
  int32_t getFrameNumber() override { return m_frameNumber; }
  bool isLevelRunning() override { return levelRunning; }
  CActorGroup* findActorGroup(const char* name);

  // ------------------------------------------------ cinemats (cinemat.cpp)

  CCinemat* createCinemat(String& error);
  int32_t findCinemat(const char* name);
  bool playCinemat(const char* name, String& error);
  bool endCinemat(const char* name, String& error);

  // ------------------------------------------------ script host

  void keepScriptError(const char* text) override;

  // ------------------------------------------------ lists, read-only

  int32_t getSetActorCount() const { return m_setActorCount; }
  CActorBase* getSetActor(int32_t i) const { return m_setActors[i]; }
  CActorBase* const* getSetActors() const { return m_setActors; }
  int32_t getFlaggedSetActorCount() const { return m_flaggedSetActorCount; }
  int32_t getProcessCount() const { return m_processCount; }
  CActorBase* getProcessActor(int32_t i) const { return m_processList[i]; }
  const SCharacterSlot& getCharacterSlot(int32_t i) const { return m_characterSlots[i]; }
  int32_t getCharacterSlotCount() const { return m_characterSlotCount; }
  int32_t getWaterActorCount() const { return m_waterActorCount; }
  int32_t getWindActorCount() const { return m_windActorCount; }
  CActorBase* getWindActor(int32_t i) const { return m_windActors[i]; }
  /// The wind at a point (feet per second): the wind actors' answer through
  /// s_windAt (given the set's first wind actor, null when it has none);
  /// false without an answer.
  bool getWindAt(const CVector& point, CVector& out) const {
    return s_windAt != nullptr && s_windAt(m_windActorCount > 0 ? m_windActors[0] : nullptr, point, out);
  }
  /// Installed by the wind actor class.
  static inline bool (*s_windAt)(CActorBase* firstWindActor, const CVector& point, CVector& out) = nullptr;
  CCinemat* getCinemat(int32_t i) const { return cinemats[i]; }
  CCinemat* getActiveCinemat(int32_t i) const { return activeCinemats[i]; }
  int32_t getVideoCount() const { return videoCount; }
  const char* getVideo(int32_t i) const { return videoQueue[i]; }

  // ------------------------------------------------ automation (automation.cpp)

  bool isAutomationActive() const { return automationLine >= 0; }
  /// Validates "autorun.txt" and arms the runner; false (logged) when there
  /// is no file, it has an error, or a crashed run cannot be resumed.
  bool startAutorun();
  /// Runs commands until one waits or hands over; answers its result (the
  /// kAutomation* codes of automation.h), automationState when inactive.
  int32_t processAutorun();
  int32_t runAutomationCommand(const char* command, const CStrList& keys, const CStrList& values);
  /// Ends the run: inactive, logged, recovery marker emptied.
  void closeAutorun();
  /// "automation\auto_recovery.log": where a crashed run resumes.
  void writeRecoveryMarker();

  // ------------------------------------------------ fields, declared order

  char levelName[kGameNameSize];
  char levelDescription[256];
  char setName[kGameNameSize];
  bool setHeaderFlag;
  int32_t sectionCount;
  int32_t screenViewIndex;
  bool pauseFlags[3];
  float pauseTime;
  int32_t pauseCounter;
  uint32_t lastFrameTicks;
  float frameStep;
  float measuredStep;
  /// The wall clock (readTimer) as the frame began, after its wait.
  int64_t frameStartTimer = 0;
  /// Seconds of the wall clock from the start of the last frame drawn to
  /// its picture on the screen: how far behind the screen is what a frame
  /// reads (notePictureShown); 0 before the first.
  float pictureLatency = 0.0f;
  float clampedStep;
  float maxStep;
  int32_t automationLine;
  int32_t automationState;
  float automationArgument;
  int32_t debugSwitches[21];
  int32_t reservedWords[2];
  QXArray<CActorGroup*> actorGroups;
  bool deleteRequestPending;
  int32_t cinematCount;
  int32_t activeCinematCount;
  CCinemat* cinemats[kGameMaxCinemats];
  CCinemat* activeCinemats[kGameMaxCinemats];
  int32_t videoCount;
  char videoQueue[kGameMaxVideos][kGameNameSize];
  float killHeight;
  float characterGravity;
  /// Two clocks of unscaled seconds: the game adds each update's unscaled
  /// step to both (the update, not a paused frame). Nothing in the engine
  /// reads them.
  float accumulatedClocks[2];
  int32_t reservedWord;
  bool levelRunning;
  int32_t cinematicMode;
  int32_t subtitleMode;
  float letterboxAmount;
  int32_t viewSetting;
  bool heroDamageAllowed;
  bool enemyAttackAllowed;
  bool heroControlsDisabled;
  CActorBase* actorList;
  bool setListsDirty;
  CActorBase* removedActors;
  int32_t nameIndexCount;
  bool scriptErrorKept;
  String scriptErrorText;
  bool keepLoadedSet;
  int32_t refreshWord;
  bool screenDimmed;
  /// Frames whose picture the game's frame drawing still clears to black
  /// under its fade; a level's start sets it, each drawn frame counts it down.
  int32_t clearScreenFrames = 0;
  /// The physics debug view ("Debug" in the physics debug menu): box actors
  /// draw nothing while it is set.
  bool physicsDebugView;

  /// The waiting state: while it is set the game's input steps only refresh
  /// the controllers and count waitingTimer (seconds); after a second a
  /// pause press or Enter ends it through handleScriptException.
  bool waiting = false;
  float waitingTimer = 0.0f;
  void setWaitState(bool on) { waiting = on; }
  bool isWaiting() const { return waiting; }
  /// Ends a wait for the waiting script: raises a script exception in
  /// thread 0, which unwinds it to its innermost TRY block (or ends it).
  /// The raise's own result and message are answered.
  int32_t handleScriptException(String& error);

  /// True while the game counts as input-idle (no input for five minutes):
  /// the idle dimming shows, and menus skip their input steps.
  bool idleFlag() const { return screenDimmed; }

  /// Index of the safe-area frame switch and the actor-label switch among
  /// debugSwitches (three words, then eighteen: their fourth and sixth).
  static constexpr int32_t kDebugSafeArea = 6;
  static constexpr int32_t kDebugActorLabels = 8;

 protected:
  /// Reads one level or section file; the open-block switches live in the
  /// caller's frame so that a nested section file has its own.
  bool readLevelItems(CInStream* stream, String& error);
  /// Reads an actor group's value: its lines name the members.
  bool readActorGroup(class CReader& reader, const char* name, String& error);
  /// Reads a section file named by a "section-list" entry, nested.
  bool readSection(const char* section, String& error);
  void rebuildNameIndex();

 private:
  int32_t m_frameNumber = 0;
  CActorBase* m_nameIndex[kGameMaxSetActors];
  CActorBase* m_setActors[kGameMaxSetActors];
  int32_t m_setActorCount = 0;
  CActorBase* m_flaggedSetActors[kGameMaxSetActors];
  int32_t m_flaggedSetActorCount = 0;
  CActorBase* m_waterActors[kGameMaxWaterActors];
  int32_t m_waterActorCount = 0;
  CActorBase* m_windActors[kGameMaxWindActors];
  int32_t m_windActorCount = 0;
  SCharacterSlot m_characterSlots[kGameCharacterSlots];
  int32_t m_characterSlotCount = 0;
  CActorBase* m_processList[kGameMaxSetActors];
  int32_t m_processCount = 0;
  CActorBase* m_otherActors[kGameMaxSetActors];
  /// Section files being read, innermost last (a file that names itself
  /// would recurse for ever).
  char m_openSections[kGameMaxSections + 1][kGameNameSize];
  int32_t m_openSectionCount = 0;
  /// Problems of the level's groups, handed to loadLevelScript's warnings.
  CStrList m_groupWarnings;
};
