#pragma once

// What the patrol goal reads of a path point actor (an actor of the
// "CPathPoint" class): whether it is created and its type flags. The path
// point class fills the hook when it registers; until then every path point
// answers flags 0, so no patrol point is taken. Name and position are the
// actor's own. Main thread only.

#include <cstdint>

class CActorBase;

struct SPathPointAccess {
  /// Type flags of a path point actor; null: 0 for every actor.
  uint32_t (*getTypeFlags)(CActorBase* pathPoint) = nullptr;
};

/// Replaces the hook (an empty record restores the default).
void setPathPointAccess(const SPathPointAccess& access);
/// The type flags of a path point actor through the hook (0 without one).
uint32_t getPathPointTypeFlags(CActorBase* pathPoint);
