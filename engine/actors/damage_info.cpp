/*
 * Builds damage records with neutral defaults, each stamped by the constructor with an id from one
 * counter.
 */
#include "actors/damage_info.h"

namespace {

uint32_t g_damageIdCounter = 0;

}  // namespace

SDamageInfo::SDamageInfo()
    : id(newDamageId()),
      damageType(eDamageGeneric),
      damageParam(0),
      ammoType(0),
      strength(0.0f),
      continuousStrength(0.0f),
      wSourceOfDamage(0.0f, 0.0f, 0.0f),
      weapon(0),
      whoFired(0),
      hit(),
      tail(0) {
  hit.kindFlag = 0;
  hit.useFlag = 0;
}

uint32_t newDamageId() {
  ++g_damageIdCounter;
  if (g_damageIdCounter == 0) g_damageIdCounter = 1;
  return g_damageIdCounter;
}

// The next id is one past value: 5 gives 6.
void setDamageIdCounter(uint32_t value) { g_damageIdCounter = value; }
