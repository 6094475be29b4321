#pragma once

// CSweepObjects: the broad phase of the main physics world.
//
// Every registered geom is an object with an axis-aligned box. The two ends
// of every box sit in three sorted lists (one per axis) that run from a low
// to a high sentinel; markers spread over the level's extent sit in them too,
// so that a new endpoint starts its insertion walk near its place. The set of
// overlapping pairs is kept incrementally: a moving endpoint walks only as
// far as it moved, and pairs are created or freed where a minimum end crosses
// another box's maximum end. New objects find their first pairs through a
// fixed quad tree over the level's x-z extent instead of a scan.
//
// Keys: every box coordinate is stored as sortableKey(coordinate), a u32 whose
// unsigned order is the float order, so each comparison is one integer
// comparison. Coordinates are clamped into +-kSweepCoordLimit first, so the
// sentinels (+-1e31) end every walk.
//
// Equal keys: at one key every minimum end precedes every maximum end on each
// axis. List order then equals inclusive overlap, so two boxes that only
// touch form a pair, and a pair appears or disappears exactly when a minimum
// end and a maximum end of two objects change their order.
//
// Pairs: a fixed pool of kMaxSweepPairElems elements with 16-bit links
// (element 0 is the null link). Each element sits in the pair list of both of
// its slots; a slot's list holds first the elements in which it is the higher
// slot (ascending lower slot), then those in which it is the lower (ascending
// higher slot): it is sorted by the other slot, so lookups stop early.
//
// Pair filter (every pair creation): two different slots, both holding a
// geom; each geom's category bits share a bit with the other's collide bits;
// the geoms sit on different bodies (two geoms without a body count as on the
// same body and never pair).
//
// Capacities are fixed and nothing is allocated per object: kSweepSlots slots,
// 11999 pairs, kSweepPairBufferSize entries of the pair buffer. Exhausting
// slots or pair elements is a fatal error.
//
// Threads: one thread at a time, as the sweep space arranges (registration
// changes inside the sweep heap's lock section, level builds at level load).

#include <cstdint>

struct rbxGeom;

constexpr int32_t kSweepSlots = 8000;
constexpr int32_t kMaxSweepPairElems = 12000;  ///< element 0 is the null link: 11999 pairs
constexpr int32_t kSweepPairBufferSize = 16000;
constexpr int32_t kSweepMarkers = 31;          ///< most markers per axis
constexpr int32_t kSweepQuadNodes = 341;       ///< 1 + 4 + 16 + 64 + 256
constexpr float kSweepCoordLimit = 1e30f;      ///< coordinates are clamped into +-this

/// Endpoint kinds.
enum : uint8_t {
  kSweepEndMin = 0,
  kSweepEndMax = 1,
  kSweepEndMarker = 2,
  kSweepEndSentinel = 3,
};

/// A float as a u32 whose unsigned order is the float order: negative floats
/// have all bits inverted, others get the sign bit set.
inline uint32_t sortableKey(float f) {
  uint32_t u;
  __builtin_memcpy(&u, &f, sizeof u);
  return (u & 0x80000000u) ? ~u : (u | 0x80000000u);
}
inline float floatFromSortableKey(uint32_t key) {
  const uint32_t u = (key & 0x80000000u) ? (key & 0x7fffffffu) : ~key;
  float f;
  __builtin_memcpy(&f, &u, sizeof f);
  return f;
}

struct SSweepObject;

/// One end of a box, a marker or a sentinel, linked into all three lists.
struct SSweepEndpoint {
  uint32_t key[3];            ///< sortable keys x, y, z
  SSweepEndpoint* prev[3];    ///< towards the list head, per axis
  SSweepEndpoint* next[3];    ///< towards the list tail, per axis
  SSweepObject* owner;        ///< the object (both ends); null for markers and sentinels
  uint8_t kind;               ///< kSweepEnd*
};

/// One registered box; the object of slot s is objects[s].
struct SSweepObject {
  SSweepEndpoint minEnd;
  SSweepEndpoint maxEnd;
  SSweepObject* nodeNext;  ///< links in the quad-tree node's object list
  SSweepObject* nodePrev;
  int16_t node;            ///< quad-tree node holding the object; -1 none
  uint16_t id;             ///< slot number; 0xFFFF after a reset
};

struct SSweepSlot {
  rbxGeom* geom;  ///< null when free
  uint8_t inUse;  ///< 1 while registered
};

struct SSweepPairElem {
  uint16_t low;       ///< the smaller slot
  uint16_t high;      ///< the larger slot
  uint16_t nextLow;   ///< next element in low's list (free list link when free)
  uint16_t nextHigh;  ///< next element in high's list
};

struct SSweepPair {
  rbxGeom* g1;
  rbxGeom* g2;
};

/// A quad-tree node: quadrant q covers the upper x half when bit 0 of q is
/// set and the upper z half when bit 1 is set. Bounds and centre are keys.
struct SSweepQuadNode {
  int16_t child[4];      ///< -1 none
  uint32_t bounds[6];    ///< min x, y, z, max x, y, z
  uint32_t centre[3];
  SSweepObject* nodeObjects;
};

struct CSweepQuadTree {
  int32_t nodeCount = 0;
  SSweepQuadNode* nodes = nullptr;
  int32_t root = -1;
};

/// The markers: per axis a search tree in implicit layout (children of node
/// i at 2i+1 and 2i+2) over markers 0 to markerCount-1, which hold that
/// axis' positions in ascending order and are linked into its list.
struct CSweepBST {
  struct SNode {
    uint32_t key;
    SSweepEndpoint* marker;
  };
  int32_t markerCount[3] = {0, 0, 0};
  SNode tree[3][kSweepMarkers] = {};
  SSweepEndpoint markers[kSweepMarkers] = {};
};

class CSweepObjects {
 public:
  CSweepObjects();
  CSweepObjects(const CSweepObjects&) = delete;
  CSweepObjects& operator=(const CSweepObjects&) = delete;

  /// Registers n geoms: each gets a free slot written into its sweepSlot,
  /// then all are inserted with their current bounds. The sweep heap must be
  /// locked and the level data built. Fatal "CSweepObjects::addObject - Too
  /// many objects (currently %d slots)" when no slot is free.
  void addObject(rbxGeom** geoms, int32_t n);
  /// addObject of one geom inside its own heap lock section; returns 1.
  int32_t addObjectLocked(rbxGeom* geom);
  /// Unregisters the slot *slot: returns 1 and writes -1 through the pointer,
  /// or returns -2 and changes nothing when the slot is outside 0-7999 or
  /// not in use.
  int32_t removeObject(int32_t* slot);
  /// Moves the slot's box to the six floats (min x, max x, min y, max y,
  /// min z, max z) and updates its pairs.
  void updateObject(int32_t slot, const float* box);
  /// Enables every body that touches the slot's body through pairs, through
  /// chains, stopping at body-less geoms and locked bodies; each geom is
  /// visited once per stamp.
  void wakeTouching(int32_t slot);
  /// Forgets every object and pair; stamp 3. The lists are rebuilt by the
  /// next level build.
  void reset();
  /// After a level build replaced the quad tree and restarted the lists:
  /// every registered object goes back into the lists with the box it had
  /// and into the new quad tree. Its pairs stay, as its box did.
  void relinkRegistered();

  /// The pair element of slots a and b (either order), created when missing
  /// (no filter here: callers filter). Fatal "SWEEP allocPairElem - no more!
  /// Need to increase kMaxSweepPairElems" when the pool is empty.
  uint16_t allocPairElem(int32_t a, int32_t b);
  void freePairElem(int32_t a, int32_t b);
  void removeAllPairs(int32_t slot);
  void unlinkPairElem(int32_t slot, uint16_t elem);
  void clearPairElems();
  /// True when the two slots may pair (the pair filter above).
  bool pairFilter(int32_t a, int32_t b) const;

  /// The endpoint at which an insertion walk for key starts on the axis: the
  /// last marker strictly below it, or the list head.
  SSweepEndpoint* findSweepMarker(int32_t axis, uint32_t key);

  int32_t findQuadNode(const SSweepObject* object) const;
  /// Links the object into the node where the descent from the root stops
  /// (the root when the root cannot hold it); nothing when it is there
  /// already. keepIfContained is accepted for the callers' sake: the node is
  /// always the descent's, so that every object sits in the deepest node.
  void placeObjectInQuadTree(SSweepObject* object, bool keepIfContained);
  void unlinkObjectFromQuadTree(SSweepObject* object);
  void queryQuadOverlaps(SSweepObject* object);
  bool quadNodeContains(int32_t node, const SSweepObject* object) const;

  /// The wake walk's test of one slot: false when seen this stamp, body-less
  /// or locked; else enables the body when needed and answers true.
  bool visitForWake(int32_t slot);

  /// The element index of a slot's list that follows elem.
  uint16_t nextInList(int32_t slot, uint16_t elem) const {
    const SSweepPairElem& e = pairElems[elem];
    return e.low == slot ? e.nextLow : e.nextHigh;
  }

  SSweepPair pairBuffer[kSweepPairBufferSize];
  uint32_t count = 0;
  int32_t freeSlot = -1;
  int32_t slotNext[kSweepSlots];
  SSweepSlot slots[kSweepSlots];
  uint32_t pairHeadCount = 0;
  SSweepPairElem pairElems[kMaxSweepPairElems];
  uint16_t freeElemHead = 0;
  uint32_t pairCount = 0;
  uint16_t pairHead[kSweepSlots];
  SSweepEndpoint* listHead[3] = {nullptr, nullptr, nullptr};
  SSweepEndpoint lowSentinel;
  SSweepEndpoint highSentinel;
  SSweepObject objects[kSweepSlots];
  uint32_t stamp = 3;
  uint32_t pairsCreated = 0;  ///< elements handed out since construction (statistics)
  uint32_t pairsFreed = 0;    ///< elements returned since construction (statistics)

  CSweepBST markers;
  CSweepQuadTree quadTree;

 private:
  void insertObjects(rbxGeom** geoms, int32_t n);
  /// Puts count endpoints (sorted here) into the three lists.
  void linkEndpoints(SSweepEndpoint** ends, int32_t count);
  void unlinkObject(SSweepObject* object);
  void requireLevelData(const char* operation) const;
  void freeElem(uint16_t elem);

  /// The wake walk's stack: room for every slot.
  struct SWakeFrame {
    uint16_t slot;
    uint16_t elem;  ///< last element visited; 0 before the head
  };
  SWakeFrame m_wakeStack[kSweepSlots];
};

/// The one object set, built empty before the program's entry.
extern CSweepObjects* g_sweepObjects;

/// Sortable key of a clamped box coordinate. A NaN (the sweep space keeps such
/// boxes out) becomes the key of 0 so that the lists stay ordered.
uint32_t sweepCoordKey(float f);
