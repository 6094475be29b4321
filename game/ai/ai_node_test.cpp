// Tests of AI way nodes: the name and class filters, the crowd rule, the
// hero override, the idle time, the animation block in levels (any letter
// case, a missing key), the seeded choice of animations, bounds and the
// node position; and a character's use of a node through its three states.

#include "ai/ai_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "ai/ai_test_fixture.h"
#include "cib_writer.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/text/property_writer.h"
#include "base/math/random.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_instance.h"

namespace {

std::vector<std::string> g_calls;
std::vector<CVector> g_spheres;

void onArrival(CMirtoArgs& args) {
  g_calls.push_back(std::string("arrival ") + getActorFromScriptRef(args.getRaw(4))->getName());
}
void onCompletion(CMirtoArgs& args) {
  g_calls.push_back(std::string("completion ") + getActorFromScriptRef(args.getRaw(4))->getName());
}
void onEnRoute(CMirtoArgs& args) {
  g_calls.push_back(std::string("enRoute ") + getActorFromScriptRef(args.getRaw(4))->getName());
}

/// A controller the test moves to its target.
class CNodeController : public IAiController {
 public:
  bool isAtTarget() override { return atTarget; }
  void steer(float dt) override { ++steers; }
  void updateMovement(float dt) override { ++moves; }
  void setHoldPosition(bool hold) override { held = hold; }
  void setTargetPoint(const CVector& point) override { ++targetsSet; }
  bool atTarget = false;
  int32_t targetsSet = 0;
  bool held = false;
  int32_t steers = 0;
  int32_t moves = 0;
};

/// Names of the sample skeleton's animations by index.
const char* const kSampleAnimations[] = {"home", "walk", "wave", "idle", "stride"};

class AiNode : public CAiLakeTest {
 protected:
  void SetUp() override {
    CAiLakeTest::SetUp();
    CAINode::registerClass();
    MirtoVirtualMachine::declareNative(nullptr, "void nodeArrival(@CAINode n, @CCharacter c)", onArrival);
    MirtoVirtualMachine::declareNative(nullptr, "void nodeCompletion(@CAINode n, @CCharacter c)", onCompletion);
    MirtoVirtualMachine::declareNative(nullptr, "void nodeEnRoute(@CAINode n, @CCharacter c)", onEnRoute);
    CAINode::setDebugSphereHook([](const CVector& centre, float radius, uint32_t colour) {
      EXPECT_EQ(radius, 1.0f);
      EXPECT_EQ(colour, 0x99FFFF00u);
      g_spheres.push_back(centre);
    });
    g_calls.clear();
    g_spheres.clear();
  }
  void TearDown() override {
    CAINode::setDebugSphereHook(nullptr);
    CAiLakeTest::TearDown();
  }

  /// The lake with walkers and a node "Node" at (10, 0, 50) with the
  /// properties given.
  void openWithNode(int32_t walkers, std::vector<SLevelPair> properties, std::vector<SLevelActorBlock> blocks = {}) {
    SLevelDescription level;
    level.setName = "lake";
    for (int32_t i = 0; i < walkers; ++i) level.actors.push_back({"Walker" + std::to_string(i), "CAiWalker", {}});
    properties.push_back({"pos", "10, 0, 50"});
    level.actors.push_back({"Node", "CAINode", properties});
    level.actorBlocks = std::move(blocks);
    openLevel(level);
    node = asAINode(actor("Node"));
    ASSERT_NE(node, nullptr);
  }
  /// The character list with walker 0 as the hero.
  void list(CActorBase* hero) {
    ASSERT_TRUE(game->setHero(hero, 0));
    services.roomCount = 2;
    services.roomCentre[0] = node->getPosition();
    services.roomCentre[1] = node->getPosition();
    game->buildActiveSetActorList();
    game->updateSetActors();
  }
  static SLevelActorBlock animationBlock(const char* tag, int32_t skipKey = -1) {
    SLevelActorBlock block{"Node", tag, {{"numAnis", "3"}}};
    for (int32_t slot = 0, k = 0; slot < 7; ++slot) {
      for (int32_t alt = 0; alt < 4; ++alt, ++k) {
        if (k == skipKey) continue;
        const char* name = alt <= slot % 3 ? kSampleAnimations[(slot + alt) % 5] : "";
        block.properties.push_back({"animationNames_" + std::to_string(slot) + "_" + std::to_string(alt), name});
      }
    }
    return block;
  }

  CAINode* node = nullptr;
};

TEST(AiNodeFilter, CommaPartsMatchInPlaceAndOverlongPartsMatchNothing) {
  const std::string part47(47, 'a');
  const std::string part48(48, 'a');
  const struct {
    std::string filter, name;
    bool matches;
  } cases[] = {
      {"*", "Anyone", true},
      {"Bob*,Ann?", "bobby", true},
      {"Bob*,Ann?", "Anne", true},
      {"Bob*,Ann?", "Ann", false},
      {"Bob*,Ann?", "Carl", false},
      {"A,B", "A,B", true},  // the whole filter first
      {"Guard?,", "Guard1", true},
      {"x," + part47, part47, true},
      {"x," + part48, part48, false},
      {part48, part48, true},  // the whole filter is not cut
      {"x," + part48 + ",Carl", "carl", true},
  };
  for (const auto& k : cases) EXPECT_EQ(CAINode::nameFilterMatches(k.filter.c_str(), k.name.c_str()), k.matches) << k.filter << " " << k.name;
}

TEST_F(AiNode, FiltersCrowdingAndTheHeroDecideWhoMayUseTheNode) {
  openWithNode(3, {{"filterBaseName", "Walker0,Guard*"}});
  CAiWalker* w0 = walker(0);
  CAiWalker* w1 = walker(1);
  CAiWalker* w2 = walker(2);
  w0->place(CVector(10, 0, 70));
  w1->place(CVector(10, 0, 75));
  w2->place(CVector(60, 0, 90));
  list(w1);
  EXPECT_TRUE(node->canBeUsedBy(w0));
  EXPECT_FALSE(node->canBeUsedBy(w1));
  EXPECT_FALSE(node->canBeUsedBy(nullptr));

  // The class filter: a list of class names, or "*".
  node->allowedClasses = "CAiTestBox,CAiWalker";
  EXPECT_TRUE(node->canBeUsedBy(w0));
  node->allowedClasses = "CAiTestBox";
  EXPECT_FALSE(node->canBeUsedBy(w0));
  node->allowedClasses = "*";
  EXPECT_TRUE(node->canBeUsedBy(w0));

  // A hero passes both filters when heroes may use the node.
  node->heroCanUseMeFlag = 1;
  node->allowedClasses = "CAiTestBox";
  EXPECT_TRUE(node->canBeUsedBy(w1));
  EXPECT_FALSE(node->canBeUsedBy(w0));
  node->allowedClasses = "CCharacter";

  // Another listed character exactly 4 feet away blocks the node.
  w2->place(CVector(10, 0, 54));
  game->updateSetActors();
  EXPECT_FALSE(node->canBeUsedBy(w0));
  w2->place(CVector(10, 0, 54.01f));
  game->updateSetActors();
  EXPECT_TRUE(node->canBeUsedBy(w0));

  // Only a free node is handed out.
  node->setState(CAINode::kReserved, w0);
  EXPECT_FALSE(node->canBeUsedBy(w0));
}

TEST_F(AiNode, IdleTimeCoolsTheNodeDownAndLockingRefusesChanges) {
  openWithNode(0, {{"idleTime", "0"}});
  node->setInUse(true);
  EXPECT_EQ(node->getState(), CAINode::kCoolingDown);
  node->process(0.0f);
  EXPECT_EQ(node->getState(), CAINode::kFree);

  node->idleTime = 5.0f;
  ASSERT_TRUE(node->setState(CAINode::kCoolingDown, nullptr));
  EXPECT_EQ(node->getIdleTimer(), 5.0f);
  node->process(4.9f);
  EXPECT_EQ(node->getState(), CAINode::kCoolingDown);
  node->process(0.1f);
  EXPECT_EQ(node->getState(), CAINode::kFree);
  EXPECT_EQ(node->getIdleTimer(), 0.0f);
  node->setInUse(true);
  node->setInUse(false);
  EXPECT_EQ(node->getState(), CAINode::kFree);

  ASSERT_TRUE(node->setState(CAINode::kLocked, nullptr));
  EXPECT_FALSE(node->setState(CAINode::kFree, nullptr));
  node->setInUse(true);
  node->startEnRoute(nullptr);
  EXPECT_EQ(node->getState(), CAINode::kLocked);
}

TEST_F(AiNode, TheAnimationBlockIsReadInAnyCaseAndSavedBack) {
  openWithNode(0, {}, {animationBlock("ANIMATION_list")});
  EXPECT_EQ(node->numAnis, 3);
  EXPECT_STREQ(node->animationNames[0][0].c_str(), "home");
  EXPECT_STREQ(node->animationNames[0][1].c_str(), "");
  EXPECT_STREQ(node->animationNames[2][2].c_str(), "stride");
  EXPECT_STREQ(node->animationNames[6][0].c_str(), "walk");

  // Saved under "Animation_list" after the properties.
  COutStreamMemory out;
  String error;
  {
    CWriter writer(&out);
    ASSERT_TRUE(node->writeProperties(&writer, error)) << error.c_str();
  }
  const std::string text(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
  const size_t block = text.find("Animation_list");
  ASSERT_NE(block, std::string::npos);
  EXPECT_GT(block, text.find("m_bMustPass"));
  EXPECT_NE(text.find("animationNames_6_3"), std::string::npos);
}

TEST_F(AiNode, ABlockWithAMissingKeyFailsTheLevel) {
  SLevelDescription level;
  level.setName = "lake";
  level.actors.push_back({"Node", "CAINode", {}});
  level.actorBlocks = {animationBlock("Animation_list", 13)};
  ASSERT_TRUE(writeLevelFile(level, "world/lake.lvl"));
  invalidateDiskPathCache();
  FastString error;
  EXPECT_FALSE(game->openWorld("lake.lvl", error));
  EXPECT_NE(std::string(error.c_str()).find("animationNames_3_1"), std::string::npos) << error.c_str();
}

// Slot i is filled while a unit draw u gives i / 7 <= u; each filled slot
// then draws one of its non-empty names.
TEST_F(AiNode, AnimationsAreDrawnSlotBySlotFromTheSeededSequence) {
  SLevelDescription level;
  level.setName = "lake";
  level.actors = {{"Sample", "CSampleCharacter", {{"charInfoFilename", "Hero.cit"}}},
                  {"Node", "CAINode", {{"pos", "10, 0, 50"}}}};
  level.actorBlocks = {animationBlock("Animation_list")};
  writeCib("Hero", cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts)}));
  openLevel(level);
  node = asAINode(actor("Node"));
  CCharacter* sample = asCharacter(actor("Sample"));
  ASSERT_TRUE(sample->hasAnimatedModel());
  for (uint32_t seed : {1u, 77u, 123456u, 99999u}) {
    randomSeed = seed;
    std::vector<int32_t> expected(7, -1);
    for (int32_t slot = 0; slot < 7; ++slot) {
      if (static_cast<float>(slot) / 7.0f > fRand(0.0f, 1.0f)) break;
      const int32_t n = slot % 3 + 1;
      const int32_t pick = iRand(0, n - 1);
      expected[slot] = (slot + pick) % 5;  // the sample skeleton's order
    }
    const uint32_t after = randomSeed;
    randomSeed = seed;
    node->startEnRoute(sample);
    EXPECT_EQ(randomSeed, after) << seed;
    for (int32_t slot = 0; slot < 7; ++slot) EXPECT_EQ(node->getChosenAnimation(slot), expected[slot]) << seed;
    EXPECT_GE(node->getChosenAnimation(0), 0);
    EXPECT_EQ(node->getState(), CAINode::kReserved);
    node->setState(CAINode::kFree, nullptr);
  }
  // The ring of animations wraps after seven.
  for (int32_t i = 0; i < 7; ++i) node->nextAnimation();
  EXPECT_EQ(node->nextAnimation(), node->getChosenAnimation(0));
}

TEST_F(AiNode, SetupBoundsPositionWarningsAndTheHeroMark) {
  openWithNode(1, {{"m_bMustPass", "1"}, {"heroCanUseMeFlag", "1"}, {"contextDisplayTag", "NoSuchTag"}});
  EXPECT_EQ(node->getBounds().min, CVector(-20, 0, -2));
  EXPECT_EQ(node->getBounds().max, CVector(20, 6, 2));
  EXPECT_EQ(node->getFlags() & (kActorFlagListedForView | kActorFlagCollidable), 0u);
  bool warned = false;
  for (int32_t i = 0; i < setupWarnings.getCount(); ++i)
    warned |= std::string(setupWarnings.get(i)).find("Node - Undefined context display tag 'NoSuchTag'") != std::string::npos;
  EXPECT_TRUE(warned);
  CVector pos;
  node->getPos(pos);
  EXPECT_EQ(pos, CVector(10, 4, 52));

  // A hero within sqrt(243) feet is marked 4 feet above the node.
  CAiWalker* hero = walker(0);
  hero->place(CVector(10, 0, 65.5f));
  list(hero);
  node->process(0.0f);
  ASSERT_EQ(g_spheres.size(), 1u);
  EXPECT_EQ(g_spheres[0], CVector(10, 4, 50));
  hero->place(CVector(10, 0, 65.6f));
  node->process(0.0f);
  EXPECT_EQ(g_spheres.size(), 1u);

  // Without m_bMustPass the bounds are the small box.
  CAINode small;
  String error;
  ASSERT_TRUE(small.setup(error, nullptr)) << error.c_str();
  EXPECT_EQ(small.getBounds().min, CVector(-0.5f, 0, -0.5f));
  EXPECT_EQ(small.getBounds().max, CVector(0.5f, 1.0f, 0.5f));
}

// A hero within 9 feet gets the node's context text: the value of the
// script symbol its tag names, with 1 and -1.0.
TEST_F(AiNode, AHeroCloseByGetsTheContextText) {
  String error;
  ASSERT_NE(MirtoVirtualMachine::addExport(0, kMirtoExportInt, "NodeHint", 4242, &error), nullptr) << error.c_str();
  static std::vector<int32_t> shown;
  shown.clear();
  CAINode::setContextDisplayHook([](int32_t value, int32_t mode, float time) {
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(time, -1.0f);
    shown.push_back(value);
  });
  openWithNode(1, {{"heroCanUseMeFlag", "1"}, {"contextDisplayTag", "NodeHint"}});
  ASSERT_NE(node->getContextDisplaySymbol(), nullptr);
  CAiWalker* hero = walker(0);
  hero->place(CVector(10, 0, 59));
  list(hero);
  node->process(0.0f);
  EXPECT_EQ(shown, (std::vector<int32_t>{4242}));
  hero->place(CVector(10, 0, 59.1f));
  node->process(0.0f);
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(g_spheres.size(), 2u);
  CAINode::setContextDisplayHook(nullptr);
}

// Approach (60 s) under the controller, settle onto the node with the
// arrival event and its first animation, perform (25 s), then free.
TEST_F(AiNode, ACharacterUsesANodeThroughItsThreeStates) {
  SLevelDescription level;
  level.setName = "lake";
  level.actors = {{"Sample", "CSampleCharacter", {{"charInfoFilename", "Hero.cit"}}},
                  {"Node",
                   "CAINode",
                   {{"pos", "10, 0, 50"},
                    {"arrivalEvent", "void nodeArrival(@CAINode,@CCharacter)"},
                    {"completionEvent", "void nodeCompletion(@CAINode,@CCharacter)"},
                    {"enRouteEvent", "void nodeEnRoute(@CAINode,@CCharacter)"}}}};
  level.actorBlocks = {animationBlock("Animation_list")};
  writeCib("Hero", cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts)}));
  openLevel(level);
  node = asAINode(actor("Node"));
  CCharacter* c = asCharacter(actor("Sample"));
  ASSERT_NE(node, nullptr);
  c->warpToEuler(CVector(10, 0, 45), CEulerAngles(0, 0, 0));
  IAiController* own = c->aiController;
  CNodeController ai;
  c->aiController = &ai;
  ASSERT_TRUE(game->setHero(c, 0));

  c->useAINode(node);
  EXPECT_EQ(c->aiNode, node);
  EXPECT_EQ(c->aiNodeState, 0);
  EXPECT_EQ(c->aiNodeTimer, 60.0f);
  EXPECT_EQ(node->getState(), CAINode::kReserved);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"enRoute Sample"}));
  // Whoever chose the node (a node goal, the drive goal) aims the
  // controller; using the node leaves the target point alone.
  EXPECT_EQ(ai.targetsSet, 0);

  // Approach: the controller steers and moves while not at the target; the
  // node timer does not run in this state.
  c->motionFlags = 0;
  EXPECT_TRUE(c->updateAINodeUse(0.1f));
  EXPECT_EQ(ai.steers, 1);
  EXPECT_EQ(ai.moves, 1);
  EXPECT_EQ(c->motionFlags & 2, 2);
  c->updateTimers(10.0f);
  EXPECT_EQ(c->aiNodeTimer, 60.0f);
  ai.atTarget = true;
  EXPECT_TRUE(c->updateAINodeUse(0.1f));
  EXPECT_EQ(c->aiNodeState, 1);
  EXPECT_EQ(c->aiNodeTimer, 25.0f);
  EXPECT_TRUE(ai.held);

  // Settle: a 0.05-foot step toward the node, the arrival event, the
  // node's first animation on layer 0.
  c->maxTurnStep = 0.1f;
  c->moveRequest = CVector(0, 0, 0);
  const int32_t first = node->getChosenAnimation(0);
  EXPECT_TRUE(c->updateAINodeUse(0.1f));
  EXPECT_EQ(c->aiNodeState, 2);
  EXPECT_NEAR(c->moveRequest.z, 0.05f, 1e-5f);
  EXPECT_EQ(c->turnRate, 0.0f);
  EXPECT_EQ(g_calls.back(), "arrival Sample");
  EXPECT_EQ(c->getModelInstanceOf()->getLayer(0).animation, first);

  // Perform until the 25 seconds have run.
  c->updateTimers(24.0f);
  EXPECT_TRUE(c->updateAINodeUse(0.1f));
  c->updateTimers(1.0f);
  EXPECT_FALSE(c->updateAINodeUse(0.1f));
  EXPECT_EQ(c->aiNode, nullptr);
  EXPECT_EQ(c->aiNodeState, 0);
  EXPECT_EQ(node->getState(), CAINode::kFree);
  EXPECT_EQ(c->leaveAINode(true), 0);

  // Leaving with the event: completion, then the node cools down.
  c->useAINode(node);
  EXPECT_EQ(c->leaveAINode(true), 1);
  EXPECT_EQ(g_calls.back(), "completion Sample");
  EXPECT_EQ(node->getState(), CAINode::kCoolingDown);
  c->aiController = own;
}

}  // namespace

#include "anim/skeleton.h"
#include "base/core/string_utils.h"
#include "characters/human.h"
#include "entity/startup_registrations.h"

namespace {

std::vector<std::string> g_signals;
void onSignal(CMirtoArgs& args) { g_signals.push_back(args.getString(8)); }

// A person of the sample figure for the node events.
class CNodePerson : public CHuman {
 public:
  CNodePerson() {
    modelInstance.setPoser(this);
    setModelInstance(&modelInstance);
  }
  CEntityClassType* getClassType() const override { return &s_classType; }
  IActorModel* getDeformableModelInstance() override { return modelInstance.getActorModel(); }
  bool validateModel(String&) override { return true; }
  bool findNamedBones(String&) override { return true; }
  CDeformableModelInstance modelInstance;
  static CEntityClassType s_classType;
};
int32_t s_nodePersonVersion = 1;
CEntity* makeNodePerson() { return new CNodePerson(); }
CEntityClassType CNodePerson::s_classType("CNodePerson", makeNodePerson, &s_nodePersonVersion, 1,
                                          &g_entityClass_CHuman, sizeof(CNodePerson));

SAnimEvent numberedEvent(int32_t number, const char* eventName = nullptr) {
  SAnimEvent e;
  e.kind = 0;
  e.number = number;
  if (eventName != nullptr) {
    CUserDataItem item;
    item.key = hashString("eventName", 0);
    item.setString(eventName);
    e.parameters.add(item);
  }
  return e;
}

// Event 400 plays the node's next chosen animation on layer 0 and, when the
// node has none left, leaves it with its completion event; 410 hands the
// event's "eventName" to the node's animation signal. Away from a node both
// do nothing.
TEST_F(AiNode, APersonsAnimationEventsDriveTheNodeItUses) {
  CHuman::registerClass();
  registerEntityClass(g_entityClassRegistry, CNodePerson::s_classType);
  if (CNodePerson::s_classType.getMemberCount() == 0) CNodePerson::s_classType.inheritFromParent();
  MirtoVirtualMachine::declareNative(nullptr, "void nodeSignal(@CAINode n, @CCharacter c, String text)", onSignal);
  g_signals.clear();
  SLevelDescription level;
  level.setName = "lake";
  level.actors = {{"Person", "CNodePerson", {{"charInfoFilename", "Hero.cit"}}},
                  {"Node",
                   "CAINode",
                   {{"pos", "10, 0, 50"},
                    {"completionEvent", "void nodeCompletion(@CAINode,@CCharacter)"},
                    {"animationSignalEvent", "void nodeSignal(@CAINode,@CCharacter,String)"}}}};
  level.actorBlocks = {animationBlock("Animation_list")};
  writeCib("Hero", cibFile("Hero.cit", {makeCibVariant(kHero, "Green", kHeroParts)}));
  openLevel(level);
  node = asAINode(actor("Node"));
  auto* person = static_cast<CNodePerson*>(asCharacter(actor("Person")));
  ASSERT_NE(node, nullptr);
  ASSERT_NE(person, nullptr);
  ASSERT_EQ(setupErrors.getCount(), 0) << setupErrors.get(0);

  // Without a node: nothing.
  const SAnimEvent next = numberedEvent(400);
  const SAnimEvent signal = numberedEvent(410, "splash");
  const int32_t before = person->modelInstance.getLayer(0).animation;
  person->handleAnimationEvent(&next);
  person->handleAnimationEvent(&signal);
  EXPECT_EQ(person->modelInstance.getLayer(0).animation, before);
  EXPECT_TRUE(g_signals.empty());

  randomSeed = 77u;
  person->useAINode(node);
  ASSERT_EQ(person->aiNode, node);
  int32_t chosen = 0;
  while (chosen < 7 && node->getChosenAnimation(chosen) >= 0) ++chosen;
  ASSERT_GE(chosen, 1);
  for (int32_t i = 0; i < chosen; ++i) {
    person->handleAnimationEvent(&next);
    EXPECT_EQ(person->modelInstance.getLayer(0).animation, node->getChosenAnimation(i)) << i;
    EXPECT_EQ(person->aiNode, node);
  }
  person->handleAnimationEvent(&signal);
  EXPECT_EQ(g_signals, (std::vector<std::string>{"splash"}));
  // The chosen ones are used up: the next 400 leaves the node.
  g_calls.clear();
  person->handleAnimationEvent(&next);
  EXPECT_EQ(person->aiNode, nullptr);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"completion Person"}));
  EXPECT_EQ(node->getState(), CAINode::kCoolingDown);
}

}  // namespace
