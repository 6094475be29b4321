#pragma once

// The game's effects as the content builder writes them: the droplets (the
// sample splash drawn through a material, so that the game's views, whose
// passes draw a plain-textured quad in none of their item passes, show it).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// The droplet material's name as an effect names it ("materials\fx\droplet.mtb").
constexpr const char* kDropletMaterialName = "fx\\droplet";

/// The sample splash drawn with the droplet material: the lure's, the fish's,
/// the boat's and the score rings' effect files hold this text.
std::string dropletEffectText();

/// The droplet material: additive, white.
std::vector<std::pair<std::string, std::vector<uint8_t>>> dropletMaterialFiles();
