/*
 * Links UI elements into a tree and walks it. Construction appends an element to its parent and
 * takes over the root and owner, while destruction removes the children first and then repairs the
 * neighbours' links. Update, resource loading and drawing run from parent to children, whereas
 * input climbs from the root's focused element through its parents. The focus pointer lives on the
 * root, and both setFocus and the destructors maintain it.
 */
#include "ui/ui_element.h"

#include "ui/menu_input.h"

CUIElement::CUIElement(CUIElement* parentElement) {
  if (parentElement == nullptr) return;
  parent = parentElement;
  // Root and owner are copied only here, so the parent must already belong to its tree. A child
  // built under a parentless plain element keeps a null root.
  root = parentElement->root;
  owner = parentElement->owner;
  prevSibling = parentElement->lastChild;
  if (prevSibling != nullptr) {
    prevSibling->nextSibling = this;
  } else {
    parentElement->firstChild = this;
  }
  parentElement->lastChild = this;
}

CUIElement::~CUIElement() {
  // Children go first, each unlinking itself, so firstChild always names a
  // live child.
  while (firstChild != nullptr) delete firstChild;
  // A deleted element must not stay the focus: the focus is reached every
  // frame by input dispatch and by highlight updates.
  if (root != nullptr && root != this && root->focused == this) root->focused = nullptr;
  if (parent != nullptr) {
    // Both tests hold for an only child, leaving the parent with two null ends. For children A, B,
    // C, deleting B touches neither end and only joins A to C.
    if (parent->firstChild == this) parent->firstChild = nextSibling;
    if (parent->lastChild == this) parent->lastChild = prevSibling;
  }
  if (prevSibling != nullptr) prevSibling->nextSibling = nextSibling;
  if (nextSibling != nullptr) nextSibling->prevSibling = prevSibling;
  parent = nullptr;
  prevSibling = nullptr;
  nextSibling = nullptr;
}

void CUIElement::update(float dt) {
  // The next sibling is read before the call: a child may delete itself.
  CUIElement* child = firstChild;
  while (child != nullptr) {
    CUIElement* next = child->nextSibling;
    child->update(dt);
    child = next;
  }
}

void CUIElement::loadResources() {
  CUIElement* child = firstChild;
  while (child != nullptr) {
    CUIElement* next = child->nextSibling;
    child->loadResources();
    child = next;
  }
}

uint32_t CUIElement::fireEvent(uint32_t id, uint32_t a, uint32_t b) {
  // An empty entry and an out-of-range id both give 0, which a handler may also return, so 0 alone
  // does not tell whether one ran.
  if (id >= kEventHandlerCount || handlers[id].handler == nullptr) return 0;
  return handlers[id].handler(this, a, b);
}

bool CUIElement::setEventHandler(uint32_t id, UIEventHandler handler) {
  if (id >= kEventHandlerCount || handler == nullptr) return false;
  handlers[id].id = id;
  handlers[id].handler = handler;
  return true;
}

bool CUIElement::isFocused() const { return root != nullptr && root->focused == this; }

void CUIElement::drawChildren(float x, float y, float z, float drawScale) {
  // The next link is read after the draw call, so a child must still exist when its draw returns,
  // unlike in update.
  for (CUIElement* child = firstChild; child != nullptr; child = child->nextSibling) {
    child->draw(x, y, z, drawScale);
  }
}

CUIContainer::CUIContainer(void* treeOwner) : CUIElement(nullptr) {
  // The base constructor got no parent and left root null. It has to point here before the first
  // child is appended, because children copy it.
  root = this;
  owner = treeOwner;
}

CUIContainer::~CUIContainer() {
  // The subtree goes while the container is still whole, so the children's
  // destructors may clear the focus field.
  while (firstChild != nullptr) delete firstChild;
  focused = nullptr;
}

void CUIContainer::draw(float x, float y, float z, float drawScale) {
  if (drawScale < kMinDrawScale) return;
  drawChildren(x, y, z, drawScale);
}

void CUIContainer::setFocus(CUIElement* element) {
  if (element == focused) return;
  // The old element hears deselect while it is still the focus; the new one already is the focus
  // when its select runs.
  if (focused != nullptr) focused->deselect();
  focused = element;
  if (element != nullptr) element->select();
}

bool uiIsDescendant(const CUIElement* element, const CUIElement* ancestor) {
  if (element == nullptr || ancestor == nullptr) return false;
  for (const CUIElement* e = element->parent; e != nullptr; e = e->parent) {
    if (e == ancestor) return true;
  }
  return false;
}

void uiDispatchInput(CUIContainer* root, SControlMap* controlMap, bool (*stillOpen)(void*),
                     void* context) {
  if (root == nullptr) return;
  // The starting element is read once, so a focus change made during processInput counts from the
  // next dispatch.
  CUIElement* element = root->focused;
  while (element != nullptr) {
    CUIElement* next = element->parent;
    element->controlMap = controlMap;
    element->processInput();
    element->controlMap = nullptr;
    if (stillOpen != nullptr && !stillOpen(context)) return;
    element = next;
  }
}

bool CUIElement::isElementUpHeld() const { return isMenuUpHeld(controlMap); }
