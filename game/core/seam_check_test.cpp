// The start-up check walks the seam registry: it names every required seam
// still empty (the core's own, which no test of the core fills, and any
// other registered seam) and drops a seam once it is filled.

#include "core/seam_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

bool g_testSeamFilled = false;

const CSeamRegistration kTestSeam("the test's seam", [] { return g_testSeamFilled; });
const CSeamRegistration kOptionalTestSeam("the test's optional seam", [] { return false; }, "the test leaves it");

TEST(SeamCheck, TheStartUpCheckNamesEveryRequiredSeamLeftEmpty) {
  g_testSeamFilled = false;
  EXPECT_NE(seamsLeftAtDefault().find("the HUD, the HUD's menu hints"), std::string::npos) << seamsLeftAtDefault();
  EXPECT_NE(seamsLeftAtDefault().find("the test's seam"), std::string::npos);
  // No test of the core installs the game's own services: the engine's
  // generic ones do not fill the seam.
  EXPECT_NE(seamsLeftAtDefault().find("the game's own services"), std::string::npos);
  EXPECT_EQ(seamsLeftAtDefault().find("the test's optional seam"), std::string::npos);
  g_testSeamFilled = true;
  EXPECT_EQ(seamsLeftAtDefault().find("the test's seam"), std::string::npos);
  EXPECT_DEATH(checkGameSeams(), "Seams left at their defaults: .*the HUD, .*the loading screen, .*the modal dialog");
}

TEST(SeamCheck, TheSeamListSaysOfEachSeamWhetherItIsRequiredFilledAndWhyItMayStayEmpty) {
  g_testSeamFilled = true;
  const std::string list = describeGameSeams();
  EXPECT_NE(list.find("the test's seam\trequired\tfilled\n"), std::string::npos) << list;
  EXPECT_NE(list.find("the test's optional seam\toptional\tempty\tthe test leaves it\n"), std::string::npos);
  EXPECT_NE(list.find("the HUD\trequired\tempty\n"), std::string::npos);
}

}  // namespace

#ifdef VELLICOR_GAME_PATH
namespace {

// Every seam of the game, as the game program lists them ("-seams"): a seam
// lost from the program (its file dropped by the linker, or its
// registration removed) or one added without a place here fails the test.
const struct {
  const char* name;
  bool required;
} kGameSeams[] = {
    {"the AI nodes' context text", false},
    {"the AI nodes' hero marks", false},
    {"the HUD", true},
    {"the HUD's angler lookup", true},
    {"the HUD's menu hints, garage strip and reputation meter", true},
    {"the HUD's spawner describer", true},
    {"the NPC anglers' boats", true},
    {"the NPC anglers' controllers", true},
    {"the actor host", true},
    {"the actors' world links", true},
    {"the angler of an actor", true},
    {"the angler's appearance", true},
    {"the angler's boarding", true},
    {"the angler's catch", true},
    {"the angler's spawners", true},
    {"the archives' file info", true},
    {"the boat store's game", true},
    {"the bone sims' wind", true},
    {"the breakers' world", true},
    {"the career's dialogs", true},
    {"the career's fish weights", true},
    {"the career's live well, race map, input and tournament state", true},
    {"the career's spawner species", true},
    {"the character infos' package chunks", true},
    {"the character queries", true},
    {"the characters' view shake", true},
    {"the characters' walks", true},
    {"the chunk lists' flying chunks", true},
    {"the chunk lists' part drawer", true},
    {"the contacts' character values", true},
    {"the contacts' conveyor values", false},
    {"the controls' definition", true},
    {"the effects' level collider", true},
    {"the effects' skeletal models", true},
    {"the entities' destroy hook", true},
    {"the feedback controller's control map", true},
    {"the fish's catch hooks", true},
    {"the fish's strike handler", true},
    {"the frame platform", true},
    {"the game's services", true},
    {"the hero angler", true},
    {"the in-game menu", true},
    {"the in-game menu's tackle box", true},
    {"the input's frame step", true},
    {"the level script's load hook", true},
    {"the live well", true},
    {"the loading screen", true},
    {"the main menu's game", true},
    {"the main menu's windows", true},
    {"the menu character", true},
    {"the menu hero's game", true},
    {"the modal dialog", true},
    {"the options' game values", true},
    {"the physics objects' models", true},
    {"the physics' actor cast", true},
    {"the physics-object factory's replication", true},
    {"the race mini-map", true},
    {"the renderer's set source", true},
    {"the renderer's underwater fog", true},
    {"the screen overlays' drawing layer", true},
    {"the set script's breakers", true},
    {"the set script's global wind", true},
    {"the set's breakers", true},
    {"the set's entity links", true},
    {"the set's flying chunks step", true},
    {"the set's global wind step", true},
    {"the set's level physics", true},
    {"the set's sky box", true},
    {"the set's water queries", true},
    {"the water's underwater ambience", false},
    {"the sky's models", true},
    {"the store's card models", true},
    {"the textures' missing-texture stand-in", true},
    {"the time of day's screen fade", true},
    {"the trophy room's record reader", true},
    {"the characters' impact routine", true},
    {"the chunk lists' release hook", true},
    {"the foliage manager", true},
    {"the game's own services", true},
    {"the renderer's device-lost callback", true},
    {"the renderer's device-restored callback", true},
    {"the renderer's master-buffers callback", true},
    {"the video display", true},
};

// The list is the program's registry as its registrations leave it, printed
// without the start-up: no display (no video driver, no X or Wayland
// display), and nothing written or made where the user's settings, saves,
// lock and working folder are. (That the start-up fills every required seam
// is the game run's check.)
TEST(SeamCheck, TheGameProgramListsEverySeamOfTheGameWithNoDisplayAndNoFileOfTheUsers) {
  char home[] = "/tmp/vellicor_seamsXXXXXX";
  ASSERT_NE(mkdtemp(home), nullptr);
  const std::string root = home;
  const char* const places[] = {"config", "data", "runtime", "home", "work"};
  for (const char* place : places) std::filesystem::create_directory(root + "/" + place);
  const std::string command = "cd " + root + "/work && env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY" +
                              " XDG_CONFIG_HOME=" + root + "/config XDG_DATA_HOME=" + root + "/data" +
                              " XDG_RUNTIME_DIR=" + root + "/runtime HOME=" + root + "/home " +
                              VELLICOR_GAME_PATH + " -seams";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::map<std::string, bool> listed;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const std::string text(line);
    const size_t tab = text.find('\t');
    ASSERT_NE(tab, std::string::npos) << text;
    const std::string need = text.substr(tab + 1, 8);
    EXPECT_TRUE(listed.emplace(text.substr(0, tab), need == "required").second) << text;
    if (need != "required") {
      EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 3) << "no reason: " << text;
    }
  }
  EXPECT_EQ(pclose(pipe), 0);
  for (const auto& seam : kGameSeams) {
    const auto found = listed.find(seam.name);
    if (found == listed.end()) {
      ADD_FAILURE() << "the game program lacks the seam \"" << seam.name << "\"";
      continue;
    }
    EXPECT_EQ(found->second, seam.required) << seam.name;
    listed.erase(found);
  }
  for (const auto& extra : listed) ADD_FAILURE() << "the game program holds a seam not listed here: " << extra.first;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    bool made = false;
    for (const char* place : places) made = made || entry.path() == root + "/" + place;
    EXPECT_TRUE(made) << "the seam list left " << entry.path();
  }
  std::filesystem::remove_all(root);
}

}  // namespace
#endif
