#pragma once

// The fish's content, made through the existing writers:
// - the thirteen species' skinned models (bfm_writer/fish_model.h), with a
//   "_lg" model for the species that have a large one and an "_xl" model for
//   those that have a legendary one, each species with its own skeleton
//   (its mouth and head bones) and the animations every fish shares;
// - a character info "data\<model>.cib" for every model (one variant drawing
//   that model), and "data\fish.cib", the info a fish names before its
//   species chooses;
// - the sounds "fish_takenoutofwater" and "underwaterSplash" over samples of
//   our own;
// - the splash effect "fx\fx_water_splash_fish.pyx" (the sample splash).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sound/sound_test_writer.h"

using SFishContentFile = std::pair<std::string, std::vector<uint8_t>>;

/// Models, skeletons, animations and the material, archive names with
/// backslashes.
std::vector<SFishContentFile> fishModelContentFiles();
/// The character infos.
std::vector<SFishContentFile> fishCharacterInfoFiles();
std::vector<STestSoundDefinition> fishSoundDefinitions();
std::vector<SFishContentFile> fishSoundSamples();
/// The fish's splash effect: archive name and text.
std::pair<std::string, std::string> fishSplashEffectFile();
/// The effects the fish spawners cache for the fight, the landing and the
/// unlocks ("fx\fx_water_fish_trail.pyx" and the others), each the sample
/// splash: a hooked fish starts its trail, and an effect not cached ends
/// the game.
std::vector<std::pair<std::string, std::string>> fishFightEffectFiles();
