// The front end's menus in the real game, in a child process on the content
// builder's data and catalogue, played as a new player plays them: on the
// game's own clock (the wall clock) at the frame rate the machine draws,
// keys put on SDL's queue by a hand at wall-clock times, and the screen
// read and nothing else (screen_road_test_support.h: the texts each drawn
// frame showed, the focused button by its light, an option by its label's
// colour, and the pixels). Two new profiles, ANNA in Arcade and
// BOB in Orrinbrook, and what the menus show on the way. At profile
// creation the angler stands in the view (his clothes turned by the player,
// the pixels that change make his shirt, well inside the view); the game
// mode window explains the focused mode on a plate under its buttons; the
// locked Invitational's row is dimmed, not see-through, and its message
// stands in a box; the credits show their first line as soon as they open;
// the boat garage shows a card with the boat's picture, its figures on
// their plate, Right another boat's, leaves the menu hints clear, and
// Return on a boat not owned says so in a box;
// BOB's options show inverted aim off after ANNA turned it on; the load
// list says the focused profile's game mode on a plate under it, and the
// delete question shows its text with the name it deletes, and Yes to it
// says "Game deleted". The road walks
// on past a check not met; each is written down and reported with what was
// measured. Where a check compares pictures, the pixels that move between
// two pictures taken in a row (the yard's trees and the angler sway) are
// left out. MENUS_ROAD_SHOTS=<folder> keeps the frames looked at,
// MENUS_ROAD_TEXTS=1 writes every drawn frame's texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/profile.h"
#include "menus/main_menu_windows.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "screen_road_test_support.h"
#include "sys/win32/window_events.h"

namespace menus_road {

using namespace screen_road;

// ------------------------------------------------------------ the frames

int32_t red(uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFF); }
int32_t green(uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFF); }
int32_t blue(uint32_t c) { return static_cast<int32_t>(c & 0xFF); }
bool alike(uint32_t a, uint32_t b, int32_t tolerance = 24) {
  return std::abs(red(a) - red(b)) <= tolerance && std::abs(green(a) - green(b)) <= tolerance &&
         std::abs(blue(a) - blue(b)) <= tolerance;
}

struct SBox {
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;  ///< inclusive; empty while x1 < x0
  bool empty() const { return x1 < x0 || y1 < y0; }
  int32_t width() const { return empty() ? 0 : x1 - x0 + 1; }
  int32_t height() const { return empty() ? 0 : y1 - y0 + 1; }
  void add(int32_t x, int32_t y) {
    if (empty()) {
      x0 = x1 = x;
      y0 = y1 = y;
      return;
    }
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
};

uint32_t pixel(const SScreen& s, int32_t x, int32_t y) {
  return s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)];
}

// The pixels of box (clipped to the frame) that pass, and how many it holds.
template <typename Test>
int32_t countIn(const SScreen& s, SBox box, Test test, int32_t* total = nullptr) {
  int32_t hits = 0, all = 0;
  for (int32_t y = std::max(0, box.y0); y <= std::min(s.height - 1, box.y1); ++y) {
    for (int32_t x = std::max(0, box.x0); x <= std::min(s.width - 1, box.x1); ++x) {
      ++all;
      if (test(pixel(s, x, y))) ++hits;
    }
  }
  if (total != nullptr) *total = all;
  return hits;
}

// The box around the pixels that pass.
template <typename Test>
SBox boxOf(const SScreen& s, Test test) {
  SBox box;
  for (int32_t y = 0; y < s.height; ++y) {
    for (int32_t x = 0; x < s.width; ++x) {
      if (test(pixel(s, x, y))) box.add(x, y);
    }
  }
  return box;
}

// The kit's colours as the menus draw them: a focused button's gold and a
// button's blue (the plates of the notes), the dialog's cream text.
bool highlightGold(uint32_t c) { return alike(c, 0xC0A040u, 20); }
bool buttonBlue(uint32_t c) { return alike(c, 0x406080u, 20); }
bool creamText(uint32_t c) { return red(c) > 225 && green(c) > 220 && blue(c) > 150 && blue(c) < 230; }
bool hintGold(uint32_t c) { return red(c) > 200 && green(c) > 160 && blue(c) < 120; }

// ------------------------------------------------------------ the road

// Where the child writes the checks it finds unmet, a line each; the road
// walks on, so that one run tells every check.
std::string gFailuresPath;

void fail(const std::string& what) {
  if (FILE* out = std::fopen(gFailuresPath.c_str(), "a")) {
    std::fprintf(out, "%s\n", what.c_str());
    std::fclose(out);
  }
}

// MENUS_ROAD_SHOTS=<folder> keeps each frame the road looks at (to look at
// by hand; nothing checks them).
void keep(const SScreen& s, const char* name) {
  if (const char* folder = getenv("MENUS_ROAD_SHOTS")) {
    saveScreenPicture(s, std::string(folder) + "/" + name + ".png");
  }
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}
// The frames a road keeps to compare; where a check needs them, two
// pictures in a row, whose pixels alike make the steady mask.
struct SFrames {
  std::vector<SScreen> anglerBefore, anglerAfter;  ///< before and after his clothes change
  SScreen arcade, orrinbrook;
  std::vector<SScreen> calm;  ///< the main menu on Career, nothing told
  std::vector<SScreen> locked;
  SScreen lockTold;
  std::vector<SScreen> aimOff;
  SScreen aimOn, aimOfANewProfile;
  std::vector<SScreen> garage;
  std::vector<SText> garageFigures;  ///< the first card's figures and their labels, as drawn
  SScreen nextBoat;
  std::vector<SText> nextBoatFigures;
  SScreen notOwned;  ///< Return on a boat not owned
  std::vector<SButton> lockedRows;  ///< the main menu's buttons with the Invitational focused
  SScreen annaListed, bobListed;
};

// The pixels alike (within tolerance) in every picture of a run of
// pictures taken in a row: what stands still on the screen. The yard's
// trees and grass and the angler's idle sway move between them.
std::vector<uint8_t> steadyMask(const std::vector<SScreen>& pictures, int32_t tolerance = 24) {
  const SScreen& first = pictures.front();
  std::vector<uint8_t> steady(first.pixels.size(), 1);
  for (size_t p = 1; p < pictures.size(); ++p) {
    if (pictures[p].pixels.size() != first.pixels.size()) return std::vector<uint8_t>(first.pixels.size(), 0);
    for (size_t i = 0; i < steady.size(); ++i)
      if (!alike(first.pixels[i], pictures[p].pixels[i], tolerance)) steady[i] = 0;
  }
  return steady;
}

// The angler at profile creation, seen as the player changes his clothes:
// the pixels that stand still before the change and after it and differ
// between the two make his shirt, a solid patch well inside the view and a
// twentieth of its height or more (a speck at the bottom edge, or a body
// cut off there, shows none of it).
void checkTheAngler(const SFrames& f) {
  const SScreen& before = f.anglerBefore.front();
  const SScreen& after = f.anglerAfter.front();
  const int32_t w = before.width, h = before.height;
  const std::vector<uint8_t> steadyBefore = steadyMask(f.anglerBefore, 30), steadyAfter = steadyMask(f.anglerAfter, 30);
  std::vector<uint8_t> shirt(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  if (after.pixels.size() != shirt.size()) {
    fail("the angler's pictures at profile creation");
    return;
  }
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      shirt[i] = steadyBefore[i] != 0 && steadyAfter[i] != 0 && !alike(pixel(before, x, y), pixel(after, x, y), 30);
    }
  }
  if (getenv("MENUS_ROAD_SHOTS") != nullptr) {
    SScreen mask = before;
    for (size_t i = 0; i < shirt.size(); ++i) mask.pixels[i] = shirt[i] != 0 ? 0xFFFFFFu : 0u;
    keep(mask, "angler_mask");
  }
  // The largest 8-connected patch of changed pixels.
  SBox figure;
  int32_t count = 0;
  std::vector<int32_t> stack;
  for (size_t start = 0; start < shirt.size(); ++start) {
    if (shirt[start] != 1) continue;
    SBox box;
    int32_t pixels = 0;
    stack.assign(1, static_cast<int32_t>(start));
    shirt[start] = 2;
    while (!stack.empty()) {
      const int32_t p = stack.back();
      stack.pop_back();
      const int32_t x = p % w, y = p / w;
      box.add(x, y);
      ++pixels;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
          const int32_t nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= w || ny >= h || shirt[static_cast<size_t>(ny) * w + nx] != 1) continue;
          shirt[static_cast<size_t>(ny) * w + nx] = 2;
          stack.push_back(ny * w + nx);
        }
      }
    }
    if (pixels > count) {
      count = pixels;
      figure = box;
    }
  }
  const bool seen = count >= w * h / 500 && figure.height() >= h / 20 && figure.y0 > h / 20 &&
                    figure.y1 < h - h / 20 && figure.x0 > 0 && figure.x1 < w - 1;
  if (!seen) {
    fail("the angler's shirt in view at profile creation (" + std::to_string(count) + " pixels, rows " +
                   std::to_string(figure.y0) + " to " + std::to_string(figure.y1) + ")");
  }
}

// Under a window's buttons (the gold of the focused one in each frame gives
// their rows), rows `from` to `to` of the kit's grid (counted from the first
// button's top) hold a blue plate whose text differs between the two
// frames.
void checkTheNote(const SScreen& first, const SScreen& second, float from, float to,
                  const std::string& what) {
  const SBox a = boxOf(first, highlightGold), b = boxOf(second, highlightGold);
  const int32_t pitch = b.y0 - a.y0;
  SBox band;
  band.x0 = a.x0 + a.width() / 8;
  band.x1 = a.x1 - a.width() / 8;
  band.y0 = a.y0 + static_cast<int32_t>(from * static_cast<float>(pitch));
  band.y1 = a.y0 + static_cast<int32_t>(to * static_cast<float>(pitch));
  int32_t total = 0;
  const int32_t plate = countIn(second, band, buttonBlue, &total);
  int32_t changed = 0;
  for (int32_t y = std::max(0, band.y0); y <= std::min(first.height - 1, band.y1); ++y) {
    for (int32_t x = std::max(0, band.x0); x <= std::min(first.width - 1, band.x1); ++x) {
      if (!alike(pixel(first, x, y), pixel(second, x, y), 40)) ++changed;
    }
  }
  if (a.empty() || pitch < 4 || total == 0 || plate * 2 < total || changed * 100 < total) {
    fail(what + " (row pitch " + std::to_string(pitch) + ", plate " + std::to_string(plate) + " of " +
                   std::to_string(total) + ", changed " + std::to_string(changed) + ")");
  }
}

// The locked Invitational's row is dimmed, not see-through: right of its
// label, its pixels are one flat colour (the yard's trees and sky showed
// through it: 93 % of them were of one colour on the builder's yard).
void checkTheLockedRow(const SFrames& f) {
  const int32_t row = indexOf(f.lockedRows, "Invitational");
  const SText* label = nullptr;
  for (const SText& t : shownTexts())
    if (trimmed(t.text) == "Invitational") label = &t;
  if (row < 0 || label == nullptr) {
    fail("the locked Invitational's row on the main menu");
    return;
  }
  const SScreen& s = f.locked.front();
  const STextProbeRect& b = f.lockedRows[static_cast<size_t>(row)].box;
  const SBox strip{static_cast<int32_t>(label->rect.right) + 4, static_cast<int32_t>(b.top) + 2,
                   static_cast<int32_t>(b.right) - 3, static_cast<int32_t>(b.bottom) - 3};
  if (strip.width() < 10 || strip.height() < 4) {
    fail("the locked Invitational's row: no room right of its label");
    return;
  }
  const uint32_t middle = pixel(s, (strip.x0 + strip.x1) / 2, (strip.y0 + strip.y1) / 2);
  int32_t total = 0;
  const int32_t flat = countIn(s, strip, [middle](uint32_t c) { return alike(c, middle, 8); }, &total);
  if (flat * 100 < total * 99) {
    fail("the locked Invitational's row dimmed, not see-through (" + std::to_string(flat) + " of " +
         std::to_string(total) + " pixels of its colour)");
  }
}

// The locked Invitational's message in a box: in the rows its box covers,
// most of the middle quarter's pixels differ from the main menu's frame
// before the focus reached the Invitational (bare letters change a few of
// them). The box's see-through blue over the dark
// grass at the screen's foot moves a pixel's channels by 20 to 35.
void checkTheLockBox(const SFrames& f) {
  const SScreen& before = f.calm.front();
  const SScreen& after = f.lockTold;
  const std::vector<uint8_t> steady = steadyMask(f.calm, 8);
  int32_t boxedRows = 0;
  // At the foot of the screen, between the save status and the key hints;
  // a pixel that moved before the message came counts as unchanged.
  for (int32_t y = before.height * 3 / 4; y < before.height; ++y) {
    int32_t changed = 0, total = 0;
    for (int32_t x = before.width * 3 / 8; x < before.width * 5 / 8; ++x, ++total) {
      if (steady[static_cast<size_t>(y) * before.width + x] != 0 && !alike(pixel(before, x, y), pixel(after, x, y), 16))
        ++changed;
    }
    if (changed * 10 >= total * 7) ++boxedRows;
  }
  if (boxedRows < before.height / 20) {
    fail("the locked Invitational's message in a box (" + std::to_string(boxedRows) + " covered rows)");
  }
}

// BOB's options show inverted aim as ANNA's showed it before she turned it
// on: where her switch changed, his frame is the one with it off.
void checkTheNewProfilesAim(const SFrames& f) {
  int32_t switched = 0, asOff = 0, asOn = 0;
  const SScreen& aimOff = f.aimOff.front();
  const std::vector<uint8_t> steady = steadyMask(f.aimOff);
  // The options' panel; the sky beside it turns with the time of day, and
  // what moved between the two pictures with it off is left out.
  for (int32_t y = 0; y < aimOff.height; ++y) {
    for (int32_t x = aimOff.width / 5; x < aimOff.width * 4 / 5; ++x) {
      const uint32_t off = pixel(aimOff, x, y), on = pixel(f.aimOn, x, y), bob = pixel(f.aimOfANewProfile, x, y);
      if (steady[static_cast<size_t>(y) * aimOff.width + x] == 0 || alike(off, on, 40)) continue;
      ++switched;
      if (alike(bob, off, 24)) ++asOff;
      if (alike(bob, on, 24)) ++asOn;
    }
  }
  if (switched < 20 || asOff * 10 < switched * 8 || asOn * 10 > switched * 2) {
    fail("a new profile's inverted aim off (switch " + std::to_string(switched) + " pixels, as off " +
                   std::to_string(asOff) + ", as on " + std::to_string(asOn) + ")");
  }
}

// The garage card's figures as the last drawn frame shows them: the
// "Top Speed:" and "Acceleration:" labels and the values beside them.
std::vector<SText> garageFigures() {
  static const std::regex figure("^(Top Speed:|Acceleration:|[0-9]+\\.[0-9])$");
  std::vector<SText> out;
  for (const SText& t : shownTexts())
    if (std::regex_match(trimmed(t.text), figure)) out.push_back(t);
  return out;
}

// The card's dark ground in the builder's garage card picture.
constexpr uint32_t kGarageCardGround = 0x1C2836u;

// Each figure stands on its plate: around its letters (two pixels out) no
// pixel of the card's dark ground, where a value that ran past the plate's
// end would stand.
void checkTheFiguresOnTheirPlate(const SScreen& s, const std::vector<SText>& figures, const std::string& card) {
  if (figures.size() != 4u) {
    fail(card + ": " + std::to_string(figures.size()) + " of the garage card's four figures and labels drawn");
    return;
  }
  for (const SText& t : figures) {
    const SBox around{static_cast<int32_t>(t.rect.left) - 2, static_cast<int32_t>(t.rect.top) - 2,
                      static_cast<int32_t>(t.rect.right) + 2, static_cast<int32_t>(t.rect.bottom) + 2};
    const int32_t ground = countIn(s, around, [](uint32_t c) { return alike(c, kGarageCardGround, 6); });
    if (ground > 0) {
      fail(card + ": \"" + trimmed(t.text) + "\" off its plate (" + std::to_string(ground) +
           " pixels of the card's ground around it)");
    }
  }
}

// Return on a boat not owned: "Sorry. You don't own this boat yet." in a
// message box, its letters on the box's dark fill (not on the boat's
// picture, whose sky washed them out): of the pixels of its line, most are
// dark.
void checkTheNotOwnedMessage(const SScreen& s) {
  const SText* t = nullptr;
  for (const SText& shown : shownTexts())
    if (shown.text.find("You don't own this boat yet.") != std::string::npos && shown.box == "message box") t = &shown;
  if (t == nullptr) {
    fail("\"Sorry. You don't own this boat yet.\" in a message box");
    return;
  }
  const SBox line{static_cast<int32_t>(t->rect.left), static_cast<int32_t>(t->rect.top),
                  static_cast<int32_t>(t->rect.right), static_cast<int32_t>(t->rect.bottom)};
  int32_t total = 0;
  const int32_t dark =
      countIn(s, line, [](uint32_t c) { return red(c) < 90 && green(c) < 90 && blue(c) < 110; }, &total);
  if (total == 0 || dark * 2 < total) {
    fail("the garage's \"Sorry. You don't own this boat yet.\" on a dark box (dark " + std::to_string(dark) +
         " of " + std::to_string(total) + ")");
  }
}

// The garage: its card in the middle, dark, with the boat's picture (sky
// and water) in it; the menu hints' gold keys at the bottom right; Right
// brings another boat's picture.
void checkTheGarage(const SFrames& f) {
  const SScreen& g = f.garage.front();
  const std::vector<uint8_t> steady = steadyMask(f.garage);
  SBox middle{g.width * 3 / 8, g.height * 3 / 8, g.width * 5 / 8, g.height * 5 / 8};
  SBox card{g.width * 3 / 10, g.height / 5, g.width * 7 / 10, g.height * 4 / 5};
  int32_t cardTotal = 0, middleTotal = 0;
  const int32_t dark = countIn(g, card, [](uint32_t c) { return red(c) < 50 && green(c) < 60 && blue(c) < 80 && blue(c) > red(c); },
                               &cardTotal);
  const int32_t water = countIn(g, middle, [](uint32_t c) { return blue(c) > red(c) + 40 && blue(c) > 90; }, &middleTotal);
  const SBox keys{g.width * 7 / 10, g.height * 4 / 5, g.width - 1, g.height - 1};
  const int32_t gold = countIn(g, keys, hintGold);
  int32_t changed = 0;
  for (int32_t y = middle.y0; y <= middle.y1; ++y) {
    for (int32_t x = middle.x0; x <= middle.x1; ++x) {
      if (steady[static_cast<size_t>(y) * g.width + x] != 0 && !alike(pixel(g, x, y), pixel(f.nextBoat, x, y), 30))
        ++changed;
    }
  }
  if (dark * 5 < cardTotal || water * 5 < middleTotal || gold < 20 || changed * 20 < middleTotal) {
    fail("the garage's card, its hints clear and another boat on Right (dark " + std::to_string(dark) + " of " +
                   std::to_string(cardTotal) + ", picture " + std::to_string(water) + " of " +
                   std::to_string(middleTotal) + ", key gold " + std::to_string(gold) + ", changed " +
                   std::to_string(changed) + ")");
  }
  checkTheFiguresOnTheirPlate(g, f.garageFigures, "the garage's first boat");
  checkTheFiguresOnTheirPlate(f.nextBoat, f.nextBoatFigures, "the garage's next boat");
}

// ------------------------------------------------------------ what the screen says

// The option rows of the options window, as their labels read; the
// focused one's label is drawn white, the others' gold.
const char* const kOptionRows[] = {"Music Volume", "Sound Volume", "Brightness", "Invert Aim"};

bool optionsShow() { return standingText("Music Volume") != nullptr && standingText("Invert Aim") != nullptr; }

// The focused option row's label; "Credits" when the options show and no
// row is focused (the window's Credits button is); empty otherwise.
std::string focusedOption() {
  if (!optionsShow()) return "";
  for (const char* row : kOptionRows) {
    const SText* t = standingText(row);
    if (t != nullptr && (t->colour & 0xFFFFFFu) == 0xFFFFFFu) return row;
  }
  return "Credits";
}

bool profilesShow() { return menuShows({"New Game", "Load Game", "Delete Saved Game"}); }
bool characterWindowShows() { return standingText("Character", "window title banner") != nullptr && !buttonsShown().empty(); }
bool gameModeOn(const std::string& mode) {
  return standingText("Game Mode", "window title banner") != nullptr && menuShows({"Arcade", "Orrinbrook"}, mode);
}
// Every text on the screen stands, and there is one.
bool screenStill() {
  if (shownTexts().empty()) return false;
  for (const SText& t : shownTexts())
    if (!stands(t)) return false;
  return true;
}

// ------------------------------------------------------------ the road

// A wait of seconds on the wall clock from the step before it, as a player
// lets a screen settle.
void addWait(CScreenRoad& road, double seconds) {
  auto until = std::make_shared<Clock::time_point>();
  road.add(IRoad::always, [until, seconds] {
    *until = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000.0));
  });
  road.add([until] { return Clock::now() >= *until; }, [] {});
}

// In the options: Down or Up until the row labelled row is focused (a key
// the window let go by pressed again).
void layOptionFocus(CScreenRoad& road, const std::string& row, const std::string& stage) {
  struct SFocusing {
    int32_t presses = 0;
    std::string before;
    Clock::time_point pressedAt;
  };
  auto focusing = std::make_shared<SFocusing>();
  const auto place = [](const std::string& label) {
    for (int32_t i = 0; i < 4; ++i)
      if (label == kOptionRows[i]) return i;
    return label == "Credits" ? 4 : -1;
  };
  addLoop(road, stage, [&road, row, stage, focusing, place] {
    const std::string now = focusedOption();
    if (now.empty()) return false;
    if (focusing->presses > 0 && now == focusing->before &&
        Clock::now() - focusing->pressedAt < std::chrono::milliseconds(int64_t(kPressAgainSeconds * 1000))) {
      return false;
    }
    if (now == row) return true;
    if (++focusing->presses > 20) {
      road.fail(stage + ": the focus never came to \"" + row + "\"");
      return true;
    }
    focusing->before = now;
    focusing->pressedAt = Clock::now() + std::chrono::milliseconds(int64_t(kReact * 1000));
    road.press(place(row) > place(now) ? kScancodeDown : kScancodeUp);
    return false;
  });
}

// The load or delete list with the slot named name focused, the plate
// under it telling its game mode.
bool listedOn(const std::string& name, const std::string& mode) {
  return focusedLabel().find(name) != std::string::npos && showsStanding("Game mode: " + mode);
}

void layRoad(CScreenRoad& road, SFrames& f) {
  // ANNA: the angler at creation, the modes' notes.
  layChoose(road, profilesShow, "New Game", "the profiles station");
  // The player goes down to "Clothing" and turns it; he looks at the
  // angler a moment after the window stands (the angler is built some
  // frames after it opens) and a moment after the turn (his new clothes
  // put on), three pictures in a row each time.
  layFocus(road, characterWindowShows, "Clothing", "profile creation, to Clothing");
  addWait(road, 1.5);
  addPictures(road, IRoad::always, 3, [&f](const std::vector<SScreen>& s) {
    f.anglerBefore = s;
    keep(s.front(), "angler0");
  }, "the angler before his clothes change");
  road.add(IRoad::always, [&road] { road.press(kScancodeRight); }, "Clothing turned");
  addWait(road, 1.5);
  addPictures(road, IRoad::always, 3, [&f](const std::vector<SScreen>& s) {
    f.anglerAfter = s;
    keep(s.front(), "angler1");
    checkTheAngler(f);
  }, "the angler in his new clothes");
  road.add(characterWindowShows, [&road] { road.press(kScancodeReturn); }, "the character window's Return");
  layTheName(road, "anna", "ANNA");
  addPictures(road, [] { return gameModeOn("Arcade"); }, 1, [&f](const std::vector<SScreen>& s) {
    f.arcade = s.front();
    keep(f.arcade, "arcade");
  }, "the game mode window on Arcade");
  road.add(IRoad::always, [&road] { road.press(kScancodeDown); });
  addPictures(road, [] { return gameModeOn("Orrinbrook"); }, 1, [&f](const std::vector<SScreen>& s) {
    f.orrinbrook = s.front();
    keep(f.orrinbrook, "orrinbrook");
    checkTheNote(f.arcade, f.orrinbrook, 2.7f, 4.3f, "the game modes explained under their buttons");
  }, "the game mode window on Orrinbrook");
  layChoose(road, [] { return gameModeOn(""); }, "Arcade", "Arcade again");

  // The locked Invitational.
  const auto mainMenuOn = [](const std::string& item) { return [item] { return mainMenuShows(item); }; };
  road.add([] { return mainMenuShows("Career") && profileOnDisk("ANNA"); }, [] {}, "the main menu with ANNA saved");
  addPictures(road, mainMenuOn("Career"), 2, [&f](const std::vector<SScreen>& s) { f.calm = s; },
              "the main menu on Career");
  layFocus(road, [] { return mainMenuShows(); }, "Invitational", "the main menu, to the Invitational");
  // Reached, the greyed row says at once why it is greyed.
  addPictures(road, [] { return mainMenuShows("Invitational") && says("Complete Career Mode first."); }, 2,
              [&f](const std::vector<SScreen>& s) {
                f.locked = s;
                f.lockedRows = buttonsShown();
                keep(s.front(), "locked");
                checkTheLockedRow(f);
                f.lockTold = s.back();
                keep(f.lockTold, "lockTold");
                checkTheLockBox(f);
              },
              "the Invitational focused, and why it is locked told");
  layPress(road, IRoad::always, kScancodeReturn, [] { return says("Complete Career Mode first."); },
           "Return on the locked Invitational");

  // ANNA's options: inverted aim turned on; the credits from there.
  layChoose(road, [] { return mainMenuShows() && !says("Complete Career Mode first."); }, "Options",
            "the main menu on Options, the message gone", [] { return optionsShow(); });
  layOptionFocus(road, "Invert Aim", "the options, to Invert Aim");
  addPictures(road, [] { return focusedOption() == "Invert Aim"; }, 2, [&f](const std::vector<SScreen>& s) {
    f.aimOff = s;
    keep(s.front(), "aimOff");
  }, "inverted aim focused, off");
  road.add(IRoad::always, [&road] { road.press(kScancodeRight); }, "inverted aim turned on");
  addWait(road, 0.5);
  addPictures(road, IRoad::always, 1, [&f](const std::vector<SScreen>& s) {
    f.aimOn = s.front();
    keep(f.aimOn, "aimOn");
  }, "inverted aim on");
  layOptionFocus(road, "Credits", "the options, to Credits");
  layPress(road, IRoad::always, kScancodeReturn, [] { return !optionsShow(); }, "Return on Credits");
  addPictures(road, [] { return standingText("Credits") != nullptr && !optionsShow(); }, 1, [](const std::vector<SScreen>& shots) {
    const SScreen& s = shots.front();
    keep(s, "credits");
    // The roll's band runs 256 pixels down from a third of the screen's
    // height; its first line is drawn in white at once. The pointer, white
    // too, is left out, and the menu hints' corner.
    int32_t white = 0;
    for (int32_t y = s.height / 3; y < std::min(s.height, s.height / 3 + 256); ++y) {
      for (int32_t x = 0; x < s.width; ++x) {
        if (std::abs(x - cursorX) < 28 && std::abs(y - cursorY) < 36) continue;
        if (x > s.width * 7 / 10 && y > s.height * 4 / 5) continue;
        const uint32_t c = pixel(s, x, y);
        if (red(c) > 200 && green(c) > 200 && blue(c) > 200) ++white;
      }
    }
    if (white < 20) fail("the credits' first line shown as they open (" + std::to_string(white) + " pixels)");
  }, "the credits opened");
  if (getenv("MENUS_ROAD_SHOTS") != nullptr) {
    addWait(road, 3.0);
    addPictures(road, IRoad::always, 1, [](const std::vector<SScreen>& s) { keep(s.front(), "credits_later"); });
  }
  layPress(road, IRoad::always, kScancodeEscape, [] { return focusedOption() == "Credits"; }, "Escape from the credits");
  layPress(road, IRoad::always, kScancodeEscape, [] { return mainMenuShows("Options"); },
         "Escape from the options");

  // The garage, and back: its card stands once none of its texts moves.
  road.add([] {
    SSavedProfile anna;
    return mainMenuShows("Options") && profileOnDisk("ANNA", &anna) && anna.record[kRecordInvertAim] != 0;
  }, [] {}, "the main menu with the options saved");
  layChoose(road, [] { return mainMenuShows(); }, "Boat Garage", "the main menu on Boat Garage",
            [] { return !mainMenuShows(); });
  auto firstBoat = std::make_shared<std::string>();
  addPictures(road, [] { return !mainMenuShows() && screenStill(); }, 2,
              [&f, firstBoat](const std::vector<SScreen>& s) {
                f.garage = s;
                f.garageFigures = garageFigures();
                *firstBoat = screenWords();
                keep(s.front(), "garage");
              }, "the garage");
  layPress(road, IRoad::always, kScancodeRight, [firstBoat] { return screenWords() != *firstBoat; },
         "Right in the garage");
  addPictures(road, [] { return screenStill(); }, 1, [&f](const std::vector<SScreen>& s) {
    f.nextBoat = s.front();
    f.nextBoatFigures = garageFigures();
    keep(f.nextBoat, "nextBoat");
    checkTheGarage(f);
  }, "the garage's next boat");
  // The next boat is not owned: Return says so.
  layPress(road, IRoad::always, kScancodeReturn, [] { return says("You don't own this boat yet."); },
           "Return on a boat not owned");
  addPictures(road, IRoad::always, 1, [&f](const std::vector<SScreen>& s) {
    f.notOwned = s.front();
    keep(f.notOwned, "notOwned");
    checkTheNotOwnedMessage(f.notOwned);
  }, "the boat not owned told");
  layPress(road, IRoad::always, kScancodeEscape, [] { return mainMenuShows(); }, "Escape from the garage");

  // BOB, in Orrinbrook: his options show inverted aim off.
  layPress(road, mainMenuOn("Career"), kScancodeEscape, profilesShow, "Escape from the main menu");
  layTheNewProfile(road, "BOB", "Orrinbrook");
  road.add([] { return mainMenuShows("Career") && profileOnDisk("BOB"); }, [] {}, "the main menu with BOB saved");
  layChoose(road, [] { return mainMenuShows(); }, "Options", "BOB's main menu on Options",
            [] { return optionsShow(); });
  layOptionFocus(road, "Invert Aim", "BOB's options, to Invert Aim");
  addPictures(road, [] { return focusedOption() == "Invert Aim"; }, 1, [&f](const std::vector<SScreen>& s) {
    f.aimOfANewProfile = s.front();
    keep(f.aimOfANewProfile, "aimOfANewProfile");
    checkTheNewProfilesAim(f);
  }, "BOB's inverted aim focused");
  layPress(road, IRoad::always, kScancodeEscape, [] { return mainMenuShows("Options"); }, "Escape from BOB's options");

  // The load list says each profile's mode; the delete question names ANNA.
  layPress(road, IRoad::always, kScancodeEscape, profilesShow, "Escape from BOB's main menu");
  layChoose(road, profilesShow, "Load Game", "the profiles station, to Load Game");
  addPictures(road, [] { return listedOn("ANNA", "Arcade"); }, 1, [&f](const std::vector<SScreen>& s) {
    f.annaListed = s.front();
    keep(f.annaListed, "annaListed");
  }, "the load list on ANNA");
  road.add(IRoad::always, [&road] { road.press(kScancodeDown); });
  addPictures(road, [] { return listedOn("BOB", "Orrinbrook"); }, 1, [&f](const std::vector<SScreen>& s) {
    f.bobListed = s.front();
    keep(f.bobListed, "bobListed");
    checkTheNote(f.annaListed, f.bobListed, 6.5f, 7.2f, "the focused profile's game mode under the list");
  }, "the load list on BOB");
  layPress(road, IRoad::always, kScancodeEscape, profilesShow, "Escape from the load list");
  layChoose(road, profilesShow, "Delete Saved Game", "the profiles station, to Delete");
  // The list keeps its focus from the last visit: BOB's slot.
  // Her slot's angler is built some drawn frames after the slot is
  // focused, and a Return before he stands is let go by: pressed again.
  layFocus(road, [] { return standingText("Delete Game", "window title banner") != nullptr; }, "ANNA",
           "the delete list, to ANNA");
  layPress(road, IRoad::always, kScancodeReturn, [] { return says("Delete this character?"); }, "Return on ANNA");
  addPictures(road, [] { return showsStanding("Delete this character?"); }, 1, [](const std::vector<SScreen>& shots) {
    const SScreen& s = shots.front();
    keep(s, "delete");
    const bool named = says("Delete this character? ANNA");
    const int32_t text = countIn(s, SBox{0, 0, s.width - 1, s.height - 1}, creamText);
    if (!named || text < 30) {
      fail("the delete question naming ANNA (" + std::to_string(text) + " text pixels; the screen says \"" +
           screenWords() + "\")");
    }
  }, "the delete question");
  layPress(road, IRoad::always, kScancodeEscape, [] { return !says("Delete this character?"); }, "Escape: No");
  // Asked again and answered Yes: "Game deleted" shows over the yard (the
  // text check reads it where it stands).
  layPress(road, [] { return focusedLabel().find("ANNA") != std::string::npos; }, kScancodeReturn,
           [] { return says("Delete this character?"); }, "the question answered No, ANNA kept; Return on her again");
  layChoose(road, [] { return showsStanding("Delete this character?"); }, "Yes", "the delete question, Yes",
            [] { return says("Game deleted"); });
  road.add([] {
             // A few frames: the text check reads a message that stands.
             static int32_t standing = 0;
             if (showsStanding("Game deleted") && !profileOnDisk("ANNA")) ++standing;
             return standing >= 4;
           },
           [] {}, "\"Game deleted\" standing, ANNA gone");
  // The first page offers Quit, and Escape there asks it too; No (focused)
  // keeps the page.
  layPress(road, IRoad::always, kScancodeEscape, [] { return menuShows({"New Game", "Quit"}); },
           "Escape from the delete list to a page with Quit");
  layPress(road, IRoad::always, kScancodeEscape, [] { return says("Quit?") && menuShows({"Yes", "No"}, "No"); },
           "Escape at the profiles page asks \"Quit?\" with No focused");
  layPress(road, IRoad::always, kScancodeReturn, [] { return !says("Quit?") && profilesShow(); },
           "\"Quit?\" answered No: the profiles page stays");
  road.add(IRoad::always, [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); },
           "the game closed");
}

std::string lastScreenPath() { return lastScreenPathFor("menus_road"); }

// The step at which a road stopped, by its stage's name.
std::string stoppedAt(CScreenRoad& road, size_t laid) {
  const size_t step = laid - road.steps.size();
  return "stopped at step " + std::to_string(step) + ": " + (road.steps.empty() ? "-" : road.steps.front().stage);
}

TEST(MenusRoad, TheFrontEndShowsWhatANewPlayerNeeds) {
  CTestWorkingFolder folder("vellicor_menus_road");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  gFailuresPath = folder.path() + "/failures.txt";
  const std::string outcomePath = folder.path() + "/outcome.txt";
  const std::string lastScreen = lastScreenPath();
  const pid_t child = startInChild(folder.path(), 400.0, [&] {
    // 640 x 480: the credits' roll is laid out on that screen, 256 pixels
    // deep from a third of its height.
    writeSmallWindowSettings(folder.path(), 640, 480);
    static CScreenRoad road;
    static SFrames frames;
    installScreenTexts();
    road.traceTexts = std::getenv("MENUS_ROAD_TEXTS") != nullptr;
    road.onFail = [](const std::string& why) { fail("the road: " + why); };
    road.secondsAllowed = 360.0;
    road.lastScreen = lastScreen;
    road.describe = [] { return "the screen says \"" + screenWords() + "\""; };
    layRoad(road, frames);
    const size_t laid = road.steps.size();
    const int code = playGame(road);
    // A failed road drops the steps it had left.
    std::string outcome = road.steps.empty() ? "walked" : stoppedAt(road, laid);
    if (road.failed) outcome = "failed: " + road.failure;
    std::ofstream(outcomePath) << outcome << "\n";
    return road.failed ? 99 : code;
  });
  ASSERT_GT(child, 0);
  const int code = childOutcome(child, 400.0);
  std::string outcome;
  std::getline(std::ifstream(outcomePath), outcome);
  EXPECT_EQ(outcome, "walked") << "(last screen in " << lastScreen << ")";
  EXPECT_EQ(code, 0);
  std::ifstream failures(gFailuresPath);
  const std::string unmet((std::istreambuf_iterator<char>(failures)), std::istreambuf_iterator<char>());
  EXPECT_EQ(unmet, "") << "checks not met";
}

}  // namespace menus_road
