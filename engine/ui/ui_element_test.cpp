// The element tree: links through append and delete sequences, subtree
// deletion order, focus, input bubbling, event handlers and the draw cut-off.

#include "ui/ui_element.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by all tests in this file, because probes must still be able to write to it while they
// are being destroyed.
std::vector<std::string> g_log;

// An element that records its draw, input and destruction in g_log.
class CProbe : public CUIElement {
 public:
  CProbe(CUIElement* parent, std::string probeName) : CUIElement(parent), name(std::move(probeName)) {}
  ~CProbe() override {
    // This body runs before the base destructor, so parent still has its value here. Only a probe
    // built without a parent logs "unlinked".
    g_log.push_back("delete " + name + (parent != nullptr ? " linked" : " unlinked"));
  }
  void draw(float x, float y, float z, float s) override {
    // Logged before the children draw, so the log lists a parent ahead of its subtree.
    g_log.push_back("draw " + name);
    drawChildren(x, y, z, s);
  }
  void processInput() override {
    // The dispatcher resets controlMap after the call, so the value is kept here for the test to
    // compare later.
    seenMap = controlMap;
    g_log.push_back("input " + name);
  }
  void select() override {
    CUIElement::select();
    g_log.push_back("select " + name);
  }
  void deselect() override {
    CUIElement::deselect();
    g_log.push_back("deselect " + name);
  }
  void update(float dt) override {
    g_log.push_back("update " + name);
    CUIElement::update(dt);
    // Has to stay the last statement, since no member may be touched afterwards. It also requires
    // a probe made with new.
    if (deleteSelfOnUpdate) delete this;
  }
  std::string name;
  SControlMap* seenMap = nullptr;
  bool deleteSelfOnUpdate = false;
};

class UiElementTest : public ::testing::Test {
 protected:
  // Probes left in a tree are deleted with their root at the end of a test and log that too, so
  // each test starts by emptying the log.
  void SetUp() override { g_log.clear(); }
};

// Checks every link of parent's child list against the expected order.
void expectChildren(const CUIElement* parent, const std::vector<const CUIElement*>& expected) {
  // A failed ASSERT leaves only this helper, and the calling test goes on. An empty expected list
  // requires both ends to be null.
  ASSERT_EQ(parent->firstChild, expected.empty() ? nullptr : expected.front());
  ASSERT_EQ(parent->lastChild, expected.empty() ? nullptr : expected.back());
  for (size_t i = 0; i < expected.size(); ++i) {
    const CUIElement* e = expected[i];
    EXPECT_EQ(e->parent, parent) << i;
    // Together with the two ends checked above, the prev and next links fix the list in both
    // directions: the first has no predecessor and the last no successor.
    EXPECT_EQ(e->prevSibling, i == 0 ? nullptr : expected[i - 1]) << i;
    EXPECT_EQ(e->nextSibling, i + 1 == expected.size() ? nullptr : expected[i + 1]) << i;
  }
}

TEST_F(UiElementTest, AppendAndDeleteKeepEveryLink) {
  int ownerTag = 0;
  CUIContainer root(&ownerTag);
  EXPECT_EQ(root.root, &root);
  EXPECT_EQ(root.parent, nullptr);
  auto* first = new CProbe(&root, "first");
  auto* second = new CProbe(&root, "second");
  auto* third = new CProbe(&root, "third");
  expectChildren(&root, {first, second, third});
  EXPECT_EQ(second->root, &root);
  EXPECT_EQ(second->owner, &ownerTag);
  EXPECT_EQ(second->scale, 1.0f);
  EXPECT_EQ(second->highlight, 0.0f);
  EXPECT_EQ(second->enabled, 1);
  EXPECT_EQ(second->selected, 0);

  // The deletions cover each position in turn: the middle child, the head, the tail after a new
  // append, and finally the only child.
  delete second;
  expectChildren(&root, {first, third});
  delete first;
  expectChildren(&root, {third});
  auto* fourth = new CProbe(&root, "fourth");
  expectChildren(&root, {third, fourth});
  delete fourth;
  expectChildren(&root, {third});
  delete third;
  expectChildren(&root, {});

  // An element without a parent has no root and no owner.
  CProbe loose(nullptr, "loose");
  EXPECT_EQ(loose.root, nullptr);
  EXPECT_EQ(loose.owner, nullptr);
}

// A probe logs in its own destructor body, and the base destructor deletes the children after
// that. The log therefore reads parent first, a, a1, a2, a2x, although each child's memory is
// released before its parent's.
TEST_F(UiElementTest, DeletingAParentDeletesChildrenBeforeItIsUnlinked) {
  CUIContainer root(nullptr);
  auto* a = new CProbe(&root, "a");
  new CProbe(a, "a1");
  auto* a2 = new CProbe(a, "a2");
  new CProbe(a2, "a2x");
  auto* b = new CProbe(&root, "b");
  g_log.clear();
  delete a;
  // The probe's destructor body runs before the base unlinks: "linked"
  // means the children were gone while the parent was still in its list.
  EXPECT_EQ(g_log, (std::vector<std::string>{"delete a linked", "delete a1 linked",
                                             "delete a2 linked", "delete a2x linked"}));
  expectChildren(&root, {b});
}

TEST_F(UiElementTest, ChildMayDeleteItselfDuringUpdate) {
  CUIContainer root(nullptr);
  new CProbe(&root, "a");
  auto* b = new CProbe(&root, "b");
  auto* c = new CProbe(&root, "c");
  // Update has to fetch c before it calls b, because b's links are gone when that call returns.
  b->deleteSelfOnUpdate = true;
  g_log.clear();
  root.update(0.1f);
  EXPECT_EQ(g_log, (std::vector<std::string>{"update a", "update b", "delete b linked", "update c"}));
  // The first probe was not kept in a variable, so root.firstChild stands in for it. What matters
  // is that it and c now point at each other.
  expectChildren(&root, {root.firstChild, c});
}

TEST_F(UiElementTest, SetFocusSelectsOnceAndNullClears) {
  CUIContainer root(nullptr);
  auto* a = new CProbe(&root, "a");
  auto* b = new CProbe(&root, "b");
  root.setFocus(a);
  root.setFocus(a);  // the same element: no deselect and reselect
  EXPECT_EQ(g_log, (std::vector<std::string>{"select a"}));
  root.setFocus(b);
  EXPECT_EQ(root.focused, b);
  EXPECT_FALSE(a->isSelected());
  EXPECT_TRUE(b->isSelected());
  EXPECT_TRUE(b->isFocused());
  // Null deselects b and selects nothing, so the log gains a single line.
  root.setFocus(nullptr);
  EXPECT_EQ(root.focused, nullptr);
  EXPECT_FALSE(b->isSelected());
  EXPECT_EQ(g_log, (std::vector<std::string>{"select a", "deselect a", "select b", "deselect b"}));
}

TEST_F(UiElementTest, DeletingTheFocusOrAnAncestorClearsTheFocus) {
  CUIContainer root(nullptr);
  auto* window = new CProbe(&root, "window");
  auto* item = new CProbe(window, "item");
  auto* other = new CProbe(&root, "other");
  root.setFocus(item);
  // The window is not the focus itself. Its base destructor deletes item, and item's destructor
  // finds itself in root.focused and clears it.
  delete window;
  EXPECT_EQ(root.focused, nullptr);
  // Works only because the focus was cleared: otherwise setFocus would call deselect on the
  // deleted item.
  root.setFocus(other);
  delete other;
  EXPECT_EQ(root.focused, nullptr);
  uiDispatchInput(&root, nullptr);  // nothing left to reach
}

TEST_F(UiElementTest, InputBubblesFromTheFocusToTheRootWithOneMap) {
  CUIContainer root(nullptr);
  auto* window = new CProbe(&root, "window");
  auto* panel = new CProbe(window, "panel");
  auto* item = new CProbe(panel, "item");
  new CProbe(panel, "sibling");
  // Any non-null address will do, since the test only compares the pointer.
  SControlMap* map = reinterpret_cast<SControlMap*>(&g_log);  // never read here

  uiDispatchInput(&root, map);
  EXPECT_TRUE(g_log.empty()) << "no focus: no element hears the input";

  root.setFocus(item);
  g_log.clear();
  uiDispatchInput(&root, map);
  // The sibling is not on the parent chain and hears nothing. The root is reached as well, but its
  // processInput is empty and logs nothing.
  EXPECT_EQ(g_log, (std::vector<std::string>{"input item", "input panel", "input window"}));
  for (CProbe* p : {window, panel, item}) {
    // seenMap shows the map was set during the call, and controlMap shows it was removed
    // afterwards.
    EXPECT_EQ(p->seenMap, map) << p->name;
    EXPECT_EQ(p->controlMap, nullptr) << p->name;
  }
  EXPECT_EQ(root.controlMap, nullptr);
}

TEST_F(UiElementTest, DispatchStopsWhenTheOwnerCloses) {
  CUIContainer root(nullptr);
  auto* window = new CProbe(&root, "window");
  auto* item = new CProbe(window, "item");
  root.setFocus(item);
  g_log.clear();
  // The callback is asked after item has handled its input, so item is logged once and window is
  // never reached.
  uiDispatchInput(&root, nullptr, [](void*) { return false; }, nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"input item"}));
}

uint32_t addHandler(CUIElement* element, uint32_t a, uint32_t b) {
  // The extra 1000 shows that the element was passed along: 4 + 5 + 1000 gives the 1009 expected
  // below.
  return a + b + (element != nullptr ? 1000u : 0u);
}

TEST_F(UiElementTest, EventTableRefusesIdsOfNineOrMore) {
  CProbe e(nullptr, "e");
  // Entries start out with null handlers, so a valid id without a handler gives 0.
  EXPECT_EQ(e.fireEvent(3, 1, 2), 0u);
  // Nine entries make 8 the last valid id and 9 the first one refused.
  EXPECT_FALSE(e.setEventHandler(9, addHandler));
  EXPECT_FALSE(e.setEventHandler(3, nullptr));
  EXPECT_EQ(e.fireEvent(9, 1, 2), 0u);
  // The largest 32-bit value would pass a signed comparison as -1, so this pins the check as
  // unsigned.
  EXPECT_EQ(e.fireEvent(0xFFFFFFFFu, 1, 2), 0u);
  EXPECT_TRUE(e.setEventHandler(8, addHandler));
  EXPECT_EQ(e.fireEvent(8, 4, 5), 1009u);
  EXPECT_EQ(e.handlers[8].id, 8u);
}

TEST_F(UiElementTest, ContainerDrawsFromScaleOneThousandth) {
  CUIContainer root(nullptr);
  auto* a = new CProbe(&root, "a");
  new CProbe(a, "a1");
  // The probes have no cut-off of their own, so an empty log means the container stopped the
  // drawing.
  root.draw(0, 0, 0, 0.0005f);
  EXPECT_TRUE(g_log.empty());
  // Exactly the limit still draws, because the container's test is a strict less-than against the
  // same float value.
  root.draw(0, 0, 0, 0.001f);
  EXPECT_EQ(g_log, (std::vector<std::string>{"draw a", "draw a1"}));
}

}  // namespace
