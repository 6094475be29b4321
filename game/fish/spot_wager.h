#pragma once

// A wager with another angler on the lake, from the player's yes to its
// result. The lake's script starts it from its wager events,
// steps it each frame and, at its end, pays what the result is worth and
// clears the challenge flags it set; this keeps the score. The NPC angler's
// offer set the game's challenge type and goal.
//
// The player's side is what he does: the fish he lands (CFish::land tells
// the running wager) and, in the casting contest, where his casts come
// down. The rival's side is drawn when the wager starts, from the lake's
// own fish: the species its fish spawners ("FishSpawner*") keep, each fish
// a size of its species' table, landed one after another at intervals of
// kSpotWagerRivalCatchMin to kSpotWagerRivalCatchMax of the wager's length
// (60 to 240 seconds of a ten-minute wager); in the casting contest three
// casts spread about the mark. The player reads the
// terms as the wager starts, each of the rival's fish that counts as it is
// landed, his and the rival's casts, and the result.
//
// The five types (the challenge types; the goal names the species, the
// group or the mark):
//   1 most fish of the goal's species within the wager's length;
//   2 the heavier of each one's first fish of the goal's species;
//   3 the first fish of the goal's species;
//   4 the casting contest: three casts each at a mark 30, 40 or 50 feet
//     out (goal 1 to 3), each scored by how near it lands;
//   5 the first fish of the goal's species group.
// At the end of a fish wager's length the one with more fish that count
// wins the most-fish wager, the only one with a first fish the biggest-fish
// wager; any other wager not yet won is drawn. A wager runs while the game's
// challenge is started: one whose challenge was ended elsewhere (its lake
// left for the front end, which starts with none) is dropped unpaid.
//
// Main thread only.

#include <cstdint>

/// What stepSpotWager answers.
enum ESpotWagerState : int32_t {
  eSpotWagerIdle = 0,  ///< no wager
  eSpotWagerRunning = 1,
  eSpotWagerWon = 2,  ///< the player won; the wager is over
  eSpotWagerLost = 3,
  eSpotWagerDrawn = 4,
};

/// The time between the rival's catches, as parts of the wager's length,
/// and the casts of the contest.
constexpr float kSpotWagerRivalCatchMin = 0.1f;
constexpr float kSpotWagerRivalCatchMax = 0.4f;
constexpr int32_t kSpotWagerCasts = 3;
/// How far either way of the mark the rival's casts come down, feet.
constexpr float kSpotWagerRivalCastSpread = 12.0f;
/// Message slot of the wager's texts (the NPC's lines' slot) and of its result.
constexpr int32_t kSpotWagerSlot = 5;
constexpr int32_t kSpotWagerResultSlot = 0;

/// Starts a wager of the game's challenge type and goal, lasting seconds of
/// game time (fish wagers), with the lake's species (species indices, any
/// order, each counted once); draws the rival's side and tells the terms.
/// Fatal for a type outside 1 to 5.
void beginSpotWager(int32_t type, int32_t goal, float seconds, const int32_t* lakeSpecies, int32_t count);
/// The player landed a fish: counted when a fish wager runs.
void spotWagerCatch(int32_t species, float weight);
/// The player's cast came down feet away: scored when the casting contest
/// runs and casts are left.
void spotWagerCast(int32_t feet);
/// Advances the wager by seconds of game time; the rival's catches that
/// count are told. Once over, the result is answered once and the wager is
/// idle again.
ESpotWagerState stepSpotWager(float seconds);
/// Whether a wager runs.
bool isSpotWagerRunning();
/// Tells the last result with what it changed: cash (dollars, signed) and
/// reputation (points, signed), each left out when 0.
void tellSpotWagerResult(int32_t cash, int32_t reputation);
/// The part of dollars the player's money holds (whole dollars, not below
/// 0): what a lost wager can cost him.
int32_t spotWagerStake(int32_t dollars);
/// Points of a contest cast feet from the mark: 60 within 3 feet, 45 within
/// 6, 30 within 10, 20 within 15, 10 within 20, else 5.
int32_t spotWagerCastPoints(int32_t feet, int32_t mark);
/// The casting contest's mark for a goal (1 to 3), feet.
int32_t spotWagerMark(int32_t goal);

/// The scripts' natives: "void beginSpotWager(int seconds)" (the game's
/// challenge type and goal, the lake's fish spawners' species), "void
/// spotWagerCast()" (the cast the game's casting data hold), "int
/// stepSpotWager(float seconds)", "int spotWagerStake(int dollars)" and
/// "void tellSpotWagerResult(int cash, int reputation)".
void registerSpotWagerNatives();
