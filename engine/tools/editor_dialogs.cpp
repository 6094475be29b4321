/*
 * Runs the editor's modal dialogs: message boxes, text and password entry, button choices, and
 * typed entry of numbers, vectors, angles and colours. The typed dialogs format the current value
 * as text, pass it through inputString, parse the answer and ask again after an error box until it
 * fits or the user cancels. The plain yes/no questions use a system message box in windowed mode
 * and a drawn button bar in full screen. Drawn dialogs run their own loop of painting, pumping
 * input and reading keys inside a CEditorInputScope. A cancelled entry leaves the caller's value
 * as it was.
 */
#include "tools/editor_dialogs.h"

#include <cerrno>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/core/str_list.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_device.h"
#include "sys/win32/message_box.h"
#include "tools/editor_field.h"
#include "tools/editor_tools.h"

namespace {

SKeyReader g_keys;

// Scan codes for g_keys, not characters: the dialogs compare typed characters with 27 and 13 for
// the same Escape and Enter keys.
constexpr int32_t kScanEscape = 1;
constexpr int32_t kScanTab = 15;
constexpr int32_t kScanEnter = 28;

bool shiftHeld() { return g_keys.isKeyDown(kKeyLeftShift) || g_keys.isKeyDown(kKeyRightShift); }

// The cast matters because isspace is undefined for negative values, which a plain char above 127
// can have.
bool isBlankOrComma(char c) { return c == ',' || std::isspace(static_cast<unsigned char>(c)) != 0; }

// One number as "%f" takes it; *end after it. False when none is there.
bool takeDouble(const char*& p, double* value) {
  char* end = nullptr;
  // strtod sets errno on a range error but never clears it, so an old ERANGE would make a good
  // number fail.
  errno = 0;
  const double v = std::strtod(p, &end);
  // strtod also accepts "inf" and "nan", which the isfinite test turns away. The cursor and the
  // value change only on success.
  if (end == p || errno == ERANGE || !std::isfinite(v)) return false;
  *value = v;
  p = end;
  return true;
}

bool takeInt(const char*& p, int32_t* value) {
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(p, &end, 10);
  if (end == p) return false;
  // Both tests are needed because long differs by platform: where it has 32 bits an overflow shows
  // up as ERANGE, where it has 64 the value itself must be compared with the int32_t limits.
  if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int32_t>(v);
  p = end;
  return true;
}

// A run of at least one blank or comma ("%*[ ,]" after "%f" skipping blanks).
bool takeSeparator(const char*& p) {
  // The terminating zero is neither blank nor comma, so the run can't go past the end of the text.
  // A mixed run such as " , " counts as one separator.
  if (!isBlankOrComma(*p)) return false;
  while (isBlankOrComma(*p)) ++p;
  return true;
}

// Message boxes log instead of waiting when nobody can answer.
int32_t quietBox(const char* title, const char* text) {
  std::fprintf(stderr, "%s: %s\n", title, text);
  std::fflush(stderr);
  return 0;
}

// Inside CEditorTools the plain name messageBox finds the drawn box of that class; this wrapper
// gives its members a way to the global one.
int32_t systemBox(const char* text, const char* caption, uint32_t style) {
  return ::messageBox(text, caption, style);
}

}  // namespace

// Reads the number at the start and ignores what follows it, so "12abc" gives 12 and "3.7" gives
// 3. On failure the value is left alone.
bool parseEditorInt(const char* text, int32_t* value) {
  const char* p = text;
  return takeInt(p, value);
}

bool parseEditorDouble(const char* text, double* value) {
  const char* p = text;
  return takeDouble(p, value);
}

// Takes three numbers separated by blanks or commas, so "1,2,3" and "1 2 , 3" both work. They are
// collected as doubles first, so a failure at the third number leaves the caller's vector
// unchanged.
bool parseEditorVector(const char* text, float* vector) {
  const char* p = text;
  double v[3];
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0 && !takeSeparator(p)) return false;
    // The bound is the largest finite float; a larger double could not be converted to float with
    // a defined result.
    if (!takeDouble(p, &v[i]) || std::fabs(v[i]) > 3.4028234663852886e38) return false;
  }
  for (int32_t i = 0; i < 3; ++i) vector[i] = static_cast<float>(v[i]);
  return true;
}

// Writes each number as soon as it is read, unlike parseEditorVector: "1,2,x" returns false with
// the first two values already replaced, so pass a scratch array.
bool parseEditorTriple(const char* text, int32_t* values) {
  const char* p = text;
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0 && !takeSeparator(p)) return false;
    if (!takeInt(p, &values[i])) return false;
  }
  return true;
}

// The device's render-target mode while a shadow cube face is drawn into.
constexpr uint32_t kShadowCubeTargetMode = 4;

// Shows a full-screen text box and blocks until Enter, Escape or a false return from
// editorPumpInput. It may be called while another frame is being drawn; that frame's scene is
// ended here and not reopened. The result is 0 in each case.
int32_t CEditorTools::messageBox(const char* title, const char* text, uint32_t titleColour) {
  if (text == nullptr) text = "";
  if (g_toolQuietMode != 0) return quietBox(title, text);
  refreshFontMetrics();
  // Drops keys pressed earlier, so an Enter typed before the box appeared can't close it unread.
  clearInputBuffers();
  // A box may come in the middle of a frame, even inside a pass drawing into
  // a texture or shadow map: finish what was being drawn so the box reaches
  // the back buffer.
  CMini3D::lockRender();
  CMini3D::endScene();
  if (g_mini3d.renderToTexture != 0) CMini3D::endRenderToTexture();
  if (g_mini3d.shadowMap != 0) {
    if (g_renderer.renderTargetMode == kShadowCubeTargetMode) CMini3D::endShadowCubeRender();
    else CMini3D::endShadowMapRender();
  }
  CMini3D::unlockRender();
  // A player with only a pad in hand closes the box with A (Enter) or Y
  // (Escape): the pads act as keys while it is open.
  const bool dpadKeysWereOn = isDPadKeyMappingOn();
  setDPadKeyMapping(true);
  const int32_t sw = editorScreenWidth();
  const int32_t sh = editorScreenHeight();
  // The left margin is a tenth of the screen and the text wraps to leave the same on the right:
  // 640 x 480 gives x = 64, y = 120 and a wrap width of 512.
  const int32_t x = static_cast<int32_t>(static_cast<float>(sw) * 0.1f);
  const int32_t y = static_cast<int32_t>(static_cast<float>(sh) * 0.25f);
  const std::string wrapped = wrapEditorText(text, 12, 160, sw - 2 * x);
  const int32_t step = editorTallestGlyph();
  CEditorInputScope scope;
  for (int32_t frame = 0;; ++frame) {
    // The render lock is held just for drawing and released before input is pumped, so waiting for
    // a key doesn't hold it.
    CMini3D::lockRender();
    CMini3D::beginScene();
    CMini3D::initRenderStates();
    CMini3D::clearWithColour(3, 0xFF000000);
    CMini3D::setViewport(0.0f, 0.0f, static_cast<float>(sw), static_cast<float>(sh));
    editorPrint(title, x, y, titleColour);
    int32_t k = 0;
    size_t start = 0;
    // Splits the wrapped text at line breaks. For "ab\ncd" the start goes 0, 3, 6, and 6 is past
    // the size of 5, which ends the loop. An empty text draws no lines.
    while (start <= wrapped.size() && !wrapped.empty()) {
      size_t end = wrapped.find('\n', start);
      if (end == std::string::npos) end = wrapped.size();
      const std::string line = wrapped.substr(start, end - start);
      editorPrint(line.c_str(), x, y + (k + 2) * step, 0xFFFFFFFF);
      ++k;
      start = end + 1;
    }
    // Flushes the printed text while the scene is still open, so that it belongs to this frame.
    CBitFont::flushAll();
    CMini3D::endScene();
    CMini3D::flip();
    CMini3D::unlockRender();
    if (!editorPumpInput(frame)) break;
    const bool enter = g_keys.wasKeyPressed(kScanEnter);
    const bool escape = g_keys.wasKeyPressed(kScanEscape);
    if (enter || escape) break;
  }
  // The scope's end then clears the input buffers.
  setDPadKeyMapping(dpadKeysWereOn);
  return 0;
}

// Formats like printf and cuts the result at 1023 characters plus the terminator. The finished
// text goes on as plain text, so a percent sign in it is not read again.
int32_t CEditorTools::showMessage(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return messageBox("Message", text, g_editorPalette[kEdMessageTitle]);
}

int32_t CEditorTools::showWarning(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return messageBox("Warning", text, g_editorPalette[kEdWarningTitle]);
}

int32_t CEditorTools::showError(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return messageBox("Error", text, g_editorPalette[kEdErrorTitle]);
}

// Opens a window with one text field, OK and Cancel, and returns 1 for OK or 0 for Cancel. Bit 0
// of flags starts the field with the buffer's present text; without it the field starts empty. The
// buffer must have room for the text and its terminator, and it is written only on OK.
int32_t CEditorTools::inputString(const char* prompt, char* buffer, int32_t maxLength,
                                  uint32_t flags, bool hidden) {
  refreshFontMetrics();
  clearInputBuffers();
  if (maxLength > 299) maxLength = 299;
  CInputString field;
  field.init((flags & 1) != 0 ? buffer : nullptr, maxLength, hidden);
  const int32_t sw = editorScreenWidth();
  const int32_t sh = editorScreenHeight();
  const int32_t buttonH = editorUnlabelledButtonHeight();
  openCenteredWindow(sw * 4 / 5, g_editorMetrics.textHeight + buttonH + 2 * (sh / 96), prompt, 0);
  float client[4];
  // Read after the window is opened, because the viewport then gives the client area as left, top,
  // right and bottom edges.
  CMini3D::getViewport(&client[0], &client[1], &client[2], &client[3]);
  const int32_t cl = static_cast<int32_t>(client[0]);
  const int32_t ct = static_cast<int32_t>(client[1]);
  const int32_t cr = static_cast<int32_t>(client[2]);
  const int32_t cb = static_cast<int32_t>(client[3]);
  const int32_t width = buttonWidth("Cancel");
  const int32_t centre = (cl + cr) / 2;
  const int32_t gap = sw / 128 / 2;
  const int32_t top = cb - buttonH + 1;
  SEditorButton buttons[2];
  // The right and bottom edges are inclusive, hence the - 1. With a screen width of 640 the gap is
  // 2, so for a centre of 320 and a width of 80, OK spans 238 to 317 and Cancel 322 to 401.
  initButton(&buttons[0], centre - gap - width, top, centre - gap - 1, top + buttonH - 1, "OK");
  initButton(&buttons[1], centre + gap, top, centre + gap + width - 1, top + buttonH - 1, "Cancel");
  // -1 means still open; 0 and 1 are the two answers.
  int32_t result = -1;
  int32_t focus = 0;
  {
    CEditorInputScope scope;
    for (int32_t frame = 0; result < 0; ++frame) {
      beginEditorFrame();
      paintWindow();
      paintSeparator(1);
      field.draw(cl, ct);
      drawButton(buttons[0], focus == 0);
      drawButton(buttons[1], focus == 1);
      endEditorFrame();
      if (!editorPumpInput(frame)) {
        result = 0;
        break;
      }
      if (g_keys.wasKeyPressed(kScanTab)) focus = 1 - focus;
      // Stops at the first character that decides the result, so anything typed after Enter is not
      // put in the field.
      while (result < 0 && hasTypedChar()) {
        const char c = readChar();
        if (c == 27) {
          result = 0;
        } else if (c == 13) {
          // Enter presses the button that has the focus, so after a Tab to Cancel it cancels.
          result = focus == 0 ? 1 : 0;
        } else if (c == 8) {
          if (field.hasSelection()) field.deleteSelection();
          else field.backspace();
        } else if (static_cast<unsigned char>(c) >= 32 && static_cast<unsigned char>(c) < 127) {
          // Typing over a selection replaces it, so the selected text goes first.
          field.deleteSelection();
          field.insertChar(c, true);
          field.collapseSelection();
        }
      }
      if (result >= 0) break;
      field.handleEditKeys();
      if (updateButton(&buttons[0])) result = 1;
      else if (updateButton(&buttons[1])) result = 0;
      // A button that has captured the mouse also takes the keyboard focus, so a later Enter acts
      // on the button last pressed.
      if (g_editorCapture == &buttons[0]) focus = 0;
      if (g_editorCapture == &buttons[1]) focus = 1;
    }
  }
  closeWindow();
  // The extra byte copies the terminator. The copy has to come before the wipe below, which clears
  // a hidden entry after Cancel as well.
  if (result == 1) std::memcpy(buffer, field.text, static_cast<size_t>(field.length) + 1);
  if (hidden) field.wipe();
  return result == 1 ? 1 : 0;
}

int32_t CEditorTools::enterString(const char* prompt, char* buffer, int32_t maxLength,
                                  uint32_t flags) {
  return inputString(prompt, buffer, maxLength, flags, false);
}

int32_t CEditorTools::enterPassword(const char* prompt, char* buffer, int32_t maxLength,
                                    uint32_t flags) {
  return inputString(prompt, buffer, maxLength, flags, true);
}

// Shows a row or column of buttons and returns the index of the chosen one, or -1 for Escape, a
// false return from editorPumpInput or an empty list. A '^' in a label marks the next character as
// its hot key and is removed from the caller's list as well.
int32_t CEditorTools::chooseButton(CStrList* labels, const char* title, bool vertical) {
  refreshFontMetrics();
  if (labels == nullptr || labels->getCount() < 1) return -1;
  const int32_t n = labels->getCount();
  // Sized once and not resized while the dialog runs, since g_editorCapture is compared with the
  // addresses of these buttons.
  std::vector<SEditorButton> buttons(static_cast<size_t>(n));
  int32_t width = buttonWidth("Cancel");
  for (int32_t i = 0; i < n; ++i) {
    std::string label = labels->get(i);
    const size_t mark = label.find('^');
    if (mark != std::string::npos) {
      label.erase(mark, 1);
      // "Yes to ^All" becomes "Yes to All" with hot key 'A'. A mark at the very end has no
      // character after it and sets no hot key.
      if (mark < label.size()) buttons[static_cast<size_t>(i)].hotKey = label[mark];
      labels->set(i, label.c_str());
    }
    std::snprintf(buttons[static_cast<size_t>(i)].label, sizeof(buttons[0].label), "%s",
                  label.c_str());
    const int32_t w = buttonWidth(label.c_str());
    if (w > width) width = w;
  }
  const int32_t height = editorUnlabelledButtonHeight();
  const int32_t gapX = editorScreenWidth() / 128 - 2;
  const int32_t gapY = editorScreenHeight() / 96 - 2;
  // Gaps lie only between buttons: three buttons 80 wide with a gap of 3 take 3 x 80 + 2 x 3 =
  // 246.
  const int32_t extentW = vertical ? width : n * width + (n - 1) * gapX;
  const int32_t extentH = vertical ? n * height + (n - 1) * gapY : height;
  const int32_t titleW = editorTextWidth(title != nullptr ? title : "");
  openCenteredWindow(extentW > titleW ? extentW : titleW, extentH, title, 0);
  float client[4];
  CMini3D::getViewport(&client[0], &client[1], &client[2], &client[3]);
  const int32_t x0 = (static_cast<int32_t>(client[0]) + static_cast<int32_t>(client[2]) - extentW) / 2;
  const int32_t y0 = (static_cast<int32_t>(client[1]) + static_cast<int32_t>(client[3]) - extentH) / 2;
  for (int32_t i = 0; i < n; ++i) {
    SEditorButton& b = buttons[static_cast<size_t>(i)];
    const int32_t l = vertical ? x0 : x0 + i * (width + gapX);
    const int32_t t = vertical ? y0 + i * (height + gapY) : y0;
    b.left = l;
    b.top = t;
    b.right = l + width;
    b.bottom = t + height;
  }
  int32_t focus = 0;
  // -2 means undecided, because -1 is already the answer for cancel.
  int32_t result = -2;
  {
    CEditorInputScope scope;
    for (int32_t frame = 0; result == -2; ++frame) {
      beginEditorFrame();
      paintWindow();
      for (int32_t i = 0; i < n; ++i) drawButton(buttons[static_cast<size_t>(i)], i == focus);
      endEditorFrame();
      if (!editorPumpInput(frame)) {
        result = -1;
        break;
      }
      // Wraps around in both directions. Adding n - 1 instead of subtracting 1 keeps the left side
      // of % from going negative: with 3 buttons, stepping back from 0 gives 2 % 3 = 2.
      if (g_keys.wasKeyPressed(kScanTab)) focus = shiftHeld() ? (focus + n - 1) % n : (focus + 1) % n;
      while (result == -2 && hasTypedChar()) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(readChar())));
        if (c == 13) {
          result = focus;
        } else if (c == 27) {
          result = -1;
        } else {
          // Both sides are compared in upper case, so the hot key works with or without Shift. If
          // two labels share a key, the first one wins.
          for (int32_t i = 0; i < n; ++i) {
            const char hot = buttons[static_cast<size_t>(i)].hotKey;
            if (hot != 0 && std::toupper(static_cast<unsigned char>(hot)) == c) {
              result = i;
              break;
            }
          }
        }
      }
      for (int32_t i = 0; result == -2 && i < n; ++i) {
        if (updateButton(&buttons[static_cast<size_t>(i)])) result = i;
        if (g_editorCapture == &buttons[static_cast<size_t>(i)]) focus = i;
      }
    }
  }
  buttons.clear();
  closeWindow();
  return result;
}

namespace {

// Builds a fresh list on each call because chooseButton strips the '^' marks from the list it is
// given.
int32_t buttonBar(const char* text, std::initializer_list<const char*> labels) {
  CStrList list;
  for (const char* label : labels) list.add(label);
  return CEditorTools::chooseButton(&list, text, false);
}

}  // namespace

// Returns true only for Yes; Escape gives -1 in the drawn version and so counts as no.
bool CEditorTools::areYouSure(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (!editorFullScreen()) return systemBox(text, "Are you sure?", MB_YESNO) == IDYES;
  return buttonBar(text, {"^Yes", "^No"}) == 0;
}

// Asks like areYouSure, but the system box carries the main window's title as its caption.
bool CEditorTools::confirm(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (!editorFullScreen()) return systemBox(text, kMainWindowTitle, MB_YESNO) == IDYES;
  return buttonBar(text, {"^Yes", "^No"}) == 0;
}

// Returns 1 for Yes, 0 for No and -1 for Cancel. The drawn bar's indices 0 and 1 are translated to
// 1 and 0 so both display modes give the same answers.
int32_t CEditorTools::askYesNoCancel(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (!editorFullScreen()) {
    const int32_t answer = systemBox(text, kMainWindowTitle, MB_YESNOCANCEL);
    return answer == IDYES ? 1 : answer == IDNO ? 0 : -1;
  }
  const int32_t index = buttonBar(text, {"^Yes", "^No", "^Cancel"});
  return index == 0 ? 1 : index == 1 ? 0 : -1;
}

// Returns 1 for Yes, 2 for Yes to All, 0 for No and -1 for Cancel. The buttons are drawn in
// windowed mode too, because the standard message box styles offer no "Yes to All".
int32_t CEditorTools::askYesAllNoCancel(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  const int32_t index = buttonBar(text, {"^Yes", "Yes to ^All", "^No", "^Cancel"});
  return index == 0 ? 1 : index == 1 ? 2 : index == 2 ? 0 : -1;
}

// Returns 1 with the value stored, or 0 on Cancel. Bit 0 of flags shows the present value first;
// without it the value is not read.
int32_t CEditorTools::enterInt(const char* prompt, int32_t* value, bool checkRange,
                               int32_t minimum, int32_t maximum, uint32_t flags) {
  char text[64] = {};
  if ((flags & 1) != 0) std::snprintf(text, sizeof(text), "%d", *value);
  for (;;) {
    // Passes 1 rather than the caller's flags, so after an error the field shows the rejected text
    // again for correction.
    if (inputString(prompt, text, 30, 1, false) == 0) return 0;
    int32_t v = 0;
    if (!parseEditorInt(text, &v)) {
      showError("Please enter a valid integer.");
    } else if (checkRange && (v < minimum || v > maximum)) {
      showError("Please enter a valid integer between %d and %d.", minimum, maximum);
    } else {
      *value = v;
      return 1;
    }
  }
}

int32_t CEditorTools::enterFloat(const char* prompt, float* value, bool checkRange, float minimum,
                                 float maximum, uint32_t flags) {
  char text[64] = {};
  // %g shows six significant digits, and OK stores what the text says: 1234.5678 is offered as
  // 1234.57.
  if ((flags & 1) != 0) std::snprintf(text, sizeof(text), "%g", static_cast<double>(*value));
  for (;;) {
    if (inputString(prompt, text, 30, 1, false) == 0) return 0;
    double v = 0.0;
    // The size check keeps the later conversion to float in range, since the parser accepts
    // numbers up to the limit of double.
    if (!parseEditorDouble(text, &v) || std::fabs(v) > 3.4028234663852886e38) {
      showError("Please enter a valid number.");
    } else if (checkRange && (v < minimum || v > maximum)) {
      showError("Please enter a valid number between %g and %g.", static_cast<double>(minimum),
                static_cast<double>(maximum));
    } else {
      *value = static_cast<float>(v);
      return 1;
    }
  }
}

int32_t CEditorTools::enterDouble(const char* prompt, double* value, bool checkRange,
                                  double minimum, double maximum, uint32_t flags) {
  char text[64] = {};
  // 15 significant digits survive a trip through double, so the text offered here is much closer
  // to the value than in enterFloat.
  if ((flags & 1) != 0) std::snprintf(text, sizeof(text), "%.15g", *value);
  for (;;) {
    if (inputString(prompt, text, 30, 1, false) == 0) return 0;
    double v = 0.0;
    if (!parseEditorDouble(text, &v)) {
      showError("Please enter a valid number.");
    } else if (checkRange && (v < minimum || v > maximum)) {
      showError("Please enter a valid integer between %.15g and %.15g.", minimum, maximum);
    } else {
      *value = v;
      return 1;
    }
  }
}

int32_t CEditorTools::enterVector(const char* prompt, float* vector, uint32_t flags) {
  char text[128] = {};
  if ((flags & 1) != 0) {
    std::snprintf(text, sizeof(text), "%g,%g,%g", static_cast<double>(vector[0]),
                  static_cast<double>(vector[1]), static_cast<double>(vector[2]));
  }
  for (;;) {
    if (inputString(prompt, text, 40, 1, false) == 0) return 0;
    float v[3];
    if (!parseEditorVector(text, v)) {
      showError("Please enter a valid vector.");
    } else {
      // The three components are replaced together, after the whole text has parsed.
      std::memcpy(vector, v, sizeof(v));
      return 1;
    }
  }
}

// Converts radians to degrees for the entry and back on OK. The first two angles trade places in
// the text: {0, 1.5708, 0} is shown as "90,0,0". Working on a local copy leaves the caller's
// angles alone on Cancel.
int32_t CEditorTools::enterAngles(const char* prompt, float* angles, uint32_t flags) {
  float degrees[3] = {angles[1] * 57.295776f, angles[0] * 57.295776f, angles[2] * 57.295776f};
  if (enterVector(prompt, degrees, flags) == 0) return 0;
  angles[1] = degrees[0] * 0.017453293f;
  angles[0] = degrees[1] * 0.017453293f;
  angles[2] = degrees[2] * 0.017453293f;
  return 1;
}

int32_t CEditorTools::enterColor(const char* prompt, uint32_t* colour, uint32_t flags) {
  // Both modes use the drawn "R,G,B" entry: there is no system colour chooser.
  char text[128] = {};
  if ((flags & 1) != 0) {
    std::snprintf(text, sizeof(text), "%d,%d,%d", static_cast<int32_t>((*colour >> 16) & 0xFF),
                  static_cast<int32_t>((*colour >> 8) & 0xFF), static_cast<int32_t>(*colour & 0xFF));
  }
  for (;;) {
    if (inputString(prompt, text, 40, 1, false) == 0) return 0;
    int32_t rgb[3];
    // The range check comes before packing, because a value above 255 would spill into the next
    // channel.
    if (!parseEditorTriple(text, rgb) || rgb[0] < 0 || rgb[0] > 255 || rgb[1] < 0 ||
        rgb[1] > 255 || rgb[2] < 0 || rgb[2] > 255) {
      showError("Please enter valie R,G,B triple, with values in range 0..255.");
      continue;
    }
    // The text has no alpha, so it is carried over from the old colour if bit 0 of flags is set
    // and is 0 otherwise. Entering 10,20,30 over 0x80FF8000 gives 0x800A141E with the bit set and
    // 0x000A141E without.
    const uint32_t alpha = (flags & 1) != 0 ? (*colour & 0xFF000000u) : 0;
    *colour = alpha | (static_cast<uint32_t>(rgb[0]) << 16) | (static_cast<uint32_t>(rgb[1]) << 8) |
              static_cast<uint32_t>(rgb[2]);
    return 1;
  }
}
