// The pair elements of the object set: a fixed pool with 16-bit links, each
// element in the lists of both its slots, each list sorted by the other slot
// (see sweep_objects.h).

#include "base/core/fatal_error.h"
#include "dynamics/geom.h"
#include "physics/sweep_objects.h"

bool CSweepObjects::pairFilter(int32_t a, int32_t b) const {
  if (a == b) return false;
  const rbxGeom* g1 = slots[a].geom;
  const rbxGeom* g2 = slots[b].geom;
  if (!g1 || !g2) return false;
  if (!(g1->categoryBits & g2->collideBits) || !(g1->collideBits & g2->categoryBits)) return false;
  return g1->body != g2->body;
}

void CSweepObjects::clearPairElems() {
  for (uint16_t& h : pairHead) h = 0;
  freeElemHead = 1;
  pairCount = 0;
  for (int32_t i = 1; i < kMaxSweepPairElems - 1; ++i)
    pairElems[i].nextLow = static_cast<uint16_t>(i + 1);
  pairElems[kMaxSweepPairElems - 1].nextLow = 0;
}

uint16_t CSweepObjects::allocPairElem(int32_t a, int32_t b) {
  const uint16_t low = static_cast<uint16_t>(a < b ? a : b);
  const uint16_t high = static_cast<uint16_t>(a < b ? b : a);
  while (pairHeadCount <= high) pairHead[pairHeadCount++] = 0;

  // In high's list the elements that have high as their higher slot come
  // first, ascending by their lower slot.
  uint16_t* highLink = &pairHead[high];
  while (*highLink && pairElems[*highLink].low <= low) {
    if (pairElems[*highLink].low == low) return *highLink;
    highLink = &pairElems[*highLink].nextHigh;
  }
  // In low's list: past the elements where low is the higher slot, then past
  // those whose higher slot is below high.
  uint16_t* lowLink = &pairHead[low];
  while (*lowLink) {
    SSweepPairElem& e = pairElems[*lowLink];
    if (e.high == low) {
      lowLink = &e.nextHigh;
    } else if (e.high <= high) {
      lowLink = &e.nextLow;
    } else {
      break;
    }
  }
  if (freeElemHead == 0)
    FATAL_ERROR("SWEEP allocPairElem - no more!  Need to increase kMaxSweepPairElems");
  const uint16_t id = freeElemHead;
  SSweepPairElem& e = pairElems[id];
  freeElemHead = e.nextLow;
  ++pairCount;
  ++pairsCreated;
  e.low = low;
  e.high = high;
  e.nextHigh = *highLink;
  *highLink = id;
  e.nextLow = *lowLink;
  *lowLink = id;
  return id;
}

void CSweepObjects::freeElem(uint16_t elem) {
  pairElems[elem].nextLow = freeElemHead;
  freeElemHead = elem;
  --pairCount;
  ++pairsFreed;
}

void CSweepObjects::freePairElem(int32_t a, int32_t b) {
  const uint16_t low = static_cast<uint16_t>(a < b ? a : b);
  const uint16_t high = static_cast<uint16_t>(a < b ? b : a);
  if (high >= pairHeadCount) return;
  uint16_t* link = &pairHead[high];
  while (*link && pairElems[*link].high == high) {
    const uint16_t id = *link;
    if (pairElems[id].low == low) {
      unlinkPairElem(low, id);
      *link = pairElems[id].nextHigh;
      freeElem(id);
      return;
    }
    if (pairElems[id].low > low) return;  // sorted: it is not there
    link = &pairElems[id].nextHigh;
  }
}

void CSweepObjects::removeAllPairs(int32_t slot) {
  if (static_cast<uint32_t>(slot) >= pairHeadCount) return;
  while (pairHead[slot]) {
    const uint16_t id = pairHead[slot];
    const SSweepPairElem& e = pairElems[id];
    const bool isLow = e.low == slot;
    pairHead[slot] = isLow ? e.nextLow : e.nextHigh;
    unlinkPairElem(isLow ? e.high : e.low, id);
    freeElem(id);
  }
}

void CSweepObjects::unlinkPairElem(int32_t slot, uint16_t elem) {
  uint16_t* link = &pairHead[slot];
  while (*link) {
    SSweepPairElem& e = pairElems[*link];
    if (*link == elem) {
      *link = e.low == slot ? e.nextLow : e.nextHigh;
      return;
    }
    link = e.low == slot ? &e.nextLow : &e.nextHigh;
  }
}
