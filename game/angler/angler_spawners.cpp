/*
 * Walks the game's actor list for fish spawners around a position, enabling those near whose
 * territory it lies and disabling those within a given radius. The object that does this is one
 * static instance without state, so installing it stores its address in a copy of the angler's
 * seams and sets the copy back whole, which keeps the other seams.
 */
#include "angler/angler_spawners.h"

#include <cstdint>

#include "angler/angler.h"
#include "characters/fish_spawner.h"
#include "gamebase/game_base.h"

namespace {

// Calls f for each spawner within reach of position, in list order, at most
// kAnglerSpawnersExamined of them.
template <typename F>
void forNearbySpawners(const CVector& position, float reach, F f) {
  if (g_game == nullptr) return;
  int32_t examined = 0;
  for (CActorBase* actor = g_game->actorList; actor != nullptr && examined < kAnglerSpawnersExamined;
       actor = actor->getGameListNext()) {
    CFishSpawner* spawner = CFishSpawner::castFrom(actor);
    if (spawner == nullptr || (spawner->getPosition() - position).lengthSquared() > reach * reach) continue;
    // Counted after the reach test, so distant spawners do not use up the limit.
    ++examined;
    f(*spawner);
  }
}

class CNearbySpawners final : public IAnglerSpawnerSeam {
 public:
  void wakeNear(const CVector& position) override {
    forNearbySpawners(position, kAnglerSpawnerReach, [&](CFishSpawner& spawner) {
      if (spawner.isNearTerritory(position, kAnglerSpawnerMargin)) spawner.enable();
    });
  }
  void fishingStopped(const CVector& position, float radius) override {
    forNearbySpawners(position, radius, [](CFishSpawner& spawner) { spawner.disable(); });
  }
};

CNearbySpawners gNearbySpawners;

}  // namespace

void installAnglerSpawners() {
  SAnglerSeams seams = anglerSeams();
  seams.spawners = &gNearbySpawners;
  setAnglerSeams(seams);
}
