#pragma once

// Dialog boxes: CDialog runs a dialog made from a template through a dialog
// host, routes the user's actions to named operations (OK, Cancel, close,
// selection changes), keeps a minimum size, scrolls vertically when it is
// shorter than its design and moves or stretches its controls by their
// anchor rules when it is resized. CDlgControl objects wrap single controls.
//
// There is no system dialog manager here: the dialog keeps its controls as
// plain items (SDialogItem, the state a control window would hold) and an
// IDialogHost shows them and feeds the user's actions in. A scripted host
// (tests, headless runs) picks entries and ends with OK or Cancel; on a
// display an SDL window draws them (sys/win32/sdl_dialog_host.h).
//
// Units are pixels; item positions are relative to the dialog's client area
// and move with the scroll position, as child windows do. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "base/core/qx_array.h"

class CDialog;
class CDlgControl;

/// Ids of the default buttons and the values a dialog ends with.
constexpr int32_t kDialogIdOk = 1;
constexpr int32_t kDialogIdCancel = 2;

/// Command notifications (onCommand).
constexpr int32_t kNotifyClicked = 0;
constexpr int32_t kNotifySelChange = 1;

/// Scroll codes (onScroll).
enum : int32_t {
  kScrollLineUp = 0,
  kScrollLineDown = 1,
  kScrollPageUp = 2,
  kScrollPageDown = 3,
  kScrollThumbPosition = 4,
  kScrollThumbTrack = 5,
  kScrollTop = 6,
  kScrollBottom = 7,
};

/// Anchor flags of a control (CDlgControl::attach).
enum : uint32_t {
  kAnchorLeft = 1,
  kAnchorRight = 2,
  kAnchorTop = 4,
  kAnchorBottom = 8,
  kAnchorFractionX = 16,  ///< left and right edges at fractions of the width
  kAnchorFractionY = 32,  ///< top and bottom edges at fractions of the height
};

enum EDialogItemKind : int32_t {
  eDialogItem_Label,
  eDialogItem_GroupBox,
  eDialogItem_Button,
  eDialogItem_CheckBox,
  eDialogItem_Radio,
  eDialogItem_ComboBox,
};

/// One control of a dialog template.
struct SDialogItemTemplate {
  int32_t id;  ///< -1 for static text and group boxes
  EDialogItemKind kind;
  const char* text;
  int32_t x, y, width, height;  ///< pixels in the client area
  int32_t group;                ///< radio buttons of one group share it
};

/// A dialog resource: title, client size and controls.
struct SDialogTemplate {
  int32_t resourceId;
  const char* title;
  int32_t width, height;  ///< client size in pixels
  const SDialogItemTemplate* items;
  int32_t itemCount;
};

/// The state of one control as the dialog manager would keep it.
struct SDialogItem {
  int32_t id;
  EDialogItemKind kind;
  std::string text;
  int32_t x, y, width, height;
  int32_t group;
  bool enabled = true;
  bool visible = true;
  bool checked = false;
  std::vector<std::string> entries;  ///< drop-down list entries
  int32_t selection = -1;            ///< drop-down list selection, -1 none
  std::string toolTip;
  CDlgControl* object = nullptr;     ///< the wrapper bound to it, if any
};

/// Shows a dialog and feeds the user's actions into it until it has ended.
class IDialogHost {
 public:
  virtual ~IDialogHost() = default;
  /// Called by CDialog::doModal after the items exist and onInitDialog ran.
  /// Returns when dialog.hasEnded(); false when the dialog cannot be shown.
  virtual bool run(CDialog& dialog) = 0;
};

/// Wraps one control of a dialog.
class CDlgControl {
 public:
  virtual ~CDlgControl() = default;
  /// Binds the control with that id; anchor flags as kAnchor*. False when
  /// the dialog has no such control.
  virtual bool attach(CDialog& dialog, int32_t id, uint32_t anchorFlags = kAnchorLeft);
  /// The control's window is gone.
  virtual void onDestroy() { m_item = nullptr; }

  /// Once per control; false when the control is not bound.
  bool setToolTip(const char* text);
  void enable(bool enabled);
  void show(bool visible);
  bool isBound() const { return m_item != nullptr; }
  int32_t getId() const { return m_id; }

  uint32_t anchorFlags = kAnchorLeft;
  float leftFraction = 0.0f, rightFraction = 0.0f, topFraction = 0.0f, bottomFraction = 0.0f;

 protected:
  SDialogItem* item() const { return m_item; }

 private:
  friend class CDialog;
  SDialogItem* m_item = nullptr;
  CDialog* m_dialog = nullptr;
  int32_t m_id = -1;
};

/// A drop-down list.
class CDlgComboBox : public CDlgControl {
 public:
  void clear();
  int32_t addString(const char* text);
  int32_t getCount() const;
  int32_t getCurSel() const;
  void setCurSel(int32_t index);
  /// The entry's text cut to capacity - 1 characters; "" when there is none.
  void getItemText(int32_t index, char* buffer, int32_t capacity) const;
};

/// A push button, check box or radio button.
class CDlgButton : public CDlgControl {
 public:
  bool isChecked() const;
};

class CDialog {
 public:
  CDialog();
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  /// Makes the items of the resource, runs onInitDialog and hands the dialog
  /// to the host; answers the end value (1 OK, 2 Cancel), -1 when the host
  /// cannot show it. Controls are unbound when it returns; the items stay
  /// readable until the next doModal.
  int32_t doModal(const SDialogTemplate& resource, IDialogHost& host);
  void endDialog(int32_t value);
  bool hasEnded() const { return m_ended; }
  int32_t getEndValue() const { return m_endValue; }

  // ------------------------------------------------ what the host calls
  /// A control's notification: OK and Cancel clicks, selection changes.
  virtual bool onCommand(int32_t notification, int32_t id);
  virtual bool onSelChange(int32_t id) { return false; }
  /// The close box: ends the dialog like Cancel.
  virtual bool onClose();
  /// The dialog's own vertical scroll bar.
  void onScroll(int32_t code, int32_t position);
  /// The outer size changed (the user resized the window).
  void setSize(int32_t width, int32_t height);
  /// The host's frame: outer size minus client size without a scroll bar.
  void setFrameSize(int32_t width, int32_t height);
  /// Width the vertical scroll bar takes from the client area when shown.
  void setScrollBarWidth(int32_t width) { m_scrollBarWidth = width; }

  // ------------------------------------------------ operations the dialog offers
  virtual bool onInitDialog();
  virtual bool onOK();
  virtual bool onCancel();
  /// Scroll bar and control anchoring for the current size.
  virtual void layout();
  int32_t addLocalControlItem(CDlgControl* control);
  SDialogItem* getItem(int32_t id);
  /// Radio buttons and check boxes; checking a radio button clears the
  /// others of its group.
  void checkDlgButton(int32_t id, bool checked);
  bool isDlgButtonChecked(int32_t id);

  // ------------------------------------------------ state, read-only
  const char* getTitle() const { return m_title.c_str(); }
  std::vector<SDialogItem>& items() { return m_items; }
  void getSize(int32_t* width, int32_t* height) const;
  void getClientSize(int32_t* width, int32_t* height) const;
  int32_t getScrollPosition() const { return m_scrollPosition; }
  int32_t getPage() const { return m_page; }
  bool isScrollBarVisible() const { return m_scrollBarVisible; }
  void getMinTrackSize(int32_t* width, int32_t* height) const;

 private:
  void scrollContents(int32_t delta);
  int32_t scrollLimit() const;

  std::string m_title;
  std::vector<SDialogItem> m_items;
  QXArray<CDlgControl*> m_controls;
  int32_t m_width = 0, m_height = 0;            ///< outer size
  int32_t m_frameWidth = 0, m_frameHeight = 0;
  int32_t m_scrollBarWidth = 16;
  int32_t m_scrollPosition = 0;
  int32_t m_page = 0;
  int32_t m_lastWidth = 0, m_lastHeight = 0;
  int32_t m_minWidth = 0, m_minHeight = 0;
  bool m_scrollBarVisible = false;
  bool m_inScrollAdjust = false;
  bool m_ended = false;
  int32_t m_endValue = 0;
};

/// A host that plays a script of user actions, for tests and headless runs.
/// When the script runs out before the dialog has ended it presses Cancel.
class CScriptedDialogHost : public IDialogHost {
 public:
  struct SAction {
    enum EKind { kSelect, kClick, kResize, kScroll, kClose } kind;
    int32_t id;     ///< control id (select, click); scroll code
    int32_t value;  ///< entry index (select), width (resize), position (scroll)
    int32_t extra;  ///< height (resize)
  };
  void select(int32_t id, int32_t index) { actions.push_back({SAction::kSelect, id, index, 0}); }
  void click(int32_t id) { actions.push_back({SAction::kClick, id, 0, 0}); }
  void resize(int32_t width, int32_t height) { actions.push_back({SAction::kResize, 0, width, height}); }
  void scroll(int32_t code, int32_t position) { actions.push_back({SAction::kScroll, code, position, 0}); }
  void close() { actions.push_back({SAction::kClose, 0, 0, 0}); }
  bool run(CDialog& dialog) override;

  std::vector<SAction> actions;
  bool refuse = false;  ///< answer that no dialog can be shown
};
