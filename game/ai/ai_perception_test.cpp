// Tests of the controller's perception: the threat score as a table, the
// candidates' sight range, clearing and following a target, awareness on
// the ranges, the scan's random draw, and the game as it ships (nobody
// hostile). Hostility comes from a test relation table.

#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "ai/ai_test_fixture.h"
#include "base/math/random.h"
#include "entity/startup_registrations.h"

namespace {

/// Relations a test sets: (asker, other) -> value; 2 (neutral) otherwise.
std::map<std::pair<const CActorBase*, const CActorBase*>, int32_t> g_relations;

class CHostileWalker : public CAiWalker {
 public:
  CEntityClassType* getClassType() const override { return &s_classType; }
  int32_t getRelationTo(CActorBase* actor) override {
    auto it = g_relations.find({this, actor});
    return it != g_relations.end() ? it->second : CAiWalker::getRelationTo(actor);
  }
  static CEntityClassType s_classType;
};

int32_t s_hostileVersion = 1;
CEntity* makeHostile() { return new CHostileWalker(); }
CEntityClassType CHostileWalker::s_classType("CHostileWalker", makeHostile, &s_hostileVersion, 1,
                                             &CAiWalker::s_classType, sizeof(CHostileWalker));

/// A controller whose line of sight the test decides.
class CSightController : public CAiControllerBase {
 public:
  using CAiControllerBase::CAiControllerBase;
  bool hasLineOfSight(CActorBase* actor) override { return seen.count(actor) != 0; }
  std::map<CActorBase*, bool> seen;
};

uint32_t nextSeed(uint32_t x) { return (1103515245u * x + 12345u) & 0x7FFFFFFFu; }

class AiPerception : public CAiLakeTest {
 protected:
  void SetUp() override {
    CAiLakeTest::SetUp();
    registerEntityClass(g_entityClassRegistry, CHostileWalker::s_classType);
    if (CHostileWalker::s_classType.getMemberCount() == 0) CHostileWalker::s_classType.inheritFromParent();
    g_relations.clear();
  }
  void TearDown() override {
    if (owner != nullptr) owner->aiController = nullptr;
    ai.reset();
    g_relations.clear();
    CAiLakeTest::TearDown();
  }

  /// Opens the lake with count hostile walkers; "Hostile0" owns a sight
  /// controller and is the hero, so every one of them is listed.
  void open(int32_t count) {
    SLevelDescription level;
    level.setName = "lake";
    for (int32_t i = 0; i < count; ++i) level.actors.push_back({"Hostile" + std::to_string(i), "CHostileWalker", {}});
    openLevel(level);
    owner = at(0);
    owner->place(CVector(10, 0, 90));
    ai = std::make_unique<CSightController>(owner);
    owner->aiController = ai.get();
    ASSERT_TRUE(game->setHero(owner, 0));
  }
  CHostileWalker* at(int32_t i) {
    return dynamic_cast<CHostileWalker*>(game->findActorByName(("Hostile" + std::to_string(i)).c_str()));
  }
  void list() {
    services.roomCount = 2;
    services.roomCentre[0] = owner->getPosition();
    services.roomCentre[1] = owner->getPosition();
    game->buildActiveSetActorList();
    game->updateSetActors();
  }
  static void hostile(CActorBase* a, CActorBase* b, int32_t value = 1) { g_relations[{a, b}] = value; }
  /// One scan now.
  void scan() {
    ai->scanTimer = 0.0f;
    ai->scanForTargets(0.1f);
  }

  CHostileWalker* owner = nullptr;
  std::unique_ptr<CSightController> ai;
};

// score = (12 x proximity + threat + 10 x sight + outnumber + engaged) / 25,
// with proximity = 1 - d^2 / 10000.
TEST_F(AiPerception, TheScoreWeighsProximityThreatSightOutnumberAndEngagement) {
  open(6);
  CHostileWalker* other = at(1);
  // other has two friends (2, 3) and one enemy (4); the owner has one enemy.
  hostile(other, at(2), 0);
  hostile(other, at(3), 0);
  hostile(other, at(4), 1);
  hostile(owner, other, 1);
  list();
  struct SCase {
    const char* what;
    float distance;
    bool visible, isTarget, remembered;
    float expected;  // 0 for a candidate scoring nothing
  };
  auto score = [](float d, float threat, float sight, float outnumber, float engaged) {
    return (12.0f * (1.0f - d * d / 10000.0f) + threat + 10.0f * sight + outnumber + engaged) / 25.0f;
  };
  const float outnumber = 1.0f - 1.0f / 2.0f;
  const SCase cases[] = {
      {"seen", 10.0f, true, false, false, score(10, 0.5f, 1.0f, outnumber, 0.0f)},
      {"unseen inside the aware range", 20.0f, false, false, false, score(20, 0.5f, 0.5f, outnumber, 0.0f)},
      {"unseen beyond the aware range", 30.0f, false, false, false, 0.0f},
      {"unseen target far away", 60.0f, false, true, false, score(60, 1.0f, 0.5f, outnumber, 1.0f)},
      {"remembered attacker", 40.0f, true, false, true, score(40, 1.0f, 1.0f, outnumber, 1.0f)},
      {"beyond 100 feet", 120.0f, true, false, false, score(120, 0.5f, 1.0f, outnumber, 0.0f)},
  };
  for (const SCase& k : cases) {
    other->place(owner->getPosition() + CVector(k.distance * 0.6f, 0, -k.distance * 0.8f));
    ai->seen.clear();
    if (k.visible) ai->seen[other] = true;
    ai->setTarget(k.isTarget ? other : nullptr, 1, false);
    ai->rememberedAttacker = k.remembered ? other : nullptr;
    float value = -1.0f;
    bool visible = true;
    ai->scoreCandidate(other, value, visible);
    EXPECT_NEAR(value, std::clamp(k.expected, 0.0f, 1.0f), 1e-5f) << k.what;
    EXPECT_EQ(visible, k.visible) << k.what;
  }

  // A hero counts as a threat; the owner's target engages a character that
  // targets the owner.
  CSightController theirs(other);
  other->aiController = &theirs;
  theirs.target = owner;
  other->place(owner->getPosition() + CVector(0, 0, -10));
  ai->seen[other] = true;
  ai->setTarget(at(5), 1, false);
  ai->rememberedAttacker = nullptr;
  float value = 0.0f;
  bool visible = false;
  ai->scoreCandidate(other, value, visible);
  EXPECT_NEAR(value, score(10, 1.0f, 1.0f, outnumber, 1.0f) > 1.0f ? 1.0f : score(10, 1.0f, 1.0f, outnumber, 1.0f),
              1e-5f);
  other->aiController = nullptr;
}

TEST_F(AiPerception, ACandidateExactlyAtTheSightRangeStays) {
  open(3);
  hostile(owner, at(1));
  hostile(owner, at(2));
  list();
  ai->seen[at(1)] = true;
  ai->seen[at(2)] = true;
  // Horizontal distance 50 (raised 10 feet: heights are ignored), and 50.5.
  at(1)->place(owner->getPosition() + CVector(30, 10, -40));
  at(2)->place(owner->getPosition() + CVector(30.3f, 0, -40.4f));
  scan();
  EXPECT_EQ(ai->target, at(1));
  EXPECT_EQ(ai->targetMode, 1);
  EXPECT_FLOAT_EQ(ai->targetDistance, (at(1)->getPosition() - owner->getPosition()).length());

  // Beyond the range a character is a candidate only while it is the target.
  at(1)->place(owner->getPosition() + CVector(60, 0, 0));
  ai->seen.erase(at(1));
  ai->setTarget(at(2), 1, false);
  ai->seen.erase(at(2));
  scan();
  EXPECT_EQ(ai->target, at(2));
  EXPECT_EQ(ai->targetMode, 2);
}

TEST_F(AiPerception, CandidatesThatAllScoreZeroClearTheTarget) {
  open(2);
  hostile(owner, at(1));
  list();
  at(1)->place(owner->getPosition() + CVector(0, 0, -40));  // unseen, beyond the aware range
  ai->setTarget(owner, 1, true);  // any actor that is not a candidate
  ai->attackerMemoryTimer = 0.0f;
  scan();
  EXPECT_EQ(ai->target, nullptr);
  EXPECT_EQ(ai->targetMode, 0);
  EXPECT_FALSE(ai->targetFlag);
  EXPECT_EQ(ai->targetDistance, 1e20f);
  EXPECT_EQ(ai->focusActor, nullptr);
}

TEST_F(AiPerception, ASeenTargetThatLeavesIsFollowedTenSecondsUnseen) {
  open(2);
  CHostileWalker* other = at(1);
  hostile(owner, other);
  list();
  other->place(owner->getPosition() + CVector(0, 0, -20));
  ai->seen[other] = true;
  scan();
  ASSERT_EQ(ai->target, other);
  ASSERT_EQ(ai->targetMode, 1);

  // No longer hostile: no candidate; followed unseen, the distance refreshed.
  hostile(owner, other, 2);
  other->place(owner->getPosition() + CVector(0, 0, -30));
  scan();
  EXPECT_EQ(ai->target, other);
  EXPECT_EQ(ai->targetMode, 2);
  EXPECT_EQ(ai->lostTargetTimer, 10.0f);
  EXPECT_FLOAT_EQ(ai->targetDistance, 30.0f);
  ai->updateTimers(9.5f);
  other->place(owner->getPosition() + CVector(0, 0, -35));
  scan();
  EXPECT_FLOAT_EQ(ai->targetDistance, 35.0f);
  ai->updateTimers(0.5f);
  other->place(owner->getPosition() + CVector(0, 0, -45));
  scan();
  EXPECT_EQ(ai->target, other);
  EXPECT_EQ(ai->targetMode, 2);
  EXPECT_FLOAT_EQ(ai->targetDistance, 35.0f);

  // While the scan timer runs, a target that is not hostile is dropped.
  ai->scanTimer = 0.3f;
  ai->scanForTargets(0.1f);
  EXPECT_EQ(ai->target, nullptr);
  EXPECT_EQ(ai->scanTimer, 0.0f);
}

TEST_F(AiPerception, AwarenessFollowsTheRangesStrictly) {
  open(2);
  CHostileWalker* other = at(1);
  struct SCase {
    int32_t from;
    float distance;  // < 0: no target
    float awareTimer;
    int32_t to;
  };
  const SCase cases[] = {
      {0, -1, 0, 0},      {0, 12.4f, 0, 2},  {0, 12.5f, 0, 1},   {0, 24.9f, 0, 1},  {0, 25.0f, 0, 0},
      {1, 12.4f, 3, 2},   {1, 20.0f, 3, 1},  {1, 20.0f, 0, 2},   {1, 30.0f, 3, 1},  {1, 30.0f, 0, 0},
      {1, -1, 3, 1},      {1, -1, 0, 0},     {2, 40.0f, 0, 2},   {2, -1, 0, 0},
  };
  for (const SCase& k : cases) {
    ai->awareness = k.from;
    ai->awareTimer = k.awareTimer;
    ai->attackerMemoryTimer = 0.0f;
    if (k.distance < 0.0f) {
      ai->setTarget(nullptr, 0, false);
    } else {
      ai->setTarget(other, 1, false);
      ai->targetDistance = k.distance;
    }
    ai->updateAwareness();
    EXPECT_EQ(ai->awareness, k.to) << k.from << " at " << k.distance << " timer " << k.awareTimer;
  }
  // Entering 1 starts the aware time; 0 clears the owner's awareness timer.
  ai->awareness = 0;
  ai->setTarget(other, 1, false);
  ai->targetDistance = 20.0f;
  ai->updateAwareness();
  EXPECT_EQ(ai->awareTimer, ai->awareTime);
  owner->awarenessTimer = 3.0f;
  ai->setTarget(nullptr, 0, false);
  ai->awareness = 2;
  ai->updateAwareness();
  EXPECT_EQ(ai->awareness, 0);
  EXPECT_EQ(owner->awarenessTimer, 0.0f);
  ai->attackerMemoryTimer = 1.0f;
  ai->updateAwareness();
  EXPECT_EQ(ai->awareness, 2);
}

TEST_F(AiPerception, AScanWithNobodyInRangeDrawsOnce) {
  open(2);
  hostile(owner, at(1));
  list();
  at(1)->place(owner->getPosition() + CVector(80, 0, 0));
  randomSeed = 12345u;
  scan();
  EXPECT_EQ(randomSeed, nextSeed(12345u));
  EXPECT_GE(ai->scanTimer, 0.5f);
  EXPECT_LT(ai->scanTimer, 0.9f);
  EXPECT_EQ(ai->target, nullptr);
  // While the timer runs no draw is taken.
  ai->scanForTargets(0.1f);
  EXPECT_EQ(randomSeed, nextSeed(12345u));
}

// As the game ships nobody is hostile: the controller's own frames find no
// target and stay unaware; the real line of sight sees across open water.
TEST_F(AiPerception, AsShippedNobodyIsATarget) {
  openLake(3);
  CAiWalker* w = walker(0);
  w->place(CVector(10, 0, 90));
  walker(1)->place(CVector(15, 0, 90));
  walker(2)->place(CVector(10, 0, 70));
  ASSERT_TRUE(game->setHero(w, 0));
  services.roomCount = 2;
  services.roomCentre[0] = w->getPosition();
  services.roomCentre[1] = w->getPosition();
  game->buildActiveSetActorList();
  game->updateSetActors();
  for (int32_t i = 0; i < 30; ++i) w->aiFrame(0.1f);
  EXPECT_EQ(w->ai().target, nullptr);
  EXPECT_EQ(w->ai().awareness, 0);
  EXPECT_TRUE(w->ai().hasLineOfSight(walker(1)));
  CVector pos;
  w->ai().getTargetPos(pos);
  EXPECT_EQ(pos, CVector(0, 0, 0));
}

}  // namespace
