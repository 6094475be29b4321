#pragma once

// Obstacle avoidance: bends the point an AI character is about to steer to
// around the dynamic obstacles near it (other characters, vehicles, movable
// boxes), which the navigation mesh does not know.
//
// Each frame the controller's path step asks with the character's position,
// its final goal and the next path point. The avoider finds the obstacles in
// a corridor ahead, lays a 32 x 32 grid of one-foot cells over the ground
// 8 feet ahead, marks the cells the obstacles cover, runs A* over the cells
// toward the goal, checks the route with swept spheres against the obstacles
// and the level (marking walls it finds and re-planning up to five passes),
// and answers the first route point not yet reached. Answers are cached per
// character for 0.1 to 1.0 seconds.
//
// The level and its entities are reached through IAvoidanceLevel, which the
// portal set provides; without one nothing is found and nothing is hit.
//
// Generation counters spare clearing 1024 cells per query: a cell counts as
// marked, open or closed only while its stamp equals the grid's current
// counter. When a counter wraps, every cell's stamp of it is cleared first,
// so a stamp from a full cycle earlier never reads as current.
//
// Units are feet and seconds; y is up. Main thread only; there is one object
// (obstacleAvoidance()). No allocation per query.

#include <cstdint>

#include "base/core/static_heap.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "entity/entity_handle.h"

class CActorBase;
class CCollisionInfo;
class CEntity;
struct STriangle;

/// Query flag bits.
constexpr uint32_t kAvoidPlanOnGrid = 0x20;     ///< plan a cell route toward the goal
constexpr uint32_t kAvoidStartMoved = 0x4000;   ///< the start left the anchor
constexpr uint32_t kAvoidFailed = 0x80000000u;  ///< the planner found no way
/// Result flags of a blocked planning, per obstacle.
constexpr uint32_t kAvoidBlockedByBox = 0x80010000u;
constexpr uint32_t kAvoidBlockedByOther = 0xA0000000u;
/// Result flags of a route that ends short of the goal.
constexpr uint32_t kAvoidShortOfGoal = 0xC0000000u;

/// The unset vector: every component 2^31.
constexpr float kAvoidUnset = 2147483648.0f;

/// One request, built on the caller's stack for every call.
struct SAvoidanceQuery {
  CActorBase* owner;
  float radius;
  CVector start;  ///< the character's position
  CVector goal;   ///< its final destination
  CVector point;  ///< where it wants to steer now
  CVector previousStart;
  CVector anchor;
  CVector previousGoal;
  uint32_t flags;
  CActorBase* obstacle;  ///< the first obstacle in the corridor (or the cached one)

  SAvoidanceQuery() { init(); }
  /// Radius 1.5, no owner, every vector unset, flags 0, no obstacle.
  void init();
  /// Takes a new start (when it differs in x or z); true, with kAvoidStartMoved,
  /// when it lies beyond the limits from the anchor.
  bool setStart(const CVector& p, float horizontalLimit, float verticalLimit);
  /// Takes a new goal; true, with the flags cleared, when it lies beyond the
  /// limits from the previous goal.
  bool setGoal(const CVector& p, float horizontalLimit, float verticalLimit);
  /// Whether the character at start has reached p (see the design note of
  /// CObstacleAvoidance::avoid): within 0.5 in x/z, below 1.5 in y, and not
  /// ahead along the last move.
  bool isPointReached(const CVector& p) const;
};

/// The level as the avoider sees it; the portal set fills it.
class IAvoidanceLevel {
 public:
  using EntityFilter = bool (*)(CEntity* entity, void* context);

  /// Runs the query against the level's geometry and actors; true on a hit,
  /// the nearest hit in the query.
  virtual bool collide(CCollisionInfo& query) = 0;
  /// Entities whose bounds touch the sphere, that have a bit of mask in their
  /// flags and that filter accepts; at most capacity. Answers the count.
  virtual int32_t findEntitiesInSphereFiltered(const CVector& centre, float radius, CEntity** out, int32_t capacity,
                                               uint32_t mask, EntityFilter filter, void* context) = 0;

 protected:
  ~IAvoidanceLevel() = default;
};

class CObstacleAvoidance {
 public:
  static constexpr int32_t kGridSide = 32;
  static constexpr int32_t kCellCount = kGridSide * kGridSide;
  static constexpr int32_t kNoCell = -1;
  static constexpr int32_t kMaxObstacles = 32;
  static constexpr int32_t kMaxRoute = 32;
  static constexpr int32_t kCacheSize = 32;

  /// Owner and obstacle by handle: an entry outlives the frame, and an actor
  /// deleted meanwhile must neither match nor be handed out.
  struct SCachedQueryResult {
    SEntityHandle owner;
    uint32_t flags = 0;
    CVector goal{0, 0, 0};
    CVector output{0, 0, 0};
    SEntityHandle obstacle;
    float lifetime = 0;  ///< seconds left
  };

  struct SAvoidGridCell {
    uint16_t markGeneration = 0;
    uint16_t searchGeneration = 0;
    uint16_t parent = 0xFFFF;
    uint16_t heapPosition = 0;
    float blocking = 0;
    float f = 0, g = 0, h = 0;
  };

  CObstacleAvoidance();
  CObstacleAvoidance(const CObstacleAvoidance&) = delete;
  CObstacleAvoidance& operator=(const CObstacleAvoidance&) = delete;

  /// The point to steer to instead of q.point. May set q.flags (a negative
  /// value: no way was found, the answer is the start) and q.obstacle.
  CVector avoid(SAvoidanceQuery& q);
  /// Clears the grid and empties the cache (level start and end).
  void reset();
  /// Ages the cached answers by dt seconds; expired ones leave the cache.
  void ageCache(float dt);

  /// The level reached by queries; null for none. Not owned.
  void setLevel(IAvoidanceLevel* level) { m_level = level; }
  IAvoidanceLevel* level() const { return m_level; }

  // Reached by tests: the grid of the last query.
  int32_t cachedCount() const { return m_cache.usedCount(); }
  /// The cache entry of an owner; null when none.
  SCachedQueryResult* findCached(const CActorBase* owner);
  bool isCellMarked(int32_t cell) const;
  /// Cell containing a world point (x/z in the grid frame); kNoCell outside.
  int32_t cellAt(const CVector& world) const;
  CVector cellCentreWorld(int32_t cell) const;
  int32_t routeCellCount() const { return m_pathCount; }
  int32_t routeCell(int32_t i) const { return m_path[i]; }
  uint16_t markGeneration() const { return m_markGeneration; }
  uint16_t openGeneration() const { return m_openGeneration; }
  uint16_t closedGeneration() const { return m_closedGeneration; }

 private:
  void buildGrid(const CVector& origin, const CEulerAngles& angles);
  void setFrame(float pitch, float yaw, float roll);
  bool rasterizeObstacle(CActorBase* actor);
  uint32_t planRoute(const SAvoidanceQuery& q, CVector& answer);
  int32_t findOpenCellTowardGoal(int32_t cell, bool stopAtFirst);
  bool findCellPath(int32_t from, int32_t to);
  bool blockCellsAtHit(const STriangle& triangle);
  bool sweepHitsObstacles(const CVector& from, const CVector& motion);
  bool sweepHitsLevel(const CVector& from, const CVector& motion);
  void markCell(int32_t cell);
  float cellValue(int32_t cell) const;

  CVector toLocal(const CVector& world) const;
  CVector toWorld(const CVector& local) const;

  void heapPush(int32_t cell);
  int32_t heapPop();
  void heapUp(int32_t position);
  void heapDown(int32_t position);

  SAvoidGridCell m_cells[kCellCount];
  CVector m_origin{0, 0, 0};
  CEulerAngles m_angles{0, 0, 0};
  CMatrix m_rotation;  ///< grid to world (columns: the grid's x, y and z axes)
  uint16_t m_markGeneration = 0;
  uint16_t m_openGeneration = 0;
  uint16_t m_closedGeneration = 32768;

  // The query being answered.
  const SAvoidanceQuery* m_query = nullptr;
  uint32_t m_planFlags = 0;

  CActorBase* m_obstacles[kMaxObstacles] = {};
  int32_t m_obstacleCount = 0;
  int32_t m_path[kMaxRoute] = {};
  int32_t m_pathCount = 0;
  CVector m_routePoints[kMaxRoute];
  int32_t m_routeCells[kMaxRoute] = {};
  int32_t m_routeCount = 0;
  int32_t m_sweepCount = 0;

  uint16_t m_heap[kCellCount] = {};
  int32_t m_heapCount = 0;

  StaticHeap<SCachedQueryResult, kCacheSize> m_cache;
  IAvoidanceLevel* m_level = nullptr;
};

/// The one obstacle avoider of the program.
CObstacleAvoidance& obstacleAvoidance();
