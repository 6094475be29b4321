#pragma once

// Builds a tree's geometry from generator parameters: a tapered trunk, limbs
// spiralling up it, optional fronds along the limbs and leaves around them.
// Deterministic: the same description, seed and wind matrix count give the
// same arrays bit for bit.
//
// LODs: branch LOD k keeps every (k+1)-th limb and every 2^k-th ring; frond
// LOD k every ribbon whose limb and ribbon numbers sum to a multiple of k+1;
// leaf LOD k every 2^k-th leaf. compositeStrips joins each LOD's tubes or
// ribbons into one strip with degenerate triangles; otherwise every tube and
// ribbon is a strip of its own.

#include <cstdint>

#include "treekit/tree_description.h"

void generateTree(const STreeDescription& description, uint32_t seed, int32_t windMatrices, bool compositeStrips,
                  SIndexedData& branches, SIndexedData& fronds, SLeafData& leaves);
