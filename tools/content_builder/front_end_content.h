#pragma once

// The front end's own content: the credits text "data\Credits.txt" (the
// game's own lines, no people's names, and one line longer than the roll's
// 63 characters, which the roll cuts) and the level-select pictures: the ten
// lake pictures of the lake picture table ("ui\amistad360.tga" and the
// others, shared with the challenge select) and the select items' frame
// "ui\kwd_levelSelect.tga" (opaque at the edge, clear where the picture
// shows), each a flat colour of its own with a white marked corner as the
// menu kit's textures have.
//
// The trophy room's level "MAINMENU_AQUARIUM" (on the first level's set):
// its menu hero starts at the first of two aquarium tanks, whose "Next" paths lead on to the second and then
// to the first of two trophy-room nodes. A tank is a box standing in the
// lake's fish water east of the yard with a glass front; the camera looks
// in through the glass from under the surface, and a fish spawner fills the tank with
// fish that keep to a territory over its water. The trophy nodes stand in
// the yard: each shows two pedestals (a largemouth and a smallmouth bass,
// the second legendary) on stands, with two-key close-up paths; the nodes
// are each other's left and right neighbours and return to the first tank.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "level_writer.h"
#include "menu_content.h"

/// The credits text, lines ending in "\r\n".
std::string creditsText();
/// The lines of creditsText, in order.
std::vector<std::string> creditsLines();

/// The ten lake pictures, in the lake table's order (without its second
/// Table Rock entry).
std::vector<SMenuTexture> lakePictures();
/// The select items' frame and its file.
SMenuTexture levelSelectFrame();
std::vector<uint8_t> levelSelectFrameFile();

/// A front-end level's point at x along the row of its stations (5 units
/// up), as a level property value.
std::string menuPointAt(float x);
/// A menu camera path of two keys from x to toX, two seconds long, flying
/// to the target station.
void addMenuPath(SLevelDescription& level, const std::string& name, const std::string& target, float x, float toX);
/// A front-end level's program: an initialiser, an empty setupLevel and a
/// main that idles.
std::string idleMenuLevelProgram(const std::string& levelName);

/// A lake's quick level name: the lake's level file without ".lvl",
/// followed by "_quick" ("AMISTAD.lvl" gives "AMISTAD_quick"); the level
/// select chains to it with ".lvl" added. The career's content writes it
/// (career_content.h: lakeLevels).
std::string quickLevelName(const std::string& lakeFile);

/// The tanks: their centres along x, on the row at kAquariumTankCentreZ,
/// half their width (feet), the species each holds (the fish classes'
/// species index) and how many fish.
constexpr float kAquariumTankX[2] = {90.0f, 130.0f};
constexpr float kAquariumTankCentreZ = 30.0f;
constexpr float kAquariumTankHalfWidth = 10.0f;
constexpr int32_t kAquariumTankSpecies[2] = {2, 8};
constexpr int32_t kAquariumFishPerTank = 3;
/// The height the tank's fish start at and its camera's place: under the
/// surface, before the glass front.
constexpr float kAquariumTankFishY = -11.0f;
constexpr float kAquariumTankCameraY = -11.0f;
constexpr float kAquariumTankCameraZ = 19.0f;
/// The trophy nodes stand on the yard's dry ground, clear of its trees and
/// blocks and more than 20 feet from any fish water (a fish within that
/// reach of the water makes for it), looking along +z towards the house: their camera points along x (at the height and z given) and
/// their pedestals: kTrophiesPerNode of them, kTrophyPedestalSpacing apart
/// and centred on the node, rising from the ground at kTrophyRoomGround to
/// their tops at kTrophyPedestalTop, at z kTrophyPedestalZ, turned a
/// quarter round so that their fish show the camera their sides. The fish
/// is mounted kTrophyFishOffset above the top, on a post that rises from
/// the top to just under it. The trophy prop stands inside the pedestal,
/// kTrophyPropBelowFish under the fish, so that the node's arrow (raised
/// 6 feet above the prop) hangs just over the fish.
constexpr int32_t kTrophyNodes = 3;
constexpr float kTrophyNodeX[kTrophyNodes] = {-48.0f, -31.0f, -14.0f};
constexpr float kTrophyNodeCameraY = 2.5f;
constexpr float kTrophyNodeCameraZ = -1.0f;
constexpr int32_t kTrophiesPerNode = 8;
constexpr float kTrophyPedestalSpacing = 2.2f;
constexpr float kTrophyRoomGround = -6.0f;
constexpr float kTrophyPedestalTop = -0.5f;
constexpr float kTrophyPedestalZ = 16.0f;
constexpr float kTrophyFishOffset = 0.6f;
constexpr float kTrophyPropBelowFish = 5.2f;
/// A pedestal for the best catch of each species the lakes hold and for
/// each legendary fish a lake can hold: the first node shows the basses,
/// the crappies, the striper, the catfish and the sunfish, the second the
/// northern lakes' walleye, pike, musky, trout and eel and the legendary
/// largemouth, smallmouth and spotted bass, the third the other legendary
/// fish.
struct STrophyPedestal {
  const char* animalClass;
  bool legendary;
};
constexpr STrophyPedestal kTrophyPedestals[kTrophyNodes][kTrophiesPerNode] = {
    {{"CLMBass", false},
     {"CSMBass", false},
     {"CSpotted_Bass", false},
     {"CBlack_Crappie", false},
     {"CWhite_Crappie", false},
     {"CStriped_Bass", false},
     {"CCatfish", false},
     {"CSunfish", false}},
    {{"CWalleye", false},
     {"CNorthern_Pike", false},
     {"CMusky", false},
     {"CTrout", false},
     {"CEel", false},
     {"CLMBass", true},
     {"CSMBass", true},
     {"CSpotted_Bass", true}},
    {{"CStriped_Bass", true},
     {"CCatfish", true},
     {"CBlack_Crappie", true},
     {"CWhite_Crappie", true},
     {"CWalleye", true},
     {"CNorthern_Pike", true},
     {"CMusky", true},
     {"CTrout", true}},
};
/// The tank's and the pedestal's model instances (the models are
/// "models\AQUARIUM\TANK_A.smb" and "models\AQUARIUM\PEDESTAL_A.smb").
constexpr const char* kAquariumTankModel = "AQUARIUM\\TANK_A.smf";
constexpr const char* kTrophyPedestalModel = "AQUARIUM\\PEDESTAL_A.smf";
/// The down arrow the trophy room hangs over the selected trophy.
constexpr const char* kTrophyArrowModel = "ui\\bluearrow.smf";

/// The trophy room's level.
SLevelDescription aquariumLevel();
/// The tank, pedestal and down-arrow models for the model archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> aquariumModelFiles();
/// Its program: setupLevel wakes the tanks' spawners; main idles.
std::string aquariumProgram();
