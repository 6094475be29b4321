#pragma once

// CGame: the game's one game object, over the engine's game base. It adds the
// level kind and gameplay flags, the players' control maps, the level-change
// request, the frame limit, the pause state and the four script event
// commands through which the game calls level scripts. Every other area
// reaches it through g_game (set by the game base's constructor).
//
// Main thread only, except that the loading-screen thread draws loading
// frames while a level loads (loading_screen.h).

#include <cstdint>
#include <vector>

#include "core/level_kind.h"
#include "core/messages.h"
#include "core/settings.h"
#include "gamebase/game_base.h"
#include "platform/control_map.h"

struct SControllerState;

class CAngler;
class CMarkupText;
struct STextProbeRect;
class CInStream;
class COutStream;
class CEventCommand;

constexpr int32_t kGamePlayers = 4;
constexpr int32_t kGameCheckpoints = 25;
constexpr int32_t kGameMessageSlots = 10;

/// One checkpoint record: where a level restarts (768 bytes).
struct SCheckpoint {
  char name[256];
  char levelName[256];
  char restoreFunction[256];
};
static_assert(sizeof(SCheckpoint) == 768, "a checkpoint record is 768 bytes");

/// The screen fade: colours packed by packColorRGBA, time in seconds.
struct SScreenFade {
  uint32_t targetColor;
  uint32_t currentColor;
  float timeLeft;
  bool finished;
  bool starting;
};

/// The angler that hero 0 is, or null.
extern CAngler* gCurrentAngler;
/// The actor as an angler, or null; installed by the angler's registration
/// (the game core does not know the angler class).
using AnglerOfActor = CAngler* (*)(CActorBase* actor);
void setAnglerOfActor(AnglerOfActor lookup);
/// The installed lookup; null when none.
AnglerOfActor anglerOfActor();
/// The game's answer to a character's sweep striking an actor (the
/// characters' impact routine, installed at start-up): the struck actor is
/// handed the impact as a contact record (its point, the normal out of the
/// struck surface, the character's velocity and inverse mass; no impulse)
/// with the frame's queued contacts.
struct SCollisionResult;
class CVector;
void reportCharacterImpact(const SCollisionResult& hit, const CVector& velocity, float inverseMass);
/// The frame loop ends at the end of this frame without a level change.
extern bool gLevelExitRequested;
/// The frame loop ends at once; the same level loads again.
extern bool gLevelRestartRequested;
/// Checkpoint index the next level start restarts at, -1 for none.
extern int32_t gRestartCheckpoint;
/// Save slot whose checkpoint save the next level start loads, -1 for none.
extern int32_t gRestartSaveSlot;
/// The window or device was unusable on an earlier frame.
extern bool gWindowInactive;
/// File reads may go through the asynchronous loader (set by the frame loop
/// when no automation file runs).
extern bool gAsyncFileReads;
/// The developer toggle "Render performance meters".
extern bool gShowFrameStats;
/// The developer toggle "Frame rate spike mode": listed for the developer;
/// nothing in the frame reads it.
extern bool gFrameRateSpikeMode;
/// Seconds of game time, advanced by the game step each frame.
extern float gGameClock;

/// Four floats of 0 to 1, the first into the top byte (each times 255,
/// truncated).
uint32_t packColorRGBA(float r, float g, float b, float a);
/// The reverse of packColorRGBA, each byte times 1/255.
void unpackColorRGBA(uint32_t color, float& r, float& g, float& b, float& a);

class CGame : public CGameBase {
 public:
  CGame();
  ~CGame() override;

  // ------------------------------------------------ base operations overridden
  /// The base's registrations, then the game's script types.
  void registerMirtoTypes() override;
  bool openWorld(const char* path, String& error) override;
  void update() override;
  /// The end of each update: gives the effects the main view's position and
  /// angles, then advances every effect by the frame step.
  void updateEffects();
  void run() override;
  /// Frame timing: the cap is frameLimit while the limit is on; the step is
  /// then scaled by time channel 5 and added to gGameClock.
  void waitAndMeasureFrame(float framesPerSecondCap) override;
  void processActors() override;
  void pauseGame(int32_t first, int32_t second) override;
  void resumeGame() override;
  void leaveLevel() override;
  /// The engine's level resources, the quad lists' materials, then the HUD's.
  bool cacheLevelResources() override;
  /// Releases the HUD after the level's actors and effects are gone.
  void afterUnloadLevel() override;
  bool setHero(CActorBase* actor, int32_t index) override;
  /// Refuses a level without a hero ("No heroes in level."), then the base's.
  bool refreshActiveSet(String& error) override;
  /// Unbinds the four script event commands (a handler of the previous
  /// level's script must never be called), runs the level-script hook (the
  /// fish's legendary flags start afresh), then the base's load.
  bool loadLevelScript(CStrList& errors, CStrList& warnings) override;
  void reportMemory(COutStream* stream, bool detailed) override;
  /// One loading-screen frame; called by the loading-screen thread.
  void drawLoadingFrame(int32_t argument) override;

  // ------------------------------------------------ the game's own operations,
  // slot order
  virtual void updateFrameStart() {}
  virtual void simulate();
  virtual void updateEnvironment();
  virtual void updateClocksAndViews();
  virtual void updateHud();
  /// The per-actor pass with an explicit step; nothing for a step <= 0.
  virtual void processActorsStep(float step);
  virtual void animateCharacters(float step);
  /// Escape or Start pauses, Select or I opens the tackle box, never on a
  /// level whose name holds "MAINMENU_" (case kept), nor without an angler.
  virtual void processMenuInput();
  /// Menus closed: fires the button events; a menu or dialog open: clears
  /// the controllers' presses and does nothing else.
  virtual void processHeroInput();
  /// Nothing: the world stays still while the world-pause flag is set.
  virtual void simulatePaused() {}
  virtual void updateSoundListener();
  virtual void processDebugKeys(float) {}
  /// The end-of-level prompts ("Keep fishing?", "    Retry?") and the
  /// in-game menu's and dialog's input (save_requests.cpp); always true.
  virtual bool promptKeepFishing();
  /// A pending profile save or load (save_requests.cpp): clears *notPaused
  /// while the job runs, sets it while a finished job's status is shown.
  virtual void processSaveRequest(bool* notPaused);
  /// At the program's end: a save still asked for (a progress save, or the
  /// menus' one whose fade never finished) is written, and the running one
  /// waited for, before the program goes on to close (save_requests.cpp).
  void finishSaves();
  /// Draws the frame: the active views, then the overlays.
  virtual void renderFrame();

  // ------------------------------------------------ start-up and shutdown (startup.cpp)
  /// Brings the program up before the first level; false when the game may
  /// not run (a cancelled video options dialog has already shut down).
  bool startUp();
  /// Takes the program down after the last level, writing the settings;
  /// false when they could not be written (said on the error stream).
  bool shutdown();
  /// Shows one full-screen picture for seconds of game steps; a latched
  /// press on any controller ends it early.
  void showSplash(const char* texture, float seconds);
  /// The render-texture budget table (renderTextureBudget), then the base's
  /// render targets.
  virtual void defineRenderTextures();
  /// Whether the set has a light that casts shadows (no set renderer yet).
  virtual bool setHasShadowLight() { return false; }
  /// Side in pixels of each render texture the frame may use, in table
  /// order; the screen-sized entry is the screen's width.
  std::vector<int32_t> renderTextureBudget;
  /// Start-up's table of script types, actor classes and script functions
  /// (getStartupRegistrations), in order.
  virtual void registerStartupClasses();
  /// Processor clock measured at start-up, Hz (32 bits, as stored).
  uint32_t processorClockHz = 0;

  // ------------------------------------------------ messages, fonts, fade (messages.cpp)
  /// Writes a slot (outside 0-9: slot 0); null for an empty text, which
  /// only hides the slot. Slots 0-6 take their fixed place and alignment;
  /// 7-9 the caller's. A negative duration is length / 20 + 1 seconds.
  SMessageSlot* display(const char* text, float duration, int32_t slot, float x = -1.0f, float y = -1.0f,
                        int32_t alignment = 1, bool boxed = false, uint32_t color = 0xFFFFFFFFu,
                        CBitFont* font = nullptr, float size = 0.5f);
  /// display in the slot's own place, on its box: a message over the world,
  /// where the sky or the water behind it can be as pale as its words.
  SMessageSlot* displayBoxed(const char* text, float duration, int32_t slot) {
    return display(text, duration, slot, -1.0f, -1.0f, 1, true);
  }
  void resetMessages();
  /// Counts every slot down by the game step, not below 0.
  void updateMessages();
  /// Draws the live slots (nothing while a menu or dialog is open).
  void drawOverlay() override;
  /// Builds the dialog's windows for the level just loaded (after the
  /// loading screen has stopped: it caches textures); false with the reason
  /// added to errors.
  bool setUpLevelMenus(CStrList& errors, CStrList& warnings);
  /// The in-game menu or a modal dialog is open.
  virtual bool isMenuOrDialogOpen();
  /// The game reads the mouse as motion only (the angler's aim and rod) and
  /// shows no pointer: a level other than the front end's, with no menu or
  /// dialog open. The frame loop captures the mouse while this holds
  /// (setMouseCaptured) and leaves the pointer where it is otherwise.
  bool wantsMouseCaptured();
  /// Moves the fade dt seconds towards its target.
  void updateFade(float dt);
  /// Covers the screen in the current fade colour unless it is transparent.
  void drawFade();
  virtual CBitFont* loadFont(const char* name);
  virtual void loadFonts();
  virtual void unloadFonts();
  virtual void rebuildFontTextures();
  virtual void scaleFonts();
  SMessageSlot messageSlots[kGameMessageSlots];

  // ------------------------------------------------ damage records (script_containers.cpp)
  void newDamageId(SDamageInfo* damage) override;
  uint32_t getDamageInfoRef(SDamageInfo* damage) override;
  SDamageInfo* resolveDamageInfo(uint32_t ref) override;
  /// For a scripted relocation: a character of the named class (class
  /// expression) far from every hero and active player view, drawn from a
  /// reservoir of 12 that keeps the farther ones; one that never got created
  /// is answered at once. Null without a hero or without a candidate.
  /// Heroes never count. Uses the engine's random generator.
  CActorBase* pickRandomDistantActor(const char* className);

  // ------------------------------------------------ frame meters (frame_statistics.cpp)
  /// Frame time, vertices and polygons as three meters in the viewport's
  /// top-left corner while gShowFrameStats is set; nothing otherwise.
  void drawFrameStatistics();

  // ------------------------------------------------ controls (controls.cpp)
  /// The 41 default bindings for all four players; a player on the feedback
  /// device (kind 5) gets its six bindings instead.
  void defineControls() override;
  /// The player of hero 0: 0 without a hero or for an index outside 0-3.
  int32_t heroPlayer();
  /// The control map of hero 0's player.
  SControlMap& getPlayerControls();
  /// Controller index of a player; -1 for a player outside 0-3.
  int32_t getPlayerDevice(int32_t player);
  /// Stores the controller index of players 0-3; others are ignored.
  void setPlayerDevice(int32_t player, int32_t controller);
  int32_t getPlayerDevice() override { return getPlayerDevice(0); }
  void setPlayerDevice(int32_t controller) override { setPlayerDevice(0, controller); }
  /// The player's controller record; null without one.
  SControllerState* getPlayerDeviceRecord(int32_t player);
  /// Scheme 1 makes the controller a pad (unless it already is one and is
  /// connected); other schemes reset its button histories.
  void initControllerDevice(int32_t controller);
  /// Clears the controllers' latches (unless kept) and the heroes' maps'.
  void clearControllerInput(bool keepControllerLatches);
  /// Sets the disabled byte of hero 0's player's map.
  void setInputDisabled(bool disabled);
  /// Resets the heroes' controllers, the typed characters, the key table
  /// and the mouse deltas.
  void refreshControllers();
  enum EInGameMenuPage : int32_t { eInGameMenuPause = 0, eInGameMenuTackleBox = 1 };
  /// Opens the in-game menu on a page (it pauses the game).
  virtual void openInGameMenu(int32_t page);

  // ------------------------------------------------ settings (settings.cpp)
  void readOptions() override;
  /// The whole settings file, in one rewrite, at once: after the write of
  /// play still running (waitForSettingsWrite). False, said on the error
  /// stream, when the file could not be written. Shutdown; main thread.
  bool writeOptions() override;
  /// The player's settings (writeOptions' keys but the developer's
  /// [Cheats]) handed to the settings writer's thread, in one rewrite of
  /// the file: the frame goes on while the disk takes it. Main thread.
  void writeOptionsInPlay();
  /// Each frame: a setting changed since the last write (the options
  /// menus', the window's) is written to the settings file once it has held
  /// still for half a second (on the settings writer's thread, as
  /// writeOptionsInPlay), and a change of the options the profile keeps
  /// asks for a progress save; what the start-up set is not written. A
  /// write that failed is told on the screen ("Settings Not Saved", once
  /// until a write succeeds). Main thread.
  void saveChangedOptions();
  /// At the end: a change of the options the profile keeps that is still
  /// settling asks for the progress save at once (writeOptions then writes
  /// the whole settings file).
  void flushChangedOptions();
  SOptionsWatch optionsWatch;

  // ------------------------------------------------ level kind and flags
  /// levelKind from the name, then fishingEnabled := kind is not RACE and
  /// the count-down not finished.
  void setLevelKindFromName(const char* name);
  int32_t getLevelKind() const { return levelKind; }
  bool isFrontEndLevel() const { return isFrontEndKind(levelKind); }
  /// A tournament or invitational: the AI anglers' clock runs.
  bool isTournamentLevel() const {
    return levelKind == eLevelKind_Tournament || levelKind == eLevelKind_Invitational;
  }
  int32_t getLakeIndex() const { return lakeIndex; }

  void setFishingIndicatorsEnabled(bool v) { fishingIndicatorsEnabled = v; }
  bool areFishingIndicatorsEnabled() const { return fishingIndicatorsEnabled; }
  void setCountDownFinished(bool v) { countDownFinished = v; }
  bool isCountDownFinished() const { return countDownFinished; }
  void setFishingEnabled(bool v) { fishingEnabled = v; }
  bool isFishingEnabled() const { return fishingEnabled; }
  void setChallengeType(int32_t v) { challengeType = v; }
  int32_t getChallengeType() const { return challengeType; }
  void setChallengeGoal(int32_t v) { challengeGoal = v; }
  int32_t getChallengeGoal() const { return challengeGoal; }
  void setChallengeStarted(bool v) { challengeStarted = v; }
  bool isChallengeStarted() const { return challengeStarted; }
  void setCastingDistance(int32_t v) { castingDistance = v; }
  int32_t getCastingDistance() const { return castingDistance; }
  void setCastingTimes(int32_t v) { castingTimes = v; }
  int32_t getCastingTimes() const { return castingTimes; }
  void setPerfectCast(bool v) { perfectCast = v; }
  bool isPerfectCast() const { return perfectCast; }
  void setCastingChallengeOver(bool v) { castingChallengeOver = v; }
  bool isCastingChallengeOver() const { return castingChallengeOver; }
  void setTournamentOver(bool v) { tournamentOver = v; }
  bool isTournamentOver() const { return tournamentOver; }
  void setCastingAllowed(bool v) { castingAllowed = v; }
  bool isCastingAllowed() const { return castingAllowed; }
  void setTutorialInputHold(bool v) { tutorialInputHold = v; }
  bool isTutorialInputHold() const { return tutorialInputHold; }
  void setProcessingTutorial(bool v) { processingTutorial = v; }
  bool isProcessingTutorial() const { return processingTutorial; }

  // ------------------------------------------------ the level sequence (level_sequence.cpp)
  /// Loads and runs levels until no next level is named, the program is to
  /// quit or a level fails to load (after its message). The loading screen
  /// is down again on every return.
  void runLevels();
  /// The loading screen's three texts for the level being loaded.
  String loadingPicture;
  String loadingStatus;
  String loadingTip;

  // ------------------------------------------------ level changes
  /// Names the next level; a fade above 0 s lets the frame loop run that long
  /// first, otherwise (0, negative, not a number) the loop ends with this
  /// frame. A name too long for the next-level buffer changes nothing.
  void chainToLevel(const char* name, float fadeTime);
  /// Ends the level and then the game: the next-level name is emptied.
  void quitLevel();
  /// Loads this level again from the checkpoint save in slot 7.
  void restartLevel();
  /// Restarts at the first checkpoint whose name equals name without regard
  /// to case; nothing when none does.
  void loadCheckpoint(const char* name);

  /// Pauses the world once: sets the world-pause flag and pauses the game.
  void requestPause();
  /// Game time runs 1 / divisor as fast (the master time factor).
  void setTimeDivisor(float divisor);

  // ------------------------------------------------ fields
  int32_t levelKind;
  int32_t lakeIndex;
  bool firstLevel;
  bool levelChangePending;
  float levelChangeFade;  ///< seconds before a requested change is due
  bool paused;

  bool frameLimitEnabled;
  float frameLimit;  ///< frames per second while frameLimitEnabled
  /// The frame loop draws a picture only on every Nth frame (1: every
  /// frame); the world, the input and the HUD still update, and the frame is
  /// still presented, every frame. A test harness's hook for runs of the real game on a software
  /// rasteriser, where drawing is nearly all of a frame's time: run() takes
  /// it from the environment variable "VELLICOR_DRAW_EVERY" (a whole number
  /// from 1 to 1000; unset or anything else is 1). Never set by the game.
  int32_t drawEveryNthFrame = 1;

  SControlMap playerControls[kGamePlayers];
  int32_t controlScheme;

  bool fishingIndicatorsEnabled;
  bool countDownFinished;
  bool fishingEnabled;
  int32_t challengeType;
  int32_t challengeGoal;
  bool challengeStarted;
  int32_t castingDistance;  ///< feet
  int32_t castingTimes;
  bool perfectCast;
  bool castingChallengeOver;
  bool tournamentOver;
  bool castingAllowed;
  bool tutorialInputHold;
  bool processingTutorial;

  CEventCommand* buoyStruck;
  CEventCommand* spotChallenge;
  CEventCommand* spotCasting;
  CEventCommand* castingData;

  SScreenFade screenFade;
  uint32_t debugDisplay;
  /// Non-zero hides the HUD (the scripts' enableHUD).
  int32_t hudOff = 0;
  /// Scripts ask whether the player uses the default controller set-up.
  bool defaultController = true;

  // End-of-level prompts (save_requests.cpp).
  float keepFishingDelay = 0.0f;  ///< seconds until "Keep fishing?"; counts only at 4 or less
  float inputHoldDelay = 0.0f;    ///< seconds of held input after "Keep fishing?" opened
  uint8_t retryPromptShown = 0;   ///< the "    Retry?" countdown started for this tournament end
  float retryDelay = 0.0f;        ///< seconds until "    Retry?"
  uint8_t tournamentLost = 0;     ///< the player placed worse than first
  SCheckpoint checkpoints[kGameCheckpoints];

  /// Draws a boxed slot's box behind its placed text; the rectangle drawn.
  STextProbeRect drawMessageBox(const SMessageSlot& slot, const CMarkupText& block, float height,
                                float viewportWidth);

  /// Active player views (one or two; the views themselves come later).
  int32_t activeViewCount;

  // ------------------------------------------------ checkpoints (checkpoint.cpp)
  /// Captures the running level (hero names and every saveable actor's
  /// state) as the in-memory checkpoint. False, keeping the previous one, when
  /// an actor writes more than it promised.
  bool takeCheckpoint();
  /// Records a script checkpoint for the current level once; nothing when the
  /// script has no such function or all 25 records are taken.
  void defineCheckpoint(const char* functionName, const char* checkpointName);
  void clearCheckpoints();
  /// Restores slot 7 (the in-memory checkpoint); other slots are not kept on
  /// this platform and fail.
  bool load(int32_t slot, String& errorText);
  bool loadState(CInStream* stream, String& errorText);
  int32_t saveState(COutStream* stream);
  int32_t getStateSize();
  /// The level start's restart handling: a pending checkpoint load or
  /// checkpoint function, else a fresh checkpoint.
  bool startLevelFromCheckpoint(String& error);
};

/// The game object, or null when g_game is no CGame.
CGame* getGame();

/// What an area above the game core does whenever a level script loads
/// (the fish clear their legendary-present flags). Null: nothing.
using LevelScriptLoadHook = void (*)();
void setLevelScriptLoadHook(LevelScriptLoadHook hook);
/// The installed hook; null when none.
LevelScriptLoadHook levelScriptLoadHook();
