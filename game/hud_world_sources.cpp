/*
 * Turns a fish spawner into the plain marker the HUD reads and registers that conversion with the
 * HUD, which cannot name the fish classes itself.
 */
#include "hud_world_sources.h"

#include "fish/fish.h"
#include "fish/fish_spawner.h"
#include "fish/territory_node.h"
#include "hud/fish_finder.h"
#include "hud/hud_sources.h"

bool describeSpawnerForHud(CActorBase* actor, SHudSpawner* out) {
  const CFishSpawner* spawner = CFishSpawner::castFrom(actor);
  if (spawner == nullptr) return false;
  // Position follows this handle while the radius follows getTerritoryNode(), so each falls back
  // to its default independently.
  const CEntity* named = spawner->m_hTerritoryNode.get();
  const CActorBase* place = dynamic_cast<const CActorBase*>(named);
  out->position = place != nullptr ? place->getPosition() : spawner->getPosition();
  out->initSpawnCount = spawner->m_initSpawnCount;
  out->maxSpawns = spawner->numSpawnsBeforeStop;
  const CTerritoryNode* node = CTerritoryNode::castFrom(spawner->getTerritoryNode());
  out->radius = node != nullptr ? node->getRadius() : kDefaultSpawnerRadius;
  out->awake = spawner->isEnabled();
  out->fishCount = 0;
  // Empty slots are skipped, so the fish array stays packed, and the second bound keeps fishCount
  // within kHudSpawnerFish.
  for (int32_t i = 0; i < CFishSpawner::kFishSlots && out->fishCount < kHudSpawnerFish; ++i) {
    if (const CFish* fish = spawner->getSlot(i)) out->fish[out->fishCount++] = fish->getPosition();
  }
  return true;
}

void installHudWorldSources() { setHudSpawnerDescriber(describeSpawnerForHud); }
