#pragma once

// Decoding of the block-compressed texture formats DXT1, DXT3 and DXT5 into
// 32-bit texels, for a device whose OpenGL context cannot sample them
// itself. Each 4 x 4 block holds two 5:6:5 end colours and a 2-bit index per
// texel (DXT1: index 3 is transparent black when the first end colour is not
// the larger; DXT3: 4 bits of alpha per texel before the colours; DXT5: two
// end alphas and a 3-bit index per texel before the colours).
//
// Threads: any.

#include <cstdint>

#include "sys/d3d9/device.h"

/// Decodes one level of width x height texels (block rows of whole blocks;
/// a level smaller than 4 on a side takes the block's top-left part) into
/// out, width x height texels 0xAARRGGBB, top row first. format is kFmtDxt1,
/// kFmtDxt3 or kFmtDxt5; any other format leaves out untouched.
void decodeDxtLevel(EFormat format, uint32_t width, uint32_t height, const uint8_t* blocks,
                    uint32_t* out);
