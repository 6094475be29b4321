#pragma once

// Writes version-3 bounding-volume tree blocks from triangle soups: the soup
// is cut by centroid along the longest axis until every leaf holds at most
// 16 triangles over at most 32 distinct vertices; nodes are written in
// pre-order with the memory size the 4-byte-pointer layout gives
// (40 x nodes + 12 x leaves + 12 x vertices + 4 x triangles). Options write
// damaged forms for the loader's checks.

#include <cstdint>
#include <vector>

#include "base/math/vector.h"

struct SBvtSoupTriangle {
  CVector v[3];
  uint32_t flags;  ///< six bits: three edge flags, then three vertex flags
  uint32_t part;   ///< 11 bits
};

struct SBvtWriteOptions {
  uint32_t version = 3;
  int32_t sizeDelta = 0;          ///< added to the stored memory size
  int32_t leafTriangleLimit = 16;  ///< 17 writes an oversized leaf for a 17-triangle soup
  bool indexPastVertices = false;  ///< first triangle's vertex 2 index = the leaf's vertex count
  bool negativeCount = false;      ///< first leaf's triangle count written as -1
  int32_t truncateBy = 0;          ///< bytes cut from the end
};

struct SBvtWriteStats {
  int32_t nodes = 0;
  int32_t leaves = 0;
  int32_t vertices = 0;
  int32_t triangles = 0;
  uint32_t memorySize = 0;
};

std::vector<uint8_t> writeBvtBlock(const std::vector<SBvtSoupTriangle>& soup,
                                   const SBvtWriteOptions& options = {},
                                   SBvtWriteStats* stats = nullptr);
