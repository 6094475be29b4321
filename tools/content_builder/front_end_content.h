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
// its menu hero starts at the first of two aquarium stations, whose "Next"
// paths lead on to the second and then to the first of two trophy-room
// nodes. Each node shows two pedestals (a largemouth and a smallmouth bass,
// the second legendary) with two-key close-up paths; the nodes are each
// other's left and right neighbours and return to the first aquarium
// station.

#include <string>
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
/// select chains to it with ".lvl" added.
std::string quickLevelName(const std::string& lakeFile);
/// The first career lake's quick level on the first level's set: the
/// lake's fishing spots, territory nodes and fish spawners, and the
/// player's angler "Angler" as its hero, on the yard's ground by the water.
SLevelDescription quickLakeLevel();
/// Its program: setupLevel wakes the spawners and binds eButtonBackSpace to
/// a function calling "gotoMainMenuOutDoor" (back to the front end's level
/// select); main idles.
std::string quickLakeProgram(const std::string& levelName);

/// The trophy room's level.
SLevelDescription aquariumLevel();
/// Its program: an initialiser, an empty setupLevel and a main that idles.
std::string aquariumProgram();
