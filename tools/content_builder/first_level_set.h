#pragma once

// The first level's portal set and its textures: an outdoor yard of ground
// with three blocks, a translucent pane between the camera's start and the
// blocks, a shadow-casting spot light above them, and an indoor house
// reached through a doorway in its front wall; around them the open lake's
// outdoor rooms over the fish water, joined to the yard by doorways. The
// game camera starts at the origin looking along +z, six feet above the
// ground.

#include <string>
#include <utility>
#include <vector>

#include "set_writer/set_writer.h"

/// The yard's three blocks (feet), standing on its ground.
std::vector<CBoundingBox> firstLevelBlocks();

/// The set description ("sets\MAINMENU_OUTDOOR.bst").
SSetDescription makeFirstLevelSet();

/// The set's material files as (archive name, bytes) for the common archive
/// ("materials\set\ground.mtb" ..., named "set\ground" ... in the set).
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSetMaterials();

/// The set's textures and the volumetric fog's texture every set caches,
/// as (archive name, bytes) for the art archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> firstLevelSetTextures();
