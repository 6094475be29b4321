/*
 * Keeps each registered box as a minimum and a maximum end linked into three sorted lists, one per
 * axis, and keeps the pair set in step with the order of those ends. Registration takes slots from
 * a free list, finds first partners through the quad tree, then links the new ends. After that
 * updateObject walks the ends to their new places and creates or frees pairs on the way.
 * Registering and moving both need the level data to be built first.
 */
#include "physics/sweep_objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/core/fatal_error.h"
#include "dynamics/geom.h"
#include "physics/sweep_heap.h"
#include "physics/sweep_level.h"

namespace {

CSweepObjects gSweepObjectsStorage;

// Keys of a box in endpoint order: min x, y, z, then max x, y, z.
void boxKeys(const float* box, uint32_t* keys) {
  // The box interleaves low and high per axis: {0, 1, 2, 3, 4, 5} gives the keys of 0, 2, 4, 1, 3,
  // 5.
  for (int a = 0; a < 3; ++a) {
    keys[a] = sweepCoordKey(box[2 * a]);
    keys[3 + a] = sweepCoordKey(box[2 * a + 1]);
  }
}

// Inclusive test: a box that ends at 2 overlaps one that starts at 2.
bool overlapsKeys(const SSweepObject* o, const uint32_t* keys) {
  for (int a = 0; a < 3; ++a)
    if (o->minEnd.key[a] > keys[3 + a] || o->maxEnd.key[a] < keys[a]) return false;
  return true;
}

void unlinkEnd(SSweepEndpoint* e, int a) {
  e->prev[a]->next[a] = e->next[a];
  e->next[a]->prev[a] = e->prev[a];
}

void insertBefore(SSweepEndpoint* e, SSweepEndpoint* at, int a) {
  e->prev[a] = at->prev[a];
  e->next[a] = at;
  at->prev[a]->next[a] = e;
  at->prev[a] = e;
}

void insertAfter(SSweepEndpoint* e, SSweepEndpoint* at, int a) {
  e->next[a] = at->next[a];
  e->prev[a] = at;
  at->next[a]->prev[a] = e;
  at->next[a] = e;
}

}  // namespace

CSweepObjects* g_sweepObjects = &gSweepObjectsStorage;

uint32_t sweepCoordKey(float f) {
  // NaN has to be caught first, because std::clamp would return it unchanged. Infinities need no
  // case and become the limits.
  if (std::isnan(f)) f = 0.0f;
  f = std::clamp(f, -kSweepCoordLimit, kSweepCoordLimit);
  return sortableKey(f);
}

CSweepObjects::CSweepObjects() {
  std::memset(pairBuffer, 0, sizeof pairBuffer);
  std::memset(slots, 0, sizeof slots);
  std::memset(pairElems, 0, sizeof pairElems);
  std::memset(pairHead, 0, sizeof pairHead);
  std::memset(objects, 0, sizeof objects);
  std::memset(&lowSentinel, 0, sizeof lowSentinel);
  std::memset(&highSentinel, 0, sizeof highSentinel);
  std::memset(m_wakeStack, 0, sizeof m_wakeStack);
  reset();
}

void CSweepObjects::requireLevelData(const char* operation) const {
  if (!listHead[0] || quadTree.nodeCount == 0)
    FATAL_ERROR("CSweepObjects::%s - no level data (buildSweepLevelData first)", operation);
}

void CSweepObjects::reset() {
  count = 0;
  freeSlot = 0;
  // Ascending chain ended by -1, so registrations after a reset receive 0, 1, 2 and so on. The
  // geoms' own sweepSlot values are not written here.
  for (int32_t i = 0; i < kSweepSlots - 1; ++i) slotNext[i] = i + 1;
  slotNext[kSweepSlots - 1] = -1;
  for (SSweepSlot& s : slots) s = {nullptr, 0};
  pairHeadCount = 0;
  clearPairElems();
  for (SSweepObject& o : objects) {
    o.nodeNext = o.nodePrev = nullptr;
    o.node = -1;
    o.id = 0xFFFF;
  }
  for (int32_t n = 0; n < quadTree.nodeCount; ++n) quadTree.nodes[n].nodeObjects = nullptr;
  stamp = 3;
  // The forgotten objects' endpoints must not stay in the lists, where a
  // reused slot would meet them again: the lists restart with the markers.
  if (listHead[0]) restartSweepLists(*this);
}

void CSweepObjects::addObject(rbxGeom** geoms, int32_t n) {
  if (n == 0) return;
  requireLevelData("addObject");
  for (int32_t i = 0; i < n; ++i) {
    if (freeSlot == -1)
      FATAL_ERROR("CSweepObjects::addObject - Too many objects (currently %d slots)", kSweepSlots);
    const int32_t s = freeSlot;
    freeSlot = slotNext[s];
    slotNext[s] = -2;
    ++count;
    geoms[i]->sweepSlot = s;
    slots[s].geom = geoms[i];
    slots[s].inUse = 1;
  }
  // Insertion waits until the whole batch has its slots, since the pair filter looks up the geom
  // behind a slot.
  insertObjects(geoms, n);
}

int32_t CSweepObjects::addObjectLocked(rbxGeom* geom) {
  CSweepHeap::lock();
  addObject(&geom, 1);
  CSweepHeap::unlock();
  return 1;
}

void CSweepObjects::insertObjects(rbxGeom** geoms, int32_t n) {
  if (n == 0) return;
  auto** ends = static_cast<SSweepEndpoint**>(
      CSweepHeap::alloc(static_cast<int32_t>((2 * n + 1) * sizeof(SSweepEndpoint*))));
  if (!ends) FATAL_ERROR("Out of memory");
  for (int32_t i = 0; i < n; ++i) {
    const int32_t s = geoms[i]->sweepSlot;
    SSweepObject* o = &objects[s];
    o->id = static_cast<uint16_t>(s);
    uint32_t keys[6];
    boxKeys(geoms[i]->aabb, keys);
    for (int a = 0; a < 3; ++a) {
      o->minEnd.key[a] = keys[a];
      o->maxEnd.key[a] = keys[3 + a];
    }
    o->minEnd.owner = o->maxEnd.owner = o;
    o->minEnd.kind = kSweepEndMin;
    o->maxEnd.kind = kSweepEndMax;
    ends[2 * i] = &o->minEnd;
    ends[2 * i + 1] = &o->maxEnd;
    // The query comes before the object enters the tree, so it cannot meet itself. Earlier members
    // of the batch are already there, so the second of two overlapping newcomers finds the first.
    queryQuadOverlaps(o);
    placeObjectInQuadTree(o, false);
  }
  ends[2 * n] = nullptr;
  linkEndpoints(ends, 2 * n);
  CSweepHeap::free(ends);
}

// Sorting lets one cursor serve the whole batch: it moves only forward, so an axis costs a single
// walk from the marker below the smallest key. count must be at least 1, since ends[0] is read to
// find that start.
void CSweepObjects::linkEndpoints(SSweepEndpoint** ends, int32_t count) {
  for (int a = 0; a < 3; ++a) {
    // Minimum ends before maximum ends at one key, as in the lists.
    std::sort(ends, ends + count, [a](const SSweepEndpoint* x, const SSweepEndpoint* y) {
      return x->key[a] != y->key[a] ? x->key[a] < y->key[a] : x->kind < y->kind;
    });
    SSweepEndpoint* m = findSweepMarker(a, ends[0]->key[a]);
    for (int32_t i = 0; i < count; ++i) {
      SSweepEndpoint* e = ends[i];
      if (e->kind == kSweepEndMin) {
        while (m->key[a] < e->key[a]) m = m->next[a];
      } else {
        while (m->key[a] < e->key[a] || (m->key[a] == e->key[a] && m->kind == kSweepEndMin))
          m = m->next[a];
      }
      insertBefore(e, m, a);
    }
  }
}

void CSweepObjects::relinkRegistered() {
  if (count == 0) return;
  // The old tree's nodes are gone: no object may unlink from them.
  std::vector<SSweepEndpoint*> ends;
  ends.reserve(2 * count);
  for (int32_t s = 0; s < kSweepSlots; ++s) {
    if (!slots[s].inUse) continue;
    SSweepObject* o = &objects[s];
    o->node = -1;
    o->nodeNext = o->nodePrev = nullptr;
    ends.push_back(&o->minEnd);
    ends.push_back(&o->maxEnd);
  }
  for (int32_t s = 0; s < kSweepSlots; ++s)
    if (slots[s].inUse) placeObjectInQuadTree(&objects[s], false);
  linkEndpoints(ends.data(), static_cast<int32_t>(ends.size()));
}

int32_t CSweepObjects::removeObject(int32_t* slot) {
  const int32_t s = *slot;
  if (s < 0 || s >= kSweepSlots || !slots[s].inUse) return -2;
  unlinkObject(&objects[s]);
  // The freed slot becomes the head of the free list and is the next one handed out.
  slotNext[s] = freeSlot;
  freeSlot = s;
  --count;
  slots[s].geom = nullptr;
  slots[s].inUse = 0;
  *slot = -1;
  return 1;
}

void CSweepObjects::unlinkObject(SSweepObject* object) {
  for (int a = 0; a < 3; ++a) {
    unlinkEnd(&object->minEnd, a);
    unlinkEnd(&object->maxEnd, a);
  }
  unlinkObjectFromQuadTree(object);
  removeAllPairs(object->id);
}

// Each axis takes four walks: minimum down, maximum up, minimum up, maximum down. Growing before
// shrinking keeps the minimum ahead of the maximum: from 0..1 to 5..6 the maximum goes to 6 first,
// then the minimum stops at 5. Needs low <= high on each axis.
void CSweepObjects::updateObject(int32_t slot, const float* box) {
  requireLevelData("updateObject");
  SSweepObject* obj = &objects[slot];
  SSweepEndpoint* mn = &obj->minEnd;
  SSweepEndpoint* mx = &obj->maxEnd;
  uint32_t oldKeys[6], newKeys[6];
  for (int a = 0; a < 3; ++a) {
    oldKeys[a] = mn->key[a];
    oldKeys[3 + a] = mx->key[a];
  }
  boxKeys(box, newKeys);
  for (int a = 0; a < 3; ++a) {
    mn->key[a] = newKeys[a];
    mx->key[a] = newKeys[3 + a];
  }
  // Only crossings of a minimum end with another box's maximum end change a
  // pair; every test below is against the other box as it stands.
  for (int a = 0; a < 3; ++a) {
    const uint32_t lo = newKeys[a], hi = newKeys[3 + a];

    SSweepEndpoint* p = mn->prev[a];
    if (lo < p->key[a] || (lo == p->key[a] && p->kind == kSweepEndMax)) {
      do {
        // Creation tests the new box on all three axes, so an end merely passed on the way adds
        // nothing. A pair met again on a later axis is found by allocPairElem, not made twice.
        if (p->kind == kSweepEndMax && p->owner != obj && overlapsKeys(p->owner, newKeys) &&
            pairFilter(p->owner->id, slot))
          allocPairElem(p->owner->id, slot);
        p = p->prev[a];
      } while (lo < p->key[a] || (lo == p->key[a] && p->kind == kSweepEndMax));
      unlinkEnd(mn, a);
      insertAfter(mn, p, a);
    }

    SSweepEndpoint* q = mx->next[a];
    if (q->key[a] < hi || (q->key[a] == hi && q->kind == kSweepEndMin)) {
      do {
        if (q->kind == kSweepEndMin && q->owner != obj && overlapsKeys(q->owner, newKeys) &&
            pairFilter(q->owner->id, slot))
          allocPairElem(q->owner->id, slot);
        q = q->next[a];
      } while (q->key[a] < hi || (q->key[a] == hi && q->kind == kSweepEndMin));
      unlinkEnd(mx, a);
      insertBefore(mx, q, a);
    }

    SSweepEndpoint* r = mn->next[a];
    // Strictly less, because touching boxes stay paired: a minimum rising to 2 stops before a
    // maximum at 2.
    if (r->key[a] < lo) {
      do {
        // Candidates are boxes that the old box overlapped. No filter runs here, so freePairElem
        // is also asked about boxes the filter kept unpaired and pairs already freed on an earlier
        // axis.
        if (r->kind == kSweepEndMax && r->owner != obj && overlapsKeys(r->owner, oldKeys))
          freePairElem(r->owner->id, slot);
        r = r->next[a];
      } while (r->key[a] < lo);
      unlinkEnd(mn, a);
      insertBefore(mn, r, a);
    }

    SSweepEndpoint* s = mx->prev[a];
    if (hi < s->key[a]) {
      do {
        if (s->kind == kSweepEndMin && s->owner != obj && overlapsKeys(s->owner, oldKeys))
          freePairElem(s->owner->id, slot);
        s = s->prev[a];
      } while (hi < s->key[a]);
      unlinkEnd(mx, a);
      insertAfter(mx, s, a);
    }
  }
  placeObjectInQuadTree(obj, true);
}
