#pragma once

// Content of the decoration actors and the camera's ambient sounds: the
// volume light's square shaft texture ("art\vollite_square.tex", white whose
// strength falls off towards the square's edges), the hair model
// "models\HAIRS\HAIR_MALE_SPIKY_CAUCASIAN_YOUNG.smb" (a tuft of crossed
// quads over a 0.6 ft wide box), and two positional ambient sounds for
// level scripts' addAmbientSound / addAmbientUnderwaterSound:
// "ambient_loon" (a falling call, above the water) and
// "ambient_bubbles" (a low burble, below it), with their samples.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sound/sound_test_writer.h"

using SNamedBytes = std::pair<std::string, std::vector<uint8_t>>;

/// (archive name, texture file bytes) for the art archive.
SNamedBytes volLiteSquareTexture();
/// (archive name, model file bytes) for the model archive.
SNamedBytes hairModelFile();
/// The ambient sounds' definitions for the sound bank.
std::vector<STestSoundDefinition> ambientSoundDefinitions();
/// (archive name, sample bytes) for the sound archive.
std::vector<SNamedBytes> ambientSoundSamples();
