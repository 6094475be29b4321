/*
 * Puts one modal dialog at a time over the game, as a question, a text or a message, and reports
 * the answer to a callback. setup() builds four windows under one root, show() fills and opens the
 * one its kind asks for, and update(), processInput() and draw() pass through to that root.
 * Buttons and cancel handlers end in close() with 1 for yes, 0 for no or -1 for dismissed; it
 * stores the result, resumes the game, runs the callback and hands back the focus. Windows and
 * buttons reach the dialog through g_modalDialog, so the state they share is that object's. Before
 * setup() and after release() there is no root, and show() does nothing.
 */
#include "ui/modal_dialog.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/math/angles.h"
#include "render/mini3d.h"
#include "render/text_probe.h"
#include "ui/in_game_menu.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/ui_element.h"

CModalDialog g_modalDialog;

namespace {

// Kit grid: x 102, first row y -22, row step 60 (1/64 menu units).
constexpr float kGridX = 102.0f;
// Row 0 is at -22, row 1 at 38, and rows 5 and 6, used by the message question, at 278 and 338.
constexpr float gridRow(int32_t row) { return -22.0f + 60.0f * static_cast<float>(row); }

constexpr uint32_t kMessageColour = 0xFFFFFAC8u;
// Compared with scale * fade, so a window faded out to 0 skips its drawing entirely.
constexpr float kMinDialogScale = 0.0001f;
// The menu plane's distance in focal lengths of the main view.
constexpr float kPlaneDistance = 0.5357f;

// Cuts the text to size - 1 bytes and terminates it: with size 4, "abcdef" becomes "abc". A null
// text empties the field. size must be at least 1, because size - 1 is unsigned and would wrap.
void copyBounded(char* field, size_t size, const char* text) {
  if (text == nullptr) {
    field[0] = '\0';
    return;
  }
  const size_t n = strnlen(text, size - 1);
  std::memcpy(field, text, n);
  field[n] = '\0';
}

// Puts back the default labels and scale, since setButtonLabel() may have changed the same buttons
// for an earlier question.
void labelYesNo(GenericTexturedUI::Button* yes, GenericTexturedUI::Button* no) {
  yes->labelScale = 1.0f;
  yes->setLabel("Yes", false);
  no->labelScale = 1.0f;
  no->setLabel("No", false);
}

// The Yes/No windows' cancel rule: only fully open, only when allowed.
bool yesNoCancelled(CUIWindow& window) {
  return window.fade >= 1.0f && g_modalDialog.cancelAllowed != 0 &&
         isMenuCancelPressed(window.controlMap);
}

// Closes with -1 and shows the owner window again (the message had hidden
// it). The owner is read first: the callback may show another dialog.
void dismissMessage() {
  CUIWindow* owner = g_modalDialog.messageDialog != nullptr ? g_modalDialog.messageDialog->ownerWindow
                                                            : nullptr;
  // close() does nothing when no dialog is open, so the owner is reopened only if this call really
  // closed one.
  const bool wasOpen = g_modalDialog.open != 0;
  g_modalDialog.close(-1);
  if (wasOpen && owner != nullptr) owner->open = 1;
}

// A question's key hints: Enter answers; Esc only where it may dismiss.
void showQuestionHints(uint8_t cancelAllowed) {
  menuGameHooks().setMenuButtonHint(0, 1, cancelAllowed != 0 ? kHintsBoth : kHintsSelectOnly, 0, nullptr);
}

}  // namespace

namespace DialogUI {

YesButton::YesButton(CUIElement* parent, float x, float y)
    : GenericTexturedUI::Button(parent, x, y, "Yes") {}

void YesButton::onPress() { g_modalDialog.close(1); }

NoButton::NoButton(CUIElement* parent, float x, float y)
    : GenericTexturedUI::Button(parent, x, y, "No") {}

void NoButton::onPress() { g_modalDialog.close(0); }

// The buttons are children of this window; the pointers kept in g_modalDialog let show() label and
// focus them.
YesNoWindow::YesNoWindow(CUIElement* parent) : GenericTexturedUI::Window(parent) {
  g_modalDialog.yesNoYesButton = new YesButton(this, kGridX, gridRow(0));
  g_modalDialog.yesNoNoButton = new NoButton(this, kGridX, gridRow(1));
}

void YesNoWindow::processInput() {
  if (yesNoCancelled(*this)) onCancel();
}

void YesNoWindow::onCancel() { g_modalDialog.close(-1); }

TextDialog::TextDialog(CUIElement* parent) : GenericTexturedUI::TextWindow(parent, 0) {}

void TextDialog::onCancel() { g_modalDialog.close(-1); }

MessageDialog::MessageDialog(CUIElement* parent) : GenericTexturedUI::BlankWindow(parent) {}

void MessageDialog::draw(float x, float y, float z, float scale) {
  const float a = scale * fade;
  if (a < kMinDialogScale) return;
  GenericTexturedUI::BlankWindow::draw(x, y, z, scale * 0.8f);
  // Text waits for the full fade. The wrap width below is fixed while the text scale follows the
  // fade, so a text drawn earlier would change its line breaks as the window grows.
  if (fade != 1.0f) return;
  const float s = g_modalDialog.textScale * 0.8f;
  const float panel = 0.8f * a;
  // The box matches the panel drawn at 0.8 scale and centred on (x, y): a width of 10 at a = 1
  // gives 8 units, from x - 4 to x + 4. As a named local it lives until draw() returns, through
  // both ways of drawing the text.
  CTextProbeBox probe("message panel", x - 0.5f * width * panel, y - 0.5f * height * panel, z, width * panel,
                      height * panel);
  // A text in tab-separated cells (the standings) is a table, not wrapped.
  if (std::strchr(text, '\t') != nullptr) {
    drawCentredTable(x + 0.1f * width * s * a, y - 0.04f * height * s * a, z, s * a, text, kMessageColour, 0, 0);
    return;
  }
  char wrapped[kTextSize];
  // Lines break at 8 menu units whatever the text scale. Widths are measured in font 1, by which
  // drawCentredText also centres, while the glyphs drawn come from font 0.
  wrapText(text, wrapped, kTextSize, 8.0f, s * a, 1, 0);
  drawCentredText(x + 0.1f * width * s * a, y - 0.04f * height * s * a, z, s * a, wrapped,
                  kMessageColour, 0, 0);
}

void MessageDialog::processInput() {
  if (isMenuOkPressed(controlMap)) dismissMessage();
  CUIWindow::processInput();
}

// A message has a single outcome: OK and cancel both go through dismissMessage() and answer -1.
void MessageDialog::onCancel() { dismissMessage(); }

void MessageDialog::setText(const char* newText) { copyBounded(text, kTextSize, newText); }

MessageYesNoDialog::MessageYesNoDialog(CUIElement* parent) : GenericTexturedUI::Window(parent) {
  g_modalDialog.messageYesButton = new YesButton(this, kGridX, gridRow(5));
  g_modalDialog.messageNoButton = new NoButton(this, kGridX, gridRow(6));
}

void MessageYesNoDialog::draw(float x, float y, float z, float scale) {
  const float a = scale * fade;
  if (a < kMinDialogScale) return;
  GenericTexturedUI::Window::draw(x, y, z, scale);
  STextureRef& background = GenericTexturedUI::kitTemplates().dialogBackground;
  CMini3D::selectTexture(&background, 0);
  // The strip is centred on x and rises from y: a width of 4 and height of 2 at x = 0 cover -3 to
  // 3 across and one unit up. drawQuad uses the texture selected just before.
  drawQuad(x - 0.75f * width, y, z, 1.5f * width, 0.5f * height, 0xAAFFFFFFu, true);
  if (fade != 1.0f) return;
  const float s = g_modalDialog.textScale * 0.9f;
  CTextProbeBox probe("question panel", x - 0.75f * width, y, z, 1.5f * width, 0.5f * height);
  char wrapped[kTextSize];
  wrapText(text, wrapped, kTextSize, 10.0f, s * a, 1, 0);
  drawCentredText(x, y + 0.2f * height * s * a, z, s * a, wrapped, kMessageColour, 0, 0);
}

void MessageYesNoDialog::processInput() {
  if (yesNoCancelled(*this)) onCancel();
}

void MessageYesNoDialog::onCancel() { g_modalDialog.close(-1); }

void MessageYesNoDialog::setText(const char* newText) { copyBounded(text, kTextSize, newText); }

}  // namespace DialogUI

// Can be called again, as it releases the old tree first. When the kit resources fail to load, the
// dialog stays released and show() is ignored.
bool CModalDialog::setup(String& errorText, CStrList& warnings) {
  release();
  if (!GenericTexturedUI::cacheKitResources(&errorText)) return false;
  root = new CUIContainer(this);
  yesNoWindow = new DialogUI::YesNoWindow(root);
  textDialog = new DialogUI::TextDialog(root);
  messageDialog = new DialogUI::MessageDialog(root);
  messageYesNoDialog = new DialogUI::MessageYesNoDialog(root);
  root->setFocus(yesNoWindow);
  open = 0;
  return true;
}

// Drops an open dialog without running its callback. The pointers are cleared because close(),
// forgetTree() and the text setters test them for null.
void CModalDialog::release() {
  open = 0;
  // The scroll sound is cached again by the next level's set-up; holding it
  // across the level change would keep its samples past the sound flush.
  menuScrollSound().reset();
  delete root;
  root = nullptr;
  yesNoWindow = nullptr;
  yesNoYesButton = nullptr;
  yesNoNoButton = nullptr;
  textDialog = nullptr;
  messageDialog = nullptr;
  messageYesNoDialog = nullptr;
  messageYesButton = nullptr;
  messageNoButton = nullptr;
}

// A dialog replaced by this call gets no answer: its callback is overwritten without being run.
// Labels and text scale go back to their defaults here, so setButtonLabel() or a change of
// textScale must follow show(), not precede it.
void CModalDialog::show(int32_t newKind, Callback newCallback, const char* title, const char* text,
                        CUIWindow* ownerWindow, CUIElement* returnFocus, uint8_t pauseGame,
                        uint8_t focusNo, uint8_t allowCancel) {
  // Without windows there is nothing to answer: an open dialog would hold
  // the menu input for good.
  if (root == nullptr) return;
  // One dialog at a time: a new one replaces whatever the last one showed,
  // which would otherwise stand over it and keep its keys.
  yesNoWindow->open = 0;
  textDialog->open = 0;
  messageDialog->open = 0;
  messageYesNoDialog->open = 0;
  open = 1;
  g_inGameMenu.close();
  callback = newCallback;
  kind = newKind;
  switch (newKind) {
    case eYesNo:
      cancelAllowed = allowCancel;
      labelYesNo(yesNoYesButton, yesNoNoButton);
      yesNoWindow->setTitle(title);
      // messageDialog holds the owner and return focus for every kind, not just messages; close()
      // and forgetTree() look for them only there.
      messageDialog->ownerWindow = ownerWindow;
      messageDialog->returnFocus = returnFocus;
      yesNoWindow->open = 1;
      // focusNo makes No the preselected button. The cast gives both branches a common pointer
      // type.
      root->setFocus(focusNo != 0 ? static_cast<CUIElement*>(yesNoNoButton) : yesNoYesButton);
      showQuestionHints(allowCancel);
      break;
    case eText:
      textDialog->setTitle(title);
      textDialog->setText(text != nullptr ? text : "");
      messageDialog->ownerWindow = ownerWindow;
      messageDialog->returnFocus = returnFocus;
      textDialog->open = 1;
      root->setFocus(textDialog);
      break;
    case eMessage:
      textScale = 1.0f;
      messageDialog->setTitle(title);
      messageDialog->setText(text);
      messageDialog->ownerWindow = ownerWindow;
      messageDialog->returnFocus = returnFocus;
      // Only a message hides its owner; dismissMessage() opens it again.
      if (ownerWindow != nullptr) ownerWindow->open = 0;
      messageDialog->open = 1;
      root->setFocus(messageDialog);
      menuGameHooks().setMenuButtonHint(0, 1, 2, 0, nullptr);
      break;
    case eMessageYesNo:
      textScale = 1.0f;
      cancelAllowed = allowCancel;
      labelYesNo(messageYesButton, messageNoButton);
      messageYesNoDialog->setTitle(title);
      messageYesNoDialog->setText(text);
      messageDialog->ownerWindow = ownerWindow;
      messageDialog->returnFocus = returnFocus;
      messageYesNoDialog->open = 1;
      root->setFocus(focusNo != 0 ? static_cast<CUIElement*>(messageNoButton) : messageYesButton);
      showQuestionHints(allowCancel);
      break;
    default:
      break;
  }
  IMenuGameHooks& game = menuGameHooks();
  if (pauseGame != 0) {
    game.pauseGame();
    // The last dialog may have paused the game and been replaced by one that does not want a
    // pause. Only a pause flagged as the menu's own is lifted here.
    game.setPausedByMenu(true);
  } else if (game.pausedByMenu()) {
    game.setPausedByMenu(false);
    game.resumeGame();
  }
}

// Answers once: a second call finds open at 0 and returns. open is cleared, the result stored and
// the game resumed before the callback runs, so the callback can read the result and may show
// another dialog without this call closing it.
void CModalDialog::close(int32_t answer) {
  if (open == 0) return;
  open = 0;
  if (yesNoWindow != nullptr) yesNoWindow->open = 0;
  if (textDialog != nullptr) textDialog->open = 0;
  if (messageDialog != nullptr) messageDialog->open = 0;
  if (messageYesNoDialog != nullptr) messageYesNoDialog->open = 0;
  result = answer;
  IMenuGameHooks& game = menuGameHooks();
  game.setMenuButtonHint(0, 0, 0, 0, nullptr);
  game.setPausedByMenu(false);
  game.resumeGame();
  if (callback != nullptr) callback();
  // After the callback, so a question's asker gets the focus back even when
  // the callback reopened its menu. The callback may have released the
  // dialog: the windows are read again.
  if (messageDialog == nullptr) return;
  CUIWindow* owner = messageDialog->ownerWindow;
  CUIElement* focus = messageDialog->returnFocus;
  // Focus goes back only if the owner still belongs to a tree and a focus was given; forgetTree()
  // clears these pointers to prevent it.
  if (owner != nullptr && owner->root != nullptr && focus != nullptr) {
    focus->select();
    owner->root->setFocus(focus);
  }
}

// Runs with no dialog open too, unlike input and drawing.
void CModalDialog::update(float dt) {
  if (root != nullptr) root->update(dt);
}

void CModalDialog::processInput(SControlMap* controlMap) {
  if (open == 0 || root == nullptr) return;
  // The predicate reads the flag afresh at each call, since a press or cancel can close the dialog
  // during the dispatch.
  uiDispatchInput(root, controlMap, [](void*) { return g_modalDialog.open != 0; }, nullptr);
}

void CModalDialog::draw(const float* cameraPosition, const float* cameraAngles) {
  if (open == 0 || root == nullptr) return;
  drawMenuTreeOnCameraPlane(root, cameraPosition, cameraAngles);
}

// Both arrays hold three floats. The tree is placed along the view direction at 0.5357 focal
// lengths, so a focal length of 100 puts it 53.57 units before the camera. pushAngles and
// popMatrix must stay paired around the drawing.
void drawMenuTreeOnCameraPlane(CUIContainer* root, const float* cameraPosition, const float* cameraAngles) {
  CVector direction;
  orientToDelta(direction, CEulerAngles(cameraAngles[0], cameraAngles[1], cameraAngles[2]));
  const float distance = menuGameHooks().mainViewFocalLength() * kPlaneDistance;
  const float point[3] = {cameraPosition[0] + direction.x * distance,
                          cameraPosition[1] + direction.y * distance,
                          cameraPosition[2] + direction.z * distance};
  CMini3D::pushAngles(cameraAngles, point);
  CMini3D::clear(2);
  // The pointer finds the buttons where this plane shows them.
  setMenuHoverByProjection(true);
  root->draw(0.0f, 0.0f, 0.0f, 1.0f);
  setMenuHoverByProjection(false);
  CMini3D::popMatrix();
}

// which 1 means Yes, any other value No. The kind of the latest show() picks the window; text and
// message dialogs have no such buttons, so the call is ignored.
void CModalDialog::setButtonLabel(int32_t which, const char* label, float labelScale) {
  if (label == nullptr || root == nullptr) return;
  GenericTexturedUI::Button* button = nullptr;
  if (kind == eYesNo) button = which == 1 ? static_cast<GenericTexturedUI::Button*>(yesNoYesButton) : yesNoNoButton;
  if (kind == eMessageYesNo) {
    button = which == 1 ? static_cast<GenericTexturedUI::Button*>(messageYesButton) : messageNoButton;
  }
  if (button == nullptr) return;
  button->labelScale = labelScale;
  button->setLabel(label, false);
}

// Replaces the text without touching textScale. A tab in the new text switches the drawing from
// wrapped lines to a table.
void CModalDialog::setMessageText(const char* text) {
  if (messageDialog != nullptr) messageDialog->setText(text);
}

void CModalDialog::setMessageYesNoText(const char* text) {
  if (messageYesNoDialog != nullptr) messageYesNoDialog->setText(text);
}

// Call this before a menu tree is deleted: it reads the root of the stored elements, and close()
// would otherwise follow pointers into freed memory. Owner and focus are checked separately, as
// they may belong to different trees. The callback still runs on closing.
void CModalDialog::forgetTree(const CUIContainer* treeRoot) {
  if (messageDialog == nullptr || treeRoot == nullptr) return;
  if (messageDialog->ownerWindow != nullptr && messageDialog->ownerWindow->root == treeRoot) {
    messageDialog->ownerWindow = nullptr;
  }
  if (messageDialog->returnFocus != nullptr && messageDialog->returnFocus->root == treeRoot) {
    messageDialog->returnFocus = nullptr;
  }
}
