// The pause page and the tackle box in the real game, in a child process on
// the content builder's data and the tackle catalogue with a temporary data
// home, driven by keys through the window layer as a new player drives it:
// a new profile, "Career", the first lake at the level select, the store's
// "Start Fishing", and on the lake: Escape shows the pause page and pauses
// the game; its "Fishing Tips" show a tip's text centred on the blue of its
// panel (read off the frame); "Return to game" closes it and the game runs
// on; I opens the
// tackle box, "Rods" and a rod the equipped reel does not fit: the angler holds
// it, the tackle box marks it equipped, and as its reel does not fit that
// rod the tackle box comes back on the reels; a reel that fits equips with
// "<name> equipped" and the game runs on; the lake's reputation (its timed
// grant, which the content is built with here) unlocks the
// tournament and "Keep fishing?" is asked and answered Yes, the game running
// on; then the pause page again, the pointer left resting on its first row
// while the keys choose "Return to Store", and a click on the question's Yes
// under that still pointer takes the player to the store (the keys' focus on
// No does not win). The pause page and the "Quit to Store?" question show
// no line across the sky under their title strips, on their frames' pixels. The rods' and reels' front cards draw their items' models. A stage
// that is never reached names itself. PAUSE_TACKLE_SHOTS=<folder> keeps a
// 1024 x 768 picture of each stage reached (to look at by hand; nothing
// checks them).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "catalogue_writer.h"
#include "content_builder.h"
#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_main.h"
#include "core/game_test_support.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/messages.h"
#include "core/profile.h"
#include "core/startup.h"
#include "fishing/fishing_rod.h"
#include "store/inventory_carousel.h"
#include "frontend/png_writer_test_support.h"
#include "store/tackle_box.h"
#include "game_registrations.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/offscreen_drawing_test_util.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "tackle_content.h"
#include "ui/in_game_menu.h"
#include "ui/in_game_options.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"

namespace {

constexpr int32_t kScancodeI = kScancodeA + ('I' - 'A');

// The road's stages, in order; a child that stops on one exits with
// kFirstStageCode plus its number. The second name is the picture's.
struct SStageName {
  const char* text;
  const char* shot;
};
constexpr SStageName kStages[] = {
    // The shared road pieces' stages: a new profile, then Career to the lake.
    {"the profiles station", "profiles"},
    {"profile creation", "create-profile"},
    {"the game mode window", "game-mode"},
    {"the main menu with the new profile saved", "profile-saved"},
    {"the main menu, Career", "main-menu"},
    {"the level select, the first lake", "level-select"},
    {"the store", "store"},
    {"the store's Start Fishing", "start-fishing"},
    {"on the first lake, the angler holding the equipped rod", "lake"},
    {"the pause page shown, the game paused, \"Return to game\" focused", "pause-page"},
    {"the pause page closed and the game running again", "resumed"},
    {"the tackle box open, the game paused, \"Lures\" focused", "tackle-box"},
    {"the rods carousel open, its front card's model drawn", "rods-carousel"},
    {"a rod that the equipped reel does not fit selected", "rod-selected"},
    {"the rod in the angler's hands and marked equipped; the reels carousel back, the reel not fitting",
     "rod-equipped-reels"},
    {"a reel that fits the rod selected", "reel-selected"},
    {"the reel equipped, \"<reel> equipped\" shown, the menu closed and the game running", "reel-equipped"},
    {"the tournament unlocked and \"Keep fishing?\" asked (kind 4, its text, Yes focused, no cancel, the game "
     "paused)",
     "keep-fishing"},
    {"\"Yes\" answered: the dialog closed and the game running on the lake", "kept-fishing"},
    {"the pause page shown again, the pointer moved onto \"Restart level\" and back onto \"Return to game\"",
     "pause-pointer"},
    {"\"Return to Store\" chosen by keys under the still pointer; \"Quit to Store?\" asked, No focused, the "
     "pointer resting on Yes",
     "quit-to-store"},
    {"a click with the pointer resting on Yes: Yes taken, on the way to the store, not No", "store-by-click"},
};
constexpr int32_t kStageCount = static_cast<int32_t>(sizeof(kStages) / sizeof(kStages[0]));
constexpr int kFirstStageCode = 60;
/// The child's code when a line crossed the pause page or the question
/// under its title strip.
constexpr int kStrayLineSeen = kFirstStageCode - 2;
constexpr const char* kShotsVariable = "PAUSE_TACKLE_SHOTS";

// The game, counting its world updates: a paused game makes none.
class CCountingGame : public CGame {
 public:
  void update() override {
    ++updates;
    CGame::update();
  }
  int64_t updates = 0;
};

CCountingGame* countingGame() { return static_cast<CCountingGame*>(getGame()); }

CAngler* heroAngler() { return g_heroCount > 0 ? asAngler(g_heroes[0]) : nullptr; }

CFishingRod* heroRod() {
  CAngler* angler = heroAngler();
  return angler != nullptr ? angler->getFishingRod() : nullptr;
}

// The item the tackle box marks equipped in a category; null for none.
CItem* equippedItem(const char* category) {
  if (gInventory == nullptr) return nullptr;
  const int32_t box = gInventory->findContainer("Tackle Box");
  const int32_t index = gInventory->findCategory(box, category);
  const int32_t entry = gInventory->getEquippedIndex(box, index);
  return entry >= 0 ? gInventory->getItem(box, index, entry) : nullptr;
}

// The angler holds his rod, whose rod item is the one the tackle box marks.
bool anglerHoldsEquippedRod() {
  CFishingRod* rod = heroRod();
  return rod != nullptr && rod->holder == heroAngler() && rod->rodItem != nullptr &&
         rod->rodItem == equippedItem("Rods");
}

bool windowShown(const CUIWindow* window) { return window != nullptr && window->open != 0 && window->fade >= 1.0f; }

bool focused(const CUIElement* element) {
  return g_inGameMenu.root != nullptr && element != nullptr && g_inGameMenu.root->focused == element;
}

// The card in front of a carousel.
CommonInvCarouselItem* frontCard(TackleBoxCarousel* carousel) {
  return carousel != nullptr && carousel->count > 0 ? carousel->cardAt(carousel->index) : nullptr;
}

// The game's card-model drawer, noting which items' models it drew with
// their bounds (the front card's model is drawn every frame).
class CWatchingCardDrawer : public ICardModelDrawer {
 public:
  bool getBounds(const CItem& item, CVector* boundsMin, CVector* boundsMax) override {
    return gameCardModelDrawer().getBounds(item, boundsMin, boundsMax);
  }
  void drawModel(const CItem& item, const SCardPose& pose) override {
    lastDrawn = &item;
    gameCardModelDrawer().drawModel(item, pose);
  }
  const CItem* lastDrawn = nullptr;
};

CWatchingCardDrawer g_watchingDrawer;

// The front card of the carousel has its item's model drawn.
bool frontModelDrawn(TackleBoxCarousel* carousel) {
  CommonInvCarouselItem* card = carousel != nullptr && carousel->count > 0 ? carousel->cardAt(carousel->index)
                                                                          : nullptr;
  return card != nullptr && g_watchingDrawer.lastDrawn == card->item;
}

// Rows of a thin line across the sky beside a window's buttons, under its
// title strip: the strip found by its colour (the content's title strip
// colour), the line as a row of the strip's side columns whose colour jumps
// from the rows three above and below, which agree with each other. -1
// when no title strip shows.
int32_t strayLineRows(const SScreen& s) {
  const auto near = [](uint32_t c, uint32_t want, int32_t within) {
    for (int32_t shift = 0; shift < 24; shift += 8) {
      if (std::abs(int32_t((c >> shift) & 0xFF) - int32_t((want >> shift) & 0xFF)) > within) return false;
    }
    return true;
  };
  constexpr uint32_t kStrip = 0xA04000u;
  int32_t top = -1, bottom = -1, left = s.width, right = -1;
  for (int32_t y = 0; y < s.height; ++y) {
    int32_t count = 0;
    for (int32_t x = 0; x < s.width; ++x) count += near(s.pixels[y * s.width + x], kStrip, 16) ? 1 : 0;
    if (count * 5 < s.width) continue;
    if (top < 0) top = y;
    bottom = y;
    for (int32_t x = 0; x < s.width; ++x) {
      if (!near(s.pixels[y * s.width + x], kStrip, 16)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  if (top < 0 || right - left < 20) return -1;
  const int32_t side = std::max(2, (right - left) * 12 / 100);
  const auto mean = [&](int32_t y) {
    int32_t sum[3] = {0, 0, 0};
    int32_t n = 0;
    for (int32_t x0 : {left + 1, right - side}) {
      for (int32_t x = x0; x < x0 + side - 1; ++x) {
        const uint32_t c = s.pixels[y * s.width + x];
        sum[0] += int32_t((c >> 16) & 0xFF);
        sum[1] += int32_t((c >> 8) & 0xFF);
        sum[2] += int32_t(c & 0xFF);
        ++n;
      }
    }
    return std::array<int32_t, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
  };
  const auto differ = [](const std::array<int32_t, 3>& a, const std::array<int32_t, 3>& b) {
    return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
  };
  int32_t rows = 0;
  for (int32_t y = bottom + 4; y < std::min(s.height - 3, bottom + (bottom - top)); ++y) {
    const auto up = mean(y - 3), here = mean(y), down = mean(y + 3);
    if (differ(here, up) > 30 && differ(here, down) > 30 && differ(up, down) < 15) ++rows;
  }
  return rows;
}

struct SRoadStep {
  std::function<bool()> ready;
  std::function<void()> act;
};

class CPauseTacklePlatform : public CWindowFramePlatform, public IRoad {
 public:
  void present() override {
    CWindowFramePlatform::present();
    ++frames;
    CCountingGame* game = countingGame();
    // While the menu pauses the game the updates it made are kept: none may
    // follow.
    // The centre message as the player last saw it (it times out on its own).
    if (game != nullptr && game->messageSlots[eMessageSlotCenter].remaining > 0.0f) {
      lastMessage = game->messageSlots[eMessageSlotCenter].text;
    }
    if (game != nullptr && game->paused) {
      if (updatesAtPause < 0) updatesAtPause = game->updates;
    } else {
      updatesAtPause = -1;
    }
    if (getenv("PAUSE_TACKLE_TRACE") != nullptr && game != nullptr) {
      const int32_t state = g_inGameMenu.isOpen * 4 + (game->paused ? 2 : 0) + (g_modalDialog.open ? 1 : 0);
      if (state != lastState) {
        const DialogUI::MessageYesNoDialog* yesNo = g_modalDialog.messageYesNoDialog;
        const bool asks = g_modalDialog.kind == CModalDialog::eMessageYesNo && yesNo != nullptr;
        const DialogUI::MessageDialog* message = g_modalDialog.messageDialog;
        std::fprintf(stderr, "frame %d: menu open %d paused %d dialog %d kind %d \"%s\" \"%s\"\n", frames,
                     g_inGameMenu.isOpen, game->paused, g_modalDialog.open, g_modalDialog.kind,
                     asks ? yesNo->title : message != nullptr ? message->title : "",
                     asks ? yesNo->text : message != nullptr ? message->text : "");
        lastState = state;
      }
    }
    // PAUSE_TACKLE_TRACE=1 tells where the road is every 60 frames.
    if (getenv("PAUSE_TACKLE_TRACE") != nullptr && frames % 60 == 0) {
      std::fprintf(stderr, "frame %d level %s passed %d of %d, next: %s\n", frames,
                   game != nullptr ? game->levelName : "?", reached, stages,
                   reached < kStageCount ? kStages[reached].text : "the end");
      CFishingRod* rod = heroRod();
      std::fprintf(stderr,
                   "  menu ready %d open %d tackle %d paused %d updates %lld; angler %p rod %p holder %p item %p "
                   "equipped %p\n",
                   g_inGameMenu.isReady(), g_inGameMenu.isOpen, g_inGameMenu.openedOnTackleBox,
                   game != nullptr && game->paused, game != nullptr ? static_cast<long long>(game->updates) : -1LL,
                   static_cast<void*>(heroAngler()), static_cast<void*>(rod),
                   rod != nullptr ? static_cast<void*>(rod->holder) : nullptr,
                   rod != nullptr ? static_cast<void*>(rod->rodItem) : nullptr,
                   static_cast<void*>(equippedItem("Rods")));
      if (gInventory != nullptr) {
        for (const char* category : {"Rods", "Reels", "Lures"}) {
          const int32_t box = gInventory->findContainer("Tackle Box");
          const int32_t index = gInventory->findCategory(box, category);
          std::fprintf(stderr, "  %s:", category);
          for (int32_t i = 0; i < gInventory->getEntryCount(box, index); ++i) {
            CItem* item = gInventory->getItem(box, index, i);
            std::fprintf(stderr, " %s=%d", item != nullptr ? item->name : "?", gInventory->getQuantity(box, index, i));
          }
          std::fprintf(stderr, "\n");
        }
      }
      TackleBoxCarousel* rods = g_tackleBox.rodCarousel;
      TackleBoxCarousel* reels = g_tackleBox.reelCarousel;
      std::fprintf(stderr,
                   "  steps %zu focus %p (lures %p reels %p rods %p); rods open %d fade %.2f count %d index %d; "
                   "reels open %d fade %.2f count %d index %d\n",
                   steps.size(), g_inGameMenu.root != nullptr ? static_cast<void*>(g_inGameMenu.root->focused) : nullptr,
                   static_cast<void*>(g_tackleBox.luresButton), static_cast<void*>(g_tackleBox.reelsButton),
                   static_cast<void*>(g_tackleBox.rodsButton), rods != nullptr ? rods->open : -1,
                   rods != nullptr ? rods->fade : -1.0f, rods != nullptr ? rods->count : -1,
                   rods != nullptr ? rods->index : -1, reels != nullptr ? reels->open : -1,
                   reels != nullptr ? reels->fade : -1.0f, reels != nullptr ? reels->count : -1,
                   reels != nullptr ? reels->index : -1);
    }
    if (frames > 12000) pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
    pointer.travel();
    if (keyUp >= 0) {
      pushSyntheticKey(g_mainWindowHandle, keyUp, false);
      keyUp = -1;
      return;
    }
    if (wait > 0) {
      --wait;
      return;
    }
    if (game != nullptr) game->frameLimitEnabled = false;
    // Once asked, the player answers "Keep fishing?" with Yes, pressing
    // again while the input is still held after the question.
    if (answerKeepFishing && g_modalDialog.open != 0) {
      if (++dialogFrames >= 20) {
        dialogFrames = 0;
        press(kScancodeReturn);
      }
      return;
    }
    if (steps.empty()) return;
    readyFrames = steps.front().ready() ? readyFrames + 1 : 0;
    // With pictures wanted, the player waits until each window has faded in.
    if (readyFrames < (getenv(kShotsVariable) != nullptr ? 40 : 10)) return;
    readyFrames = 0;
    steps.front().act();
    steps.pop_front();
    wait = 12;
  }
  void press(int32_t scancode) override {
    pushSyntheticKey(g_mainWindowHandle, scancode, true);
    keyUp = scancode;
  }
  // A shared road piece's named steps are this road's stages.
  void add(std::function<bool()> ready, std::function<void()> act, const std::string& name = "") override {
    if (name.empty()) {
      steps.push_back({std::move(ready), std::move(act)});
    } else {
      stage(std::move(ready), std::move(act));
    }
  }
  // A stage: once ready holds the stage is passed and act runs.
  void stage(std::function<bool()> ready, std::function<void()> act) {
    const int32_t number = stages++;
    steps.push_back({ready, [this, number, act] {
                       reached = number + 1;
                       if (const char* shots = getenv(kShotsVariable)) takeShot(shots, number);
                       act();
                     }});
  }
  void takeShot(const char* folder, int32_t number) {
    int32_t width = 0, height = 0;
    screenSize(width, height);
    char name[16];
    std::snprintf(name, sizeof name, "65-%02d-", number);
    writePng(std::string(folder) + "/" + name + kStages[number].shot + ".png", width, height,
             readRenderTextureImage(g_renderer.masterBackBuffer, width, height));
  }
  void key(std::function<bool()> ready, int32_t scancode) {
    steps.push_back({ready, [this, scancode] { press(scancode); }});
  }
  void stageKey(std::function<bool()> ready, int32_t scancode) {
    stage(ready, [this, scancode] { press(scancode); });
  }
  // The screen as the player sees it now, looked at for a stray line under
  // the window's title strip: the game draws every frame until a frame is
  // read (the road otherwise draws few), then goes back to its interval.
  // True once looked at, for what (one look each).
  bool looked(const std::string& what) {
    if (lookedAt.count(what) != 0) return true;
    CCountingGame* game = countingGame();
    if (game == nullptr) return false;
    if (lookFrames == 0) drawEveryBefore = game->drawEveryNthFrame;
    game->drawEveryNthFrame = 1;
    if (++lookFrames < 3) return false;
    const int32_t rows = strayLineRows(readScreen());
    std::fprintf(stderr, "%s: %d rows of a stray line under the title strip\n", what.c_str(), rows);
    if (rows != 0) strayLines.push_back(what);
    game->drawEveryNthFrame = drawEveryBefore;
    lookFrames = 0;
    lookedAt.insert(what);
    return true;
  }
  // The game has made no update since the menu paused it.
  bool pausedStill() const {
    CCountingGame* game = countingGame();
    return game != nullptr && game->paused && updatesAtPause >= 0 && game->updates == updatesAtPause;
  }
  // The game is not paused and has made updates since mark.
  bool runningSince(int64_t mark) const {
    CCountingGame* game = countingGame();
    return game != nullptr && !game->paused && g_inGameMenu.isOpen == 0 && game->updates > mark + 5;
  }

  // The player's mouse, moved through SDL's queue a few pixels a frame
  // toward its goal until the player sees what he moved it for.
  struct SPointer {
    void travel() {
      if (!moving) return;
      if (seen && seen()) {
        moving = false;
        return;
      }
      const int32_t dy = std::clamp(goalY - y, -4, 4);
      if (dy == 0) {
        moving = false;
        return;
      }
      y += dy;
      pushSyntheticMouseMotion(g_mainWindowHandle, x, y, 0, dy);
    }
    void moveTo(int32_t goal, std::function<bool()> until) {
      goalY = goal;
      seen = std::move(until);
      moving = true;
    }
    void click(bool down) { pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, down, 1, x, y); }
    int32_t x = 0;
    int32_t y = 0;
    int32_t goalY = 0;
    bool moving = false;
    std::function<bool()> seen;
  };

  SPointer pointer;
  std::deque<SRoadStep> steps;
  int32_t frames = 0;
  int32_t wait = 0;
  int32_t keyUp = -1;
  int32_t readyFrames = 0;
  int32_t stages = 0;
  int32_t reached = 0;  ///< stages passed
  int64_t updatesAtPause = -1;
  int32_t lastState = -1;
  int32_t dialogFrames = 0;
  bool answerKeepFishing = false;
  std::string lastMessage;
  int64_t updatesMark = 0;
  CItem* rodBefore = nullptr;
  CItem* rodChosen = nullptr;
  CItem* reelChosen = nullptr;
  std::set<std::string> lookedAt;
  int32_t lookFrames = 0;
  int32_t drawEveryBefore = 1;
  /// The screens where a stray line (or no title strip) was seen.
  std::vector<std::string> strayLines;
};

bool always() { return true; }

// Where the tips' look is written: "text centre, blue centre, blue width"
// in pixels of the frame, read by the test.
std::string gTipsLookPath;

// A frame read off the screen: every frame drawn for two frames, then read
// and the game's own interval put back.
void readAFrame(CPauseTacklePlatform& road, std::function<void(const SScreen&)> look) {
  static int32_t interval = 0;
  static int32_t drawnFrames = 0;
  road.steps.push_back({always, [] {
                          CGame* game = getGame();
                          interval = game->drawEveryNthFrame;
                          game->drawEveryNthFrame = 1;
                          drawnFrames = 0;
                        }});
  road.steps.push_back({[] { return ++drawnFrames > 2; }, [look = std::move(look)] {
                          look(readScreen());
                          getGame()->drawEveryNthFrame = interval;
                        }});
}

void layTheTipsLook(CPauseTacklePlatform& road) {
  road.key([] { return windowShown(g_inGameMenu.pauseWindow) && focused(g_inGameMenu.returnToGameButton); },
           kScancodeDown);
  road.key(always, kScancodeDown);
  road.key([] { return focused(g_inGameMenu.fishingTipsButton); }, kScancodeReturn);
  road.key([] { return windowShown(g_inGameMenu.tipsCategoryWindow) && focused(g_inGameMenu.firstTipsCategoryButton); },
           kScancodeReturn);
  road.steps.push_back({[] { return windowShown(g_inGameMenu.tipsTextWindow); }, [] {}});
  readAFrame(road, [](const SScreen& s) {
    // PAUSE_TACKLE_TIPS=<file> keeps the frame read.
    if (const char* file = getenv("PAUSE_TACKLE_TIPS")) saveScreenPicture(s, file);
    // The tip's letters in their cream, and the panel's blue in the rows
    // they stand on.
    int32_t tx0 = s.width, tx1 = -1, bx0 = s.width, bx1 = -1;
    for (int32_t y = 0; y < s.height; ++y) {
      bool text = false;
      for (int32_t x = 0; x < s.width; ++x) {
        const uint32_t c = s.pixels[size_t(y) * s.width + x];
        const int32_t r = int32_t((c >> 16) & 0xFF), g = int32_t((c >> 8) & 0xFF), b = int32_t(c & 0xFF);
        // Warm: blue well under red, which the menu's white key hints
        // standing in the same rows are not.
        if (r > 225 && g > 220 && b > 150 && b < 230 && r - b >= 25) {
          text = true;
          tx0 = std::min(tx0, x);
          tx1 = std::max(tx1, x);
        }
      }
      if (!text) continue;
      for (int32_t x = 0; x < s.width; ++x) {
        const uint32_t c = s.pixels[size_t(y) * s.width + x];
        // Close to the blue: the band's fish are a blue only 12 darker.
        if (std::abs(int32_t((c >> 16) & 0xFF) - 0x30) <= 4 && std::abs(int32_t((c >> 8) & 0xFF) - 0x50) <= 4 &&
            std::abs(int32_t(c & 0xFF) - 0x70) <= 4) {
          bx0 = std::min(bx0, x);
          bx1 = std::max(bx1, x);
        }
      }
    }
    if (FILE* out = std::fopen(gTipsLookPath.c_str(), "w")) {
      std::fprintf(out, "%d %d %d\n", tx1 >= 0 ? (tx0 + tx1) / 2 : -1, bx1 >= 0 ? (bx0 + bx1) / 2 : -1,
                   bx1 >= 0 ? bx1 - bx0 + 1 : 0);
      std::fclose(out);
    }
  });
  road.key(always, kScancodeEscape);
  road.key([] { return windowShown(g_inGameMenu.tipsCategoryWindow); }, kScancodeEscape);
  road.key([] { return windowShown(g_inGameMenu.pauseWindow) && focused(g_inGameMenu.fishingTipsButton); },
           kScancodeUp);
  road.key(always, kScancodeUp);
}

void layRoad(CPauseTacklePlatform& road) {
  layNewProfile(road, "angler");
  layCareerToTheLake(road);
  road.stage(
      [] {
        return onLevel("AMISTAD") && g_inGameMenu.isReady() && g_inGameMenu.isOpen == 0 && anglerHoldsEquippedRod() &&
               countingGame()->isMenuOrDialogOpen() == false;
      },
      [&road] {
        setCardModelDrawer(&g_watchingDrawer);
        road.press(kScancodeEscape);
      });
  // The fishing tips: a tip's text stands centred on the blue of its panel
  // (the panel's left fifth is a band of its own); back to "Return to game".
  layTheTipsLook(road);
  road.stage(
      [&road] {
        return g_inGameMenu.isOpen != 0 && g_inGameMenu.openedOnTackleBox == 0 &&
               windowShown(g_inGameMenu.pauseWindow) && focused(g_inGameMenu.returnToGameButton) &&
               road.pausedStill() && road.looked("the pause page");
      },
      [&road] {
        road.updatesMark = countingGame()->updates;
        road.press(kScancodeReturn);  // Return to game
      });
  road.stage(
      [&road] {
        return road.runningSince(road.updatesMark) && g_inGameMenu.pauseWindow != nullptr &&
               g_inGameMenu.pauseWindow->open == 0;
      },
      [&road] { road.press(kScancodeI); });
  road.stage(
      [&road] {
        return g_inGameMenu.isOpen != 0 && g_inGameMenu.openedOnTackleBox != 0 &&
               windowShown(g_tackleBox.tackleBoxWindow) && focused(g_tackleBox.luresButton) && road.pausedStill() &&
               g_inGameMenu.pauseWindow->open == 0;
      },
      [&road] { road.press(kScancodeDown); });
  road.key(always, kScancodeDown);
  road.key([] { return focused(g_tackleBox.rodsButton); }, kScancodeReturn);  // Rods
  road.stage(
      [&road] {
        TackleBoxCarousel* rods = g_tackleBox.rodCarousel;
        return rods != nullptr && rods->open != 0 && rods->fade >= 1.0f && rods->count > 1 &&
               frontModelDrawn(rods) && road.pausedStill();
      },
      [&road] { road.rodBefore = heroRod()->rodItem; });
  // The player turns the carousel to a rod that the reel does not fit.
  for (int32_t turn = 0; turn < 8; ++turn) {
    road.steps.push_back({always, [&road] {
                            CommonInvCarouselItem* card = frontCard(g_tackleBox.rodCarousel);
                            if (road.rodChosen != nullptr || card == nullptr) return;
                            auto* reel = dynamic_cast<CItemReel*>(equippedItem("Reels"));
                            auto* rodItem = dynamic_cast<CItemRod*>(card->item);
                            if (rodItem != nullptr && rodItem != road.rodBefore &&
                                !heroRod()->isReelCompatible(reel, rodItem)) {
                              road.rodChosen = card->item;
                              return;
                            }
                            road.press(kScancodeRight);
                          }});
  }
  road.stageKey([&road] { return road.rodChosen != nullptr && frontCard(g_tackleBox.rodCarousel)->item == road.rodChosen; },
                kScancodeReturn);
  // The equipped reel does not fit the new rod: the tackle box comes back
  // and, the rods having been seen last, turns to the reels.
  road.stage(
      [&road] {
        CFishingRod* rod = heroRod();
        TackleBoxCarousel* reels = g_tackleBox.reelCarousel;
        return anglerHoldsEquippedRod() && rod->rodItem == road.rodChosen && g_inGameMenu.isOpen != 0 &&
               reels != nullptr && reels->open != 0 && reels->fade >= 1.0f && frontModelDrawn(reels) &&
               !rod->isReelCompatible(static_cast<CItemReel*>(equippedItem("Reels"))) && road.pausedStill();
      },
      [] {});
  for (int32_t turn = 0; turn < 8; ++turn) {
    road.steps.push_back({always, [&road] {
                            CommonInvCarouselItem* card = frontCard(g_tackleBox.reelCarousel);
                            if (road.reelChosen != nullptr || card == nullptr) return;
                            if (heroRod()->isReelCompatible(dynamic_cast<CItemReel*>(card->item))) {
                              road.reelChosen = card->item;
                              return;
                            }
                            road.press(kScancodeRight);
                          }});
  }
  road.stage(
      [&road] { return road.reelChosen != nullptr && frontCard(g_tackleBox.reelCarousel)->item == road.reelChosen; },
      [&road] {
        road.updatesMark = countingGame()->updates;
        road.lastMessage.clear();
        road.press(kScancodeReturn);
      });
  road.stage(
      [&road] {
        const std::string equipped = std::string(road.reelChosen->name) + " equipped";
        CFishingRod* rod = heroRod();
        return road.runningSince(road.updatesMark) && equippedItem("Reels") == road.reelChosen &&
               rod->reel != nullptr && anglerHoldsEquippedRod() && rod->rodItem == road.rodChosen &&
               road.lastMessage == equipped && !g_modalDialog.open;
      },
      [] {});
  // The first lake's program, built with the timed grant, adds reputation as
  // the game runs, so fishing on the tournament unlocks and the career asks whether to keep fishing:
  // the message-with-Yes-and-No dialog, titled, Yes focused, no cancel.
  road.stage(
      [&road] {
        const DialogUI::MessageYesNoDialog* asked = g_modalDialog.messageYesNoDialog;
        return onLevel("AMISTAD") && g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessageYesNo &&
               asked != nullptr && windowShown(asked) && std::strcmp(asked->title, "Keep fishing?") == 0 &&
               std::strcmp(asked->text, "\"Yes\" to continue fishing\n\n\"No\" to proceed to the tournament") == 0 &&
               g_modalDialog.root->focused == g_modalDialog.messageYesButton && !g_modalDialog.isCancelAllowed() &&
               countingGame()->paused && gPlayerProfile != nullptr && gPlayerProfile->lakeFlags[0][1] != 0;
      },
      [&road] {
        road.updatesMark = countingGame()->updates;
        road.answerKeepFishing = true;
      });
  road.stage(
      [&road] {
        return onLevel("AMISTAD") && g_modalDialog.open == 0 && road.runningSince(road.updatesMark) &&
               countingGame()->inputHoldDelay == 0.0f;
      },
      [&road] {
        road.answerKeepFishing = false;
        road.press(kScancodeEscape);
      });
  // The pointer and the keys together: the pointer is moved onto "Restart
  // level" (it takes the focus) and back up onto "Return to game", then
  // left there while the keys go down to "Return to Store".
  road.steps.push_back({[] { return windowShown(g_inGameMenu.pauseWindow) && focused(g_inGameMenu.returnToGameButton); },
                        [&road] {
                          int32_t width = 0, height = 0;
                          road.screenSize(width, height);
                          road.pointer.x = width / 2;
                          road.pointer.moveTo(height, [] { return focused(g_inGameMenu.restartLevelButton); });
                        }});
  road.steps.push_back({[&road] { return !road.pointer.moving && focused(g_inGameMenu.restartLevelButton); },
                        [&road] {
                          road.pointer.moveTo(0, [] { return focused(g_inGameMenu.returnToGameButton); });
                        }});
  road.stage([&road] { return !road.pointer.moving && focused(g_inGameMenu.returnToGameButton); },
             [&road] { road.press(kScancodeDown); });
  for (int32_t i = 0; i < 3; ++i) road.key(always, kScancodeDown);
  static int32_t restingY = 0;
  road.key(
      [&road] {
        restingY = road.pointer.y;
        return focused(g_inGameMenu.returnToStoreButton) && cursorY == restingY;
      },
      kScancodeReturn);
  road.stage(
      [&road] {
        const DialogUI::YesNoWindow* asked = g_modalDialog.yesNoWindow;
        return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eYesNo && windowShown(asked) &&
               std::strcmp(asked->title, "Quit to Store?") == 0 &&
               g_modalDialog.root->focused == g_modalDialog.yesNoNoButton && cursorY == restingY &&
               road.looked("\"Quit to Store?\"");
      },
      [&road] { road.pointer.click(true); });
  road.steps.push_back({always, [&road] { road.pointer.click(false); }});
  road.stage([] { return onLevel("MAINMENU_KWD"); },
             [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); });
}

TEST(PauseTackleRun, ThePausePageAndTheTackleBoxOnTheFirstLake) {
  ASSERT_EQ(kStageCount, 22);
  CTestWorkingFolder folder("vellicor_pause_tackle_run");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error, ELakeReputation::ByTime)) << error;
  // Pictures in a large window take a player's pace and many more pixels.
  const bool shots = getenv(kShotsVariable) != nullptr;
  const std::string home = folder.path();
  gTipsLookPath = home + "/tips.txt";
  const int code = runInChild(home, shots ? 2400.0 : 600.0, [&home, shots] {
    writeSmallWindowSettings(home, shots ? 1024 : kSmallWindowWidth, shots ? 768 : kSmallWindowHeight);
    installGameRegistrations();
    static CPauseTacklePlatform road;
    static CPressingStartup pressing;
    layRoad(road);
    setFramePlatform(&road);
    setStartupPlatform(&pressing);
    static CCountingGame game;
    // The road reads the game's state, not its pictures (the cards' models
    // are seen drawn on the frames that are): it runs in frame time and few
    // frames are drawn, unless pictures are kept.
    if (!shots) keepFrameTime();
    const int exitCode = gameMain();
    if (road.reached < road.stages) return kFirstStageCode + road.reached;
    if (!road.strayLines.empty()) return kStrayLineSeen;
    return road.steps.empty() ? exitCode : kFirstStageCode - 1;
  });
  if (code == kChildTimedOut) FAIL() << "the game did not end";
  ASSERT_GE(code, 0) << "status " << code;
  if (code >= kFirstStageCode && code < kFirstStageCode + kStageCount) {
    FAIL() << "never reached: " << kStages[code - kFirstStageCode].text;
  }
  EXPECT_NE(code, kStrayLineSeen) << "a line crossed the pause page or the \"Quit to Store?\" question below its "
                                     "title strip (or the strip did not show)";
  EXPECT_EQ(code, 0) << (code == kFirstStageCode - 1 ? "the road was not walked to its end" : "the game's exit code");
  // The tip's text centred on its panel's blue, within 4 % of its width.
  int32_t text = -1, panel = -1, width = 0;
  FILE* in = std::fopen(gTipsLookPath.c_str(), "r");
  ASSERT_NE(in, nullptr) << "the tips were looked at";
  EXPECT_EQ(std::fscanf(in, "%d %d %d", &text, &panel, &width), 3);
  std::fclose(in);
  std::printf("the tip's text centred at %d, the panel's blue at %d, %d wide\n", text, panel, width);
  ASSERT_GT(width, 0);
  EXPECT_LE(std::abs(text - panel) * 25, width);
}

}  // namespace
