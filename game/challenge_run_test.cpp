// The front end's two challenges played through in the real game by keys
// and the mouse, as a player plays them: a new profile, "KWD Challenges",
// the player count, the challenge on the carousel, then each player's turn
// in turn on its own load of the level, "Scores", "Retry?" and back.
//
// At each turn's load the frames say that the player's angler (at the
// wheel of his boat for the race) and the challenge's HUD (the race map;
// for the casting challenge its target buoys) are on the screen, with
// whose turn it is and the instructions (each hidden for one frame: the
// pixels that change are its); Escape opens the pause menu and Enter on
// "Return to game" closes it again. The race is driven with W held until
// the finish; the casting challenge's three casts are made with the mouse
// as the README tells. After the last turn the scores dialog lists every
// player, OK brings "Retry?". With one player the first load is left by
// the pause menu's "Quit to Menu", "Retry?" is answered yes and the game
// is ended by Alt+F4 in the level it loads again; with two, no goes back to
// the front end with the result in the statistics, saved, and Quit ends
// the game.
//
// A watchdog fails the run when a level stops taking input: a key whose
// answer does not show within kReactionFrames frames, or a road step that
// waits longer than kStepFrames (a level left drawing without its
// angler, its turn or its end). The game keeps frame time (1/32 s a frame)
// and draws only the frames the checks read.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/game_test_support.h"
#include "core/messages.h"
#include "core/mini_games.h"
#include "core/statistics.h"
#include "fishing/fishing_rod.h"
#include "hud/hud.h"
#include "lake_boat_content.h"
#include "menus/challenge_select.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "road_test_support.h"
#include "sys/win32/window_events.h"
#include "ui/in_game_menu.h"
#include "ui/modal_dialog.h"
#include "ui/pause_window.h"
#include "vehicles/boat.h"

namespace {

constexpr int32_t kScancodeW = kScancodeA + ('W' - 'A');
/// Frames a level has to show the answer to a key (the pause menu, a
/// dialog's next step) before the watchdog fails the run.
constexpr int32_t kReactionFrames = 64;
/// Frames any step may wait: more than a turn's whole race or cast.
constexpr int32_t kStepFrames = 1200;
constexpr int32_t kRaceTimeStat = 8;
/// The game draws one frame in this many between the looks, which draw
/// their own: a level's five black first pictures still pass within
/// 2.5 s of its 8 s of instructions.
constexpr int32_t kDrawEvery = 16;

struct SChallengeCase {
  const char* name;
  bool race;
  int32_t players;
};

const char* levelOf(const SChallengeCase& c) { return c.race ? "AMISTAD_RACE" : "ONEIDA_CASTING"; }
/// The challenge's place on the carousel (challenge_select.cpp's list).
int32_t carouselIndex(const SChallengeCase& c) { return c.race ? 0 : 5; }
/// The message slot the turn and the instructions show in.
int32_t turnSlot(const SChallengeCase& c) { return c.race ? eMessageSlotCenter : eMessageSlotCustom; }

// What the child found, for the parent: "key value" lines.
std::string g_recordPath;
void record(const std::string& key, const std::string& value) {
  std::ofstream(g_recordPath, std::ios::app) << key << " " << value << "\n";
}

// The road platform that also looks after each presented frame (the frame
// just drawn is on the screen then) and keeps the watchdog.
class CChallengeRoad : public CRoadPlatform {
 public:
  void present() override {
    CRoadPlatform::present();
    if (afterPresent) afterPresent();
    if (reactionDue > 0 && frames > reactionDue && !failed) fail("the level took no input: " + awaited);
  }
  void fail(const std::string& why) {
    if (failed) return;
    failed = true;
    std::fprintf(stderr, "challenge run: %s\n", why.c_str());
    record("failed", why);
    if (!lastScreen.empty()) saveScreen(*this, lastScreen);
    pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close);
  }
  /// A key whose answer must show within kReactionFrames.
  void expectReaction(const std::string& what) {
    awaited = what;
    reactionDue = frames + kReactionFrames;
  }
  void reacted() { reactionDue = 0; }

  std::function<void()> afterPresent;
  int32_t reactionDue = 0;
  std::string awaited;
  bool failed = false;
};

CChallengeRoad* g_road = nullptr;

bool messageShows(int32_t slot, const char* text) {
  const CGame* game = getGame();
  return game != nullptr && game->messageSlots[slot].remaining > 0.0f &&
         std::strstr(game->messageSlots[slot].text, text) != nullptr;
}

/// The level runs past its black first pictures with the hero angler in
/// it, no menu open, the message slot showing text (any slot below 0).
bool levelShows(const char* level, int32_t slot, const char* text) {
  const CGame* game = getGame();
  return onLevel(level) && heroAngler() != nullptr && game->clearScreenFrames == 0 &&
         (slot < 0 || messageShows(slot, text)) && !g_inGameMenu.isOpen && !g_modalDialog.open;
}

// Three frames drawn in a row, the middle one without what show(false)
// hides: the pixels it covers must be at least least. step() runs after
// each presented frame from the one the look starts on; true once done.
struct SCoverLook {
  std::function<void(bool)> show;
  std::string what;
  int32_t least = 0;
  int32_t frame = 0;
  int32_t drawEvery = 1;
  SScreen with, without;

  bool step(CChallengeRoad& road) {
    CGame* game = getGame();
    const int32_t at = frame++;
    if (at == 0) {
      // The next frame and the two after it are drawn.
      drawEvery = game->drawEveryNthFrame;
      game->drawEveryNthFrame = 1;
    } else if (at == 1) {
      with = readScreen();
      show(false);
    } else if (at == 2) {
      without = readScreen();
      show(true);
    } else {
      const int32_t covered = pixelsCoveredBy(with, without, readScreen());
      std::fprintf(stderr, "challenge run: %s covers %d pixels\n", what.c_str(), covered);
      if (const char* shots = std::getenv("CHALLENGE_RUN_SHOTS")) {
        std::string name = what;
        for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
        saveScreenPicture(with, std::string(shots) + "/" + name + ".png");
      }
      if (covered < least) road.fail(what + " not on the screen (" + std::to_string(covered) + " pixels)");
      game->drawEveryNthFrame = drawEvery;
      return true;
    }
    return false;
  }
};

void layCover(CChallengeRoad& road, std::function<bool()> ready, std::function<void(bool)> show,
              const std::string& what, int32_t least) {
  auto look = std::make_shared<SCoverLook>();
  look->show = std::move(show);
  look->what = what;
  look->least = least;
  auto done = std::make_shared<bool>(false);
  road.add(std::move(ready), [&road, look, done] {
    road.afterPresent = [&road, look, done] {
      if (!look->step(road)) return;
      road.afterPresent = nullptr;
      *done = true;
    };
  });
  road.add([done] { return *done; }, [] {});
}

void showActor(CActorBase* actor, bool shown) {
  if (actor == nullptr) return;
  actor->setFlags(shown ? actor->getFlags() | kActorFlagListedForView : actor->getFlags() & ~kActorFlagListedForView);
}

// A message slot hidden for a frame: its time left kept aside.
void showMessage(int32_t slot, bool shown) {
  static float kept = 0.0f;
  SMessageSlot& message = getGame()->messageSlots[slot];
  if (!shown) {
    kept = message.remaining;
    message.remaining = 0.0f;
  } else {
    message.remaining = kept;
  }
}

// A key pressed whose answer must show: the watchdog waits for answered.
void layReaction(CChallengeRoad& road, std::function<bool()> ready, int32_t scancode, std::function<bool()> answered,
                 const std::string& what) {
  road.add(std::move(ready), [&road, scancode, what] {
    road.press(scancode);
    road.expectReaction(what);
  }, what);
  road.add(std::move(answered), [&road] { road.reacted(); });
}

// From the main menu: "KWD Challenges" (the fourth button), the player
// count, the challenge on the carousel.
void layChooseTheChallenge(CChallengeRoad& road, const SChallengeCase& c) {
  road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeDown, "the main menu");
  road.addKey(IRoad::always, kScancodeDown);
  road.addKey(IRoad::always, kScancodeDown);
  road.addKey(IRoad::always, kScancodeReturn);  // KWD Challenges: "1 Player" focused
  for (int32_t i = 1; i < c.players; ++i) road.addKey(IRoad::always, kScancodeDown);
  road.addKey(IRoad::always, kScancodeReturn);
  road.add(
      [] {
        auto* select = dynamic_cast<CMS_BMiniGameSelect*>(roadStation("MenuStation_MiniGameSelect0"));
        return select != nullptr && standsAt("MenuStation_MiniGameSelect0") && select->carousel != nullptr &&
               select->carousel->carousel.fade >= 1.0f;
      },
      [] {}, "the challenge select");
  if (c.players > 1) {
    const std::string turns = std::to_string(c.players) + " players take turns, Player 1 first";
    layCover(road, [turns] { return messageShows(eMessageSlotCenter, turns.c_str()); },
             [](bool shown) { showMessage(eMessageSlotCenter, shown); }, "how the players take turns", 300);
  }
  for (int32_t i = 0; i < carouselIndex(c); ++i) road.addKey(IRoad::always, kScancodeRight);
  const std::string level = levelOf(c);
  road.add(IRoad::always, [&road, level] {
    const auto* select = dynamic_cast<CMS_BMiniGameSelect*>(roadStation("MenuStation_MiniGameSelect0"));
    const int32_t at = select->carousel->carousel.position();
    if (std::strncmp(challengeEntries()[at].level, level.c_str(), level.size()) != 0)
      road.fail(std::string("the carousel stands on ") + challengeEntries()[at].level);
    road.press(kScancodeReturn);
  });
}

// The turn's level as it loads: whose turn it is and the instructions, the
// angler (at the wheel of his boat), the HUD; Escape pauses and Enter on
// "Return to game" plays on.
void layTheTurnShows(CChallengeRoad& road, const SChallengeCase& c, int32_t player) {
  const std::string level = levelOf(c);
  const std::string turn = "Player " + std::to_string(player + 1) + "'s turn";
  const int32_t slot = turnSlot(c);
  const auto ready = [level, turn, slot] { return levelShows(level.c_str(), slot, turn.c_str()); };
  road.add(ready, [] {}, turn + " on " + level);
  road.add(IRoad::always, [&road, c] {
    CAngler* angler = heroAngler();
    if (c.race && (angler->getState() != eAnglerStateDriving || angler->getBoat() == nullptr))
      road.fail("the angler is not at the wheel of his boat");
    if (!c.race && angler->getState() != eAnglerStateShoreAim) road.fail("the angler does not aim from the shore");
  });
  layCover(road, ready, [slot](bool shown) { showMessage(slot, shown); }, turn + " and the instructions", 300);
  if (c.race) {
    layCover(road, ready,
             [](bool shown) {
               showActor(heroAngler(), shown);
               showActor(getGame()->findActorByName(kLakePlayerBoatName), shown);
             },
             "the angler on his boat", 2000);
    layCover(road, ready, [](bool shown) { gHud->root.miniMapBoatRace.enabled = shown ? 1 : 0; }, "the race map",
             1000);
  } else {
    layCover(road, ready,
             [](bool shown) {
               for (const char* name : {"CastingTargetA", "CastingTargetB"}) showActor(getGame()->findActorByName(name), shown);
             },
             "the target buoys", 8);
  }
  layReaction(road, [level] { return levelShows(level.c_str(), -1, ""); }, kScancodeEscape,
              [] {
                return g_inGameMenu.isOpen != 0 && g_inGameMenu.pauseWindow != nullptr &&
                       g_inGameMenu.pauseWindow->fade >= 1.0f && g_inGameMenu.returnToGameButton != nullptr &&
                       g_inGameMenu.returnToGameButton->isFocused();
              },
              "Escape opens the pause menu");
}

void layReturnToTheGame(CChallengeRoad& road) {
  layReaction(road, IRoad::always, kScancodeReturn, [] { return g_inGameMenu.isOpen == 0; },
              "Return to game closes the pause menu");
}

// From the open pause menu: "Quit to Menu", yes, the front end.
void layQuitToTheMenu(CChallengeRoad& road) {
  for (int32_t i = 0; i < 4; ++i) road.addKey(IRoad::always, kScancodeDown);
  layReaction(road,
              [] { return g_inGameMenu.quitToMenuButton != nullptr && g_inGameMenu.quitToMenuButton->isFocused(); },
              kScancodeReturn,
              [] {
                return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eYesNo &&
                       g_modalDialog.yesNoNoButton != nullptr && g_modalDialog.yesNoNoButton->isFocused();
              },
              "Quit to Menu asks");
  road.addKey(IRoad::always, kScancodeUp);
  road.addKey([] { return g_modalDialog.yesNoYesButton != nullptr && g_modalDialog.yesNoYesButton->isFocused(); },
              kScancodeReturn, "yes to \"Quit to Menu?\"");
  road.add([] { return onLevel("MAINMENU_OUTDOOR") && standsAt("MenuStation_MainMenu0"); }, [] {},
           "the front end after Quit to Menu");
}

// The turn played: the race driven with W held to the finish; three casts
// made with the mouse.
struct STurnResult {
  std::string said;  ///< the turn's last word: "Finished!... Time m:ss" or "Final score n"
};

// The finish ends the driving: W held on for a second after it, the boat
// runs on slower and slower.
float boatSpeed() {
  const auto* boat = dynamic_cast<CBoat*>(getGame()->findActorByName(kLakePlayerBoatName));
  return boat != nullptr ? boat->getSignedSpeed() : 0.0f;
}

void layTheRace(CChallengeRoad& road, int32_t player) {
  road.add(IRoad::always, [] { pushSyntheticKey(g_mainWindowHandle, kScancodeW, true); }, "W held");
  auto atFinish = std::make_shared<float>(0.0f);
  auto after = std::make_shared<int32_t>(0);
  road.add([] { return messageShows(eMessageSlotCenter, "Finished!"); },
           [player, atFinish] {
             const CGame* game = getGame();
             const char* text = std::strstr(game->messageSlots[eMessageSlotCenter].text, "Time ");
             record("time" + std::to_string(player), text != nullptr ? text + 5 : "?");
             *atFinish = boatSpeed();
           },
           "the finish");
  road.add([after] { return ++*after >= 32; },
           [player, atFinish] {
             pushSyntheticKey(g_mainWindowHandle, kScancodeW, false);
             std::fprintf(stderr, "challenge run: the boat at the finish %.1f ft/s, a second later %.1f\n",
                          *atFinish, boatSpeed());
             record("slowed" + std::to_string(player), *atFinish > 10.0f && boatSpeed() < *atFinish ? "1" : "0");
           });
}

// One cast as the README describes it, frame by frame at 1/32 s: the left
// button held, the mouse pulled back 48 counts over 0.15 s, held back until
// 0.85 s after the pull began, pushed 60 counts forward over 0.1 s, the
// button let go 0.7 s after the push began.
struct SHand {
  int32_t frame = -1;
  int32_t counted = 0;
  static int32_t counts(float t) {
    if (t < 0.1f) return 0;
    if (t < 0.25f) return static_cast<int32_t>(std::lround(48.0f * (t - 0.1f) / 0.15f));
    if (t < 0.95f) return 48;
    if (t < 1.05f) return static_cast<int32_t>(std::lround(48.0f - 60.0f * (t - 0.95f) / 0.1f));
    return -12;
  }
  /// One frame of the hand; true once the button is let go.
  bool step() {
    const float t = static_cast<float>(++frame) / 32.0f;
    const int32_t x = kSmallWindowWidth / 2, y = kSmallWindowHeight / 2;
    if (frame == 0) pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, true, 1, x, y);
    const int32_t now = counts(t);
    if (now != counted) {
      pushSyntheticMouseMotion(g_mainWindowHandle, x, y, 0, now - counted);
      counted = now;
    }
    if (t >= 1.65f) {
      pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, false, 1, x, y);
      return true;
    }
    return false;
  }
};

void layTheCasts(CChallengeRoad& road, int32_t player) {
  for (int32_t cast = 1; cast <= 3; ++cast) {
    auto aiming = std::make_shared<int32_t>(0);
    road.add(
        [aiming] {
          *aiming = heroAnglerState() == eAnglerStateShoreAim && !g_inGameMenu.isOpen ? *aiming + 1 : 0;
          return *aiming >= 16;
        },
        [&road, cast] {
          auto hand = std::make_shared<SHand>();
          // The first cast's rod held back: the angler with his rod, his
          // arms up before the camera.
          auto look = std::make_shared<SCoverLook>();
          look->show = [](bool shown) {
            showActor(heroAngler(), shown);
            showActor(heroAngler()->getFishingRod(), shown);
          };
          look->what = "the angler casting";
          look->least = 500;
          auto looked = std::make_shared<bool>(cast != 1);
          road.afterPresent = [&road, hand, look, looked] {
            const bool released = hand->step();
            if (std::getenv("CHALLENGE_RUN_TRACE") != nullptr) {
              CAngler* angler = heroAngler();
              std::fprintf(stderr, "hand %d: angler state %d, cast phase %d, button %u, target valid %d\n",
                           hand->frame, heroAnglerState(), angler->castPhase, mouseButtonBits,
                           int(angler->isCastTargetValid(angler->getCastTarget())));
            }
            if (!*looked && hand->frame >= 30) *looked = look->step(road);
            if (released && *looked) road.afterPresent = nullptr;
          };
        },
        "aiming for cast " + std::to_string(cast));
    const std::string said = "Cast " + std::to_string(cast) + " of 3";
    road.add([&road, said] { return !road.afterPresent && messageShows(eMessageSlotTopCenter, said.c_str()); },
             [] {}, said + " scored");
  }
  road.add([] { return messageShows(eMessageSlotCenter, "Final score "); },
           [player] {
             const char* text = getGame()->messageSlots[eMessageSlotCenter].text;
             record("score" + std::to_string(player), std::strstr(text, "Final score ") + 12);
           },
           "the turn's final score");
}

// After the last turn: "Scores" with every player's line, OK, "Retry?".
void layTheScores(CChallengeRoad& road, const SChallengeCase& c) {
  road.add(
      [] {
        return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eMessage &&
               g_modalDialog.messageDialog != nullptr && g_modalDialog.messageDialog->fade >= 1.0f;
      },
      [c] {
        record("scores", g_modalDialog.messageDialog->title);
        std::string text = g_modalDialog.messageDialog->text;
        for (char& ch : text)
          if (ch == '\n') ch = '|';
        record("scoresText", text);
        record("raceStat", std::to_string(gStatistics->getFloatStat(kRaceTimeStat)));
        record("castingStat", std::to_string(gStatistics->getStat(kStatCastingScore)));
      },
      "the scores");
  layCover(road, [] { return g_modalDialog.open != 0; },
           [](bool shown) { g_modalDialog.messageDialog->open = shown ? 1 : 0; }, "the scores dialog", 3000);
  layReaction(road, IRoad::always, kScancodeReturn,
              [] {
                return g_modalDialog.open != 0 && g_modalDialog.kind == CModalDialog::eYesNo &&
                       g_modalDialog.yesNoYesButton != nullptr && g_modalDialog.yesNoYesButton->isFocused() &&
                       std::strcmp(g_modalDialog.yesNoWindow->title, "Retry?") == 0;
              },
              "OK on the scores asks \"Retry?\"");
}

void layTheChallenge(CChallengeRoad& road, const SChallengeCase& c) {
  layNewProfile(road, "CHAMP");
  layChooseTheChallenge(road, c);
  if (c.players == 1) {
    // The first load is left by the pause menu.
    layTheTurnShows(road, c, 0);
    layQuitToTheMenu(road);
    layChooseTheChallenge(road, c);
  }
  for (int32_t player = 0; player < c.players; ++player) {
    layTheTurnShows(road, c, player);
    layReturnToTheGame(road);
    if (c.race) {
      layTheRace(road, player);
    } else {
      layTheCasts(road, player);
    }
  }
  layTheScores(road, c);
  if (c.players == 1) {
    // Yes: the whole challenge again, from the first player's turn; Alt+F4
    // ends the game there once the result is saved.
    layReaction(road, [] { return profileSaved(); }, kScancodeReturn, [] { return g_modalDialog.open == 0; },
                "yes to \"Retry?\"");
    road.add([level = std::string(levelOf(c)), slot = turnSlot(c)] {
               return levelShows(level.c_str(), slot, "Player 1's turn");
             },
             [] {}, "the challenge loaded again");
    road.add(IRoad::always, [] {
      pushSyntheticKey(g_mainWindowHandle, kScancodeLeftAlt, true);
      pushSyntheticKey(g_mainWindowHandle, kScancodeF4, true);
      record("altF4", "1");
    }, "Alt+F4");
    return;
  }
  road.addKey(IRoad::always, kScancodeDown, "no to \"Retry?\"");
  road.addKey([] { return g_modalDialog.yesNoNoButton != nullptr && g_modalDialog.yesNoNoButton->isFocused(); },
              kScancodeReturn);
  road.add([] { return onLevel("MAINMENU_OUTDOOR") && standsAt("MenuStation_MainMenu0") && profileSaved(); },
           [] {
             record("frontEndRaceStat", std::to_string(gStatistics->getFloatStat(kRaceTimeStat)));
             record("frontEndCastingStat", std::to_string(gStatistics->getStat(kStatCastingScore)));
           },
           "the front end with the results saved");
  layQuitFromTheMainMenu(road);
}

std::map<std::string, std::string> readRecord(const std::string& path) {
  std::map<std::string, std::string> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) out[line.substr(0, space)] = line.substr(space + 1);
  }
  return out;
}

int32_t secondsOf(const std::string& time) {
  int32_t m = 0, s = 0;
  return std::sscanf(time.c_str(), "%d:%d", &m, &s) == 2 ? m * 60 + s : -1;
}

class ChallengeRun : public testing::TestWithParam<SChallengeCase> {};

TEST_P(ChallengeRun, EachPlayersTurnIsPlayedToTheScoresAndTheResultIsKept) {
  const SChallengeCase c = GetParam();
  CTestWorkingFolder folder((std::string("vellicor_challenge_") + c.name).c_str());
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContentWithCatalogue(folder.path(), error)) << error;
  g_recordPath = folder.path() + "/record.txt";
  const std::string lastScreen = folder.path() + "/last.png";
  const auto lay = [c](CRoadPlatform& road) { layTheChallenge(static_cast<CChallengeRoad&>(road), c); };
  const pid_t child = startInChild(folder.path(), 600.0, [&] {
    writeSmallWindowSettings(folder.path());
    static CChallengeRoad road;
    g_road = &road;
    road.stepFramesAllowed = kStepFrames;
    road.lastScreen = lastScreen;
    road.describe = [] {
      const CGame* game = getGame();
      return std::string("level ") + (game != nullptr ? game->levelName : "-") + ", angler state " +
             std::to_string(heroAnglerState());
    };
    lay(road);
    const size_t laid = road.steps.size();
    const int code = playGame(road, [](CGame&) { keepFrameTime(kDrawEvery); });
    if (road.failed) return 99;
    return road.steps.empty() ? code : kFirstStageCode + static_cast<int>(laid - road.steps.size());
  });
  ASSERT_GT(child, 0);
  const int code = childOutcome(child, 600.0);
  const auto found = readRecord(g_recordPath);
  ASSERT_EQ(found.count("failed"), 0u) << found.at("failed") << " (last screen in " << lastScreen << ")";
  ASSERT_EQ(code, 0) << roadOutcome(code, [c](CRoadPlatform& road) {
    CChallengeRoad names;
    layTheChallenge(names, c);
    road.steps = names.steps;
  }, lastScreen);
  ASSERT_EQ(found.count("scores"), 1u);
  EXPECT_EQ(found.at("scores"), "Scores");
  const std::string& text = found.at("scoresText");
  if (c.race) {
    EXPECT_EQ(text.rfind(c.players == 1 ? "Final Time||" : "Final Times||", 0), 0u) << text;
    int32_t best = 1 << 30;
    for (int32_t p = 0; p < c.players; ++p) {
      const std::string time = found.at("time" + std::to_string(p));
      const int32_t seconds = secondsOf(time);
      EXPECT_GT(seconds, 0) << time;
      best = std::min(best, seconds);
      EXPECT_EQ(found.at("slowed" + std::to_string(p)), "1") << "the boat drove on after the finish";
      EXPECT_NE(text.find("Player " + std::to_string(p + 1) + "      " + time), std::string::npos) << text;
    }
    EXPECT_EQ(std::stof(found.at("raceStat")), float(best));
    if (c.players > 1) {
      EXPECT_EQ(std::stof(found.at("frontEndRaceStat")), float(best));
    }
  } else {
    EXPECT_EQ(text.rfind(c.players == 1 ? "Final Score||" : "Final Scores||", 0), 0u) << text;
    int32_t best = 0;
    for (int32_t p = 0; p < c.players; ++p) {
      const std::string score = found.at("score" + std::to_string(p));
      EXPECT_GE(std::stoi(score), 15) << "three casts score 5 at least each";
      best = std::max(best, std::stoi(score));
      EXPECT_NE(text.find("Player " + std::to_string(p + 1) + ":    " + score), std::string::npos) << text;
    }
    EXPECT_EQ(std::stoi(found.at("castingStat")), best);
    if (c.players > 1) {
      EXPECT_EQ(std::stoi(found.at("frontEndCastingStat")), best);
    }
  }
  if (c.players == 1) {
    EXPECT_EQ(found.count("altF4"), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(, ChallengeRun,
                         testing::Values(SChallengeCase{"RaceOnePlayer", true, 1},
                                         SChallengeCase{"RaceTwoPlayers", true, 2},
                                         SChallengeCase{"CastingOnePlayer", false, 1},
                                         SChallengeCase{"CastingTwoPlayers", false, 2}),
                         [](const testing::TestParamInfo<SChallengeCase>& info) { return info.param.name; });

}  // namespace
