/*
 * Steers a character around carryable actors standing between it and the point it is heading for.
 * The query holds the character's positions and flags, and its setters report when start or goal
 * has moved beyond given limits. The avoider answers from a cached result for the same owner if it
 * still fits; otherwise it gathers nearby actors, checks whether one blocks the way, marks them in
 * a grid and plans a route through it. Grid, obstacle list and current query are members of one
 * shared object, so queries are handled one after another. Cached answers expire only as ageCache
 * is called.
 */
#include "ai/obstacle_avoidance.h"

#include <algorithm>
#include <cmath>

#include "actors/actor_base.h"
#include "base/math/angles.h"
#include "base/math/bounding_box.h"
#include "base/math/random.h"

namespace {

constexpr float kProbeHeight = 3.0f;
constexpr float kHeightWindow = 6.0f;
constexpr float kMaxReach = 24.0f;
constexpr float kGridAhead = 8.0f;

// Cached answers are kept while the goal stays this close to the cached one.
constexpr float kCacheGoalXZ = 0.5f;
constexpr float kCacheGoalY = 2.0f;

struct SObstacleFilter {
  CActorBase* owner;
  float ownerHeight;
};

// Keeps carryable actors other than the owner whose height differs from the owner's by at most
// kHeightWindow. The negated comparison also rejects a height that is not a number.
bool acceptObstacle(CEntity* entity, void* context) {
  const auto* filter = static_cast<const SObstacleFilter*>(context);
  auto* actor = static_cast<CActorBase*>(entity);
  if (actor == nullptr || actor == filter->owner) return false;
  if (!(std::fabs(actor->getPosition().y - filter->ownerHeight) <= kHeightWindow)) return false;
  return actor->isCarryable();
}

}  // namespace

// ---------------------------------------------------------------- the query

void SAvoidanceQuery::init() {
  const CVector unset(kAvoidUnset, kAvoidUnset, kAvoidUnset);
  owner = nullptr;
  radius = 1.5f;
  start = goal = point = previousStart = anchor = previousGoal = unset;
  flags = 0;
  obstacle = nullptr;
}

// previousStart changes only when x or z does, so the direction of the last move survives calls
// made while standing still. The limits are measured from anchor, which is not updated here: the
// result stays true until anchor is brought up to date elsewhere.
bool SAvoidanceQuery::setStart(const CVector& p, float horizontalLimit, float verticalLimit) {
  if (p.x != start.x || p.z != start.z) {
    previousStart = start;
    start = p;
  }
  if (std::fabs(p.x - anchor.x) > horizontalLimit || std::fabs(p.y - anchor.y) > verticalLimit ||
      std::fabs(p.z - anchor.z) > horizontalLimit) {
    flags |= kAvoidStartMoved;
    return true;
  }
  return false;
}

// A goal beyond the limits clears all flags, including a failure from earlier planning.
// previousGoal is left for other code to update.
bool SAvoidanceQuery::setGoal(const CVector& p, float horizontalLimit, float verticalLimit) {
  goal = p;
  if (std::fabs(p.x - previousGoal.x) > horizontalLimit || std::fabs(p.y - previousGoal.y) > verticalLimit ||
      std::fabs(p.z - previousGoal.z) > horizontalLimit) {
    flags = 0;
    return true;
  }
  return false;
}

// The point must first lie within 0.5 in x and z and less than 1.5 in height. After a move from x
// = 0 to x = 1, a point at 1.3 gives 0.3 and is still ahead, while one at 0.8 gives -0.2 and
// counts as reached. Without a last move there is no direction to judge by, so only an exact x and
// z match counts.
bool SAvoidanceQuery::isPointReached(const CVector& p) const {
  if (std::fabs(p.x - start.x) > 0.5f || std::fabs(p.z - start.z) > 0.5f || std::fabs(p.y - start.y) >= 1.5f)
    return false;
  if (p.x == start.x && p.z == start.z) return true;
  if (start.x == previousStart.x && start.z == previousStart.z) return false;
  // Reached once the point no longer lies ahead along the last move.
  const float along = (p.x - start.x) * (start.x - previousStart.x) + (p.z - start.z) * (start.z - previousStart.z);
  return !(along > 0.0f);
}

// ---------------------------------------------------------------- the avoider

CObstacleAvoidance::CObstacleAvoidance() { m_rotation.identity(); }

CObstacleAvoidance& obstacleAvoidance() {
  static CObstacleAvoidance s_avoidance;
  return s_avoidance;
}

void CObstacleAvoidance::reset() {
  for (SAvoidGridCell& c : m_cells) c = SAvoidGridCell();
  m_markGeneration = 0;
  m_openGeneration = 0;
  m_closedGeneration = 32768;
  m_heapCount = 0;
  m_obstacleCount = 0;
  m_pathCount = 0;
  m_routeCount = 0;
  m_cache.freeAll();
}

void CObstacleAvoidance::ageCache(float dt) {
  SCachedQueryResult* entry = m_cache.usedHead();
  while (entry != nullptr) {
    // Taken before the entry may be freed, since freeing removes it from the list being walked.
    SCachedQueryResult* next = m_cache.nextUsed(entry);
    entry->lifetime -= dt;
    if (!(entry->lifetime > 0.0f)) m_cache.free(entry);
    entry = next;
  }
}

CObstacleAvoidance::SCachedQueryResult* CObstacleAvoidance::findCached(const CActorBase* owner) {
  const SEntityHandle handle(owner);
  for (SCachedQueryResult* e = m_cache.usedHead(); e != nullptr; e = m_cache.nextUsed(e))
    if (e->owner == handle) return e;
  return nullptr;
}

CVector CObstacleAvoidance::avoid(SAvoidanceQuery& q) {
  CVector dir = q.point - q.start;
  const float d = dir.length();
  // Guards the divisions by d below, and also catches a length that is not a number.
  if (!(d > 1e-30f)) return q.point;

  SCachedQueryResult* entry = findCached(q.owner);
  if (entry != nullptr && std::fabs(q.goal.x - entry->goal.x) < kCacheGoalXZ &&
      std::fabs(q.goal.y - entry->goal.y) < kCacheGoalY && std::fabs(q.goal.z - entry->goal.z) < kCacheGoalXZ) {
    // A failure is repeated, flags included, until it expires or the goal moves, so a blocked
    // character does not plan again on each call.
    if (entry->flags & kAvoidFailed) {
      q.flags |= entry->flags;
      q.obstacle = static_cast<CActorBase*>(entry->obstacle.get());
      return entry->output;
    }
    // A successful answer serves until the character reaches it. After that the code plans afresh
    // and overwrites the same entry.
    if (!q.isPointReached(entry->output)) {
      q.obstacle = static_cast<CActorBase*>(entry->obstacle.get());
      return entry->output;
    }
  }

  // Candidates near the character, then the first of them in the corridor.
  if (m_level == nullptr) return q.point;
  const CVector centre = q.start + CVector(0.0f, kProbeHeight, 0.0f);
  // With radius 1.5 the reach is 4. A point 2 away leaves it at 4, one 10 away raises it to 10,
  // and one 40 away is capped at 24.
  float reach = q.radius + 1.5f + 1.0f;
  if (reach <= d) reach = std::min(d, kMaxReach);
  SObstacleFilter filter{q.owner, q.owner != nullptr ? q.owner->getPosition().y : q.start.y};
  CEntity* found[kMaxObstacles];
  const int32_t count = std::clamp(
      m_level->findEntitiesInSphereFiltered(centre, reach, found, kMaxObstacles, 0xFFFFFFFFu, acceptObstacle, &filter),
      0, kMaxObstacles);
  if (count == 0) return q.point;

  CMatrix corridorRotation;
  corridorRotation.setDirection(dir * (1.0f / d));
  // The box starts at the character and runs along dir, 2 to either side and 6 high. For a reach
  // of 4 it is 5.5 long.
  const CBoundingBox corridor(CVector(-2.0f, 0.0f, 0.0f), CVector(2.0f, 6.0f, reach + 1.5f));
  CActorBase* obstacle = nullptr;
  for (int32_t i = 0; i < count && obstacle == nullptr; ++i) {
    auto* actor = static_cast<CActorBase*>(found[i]);
    if (boxBoxOverlap(corridor, q.start, corridorRotation, actor->getBounds(), actor->getPosition(), actor->dirMat))
      obstacle = actor;
  }
  if (obstacle == nullptr) return q.point;
  q.obstacle = obstacle;

  CEulerAngles angles;
  deltaToOrient(angles, dir);
  angles.z = 0.0f;
  // Set only while the grid is built and the route planned. It points at the caller's query, so it
  // must be cleared before returning.
  m_query = &q;
  m_planFlags = q.flags & ~kAvoidStartMoved;
  buildGrid(q.start + dir * (kGridAhead / d), angles);
  m_obstacleCount = 0;
  // All candidates are marked, not just the blocking one, so that the route also takes its
  // neighbours into account. Those that rasterizeObstacle turns down are left out of the list.
  for (int32_t i = 0; i < count; ++i) {
    auto* actor = static_cast<CActorBase*>(found[i]);
    if (rasterizeObstacle(actor)) m_obstacles[m_obstacleCount++] = actor;
  }

  CVector answer = q.start;
  uint32_t result = 0;
  if (m_obstacleCount > 0) {
    result = planRoute(q, answer);
    q.flags |= result;
  } else {
    answer = q.point;
  }
  m_query = nullptr;

  // An owner's existing entry is reused, which keeps it to one entry each. If none can be
  // allocated, the answer is still returned but not remembered.
  if (entry == nullptr) entry = m_cache.allocate();
  if (entry != nullptr) {
    entry->owner = SEntityHandle(q.owner);
    entry->flags = result;
    entry->goal = q.goal;
    entry->output = answer;
    entry->obstacle = SEntityHandle(q.obstacle);
    if (result & kAvoidFailed) {
      // The random lifetime spreads out the retries of characters that failed at the same moment.
      entry->lifetime = fRand(0.1f, 1.0f);
    } else {
      // Lifetime grows with distance: an answer 10 away is kept for 0.5, one 1 away would get 0.05
      // and is raised to 0.1, and one 30 away is cut to 1.
      entry->lifetime = std::clamp((q.start - answer).length() / 20.0f, 0.1f, 1.0f);
    }
  }
  return answer;
}
