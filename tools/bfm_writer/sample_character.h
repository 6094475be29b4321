#pragma once

// The sample character: a five-bone figure ("hero") with parts, tags, a
// walk with events and root motion that loops, a wave that chains into an
// idle loop, and a TweenX blend of idle and walk driven by the variable
// "speed". The files it is made of, by path relative to the data folder
// ("skeletal/hero.bfm", "skeletal/hero.skb", "animations/hero_*.ani",
// "materials/hero_skin.mtb").

#include <cstdint>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "bfm_writer/bfm_writer.h"

namespace bfm_writer {

constexpr const char* kSampleCharacter = "hero";
/// The material every packet uses ("materials/hero_skin.mtb").
constexpr const char* kSampleMaterial = "hero_skin";

/// Animation indices of the sample skeleton.
enum ESampleAnimation : int32_t {
  kSampleHome = 0,
  kSampleWalk = 1,
  kSampleWave = 2,
  kSampleIdle = 3,
  kSampleStride = 4,
};

/// The walk: 31 frames at 30 per second, 4 feet forward (+z) per second,
/// events 1 at frame 0 and 2 at frame 15.
constexpr float kSampleWalkSpeed = 4.0f;

struct SSampleFile {
  std::string path;  ///< forward slashes
  std::vector<uint8_t> bytes;
};

/// A track of one angle a key, in degrees at the frames given: type 2 turns
/// about y, 3 about x, 4 about z.
SAniTrack angleKeys(uint32_t type, const std::vector<std::pair<int32_t, float>>& keys);

SBfmFile sampleCharacterModel();
SSkbFile sampleCharacterSkeleton();
std::vector<SSampleFile> sampleCharacterFiles();
/// The sample's four animation files, "animations/<prefix>_home.ani",
/// "_walk.ani", "_wave.ani" and "_idle.ani", with the arm's tracks on the
/// bone named armBone (the idle moves "chest").
std::vector<SSampleFile> sampleAnimationFiles(const std::string& prefix, const std::string& armBone);
/// An animation of frames frames turning one bone about z through the
/// keys (frame, degrees).
SAniFile sampleBoneTurnAnimation(int32_t frames, const std::string& bone,
                                 const std::vector<std::pair<int32_t, float>>& zDegreeKeys);
/// The sample bass the loading screen swims ("skeletal/largemouthbass.bfm",
/// its skeleton, its one animation "FastSwim" and its material): a spindle
/// body on bone "body" and a flat tail on bone "tail", nose at +z.
constexpr const char* kSampleBassMaterial = "bass_skin";
constexpr const char* kSampleBassAnimation = "FastSwim";
/// FastSwim's frames at 30 per second; it loops.
constexpr int32_t kSampleBassSwimFrames = 16;

SBfmFile sampleBassModel();
SSkbFile sampleBassSkeleton();
std::vector<SSampleFile> sampleBassFiles();
/// Writes every file under folder (made as needed); false on failure.
bool writeSampleCharacter(const std::string& folder);

}  // namespace bfm_writer
