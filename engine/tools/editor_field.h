#pragma once

// Building blocks of the editor dialogs: the one-line text field
// (CInputString) with cursor, selection, clipboard keys and a hidden mode,
// and the drawn controls (bevelled box, arrow glyph, dashed focus rectangle,
// push and toggle buttons with a hot key, check boxes, labels). Controls take
// the left mouse button through the one capture of editor_tools.h.
//
// Threads: main thread only, inside a dialog's frame loop.

#include <cstdint>
#include <vector>

class CInputString {
 public:
  static constexpr int32_t kCapacity = 300;

  /// maxLength is clamped to 299; the text (null: empty) is copied up to the
  /// maximum and all of it selected.
  void init(const char* text, int32_t maxLength, bool hidden);
  void collapseSelection() { anchor = cursor; }
  void insertChar(char c, bool advance);
  void deleteRange(int32_t from, int32_t to);
  void deleteSelection();
  void backspace();
  /// Pixel offset of a character position from the text's start.
  int32_t calcX(int32_t position) const;
  /// Copies the selection to the clipboard; nothing when it is empty or the
  /// field is hidden (a password never leaves the field).
  void copySelection();
  void pasteClipboard();
  /// The editing keys, once per frame.
  void handleEditKeys();
  void draw(int32_t x, int32_t y) const;
  /// Overwrites the text (hidden fields call it when they are done).
  void wipe();

  bool hasSelection() const { return anchor != cursor; }

  char text[kCapacity] = {};
  int32_t maxLength = 0;
  int32_t length = 0;
  int32_t cursor = 0;
  int32_t anchor = 0;
  bool hidden = false;
};

/// True when the extended form of the key (scan code + 256) was pressed, or
/// the base form while Num Lock is off: keypad keys edit only with Num Lock
/// off. Reads (and clears) the key entries.
bool isKeyPressedNumLockAware(int32_t scanCode);

struct SEditorButton {
  SEditorButton() = default;
  ~SEditorButton();
  SEditorButton(const SEditorButton&) = delete;
  SEditorButton& operator=(const SEditorButton&) = delete;

  int32_t kind = 0;  ///< 0 push, 1 toggle
  int32_t disabled = 0;
  char hotKey = 0;
  int32_t toggleState = 0;
  int32_t left = 0, top = 0, right = 0, bottom = 0;  ///< right, bottom exclusive
  int32_t pressed = 0;
  char label[201] = {};
};

struct SEditorCheckBox {
  SEditorCheckBox() = default;
  ~SEditorCheckBox();
  SEditorCheckBox(const SEditorCheckBox&) = delete;
  SEditorCheckBox& operator=(const SEditorCheckBox&) = delete;

  int32_t kind = 0;  ///< 0 two states, 1 three states
  int32_t state = 0;
  int32_t disabled = 0;
  uint32_t labelColour = 0xFF000000;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t pressed = 0;
  char label[201] = {};
};

struct SEditorLabel {
  int32_t x = 0, y = 0, right = 0, bottom = 0;
  char text[201] = {};
};

/// Right and bottom exclusive.
void drawBevelBox(int32_t left, int32_t top, int32_t right, int32_t bottom, bool pressed);
/// direction: 0 up, 1 down, 2 left, 3 right.
void drawArrowGlyph(int32_t offset, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t direction);
/// The pixels of a dashed outline in plotting order (top edge left to right,
/// right edge down, bottom edge right to left, left edge up), only those a
/// dash draws.
std::vector<std::pair<int32_t, int32_t>> dashedRectPixels(int32_t x0, int32_t y0, int32_t x1,
                                                          int32_t y1, int32_t dash);
void drawDashedRect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t dash);

int32_t buttonWidth(const char* label);
int32_t buttonHeight(const char* label);
int32_t editorUnlabelledButtonHeight();
void initButton(SEditorButton* button, int32_t left, int32_t top, int32_t right, int32_t bottom,
                const char* label);
void autoSizeButton(SEditorButton* button, int32_t left, int32_t top, const char* label);
/// True on a click: the left button released over the button it went down on.
bool updateButton(SEditorButton* button);
void drawButton(const SEditorButton& button, bool focused);
bool updateCheckBox(SEditorCheckBox* box);
void drawCheckBox(const SEditorCheckBox& box);
void initLabel(SEditorLabel* label, int32_t x, int32_t y, const char* text);
