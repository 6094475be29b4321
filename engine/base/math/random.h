#pragma once

// The program's one random generator: a 31-bit linear congruential generator
// whose whole state is the global word randomSeed.
//
// Every draw in the program (game logic, AI, effects, the random directions
// below, CBoundingBox::randomPoint) advances the same state, so one seed fixes
// the whole sequence of a run. The entry seeds it once from the millisecond
// clock. Main thread only: there is no lock and no atomic access.

#include <cstdint>

class CVector;

/// Generator state. After the first step it always lies in [0, 2^31 - 1].
extern uint32_t randomSeed;

/// Advances the generator and returns the new state x in [0, 2^31 - 1].
/// x' = (1103515245 * x + 12345) mod 2^31.
uint32_t randomStep();

/// The same generator over a caller's own state word, for a thread that must
/// not share the global sequence (the loading screen's effects).
uint32_t randomStep(uint32_t& word);

/// x * 2^-31 rounded to float: in [0, 1] (1 only through the rounding). One step.
float randomUnit();
/// As above, drawing from a caller's state word.
float randomUnit(uint32_t& word);

/// x * 2^-30 - 1 rounded to float: in [-1, 1]. One step.
float randomSymmetric();

/// min + (max - min) * x * 2^-31, rounded to float once at the end: a value
/// in [min, max) before the rounding, which can give max itself. One step.
float fRand(float min, float max);
/// As above, drawing from a caller's state word.
float fRand(uint32_t& word, float min, float max);

/// An integer in [min, max], both inclusive. One step.
int32_t iRand(int32_t min, int32_t max);
/// As above, drawing from a caller's state word.
int32_t iRand(uint32_t& word, int32_t min, int32_t max);

/// An index in [0, count) chosen in proportion to weights[0..count-1].
/// weights[0] seeds the running total unchanged; every later positive weight
/// consumes exactly one step, every weight <= 0 is skipped without a step.
/// count <= 1 gives 0 without a step.
int32_t randomWeightedIndex(int32_t count, const float* weights);

/// One unit draw u; true when u < p.
bool randomChance(float p);

/// dir turned by a random yaw in [-yawRange, yawRange] (drawn first) and a
/// random pitch in [-pitchRange, pitchRange] (radians; positive pitch tilts
/// downwards). A unit direction stays unit. Always two steps. out may alias dir.
void perturbDirection(CVector& out, const CVector& dir, float pitchRange, float yawRange);

/// dir turned by a random angle in [0, maxAngle] (radians) about a random axis
/// perpendicular to it. Four steps, or none when maxAngle <= 0 (then out = dir
/// and angleOut is not written). The angle goes to *angleOut when not null.
/// out may alias dir.
void randomDirectionInCone(CVector& out, const CVector& dir, float maxAngle, float* angleOut);
/// As above, drawing from a caller's state word.
void randomDirectionInCone(uint32_t& word, CVector& out, const CVector& dir, float maxAngle, float* angleOut);
