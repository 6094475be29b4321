#pragma once

// The editor tools: a small immediate-mode GUI that ships in the game for
// developer commands (message boxes, confirmations, value entry, pick lists,
// file prompts). Windows are drawn with the drawing layer (CMini3D) straight
// into the back buffer, with the editor font (the debug font, font handle 0),
// in the palette below, and every dialog runs its own modal frame loop on the
// main thread while the game stands still.
//
// Shared state lives here: the palette, the font metrics and layout units,
// the stack of at most five open windows with the screen saved behind each,
// the frame and title bar painting, the button-row separator, the software
// mouse pointer, the busy cursor, the clipboard copy and the mouse capture.
//
// Threads: main thread only.

#include <cstdint>
#include <string>

#include "platform/video_options.h"  // g_toolQuietMode: boxes only log while set

class CBitFont;

/// Palette entries (indices into g_editorPalette).
enum EEditorColour : int32_t {
  kEdWindowBackground,
  kEdWindowFrame,
  kEdWindowFrameShadow,
  kEdTitleBar,
  kEdTitleText,
  kEdMessageTitle,
  kEdWarningTitle,
  kEdErrorTitle,
  kEdStatusText,
  kEdInputSelection,
  kEdInputText,
  kEdInputCaret,
  kEdPromptText,
  kEdPromptAccepted,
  kEdAxisLabel,
  kEdListText,
  kEdListDisabledText,
  kEdListCursorRow,
  kEdListAcceptedRow,
  kEdListColumnSeparator,
  kEdScrollTrough,
  kEdScrollFrame,
  kEdBevelFace,
  kEdBevelLight,
  kEdBevelShadow,
  kEdButtonText,
  kEdArrowGlyph,
  kEdPaletteSize = 32,
};

/// The editor palette, packed ARGB; other code (the game's colour scheme) may
/// overwrite entries. Starts with the defaults of kEditorDefaultPalette.
extern uint32_t g_editorPalette[kEdPaletteSize];
extern const uint32_t kEditorDefaultPalette[kEdPaletteSize];

/// Font measures refreshed at the start of every editor operation.
struct SEditorMetrics {
  int32_t charWidth = 0;   ///< widest glyph x scale, truncated
  int32_t textHeight = 0;  ///< pixel height of 'j', descender included
};
extern SEditorMetrics g_editorMetrics;

/// One open window.
struct SEditorWindow {
  int32_t left, top, right, bottom;     ///< outer rectangle, screen pixels
  int32_t savedClient[4];               ///< client rectangle before opening
  float savedViewport[4];               ///< viewport before opening
  char title[401];                      ///< wrapped, lines joined by '\n'
  uint32_t* savedScreen;                ///< whole screen, owned; null when none
  int32_t savedX, savedY, savedWidth, savedHeight;
  uint32_t flags;
  int64_t progressStart;
  int32_t progressLast;
};

constexpr int32_t kEditorMaxWindows = 5;

/// Open-window flag: do not save the screen behind the window.
constexpr uint32_t kEdWindowNoSave = 1;

/// Anything that can hold the left mouse button (buttons, scroll bars).
extern const void* g_editorCapture;

/// Release the capture when owner holds it.
inline void releaseEditorCapture(const void* owner) {
  if (g_editorCapture == owner) g_editorCapture = nullptr;
}

class CEditorTools {
 public:
  /// Sets g_toolQuietMode when no display could show a box.
  CEditorTools();
  /// Pops the windows left open and frees the clipboard copy.
  ~CEditorTools();

  static void openWindow(int32_t left, int32_t top, int32_t right, int32_t bottom,
                         const char* title, uint32_t flags);
  static void openCenteredWindow(int32_t width, int32_t height, const char* title, uint32_t flags);
  static void openLineWindow(const char* title);
  static void openProgressWindow(const char* title, uint32_t flags);
  static void popWindow();
  static void closeWindow();
  static void paintWindowBackground();
  static void paintWindow();
  static void paintSeparator(int32_t buttonRows);
  static void drawMousePointer();
  static void selectTexture();
  static void showStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));

  // Dialogs (editor_dialogs.cpp).
  static int32_t showMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static int32_t showWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static int32_t showError(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static int32_t messageBox(const char* title, const char* text, uint32_t titleColour);
  static int32_t inputString(const char* prompt, char* buffer, int32_t maxLength, uint32_t flags,
                             bool hidden);
  static int32_t enterString(const char* prompt, char* buffer, int32_t maxLength, uint32_t flags);
  static int32_t enterPassword(const char* prompt, char* buffer, int32_t maxLength,
                               uint32_t flags);
  static int32_t chooseButton(class CStrList* labels, const char* title, bool vertical);
  static bool areYouSure(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static bool confirm(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static int32_t askYesNoCancel(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static int32_t askYesAllNoCancel(const char* format, ...)
      __attribute__((format(printf, 1, 2)));
  static int32_t enterInt(const char* prompt, int32_t* value, bool checkRange, int32_t minimum,
                          int32_t maximum, uint32_t flags);
  static int32_t enterFloat(const char* prompt, float* value, bool checkRange, float minimum,
                            float maximum, uint32_t flags);
  static int32_t enterDouble(const char* prompt, double* value, bool checkRange, double minimum,
                             double maximum, uint32_t flags);
  static int32_t enterVector(const char* prompt, float* vector, uint32_t flags);
  static int32_t enterAngles(const char* prompt, float* angles, uint32_t flags);
  static int32_t enterColor(const char* prompt, uint32_t* colour, uint32_t flags);

  // Script-queued debug shapes (queued_shapes.cpp).
  /// Empties the queue (a level's script load, the per-level reset).
  static void clearQueuedShapes();
  /// Once per game update: every entry loses one update; entries at 0 or
  /// below go, the others keep their order.
  static void ageQueuedShapes();
  /// Adds every queued shape to the list as a debug primitive.
  static void collectQueuedShapes(class CDisplayList& list);
  /// A sphere drawn with lighting off; segments 0 picks them from the
  /// projected size.
  static void queueSphere(const class CVector& centre, float radius, int32_t segments, uint32_t colour,
                          int32_t frames, const char* name);
  static void queueLine(const class CVector& from, const class CVector& to, uint32_t colour, int32_t frames,
                        const char* name);

  /// One line about the general-purpose allocator's heap into text
  /// (capacity bytes, kHeapReportCapacity is enough): "Blocks: %d Total:
  /// %.1fk Max: %.1fk", "Heap is empty." or "Memory corruption detected!"
  /// (heap_report.cpp).
  static void reportHeap(char* text, int32_t capacity);

  // File and folder prompts (file_browser.cpp). Every result buffer comes
  // with its size; a result that does not fit is an error box and 0.
  static int32_t enterFileName(const char* title, const char* folder, const char* extension,
                               char* buffer, int32_t bufferSize, uint32_t flags);
  static int32_t browseFile(const char* title, const char* pattern, char* path,
                            int32_t pathSize, uint32_t flags);
  static int32_t chooseGameFile(const char* title, const char* folder, const char* pattern,
                                char* fileName, int32_t fileNameSize, uint32_t flags);
  static int32_t chooseSaveFile(const char* title, const char* extension, char* path,
                                int32_t pathSize, uint32_t flags);
  static int32_t chooseOpenFiles(const char* title, const char* pattern, class CStrList* list,
                                 uint32_t flags);
  static int32_t browseForFolder(const char* startFolder, char* path, int32_t pathSize,
                                 const char* title);
};

/// The global tools object (no data of its own).
extern CEditorTools editorTools;

/// The editor font (the debug font); null when none is loaded.
CBitFont* editorFont();
/// Recomputes g_editorMetrics from the editor font.
void refreshFontMetrics();

/// Layout units of the current screen size.
int32_t editorMarginX();  ///< screen width / 128
int32_t editorMarginY();  ///< screen height / 96
int32_t editorBarUnit();  ///< screen width / 48
int32_t editorBarUnitVertical();

/// Open windows (0..5) and the top one (null when none).
int32_t editorWindowDepth();
const SEditorWindow* editorTopWindow();

/// Nested busy state: the cursor message goes to the main window only on the
/// steps 0 -> 1 and 1 -> 0.
void pushBusyCursor();
void popBusyCursor();
/// Called beside each cursor message (tests count them); null for none.
using BusyCursorNotifier = void (*)();
void setBusyCursorNotifier(BusyCursorNotifier notifier);

/// The clipboard's text (empty when none). Returned as stored.
const char* getClipboardText();
/// Puts text on the clipboard with every bare LF turned into CR LF; the text
/// as given is kept as the module's copy whatever happens.
void setClipboardText(const char* text);

/// Ends every font's queued text, then presents.
void flushAndFlip();

/// The screen size the tools lay out for.
int32_t editorScreenWidth();
int32_t editorScreenHeight();
/// True in full-screen display mode (software pointer, no system dialogs).
bool editorFullScreen();

/// The high-resolution tick count the tools read (caret blink, pointer
/// colour, double-click and repeat timing). Tests install their own clock;
/// null restores the timer.
using EditorClock = int64_t (*)();
void setEditorClock(EditorClock clock);
int64_t editorTicks();

/// Called once per dialog frame before the input is read; tests push that
/// frame's synthetic input from it. frame counts from 0 per dialog.
using EditorFrameHook = void (*)(int32_t frame);
void setEditorFrameHook(EditorFrameHook hook);

/// One step of a modal loop's input: the frame hook, then the pump. Ends
/// with true while the dialog may go on (no quit requested).
bool editorPumpInput(int32_t frame);

/// Sets the scan-code mask to 511 and clears input; the destructor restores
/// the mask, clears input and frees the capture.
class CEditorInputScope {
 public:
  CEditorInputScope();
  ~CEditorInputScope();
  CEditorInputScope(const CEditorInputScope&) = delete;
  CEditorInputScope& operator=(const CEditorInputScope&) = delete;

 private:
  uint32_t m_savedMask;
};

/// Starts a dialog frame (a scene). endEditorFrame draws the pointer,
/// flushes the fonts, ends the scene and presents. The screen saved behind a
/// window comes back when the window closes (closeWindow).
void beginEditorFrame();
void endEditorFrame();

/// Word-wraps text with the editor font into at most maxLines lines of at
/// most lineSize - 1 characters, for maxWidth pixels; the lines joined by
/// '\n' (no trailing one). Without a font every line feed ends a line only.
std::string wrapEditorText(const char* text, int32_t maxLines, int32_t lineSize, int32_t maxWidth);

/// Text measures with the editor font (0 without one).
int32_t editorTextWidth(const char* text);
int32_t editorTextHeight(const char* text);
int32_t editorLineHeight();
int32_t editorTallestGlyph();
void editorPrint(const char* text, int32_t x, int32_t y, uint32_t colour);
