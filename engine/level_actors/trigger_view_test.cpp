// Triggers of types 7 and 8 seen through the views of character heroes: the
// hero's horizontal distance against the focus distance, the look ray of
// type 7 into the box and a wall of the level between that blocks it; the
// soft-body filter, the damage record's trigger flag and the flags of a
// damage trigger's collision answer.

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "actors/damage_info.h"
#include "base/core/str_list.h"
#include "base/math/scalar_math.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "gamebase/game_base.h"
#include "level_actors/character_queries.h"
#include "level_actors/level_actors_test_support.h"
#include "level_actors/trigger.h"
#include "scene/display_list.h"
#include "script/script_vm.h"
#include "view/base_view.h"
#include "world/portal_set.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;

std::vector<std::string> g_log;
std::map<const CActorBase*, CBaseView*> g_views;
std::map<const CActorBase*, int32_t> g_softBodies;

void logEnter(CMirtoArgs&) { g_log.push_back("enter"); }
void logLeave(CMirtoArgs&) { g_log.push_back("leave"); }

CBaseView* viewOf(CActorBase* a) {
  auto it = g_views.find(a);
  return it != g_views.end() ? it->second : nullptr;
}
int32_t softBodyOf(CActorBase* a) {
  auto it = g_softBodies.find(a);
  return it != g_softBodies.end() ? it->second : kNoSoftBody;
}

class TriggerViewTest : public CLevelActorsTest {
 protected:
  void SetUp() override {
    CLevelActorsTest::SetUp();
    CTrigger::registerClass();
    MirtoVirtualMachine::declareNative(nullptr, "void tvEnter(@CTrigger t, @CActor a)", logEnter);
    MirtoVirtualMachine::declareNative(nullptr, "void tvLeave(@CTrigger t, @CActor a)", logLeave);
    SCharacterQueries queries;
    queries.ownView = viewOf;
    queries.softBodyState = softBodyOf;
    setCharacterQueries(queries);
    g_log.clear();
    g_views.clear();
    g_softBodies.clear();
    g_displayList.reset();
  }
  void TearDown() override {
    setCharacterQueries(SCharacterQueries{});
    g_views.clear();
    g_softBodies.clear();
    for (CTrigger* t : m_triggers) delete t;
    m_triggers.clear();
    g_displayList.reset();
    CLevelActorsTest::TearDown();
  }
  // A trigger over x, z in [-1, 1] and y in [0, 2] at the origin, focus
  // distance 3, its enter and leave events logged.
  CTrigger* make(int32_t type) {
    auto* t = new CTrigger();
    m_triggers.push_back(t);
    t->setName("Look");
    t->activationType = type;
    t->triggerSize = CVector(2, 2, 2);
    t->actorEnterEvent.setFunctionName("void tvEnter(@CTrigger,@CActor)");
    t->actorLeaveEvent.setFunctionName("void tvLeave(@CTrigger,@CActor)");
    String error;
    CStrList warnings;
    EXPECT_TRUE(t->setup(error, &warnings)) << error.c_str();
    return t;
  }
  // The hero's view stands at eye with the given heading and pitch.
  CBaseView* viewFor(CActorBase* hero, const CVector& eye, float heading, float pitch = 0.0f) {
    m_views.push_back(std::make_unique<CBaseView>());
    CBaseView* view = m_views.back().get();
    view->position = eye;
    view->angles = CEulerAngles(pitch, heading, 0.0f);
    g_views[hero] = view;
    return view;
  }
  // One frame: the views build the list, then the trigger's pass.
  void frame(CTrigger* t) {
    game->setFrameNumber(game->getFrameNumber() + 1);
    g_displayList.reset();
    t->addToDisplayList(nullptr);
    t->think(kFrame);
  }
  std::vector<CTrigger*> m_triggers;
  std::vector<std::unique_ptr<CBaseView>> m_views;
};

TEST_F(TriggerViewTest, AHeroNearbyOrLookingAtTheBoxSeesIt) {
  // A far floor and nothing else: the line of sight is clear.
  loadLakeFloor({{-100, 100, -100, 100, -50}});
  const struct {
    const char* what;
    int32_t type;
    CVector hero;
    CVector eye;
    float heading;
    bool seen;
  } cases[] = {
      {"near, type 8", 8, CVector(0, 0, -2.5f), CVector(0, 1, -2.5f), kMathPi, true},
      {"too far, type 8", 8, CVector(0, 0, -3.2f), CVector(0, 1, -3.2f), 0.0f, false},
      {"far only in y, type 8", 8, CVector(0, 40, -2.5f), CVector(0, 41, -2.5f), 0.0f, true},
      {"looking at it, type 7", 7, CVector(0, 0, -2.5f), CVector(0, 1, -2.5f), 0.0f, true},
      {"looking away, type 7", 7, CVector(0, 0, -2.5f), CVector(0, 1, -2.5f), kMathPi, false},
      {"ray passing beside, type 7", 7, CVector(2.9f, 0, 0), CVector(2.9f, 1, -2.5f), 0.0f, false},
      {"ray falling short, type 7", 7, CVector(0, 0, -1.5f), CVector(0, 1, -4.5f), 0.0f, false},
      {"camera inside, type 7", 7, CVector(0, 0, 0), CVector(0, 1, 0), kMathHalfPi, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_log.clear();
    CTrigger* t = make(c.type);
    CTestCharacter* hero = addCharacter("Hero", c.hero, kActorFlagInActiveSet, 250, 0);
    ASSERT_TRUE(game->setHero(hero, 0));
    viewFor(hero, c.eye, c.heading);
    frame(t);
    frame(t);
    g_views.clear();
    frame(t);
    frame(t);
    EXPECT_EQ(g_log, c.seen ? (std::vector<std::string>{"enter", "leave"}) : std::vector<std::string>{});
    game->setHero(nullptr, 0);
  }
}

TEST_F(TriggerViewTest, AWallBlocksTypeSevensLookButNotTypeEights) {
  // A wall across z = -1.5 between the eye at z = -2.5 and the box.
  loadLakeFloor({{-100, 100, -100, 100, -50}},
                {CVector(-5, -5, -1.5f), CVector(-5, 5, -1.5f), CVector(5, 5, -1.5f), CVector(-5, -5, -1.5f),
                 CVector(5, 5, -1.5f), CVector(5, -5, -1.5f)});
  CTestCharacter* hero = addCharacter("Hero", CVector(0, 0, -2.5f), kActorFlagInActiveSet, 250, 0);
  ASSERT_TRUE(game->setHero(hero, 0));
  viewFor(hero, CVector(0, 1, -2.5f), 0.0f);
  CTrigger* look = make(7);
  frame(look);
  EXPECT_TRUE(g_log.empty());
  CTrigger* near = make(8);
  frame(near);
  EXPECT_EQ(g_log, std::vector<std::string>{"enter"});
}

TEST_F(TriggerViewTest, OnlyCharacterHeroesWithAViewCount) {
  loadLakeFloor({{-100, 100, -100, 100, -50}});
  CTrigger* t = make(8);
  CTestProp* prop = addProp("Crate", CVector(0, 0, -1), kActorFlagInActiveSet, 250, 0);
  ASSERT_TRUE(game->setHero(prop, 0));
  viewFor(prop, CVector(0, 1, -1), 0.0f);
  frame(t);
  CTestCharacter* blind = addCharacter("Blind", CVector(0, 0, -1), kActorFlagInActiveSet, 250, 0);
  ASSERT_TRUE(game->setHero(blind, 1));
  frame(t);
  EXPECT_TRUE(g_log.empty());
  viewFor(blind, CVector(0, 1, -1), 0.0f);
  frame(t);
  EXPECT_EQ(g_log, std::vector<std::string>{"enter"});
}

TEST_F(TriggerViewTest, TheSoftBodyFilterReadsTheCharactersSoftBody) {
  CTrigger* t = make(1);
  CTestCharacter* fish = addCharacter("Fish", CVector(0, 1, 0), kActorFlagInActiveSet, 250, 0);
  CTestProp* crate = addProp("Crate", CVector(0, 1, 0), kActorFlagInActiveSet, 250, 0);
  // Filter 1 wants a soft body in a non-zero state; filter 0 refuses one
  // in state 1; filter 2 takes all.
  const struct {
    int32_t filter;
    int32_t state;
    bool passes;
  } cases[] = {{1, kNoSoftBody, false}, {1, 0, false}, {1, 1, true},  {1, 2, true},
               {0, kNoSoftBody, true},  {0, 0, true},  {0, 1, false}, {0, 2, true},
               {2, kNoSoftBody, true},  {2, 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.filter << " " << c.state);
    t->filterSBSActiveExclusive = c.filter;
    g_softBodies[fish] = c.state;
    EXPECT_EQ(t->passesFilter(fish), c.passes);
    EXPECT_TRUE(t->passesFilter(crate));  // not a character: no soft-body test
  }
}

TEST_F(TriggerViewTest, DamageSetsTheTriggerFlagOnlyForDamageTriggers) {
  CTrigger* damage = make(3);
  CTrigger* box = make(1);
  SDamageInfo hit;
  hit.strength = 1;
  hit.tail = 7;
  EXPECT_FALSE(box->getHurt(&hit));
  EXPECT_EQ(hit.tail, 0);
  hit.tail = 7;
  damage->damageTypes = 0;  // refused, yet the flag tells the damage met it
  EXPECT_FALSE(damage->getHurt(&hit));
  EXPECT_EQ(hit.tail, 1);
}

TEST_F(TriggerViewTest, ADamageTriggerAnswersPurposesTwoAndFiveWithAFlaggedHit) {
  CTrigger* damage = make(3);
  CTrigger* box = make(1);
  const struct {
    CTrigger* trigger;
    int32_t purpose;
    bool hit;
  } cases[] = {{damage, 2, true}, {damage, 5, true}, {damage, 1, false}, {damage, 7, false}, {box, 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trigger->activationType << " " << c.purpose);
    CCollisionInfo query;
    query.setSegment(CVector(-5, 1, 0), CVector(5, 1, 0));
    query.collisionClass = c.purpose;
    CActorCollisionQuery wrapped(query);
    EXPECT_EQ(c.trigger->collidesWith(&wrapped), c.hit);
    EXPECT_FALSE(wrapped.modelTest);
    if (!c.hit) continue;
    ASSERT_NE(query.lastResult(), nullptr);
    EXPECT_EQ(query.lastResult()->userWord1, kTriggerHitFlag);
    EXPECT_EQ(query.lastResult()->actor, c.trigger);
    EXPECT_NEAR(query.lastResult()->point.x, -1.0f, 1e-3f);  // the box's face at x = -1
  }
}

}  // namespace
