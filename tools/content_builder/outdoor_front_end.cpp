#include "outdoor_front_end.h"

#include "menu_content.h"

namespace {

constexpr float kHeight = 10.0f;
constexpr float kDegrees = 3.14159265f / 180.0f;
// The row of camera points stays inside the set's outdoor yard (x from -60
// to 60): a camera outside every room culls the stations' windows.
constexpr float kFirstPoint = -54.0f;
constexpr float kSpacing = 18.0f;
// The hero and the stations are processed wherever the camera is.
constexpr const char* kEverywhere = "100000";
// The profile-creation station's place in the row, and where its angler
// stands from that station's camera point: on the ground (6 feet below the
// origin), left of the window (which stands 3 feet right of the point),
// near enough to fill a good part of the view. That camera stands lower
// than the others, 7 feet above the ground, and looks a little down:
// from the row's height, 16 feet up, the whole body only fitted in the view
// 30 feet out, where it showed as a speck at the view's bottom edge.
constexpr int32_t kCreationStation = 2;
constexpr float kAnglerLeft = -5.0f;
constexpr float kAnglerAhead = 13.0f;
constexpr float kGround = -6.0f;
constexpr float kCreationHeight = 1.0f;
constexpr float kCreationPitchDegrees = 5.0f;

float heightAt(int32_t station) { return station == kCreationStation ? kCreationHeight : kHeight; }
float pitchAt(int32_t station) { return station == kCreationStation ? kCreationPitchDegrees : 0.0f; }

std::string at(float x, float y = kHeight) { return std::to_string(x) + ", " + std::to_string(y) + ", 0"; }
// Where a station stands once activated, 15 feet before its camera point;
// it waits there, out of its neighbours' views, from the start.
std::string inFrontOf(float x) { return std::to_string(x) + ", " + std::to_string(kHeight) + ", 15"; }

struct SStation {
  const char* name;
  const char* className;
  std::vector<SLevelPair> paths;
};

// A flight between the camera points of stations from and to of the row,
// x being a station's place along it: from one point's height and pitch to
// the other's.
void addPath(SLevelDescription& level, const std::string& name, const char* target, int32_t from, int32_t to,
             float seconds, float (*x)(int32_t)) {
  level.actors.push_back({name, "CMenuCameraPath", {{"pos", at(x(from), heightAt(from))}, {"hTarget", target}}});
  std::vector<SLevelSplineKey> keys(2);
  keys[0].keyName = "K0";
  keys[0].duration = seconds;
  keys[0].orient[0] = pitchAt(from) * kDegrees;
  keys[1].keyName = "K1";
  keys[1].position[0] = x(to) - x(from);
  keys[1].position[1] = heightAt(to) - heightAt(from);
  keys[1].orient[0] = pitchAt(to) * kDegrees;
  level.splineKeys.push_back({name, keys});
}

}  // namespace

void addOutdoorFrontEnd(SLevelDescription& level) {
  // Stations in the row's order; each stands before its own camera point.
  const SStation stations[] = {
      {"MenuStation_Start0", "CMenuStation_Start", {}},
      {"MenuStation_Profiles0", "CMenuStation_Profiles",
       {{"hPath_createprofile", "Path_ProfilesToCreate"}, {"hPath_loaddeleteprofile", "Path_ProfilesToLoad"}}},
      {"MenuStation_CreateProfile0", "CMenuStation_CreateProfile",
       {{"hAngler", "Angler"}, {"hPath_mainmenu", "Path_CreateToMain"}, {"hPath_cancel", "Path_CreateToProfiles"}}},
      {"MenuStation_LoadDelete0", "CMenuStation_LoadDeleteProfile",
       {{"hPath_mainmenu", "Path_LoadToMain"}, {"hPath_back", "Path_LoadToProfiles"}}},
      {"MenuStation_MainMenu0", "CMenuStation_MainMenu",
       {{"hPath_cancel", "Path_MainToProfiles"},
        {"hPath_levelselect", "Path_MainToLevels"},
        {"hPath_minigameselect", "Path_MainToChallenges"}}},
      {"MenuStation_LevelSelect0", "CMenuStation_LevelSelect", {{"hPath_back", "Path_LevelsToMain"}}},
      {"MenuStation_MiniGameSelect0", "CMenuStation_MiniGameSelect", {{"hPath_back", "Path_ChallengesToMain"}}},
  };
  level.actors.push_back({"MenuHero",
                          "CMenuHero",
                          {{"pos", at(0.0f)},
                           {"processRadius", kEverywhere},
                           {"hInitialPath", "Path_Intro"},
                           {"hCameraTarget", "MenuStation_Start0"},
                           {"hCameraTarget2", "MenuStation_MainMenu0"},
                           {"hCameraTargetProfile", "MenuStation_Profiles0"}}});
  const int32_t count = static_cast<int32_t>(sizeof(stations) / sizeof(stations[0]));
  for (int32_t i = 0; i < count; ++i) {
    const std::string point = std::string("MenuCameraPoint") + std::to_string(i);
    level.actors.push_back({point,
                            "CMenuCameraPoint",
                            {{"pos", at(kFirstPoint + kSpacing * static_cast<float>(i), heightAt(i))},
                             {"orient", "0, " + std::to_string(pitchAt(i)) + ", 0"}}});
    SLevelActor station{stations[i].name, stations[i].className,
                        {{"pos", inFrontOf(kFirstPoint + kSpacing * static_cast<float>(i))},
                         {"processRadius", kEverywhere},
                         {"hCameraPoint", point}}};
    for (const SLevelPair& p : stations[i].paths) station.properties.push_back(p);
    level.actors.push_back(station);
  }
  float (*x)(int32_t) = [](int32_t i) { return kFirstPoint + kSpacing * static_cast<float>(i); };
  // Facing back along -z, towards the camera.
  const float anglerX = x(kCreationStation) + kAnglerLeft;
  level.actors.push_back({"Angler",
                          "CAngler",
                          {{"pos", std::to_string(anglerX) + ", " + std::to_string(kGround) + ", " +
                                       std::to_string(kAnglerAhead)},
                           {"orient", "180, 0, 0"},
                           {"processRadius", kEverywhere}}});
  addPath(level, "Path_Intro", "MenuStation_Profiles0", 0, 1, 4.0f, x);
  addPath(level, "Path_ProfilesToCreate", "MenuStation_CreateProfile0", 1, 2, 2.0f, x);
  addPath(level, "Path_ProfilesToLoad", "MenuStation_LoadDelete0", 1, 3, 2.0f, x);
  addPath(level, "Path_CreateToMain", "MenuStation_MainMenu0", 2, 4, 2.0f, x);
  addPath(level, "Path_CreateToProfiles", "MenuStation_Profiles0", 2, 1, 2.0f, x);
  addPath(level, "Path_LoadToMain", "MenuStation_MainMenu0", 3, 4, 2.0f, x);
  addPath(level, "Path_LoadToProfiles", "MenuStation_Profiles0", 3, 1, 2.0f, x);
  addPath(level, "Path_MainToProfiles", "MenuStation_Profiles0", 4, 1, 2.0f, x);
  addPath(level, "Path_MainToLevels", "MenuStation_LevelSelect0", 4, 5, 2.0f, x);
  addPath(level, "Path_MainToChallenges", "MenuStation_MiniGameSelect0", 4, 6, 2.0f, x);
  addPath(level, "Path_LevelsToMain", "MenuStation_MainMenu0", 5, 4, 2.0f, x);
  addPath(level, "Path_ChallengesToMain", "MenuStation_MainMenu0", 6, 4, 2.0f, x);
  level.heroes = {"MenuHero"};
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> outdoorFrontEndArt() {
  const SMenuTexture art[] = {
      {"menu\\statistics.tga", "art\\menu\\statistics.tex", 0xFF3070A0u},
      {"ui\\titlelogo.tga", "art\\ui\\titlelogo.tex", 0xFFC03030u},
  };
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const SMenuTexture& texture : art) files.push_back({texture.file, menuTextureFile(texture)});
  return files;
}
