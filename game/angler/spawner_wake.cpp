#include "angler/spawner_wake.h"

#include "characters/fish_spawner.h"
#include "world/portal_set_queries.h"

namespace {

/// The spawners within range of position, at most CSpawnerWake::kExamined.
int32_t spawnersNear(const CVector& position, float range, CActorBase** found) {
  return findEntitiesInSphere(position, range, found, CSpawnerWake::kExamined, "CFishSpawner", 0xFFFFFFFFu);
}

}  // namespace

void CSpawnerWake::wakeNear(const CVector& position) {
  CActorBase* found[kExamined] = {};
  const int32_t count = spawnersNear(position, kWakeRange, found);
  for (int32_t i = 0; i < count; ++i) {
    auto* spawner = dynamic_cast<CFishSpawner*>(found[i]);
    if (spawner != nullptr && spawner->isNearTerritory(position, kTerritoryMargin)) spawner->enable();
  }
}

void CSpawnerWake::fishingStopped(const CVector& position, float radius) {
  CActorBase* found[kExamined] = {};
  const int32_t count = spawnersNear(position, radius, found);
  for (int32_t i = 0; i < count; ++i) {
    if (auto* spawner = dynamic_cast<CFishSpawner*>(found[i])) spawner->disable();
  }
}
