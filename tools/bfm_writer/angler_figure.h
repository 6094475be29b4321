#pragma once

// The angler figure: the sample angler body on a skeleton of its own
// ("angler.skb") that has what the fishing angler reads. The sample
// character's five bones renamed "Angler_root", "hips", "chest", "Neck_2"
// and "Arm_L" (the figure's one arm, on its left at +x); the tags "HandL"
// at the end of that arm, "HandR" and "weapon_rifle_R" at the right hand
// (on the chest bone, -x) and "Cast" at the right hand, turned the way the
// rod points while casting; the variables "AimPitch",
// "AimHeading" and "reelPosition"; the 20 named angler animations and
// enough locomotion and stand animations to walk, aim, cast in the three
// styles and reel. The animations are the sample character's, written
// again as "animations/angler_*.ani" for the renamed arm: loops play
// "angler_idle.ani" or "angler_walk.ani"; casts and the two steering
// sides play "angler_wave.ani" (20 frames) once, the claims their own
// longer animations.

#include <string>
#include <vector>

#include "anim_writer.h"
#include "bfm_writer/bfm_writer.h"
#include "bfm_writer/sample_character.h"

namespace bfm_writer {

constexpr const char* kAnglerFigureSkeleton = "angler.skb";
/// The "Cast" tag's turn about the model's x axis, radians: its rows are
/// (1, 0, 0), (0, cos, sin), (0, -sin, cos).
constexpr float kAnglerFigureCastLean = 0.5f;

/// The claims play long enough for every step of the claim: the rod is
/// put down after frame 25, the fish picked up after 55, pulled out after
/// 65 (112 for the large catch) and the head turns to the camera after 150.
/// "CLAIM" and "CLAIM_TWOHANDS" play "angler_claim.ani", "CLAIM_LRG_CATCH"
/// "angler_claim_lrg_catch.ani"; the arm reaches down, then holds the fish
/// up.
constexpr int32_t kAnglerFigureClaimFrames = 160;
constexpr int32_t kAnglerFigureLargeClaimFrames = 190;

/// The 20 named angler animations (the angler's list without its "NULL").
extern const char* const kAnglerFigureNamedAnimations[20];

/// The body: sampleAnglerModel() on "angler.skb" with the angler's tags.
SBfmFile anglerFigureModel();
SSkbFile anglerFigureSkeleton();
/// A customised body on "angler.skb" with the figure's tags whose parts
/// are the names given, in order: each part a two-sided box of its location's
/// size (a figure about 3.6 ft tall; hair and torso cuts differ in size by
/// the name) on the bone of its location in the material of its location, by the name's
/// start ("eyes", "hair", "head", "torso", "pant", "shoe"; any other name
/// stands on the chest in the torso material). The hands and watch show
/// with every torso, the hair cards with every hair (copies of 12 parts
/// each); the materials are the sample body's.
SBfmFile customizedAnglerFigureModel(const std::vector<std::string>& partNames);

/// "skeletal/<name>.bfm" of the body for every name given, and
/// "skeletal/angler.skb" and its animation files; the body's materials are
/// those of sampleAnglerFiles.
std::vector<SSampleFile> anglerFigureFiles(const std::vector<std::string>& modelNames);

}  // namespace bfm_writer
