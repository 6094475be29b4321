// The value parsers, and the real modal loops of the dialogs driven by
// synthetic input on the OpenGL device in an offscreen window: a script
// pushes one step of keys and text per dialog frame for the loop's own pump;
// when it runs out, a quit request cancels whatever is open.

#include "tools/editor_dialogs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <string>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/offscreen_drawing_test_util.h"
#include "render/render_device.h"
#include "sys/win32/message_box.h"
#include "sys/win32/window_events.h"
#include "tools/editor_tools.h"
#include "tools/file_browser.h"
#include "tools/pick_list.h"

namespace {

// The range edges sit one step apart: 2147483647 parses, while 2147483648, one past the largest
// int32_t, is refused rather than wrapped. Parsing ends at the first character that is no digit,
// so "12abc" gives 12, but text that does not start with a number fails.
TEST(EditorParse, Integers) {
  struct SCase {
    const char* text;
    bool ok;
    int32_t value;
  };
  const SCase cases[] = {{"10", true, 10},       {"  -7", true, -7},  {"12abc", true, 12},
                         {"abc", false, 0},      {"", false, 0},      {"2147483647", true, 2147483647},
                         {"2147483648", false, 0}, {"-2147483649", false, 0}};
  for (const SCase& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(parseEditorInt(c.text, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

// A run of blanks and commas counts as one separator, so "1 , 2,,  3" still holds three numbers. A
// semicolon is no separator and stops the parse after the 1. "1e39" is a well-formed number, but
// it lies above the largest float, about 3.4e38, and is refused for that.
TEST(EditorParse, VectorsTakeBlanksCommasOrBoth) {
  struct SCase {
    const char* text;
    bool ok;
  };
  const SCase cases[] = {{"1 2 3", true},   {"1,2,3", true},  {"1 , 2,,  3", true},
                         {"1 2", false},    {"1;2;3", false}, {"", false},
                         {"1e39 0 0", false}};
  for (const SCase& c : cases) {
    float v[3] = {};
    EXPECT_EQ(parseEditorVector(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(v[0], 1.0f);
      EXPECT_FLOAT_EQ(v[1], 2.0f);
      EXPECT_FLOAT_EQ(v[2], 3.0f);
    }
  }
}

std::string g_caption;
uint32_t g_style = 0;
int32_t g_answer = 0;
// Takes the place of the system box: it records the caption and style it was asked for and returns
// at once with the answer the current case has put in g_answer.
int32_t answerBox(const char*, const char* caption, uint32_t style) {
  g_caption = caption;
  g_style = style;
  return g_answer;
}

// A box that could give no answer must not read as consent: kMessageBoxNoAnswer comes out as 0
// from confirm and as -1 from askYesNoCancel, where 0 already means No.
TEST(EditorConfirm, WindowedConfirmationsUseTheSystemBox) {
  const int32_t savedMode = displayMode;
  displayMode = 1;
  setMessageBoxHook(answerBox);
  struct SCase {
    int32_t answer;
    int32_t which;  ///< 0 areYouSure, 1 confirm, 2 askYesNoCancel
    const char* caption;
    uint32_t style;
    int32_t expected;
  };
  const SCase cases[] = {
      {IDYES, 0, "Are you sure?", MB_YESNO, 1},       {IDNO, 0, "Are you sure?", MB_YESNO, 0},
      {IDYES, 1, kMainWindowTitle, MB_YESNO, 1},      {kMessageBoxNoAnswer, 1, kMainWindowTitle, MB_YESNO, 0},
      {IDYES, 2, kMainWindowTitle, MB_YESNOCANCEL, 1}, {IDNO, 2, kMainWindowTitle, MB_YESNOCANCEL, 0},
      {IDCANCEL, 2, kMainWindowTitle, MB_YESNOCANCEL, -1},
      {kMessageBoxNoAnswer, 2, kMainWindowTitle, MB_YESNOCANCEL, -1},
  };
  for (const SCase& c : cases) {
    g_answer = c.answer;
    int32_t got = 0;
    if (c.which == 0) got = CEditorTools::areYouSure("Delete %d fish?", 3) ? 1 : 0;
    if (c.which == 1) got = CEditorTools::confirm("Delete?") ? 1 : 0;
    if (c.which == 2) got = CEditorTools::askYesNoCancel("Save?");
    EXPECT_EQ(got, c.expected) << c.which << " " << c.answer;
    EXPECT_EQ(g_caption, c.caption);
    EXPECT_EQ(g_style, c.style);
  }
  setMessageBoxHook(nullptr);
  displayMode = savedMode;
}

using SStep = std::function<void()>;
std::deque<SStep> g_script;
int32_t g_steps = 0;

// Called once per dialog frame through setEditorFrameHook. Asking to quit once the script is empty
// keeps a dialog that missed its input from looping forever; g_steps counts that frame too, so a
// test can tell in which frame its dialog closed.
void runScriptStep(int32_t) {
  ++g_steps;
  if (g_script.empty()) {
    pushSyntheticQuit();
    return;
  }
  SStep step = g_script.front();
  g_script.pop_front();
  if (step) step();
}

void key(int32_t scancode, uint16_t mods = 0) {
  pushSyntheticKey(g_mainWindowHandle, scancode, true, mods);
  pushSyntheticKey(g_mainWindowHandle, scancode, false, mods);
}
void text(const char* t) { pushSyntheticText(g_mainWindowHandle, t); }

class EditorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    startOffscreenDrawing(1024, 768);
    // A fatal failure inside startOffscreenDrawing returns only from that helper. Checking here
    // stops SetUp as well, before the hook is installed; TearDown still runs.
    ASSERT_FALSE(HasFatalFailure());
    quitRequested = 0;
    savedQuiet_ = g_toolQuietMode;
    g_toolQuietMode = 0;
    g_script.clear();
    g_steps = 0;
    setEditorFrameHook(runScriptStep);
  }
  void TearDown() override {
    setEditorFrameHook(nullptr);
    g_toolQuietMode = savedQuiet_;
    quitRequested = 0;
    stopOffscreenDrawing();
  }
  uint8_t savedQuiet_ = 0;
};

TEST_F(EditorDialogTest, MessageBoxWaitsForEnterAndRestoresTheMask) {
  keyIndexMask = kKeyIndexMaskFolded;
  // Two idle frames come first to show that the box does not close by itself. Three steps mean
  // that it closed in the frame of the Enter key; a fourth would have found the script empty and
  // set quitRequested.
  g_script = {nullptr, nullptr, [] { key(kScancodeReturn); }};
  CEditorTools::showMessage("Hello %s", "there");
  EXPECT_EQ(g_steps, 3);
  EXPECT_EQ(quitRequested, 0);
  EXPECT_EQ(keyIndexMask, kKeyIndexMaskFolded);
  EXPECT_EQ(editorWindowDepth(), 0);
}

TEST_F(EditorDialogTest, MessageBoxLetsPadsActAsKeysThenSetsBackTheModeItFound) {
  // Starting with the mapping on as well as off separates putting back the old setting from simply
  // switching it off.
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before);
    setDPadKeyMapping(before);
    bool onInside = false;
    g_steps = 0;
    g_script = {[&onInside] {
      onInside = isDPadKeyMappingOn();
      key(kScancodeEscape);
    }};
    CEditorTools::showMessage("Pads");
    EXPECT_EQ(g_steps, 1);
    EXPECT_TRUE(onInside);
    EXPECT_EQ(isDPadKeyMappingOn(), before);
  }
  setDPadKeyMapping(false);
}

TEST_F(EditorDialogTest, TextEntryAcceptsTypedTextAndEnterOnCancelCancels) {
  char buffer[64] = "abc";
  g_script = {[] { text("xy"); }, [] { key(kScancodeReturn); }};
  EXPECT_EQ(CEditorTools::inputString("Name", buffer, 30, 1, false), 1);
  EXPECT_STREQ(buffer, "xy");
  g_script = {[] { text("zz"); }, [] { key(kScancodeTab); }, [] { key(kScancodeReturn); }};
  EXPECT_EQ(CEditorTools::inputString("Name", buffer, 30, 1, false), 0);
  EXPECT_STREQ(buffer, "xy");
  EXPECT_EQ(quitRequested, 0);
  EXPECT_EQ(editorWindowDepth(), 0);
  EXPECT_EQ(g_editorCapture, nullptr);
}

TEST_F(EditorDialogTest, ClickingOkAccepts) {
  char buffer[64] = "";
  // OK ends at the client centre less half the gap, on the client's bottom row.
  g_script = {[] { text("q"); },
              [] {
                // The window exists only while the dialog runs, so its rectangle is read inside
                // the step. For a window from 200 to 600 the x is 400 - 20 = 380, left of the
                // middle; y is 11 pixels above the bottom edge.
                const SEditorWindow* w = editorTopWindow();
                const int32_t x = (w->left + w->right) / 2 - 20;
                const int32_t y = w->bottom - 8 - 3;
                pushSyntheticMouseMotion(g_mainWindowHandle, x, y);
                pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, true, 1, x, y);
              },
              [] {
                // The release needs a frame of its own: updateButton looks at the held state once
                // per call, taking the capture while the mouse button is down and reporting the
                // click in a later call that finds it up.
                const SEditorWindow* w = editorTopWindow();
                const int32_t x = (w->left + w->right) / 2 - 20;
                pushSyntheticMouseButton(g_mainWindowHandle, kMouseButtonLeft, false, 1, x,
                                         w->bottom - 11);
              },
              nullptr};
  EXPECT_EQ(CEditorTools::inputString("Name", buffer, 30, 0, false), 1);
  EXPECT_STREQ(buffer, "q");
}

TEST_F(EditorDialogTest, RunningOutOfInputCancels) {
  char buffer[64] = "keep";
  g_script = {[] { text("new"); }};
  // The second frame finds the script empty and asks to quit. The typed "new" is dropped, and
  // quitRequested stays set so that the caller learns of the quit too.
  EXPECT_EQ(CEditorTools::inputString("Name", buffer, 30, 1, false), 0);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(quitRequested, 1);
}

TEST_F(EditorDialogTest, HotKeysInEitherCaseChooseAtOnce) {
  g_script = {[] { text("a"); }};
  EXPECT_EQ(CEditorTools::askYesAllNoCancel("Overwrite %d files?", 3), 2);
  g_script = {[] { text("N"); }};
  EXPECT_EQ(CEditorTools::askYesAllNoCancel("Overwrite?"), 0);
  g_script = {[] { key(kScancodeEscape); }};
  EXPECT_EQ(CEditorTools::askYesAllNoCancel("Overwrite?"), -1);
  // Enter chooses the focused button; Tab moves the focus.
  g_script = {[] { key(kScancodeTab); }, [] { key(kScancodeReturn); }};
  EXPECT_EQ(CEditorTools::askYesAllNoCancel("Overwrite?"), 2);
  CStrList labels;
  // The caret marks the hot key and is removed from the caller's own list, which is why get(0)
  // reads "Keep" afterwards. "Drop" has no caret, so "d" chooses nothing and the dialog waits for
  // "k".
  labels.add("^Keep");
  labels.add("Drop");
  g_script = {[] { text("d"); }, [] { text("k"); }};
  EXPECT_EQ(CEditorTools::chooseButton(&labels, "Which?", true), 0);
  EXPECT_STREQ(labels.get(0), "Keep");
  // The count runs on over the five dialogs: 1 + 1 + 1 + 2 + 2 frames, so none closed early or
  // needed an extra frame.
  EXPECT_EQ(g_steps, 7);
}

TEST_F(EditorDialogTest, IntegerEntryRefusesOutOfRangeThenTakesTen) {
  g_toolQuietMode = 1;  // the error box logs instead of waiting
  int32_t value = 5;
  // The 0 is refused and the entry goes on to the next step. A waiting error box would run frames
  // of its own and use up the step that types 10.
  g_script = {[] { text("0"); key(kScancodeReturn); }, [] { text("10"); key(kScancodeReturn); }};
  testing::internal::CaptureStderr();
  EXPECT_EQ(CEditorTools::enterInt("How many?", &value, true, 1, 10, 0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(value, 10);
  EXPECT_NE(err.find("Please enter a valid integer between 1 and 10."), std::string::npos);

  // The number does not fit int32_t, so it is refused even without a range, and the message names
  // no limits. The next frame then quits, which gives 0 and leaves value at 10.
  g_script = {[] { text("99999999999"); key(kScancodeReturn); }};
  testing::internal::CaptureStderr();
  EXPECT_EQ(CEditorTools::enterInt("How many?", &value, false, 0, 0, 1), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Please enter a valid integer."),
            std::string::npos);
  EXPECT_EQ(value, 10);
}

TEST_F(EditorDialogTest, ColoursRefuse256AndMinusOne) {
  g_toolQuietMode = 1;
  uint32_t colour = 0xFF112233;
  g_script = {[] { text("256,0,0"); key(kScancodeReturn); },
              [] { text("-1 0 0"); key(kScancodeReturn); },
              [] { text("1, 2 3"); key(kScancodeReturn); }};
  testing::internal::CaptureStderr();
  EXPECT_EQ(CEditorTools::enterColor("Colour", &colour, 0), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // Components are packed as red * 65536 + green * 256 + blue: 1, 2, 3 give 0x010203. The top byte
  // comes out 0; the 0xFF that colour held before is not kept.
  EXPECT_EQ(colour, 0x00010203u);
  size_t count = 0;
  for (size_t at = err.find("valie R,G,B"); at != std::string::npos; at = err.find("valie R,G,B", at + 1)) ++count;
  EXPECT_EQ(count, 2u);
}

TEST_F(EditorDialogTest, AnglesAreShownYawFirstInDegrees) {
  float angles[3] = {0.5f, 1.0f, 0.25f};
  std::string shown;
  // The first number typed goes to angles[1], the second to angles[0] and the third to angles[2],
  // each turned from degrees into radians: 90 becomes pi / 2.
  g_script = {[] { text("90 45 30"); key(kScancodeReturn); }};
  EXPECT_EQ(CEditorTools::enterAngles("Angles", angles, 0), 1);
  EXPECT_NEAR(angles[1], 3.14159265f / 2.0f, 1e-5f);
  EXPECT_NEAR(angles[0], 3.14159265f / 4.0f, 1e-5f);
  EXPECT_NEAR(angles[2], 3.14159265f / 6.0f, 1e-5f);
}

// Every dialog works under the extended scan-code mask and gives the caller
// back its mask, empty input and no capture, however it ends.
struct SDialogRun {
  const char* name;
  std::function<void()> run;
};

constexpr int32_t kScanSpace = 57;  // the input layer's space bar
uint32_t g_maskSeen = 0;
int32_t g_captureOwner = 0;

// Runs in the dialog's first frame and leaves things behind on purpose: a capture that belongs to
// none of the dialog's controls and a space bar that is pressed but not released. The script is
// then empty, so the next frame quits.
void recordMaskThenQuit() {
  g_maskSeen = keyIndexMask;
  g_editorCapture = &g_captureOwner;
  // A key left unread in the buffers must not reach the caller.
  pushSyntheticKey(g_mainWindowHandle, kScancodeSpace, true);
}

TEST_F(EditorDialogTest, EveryDialogSetsAndRestoresTheScanCodeMask) {
  char buffer[kMaxPath] = "abc";
  int32_t number = 3;
  float vector[3] = {};
  uint32_t colour = 0;
  CStrList labels;
  labels.add("^One");
  labels.add("^Two");
  CPickList list;
  list.add("apple");
  list.add("banana");
  const SDialogRun runs[] = {
      {"message box", [] { CEditorTools::showWarning("careful"); }},
      {"text entry", [&] { CEditorTools::inputString("Name", buffer, 30, 1, false); }},
      {"password", [&] { CEditorTools::enterPassword("Secret", buffer, 30, 0); }},
      {"button bar", [&] { CEditorTools::chooseButton(&labels, "Which?", false); }},
      {"yes/no/cancel", [] { CEditorTools::askYesNoCancel("Save?"); }},
      {"integer", [&] { CEditorTools::enterInt("Count", &number, true, 1, 10, 0); }},
      {"vector", [&] { CEditorTools::enterVector("Where", vector, 0); }},
      {"colour", [&] { CEditorTools::enterColor("Colour", &colour, 0); }},
      {"pick list", [&] { list.run("Fruit", 0, 0); }},
      {"browser", [&] { CEditorTools::browseFile("Open", "*.txt", buffer, sizeof(buffer), 0); }},
      {"folders", [&] { CEditorTools::browseForFolder(".", buffer, sizeof(buffer), "Folder"); }},
  };
  // Full screen: the confirmations draw their own button bar.
  const int32_t savedMode = displayMode;
  displayMode = 0;
  for (const SDialogRun& r : runs) {
    keyIndexMask = kKeyIndexMaskFolded;
    // Cleared before each run so that a dialog which reaches no frame fails instead of passing on
    // the mask recorded by the one before.
    g_maskSeen = 0;
    quitRequested = 0;
    g_script = {recordMaskThenQuit};
    r.run();
    EXPECT_EQ(g_maskSeen, kKeyIndexMaskExtended) << r.name;
    EXPECT_EQ(keyIndexMask, kKeyIndexMaskFolded) << r.name;
    EXPECT_EQ(g_editorCapture, nullptr) << r.name;
    EXPECT_FALSE(SKeyReader{}.isKeyDown(kScanSpace)) << r.name;
    EXPECT_EQ(editorWindowDepth(), 0) << r.name;
  }
  displayMode = savedMode;
  quitRequested = 0;
}

// A box that comes while a pass draws into a texture or a shadow map ends
// that pass as well as the scene, and draws into the back buffer.
TEST_F(EditorDialogTest, ABoxMidPassEndsTheSceneAndThePass) {
  renderTargetConfig = {};
  renderTargetConfig.renderTextureCount = 1;
  renderTargetConfig.renderTextureSize[0][0] = 64;
  renderTargetConfig.renderTextureSize[0][1] = 64;
  renderTargetConfig.shadowMapCount = 1;
  renderTargetConfig.shadowMapSize[0][0] = 64;
  renderTargetConfig.shadowMapSize[0][1] = 64;
  CMini3D::allocRenderTargets();
  struct SCase {
    const char* name;
    void (*begin)();
  };
  const SCase cases[] = {
      {"render texture", [] { CMini3D::beginRenderToTexture(0, 0); }},
      {"shadow map", [] { CMini3D::beginShadowMapRender(0); }},
  };
  for (const SCase& c : cases) {
    // No matching endScene follows in the loop: the box is expected to end the scene, which lets
    // the next case begin one.
    CMini3D::beginScene();
    c.begin();
    ASSERT_NE(g_renderer.renderTargetMode, 0u) << c.name;
    static uint32_t modeInBox;
    // 99 differs from the expected 0, so a step that did not run cannot pass for a box drawn in
    // mode 0. The variable is static, which also lets the lambda use it without a capture.
    modeInBox = 99;
    g_script = {[] { modeInBox = g_renderer.renderTargetMode; key(kScancodeReturn); }};
    CEditorTools::showError("%s", c.name);
    EXPECT_EQ(modeInBox, 0u) << c.name;
    EXPECT_EQ(g_mini3d.renderToTexture, 0u) << c.name;
    EXPECT_EQ(g_mini3d.shadowMap, 0u) << c.name;
    EXPECT_EQ(quitRequested, 0) << c.name;
  }
  // The pass pairs from a clean start again.
  CMini3D::beginRenderToTexture(0, 0);
  CMini3D::endRenderToTexture();
  CMini3D::freeRenderTargets();
  renderTargetConfig = {};
}

}  // namespace
