#pragma once

// Stand-in for the system dialog manager's drawing: a small SDL window that
// draws the controls of one dialog (static text, group boxes, push buttons,
// check boxes, radio buttons and drop-down lists) with text through SDL2_ttf
// and a packaged font, and turns mouse and keys into dialog events. It knows
// nothing of the dialog classes (platform/dialog.h): the platform's SDL
// dialog host hands it the items to draw and acts on the events.
//
// Main thread only; one window at a time.

#include <cstdint>
#include <functional>
#include <string>

/// Item kinds; the same numbers as EDialogItemKind.
constexpr int32_t kDialogWindowLabel = 0;
constexpr int32_t kDialogWindowGroupBox = 1;
constexpr int32_t kDialogWindowButton = 2;
constexpr int32_t kDialogWindowCheckBox = 3;
constexpr int32_t kDialogWindowRadio = 4;
constexpr int32_t kDialogWindowComboBox = 5;

/// One control to draw; pointers stay valid for the draw call only.
struct SDialogWindowItem {
  int32_t id;
  int32_t kind;
  const char* text;
  int32_t x, y, width, height;  ///< pixels in the client area
  bool enabled, visible, checked;
  const char* const* entries;  ///< drop-down entries
  int32_t entryCount;
  int32_t selection;  ///< drop-down selection, -1 none
};

struct SDialogWindowEvent {
  enum EType { kNone, kClick, kSelect, kClose, kResize, kQuit } type = kNone;
  int32_t id = 0;     ///< control (click, select)
  int32_t value = 0;  ///< entry index (select)
  int32_t width = 0, height = 0;  ///< new client size (resize)
};

/// A drop-down entry as its box shows it, on one line: the text whole when
/// width(text) fits in maxWidth pixels, else its longest start (whole UTF-8
/// characters) followed by "..." that fits (just "..." at worst). width
/// measures a text in pixels.
std::string fitDialogLine(const std::string& text, int32_t maxWidth,
                          const std::function<int32_t(const std::string&)>& width);

/// The font file the dialogs draw with (a Debian package's font).
constexpr const char* kDialogFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class CDialogWindow {
 public:
  CDialogWindow() = default;
  ~CDialogWindow();
  CDialogWindow(const CDialogWindow&) = delete;
  CDialogWindow& operator=(const CDialogWindow&) = delete;

  /// Opens a resizable window of that client size; false when no window can
  /// be made (no video driver). Without the font the text is left out.
  bool open(const char* title, int32_t width, int32_t height);
  void close();
  bool isOpen() const { return m_window != nullptr; }
  bool hasFont() const { return m_font != nullptr; }

  /// Draws the items (and an open drop-down list above them) and presents.
  void draw(const SDialogWindowItem* items, int32_t count);
  /// Waits up to timeoutMs for the next dialog event; kNone on timeout.
  /// Uses the items of the last draw to find what was clicked.
  SDialogWindowEvent waitEvent(int32_t timeoutMs);
  /// Writes the last drawn picture as a BMP file; false on failure.
  bool saveScreenshot(const char* path);

 private:
  void render();

 public:
  struct SState;  ///< last drawn items and the open list (internal)

 private:
  SState* m_state = nullptr;
  void* m_window = nullptr;
  void* m_renderer = nullptr;
  void* m_font = nullptr;
};

/// Shift as the keyboard reports it before any game window exists; best
/// effort (SDL knows the modifiers only once a window of it has focus, so
/// this is often false).
bool isShiftHeldAtStartup();

/// Queues a left click at a client point of the dialog window, as if the
/// user made it (tests and the screenshot script drive the window this way).
void postDialogWindowClick(int32_t x, int32_t y);
