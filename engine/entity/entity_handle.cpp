#include "entity/entity_handle.h"

#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "entity/entity.h"

// The slot table. A word holds either the address of the entity in the slot
// (entities are at least 4-byte aligned, so the value is even) or, for a free
// slot, the link 2 * next + 1 to the next free slot (odd). The free list ends
// in a word whose link reads as a slot of kMaxEntitySlotEntries or more.
// Word 0 is never given out; it holds all ones once the table is built.
//
// All of it is zero-initialised static data, so the global entity can take its
// slot from a start-up initialiser before anything else has run.

namespace {

constexpr uintptr_t kWordAllOnes = ~static_cast<uintptr_t>(0);
constexpr uint16_t kNoFreeSlot = 0xffff;

uintptr_t s_slotWords[kMaxEntitySlotEntries];
uint16_t s_freeHead;
uint16_t s_serialCounter;
int32_t s_liveCount;

static_assert(alignof(CEntity) >= 2, "entity addresses must be even to tell them from free links");

uintptr_t makeLink(uint16_t next) { return 2 * static_cast<uintptr_t>(next) + 1; }

uint16_t readLink(uintptr_t word) {
  const uintptr_t next = word >> 1;
  return next >= kMaxEntitySlotEntries ? kNoFreeSlot : static_cast<uint16_t>(next);
}

void buildTableOnce() {
  if (s_slotWords[0] == kWordAllOnes) return;
  for (int32_t slot = 1; slot < kMaxEntitySlotEntries - 1; ++slot) {
    s_slotWords[slot] = makeLink(static_cast<uint16_t>(slot + 1));
  }
  s_slotWords[kMaxEntitySlotEntries - 1] = kWordAllOnes;
  s_slotWords[0] = kWordAllOnes;
  s_freeHead = 1;
  s_serialCounter = 1;
}

bool isValidSlot(uint16_t slot) { return slot != 0 && slot < kMaxEntitySlotEntries; }

}  // namespace

SEntityHandle::SEntityHandle(const CEntity* entity) {
  if (entity != nullptr) {
    slot = entity->getSlot();
    serial = entity->getSerial();
  }
}

CEntity* SEntityHandle::get() const {
  if (!isValidSlot(slot) || serial == 0) return nullptr;
  const uintptr_t word = s_slotWords[slot];
  if (word == 0 || (word & 1) != 0) return nullptr;
  CEntity* entity = reinterpret_cast<CEntity*>(word);
  return entity->getSerial() == serial ? entity : nullptr;
}

int32_t getEntityHandleCount() { return s_liveCount; }

void CEntity::allocHandleSlot() {
  buildTableOnce();
  if (s_freeHead >= kMaxEntitySlotEntries) {
    FATAL_ERROR("Out of handle slots - increase kMaxEntitySlotEntries");
    return;
  }
  m_slot = s_freeHead;
  m_serial = s_serialCounter;
  ++s_serialCounter;
  if (s_serialCounter == 0) s_serialCounter = 1;
  s_freeHead = readLink(s_slotWords[m_slot]);
  s_slotWords[m_slot] = reinterpret_cast<uintptr_t>(this);
  ++s_liveCount;
}

namespace {

EntityDestroyHook s_destroyHook = nullptr;

}  // namespace

void setEntityDestroyHook(EntityDestroyHook hook) { s_destroyHook = hook; }

const CSeamRegistration kEntityDestroySeam("the entities' destroy hook", [] { return s_destroyHook != nullptr; });

CEntity::~CEntity() {
  if (s_destroyHook != nullptr) s_destroyHook(this);
  // A slot that no longer names this entity was never ours to give back.
  if (isValidSlot(m_slot) && s_slotWords[m_slot] == reinterpret_cast<uintptr_t>(this)) {
    s_slotWords[m_slot] = makeLink(s_freeHead);
    s_freeHead = m_slot;
    --s_liveCount;
  }
  m_slot = 0;
  m_serial = 0;
}

bool CEntity::setNextHandle(SEntityHandle handle) {
  if (!isValidSlot(handle.slot) || handle.serial == 0) return false;
  buildTableOnce();
  if ((s_slotWords[handle.slot] & 1) == 0) return false;

  // Take the slot out of the free list wherever it stands, so that the list
  // stays whole, then put it at the head.
  if (s_freeHead != handle.slot) {
    uint16_t previous = s_freeHead;
    while (previous != kNoFreeSlot && readLink(s_slotWords[previous]) != handle.slot) {
      previous = readLink(s_slotWords[previous]);
    }
    if (previous == kNoFreeSlot) return false;
    s_slotWords[previous] = s_slotWords[handle.slot];
    s_slotWords[handle.slot] = makeLink(s_freeHead);
    s_freeHead = handle.slot;
  }
  s_serialCounter = handle.serial;
  return true;
}
