#pragma once

// The three generated trees of the first level's forest and their wind: a
// conifer with fronds, a broadleaf with leaf cards and leaf meshes, and a
// bush of leaf meshes. All three take their leaves and fronds from one
// composite leaf texture (kCompositeLeafMap, 256 x 256 in four quadrants:
// needles top left, broad leaf top right, leaf cluster bottom left, bush
// leaf bottom right). Billboard and self-shadow maps are not named yet.

#include <cstdint>
#include <vector>

#include "treekit_writer/treekit_writer.h"

namespace treekit_writer {

inline constexpr const char* kCompositeLeafMap = "leaf_composite.tga";

STreeFile sampleConifer();
STreeFile sampleBroadleaf();
STreeFile sampleBush();
SWindFile sampleWind();

/// The composite leaf texture as a 32-bit uncompressed TGA (alpha cut-outs).
std::vector<uint8_t> compositeLeafTga();

}  // namespace treekit_writer
