#pragma once

// The menu element tree. Every menu (front-end stations, store and tackle-box
// carousels, the pause menu, the modal dialog) is a tree of CUIElement nodes
// under one CUIContainer root, which holds the keyboard focus.
//
// Coordinates are menu units with y growing upward. An element is drawn at a
// point (x, y, z) with a scale; every element draws nothing when the scale it
// would use is below 0.001.
//
// Ownership: a parent owns its children. Deleting an element deletes its
// children first (through their virtual destructors), then unlinks it from
// its parent. The owner of a tree deletes the root; nothing else deletes
// elements that are in a tree. Deleting the root's focused element, or one
// of its ancestors, clears the root's focus so it never names freed memory.
//
// Input dispatch (uiDispatchInput): the root's focused element gets the
// control map for the length of its processInput call, then its parent, and
// so on up to the root. Elements read keys and controls only through the
// menu input helpers (ui/menu_input.h), passing their controlMap.
//
// Threads: main thread only.

#include <cstdint>

class CUIContainer;
class CUIElement;
struct SControlMap;

/// An event handler of the element's table: (element, a, b) -> result.
using UIEventHandler = uint32_t (*)(CUIElement* element, uint32_t a, uint32_t b);

class CUIElement {
 public:
  static constexpr uint32_t kEventHandlerCount = 9;
  static constexpr float kMinDrawScale = 0.001f;

  struct SHandlerEntry {
    uint32_t id;
    UIEventHandler handler;
  };

  /// Appends the element as the parent's last child and copies the parent's
  /// root and owner; without a parent, root and owner stay null.
  explicit CUIElement(CUIElement* parent);
  /// Deletes the children first, then unlinks this element from its parent.
  virtual ~CUIElement();
  CUIElement(const CUIElement&) = delete;
  CUIElement& operator=(const CUIElement&) = delete;

  /// Draws at (x, y, z) menu units with a size factor; every concrete class
  /// defines it.
  virtual void draw(float x, float y, float z, float scale) = 0;
  /// Reads input through controlMap (set by the dispatcher); nothing here.
  virtual void processInput() {}
  /// Updates every child, first to last; dt in seconds. A child may delete
  /// itself during the call.
  virtual void update(float dt);
  /// Passes the call to every child, first to last.
  virtual void loadResources();
  /// Calls the handler of entry id with (this, a, b); 0 without one or for
  /// an id of 9 or more.
  virtual uint32_t fireEvent(uint32_t id, uint32_t a, uint32_t b);
  virtual bool isSelected() { return selected != 0; }
  virtual bool isEnabled() { return enabled != 0; }
  virtual void enable() { enabled = 1; }
  virtual void disable() { enabled = 0; }
  virtual void select() { selected = 1; }
  virtual void deselect() { selected = 0; }

  /// Stores the handler in entry id; false (and no change) for an id of 9
  /// or more or a null handler.
  bool setEventHandler(uint32_t id, UIEventHandler handler);
  /// Whether this element is its root's focused element.
  bool isFocused() const;
  /// isMenuUpHeld with the element's own control map (keys only while no
  /// map is set).
  bool isElementUpHeld() const;
  /// Draws every child, first to last, at the same point and scale.
  void drawChildren(float x, float y, float z, float scale);

  float width = 0.0f;   ///< extent at scale 1, menu units (set by derived classes)
  float height = 0.0f;  ///< extent at scale 1, menu units
  float scale = 1.0f;   ///< own size factor, used when a window stacks children
  float highlight = 0.0f;  ///< eased focus value: 0 resting, -1 focused
  CUIContainer* root = nullptr;
  void* owner = nullptr;  ///< the object that owns the tree
  /// The player's map, set only while processInput runs; null otherwise.
  SControlMap* controlMap = nullptr;
  CUIElement* parent = nullptr;
  CUIElement* firstChild = nullptr;
  CUIElement* lastChild = nullptr;
  CUIElement* nextSibling = nullptr;
  CUIElement* prevSibling = nullptr;
  uint8_t selected = 0;
  uint8_t enabled = 1;
  SHandlerEntry handlers[kEventHandlerCount] = {};
};

/// The root of a tree: holds the focused element (the one selected element).
class CUIContainer : public CUIElement {
 public:
  /// A root with the given owner; its root is itself.
  explicit CUIContainer(void* treeOwner);
  ~CUIContainer() override;

  /// Every child at the same point and scale, when scale is at least 0.001.
  void draw(float x, float y, float z, float scale) override;
  void processInput() override {}

  /// Moves the focus: deselects the old focused element, focuses and selects
  /// the new one (none for null). Setting the focused element again does
  /// nothing.
  void setFocus(CUIElement* element);

  CUIElement* focused = nullptr;
};

/// Whether element is a (proper) descendant of ancestor.
bool uiIsDescendant(const CUIElement* element, const CUIElement* ancestor);

/// The input dispatch every tree owner applies once per frame: from the
/// root's focused element up through its parents to the root, each with the
/// control map for the length of its processInput call. stillOpen, when not
/// null, is asked after every call; dispatch stops once it answers false
/// (owners whose UI closes itself during input). Nothing without a focus.
void uiDispatchInput(CUIContainer* root, SControlMap* controlMap,
                     bool (*stillOpen)(void* context) = nullptr, void* context = nullptr);
