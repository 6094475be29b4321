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

namespace creature_content {

using SNamedFile = std::pair<std::string, std::vector<uint8_t>>;

/// Archive names (backslashes) and bytes of the models, skeletons,
/// animations, soft bodies and springs.
std::vector<SNamedFile> creatureModelFiles();
/// The character infos and the sinking effect.
std::vector<SNamedFile> creatureCommonFiles();
/// The character-info stem of each creature, in creature order.
std::vector<std::string> creatureInfoNames();

}  // namespace creature_content
