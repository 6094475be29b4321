// The clipboard stand-ins: SDL's (offscreen video driver) and the in-memory
// one keep texts byte for byte; the Num Lock override answers for SDL.

#include "sys/win32/clipboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(Clipboard, MemoryClipboardKeepsBytesAndCanFail) {
  CMemoryClipboard memory;
  setClipboard(&memory);
  std::string text;
  EXPECT_FALSE(systemClipboard().getText(&text));
  EXPECT_TRUE(systemClipboard().setText("a\r\nb"));
  EXPECT_TRUE(systemClipboard().getText(&text));
  EXPECT_EQ(text, "a\r\nb");
  memory.failing = true;
  EXPECT_FALSE(systemClipboard().setText("x"));
  EXPECT_FALSE(systemClipboard().getText(&text));
  EXPECT_EQ(text, "");
  setClipboard(nullptr);
}

TEST(Clipboard, SdlClipboardWithoutVideoRefuses) {
  setClipboard(nullptr);
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "video already started";
  std::string text = "left";
  EXPECT_FALSE(systemClipboard().setText("x"));
  EXPECT_FALSE(systemClipboard().getText(&text));
  EXPECT_EQ(text, "");
}

TEST(NumLock, OverrideAnswersUntilCleared) {
  setNumLockOverride(1);
  EXPECT_TRUE(isNumLockOn());
  setNumLockOverride(0);
  EXPECT_FALSE(isNumLockOn());
  setNumLockOverride(-1);
  SDL_SetModState(KMOD_NUM);
  EXPECT_TRUE(isNumLockOn());
  SDL_SetModState(KMOD_NONE);
  EXPECT_FALSE(isNumLockOn());
}

}  // namespace
