#pragma once

// The vertex of the drawing layer's coloured lists (CMini3D::polyListColored,
// CMini3D::lineList): 32 bytes.

#include <cstdint>

struct SColouredVertex {
  float x;
  float y;
  float z;
  uint32_t zero0;
  uint32_t colour;  ///< packed ARGB
  uint32_t zero1;
  float u;
  float v;
};
static_assert(sizeof(SColouredVertex) == 32);
