/*
 * Pins the sixteen masks to a second copy, so a changed entry fails here, and checks that the
 * classes just past either end, 16 and -1, get class 0's 0x5004.
 */
#include "world/collision_class_masks.h"

#include <gtest/gtest.h>

TEST(CollisionClassMasks, TableByClassAndClassZeroOutsideIt) {
  // The table as the portal-set collision gives it, by hand.
  const uint32_t expected[16] = {0x5004,     0x1204, 0x5004, 0x1001002, 0x1084,     0x1404,
                                 0x1804,     0x1000, 0x5004, 0x5004,    0x5004,     0x20005004,
                                 0x401004,   0x5004, 0x1404, 0x401004};
  for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(getCollisionClassMask(c), expected[c]) << c;
  EXPECT_EQ(getCollisionClassMask(16), 0x5004u);
  EXPECT_EQ(getCollisionClassMask(-1), 0x5004u);
}
