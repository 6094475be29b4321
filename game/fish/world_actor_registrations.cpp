/*
 * Keeps the start-up registrations of the world actors in one static table, which outlives the
 * call that returns it, and passes it on to the gameplay registrations.
 */
#include "fish/world_actor_registrations.h"

#include "ai/path_point.h"
#include "fish/territory_node.h"
#include "fish/trophy_prop.h"
#include "level_actors/rtt_gizmo_screen.h"

const SStartupRegistration* getWorldActorRegistrations(int32_t& count) {
  static const SStartupRegistration kTable[] = {
      {"CTerritoryNode", [] { registerTerritoryNode(); }},
      {"CPathPoint", [] { CPathPoint::registerClass(); }},
      {"CTrophyProp", [] { CTrophyProp::registerClass(); }},
      {"CRTTGizmoScreen", [] { CRTTGizmoScreen::registerClass(); }},
  };
  // Computed from the table, so a new row needs no second edit.
  count = static_cast<int32_t>(sizeof kTable / sizeof kTable[0]);
  return kTable;
}

void installWorldActorRegistrations() {
  int32_t count = 0;
  const SStartupRegistration* table = getWorldActorRegistrations(count);
  installGameplayRegistrations(table, count);
}
