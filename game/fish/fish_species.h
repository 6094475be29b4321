#pragma once

// The thirteen fish species. Each class is a CFish with its row of the
// species table: index, mouth (and for the eel head) bone, whether it jumps,
// its model and character info files, its size roll at set-up and, for some
// species, the claim animation, hook tag and carry tag by the fish's size.
//
// Main thread only.

#include <cstdint>

#include "fish/fish.h"

/// One row of the species table.
struct SFishSpeciesInfo {
  int32_t index;
  const char* className;
  const char* mouthBone;
  const char* headBone;  ///< null: the fish default
  bool jumps;
  const char* modelBase;  ///< "<base>.dfm", "<base>.cit"; "_lg" and "_xl" before the extension
  bool hasLargeModel;     ///< size class 3
  bool hasLegendaryModel;
};
extern const SFishSpeciesInfo kFishSpecies[eFishSpeciesCount];

/// The file name of a species' model or character info: kind 0 ordinary,
/// 3 large ("_lg"), 4 legendary ("_xl"); extension ".dfm" or ".cit".
String fishModelFileName(int32_t species, int32_t kind, const char* extension);

/// The size and claim rules of the named species: every call looks at the
/// fish's species index, weight and length.
const char* fishClaimAnimation(int32_t species, float length, float weight);
const char* fishHookAnimation(int32_t species, float length, float weight);
const char* fishCarryTagName(int32_t species, float length, float weight);

/// The common class of the thirteen species.
class CFishSpecies : public CFish {
 public:
  explicit CFishSpecies(int32_t species);
  CEntityClassType* getClassType() const override;
  /// The size roll and tuning values, then CFish::setup.
  bool setup(String& error, CStrList* warnings) override;
  bool loadModel() override;
  bool loadLegendaryModel() override;
  const char* getCarryTagName(int32_t slot) override;
  const char* getClaimAnimation() override;
  const char* getHookAnimation() override;
};

#define FISH_SPECIES_CLASS(name, index)            \
  class name final : public CFishSpecies {         \
   public:                                         \
    name() : CFishSpecies(index) {}                \
  };
FISH_SPECIES_CLASS(CBlack_Crappie, 0)
FISH_SPECIES_CLASS(CCatfish, 1)
FISH_SPECIES_CLASS(CLMBass, 2)
FISH_SPECIES_CLASS(CMusky, 3)
FISH_SPECIES_CLASS(CNorthern_Pike, 4)
FISH_SPECIES_CLASS(CSMBass, 5)
FISH_SPECIES_CLASS(CSpotted_Bass, 6)
FISH_SPECIES_CLASS(CStriped_Bass, 7)
FISH_SPECIES_CLASS(CSunfish, 8)
FISH_SPECIES_CLASS(CWalleye, 9)
FISH_SPECIES_CLASS(CWhite_Crappie, 10)
FISH_SPECIES_CLASS(CTrout, 11)
FISH_SPECIES_CLASS(CEel, 12)
#undef FISH_SPECIES_CLASS

struct SStartupRegistration;
/// The start-up table of "CFish" and the thirteen species, in order.
const SStartupRegistration* getFishRegistrations(int32_t& count);

/// A new fish of the species index (0 to 12), else null.
CFish* createFishOfSpecies(int32_t species);
/// The class entry of a species index, else null.
CEntityClassType* fishSpeciesClassType(int32_t species);
