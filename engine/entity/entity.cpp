/*
 * Implements an entity's class queries, network-copy marking and changed-property mask, whose
 * operations check the index before touching a word.
 */
#include "entity/entity.h"

#include "base/core/fatal_error.h"
#include "entity/entity_class.h"

int32_t CEntity::s_savedVersion = 1;
CEntityClassType CEntity::s_classType("CEntity", nullptr, &CEntity::s_savedVersion, 1, nullptr, sizeof(CEntity));

namespace {

void checkMaskIndex(const CEntity* entity, int32_t index) {
  if (index < 0 || index >= kEntityChangedMaskBits) {
    FATAL_ERROR("%s Property Index %d Out of Bounds", entity->getClassName(), index);
  }
}

// Bits count down from the top: index 33 lies in word 1 (33 >> 5) under mask 0x80000000 >> 1 =
// 0x40000000.
uint32_t maskBit(int32_t index) { return 0x80000000u >> (index & 31); }

}  // namespace

CEntity::CEntity() { allocHandleSlot(); }

uint32_t CEntity::getClassSize() const { return getClassType()->getObjectSize(); }

// A null entry yields an empty name, so checkMaskIndex has a string to print.
const char* CEntity::getClassName() const {
  const CEntityClassType* entry = getClassType();
  return entry != nullptr ? entry->getName() : "";
}

void CEntity::markAsNetworkCopy() {
  m_networkRole = kNetworkRoleCopy;
  m_networkCopyMark = 1;
}

void CEntity::setPropertyChanged(int32_t index) {
  checkMaskIndex(this, index);
  m_changedMask[index >> 5] |= maskBit(index);
}

void CEntity::clearPropertyChanged(int32_t index) {
  checkMaskIndex(this, index);
  m_changedMask[index >> 5] &= ~maskBit(index);
}

bool CEntity::isPropertyChanged(int32_t index) const {
  checkMaskIndex(this, index);
  return (m_changedMask[index >> 5] & maskBit(index)) != 0;
}
