#pragma once

// The outdoor front end in the first level: the menu hero (the level's
// hero), its intro flight, a camera point for each station and the camera
// paths between them, the start, profiles, profile-creation, load/delete and
// main-menu stations ("MenuStation_MainMenu0"), the level select and the
// challenge select. Camera points stand 10 feet up in a row along x, 18 feet
// apart, facing +z; every flight lasts two seconds, the intro four. Each
// station waits 15 feet before its camera point; the two selects, which
// keep their place when activated, stand there with their carousels' front
// items facing the camera. The angler ("Angler", the game's CAngler) that
// the profile-creation station dresses stands on the yard's ground to the
// left of that station's window, facing its camera.
//
// The art the stations cache beyond the menu kit's: "menu\\statistics.tga"
// and the title logo "ui\\titlelogo.tga" (as flat colours here; the content
// builder writes the logo drawn, drawn_art.h).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "level_writer.h"

/// Adds the front end's actors and keys to level and makes the menu hero
/// its hero.
void addOutdoorFrontEnd(SLevelDescription& level);

/// Texture files (archive name, bytes) of the art above.
std::vector<std::pair<std::string, std::vector<uint8_t>>> outdoorFrontEndArt();
