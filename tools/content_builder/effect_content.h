#pragma once

// The game's effects as the content builder writes them: the droplets (the
// sample splash drawn through a material, so that the game's views, whose
// passes draw a plain-textured quad in none of their item passes, show it)
// as a stream, the lure's landing burst, the lure's low wake spray and the
// idling motor's wash, and what the lake's water plays while the camera is
// under its surface.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sound/sound_test_writer.h"

/// The droplet material's name as an effect names it ("materials\fx\droplet.mtb").
constexpr const char* kDropletMaterialName = "fx\\droplet";
/// Its texture, a round soft drop ("art\fx_droplet.tex").
constexpr const char* kDropletTextureName = "fx_droplet.tga";

/// The sample splash drawn with the droplet material, a stream of 90
/// droplets a second: the fish's, the boat's spray and the score rings'
/// effect files hold this text.
std::string dropletEffectText();
/// The lure's landing splash: one burst of 30 small droplets that fall back
/// within a second (a stream would play for the whole 5 s the lure lets the
/// splash run, before the camera that follows the lure under the water),
/// each drop as small as a drop of water.
std::string landingSplashEffectText();
/// The lure's wake while it is reeled near the surface (the splash is
/// placed just under the surface in the views from under the water): a
/// low spray of tiny droplets living a third of a second.
std::string lureWakeEffectText();
/// The idling motor's wash at the stern, under the water line: small
/// bubbles that fade before they reach the surface.
std::string propWashEffectText();

/// A fish's splash at the surface (its fight, its jump, its pull out of the
/// water): a stream of 40 drops a second, each living 0.8 s.
std::string fishSplashEffectText();
/// The trail a hooked fish leaves under the water: a few faint bubbles a
/// second rising from it.
std::string fishTrailEffectText();

/// The droplet material: additive, its texture the round drop.
std::vector<std::pair<std::string, std::vector<uint8_t>>> dropletMaterialFiles();
/// The round drop's texture, "art\fx_droplet.tex".
std::pair<std::string, std::vector<uint8_t>> dropletTexture();

/// The underwater ambience's four effects, "fx\fx_water_beams.pyx",
/// "fx\fx_water_bubbles_submerge.pyx", "fx\fx_water_debris.pyx" and
/// "fx\Minnows_school_silver.pyx": the sample effects' lake ambience, which
/// suits a camera anywhere about them; the bubbles, the specks and the
/// minnows are drawn with the droplet material (the game's views draw no
/// plain-textured quad), the shafts of light with their plain texture (the
/// material would add them whole, white). They take the place of the sample
/// effects of the first three names (the loading screen's water, made for a
/// camera at the instance looking along +z), which the loading screen then
/// shows too.
std::vector<std::pair<std::string, std::string>> underwaterEffectFiles();
/// "underwater_loop": one looping sample, heard alike everywhere.
STestSoundDefinition underwaterLoopDefinition();
/// Its sample, "sound\underwater_loop.smp": a low rumble of one second.
std::pair<std::string, std::vector<uint8_t>> underwaterLoopSample();
/// The water's "noise.tga" ("art\noise.tex"): grey value noise.
std::pair<std::string, std::vector<uint8_t>> waterNoiseTexture();
