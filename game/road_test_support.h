#pragma once

// The real game run by a test: in a child process on a data folder the
// content builder wrote, with a temporary data and config home, driven as a
// player drives it. runInChild forks and waits; playGame is the game's
// start in the child; CRoadPlatform walks a road of steps (wait until the
// screen is ready, then press a key) and keeps the last screen as a PNG
// picture when the road is not walked to its end.

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "content_builder.h"
#include "core/frame_platform.h"
#include "sys/input/virtual_joystick.h"

class CActorBase;
class CAngler;
class CGame;
class IStartupPlatform;
class CMenuActor;
class CVector;

/// What runInChild returns when the child did not exit by itself.
enum : int {
  kChildNotStarted = -1,
  kChildTimedOut = -2,  ///< still running after its time: killed
  kChildSignalled = -3,  ///< ended by a signal (a crash); the signal is printed
};

/// How many times its seconds a run in a child is given before it is killed:
/// the seconds a test names are a quick machine's with room to spare, and a
/// loaded two-core host has run these games over twice as slowly. The guard
/// is there for a game that hangs, never to time one that works.
constexpr double kSlowHostAllowance = 4.0;

/// Runs body in a child process with SDL_VIDEODRIVER offscreen (x11 is kept
/// when asked for, to watch a run under a virtual X server) and home as
/// XDG_CONFIG_HOME and, with dataHome, XDG_DATA_HOME. The child exits with
/// body's result; waits up to seconds times kSlowHostAllowance for it.
int runInChild(const std::string& home, double seconds, const std::function<int()>& body, bool dataHome = true);
/// As runInChild, without waiting: the child's process id, or -1.
pid_t startInChild(const std::string& home, double seconds, const std::function<int()>& body, bool dataHome = true);
/// Waits for a child startInChild started as runInChild does (up to seconds
/// times kSlowHostAllowance, then killed); runInChild's answer.
int childOutcome(pid_t child, double seconds);

/// In a child runInChild started: the seconds it has before it is killed
/// (unlimited elsewhere).
double childSecondsAllowed();

/// A wall-clock road's frame paced to framesASecond: the frame's rest slept
/// out from lastPaced (set to now), so that the game's own wait then only
/// finishes it.
void sleepOutTheFrame(std::chrono::steady_clock::time_point& lastPaced, float framesASecond);

/// In the child: the game with its registrations and every splash pressed
/// through (or, given startup, the splashes as that start-up platform shows
/// them), platform as its frame platform; before runs on the game before
/// gameMain (seeds, clocks). gameMain's exit code.
int playGame(IFramePlatform& platform, const std::function<void(CGame&)>& before = {},
             IStartupPlatform* startup = nullptr);

/// Where a road keeps its last screen when it stops: the tests' temporary
/// folder, named after name, the running test and the test's process (the
/// same in the game's child), so that runs side by side (CTest's jobs,
/// another checkout's) never write over each other's picture.
std::string lastScreenPathFor(const std::string& name);

/// The frame on screen written as a PNG picture; false when it cannot be.
bool saveScreen(IFramePlatform& platform, const std::string& path);

/// The presented frame of the main window, 0xRRGGBB per pixel, rows top
/// first; empty when nothing was presented.
struct SScreen {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};
SScreen readScreen();

/// The frame written as a PNG picture; false when it cannot be.
bool saveScreenPicture(const SScreen& frame, const std::string& path);

/// What something covers on the screen, from three frames drawn in a row:
/// with it, without it, with it again. The pixels alike (within 24 of 255
/// in every channel) in the first and last frames that differ in the
/// middle one; what moved between the frames is left out. -1 when the
/// frames differ in size or are empty.
int32_t pixelsCoveredBy(const SScreen& with, const SScreen& without, const SScreen& withAgain);

/// What each of some things covers on the screen, looked at over frames
/// drawn in a row on a game that draws few pictures: armed with a way to
/// hide and show each thing, the game draws every frame; the frame after
/// the arming (which may not have been drawn whole) is let go by; then for
/// each thing in turn, a picture with it, one with it hidden and one with
/// it shown again (pixelsCoveredBy), the last the next thing's first.
/// Then the game draws the pictures it drew before.
class CCoverLook {
 public:
  void arm(std::vector<std::function<void(bool)>> things);
  /// Right after each presented frame (the screen shows it): true on the
  /// frame the last thing is looked at.
  bool afterPresent();
  bool looking() const { return m_phase >= 0; }
  /// Each thing's pixels, in order, once looked at.
  const std::vector<int32_t>& covered() const { return m_covered; }
  /// The first picture, with everything shown.
  const SScreen& first() const { return m_first; }
  /// The picture with the last thing hidden (the others shown).
  const SScreen& lastHidden() const { return m_without; }

 private:
  std::vector<std::function<void(bool)>> m_things;
  int32_t m_phase = -1;  ///< -1 idle; 0 the frame let go by; 1 the first picture; then two a thing
  int32_t m_drawEvery = 1;
  SScreen m_first, m_with, m_without;
  std::vector<int32_t> m_covered;
};

/// How two pictures of a size differ: the pixels that differ and the
/// largest difference of a channel among them.
struct SScreenDifference {
  int32_t pixels = 0;
  int32_t largest = 0;
};
SScreenDifference differenceOf(const SScreen& a, const SScreen& b);

/// The frame the game stands at, drawn again twice with its clock held
/// (called where the platform presents, after the frame's own present;
/// each is presented through the window platform's own present):
/// first with the work the engine leaves out as unseen drawn as it always
/// was (g_viewSwitches.skipUnseenWork off), then without it. The pictures
/// as presented, in that order; the switch is left on.
struct SUnseenWorkPictures {
  SScreen full;
  SScreen cut;
};
SUnseenWorkPictures drawWithAndWithoutUnseenWork(CGame& game, CWindowFramePlatform& platform);

/// The box a fish held up after a catch covers on the screen (pixels,
/// empty when nothing was found): the frame the game stands at drawn again
/// with its clock held and without the actors' shadows, with the fish,
/// without it and with it again (called where the platform presents). A
/// fish held broadside shows its length: its box lies wide; held nose on
/// to the camera it is about as tall as wide. What stands before the
/// angler: of the actors drawn nearer the camera than he stands (the fish
/// he holds left out), the one that covers the most pixels, each drawn
/// again without it.
struct SHeldFishLook {
  int32_t fishWidth = 0, fishHeight = 0;
  float weight = 0.0f, length = 0.0f;
  int32_t beforeTheAngler = 0;  ///< pixels of the frame it covers
  std::string beforeTheAnglerName;
};
SHeldFishLook lookAtTheHeldFish(CGame& game, CWindowFramePlatform& platform);

/// The largest patch of touching pixels (side by side or one above the
/// other) of a width x height picture, among the pixels member takes, two
/// neighbours in one patch where joined takes them: its pixels and its box
/// (x1 < x0 for none).
struct SPixelPatch {
  int32_t pixels = 0;
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
};
SPixelPatch largestPixelPatch(int32_t width, int32_t height, const std::function<bool(size_t)>& member,
                              const std::function<bool(size_t, size_t)>& joined);

/// The pixels an actor covers on the frame the game stands at, drawn again
/// with its clock held and without the actors' shadows: with it, without it
/// and with it again (pixelsCoveredBy); the first picture into shown.
int32_t pixelsCoveredByActor(CGame& game, CWindowFramePlatform& platform, CActorBase* actor,
                             SScreen* shown = nullptr);

/// The hero angler as the camera shows him: the box he covers on the
/// screen (the frame the game stands at drawn again with its clock held and
/// without the actors' shadows, with him, without him and with him again;
/// x1 < x0 when he covers nothing) and the pixels he covers; and the frame's
/// largest flat patch, touching pixels each within a few levels of its
/// neighbour but the sky's blue: a bare wall or panel across the view, where
/// the world's ground, water and trees are textured, lit or far.
struct SAnglerLook {
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  int32_t covered = 0;
  int32_t largestFlatPatch = 0;
  int32_t flatX0 = 0, flatY0 = 0, flatX1 = -1, flatY1 = -1;  ///< the patch's box
  int32_t width = 0, height = 0;
  SScreen frame;
};
SAnglerLook lookAtTheAngler(CGame& game, CWindowFramePlatform& platform);

/// A step of a road: it waits for ready, then acts once; stage names what
/// the player waits for (reported when the road stops there).
struct SRoadStep {
  std::function<bool()> ready;
  std::function<void()> act;
  std::string stage;
  int32_t reactionFrames = 10;  ///< the road's reaction time when laid
};

/// Where a road's steps are laid: the road platform below, or a run's own
/// platform that walks its steps its own way. The front end's road pieces
/// further down lay on either.
class IRoad {
 public:
  virtual ~IRoad() = default;
  /// A step: once ready, act; stage names it (empty: on the way from the
  /// last named step).
  virtual void add(std::function<bool()> ready, std::function<void()> act, const std::string& stage = "") = 0;
  /// The key pressed now and let go on the next frame.
  virtual void press(int32_t scancode) = 0;
  void addKey(std::function<bool()> ready, int32_t scancode, const std::string& stage = "");
  static bool always() { return true; }
};

/// Walks a road of steps at a player's pace: a step acts once it has been
/// ready for its reaction frames (the road's reactionFrames as the step was
/// laid), a pressed key goes up on the next frame,
/// then the player waits pauseFrames. When the road is not walked within
/// maxFrames or secondsAllowed, or a step waits longer than
/// stepFramesAllowed, the player gives up: the last screen is written to
/// lastScreen and the window closed.
class CRoadPlatform : public CWindowFramePlatform, public IRoad {
 public:
  void present() override;
  /// The window's messages, unless holdMessages holds them.
  void pumpMessages() override;
  void press(int32_t scancode) override;
  void add(std::function<bool()> ready, std::function<void()> act, const std::string& stage = "") override;
  /// Kept in loadMessages, then shown as the game shows them.
  void showLoadMessage(const char* text, bool warning) override;
  /// The player gives up: the last screen (and describe's line beside it)
  /// kept to look at, the window closed.
  void giveUp();

  std::deque<SRoadStep> steps;
  /// The level sequence's load errors and warnings, in order.
  std::vector<std::string> loadMessages;
  /// Runs at every presented frame before the road's step (traces,
  /// pictures, a pad held over many frames).
  std::function<void()> eachFrame;
  /// Runs right after each frame is presented, before the road's step: the
  /// screen then shows the frame just drawn (when it was drawn).
  std::function<void()> afterPresent;
  /// While it answers true the frames take no window message: a level
  /// that draws on and no longer takes input, for a road's watchdog to
  /// catch.
  std::function<bool()> holdMessages;
  /// The game's state in a line, written beside the last screen (its path
  /// and ".txt") when the player gives up; roadOutcome reports it.
  std::function<std::string()> describe;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  /// By default the player gives up in time for the last screen to be
  /// written before the child is killed.
  double secondsAllowed = childSecondsAllowed() - 30.0;
  int32_t maxFrames = 20000;
  int32_t stepFramesAllowed = INT32_MAX;
  int32_t reactionFrames = 10;
  int32_t pauseFrames = 12;
  /// Runs the game without its frame limit (as fast as it draws).
  bool unlimited = true;
  std::string lastScreen;
  bool gaveUp = false;
  int32_t frames = 0;
  int32_t wait = 0;
  int32_t keyUp = -1;
  int32_t readyFrames = 0;
  int32_t stepFrames = 0;  ///< frames the front step has waited
};

/// In the child, before the game starts: the game draws a picture only on
/// every every-th frame while its world updates every frame (the game's
/// draw hook, "VELLICOR_DRAW_EVERY"). Drawing on the software rasteriser is
/// nearly all of a frame's time; a road that watches the game's state rather
/// than its pictures needs few of them. A road's last screen is then the last
/// frame drawn.
void drawOnlyEveryNthFrame(int32_t every);

/// Game-clock ticks per frame on a road that keeps frame time: 1/32 s, a
/// whole number of fixed-step units (the game reads its clock once a frame).
constexpr int64_t kFrameTimeTicks = 1179648 / 32;
/// The frames a road that keeps frame time draws: one in this many.
constexpr int32_t kFrameTimeDrawEvery = 8;
/// In the child, as the game starts (a road's before): the game's clock
/// moves 1/32 s a frame rather than with the wall clock, and the game draws
/// only every every-th frame (drawOnlyEveryNthFrame). A road that reads the
/// game's state rather than its pictures then spends what it waits for (a
/// flight between stations, a fade, a save's delay) at the pace the game
/// updates, not the pace the software rasteriser draws: the same frames,
/// the same game time, a fraction of the drawing.
void keepFrameTime(int32_t drawEvery = kFrameTimeDrawEvery);

/// In the child, before the game starts: the game's sound is mixed on the
/// game's own thread, a frame's worth of game time at each presented frame
/// (mixFrameOfSound), rather than by OpenAL's thread in wall-clock time. A
/// sound then ends at the same game moment on every run however fast the
/// machine draws (the boat's motor waits for its start sound to end before
/// it idles, drawing random pitches), so a seeded run draws the same random
/// numbers at the same frames.
void mixSoundInGameTime();
/// At a presented frame: on the front end's menu level, chains once (chosen
/// remembers it) to level ("AMISTAD" loads "AMISTAD.lvl"); true once the
/// game plays that level.
bool chainedFromTheMenuTo(CGame& game, bool& chosen, const char* level);
/// Sound mixed by mixFrameOfSound: frames of six interleaved channels (front
/// left, front right, centre, bass, back left, back right; full scale 1.0),
/// valid until the next mix; none when nothing was mixed.
struct SMixedSound {
  const float* samples = nullptr;
  int32_t frames = 0;
};
/// At each presented frame of a game that mixes in game time: the frame's
/// unscaled step of sound mixed and answered; nothing otherwise.
SMixedSound mixFrameOfSound();


/// The frame platform of a run that follows the game frame by frame: it
/// mixes each frame's sound in game time (a game that mixSoundInGameTime)
/// and tells whether the frame it presents was drawn (a game that draws
/// only every n-th frame, drawOnlyEveryNthFrame).
class CFramePlatform : public CWindowFramePlatform {
 public:
  void renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) override;
  void present() override;
  /// Runs after each present; drawn: the frame presented was drawn.
  virtual void presented(bool drawn) = 0;

 private:
  bool m_drawn = false;
};

/// Lays a step that looks at the screen on a road whose game draws few
/// pictures: once ready, the game draws every frame until a picture drawn
/// while ready holds (the level's black first pictures are past), look reads
/// it off the screen, and the game goes back to the pictures it drew.
void addLook(CRoadPlatform& road, std::function<bool()> ready, std::function<void(const SScreen&)> look,
             const std::string& stage = "");

/// A road's exit code when the player stopped at a step: this plus the
/// step's number.
constexpr int kFirstStageCode = 100;

/// Runs the game in a child on folder with a small window and the road lay
/// lays; the game's exit code, or kFirstStageCode plus the step the player
/// waited at when the road was not walked to its end (its last screen in
/// lastScreen), or a runInChild code. before runs on the game before it
/// starts.
int runRoad(const std::string& folder, const std::function<void(CRoadPlatform&)>& lay, double seconds,
            const std::string& lastScreen, const std::function<void(CGame&)>& before = {});

/// As runRoad, without waiting: the child's process id (childOutcome then
/// gives runRoad's answer), or -1.
pid_t startRoad(const std::string& folder, const std::function<void(CRoadPlatform&)>& lay, double seconds,
                const std::string& lastScreen, const std::function<void(CGame&)>& before = {});

/// What runRoad's code says: "exit N", or the stage the player waited at,
/// the game's state then (when the road describes it) and where the last
/// screen is.
std::string roadOutcome(int code, const std::function<void(CRoadPlatform&)>& lay, const std::string& lastScreen);

// The front end's road pieces, shared by the roads through it.

/// The menu station actor named name on the level, or null.
CMenuActor* roadStation(const char* name);
/// The player stands at the station (active, the hero not travelling) and
/// it takes keys (the main menu's set-up delay has run out).
bool standsAt(const char* name);
/// The game runs the level named name.
bool onLevel(const char* name);
/// The level select stands before the player in the mode the main menu set
/// (1 quick fish, 0 career), its carousel faded in and taking input.
bool levelSelectReady(int32_t quickFish);
/// The profile's save has been written and nothing waits to be saved: no
/// save runs, none is asked for (the menus' or a progress save) and the last
/// one has been looked at. Whatever the play changed is on the disk then.
bool profileSaved();

/// The first hero as an angler; null without one.
CAngler* heroAngler();
/// The hero angler's state; -1 without one.
int32_t heroAnglerState();

/// What the boat electronics' screen shows a player on this frame, as a
/// player reads it off the screen: nothing while it is closed or sliding;
/// open, the GPS map's marks and the boat's nose, or the fish finder's fish.
/// A road player that plays blind reads this (and the HUD and the
/// messages), never the fish, the spawners or their territories.
struct SElectronicsView {
  bool open = false;   ///< fully open and drawn
  bool sonar = false;  ///< the fish finder (sonar); else the GPS map
  bool zoomedOut = false;
  /// The map's scale, as its legend gives it: feet from its left edge to
  /// its right.
  float feetAcross = 0.0f;
  /// The GPS map's fish marks: feet from the boat (the near map's centre) to the
  /// east (right on the map) and the north (up).
  struct SMark {
    float east, north;
  };
  std::vector<SMark> fishMarks;
  /// The dock's (start) marker on the map, when it lies inside the map.
  bool dockShown = false;
  SMark dock = {0.0f, 0.0f};
  /// The boat icon's nose on the map, a unit direction (east, north).
  float noseEast = 0.0f;
  float noseNorth = 1.0f;
  /// The fish finder's fish icons: feet right of the boat's line (negative
  /// to the left) across the picture's 200 feet.
  std::vector<float> sonarFish;
};
SElectronicsView readElectronics();

/// A blind player's way to fish, by the GPS map alone, as the README tells
/// it: the nearest fish mark chosen (another once one was fished in vain),
/// found again on later frames by its place from the dock's marker, and
/// the keys that drive the boat to it: throttle (W, pulsed near the mark
/// and while it lies well off the bow) and A or D to turn the bow toward
/// it, until the boat is within kStopFeet of it with it ahead.
class CFishMarkPilot {
 public:
  static constexpr float kSlowFeet = 160.0f;
  static constexpr float kStopFeet = 60.0f;
  static constexpr float kSteerRadians = 0.15f;
  /// Marks within this many feet of each other are one.
  static constexpr float kSameMarkFeet = 40.0f;

  struct SKeys {
    bool throttle = false;
    bool left = false;   ///< A
    bool right = false;  ///< D
    bool arrived = false;
  };

  /// The mark the player is after: the one chosen (by its place from the
  /// dock), else the nearest one not fished in vain, chosen now; false when
  /// the map shows none.
  bool target(const SElectronicsView& view, SElectronicsView::SMark& mark);
  bool chosen() const { return haveTarget; }
  /// The chosen mark was fished without a strike: the nearest other next.
  void fishedInVain();
  /// The choice forgotten (a new one at the next target).
  void drop() { haveTarget = false; }
  /// The keys to drive to mark, seconds (game seconds) into the drive (the
  /// throttle's pulses keep time with it).
  SKeys drive(const SElectronicsView& view, const SElectronicsView::SMark& mark, float seconds) const;
  /// The angle from the boat's bow on the map to a place east and north of
  /// the boat, radians, positive to the left (counter-clockwise).
  static float offNose(const SElectronicsView& view, float east, float north);

 private:
  static SElectronicsView::SMark fromDock(const SElectronicsView& view, const SElectronicsView::SMark& mark);
  bool tried(const SElectronicsView::SMark& place) const;

  bool haveTarget = false;
  SElectronicsView::SMark place{};  ///< the chosen mark's place from the dock
  std::vector<SElectronicsView::SMark> triedPlaces;
};

/// The profile file's slots (kProfilePayloadSize bytes) as the game reads
/// them as it starts (readSaveContainer from the hard disk's saved-games
/// folder), with the data home set to home for the read when home is not
/// empty: false when the file is missing or does not read whole. A save
/// replaces the file whole (a new file renamed over it): what is read is
/// one save's bytes.
bool readProfileSlots(std::vector<uint8_t>& slots, const std::string& home = "");

/// From the profiles station at the intro flight's end to the main menu
/// with a new arcade profile (typed as name, kept in capitals) saved.
void layNewProfile(IRoad& road, const char* name);
/// From the profiles station: Load Game, the profile name loaded, on to
/// the main menu.
void layLoadProfile(IRoad& road, const char* name);
/// From the main menu: Quit, the last button, and Yes to "Quit?".
void layQuitFromTheMainMenu(IRoad& road);
/// A yes/no question of the modal dialog that opens with No focused
/// answered Yes; question names the steps.
void layAnswerYes(IRoad& road, const std::string& question);
/// From the main menu: Career, the first lake at the level select, the
/// store's "Start Fishing" (its third button) once focused. chosen runs as
/// the player presses it (a run seeds the lake as it is chosen).
void layCareerToTheLake(IRoad& road, std::function<void()> chosen = {});
/// From the store on the way to a lake: its "Start Fishing" once focused.
void layStoreToTheLake(IRoad& road, std::function<void()> chosen = {});

/// The virtual pad a player fishes with (an Xbox 360 pad on SDL's virtual
/// joystick): the right trigger casts and reels, the right stick pulled back
/// lifts the rod. Gestures are played frame by frame from their first frame.
class CFishingPad {
 public:
  /// In the child, before the game starts: the pad plugged in; false when
  /// SDL cannot make it.
  bool plugIn();
  /// The right trigger, 0 let go to 1 fully down.
  void trigger(float held);
  /// The right stick, -1 pushed forward to 1 pulled back.
  void rodStick(float back);
  void button(CVirtualJoystick::EPadButton which, bool down);
  /// Frame t of a cast: the trigger pressed at 0, the rod stick pulled back
  /// at 2 and held 27 frames, pushed forward at 29, both let go at 51; true
  /// on the cast's last frame.
  bool castFrame(int32_t t);
  /// Frame t of the hook set, 0 the frame the fish is on: the rod stick
  /// pulled back past its dead zone, 0.125 of the rest further each frame
  /// from 1 to 8, then let go. "Hook is set!" shows on the sixth lifted frame.
  void hookSetFrame(int32_t t);
  static constexpr int32_t kCastFrames = 51;
  static constexpr int32_t kHookSetFrames = 8;

  std::optional<CVirtualJoystick> pad;
};

/// A person's hand on the mouse and the keyboard, timed by the wall clock:
/// each act is put on SDL's queue at its own moment by a thread of the
/// hand's own, as the devices put their events there while the game is
/// busy drawing a frame; the game reads them at its next frame, whenever
/// that comes. A mouse motion is spread over its seconds as a mouse reports
/// it, a hundred times a second. Times are seconds from now.
class CWallClockHand {
 public:
  using Clock = std::chrono::steady_clock;
  CWallClockHand() = default;
  CWallClockHand(const CWallClockHand&) = delete;
  CWallClockHand& operator=(const CWallClockHand&) = delete;
  ~CWallClockHand();

  /// The left mouse button pressed (down) or let go, after seconds.
  void button(double after, bool down);
  /// The mouse moved back toward the player (positive counts) or forward,
  /// from after seconds for lasting seconds.
  void pull(double after, double lasting, int32_t counts);
  /// A key down or up, after seconds.
  void key(double after, int32_t scancode, bool down);
  /// Nothing is left to play.
  bool idle();
  /// Every act not yet played is dropped.
  void cancel();
  /// The moment of the wall clock an act after seconds is played at.
  static Clock::time_point at(double after);

 private:
  struct SAct {
    Clock::time_point when;
    int32_t kind;  ///< 0 button, 1 motion, 2 key
    int32_t value;
    bool down;
  };
  void add(const SAct& act);
  void run();
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::vector<SAct> m_acts;  ///< sorted by when
  std::thread m_thread;
  bool m_stop = false;
  bool m_playing = false;
};
