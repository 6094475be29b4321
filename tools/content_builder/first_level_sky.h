#pragma once

// The first level's sky and atmosphere: the sky box block of its set and
// the art it names, laid out in the slots the time of day fades:
// - 0-5: one dome per phase (dawn, sunrise, day, sunset, dusk, night), the
//   model "sky_dome" with a gradient of that phase;
// - 6: the sun, a billboard the time of day places along its light;
// - 7: the star field, shown at night;
// - 8-19: two drifting clouds per phase (8 + 2p, 9 + 2p);
// - 20: the moon, a billboard shown at night.
// Also the set's ambient colours and its distance fog.

#include <string>
#include <utility>
#include <vector>

#include "set_writer/set_writer.h"

/// Fills the set's sky block, moon, ambient and fog.
void addFirstLevelSky(SSetDescription& set);

/// The sky's textures as (art archive name, bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSkyTextures();

/// The domes' materials ("materials\set\sky_<phase>.mtb", unlit, the
/// phase's gradient in stage 0) for the common archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSkyMaterials();

/// The dome model as (model archive name, bytes).
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSkyModels();
