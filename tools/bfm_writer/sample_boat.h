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

/// The hull model named name (its skeleton "<name>.skb"); withSweep false
/// leaves the "FishingSweep" variable and the aiming animation out (a hull a
/// player cannot own).
SBfmFile sampleBoatModel(const std::string& name = kSampleBoatModel);
SSkbFile sampleBoatSkeleton(const std::string& name = kSampleBoatModel, bool withSweep = true);
/// Model, skeleton, animations, materials and their textures, paths
/// relative to the data folder.
std::vector<SSampleFile> sampleBoatFiles(const std::string& name = kSampleBoatModel, bool withSweep = true);

}  // namespace bfm_writer
