/*
 * Draws and drives the main menu's statistics, leaderboard and credits windows and builds them,
 * with the options window, into the station. A statistics draw turns the counters into a table of
 * rows and then draws one page of it; input just moves the first shown row, which the next draw
 * clamps. The credits share a few flags between draw and update: draw reads and lays out the lines
 * once the window has faded in, and update then moves them and leaves at the end. To leave, a
 * window asks its owning station to show another window with a given element focused.
 */
#include "menus/main_menu_windows.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/io/file_stream.h"
#include "fish/fish.h"
#include "core/game.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "frontend/frontend_flags.h"
#include "menus/main_menu_options.h"
#include "menus/main_menu_station.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/text_probe.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/textured_ui.h"

namespace MainMenuUI {
namespace {

constexpr uint32_t kTitleColour = 0xFFF3E6BFu;
constexpr int32_t kReportSpecies = 12;
constexpr const char* kCreditsUnreadable = "Could not read credit data\n";

// Indexed like the statistics' lakes, so the order is data: entry 2, "Lake Fork", labels the
// weight in lakes[2]. Raising kStatLakes without adding a name here would leave a null pointer at
// the end.
const char* const kLakeNames[kStatLakes] = {"Lake Amistad",      "Lake Ouachita",  "Lake Fork",     "Lake Wylie",
                                            "Lake Guntersville", "Lake Champlain", "Lake Oneida",   "Lake Pickwick",
                                            "Lake Toho",         "Table Rock Lake"};

// Neither cast is checked at run time, so the element must belong to a main-menu station and its
// owner must not be null; leave() tests the owner before it calls this.
CMS_BMainMenu& stationOf(const CUIElement* element) {
  return *static_cast<CMS_BMainMenu*>(static_cast<CMenuActor*>(element->owner));
}

void showHint0(int32_t value) { menuGameHooks().setMenuButtonHint(0, 1, value, 0, nullptr); }

CStatistics& gameStatistics() { return gStatistics != nullptr ? *gStatistics : getStaticStatistics(); }

// Mouse bands that scroll the report while the left button is held.
constexpr float kBandLeft = 0.55f;
constexpr float kBandRight = 0.6f;
constexpr float kUpBandTop = 0.3f;
constexpr float kUpBandBottom = 0.35f;
constexpr float kDownBandTop = 0.8f;
constexpr float kDownBandBottom = 0.85f;

}  // namespace

// The leading :: is needed because inside this namespace the plain name means the window class,
// not the table of rows. The number of rows varies, as a species with a zero count adds none, so
// callers have to read rowCount afterwards.
void buildStatisticsReport(CStatistics& st, ::StatisticsWindow& rows) {
  rows.clear();
  // Averages are derived values and have to be refreshed before the reads below: 3000 feet over
  // 120 casts gives the 25.0 shown as the average distance.
  st.updateAverages();
  rows.addHeading("Casts", true);
  rows.addIntLine("Number of casts:", st.getStat(26));
  rows.addIntLine("Number of perfect casts:", st.getStat(27));
  rows.addLine("Furthest cast distance:", "%0.1f feet", static_cast<double>(st.getFloatStat(2)));
  rows.addLine("Average cast distance:", "%0.1f feet", static_cast<double>(st.getFloatStat(0)));
  rows.addLine("Total cast distance:", "%0.1f feet", static_cast<double>(st.getFloatStat(5)));
  rows.addIntLine("Number of snags:", st.getStat(28));

  rows.addBlank();
  rows.addHeading("Catching", true);
  rows.addIntLine("Total fish caught:", st.getStat(30));
  rows.addIntLine("Total fish lost:", st.getStat(32));
  rows.addIntLine("Total fish released:", st.getStat(33));
  rows.addLine("Legendary fish caught:", "%d", st.getStat(31));
  rows.addLine("Largest fish weight: ", "%0.1f lbs", static_cast<double>(st.getFloatStat(4)));
  rows.addLine("Average fish weight: ", "%0.1f lbs", static_cast<double>(st.getFloatStat(1)));
  rows.addIntLine("Total reputation earned:", st.getStat(35));

  rows.addBlank();
  rows.addHeading("Fish Caught", true);
  for (int32_t species = 0; species < kReportSpecies; ++species) {
    if (st.getStat(species) > 0) rows.addIntLine(fishSpeciesDisplayName(species), st.getStat(species));
  }
  // A second pass puts the legendary catches below the ordinary ones. Their value is a single
  // space: the row says that the fish was caught, not how often.
  for (int32_t species = 0; species < kReportSpecies; ++species) {
    if (st.getStat(kStatLegendaryFirst + species) > 0) {
      char label[kStatisticsTextSize];
      std::snprintf(label, sizeof(label), "Legendary %s", fishSpeciesDisplayName(species));
      rows.addLine(label, "%s", " ");
    }
  }

  rows.addBlank();
  rows.addHeading("Lake Scores:", true);
  rows.addColumnHeads("Lake name", "Total Weight");
  for (int32_t lake = 0; lake < kStatLakes; ++lake) rows.addFloatLine(kLakeNames[lake], st.lakes[lake].weight);
  rows.addIntLine("Exploration spots found:", st.countExplorationSpots());

  rows.addBlank();
  rows.addLine("Money Earned:", "$%d.00", st.getStat(36));
  rows.addLine("Money Spent:", "$%.02f", static_cast<double>(st.getFloatStat(9)));

  rows.addBlank();
  rows.addHeading("Equipment", true);
  rows.addHeading("Favored Rod:", false);
  rows.addWrappedText(st.getFavouredRodName(), 0.75f);
  rows.addHeading("Favored Lure:", false);
  rows.addWrappedText(st.getFavouredLureName(), 0.75f);
  rows.addHeading("Successful Rod:", false);
  rows.addWrappedText(st.getSuccessfulRodName(), 0.75f);
  rows.addHeading("Successful Lure:", false);
  rows.addWrappedText(st.getSuccessfulLureName(), 0.75f);

  rows.addBlank();
  rows.addHeading("Tournaments", true);
  rows.addLine("Tournaments Entered:", "%d", st.getStat(38));
  rows.addLine("Tournaments Won: ", "%d", st.getStat(39));
  // Total 6 is the share of tournaments won; the report shows it in percent.
  rows.addLine("Success Rate:", "%d %%", static_cast<int32_t>(st.getFloatStat(6) * 100.0f));
}

// Column positions are fractions across the panel: with x = 0 and s = 1, a is -3.8125, so 0 lands
// on -3.8125, 0.5 on 0 and 1 on 3.8125. Menu y grows upward, so rowY falls from row to row.
void drawStatisticsRows(const ::StatisticsWindow& report, int32_t firstRow, float x, float y, float z, float s) {
  GenericTexturedUI::SKitTemplates& kit = GenericTexturedUI::kitTemplates();
  const int32_t count = static_cast<int32_t>(report.rowCount);
  const float a = s * (x - 8.0f + 4.1875f);
  const float lineHeight = countTextLines("X") * s;
  float rowY = (y + 2.125f) * s;
  // A negative firstRow shortens the page: -3 gives last = 12, so rows 0 to 11 are drawn. A
  // firstRow at or past the count draws nothing.
  const int32_t last = std::min(count, firstRow + kStatisticsVisibleRows);
  for (int32_t i = std::max(0, firstRow); i < last; ++i) {
    const SStatisticsLine& row = report.rows[i];
    // Kind 2 has a label and a value, kind 3 a second value as well; other kinds draw the label
    // alone.
    const int32_t columns = row.kind == 2 ? 2 : row.kind == 3 ? 3 : 1;
    const char* texts[3] = {row.label, row.value, row.secondValue};
    for (int32_t c = 0; c < columns; ++c) {
      drawText(a - 2.0f * a * row.columns[c], rowY, z, 0.75f * s * row.scale, row.colors[c], texts[c], 0, 1, 2);
    }
    if (row.heading != 0) {
      CMini3D::selectTexture(&kit.headerLine, 0);
      drawQuad(a, rowY - 0.125f * s, z, 9.0f * s, 0.125f * s, 0xFFFFFFFFu, true);
    }
    rowY -= 0.75f * (row.spacing + lineHeight);
  }
}

// ------------------------------------------------------------ statistics

StatisticsWindow::StatisticsWindow(CUIElement* parent, const STextureRef& look) : CUITexturedWindow(parent) {
  width = 16.0f;
  height = 16.0f;
  background = look;
}

// The rebuild has to come before the clamp and the arrows, since both depend on the fresh row
// count.
void StatisticsWindow::draw(float x, float y, float z, float alpha) {
  const float s = fade * alpha;
  if (s < kMinDrawScale) return;
  CUITexturedWindow::draw(x, y, z, alpha);
  const float windowWidth = s * width;
  const float titleLines = countTextLines("Statistics");
  drawText(-206.0f / 64.0f * s, 14.0f / 64.0f * s + (0.375f * windowWidth - 2.0f * titleLines) * s / 1.5f, z,
           2.0f * s, kTitleColour, "Statistics", 0, 0, 2);

  CStatistics& st = statistics != nullptr ? *statistics : gameStatistics();
  ::StatisticsWindow& report = st.lines;
  buildStatisticsReport(st, report);
  const int32_t count = static_cast<int32_t>(report.rowCount);
  // Brings back a row that processInput let run past the end. With 46 rows the last start is 31;
  // with fewer than 15 the inner minimum is negative and the outer maximum makes it 0.
  firstShownRow = std::max(0, std::min(firstShownRow, count - kStatisticsVisibleRows));

  GenericTexturedUI::SKitTemplates& kit = GenericTexturedUI::kitTemplates();
  const float arrowSize = 0.5f * s;
  const float arrowX = x + 4.5f * s;
  if (firstShownRow > 0) {
    CMini3D::selectTexture(&kit.scrollArrow, 0);
    drawQuadUV(arrowX, y + 2.5f * s, z, arrowSize, arrowSize, 0.0f, 0.0f, 1.0f, 1.0f, 0xFFFFFFFFu, true);
  }
  if (firstShownRow + kStatisticsVisibleRows < count) {
    CMini3D::selectTexture(&kit.scrollArrow, 0);
    // The up arrow's texture with v running from 1 to 0, which turns it upside down.
    drawQuadUV(arrowX, y - 7.0f * s, z, arrowSize, arrowSize, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, true);
  }

  drawStatisticsRows(report, firstShownRow, x, y, z, s);
}

// The mouse scrolls by state, not by press: a call with the button held inside a band moves one
// row, so four frames move four rows. Scrolling up stops at 0 here, while the lower limit is left
// to the clamp in draw.
void StatisticsWindow::processInput() {
  CUIWindow::processInput();
  if (isMenuMouseLeftDown()) {
    float fx = 0.0f;
    float fy = 0.0f;
    menuCursorFractions(&fx, &fy);
    if (fx > kBandLeft && fx < kBandRight) {
      if (fy > kDownBandTop && fy < kDownBandBottom) {
        ++firstShownRow;
      } else if (fy > kUpBandTop && fy < kUpBandBottom && firstShownRow > 0) {
        --firstShownRow;
      }
    }
  }
  isMenuOkPressed(controlMap);
  if (isMenuUpPressed(controlMap) && firstShownRow > 0) --firstShownRow;
  if (isMenuDownPressed(controlMap)) ++firstShownRow;
}

void StatisticsWindow::select() {
  CUITexturedWindow::select();
  showHint0(2);
}

void StatisticsWindow::deselect() {
  CUITexturedWindow::deselect();
  showHint0(0);
}

void StatisticsWindow::onCancel() {
  CMS_BMainMenu& station = stationOf(this);
  station.showMainWindow(station.statisticsButton);
}

// ------------------------------------------------------------ leaderboard

LeaderboardWindow::LeaderboardWindow(CUIElement* parent, const STextureRef& look) : CUITexturedWindow(parent) {
  width = 16.0f;
  height = 16.0f;
  background = look;
}

void LeaderboardWindow::draw(float x, float y, float z, float alpha) {
  const float s = fade * alpha;
  if (s < kMinDrawScale) return;
  CUITexturedWindow::draw(x, y, z, alpha);
  // Uses the same placement numbers as the statistics title, so a change to one has to be made in
  // the other to keep the titles in the same place.
  drawText(-206.0f / 64.0f * s, 14.0f / 64.0f * s + (0.375f * s * width - 2.0f * countTextLines("Leaderboards")) * s / 1.5f,
           z, 2.0f * s, kTitleColour, "Leaderboards", 0, 0, 2);
}

void LeaderboardWindow::deselect() {
  CUITexturedWindow::deselect();
  showHint0(0);
}

void LeaderboardWindow::onCancel() {
  CMS_BMainMenu& station = stationOf(this);
  // The focus is read from the station at the moment of leaving, not fixed to one button as in the
  // statistics window.
  station.showMainWindow(station.leaderboardReturnFocus);
}

// ------------------------------------------------------------ credits

CreditsWindow::CreditsWindow(CUIElement* parent, const STextureRef& look) : CUITexturedWindow(parent) {
  width = 16.0f;
  height = 16.0f;
  background = look;
}

void CreditsWindow::update(float dt) {
  frameTime = dt;
  CUITexturedWindow::update(dt);
  // The roll rises once a frame, here: a frame draws the window in more
  // than one pass.
  if (loaded == 0 || open == 0 || fade < 0.99f) return;
  for (SCreditLine& line : lines) line.y -= kRollSpeed * dt;
  if (lines.empty() || lines.back().y < 0.0f) finished = 1;
  if (finished != 0 && handled == 0) {
    leave();
    handled = 1;
  }
}

void CreditsWindow::select() {
  CUITexturedWindow::select();
  rewind();
  showHint0(2);
}

// handled keeps its value here: draw clears it at the next layout, and until then update returns
// early because loaded is 0.
void CreditsWindow::rewind() {
  loaded = 0;
  finished = 0;
}

// Positions stay 0 until draw lays the lines out. If closing fails, the result is false although
// the lines already read are still in the list, so the caller has to drop them.
bool CreditsWindow::loadCredits() {
  lines.clear();
  const uint8_t guard = g_syncOpenGuard;
  g_syncOpenGuard = 0;
  CInStreamFile file;
  bool ok = file.openInFolder("data", "Credits.txt", false);
  if (ok) {
    char text[SCreditLine::kTextSize];
    while (file.readLine(text, sizeof(text)) >= 0) {
      SCreditLine line = {};
      std::snprintf(line.text, sizeof(line.text), "%s", text);
      lines.push_back(line);
    }
    ok = file.close();
  }
  g_syncOpenGuard = guard;
  return ok;
}

void CreditsWindow::draw(float x, float y, float z, float alpha) {
  const float s = fade * alpha;
  if (s < kMinDrawScale) return;
  CUITexturedWindow::draw(x, y, z, alpha);
  drawText(s * x, s * (y + 3.75f), z, 1.5f * s, 0xFFFFFFFFu, "Credits", 0, 0, 2);
  // The file read and the layout below wait for the full fade; until then loaded stays 0 and
  // update moves nothing.
  if (s < 0.99f) return;

  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  CMini3D::getViewport(&left, &top, &right, &bottom);
  // A viewport 480 pixels high gives 0.33 * 480 = 158.4, cut to 158. It is worked out again on
  // each pass that gets this far, and the lines need no change because their y is relative to it.
  rollTop = static_cast<int32_t>(0.33f * (bottom - top));
  rollHeight = kRollHeight;
  const float lineStep = 64.0f * countTextLines("X");

  bool justLaidOut = false;
  if (loaded == 0) {
    handled = 0;
    if (!loadCredits()) {
      lines.clear();
      if (CGame* game = getGame()) game->display(kCreditsUnreadable, -1.0f, 0, -1.0f, -1.0f, 1, false, 0xFFFFFFFFu, nullptr, 0.5f);
    }
    // The first line stands a line step above the band's foot, fully lit,
    // the rest below it: laid out below the band, the roll showed an empty
    // window for the seconds the first line took to rise into it. Places
    // are kept from the band's top, not the screen's: the first pass that
    // draws the window may not be the screen's (its viewport another size).
    for (size_t i = 0; i < lines.size(); ++i) {
      lines[i].alpha = 255.0f;
      // With a line step of 32 the first line gets 224 and the second 256, which is the band's
      // foot and so not yet drawn.
      lines[i].y = static_cast<float>(rollHeight) + (static_cast<float>(i) - 1.0f) * lineStep;
    }
    // Set after a failed read too; otherwise the next pass would try the file and show the message
    // again.
    loaded = 1;
    justLaidOut = true;
  }

  if (!justLaidOut || !lines.empty()) {
    // The roll's lines are the window's own, on its panel.
    CTextProbeBox probe("credits window", x - 0.5f * width * s, y - 0.5f * height * s, z, width * s, height * s);
    CBitFont* font = getMenuFont(1);
    const float oldScale = font != nullptr ? font->getScale() : 1.0f;
    if (font != nullptr) font->setScale(1.0f);
    // From here to the end of the block, height means the band's height and hides the window's
    // own, which the probe box above needs.
    const float height = static_cast<float>(rollHeight);
    for (const SCreditLine& line : lines) {
      if (line.y > 0.0f && line.y < height) {
        float factor = 1.0f;
        // Fades with the distance to the edge: at y = 8 and a step of 32 the factor is 0.25, b is
        // 63 and the colour 0x3F3F3F3F, the colour channels being scaled along with alpha.
        if (line.y < lineStep) factor = line.y / lineStep;
        if (height - line.y < lineStep) factor = (height - line.y) / lineStep;
        if (factor > 0.0f && font != nullptr) {
          const uint32_t b = static_cast<uint32_t>(factor * 255.0f) & 0xFFu;
          font->printCentered(static_cast<int32_t>(0.6f * 640.0f), rollTop + static_cast<int32_t>(line.y),
                              (b << 24) | (b << 16) | (b << 8) | b, 0, line.text);
        }
      }
    }
    if (font != nullptr) font->setScale(oldScale);
  }
  showHint0(2);
}

void CreditsWindow::onCancel() { leave(); }

// Reached both from cancel and from the end of the roll. The challenge flag is cleared in its own
// branch, so the next visit to the credits returns to the options again. messageTime is set after
// the save request, so its 1.0 is the value that stands.
void CreditsWindow::leave() {
  if (owner == nullptr) return;
  CMS_BMainMenu& station = stationOf(this);
  if (gChallengesEnded != 0) {
    PlayerProfile& profile = gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile();
    PlayerProfile::requestSave(0);
    profile.messageTime = 1.0f;
    station.showMainWindow(station.careerButton);
    showHint0(0);
    gChallengesEnded = 0;
    return;
  }
  if (station.optionsWindow != nullptr) {
    station.openWindow(station.optionsWindow);
    station.setFocus(station.creditsButton != nullptr ? station.creditsButton : station.optionsWindow);
  } else {
    station.showMainWindow(station.optionsButton);
  }
  showHint0(0);
}

}  // namespace MainMenuUI

bool buildMainMenuWindows(CMS_BMainMenu& station, String& error) {
  CUIElement* root = station.getRoot();
  const STextureRef& look = GenericTexturedUI::kitTemplates().panel;
  station.statisticsWindow = new MainMenuUI::StatisticsWindow(root, look);
  station.leaderboardWindow = new MainMenuUI::LeaderboardWindow(root, look);
  station.creditsWindow = new MainMenuUI::CreditsWindow(root, look);
  station.optionsWindow = new OptionsUI::OptionsWindow(root, station);
  (void)error;
  return true;
}

// The cast gives null for a null pointer or a window of another type, and then nothing happens.
void rewindMainMenuCredits(CMS_BMainMenu& station) {
  if (auto* credits = dynamic_cast<MainMenuUI::CreditsWindow*>(station.creditsWindow)) credits->rewind();
}
