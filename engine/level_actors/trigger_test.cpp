// Triggers: the point classification, set-up's warnings, errors and name
// normalising, the flow events of actors walking through in 1/32-s frames,
// tracking and its limits, the onActive period and edges, one-shot
// triggers, damage, and an event that destroys its own trigger. Events are
// bound to natives that log each call with the actor's name.

#include "level_actors/trigger.h"

#include <algorithm>
#include <string>
#include <vector>

#include "actors/actor_script.h"
#include "base/io/memory_stream.h"
#include "level_actor_properties.h"
#include "level_actors/wind_actor.h"
#include "actors/damage_info.h"
#include "base/core/str_list.h"
#include "gamebase/game_test_support.h"
#include "script/script_vm.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/portal_set_test_util.h"

namespace {

// One thirty-second is a power of two, so a float holds it exactly and summed or counted-down
// frame times pick up no rounding. A period of 0.5 s is exactly 16 such frames, which the onActive
// test relies on when it expects exact frame numbers.
constexpr float kFrame = 1.0f / 32.0f;

// Shared by the natives, which are plain functions without access to the fixture. SetUp empties it
// before each test, and tests that check several phases clear it between them.
std::vector<std::string> g_log;
CTrigger* g_destroyOn = nullptr;  // the enter event deletes this trigger

/// Moves an actor, its bounds centre with it.
void place(CActorBase* actor, const CVector& position) {
  actor->setPosition(position);
  actor->updateBoundsCentre();
}

// A reference that resolves to no actor gives "-", so an event raised without an actor logs as,
// for instance, "active -".
std::string actorName(uint32_t ref) {
  CActorBase* a = getActorFromScriptRef(ref);
  return a != nullptr ? a->getName() : "-";
}

// Each event needs its own instantiation, because a native sees its arguments but not the event
// that called it. N indexes kNames, and that order must match kDecl, kDeclared, the table in SetUp
// and the list in bindAll; a change in one of them alone logs events under the wrong name.
template <int N>
void logTwo(CMirtoArgs& args) {
  static const char* const kNames[] = {"active", "enter", "inside", "leave", "enterUp", "enterDown", "leaveUp",
                                       "leaveDown"};
  // The offset is in bytes: the trigger's reference is the first four bytes of the frame and the
  // actor's starts at 4. The entry is written before the deletion below, so the call is on record
  // even when it destroys the trigger.
  g_log.push_back(std::string(kNames[N]) + " " + actorName(args.getRaw(4)));
  if (N == 1 && g_destroyOn != nullptr) {
    // The global is cleared before the delete, so a further enter event cannot delete the same
    // trigger again.
    CTrigger* t = g_destroyOn;
    g_destroyOn = nullptr;
    delete t;
  }
}
template <int N>
void logOne(CMirtoArgs&) {
  g_log.push_back(N == 0 ? "rise" : "fall");
}

// Level files name a native by its signature (parameter names dropped).
const char* const kDecl[] = {"void tlActive(@CTrigger,@CActor)",  "void tlEnter(@CTrigger,@CActor)",
                             "void tlInside(@CTrigger,@CActor)",  "void tlLeave(@CTrigger,@CActor)",
                             "void tlEnterUp(@CTrigger,@CActor)", "void tlEnterDown(@CTrigger,@CActor)",
                             "void tlLeaveUp(@CTrigger,@CActor)", "void tlLeaveDown(@CTrigger,@CActor)"};
// These are the texts the natives are registered under, parameter names included; entry i here and
// entry i of kDecl describe the same function.
const char* const kDeclared[] = {"void tlActive(@CTrigger t, @CActor a)",  "void tlEnter(@CTrigger t, @CActor a)",
                                 "void tlInside(@CTrigger t, @CActor a)",  "void tlLeave(@CTrigger t, @CActor a)",
                                 "void tlEnterUp(@CTrigger t, @CActor a)", "void tlEnterDown(@CTrigger t, @CActor a)",
                                 "void tlLeaveUp(@CTrigger t, @CActor a)", "void tlLeaveDown(@CTrigger t, @CActor a)"};
const char* const kRise = "void tlRise(@CTrigger)";
const char* const kFall = "void tlFall(@CTrigger)";

// Owns the triggers that make() hands out and deletes them in TearDown. Natives are declared and
// the log is reset for each test, so tests do not depend on the order they run in.
class TriggerTest : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    CTrigger::registerClass();
    const MirtoNativeFunction two[] = {logTwo<0>, logTwo<1>, logTwo<2>, logTwo<3>,
                                       logTwo<4>, logTwo<5>, logTwo<6>, logTwo<7>};
    for (int32_t i = 0; i < 8; ++i) MirtoVirtualMachine::declareNative(nullptr, kDeclared[i], two[i]);
    MirtoVirtualMachine::declareNative(nullptr, "void tlRise(@CTrigger t)", logOne<0>);
    MirtoVirtualMachine::declareNative(nullptr, "void tlFall(@CTrigger t)", logOne<1>);
    g_log.clear();
    g_destroyOn = nullptr;
  }
  void TearDown() override {
    // Triggers go before the base fixture is torn down. One already deleted by an event must have
    // been taken out of the list with forget(), or it would be deleted twice here.
    for (CTrigger* t : made) delete t;
    made.clear();
    CGameBaseTest::TearDown();
  }
  // Constructs the trigger without running its setup, so a test can still change the shape,
  // filters and events. What setup derives, such as the candidate list, exists after setUp() has
  // been called.
  CTrigger* make(int32_t type, const char* classes = "CTestProp") {
    auto* t = new CTrigger();
    made.push_back(t);
    t->setName("Gate");
    t->activationType = type;
    t->allowedActorClasses = classes;
    return t;
  }
  // Binds the eight events that take a trigger and an actor. The rising and falling edge events
  // have a one-argument signature and are left for the tests to bind to kRise and kFall.
  void bindAll(CTrigger* t) {
    CEventCommand* events[] = {&t->onEvent,
                               &t->actorEnterEvent,
                               &t->actorInsideEvent,
                               &t->actorLeaveEvent,
                               &t->actorEnterUpStreamEvent,
                               &t->actorEnterDownStreamEvent,
                               &t->actorLeaveUpStreamEvent,
                               &t->actorLeaveDownStreamEvent};
    for (int32_t i = 0; i < 8; ++i) events[i]->setFunctionName(kDecl[i]);
  }
  // Clears the messages of the previous call first, so warning counts and indices refer to this
  // setup alone, even when one test sets up several triggers or the same one twice.
  bool setUp(CTrigger* t) {
    warnings.clear();
    error = "";
    return t->setup(error, &warnings);
  }
  // The trigger must still be in the list: erasing the end iterator that a failed find returns is
  // undefined.
  void forget(CTrigger* t) { made.erase(std::find(made.begin(), made.end(), t)); }
  std::vector<CTrigger*> made;
  String error;
  CStrList warnings;
};

TEST_F(TriggerTest, ClassifiesPointsOfTheBoxAndTheCylinder) {
  CTrigger* box = make(1);
  box->setPosition(CVector(100, 0, 0));
  ASSERT_TRUE(setUp(box)) << error.c_str();
  struct SCase {
    CVector p;
    int32_t expected;
  };
  // The default size 10 x 10 x 9 gives half extents of 5 in x and 4.5 in z. The box stands on its
  // position, so y runs from 0 to 10, widened by the 0.9 slack to -0.9 and 10.9. A point outside
  // in y alone still gets a side from its local x, and a local x of 0 counts as positive: (100,
  // 30, 0) gives 1.
  const SCase boxCases[] = {{{105, 5, 0}, 0},     {{100, 0, 4.5f}, 0},    {{100, 10.9f, 0}, 0},
                            {{100, 10.91f, 0}, 1}, {{100, -0.9f, 0}, 0}, {{100, -0.95f, 0}, 1},
                            {{100, 30, 0}, 1},     {{94.9f, 5, 0}, -1},   {{105.1f, 5, 0}, 1}};
  for (const SCase& c : boxCases) EXPECT_EQ(box->classifyPoint(c.p), c.expected) << c.p.x << " " << c.p.y;

  CTrigger* cylinder = make(1);
  cylinder->shape = 1;
  ASSERT_TRUE(setUp(cylinder));
  // Ellipse (2x/10)^2 + (2z/9)^2 <= 1.
  const SCase cylinderCases[] = {{{4, 5, 0}, 0}, {{0, 5, 4.5f}, 0}, {{4, 5, 3}, 1}, {{-4, 5, 3}, -1}, {{3, 5, 2.7f}, 0}};
  // For (4, 5, 3) the sum is 0.64 + 0.44 = 1.08, so it lies outside although the box would contain
  // it; for (3, 5, 2.7) it is 0.36 + 0.36 = 0.72, inside.
  for (const SCase& c : cylinderCases) EXPECT_EQ(cylinder->classifyPoint(c.p), c.expected) << c.p.x << " " << c.p.z;

  // The trigger's rotation: a quarter turn puts local x along world z or -z.
  CTrigger* turned = make(1);
  turned->setOrient(CEulerAngles(0, 3.14159265f / 2, 0));
  ASSERT_TRUE(setUp(turned));
  EXPECT_EQ(turned->classifyPoint(CVector(4.4f, 5, 0)), 0);  // local |z| 4.4 <= 4.5
  EXPECT_NE(turned->classifyPoint(CVector(0, 5, 5.2f)), 0);
  // This point tells whether the rotation is applied: unturned, x = 4.6 would be within the half
  // extent of 5, but turned it is measured against 4.5. The sign is not checked, since it depends
  // on the direction of the turn.
  EXPECT_NE(turned->classifyPoint(CVector(4.6f, 5, 0)), 0);
}

TEST_F(TriggerTest, SetUpNormalisesNamesAndReportsWarningsAndErrors) {
  CTrigger* t = make(4);
  // Setup has to strip the leading blanks and the trailing blank, semicolon and tab, leaving
  // exactly kDecl[1]. Binding just the plain enter event is also what brings up the flow warning.
  t->actorEnterEvent.setFunctionName(std::string(std::string("  ") + kDecl[1] + " ;\t").c_str());
  ASSERT_TRUE(setUp(t)) << error.c_str();
  EXPECT_STREQ(t->actorEnterEvent.getFunctionName(), kDecl[1]);
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_STREQ(warnings.get(0),
               "Flow trigger doesn't use any actually 'flow' events.  Why not just use a 'contains actor' trigger?");

  CTrigger* none = make(1);
  ASSERT_TRUE(setUp(none));
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_STREQ(warnings.get(0),
               "Trigger has no events.  If you don't need to 'activate' the trigger, then please set it to the 'none' "
               "type");

  CTrigger* shot = make(1);
  shot->oneShot = true;
  shot->actorEnterEvent.setFunctionName(kDecl[1]);
  shot->actorLeaveEvent.setFunctionName(kDecl[3]);
  ASSERT_TRUE(setUp(shot));
  ASSERT_EQ(warnings.getCount(), 1);
  EXPECT_STREQ(warnings.get(0), "One-shot trigger specifies multiple events that can be raised.");

  CTrigger* damage = make(3);
  damage->shape = 1;
  damage->damageTypes = 0;
  damage->onEvent.setFunctionName(kDecl[0]);
  damage->actorEnterEvent.setFunctionName(kDecl[1]);  // cleared: type 3 raises only onActive
  ASSERT_TRUE(setUp(damage));
  EXPECT_STREQ(damage->actorEnterEvent.getFunctionName(), "");
  // The enter binding is dropped without a warning of its own, so exactly these two remain, in
  // this order.
  ASSERT_EQ(warnings.getCount(), 2);
  EXPECT_STREQ(warnings.get(0), "Damage trigger doesn't have any allowed damage types.  Will never be activated.");
  EXPECT_STREQ(warnings.get(1),
               "Cylindrical triggers can't be activated by collision or damage.  This trigger will act like a box");
  EXPECT_NE(damage->getFlags() & kActorFlagCollidable, 0u);

  // The plus sign is not among the characters the class expression accepts, so setup fails as a
  // whole instead of warning.
  CTrigger* bad = make(1, "CTestProp + CActor");
  EXPECT_FALSE(setUp(bad));
  EXPECT_STREQ(error.c_str(),
               "Invalid character in allowedActorClasses string. Only class name and logical operators allowed");

  CTrigger* collision = make(2);
  collision->actorEnterEvent.setFunctionName(kDecl[1]);
  ASSERT_TRUE(setUp(collision));
  // Setup rewrites a collision trigger to type 1, so the value read afterwards can differ from the
  // one assigned.
  EXPECT_EQ(collision->activationType, 1);
}

TEST_F(TriggerTest, FlowTriggerCrossedBothWaysAndAnActorFoundInside) {
  CTestProp* walker = addProp("Walker", CVector(-12, 1, 0), kActorFlagInActiveSet, 250, 0);
  place(walker, CVector(-12, 1, 0));
  CTestProp* sitter = addProp("Sitter", CVector(100, 1, 0), kActorFlagInActiveSet, 250, 0);
  place(sitter, CVector(100, 1, 0));  // beyond reach: not tracked
  CTrigger* t = make(4);
  bindAll(t);
  t->onEvent.setFunctionName("");
  ASSERT_TRUE(setUp(t)) << error.c_str();
  // Both props count, although the sitter is 100 feet away: candidates are chosen by class at
  // setup, and distance matters later, when think decides what to track.
  ASSERT_EQ(t->getCandidateCount(), 2);
  // Along +x: 2 feet a frame from x = -12 to x = 12 (inside for |x| <= 5).
  std::vector<std::string> expected;
  // The samples are even numbers, so -6 is the last one outside, -4 to 4 are inside and 6 is the
  // first one out again. The walker comes from the negative side and leaves on the positive one,
  // which makes both events down-stream. The directional event precedes the plain one, and inside
  // follows enter in the same frame. Small whole floats are exact, so the equality tests hold.
  for (float x = -12; x <= 12; x += 2) {
    place(walker, CVector(x, 1, 0));
    t->think(kFrame);
    if (x == -4) {
      expected.push_back("enterDown Walker");
      expected.push_back("enter Walker");
    }
    if (x >= -4 && x <= 4) expected.push_back("inside Walker");
    if (x == 6) {
      expected.push_back("leaveDown Walker");
      expected.push_back("leave Walker");
    }
  }
  EXPECT_EQ(g_log, expected);
  // Back along -x: the up-stream variants.
  g_log.clear();
  // The walker is still tracked on the positive side from the first crossing. It enters at x = 4
  // and leaves at x = -6, so the inside events in between are skipped and just the two ends of the
  // log are compared.
  for (float x = 12; x >= -12; x -= 2) {
    place(walker, CVector(x, 1, 0));
    t->think(kFrame);
  }
  ASSERT_GE(g_log.size(), 4u);
  EXPECT_EQ(g_log.front(), "enterUp Walker");
  EXPECT_EQ(g_log[1], "enter Walker");
  EXPECT_EQ(g_log[g_log.size() - 2], "leaveUp Walker");
  EXPECT_EQ(g_log.back(), "leave Walker");
  // An actor first found inside: enter and inside only.
  g_log.clear();
  place(walker, CVector(-40, 1, 0));
  t->think(kFrame);
  // The sitter jumps from beyond reach straight into the box. No earlier side is recorded for it,
  // so there is no direction to report and neither stream event is raised.
  place(sitter, CVector(0, 1, 0));
  t->think(kFrame);
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter Sitter", "inside Sitter"}));
}

TEST_F(TriggerTest, ActorDyingInsideLeavesAndIsDropped) {
  CTestCharacter* fish = addCharacter("Fish", CVector(0, 1, 0), kActorFlagInActiveSet, 250, 0);
  place(fish, CVector(0, 1, 0));
  CTrigger* t = make(1, "CActor");
  t->filterDeadExclusive = 0;
  t->actorEnterEvent.setFunctionName(kDecl[1]);
  t->actorLeaveEvent.setFunctionName(kDecl[3]);
  ASSERT_TRUE(setUp(t));
  t->think(kFrame);
  ASSERT_EQ(t->getTrackedCount(), 1);
  // The fish does not move; it is still in the box, but with filterDeadExclusive at 0 a dead actor
  // no longer passes the filter. That counts as leaving, and the entry is removed in the same
  // pass.
  fish->deathState = kDeathStateDead;
  t->think(kFrame);
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter Fish", "leave Fish"}));
  EXPECT_EQ(t->getTrackedCount(), 0);
}

TEST_F(TriggerTest, DestroyedActorsDropOutAndARemovalExaminesTheSwappedInEntry) {
  CTestProp* a = addProp("A", CVector(0, 1, 0), kActorFlagInActiveSet, 250, 0);
  place(a, CVector(0, 1, 0));
  addProp("B", CVector(1, 1, 0), kActorFlagInActiveSet, 250, 0);
  CTestProp* c = addProp("C", CVector(2, 1, 0), kActorFlagInActiveSet, 250, 0);
  place(c, CVector(2, 1, 0));
  CTrigger* t = make(1);
  t->actorLeaveEvent.setFunctionName(kDecl[3]);
  t->actorInsideEvent.setFunctionName(kDecl[2]);
  ASSERT_TRUE(setUp(t));
  t->think(kFrame);
  ASSERT_EQ(t->getTrackedCount(), 3);
  g_log.clear();
  // A leaves (removed, C swapped into its place and examined in the same pass).
  place(a, CVector(100, 1, 0));
  // The tracked list goes from A, B, C to C, B. The slot freed by A has to be examined again after
  // the swap; stepping on would skip C for this frame and lose its inside event.
  t->think(kFrame);
  EXPECT_EQ(g_log, (std::vector<std::string>{"leave A", "inside C", "inside B"}));
  EXPECT_EQ(t->getTrackedCount(), 2);
  // C is destroyed: it drops out silently.
  g_log.clear();
  // The game's list must let go of the actor before it is deleted. The trigger is not told: its
  // handle stops resolving, and the entry disappears without a leave event.
  game->removeFromActorList(c);
  delete c;
  t->think(kFrame);
  EXPECT_EQ(g_log, (std::vector<std::string>{"inside B"}));
  EXPECT_EQ(t->getTrackedCount(), 1);
}

TEST_F(TriggerTest, SixtyFiveClassMatchesDropTheCandidateList) {
  for (int32_t i = 0; i < 64; ++i) addProp(("P" + std::to_string(i)).c_str(), CVector(500, 0, 0), 0, 250, 0);
  CTrigger* t = make(1);
  t->actorEnterEvent.setFunctionName(kDecl[1]);
  ASSERT_TRUE(setUp(t));
  EXPECT_EQ(t->getCandidateCount(), 64);
  // One match more than kTriggerMaxCandidates empties the list instead of cutting it to 64. The
  // second setup on the same trigger rebuilds the list from scratch.
  addProp("P64", CVector(500, 0, 0), 0, 250, 0);
  ASSERT_TRUE(setUp(t));
  EXPECT_EQ(t->getCandidateCount(), 0);
}

TEST_F(TriggerTest, OnActivePeriodEdgesAndOneShot) {
  CTestProp* p = addProp("P", CVector(0, 1, 0), kActorFlagInActiveSet, 250, 0);
  place(p, CVector(0, 1, 0));
  CTrigger* t = make(1);
  t->onEvent.setFunctionName(kDecl[0]);
  t->risingEdgeEvent.setFunctionName(kRise);
  t->fallingEdgeEvent.setFunctionName(kFall);
  t->onEventPeriod = 0.5f;
  ASSERT_TRUE(setUp(t));
  std::vector<int32_t> activeFrames;
  for (int32_t frame = 1; frame <= 40; ++frame) {
    g_log.clear();
    t->think(kFrame);
    for (const std::string& s : g_log)
      if (s == "active -") activeFrames.push_back(frame);
    if (frame == 1) { EXPECT_EQ(g_log, (std::vector<std::string>{"rise", "active -"})); }
  }
  // The event fires on the frame the trigger becomes active and then every 16 frames: 1, 1 + 16 =
  // 17, 17 + 16 = 33. The next would be 49, past the loop.
  EXPECT_EQ(activeFrames, (std::vector<int32_t>{1, 17, 33}));
  g_log.clear();
  place(p, CVector(50, 1, 0));
  t->think(kFrame);
  // The second pass with nobody inside shows that the falling edge is raised once, on the change,
  // and not for as long as the trigger stays inactive.
  t->think(kFrame);
  EXPECT_EQ(g_log, (std::vector<std::string>{"fall"}));

  // One shot: the first event disables the trigger and ends the pass.
  CTrigger* shot = make(1);
  shot->oneShot = true;
  shot->actorEnterEvent.setFunctionName(kDecl[1]);
  shot->actorInsideEvent.setFunctionName(kDecl[2]);
  place(p, CVector(0, 1, 0));
  ASSERT_TRUE(setUp(shot));
  g_log.clear();
  shot->think(kFrame);
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter P"}));
  // The enter event has disabled the trigger, which is why no inside event followed it. It is
  // disabled, not destroyed, so enabling it again brings it back.
  EXPECT_FALSE(shot->isCreated());
  game->enableActor(shot, true);
  EXPECT_TRUE(shot->isCreated());
}

TEST_F(TriggerTest, AnEventThatDestroysItsTriggerEndsThePass) {
  addProp("P", CVector(0, 1, 0), kActorFlagInActiveSet, 250, 0);
  CTrigger* t = make(1);
  t->actorEnterEvent.setFunctionName(kDecl[1]);
  t->actorInsideEvent.setFunctionName(kDecl[2]);
  ASSERT_TRUE(setUp(t));
  // Must come before the pass: once the event has deleted the trigger, the pointer left in the
  // list would be deleted again in TearDown.
  forget(t);
  g_destroyOn = t;
  t->think(kFrame);  // must not touch the deleted trigger (checked under sanitizers)
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter P"}));
}

TEST_F(TriggerTest, DamageWearsHitPointsDown) {
  CTrigger* t = make(3);
  t->onEvent.setFunctionName(kDecl[0]);
  ASSERT_TRUE(setUp(t));
  // Damage ids already seen are remembered outside the trigger, so ids left from earlier hits
  // could make the ones below count as repeats.
  resetFirstOccurrenceTable();
  SDamageInfo hit;
  hit.damageType = eDamageBullet;
  hit.strength = 60;
  EXPECT_TRUE(t->getHurt(&hit));
  EXPECT_EQ(t->getHitPoints(), 40);
  EXPECT_TRUE(g_log.empty());
  SDamageInfo second;
  second.damageType = eDamageBullet;
  second.strength = 60;
  EXPECT_TRUE(t->getHurt(&second));
  EXPECT_EQ(g_log, (std::vector<std::string>{"active -"}));
  // The second hit takes 40 - 60, below zero, so the event fires and the points return to the full
  // 100. The excess of 20 is not carried over.
  EXPECT_EQ(t->getHitPoints(), 100);
  // A repeated id counts only its continuous strength.
  hit.continuousStrength = 5;
  // The same record is passed again, so its strength of 60 is ignored and the continuous 5 is
  // taken: 100 - 5 = 95.
  EXPECT_TRUE(t->getHurt(&hit));
  EXPECT_EQ(t->getHitPoints(), 95);
  // Damage-type bits and the environment filter.
  t->damageTypes = 2;  // fire only
  SDamageInfo bullet;
  bullet.damageType = eDamageBullet;
  bullet.strength = 1;
  EXPECT_FALSE(t->getHurt(&bullet));
  SDamageInfo fire;
  fire.damageType = eDamageFire;
  fire.strength = 1;
  t->causedByEnvironment = 0;  // only damage dealt by an actor
  EXPECT_FALSE(t->getHurt(&fire));
  t->causedByEnvironment = 1;
  SDamageInfo fire2;  // the refused record's id was remembered: a fresh one
  fire2.damageType = eDamageFire;
  fire2.strength = 1;
  EXPECT_TRUE(t->getHurt(&fire2));
  // 95 - 1 = 94: the refused bullet and the refused first fire hit took nothing.
  EXPECT_EQ(t->getHitPoints(), 94);
  // Other types do not take damage.
  CTrigger* box = make(1);
  ASSERT_TRUE(setUp(box));
  EXPECT_FALSE(box->getHurt(&fire));
}

TEST_F(TriggerTest, TypeZeroLeavesProcessingAndNullObjectTexts) {
  CTrigger* t = make(0);
  // Set by hand so that the pass has something to remove: a trigger of type 0 takes itself out of
  // the active set in think.
  t->setFlags(t->getFlags() | kActorFlagInActiveSet);
  ASSERT_TRUE(setUp(t));
  t->think(kFrame);
  EXPECT_EQ(t->getFlags() & kActorFlagInActiveSet, 0u);
  EXPECT_FALSE(t->containsActor(nullptr));
  CVector tag;
  EXPECT_EQ(t->getTagCount(&tag, 1), 1);
  // The box stands on its position and is 10 high, so its middle is at y = 5.
  EXPECT_EQ(tag, CVector(0, 5, 0));
}

TEST(TriggerDeathTest, AssigningActorsToAGroupIsFatal) {
  // The call ends the process, so the death test runs it in a child process and matches the
  // message. It is static and needs no fixture.
  EXPECT_DEATH(CTrigger::assignActorsInsideMeToGroup(),
               "CTrigger::assignActorsInsideMeToGroup - broke due to new actor group system!");
}

}  // namespace

namespace {

// A failure comes back as the error text in angle brackets, so it shows up in the comparison as a
// mismatch with its reason. The length is passed because the stream's data is raw bytes.
std::string formatted(CEntity& entity, const char* key) {
  COutStreamMemory out;
  String error;
  if (!entity.formatProperty(key, &out, error)) return "<" + std::string(error.c_str()) + ">";
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

TEST_F(TriggerTest, LevelWriterBlocksHoldEveryKeyInOrderWithTheDefaults) {
  CWindActor::registerClass();
  CTrigger trigger;
  CWindActor wind;
  struct SCase {
    CActor* actor;
    std::vector<SLevelPair> block;
  } cases[] = {{&trigger, level_actor_properties::trigger()}, {&wind, level_actor_properties::windActor()}};
  // A class lists the members inherited from CActor first, so its own start at this index. A
  // property added to either class must also be added to its block at the same place, or the count
  // or the key order fails.
  const int32_t inherited = CActor::s_classType.getMemberCount();
  for (SCase& c : cases) {
    CEntityClassType* entry = c.actor->getClassType();
    // Has to be fatal: the loop below indexes members by the block's size.
    ASSERT_EQ(entry->getMemberCount() - inherited, static_cast<int32_t>(c.block.size())) << entry->getName();
    for (size_t i = 0; i < c.block.size(); ++i) {
      EXPECT_STREQ(entry->getMember(inherited + static_cast<int32_t>(i))->key, c.block[i].first.c_str());
      EXPECT_EQ(formatted(*c.actor, c.block[i].first.c_str()), c.block[i].second)
          << entry->getName() << " " << c.block[i].first;
    }
  }
}

TEST_F(TriggerTest, ALevelOpensTriggersAndWindActorsFromTheirBlocks) {
  CWindActor::registerClass();
  namespace lap = level_actor_properties;
  SLevelDescription level;
  level.setName = "demo";
  std::vector<SLevelPair> gate = lap::trigger();
  lap::set(gate, "activationType", "4");
  lap::set(gate, "allowedActorClasses", "CTestProp");
  lap::set(gate, "actorEnterEvent", std::string("  ") + kDecl[1] + " ;\t");
  lap::set(gate, "actorLeaveDownStreamEvent", kDecl[7]);
  // 31 characters, the most the reader takes: the array stays terminated.
  lap::set(gate, "filterBaseName", "Walker*Walker*Walker*Walker*Wal");
  std::vector<SLevelPair> breeze = lap::windActor();
  lap::set(breeze, "heading", "90");
  // With the upper and lower magnitude equal, the wind has one possible strength, so the vector's
  // length can be checked against 4 whatever its heading.
  lap::set(breeze, "magMax", "4");
  lap::set(breeze, "magMin", "4");
  level.actors = {{"Gate", "CTrigger", gate}, {"Breeze", "CWindActor", breeze}};
  writeWorldFile("demo.lvl", level);
  FastString error;
  ASSERT_TRUE(game->openWorld("demo.lvl", error)) << error.c_str() << "\n" << levelText(level);
  CStrList errors, setupWarnings;
  // Opening the level creates the actors; this step runs each one's setup, which is what trims the
  // padded event name checked below.
  ASSERT_TRUE(game->setupAllActors(errors, setupWarnings)) << (errors.getCount() > 0 ? errors.get(0) : "");
  auto* t = dynamic_cast<CTrigger*>(game->findActorByName("Gate"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->activationType, 4);
  EXPECT_STREQ(t->actorEnterEvent.getFunctionName(), kDecl[1]);
  EXPECT_EQ(t->filterBaseName[kTriggerNameSize - 1], '\0');
  auto* w = dynamic_cast<CWindActor*>(game->findActorByName("Breeze"));
  ASSERT_NE(w, nullptr);
  EXPECT_NEAR(w->getWindVector().length(), 4.0f, 1e-4f);
}

}  // namespace

namespace {

TEST_F(TriggerTest, CameraTypesFollowTheMainCamera) {
  CTrigger* camera = make(5);
  camera->risingEdgeEvent.setFunctionName(kRise);
  camera->fallingEdgeEvent.setFunctionName(kFall);
  ASSERT_TRUE(setUp(camera));
  services.camera = CVector(50, 5, 0);
  camera->think(kFrame);
  services.camera = CVector(0, 5, 0);
  camera->think(kFrame);
  // The camera has not moved since the previous pass, so nothing is raised. The next position, y =
  // 50, is over the box and its slack.
  camera->think(kFrame);
  services.camera = CVector(0, 50, 0);
  camera->think(kFrame);
  EXPECT_EQ(g_log, (std::vector<std::string>{"rise", "fall"}));

  // Type 6: an actor or the camera.
  g_log.clear();
  CTestProp* p = addProp("P", CVector(60, 1, 0), kActorFlagInActiveSet, 250, 0);
  place(p, CVector(60, 1, 0));
  CTrigger* either = make(6);
  either->risingEdgeEvent.setFunctionName(kRise);
  either->fallingEdgeEvent.setFunctionName(kFall);
  either->actorEnterEvent.setFunctionName(kDecl[1]);
  ASSERT_TRUE(setUp(either));
  services.camera = CVector(0, 5, 0);
  either->think(kFrame);
  services.camera = CVector(0, 50, 0);
  place(p, CVector(0, 1, 0));
  // The camera leaves in the same frame in which the prop enters. The trigger stays active
  // throughout, so there is neither a fall nor a second rise, just the enter event.
  either->think(kFrame);
  place(p, CVector(60, 1, 0));
  either->think(kFrame);
  EXPECT_EQ(g_log, (std::vector<std::string>{"rise", "enter P", "fall"}));
}

TEST_F(TriggerTest, HeroTypesRaiseOnlyEnterAndLeaveFromTheViewStamp) {
  for (int32_t type : {7, 8}) {
    g_log.clear();
    CTrigger* t = make(type);
    bindAll(t);
    t->risingEdgeEvent.setFunctionName(kRise);
    ASSERT_TRUE(setUp(t));
    EXPECT_NE(t->getFlags() & kActorFlagListedForView, 0u);
    EXPECT_STREQ(t->onEvent.getFunctionName(), "");
    t->markVisible();  // a hero's view saw it this frame
    t->think(kFrame);
    // The frame number has not changed, so the stamp is still fresh and enter is not repeated.
    // Five frames later the stamp is stale, which gives the leave event. Neither event names an
    // actor, and the bound rising edge stays silent.
    t->think(kFrame);
    game->setFrameNumber(game->getFrameNumber() + 5);
    t->think(kFrame);
    EXPECT_EQ(g_log, (std::vector<std::string>{"enter -", "leave -"})) << type;
  }
}

}  // namespace

namespace {

TEST_F(TriggerTest, SixtyFiveClassMatchesFallBackToTheSphereQuery) {
  String setError;
  ASSERT_TRUE(loadDescription(makeTwoRoomSet(), setError)) << setError.c_str();
  // The decoys stand 10 feet from the trigger: outside its box, which reaches 2 feet to each side,
  // but within kTriggerReach. With Near they make 65 matches, one too many for the candidate list,
  // so the pass has to find actors through the BSP, where each must be linked.
  for (int32_t i = 0; i < 64; ++i) {
    CTestProp* decoy = addProp(("D" + std::to_string(i)).c_str(), CVector(15, 0.5f, 5), 0, 250, 0);
    place(decoy, CVector(15, 0.5f, 5));
    linkEntityIntoBsp(decoy);
  }
  CTestProp* near = addProp("Near", CVector(5, 0.5f, 5), 0, 250, 0);
  place(near, CVector(5, 0.5f, 5));
  linkEntityIntoBsp(near);
  CTrigger* t = make(1);
  t->setPosition(CVector(5, 0, 5));
  t->triggerSize = CVector(4, 8, 4);
  t->actorEnterEvent.setFunctionName(kDecl[1]);
  ASSERT_TRUE(setUp(t));
  ASSERT_EQ(t->getCandidateCount(), 0);
  t->think(kFrame);
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter Near"}));
  // Tracking stops at kTriggerMaxTracked: Near and 31 of the 64 decoys. Near stands at the
  // trigger's position, so it gets a slot although it was linked last.
  EXPECT_EQ(t->getTrackedCount(), 32);  // the nearest decoys fill the other slots
  // The actors outlive the portal set here, so they are unlinked before it is unloaded.
  for (CActorBase* a = game->actorList; a != nullptr; a = a->getGameListNext()) unlinkEntityFromBsp(a);
  gPortalSet->unload();
}

}  // namespace

namespace {

// Level program: each event function hands its trigger and actor on to the
// logging native of its event.
const char* const kGateProgram = R"asm(
.export C "void gateEnter(@CTrigger,@CActor)" gateEnter
.export C "void gateLeave(@CTrigger,@CActor)" gateLeave
gateEnter:
  MOV [8], [-8]
  MOV [12], [-4]
  CALL %N"void tlEnter(@CTrigger,@CActor)", z, #8
  RET
gateLeave:
  MOV [8], [-8]
  MOV [12], [-4]
  CALL %N"void tlLeave(@CTrigger,@CActor)", z, #8
  RET
)asm";

TEST_F(TriggerTest, LevelProgramEventFunctionsLogEachCall) {
  namespace lap = level_actor_properties;
  SLevelDescription level;
  level.setName = "gate";
  std::vector<SLevelPair> gate = lap::trigger();
  lap::set(gate, "activationType", "1");
  lap::set(gate, "allowedActorClasses", "CTestProp");
  lap::set(gate, "actorEnterEvent", "void gateEnter(@CTrigger,@CActor)");
  lap::set(gate, "actorLeaveEvent", "void gateLeave(@CTrigger,@CActor)");
  level.actors = {{"Gate", "CTrigger", gate}, {"Bass", "CTestProp", {{"pos", "40, 0, 0"}}}};
  writeWorldFile("gate.lvl", level);
  writeProgram("global", "");
  writeProgram("gate", kGateProgram);
  FastString error;
  ASSERT_TRUE(game->openWorld("gate.lvl", error)) << error.c_str();
  CStrList errors, setupWarnings;
  // The level's events name functions exported by this program, so it is loaded before the actors
  // are set up.
  ASSERT_TRUE(game->loadLevelScript(errors, setupWarnings)) << (errors.getCount() > 0 ? errors.get(0) : "");
  ASSERT_TRUE(game->setupAllActors(errors, setupWarnings)) << (errors.getCount() > 0 ? errors.get(0) : "");
  auto* t = dynamic_cast<CTrigger*>(game->findActorByName("Gate"));
  CActorBase* bass = game->findActorByName("Bass");
  ASSERT_NE(t, nullptr);
  ASSERT_NE(bass, nullptr);
  // Confirms that the event is bound to the level's own function. The log entries below can then
  // come about just one way: the function passes both its arguments on to the native.
  ASSERT_EQ(t->actorEnterEvent.getState(), CEventBase::kScriptFunction);
  // With the prop still at x = 40 this pass raises nothing. The jump from 0 to -40 later is still
  // reported as a leave, although no sample falls near the edge of the box.
  t->think(kFrame);
  place(bass, CVector(0, 0, 0));
  t->think(kFrame);
  place(bass, CVector(-40, 0, 0));
  t->think(kFrame);
  EXPECT_EQ(g_log, (std::vector<std::string>{"enter Bass", "leave Bass"}));
}

}  // namespace
