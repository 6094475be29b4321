// The wake walk: a depth-first walk over the pair lists from one slot that
// enables every body touching a woken one. Each geom is visited once per
// stamp (its sweepStamp), so the stack never holds a slot twice and room for
// every slot is enough.

#include "base/core/fatal_error.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "physics/sweep_objects.h"

bool CSweepObjects::visitForWake(int32_t slot) {
  rbxGeom* g = slots[slot].geom;
  if (g->sweepStamp == stamp) return false;
  g->sweepStamp = stamp;
  rbxBody* body = g->body;
  if (!body || (body->flags & kBodyFlagLocked)) return false;
  if (rbBodyIsEnabled(body)) return true;
  rbBodyEnable(body);
  return true;
}

void CSweepObjects::wakeTouching(int32_t slot) {
  if (slot < 0 || slot >= kSweepSlots || !slots[slot].inUse) return;
  visitForWake(slot);
  int32_t depth = 0;
  m_wakeStack[depth++] = {static_cast<uint16_t>(slot), 0};
  while (depth > 0) {
    SWakeFrame& top = m_wakeStack[depth - 1];
    const uint16_t elem =
        top.elem == 0 ? (top.slot < pairHeadCount ? pairHead[top.slot] : uint16_t{0})
                      : nextInList(top.slot, top.elem);
    if (elem == 0) {
      --depth;
      continue;
    }
    top.elem = elem;
    const SSweepPairElem& e = pairElems[elem];
    const int32_t other = e.low == top.slot ? e.high : e.low;
    if (slots[other].inUse == 1 && visitForWake(other)) {
      if (depth >= kSweepSlots || depth >= static_cast<int32_t>(count))
        FATAL_ERROR("ID stack overflow");
      m_wakeStack[depth++] = {static_cast<uint16_t>(other), 0};
    }
  }
}
