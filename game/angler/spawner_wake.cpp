#include "angler/spawner_wake.h"

#include "core/game.h"
#include "core/messages.h"
#include "fish/fish_spawner.h"
#include "gamebase/game_base.h"

namespace {

/// The spawners within range of position in the game's actor list, at most
/// CSpawnerWake::kExamined of them. The list rather than the set's entity
/// search: a spawner is a point in the level, linked into no room.
int32_t spawnersNear(const CVector& position, float range, CFishSpawner** found) {
  int32_t count = 0;
  if (g_game == nullptr) return 0;
  for (CActorBase* actor = g_game->actorList; actor != nullptr && count < CSpawnerWake::kExamined;
       actor = actor->getGameListNext()) {
    CFishSpawner* spawner = CFishSpawner::castFrom(actor);
    if (spawner != nullptr && (spawner->getPosition() - position).lengthSquared() <= range * range) {
      found[count++] = spawner;
    }
  }
  return count;
}

bool anySpawner() {
  if (g_game == nullptr) return false;
  for (CActorBase* actor = g_game->actorList; actor != nullptr; actor = actor->getGameListNext()) {
    if (CFishSpawner::castFrom(actor) != nullptr) return true;
  }
  return false;
}

}  // namespace

void CSpawnerWake::wakeNear(const CVector& position) {
  CFishSpawner* found[kExamined] = {};
  const int32_t count = spawnersNear(position, kWakeRange, found);
  int32_t woken = 0;
  for (int32_t i = 0; i < count; ++i) {
    if (!found[i]->isNearTerritory(position, kTerritoryMargin)) continue;
    found[i]->enable();
    ++woken;
  }
  // A lake with fish spawners, none of them near: the player is told where
  // to look for fish.
  if (woken == 0 && anySpawner()) {
    if (CGame* game = getGame()) game->displayBoxed(kNoFishText, kNoFishSeconds, eMessageSlotBottomCenter);
  }
}

void CSpawnerWake::fishingStopped(const CVector& position, float radius) {
  CFishSpawner* found[kExamined] = {};
  const int32_t count = spawnersNear(position, radius, found);
  for (int32_t i = 0; i < count; ++i) found[i]->disable();
}
