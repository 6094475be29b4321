/*
 * Gives the fish goals their readings of the world: water height, hero, rod, camera and segment
 * probes. Each one looks at the global state at the moment of the call and keeps nothing of it;
 * only the probe leaves a trace, a running count that the benchmark readout takes.
 */
#include "fish/fish_goal.h"

#include "actors/actor_base.h"
#include "fish/fish_ai_controller.h"
#include "base/math/angles.h"
#include "characters/character.h"
#include "collision/collision_query.h"
#include "core/game_seams.h"
#include "core/game_view.h"
#include "gamebase/game_base.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {
int64_t s_segmentQueries = 0;
}  // namespace

int64_t fishSegmentQueryCount() { return s_segmentQueries; }

// Looked up through the owner at each call and dereferenced unchecked, so the owner must have a
// fish controller.
CFishAiController& CFishGoal::controller() const { return *CFishAiController::of(getOwner()); }

float fishWaterSurface() { return gWater != nullptr ? gWater->surfaceHeight : 0.0f; }

CActorBase* fishHero() { return g_heroCount > 0 ? g_heroes[0] : nullptr; }

IHeroAnglerSeam* fishHeroWithRod() {
  IHeroAnglerSeam* angler = gameSeams().heroAngler;
  return angler != nullptr && angler->present() && angler->hasRod() ? angler : nullptr;
}

CGameView& fishGameView() { return g_gameViews[0]; }

bool fishSegmentHits(const CVector& from, const CVector& to, CActorBase* ignore, int32_t collisionClass,
                     const char* classFilter, CVector* normal) {
  // Counted before the query runs, so misses count too.
  ++s_segmentQueries;
  CCollisionInfo query;
  query.setSegment(from, to);
  query.collisionClass = collisionClass;
  query.firstHitOnly = true;
  if (ignore != nullptr) query.ignoreActor(ignore);
  if (classFilter != nullptr) query.addClassFilter(classFilter);
  const bool hit = gPortalSet->collide(query);
  // On a miss the caller's normal keeps its old value.
  if (hit && normal != nullptr && query.resultCount > 0) *normal = query.lastResult()->normal;
  return hit;
}

CVector fishForward(const CActorBase* actor) {
  CVector f;
  orientToDelta(f, actor->getOrient());
  return f;
}
