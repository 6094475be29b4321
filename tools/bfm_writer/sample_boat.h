#pragma once

// The sample boat hull: a skinned model over a five-bone skeleton - the hull
// on "root", the outboard motor on "Bone_Engine_Back" at the stern, its
// propeller on "Bone_Back_Propeller" below it, the wheel on "Bone_Steering"
// and the casting deck's place "Bone_Deck" at the bow - with the tags the
// boat seats and places anglers at ("Seat", "Fishing" on the deck,
// "Claiming"), the two trolling-motor animations "boat_trolling" and
// "boat_trolling_up" (the motor tilting up out of the water and back) and,
// on a hull a player can own, the blending variable "FishingSweep" (the deck
// aim, -20 to 20 degrees) and the aiming animation "m_angler_aiming" that
// turns the deck by it. The hull is the worked bounds (-3, -1, -8)-(3, 1,
// 8), bow at +z: white topsides and gunwales round a carpeted deck, and a
// console ahead of the seat with the wheel on its aft face, each material
// one flat colour on a texture of its own. The tag "GPS" at the bow, its z
// axis aft, is where the lake mounts its GPS map unit.

#include <string>
#include <vector>

#include "bfm_writer/bfm_writer.h"
#include "bfm_writer/sample_character.h"

namespace bfm_writer {

/// The default hull model's name as the boat loads it ("skeletal/HVD_170.bfm").
constexpr const char* kSampleBoatModel = "HVD_170";
constexpr const char* kSampleBoatMaterial = "boat_hull";
/// Where the bow's GPS map unit stands on the deck (the "GPS" tag).
constexpr float kSampleBoatGpsX = -1.7f;
constexpr float kSampleBoatGpsZ = 7.0f;

/// A hull's size, shape and colours (feet, 0xAARRGGBB). The default is the
/// sample hull: 16 ft by 6, square at both ends, white with a charcoal
/// deck. A hull with bow steps narrows toward its bow over bowLength in
/// that many steps, each decked over; a stripe in the trim's colour runs
/// along both sides under the gunwales; a windshield stands on the console.
/// A hull other than the sample one draws with materials of its own,
/// "<name>_hull", "<name>_trim" and "<name>_deck"; the console's and
/// motor's are shared.
struct SBoatHullShape {
  float halfLength = 8.0f;
  float halfBeam = 3.0f;
  int32_t bowSteps = 0;
  float bowLength = 3.0f;
  float consoleHeight = 2.0f;
  bool windshield = false;
  uint32_t hull = 0xFFEDEDE8u;
  uint32_t trim = 0xFFEDEDE8u;  ///< the gunwales, the stripe and the windshield
  uint32_t deck = 0xFF3E4A5Cu;
  bool stripe = false;
};

/// The hull model named name (its skeleton "<name>.skb"); withSweep false
/// leaves the "FishingSweep" variable and the aiming animation out (a hull a
/// player cannot own).
SBfmFile sampleBoatModel(const std::string& name = kSampleBoatModel, const SBoatHullShape& shape = {});
SSkbFile sampleBoatSkeleton(const std::string& name = kSampleBoatModel, bool withSweep = true);
/// Model, skeleton, animations, materials and their textures, paths
/// relative to the data folder.
std::vector<SSampleFile> sampleBoatFiles(const std::string& name = kSampleBoatModel, bool withSweep = true,
                                         const SBoatHullShape& shape = {});

}  // namespace bfm_writer
