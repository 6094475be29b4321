// Collision queries through the portal set's BSP.
//
// Each walk visits only the nodes its shape can reach; at a node it collides
// the query with the node's contents: the room tree of a leaf (once per
// query, marked in s_roomVisited) and the entities linked into the node.
// Nearest-hit kinds shrink the query's limit with every hit, so later tests
// only accept nearer hits and the segment walk's far-side test sees the
// shortened segment.

#include "world/bsp_walks.h"

#include <cmath>
#include <cstring>
#include <thread>

#include "actors/actor_base.h"
#include "base/core/fatal_error.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "world/bvt_query.h"
#include "world/collision_class_masks.h"

namespace {

// One byte per room, indexed by node.room. bspCollide clears the array before each walk and
// refuses worlds with more than kBspMaxRooms rooms, which keeps the index in range. It is shared
// by all queries, so two walks must not overlap; checkQueryThread holds callers to one thread.
uint8_t s_roomVisited[kBspMaxRooms];
SBspWalkStats s_stats;
std::thread::id s_queryThread;
bool s_queryThreadSet = false;

float planeDot(const SBspNode& node, const CVector& p) { return node.dot(p); }

// A walk: the world, the query and what every node's contents need.
class CBspWalk {
 public:
  // Keeps references only, so the world and the query must outlive the walk. Hits and the
  // shrinking limit are written straight into the caller's query.
  CBspWalk(const SBspWorld& world, CCollision& query) : m_world(world), m_q(query) {}

  // Picks the traversal for the query's kind. A world without nodes or with a negative root
  // reports no hit, as does a kind with no case here.
  bool walk() {
    const int32_t root = m_world.root;
    if (root < 0 || m_world.nodes == nullptr) return false;
    switch (m_q.kind) {
      case kQuerySegment: return segment(root);
      case kQuerySphere: return sphere(root);
      case kQuerySweptSphere: return sweptSphere(root);
      case kQueryParabola: return corners(root);
      case kQuerySweptCapsule:
      case kQueryCapsule:
      case kQueryCylinder: return boxNodeFirst(root);
      case kQueryMesh:
      case kQueryMovingMesh:
      case kQueryBox:
      case kQueryConvex: return boxChildrenFirst(root);
      default: return false;
    }
  }

 private:
  // Only a first-hit query may end the walk early; the others go on so that nearer or further hits
  // are still found.
  bool stops(bool hit) const { return hit && m_q.firstHitOnly; }

  // Counts nodes entered, including those the segment walk then rejects by their bounds.
  void visit() { ++m_q.traversalCounters[0]; }

  // Clears what a room tree's test left in the query's context, so that an entity tested next does
  // not inherit the room, level indices or material.
  void resetContext() {
    m_q.current.room = -1;
    m_q.current.breaker = -1;
    m_q.current.levelIndex1 = -1;
    m_q.current.levelIndex2 = -1;
    m_q.current.material = 0;
  }

  // Tests the room tree first, then the entities, and returns whether either was hit. Entities are
  // skipped altogether when ignoreCount is negative or the class is level-only.
  bool contents(const SBspNode& node) {
    bool hit = false;
    if (!m_q.skipLevelGeometry && node.room >= 0 && node.room < m_world.roomCount &&
        s_roomVisited[node.room] == 0) {
      // Marked before the tree is fetched, so another leaf of the same room skips it even if the
      // room has no tree.
      s_roomVisited[node.room] = 1;
      const SBvtNode* tree = m_world.roomTree != nullptr ? m_world.roomTree(m_world.context, node.room) : nullptr;
      if (tree != nullptr) {
        ++s_stats.treeCollisions;
        // The part mask is static state of the tree class, so it has to be set from this query's
        // class before the tree is collided.
        CBoundingVolumeTree::setPartMask(getCollisionClassMask(m_q.collisionClass));
        m_q.current.room = node.room;
        CBvtCollisionTree walker(tree);
        const bool treeHit = m_q.collideTree(&walker);
        resetContext();
        if (stops(treeHit)) return true;
        hit = treeHit;
      }
    }
    if (m_q.ignoreCount >= 0 && m_q.collisionClass != kCollisionClassLevelOnly) {
      for (CEntity* e = node.entities; e != nullptr;) {
        CActorBase* actor = static_cast<CActorBase*>(e);
        // The next link is read before the test, so the loop does not depend on this actor's link
        // once collidesWith has run.
        e = actor->bspNext();
        if (!entityTest(actor)) continue;
        if (m_q.firstHitOnly) return true;
        hit = true;
      }
    }
    return hit;
  }

  // Rejects cheaply by flag, ignore list and bounding sphere before asking the actor itself
  // through collidesWith.
  bool entityTest(CActorBase* actor) {
    if ((actor->getFlags() & kActorFlagCollidable) == 0 || m_q.isActorIgnored(actor)) return false;
    CVector c;
    actor->getBoundsCenter(c);
    const float r = actor->getBoundingSphereRadius();
    if (m_q.kind == kQuerySegment) {
      const SSegment& s = m_q.shape.segment;
      const CVector d = c - s.start;
      // k is positive when the segment starts inside the sphere, and then the actor is always
      // asked. Otherwise t is the centre's distance along the segment and m the squared half
      // chord. With the centre 10 along and 3 aside and r = 5, k = 25 - 109 = -84, t = 10 and m =
      // -84 + 100 = 16, so the sphere is entered at 6. A reach of 5 misses since (10 - 5)^2 = 25 >
      // 16; a reach of 6 gives 16 > 16 and is kept.
      const float k = r * r - d.dot(d);
      if (k <= 0.0f) {
        const float t = d.dot(s.direction);
        const float m = k + t * t;
        if (t < 0.0f || m < 0.0f) return false;
        const float reach = m_q.limit * s.length;
        if (t > reach && (t - reach) * (t - reach) > m) return false;
      }
    } else if (m_q.missesSphere(c, r)) {
      return false;
    }
    // Set only while collidesWith runs and cleared straight after, so later room tests do not run
    // with this actor in the context.
    m_q.current.actor = actor;
    CActorCollisionQuery view(m_q);
    const bool hit = actor->collidesWith(&view);
    m_q.current.actor = nullptr;
    return hit;
  }

  const SBspNode& node(int32_t index) const { return m_world.nodes[index]; }

  // Goes near child, own contents, far child, so that hits close to the start shorten the segment
  // before the far side is considered.
  bool segment(int32_t index) {
    visit();
    const SBspNode& n = node(index);
    if (m_q.missesBox(n.bounds)) return false;
    if (n.isLeaf()) return contents(n);
    const SSegment& s = m_q.shape.segment;
    const bool frontNear = planeDot(n, s.start) > n.distance;
    bool hit = segment(frontNear ? n.front : n.back);
    if (stops(hit)) return true;
    const bool own = contents(n);
    if (stops(own)) return true;
    hit |= own;
    // The end point is computed here, after the near side and the node's contents, because both
    // may have lowered m_q.limit. Computed earlier, it would send the walk into subtrees the
    // shortened segment no longer reaches.
    const CVector e = s.start + s.delta * m_q.limit;
    const float de = planeDot(n, e);
    if (frontNear ? de <= n.distance : de >= n.distance) hit |= segment(frontNear ? n.back : n.front);
    return hit;
  }

  bool sphere(int32_t index) {
    visit();
    const SBspNode& n = node(index);
    if (n.isLeaf()) return contents(n);
    const CVector& c = m_q.shape.sphere.centre;
    const float r = m_q.shape.sphere.radius;
    const float s = planeDot(n, c) - n.distance;
    const bool frontFirst = s > 0.0f;
    bool hit = sphere(frontFirst ? n.front : n.back);
    if (stops(hit)) return true;
    const bool own = contents(n);
    if (stops(own)) return true;
    hit |= own;
    // The far side is entered only if the sphere reaches strictly past the plane. With r = 2 and
    // the centre 2 in front, 2 < 2 fails and the back is skipped; at 1.999 it is visited.
    if (frontFirst ? s < r : s > -r) {
      const bool far = sphere(frontFirst ? n.back : n.front);
      if (stops(far)) return true;
      hit |= far;
    }
    return hit;
  }

  // Recurses into the near side and loops on to the far side, so only near children deepen the
  // stack.
  bool sweptSphere(int32_t index) {
    const CVector& start = m_q.shape.sphere.centre;
    const float r = m_q.shape.sphere.radius;
    bool hit = false;
    while (index >= 0) {
      visit();
      const SBspNode& n = node(index);
      // contents() is called first on purpose: with the operands swapped, an earlier hit would
      // skip the leaf.
      if (n.isLeaf()) return contents(n) || hit;
      const float ds = planeDot(n, start);
      const bool frontFirst = ds > n.distance;
      const bool nearHit = sweptSphere(frontFirst ? n.front : n.back);
      if (stops(nearHit)) return true;
      hit |= nearHit;
      hit |= contents(n);
      const float sign = frontFirst ? -1.0f : 1.0f;
      // v tells how far the sphere, at its current limit, reaches past the plane. Starting 5 in
      // front with a motion of -4 along the normal, limit 1 and r = 2, the centre ends at 1 and v
      // = -1 + 2 = 1, so the back is visited. After a hit at limit 0.5 it ends at 3, v = -1, and
      // the loop breaks.
      const float v = (planeDot(n, m_q.motion) * m_q.limit + ds - n.distance) * sign + r;
      if (v < 0.0f) break;
      index = frontFirst ? n.back : n.front;
    }
    return hit;
  }

  bool corners(int32_t index) {
    visit();
    const SBspNode& n = node(index);
    if (n.isLeaf()) return contents(n);
    const CVector& start = m_q.shape.parabola.position;
    const bool frontNear = planeDot(n, start) > n.distance;
    bool hit = corners(frontNear ? n.front : n.back);
    if (stops(hit)) return true;
    const bool own = contents(n);
    if (stops(own)) return true;
    hit |= own;
    // The far side is reached when a corner of the query's box lies on it.
    const float sign = frontNear ? -1.0f : 1.0f;
    // The sign turns both cases into one comparison: from the front, -dot > -distance means the
    // corner lies behind. One such corner is enough, and the break keeps the far subtree from
    // being walked again for the others.
    for (int32_t k = 0; k < 8; ++k) {
      CVector corner;
      m_q.bounds.getCorner(corner, k);
      if (sign * planeDot(n, corner) > sign * n.distance) {
        const bool far = corners(frontNear ? n.back : n.front);
        if (stops(far)) return true;
        hit |= far;
        break;
      }
    }
    return hit;
  }

  // Follows a single side in the loop and recurses only when the box straddles the plane: back by
  // recursion, front by the next turn.
  bool boxNodeFirst(int32_t index) {
    bool hit = false;
    while (index >= 0) {
      visit();
      const SBspNode& n = node(index);
      hit |= contents(n);
      if (n.isLeaf()) break;
      const int32_t side = classifyBoxAgainstNode(n, m_q.bounds);
      if (side > 0) {
        index = n.front;
      } else if (side < 0) {
        index = n.back;
      } else {
        const bool back = boxNodeFirst(n.back);
        if (stops(back)) return true;
        hit |= back;
        index = n.front;
      }
    }
    return hit;
  }

  // Children come before the node's own contents. A side of 0 means the box straddles the plane
  // and passes both tests, so both children are visited.
  bool boxChildrenFirst(int32_t index) {
    visit();
    const SBspNode& n = node(index);
    if (n.isLeaf()) return contents(n);
    const int32_t side = classifyBoxAgainstNode(n, m_q.bounds);
    bool hit = false;
    if (side >= 0) {
      hit = boxChildrenFirst(n.front);
      if (stops(hit)) return true;
    }
    if (side <= 0) {
      const bool back = boxChildrenFirst(n.back);
      if (stops(back)) return true;
      hit |= back;
    }
    const bool own = contents(n);
    if (stops(own)) return true;
    return hit || own;
  }

  const SBspWorld& m_world;
  CCollision& m_q;
};

// The first thread to query becomes the owner for the rest of the process; a query from another
// thread is fatal, since s_roomVisited and s_stats are unguarded.
void checkQueryThread() {
  if (!s_queryThreadSet) {
    s_queryThread = std::this_thread::get_id();
    s_queryThreadSet = true;
  } else if (s_queryThread != std::this_thread::get_id()) {
    FATAL_ERROR("CPortalSet::collide - called off the main thread");
  }
}

// The water plane for segments: a hit nearer than anything found so far.
bool collideWater(const SBspWorld& world, CCollision& query) {
  const SSegment& s = query.shape.segment;
  // A nearly level segment would divide by almost zero, so it never meets the water.
  if (std::fabs(s.delta.y) <= 1e-6f) return false;
  // Fraction of the segment at which it crosses the surface: from y = 28 to 0.5 with water at 20,
  // t = -8 / -27.5, about 0.29. It must lie within the segment and before query.limit.
  const float t = (world.waterHeight - s.start.y) / s.delta.y;
  if (!(t < query.limit && t >= 0.0f && t <= 1.0f)) return false;
  query.calcBounds(t);
  SCollisionResult* r = query.nextResult();
  r->point = s.start + s.delta * t;
  r->normal = CVector(0.0f, 1.0f, 0.0f);
  r->material = kSurfaceWater;
  r->room = bspFindRoomForPoint(world, r->point);
  // Unlike the context of a room tree, this is left set after the query, so the caller can read
  // the water material from it.
  query.current.material = kSurfaceWater;
  return true;
}

}  // namespace

SBspWalkStats& bspWalkStats() { return s_stats; }

int32_t bspFindRoomForPoint(const SBspWorld& world, const CVector& point) {
  if (world.nodes == nullptr) return -1;
  return findBspRoomForPoint(world.nodes, world.root, point);
}

// Returns whether anything was hit, or, for a first-hit line-of-sight segment, whether the view is
// blocked.
bool bspCollide(const SBspWorld& world, CCollision& query) {
  checkQueryThread();
  ++s_stats.queries;
  if (world.roomCount > kBspMaxRooms) {
    FATAL_ERROR("CPortalSet::collide - %d rooms past the %d the walk marks", world.roomCount, kBspMaxRooms);
  }
  if (query.collisionClass == kCollisionClassLineOfSight && query.kind == kQuerySegment && query.firstHitOnly) {
    const int32_t a = bspFindRoomForPoint(world, query.shape.segment.start);
    const int32_t b = bspFindRoomForPoint(world, query.shape.segment.end);
    // A start outside all rooms counts as blocked. Without a visibility callback, a start inside a
    // room is enough to go on to the walk.
    const bool visible = a >= 0 && (world.roomsMutuallyVisible == nullptr ||
                                    world.roomsMutuallyVisible(world.context, a, b));
    if (!visible) {
      ++s_stats.lineOfSightShortcuts;
      // Reports a block without walking, so no result is recorded and the traversal counter stays
      // untouched.
      return true;
    }
  }
  std::memset(s_roomVisited, 0, sizeof(s_roomVisited));
  CBspWalk walk(world, query);
  const bool hit = walk.walk();
  // Water comes after the walk because it is compared with the limit the walk left behind; ground
  // above the surface thus wins.
  if (query.hitWater && world.hasWater && query.kind == kQuerySegment && collideWater(world, query)) return true;
  return hit;
}

// Shoots a segment straight down from the point to one unit below the world's bounds and returns
// the height of the hit. Without a hit it returns that lower end, so bounds starting at y = -7
// give -8. The negative ignoreCount leaves entities out.
float bspGetGroundHeight(const SBspWorld& world, float x, float y, float z) {
  const float floor = world.bounds.min.y - 1.0f;
  CCollisionInfo query;
  query.setSegment(CVector(x, y, z), CVector(x, floor, z));
  query.collisionClass = kCollisionClassFloor;
  query.firstHitOnly = false;
  query.ignoreCount = -1;
  const bool hit = bspCollide(world, query);
  const float height = hit ? query.lastResult()->point.y : floor;
  query.reset();
  return height;
}
