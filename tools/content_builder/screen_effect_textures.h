#pragma once

// Textures of the full-screen and light effects, generated: the film grain's
// noise ("art\grain.tex", from a fixed seed so that every build writes the
// same bytes) and the volume light's three glows ("art\hotspot1.tex",
// "art\spikeyglow.tex", "art\glowSoft2.tex"): white light whose strength
// (in colour and alpha alike) falls off from the centre.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

/// (archive name, texture file bytes) for the art archive.
std::vector<std::pair<std::string, std::vector<uint8_t>>> screenEffectTextures();

/// The grain's texel grey at (x, y) of its 64 x 64 picture (0-255), as the
/// seeded generator gives it; tests compare the file against it.
uint8_t grainTexel(int32_t x, int32_t y);
