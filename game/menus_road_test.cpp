// The front end's menus in the real game, in a child process on the content
// builder's data and catalogue, driven by keys through the window layer and
// read off the frames the player sees: two new profiles, ANNA in Arcade and
// BOB in Orrinbrook, and what the menus show on the way. At profile
// creation the angler stands in the view (his clothes turned by the player,
// the pixels that change make his shirt, well inside the view); the game
// mode window explains the focused mode on a plate under its buttons; the
// locked Invitational's message stands in a box; the credits show their
// first line as soon as they open; the boat garage shows a card with the
// boat's picture, Right another boat's, and leaves the menu hints clear;
// BOB's options show inverted aim off after ANNA turned it on; the load
// list says the focused profile's game mode on a plate under it, and the
// delete question shows its text with the name it deletes. The road walks
// on past a check not met; each is written down and reported with what was
// measured. MENUS_ROAD_SHOTS=<folder> keeps the frames looked at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/messages.h"
#include "core/profile.h"
#include "frontend/boat_garage.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "menus/main_menu_station.h"
#include "menus/main_menu_windows.h"
#include "menus/appearance_select.h"
#include "menus/profile_creation.h"
#include "menus/profiles_station.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "ui/modal_dialog.h"

namespace menus_road {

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

void fail(CRoadPlatform&, const std::string& what) {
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

CMS_BMainMenu* mainMenu() { return dynamic_cast<CMS_BMainMenu*>(roadStation("MenuStation_MainMenu0")); }
CMS_BCreateProfile* creation() { return dynamic_cast<CMS_BCreateProfile*>(roadStation("MenuStation_CreateProfile0")); }
CMS_BLoadDeleteProfile* loadList() {
  return dynamic_cast<CMS_BLoadDeleteProfile*>(roadStation("MenuStation_LoadDelete0"));
}

CUIElement* focusOf(CMenuActor* station) {
  return station != nullptr && station->getRoot() != nullptr ? station->getRoot()->focused : nullptr;
}

// The main menu stands with its main window open and button n focused.
bool mainMenuOn(int32_t n) {
  CMS_BMainMenu* menu = mainMenu();
  return menu != nullptr && standsAt("MenuStation_MainMenu0") && menu->getCurrentWindow() == menu->mainWindow &&
         menu->mainWindow->fade >= 1.0f && focusOf(menu) == menu->buttons[n];
}

// The frames a road keeps to compare.
struct SFrames {
  SScreen angler[2];  ///< before and after his clothes change
  SScreen arcade, orrinbrook;
  SScreen locked, lockTold;
  SScreen aimOff, aimOn, aimOfANewProfile;
  SScreen garage, nextBoat;
  SScreen annaListed, bobListed;
};

// The angler at profile creation, seen as the player changes his clothes:
// the pixels that change between the two frames make his shirt, a solid
// patch well inside the view and a twentieth of its height or more (a
// speck at the bottom edge, or a body cut off there, shows none of it).
void checkTheAngler(CRoadPlatform& road, const SFrames& f) {
  const SScreen& before = f.angler[0];
  const int32_t w = before.width, h = before.height;
  std::vector<uint8_t> shirt(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      shirt[static_cast<size_t>(y) * w + x] = alike(pixel(before, x, y), pixel(f.angler[1], x, y), 30) ? 0 : 1;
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
    fail(road, "the angler's shirt in view at profile creation (" + std::to_string(count) + " pixels, rows " +
                   std::to_string(figure.y0) + " to " + std::to_string(figure.y1) + ")");
  }
}

// Under a window's buttons (the gold of the focused one in each frame gives
// their rows), rows `from` to `to` of the kit's grid (counted from the first
// button's top) hold a blue plate whose text differs between the two
// frames.
void checkTheNote(CRoadPlatform& road, const SScreen& first, const SScreen& second, float from, float to,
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
    fail(road, what + " (row pitch " + std::to_string(pitch) + ", plate " + std::to_string(plate) + " of " +
                   std::to_string(total) + ", changed " + std::to_string(changed) + ")");
  }
}

// The locked Invitational's message in a box: in the rows its box covers,
// most of the middle quarter's pixels differ from the frame before it (bare
// letters change a few of them). The box's see-through blue over the dark
// grass at the screen's foot moves a pixel's channels by 20 to 35.
void checkTheLockBox(CRoadPlatform& road, const SFrames& f) {
  const SScreen& before = f.locked;
  const SScreen& after = f.lockTold;
  int32_t boxedRows = 0;
  // At the foot of the screen, between the save status and the key hints.
  for (int32_t y = before.height * 3 / 4; y < before.height; ++y) {
    int32_t changed = 0, total = 0;
    for (int32_t x = before.width * 3 / 8; x < before.width * 5 / 8; ++x, ++total) {
      if (!alike(pixel(before, x, y), pixel(after, x, y), 16)) ++changed;
    }
    if (changed * 10 >= total * 7) ++boxedRows;
  }
  if (boxedRows < before.height / 20) {
    fail(road, "the locked Invitational's message in a box (" + std::to_string(boxedRows) + " covered rows)");
  }
}

// BOB's options show inverted aim as ANNA's showed it before she turned it
// on: where her switch changed, his frame is the one with it off.
void checkTheNewProfilesAim(CRoadPlatform& road, const SFrames& f) {
  int32_t switched = 0, asOff = 0, asOn = 0;
  // The options' panel; the sky beside it turns with the time of day.
  for (int32_t y = 0; y < f.aimOff.height; ++y) {
    for (int32_t x = f.aimOff.width / 5; x < f.aimOff.width * 4 / 5; ++x) {
      const uint32_t off = pixel(f.aimOff, x, y), on = pixel(f.aimOn, x, y), bob = pixel(f.aimOfANewProfile, x, y);
      if (alike(off, on, 40)) continue;
      ++switched;
      if (alike(bob, off, 24)) ++asOff;
      if (alike(bob, on, 24)) ++asOn;
    }
  }
  if (switched < 20 || asOff * 10 < switched * 8 || asOn * 10 > switched * 2) {
    fail(road, "a new profile's inverted aim off (switch " + std::to_string(switched) + " pixels, as off " +
                   std::to_string(asOff) + ", as on " + std::to_string(asOn) + ")");
  }
}

// The garage: its card in the middle, dark, with the boat's picture (sky
// and water) in it; the menu hints' gold keys at the bottom right; Right
// brings another boat's picture.
void checkTheGarage(CRoadPlatform& road, const SFrames& f) {
  const SScreen& g = f.garage;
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
      if (!alike(pixel(g, x, y), pixel(f.nextBoat, x, y), 30)) ++changed;
    }
  }
  if (dark * 5 < cardTotal || water * 5 < middleTotal || gold < 20 || changed * 20 < middleTotal) {
    fail(road, "the garage's card, its hints clear and another boat on Right (dark " + std::to_string(dark) + " of " +
                   std::to_string(cardTotal) + ", picture " + std::to_string(water) + " of " +
                   std::to_string(middleTotal) + ", key gold " + std::to_string(gold) + ", changed " +
                   std::to_string(changed) + ")");
  }
}

// A new profile by keys from the profiles station (New Game focused): the
// name typed, the mode chosen (0 Arcade, 1 Orrinbrook), on to the main menu
// once it is saved.
void layNewProfileInMode(CRoadPlatform& road, const char* name, int32_t mode) {
  road.addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeReturn, "the profiles station, New Game");
  road.addKey([] { return standsAt("MenuStation_CreateProfile0"); }, kScancodeReturn, "profile creation");
  for (int32_t i = 0; i < 6; ++i) road.addKey(IRoad::always, kScancodeBackspace);
  const std::string typed = name;
  road.add(IRoad::always, [typed] { pushSyntheticText(g_mainWindowHandle, typed.c_str()); });
  road.addKey(IRoad::always, kScancodeReturn);
  road.add([] {
    CMS_BCreateProfile* c = creation();
    return c != nullptr && c->getCurrentWindow() == c->gameModeWindow && c->gameModeWindow->fade >= 1.0f;
  }, [&road, mode] { road.press(mode == 1 ? kScancodeDown : kScancodeReturn); }, "the game mode window");
  if (mode == 1) {
    road.addKey([] { return focusOf(creation()) == creation()->secondModeButton; }, kScancodeReturn,
                "Orrinbrook focused");
  }
  road.add([] { return standsAt("MenuStation_MainMenu0") && gPlayerProfile != nullptr && gPlayerProfile->active != 0 &&
                       profileSaved(); },
           [] {}, "the main menu with the new profile saved");
}

void layRoad(CRoadPlatform& road, SFrames& f) {
  // MENUS_ROAD_TRACE=1 tells the step the road waits at every 60 frames.
  if (getenv("MENUS_ROAD_TRACE") != nullptr) {
    road.eachFrame = [&road] {
      if (road.frames % 60 != 0) return;
      std::string next = "the end";
      for (const SRoadStep& step : road.steps) {
        if (!step.stage.empty()) {
          next = step.stage;
          break;
        }
      }
      std::fprintf(stderr, "frame %d, %zu steps left, next stage: %s\n", road.frames, road.steps.size(), next.c_str());
    };
  }
  // ANNA: the angler at creation, the modes' notes.
  road.addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeReturn, "the profiles station");
  // The player goes down to "Clothing" and turns it: the two frames are
  // taken with the game's clock all but held (a millisecond a frame), so
  // that only the angler's clothes differ between them (the yard's trees
  // and the angler himself sway).
  road.add([] {
    CActorBase* angler = CMS_BCreateProfile::currentAngler();
    return standsAt("MenuStation_CreateProfile0") && angler != nullptr && angler->isCreated() &&
           creation()->characterWindow->fade >= 1.0f;
  }, [&road] { road.press(kScancodeDown); }, "profile creation with the angler");
  for (int32_t i = 1; i < 6; ++i) road.addKey(IRoad::always, kScancodeDown);
  road.add([] { return focusOf(creation()) == creation()->selectionButtons[eAppearanceClothing]; },
           [] { g_testClockStep = 18; }, "Clothing focused");
  addLook(road, IRoad::always, [&f](const SScreen& s) {
    f.angler[0] = s;
    keep(s, "angler0");
  });
  road.addKey(IRoad::always, kScancodeRight);
  for (int32_t i = 0; i < 4; ++i) road.add(IRoad::always, [] {});
  addLook(road, IRoad::always, [&road, &f](const SScreen& s) {
    g_testClockStep = kFrameTimeTicks;
    f.angler[1] = s;
    keep(s, "angler1");
    checkTheAngler(road, f);
  });
  road.addKey(IRoad::always, kScancodeReturn);
  for (int32_t i = 0; i < 6; ++i) road.addKey(IRoad::always, kScancodeBackspace);
  road.add(IRoad::always, [] { pushSyntheticText(g_mainWindowHandle, "anna"); });
  road.addKey(IRoad::always, kScancodeReturn);
  addLook(road, [] {
    CMS_BCreateProfile* c = creation();
    return c != nullptr && c->getCurrentWindow() == c->gameModeWindow && c->gameModeWindow->fade >= 1.0f &&
           focusOf(c) == c->arcadeButton;
  }, [&f](const SScreen& s) { f.arcade = s;
    keep(s, "arcade"); }, "the game mode window on Arcade");
  road.addKey(IRoad::always, kScancodeDown);
  addLook(road, [] { return focusOf(creation()) == creation()->secondModeButton; },
          [&road, &f](const SScreen& s) {
            f.orrinbrook = s;
    keep(s, "orrinbrook");
            checkTheNote(road, f.arcade, f.orrinbrook, 2.7f, 4.3f, "the game modes explained under their buttons");
          });
  road.addKey(IRoad::always, kScancodeUp);
  road.addKey([] { return focusOf(creation()) == creation()->arcadeButton; }, kScancodeReturn, "Arcade again");

  // The locked Invitational.
  road.addKey([] { return mainMenuOn(0) && profileSaved(); }, kScancodeDown, "the main menu with ANNA saved");
  addLook(road, [] { return mainMenuOn(1); }, [&f](const SScreen& s) { f.locked = s;
    keep(s, "locked"); }, "the Invitational focused");
  road.addKey(IRoad::always, kScancodeReturn);
  addLook(road, [] {
    const CGame* game = getGame();
    return mainMenuOn(1) && game != nullptr && game->messageSlots[eMessageSlotBottomCenter].remaining > 0.0f;
  }, [&road, &f](const SScreen& s) {
    f.lockTold = s;
    keep(s, "lockTold");
    checkTheLockBox(road, f);
  }, "the lock told");

  // ANNA's options: inverted aim turned on; the credits from there.
  for (int32_t i = 1; i < 7; ++i) road.addKey(IRoad::always, kScancodeDown);
  road.addKey([] { return mainMenuOn(7) && getGame()->messageSlots[eMessageSlotBottomCenter].remaining <= 0.0f; },
              kScancodeReturn,
              "the main menu on Options, the message gone");
  road.addKey([] { return focusOf(mainMenu()) == mainMenu()->firstOptionsItem && mainMenu()->optionsWindow->fade >= 1.0f; },
              kScancodeDown, "the options");
  road.addKey(IRoad::always, kScancodeDown);
  road.addKey(IRoad::always, kScancodeDown);
  addLook(road, IRoad::always, [&f](const SScreen& s) { f.aimOff = s;
    keep(s, "aimOff"); }, "inverted aim focused, off");
  road.addKey(IRoad::always, kScancodeRight);
  addLook(road, IRoad::always, [&f](const SScreen& s) { f.aimOn = s;
    keep(s, "aimOn"); }, "inverted aim on");
  road.addKey(IRoad::always, kScancodeDown);
  road.addKey([] { return focusOf(mainMenu()) == mainMenu()->creditsButton; }, kScancodeReturn, "Credits");
  addLook(road, [] {
    CMS_BMainMenu* m = mainMenu();
    return focusOf(m) == m->creditsWindow && m->creditsWindow->fade >= 1.0f;
  }, [&road](const SScreen& s) {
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
    if (white < 20) {
      auto* credits = dynamic_cast<MainMenuUI::CreditsWindow*>(mainMenu()->creditsWindow);
      fail(road, "the credits' first line shown as they open (" + std::to_string(white) + " pixels; laid out " +
                     std::to_string(credits->loaded) + ", " + std::to_string(credits->lines.size()) +
                     " lines, the first at " + (credits->lines.empty() ? std::string("-") : number(credits->lines[0].y)) +
                     ", the band from " + std::to_string(credits->rollTop) + ")");
    }
  }, "the credits opened");
  if (getenv("MENUS_ROAD_SHOTS") != nullptr) {
    for (int32_t i = 0; i < 30; ++i) road.add(IRoad::always, [] {});
    addLook(road, IRoad::always, [](const SScreen& s) { keep(s, "credits_later"); });
  }
  road.addKey(IRoad::always, kScancodeEscape);
  road.addKey([] { return focusOf(mainMenu()) == mainMenu()->creditsButton; }, kScancodeEscape,
              "the options back from the credits");

  // The garage, and back.
  road.addKey([] { return mainMenuOn(7) && mainMenu()->savePending == 0 && profileSaved(); }, kScancodeUp,
              "the main menu with the options saved");
  road.addKey(IRoad::always, kScancodeUp);
  road.addKey([] { return mainMenuOn(5); }, kScancodeReturn, "the main menu on Boat Garage");
  const auto garageStill = [](int32_t boat) {
    return [boat] {
      auto* garage = dynamic_cast<CMenuStation_Garage*>(roadStation("garage"));
      return onLevel("MAINMENU_GARAGE") && garage != nullptr && garage->mainWindow != nullptr &&
             garage->mainWindow->fade >= 1.0f && garage->mainWindow->row.current == boat &&
             garage->mainWindow->row.scroll == static_cast<float>(boat);
    };
  };
  addLook(road, garageStill(0), [&f](const SScreen& s) { f.garage = s;
    keep(s, "garage"); }, "the garage");
  road.addKey(IRoad::always, kScancodeRight);
  addLook(road, garageStill(1), [&road, &f](const SScreen& s) {
    f.nextBoat = s;
    keep(s, "nextBoat");
    checkTheGarage(road, f);
  }, "the garage's next boat");
  road.addKey(IRoad::always, kScancodeEscape);

  // BOB, in Orrinbrook: his options show inverted aim off.
  road.addKey([] { return onLevel("MAINMENU_OUTDOOR") && mainMenuOn(0); }, kScancodeEscape,
              "the main menu back from the garage");
  layNewProfileInMode(road, "bob", 1);
  for (int32_t i = 0; i < 7; ++i) road.addKey(IRoad::always, kScancodeDown);
  road.addKey([] { return mainMenuOn(7); }, kScancodeReturn, "BOB's main menu on Options");
  road.addKey([] { return focusOf(mainMenu()) == mainMenu()->firstOptionsItem && mainMenu()->optionsWindow->fade >= 1.0f; },
              kScancodeDown, "BOB's options");
  road.addKey(IRoad::always, kScancodeDown);
  road.addKey(IRoad::always, kScancodeDown);
  addLook(road, IRoad::always, [&road, &f](const SScreen& s) {
    f.aimOfANewProfile = s;
    keep(s, "aimOfANewProfile");
    checkTheNewProfilesAim(road, f);
  }, "BOB's inverted aim focused");
  road.addKey(IRoad::always, kScancodeEscape);

  // The load list says each profile's mode; the delete question names ANNA.
  road.addKey([] { return mainMenuOn(7); }, kScancodeEscape, "BOB's main menu");
  road.addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeDown, "the profiles station again");
  road.addKey(IRoad::always, kScancodeReturn);  // Load Game
  const auto listed = [](int32_t slot, const char* name) {
    return [slot, name] {
      CMS_BLoadDeleteProfile* l = loadList();
      CActorBase* angler = CMS_BCreateProfile::currentAngler();
      return standsAt("MenuStation_LoadDelete0") && l != nullptr && focusOf(l) == l->slotButtons[slot] &&
             gPlayerProfile != nullptr && std::strcmp(gPlayerProfile->name.c_str(), name) == 0 && angler != nullptr &&
             angler->isCreated();
    };
  };
  addLook(road, listed(0, "ANNA"), [&f](const SScreen& s) { f.annaListed = s;
    keep(s, "annaListed"); }, "the load list on ANNA");
  road.addKey(IRoad::always, kScancodeDown);
  addLook(road, listed(1, "BOB"), [&road, &f](const SScreen& s) {
    f.bobListed = s;
    keep(s, "bobListed");
    checkTheNote(road, f.annaListed, f.bobListed, 6.5f, 7.2f, "the focused profile's game mode under the list");
  }, "the load list on BOB");
  road.addKey(IRoad::always, kScancodeEscape);
  road.addKey([] { return standsAt("MenuStation_Profiles0"); }, kScancodeDown, "the profiles station, to Delete");
  road.addKey(IRoad::always, kScancodeReturn);  // Delete Saved Game
  // The list keeps its focus from the last visit: BOB's slot.
  road.addKey(listed(1, "BOB"), kScancodeUp, "the delete list on BOB");
  road.addKey(listed(0, "ANNA"), kScancodeReturn, "the delete list on ANNA");
  addLook(road, [] {
    return g_modalDialog.open != 0 && g_modalDialog.messageYesNoDialog != nullptr &&
           g_modalDialog.messageYesNoDialog->fade >= 1.0f;
  }, [&road](const SScreen& s) {
    keep(s, "delete");
    const bool named = g_modalDialog.kind == CModalDialog::eMessageYesNo &&
                       std::strcmp(g_modalDialog.messageYesNoDialog->text, "Delete this character?\nANNA") == 0;
    const int32_t text = countIn(s, SBox{0, 0, s.width - 1, s.height - 1}, creamText);
    if (!named || text < 30) fail(road, "the delete question naming ANNA (" + std::to_string(text) + " text pixels)");
  }, "the delete question");
  road.addKey(IRoad::always, kScancodeEscape);
  road.add([] { return g_modalDialog.open == 0 && gProfileSlotVacant[0] == 0 && std::strcmp(gProfileSlotNames[0], "ANNA") == 0; },
           [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); },
           "the question answered No, ANNA kept");
}

std::string lastScreenPath() { return ::testing::TempDir() + "menus_road_last_screen.png"; }

TEST(MenusRoad, TheFrontEndShowsWhatANewPlayerNeeds) {
  CTestWorkingFolder folder("vellicor_menus_road");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  gFailuresPath = folder.path() + "/failures.txt";
  static SFrames frames;
  const auto lay = [](CRoadPlatform& road) { layRoad(road, frames); };
  // 640 x 480: the credits' roll is laid out on that screen, 256 pixels
  // deep from a third of its height.
  const int code = runRoad(folder.path(), lay, 400.0, lastScreenPath(), [&folder](CGame&) {
    writeSmallWindowSettings(folder.path(), 640, 480);
    keepFrameTime();
  });
  EXPECT_EQ(roadOutcome(code, lay, lastScreenPath()), "exit 0");
  std::ifstream failures(gFailuresPath);
  const std::string unmet((std::istreambuf_iterator<char>(failures)), std::istreambuf_iterator<char>());
  EXPECT_EQ(unmet, "") << "checks not met";
}

}  // namespace menus_road
