#pragma once

// A sample chain character: a flag (or rope) of n bones in a row along +x,
// bone 0 ("Bone0", the pole end) at the origin and bone i at (i * link, 0,
// 0), each bone the parent of the next. Its skin is a strip one foot tall
// centred on the bones, a quad between each pair of neighbouring bones,
// drawn from both sides, in packets of at most kChainPaletteBones bones.
// Files: "skeletal/<name>.bfm", "skeletal/<name>.skb" with two still
// animations ("home", "hang": "animations/<name>_home.ani" and
// "animations/<name>_hang.ani") and the material "materials/<name>_cloth.mtb". Bone-sim tests, benchmarks and
// the content builder share it.

#include <cstdint>
#include <string>
#include <vector>

#include "bfm_writer/sample_character.h"

namespace bfm_writer {

constexpr int32_t kChainPaletteBones = 16;

std::vector<SSampleFile> sampleChainFiles(const std::string& name, int32_t bones, float link);

}  // namespace bfm_writer
