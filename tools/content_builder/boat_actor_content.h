#pragma once

// Content of the boat actor's sounds: the eleven definitions the boat looks up
// (engine idle, start, stop, three running loops, reverse, the trolling
// motor, the wake, the wave slap and the collision thump), each over a
// generated tone of its own: the engine loops hum at rising pitches, the
// start and stop sweep up and down, the wake and wave slap are soft
// pulsing rumbles and the collision a short falling knock.

#include <string>
#include <utility>
#include <vector>

#include "sound/sound_test_writer.h"

/// The boat sounds' definitions for the sound bank (positional).
std::vector<STestSoundDefinition> boatSoundDefinitions();
/// Their samples, "sound\<name>.smp".
std::vector<std::pair<std::string, std::vector<uint8_t>>> boatSoundSamples();

/// The boat's nine water effects, "fx\<name>.pyx" with their texts: the
/// wakes and tails as ribbons, the spray, cut, motor wash and idle as
/// splashes of droplets.
std::vector<std::pair<std::string, std::string>> boatEffectFiles();
