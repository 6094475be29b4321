/*
 * Exercises the message-box functions through the three things that decide their outcome: the
 * style bits, the environment variables and the installed hook. The button-set test works on plain
 * data and shows no box. The display tests set the environment through ScopedEnv, so each case
 * starts from known variables and hands the old ones back. The hook tests put a function in place
 * of the box, or read what a headless call prints.
 */
#include "sys/win32/message_box.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

// Sets or clears environment variables for one test and puts the old values
// back afterwards.
class ScopedEnv {
 public:
  // A null value removes the variable, which is a different state from setting it to an empty
  // string.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = getenv(name);
    m_hadOld = old != nullptr;
    // Copied before the variable changes, because setenv and unsetenv may invalidate the pointer
    // getenv returned.
    if (m_hadOld) m_old = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_hadOld) {
      setenv(m_name.c_str(), m_old.c_str(), 1);
    } else {
      unsetenv(m_name.c_str());
    }
  }

 private:
  std::string m_name;
  std::string m_old;
  bool m_hadOld = false;
};

// One expected button set. Only the first count entries of answers and labels are compared; the
// initialiser leaves the rest zero.
struct ButtonSetCase {
  uint32_t style;
  int32_t count;
  int32_t answers[3];
  const char* labels[3];
  int32_t escapeAnswer;
};

// Two rows carry icon bits to show that only the low four bits choose the set: 0x2 | 0x30 is 0x32,
// and 0x32 & 0xF is 2 again. The 0xE row stands for a set that doesn't exist.
TEST(MessageBox, ButtonSetsFollowWin32Order) {
  const ButtonSetCase cases[] = {
      {MB_OK, 1, {IDOK}, {"OK"}, IDOK},
      {MB_OKCANCEL, 2, {IDOK, IDCANCEL}, {"OK", "Cancel"}, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION, 3, {IDABORT, IDRETRY, IDIGNORE}, {"Abort", "Retry", "Ignore"}, IDRETRY},
      {MB_YESNOCANCEL, 3, {IDYES, IDNO, IDCANCEL}, {"Yes", "No", "Cancel"}, IDCANCEL},
      {MB_YESNO | MB_ICONQUESTION, 2, {IDYES, IDNO}, {"Yes", "No"}, IDNO},
      {MB_RETRYCANCEL, 2, {IDRETRY, IDCANCEL}, {"Retry", "Cancel"}, IDCANCEL},
      {0xE, 1, {IDOK}, {"OK"}, IDOK},
  };
  for (const ButtonSetCase& c : cases) {
    SCOPED_TRACE(c.style);
    SMessageBoxButton buttons[3];
    // No ID* answer has this value, so a call that forgets to write the escape answer fails the
    // check below.
    int32_t escapeAnswer = -99;
    // Stops the test on a wrong count, since the loop would otherwise read buttons that were not
    // filled in.
    ASSERT_EQ(messageBoxButtons(c.style, buttons, &escapeAnswer), c.count);
    for (int32_t i = 0; i < c.count; ++i) {
      EXPECT_EQ(buttons[i].answer, c.answers[i]);
      EXPECT_STREQ(buttons[i].label, c.labels[i]);
    }
    EXPECT_EQ(escapeAnswer, c.escapeAnswer);
  }
}

TEST(MessageBox, DisplayNeedsAServerAndARealDriver) {
  {
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    ScopedEnv x11("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_FALSE(messageBoxHasDisplay());
  }
  {
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    ScopedEnv x11("DISPLAY", ":0");
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    EXPECT_TRUE(messageBoxHasDisplay());
  }
  {
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    ScopedEnv x11("DISPLAY", "");
    ScopedEnv wayland("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(messageBoxHasDisplay());
  }
  // DISPLAY is set here, so only the driver name can cause the false answer. The upper-case entry
  // requires a comparison that ignores case.
  for (const char* headless : {"offscreen", "dummy", "DUMMY"}) {
    ScopedEnv driver("SDL_VIDEODRIVER", headless);
    ScopedEnv x11("DISPLAY", ":0");
    EXPECT_FALSE(messageBoxHasDisplay()) << headless;
  }
}

TEST(MessageBox, HeadlessShowsNothingAndAnswersNoAnswer) {
  ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  EXPECT_EQ(messageBox("text", "caption", MB_OK), kMessageBoxNoAnswer);
  EXPECT_EQ(messageBox("text", "Assertion failed", MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION),
            kMessageBoxNoAnswer);
}

// The environment names a display and a real driver, so the display check passes and the answer
// has to come from SDL failing to connect. This relies on no X server running under that display
// number.
TEST(MessageBox, UnreachableDisplayAnswersNoAnswer) {
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");
  ScopedEnv x11("DISPLAY", ":9731");
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(messageBox("text", "caption", MB_OKCANCEL), kMessageBoxNoAnswer);
}

}  // namespace

namespace {

int32_t g_hookCalls = 0;
// MessageBoxHook is a bare function pointer with no context argument, so the call count lives in a
// global.
int32_t answerRetry(const char* text, const char* caption, uint32_t style) {
  ++g_hookCalls;
  EXPECT_STREQ(text, "Disk full");
  EXPECT_STREQ(caption, "Vellicor");
  EXPECT_EQ(style, MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION);
  return IDRETRY;
}

}  // namespace

TEST(MessageBoxHookTest, AnswersInPlaceOfTheBoxUntilRemoved) {
  setMessageBoxHook(answerRetry);
  EXPECT_TRUE(messageBoxHookInstalled());
  EXPECT_EQ(messageBox("Disk full", "Vellicor", MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION), IDRETRY);
  EXPECT_EQ(g_hookCalls, 1);
  // The hook outlives the test, so leaving it installed would let it answer boxes of later tests
  // in the same process.
  setMessageBoxHook(nullptr);
  EXPECT_FALSE(messageBoxHookInstalled());
}

TEST(MessageBoxHookTest, WithoutADisplayTheTextGoesToStandardError) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // Capturing has to begin before the call, as only output written after this point is collected.
  testing::internal::CaptureStderr();
  EXPECT_EQ(messageBox("Unable to set timer", "Vellicor", MB_OKCANCEL), kMessageBoxNoAnswer);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vellicor: Unable to set timer\n");
}
