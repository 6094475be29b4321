#pragma once

// Breakable crates floating on the first career lake, south of the dock's
// way out (z = -7.5) where no boat has to pass them: each a physics object
// ("CPhysicsObject") of the set "physics\lakecrate.phys2b", one chunk whose
// health a boat's impact at a few feet per second takes at once; broken,
// the crate is gone and its six boards fly as debris for ten seconds. The
// crate's model "models\LAKE\CRATE_A.smb" holds the whole crate (part 0)
// and the six boards (parts 1 to 6) in place around it.
//
// Feet: a crate is kLakeCrateSide on each side, standing kLakeCrateDraft
// under the surface, its origin at the middle of its bottom face.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/math/vector.h"
#include "level_writer.h"

constexpr int32_t kLakeCrateCount = 2;
constexpr const char* kLakeCrateNames[kLakeCrateCount] = {"Crate01", "Crate02"};
/// Where each crate floats (x, z).
constexpr float kLakeCratePlaces[kLakeCrateCount][2] = {{90.0f, -45.0f}, {180.0f, -110.0f}};
constexpr float kLakeCrateSide = 3.0f;
constexpr float kLakeCrateDraft = 1.0f;
/// The boards a broken crate throws.
constexpr int32_t kLakeCrateBoards = 6;
/// The crate's health; an impact's weight of the crate's effective mass
/// times the closing speed, less kLakeCrateImpactThreshold, is its damage.
constexpr float kLakeCrateHealth = 200.0f;
constexpr float kLakeCrateImpactThreshold = 100.0f;
/// The definition set the crates name.
constexpr const char* kLakeCrateDefinition = "lakecrate";

/// The crates as level actors.
std::vector<SLevelActor> lakeCrateActors();
/// "physics\lakecrate.phys2b" for the common archive.
std::pair<std::string, std::vector<uint8_t>> lakeCrateDefinitionFile();
/// "models\LAKE\CRATE_A.smb" for the model archive.
std::pair<std::string, std::vector<uint8_t>> lakeCrateModelFile();
