#pragma once

// The developer menu: a tree of named nodes that debug menu screens walk.
// Menus sit at the top; generated sub-menus list every actor and every actor
// class; value nodes are bound to program variables. The tree is built
// lazily: a node's children exist only while the node is open, and closing
// it gives them back to a fixed pool of 1024 nodes, so the pool serves any
// number of actors. Up to 16 value nodes can be pinned into a run-time list;
// a pinned node keeps its whole ancestor chain selected, and closing never
// frees a selected node.
//
// Menus can be stored as ".dvm" files (property text: "version" 1, then one
// multi-line property of node paths such as "Actors\Boat_1"); every such file
// in the working folder becomes a menu beside the generated "Default".
//
// Actor nodes hold entity handles, so a destroyed actor resolves to nothing.
// Node names are cut to 50 characters and found without regard to case.
//
// Exhausted pools add nothing; a 17th pin and more than 7000 actors are
// fatal. Main thread only.

#include <cstdint>

#include "base/core/static_heap.h"
#include "entity/entity_handle.h"

class CActorBase;
class CEntityClassType;
class CDevMenuNode;

/// Node kinds.
enum EDevMenuKind : int32_t {
  kDevMenuInt = 1,        ///< int variable with minimum, maximum, step (a, b, c)
  kDevMenuValue2 = 2,     ///< value kinds nothing here creates
  kDevMenuBool = 3,       ///< one-byte bool variable
  kDevMenuValue4 = 4,
  kDevMenuRange = 5,      ///< int variable with two limits (a, b)
  kDevMenuOption = 6,     ///< one option of an enumeration (value in optionValue)
  kDevMenuEnum = 7,       ///< enumeration variable with an options table
  kDevMenuAction = 8,     ///< an action function
  kDevMenuActor = 9,      ///< an actor
  kDevMenuClass = 10,     ///< an actor class
  kDevMenuGenerator = 11, ///< generated sub-menu
  kDevMenuMenu = 12,      ///< a top-level menu
};

constexpr int32_t kDevMenuNameLength = 50;
constexpr int32_t kDevMenuNodePool = 1024;
constexpr int32_t kDevMenuMenuPool = 16;
constexpr int32_t kDevMenuMaxOpen = 8;
constexpr int32_t kDevMenuMaxPinned = 16;
constexpr int32_t kDevMenuMaxActors = 7000;
constexpr int32_t kDevMenuMaxClasses = 128;
/// Longest path a ".dvm" line or resolvePath takes.
constexpr int32_t kDevMenuMaxPath = 1023;

using DevMenuGenerator = void (*)(CDevMenuNode* node);
using DevMenuAction = void (*)();
/// Stores value into the node's variable; false when refused.
using DevMenuSetter = bool (*)(CDevMenuNode* node, int32_t value);

struct SDevMenuOption {
  const char* name;
  int32_t value;
};

class CDevMenuNode {
 public:
  int32_t kind;
  bool selected;
  char name[kDevMenuNameLength + 1];
  // What `action` holds, by kind.
  DevMenuSetter setter;        ///< kinds 1, 3, 5, 6, 7
  DevMenuAction action;        ///< kind 8
  DevMenuGenerator generator;  ///< kinds 11, 12
  int32_t optionValue;         ///< kind 6
  // What `target` holds, by kind.
  void* variable;                    ///< value kinds and kind 7
  SEntityHandle actor;               ///< kind 9
  CEntityClassType* classEntry;      ///< kind 10
  const SDevMenuOption* options;     ///< kind 7 (count in a)
  int32_t a, b, c;
  int32_t initial;
  bool expanded;
  CDevMenuNode* parent;
  CDevMenuNode* firstChild;
  CDevMenuNode* lastChild;
  CDevMenuNode* prev;
  CDevMenuNode* next;

  // Construction: each appends the new node as the last child of parent
  // (when given) and returns it, or null when the pool is empty.
  static CDevMenuNode* addNode(CDevMenuNode* parent, const char* name, int32_t kind);
  static CDevMenuNode* addIntNode(CDevMenuNode* parent, const char* name, int32_t* variable, int32_t minimum,
                                  int32_t maximum, int32_t step);
  static CDevMenuNode* addBoolNode(CDevMenuNode* parent, const char* name, bool* variable);
  static CDevMenuNode* addRangeNode(CDevMenuNode* parent, const char* name, int32_t* variable, int32_t low,
                                    int32_t high);
  static CDevMenuNode* addEnumNode(CDevMenuNode* parent, const char* name, int32_t* variable,
                                   const SDevMenuOption* options, int32_t count);
  static CDevMenuNode* addActionNode(CDevMenuNode* parent, const char* name, DevMenuAction action);
  static CDevMenuNode* addGeneratorNode(CDevMenuNode* parent, const char* name, DevMenuGenerator generator);
  static CDevMenuNode* addActorNode(CDevMenuNode* parent, const char* name, CActorBase* actor);
  static CDevMenuNode* addClassNode(CDevMenuNode* parent, const char* name, CEntityClassType* classEntry);

  // Tree maintenance.
  /// Marks the node open and adds its children as its kind says. Children
  /// it kept while closed (selected ones) replace their regenerated twins;
  /// true when mustMatch was one of them and found its twin.
  static bool expand(CDevMenuNode* node, const CDevMenuNode* mustMatch = nullptr);
  /// Closes an open node: its children first, then frees every child that
  /// is not selected (with its subtree).
  static void collapse(CDevMenuNode* node);
  /// Frees every child with its subtree.
  static void freeChildren(CDevMenuNode* node);
  /// Unlinks the node from its parent (or the menu list).
  static void detach(CDevMenuNode* node);
  static void appendChild(CDevMenuNode* parent, CDevMenuNode* node);
  /// Frees the node with its subtree (detaching it first).
  static void freeNode(CDevMenuNode* node);

  /// Kinds 1 to 6 and 8.
  static bool isValueKind(int32_t kind) { return (kind >= 1 && kind <= 6) || kind == kDevMenuAction; }
  /// The actor of a kind 9 node (null when it was destroyed).
  CActorBase* getActor() const;
  /// The first child named name (case ignored), or null.
  CDevMenuNode* findChild(const char* childName) const;

  // Setters.
  static bool storeInt(CDevMenuNode* node, int32_t value);
  static bool storeByte(CDevMenuNode* node, int32_t value);
  static bool storeFloat(CDevMenuNode* node, int32_t value);
  static bool acceptOnly(CDevMenuNode* node, int32_t value);
};

class CDevMenuSet {
 public:
  CDevMenuNode* firstMenu = nullptr;
  CDevMenuNode* lastMenu = nullptr;
  CDevMenuNode* stack[kDevMenuMaxOpen] = {};
  int32_t stackCount = 0;
  CDevMenuNode* runtime[kDevMenuMaxPinned] = {};
  int32_t runtimeCount = 0;

  /// One menu per "*.dvm" file in the working folder, then "Default"; the
  /// synchronous-open guard is cleared meanwhile and restored.
  void buildMenus();
  void freeMenus();
  /// The menu of that name (case ignored) when one exists, else a new one
  /// (null for an empty name or a full pool).
  CDevMenuNode* addMenu(DevMenuGenerator generator, const char* name);
  CDevMenuNode* findMenu(const char* name) const;
  void removeMenu(CDevMenuNode* menu);

  /// Opens a node of kind 7, 9, 10, 11 or 12 that is not open while fewer
  /// than 8 are open; false otherwise.
  bool enter(CDevMenuNode* node);
  /// Closes the top node; a node below a menu goes back into its
  /// regenerated parent in its old place, keeping its pinned descendants.
  bool back();
  void toggleSelected(CDevMenuNode* node);
  void setSelected(CDevMenuNode* node, bool select);

  CDevMenuNode* getFirstVisible() const;
  static CDevMenuNode* getNextVisible(const CDevMenuNode* node) { return node != nullptr ? node->next : nullptr; }
  /// The names on the navigation stack joined with "\" into out (size bytes).
  void getPath(char* out, int32_t size) const;

  /// Unpins everything and frees every node and menu.
  void reset();

  /// Adds the game's own entries, then "ActorTypes" and "Actors".
  static void populateDefaultMenu(CDevMenuNode* menu);
  static void listActors(CDevMenuNode* node);
  static void listActorTypes(CDevMenuNode* node);
  /// The node a path names, free-standing and named by the path shortened
  /// to 48 characters; null when an element matches nothing.
  CDevMenuNode* resolvePath(const char* path);
  /// Fills menu from "<menu name>.dvm"; false (menu empty) when the file is
  /// missing or its version is not 1.
  bool loadDvmMenu(CDevMenuNode* menu);
  /// Opens and closes "data\tweak.dvm", then "tweak.dvm"; true.
  static bool probeTweakDvm();
};

extern CDevMenuSet* gDevMenuSet;

/// Number of nodes in use in each pool (for tests and reports).
int32_t getDevMenuNodesInUse();
int32_t getDevMenuMenusInUse();

/// What opening an actor node adds (the actor's own developer entries);
/// null adds nothing, as no actor class of the engine has any.
using DevMenuActorNodes = void (*)(CActorBase* actor, CDevMenuNode* node);
void setDevMenuActorNodes(DevMenuActorNodes hook);

/// Shortens a path for display into result (maximum bytes): whole elements
/// from both ends around "...", or the first and last (maximum / 2 - 2)
/// characters when not even the first element fits.
void abbreviatePath(const char* text, char* result, int32_t maximum);
