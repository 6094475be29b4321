/*
 * Owns the breakers of the loaded portal set and gives them their view of that set.
 * CSetBreakerList builds one breaker per record while the set file is read, and later passes
 * reset, cache and event calls on to them. CSetBreakerWorld answers through gPortalSet, reading or
 * changing the rooms' meshes and parts. installSetBreakers must run before a set with breakers is
 * loaded, because the load reads them through the installed list.
 */
#include "physobj/set_breakers.h"

#include "base/core/str_list.h"
#include "collision/collision_query.h"
#include "physobj/flying_chunks.h"
#include "world/bounding_volume_tree.h"

bool CSetBreakerList::read(CInStream& in, int32_t count, String& error) {
  // Starting from an empty list keeps the loop index equal to the breaker's position, which
  // setSetSlot relies on below.
  release();
  m_breakers.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    m_breakers.push_back(std::make_unique<CBreaker>());
    String why;
    if (!m_breakers.back()->loadBinary(&in, why)) {
      // On failure the breakers read so far, the failing one included, stay in the list until
      // release is called.
      error = String::makeFormatted("Breaker %d: %s", i, why.c_str());
      return false;
    }
    m_breakers.back()->setSetSlot(i);
  }
  return true;
}

void CSetBreakerList::release() {
  // The chunks are released while the breakers still exist; the breakers are destroyed only by the
  // clear at the end.
  CFlyingChunks::releaseAllChunks();
  for (std::unique_ptr<CBreaker>& b : m_breakers) b->release();
  m_breakers.clear();
}

void CSetBreakerList::getRef(int32_t breaker, int32_t ref, int32_t& room, uint16_t& item) const {
  // The indexes are not checked here, so breaker must lie in 0..getCount()-1.
  const SBreakerMeshRef& r = m_breakers[size_t(breaker)]->ref(ref);
  room = r.room;
  item = r.item;
}

void CSetBreakerList::resetAll() {
  for (std::unique_ptr<CBreaker>& b : m_breakers) b->resetState();
  CFlyingChunks::releaseAllChunks();
}

bool CSetBreakerList::cache(int32_t breaker, String& error) { return m_breakers[size_t(breaker)]->cache(error); }

// Goes on after a failure so that one pass reports everything: a breaker whose two events both
// fail adds two messages, each its name, a tab and the reason.
bool CSetBreakerList::resolveEvents(CStrList& messages) {
  bool ok = true;
  for (std::unique_ptr<CBreaker>& b : m_breakers) {
    for (CEventCommand* event : {&b->properties().onGetHurt, &b->properties().onBroken}) {
      String why;
      if (event->resolve(why)) continue;
      ok = false;
      messages.add(String::makeFormatted("%s\t%s", b->getName(), why.c_str()).c_str());
    }
  }
  return ok;
}

CSetBreakerList& setBreakerList() {
  static CSetBreakerList s_list;
  return s_list;
}

// ---------------------------------------------------------------- the world

namespace {

// Holds no data of its own: each query goes to gPortalSet, so one instance serves whichever set is
// loaded.
CSetBreakerWorld s_breakerWorld;

// Segments the parabola probe is cut into.
constexpr int32_t kParabolaSteps = 16;

void setHidden(uint32_t& flags, bool hidden) {
  if (hidden) {
    flags |= kRoomMeshDisabled;
  } else {
    flags &= ~kRoomMeshDisabled;
  }
}

}  // namespace

int32_t CSetBreakerWorld::getRoomCount() { return gPortalSet->roomCount; }

int32_t CSetBreakerWorld::getMeshCount(int32_t room) {
  const CRoom* r = gPortalSet->getRoom(room);
  return r != nullptr ? static_cast<int32_t>(r->meshes.size()) : 0;
}

int32_t CSetBreakerWorld::getItemCount(int32_t room) {
  const CRoom* r = gPortalSet->getRoom(room);
  return r != nullptr ? static_cast<int32_t>(r->parts.size()) : 0;
}

void CSetBreakerWorld::setMeshHidden(int32_t room, int32_t mesh, bool hidden) {
  CRoom* r = gPortalSet->getRoom(room);
  if (r == nullptr || mesh < 0 || size_t(mesh) >= r->meshes.size()) return;
  setHidden(r->meshes[size_t(mesh)].flags, hidden);
}

void CSetBreakerWorld::setItemHidden(int32_t room, int32_t item, bool hidden) {
  CRoom* r = gPortalSet->getRoom(room);
  if (r == nullptr || item < 0 || size_t(item) >= r->parts.size()) return;
  SRoomPart& part = r->parts[size_t(item)];
  const uint32_t before = part.flags;
  setHidden(part.flags, hidden);
  // A call that changes nothing stops here and so leaves the triangle caches valid.
  if (part.flags == before) return;
  // The collision tree's part table has its own copy of the flags; without this line a hidden part
  // would keep its old flags there.
  if (size_t(item) < r->bvtParts.size()) r->bvtParts[size_t(item)].flags = part.flags;
  r->partsChanged = 1;
  CBoundingVolumeTree::invalidateTriangleCaches();
}

void CSetBreakerWorld::getMeshBounds(int32_t room, int32_t mesh, CBoundingBox& out) {
  const CRoom* r = gPortalSet->getRoom(room);
  // With a bad room or mesh index the caller's box is left as it was, so it should be initialised
  // beforehand.
  if (r == nullptr || mesh < 0 || size_t(mesh) >= r->meshes.size()) return;
  out = r->meshes[size_t(mesh)].worldBox;
}

float CSetBreakerWorld::getFloorLevel() { return gPortalSet->bounds.min.y; }

void CSetBreakerWorld::setBreakerIntact(int32_t breaker, bool intact) {
  if (breaker >= 0 && static_cast<size_t>(breaker) < gPortalSet->breakerIntact.size())
    gPortalSet->breakerIntact[static_cast<size_t>(breaker)] = intact ? 1 : 0;
}

bool CSetBreakerWorld::hasWater() { return gPortalSet->hasWater(); }

float CSetBreakerWorld::getWaterLevel() { return gPortalSet->waterSurfaceHeight; }

bool CSetBreakerWorld::probeParabola(const CVector& start, const CVector& velocity, const CVector& acceleration,
                                     float duration, SParabolaHit& hit) {
  if (duration <= 0.0f) return false;
  // Position after t seconds of constant acceleration: start + v*t + a*t*t/2.
  auto at = [&](float t) { return start + velocity * t + acceleration * (0.5f * t * t); };
  CVector from = start;
  for (int32_t i = 1; i <= kParabolaSteps; ++i) {
    const float t0 = duration * float(i - 1) / kParabolaSteps;
    const float t1 = duration * float(i) / kParabolaSteps;
    const CVector to = at(t1);
    CCollisionInfo query;
    query.setSegment(from, to);
    query.collisionClass = kCollisionClassGeneral;
    if (gPortalSet->collide(query)) {
      // The nearest hit is record 0, its parameter the limit.
      const SCollisionResult& result = query.results[0];
      // Maps the fraction along the segment back to time. Dropped from height 5 under -32 with
      // duration 2, steps last 0.125 s; the fifth runs from 0.5 s (height 1) to 0.625 s (height
      // -1.25), is hit at 1/2.25 = 0.444, and gives t = 0.556 against the exact 0.559.
      hit.t = t0 + (t1 - t0) * query.limit;
      hit.normal = result.normal;
      hit.vertex = result.point;  // a point of the hit plane
      return true;
    }
    // The next segment starts where this one ended, so the chain has no gaps.
    from = to;
  }
  return false;
}

void installSetBreakers() {
  gPortalSet->breakers = &setBreakerList();
  setBreakerWorld(&s_breakerWorld);
}

void removeSetBreakers() {
  // Each pointer is cleared only if it is still ours, so a list or world installed by someone else
  // stays in place.
  if (gPortalSet->breakers == &setBreakerList()) gPortalSet->breakers = nullptr;
  if (getBreakerWorld() == &s_breakerWorld) setBreakerWorld(nullptr);
}
