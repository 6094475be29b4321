/*
 * Checks packColorRGBA against a table of four-channel inputs and expected words, covering byte
 * order, full and zero channels, truncation instead of rounding, and a channel above 1 that spills
 * into its neighbour.
 */
#include "base/math/color_pack.h"

#include <gtest/gtest.h>

TEST(ColorPack, ChannelsTruncateIntoBytesFirstOnTop) {
  struct Case {
    float c[4];
    uint32_t packed;
  };
  const Case cases[] = {
      {{1.0f, 1.0f, 1.0f, 1.0f}, 0xFFFFFFFFu},
      {{1.0f, 0.0f, 0.0f, 0.0f}, 0xFF000000u},
      {{0.0f, 0.0f, 0.0f, 1.0f}, 0x000000FFu},
      // 0.5 * 255 = 127.5 -> 127 (0x7F); 0.25 * 255 = 63.75 -> 63 (0x3F).
      {{0.5f, 0.25f, 0.0f, 0.5f}, 0x7F3F007Fu},
      // No clamping: 2.0 * 255 = 510 = 0x1FE spills one bit into the byte above.
      {{0.0f, 0.0f, 2.0f, 0.0f}, 0x0001FE00u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(packColorRGBA(c.c[0], c.c[1], c.c[2], c.c[3]), c.packed);
  }
}
