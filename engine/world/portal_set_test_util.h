#pragma once

// Test support for portal sets: a small generated set written by the set
// writer, and helpers to load descriptions into the one set.

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/write_test_file.h"
#include "set_writer/set_writer.h"

/// Two rooms side by side along x: "hall" (0..10 x 0..10 x 0..10, indoor)
/// and "yard" (10..20, outdoor), a doorway in the wall x = 10, a floor quad
/// at y = 0 in each (two triangles, its mesh and collision tree), a
/// switchable part "door" in the hall (a mesh and a part), one light
/// reaching both rooms, two probes (the second without its environment
/// map), a brush mesh placed in the yard, the lists from the doorway and a
/// BSP over the two boxes.
SSetDescription makeTwoRoomSet();

/// Triangles of a horizontal quad at height y over x0..x1, z0..z1.
SSetMeshDesc makeFloorMesh(float x0, float x1, float z0, float z1, float y);
std::vector<uint8_t> makeFloorTree(float x0, float x1, float z0, float z1, float y);

/// Writes the description and loads it into gPortalSet from memory.
bool loadDescription(const SSetDescription& set, String& error);
