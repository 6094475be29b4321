#pragma once

// The boats on the builder's lakes. On the first career lake: a wooden dock
// running from the yard's shore out over the water, the player's boat
// moored beside it (player-owned: it takes the profile's current boat from
// the garage), a vehicle entry node at the dock's end, a few buoys off the
// dock, a drifting log on a path across the open water, and the player's
// angler standing at the dock's end within the node's reach: the level's
// start takes him aboard (and, once he has left the boat, the boat key or
// Space does), and from there W, S, A and D drive. On the tournament lake:
// the player's dock, boat and angler as on the lake, and a second dock with
// an NPC angler at its end beside his own boat and node, whom his AI takes
// aboard and drives to the spots.
//
// The models are boxes over the first level's set materials: the dock's
// planks (a solid prop), the buoys and the log (floating box actors with a
// collision part each). The NPC anglers' eight character infos dress the
// player's built angler body. "fx\fx_water_buoy.pyx" is the buoy's water
// effect.
//
// Feet and degrees (the level files' "orient" is yaw, pitch, roll).

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/math/vector.h"
#include "level_writer.h"

/// The first lake's hero: the player's angler.
constexpr const char* kLakeHeroName = "Angler01";
/// The rod he carries.
constexpr const char* kLakeHeroRodName = "AnglerRod01";
/// Where the hero starts on the dock, beside the node, facing out along +x.
constexpr float kLakeHeroStartX = 26.0f;
constexpr float kLakeHeroStartZ = -1.0f;
/// The dock's top surface height, and its footprint: from the yard's
/// ground out over the water along +x, centred on z = 0.
constexpr float kLakeDockTop = -5.5f;
constexpr float kLakeDockMinX = 14.0f;
constexpr float kLakeDockMaxX = 30.0f;
constexpr float kLakeDockHalfWidth = 3.0f;
/// The player's boat: its name, where it lies and its heading (+x, out onto
/// the open lake).
constexpr const char* kLakePlayerBoatName = "Boat01";
extern const CVector kLakePlayerBoatPosition;
constexpr float kLakePlayerBoatYawDegrees = 90.0f;
/// The node at the dock's end and its reach to board (the angler within it,
/// the boat's origin within it of the node) and to leave.
constexpr const char* kLakeEntryNodeName = "VehicleEntryNode01";
extern const CVector kLakeEntryNodePosition;
constexpr float kLakeEntryRadius = 6.0f;
constexpr float kLakeExitRadius = 12.0f;
/// The buoys off the dock, by name, and the drifting log with its path.
constexpr int32_t kLakeBuoyCount = 3;
constexpr const char* kLakeDrifterName = "Drifter01";
constexpr const char* kLakeDrifterPathName = "DrifterPath01";

/// The tournament lake's NPC angler, his boat and his node, at a dock of
/// his own kTournamentNpcDockZ feet along z from the player's (out of the
/// player's reach to board at the start, clear of the buoys).
constexpr const char* kTournamentNpcName = "NpcAngler01";
constexpr const char* kTournamentNpcBoatName = "Boat02";
constexpr const char* kTournamentNpcNodeName = "VehicleEntryNode02";
constexpr const char* kTournamentNpcDockName = "Dock02";
constexpr float kTournamentNpcDockZ = -30.0f;
/// The NPC's type (0-7 name the NPC model rows).
constexpr int32_t kTournamentNpcType = 3;

/// The first lake's boat actors in the order the level lists them (paths
/// before the actors that name them), and the drifter path's keys.
std::vector<SLevelActor> lakeBoatActors();
std::vector<std::pair<std::string, std::vector<SLevelSplineKey>>> lakeBoatSplineKeys();
/// The tournament lake's NPC angler with his boat and node.
std::vector<SLevelActor> tournamentNpcBoatActors();
/// An NPC angler at the end of a dock of his own, dockZ feet along z from
/// the player's (and dockX its centre along x), beside his boat and its entry node, all as the player's
/// are placed; npcType names his model row (0-7).
struct SNpcBoatAtDock {
  const char* angler;
  const char* boat;
  const char* node;
  const char* dock;
  float dockZ;
  int32_t npcType;
  /// The dock's centre along x: by default the player's dock's.
  float dockX = 0.5f * (kLakeDockMinX + kLakeDockMaxX);
};
std::vector<SLevelActor> npcBoatAtDockActors(const SNpcBoatAtDock& npc);

/// Model archive: the dock, buoy and log models ("models\...smb") and the
/// NPC anglers' character infos ("data\<row>.cib").
std::vector<std::pair<std::string, std::vector<uint8_t>>> lakeBoatModelFiles();
/// The buoy's materials ("materials\LAKE\buoy_*.mtb", lit, each one flat
/// colour) and their textures ("art\LAKE\buoy_*.tex").
std::vector<std::pair<std::string, std::vector<uint8_t>>> lakeBuoyMaterials();
std::vector<std::pair<std::string, std::vector<uint8_t>>> lakeBuoyTextures();
/// The buoy's water effect, "fx\fx_water_buoy.pyx", with its text.
std::pair<std::string, std::string> buoyEffectFile();

namespace model_writer {
struct SModelDesc;
}
/// A box model from lo to hi drawn in a set material, with one box
/// collision part, as the dock, buoys and log are built.
model_writer::SModelDesc lakeBoxModel(const char* material, const CVector& lo, const CVector& hi);
/// Boxes drawn in the set's materials joined into one model, each with its
/// own collision box.
model_writer::SModelDesc joinedBoxes(const std::vector<std::tuple<const char*, CVector, CVector>>& boxes);
