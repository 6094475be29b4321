// The main menu's statistics, leaderboard and credits windows, driven as a
// player drives them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "core/loading_screen.h"
#include "front_end_content.h"
#include "menus/challenge_select.h"
#include "frontend/frontend_flags.h"
#include "menus/frontend_menus_test_support.h"
#include "menus/main_menu_options.h"
#include "menus/main_menu_station.h"
#include "menus/main_menu_windows.h"
#include "sound/sound_engine.h"
#include "sys/win32/window_events.h"
#include "ui/menu_input.h"

namespace {

using MainMenuUI::CreditsWindow;
using MainMenuUI::StatisticsWindow;

// Puts a main-menu station with its real sub-windows on the front-end test base. Tests send taps,
// mouse buttons and frames to the station, then check the windows' fields, the recorded quads and
// the recorded hints.
class MainMenuWindowsTest : public CFrontEndMenusTest {
 protected:
  void SetUp() override {
    CFrontEndMenusTest::SetUp();
    // Static, because the station code is handed a pointer to it that has to stay valid after
    // SetUp returns. It is installed before the station is set up, so that the windows exist when
    // the lines below use them.
    static const SMainMenuWindowBuilder kBuilder = {buildMainMenuWindows, rewindMainMenuCredits};
    setMainMenuWindowBuilder(&kBuilder);
    CMS_BMainMenu::registerClass();
    hero = place(new CMenuHero(), "Hero");
    station = place(new CMenuStation_MainMenu(), "MenuStation_MainMenu0");
    station->hCameraPoint = SEntityHandle(point("MainMenuPoint"));
    setUp(station);
    startAt(station);
    frames(station, 60);  // the set-up's input delay
    stats.reset();
    // Points the window at the fixture's own counters, so a test can fill them in without touching
    // the game's statistics.
    statisticsWindow()->statistics = &stats;
    // The static profile outlives a single test, and some tests expect this flag to become 1, so
    // it has to start from 0.
    getStaticProfile().saveNeeded = 0;
  }
  void TearDown() override {
    setMainMenuWindowBuilder(nullptr);
    CFrontEndMenusTest::TearDown();
  }
  StatisticsWindow* statisticsWindow() { return static_cast<StatisticsWindow*>(station->statisticsWindow); }
  CreditsWindow* creditsWindow() { return static_cast<CreditsWindow*>(station->creditsWindow); }
  // Opens the window directly instead of pressing its button. The 20 frames let it fade in, since
  // a draw below the minimum scale would record nothing.
  void openStatistics() {
    station->openWindow(station->statisticsWindow);
    station->setFocus(station->statisticsWindow);
    frames(station, 20);
  }
  // Binary mode keeps the line ends as the test wrote them, so "\r\n" and "\n" can be mixed in one
  // file.
  void writeCredits(const std::string& text) {
    std::filesystem::create_directories("data");
    std::ofstream("data/Credits.txt", std::ios::binary) << text;
    // The file is written past the engine's own file code, so the path cache is dropped to make
    // the next open look at the disk again.
    invalidateDiskPathCache();
  }
  void draw() {
    // Quads from an earlier draw would add to the counts, so the list starts empty and holds one
    // pass.
    quads.clear();
    station->drawGizmo(nullptr, nullptr);
  }

  CMenuStation_MainMenu* station = nullptr;
  CStatistics stats;
};

struct SRow {
  const char* label;
  const char* value;
};

TEST_F(MainMenuWindowsTest, TheReportRowByRow) {
  stats.counters[26] = 120;
  stats.counters[27] = 7;
  // 88.25 is exact in binary, so "%0.1f" meets a tie; the expected "88.2" relies on rounding to
  // the even digit.
  stats.totals[2] = 88.25f;
  stats.totals[5] = 3000.0f;  // average over 120 casts: 25.0
  stats.counters[28] = 3;
  stats.counters[30] = 9;
  stats.counters[31] = 1;  // legendary: 10 fish in all
  stats.counters[32] = 4;
  stats.counters[33] = 2;
  // The divisor is 9 ordinary plus 1 legendary fish: 55 / 10 = 5.5.
  stats.totals[3] = 55.0f;  // average 5.5
  stats.totals[4] = 11.26f;
  stats.counters[35] = 640;
  stats.counters[2] = 5;   // Large Mouth Bass
  stats.counters[11] = 4;  // Trout
  // Legendary counters follow the twelve ordinary ones, so species 3 is at 12 + 3. It yields a row
  // of its own with a blank value.
  stats.counters[12 + 3] = 1;  // a legendary Muskie
  stats.lakes[2].weight = 42.04f;
  // Two spots in two different lakes, so the expected 2 shows that the count runs across lakes.
  stats.lakes[2].explored[0] = 1;
  stats.lakes[9].explored[4] = 1;
  stats.counters[36] = 1250;
  stats.totals[9] = 99.5f;
  stats.counters[38] = 4;
  // 3 won of 4 entered is a share of 0.75, shown as "75 %". The report cuts the fraction off, so 2
  // of 3 would show 66.
  stats.counters[39] = 3;

  ::StatisticsWindow rows;
  MainMenuUI::buildStatisticsReport(stats, rows);
  const SRow expected[] = {
      {"Casts", ""},
      {"Number of casts:", "120"},
      {"Number of perfect casts:", "7"},
      {"Furthest cast distance:", "88.2 feet"},
      {"Average cast distance:", "25.0 feet"},
      {"Total cast distance:", "3000.0 feet"},
      {"Number of snags:", "3"},
      {" ", ""},
      {"Catching", ""},
      {"Total fish caught:", "9"},
      {"Total fish lost:", "4"},
      {"Total fish released:", "2"},
      {"Legendary fish caught:", "1"},
      {"Largest fish weight: ", "11.3 lbs"},
      {"Average fish weight: ", "5.5 lbs"},
      {"Total reputation earned:", "640"},
      {" ", ""},
      {"Fish Caught", ""},
      {"Large Mouth Bass", "5"},
      {"Trout", "4"},
      {"Legendary Muskie", " "},
      {" ", ""},
      {"Lake Scores:", ""},
      {"Lake name", "Total Weight"},
      {"Lake Amistad", "0.0"},
      {"Lake Ouachita", "0.0"},
      {"Lake Fork", "42.0"},
      {"Lake Wylie", "0.0"},
      {"Lake Guntersville", "0.0"},
      {"Lake Champlain", "0.0"},
      {"Lake Oneida", "0.0"},
      {"Lake Pickwick", "0.0"},
      {"Lake Toho", "0.0"},
      {"Table Rock Lake", "0.0"},
      {"Exploration spots found:", "2"},
      {" ", ""},
      {"Money Earned:", "$1250.00"},
      {"Money Spent:", "$99.50"},
      {" ", ""},
      {"Equipment", ""},
      {"Favored Rod:", ""},
      {"Favored Lure:", ""},
      {"Successful Rod:", ""},
      {"Successful Lure:", ""},
      {" ", ""},
      {"Tournaments", ""},
      {"Tournaments Entered:", "4"},
      {"Tournaments Won: ", "3"},
      {"Success Rate:", "75 %"},
  };
  // Must be an ASSERT: with a wrong count the loop below could read past the end of expected.
  ASSERT_EQ(rows.rowCount, sizeof(expected) / sizeof(expected[0]));
  for (uint32_t i = 0; i < rows.rowCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(rows.rows[i].label, expected[i].label);
    EXPECT_STREQ(rows.rows[i].value, expected[i].value);
  }
  // Headings underlined but for the four equipment labels.
  EXPECT_EQ(rows.rows[0].heading, 1);
  // Row 39 is "Equipment" and row 40 "Favored Rod:". The indices hold for this data alone, as the
  // three species rows above shift what follows.
  EXPECT_EQ(rows.rows[39].heading, 1);
  EXPECT_EQ(rows.rows[40].heading, 0);
  EXPECT_EQ(rows.rows[40].colors[0], 0xFFF6EB73u);
}

// The scroll arrows are the only square quads half a unit on a side (the
// fixture font's glyphs are a quarter wide and half a unit high per unit of
// text scale); the heading bars are 9 by 0.125.
int32_t countSquares(const std::vector<SMenuQuad>& quads, float side) {
  // Sizes are compared with a small tolerance because they are products of floats.
  int32_t n = 0;
  for (const SMenuQuad& q : quads) n += std::fabs(q.w - side) < 1e-4f && std::fabs(q.h - side) < 1e-4f ? 1 : 0;
  return n;
}
int32_t countBars(const std::vector<SMenuQuad>& quads) {
  int32_t n = 0;
  for (const SMenuQuad& q : quads) n += std::fabs(q.w - 9.0f) < 1e-4f && std::fabs(q.h - 0.125f) < 1e-4f ? 1 : 0;
  return n;
}

TEST_F(MainMenuWindowsTest, FifteenRowsTheClampArrowsOnlyForHiddenRowsAndKeysScroll) {
  openStatistics();
  StatisticsWindow* w = statisticsWindow();
  draw();
  // Empty statistics: 46 rows (no species, no equipment names).
  ASSERT_EQ(stats.lines.rowCount, 46u);
  // Row 0 is the first shown, so nothing is hidden above, while 0 + 15 < 46 leaves rows hidden
  // below.
  EXPECT_EQ(countSquares(quads, 0.5f), 1);  // only the down arrow
  // Underlined rows among the first 15: "Casts" and "Catching".
  EXPECT_EQ(countBars(quads), 2);
  for (int32_t i = 0; i < 3; ++i) tap(station, kScancodeDown);
  EXPECT_EQ(w->firstShownRow, 3);
  draw();
  // From row 3 there are hidden rows on both sides: three above, and 3 + 15 = 18 is still less
  // than 46.
  EXPECT_EQ(countSquares(quads, 0.5f), 2);
  tap(station, kScancodeUp);
  EXPECT_EQ(w->firstShownRow, 2);
  // Far past the end: the draw clamps to count - 15 and hides the down arrow.
  w->firstShownRow = 500;
  draw();
  // The draw writes the clamped value back to the window, so the next key press starts from 31 and
  // not from 500.
  EXPECT_EQ(w->firstShownRow, 46 - 15);
  // 31 + 15 equals 46, so nothing is hidden below and the one arrow left is the upper one.
  EXPECT_EQ(countSquares(quads, 0.5f), 1);
  // Up at the top stays at 0.
  w->firstShownRow = 0;
  tap(station, kScancodeUp);
  EXPECT_EQ(w->firstShownRow, 0);
}

TEST_F(MainMenuWindowsTest, TheMouseBandsScrollWhileHeld) {
  openStatistics();
  StatisticsWindow* w = statisticsWindow();
  // The point lies inside the down band, between 0.55 and 0.6 across and between 0.8 and 0.85
  // down.
  mouseButton(true, 0.575f, 0.825f);
  frames(station, 4);
  // One row for each frame the button is held, not one for the press.
  EXPECT_EQ(w->firstShownRow, 4);
  mouseButton(false, 0.575f, 0.825f);
  // Frames with the button up must not scroll; the count of 2 further down would be off if they
  // did.
  frames(station, 2);
  mouseButton(true, 0.575f, 0.325f);
  frames(station, 2);
  // Two frames in the up band take the row from 4 back to 2.
  EXPECT_EQ(w->firstShownRow, 2);
  mouseButton(false, 0.575f, 0.325f);
  frames(station, 2);
  // Outside the band's columns nothing scrolls.
  mouseButton(true, 0.7f, 0.825f);
  frames(station, 3);
  EXPECT_EQ(w->firstShownRow, 2);
  mouseButton(false, 0.7f, 0.825f);
  frames(station, 2);
}

TEST_F(MainMenuWindowsTest, CancelFocusesStatisticsAndHintsFollowTheSelection) {
  openStatistics();
  EXPECT_EQ(hints.hint0Value, 2);
  // Escape reaches the window's onCancel, which asks the station for the main window with the
  // button of this report focused.
  tap(station, kScancodeEscape);
  EXPECT_EQ(station->getCurrentWindow(), station->mainWindow);
  EXPECT_EQ(station->getRoot()->focused, station->statisticsButton);
  EXPECT_EQ(hints.hint0Value, 0);
}

TEST_F(MainMenuWindowsTest, TheLeaderboardShowsItsTitleOnly) {
  station->openWindow(station->leaderboardWindow);
  station->setFocus(station->leaderboardWindow);
  frames(station, 20);
  draw();
  // The frame's quad and the twelve glyphs of "Leaderboards".
  int32_t glyphs = 0;
  // Counting by the title's colour leaves out the frame's quad; one quad per letter gives 12.
  for (const SMenuQuad& q : quads) glyphs += q.c0 == 0xFFF3E6BFu ? 1 : 0;
  EXPECT_EQ(glyphs, 12);
}

// ------------------------------------------------------------ credits

void showCredits(MainMenuWindowsTest*, CMS_BMainMenu* station) {
  // Goes to the credits straight from the station, without passing through the options.
  station->openWindow(station->creditsWindow);
  station->setFocus(station->creditsWindow);
}

TEST_F(MainMenuWindowsTest, CreditLinesAreCutAt63CharactersAndTheGuardIsRestored) {
  const std::string longLine(70, 'x');
  // Covers three cases at once: a "\r\n" end, a line of 70 characters and a plain line. Three
  // lines are expected back, so the seven characters over the limit are dropped and do not become
  // a line of their own.
  writeCredits("The crew of the boat\r\n" + longLine + "\nLast line\n");
  CreditsWindow* w = creditsWindow();
  // Both starting values are needed: the load sets the guard to 0, so a run from 0 alone would
  // pass even if the guard were not restored.
  for (uint8_t guard : {uint8_t(0), uint8_t(1)}) {
    g_syncOpenGuard = guard;
    ASSERT_TRUE(w->loadCredits());
    EXPECT_EQ(g_syncOpenGuard, guard);
    ASSERT_EQ(w->lines.size(), 3u);
    EXPECT_STREQ(w->lines[0].text, "The crew of the boat");
    EXPECT_EQ(std::string(w->lines[1].text), std::string(63, 'x'));
    EXPECT_STREQ(w->lines[2].text, "Last line");
  }
  // Now the open fails. The guard has to come back on this path too, and the lines of the earlier
  // load have to be gone.
  std::filesystem::remove("data/Credits.txt");
  invalidateDiskPathCache();
  for (uint8_t guard : {uint8_t(0), uint8_t(1)}) {
    g_syncOpenGuard = guard;
    EXPECT_FALSE(w->loadCredits());
    EXPECT_EQ(g_syncOpenGuard, guard);
    EXPECT_TRUE(w->lines.empty());
  }
  // The guard is global, so it is put back for the tests that follow.
  g_syncOpenGuard = 0;
}

TEST_F(MainMenuWindowsTest, WithoutAFileTheMessageShowsAndTheRollEndsTheNextFrame) {
  showCredits(this, station);
  CreditsWindow* w = creditsWindow();
  frames(station, 20);  // faded in
  // This draw tries the file, shows the message and marks the roll as loaded although it has no
  // lines. Leaving is up to update, so the credits are still the current window just after it.
  draw();
  EXPECT_STREQ(cgame->messageSlots[0].text, "Could not read credit data\n");
  EXPECT_EQ(w->loaded, 1);
  EXPECT_EQ(w->finished, 0);
  EXPECT_EQ(station->getCurrentWindow(), station->creditsWindow);
  // The next update finds the list empty, sets finished and leaves the window in the same step.
  frame(station);
  draw();
  EXPECT_EQ(w->finished, 1);
  EXPECT_EQ(w->handled, 1);
  // Back to the options on "Credits".
  EXPECT_EQ(station->getCurrentWindow(), station->optionsWindow);
  EXPECT_EQ(station->getRoot()->focused, station->creditsButton);
}

// The roll starts with its first line a step above the band's foot, where
// it is drawn at full strength at once, and rises ten pixels a second.
TEST_F(MainMenuWindowsTest, TheRollStartsWithItsFirstLineShownAndRisesTenPixelsPerSecond) {
  writeCredits("one\ntwo\n");
  showCredits(this, station);
  CreditsWindow* w = creditsWindow();
  frames(station, 20);
  draw();
  ASSERT_EQ(w->lines.size(), 2u);
  // 480 high: the band's top at 158, 256 deep; a line step of 32. Lines
  // are placed from the band's top.
  EXPECT_EQ(w->rollTop, 158);
  // The layout just made must still be untouched, as lines move in update and not in draw: the
  // first is at 256 - 32 = 224, the second at 256.
  EXPECT_NEAR(w->lines[0].y, 256.0f - 32.0f, 1e-3f);
  EXPECT_NEAR(w->lines[1].y, 256.0f, 1e-3f);
  // One step a frame however many passes draw the window.
  draw();
  frame(station, 0.5f);
  draw();
  // Half a second at ten pixels per second is 5 pixels, so 224 becomes 219. A step taken in draw
  // as well would show up here as a larger change.
  EXPECT_NEAR(w->lines[0].y, 256.0f - 32.0f - 5.0f, 1e-3f);
}

TEST_F(MainMenuWindowsTest, CancelAfterTheChallengesGoesToTheMainMenuAndSavesASecondLater) {
  writeCredits("one\n");
  // Set before the credits open; it alone decides that leaving goes to the main menu and not to
  // the options.
  gChallengesEnded = 1;
  showCredits(this, station);
  frames(station, 20);
  // Cancel calls leave() directly and does not ask whether the roll is laid out or finished.
  tap(station, kScancodeEscape);
  EXPECT_EQ(station->getCurrentWindow(), station->mainWindow);
  EXPECT_EQ(station->getRoot()->focused, station->careerButton);
  // Has to be cleared, or the next visit to the credits would end in the main menu and request a
  // save again.
  EXPECT_EQ(gChallengesEnded, 0);
  EXPECT_EQ(getStaticProfile().saveNeeded, 1);
  EXPECT_FLOAT_EQ(getStaticProfile().messageTime, 1.0f);
  EXPECT_EQ(hints.hint0Value, 0);
}

}  // namespace

// ------------------------------------------------------------ options

namespace {

// Counts the save requests that reach the menu's hooks and inherits the rest of its behaviour from
// the do-nothing base.
class CSaveRecorder : public CDoNothingMainMenuHooks {
 public:
  void requestProfileSave() override { ++saves; }
  int32_t saves = 0;
};

class MainMenuOptionsTest : public MainMenuWindowsTest {
 protected:
  void SetUp() override {
    g_soundEngine.setCategoryCount(4);
    // Gives the four categories the distinct volumes 0.1, 0.2, 0.3 and 0.4, so a slider tied to
    // the wrong category shows up as a wrong number.
    for (int32_t c = 0; c < 4; ++c) g_soundEngine.setCategoryVolume(c, 0.1f * static_cast<float>(c + 1));
    MainMenuWindowsTest::SetUp();
    setMainMenuHooks(&saves);
    hints.bright = 1.2f;
    hints.invert = true;
  }
  void TearDown() override {
    // The recorder is a member of this fixture, so the hooks must let go of it before the fixture
    // is destroyed.
    setMainMenuHooks(nullptr);
    MainMenuWindowsTest::TearDown();
    g_soundEngine.setCategoryCount(0);
  }
  OptionsUI::OptionsWindow* options() { return static_cast<OptionsUI::OptionsWindow*>(station->optionsWindow); }
  // "Options" pressed on the main window as the player presses it.
  void openOptions() {
    // The focus is set by hand, but the window is opened by the Return key, so the button's own
    // action is tested too.
    station->setFocus(station->optionsButton);
    tap(station, kScancodeReturn);
    // A failed ASSERT in a helper ends the helper alone; the calling test would carry on.
    ASSERT_EQ(station->getCurrentWindow(), station->optionsWindow);
    frames(station, 20);
  }
  float volume(int32_t category) { return g_soundEngine.getCategoryVolume(category); }

  CSaveRecorder saves;
};

TEST_F(MainMenuOptionsTest, OpeningReadsMusicSoundBrightnessAndInvertAim) {
  openOptions();
  OptionsUI::OptionsWindow* w = options();
  EXPECT_EQ(station->getRoot()->focused, w->musicSlider);
  // Music is category 2 and so starts at 0.3, while the sound slider takes its start from category
  // 0, at 0.1.
  EXPECT_FLOAT_EQ(w->musicSlider->getValue(), 0.3f);
  EXPECT_FLOAT_EQ(w->soundSlider->getValue(), 0.1f);
  EXPECT_FLOAT_EQ(w->brightnessSlider->getValue(), 1.2f);
  EXPECT_FLOAT_EQ(w->brightnessSlider->max, 1.5f);
  EXPECT_FLOAT_EQ(w->musicSlider->max, 1.0f);
  EXPECT_EQ(w->invertAim->value, 1);
  // Filling the sliders on opening must not count as a change, or leaving without a key press
  // would save.
  EXPECT_EQ(w->changed, 0);
}

TEST_F(MainMenuOptionsTest, TheSoundSliderWritesEffectsAmbienceAndDialogAtOnceNeverMusic) {
  openOptions();
  // Opening puts the focus on the music slider, so one step down reaches the sound slider.
  tap(station, kScancodeDown);
  ASSERT_EQ(station->getRoot()->focused, options()->soundSlider);
  tap(station, kScancodeRight);
  const float v = options()->soundSlider->getValue();
  EXPECT_GT(v, 0.1f);
  EXPECT_FLOAT_EQ(volume(0), v);
  EXPECT_FLOAT_EQ(volume(3), v);
  EXPECT_FLOAT_EQ(volume(1), v);
  // Category 2 is the one that the sound slider must leave alone.
  EXPECT_FLOAT_EQ(volume(2), 0.3f) << "the music keeps its volume";
  EXPECT_EQ(options()->changed, 1);
  // Brightness and invert aim apply at once too.
  tap(station, kScancodeDown);
  tap(station, kScancodeRight);
  EXPECT_GT(hints.bright, 1.2f);
  tap(station, kScancodeDown);
  tap(station, kScancodeLeft);
  EXPECT_FALSE(hints.invert);
}

TEST_F(MainMenuOptionsTest, CancelAfterAChangeWaitsAndSavesWithoutOneDoesNeither) {
  openOptions();
  tap(station, kScancodeEscape);
  EXPECT_EQ(station->getCurrentWindow(), station->mainWindow);
  EXPECT_EQ(station->getRoot()->focused, station->optionsButton);
  EXPECT_LE(station->inputDelay, 0.0f);
  EXPECT_EQ(station->savePending, 0);
  // One second without a save shows that none was merely delayed.
  frames(station, 60);
  EXPECT_EQ(saves.saves, 0);

  openOptions();
  tap(station, kScancodeLeft);  // music down
  EXPECT_LT(volume(2), 0.3f);
  tap(station, kScancodeEscape);
  EXPECT_EQ(station->savePending, 1);
  // The delay blocks input while the save is pending, and the save comes when it has run out.
  EXPECT_GT(station->inputDelay, 0.3f);
  frames(station, 12);  // 0.2 s: still waiting, input ignored
  EXPECT_EQ(saves.saves, 0);
  // With the 12 frames before, this makes 36 frames or 0.6 seconds, enough for the delay to pass.
  // A count of exactly 1 also rules out a repeated request.
  frames(station, 24);
  EXPECT_EQ(saves.saves, 1);
  EXPECT_EQ(station->savePending, 0);
}

TEST_F(MainMenuOptionsTest, CreditsOpensTheRollAndLeavingReturnsToCreditsInTheOptions) {
  writeCredits("one line\n");
  openOptions();
  // Four steps down from music: sound, brightness, invert aim, credits.
  for (int32_t i = 0; i < 4; ++i) tap(station, kScancodeDown);
  ASSERT_EQ(station->getRoot()->focused, station->creditsButton);
  tap(station, kScancodeReturn);
  EXPECT_EQ(station->getCurrentWindow(), station->creditsWindow);
  EXPECT_EQ(station->getRoot()->focused, station->creditsWindow);
  // Selecting the window rewinds the roll, and nothing is read before a draw at full fade.
  EXPECT_EQ(creditsWindow()->loaded, 0);
  EXPECT_FALSE(station->scrollsVertically());
  frames(station, 20);
  tap(station, kScancodeEscape);
  EXPECT_EQ(station->getCurrentWindow(), station->optionsWindow);
  EXPECT_EQ(station->getRoot()->focused, station->creditsButton);
  EXPECT_EQ(hints.hint0Value, 0);
}

// Stands in for the menu behind the list-style options window and counts the calls it receives, so
// no window change is needed to check them.
class CCallbackRecorder : public CMenuCallback {
 public:
  void returnToMainWindow() override { ++returns; }
  void showCredits() override { ++credits; }
  int32_t returns = 0;
  int32_t credits = 0;
};

// Builds the window directly and drives it with keys. It starts on the sound row, keeps its values
// as fractions from 0 to 1 and reports credits and cancel through the callback.
TEST_F(MainMenuOptionsTest, TheListStyleWindowByDirectCalls) {
  CCallbackRecorder owner;
  auto* w = new COptionsWindow(station->getRoot(), GenericTexturedUI::kitTemplates().panel, &owner);
  EXPECT_FLOAT_EQ(w->sound, 0.1f);
  EXPECT_FLOAT_EQ(w->music, 0.3f);
  EXPECT_FLOAT_EQ(w->brightness, 0.8f);  // 1.2 / 1.5
  w->buildItems();
  EXPECT_FLOAT_EQ(w->musicSlider->getValue(), 0.5f);
  station->openWindow(w);
  station->setFocus(w);
  auto press = [&](int32_t scancode) { tap(station, scancode); };
  // A press moves the value by a tenth. Sound goes to categories 0, 1 and 3, and category 2 stays
  // at 0.3.
  press(kScancodeRight);  // sound 0.1 -> 0.2
  EXPECT_NEAR(volume(0), 0.2f, 1e-5f);
  EXPECT_NEAR(volume(3), 0.2f, 1e-5f);
  EXPECT_NEAR(volume(1), 0.2f, 1e-5f);
  EXPECT_FLOAT_EQ(volume(2), 0.3f);
  EXPECT_NEAR(w->soundSlider->getValue(), 0.2f, 1e-5f);
  press(kScancodeDown);
  press(kScancodeDown);
  // The row holds a fraction of the 1.5 maximum, so 0.7 is written out as 0.7 * 1.5 = 1.05.
  press(kScancodeLeft);  // brightness 0.8 -> 0.7 of 1.5
  EXPECT_NEAR(hints.bright, 1.05f, 1e-4f);
  char text[64];
  w->rowText(COptionsWindow::eRowInvertLook, text, sizeof(text));
  EXPECT_STREQ(text, "Invert Look: Yes");
  press(kScancodeDown);
  press(kScancodeLeft);
  EXPECT_FALSE(hints.invert);
  // Two steps from the invert row, as one more row lies between it and the credits.
  press(kScancodeDown);
  press(kScancodeDown);
  EXPECT_EQ(w->row, COptionsWindow::eRowCredits);
  press(kScancodeReturn);
  EXPECT_EQ(owner.credits, 1);
  press(kScancodeEscape);
  EXPECT_EQ(owner.returns, 1);
  // Leaving after changes asks for a profile save, seen here as the flag that SetUp had cleared.
  EXPECT_EQ(getStaticProfile().saveNeeded, 1);
}

}  // namespace

// ------------------------------------------------------------ content

namespace {

TEST_F(MainMenuWindowsTest, TheBuildersCreditsRollWithTheLongLineCut) {
  writeCredits(creditsText());
  CreditsWindow* w = creditsWindow();
  ASSERT_TRUE(w->loadCredits());
  const std::vector<std::string> lines = creditsLines();
  ASSERT_EQ(w->lines.size(), lines.size());
  int32_t cut = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // A shorter line comes back whole from substr, so one comparison covers both the cut and the
    // uncut lines.
    EXPECT_EQ(std::string(w->lines[i].text), lines[i].substr(0, 63)) << i;
    cut += lines[i].size() > 63 ? 1 : 0;
  }
  // Makes sure that the content really has a line over the limit; without one the cut would go
  // untested.
  EXPECT_EQ(cut, 1);
}

TEST_F(MainMenuWindowsTest, TheBuildersPicturesAreTheLakeTablesPictures) {
  // The order matters: entry i is compared with picture i below, and it differs from the lake
  // order of the statistics report.
  const char* const levels[] = {"AMISTAD.lvl",  "CHAMPLAIN.lvl", "FORK.lvl",      "GUNTERSVILLE.lvl",
                                "ONEIDA.lvl",   "OUACHITA.lvl",  "PICKWICK.lvl",  "TABLE_ROCK_LAKE.lvl",
                                "LAKE_TOHO.lvl", "WYLIE.lvl"};
  const std::vector<SMenuTexture> pictures = lakePictures();
  // An ASSERT, because the loop indexes the ten level names with the number of pictures.
  ASSERT_EQ(pictures.size(), 10u);
  for (size_t i = 0; i < pictures.size(); ++i) {
    String picture;
    getLakeDisplayName(picture, levels[i]);
    EXPECT_EQ(pictures[i].name, picture.c_str());
  }
  // Searched by name and not by position, since the challenge table has its own order.
  for (int32_t i = 0; i < kChallengeCount; ++i) {
    bool found = false;
    for (const SMenuTexture& p : pictures) found = found || p.name == challengeEntries()[i].picture;
    EXPECT_TRUE(found) << challengeEntries()[i].picture;
  }
}

}  // namespace
