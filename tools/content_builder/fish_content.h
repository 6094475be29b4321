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
//   our own, and "fish_strike" (three quick rising tones) that rings as a
//   fish takes the player's lure;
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
/// The effects a fish spawner precaches and a fight starts (the fight's
/// splash and trail, the jump, the pull-out, the reward and legendary
/// effects), "fx\<name>": the splashes the fish's drops at the surface,
/// the trails its bubbles under the water, until they have art of their
/// own.
std::vector<std::pair<std::string, std::string>> fishFightEffectFiles();
