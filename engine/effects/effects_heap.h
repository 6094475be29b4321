#pragma once

// The effects heap and the effects' random stream.
//
// Every per-instance allocation of the effects system (module data, frame
// states, particle buffers, code inputs) comes from one CGarbageHeap of
// kEffectsHeapSize bytes, alignment 128, at most 8192 blocks, so nothing is
// taken from the general allocator per frame or per start. Every random draw
// of the effects system comes from one LCG state word, by default the
// engine's own (randomSeed), so one seed fixes the effects with the rest of
// the game.
//
// Both are reached through a selector kept per thread: the main thread uses
// the defaults; a thread that runs its own instances (the loading screen)
// selects a heap and a stream of its own for its lifetime and shares neither.
// The defaults themselves are main-thread only.

#include <cstdint>

class CGarbageHeap;
class CVector;

/// Bytes managed by the effects heap.
constexpr int32_t kEffectsHeapSize = 0x280000;
/// Bytes taken from the general allocator for it (room to align the start).
constexpr int32_t kEffectsHeapBlockSize = 0x280080;
constexpr int32_t kEffectsHeapAlignment = 128;
constexpr int32_t kEffectsHeapMaxBlocks = 8192;

/// Takes the heap block and sets the default heap up over it. A failed
/// allocation is the fatal error "PYROLUME: Unable to allocate heap". Calling
/// it again first shuts the old heap down.
void initEffectsHeap();
/// Resets the default heap and frees its block.
void shutdownEffectsHeap();
/// The default heap (valid between initEffectsHeap and shutdownEffectsHeap).
CGarbageHeap& getDefaultEffectsHeap();

/// Selects the heap the calling thread's effects allocate from; null
/// restores the default. Returns the previous selection (null for default).
CGarbageHeap* selectEffectsHeap(CGarbageHeap* heap);
/// The calling thread's heap.
CGarbageHeap& effectsHeap();

/// A block of size bytes from the selected heap; null when it has no room.
void* effectsAlloc(int32_t size);
/// Frees a block of the selected heap; null is ignored.
void effectsFree(void* block);
/// Bytes of the block that starts at block (its rounded length); 0 for null
/// or an address that starts no block.
int32_t effectsBlockSize(const void* block);
/// A new block of newSize bytes holding the first min(old, new) bytes of
/// block, which is freed. Null, with block untouched, when there is no room.
/// A null block is a plain allocation.
void* effectsResize(void* block, int32_t newSize);

/// One random stream: an LCG state word and the normal-deviate cache that
/// the Gaussian variables share.
struct SEffectsRandom {
  uint32_t* word;       ///< the state word stepped by every draw
  float cachedDeviate;  ///< the waiting second normal deviate; kNoDeviate when empty
};

/// Marks an empty deviate cache: the largest float.
constexpr float kNoDeviate = 3.4028235e38f;

/// Selects the calling thread's random stream; null restores the default
/// (randomSeed). Returns the previous selection (null for default).
SEffectsRandom* selectEffectsRandom(SEffectsRandom* stream);
/// The calling thread's random stream.
SEffectsRandom& effectsRandom();

/// One step of the selected stream: x in [0, 2^31).
uint32_t fxStep();
/// x * 2^-31: in [0, 1). One step.
float fxUnit();
/// x * 2^-30 - 1: in [-1, 1). One step.
float fxSymmetric();
/// min + (max - min) * x * 2^-31, as fRand. One step.
float fxRand(float min, float max);
/// randomDirectionInCone on the selected stream.
void fxDirectionInCone(CVector& out, const CVector& dir, float maxAngle);
/// A random unit vector: z = s, phi = 2 pi u, r = sqrt(1 - z^2) (0 when not
/// positive); (cos phi r, sin phi r, z). Two steps.
void fxUnitVector(CVector& out);
/// A random point in the unit ball: up to eleven triples (s, s, s); the
/// first inside wins; when the eleventh is still outside the point is built
/// from it (see the definition).
void fxBallPoint(CVector& out);
