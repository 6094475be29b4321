#pragma once

// The builder's characters: the customised angler body under the front end's
// shared model names "Angler_CAU_M" and "Angler_CAU_F" with every body
// material its locations, defaults and the default appearance name
// ("materials\chars\..."), and a cinematic prop: the character info
// "data\cinematic_hero.cib" whose variants dress the sample character (its
// "c_hat" is a camera-only part), one of them swinging cloth from
// "skeletal\hero.jug".

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using SCharacterContentFile = std::pair<std::string, std::vector<uint8_t>>;

/// The shared body models the builder writes (without extension).
extern const char* const kBuiltAnglerModels[2];
/// The cinematic prop's character info and its variants' names.
constexpr const char* kCinematicCharacterInfo = "cinematic_hero.cit";

/// Model archive: the two angler bodies and their materials.
std::vector<SCharacterContentFile> anglerModelFiles();
/// Model archive: the cinematic prop's cloth file.
std::vector<SCharacterContentFile> cinematicModelFiles();
/// Common archive: the cinematic prop's character info.
std::vector<SCharacterContentFile> cinematicCharacterInfoFiles();
