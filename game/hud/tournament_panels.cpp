/*
 * Keeps a tournament player's heaviest catches, shows them in a panel that fades in and out, and
 * draws the list of competitors' scores. A kept catch goes from the well's record to the
 * tournament manager as a weight and starts a timed phase on the panel. The panel's update steps
 * those phases, sorts the well once a replaced fish has faded, and then hides itself. Drawing
 * reads the record, the phase timer and silhouette textures shared at file level, which must have
 * been named and cached by the panel's load first.
 */
#include "hud/tournament_panels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/level_kind.h"
#include "core/messages.h"
#include "core/statistics.h"
#include "core/tournament_manager.h"
#include "hud/fish_finder.h"
#include "hud/hud_sources.h"
#include "render/bit_font.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"

namespace {

constexpr int32_t kSpeciesCount = 13;
// This species and the next have no silhouette cached at load, so their rows are drawn with text
// alone.
constexpr int32_t kSunfish = 8;
constexpr int32_t kEel = 12;

STextureRef gSilhouettes[kSpeciesCount] = {};
// Set after a silhouette's caching succeeds; the row drawing checks it, so a texture that was not
// cached is never handed to the renderer.
bool gSilhouetteCached[kSpeciesCount] = {};
bool gSilhouettesNamed = false;
STextureRef gLiveWellBackground = {};
STextureRef gLiveWellHighlight = {};

// Falls back to the static statistics while no current ones are set, so counting a released fish
// needs no null check.
CStatistics& hudStatistics() { return gStatistics != nullptr ? *gStatistics : getStaticStatistics(); }

bool isTournamentKind(int32_t kind) { return kind == eLevelKind_Tournament || kind == eLevelKind_Invitational; }

float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Gives the texture references their file names, once per run; caching the images is left to the
// panel's load.
void nameSilhouettes() {
  if (gSilhouettesNamed) return;
  gSilhouettesNamed = true;
  char name[80];
  for (int32_t i = 0; i < kSpeciesCount; ++i) {
    snprintf(name, sizeof name, "ui\\%s_SIL_DIFF.tga", kFishSpeciesClassNames[i]);
    gSilhouettes[i].setName(name);
  }
  gLiveWellBackground.setName("ui\\liveWell_Background.tga");
  gLiveWellHighlight.setName("ui\\liveWell_Highlight.tga");
}

}  // namespace

// ------------------------------------------------------------ the record

bool SLiveWell::addFish(const SLiveWellFish* caught) {
  if (count >= kSlots) {
    int32_t lightest = 0;
    // With equal weights the lowest slot wins, as a later fish must be strictly lighter to take
    // over.
    for (int32_t i = 1; i < kSlots; ++i)
      if (fish[i].weight < fish[lightest].weight) lightest = i;
    // A catch that merely ties the lightest is released too. With 2, 3, 4, 5 and 6 pounds kept, a
    // 2 pound catch goes back and a 2.5 pound one replaces slot 0. The well and the panel stay
    // untouched on release.
    if (!(caught->weight > fish[lightest].weight)) {
      hudStatistics().addStat(kStatFishReleased, 1);
      return false;
    }
    // Must come before the overwrite: it copies the old fish out of the slot, and the panel fades
    // that copy away.
    releaseSlot(lightest);
    fish[lightest] = *caught;
  } else {
    fish[count] = *caught;
    ++count;
    if (window != nullptr) {
      window->phase = 1;
      window->phaseDuration = window->phaseTimer = HUDTournamentWellDisplayWindow::kPhaseTime;
    }
  }
  // The catch record comes from the catch code: keep its names terminated.
  for (SLiveWellFish& f : fish) {
    f.className[SLiveWellFish::kNameSize - 1] = '\0';
    f.displayName[SLiveWellFish::kNameSize - 1] = '\0';
  }
  // The manager's list is rebuilt from the whole well, so a replaced fish's weight drops out
  // without having to be found there.
  CTournamentManager& manager = CTournamentManager::instance();
  manager.clearPlayerFish();
  for (int32_t i = 0; i < count && i < kSlots; ++i) manager.addPlayerFish(fish[i].weight);
  if (window != nullptr) window->activate(0.0f);
  return true;
}

// Records the fish for the fade and starts phase 2, but neither empties the slot nor lowers the
// count; the caller puts the new fish in its place.
void SLiveWell::releaseSlot(int32_t slot) {
  hudStatistics().addStat(kStatFishReleased, 1);
  if (slot < 0 || slot >= kSlots) return;
  releasedFish = fish[slot];
  releasedIndex = slot;
  if (window != nullptr) {
    window->phase = 2;
    window->phaseDuration = window->phaseTimer = HUDTournamentWellDisplayWindow::kPhaseTime;
  }
}

// Selection sort in place, lightest first. It covers the filled slots, since the empty ones weigh
// 0 and would otherwise move to the front.
void SLiveWell::sortByWeight() {
  for (int32_t i = 0; i < count - 1; ++i) {
    int32_t lightest = i;
    for (int32_t j = i + 1; j < count; ++j)
      if (fish[j].weight < fish[lightest].weight) lightest = j;
    if (lightest != i) {
      const SLiveWellFish held = fish[i];
      fish[i] = fish[lightest];
      fish[lightest] = held;
    }
  }
}

// Empties the record but keeps the link to the panel, which later catches need.
void SLiveWell::clear() {
  for (SLiveWellFish& f : fish) f = SLiveWellFish{};
  releasedFish = SLiveWellFish{};
  allowedFishClasses.clear();
  count = 0;
  releasedIndex = -1;
}

// ------------------------------------------------------------ the panel

void HUDTournamentWellDisplayWindow::reset() {
  CHudElement::reset();
  enabled = isTournamentKind(hudGame().levelKind()) ? 1 : 0;
  deactivate(0.0f);
  pinned = 0;
  if (liveWell != nullptr) liveWell->clear();
}

// The two passing states fade over the given seconds, and the two resting states set the opacity
// at once, so a cut-short fade still ends at exactly 0 or 1.
void HUDTournamentWellDisplayWindow::onStateEnter(EHudElementState newState, float seconds) {
  switch (newState) {
    case eHudInactive:
      setOpacity(0.0f, 0.0f);
      break;
    case eHudActivating:
      setOpacity(1.0f, seconds);
      break;
    case eHudActive:
      setOpacity(1.0f, 0.0f);
      break;
    case eHudDeactivating:
      setOpacity(0.0f, seconds);
      break;
  }
}

void HUDTournamentWellDisplayWindow::update(float dt) {
  if (phase != 0) {
    // Refilled on each frame of a phase, so the countdown starts in full when the last phase ends.
    // A new fish shows for about 3 + 4 seconds before the fade, a replacement for 3 + 3 + 4.
    displayTimer = kDisplayTime;
    stepPhase(dt);
  } else if (!pinned) {
    displayTimer -= dt;
    // The state test keeps the one-second fade from being started again on each frame while it
    // runs.
    if (displayTimer < 0.0f && state == eHudActive) deactivate(1.0f);
  }
  CHudElement::update(dt);
}

// Phase 2 leads to phase 1 and phase 1 to idle, each after kPhaseTime seconds.
void HUDTournamentWellDisplayWindow::stepPhase(float dt) {
  phaseTimer -= dt;
  if (phaseTimer >= 0.0f) return;
  if (phase == 2) {
    if (liveWell != nullptr) {
      // The index is cleared along with the sort, as sorting moves rows and the old index would
      // then mark a different fish as the released one.
      liveWell->releasedIndex = -1;
      liveWell->releasedFish = SLiveWellFish{};
      liveWell->sortByWeight();
    }
    phase = 1;
    phaseDuration = phaseTimer = kPhaseTime;
  } else if (phase == 1) {
    phase = 0;
    phaseTimer = phaseDuration;
  }
}

bool HUDTournamentWellDisplayWindow::loadResources(String* error, uint32_t) {
  nameSilhouettes();
  // Flags from an earlier level may name textures unloaded since.
  for (bool& cached : gSilhouetteCached) cached = false;
  // Other levels succeed without caching anything, unless the panel has been enabled there.
  if (!isTournamentKind(hudGame().levelKind()) && !enabled) return true;
  bool ok = CMini3D::cacheTexture(&gLiveWellBackground, error, nullptr);
  ok = ok && CMini3D::cacheTexture(&gLiveWellHighlight, error, nullptr);
  // Stops at the first failure; the species after it keep a false flag and get no icon.
  for (int32_t i = 0; i < kSpeciesCount && ok; ++i) {
    if (i == kSunfish || i == kEel) continue;
    ok = CMini3D::cacheTexture(&gSilhouettes[i], error, nullptr);
    gSilhouetteCached[i] = ok;
  }
  return ok;
}

STextureRef* liveWellSilhouette(int32_t species) {
  if (species < 0 || species >= kSpeciesCount) return nullptr;
  return &gSilhouettes[species];
}

// The lower limit holds up to about 21.4 pounds (log2 of 1.414) and the upper one is reached at 80
// pounds (log2 of 2). A 50 pound fish gets log2(1.7), about 0.77.
float liveWellIconScale(float weight) {
  const float s = std::log2(1.2f + 0.01f * weight);
  return s < 0.5f ? 0.5f : (s > 1.0f ? 1.0f : s);
}

void drawLiveWellEntry(const SLiveWellFish& fish, CBitFont* font, float x0, float x1, float y0, float y1,
                       float alpha) {
  const float w = x1 - x0;
  const float h = y1 - y0;
  const uint32_t a = static_cast<uint32_t>(static_cast<int32_t>(alpha)) << 24;
  const float s = liveWellIconScale(fish.weight);
  const int32_t species = fish.speciesIndex;
  if (species >= 0 && species < kSpeciesCount && gSilhouetteCached[species]) {
    // The icon shrinks about a fixed centre at 0.115 of the row's width. At full size it ends at
    // 0.2325, about where the text begins at 0.23.
    const float iconW = 0.235f * w * s;
    const float iconH = h * s;
    drawSafeAreaRect(iconW, iconH, x0 + 0.115f * w - 0.5f * iconW, y0 + 0.5f * h - 0.5f * iconH, a | 0x00FF00u,
                     &gSilhouettes[species], 0.0f, 0.0f, 1.0f, 1.0f);
  }
  if (font == nullptr) return;
  const SSafeArea area = hudSafeArea();
  const float sw = area.width();
  const float sh = area.height();
  const float saved = font->getScale();
  const float scale = 0.015f * sh * h;
  font->setScale(scale);
  // Rows lower than 1/6.5 of the safe area get no extra letter spacing; the
  // spacing is left as set for whoever writes with the font next.
  font->setSpacing(static_cast<int32_t>(6.5f * h));
  const int32_t x = static_cast<int32_t>(area.left + (x0 + 0.23f * w) * sw);
  // Measured at the full scale, before the name's slightly smaller one is set; both lines use it
  // to centre on a quarter and three quarters of the row.
  const float lh = static_cast<float>(font->getLineHeight()) / sh;
  char name[SLiveWellFish::kNameSize];
  snprintf(name, sizeof name, "%s", fish.displayName);
  font->setScale(scale * 0.97f);
  font->print(name, x, static_cast<int32_t>(area.top + (y0 + 0.25f * h - 0.5f * lh) * sh + 3.0f), a | 0xF5C205u);
  font->setScale(scale);
  font->printf(x, static_cast<int32_t>(area.top + (y0 + 0.75f * h - 0.5f * lh) * sh + 3.0f), a | 0xFFFFFFu, 0,
               "Weight:  %.2f Pounds", static_cast<double>(fish.weight));
  font->setScale(saved);
}

namespace {
// The live-well panel's box and rows, fractions of the safe area's height.
constexpr float kPanelTop = 0.28f;
// Height of the full box, and the height the background's texture range is matched to.
constexpr float kPanelHeight = 0.38f;
constexpr float kFirstRow = 0.3294f;
constexpr float kRowPitch = 0.0646f;
constexpr float kRowHeight = 0.057f;
}  // namespace

void HUDTournamentWellDisplayWindow::draw() {
  IHudGame& game = hudGame();
  if (state == eHudInactive || game.pauseMenuOpen() || game.modalDialogOpen()) return;
  IHudAngler* angler = findHudAngler();
  if (angler == nullptr || game.isTournamentOver() || liveWell == nullptr) return;
  // An empty well shows nothing, and the box reaches only a row's gap below
  // the last fish: open with the map, the full-height box stood empty under
  // the map's frame.
  const int32_t rows = std::min(liveWell->count, SLiveWell::kSlots);
  if (rows <= 0) return;
  const SSafeArea area = hudSafeArea();
  const float w = area.width();
  const float h = area.height();
  const int32_t A = static_cast<int32_t>(getOpacity() * 255.0f);
  // Fades the panel as the boat gathers speed in either direction: full at rest, half at a speed
  // of 2.5, gone from 5 on.
  const float k = clamp01(1.0f - std::fabs(angler->vehicleSpeed()) / 5.0f);
  const int32_t a = static_cast<int32_t>(static_cast<float>(A) * k);
  const float af = getOpacity() * 255.0f * k;
  // Widths are fractions of the safe area's width, so the height-based size is converted to keep
  // the panel's shape on any aspect ratio.
  const float panelW = 0.513f * h / w;
  // One fish gives 0.0494 + 0.0646 = 0.114 and five give 0.3724, just within the full height.
  const float panelH = std::min(kPanelHeight, kFirstRow - kPanelTop + kRowPitch * static_cast<float>(rows));
  // Raised by as much as the device's frame would cover of it, with a gap.
  float lift = 0.0f;
  if (fishFinder != nullptr && fishFinder->isActive()) {
    const SFishFinderLayout l = fishFinder->layout();
    const float frameTop = (l.centreY - 0.5f * l.side - area.top) / h;
    // With five rows the panel ends at 0.6524; adding the 0.0076 row gap, a frame top at 0.5 lifts
    // it by 0.16. A frame lower than that gives a negative value, held at 0.
    lift = std::max(0.0f, kPanelTop + panelH + kRowPitch - kRowHeight - frameTop);
  }
  const float panelTop = kPanelTop - lift;
  // The texture's lower edge is cut in proportion to the box, so a short panel shows the upper
  // part of the image instead of squeezing all of it.
  drawSafeAreaRect(panelW, panelH, 0.0f, panelTop, (static_cast<uint32_t>(a) << 24) | 0xFFFFFFu, &gLiveWellBackground,
                   0.0f, 0.0f, 0.943359375f, 0.849609375f * panelH / kPanelHeight);
  CBitFont* font = gTextFont;
  const float saved = font != nullptr ? font->getScale() : 1.0f;
  if (font != nullptr) {
    font->setScale(0.00114f * h);
    font->printCentered(static_cast<int32_t>(area.left + 0.5f * panelW * w),
                        static_cast<int32_t>(area.top + (0.2876f - lift) * h + 3.0f),
                        (static_cast<uint32_t>(static_cast<int32_t>(af)) << 24) | 0xF5C205u, 0, "Live Well");
    font->setScale(saved);
  }
  for (int32_t i = 0; i < rows; ++i) {
    const float y0 = kFirstRow - lift + kRowPitch * static_cast<float>(i);
    const float y1 = y0 + kRowHeight;
    if (i != liveWell->releasedIndex) {
      drawLiveWellEntry(liveWell->fish[i], font, 0.0f, panelW, y0, y1, af);
      continue;
    }
    // Runs from 1 to 0 over the phase. The old fish stands in for the new one in this row, fully
    // visible for the first half and then fading; at 0.25 it is at half strength. The highlight
    // fades evenly throughout.
    const float p = phaseDuration > 0.0f ? phaseTimer / phaseDuration : 0.0f;
    drawLiveWellEntry(liveWell->releasedFish, font, 0.0f, panelW, y0, y1, af * clamp01(2.0f * p));
    // Sends out the queued text first, so that the highlight is laid over it.
    if (font != nullptr) font->flush();
    const int32_t highlight = static_cast<int32_t>(static_cast<float>(a) * p);
    drawSafeAreaRect(0.95f * panelW, kRowHeight, 0.025f * panelW, y0, (static_cast<uint32_t>(highlight) << 24) | 0xFFFFFFu,
                     &gLiveWellHighlight, 0.0f, 0.0f, 1.0f, 1.0f);
  }
  if (font == nullptr) return;
  font->flush();
  font->setScale(saved);
}

// ------------------------------------------------------------ standings

bool HUDTourneyInfo::loadResources(String*, uint32_t) {
  texture = STextureRef{};
  texture.setName("ui\\trophyAI_background.tga");
  CMini3D::reloadTexture(&texture);
  return true;
}

void splitStandingsScore(float score, char* whole, int32_t wholeSize, char* digits, int32_t digitsSize) {
  // Rounding to hundredths before the split lets the carry reach the whole part: 3.999 becomes
  // 400, written as "4." and "00". The point belongs to the whole part.
  const int32_t n = static_cast<int32_t>(score * 100.0f + 0.5f);
  snprintf(whole, static_cast<size_t>(wholeSize), "%d.", n / 100);
  snprintf(digits, static_cast<size_t>(digitsSize), "%02d", n % 100);
}

bool tourneyStandingsShown(IHudGame& game) {
  return isTournamentKind(game.levelKind()) && game.heroControlsAllowed();
}

// The panel is half as high as it is wide, hence the division by 2. An area 600 high ending at 660
// gives 660 - 137.7, truncated to 522.
float tourneyStandingsTop(const SSafeArea& area) { return std::trunc(area.bottom - 0.459f * area.height() / 2.0f); }

void HUDTourneyInfo::draw() {
  IHudGame& game = hudGame();
  if (!enabled || game.pauseMenuOpen() || game.modalDialogOpen()) return;
  if (!tourneyStandingsShown(game)) return;
  CBitFont* font = gTextFont;
  const SSafeArea area = hudSafeArea();
  const float h = area.height();
  const float panel = 0.459f * h;
  const float left = std::trunc(area.right - panel);
  const float top = tourneyStandingsTop(area);
  const float right = std::trunc(left + panel);
  const float m = std::trunc(0.025f * h);
  {
    CHUDPoly poly;
    poly.hAlign = CHUDPoly::kAlignLeft;
    poly.vAlign = CHUDPoly::kAlignTop;
    poly.x = left;
    poly.y = top;
    poly.width = panel;
    poly.height = panel / 2.0f;
    poly.texture = &texture;
    poly.uLeft = 0.0f;
    poly.vTop = 0.0f;
    poly.uRight = 0.94140625f;
    poly.vBottom = 0.94140625f;
    poly.colour = 0xFFFFFFFFu;
    poly.draw(1, 0);
  }
  if (font == nullptr) return;
  const char* title = "Tourney Standings";
  // This larger size is for measuring alone: the result sets the height of the player's bar, and
  // the title is drawn at the smaller size set next.
  font->setPixelHeight(h / 60.0f);
  const float titleHeight = static_cast<float>(font->getStringHeight(title));
  font->setPixelHeight(h / 88.4f);
  font->printCentered(static_cast<int32_t>(left + panel / 2.0f), static_cast<int32_t>(top + m), 0xFFFFBA00u, 0,
                      title);
  const float rowSize = h / 90.1f;
  font->setPixelHeight(rowSize);
  float y = std::trunc(static_cast<float>(font->getStringHeight(title)) + 0.016f * h + top + m);
  CTournamentManager& manager = CTournamentManager::instance();
  for (int32_t i = 0; i < manager.getCompetitorCount(); ++i) {
    float score = 0.0f;
    bool isPlayer = false;
    const STourneyCompetitor& who = manager.getCompetitorInfo(i, &score, &isPlayer);
    char whole[24];
    char digits[8];
    splitStandingsScore(score, whole, sizeof whole, digits, sizeof digits);
    // The bar goes behind the player's own row, 2 pixels beyond the text margins on each side, and
    // is drawn before that row's text.
    if (isPlayer) {
      CHUDPoly bar;
      bar.hAlign = CHUDPoly::kAlignLeft;
      bar.vAlign = CHUDPoly::kAlignTop;
      bar.x = left + m - 2.0f;
      bar.y = y - 2.0f;
      bar.width = panel - 2.0f * m + 4.0f;
      bar.height = std::trunc(titleHeight / 2.0f) * 0.88f + 4.0f;
      bar.colour = 0xAA999900u;
      bar.draw(1, 0);
    }
    char name[kCompetitorNameSize];
    snprintf(name, sizeof name, "%s", who.name);
    font->print(name, static_cast<int32_t>(left + m), static_cast<int32_t>(y), 0xFFFFFFFFu);
    // The whole part ends 2 pixels left of where the digits start, so the decimal points line up
    // in a column whatever the score's length.
    font->printRightAligned(static_cast<int32_t>(right - m - 20.0f), static_cast<int32_t>(y), 0xFFFFFFFFu, 0, whole);
    font->setPixelHeight(0.75f * rowSize);
    font->print(digits, static_cast<int32_t>(right - m - 18.0f), static_cast<int32_t>(y), 0xFFFFFFFFu);
    // Restored before the next line measures the row; at the digits' smaller size the rows would
    // move closer together.
    font->setPixelHeight(rowSize);
    y = std::trunc(static_cast<float>(font->getStringHeight(whole)) + 0.0023f * h + y);
  }
  font->flush();
}
