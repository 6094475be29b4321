/*
 * Holds the boat's constant tables, each read by position: a boat type, effect, sound or bone
 * number is the index of its entry. The two functions lead from an item's name to a type and from
 * a type to its row.
 */
#include "vehicles/boat_tables.h"

#include "base/core/string_utils.h"

// The row's position is the boat type, so moving a row changes which hull a placed type number
// means; a dropped row still compiles and leaves a null name at the end.
const SBoatCatalogueRow kBoatCatalogue[kBoatTypeCount] = {
    {"Brennic Panline 16", 1.1f, 0, 1.2f},     {"Brennic Duoline 15", 0.85f, 0, 1.3f},
    {"Brennic Duoline 16 QR", 0.7f, 1, 1.35f}, {"Brennic Duoline 18 Q", 0.4f, 2, 1.5f},
    {"Brennic Circuit M-7", 0.4f, 3, 1.6f},    {"Vasko 510", 0.9f, 1, 1.3f},
    {"Vasko 730", 0.8f, 3, 1.3f},              {"Vasko R5", 1.0f, 2, 1.3f},
    {"Vasko R8", 0.6f, 4, 1.5f},
};

const char* const kBoatEffectFiles[kBoatEffectCount] = {
    "fx_water_tail.pyx",  "fx_water_tail_spray.pyx", "fx_water_tail_reverse.pyx",
    "fx_water_cut.pyx",   "fx_water_cut_shadow.pyx", "fx_water_boat_motor.pyx",
    "fx_water_cut_slow.pyx", "fx_water_boat_idle.pyx", "fx_water_boat_ripple.pyx",
};

// Must follow the order of EBoatSound.
const char* const kBoatSoundNames[kBoatSoundCount] = {
    "boatMotorIdle",    "boatMotorStart",       "boatMotorStop",        "boatMotorRPMLow",
    "boatMotorRPMMed",  "boatMotorRPMHigh",     "boatMotorReverse",     "motorboat_troll_loop",
    "motorboat_wake_loop", "lake_waveslapping_light_loop", "boat_collision",
};

const char* const kBoatBoneNames[kBoatBoneCount] = {"Bone_Engine_Back", "Bone_Steering", "Bone_Back_Propeller"};

const SBoatCatalogueRow* boatCatalogueRow(int32_t boatType) {
  return boatType >= 0 && boatType < kBoatTypeCount ? &kBoatCatalogue[boatType] : nullptr;
}

int32_t findBoatTypeByItemName(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < kBoatTypeCount; ++i) {
    // "VASKO r5" passes rows 0 to 6 and returns 7.
    if (strcmpNoCase(name, kBoatCatalogue[i].itemName) == 0) return i;
  }
  return -1;
}
