#pragma once

// What the game tells the player of a cast as the lure comes down. A
// perfect cast lands where it was aimed and says "Perfect cast!"; any other
// is judged by where it landed against the aim: within a fifth of the
// cast's length of it, "Good cast!"; further off, "Short cast!", "Long
// cast!" or "Wide cast!", by the larger part of the miss. The feet it gives
// are the player's: from the angler to where the lure came down, measured
// as the cast's distance is set, so a cast set to 50 ft that lands on its
// marker says 50.
//
// Feet, horizontal distances (heights are left out). Main thread only.

#include <cstdint>

#include "base/math/vector.h"

enum class ECastVerdict { kPerfect, kGood, kShort, kLong, kWide };

/// A miss of more than this fraction of the cast's length is not good.
constexpr float kGoodCastMiss = 0.2f;

struct SCastVerdict {
  ECastVerdict verdict = ECastVerdict::kGood;
  int32_t feet = 0;  ///< from the angler to the landing, rounded
};

/// The player's feet from the angler at `from` to the lure at `at`: the
/// horizontal distance, rounded. The cast's word and the HUD's lure
/// distance both give these, so the player reads one distance.
int32_t feetFromAngler(const CVector& from, const CVector& at);

/// The verdict of a cast from `from` aimed at `aim` that came down at
/// `landed`; perfect: the cast's timing was perfect.
SCastVerdict judgeCast(bool perfect, const CVector& from, const CVector& aim, const CVector& landed);

/// The words shown: "Perfect cast!", "Good cast!", "Short cast!", "Long
/// cast!", "Wide cast!".
const char* castVerdictWords(ECastVerdict verdict);
