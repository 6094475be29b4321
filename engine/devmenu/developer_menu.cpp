/*
 * Keeps a tree of menu nodes in two fixed pools and tracks which of them are open. Menus form a
 * top-level list; what lies below is generated when a node is entered and freed when it is left,
 * except selected nodes, which stay in the tree. enter() pushes a node and strips its parent to
 * the kept children; back() pops it and regenerates the parent's list through expand(). Menus from
 * .dvm files are filled by walking each stored path through a temporary menu. Node functions reach
 * the open stack and run-time list through gDevMenuSet.
 */
#include "devmenu/developer_menu.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actors/actor_base.h"
#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/text/property_reader.h"
#include "entity/entity_class.h"
#include "gamebase/game_base.h"

namespace {

// Top-level menus come from g_menus and the nodes made by addNode from g_nodes, so a tree full of
// nodes cannot use up the slots for menus.
StaticHeap<CDevMenuNode, kDevMenuNodePool> g_nodes;
StaticHeap<CDevMenuNode, kDevMenuMenuPool> g_menus;
CDevMenuSet g_devMenuSet;
DevMenuActorNodes g_actorNodes = nullptr;

constexpr int32_t kNewNodeLow = -2147483647;
constexpr int32_t kNewNodeHigh = 2147483647;

// Zeroing clears the links, flags and target pointers, so a fresh node is unlinked, closed and
// unselected. A null name becomes an empty one and a long name is cut to the field.
void resetNode(CDevMenuNode* node, const char* name, int32_t kind) {
  memset(static_cast<void*>(node), 0, sizeof *node);
  node->kind = kind;
  snprintf(node->name, sizeof node->name, "%s", name != nullptr ? name : "");
  node->a = kNewNodeLow;
  node->b = kNewNodeHigh;
  node->c = kNewNodeHigh;
  node->initial = kNewNodeHigh;
}

/// Gives a node back to whichever pool it came from.
void releaseToPool(CDevMenuNode* node) {
  if (g_menus.slotOf(node) >= 0)
    g_menus.free(node);
  else
    g_nodes.free(node);
}

/// Same node identity as a regenerated sibling: kind, function and target.
bool sameIdentity(const CDevMenuNode* a, const CDevMenuNode* b) {
  // Names and limits are left out of the comparison, so a renamed node still matches its twin. Two
  // options of one enum share setter and variable and differ by optionValue alone.
  return a->kind == b->kind && a->setter == b->setter && a->action == b->action && a->generator == b->generator &&
         a->optionValue == b->optionValue && a->variable == b->variable && a->actor == b->actor &&
         a->classEntry == b->classEntry && a->options == b->options;
}

// Closes the gap so that the remaining entries keep their order. A node that is not listed changes
// nothing, so callers need not check first.
void removeFromRuntime(CDevMenuSet& set, CDevMenuNode* node) {
  for (int32_t i = 0; i < set.runtimeCount; ++i) {
    if (set.runtime[i] != node) continue;
    for (int32_t j = i + 1; j < set.runtimeCount; ++j) set.runtime[j - 1] = set.runtime[j];
    set.runtime[--set.runtimeCount] = nullptr;
    return;
  }
}

// A null `after` puts the node at the front. The node's old links are overwritten without being
// unhooked, so it must be detached or new.
void insertAfter(CDevMenuNode* parent, CDevMenuNode* after, CDevMenuNode* node) {
  node->parent = parent;
  node->prev = after;
  node->next = after != nullptr ? after->next : parent->firstChild;
  if (node->next != nullptr)
    node->next->prev = node;
  else
    parent->lastChild = node;
  if (after != nullptr)
    after->next = node;
  else
    parent->firstChild = node;
}

/// A ".dvm" menu fills itself from its file each time it opens.
void fillDvmMenu(CDevMenuNode* menu) {
  if (gDevMenuSet != nullptr) gDevMenuSet->loadDvmMenu(menu);
}

}  // namespace

CDevMenuSet* gDevMenuSet = &g_devMenuSet;

int32_t getDevMenuNodesInUse() { return g_nodes.usedCount(); }
int32_t getDevMenuMenusInUse() { return g_menus.usedCount(); }
void setDevMenuActorNodes(DevMenuActorNodes hook) { g_actorNodes = hook; }

// ---------------------------------------------------------------- nodes

CDevMenuNode* CDevMenuNode::addNode(CDevMenuNode* parent, const char* name, int32_t kind) {
  // Gives null when the pool is full, which the typed add functions pass on. With a null parent
  // the node stays unlinked and the caller must place or free it.
  CDevMenuNode* node = g_nodes.allocate();
  if (node == nullptr) return nullptr;
  resetNode(node, name, kind);
  if (parent != nullptr) appendChild(parent, node);
  return node;
}

// The variable is read here for `initial` and written later through the setter, so it must be
// non-null and outlive the node.
CDevMenuNode* CDevMenuNode::addIntNode(CDevMenuNode* parent, const char* name, int32_t* variable, int32_t minimum,
                                       int32_t maximum, int32_t step) {
  CDevMenuNode* node = addNode(parent, name, kDevMenuInt);
  if (node == nullptr) return nullptr;
  node->setter = storeInt;
  node->variable = variable;
  node->a = minimum;
  node->b = maximum;
  node->c = step;
  node->initial = *variable;
  return node;
}

CDevMenuNode* CDevMenuNode::addBoolNode(CDevMenuNode* parent, const char* name, bool* variable) {
  CDevMenuNode* node = addNode(parent, name, kDevMenuBool);
  if (node == nullptr) return nullptr;
  node->setter = storeByte;
  node->variable = variable;
  node->initial = *variable ? 1 : 0;
  return node;
}

CDevMenuNode* CDevMenuNode::addRangeNode(CDevMenuNode* parent, const char* name, int32_t* variable, int32_t low,
                                         int32_t high) {
  CDevMenuNode* node = addNode(parent, name, kDevMenuRange);
  if (node == nullptr) return nullptr;
  node->setter = storeInt;
  node->variable = variable;
  node->a = low;
  node->b = high;
  node->initial = *variable;
  return node;
}

// The option table is kept by pointer and read again each time the node opens, so it must outlive
// the node. Its length travels in `a`.
CDevMenuNode* CDevMenuNode::addEnumNode(CDevMenuNode* parent, const char* name, int32_t* variable,
                                        const SDevMenuOption* options, int32_t count) {
  CDevMenuNode* node = addNode(parent, name, kDevMenuEnum);
  if (node == nullptr) return nullptr;
  node->setter = storeInt;
  node->variable = variable;
  node->options = options;
  node->a = count;
  node->initial = *variable;
  return node;
}

CDevMenuNode* CDevMenuNode::addActionNode(CDevMenuNode* parent, const char* name, DevMenuAction action) {
  CDevMenuNode* node = addNode(parent, name, kDevMenuAction);
  if (node != nullptr) node->action = action;
  return node;
}

CDevMenuNode* CDevMenuNode::addGeneratorNode(CDevMenuNode* parent, const char* name, DevMenuGenerator generator) {
  CDevMenuNode* node = addNode(parent, name, kDevMenuGenerator);
  if (node != nullptr) node->generator = generator;
  return node;
}

// The node stores a handle instead of the pointer; getActor() resolves it on each use, and its
// callers must be ready for null.
CDevMenuNode* CDevMenuNode::addActorNode(CDevMenuNode* parent, const char* name, CActorBase* actor) {
  CDevMenuNode* node = addNode(parent, name, kDevMenuActor);
  if (node != nullptr) node->actor = SEntityHandle(actor);
  return node;
}

CDevMenuNode* CDevMenuNode::addClassNode(CDevMenuNode* parent, const char* name, CEntityClassType* classEntry) {
  CDevMenuNode* node = addNode(parent, name, kDevMenuClass);
  if (node != nullptr) node->classEntry = classEntry;
  return node;
}

CActorBase* CDevMenuNode::getActor() const {
  return kind == kDevMenuActor ? static_cast<CActorBase*>(actor.get()) : nullptr;
}

// Looks at direct children only, ignores case, and returns the first match when names repeat.
CDevMenuNode* CDevMenuNode::findChild(const char* childName) const {
  for (CDevMenuNode* child = firstChild; child != nullptr; child = child->next) {
    if (strcasecmp(child->name, childName) == 0) return child;
  }
  return nullptr;
}

void CDevMenuNode::appendChild(CDevMenuNode* parent, CDevMenuNode* node) {
  insertAfter(parent, parent->lastChild, node);
}

// Unlinks the node together with its subtree and frees nothing. Selection marks, the open stack
// and the run-time list stay as they are.
void CDevMenuNode::detach(CDevMenuNode* node) {
  CDevMenuNode* parent = node->parent;
  if (parent != nullptr) {
    if (node->prev != nullptr)
      node->prev->next = node->next;
    else
      parent->firstChild = node->next;
    if (node->next != nullptr)
      node->next->prev = node->prev;
    else
      parent->lastChild = node->prev;
  } else if (node->kind == kDevMenuMenu && gDevMenuSet != nullptr &&
             (gDevMenuSet->firstMenu == node || node->prev != nullptr)) {
    // A menu has no parent, so the ends to repair are the set's. The condition above admits only a
    // menu that is first or has a predecessor; one already unlinked would otherwise reset
    // firstMenu and lastMenu to null.
    CDevMenuSet& set = *gDevMenuSet;
    if (node->prev != nullptr)
      node->prev->next = node->next;
    else
      set.firstMenu = node->next;
    if (node->next != nullptr)
      node->next->prev = node->prev;
    else
      set.lastMenu = node->prev;
  }
  node->parent = node->prev = node->next = nullptr;
}

void CDevMenuNode::freeChildren(CDevMenuNode* node) {
  while (node->firstChild != nullptr) freeNode(node->firstChild);
  node->expanded = false;
}

// Children go first, while the node is still valid, and the slot is released last, after the tree,
// the run-time list and the open stack have dropped their pointers to it.
void CDevMenuNode::freeNode(CDevMenuNode* node) {
  freeChildren(node);
  detach(node);
  // A pinned node that goes must not stay behind in the run-time list.
  if (gDevMenuSet != nullptr) removeFromRuntime(*gDevMenuSet, node);
  // Cutting the stack at this node also closes whatever was opened after it. With Default, Actors
  // and one actor open, freeing Actors leaves just Default.
  for (int32_t i = 0; gDevMenuSet != nullptr && i < gDevMenuSet->stackCount; ++i) {
    if (gDevMenuSet->stack[i] == node) gDevMenuSet->stackCount = i;
  }
  releaseToPool(node);
}

namespace {

/// Adds the node's children as its kind says.
void generateChildren(CDevMenuNode* node) {
  switch (node->kind) {
    case kDevMenuEnum:
      // Each option carries the enum's own variable, so choosing it stores optionValue there
      // directly. A full pool ends the loop and leaves a shorter list.
      for (int32_t i = 0; i < node->a; ++i) {
        CDevMenuNode* option = CDevMenuNode::addNode(node, node->options[i].name, kDevMenuOption);
        if (option == nullptr) break;
        option->setter = CDevMenuNode::storeInt;
        option->optionValue = node->options[i].value;
        option->variable = node->variable;
        option->initial = *static_cast<int32_t*>(node->variable);
      }
      break;
    case kDevMenuActor:
      if (g_actorNodes != nullptr) {
        // The handle may no longer resolve, in which case the node opens with no new children.
        CActorBase* actor = node->getActor();
        if (actor != nullptr) g_actorNodes(actor, node);
      }
      break;
    case kDevMenuGenerator:
    case kDevMenuMenu:
      if (node->generator != nullptr) node->generator(node);
      break;
    default:
      break;
  }
}

}  // namespace

// Returns true only if mustMatch took the place of a regenerated twin; back() uses this to learn
// whether the node it left still exists in the parent's list.
bool CDevMenuNode::expand(CDevMenuNode* node, const CDevMenuNode* mustMatch) {
  // Children kept while the node was closed (selected ones) take the place
  // of their regenerated twins, so the list never shows a node twice and a
  // pinned node keeps its place and its pinned descendants.
  CDevMenuNode* kept[kDevMenuMaxPinned * 2];
  int32_t keptCount = 0;
  for (CDevMenuNode* child = node->firstChild; child != nullptr && keptCount < kDevMenuMaxPinned * 2;
       child = child->next)
    kept[keptCount++] = child;
  CDevMenuNode* oldLast = node->lastChild;
  node->expanded = true;
  generateChildren(node);
  // Generators append, so the new nodes start right after the old last child. With B kept and A,
  // B, C generated, the list is B, A, B', C and the twin search starts at A.
  CDevMenuNode* firstNew = oldLast != nullptr ? oldLast->next : node->firstChild;
  bool matched = false;
  for (int32_t i = 0; i < keptCount && firstNew != nullptr; ++i) {
    for (CDevMenuNode* twin = firstNew; twin != nullptr; twin = twin->next) {
      if (!sameIdentity(twin, kept[i])) continue;
      // The twin is about to be freed, so the start of the new range has to move past it.
      if (twin == firstNew) firstNew = twin->next;
      // Detach before reading twin->prev, since the kept node may itself be that predecessor. In
      // the example B leaves the front, goes in after A, and B' is freed, giving A, B, C.
      detach(kept[i]);
      insertAfter(node, twin->prev, kept[i]);
      freeNode(twin);
      if (kept[i] == mustMatch) matched = true;
      break;
    }
  }
  return matched;
}

// Frees the unselected children with their subtrees and keeps the selected ones. This relies on
// setSelected marking the ancestors of a pinned node: an unmarked parent would take its pinned
// descendants with it.
void CDevMenuNode::collapse(CDevMenuNode* node) {
  if (!node->expanded) return;
  for (CDevMenuNode* child = node->firstChild; child != nullptr; child = child->next) collapse(child);
  node->expanded = false;
  CDevMenuNode* child = node->firstChild;
  while (child != nullptr) {
    // Read before the child may be freed, because its links are gone afterwards.
    CDevMenuNode* next = child->next;
    if (!child->selected) freeNode(child);
    child = next;
  }
}

bool CDevMenuNode::storeInt(CDevMenuNode* node, int32_t value) {
  *static_cast<int32_t*>(node->variable) = value;
  return true;
}

// Any non-zero value is stored as 1, so the byte stays valid for the bool variables that
// addBoolNode passes in.
bool CDevMenuNode::storeByte(CDevMenuNode* node, int32_t value) {
  *static_cast<uint8_t*>(node->variable) = static_cast<uint8_t>(value != 0 ? 1 : 0);
  return true;
}

bool CDevMenuNode::storeFloat(CDevMenuNode* node, int32_t value) {
  *static_cast<float*>(node->variable) = static_cast<float>(value);
  return true;
}

bool CDevMenuNode::acceptOnly(CDevMenuNode*, int32_t) { return true; }

// ---------------------------------------------------------------- menu set

CDevMenuNode* CDevMenuSet::findMenu(const char* name) const {
  if (name == nullptr) return nullptr;
  for (CDevMenuNode* menu = firstMenu; menu != nullptr; menu = menu->next) {
    if (strcasecmp(menu->name, name) == 0) return menu;
  }
  return nullptr;
}

CDevMenuNode* CDevMenuSet::addMenu(DevMenuGenerator generator, const char* name) {
  // An existing menu wins and keeps its own generator; names are compared without case.
  if (CDevMenuNode* existing = findMenu(name)) return existing;
  if (name == nullptr || name[0] == '\0') return nullptr;
  CDevMenuNode* menu = g_menus.allocate();
  if (menu == nullptr) return nullptr;
  resetNode(menu, name, kDevMenuMenu);
  menu->generator = generator;
  menu->prev = lastMenu;
  if (lastMenu != nullptr)
    lastMenu->next = menu;
  else
    firstMenu = menu;
  lastMenu = menu;
  return menu;
}

void CDevMenuSet::removeMenu(CDevMenuNode* menu) {
  if (menu == nullptr) return;
  CDevMenuNode::freeNode(menu);
}

// Each removal moves firstMenu on through detach(), which edits the set gDevMenuSet points to, so
// this has to be called on that set.
void CDevMenuSet::freeMenus() {
  while (firstMenu != nullptr) removeMenu(firstMenu);
  stackCount = 0;
}

void CDevMenuSet::buildMenus() {
  // The guard is zero for the whole file search and restored at the end. An early return added in
  // between would leave it zero.
  const uint8_t guard = g_syncOpenGuard;
  g_syncOpenGuard = 0;
  stackCount = 0;
  CFileFinder finder;
  for (bool found = finder.open("*.dvm"); found; found = finder.findNext()) {
    if ((finder.attributes() & kFileAttributeFolder) != 0) continue;
    char name[kMaxPath];
    snprintf(name, sizeof name, "%s", finder.name());
    removeExtension(name);
    addMenu(fillDvmMenu, name);
  }
  finder.close();
  // Comes after the files on purpose of order: if default.dvm was found, addMenu returns that menu
  // and the built-in one is not made.
  addMenu(populateDefaultMenu, "Default");
  g_syncOpenGuard = guard;
}

// Refuses a node that is already open, a full stack, and kinds that do not open.
bool CDevMenuSet::enter(CDevMenuNode* node) {
  if (node == nullptr || node->expanded || stackCount >= kDevMenuMaxOpen) return false;
  const int32_t kind = node->kind;
  if (kind != kDevMenuEnum && kind != kDevMenuActor && kind != kDevMenuClass && kind != kDevMenuGenerator &&
      kind != kDevMenuMenu)
    return false;
  if (kind != kDevMenuMenu && node->parent != nullptr) {
    // The parent keeps only its selected children and this one.
    CDevMenuNode* parent = node->parent;
    // Taken out first because collapse() would free it if it is unselected. The parent ends up
    // closed though still on the stack; back() opens it again.
    CDevMenuNode::detach(node);
    CDevMenuNode::collapse(parent);
    CDevMenuNode::appendChild(parent, node);
  }
  CDevMenuNode::expand(node);
  stack[stackCount++] = node;
  return true;
}

bool CDevMenuSet::back() {
  if (stackCount == 0) return false;
  CDevMenuNode* node = stack[stackCount - 1];
  if (!node->expanded) return false;
  --stackCount;
  CDevMenuNode::collapse(node);
  if (node->kind == kDevMenuMenu) return true;
  CDevMenuNode* parent = node->parent;
  if (parent == nullptr) return true;
  // The parent regenerates its children; the old node replaces its twin.
  CDevMenuNode::detach(node);
  CDevMenuNode::appendChild(parent, node);
  // If the parent no longer generates this entry, such as an actor that has left the list, the
  // node is freed, even when it is selected.
  if (!CDevMenuNode::expand(parent, node)) CDevMenuNode::freeNode(node);
  return true;
}

// Selecting marks the node and its ancestors up to the menu, so that collapse() keeps the whole
// path. Only value kinds enter the run-time list; the others just carry the mark.
void CDevMenuSet::setSelected(CDevMenuNode* node, bool select) {
  if (select) {
    for (CDevMenuNode* n = node; n != nullptr; n = n->parent) {
      // A marked ancestor means the path above it was marked earlier, so the walk can stop.
      if (n->selected) return;
      if (runtimeCount >= kDevMenuMaxPinned) {
        FATAL_ERROR("Too many nodes in the run-time menu. %d allowed.", kDevMenuMaxPinned);
        return;
      }
      n->selected = true;
      if (n->kind == kDevMenuMenu) return;
      if (CDevMenuNode::isValueKind(n->kind)) runtime[runtimeCount++] = n;
    }
    return;
  }
  for (CDevMenuNode* n = node; n != nullptr; n = n->parent) {
    if (!n->selected) return;
    n->selected = false;
    if (n->kind == kDevMenuMenu) return;
    // A node with another selected child must stay marked to keep that child's path. With actors A
    // and B both selected under Actors, deselecting A leaves Actors marked because of B.
    for (CDevMenuNode* child = n->firstChild; child != nullptr; child = child->next) {
      if (child->selected) {
        n->selected = true;
        return;
      }
    }
    if (CDevMenuNode::isValueKind(n->kind)) removeFromRuntime(*this, n);
  }
}

void CDevMenuSet::toggleSelected(CDevMenuNode* node) {
  if (node != nullptr) setSelected(node, !node->selected);
}

// With nothing open the list shown is the menus themselves; otherwise it is the children of the
// innermost open node, null if it has none.
CDevMenuNode* CDevMenuSet::getFirstVisible() const {
  return stackCount == 0 ? firstMenu : stack[stackCount - 1]->firstChild;
}

void CDevMenuSet::getPath(char* out, int32_t size) const {
  if (out == nullptr || size < 1) return;
  out[0] = '\0';
  int32_t used = 0;
  for (int32_t i = 0; i < stackCount && used < size; ++i) {
    // snprintf returns the untruncated length, so a cut result pushes `used` to `size` or beyond
    // and ends the loop. With size 8, "Default" uses 7, the next name leaves no visible character,
    // and the text stays terminated.
    const int32_t n = snprintf(out + used, static_cast<size_t>(size - used), i == 0 ? "%s" : "\\%s", stack[i]->name);
    if (n < 0) break;
    used += n;
  }
}

void CDevMenuSet::reset() {
  // Works from the end of the list, and the explicit removal guarantees progress: setSelected
  // alone may keep a node listed and the loop would not end.
  while (runtimeCount > 0) {
    CDevMenuNode* node = runtime[runtimeCount - 1];
    setSelected(node, false);
    // A node whose child is still selected keeps its mark; drop it anyway.
    removeFromRuntime(*this, node);
  }
  freeMenus();
  // Runs after freeMenus, which still walks the nodes' links. It also reclaims nodes that hang
  // under no menu.
  g_nodes.freeAll();
  g_menus.freeAll();
  firstMenu = lastMenu = nullptr;
  stackCount = 0;
  runtimeCount = 0;
}

// ---------------------------------------------------------------- generated menus

void CDevMenuSet::populateDefaultMenu(CDevMenuNode* menu) {
  if (g_game != nullptr) g_game->addDevMenuNodes(menu);
  CDevMenuNode::addGeneratorNode(menu, "ActorTypes", listActorTypes);
  CDevMenuNode::addGeneratorNode(menu, "Actors", listActors);
}

// The actor array is static and shared between calls, so this must not run on two threads at once.
// Too many actors means that no actor nodes are added.
void CDevMenuSet::listActors(CDevMenuNode* node) {
  static CActorBase* actors[kDevMenuMaxActors];
  int32_t count = 0;
  if (g_game != nullptr) {
    for (CActorBase* actor = g_game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
      if (count >= kDevMenuMaxActors) {
        FATAL_ERROR("Too many actors in situation (max is %d)", kDevMenuMaxActors);
        return;
      }
      actors[count++] = actor;
    }
  }
  std::stable_sort(actors, actors + count,
                   [](const CActorBase* a, const CActorBase* b) { return strcasecmp(a->getName(), b->getName()) < 0; });
  for (int32_t i = 0; i < count; ++i) {
    // Actors not yet created take part in the sort but get no node. Equal names keep their order
    // from the game's list.
    if (actors[i]->isCreated()) CDevMenuNode::addActorNode(node, actors[i]->getName(), actors[i]);
  }
}

// Classes without a factory are left out, and those past kDevMenuMaxClasses are dropped without an
// error.
void CDevMenuSet::listActorTypes(CDevMenuNode* node) {
  CEntityClassType* classes[kDevMenuMaxClasses];
  int32_t count = 0;
  for (CEntityClassType* entry : g_entityClassRegistry) {
    if (entry->getFactory() != nullptr && count < kDevMenuMaxClasses) classes[count++] = entry;
  }
  std::stable_sort(classes, classes + count, [](const CEntityClassType* a, const CEntityClassType* b) {
    return strcasecmp(a->getName(), b->getName()) < 0;
  });
  for (int32_t i = 0; i < count; ++i) CDevMenuNode::addClassNode(node, classes[i]->getName(), classes[i]);
}

// ---------------------------------------------------------------- paths and files

CDevMenuNode* CDevMenuSet::resolvePath(const char* path) {
  // Walks the path through a temporary copy of the default menu and returns the node it names,
  // detached and owned by the caller, or null if a part is not found. The temporary menu is gone
  // again by then.
  CDevMenuNode* temp = addMenu(populateDefaultMenu, "temp");
  if (temp == nullptr || path == nullptr) return nullptr;
  char copy[kDevMenuMaxPath + 1];
  // The parts are split in place by overwriting separators, so the caller's text is copied first.
  snprintf(copy, sizeof copy, "%s", path);
  CDevMenuNode* current = temp;
  char* part = copy;
  for (;;) {
    char* separator = strchr(part, '\\');
    if (separator != nullptr) *separator = '\0';
    if (!current->expanded) CDevMenuNode::expand(current);
    CDevMenuNode* found = current->findChild(part);
    if (found == nullptr) {
      CDevMenuNode::collapse(temp);
      removeMenu(temp);
      return nullptr;
    }
    // Same order as in enter(): detached, the found node survives the collapse that frees its
    // siblings. For "Actors\Bob", the menu shrinks to Actors, then Actors shrinks to Bob, so few
    // pool nodes are held at once.
    CDevMenuNode::detach(found);
    CDevMenuNode::collapse(current);
    CDevMenuNode::appendChild(current, found);
    current = found;
    if (separator == nullptr) break;
    part = separator + 1;
  }
  // Must precede removeMenu, which frees everything still attached to the temporary menu.
  CDevMenuNode::detach(current);
  // The node takes the shortened path as its name, at most 47 characters and a terminator, so
  // `name` must hold 48 bytes.
  abbreviatePath(path, current->name, 48);
  CDevMenuNode::collapse(temp);
  removeMenu(temp);
  return current;
}

bool CDevMenuSet::loadDvmMenu(CDevMenuNode* menu) {
  if (menu == nullptr) return false;
  // The guard stays zero across the path lookups too, and is restored on success and failure
  // alike.
  const uint8_t guard = g_syncOpenGuard;
  g_syncOpenGuard = 0;
  bool ok = false;
  char fileName[kMaxPath];
  snprintf(fileName, sizeof fileName, "%s.dvm", menu->name);
  CInStreamFile file;
  if (file.open(fileName, false)) {
    CReader reader(&file);
    String error;
    int32_t version = 0;
    if (reader.readInt("version", version, error) && version == 1) {
      CInStream* lines = reader.beginProperty(error);
      if (lines != nullptr) {
        // One more than the longest path, so that a longer line shows.
        char line[kDevMenuMaxPath + 2];
        for (;;) {
          const int32_t got = lines->readLine(line, sizeof line);
          if (got < 0) break;
          if (got == 0 || got > kDevMenuMaxPath) continue;
          CDevMenuNode* node = resolvePath(line);
          // Paths that do not resolve are skipped, so the result can be true for a menu with
          // missing entries or none.
          if (node != nullptr) CDevMenuNode::appendChild(menu, node);
        }
        reader.endProperty(error);
        ok = true;
      }
    }
    file.close();
  }
  g_syncOpenGuard = guard;
  return ok;
}

bool CDevMenuSet::probeTweakDvm() {
  const uint8_t guard = g_syncOpenGuard;
  g_syncOpenGuard = 0;
  CInStreamFile file;
  if (file.open("data\\tweak.dvm", false) || file.open("tweak.dvm", false)) file.close();
  g_syncOpenGuard = guard;
  return true;
}

// Text shorter than `maximum` is copied whole. Otherwise whole components are taken in turn from
// the front and the back, with "..." between. For "Actors\Bob\Physics\Mass" and 20, the head takes
// "Actors\" and the tail "\Mass"; adding "Bob\" would need 11 + 5 + 4 = 20, which is not below 20,
// so the result is "Actors\...\Mass".
void abbreviatePath(const char* text, char* result, int32_t maximum) {
  if (result == nullptr || maximum < 1) return;
  if (text == nullptr) text = "";
  const int32_t length = static_cast<int32_t>(strlen(text));
  if (length < maximum) {
    memcpy(result, text, static_cast<size_t>(length) + 1);
    return;
  }
  // head = text[0, headEnd), tail = text[tailStart, length).
  int32_t headEnd = 0;
  int32_t tailStart = length;
  bool growHead = true, headDone = false, tailDone = false;
  while (!headDone || !tailDone) {
    if (growHead && !headDone) {
      const char* slash = strchr(text + headEnd, '\\');
      const int32_t end = slash != nullptr ? static_cast<int32_t>(slash - text) + 1 : length;
      // The 4 covers the three dots and the terminator.
      if (slash == nullptr || end > tailStart || end + (length - tailStart) + 4 >= maximum)
        headDone = true;
      else
        headEnd = end;
    } else if (!growHead && !tailDone) {
      int32_t start = tailStart - 1;
      while (start > headEnd && text[start] != '\\') --start;
      if (text[start] != '\\' || headEnd + (length - start) + 4 >= maximum)
        tailDone = true;
      else
        tailStart = start;
    }
    growHead = !growHead;
  }
  if (headEnd > 0) {
    snprintf(result, static_cast<size_t>(maximum), "%.*s...%s", headEnd, text, text + tailStart);
    return;
  }
  // Not even the first component fitted, so equal pieces are cut from both ends regardless of
  // separators. For 48 that is 22 + 3 + 22 = 47 characters plus the terminator.
  const int32_t keep = maximum / 2 - 2;
  snprintf(result, static_cast<size_t>(maximum), "%.*s...%s", keep, text, text + length - keep);
}
