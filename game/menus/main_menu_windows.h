#pragma once

// The main menu's sub-windows: the statistics report, the leaderboard (its
// title only), the credits roll and the options. They are built into the
// main-menu station by buildMainMenuWindows, installed as the station's
// window builder, and reach the station through their tree's owner.
//
// Statistics: the report of the game's CStatistics is rebuilt at every draw
// and shows 15 rows from the first shown row (clamped when drawn), with an
// arrow where rows are hidden above or below. Up and down (keys, pad, or
// the left button held on the bands at 0.55-0.6 of the width and 0.3-0.35 /
// 0.8-0.85 of the height) scroll one row.
//
// Credits: the lines of "data\Credits.txt" (each cut at 63 characters) roll
// up a band of 256 pixels from a third of the screen height at 10 pixels per
// second, faded over one line height at both edges; the roll starts only
// once the window has faded in. At its end, or on cancel, the player goes
// back to the options with "Credits" focused, or after the challenges have
// ended to the main menu with a profile save a second later.
//
// Units: menu units for the windows, screen pixels (640 wide) for the roll,
// seconds. Main thread only.

#include <cstdint>
#include <vector>

#include "render/texture_cache.h"
#include "ui/ui_window.h"

class CMS_BMainMenu;
class CStatistics;
class String;
class StatisticsWindow;

namespace MainMenuUI {

/// Rows the statistics window shows at once.
constexpr int32_t kStatisticsVisibleRows = 15;

/// Builds the statistics report into rows (cleared first), as the window
/// shows it.
void buildStatisticsReport(CStatistics& statistics, ::StatisticsWindow& rows);

/// Draws at most 15 rows of report from firstRow (not clamped here) with
/// the heading bars, as the statistics window does at fade x alpha = s.
void drawStatisticsRows(const ::StatisticsWindow& report, int32_t firstRow, float x, float y, float z, float s);

class StatisticsWindow : public CUITexturedWindow {
 public:
  /// 16 by 16 with look's texture behind.
  StatisticsWindow(CUIElement* parent, const STextureRef& look);

  void draw(float x, float y, float z, float alpha) override;
  void processInput() override;
  /// Selected; hint 0 with value 2.
  void select() override;
  /// Unselected; hint 0 with value 0.
  void deselect() override;
  /// The main window, "Statistics" focused.
  void onCancel() override;

  int32_t firstShownRow = 0;
  /// The statistics shown (null: the game's).
  CStatistics* statistics = nullptr;
};

class LeaderboardWindow : public CUITexturedWindow {
 public:
  LeaderboardWindow(CUIElement* parent, const STextureRef& look);

  /// The frame and the title "Leaderboards".
  void draw(float x, float y, float z, float alpha) override;
  void deselect() override;
  void onCancel() override;
};

/// One line of the roll.
struct SCreditLine {
  static constexpr int32_t kTextSize = 64;
  char text[kTextSize];
  float alpha;  ///< 255 when laid out
  float y;      ///< pixels below the roll's band top, growing downward
};

class CreditsWindow : public CUITexturedWindow {
 public:
  static constexpr int32_t kRollHeight = 256;  ///< pixels
  static constexpr float kRollSpeed = 10.0f;   ///< pixels per second

  CreditsWindow(CUIElement* parent, const STextureRef& look);

  /// The frame and the title; once faded in, the layout (first time) and
  /// the lines within the band.
  void draw(float x, float y, float z, float alpha) override;
  /// Keeps the frame time; once laid out and faded in, one step of the
  /// roll, and its end leaves the credits.
  void update(float dt) override;
  /// Selected; the roll restarts; hint 0 with value 2.
  void select() override;
  /// Leaves at once, as at the end of the roll.
  void onCancel() override;

  /// Reads the lines; false when the file cannot be opened or closed. The
  /// synchronous-open guard is switched off for the read and restored on
  /// every path.
  bool loadCredits();
  /// Back to the options (or the main menu after the challenges).
  void leave();
  /// Not loaded, not finished: the roll starts again when next shown.
  void rewind();

  uint8_t loaded = 0;
  uint8_t handled = 0;
  uint8_t finished = 0;
  int32_t rollTop = 0;
  int32_t rollHeight = kRollHeight;
  std::vector<SCreditLine> lines;

 private:
  float frameTime = 0.0f;
  bool laidOutThisFrame = false;
};

}  // namespace MainMenuUI

/// The main menu's window builder: the statistics, leaderboard and credits
/// windows with the "ui\kwd_statistics.tga" look, and the options window.
bool buildMainMenuWindows(CMS_BMainMenu& station, String& error);
/// Restarts the station's credits roll (its reset).
void rewindMainMenuCredits(CMS_BMainMenu& station);
