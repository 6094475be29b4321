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
