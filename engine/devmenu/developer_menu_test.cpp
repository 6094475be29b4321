/*
 * Drives the developer menu through the global gDevMenuSet: builds the tree, opens and closes
 * nodes, pins values and loads menu files, then checks the node lists, flags and pool counts that
 * result. The fixture gives each test the same four actors and a hook that puts one "Speed" value
 * under an opened actor. Tests usually go from buildMenus or addMenu to enter, then
 * toggleSelected, then back, because a node's children exist only after it is opened. The menu
 * set, the hook and the open guard are globals, so they have to be put back between tests.
 */
#include "devmenu/developer_menu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/io/file_stream.h"
#include "dvm_writer.h"
#include "gamebase/game_test_support.h"

namespace {

// Static storage, because nodes keep a pointer to the variable they are bound to. The fixture's
// names use separate slots: 'a' is 97 and gives 1, 'B' is 66 and gives 2, 'h' gives 8 and 'Z'
// gives 10.
int32_t g_speeds[16];

/// Every actor offers one int value node, "Speed".
void addSpeedNode(CActorBase* actor, CDevMenuNode* node) {
  // The cast to unsigned char keeps the index in 0 to 15 for characters above 127, where a signed
  // char would give a negative remainder.
  const int32_t index = static_cast<int32_t>(static_cast<unsigned char>(actor->getName()[0])) % 16;
  CDevMenuNode::addIntNode(node, "Speed", &g_speeds[index], 0, 10, 1);
}

std::vector<std::string> childNames(const CDevMenuNode* node) {
  std::vector<std::string> names;
  for (const CDevMenuNode* child = node->firstChild; child != nullptr; child = child->next) names.push_back(child->name);
  return names;
}

class DevMenu : public CGameBaseTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the actors are added and the menu is
    // emptied while it is active.
    CGameBaseTest::SetUp();
    gDevMenuSet->reset();
    setDevMenuActorNodes(addSpeedNode);
    addProp("Boat_1", CVector(0, 0, 0), 0, 1.0f, 0);
    addProp("alpha", CVector(0, 0, 0), 0, 1.0f, 0);
    addProp("Zed", CVector(0, 0, 0), 0, 1.0f, 0);
    // Disabled, so it must stay out of the "Actors" list, yet it still counts as one of the four
    // actors the 7000 limit test subtracts.
    addProp("hidden", CVector(0, 0, 0), 0, 1.0f, 0)->setEnabled(false);
  }
  void TearDown() override {
    gDevMenuSet->reset();
    setDevMenuActorNodes(nullptr);
    CGameBaseTest::TearDown();
  }

  CDevMenuSet& set() { return *gDevMenuSet; }

  /// "Default" open, then "Actors" open.
  CDevMenuNode* openActors() {
    set().buildMenus();
    CDevMenuNode* menu = set().findMenu("Default");
    // EXPECT rather than ASSERT, since a fatal gtest assertion needs a function that returns void.
    EXPECT_TRUE(set().enter(menu));
    CDevMenuNode* actors = menu->findChild("Actors");
    EXPECT_TRUE(set().enter(actors));
    return actors;
  }

  void writeDvm(const std::string& name, const SDvmFile& file) {
    std::string error;
    // A failed ASSERT here leaves only this helper; the calling test carries on.
    ASSERT_TRUE(writeDvmFile((m_dir + "/" + name).c_str(), file, error)) << error;
    invalidateDiskPathCache();
  }
};

}  // namespace

TEST_F(DevMenu, ActorsAreListedSortedAndEnabledOnly) {
  CDevMenuNode* actors = openActors();
  // The sort ignores case: in plain byte order 'B' (66) would put "Boat_1" ahead of "alpha" (97).
  EXPECT_EQ(childNames(actors), (std::vector<std::string>{"alpha", "Boat_1", "Zed"}));
  EXPECT_EQ(actors->firstChild->kind, kDevMenuActor);
  EXPECT_STREQ(actors->firstChild->getActor()->getName(), "alpha");
  char path[128];
  set().getPath(path, sizeof path);
  EXPECT_STREQ(path, "Default\\Actors");
  EXPECT_EQ(set().getFirstVisible(), actors->firstChild);
}

TEST_F(DevMenu, EnterPinAndBackKeepThePinnedChain) {
  CDevMenuNode* actors = openActors();
  CDevMenuNode* boat = actors->findChild("boat_1");
  ASSERT_NE(boat, nullptr);
  ASSERT_TRUE(set().enter(boat));
  // Entering keeps only the entered node under its parent.
  EXPECT_EQ(childNames(actors), (std::vector<std::string>{"Boat_1"}));
  CDevMenuNode* speed = boat->findChild("Speed");
  ASSERT_NE(speed, nullptr);
  set().toggleSelected(speed);
  // One pin marks the value and each ancestor up to the menu, but only the value itself takes a
  // slot in the run-time list.
  EXPECT_EQ(set().runtimeCount, 1);
  EXPECT_EQ(set().runtime[0], speed);
  EXPECT_TRUE(boat->selected);
  EXPECT_TRUE(actors->selected);
  EXPECT_TRUE(set().findMenu("Default")->selected);

  ASSERT_TRUE(set().back());  // out of the boat: Actors regenerated around it
  ASSERT_TRUE(set().back());  // out of Actors: only the pinned boat stays in it
  EXPECT_EQ(set().stackCount, 1);
  // Closing Actors frees "alpha" and "Zed", which are not selected, and leaves the boat because it
  // is on the pinned chain.
  EXPECT_EQ(childNames(actors), (std::vector<std::string>{"Boat_1"}));
  // Compares pointers, not names: the original node must survive, since the run-time list still
  // points into its subtree.
  EXPECT_EQ(actors->firstChild, boat);
  EXPECT_EQ(boat->firstChild, speed);

  // Opening "ActorTypes" frees everything else; the pinned chain survives.
  CDevMenuNode* menu = set().findMenu("Default");
  ASSERT_TRUE(set().enter(menu->findChild("ActorTypes")));
  // The other entries of "Default" are freed when a sibling opens, while the kept ones hold their
  // relative order.
  EXPECT_EQ(childNames(menu), (std::vector<std::string>{"Actors", "ActorTypes"}));
  EXPECT_EQ(actors->firstChild, boat);
  EXPECT_EQ(boat->firstChild, speed);
  EXPECT_TRUE(speed->selected);
}

TEST_F(DevMenu, BackPutsTheOldNodeBackInItsPlace) {
  CDevMenuNode* actors = openActors();
  CDevMenuNode* boat = actors->findChild("Boat_1");
  ASSERT_TRUE(set().enter(boat));
  set().toggleSelected(boat->findChild("Speed"));
  ASSERT_TRUE(set().back());
  // Back from the boat: Actors regenerated, the old boat node in its place.
  EXPECT_EQ(childNames(actors), (std::vector<std::string>{"alpha", "Boat_1", "Zed"}));
  // Regenerating Actors creates a new "Boat_1" too; the old node must take that twin's place, not
  // appear beside it.
  EXPECT_EQ(actors->findChild("Boat_1"), boat);
  EXPECT_STREQ(boat->firstChild->name, "Speed");
  EXPECT_TRUE(boat->firstChild->selected);
  // Only the boat's level was closed, so Default and Actors remain open.
  EXPECT_EQ(set().stackCount, 2);
}

TEST_F(DevMenu, UnpinningTheOnlyPinUnmarksItsChain) {
  CDevMenuNode* actors = openActors();
  CDevMenuNode* boat = actors->findChild("Boat_1");
  ASSERT_TRUE(set().enter(boat));
  CDevMenuNode* speed = boat->findChild("Speed");
  set().toggleSelected(speed);
  set().toggleSelected(speed);
  EXPECT_EQ(set().runtimeCount, 0);
  EXPECT_FALSE(speed->selected);
  EXPECT_FALSE(boat->selected);
  EXPECT_FALSE(actors->selected);
  EXPECT_FALSE(set().findMenu("Default")->selected);
}

TEST_F(DevMenu, ANinthOpenLevelIsRefused) {
  // Each "deeper" generates one more "deeper" with the same generator.
  static DevMenuGenerator s_self = nullptr;
  // The lambda captures nothing, which lets it convert to a plain function pointer. It reads the
  // static s_self only when it runs, after the assignment is done.
  s_self = [](CDevMenuNode* node) { CDevMenuNode::addGeneratorNode(node, "deeper", s_self); };
  CDevMenuNode* menu = set().addMenu(s_self, "Deep");
  ASSERT_TRUE(set().enter(menu));
  CDevMenuNode* node = menu;
  // The menu is level 1, so entering levels 2 to 8 fills the stack of 8. The last node entered has
  // already generated its child, so the refusal below comes from the depth limit.
  for (int32_t level = 2; level <= 8; ++level) {
    node = node->firstChild;
    ASSERT_TRUE(set().enter(node)) << level;
  }
  EXPECT_FALSE(set().enter(node->firstChild));
  EXPECT_EQ(set().stackCount, 8);
  EXPECT_FALSE(set().enter(node));  // already open
}

TEST_F(DevMenu, FullPoolsAddNothing) {
  CDevMenuNode* menu = set().addMenu(nullptr, "Pool");
  ASSERT_NE(menu, nullptr);
  int32_t value = 0;
  int32_t added = 0;
  while (CDevMenuNode::addIntNode(menu, "v", &value, 0, 1, 1) != nullptr) ++added;
  // All 1024 nodes are available although a menu exists, because menus come from a pool of their
  // own.
  EXPECT_EQ(added, kDevMenuNodePool);
  EXPECT_EQ(CDevMenuNode::addGeneratorNode(menu, "more", nullptr), nullptr);
  // Starts at 1 because "Pool" already holds one of the 16 menu slots.
  for (int32_t i = 1; i < kDevMenuMenuPool; ++i) ASSERT_NE(set().addMenu(nullptr, ("m" + std::to_string(i)).c_str()), nullptr);
  EXPECT_EQ(set().addMenu(nullptr, "seventeenth"), nullptr);
  // An existing name is looked up, without regard to case, before a slot is needed, so this works
  // with the menu pool full.
  EXPECT_EQ(set().addMenu(nullptr, "POOL"), menu);  // an existing name is found
  EXPECT_EQ(set().addMenu(nullptr, ""), nullptr);
  set().reset();
  EXPECT_EQ(getDevMenuNodesInUse(), 0);
  EXPECT_EQ(getDevMenuMenusInUse(), 0);
}

TEST_F(DevMenu, NewNodesStartWithTheirLimitsAndCutNames) {
  int32_t value = 7;
  const std::string longName(80, 'q');
  CDevMenuNode* node = CDevMenuNode::addIntNode(nullptr, longName.c_str(), &value, 1, 9, 2);
  ASSERT_NE(node, nullptr);
  // 80 characters go in and 50 are kept, with the terminator in the extra byte of the name array.
  EXPECT_EQ(strlen(node->name), static_cast<size_t>(kDevMenuNameLength));
  // The starting value is read from the bound variable when the node is made.
  EXPECT_EQ(node->initial, 7);
  CDevMenuNode* plain = CDevMenuNode::addNode(nullptr, "plain", kDevMenuAction);
  // A node with no variable gets the widest limits, symmetric around zero, and the upper one also
  // as its initial value.
  EXPECT_EQ(plain->a, -2147483647);
  EXPECT_EQ(plain->b, 2147483647);
  EXPECT_EQ(plain->initial, 2147483647);
  static const SDevMenuOption kOptions[] = {{"Low", 1}, {"High", 5}};
  CDevMenuNode* choice = CDevMenuNode::addEnumNode(nullptr, "Choice", &value, kOptions, 2);
  // Calling expand directly creates the option nodes without using the navigation stack.
  CDevMenuNode::expand(choice);
  EXPECT_EQ(childNames(choice), (std::vector<std::string>{"Low", "High"}));
  // An option's setter writes through to the variable of the enumeration, so value goes from 7 to
  // 5.
  EXPECT_TRUE(choice->lastChild->setter(choice->lastChild, choice->lastChild->optionValue));
  EXPECT_EQ(value, 5);
}

TEST_F(DevMenu, ADestroyedActorResolvesToNothing) {
  CDevMenuNode* actors = openActors();
  CDevMenuNode* zed = actors->findChild("Zed");
  CActorBase* actor = zed->getActor();
  ASSERT_NE(actor, nullptr);
  // Unregistered before deletion so that the game keeps no pointer to the freed actor.
  game->unregisterActor(actor);
  delete actor;
  // The node itself is still in the list; only its handle has stopped resolving, so callers must
  // check for null.
  EXPECT_EQ(zed->getActor(), nullptr);
}

using DevMenuDeathTest = DevMenu;

// gtest runs suites whose names end in "DeathTest" ahead of the others; the alias reuses the same
// fixture for that.
TEST_F(DevMenuDeathTest, TheSeventeenthPinIsFatal) {
  CDevMenuNode* menu = set().addMenu(nullptr, "Pins");
  static int32_t values[17];
  // The nodes share the name "v" but are bound to separate variables, so each one takes a pin of
  // its own.
  for (int32_t i = 0; i < 16; ++i) set().toggleSelected(CDevMenuNode::addIntNode(menu, "v", &values[i], 0, 1, 1));
  EXPECT_EQ(set().runtimeCount, 16);
  CDevMenuNode* last = CDevMenuNode::addIntNode(menu, "v", &values[16], 0, 1, 1);
  // The statement runs in a child process, so here the list still has 16 pins when TearDown resets
  // it.
  EXPECT_DEATH(set().toggleSelected(last), "Too many nodes in the run-time menu. 16 allowed.");
}

TEST_F(DevMenuDeathTest, MoreThan7000ActorsIsFatal) {
  // Adds 7000 - 4 + 1 = 6997 props, which with the four from SetUp makes 7001, one over the limit.
  for (int32_t i = 0; i < kDevMenuMaxActors - 4 + 1; ++i) addProp("many", CVector(0, 0, 0), 0, 1.0f, 0);
  CDevMenuNode* node = CDevMenuNode::addNode(nullptr, "Actors", kDevMenuGenerator);
  EXPECT_DEATH(CDevMenuSet::listActors(node), "Too many actors in situation \\(max is 7000\\)");
}

TEST(DevMenuPath, AbbreviatePathForms) {
  struct Case {
    std::string text;
    int32_t maximum;
    std::string result;
  };
  const std::string sixty(60, 'x');
  // For the 60 x's no element fits, so 48 / 2 - 2 = 22 characters are kept at each end; with the
  // dots that makes 47 and leaves one byte for the terminator.
  const Case cases[] = {
      {"Actors\\Boat_1", 48, "Actors\\Boat_1"},
      // 60 characters: head "Actors\" (7) and tail "\Speed" (6) fit; adding
      // "Boat_with_a_rather_long_name\" to the head would not.
      {"Actors\\Boat_with_a_rather_long_name_xxxxxxxxxxx\\Sub\\Speed", 48, "Actors\\...\\Sub\\Speed"},
      {sixty, 48, std::string(22, 'x') + "..." + std::string(22, 'x')},
      // Only the head fits: the tail element is longer than what is left.
      {"ActorTypes\\" + sixty, 48, "ActorTypes\\..."},
  };
  for (const Case& c : cases) {
    char result[64];
    abbreviatePath(c.text.c_str(), result, c.maximum);
    EXPECT_EQ(std::string(result), c.result) << c.text;
    // Strictly less, because the maximum counts the terminating zero as well.
    EXPECT_LT(static_cast<int32_t>(strlen(result)), c.maximum);
  }
}

TEST_F(DevMenu, DvmMenusResolveTheirPaths) {
  SDvmFile good;
  good.paths = {"Actors\\Boat_1", "Actors\\Nobody", "ActorTypes\\CTestProp"};
  // "Nobody" matches no actor, so three paths give two nodes: an unresolved line is dropped
  // without failing the menu.
  writeDvm("Fishing.dvm", good);
  SDvmFile version2 = good;
  version2.damage = EDvmDamage::Version2;
  writeDvm("Two.dvm", version2);
  SDvmFile none = good;
  none.damage = EDvmDamage::NoVersion;
  writeDvm("None.dvm", none);
  SDvmFile unknown = good;
  unknown.damage = EDvmDamage::UnknownElement;
  writeDvm("Odd.dvm", unknown);
  SDvmFile longLine = good;
  // 7 + 1100 = 1107 characters, above the limit of 1023 for one path.
  longLine.paths.push_back("Actors\\" + std::string(1100, 'z'));
  writeDvm("Long.dvm", longLine);

  g_syncOpenGuard = 1;  // frames are running: the menu opens files anyway
  set().buildMenus();
  EXPECT_EQ(g_syncOpenGuard, 1);
  std::vector<std::string> menus;
  for (CDevMenuNode* m = set().firstMenu; m != nullptr; m = m->next) menus.push_back(m->name);
  // Five files and "Default": damaged files get a menu as well, since their content is not judged
  // until they are loaded.
  ASSERT_EQ(menus.size(), 6u);
  EXPECT_EQ(menus.back(), "Default");

  CDevMenuNode* fishing = set().findMenu("fishing");
  ASSERT_NE(fishing, nullptr);
  ASSERT_TRUE(set().enter(fishing));
  // Entering the menu is what reads its file, so the guard has to be restored here too, not only
  // after buildMenus.
  EXPECT_EQ(g_syncOpenGuard, 1);
  // Resolved nodes carry their whole path as the name, not just the last element.
  EXPECT_EQ(childNames(fishing), (std::vector<std::string>{"Actors\\Boat_1", "ActorTypes\\CTestProp"}));
  EXPECT_EQ(fishing->firstChild->kind, kDevMenuActor);
  EXPECT_EQ(fishing->lastChild->kind, kDevMenuClass);
  EXPECT_EQ(set().findMenu("temp"), nullptr);

  for (const char* name : {"Two", "None", "Odd"}) {
    CDevMenuNode* menu = set().findMenu(name);
    ASSERT_NE(menu, nullptr) << name;
    EXPECT_FALSE(set().loadDvmMenu(menu)) << name;
    EXPECT_EQ(menu->firstChild, nullptr) << name;
  }
  CDevMenuNode* longMenu = set().findMenu("Long");
  EXPECT_TRUE(set().loadDvmMenu(longMenu));
  EXPECT_EQ(childNames(longMenu).size(), 2u);  // the over-long line is skipped
  // The guard is a global that outlives the test, so it is returned to zero for those that follow.
  g_syncOpenGuard = 0;
  EXPECT_TRUE(CDevMenuSet::probeTweakDvm());
}
