/*
 * Drives a modal dialog without a real window and checks its results, selection notices, anchor
 * layout, scrolling and control registration. Each test passes the same seven-item template and a
 * host to doModal; the dialog binds its controls during initialisation, and the host then supplies
 * the input. One kind of host replays steps queued beforehand, the other calls back into the test
 * while the dialog is still live. Layout and scroll checks need the second kind, because the
 * control bindings are gone once doModal returns.
 */
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

enum : int32_t { kFixed = 10, kCorner = 11, kStretch = 12, kFraction = 13, kList = 14 };

const SDialogItemTemplate kItems[] = {
    {kFixed, eDialogItem_Button, "fixed", 20, 30, 60, 20, 0},
    {kCorner, eDialogItem_Button, "corner", 300, 150, 80, 30, 0},
    {kStretch, eDialogItem_ComboBox, "", 10, 10, 100, 50, 0},
    {kFraction, eDialogItem_Button, "fraction", 40, 90, 10, 10, 0},
    {kList, eDialogItem_ComboBox, "", 10, 120, 100, 20, 0},
    {kDialogIdOk, eDialogItem_Button, "OK", 200, 170, 60, 20, 0},
    {kDialogIdCancel, eDialogItem_Button, "Cancel", 300, 170, 60, 20, 0},
};
// The last value is the number of rows in kItems and is written by hand, so it must change
// whenever a row is added or removed.
const SDialogTemplate kTemplate = {900, "Test", 400, 200, kItems, 7};

// Binds the controls with their anchor rules when the dialog initialises.
class CAnchorDialog : public CDialog {
 public:
  bool onInitDialog() override {
    CDialog::onInitDialog();
    fixed.attach(*this, kFixed);  // the default rule: left only
    corner.attach(*this, kCorner, kAnchorRight | kAnchorBottom);
    stretch.attach(*this, kStretch, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
    fraction.attach(*this, kFraction, kAnchorFractionX | kAnchorFractionY);
    fraction.leftFraction = 0.25f;
    fraction.rightFraction = 0.75f;
    fraction.topFraction = 0.5f;
    fraction.bottomFraction = 0.6f;
    list.attach(*this, kList);
    // A braced list needs one element type, and &list is a CDlgComboBox pointer, hence the casts
    // to the base class. These five registrations take indices 0 to 4, which the growth test
    // relies on.
    for (CDlgControl* control : {static_cast<CDlgControl*>(&fixed), static_cast<CDlgControl*>(&corner),
                                 static_cast<CDlgControl*>(&stretch), static_cast<CDlgControl*>(&fraction),
                                 static_cast<CDlgControl*>(&list)}) {
      addLocalControlItem(control);
    }
    list.addString("alpha");
    list.addString("a rather long entry");
    return true;
  }
  bool onSelChange(int32_t id) override {
    changes.push_back(id);
    return true;
  }
  CDlgControl fixed, corner, stretch, fraction;
  CDlgComboBox list;
  std::vector<int32_t> changes;
};

struct SRect {
  int32_t x, y, width, height;
  bool operator==(const SRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

// Reads the item's current rectangle, which follows resizing and scrolling. The id must belong to
// the template, since the result of getItem is dereferenced unchecked.
SRect rectOf(CDialog& dialog, int32_t id) {
  const SDialogItem* item = dialog.getItem(id);
  return {item->x, item->y, item->width, item->height};
}

// A host that runs a callback inside the modal loop, then ends with OK.
class CProbeHost : public IDialogHost {
 public:
  explicit CProbeHost(std::function<void(CDialog&)> probe) : m_probe(std::move(probe)) {}
  bool run(CDialog& dialog) override {
    m_probe(dialog);
    // Ends the dialog unless the probe already did, so a test that expects 1 from doModal also
    // confirms that the loop finished through OK.
    if (!dialog.hasEnded()) dialog.onCommand(kNotifyClicked, kDialogIdOk);
    return true;
  }

 private:
  std::function<void(CDialog&)> m_probe;
};

}  // namespace

TEST(Dialog, OkCancelCloseAndRefusal) {
  struct Case {
    void (*script)(CScriptedDialogHost&);
    int32_t result;
  };
  const Case cases[] = {
      {[](CScriptedDialogHost& h) { h.click(kDialogIdOk); }, 1},
      {[](CScriptedDialogHost& h) { h.click(kDialogIdCancel); }, 2},
      {[](CScriptedDialogHost& h) { h.close(); }, 2},  // the close box acts as Cancel
      {[](CScriptedDialogHost&) {}, 2},                // a script that runs out cancels
      {[](CScriptedDialogHost& h) { h.refuse = true; }, -1},
  };
  for (const Case& c : cases) {
    // A new dialog and host for each case keep an earlier result or queued step from leaking into
    // the next.
    CAnchorDialog dialog;
    CScriptedDialogHost host;
    c.script(host);
    EXPECT_EQ(dialog.doModal(kTemplate, host), c.result);
  }
}

TEST(Dialog, SelectionChangesReachTheDialog) {
  CAnchorDialog dialog;
  CScriptedDialogHost host;
  host.select(kList, 1);
  host.select(kList, 7);  // no such entry: nothing happens
  host.click(kDialogIdOk);
  ASSERT_EQ(dialog.doModal(kTemplate, host), 1);
  // The braces build a vector with one element, the id, so this also proves that the invalid
  // selection sent no notice.
  EXPECT_EQ(dialog.changes, std::vector<int32_t>{kList});
  EXPECT_EQ(dialog.getItem(kList)->selection, 1);
  EXPECT_FALSE(dialog.list.isBound());  // the window went with the dialog

  CAnchorDialog again;
  CProbeHost probe([&again](CDialog&) {
    char text[8];
    // Eight bytes hold seven characters and the terminating zero, so the entry is cut to "a
    // rathe". The buffer keeps that text, so the empty result for index 5 shows that a missing
    // entry overwrites it.
    again.list.getItemText(1, text, sizeof text);
    EXPECT_STREQ(text, "a rathe");
    again.list.getItemText(5, text, sizeof text);
    EXPECT_STREQ(text, "");
  });
  EXPECT_EQ(again.doModal(kTemplate, probe), 1);
}

// Design 400 x 200, no frame, a 16-pixel scroll bar.
TEST(Dialog, AnchorsMoveAndStretchControls) {
  CAnchorDialog dialog;
  CProbeHost host([](CDialog& d) {
    int32_t w, h;
    d.getMinTrackSize(&w, &h);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 200);
    d.setSize(500, 260);
    EXPECT_EQ(rectOf(d, kFixed), (SRect{20, 30, 60, 20}));
    // The window grew by 100 x 60. Right and bottom anchors move the control by that much, 300 +
    // 100 and 150 + 60, and keep its size.
    EXPECT_EQ(rectOf(d, kCorner), (SRect{400, 210, 80, 30}));
    // Anchored on all four sides, the control keeps its origin and takes the growth as size: 100 +
    // 100 and 50 + 60.
    EXPECT_EQ(rectOf(d, kStretch), (SRect{10, 10, 200, 110}));
    // 0.25 and 0.75 of 500; 0.5 and 0.6 of 260.
    EXPECT_EQ(rectOf(d, kFraction), (SRect{125, 130, 250, 26}));
    EXPECT_FALSE(d.isScrollBarVisible());
    // Smaller than the design: laid out for the design size again.
    d.setSize(350, 200);
    EXPECT_EQ(rectOf(d, kCorner), (SRect{300, 150, 80, 30}));
    EXPECT_EQ(rectOf(d, kStretch), (SRect{10, 10, 100, 50}));
    EXPECT_EQ(rectOf(d, kFixed), (SRect{20, 30, 60, 20}));
  });
  EXPECT_EQ(dialog.doModal(kTemplate, host), 1);
}

TEST(Dialog, ShortDialogScrollsAndClamps) {
  CAnchorDialog dialog;
  CProbeHost host([](CDialog& d) {
    d.setSize(400, 120);
    // A failed ASSERT leaves only this lambda; the host still sends OK afterwards and doModal
    // returns.
    ASSERT_TRUE(d.isScrollBarVisible());
    EXPECT_EQ(d.getPage(), 120);
    // The largest position is 200 - 120 - 1 = 79: one pixel short of the end.
    struct Step {
      int32_t code, position, expected;
    };
    // The steps build on each other, so their order matters: 0 + 10 = 10, then a page of 120 would
    // give 130 and stops at 79, then 79 - 10 = 69. The position counts only for the two thumb
    // codes.
    const Step steps[] = {
        {kScrollLineDown, 0, 10}, {kScrollPageDown, 0, 79}, {kScrollLineUp, 0, 69},
        {kScrollThumbTrack, 500, 79}, {kScrollThumbPosition, 33, 33}, {kScrollTop, 0, 0},
        {kScrollLineUp, 0, 0}, {kScrollBottom, 0, 79},
    };
    for (const Step& s : steps) {
      d.onScroll(s.code, s.position);
      EXPECT_EQ(d.getScrollPosition(), s.expected) << s.code;
    }
    EXPECT_EQ(rectOf(d, kFixed).y, 30 - 79);  // contents moved up with the scroll
    // A shorter window keeps the position inside the new range.
    d.setSize(400, 150);
    // The new limit is 200 - 150 - 1 = 49, so the old position of 79 is pulled back to it.
    EXPECT_EQ(d.getScrollPosition(), 49);
    EXPECT_EQ(rectOf(d, kFixed).y, 30 - 49);
    // Large again: the bar goes and the contents return to the top.
    d.setSize(400, 220);
    EXPECT_FALSE(d.isScrollBarVisible());
    EXPECT_EQ(d.getScrollPosition(), 0);
    EXPECT_EQ(rectOf(d, kFixed).y, 30);
  });
  EXPECT_EQ(dialog.doModal(kTemplate, host), 1);
}

TEST(Dialog, ControlListGrowsPastItsFirstCapacity) {
  CAnchorDialog dialog;
  // Declared outside the probe so that the added controls stay alive until doModal has returned.
  std::vector<std::unique_ptr<CDlgControl>> extra;
  CProbeHost host([&extra](CDialog& d) {
    for (int32_t i = 0; i < 25; ++i) {
      extra.push_back(std::make_unique<CDlgControl>());
      // The return value is the new control's index; with five already registered, the 25
      // additions get 5 to 29.
      EXPECT_EQ(d.addLocalControlItem(extra.back().get()), 5 + i);
    }
  });
  EXPECT_EQ(dialog.doModal(kTemplate, host), 1);
}
