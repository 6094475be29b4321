#pragma once

// The player's angler as the builder ships it: the two customised bodies
// "Angler_CAU_M" and "Angler_CAU_F" on the angler skeleton "angler.skb"
// (look bones, hand and cast tags, aim variables, the named, locomotion
// and stand animations of bfm_writer/angler_figure.h), and the character
// infos "angler_cau_m.cit" and "angler_cau_f.cit" (the profile's
// appearances name them) whose one variant dresses the matching body.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using SAnglerContentFile = std::pair<std::string, std::vector<uint8_t>>;

/// Model archive: the two bodies (replacing the sample body's) and the
/// skeleton, names with backslashes.
std::vector<SAnglerContentFile> anglerFigureModelFiles();
/// Model archive: "data\angler_cau_m.cib" and "data\angler_cau_f.cib".
std::vector<SAnglerContentFile> anglerCharacterInfoFiles();
/// Both of the above, for the model archive.
std::vector<SAnglerContentFile> anglerContentFiles();

/// Common archive: the effects the angler and its cast start, each the
/// sample splash under its own name ("fx\<name>"): the casting challenge's
/// ring "fx_ring_score.pyx" and points "fx_Points_<n>.pyx" for 5, 10, 15,
/// 20, 30, 45 and 60; the reward prizes' "fx_unlock_lures.pyx",
/// "fx_unlock_giftcard.pyx" and "fx_unlock_reputation.pyx"; the lure's
/// landing splash "fx_water_lure_splash.pyx" and its three surface wakes.
std::vector<std::pair<std::string, std::string>> anglerEffectFiles();
