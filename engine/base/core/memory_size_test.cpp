/*
 * Compares the formatted text with hand-worked strings across the units and their borders, then
 * checks the 32-bit overload and the cutting to a given capacity.
 */
#include "base/core/memory_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

TEST(MemorySize, EachRangeUsesItsUnitAndPrecision) {
  struct Case {
    double bytes;
    const char* text;
  };
  // Worked by hand: 1536 / 1024 = 1.5; 20480 / 1024 = 20; 524288 / 1024 = 512;
  // 3 MB = 3145728; 50 MB; 200 MB; 1.25 GB = 1342177280.
  const Case cases[] = {
      {0.0, "0"},           {0.5, "0"},          {1.0, "1b"},          {1023.9, "1023b"},
      {1536.0, "1.50KB"},   {20480.0, "20KB"},   {524288.0, "512KB"},  {3145728.0, "3.00MB"},
      {52428800.0, "50MB"}, {209715200.0, "200MB"}, {1342177280.0, "1.25GB"},
      {NAN, "0"},           {1023.0, "1023b"},   {1024.0, "1.00KB"},   {51200.0, "50KB"},
      {1048576.0, "1.00MB"}, {5242880.0, "5.00MB"}, {524288000.0, "500MB"}, {1073741824.0, "1.00GB"},
  };
  for (const Case& c : cases) {
    char text[16];
    formatMemorySize(c.bytes, text);
    EXPECT_STREQ(text, c.text) << c.bytes;
  }
  char text[16];
  // The braced int32_t selects the 32-bit overload, not the double one.
  formatMemorySize(int32_t{2048}, text);
  EXPECT_STREQ(text, "2.00KB");
}

TEST(MemorySize, StaysWithinTheCallersCapacity) {
  char text[8];
  // The fill makes a write past the capacity visible.
  memset(text, 'x', sizeof text);
  // 1.00GB needs seven bytes with its NUL; four leave room for 1.0 and the NUL.
  formatMemorySize(1073741824.0, text, 4);
  EXPECT_STREQ(text, "1.0");
  EXPECT_EQ(text[4], 'x');
  formatMemorySize(1.0, text, 0);  // no room: untouched
  EXPECT_EQ(text[0], '1');
}
