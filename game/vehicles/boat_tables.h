#pragma once

// The boat's fixed tables: the built-in boat catalogue (one row per boat
// type, each naming an item of the shop's "Boats" category), the outboard
// motor's collision box per type, and the names of the boat's water effects
// and sounds.
//
// Feet. Constant data, any thread.

#include <cstdint>

#include "base/math/vector.h"

/// One row of the built-in boat catalogue.
struct SBoatCatalogueRow {
  const char* itemName;  ///< the shop's and the garage's item name
  float draftOffset;     ///< hull depth below the water line, feet
  int32_t soundVariant;  ///< user data of the engine sounds
  float floatDepth;      ///< depth offset of the whole-hull float, feet
};

constexpr int32_t kBoatTypeCount = 9;
extern const SBoatCatalogueRow kBoatCatalogue[kBoatTypeCount];

/// The row of a boat type; null outside 0-8.
const SBoatCatalogueRow* boatCatalogueRow(int32_t boatType);
/// The first row whose item name equals name without regard to case; -1
/// when none does (or name is null).
int32_t findBoatTypeByItemName(const char* name);


/// The nine water effects, in the boat's order.
enum EBoatEffect : int32_t {
  eBoatFxTail = 0,
  eBoatFxTailSpray,
  eBoatFxTailReverse,
  eBoatFxCut,
  eBoatFxCutShadow,
  eBoatFxMotor,
  eBoatFxCutSlow,  ///< cached, never started
  eBoatFxIdle,
  eBoatFxRipple,
  kBoatEffectCount
};
extern const char* const kBoatEffectFiles[kBoatEffectCount];

/// The eleven sounds, in the boat's order.
enum EBoatSound : int32_t {
  eBoatSndIdle = 0,
  eBoatSndStart,
  eBoatSndStop,
  eBoatSndLow,
  eBoatSndMedium,
  eBoatSndHigh,
  eBoatSndReverse,
  eBoatSndTroll,
  eBoatSndWake,
  eBoatSndWaveSlap,
  eBoatSndCollision,
  kBoatSoundCount
};
extern const char* const kBoatSoundNames[kBoatSoundCount];

/// The three bones the boat turns, in the boat's order.
enum EBoatBone : int32_t { eBoatBoneEngine = 0, eBoatBoneSteering, eBoatBonePropeller, kBoatBoneCount };
extern const char* const kBoatBoneNames[kBoatBoneCount];
