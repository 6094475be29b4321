/*
 * Checks the scancode table in three ways: chosen keys against words written out by hand, refusal
 * of scancodes that have no key, and a sweep over every SDL scancode that looks for two keys with
 * one word. A last test covers the letters and digits that move with the layout. The comparisons
 * use scanCodeWord, so the scan code and the extended bit are tested together.
 */
#include "sys/win32/scancode_table.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <map>

namespace {

struct SKeyCase {
  SDL_Scancode sdl;
  int32_t word;  // Win32 scan-code word: scan code + 256 when extended
  uint8_t virtualKey;
};

// Left and right Ctrl show why the word matters: both have virtual key 0x11, but the words are 29
// and 29 + 256 = 285. The Shift keys differ in the scan code itself, 42 and 54, with no extended
// bit.
TEST(ScancodeTable, KeysGiveTheScanCodeWordsOfWindows) {
  // Words from the PC keyboard's set-1 make codes (E0-prefixed keys + 256).
  const SKeyCase cases[] = {
      {SDL_SCANCODE_ESCAPE, 1, 0x1B},
      {SDL_SCANCODE_RETURN, 28, 0x0D},
      {SDL_SCANCODE_LCTRL, 29, 0x11},
      {SDL_SCANCODE_RCTRL, 285, 0x11},
      {SDL_SCANCODE_LSHIFT, 42, 0x10},
      {SDL_SCANCODE_RSHIFT, 54, 0x10},
      {SDL_SCANCODE_LALT, 56, 0x12},
      {SDL_SCANCODE_RALT, 312, 0x12},
      {SDL_SCANCODE_UP, 328, 0x26},
      {SDL_SCANCODE_LEFT, 331, 0x25},
      {SDL_SCANCODE_RIGHT, 333, 0x27},
      {SDL_SCANCODE_DOWN, 336, 0x28},
      {SDL_SCANCODE_KP_8, 72, 0x68},
      {SDL_SCANCODE_KP_ENTER, 284, 0x0D},
      {SDL_SCANCODE_A, 0x1E, 'A'},
      {SDL_SCANCODE_I, 0x17, 'I'},
      {SDL_SCANCODE_Q, 0x10, 'Q'},
      {SDL_SCANCODE_M, 0x32, 'M'},
      {SDL_SCANCODE_1, 2, '1'},
      {SDL_SCANCODE_0, 11, '0'},
      {SDL_SCANCODE_F1, 0x3B, 0x70},
      {SDL_SCANCODE_F4, 0x3E, 0x73},
      {SDL_SCANCODE_F10, 0x44, 0x79},
      {SDL_SCANCODE_F11, 0x57, 0x7A},
      {SDL_SCANCODE_F12, 0x58, 0x7B},
      {SDL_SCANCODE_SPACE, 0x39, 0x20},
      {SDL_SCANCODE_APPLICATION, 0x15D, 0x5D},
      {SDL_SCANCODE_NUMLOCKCLEAR, 0x145, 0x90},
      {SDL_SCANCODE_PAUSE, 0x45, 0x13},
      {SDL_SCANCODE_PRINTSCREEN, 0x137, 0x2C},
      {SDL_SCANCODE_DELETE, 0x153, 0x2E},
      {SDL_SCANCODE_KP_DIVIDE, 0x135, 0x6F},
      {SDL_SCANCODE_NONUSBACKSLASH, 0x56, 0xE2},
      {SDL_SCANCODE_GRAVE, 0x29, 0xC0},
  };
  for (const SKeyCase& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.sdl));
    SPcKey key;
    // A refused lookup leaves key uninitialised, so the test must stop here before reading it.
    ASSERT_TRUE(pcKeyFromSdlScancode(c.sdl, &key));
    EXPECT_EQ(scanCodeWord(key), c.word);
    EXPECT_EQ(key.virtualKey, c.virtualKey);
  }
}

// Covers both edges of the table (-1 and 0, the last index and the first one past it), a key
// without a row, and a number far outside. The 0x77 in key is there to show that a refusal writes
// nothing.
TEST(ScancodeTable, ScancodesWithoutAPcKeyAreRefused) {
  SPcKey key = {0x77, 1, 0x77};
  for (int32_t scancode : {-1, 0, int32_t{SDL_SCANCODE_APP1}, SDL_NUM_SCANCODES - 1,
                           int32_t{SDL_NUM_SCANCODES}, 100000}) {
    EXPECT_FALSE(pcKeyFromSdlScancode(scancode, &key)) << scancode;
  }
  EXPECT_EQ(key.scanCode, 0x77);
}

TEST(ScancodeTable, OnlyKnownAliasesShareAWord) {
  // Two positions reporting the same word would make two keys one entry of
  // the key-state table; only keys that are the same key on other keyboards
  // may do so.
  const std::map<int32_t, int32_t> aliases = {
      {SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_BACKSLASH},
      {SDL_SCANCODE_AUDIOMUTE, SDL_SCANCODE_MUTE},
      {SDL_SCANCODE_WWW, SDL_SCANCODE_AC_HOME},
  };
  // Maps each word to the first scancode that reported it.
  std::map<int32_t, int32_t> owner;
  int32_t mapped = 0;
  for (int32_t scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    SPcKey key;
    if (!pcKeyFromSdlScancode(scancode, &key)) continue;
    ++mapped;
    const int32_t word = scanCodeWord(key);
    // Masks off the extended bit, since an extended key with scan code 0 would have the word 256
    // and pass a plain test against zero.
    EXPECT_NE(word & 0xFF, 0) << scancode;
    // emplace keeps the existing entry when the word is taken, so it->second is then the earlier
    // key. Backslash (49) and NONUSHASH (50) both give 0x2B: the second finds 49 there, and the
    // pair has to be a listed alias.
    auto [it, inserted] = owner.emplace(word, scancode);
    if (!inserted) {
      const int32_t a = it->second < scancode ? it->second : scancode;
      const int32_t b = it->second < scancode ? scancode : it->second;
      // Both directions are tried because the alias list isn't sorted by scancode. count comes
      // before at, which throws for a missing key.
      const bool known =
          (aliases.count(a) && aliases.at(a) == b) || (aliases.count(b) && aliases.at(b) == a);
      EXPECT_TRUE(known) << SDL_GetScancodeName(static_cast<SDL_Scancode>(a)) << " and "
                         << SDL_GetScancodeName(static_cast<SDL_Scancode>(b)) << " share " << word;
    }
  }
  // The sweep skips unmapped scancodes, so a table that lost many rows would pass without this
  // lower bound.
  EXPECT_GT(mapped, 140);
}

TEST(ScancodeTable, LettersAndDigitsFollowTheLayout) {
  // On a French keyboard the key at the US 'Q' position types 'a'.
  EXPECT_EQ(virtualKeyForLayout('a', 'Q'), 'A');
  EXPECT_EQ(virtualKeyForLayout('z', 'W'), 'Z');
  EXPECT_EQ(virtualKeyForLayout('7', '7'), '7');
  // The French digit row types symbols: the position's own key stays.
  EXPECT_EQ(virtualKeyForLayout('&', '1'), '1');
  // SDLK_RETURN is 13, below the digits, and SDLK_F4 has bit 30 set, so neither is taken for a
  // letter or digit.
  EXPECT_EQ(virtualKeyForLayout(SDLK_RETURN, 0x0D), 0x0D);
  EXPECT_EQ(virtualKeyForLayout(SDLK_F4, 0x73), 0x73);
}

}  // namespace
