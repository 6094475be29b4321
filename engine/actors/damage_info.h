#pragma once

// Damage records every subsystem hands to actors, the damage and ammunition
// enumerations, and the ids that tell damage events apart.

#include <cstdint>

#include "base/math/vector.h"
#include "collision_records/collision_result.h"

enum EDamageType : int32_t {
  eDeathGeneric = 0,
  eDeathCrushed = 1,
  eDeathFallApart = 2,
  eDeathElectrocute = 3,
  eDamageGeneric = 100,
  eDamageBullet = 101,
  eDamageFire = 102,
  eDamageExplosion = 103,
  eDamageBlunt = 104,
  eDamageWater = 105,
  eDamageCrush = 106,
  eDamageNone = 107,
  eDamageSilent = 108,
};

/// One damage event. Also a script class of the record's size; the script
/// members sit at their fields' places.
struct SDamageInfo {
  uint32_t id;                ///< from newDamageId
  int32_t damageType;         ///< EDamageType
  int32_t damageParam;        ///< filled by the code that builds the damage
  int32_t ammoType;           ///< EAmmoType
  float strength;
  float continuousStrength;   ///< per second
  CVector wSourceOfDamage;    ///< world position the damage comes from, feet
  uint32_t weapon;            ///< script reference of the actor that did it, 0 none
  uint32_t whoFired;          ///< script reference of the actor responsible, 0 none
  SHitInfo hit;
  int32_t tail;

  /// A fresh id, generic damage of strength 0 from the origin by nobody.
  SDamageInfo();
};

/// Byte offsets of the script members in the record (the hit record makes it
/// no standard-layout type, so they are fixed here and checked by tests).
constexpr int32_t kDamageTypeOffset = 4;
constexpr int32_t kAmmoTypeOffset = 12;
constexpr int32_t kStrengthOffset = 16;
constexpr int32_t kContinuousStrengthOffset = 20;
constexpr int32_t kSourceOfDamageOffset = 24;
constexpr int32_t kWeaponOffset = 36;
constexpr int32_t kWhoFiredOffset = 40;

/// The next damage id: consecutive, never 0 (after 0xFFFFFFFF comes 1).
uint32_t newDamageId();
/// Sets the counter (tests).
void setDamageIdCounter(uint32_t value);
