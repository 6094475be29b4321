#pragma once

// A road through the real game walked as a person walks it: on the game's
// own clock (the wall clock, each frame's step measured and clamped by the
// game) at the frame rate the machine draws, reading the screen and nothing
// else. What a drawn frame shows is read from the texts the drawing layer
// told a text probe (render/text_probe.h), with the boxes they stand in, and
// from the frame's pixels: which button of a menu is focused is the one
// the focus's gold fills a good part of; a menu stands and takes keys once
// its texts stand still from one drawn frame to the next. Every key and
// mouse act is an event put on SDL's queue by a hand on the wall clock
// (CWallClockHand), a reaction time after the drawn frame that showed what
// it answers. A watchdog fails the run when a key is not taken or its
// answer does not show in time, or a step waits too long.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/text_probe.h"
#include "road_test_support.h"

namespace screen_road {

using Clock = std::chrono::steady_clock;

/// A player answers the screen this long after the frame that showed it,
/// and a key is held down this long (seconds).
constexpr double kReact = 0.25;
constexpr double kKeyHeld = 0.12;
/// Seconds a level has to show the answer to a key before the watchdog
/// fails the run.
constexpr double kReactionSeconds = 10.0;
/// Seconds a pressed key may take to be taken off the window's queue.
constexpr double kInputSeconds = 5.0;
/// Seconds a menu has to show a pressed key's answer (the focus moved)
/// before the player presses again: the main menu lets the keys go by for
/// its first moments.
constexpr double kPressAgainSeconds = 1.5;

/// A text the last drawn frame showed on the screen, as the drawing layer
/// told it: its words, the pixels its glyphs cover on the screen, its
/// colour as drawn and the box it belongs to (a button, a window's title
/// banner, a message box). A text drawn faded out (alpha under a quarter)
/// is not read. A text drawn into a picture (a render texture: the scene's
/// main picture, which the HUD is drawn into too; a carousel's) is read
/// where that picture is shown.
struct SText {
  std::string text;
  STextProbeRect rect;
  uint32_t colour = 0;
  std::string box;
  STextProbeRect boxRect;
  int32_t surface = -1;  ///< the screen, or the picture (a render texture) it was drawn into
  /// The screen's rectangle the picture is shown over (the surface's
  /// viewport as drawn, when its showing was not told).
  STextProbeRect viewport;
};

/// In the child, before the game starts: the probe the road reads with is
/// installed over whatever probe is there (every run's text layout check,
/// which it still tells everything).
void installScreenTexts();

/// The picture on the screen is black: a grid of its pixels all dark.
bool blackPicture();
/// A road's present, on a frame it drew: that frame's texts become the
/// ones shown, those of the drawn frame before kept to tell what stands.
/// A black picture (a level's first pictures) says nothing and shows
/// nothing: false.
bool takeTheDrawnFrame();

/// The texts of the last drawn frame (seen, not faded out) and of the drawn
/// frame before it.
const std::vector<SText>& shownTexts();
/// The boxes the last drawn frame opened, each as its box and boxRect (a
/// box may hold no text: the line tension meter's frame).
const std::vector<SText>& boxesShown();
/// A box named box was drawn on the last drawn frame.
bool showsBox(const std::string& box);
/// A text holding words, drawn at full strength (not fading in or out);
/// null when none is.
const SText* findText(const std::string& words);
bool fullStrength(const SText& t);
/// The words the loading screen drew since forgetTheLoadingScreen (its own
/// thread draws the screen while a level loads), each once.
std::vector<std::string> loadingScreenWords();
void forgetTheLoadingScreen();
/// s without the blanks before and after it (a label drawn padded).
std::string trimmed(const std::string& s);
/// The screen's words in the order drawn, one space between texts.
std::string screenWords();
bool says(const std::string& words);
/// A profile as the profile file on the disk holds it now: its name and its
/// slot's record (the offsets kRecord* of core/profile.h).
struct SSavedProfile {
  std::string name;
  std::vector<uint8_t> record;
};
/// The profiles of the profile file in the player's saved-games folder, as
/// the disk holds them now (the load list's names); empty when the file is
/// missing or not whole. A save is done when what it wrote is there: what
/// stays, where its notices ("Saving", "Game Saved" for two seconds of game
/// time) may fall between the frames a loaded machine draws.
std::vector<SSavedProfile> profilesOnDisk();
/// The disk holds a profile named name (its record in record, when given).
bool profileOnDisk(const std::string& name, SSavedProfile* record = nullptr);
bool sameRect(const STextProbeRect& a, const STextProbeRect& b, float by = 0.5f);
/// The text stands: drawn with the same words in the same place (within by
/// pixels) on the drawn frame before (a window opening, a camera flying
/// between the front end's stations, a carousel turning move their texts).
bool stands(const SText& t, float by = 0.5f);
/// A drawn frame with no text stands as a picture: at least nine in ten of a
/// grid of its pixels as on the drawn frame before (a camera flying between
/// the front end's stations moves them all; water's ripples a few). A frame
/// with texts stands when they all do (stands).
bool pictureStands();
/// A standing text that reads words exactly, in a box named box (any box
/// when empty).
const SText* standingText(const std::string& words, const std::string& box = "");
/// A standing text that holds words.
bool showsStanding(const std::string& words);
/// The speedometer's reading under its dial ("Speed: 40 mph"); -1 when the
/// frame shows none.
int32_t speedometerReading();
/// The Boat Garage's card in the middle: its "Top Speed:" figure ("40.0"),
/// empty when the frame shows none.
std::string garageTopSpeedShown();

/// The card in front of one of the store's carousels (its rods, reels,
/// lures, lines) as it reads: the item's name, its price, what the tackle
/// box holds of it and the money.
struct SStoreCard {
  /// owned for a card that reads "UNLIMITED".
  static constexpr int32_t kUnlimited = 1 << 20;
  std::string name;
  double price = -1.0;
  int32_t owned = -1;  ///< -1 unread
  bool fromTheKit = false;  ///< "In your starting kit" rather than "In your tackle box"
  double money = -1.0;
  bool read() const { return !name.empty() && price >= 0.0 && owned >= 0 && money >= 0.0; }
};
/// The card in front: its "Price:" drawn largest (the carousel's cards
/// behind it are drawn smaller), its name the nearest card text above it in
/// the names' colour, its values under their labels; each standing.
SStoreCard storeCardInFront();

/// The buttons of a menu or dialog as the screen shows them: the label's
/// text in its button's box; of the box's pixels looked at (area), those
/// in the focus's gold.
struct SButton {
  std::string label;
  STextProbeRect box;
  int32_t gold = 0;
  int32_t area = 0;
};
/// The buttons shown, top to bottom, when every one of them stands; empty
/// otherwise.
std::vector<SButton> buttonsShown();
/// The index of the focused button: the one the gold fills a fifth of or
/// more (the most, should two); -1 when none is.
int32_t focusedOf(const std::vector<SButton>& buttons);
/// The button labelled label, else the first whose label holds it; -1 when
/// none does.
int32_t indexOf(const std::vector<SButton>& buttons, const std::string& label);
/// The buttons shown stand, hold every label of labels, and the one
/// holding focused is focused (any, when empty).
bool menuShows(const std::vector<std::string>& labels, const std::string& focused = "");
/// The label of the focused button; empty when none is.
std::string focusedLabel();

/// The main menu (its buttons standing).
bool mainMenuShows(const std::string& focused = "");
/// A yes/no dialog titled title stands with the button focused focused.
bool yesNoShows(const std::string& title, const std::string& focused = "");

/// The watchdog of a road on the wall clock: a level must go on taking
/// input. Each key the road presses must be taken off the window's queue
/// by the game's message pump within kInputSeconds of its press: a hook
/// before the game's own counts the key messages the pump takes. (The
/// keyboard's idle time, which the pump sets back to nought, does not tell
/// it on a slow machine: its frames add at most a sixteenth of a second
/// each, so a key taken on the frame or two after the last one never
/// showed a drop from the idle time it came at.) A
/// level can take the keys and still answer none (its input held, its hero
/// gone): a key whose answer the road expects must show it on a drawn frame
/// within kReactionSeconds.
class CWatchdog {
 public:
  /// A key was pressed (kReact from now). One pressed again while the
  /// last is still not taken keeps the last one's time.
  void pressed();
  /// The answer to the key just pressed: answered is asked on each drawn
  /// frame until it holds.
  void expect(std::function<bool()> answered, const std::string& what);
  /// At each presented frame: why the road fails, empty while the level
  /// takes input.
  std::string frame(bool drawn, bool handIdle);

 private:
  bool m_watching = false;
  /// The key messages taken before the press.
  uint32_t m_takenBefore = 0;
  Clock::time_point m_takenBy;
  std::function<bool()> m_answered;
  std::string m_awaited;
  Clock::time_point m_answerBy;
};

/// The road platform on the wall clock: the game runs at its own frame
/// limit (framesASecond) and draws what the machine draws; the road's steps
/// are ready only on a drawn frame that shows the hand's work (its last act
/// played two frames before or more); a key is pressed by the hand kReact
/// after the frame that showed the step ready.
class CScreenRoad : public CRoadPlatform {
 public:
  /// At the game's frame limit, acting on the first frame that shows a step
  /// ready, with no pause after it; a step waits a minute at most (the
  /// screen it waits for is not coming).
  CScreenRoad() {
    unlimited = false;
    reactionFrames = 1;
    pauseFrames = 0;
    maxFrames = 1 << 30;
    stepFramesAllowed = 60 * 30;
  }
  void renderView(int32_t view, int32_t x, int32_t y, int32_t width, int32_t height) override;
  void present() override;
  /// A key pressed and let go by the hand; the watchdog waits for the game
  /// to take it.
  void press(int32_t scancode) override;
  void add(std::function<bool()> ready, std::function<void()> act, const std::string& stage = "") override;
  /// The frame just presented is drawn and shows what the hand did: its
  /// last act was played two frames ago or more, so the game has taken it
  /// in (it reads its input between frames) before it drew this one.
  bool seesTheHandsWork() const { return drawn && framesIdle >= 2; }
  /// The run fails: why is told (stderr and onFail), the steps left and the
  /// hand's acts not yet played dropped, the last screen kept and the
  /// window closed. Only the first failure counts.
  virtual void fail(const std::string& why);

  /// The game's own frame limit: its frames on the wall clock.
  float framesASecond = 30.0f;
  /// The longest a step may wait on the wall clock (seconds) before the
  /// player gives up, beside stepFramesAllowed.
  double stepSecondsAllowed = 1e9;
  /// Runs on each drawn frame once its texts are read, before the road's
  /// step (a watch that must not miss a message shown for a moment).
  std::function<void()> eachDrawnFrame;
  /// Told the failure's words (the run's record).
  std::function<void(const std::string&)> onFail;
  /// Set: every drawn frame's texts are written to stderr when they change.
  bool traceTexts = false;
  /// Set: each step is written to stderr as it is taken.
  bool traceSteps = false;
  CWallClockHand hand;
  CWatchdog watchdog;
  bool drawing = false;
  bool drawn = false;  ///< the frame just presented was drawn
  /// A black picture (a level's load) was presented since the road last
  /// set it false.
  bool blackSeen = false;
  int32_t framesIdle = 0;  ///< frames presented since the hand played its last act
  Clock::time_point lastPaced = Clock::now();
  Clock::time_point stepSince = Clock::now();
  std::string lastWords;
  bool failed = false;
  std::string failure;

 private:
  void walk();
};

/// A step that looks at each drawn frame the hand's work shows until body
/// says it is done (true); stage names what the player waits for.
void addLoop(CScreenRoad& road, const std::string& stage, std::function<bool()> body);

/// A key pressed whose answer must show: the watchdog waits for answered.
void layReaction(CScreenRoad& road, std::function<bool()> ready, int32_t scancode, std::function<bool()> answered,
                 const std::string& what);

/// On a menu that screen() says is up: Down or Up until the button holding
/// label is the focused one, then Return (when pressReturn). A key the menu
/// let go by (the focus did not move within kPressAgainSeconds) is pressed
/// again; the Return is pressed once, and what it leads to is the next
/// step's (answered, when given, is waited for by the watchdog).
void layChoose(CScreenRoad& road, std::function<bool()> screen, const std::string& label, const std::string& stage,
               std::function<bool()> answered = nullptr, bool pressReturn = true);
/// As layChoose, the button only focused: no Return.
void layFocus(CScreenRoad& road, std::function<bool()> screen, const std::string& label, const std::string& stage);
/// The main menu's Quit chosen and the question it asks, "Quit?",
/// answered Yes.
void layQuitTheGame(CScreenRoad& road, std::function<bool()> mainMenu);

/// A key pressed once ready until answered shows (a menu lets keys go by
/// for its first moments): pressed again once the screen has stood
/// unchanged for kPressAgainSeconds (a screen moving or changing is the
/// answer on its way), six times at most before the run fails.
void layPress(CScreenRoad& road, std::function<bool()> ready, int32_t scancode, std::function<bool()> answered,
              const std::string& stage);

/// The character's name prompt: the name offered erased, typed typed, and
/// Return once the prompt shows it as shown (the game shows names in
/// capitals).
void layTheName(CScreenRoad& road, const std::string& typed, const std::string& shown);

/// From the profiles station at the intro flight's end to the main menu
/// with a new profile, as its screens ask: New Game, the character
/// window's Return, the name typed over the one offered, the game mode
/// ("Arcade" or "Orrinbrook").
void layTheNewProfile(CScreenRoad& road, const std::string& name, const std::string& mode = "Arcade");

/// A step that keeps count pictures drawn in a row once ready (the first
/// on the frame the step is ready), then hands them to look. The game draws
/// every frame while the step takes them.
void addPictures(CScreenRoad& road, std::function<bool()> ready, int32_t count,
                 std::function<void(const std::vector<SScreen>&)> look, const std::string& stage = "");

}  // namespace screen_road
