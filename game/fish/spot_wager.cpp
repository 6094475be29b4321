/*
 * Keeps the score of one wager at a time in a single file-level record. Starting a wager wipes
 * that record and draws the rival's whole side in advance, so afterwards only the player's catches
 * and casts and the stepped clock move it on. Whichever of these decides the wager stores a result
 * and its wording, which the next step hands out once and the result message reads later. Catches,
 * casts, steps and the running query first check that the game's challenge is still on, and drop
 * the wager if it is not. The script natives at the end are thin wrappers over the same functions.
 */
#include "fish/spot_wager.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "actors/actor_group.h"
#include "base/core/fatal_error.h"
#include "base/math/random.h"
#include "core/career.h"
#include "core/game.h"
#include "core/profile.h"
#include "fish/fish.h"
#include "gamebase/game_base.h"
#include "npc/npc_greetings.h"
#include "script/script_vm.h"

namespace {

// The rival's catches drawn for a wager: enough for any wager at the
// shortest interval.
constexpr int32_t kMostRivalCatches = 16;
// Seconds the terms, a rival's catch, a cast and the result stay up.
constexpr float kTermsSeconds = 8.0f;
constexpr float kNewsSeconds = 5.0f;
constexpr float kResultSeconds = 8.0f;

// One catch drawn in advance; second is measured on the wager's own clock, from its start.
struct SRivalCatch {
  float second;
  int32_t species;
  float weight;
};

// The default values are the idle state: assigning a fresh SSpotWager both resets and drops a
// wager, so a new field needs a default that means "nothing yet".
struct SSpotWager {
  bool running = false;
  int32_t type = 0;
  int32_t goal = 0;
  float length = 0.0f;  ///< seconds
  float clock = 0.0f;
  SRivalCatch rival[kMostRivalCatches];
  int32_t rivalCatches = 0;
  // Also the index of the next catch to land. It moves past fish of species that don't count,
  // while rivalCounted takes only those that do.
  int32_t rivalTold = 0;  ///< catches already landed on the clock
  int32_t rivalCounted = 0;
  float rivalFirstWeight = 0.0f;
  int32_t playerCounted = 0;
  float playerFirstWeight = 0.0f;
  int32_t rivalCasts[kSpotWagerCasts] = {};
  int32_t playerCasts = 0;
  int32_t playerPoints = 0;
  int32_t rivalPoints = 0;
  ESpotWagerState result = eSpotWagerIdle;  ///< until stepSpotWager answers it
  ESpotWagerState last = eSpotWagerIdle;    ///< the last result, for its telling
  std::string summary;                      ///< the last result's figures
};

// Shared by every function here without a lock, hence the main-thread rule.
SSpotWager s_wager;

void tell(const std::string& text, float seconds, int32_t slot) {
  if (CGame* game = getGame()) game->displayBoxed(text.c_str(), seconds, slot);
}

// "Large Mouth Bass", or for several species "Black Crappie or White
// Crappie": every species that counts in the wager.
std::string countedFish(int32_t type, int32_t goal) {
  std::string names;
  int32_t listed = 0;
  int32_t total = 0;
  // The total is needed before the names are joined, so that the last one gets "or": three species
  // read "A, B or C".
  for (int32_t s = 0; s < eFishSpeciesCount; ++s) total += npcWagerSpeciesCounts(type, goal, s) ? 1 : 0;
  for (int32_t s = 0; s < eFishSpeciesCount; ++s) {
    if (!npcWagerSpeciesCounts(type, goal, s)) continue;
    if (listed > 0) names += listed + 1 == total ? " or " : ", ";
    names += fishSpeciesDisplayName(s);
    ++listed;
  }
  return names;
}

// Rounds to whole seconds and uses minutes only when they come out even: 600 gives "10 minutes",
// 60 "1 minute", 90 "90 seconds".
std::string lengthText(float seconds) {
  const int32_t whole = int32_t(seconds + 0.5f);
  if (whole >= 60 && whole % 60 == 0) return std::to_string(whole / 60) + (whole == 60 ? " minute" : " minutes");
  return std::to_string(whole) + " seconds";
}

std::string pounds(float weight) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(weight));
  return text;
}

// Clearing running is what sends the next stepSpotWager to its answering branch. The counters stay
// as they are until the next wager begins.
void finish(ESpotWagerState result, std::string summary) {
  s_wager.running = false;
  s_wager.result = result;
  s_wager.last = result;
  s_wager.summary = std::move(summary);
}

// Types that end at once on the first counting fish of either side. Type 2 also looks at first
// fish but has to wait for both, so it is not one of them.
bool firstFishType(int32_t type) { return type == 3 || type == 5; }

// The wager runs while its challenge does: a lake left in the middle of a
// wager (the front end clears the challenge) leaves the wager behind, with
// no result to pay.
bool live() {
  // More than a query: it wipes the whole record, last result and summary included, when the
  // challenge has ended under a running wager. A finished wager leaves at the first test, so its
  // unanswered result survives.
  SSpotWager& w = s_wager;
  if (!w.running) return false;
  const CGame* game = getGame();
  if (game != nullptr && game->isChallengeStarted()) return true;
  w = SSpotWager{};
  return false;
}

// At the end of a fish wager's length, or when the first fish of both is in.
void decideByFish(bool timeUp) {
  // Called with false after a counting catch and with true once the clock reaches the length. It
  // may leave the wager running, so callers test running afterwards.
  SSpotWager& w = s_wager;
  const std::string fish = countedFish(w.type, w.goal);
  switch (w.type) {
    case 1:
      if (!timeUp) return;
      finish(w.playerCounted > w.rivalCounted   ? eSpotWagerWon
             : w.playerCounted < w.rivalCounted ? eSpotWagerLost
                                                : eSpotWagerDrawn,
             "You landed " + std::to_string(w.playerCounted) + ", your rival " + std::to_string(w.rivalCounted) + " (" +
                 fish + ").");
      return;
    case 2: {
      const bool mine = w.playerCounted > 0;
      const bool theirs = w.rivalCounted > 0;
      if (mine && theirs) {
        const std::string figures = "Your first " + fish + " weighed " + pounds(w.playerFirstWeight) +
                                    " pounds, your rival's " + pounds(w.rivalFirstWeight) + ".";
        // Weights are told to a tenth of a pound: closer than that is a draw.
        const float diff = w.playerFirstWeight - w.rivalFirstWeight;
        // 3.20 against 3.16 pounds differs by 0.04 and is drawn; 3.30 against 3.16 is won.
        finish(diff >= 0.05f ? eSpotWagerWon : diff <= -0.05f ? eSpotWagerLost : eSpotWagerDrawn, figures);
      } else if (timeUp) {
        // Here at most one side has a fish, so having one wins without comparing weights.
        finish(mine     ? eSpotWagerWon
               : theirs ? eSpotWagerLost
                        : eSpotWagerDrawn,
               mine     ? "Your rival landed no " + fish + "."
               : theirs ? "You landed no " + fish + "."
                        : "Neither of you landed a " + fish + ".");
      }
      return;
    }
    default:
      // Types 3 and 5: both callers finish these on the first counting fish, so when time is up
      // neither side has one.
      if (timeUp) finish(eSpotWagerDrawn, "Neither of you landed a " + fish + " in " + lengthText(w.length) + ".");
      return;
  }
}

}  // namespace

// Goals outside 1 to 3 are clamped: 0 gives 30 feet, 2 gives 40, 9 gives 50.
int32_t spotWagerMark(int32_t goal) { return 20 + 10 * (goal < 1 ? 1 : goal > 3 ? 3 : goal); }

// Cents are cut off, not rounded: with 10.5 dollars held, a stake of 25 becomes 10. Without a
// profile there is no money to stake.
int32_t spotWagerStake(int32_t dollars) {
  const float money = gPlayerProfile != nullptr ? gPlayerProfile->money : 0.0f;
  const int32_t whole = money > 0.0f ? int32_t(money) : 0;
  return dollars < whole ? dollars : whole;
}

int32_t spotWagerCastPoints(int32_t feet, int32_t mark) {
  const int32_t d = std::abs(feet - mark);
  static const struct {
    int32_t within;
    int32_t points;
  } kRings[] = {{3, 60}, {6, 45}, {10, 30}, {15, 20}, {20, 10}};
  // The rings must stay ordered from the smallest, since the first that fits wins: 46 feet at a
  // mark of 40 is 6 off, misses the 3-foot ring and scores 45.
  for (const auto& ring : kRings)
    if (d <= ring.within) return ring.points;
  return 5;
}

void beginSpotWager(int32_t type, int32_t goal, float seconds, const int32_t* lakeSpecies, int32_t count) {
  if (type < 1 || type > kWagerTypeCount)
    FATAL_ERROR("beginSpotWager - wager type %d is outside 1 to %d", int(type), int(kWagerTypeCount));
  // Also discards the previous wager's result and summary, so these must be answered and told
  // before a new one begins.
  s_wager = SSpotWager{};
  SSpotWager& w = s_wager;
  w.running = true;
  w.type = type;
  w.goal = goal;
  w.length = seconds;
  if (type == kWagerTypeCasting) {
    const int32_t mark = spotWagerMark(goal);
    for (int32_t& cast : w.rivalCasts) {
      // The mark is at least 30 and the spread 12, so the floor of 1 foot matters only if those
      // constants change. Adding a half rounds to the nearest foot.
      const float feet = float(mark) + fRand(-kSpotWagerRivalCastSpread, kSpotWagerRivalCastSpread);
      cast = feet < 1.0f ? 1 : int32_t(feet + 0.5f);
    }
    tell("Casting contest: " + std::to_string(kSpotWagerCasts) + " casts each at " + std::to_string(mark) +
             " feet, the nearer the more points. Cast when ready.",
         kTermsSeconds, kSpotWagerSlot);
    return;
  }
  // The rival fishes the lake's water: one fish after another, each of a
  // species the lake holds and a size of that species' table.
  float at = 0.0f;
  // Each interval is at least a tenth of the length, so time normally ends the loop after about
  // ten catches. The array bound still matters: with a length of 0 the time would never pass it.
  // No species means a rival who lands nothing.
  while (count > 0 && w.rivalCatches < kMostRivalCatches) {
    at += seconds * fRand(kSpotWagerRivalCatchMin, kSpotWagerRivalCatchMax);
    // A catch due after the end is dropped, not moved back to the end.
    if (at > seconds) break;
    SRivalCatch& fish = w.rival[w.rivalCatches++];
    fish.second = at;
    fish.species = lakeSpecies[iRand(0, count - 1)];
    // Needed only as an output of the call; the wager uses the weight alone.
    float length = 0.0f;
    fishSizeFromFactor(fish.species, fRand(0.0f, 1.0f), fish.weight, length);
  }
  const std::string fish = countedFish(type, goal);
  std::string terms;
  switch (type) {
    case 1:
      terms = "Wager on: the most " + fish + " in " + lengthText(seconds) + ".";
      break;
    case 2:
      terms = "Wager on: the bigger first " + fish + ". Only the first one counts.";
      break;
    default:
      terms = "Wager on: the first " + fish + " landed.";
      break;
  }
  tell(terms, kTermsSeconds, kSpotWagerSlot);
}

void spotWagerCatch(int32_t species, float weight) {
  SSpotWager& w = s_wager;
  // live() comes first because it may reset the record that the other tests read.
  if (!live() || w.type == kWagerTypeCasting || !npcWagerSpeciesCounts(w.type, w.goal, species)) return;
  // The count is compared before it rises, so only the first counting fish sets the weight.
  if (w.playerCounted++ == 0) w.playerFirstWeight = weight;
  if (firstFishType(w.type) && w.playerCounted == 1) {
    finish(eSpotWagerWon, "You landed the first " + countedFish(w.type, w.goal) + ".");
    return;
  }
  decideByFish(false);
}

void spotWagerCast(int32_t feet) {
  SSpotWager& w = s_wager;
  if (!live() || w.type != kWagerTypeCasting || w.playerCasts >= kSpotWagerCasts) return;
  const int32_t mark = spotWagerMark(w.goal);
  // The player's nth cast meets the rival's nth. The index is taken before the count rises, and
  // the check above keeps it inside the array.
  const int32_t rivalFeet = w.rivalCasts[w.playerCasts++];
  const int32_t mine = spotWagerCastPoints(feet, mark);
  const int32_t theirs = spotWagerCastPoints(rivalFeet, mark);
  w.playerPoints += mine;
  w.rivalPoints += theirs;
  tell("Cast " + std::to_string(w.playerCasts) + " of " + std::to_string(kSpotWagerCasts) + ": you " +
           std::to_string(feet) + " feet, " + std::to_string(mine) + " points; your rival " +
           std::to_string(rivalFeet) + " feet, " + std::to_string(theirs) + " points.",
       kNewsSeconds, kSpotWagerSlot);
  if (w.playerCasts < kSpotWagerCasts) return;
  finish(w.playerPoints > w.rivalPoints   ? eSpotWagerWon
         : w.playerPoints < w.rivalPoints ? eSpotWagerLost
                                          : eSpotWagerDrawn,
         "Your " + std::to_string(w.playerPoints) + " points to your rival's " + std::to_string(w.rivalPoints) + ".");
}

ESpotWagerState stepSpotWager(float seconds) {
  SSpotWager& w = s_wager;
  if (!live()) {
    // Read and cleared together, so the result is paid once. A wager dropped by live() has no
    // result and answers idle.
    const ESpotWagerState result = w.result;
    w.result = eSpotWagerIdle;
    return result;
  }
  // The contest has no time limit: only the player's last cast ends it.
  if (w.type == kWagerTypeCasting) return eSpotWagerRunning;
  w.clock += seconds;
  // A long step can land several catches, taken in time order; the running test stops the loop as
  // soon as one of them decides the wager.
  while (w.running && w.rivalTold < w.rivalCatches && w.rival[w.rivalTold].second <= w.clock) {
    const SRivalCatch& fish = w.rival[w.rivalTold++];
    if (!npcWagerSpeciesCounts(w.type, w.goal, fish.species)) continue;
    if (w.rivalCounted++ == 0) w.rivalFirstWeight = fish.weight;
    tell("Your rival landed a " + pounds(fish.weight) + " pound " + fishSpeciesDisplayName(fish.species) + ".",
         kNewsSeconds, kSpotWagerSlot);
    if (firstFishType(w.type) && w.rivalCounted == 1) {
      finish(eSpotWagerLost, "Your rival landed the first " + countedFish(w.type, w.goal) + ".");
    } else {
      decideByFish(false);
    }
  }
  // Checked after the catches, so a fish due at 599.5 seconds still counts in the step that
  // reaches 600.
  if (w.running && w.clock >= w.length) decideByFish(true);
  // Calls itself one level deep at most: with running false it takes the answering branch, so the
  // deciding step returns the result itself.
  return w.running ? eSpotWagerRunning : stepSpotWager(0.0f);
}

bool isSpotWagerRunning() { return live(); }

void tellSpotWagerResult(int32_t cash, int32_t reputation) {
  // The result answered last: stepSpotWager has already made the wager idle.
  const ESpotWagerState last = s_wager.last;
  std::string text = last == eSpotWagerWon    ? "You won the wager!"
                     : last == eSpotWagerLost ? "You lost the wager."
                                              : "The wager is a draw.";
  text += "@@nl@@" + s_wager.summary;
  std::string changes;
  // The sign goes before the dollar mark, so the amount is written without its own: -25 reads
  // "-$25".
  if (cash != 0) changes += (cash > 0 ? "+$" : "-$") + std::to_string(std::abs(cash));
  if (reputation != 0) {
    if (!changes.empty()) changes += ", ";
    changes += (reputation > 0 ? "+" : "-") + std::to_string(std::abs(reputation)) + " reputation";
  }
  if (!changes.empty()) text += "@@nl@@" + changes;
  // The result says what the last news said: the news's box, low in the
  // middle, goes, so that it stands neither under the result nor under the
  // save's "Game Saved" at the foot of the screen's left.
  if (CGame* game = getGame()) game->messageSlots[kSpotWagerSlot].remaining = 0.0f;
  tell(text, kResultSeconds, kSpotWagerResultSlot);
}

namespace {

// The species the lake's NPC anglers' census finds: its fish spawners'.
int32_t lakeSpecies(int32_t* species, int32_t most) {
  CActorGroup spawners;
  const int32_t found = findActorsByWildcardGlobal(&spawners, "FishSpawner*");
  const SCareerHooks& hooks = getCareerHooks();
  int32_t count = 0;
  // Without the hook no species are found, and the rival will catch nothing.
  for (int32_t i = 0; i < found && hooks.spawnerSpecies != nullptr; ++i) {
    const int32_t s = hooks.spawnerSpecies(spawners.get(i));
    if (s < 0 || s >= eFishSpeciesCount) continue;
    bool known = false;
    // Each species is kept once, so a lake with many spawners of one fish doesn't make the rival
    // draw it more often.
    for (int32_t k = 0; k < count; ++k) known = known || species[k] == s;
    if (!known && count < most) species[count++] = s;
  }
  return count;
}

// Type and goal come from the game, not the script, so they must be set before the script calls
// this.
void nBeginSpotWager(CMirtoArgs& args) {
  CGame* game = getGame();
  if (game == nullptr) return;
  int32_t species[eFishSpeciesCount];
  const int32_t count = lakeSpecies(species, eFishSpeciesCount);
  beginSpotWager(game->getChallengeType(), game->getChallengeGoal(), float(args.getInt(0)), species, count);
}

void nSpotWagerCast(CMirtoArgs&) {
  if (CGame* game = getGame()) spotWagerCast(game->getCastingDistance());
}

// A native that returns a value has it at offset 0 and its first argument at 4; a void one has its
// arguments from 0.
void nStepSpotWager(CMirtoArgs& args) { args.setInt(0, stepSpotWager(args.getFloat(4))); }

void nSpotWagerStake(CMirtoArgs& args) { args.setInt(0, spotWagerStake(args.getInt(4))); }

void nTellSpotWagerResult(CMirtoArgs& args) { tellSpotWagerResult(args.getInt(0), args.getInt(4)); }

}  // namespace

// The handlers read arguments by fixed offsets, so a change to a signature here needs the same
// change in its handler.
void registerSpotWagerNatives() {
  MirtoVirtualMachine::declareNative(nullptr, "void beginSpotWager(int seconds)", nBeginSpotWager);
  MirtoVirtualMachine::declareNative(nullptr, "void spotWagerCast()", nSpotWagerCast);
  MirtoVirtualMachine::declareNative(nullptr, "int stepSpotWager(float seconds)", nStepSpotWager);
  MirtoVirtualMachine::declareNative(nullptr, "int spotWagerStake(int dollars)", nSpotWagerStake);
  MirtoVirtualMachine::declareNative(nullptr, "void tellSpotWagerResult(int cash, int reputation)",
                                     nTellSpotWagerResult);
}
