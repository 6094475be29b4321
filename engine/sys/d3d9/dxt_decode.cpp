/*
 * Turns DXT1, DXT3 and DXT5 blocks into 32-bit texels. The decoder walks the blocks row by row,
 * gathers 16 alphas first where the format carries them, then builds a four-entry colour table and
 * looks up each texel's 2-bit index in it. The helpers keep no state, so a call depends only on
 * its arguments.
 */
#include "sys/d3d9/dxt_decode.h"

namespace {

uint16_t read16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
}

// The top bits are repeated in the freed low bits, so that both ends of the range are exact: red
// 31 becomes 248 | 7 = 255, 0 stays 0, and 16 becomes 128 | 4 = 132.
void expand565(uint16_t colour, uint32_t* red, uint32_t* green, uint32_t* blue) {
  const uint32_t r = (colour >> 11) & 0x1F;
  const uint32_t g = (colour >> 5) & 0x3F;
  const uint32_t b = colour & 0x1F;
  *red = (r << 3) | (r >> 2);
  *green = (g << 2) | (g >> 4);
  *blue = (b << 3) | (b >> 2);
}

uint32_t pack(uint32_t alpha, uint32_t red, uint32_t green, uint32_t blue) {
  return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

// The four colours of a colour block; fourColours forces the interpolated
// pair (DXT3 and DXT5 always have it).
void colourTable(const uint8_t* block, bool fourColours, uint32_t* table) {
  const uint16_t c0 = read16(block);
  const uint16_t c1 = read16(block + 2);
  uint32_t r0, g0, b0, r1, g1, b1;
  expand565(c0, &r0, &g0, &b0);
  expand565(c1, &r1, &g1, &b1);
  table[0] = pack(255, r0, g0, b0);
  table[1] = pack(255, r1, g1, b1);
  if (fourColours || c0 > c1) {
    table[2] = pack(255, (2 * r0 + r1) / 3, (2 * g0 + g1) / 3, (2 * b0 + b1) / 3);
    table[3] = pack(255, (r0 + 2 * r1) / 3, (g0 + 2 * g1) / 3, (b0 + 2 * b1) / 3);
  } else {
    table[2] = pack(255, (r0 + r1) / 2, (g0 + g1) / 2, (b0 + b1) / 2);
    table[3] = 0;
  }
}

// The 16 alphas of a DXT5 alpha block.
void interpolatedAlphas(const uint8_t* block, uint32_t* alphas) {
  const uint32_t a0 = block[0];
  const uint32_t a1 = block[1];
  uint32_t table[8] = {a0, a1};
  // The order of the two ends picks the table. With 200 and 60 there are six steps between, the
  // first (6 * 200 + 60) / 7 = 180; otherwise there are four steps plus fixed 0 and 255.
  if (a0 > a1) {
    for (uint32_t i = 1; i < 7; ++i) {
      table[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    }
  } else {
    for (uint32_t i = 1; i < 5; ++i) {
      table[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    }
    table[6] = 0;
    table[7] = 255;
  }
  // The six index bytes are joined last byte first, which puts texel 0 in the lowest three bits.
  uint64_t bits = 0;
  for (int32_t i = 5; i >= 0; --i) {
    bits = (bits << 8) | block[2 + i];
  }
  for (uint32_t texel = 0; texel < 16; ++texel) {
    alphas[texel] = table[(bits >> (3 * texel)) & 7];
  }
}

}  // namespace

void decodeDxtLevel(EFormat format, uint32_t width, uint32_t height, const uint8_t* blocks,
                    uint32_t* out) {
  if (format != kFmtDxt1 && format != kFmtDxt3 && format != kFmtDxt5) {
    return;
  }
  const uint32_t blockBytes = format == kFmtDxt1 ? 8 : 16;
  // Rounded up: a width of 5 takes two blocks.
  const uint32_t across = (width + 3) / 4;
  const uint32_t down = (height + 3) / 4;
  for (uint32_t by = 0; by < down; ++by) {
    for (uint32_t bx = 0; bx < across; ++bx) {
      const uint8_t* block = blocks + (static_cast<size_t>(by) * across + bx) * blockBytes;
      // Stays unset for DXT1, so it may be read only for the other two formats.
      uint32_t alphas[16];
      const uint8_t* colours = block;
      if (format == kFmtDxt3) {
        for (uint32_t texel = 0; texel < 16; ++texel) {
          const uint32_t nibble = (block[texel / 2] >> (4 * (texel & 1))) & 0xF;
          alphas[texel] = nibble * 17;
        }
        colours = block + 8;
      } else if (format == kFmtDxt5) {
        interpolatedAlphas(block, alphas);
        colours = block + 8;
      }
      uint32_t table[4];
      colourTable(colours, format != kFmtDxt1, table);
      uint32_t indices = static_cast<uint32_t>(colours[4]) | (colours[5] << 8) |
                         (colours[6] << 16) | (static_cast<uint32_t>(colours[7]) << 24);
      for (uint32_t texel = 0; texel < 16; ++texel, indices >>= 2) {
        const uint32_t x = bx * 4 + texel % 4;
        const uint32_t y = by * 4 + texel / 4;
        // Edge blocks reach past the level; the loop header still shifts the indices for a skipped
        // texel.
        if (x >= width || y >= height) {
          continue;
        }
        uint32_t colour = table[indices & 3];
        if (format != kFmtDxt1) {
          colour = (colour & 0x00FFFFFFu) | (alphas[texel] << 24);
        }
        out[static_cast<size_t>(y) * width + x] = colour;
      }
    }
  }
}
