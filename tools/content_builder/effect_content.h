#pragma once

// The game's effects as the content builder writes them: the droplets (the
// sample splash drawn through a material, so that the game's views, whose
// passes draw a plain-textured quad in none of their item passes, show it),
// and what the lake's water plays while the camera is under its surface.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sound/sound_test_writer.h"

/// The droplet material's name as an effect names it ("materials\fx\droplet.mtb").
constexpr const char* kDropletMaterialName = "fx\\droplet";

/// The sample splash drawn with the droplet material: the lure's, the fish's,
/// the boat's and the score rings' effect files hold this text.
std::string dropletEffectText();

/// The droplet material: additive, white.
std::vector<std::pair<std::string, std::vector<uint8_t>>> dropletMaterialFiles();

/// The underwater ambience's effect that the sample effects lack: the
/// minnows ("fx\Minnows_school_silver.pyx", the loading screen's sinking
/// specks). The beams, the bubbles and the debris are the sample effects of
/// those names.
std::vector<std::pair<std::string, std::string>> underwaterEffectFiles();
/// "underwater_loop": one looping sample, heard alike everywhere.
STestSoundDefinition underwaterLoopDefinition();
/// Its sample, "sound\underwater_loop.smp": a low rumble of one second.
std::pair<std::string, std::vector<uint8_t>> underwaterLoopSample();
/// The water's "noise.tga" ("art\noise.tex"): grey value noise.
std::pair<std::string, std::vector<uint8_t>> waterNoiseTexture();
