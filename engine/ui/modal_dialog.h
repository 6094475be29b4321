#pragma once

// The modal dialog: one global object that asks a yes/no question, shows a
// message or a long scrollable text. A caller fills in a kind, a title, a
// text, an optional owner window and an element that gets the focus back,
// three flags and a callback without arguments, and returns at once; the
// dialog takes the menu input from then on. When the player answers, the
// answer is stored in result (1 Yes, 0 No, -1 dismissed), the dialog closes,
// the game resumes and the callback runs and reads the result; after it the
// focus goes back to the return-focus element.
//
// Kinds: 1 yes/no question (the title alone is shown), 2 scrollable text,
// 3 message, 4 message with a yes/no question.
//
// The dialog's windows are a tree of their own, built once per level by
// setup and reused for every dialog; they are drawn on a plane just in front
// of the camera after the pause menu.
//
// Owners that delete a tree call forgetTree first, so that the dialog never
// gives the focus back to, or reopens, a window that no longer exists.
//
// Threads: main thread only.

#include <cstdint>

#include "ui/textured_ui.h"

class CStrList;
class CUIContainer;
class String;
struct SControlMap;

class CModalDialog;

namespace DialogUI {

/// Answers Yes: closes the dialog with result 1.
class YesButton : public GenericTexturedUI::Button {
 public:
  YesButton(CUIElement* parent, float x, float y);
  void onPress() override;
};

/// Answers No: closes the dialog with result 0.
class NoButton : public GenericTexturedUI::Button {
 public:
  NoButton(CUIElement* parent, float x, float y);
  void onPress() override;
};

/// Kind 1: the title and a Yes and a No button.
class YesNoWindow : public GenericTexturedUI::Window {
 public:
  explicit YesNoWindow(CUIElement* parent);
  /// Cancel dismisses (-1) when fully open and cancel is allowed.
  void processInput() override;
  void onCancel() override;
};

/// Kind 2: a scrollable text; cancel dismisses.
class TextDialog : public GenericTexturedUI::TextWindow {
 public:
  explicit TextDialog(CUIElement* parent);
  void onCancel() override;
};

/// Kind 3: a message; OK or cancel dismisses and reopens the owner window.
/// It also carries the owner window and return-focus element of whatever
/// dialog is showing.
class MessageDialog : public GenericTexturedUI::BlankWindow {
 public:
  static constexpr int32_t kTextSize = 512;

  explicit MessageDialog(CUIElement* parent);
  void draw(float x, float y, float z, float scale) override;
  void processInput() override;
  void onCancel() override;
  /// Copies at most 511 characters (null empties).
  void setText(const char* newText);

  CUIWindow* ownerWindow = nullptr;
  CUIElement* returnFocus = nullptr;
  char text[kTextSize] = {};
};

/// Kind 4: a message with a Yes and a No button.
class MessageYesNoDialog : public GenericTexturedUI::Window {
 public:
  static constexpr int32_t kTextSize = 512;

  explicit MessageYesNoDialog(CUIElement* parent);
  void draw(float x, float y, float z, float scale) override;
  void processInput() override;
  void onCancel() override;
  /// Copies at most 511 characters (null empties).
  void setText(const char* newText);

  char text[kTextSize] = {};
};

}  // namespace DialogUI

class CModalDialog {
 public:
  using Callback = void (*)();

  enum EKind : int32_t { eYesNo = 1, eText = 2, eMessage = 3, eMessageYesNo = 4 };

  /// Builds the windows (deleting earlier ones); false when the textured
  /// kit cannot load its resources, with the reason in errorText.
  bool setup(String& errorText, CStrList& warnings);
  /// Deletes the windows; the dialog is closed and has no root after.
  void release();
  /// Shows a dialog (see the kinds above); replaces whatever was showing
  /// without calling its callback. Closes the pause menu first. Titles are
  /// cut to 255 characters, texts to 511 (a null text is empty). Nothing
  /// happens before setup.
  void show(int32_t kind, Callback callback, const char* title, const char* text,
            CUIWindow* ownerWindow, CUIElement* returnFocus, uint8_t pauseGame, uint8_t focusNo,
            uint8_t cancelAllowed);
  /// Nothing when closed. Hides every window, stores the result, resumes
  /// the game, runs the callback, then gives the focus back.
  void close(int32_t answer);
  /// Updates the tree, open or not, so windows fade out after closing.
  void update(float dt);
  /// Input dispatch from the focused element while open, stopping once the
  /// dialog closes.
  void processInput(SControlMap* controlMap);
  /// Draws the tree on a plane in front of the camera (position in feet,
  /// Euler angles in radians) after clearing the depth buffer; only while
  /// open.
  void draw(const float* cameraPosition, const float* cameraAngles);
  void setTextScale(float scale) { textScale = scale; }
  /// which 1 Yes, 0 No: relabels that button of a kind 1 or 4 dialog.
  void setButtonLabel(int32_t which, const char* label, float labelScale);
  bool isCancelAllowed() const { return cancelAllowed != 0; }
  void setMessageText(const char* text);
  void setMessageYesNoText(const char* text);
  /// Forgets the owner window and return-focus element when they belong to
  /// the tree of root (its owner is about to delete it).
  void forgetTree(const CUIContainer* treeRoot);

  uint8_t open = 0;
  CUIContainer* root = nullptr;  ///< owned
  DialogUI::YesNoWindow* yesNoWindow = nullptr;
  DialogUI::YesButton* yesNoYesButton = nullptr;
  DialogUI::NoButton* yesNoNoButton = nullptr;
  DialogUI::TextDialog* textDialog = nullptr;
  DialogUI::MessageDialog* messageDialog = nullptr;
  DialogUI::MessageYesNoDialog* messageYesNoDialog = nullptr;
  DialogUI::YesButton* messageYesButton = nullptr;
  DialogUI::NoButton* messageNoButton = nullptr;
  int32_t result = 0;
  Callback callback = nullptr;
  int32_t kind = 0;
  uint8_t cancelAllowed = 1;
  float textScale = 1.0f;
};

/// The one dialog.
extern CModalDialog g_modalDialog;

/// Draws a menu tree on the menu plane in front of a camera (feet,
/// radians): the plane point is the camera position plus the unit view
/// direction times the main view's focal length x 0.5357; the depth buffer
/// is cleared first. The dialog and the pause menu draw this way.
void drawMenuTreeOnCameraPlane(CUIContainer* root, const float* cameraPosition, const float* cameraAngles);
