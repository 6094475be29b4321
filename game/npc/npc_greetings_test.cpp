/*
 * Checks what an NPC angler says to the hero and how a wager is drawn, offered, asked and
 * answered. The tests set the fields of a CDriveGoalState by hand, in place of a running drive
 * goal, call its steps and read the results from the game's message slots, the recording dialog
 * and the NPC's head look. Chance is controlled through the global randomSeed: either the next
 * unit draw is forced, or a fixed seed makes a long run repeatable. Wager tests call
 * bindWagerEvents first, because tryOfferWager refuses unless both script events are usable.
 */
#include "npc/npc_greetings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "npc/npc_ai_controller.h"
#include "npc/npc_test_fixture.h"
#include "base/math/angles.h"
#include "base/math/quaternion.h"
#include "base/math/random.h"
#include "core/profile.h"
#include "script/event_command.h"

namespace {

// The generator's step is x' = (1103515245 x + 12345) mod 2^31; its
// multiplier is odd, so every state has one predecessor. Sets the state so
// that the next draw's state is `next` (a unit draw then gives next / 2^31).
void seedForNextDraw(uint32_t next) {
  const uint32_t a = 1103515245u;
  // Newton's iteration for the inverse of an odd number modulo 2^32.
  uint32_t inverse = a;
  // An odd number is its own inverse modulo 8, so the starting value is right in its low 3 bits. A
  // pass doubles the number of right bits: 6, 12, 24, then 48, which covers all 32, so the fifth
  // pass leaves the value unchanged.
  for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
  // Solves the generator's step for x. The subtraction may wrap below zero, which is well defined
  // for unsigned numbers, and the mask reduces the result modulo 2^31; the low 31 bits of a
  // product depend on the low 31 bits of its factors alone, so the inverse modulo 2^32 serves here
  // too.
  randomSeed = (inverse * (next - 12345u)) & 0x7FFFFFFFu;
}

// A unit draw of u (0 <= u < 1) next.
void nextUnitDraw(double u) { seedForNextDraw(static_cast<uint32_t>(u * 2147483648.0)); }

// Stands an NPC at its fishing spot with the hero driving by, the situation in which
// updateGreetings speaks. Tests then change one condition at a time from there.
class NpcGreetings : public CNpcAnglerTest {
 protected:
  void SetUp() override {
    CNpcAnglerTest::SetUp();
    String error;
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against an NPC
    // without its model.
    ASSERT_TRUE(npc.loadSampleModel(error)) << error.c_str();
    controller.loadAnimations();
    seam.hero = &hero;
    // The greeting code asks the seam for the hero's state; with anything but driving here,
    // updateGreetings would neither greet nor warn.
    seam.states[&hero] = eAnglerStateDriving;
    state.hero = &hero;
    state.arrivedAtSpot = true;
    state.fishingAtSpot = true;
    // Beyond the 20 feet of the warning, so that by default a greeting is not overwritten by the
    // warning in the same slot.
    state.heroDistance = 30.0f;
    clearSlots();
  }

  // Fills in species 0 to 11, the range the census can report; the eel (12) stays out. Every goal
  // of every wager type is then allowed, so an attempt can no longer fail for want of fish.
  void allSpecies() {
    state.speciesPresent.clear();
    for (int32_t s = 0; s < 12; ++s) state.speciesPresent.append(s);
  }
  // What the drive goal does while the hero is beyond 40 ft.
  void heroLeaves() {
    state.greeted = false;
    state.warned = false;
    // An offer outlives the hero's leaving while its timer runs. greetingCount is left alone on
    // purpose of the sequence: it must carry over from one approach to the next for the rebuke to
    // be reached.
    if (state.wagerTimer == 0.0f) {
      state.wagerOffered = false;
      state.wagerPromptShown = false;
    }
    state.lookStarted = false;
  }
  // The text of a slot stays in place after its time is up, so the remaining time decides whether
  // a line counts as shown. That is also why clearSlots needs to zero nothing but the times.
  std::string slot(int32_t index) const {
    const SMessageSlot& m = cgame->messageSlots[index];
    return m.remaining > 0.0f ? std::string(m.text) : std::string();
  }
  void clearSlots() {
    for (SMessageSlot& m : cgame->messageSlots) m.remaining = 0.0f;
  }
  // One attempt on a fresh approach; true when it became a wager.
  bool attempt() {
    // tryOfferWager refuses while an earlier offer stands, so the flag has to go before each
    // attempt or a series would stop at its first wager.
    state.wagerOffered = false;
    state.greeted = false;
    return state.tryOfferWager();
  }

  void TearDown() override {
    // The people hold the sample model: they go before the caches are
    // checked and purged.
    people.reset();
    CNpcAnglerTest::TearDown();
  }

  // The order of members matters: the controller takes the NPC's address and the state takes the
  // controller's, so each is built after what it points to and destroyed before it.
  struct SPeople {
    CTestAngler npc;
    CTestAngler hero;
    CNPCAiController controller{&npc};
    CDriveGoalState state{&controller};
  };
  // Held in an optional so that TearDown can destroy the people ahead of the base class's
  // teardown. It must be declared before the references below, which bind to its contents and
  // dangle once it is reset.
  std::optional<SPeople> people{std::in_place};
  CTestAngler& npc = people->npc;
  CTestAngler& hero = people->hero;
  CNPCAiController& controller = people->controller;
  CDriveGoalState& state = people->state;
};

// Follows greetingCount through a full round. Counts 0, 1 and 2 greet with a wave, count 3 rebukes
// without one, and count 4 says nothing, zeroes the casts and returns the count to 0, so the sixth
// approach greets like the first.
TEST_F(NpcGreetings, ThreeGreetingsThenTheRebukeThenTheNpcLeaves) {
  struct SApproach {
    const char* text;
    bool waves;
    int32_t countAfter;
    bool leaves;
  };
  const SApproach approaches[] = {{kGreetingText, true, 1, false},
                                  {kGreetingText, true, 2, false},
                                  {kGreetingText, true, 3, false},
                                  {kRebukeText, false, 4, false},
                                  {"", false, 0, true},
                                  {kGreetingText, true, 1, false}};
  const int32_t idle = controller.getAnimation(eNpcAnimIdle);
  int32_t n = 0;
  for (const SApproach& a : approaches) {
    ++n;
    heroLeaves();
    clearSlots();
    // Back to idle, or the wave of the previous approach would still be the current animation and
    // pass for a new one.
    controller.setAnimation(idle);
    // Any two nonzero values do: they show whether the leaving branch zeroed the casts or another
    // branch left them untouched.
    state.castsPlanned = 12;
    state.castsDone = 5;
    state.updateGreetings();
    EXPECT_EQ(slot(kGreetingSlot), a.text) << n;
    EXPECT_EQ(controller.getCurrentAnimation(), a.waves ? controller.getAnimation(eNpcAnimWave) : idle) << n;
    EXPECT_EQ(state.greetingCount, a.countAfter) << n;
    EXPECT_EQ(state.castsPlanned, a.leaves ? 0 : 12) << n;
    EXPECT_EQ(state.castsDone, a.leaves ? 0 : 5) << n;
    // The leaving branch does not set this flag itself; tryOfferWager, which runs before it, sets
    // it even when no wager comes of the attempt. The second call below is silent because of it.
    EXPECT_TRUE(state.greeted) << n;
    EXPECT_TRUE(slot(kWagerSlot).empty()) << n;
    // Staying near greets no more in this approach.
    clearSlots();
    state.updateGreetings();
    EXPECT_TRUE(slot(kGreetingSlot).empty()) << n;
    EXPECT_EQ(state.greetingCount, a.countAfter) << n;
  }
}

TEST_F(NpcGreetings, NoGreetingUnlessTheHeroDrivesByAFishingNpc) {
  struct SCase {
    int32_t heroState;
    bool arrived;
    bool heroPresent;
    bool greets;
  };
  const SCase cases[] = {{eAnglerStateDriving, true, true, true},   {eAnglerStateOnFoot, true, true, false},
                         {eAnglerStateBoatAim, true, true, false},  {eAnglerStateCasting, true, true, false},
                         {eAnglerStateDriving, false, true, false}, {eAnglerStateDriving, true, false, false}};
  for (const SCase& c : cases) {
    heroLeaves();
    clearSlots();
    state.greetingCount = 0;
    seam.states[&hero] = c.heroState;
    state.arrivedAtSpot = c.arrived;
    state.hero = c.heroPresent ? &hero : nullptr;
    // Close enough for the warning as well, which shares the slot. An empty slot therefore shows
    // that both lines need a hero who is driving and an NPC that has arrived.
    state.heroDistance = 10.0f;
    state.updateGreetings();
    EXPECT_EQ(!slot(kGreetingSlot).empty(), c.greets) << c.heroState << " " << c.arrived << " " << c.heroPresent;
    EXPECT_EQ(state.greetingCount, c.greets ? 1 : 0);
  }
}

// The limit is inclusive: exactly 20 feet still warns, 20.01 does not.
TEST_F(NpcGreetings, WarningWithinTwentyFeetOncePerApproach) {
  const struct {
    float distance;
    bool warns;
  } cases[] = {{5.0f, true}, {19.99f, true}, {20.0f, true}, {20.01f, false}, {39.0f, false}};
  for (const auto& c : cases) {
    heroLeaves();
    state.greeted = true;  // this approach's greeting is done
    clearSlots();
    state.heroDistance = c.distance;
    // Giving the warning clears this flag, so that lookAtHero starts a fresh look; without a
    // warning it must stay set.
    state.lookStarted = true;
    state.updateGreetings();
    EXPECT_EQ(slot(kGreetingSlot), c.warns ? kWarningText : "") << c.distance;
    EXPECT_EQ(state.warned, c.warns) << c.distance;
    EXPECT_EQ(state.lookStarted, !c.warns) << c.distance;
    clearSlots();
    // The distance has not changed, so in the warning cases it is the warned flag that keeps this
    // call silent.
    state.updateGreetings();
    EXPECT_TRUE(slot(kGreetingSlot).empty()) << c.distance;
  }
  // A greeting and the warning in the same frame: the warning is what shows.
  heroLeaves();
  clearSlots();
  state.greetingCount = 0;
  state.heroDistance = 10.0f;
  state.updateGreetings();
  EXPECT_EQ(slot(kGreetingSlot), kWarningText);
  // The greeting was given and counted before the warning replaced its text.
  EXPECT_EQ(state.greetingCount, 1);
}

TEST_F(NpcGreetings, AWagerTakesThePlaceOfTheGreetingAndTheWarning) {
  bindWagerEvents();
  allSpecies();
  state.heroDistance = 10.0f;
  // Forces a roll of 1 + 99 * 0 = 1, well below the limit of 30. The later draws for type, line
  // and goal follow from the generator, so the checks below accept whatever they give within
  // range.
  nextUnitDraw(0.0);
  state.updateGreetings();
  ASSERT_TRUE(state.wagerOffered);
  EXPECT_TRUE(slot(kGreetingSlot).empty());
  // The hero is at 10 feet, but a standing offer holds the warning back.
  EXPECT_FALSE(state.warned);
  // A wager does not count as a greeting, so it brings the rebuke no nearer.
  EXPECT_EQ(state.greetingCount, 0);
  EXPECT_TRUE(state.greeted);
  EXPECT_EQ(state.wagerTimer, 7.0f);
  const int32_t type = g_npcWagerType;
  ASSERT_GE(type, 1);
  ASSERT_LE(type, 5);
  EXPECT_EQ(cgame->getChallengeType(), type);
  EXPECT_GE(cgame->getChallengeGoal(), 1);
  EXPECT_LE(cgame->getChallengeGoal(), npcWagerGoalCount(type));
  const std::string line = slot(kWagerSlot);
  bool known = false;
  for (int32_t alt = 1; alt <= npcWagerLineCount(type); ++alt) known = known || line == npcWagerLine(type, alt);
  EXPECT_TRUE(known) << line;
  // Staying near: no greeting and no warning while the wager stands, nor a
  // second wager once the hero is back.
  clearSlots();
  state.updateGreetings();
  EXPECT_TRUE(slot(kGreetingSlot).empty());
  state.greeted = false;
  // A winning roll again, with greeted cleared by hand: the refusal can then come from the
  // standing offer and not from chance.
  nextUnitDraw(0.0);
  EXPECT_FALSE(state.tryOfferWager());
  EXPECT_TRUE(slot(kWagerSlot).empty());
}

TEST_F(NpcGreetings, AnAttemptBecomesAWagerTwentyNineTimesInNinetyNine) {
  bindWagerEvents();
  allSpecies();
  // The roll 1 + 99 u against 30: u = 0.2929 rolls 29.997, u = 0.2931 rolls
  // 30.017.
  nextUnitDraw(0.2929);
  EXPECT_TRUE(attempt());
  nextUnitDraw(0.2931);
  EXPECT_FALSE(attempt());
  // A failed attempt still marks the approach as greeted, so the chance is taken once per approach
  // and not once per frame.
  EXPECT_TRUE(state.greeted);
  // Over many attempts on a lake where every wager suits the fish: 29 / 99
  // of 9900 is 2900, with a standard deviation of about 45.
  randomSeed = 12345;
  int32_t wagers = 0;
  for (int32_t i = 0; i < 9900; ++i) wagers += attempt() ? 1 : 0;
  // The tolerance is about four standard deviations, and the fixed seed makes the count the same
  // on every run.
  EXPECT_NEAR(wagers, 2900, 180);
}

// Every case forces the winning roll with all species present, so a refusal must come from the
// case's own condition. The refusing cases away from the first lake have the tutorial finished,
// which rules that out as their cause.
TEST_F(NpcGreetings, NoWagerWhereTheGameForbidsOne) {
  struct SCase {
    const char* what;
    int32_t levelKind;
    const char* levelName;
    bool challengeStarted;
    const char* challengeEvent;
    const char* castingEvent;
    uint8_t tutorialFinished;
    bool offers;
  };
  const char* challenge = "void global_spotChallenge()";
  const char* casting = "void global_spotCasting()";
  const SCase cases[] = {
      {"career lake", eLevelKind_Career, "GREEN_LAKE", false, challenge, casting, 0, true},
      {"quick fishing", eLevelKind_Quick, "GREEN_LAKE_QUICK", false, challenge, casting, 0, true},
      {"tournament", eLevelKind_Tournament, "GREEN_LAKE_TOURNAMENT", false, challenge, casting, 1, false},
      {"invitational", eLevelKind_Invitational, "INVITATIONAL_1", false, challenge, casting, 1, false},
      {"challenge running", eLevelKind_Career, "GREEN_LAKE", true, challenge, casting, 1, false},
      {"no challenge event", eLevelKind_Career, "GREEN_LAKE", false, "", casting, 1, false},
      {"no casting event", eLevelKind_Career, "GREEN_LAKE", false, challenge, "", 1, false},
      {"first lake, tutorial open", eLevelKind_Career, "Amistad_Lake", false, challenge, casting, 0, false},
      {"first lake, tutorial done", eLevelKind_Career, "Amistad_Lake", false, challenge, casting, 1, true},
      {"first lake, quick fishing", eLevelKind_Quick, "AMISTAD_QUICK", false, challenge, casting, 0, true},
  };
  bindWagerEvents();
  allSpecies();
  for (const SCase& c : cases) {
    heroLeaves();
    clearSlots();
    state.greetingCount = 0;
    cgame->levelKind = c.levelKind;
    // The tutorial rule looks for "amistad" in this name without regard to case, and applies to
    // the career kind alone; the quick-fishing case with the same lake name therefore offers.
    strcpy(cgame->levelName, c.levelName);
    cgame->setChallengeStarted(c.challengeStarted);
    // An empty name makes the event unusable. Either one missing blocks all wagers, since
    // tryOfferWager checks both events before it draws the type that would say which is needed.
    cgame->spotChallenge->setFunctionName(c.challengeEvent);
    cgame->spotCasting->setFunctionName(c.castingEvent);
    getStaticProfile().tutorialFinished = c.tutorialFinished;
    nextUnitDraw(0.0);
    state.updateGreetings();
    EXPECT_EQ(state.wagerOffered, c.offers) << c.what;
    EXPECT_EQ(!slot(kWagerSlot).empty(), c.offers) << c.what;
    // Without a wager the hero is greeted instead.
    EXPECT_EQ(slot(kGreetingSlot), c.offers ? "" : kGreetingText) << c.what;
    // Lets heroLeaves clear the offer for the next case; with time left on the timer the offer
    // would stand and block it.
    state.wagerTimer = 0.0f;
  }
}

TEST_F(NpcGreetings, EventUsability) {
  CEventCommand event("void f()", 0);
  EXPECT_FALSE(isWagerEventUsable(nullptr));
  EXPECT_FALSE(isWagerEventUsable(&event));  // no binding, no name
  event.setFunctionName("void global_spotCasting()");
  EXPECT_TRUE(isWagerEventUsable(&event));  // not resolved yet, named
  // The name is still set, but a name counts only while the event is unresolved. Bound to nothing,
  // the event can no longer run.
  event.setFunction(0);
  EXPECT_EQ(event.getState(), CEventBase::kNothing);
  EXPECT_FALSE(isWagerEventUsable(&event));
  // An arbitrary nonzero value; isWagerEventUsable looks at the binding state and never calls the
  // function.
  event.setFunction(0x12345678u);
  EXPECT_EQ(event.getState(), CEventBase::kNative);
  EXPECT_TRUE(isWagerEventUsable(&event));
}

// The spawners are added out of order, with a repeat and two values outside the counted range 0 to
// 11 (the eel's 12 and -1). The result must still be 2, 5, 9: ascending and without repeats.
TEST_F(NpcGreetings, CensusCountsSpawnersOnceByAscendingSpecies) {
  addSpawner("FishSpawner1", eSpeciesSMBass);
  addSpawner("FishSpawner2", eSpeciesLMBass);
  addSpawner("FishSpawnerDeep", eSpeciesWalleye);
  addSpawner("FishSpawner3", eSpeciesLMBass);
  addSpawner("FishSpawnerEel", eSpeciesEel);
  addSpawner("FishSpawnerOdd", -1);
  addSpawner("LakeSpawner", eSpeciesMusky);  // not a "FishSpawner*"
  state.countSpawnerSpecies();
  EXPECT_TRUE(state.censusDone);
  std::vector<int32_t> found(state.speciesPresent.data(), state.speciesPresent.data() + state.speciesPresent.count());
  EXPECT_EQ(found, (std::vector<int32_t>{eSpeciesLMBass, eSpeciesSMBass, eSpeciesWalleye}));
  // Once per entry of the goal.
  addSpawner("FishSpawnerPike", eSpeciesNorthernPike);
  // censusDone is still set, so the call returns at once and the new pike goes unnoticed.
  state.countSpawnerSpecies();
  EXPECT_EQ(state.speciesPresent.count(), 3);
  state.censusDone = false;
  state.countSpawnerSpecies();
  // Four and not seven: a new census empties the list before it fills it.
  EXPECT_EQ(state.speciesPresent.count(), 4);
}

// No goal of types 1, 2, 3 or 5 names sunfish or trout, and the census drops the eel, so the
// casting contest is the one type whose goals pass.
TEST_F(NpcGreetings, SunfishTroutAndEelsAllowOnlyTheCastingContest) {
  bindWagerEvents();
  addSpawner("FishSpawnerSun", eSpeciesSunfish);
  addSpawner("FishSpawnerTrout", eSpeciesTrout);
  addSpawner("FishSpawnerEel", eSpeciesEel);
  state.countSpawnerSpecies();
  std::vector<int32_t> found(state.speciesPresent.data(), state.speciesPresent.data() + state.speciesPresent.count());
  EXPECT_EQ(found, (std::vector<int32_t>{eSpeciesSunfish, eSpeciesTrout}));
  randomSeed = 777;
  int32_t wagers = 0;
  int32_t attempts = 0;
  for (int32_t i = 0; i < 2000; ++i) {
    ++attempts;
    if (!attempt()) continue;
    ++wagers;
    EXPECT_EQ(g_npcWagerType, kWagerTypeCasting);
    EXPECT_EQ(cgame->getChallengeType(), kWagerTypeCasting);
    EXPECT_EQ(slot(kWagerSlot), npcWagerLine(kWagerTypeCasting, 1));
  }
  // About one attempt in five draws the casting contest, 29 in 99 of those
  // pass the roll: some, but far fewer than the rolls let through.
  EXPECT_GT(wagers, 60);
  EXPECT_LT(wagers, 180);
}

TEST_F(NpcGreetings, GoalsSuitTheFishOfTheLake) {
  // Takes the species as a vector so that a case can list them in place; an empty one passes a
  // count of 0, and the list is then not read.
  auto allowed = [](int32_t type, int32_t goal, std::vector<int32_t> species) {
    return npcWagerGoalAllowed(type, goal, species.data(), static_cast<int32_t>(species.size()));
  };
  const int32_t lm = eSpeciesLMBass, sm = eSpeciesSMBass, spotted = eSpeciesSpottedBass, striped = eSpeciesStripedBass,
                walleye = eSpeciesWalleye, musky = eSpeciesMusky, pike = eSpeciesNorthernPike, cat = eSpeciesCatfish,
                black = eSpeciesBlackCrappie, white = eSpeciesWhiteCrappie;
  struct SCase {
    int32_t type, goal;
    std::vector<int32_t> species;
    bool ok;
  };
  // Goals count from 1. Goal 7 of type 1 and goal 4 of type 4 lie one past their type's last goal
  // and fail on that alone, whatever fish are present.
  const SCase cases[] = {
      // Most fish in 10 minutes: one species per goal, goal 6 either crappie.
      {1, 1, {lm}, true},
      {1, 1, {sm}, false},
      {1, 2, {sm}, true},
      {1, 3, {striped}, true},
      {1, 4, {spotted}, true},
      {1, 5, {walleye}, true},
      {1, 6, {black}, true},
      {1, 6, {white}, true},
      {1, 6, {lm, sm}, false},
      {1, 7, {lm, sm, black}, false},
      // Biggest fish and first fish: eight species.
      {2, 6, {musky}, true},
      {2, 7, {pike}, true},
      {2, 8, {cat}, true},
      {2, 8, {lm}, false},
      {3, 5, {walleye}, true},
      {3, 1, {sm}, false},
      // The casting contest needs no fish.
      {4, 1, {}, true},
      {4, 3, {}, true},
      {4, 4, {}, false},
      // Fastest to a group: every species of the group.
      {5, 1, {lm, sm}, true},
      {5, 1, {lm}, false},
      {5, 2, {lm, sm, spotted}, true},
      {5, 2, {lm, sm}, false},
      {5, 3, {lm, sm, spotted, striped}, true},
      {5, 3, {lm, sm, striped}, false},
      {5, 4, {black, white}, true},
      {5, 4, {black}, false},
      {5, 5, {musky, pike}, true},
      {5, 5, {pike}, false},
      {6, 1, {lm, sm}, false},
      {0, 1, {lm, sm}, false},
  };
  for (const SCase& c : cases) EXPECT_EQ(allowed(c.type, c.goal, c.species), c.ok) << c.type << " " << c.goal;
  // Indexed by type; entries 0 and 6 are the values just outside the valid types.
  const int32_t goalCounts[7] = {0, 6, 8, 8, 3, 5, 0};
  for (int32_t type = 0; type <= 6; ++type) EXPECT_EQ(npcWagerGoalCount(type), goalCounts[type]) << type;
}

TEST_F(NpcGreetings, TextsByteForByte) {
  EXPECT_STREQ(kGreetingText, "Hey, how's it going?!");
  EXPECT_STREQ(kRebukeText, "Hey buddy, go find your own fish!");
  EXPECT_STREQ(kWarningText, "Hey, watch it!");
  // Written in two pieces so that the two leading blanks are plain to see.
  EXPECT_EQ(std::string(kWagerQuestion), std::string(" ") + " Accept?");
  const char* expected[5][2] = {
      {"Hey buddy,I bet I can catch more fish in 10 minutes than you can.",
       "Good fishing today. Care for a friendly wager? I bet I can bring in more fish than you in 10 minutes."},
      {"The fish are really biting today. Let's see who can bring the biggest one aboard. Only the first one counts.",
       "Hello there. Up for a challenge? Let's see who gets the biggest fish with the next cast."},
      {"Hey! How's it going? Care to test your fishing skills? Do you think you can catch a fish faster than me?",
       "Hey there! Care to test your fishing skills? Who do you think can bring in a fish faster; me or you?"},
      {"Hello there! Care to test your casting skills? I challenge you to a casting contest!", nullptr},
      {"Hey there! Do you think you can catch fish faster than me? Give it a shot!", nullptr},
  };
  for (int32_t type = 1; type <= 5; ++type) {
    for (int32_t alt = 1; alt <= 2; ++alt) {
      const char* want = expected[type - 1][alt - 1];
      // The second line of type 5 holds a byte outside ASCII; it has its own check below, and its
      // null entry in the table is not an expectation.
      if (type == 5 && alt == 2) continue;
      // Type 4 has a single line, so asking for its second must give null.
      if (want == nullptr) {
        EXPECT_EQ(npcWagerLine(type, alt), nullptr) << type;
        continue;
      }
      EXPECT_STREQ(npcWagerLine(type, alt), want) << type << " " << alt;
    }
  }
  EXPECT_EQ(npcWagerLineCount(4), 1);
  EXPECT_EQ(npcWagerLineCount(5), 2);
  // The one Windows-1252 byte: 0x92 for the apostrophe of "Let's".
  const std::string letUs = std::string("Let") + static_cast<char>(0x92) + "s";
  EXPECT_EQ(std::string(npcWagerLine(5, 2)),
            "Hey there! Who do you think can bring them aboard faster...you or me? " + letUs + " give it a shot!");
  // Counts the bytes of 0x80 and above over every line. The cast matters because plain char may be
  // signed, in which case such a byte would compare as negative.
  int32_t high = 0;
  for (int32_t type = 1; type <= 5; ++type)
    for (int32_t alt = 1; alt <= npcWagerLineCount(type); ++alt)
      for (const char* p = npcWagerLine(type, alt); *p != '\0'; ++p) high += static_cast<uint8_t>(*p) >= 0x80 ? 1 : 0;
  EXPECT_EQ(high, 1);
}

TEST_F(NpcGreetings, TheQuestionComesSixSecondsAfterTheOffer) {
  bindWagerEvents();
  allSpecies();
  nextUnitDraw(0.0);
  ASSERT_TRUE(attempt());
  // Starts from allowed, so that the change to forbidden can be tied to the frame in which the
  // question appears.
  cgame->setCastingAllowed(true);
  // Half-second frames: the timer reads 7.0 - 0.5 n.
  for (int32_t frame = 1; frame <= 16; ++frame) {
    state.tickTimers(0.5f);
    state.updateWagerPrompt();
    // Halves are exact in binary, so frame 12 reads exactly 1.0, which is not yet below the limit.
    // Frames 14 to 16 check that the question is not put a second time.
    const bool due = frame >= 13;  // 0.5 left: the first reading below 1.0
    EXPECT_EQ(dialog.shown.size(), due ? 1u : 0u) << frame;
    EXPECT_EQ(cgame->isCastingAllowed(), !due) << frame;
  }
  ASSERT_EQ(dialog.shown.size(), 1u);
  const CRecordingDialog::SShown& shown = dialog.shown[0];
  EXPECT_EQ(shown.kind, 1);
  EXPECT_EQ(shown.answer, &onWagerAnswer);
  EXPECT_EQ(shown.title, "  Accept?");
  EXPECT_FALSE(shown.hasText);
  EXPECT_EQ(shown.flags.pauseGame, 1);
  EXPECT_EQ(shown.flags.focusNo, 0);
  EXPECT_EQ(shown.flags.cancelAllowed, 1);
  EXPECT_TRUE(state.wagerPromptShown);
  // The offer and the question stay answered while the hero is near; the
  // hero's leaving clears them only once the timer is out.
  state.wagerTimer = 0.5f;
  heroLeaves();
  EXPECT_TRUE(state.wagerOffered);
  state.wagerTimer = 0.0f;
  heroLeaves();
  EXPECT_FALSE(state.wagerOffered);
  EXPECT_FALSE(state.wagerPromptShown);
}

TEST_F(NpcGreetings, NoQuestionWithoutAnOffer) {
  // Inside the window of 0 to 1 second in which the question falls due, so the missing offer is
  // what prevents it.
  state.wagerTimer = 0.5f;
  state.updateWagerPrompt();
  EXPECT_TRUE(dialog.shown.empty());
}

TEST_F(NpcGreetings, AnswersStartOrClearTheChallenge) {
  bindWagerEvents();
  struct SCase {
    int32_t type;
    int32_t result;
    int32_t challengeCalls, castingCalls;
    bool castingAllowed;
    bool cleared;
  };
  // On a yes, type 4 calls the casting event and the other types the challenge event. A no (0) and
  // a dismissal (-1) call neither and clear the challenge.
  const SCase cases[] = {{4, 1, 0, 1, false, false}, {1, 1, 1, 0, false, false}, {5, 1, 1, 0, false, false},
                         {4, 0, 0, 0, true, true},   {2, 0, 0, 0, true, true},   {3, -1, 0, 0, true, true}};
  for (const SCase& c : cases) {
    spotChallengeCalls = 0;
    spotCastingCalls = 0;
    g_npcWagerType = c.type;
    cgame->setChallengeType(c.type);
    cgame->setChallengeGoal(2);
    // Begins with the opposite of the expected value, so a pass proves that onWagerAnswer set it.
    cgame->setCastingAllowed(!c.castingAllowed);
    onWagerAnswer(c.result);
    EXPECT_EQ(spotChallengeCalls, c.challengeCalls) << c.type << " " << c.result;
    EXPECT_EQ(spotCastingCalls, c.castingCalls) << c.type << " " << c.result;
    EXPECT_EQ(cgame->isCastingAllowed(), c.castingAllowed) << c.type << " " << c.result;
    EXPECT_EQ(cgame->getChallengeType(), c.cleared ? 0 : c.type);
    // After a yes the type and goal must survive, here as the goal 2 set above.
    EXPECT_EQ(cgame->getChallengeGoal(), c.cleared ? 0 : 2);
  }
}

TEST_F(NpcGreetings, HeadTurnsTowardTheHeroForThreeToSevenSeconds) {
  // The hero along the direction of yaw theta from the NPC, which faces
  // yaw phi: the head turns by theta - phi.
  const struct { float phi, theta; } cases[] = {{0.0f, 0.0f}, {0.0f, 0.5f}, {0.0f, -1.0f}, {2.5f, 0.5f}, {-2.0f, 2.0f}};
  for (const auto& c : cases) {
    npc.setPosition(CVector(10, 0, 20));
    npc.setOrient(CEulerAngles(0, c.phi, 0));
    CVector forward;
    orientToDelta(forward, CEulerAngles(0, c.theta, 0));
    // Puts the hero 30 feet along yaw theta, so the direction lookAtHero works out from the two
    // positions has a known answer.
    hero.setPosition(CVector(10, 0, 20) + forward * 30.0f);
    state.lookStarted = false;
    state.lookTimer = 0.0f;
    // The look then lasts 3 + 4 * 0.25 = 4 seconds.
    nextUnitDraw(0.25);
    state.lookAtHero();
    EXPECT_TRUE(state.lookStarted);
    EXPECT_NEAR(state.lookTimer, 4.0f, 1e-5f);
    EXPECT_FLOAT_EQ(npc.lookWeight, 0.4f);
    // The head takes the short way round. Facing -2 with the hero at 2, the plain difference of 4
    // exceeds pi and becomes 4 - 2 pi, about -2.28.
    float want = c.theta - c.phi;
    if (want > kMathPi) want -= kMathTwoPi;
    if (want < -kMathPi) want += kMathTwoPi;
    EXPECT_NEAR(npc.lookYaw, want, 1e-4f) << c.phi << " " << c.theta;
    EXPECT_EQ(npc.lookPitch, 0.0f);
  }
  // Draws at both ends of [0, 1): 3 s and just under 7 s.
  for (double u : {0.0, 0.999999}) {
    state.lookStarted = false;
    nextUnitDraw(u);
    state.lookAtHero();
    EXPECT_NEAR(state.lookTimer, 3.0f + 4.0f * static_cast<float>(u), 1e-4f);
  }
}

TEST_F(NpcGreetings, AfterTheLookTheHeadRelaxesToHalfTheBonesYaw) {
  npc.headLookBone = 3;
  CQuaternion turned;
  CQuaternion::fromAxisAngle(turned, 0.8f, CVector(0, 1, 0));
  npc.instance().setBoneRotation(3, turned);
  CEulerAngles boneAngles;
  CQuaternion::toEulerAngles(boneAngles, turned);
  // The sign depends on the angle convention, so only the size is checked here; the later check
  // uses the converted yaw itself.
  ASSERT_NEAR(std::fabs(boneAngles.y), 0.8f, 1e-4f);
  hero.setPosition(CVector(30, 0, 0));
  state.lookAtHero();
  ASSERT_GT(state.lookTimer, 0.0f);
  EXPECT_FLOAT_EQ(npc.lookWeight, 0.4f);
  // Longer than the longest possible look, so the timer has run out whatever duration was drawn.
  state.tickTimers(8.0f);
  state.lookAtHero();
  EXPECT_FLOAT_EQ(npc.lookWeight, 1.0f);
  EXPECT_NEAR(npc.lookYaw, 0.5f * boneAngles.y, 1e-5f);
  EXPECT_EQ(npc.lookPitch, 0.0f);
  // The hero still drives by: no new look starts.
  EXPECT_TRUE(state.lookStarted);
  state.lookAtHero();
  EXPECT_FLOAT_EQ(npc.lookWeight, 1.0f);
  // The hero stops driving: the next call may start a look again.
  seam.states[&hero] = eAnglerStateBoatAim;
  // This call still relaxes the head and merely clears the flag; the look itself begins with the
  // call after it. That one needs no driving hero, since lookAtHero asks about driving only when a
  // look is over.
  state.lookAtHero();
  EXPECT_FALSE(state.lookStarted);
  state.lookAtHero();
  EXPECT_TRUE(state.lookStarted);
  EXPECT_FLOAT_EQ(npc.lookWeight, 0.4f);
}

TEST_F(NpcGreetings, NoHeadLookUnlessFishing) {
  state.fishingAtSpot = false;
  // A known weight of 0, which either head look, at 0.4 or 1, would overwrite.
  npc.setHeadLookAngles(0.0f, 0.0f, 0.0f);
  state.lookAtHero();
  EXPECT_FALSE(state.lookStarted);
  EXPECT_EQ(npc.lookWeight, 0.0f);
  // Relaxing works whatever the NPC does; without a head bone the yaw is 0.
  npc.headLookBone = -1;
  state.relaxHeadLook();
  EXPECT_EQ(npc.lookWeight, 1.0f);
  EXPECT_EQ(npc.lookYaw, 0.0f);
}

}  // namespace
