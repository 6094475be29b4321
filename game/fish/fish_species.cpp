/*
 * Describes the fish species by number and turns a number into names, objects and registered
 * classes. kFishSpecies, kSpeciesClassTypes, kFactories and the registerSpecies rows all go by the
 * same number, so a species must hold the same place in each of them. Start-up installs the
 * registration table, which gives each species class its factory; a new fish copies its bones and
 * jumping from its row. setup() settles size and tuning before the base set-up, and the choice of
 * model, animation and tag then rests on the resulting size class, length and weight.
 */
#include "fish/fish_species.h"
#include "fish/fish_spawner.h"

#include "base/math/random.h"
#include "core/career.h"
#include "core/game.h"
#include "core/startup.h"
#include "entity/startup_registrations.h"
#include "script/script_vm.h"

// The first column must equal the row number: the constructor finds the row by species but stores
// this column in ai.speciesIndex, which later picks the class type, model and animations. The
// model base names are joined with suffixes into file names, so their uneven spelling matters.
const SFishSpeciesInfo kFishSpecies[eFishSpeciesCount] = {
    {0, "CBlack_Crappie", "Mouth_03", nullptr, false, "Black_Crappie", false, true},
    {1, "CCatfish", "Mouth_02", nullptr, false, "CATFISH", false, true},
    {2, "CLMBass", "Mouth_02", nullptr, true, "LargeMouthBass", true, true},
    {3, "CMusky", "Mouth_01", nullptr, true, "Musky", false, true},
    {4, "CNorthern_Pike", "Mouth_01", nullptr, true, "Northern_Pikepose", false, true},
    {5, "CSMBass", "Mouth_03", nullptr, true, "Smouth_Bass", true, true},
    {6, "CSpotted_Bass", "Mouth_03", nullptr, true, "Spotted_Bass", false, true},
    {7, "CStriped_Bass", "Mouth_03", nullptr, true, "StripedBass", true, true},
    {8, "CSunfish", "Mouth_03", nullptr, false, "Sunfish", false, false},
    {9, "CWalleye", "Mouth_03", nullptr, false, "Walleye", false, true},
    {10, "CWhite_Crappie", "Mouth_03", nullptr, false, "White_Crappie", false, true},
    {11, "CTrout", "Mouth_03", nullptr, false, "Trout", true, true},
    {12, "CEel", "joint8", "joint8", false, "EEL", false, false},
};

namespace {

CEntityClassType* const kSpeciesClassTypes[eFishSpeciesCount] = {
    &g_entityClass_CBlack_Crappie, &g_entityClass_CCatfish,       &g_entityClass_CLMBass,
    &g_entityClass_CMusky,         &g_entityClass_CNorthern_Pike, &g_entityClass_CSMBass,
    &g_entityClass_CSpotted_Bass,  &g_entityClass_CStriped_Bass,  &g_entityClass_CSunfish,
    &g_entityClass_CWalleye,       &g_entityClass_CWhite_Crappie, &g_entityClass_CTrout,
    &g_entityClass_CEel,
};

bool knownSpecies(int32_t species) { return species >= 0 && species < eFishSpeciesCount; }

/// Sunfish and eels: no legendary values, no legendary model.
bool plainOnly(int32_t species) { return species == eFishSunfish || species == eFishEel; }

/// The "large" test of the claim animation.
bool largeForClaim(int32_t species, float length, float weight) {
  // Either measure is enough. The first group must be longer than 3.3 ft, while trout and walleye
  // qualify at 3.3 exactly: at a weight of 20, a musky of 3.3 ft is not large and a trout of 3.3
  // ft is.
  switch (species) {
    case eFishCatfish:
    case eFishMusky:
    case eFishStripedBass:
    case eFishNorthernPike:
      return length > 3.3f || weight >= 30.0f;
    case eFishTrout:
    case eFishWalleye:
      return length >= 3.3f || weight >= 30.0f;
    default:
      return false;
  }
}

/// The "large" test of the hook animation and the carry tag (the pike's
/// looks at the weight alone).
bool largeForHold(int32_t species, float length, float weight) {
  // A pike of 3.5 ft and weight 20 is therefore large for the claim animation but keeps the
  // ordinary hook animation and carry tag.
  if (species == eFishNorthernPike) return weight >= 30.0f;
  return largeForClaim(species, length, weight);
}

template <class T>
CEntity* makeFish() {
  return new T();
}

using FishFactory = CEntity* (*)();
const FishFactory kFactories[eFishSpeciesCount] = {
    makeFish<CBlack_Crappie>, makeFish<CCatfish>,       makeFish<CLMBass>,  makeFish<CMusky>,
    makeFish<CNorthern_Pike>, makeFish<CSMBass>,        makeFish<CSpotted_Bass>, makeFish<CStriped_Bass>,
    makeFish<CSunfish>,       makeFish<CWalleye>,       makeFish<CWhite_Crappie>, makeFish<CTrout>,
    makeFish<CEel>,
};

}  // namespace

String fishModelFileName(int32_t species, int32_t kind, const char* extension) {
  if (!knownSpecies(species)) return String();
  // Species 2 with kind large and ".dfm" gives "LargeMouthBass_lg.dfm"; kinds other than large and
  // legendary get no suffix. Whether the species has a large model is not tested here; loadModel()
  // does that first.
  const char* suffix = kind == eFishSizeLarge ? "_lg" : kind == eFishSizeLegendary ? "_xl" : "";
  return String::makeFormatted("%s%s%s", kFishSpecies[species].modelBase, suffix, extension);
}

const char* fishClaimAnimation(int32_t species, float length, float weight) {
  const bool large = largeForClaim(species, length, weight);
  switch (species) {
    case eFishCatfish:
    case eFishMusky:
    case eFishStripedBass:
      if (large) return "claim_lrg_catch";
      return length < 2.0f ? "claim" : "claim_twohands";
    case eFishLMBass:
      return length < 2.0f ? "claim" : "claim_twohands";
    case eFishNorthernPike:
      return large ? "claim_lrg_catch" : "claim_twohands";
    case eFishTrout:
      return large ? "claim_lrg_catch" : "claim";
    case eFishWalleye:
      // Length comes first here, unlike in the catfish group: a walleye of 1.5 ft and weight 30
      // gets "claim", where a catfish of that size gets "claim_lrg_catch".
      if (length < 2.0f) return "claim";
      return large ? "claim_lrg_catch" : "claim_twohands";
    default:
      return "claim";
  }
}

const char* fishHookAnimation(int32_t species, float length, float weight) {
  const bool large = largeForHold(species, length, weight);
  switch (species) {
    case eFishCatfish:
      return large ? "LrgClaim" : "hook";
    case eFishMusky:
    case eFishNorthernPike:
    case eFishStripedBass:
    case eFishTrout:
    case eFishWalleye:
      return large ? "LrgCatch" : "hook";
    default:
      return "hook";
  }
}

const char* fishCarryTagName(int32_t species, float length, float weight) {
  switch (species) {
    case eFishCatfish:
    case eFishMusky:
    case eFishNorthernPike:
    case eFishStripedBass:
    case eFishTrout:
    case eFishWalleye:
      return largeForHold(species, length, weight) ? "LegClaim" : "Claim";
    default:
      return "Claim";
  }
}

// ---------------------------------------------------------------- the species class

CFishSpecies::CFishSpecies(int32_t species) {
  // An unknown number falls back to the largemouth bass, so the constructor leaves ai.speciesIndex
  // within the tables, which getClassType() indexes without a test.
  const SFishSpeciesInfo& info = kFishSpecies[knownSpecies(species) ? species : eFishLMBass];
  ai.speciesIndex = info.index;
  std::snprintf(mouthBoneName, sizeof mouthBoneName, "%s", info.mouthBone);
  if (info.headBone != nullptr) std::snprintf(headBoneName, sizeof headBoneName, "%s", info.headBone);
  jumpingSpecies = info.jumps;
}

CEntityClassType* CFishSpecies::getClassType() const { return kSpeciesClassTypes[ai.speciesIndex]; }

bool CFishSpecies::setup(String& error, CStrList* warnings) {
  const int32_t species = ai.speciesIndex;
  float tuning[3] = {getTuningValue(0), getTuningValue(1), getTuningValue(2)};
  if (plainOnly(species)) {
    // These species have no legendary size or stamina: one marked legendary
    // all the same stays an ordinary fish of its size factor (as a legendary
    // fish it would have no stamina at all).
    if (legendary || ai.sizeClass == eFishSizeLegendary) {
      legendary = false;
      // The class must follow the cleared mark: left at legendary it would fail the range test
      // below, and the fish would keep its old tuning values.
      ai.sizeClass = fishSizeClassFromFactor(sizeFactor);
    }
    // A stored fish keeps its size: its stored factor gives the same size.
    fishSizeFromFactor(species, sizeFactor, weight, length);
    if (ai.sizeClass >= eFishSizeSmall && ai.sizeClass <= eFishSizeLarge &&
        fishTuningForSizeClass(ai.sizeClass, tuning)) {
      setTuningValues(tuning);
    }
  } else if (!presetSize) {
    // A fish with a preset size skips this whole branch and keeps its size and tuning. Either the
    // flag or the size class is enough to give the legendary size.
    if (legendary || ai.sizeClass == eFishSizeLegendary) {
      sizeFactor = 1.0f;
      applyLegendarySize();
    } else {
      fishSizeFromFactor(species, sizeFactor, weight, length);
    }
    if (fishTuningForSizeClass(ai.sizeClass, tuning)) setTuningValues(tuning);
  }
  // Runs last so that the base set-up sees the final size, class and tuning.
  return CFish::setup(error, warnings);
}

bool CFishSpecies::loadModel() {
  const int32_t species = ai.speciesIndex;
  if (legendary && !plainOnly(species)) return loadLegendaryModel();
  // Without a large model, a big fish takes the ordinary files: a large catfish loads
  // "CATFISH.dfm", a large largemouth bass "LargeMouthBass_lg.dfm".
  const bool large = ai.sizeClass == eFishSizeLarge && kFishSpecies[species].hasLargeModel;
  const int32_t kind = large ? eFishSizeLarge : 0;
  return setModelFiles(fishModelFileName(species, kind, ".dfm").c_str(),
                       fishModelFileName(species, kind, ".cit").c_str());
}

bool CFishSpecies::loadLegendaryModel() {
  const int32_t species = ai.speciesIndex;
  if (plainOnly(species)) {
    return setModelFiles(fishModelFileName(species, 0, ".dfm").c_str(), fishModelFileName(species, 0, ".cit").c_str());
  }
  if (legendary) {
    setModelFiles(fishModelFileName(species, eFishSizeLegendary, ".dfm").c_str(),
                  fishModelFileName(species, eFishSizeLegendary, ".cit").c_str());
    // Brings the class in line with the flag, for a fish that was marked by the flag alone.
    ai.sizeClass = eFishSizeLegendary;
  }
  return legendary;
}

// The slot plays no part. The tag follows the current length and weight, so it can change once
// setup() has settled them.
const char* CFishSpecies::getCarryTagName(int32_t slot) { return fishCarryTagName(ai.speciesIndex, length, weight); }

const char* CFishSpecies::getClaimAnimation() { return fishClaimAnimation(ai.speciesIndex, length, weight); }

const char* CFishSpecies::getHookAnimation() { return fishHookAnimation(ai.speciesIndex, length, weight); }

CFish* createFishOfSpecies(int32_t species) {
  // Unlike the constructor, this gives null for an unknown number, so callers must check the
  // result.
  if (!knownSpecies(species)) return nullptr;
  return static_cast<CFish*>(kFactories[species]());
}

CEntityClassType* fishSpeciesClassType(int32_t species) {
  return knownSpecies(species) ? kSpeciesClassTypes[species] : nullptr;
}

// ---------------------------------------------------------------- registration

namespace {

float weightFromFactor(int32_t species, float factor) {
  float weight = 0.0f, length = 0.0f;
  fishSizeFromFactor(species, factor, weight, length);
  return weight;
}

void registerFishBase() {
  CFish::registerClass();
  // Copies the hooks, changes one and writes them back, so that entries set elsewhere survive.
  SCareerHooks hooks = getCareerHooks();
  hooks.fishWeightFromFactor = weightFromFactor;
  setCareerHooks(hooks);
  // The flags belong to the class and not to a fish, so without this reset a legendary of the
  // former level would still count as present.
  setLevelScriptLoadHook(CFish::resetLegendaryFlags);
}

template <int32_t Species>
void registerSpecies() {
  CEntityClassType& type = *kSpeciesClassTypes[Species];
  registerEntityClass(g_entityClassRegistry, type);
  setStartupEntityClassFactory(type, kFactories[Species]);
  // The size of the shared base is given for all species, so a species class must not add data
  // members of its own.
  setStartupEntityClassSize(type, sizeof(CFishSpecies));
  // A type that already has members is left alone, so a repeated registration does not inherit a
  // second time.
  if (type.getMemberCount() == 0) type.inheritFromParent();
  MirtoVirtualMachine::declareClass(kFishSpecies[Species].className, "CFish", 0);
}

// CFish comes before the species because they inherit its members and name it as their script
// parent. The template number in a species row must be the index of the class named beside it.
const SStartupRegistration kFishRegistrations[] = {
    {"CFish", registerFishBase},
    {"CBlack_Crappie", registerSpecies<0>},
    {"CCatfish", registerSpecies<1>},
    {"CLMBass", registerSpecies<2>},
    {"CMusky", registerSpecies<3>},
    {"CNorthern_Pike", registerSpecies<4>},
    {"CSMBass", registerSpecies<5>},
    {"CSpotted_Bass", registerSpecies<6>},
    {"CStriped_Bass", registerSpecies<7>},
    {"CSunfish", registerSpecies<8>},
    {"CWalleye", registerSpecies<9>},
    {"CWhite_Crappie", registerSpecies<10>},
    {"CTrout", registerSpecies<11>},
    {"CEel", registerSpecies<12>},
    {"CFishSpawner", registerFishSpawner},
};

}  // namespace

const SStartupRegistration* getFishRegistrations(int32_t& count) {
  count = int32_t(sizeof kFishRegistrations / sizeof kFishRegistrations[0]);
  return kFishRegistrations;
}

void installFishRegistrations() {
  int32_t count = 0;
  const SStartupRegistration* table = getFishRegistrations(count);
  installGameplayRegistrations(table, count);
}
