#pragma once

// The lake's creatures as content: the generated animal, alligator, mallard
// and person (bfm_writer/sample_creatures.h) with their models, skeletons
// and animations for the model archive; their character infos
// ("data\Animal.cib", "data\Alligator.cib", "data\Mallard.cib" and the
// person's "data\ranger.cib", one variant each, named "Default"); the
// soft bodies of the animal, the alligator and the person
// ("skeletal\<name>.sbs", one box per bone); the person's cloth springs
// ("skeletal\human.jug", a spring on each arm); and the alligator's sinking
// effect ("fx\fx_water_alligator_sink.pyx") for the common archive.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "level_writer.h"

namespace creature_content {

using SNamedFile = std::pair<std::string, std::vector<uint8_t>>;

/// Archive names (backslashes) and bytes of the models, skeletons,
/// animations, soft bodies and springs.
std::vector<SNamedFile> creatureModelFiles();
/// The character infos and the sinking effect.
std::vector<SNamedFile> creatureCommonFiles();
/// The character-info stem of each creature, in creature order.
std::vector<std::string> creatureInfoNames();

/// Place of the first lake's duck (feet): on its west side, away from the
/// dock, the boat's way out and every fish territory.
constexpr float kLakeDuckX = -150.0f, kLakeDuckZ = 60.0f;           ///< on the open water
constexpr const char* kLakeDuckName = "Mallard01";

/// The duck has no AI: the lake's script swims it round a circle of
/// kLakeDuckCircleRadius feet on the surface, kLakeDuckCircleStep radians a
/// frame, starting at its place (the circle's centre lies that radius to its
/// -z side), facing along its way: at angle a it stands at the centre plus
/// radius x (sin a, 0, cos a) with yaw a + pi/2.
constexpr float kLakeDuckCircleRadius = 10.0f;
constexpr float kLakeDuckCircleStep = 0.01f;
/// The duck's and the alligator's hit points (an animal starts with none).
constexpr float kLakeDuckHitPoints = 20.0f;
constexpr float kLakeAlligatorHitPoints = 200.0f;

/// Place of the first lake's alligator (feet): in the shallows of the lake's
/// far north-east corner, 20 feet off both banks. It swims off when the
/// hero's boat comes within 100 feet (or the hero within 60, his lure or
/// line within 30); the boat fishes by the dock and drives out at most
/// along z = -7.5 to the east bank, some 500 feet from here, so the
/// alligator floats idle on its swim-idle loop and draws from the seeded
/// generator only once, for that loop's start frame.
constexpr float kLakeAlligatorX = 420.0f, kLakeAlligatorZ = 500.0f;
constexpr const char* kLakeAlligatorName = "Alligator01";

/// A person on the first lake's shore: an NPC angler ("CAngler" of NPC
/// type 3) standing on the yard's ground at its west bank, facing the
/// duck's water, away from the dock and its entry node, so his AI never
/// finds a boat to board and he stands at his idle loop.
constexpr float kLakeShoreAnglerX = -54.0f, kLakeShoreAnglerZ = 20.0f;
constexpr const char* kLakeShoreAnglerName = "ShoreAngler01";
constexpr int32_t kLakeShoreAnglerType = 3;

/// The first lake's duck ("CMallard"), its decoy ("CProp", a buoy's model
/// without collision, beside it), its alligator ("CAlligator") and the
/// person on its shore as level actors.
std::vector<SLevelActor> lakeCreatureActors();

/// The decoy the first lake's cinemat moves: an actor without a skinned
/// model, so the cinemat places it whole.
constexpr const char* kLakeDecoyName = "Decoy01";
constexpr float kLakeDecoyX = -140.0f, kLakeDecoyZ = 60.0f;

/// The streaming cinemat the first lake's script plays as the level starts
/// ("cinemats\decoy_drift.cinemat" in the common archive): one track, the
/// decoy, drifting off along a straight line for kDecoyDriftFrames frames at
/// 30 a second (frame f at the decoy's place plus f times kDecoyDriftStep).
/// Scripts and the cinemat cache name it by its file name.
constexpr const char* kDecoyDriftCinemat = "decoy_drift.cinemat";
constexpr int32_t kDecoyDriftFrames = 300;
constexpr float kDecoyDriftStep[3] = {0.2f, 0.0f, 0.1f};

}  // namespace creature_content
