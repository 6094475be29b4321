#pragma once

// The arithmetic of a fish's body and motion, apart from the actor so that
// each rule can be checked on its own: the animation tables built from a
// name lookup, the swim blend weights, the swim speed factors, moveTo's
// height limits, the snag segment and the slide along a volume, and the
// distance beyond which a fish under water skips world collision.
//
// CFish (fish_motion.cpp) applies these to its model, its AI and the level.
// Feet, seconds, radians; heights are world heights. Main thread only.

#include <cstdint>
#include <functional>

#include "base/math/vector.h"

class CActorBase;

/// The skeleton's index of a named animation, -1 when it has none.
using FishAnimationLookup = std::function<int32_t(const char*)>;

/// Table entries the motion code picks by name.
enum EFishTableEntry : int32_t {
  eFishEntryIdle = 0,
  eFishEntrySlowSwim = 1,
  eFishEntryFastSwim = 2,
  eFishEntryTurnL = 3,
  eFishEntryTurnR = 4,
  eFishEntryFightSwim = 10,
  eFishEntrySlowGlide = 12,
  eFishEntryJumpFirst = 14,  ///< 14 + the jump variant (0 to 2)
  eFishEntryFeedSurface = 27
};

/// The 28 entries, each the index of fishAnimationTableNames' name.
void fishBuildAnimationTable(const FishAnimationLookup& lookup, int16_t* table);
/// The 756 entries [motion 0-8][14 variants][direction 0-5] (see the
/// motion bases in the source); motion 2 has no name and stays -1.
void fishBuildSwimTable(const FishAnimationLookup& lookup, int16_t* table);
/// The name a swim-table cell looks up, or null (motion 2, or a cell
/// outside the table).
const char* fishSwimTableName(int32_t motion, int32_t direction, char* buffer, int32_t capacity);
/// Seven words of -1, the first the index of "Idle".
void fishBuildIdleTable(const FishAnimationLookup& lookup, int32_t* table);
/// The animation table entry of an animation the AI asks for (by name), -1
/// when the table has no such name.
int32_t fishTableEntryOf(int32_t aiAnimation);

/// Target weights of a movement speed ratio: up to 0.3 (or slow) all slow,
/// from 0.55 all fast, linear between.
void fishSwimWeightTargets(float ratio, bool slow, float& slowWeight, float& fastWeight);
/// The stored slow weight moved toward its target by at most 2.0 per second.
float fishStepSlowWeight(float stored, float target, float dt);
constexpr float kFishSwimWeightRate = 2.0f;

/// The factor on the blended root-motion rate: max(0.35, 1 - surge / 3),
/// then 2.5 x 1.5, then 3.0 more in the fight (not exhausted).
float fishSwimSpeedFactor(float surgeValue, bool fighting);

/// What moveTo's height rules read.
struct SFishHeightRules {
  float surface = 0.0f;
  float radius = 1.0f;  ///< the fish's sphere radius
  float length = 1.0f;
  float waterDepth = 0.0f;  ///< at the new position; the bottom lies this far under the surface
  bool exhausted = false;
  bool hooked = false;  ///< state 7
  bool jumping = false;
  bool leapFlag = false;  ///< the fight goal's surface query
  bool frontEnd = false;
  bool lureState = false;  ///< state 0
  bool lureGoal = false;   ///< the lure goal is current
  float lureHeightLimit = 1e30f;
};
/// The height moveTo allows; splash is set when a fish in its lure goal
/// comes within half its radius of the surface.
float fishLimitHeight(float height, const SFishHeightRules& rules, bool& splash);

/// Shortest snag segment of a move: 1.0 ft, 1.25 x radius once struck.
float fishSnagSegmentLength(float moveLength, bool struck, float radius);

/// A segment against the snag volumes near it (the fish ignored): the
/// nearest hit fraction of segment (0..1) and the struck face's world
/// normal; false without a hit. A volume that already holds the segment's
/// start is passed over (a fish the level placed inside one swims out of
/// it), unless startInsideHits: then it is a hit at fraction 0 (a test
/// column that rises from inside a snag standing on the lake floor).
bool fishSnagHit(const CVector& start, const CVector& segment, CActorBase* ignore, float& fraction,
                 CVector& normal, bool startInsideHits = false);

/// The slide of a struck fish along a volume: true when the reversed move
/// lies within 45 degrees of the hit normal and the normal within 45
/// degrees of the horizontal; out is then the sideways step (the move's
/// length, perpendicular to the move and the vertical, toward the hero).
bool fishSlideStep(const CVector& move, const CVector& normal, const CVector& toHero, CVector& out);
constexpr float kFishSlideAngle = 0.7853982f;

/// A fish under water farther than 80 ft from the camera by the estimate
/// CVector::fastLength skips world collision.
/// A world contact's flags as the fish records them: 2 becomes 1, 0x2000 is
/// always added, 0x100 when the surface lies above the fish's middle, 0x10000
/// when the hook is set.
uint32_t fishContactFlags(uint32_t flags, bool surfaceAbove, bool hookSet);
bool fishSkipsWorldCollision(const CVector& fish, const CVector& camera, bool underWater);
constexpr float kFishCollisionRange = 80.0f;
