#pragma once

// The generated fish: one skinned model per species file name, its skeleton
// and its animations. Seen from above the body is a tapered spindle with a
// forked tail, nose at +z, one foot long (the game scales it to the fish's
// length). Bones: "root", "body", the head bone, the mouth bone at the nose
// and "tail"; model tags "Claim", "LegClaim", "hook", "LrgClaim" and
// "LrgCatch" on the mouth; the fish's animation names (the 28 of the
// animation table, the swim-turn names) with root motion for the swims, and
// the procedural variables "heading", "bend", "twist" and "dummy".
//
// Files by path relative to the data folder: "skeletal/<name>.bfm" and
// "skeletal/<skeleton>.skb" (names lower-cased), "animations/fish_*.ani"
// (shared by every fish), "materials/fish_skin.mtb" and its texture
// "art/fish/fish_skin.tex" (dark back, pale belly; the body's texture
// coordinates run down its height).

#include <cstdint>
#include <string>
#include <vector>

#include "bfm_writer/sample_character.h"

namespace bfm_writer {

constexpr const char* kFishMaterial = "fish_skin";
/// The skin's texture as the material names it, and its file.
constexpr const char* kFishSkinTexture = "fish\\fish_skin.tga";
constexpr const char* kFishSkinTextureFile = "fish/fish_skin.tex";
/// Model length along z, feet.
constexpr float kFishModelLength = 1.0f;
/// "SlowSwim" and "FastSwim" frames at 30 per second and their root motion
/// over one clip, feet.
constexpr int32_t kFishSlowSwimFrames = 41;
constexpr int32_t kFishFastSwimFrames = 21;
constexpr float kFishSlowSwimDistance = 1.0f;
constexpr float kFishFastSwimDistance = 1.5f;

struct SFishModelDesc {
  std::string modelName;     ///< without extension: "LargeMouthBass_lg"
  std::string skeletonName;  ///< without extension: "LargeMouthBass"
  std::string headBone = "Head_01";
  std::string mouthBone = "Mouth_01";
  bool proceduralVariables = true;
  /// One procedural variable left out (tests of a single missing one).
  std::string omitVariable;
  /// Animation names left out of the skeleton (tests of missing entries).
  std::vector<std::string> omitAnimations;
};

/// Every animation name of the generated skeleton, in skeleton order.
std::vector<std::string> fishAnimationNames();

SBfmFile fishModel(const SFishModelDesc& desc);
SSkbFile fishSkeleton(const SFishModelDesc& desc);
/// The model, its skeleton, the shared animations and the material.
std::vector<SSampleFile> fishModelFiles(const SFishModelDesc& desc);

}  // namespace bfm_writer
