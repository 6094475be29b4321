#pragma once

// The lake's creatures as small skinned figures: an animal, the alligator,
// the mallard and a person. Each has a model ("skeletal/<name>.bfm", box
// parts on its bones, the sample character's material "hero_skin"), a
// skeleton ("skeletal/<name>.skb") whose animation names are the ones the
// creature classes look up, and generated animations
// ("animations/<name>_<clip>.ani") whose frame counts, rates and root
// motions are chosen so that speeds and phases come out in round numbers.
// Animation 0 of every skeleton is "Rest", one frame (a model instance
// treats animation 0 as no animation):
//
//   animal, alligator: "Idle" 11 frames; "Walk", "WalkRight", "WalkLeft"
//     11 frames at 10 per second (1.0 s), 2.0 ft ahead; "Run", "RunRight",
//     "RunLeft" 6 frames at 10 per second (0.5 s), 6.0 ft ahead; the turns
//     "Right" and "Left" 11 frames; "InjuredRun" (and its sides) 11 frames,
//     3.0 ft; "SWIM" 21 frames at 10 per second, 4.0 ft; "SWIM_IDLE" 11
//     frames; "Fall" 11 frames.
//   mallard: "Idle" 11 frames; "FLY" 9 frames at 30 per second;
//     "MALLARD_TAKESOFF" 16 frames; "Walk" 11 frames, 1.0 ft.
//   human: "Idle" 41 frames; walks "Walk", "WalkBack", "WalkRight",
//     "WalkLeft", "WalkRightOnly", "WalkLeftOnly" 31 frames at 30 per second
//     (1.0 s) moving 2.0 ft forward, back, right and left (the two "Only"
//     clips 3.0 ft); runs "Run", ... the same directions, 16 frames at 30
//     per second (0.5 s), 6.0 ft (the "Only" clips 9.0 ft); "Run" turns
//     the chest about z from 0 at frame 0 to 30 degrees at frame 15 (2
//     degrees a frame); turns
//     "TurnRight", "TurnLeft" 11 frames; leans "LeanLeft", "LeanRight" 41
//     frames; get-ups "GetUpFront", "GetUpBack" 21 frames in the range
//     "getupAni", frames 5 to 15 marked "waitingToGetUp"; rises
//     "RiseFront", "RiseBack" 21 frames in "getupAni"; "Fall" 11 frames;
//     "Aim" 11 frames in the range "aimedAni".
//     The chest bone of every other human clip stands at rest; the leans
//     turn the chest 30 degrees about z ("LeanRight" negative).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "anim_writer.h"
#include "bfm_writer/bfm_writer.h"
#include "bfm_writer/sample_character.h"

namespace bfm_writer {

enum class ECreature : int32_t { kAnimal, kAlligator, kMallard, kHuman };

/// "animal", "alligator", "mallard", "human": the model, skeleton and
/// character-info stem.
const char* creatureName(ECreature creature);

/// One generated clip: its frame count and rate and the root's translation
/// at the last frame (it starts at the origin and moves linearly).
struct SCreatureClip {
  std::string name;
  int32_t frames = 11;
  float rate = 10.0f;
  std::array<float, 3> rootEnd = {0, 0, 0};
};

/// The clips of a creature, in skeleton order.
std::vector<SCreatureClip> creatureClips(ECreature creature);
/// Bone names of a creature, root first.
std::vector<std::string> creatureBones(ECreature creature);
SBfmFile creatureModel(ECreature creature);
SSkbFile creatureSkeleton(ECreature creature);
/// The model, the skeleton and every animation, by path under the data
/// folder (forward slashes). The material is the sample character's.
std::vector<SSampleFile> creatureFiles(ECreature creature);

}  // namespace bfm_writer
