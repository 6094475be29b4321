#pragma once

// The game's music as the content builder writes it: the piece the angler
// starts when a fish takes the lure ("ph_an_attk_an", restoring the music
// that played before once the fight ends). Music is long, so its sample is
// streamed: the sound engine reads it from the archive in pieces while it
// plays rather than holding it whole.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sound/sound_test_writer.h"

/// The fish-on music's definition name.
constexpr const char* kFishOnMusicName = "ph_an_attk_an";
/// Its sample's rate (frames per second) and length (frames): eight seconds
/// of 16-bit mono, several of the stream's 64 KB pieces.
constexpr int32_t kFishOnMusicRate = 22050;
constexpr int32_t kFishOnMusicFrames = 8 * kFishOnMusicRate;

/// "ph_an_attk_an": one streamed sample, played once.
STestSoundDefinition fishOnMusicDefinition();
/// Its sample, "sound\ph_an_attk_an.smp": a rising two-note figure.
std::pair<std::string, std::vector<uint8_t>> fishOnMusicSample();
