#pragma once

// The angler figure: the sample angler body on a skeleton of its own
// ("angler.skb") that has what the fishing angler reads. The sample
// character's five bones renamed "Angler_root", "hips", "chest", "Neck_2"
// and "Arm_L" (the arm on the figure's left at +x), and the rod arm "Arm_R"
// at -x, all placed in the figure's body; the tags "HandL" at the end of
// the left arm, "HandR" and "weapon_rifle_R" at the end of the rod arm,
// where the rod's grip is held, and "Cast" at that hand, turned the way the
// rod points while casting; the variables "AimPitch",
// "AimHeading" and "reelPosition"; the 20 named angler animations and
// enough locomotion and stand animations to walk, aim, cast in the three
// styles and reel. The animations are the sample character's, written
// again as "animations/angler_*.ani" for the renamed arm: loops play
// "angler_idle.ani" or "angler_walk.ani"; the backcasts play
// "angler_backcast.ani" and the swings forward "angler_forecast.ani" (20
// frames each, the rod arm turning about x), the casts' ends
// "angler_home.ani", the reel sweeps "angler_reel.ani" (the left arm
// forward), the two steering sides "angler_wave.ani" once, the claims their
// own longer animations.

#include <string>
#include <vector>

#include "anim_writer.h"
#include "bfm_writer/bfm_writer.h"
#include "bfm_writer/sample_character.h"

namespace bfm_writer {

constexpr const char* kAnglerFigureSkeleton = "angler.skb";
/// The sample's five bones and the rod arm "Arm_R" (bone 5), on the chest.
constexpr int32_t kAnglerFigureBones = 6;
constexpr int32_t kAnglerFigureRodArm = 5;
/// Where the arms hang from: the shoulders' height and their distance from
/// the middle, feet (the rod arm at -x). Each hand, with its tag, hangs 1 ft
/// under its shoulder.
constexpr float kAnglerFigureShoulderHeight = 2.75f;
constexpr float kAnglerFigureShoulderX = 0.65f;
/// A hand's place on its arm bone: kAnglerFigureHandDrop under the
/// shoulder and kAnglerFigureHandOut further out (-x for the rod arm).
constexpr float kAnglerFigureHandDrop = 1.0f;
constexpr float kAnglerFigureHandOut = 0.03f;
/// The cast's turns of the rod arm about x, degrees: the backcast turns it
/// from rest to -kAnglerFigureBackcastDegrees, the swing forward on to
/// kAnglerFigureForecastDegrees.
constexpr float kAnglerFigureBackcastDegrees = 80.0f;
constexpr float kAnglerFigureForecastDegrees = 20.0f;
/// The rod a figure carries turns about its own z axis by this many radians
/// from the tag it is carried at (the rod's aim offset): a tag that means
/// the rod (along its +y) to point one way is turned back by it.
constexpr float kAnglerFigureRodRoll = 1.2f;
/// Where the rod's tags point it, in the rod arm's frame at rest: degrees
/// up from ahead (+z), in the figure's middle plane (the rod's own lean
/// puts its tip a little out to the hand's side). "HandR" holds it up 40
/// degrees while aiming and reeling; "Cast" holds it up 60, which the
/// backcast's turn raises back over the shoulder and the forecast's end
/// lowers to the 40 degrees the rod keeps in the hand after the lure lands,
/// so the line's end does not jump as the lure comes down.
constexpr float kAnglerFigureHandRodElevation = 40.0f;
constexpr float kAnglerFigureCastElevation = 60.0f;
/// The rod's direction a tag of that elevation gives, rod arm at rest
/// (x, y, z).
void anglerFigureRodDirection(float elevationDegrees, float out[3]);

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
