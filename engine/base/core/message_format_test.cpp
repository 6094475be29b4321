#include "base/core/message_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

std::string formatted(int32_t size, const char* format, ...) __attribute__((format(printf, 2, 3)));
std::string formatted(int32_t size, const char* format, ...) {
  std::string out(static_cast<size_t>(size), '?');
  va_list args;
  va_start(args, format);
  const int32_t length = formatMessageText(out.data(), size, format, args);
  va_end(args);
  EXPECT_EQ(static_cast<size_t>(length), std::string(out.c_str()).size());
  return out.c_str();
}

// The start of name, cut to `bound` characters with the mark.
std::string cutName(const std::string& name, size_t bound) { return name.substr(0, bound - 3) + "..."; }

}  // namespace

// Texts that fit come out exactly as the C library formats them.
TEST(MessageFormat, TextsThatFitAreTheLibrarysOwn) {
  char expected[256];
  snprintf(expected, sizeof expected, "%s|%d|%5.2f|%lld|%zu|%*d|%.*s|%c|%x|%%|%-4s|", "bass", -7, 3.14159,
           static_cast<long long>(1) << 40, static_cast<size_t>(12), 6, 42, 3, "walleye", 'k', 255u, "ab");
  EXPECT_EQ(formatted(256, "%s|%d|%5.2f|%lld|%zu|%*d|%.*s|%c|%x|%%|%-4s|", "bass", -7, 3.14159,
                      static_cast<long long>(1) << 40, static_cast<size_t>(12), 6, 42, 3, "walleye", 'k', 255u, "ab"),
            expected);
}

// A name read from a file that would overrun the text is cut with "...",
// and everything around it, the arguments after it included, stays whole.
TEST(MessageFormat, ALongNameIsCutAndTheMessageKept) {
  const std::string name(5000, 'n');
  EXPECT_EQ(formatted(4096, "Can't load model '%s'. %s", name.c_str(), "File not found"),
            "Can't load model '" + cutName(name, kMessageNameLongest) + "'. File not found");
  EXPECT_EQ(formatted(4096, "Track %s: %d of %lld frames, %.1f s, %*s|%s", name.c_str(), 3,
                      static_cast<long long>(9000000000), 2.5, 4, "x", "end"),
            "Track " + cutName(name, kMessageNameLongest) + ": 3 of 9000000000 frames, 2.5 s,    x|end");
}

// The bound halves until the text fits: six names of 3,000 characters keep
// 509 characters each; in a small buffer the bound goes lower still.
TEST(MessageFormat, ManyLongNamesShareTheBuffer) {
  const std::string name(3000, 'a');
  std::string format;
  std::string expected;
  for (int32_t i = 0; i < 6; ++i) {
    format += "<%s>";
    expected += "<" + cutName(name, 512) + ">";
  }
  const char* n = name.c_str();
  EXPECT_EQ(formatted(4096, format.c_str(), n, n, n, n, n, n), expected);
  EXPECT_EQ(formatted(100, "file %s: %s", n, "bad version 3, expected 2"),
            "file " + cutName(name, 64) + ": bad version 3, expected 2");
}

// A text too long with names at their shortest, or without names at all,
// is cut at its end with "..." and never beyond the buffer.
TEST(MessageFormat, WhatStillDoesNotFitIsCutAtItsEnd) {
  const std::string words(5000, 'w');
  const std::string text = formatted(4096, (words + "%d").c_str(), 7);
  ASSERT_EQ(text.size(), 4095u);
  EXPECT_EQ(text, words.substr(0, 4092) + "...");
  EXPECT_EQ(formatted(8, "%s and %s", "abcdefghijkl", "x"), "abcd...");
}
