/*
 * Runs a fish from species and size through to the catch: it sizes and builds the fish, swims it,
 * hands it to the angler and books the result. setup expects species, weight and length to be
 * filled in, and from them derives stamina, swim band, drawn scale and capsule. After that,
 * process raises triggers such as a noticed lure or hunger, while think steps the AI controller,
 * consumes the animation's root motion and passes a pending strike to the installed handler.
 * ai.fishState and the flags beside it tie these steps together, and effect handles sit in one
 * array where -1 means none. Landing writes statistics and the catch book; placeInLiveWell then
 * releases the fish and reports the claim.
 */
#include "fish/fish.h"
#include "base/core/seam_registry.h"
#include "fish/fish_motion.h"
#include "fish/spot_wager.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>

#include "actors/actor_script.h"
#include "fish/fish_goal.h"
#include "ai/ai_goal.h"
#include "fish/fish_ai_controller.h"
#include "fish/fish_swim_goals.h"
#include "ai/nav_mesh.h"
#include "base/core/str_list.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "fish/catch_record_book.h"
#include "characters/character_info.h"
#include "core/career.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/hud_hooks.h"
#include "core/level_kind.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "platform/rumble.h"
#include "effects/effects_manager.h"
#include "entity/startup_registrations.h"
#include "fishing/lure.h"
#include "script/script_vm.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

// ---------------------------------------------------------------- tables

const SFishSizeTable kFishSizeTable = {{
    // 0 min weight
    {0.5f, 2.0f, 0.5f, 5.0f, 5.0f, 0.5f, 0.5f, 1.0f, 0.25f, 1.0f, 0.25f, 0.5f, 0.5f},
    // 1 mid weight
    {1.0f, 15.0f, 4.0f, 13.0f, 10.0f, 3.5f, 4.0f, 15.0f, 0.5f, 4.0f, 1.5f, 6.5f, 1.5f},
    // 2 max weight
    {4.0f, 20.0f, 20.0f, 30.0f, 40.0f, 5.0f, 8.0f, 55.0f, 4.0f, 17.0f, 4.0f, 20.0f, 9.0f},
    // 3 min length
    {0.35f, 1.0f, 1.0f, 1.0f, 1.5f, 1.0f, 0.5f, 1.0f, 0.67f, 1.0f, 0.35f, 1.0f, 0.75f},
    // 4 mid length
    {0.8f, 2.25f, 1.5f, 3.2f, 3.25f, 1.5f, 1.35f, 2.5f, 1.92f, 1.45f, 0.7f, 2.0f, 1.2f},
    // 5 max length
    {1.1f, 3.75f, 2.0f, 3.5f, 4.0f, 1.8f, 2.0f, 4.0f, 1.0f, 1.8f, 0.9f, 3.0f, 3.0f},
    // 6 stamina factor
    {0.4f, 0.75f, 0.7f, 0.8f, 0.9f, 0.5f, 0.55f, 1.0f, 0.1f, 0.7f, 0.4f, 0.7f, 0.1f},
    // 7 legendary weight
    {6.2f, 40.0f, 22.0f, 35.0f, 50.0f, 8.0f, 9.0f, 62.0f, 0.0f, 22.0f, 5.8f, 25.0f, 0.0f},
    // 8 legendary length
    {1.3f, 4.0f, 2.1f, 4.0f, 4.25f, 2.1f, 2.2f, 4.2f, 0.0f, 2.0f, 1.1f, 3.2f, 0.0f},
    // 9 legendary stamina
    {80.0f, 125.0f, 105.0f, 115.0f, 130.0f, 105.0f, 105.0f, 125.0f, 0.0f, 105.0f, 75.0f, 110.0f, 0.0f},
}};

// Indexed by species, so the order has to match the columns of kFishSizeTable. The extra last
// entry, "None", is what an out-of-range species gets.
const SFishSpeciesName speciesDisplayNames[eFishSpeciesCount + 1] = {
    {"Black Crappie", 0},    {"Catfish", 1},         {"Large Mouth Bass", 2}, {"Muskie", 3},
    {"Northern Pike", 4},    {"Small Mouth Bass", 5}, {"Kentucky Spotted Bass", 6},
    {"Striped Bass", 7},     {"Sunfish", 8},          {"Walleye", 9},         {"White Crappie", 10},
    {"Trout", 11},           {"American Eel", 12},    {"None", 13},
};

const char* const fishAnimationKeys[kFishAnimationKeyCount] = {
    "NULL", "gulp", "idle", "Jump", "nibble", "slow_strike", "SlowSwim", "strike", "thrash_01", "thrash_02",
    "TurnLeft", "FastSwim"};

// Positions matter here: kFishTableIdleAboveWater is the literal index 11 of "Idle_AboveWater",
// and land uses it on fishAnimationTable. Inserting a name before that entry means changing the
// constant too.
const char* const fishAnimationTableNames[kFishAnimationTableSize] = {
    "Idle",       "SlowSwim",        "FastSwim",         "TurnL",           "TurnR",         "TurnL_Fast",
    "TurnR_Fast", "SlowSwim_Cirle",  "SlowSwim_Feed",    "FastSwim_Feed",   "FightSwim",     "Idle_AboveWater",
    "Slow_Glide", "Fast_Glide",      "Jump_01_FastSwim", "Jump_02_FastSwim", "Jump_03",      "JumpFight",
    "JumpFight_01", "JumpFight_02",  "Fight",            "Fight_02",        "Strike_01",     "Strike_02",
    "Nibble",     "Ignore",          "Escape_Hook",      "Feed_Surface"};

// Out-of-range indices, negative ones included, give "None", so the result can go straight into
// formatted text.
const char* fishSpeciesDisplayName(int32_t species) {
  if (species < 0 || species >= eFishSpeciesCount) return speciesDisplayNames[eFishSpeciesCount].text;
  return speciesDisplayNames[species].text;
}

void fishSizeFromFactor(int32_t species, float factor, float& weight, float& length) {
  weight = 0.0f;
  length = 0.0f;
  if (species < 0 || species >= eFishSpeciesCount) return;
  const SFishSizeTable& t = kFishSizeTable;
  if (factor < 0.5f) {
    weight = t.at(eSizeMinWeight, species) + (t.at(eSizeMidWeight, species) - t.at(eSizeMinWeight, species)) * factor * 2.0f;
    length = t.at(eSizeMinLength, species) + (t.at(eSizeMidLength, species) - t.at(eSizeMinLength, species)) * factor * 2.0f;
  } else {
    weight = t.at(eSizeMidWeight, species) +
             (t.at(eSizeMaxWeight, species) - t.at(eSizeMidWeight, species)) * (factor - 0.5f) * 2.0f;
    length = t.at(eSizeMidLength, species) +
             (t.at(eSizeMaxLength, species) - t.at(eSizeMidLength, species)) * (factor - 0.5f) * 2.0f;
  }
  // Hundredths, rounded half up by truncation of the shifted value.
  weight = std::trunc((weight + 0.005f) * 100.0f) / 100.0f;
}

// Both limits belong to the lower class: exactly 0.5 is small and exactly 0.8 is medium. With the
// constructor's even roll over 0 to 1, about half the fish are small, three in ten medium and two
// in ten large. The legendary class cannot come out of a factor; tryMakeLegendary assigns it.
int32_t fishSizeClassFromFactor(float factor) {
  if (factor <= 0.5f) return eFishSizeSmall;
  if (factor <= 0.8f) return eFishSizeMedium;
  return eFishSizeLarge;
}

// Fills the three values in the order setTuningValues reads them: spit chance, second value, size
// value. Only the last depends on the class, from 0.4 for small to 1.0 for legendary. Classes
// start at 1, hence the shifted index. For a class outside the range the array is left untouched
// and the result is false.
bool fishTuningForSizeClass(int32_t sizeClass, float tuning[3]) {
  static const float kSizeValues[4] = {0.4f, 0.5f, 0.6f, 1.0f};
  if (sizeClass < eFishSizeSmall || sizeClass > eFishSizeLegendary) return false;
  tuning[0] = 0.1f;
  tuning[1] = 0.1f;
  tuning[2] = kSizeValues[sizeClass - 1];
  return true;
}

// The result is a fraction of the fish's length, which fishCapsuleShape multiplies out: a pike 4
// long is offset by 1.2, a bass of the same length by 0.28.
float fishCapsuleBackShare(int32_t species) {
  switch (species) {
    case eFishMusky:
    case eFishNorthernPike:
      return 0.3f;
    case eFishWalleye:
      return 0.15f;
    case eFishEel:
      return 0.4f;
    default:
      return 0.07f;
  }
}

// Scales the model's cross-section to the fish's real length and wraps a capsule round it. With
// length 2 and a model 4 deep, 1 wide and 1.5 high, the radius is 2 / 4 * 0.5 * 1.5 = 0.375. The
// cylinder is what remains between the two round ends: 2 - 0.75 = 1.25.
SFishCapsuleShape fishCapsuleShape(int32_t species, float length, float modelDepth, float modelWidth, float modelHeight) {
  SFishCapsuleShape shape;
  // A model without depth would divide by zero; the radius then keeps the value the struct starts
  // with.
  if (modelDepth > 0.0f) shape.radius = length / modelDepth * 0.5f * std::max(modelWidth, modelHeight);
  shape.cylinderLength = length - 2.0f * shape.radius;
  shape.backOffset = fishCapsuleBackShare(species) * length;
  return shape;
}

// Top and bottom are heights, not depths, so under a surface at 0 they are negative. With the
// surface at 0 and lowest at -20, mode 0 gives 0 to -10, mode 1 gives -8 to -16 and mode 2 gives
// -16 to -20. Modes 0 and 1 overlap between -8 and -10. Other modes give the whole water column.
void fishSwimBand(int32_t depthMode, float surface, float lowest, float& top, float& bottom) {
  switch (depthMode) {
    case 0:
      top = surface;
      bottom = 0.5f * lowest;
      break;
    case 1:
      top = 0.4f * lowest;
      bottom = 0.8f * lowest;
      break;
    case 2:
      top = 0.8f * lowest;
      bottom = lowest;
      break;
    default:
      top = surface;
      bottom = lowest;
      break;
  }
}

// ---------------------------------------------------------------- class state

CEntityClassType& CFish::s_classType = g_entityClass_CFish;

// Scans every polygon for the smallest bounds[4]. With an empty mesh it returns false and leaves
// the output alone, so the caller must test the result before using the height.
bool fishNavLowestHeight(float& lowest) {
  CNavMesh& mesh = navMesh();
  if (mesh.polyCount() == 0) return false;
  lowest = FLT_MAX;
  for (int32_t i = 0; i < mesh.polyCount(); ++i) lowest = std::min(lowest, mesh.poly(i).bounds[4]);
  return true;
}

namespace {

// One flag per species, shared by all fish. tryMakeLegendary raises it and canBecomeLegendary
// refuses a species whose flag is up; it stays up until setLegendaryPresent or resetLegendaryFlags
// lowers it.
bool s_legendaryPresent[eFishSpeciesCount] = {};
constexpr const char* kJumpEffect = "fx_fish_jump.pyx";
constexpr const char* kFightSplashEffect = "fx_fish_fight.pyx";
constexpr const char* kFightTrailEffect = "fx_water_fish_trail.pyx";
constexpr const char* kRewardTrailEffect = "fx_unlock_fishtrail.pyx";
constexpr float kFightSplashSeconds = 5.0f;
constexpr float kFightTrailSeconds = 2.5f;
constexpr float kThrashRumble = 0.25f;
constexpr float kThrashRumbleSeconds = 0.2f;
/// The character's floor-height cache value that means "look again".
constexpr float kFloorHeightUnknown = 9999.0f;
/// Root-motion rolls below this (radians) leave the orientation alone.
constexpr float kNoRoll = 1e-6f;
/// The column over a leaping fish that must be free of snags, from 1 ft under
/// the surface to 10 ft above it.
constexpr float kJumpColumnBottom = -1.0f;
constexpr float kJumpColumnTop = 10.0f;
// With steps of 0.5 ft this covers 10 ft toward the hero. The loop in canJumpHere includes both
// ends, so it probes 21 columns.
constexpr int32_t kJumpSteps = 20;
constexpr float kJumpStep = 0.5f;
// Shared by all fish and null until setStrikeHandler is called. While it is null, think never
// moves a fish into the hooked state.
CFish::StrikeHandler s_strikeHandler = nullptr;
CFish::SCatchHooks s_catchHooks;
constexpr const char* kLegendaryEffect = "fx_unlock_legendary.pyx";
constexpr const char* kRewardEffect = "fx_item_unlock.pyx";
constexpr const char* kPulloutEffect = "fx_fish_pullout.pyx";
constexpr float kLiftableWeight = 2.0f;
constexpr float kLiftableReach = 5.0f;
constexpr int32_t kLiveWellMessageSlot = 7;
constexpr int32_t kClaimMessageSlot = 8;
constexpr int32_t kFishTableIdleAboveWater = 11;  ///< "Idle_AboveWater"

// Takes the handle by reference and sets it to -1, so ending the same slot twice does nothing the
// second time. An effect may have run out by itself, which is why it is asked whether it is active
// before being killed.
void endEffect(int32_t& handle) {
  if (handle < 0) return;
  const HEffectInstance h = HEffectInstance(handle);
  if (Pyrolume::isEffectActive(h)) Pyrolume::killEffect(h);
  handle = -1;
}

// Null covers several cases: no angler seam, no hero present, no rod in hand, or something on the
// line that is not a CLure. Callers need only the one test.
CLure* heroLure() {
  IHeroAnglerSeam* hero = gameSeams().heroAngler;
  if (hero == nullptr || !hero->present() || !hero->hasRod()) return nullptr;
  return dynamic_cast<CLure*>(hero->rodLure());
}

/// The hero's controller rumbles for a splash or a hooked fish's thrash:
/// strength 0.25 on both motors for 0.2 s.
void rumbleHeroController() {
  CGame* game = getGame();
  // Without a game, or when the player has no device (a negative number), the rumble goes to
  // device 0.
  const int32_t device = game != nullptr ? game->getPlayerDevice(0) : -1;
  startRumble(device >= 0 ? device : 0, kThrashRumble, kThrashRumble, kThrashRumbleSeconds);
}

// A negative level kind counts as an ordinary level, so isFrontEndKind is not asked about it.
bool isFrontEndLevel() {
  const int32_t kind = fishLevelKind();
  return kind >= 0 && isFrontEndKind(kind);
}

}  // namespace

void CFish::setStrikeHandler(StrikeHandler handler) { s_strikeHandler = handler; }
// The hooks are copied as a set, so a later call replaces both of them, including any the new set
// leaves null.
void CFish::setCatchHooks(const SCatchHooks& hooks) { s_catchHooks = hooks; }

// The check is a lambda, so it looks at the handler when it is run and not when this constant is
// built, at which time no handler can be expected yet.
const CSeamRegistration kFishStrikeSeam("the fish's strike handler", [] { return s_strikeHandler != nullptr; });
const CSeamRegistration kFishCatchSeam("the fish's catch hooks", [] {
  return s_catchHooks.addToLiveWell != nullptr && s_catchHooks.anglerSay != nullptr;
});

// Species outside the table are ignored here and reported as not present by isLegendaryPresent, so
// callers may pass an index they have not checked.
void CFish::setLegendaryPresent(int32_t species, bool present) {
  if (species >= 0 && species < eFishSpeciesCount) s_legendaryPresent[species] = present;
}

bool CFish::isLegendaryPresent(int32_t species) {
  return species >= 0 && species < eFishSpeciesCount && s_legendaryPresent[species];
}

void CFish::resetLegendaryFlags() { std::fill(std::begin(s_legendaryPresent), std::end(s_legendaryPresent), false); }

// ---------------------------------------------------------------- construction

CFish::CFish() {
  // Zero is a usable handle or animation index, so empty slots have to be -1. endEffect and the
  // animation lookup in land both rely on negative meaning empty.
  std::fill(std::begin(effects), std::end(effects), -1);
  std::fill(std::begin(fishAnimationTable), std::end(fishAnimationTable), int16_t(-1));
  std::fill(std::begin(previousAnimationTable), std::end(previousAnimationTable), int16_t(-1));
  std::fill(std::begin(swimAnimationTable), std::end(swimAnimationTable), int16_t(-1));
  std::fill(std::begin(idleAnimationTable), std::end(idleAnimationTable), -1);
  // The model instance is a member and now holds a pointer back to this fish, as the base class
  // holds one to the instance. Both stay valid only while the object remains at its address; a
  // byte copy of a fish would point into the old one.
  modelInstance.setPoser(this);
  setModelInstance(&modelInstance);
  modelInstance.loadModel(modelFileName.c_str());
  charInfoFilename = characterInfoName;
  hitPoints = 100.0f;
  maxHitPoints = 100.0f;
  ai.jumpVariant = -1;
  ai.stamina = 0.0f;
  ai.maxStamina = 0.0f;

  // Only the class is derived from the roll here. Weight and length are not, so they have to be
  // set before setup uses them.
  sizeFactor = fRand(0.0f, 1.0f);
  ai.sizeClass = fishSizeClassFromFactor(sizeFactor);

  // A first band reaching 5 ft down. It stays in force when the navigation mesh has no polygons,
  // because setupSwimBand then returns without changing it.
  const float surface = fishWaterSurface();
  ai.upperSwimHeight = surface;
  ai.lowerSwimHeight = surface - 5.0f;
}

CFish::~CFish() {
  leaveSchool();
  // aiController may refer to the same object as m_controller, so it is cleared before the delete;
  // otherwise the base destructor would be left with a dangling pointer. A controller from
  // elsewhere is neither cleared nor deleted.
  if (aiController == m_controller) aiController = nullptr;
  delete m_controller;
  m_controller = nullptr;
  // despawn ends the effect slots below this one, so the spare slot is left for the destructor.
  endEffect(effects[eFishFxSpare]);
  // The spawner hears of each fish once: despawn also reports and then nulls the pointer, which
  // makes this test fail.
  if (spawner != nullptr) spawner->animalRemoved(this);
  spawner = nullptr;
  if (sphereGeom != nullptr) rbGeomDestroy(sphereGeom);
  sphereGeom = nullptr;
}

CEntityClassType* CFish::getClassType() const { return &s_classType; }

// The static cast is sound because entityDynamicCast has already matched the class by its name
// hash. Null goes in and comes out as null.
CFish* CFish::castFrom(CActorBase* entity) {
  if (entity == nullptr) return nullptr;
  return static_cast<CFish*>(entityDynamicCast(entity, s_classType.getNameHash()));
}

bool CFish::setModelFiles(const char* model, const char* characterInfo) {
  modelFileName = model;
  characterInfoName = characterInfo;
  charInfoFilename = characterInfo;
  modelInstance.loadModel(model);
  return true;
}

// ---------------------------------------------------------------- set-up

void CFish::applyLegendarySize() {
  // Legendary fish have no spread: each legendary muskie weighs 35, is 4 long and has 115 stamina.
  // Sunfish and eel have zeros in these rows, and canBecomeLegendary turns them down for that
  // reason.
  const int32_t s = ai.speciesIndex;
  if (s < 0 || s >= eFishSpeciesCount) return;
  weight = kFishSizeTable.at(eSizeLegendaryWeight, s);
  length = kFishSizeTable.at(eSizeLegendaryLength, s);
  ai.maxStamina = kFishSizeTable.at(eSizeLegendaryStamina, s);
}

// Reads the Swim Depth member m_depth and turns it into heights for this lake. Without navigation
// polygons neither the band nor ai.depthHabit changes.
void CFish::setupSwimBand() {
  const float surface = fishWaterSurface();
  float lowest = 0.0f;
  if (!fishNavLowestHeight(lowest)) return;
  fishSwimBand(m_depth, surface, lowest, ai.upperSwimHeight, ai.lowerSwimHeight);
  ai.depthHabit = m_depth;
}

// Uses the same order as setTuningValues, so land can copy the values into a catch record and
// setFromRecord can put them back. An index other than 0 or 1 returns the size value.
float CFish::getTuningValue(int32_t i) const {
  if (i == 0) return ai.spitChance;
  if (i == 1) return tuningSecond;
  return ai.sizeValue;
}

void CFish::setTuningValues(const float tuning[3]) {
  ai.spitChance = tuning[0];
  tuningSecond = tuning[1];
  ai.sizeValue = tuning[2];
}

// Has to run before setup. presetSize makes setup keep the recorded stamina, extent and scale
// instead of deriving them from the weight and the model box.
void CFish::setFromRecord(int32_t species, float recordWeight, float maxStamina, const float tuning[3],
                          float recordSizeFactor, float recordLength, float recordModelExtent,
                          float recordModelScale) {
  ai.speciesIndex = species;
  weight = recordWeight;
  ai.maxStamina = maxStamina;
  setTuningValues(tuning);
  sizeFactor = recordSizeFactor;
  length = recordLength;
  modelExtent = recordModelExtent;
  modelScale = recordModelScale;
  presetSize = true;
}

// Stops at the first failing step and returns false, with the steps before it already done. A
// controller made by then still belongs to the fish and is freed by the destructor.
bool CFish::setup(String& error, CStrList* warnings) {
  const int32_t species = ai.speciesIndex;
  const bool knownSpecies = species >= 0 && species < eFishSpeciesCount;

  // 1. Legendary flag or stamina from the weight.
  if (ai.sizeClass == eFishSizeLegendary) {
    // No stamina is computed on this branch; a legendary fish must already carry it, from
    // applyLegendarySize or from a record.
    legendary = true;
  } else if (!presetSize && knownSpecies) {
    const float maxWeight = kFishSizeTable.at(eSizeMaxWeight, species);
    // Stamina is the weight as a percentage of the species' maximum, times the species' factor. A
    // walleye of 8.5 against a maximum of 17 gives 50 * 0.7 = 35.
    ai.maxStamina = weight * 100.0f / maxWeight * kFishSizeTable.at(eSizeStaminaFactor, species);
  }

  // 2. The species' model.
  loadModel();

  // 3. The controller.
  if (aiController == nullptr) {
    // Only made when no controller is attached yet, so a second setup does not leak the first.
    // m_controller is the owning pointer; aiController is the base class's view of the same
    // object.
    m_controller = new CFishAiController(this, this);
    // A fish plans through the water volume of the navigation mesh.
    m_controller->waterMover = true;
    m_controller->setMoveMode(kFishMoveMode);
    aiController = m_controller;
  }

  // 4. The band.
  setupSwimBand();

  // 5. The character.
  if (!CCharacter::setup(error, warnings)) return false;

  // 6. Procedural pose (never fails).
  bindProceduralVariables(error);

  // 7. A fresh fish.
  ai.stamina = ai.maxStamina;
  // Cleared before setupEvent fires, so the script meets a fresh fish and nothing it causes to be
  // set here is wiped by this step.
  ai.jumping = ai.hungry = ai.struck = ai.hookSet = ai.lureNoticed = ai.exhausted = false;
  ai.strikePending = ai.landed = ai.schoolLeader = false;
  interestLost = false;
  claimReported = false;

  // 8. Events.
  if (!claimEvent.resolve(error)) return false;
  // A name under three characters counts as unset and is replaced by the default script function.
  // Some function is therefore always looked up, and setup fails if it cannot be resolved.
  if (std::strlen(setupEvent.getFunctionName()) < 3) setupEvent.setFunctionName("void setupANewFish(@CFish)");
  if (!setupEvent.resolve(error)) return false;
  // Fired before the model is scaled, so a length changed by the script still counts for the drawn
  // scale and the capsule. The timers and home position of step 11 are written later and would
  // overwrite such changes.
  fireEvent(&setupEvent);

  // 9. The model drawn at the fish's length.
  if (modelInstance.getModel() != nullptr) {
    const CBoundingBox& box = modelInstance.getBoundingBox();
    const float depth = box.max.z - box.min.z;
    const float width = box.max.x - box.min.x;
    const float height = box.max.y - box.min.y;
    if (!presetSize) {
      // The larger of depth and width serves as the model's own length, whichever of the two axes
      // it lies along. A fish 3 long with an extent of 1.5 is drawn at scale 2.
      modelExtent = std::max(depth, width);
      // An empty box would divide by zero; scale and sphere radius then keep their earlier values.
      if (modelExtent > 0.0f) {
        sphereRadius = modelExtent;
        modelScale = length / modelExtent;
      }
    }
    // The capsule lies along the fish: its radius and cylinder length.
    const SFishCapsuleShape shape = fishCapsuleShape(ai.speciesIndex, length, depth, width, height);
    capsuleRadius = shape.radius;
    capsuleLength = shape.cylinderLength;
  }

  // 10. Physics.
  velocity = CVector(0.0f, 0.0f, 0.0f);
  createPhysics();
  createCollisionGeom();
  createExtraGeom();
  wakeBody();
  syncPhysicsBody();
  setAnimationState(0, 0.0f, 0.0f, 0);
  updateBones();

  // 11. The AI's working fields.
  ai.currentAnimation = -1;
  homePosition = getPosition();
  homePositionCopy = homePosition;
  swimValue = 0.0f;
  swimVector = CVector(0.0f, 0.0f, 0.0f);
  ai.curveBudget = 15.0f;
  // Random starting values keep fish that are set up in the same frame from leaping or growing
  // hungry together.
  ai.jumpTimer = fRand(80.0f, 100.0f);
  ai.hungerTimer = fRand(30.0f, 60.0f);
  interestCooldown = kInterestCooldown;
  goalFlagA = true;
  goalFlagB = true;
  ai.schoolTarget = CVector(0.0f, 0.0f, 0.0f);
  ai.schoolTargetValid = false;
  lastGoal = 0;

  // 12. The animation keys of the character info.
  if (characterInfo == nullptr) {
    error += String::makeFormatted("No character info for %s", getName()).c_str();
    return false;
  }
  if (!characterInfo->setAnimationList(fishAnimationKeys, kFishAnimationKeyCount, error)) return false;

  // 13. Tables, rank, simulation.
  buildSwimAnimationTable();
  buildIdleAnimationTable();
  loadAnimations();
  dominanceRank = kDominanceRank;
  setSimMode(1);

  // 14. Bones and sounds.
  return findBones(error);
}

// Both bones are required, and the error text names the one not found. Their indices stay negative
// on failure, which getMouthPosition and getAimPoint test before using them. The sounds are loaded
// only once both bones are known.
bool CFish::findBones(String& error) {
  const char* skeletonName = modelInstance.getModelName();
  headBoneIndex = modelInstance.findBone(headBoneName, nullptr);
  if (headBoneIndex < 0) {
    error += String::makeFormatted("Can't find bone %s in skeleton %s!", headBoneName, skeletonName).c_str();
    return false;
  }
  mouthBoneIndex = modelInstance.findBone(mouthBoneName, nullptr);
  if (mouthBoneIndex < 0) {
    error += String::makeFormatted("Can't find bone %s in skeleton %s!", mouthBoneName, skeletonName).c_str();
    return false;
  }
  headLookBone = headBoneIndex;
  takenOutOfWaterSound.load();
  hookedSound.load();
  return true;
}

// ---------------------------------------------------------------- per frame

void CFish::process(float frameTime) {
  // The surge and hooked-sound timers tested below are counted down in updateTimers, which think
  // calls; this method restarts them. The interest cooldown and the stamina recovery are counted
  // here.
  const float dt = frameTime;

  // A resting body is woken: the fish moves every frame.
  wakeIfAsleep();

  // Lure pick-up: a cast coming down in the window above the surface. The
  // window is measured from the lake's own surface, which need not lie at 0.
  if (ai.fishState != eFishStateLure && ai.fishState != eFishStateHooked && !ai.lureNoticed && !ai.hookSet &&
      ai.speciesIndex != eFishSunfish && ai.speciesIndex != eFishEel) {
    // Noticing only raises a flag and remembers the lure; startLureGoal is what changes the state.
    // The pointer is borrowed: the fish never deletes the lure.
    if (CLure* lure = heroLure()) {
      const float h = lure->getPosition().y - fishWaterSurface();
      if (h > kLureWindowLow && h < kLureWindowHigh) {
        ai.lureNoticed = true;
        lureOfInterest = lure;
      }
    }
  }

  // Hunger.
  if (ai.hungerTimer <= 0.0f && ai.fishState != eFishStateLure && ai.fishState != eFishStateHooked &&
      ai.fishState != eFishStateFeeding) {
    ai.hungry = true;
  }

  // Interest comes back after the cooldown.
  if (interestLost) {
    // Runs only while interest is lost and is refilled on expiry, so the next loss starts with a
    // full cooldown.
    interestCooldown -= dt;
    if (interestCooldown <= 0.0f) {
      interestLost = false;
      interestCooldown = kInterestCooldown;
    }
  }

  // Surges while swimming.
  if ((ai.fishState == eFishStateSwimming || ai.fishState == 6) && ai.speciesIndex != eFishEel) {
    // Surges switch on and off every 2 to 5 seconds. In between, updateTimers raises surgeValue by
    // one a second while on and lowers it at the same rate while off.
    if (surgeTimer <= 0.0f) {
      surgeOn = !surgeOn;
      if (surgeOn) {
        surgeValue = 0.0f;
      } else {
        // Caps what is left to run down. After a 4 second surge the value drops from 4 to 1.5 and
        // then needs 1.5 seconds to reach 0, well inside the shortest off phase of 2 seconds.
        surgeValue = std::min(surgeValue, 1.5f);
      }
      surgeTimer = fRand(2.0f, 5.0f);
    }
  } else {
    // Repeated each frame outside the swim, because updateTimers keeps adding to the value while
    // surgeOn is set.
    surgeValue = 0.0f;
  }

  // The hooked fish's splashing sound.
  if (ai.fishState == eFishStateHooked && !ai.exhausted && !ai.landed && hookedSoundTimer <= 0.0f) {
    hookedSound.play(getPosition());
    // At least half a second passes between splashes. enterHooked sets the same timer, so the
    // first one does not sound at the moment of the strike.
    hookedSoundTimer = fRand(0.5f, 1.0f);
  }

  // Effects follow the fish.
  const CVector at = getPosition();
  // The fight splash and the fight trail are left out on purpose: startFightSplash pins the one to
  // the surface, and updateFightTrail places the other ahead of the fish.
  const int32_t following[] = {eFishFxLegendary, eFishFxPullOut, eFishFxReward, eFishFxDisturbanceTrail, eFishFxJump};
  for (int32_t slot : following) {
    if (effects[slot] >= 0) Pyrolume::setEffectPosition(HEffectInstance(effects[slot]), &at);
  }
  if (airborne) endEffect(effects[eFishFxDisturbanceTrail]);

  // Stamina comes back one point a second outside the fight.
  const bool fighting = m_controller != nullptr && m_controller->getCurrentGoalOfType(eGoalFight) != nullptr;
  // The test is for a running fight goal, not for the hooked state. The sum is capped, so 9.99 of
  // 10 plus a 0.02 second frame gives exactly 10.
  if (ai.stamina < ai.maxStamina && !fighting) ai.stamina = std::min(ai.stamina + dt, ai.maxStamina);

  updateProceduralPose(dt);
  CCharacter::process(frameTime);
}

void CFish::updateTimers(float dt) {
  CCharacter::updateTimers(dt);
  if (hookedSoundTimer > 0.0f) hookedSoundTimer = std::max(0.0f, hookedSoundTimer - dt);
  // On front-end levels the surge timer and value stand still from here on; only the sound timer
  // above keeps counting.
  if (isFrontEndLevel()) return;
  surgeTimer = std::max(0.0f, surgeTimer - dt);
  if (surgeOn) {
    surgeValue += dt;
  } else {
    // Falling below 0 would make the swim faster than an ordinary one.
    surgeValue = std::max(0.0f, surgeValue - dt);
  }
}

void CFish::think(float frameTime) {
  const float dt = frameTime;

  // The frame's turn allowance.
  if (isPlayingTurnAni()) {
    CEulerAngles root;
    CQuaternion::toEulerAngles(root, modelInstance.getRootRotation());
    // During a turn animation the allowance is the yaw the animation itself made, so the AI turns
    // as far as the body is seen to turn. It has to be read before applyRootMotion clears the root
    // motion at the end of this step.
    maxTurnStep = std::fabs(root.y);
  } else {
    // Half a turn per second times kTurnAllowance, in radians: a 0.02 second frame allows about
    // 0.063 times that factor.
    maxTurnStep = dt * float(M_PI) * kTurnAllowance;
  }

  CCharacter::think(frameTime);
  if (getSoftBodyState() == 0) advanceAnimation(dt * animationSpeedMultiplier);
  // The multiplier holds for one advance only. Whatever wants another speed has to set it again
  // every frame, and a value set by the AI step below takes effect in the next one.
  animationSpeedMultiplier = 1.0f;
  updateTimers(dt);

  // The AI step.
  if (m_controller != nullptr && aiEnabled != 0) {
    // The controller's timers run on while the fish is busy; only its decisions and the choice of
    // swim animation wait.
    m_controller->updateTimers(dt);
    if (!isBusy()) {
      m_controller->update(dt);
      updateSwimAnimation(dt);
    }
  }

  // Comes after the AI step, so a leap begun or ended in this frame already decides how the root
  // motion is used.
  applyRootMotion();

  // A take is handed to the angler.
  if (ai.strikePending) {
    IHeroAnglerSeam* hero = gameSeams().heroAngler;
    const bool anglerWithRod = hero != nullptr && hero->present() && hero->hasRod();
    // Cleared before the handler is asked, so each strike is offered once, even when the handler
    // turns it down.
    ai.strikePending = false;
    if (!anglerWithRod) {
      // Nobody to take the fish: it lets the lure go and swims on.
      ai.struck = false;
      ai.lureNoticed = false;
      lureOfInterest = nullptr;
      returnToSwimming();
    } else if (s_strikeHandler != nullptr && s_strikeHandler(this)) {
      // Reached only when the handler accepts. If it refuses, or none is installed, the state and
      // goals stay as the AI left them.
      enterHooked();
    }
  }
}

// ---------------------------------------------------------------- legendary

bool CFish::canBecomeLegendary() {
  // The fixed conditions come first and the roll last, so no random number is drawn for a fish
  // that could not qualify.
  if (!canBeLegendary) return false;
  const int32_t s = ai.speciesIndex;
  if (s < 0 || s >= eFishSpeciesCount) return false;
  // A species without legendary values never becomes legendary: it would
  // get no size or stamina.
  if (kFishSizeTable.at(eSizeLegendaryStamina, s) <= 0.0f) return false;
  // A species whose legendary counter is no longer zero does not produce another one.
  if (gStatistics != nullptr && gStatistics->getStat(kStatLegendaryFirst + s) != 0) return false;
  if (s_legendaryPresent[s]) return false;
  // The chance is a percentage. At 0 it can never exceed the roll, and at 100 it always does,
  // since the roll stops at 99.9.
  return legendaryChance > fRand(0.0f, 99.9f);
}

// Marks the fish and its species; weight, length and stamina come from applyLegendarySize. Raising
// the species flag here makes the next attempt for the same species fail. Nothing is made
// legendary during a challenge.
bool CFish::tryMakeLegendary() {
  if (!canBecomeLegendary()) return false;
  CGame* game = getGame();
  if (game != nullptr && game->isChallengeStarted()) return false;
  legendary = true;
  ai.sizeClass = eFishSizeLegendary;
  setLegendaryPresent(ai.speciesIndex, true);
  return true;
}

// Returns -1 instead of a roll for a legendary fish, so callers should test for a negative result
// before using it and keep a and b at 0 or above.
float CFish::randomUnlessLegendary(float a, float b) {
  if (ai.sizeClass == eFishSizeLegendary) return -1.0f;
  return fRand(a, b);
}

// ---------------------------------------------------------------- operations

float CFish::getStaminaPct() const {
  // Written as a negated comparison so that zero, negative and NaN maxima all give 0 and never
  // reach the division.
  if (!(ai.maxStamina > 0.0f)) return 0.0f;
  return ai.stamina / ai.maxStamina;
}

// Falls back to the fish's own position until findBones has run or while there is no animated
// model.
CVector CFish::getMouthPosition() const {
  if (mouthBoneIndex < 0 || !hasAnimatedModel()) return CCharacter::getPosition();
  return const_cast<CFish*>(this)->getBoneWorldPoint(mouthBoneIndex);
}

CVector CFish::getSwimDirection() const {
  CVector d;
  orientToDelta(d, getOrient());
  return d;
}

float CFish::getTopHeight() const { return CCharacter::getPosition().y + capsuleRadius; }

void CFish::moveKeepingOrientation(const CVector& to) {
  // The line's own move: holding the fish on the line stops only the moves
  // the fish makes itself.
  const bool held = ai.lineHeld;
  ai.lineHeld = false;
  const CEulerAngles angles = getOrient();
  moveToEuler(&to, &angles);
  ai.lineHeld = held;
}

// A unit vector, except when there is no controller or the fish is exactly on its target; it is
// then zero, so callers cannot count on length 1.
void CFish::getDirectionToTarget(CVector& out) {
  out = CVector(0.0f, 0.0f, 0.0f);
  if (m_controller == nullptr) return;
  CVector d = m_controller->targetPoint - getPosition();
  const float len = d.length();
  if (len > 0.0f) out = d * (1.0f / len);
}

// Without fullTest only the species and the distance to the hero are checked, which is cheap. The
// full test adds water depth and the snag probes.
bool CFish::canJumpHere(bool fullTest) {
  if (!jumpingSpecies) return false;
  CActorBase* hero = g_heroes[0];
  if (hero == nullptr) return false;
  const CVector d = hero->getPosition() - getPosition();
  // Compares squares to save a root, and ignores height. Being at least 15 ft apart also
  // guarantees that the division by the horizontal distance below is not by zero.
  if (d.x * d.x + d.z * d.z < 15.0f * 15.0f) return false;
  if (!fullTest) return true;
  CVector p = getPosition();
  if (gWater != nullptr && gWater->getDepthAt(p.x, p.z) < 4.0f) return false;
  // No snag volume over the fish or on the way toward the hero. Snag
  // volumes stand on the lake floor, so a stump that rises through the
  // surface holds the column's foot: a volume around the foot blocks too.
  const CVector toHero = CVector(d.x, 0.0f, d.z) * (1.0f / std::sqrt(d.x * d.x + d.z * d.z));
  // The probe starts 1 ft under the surface and ends 10 ft above it, which makes this vector 11 ft
  // long.
  const CVector up(0.0f, kJumpColumnTop - kJumpColumnBottom, 0.0f);
  // Each probe moves on by half a foot, so a snag beside the landing point stops the leap as
  // surely as one overhead. The first hit ends the search.
  for (int32_t i = 0; i <= kJumpSteps; ++i) {
    float t = 1.0f;
    CVector normal;
    if (fishSnagHit(CVector(p.x, fishWaterSurface() + kJumpColumnBottom, p.z), up, this, t, normal, true))
      return false;
    p = p + toHero * kJumpStep;
  }
  return true;
}

// The shared way back to ordinary swimming. The idle goal survives the clearing, and a fish
// without a controller only changes state.
void CFish::returnToSwimming() {
  ai.fishState = eFishStateSwimming;
  if (m_controller == nullptr) return;
  m_controller->clearGoalsExceptIdle();
  m_controller->createDefaultGoals();
}

void CFish::releaseFromHook() {
  ai.fishState = eFishStateSwimming;
  ai.hookSet = false;
  ai.lineHeld = false;
  if (m_controller != nullptr) {
    // The fight goal goes with this call, and with it the block on stamina recovery in process.
    m_controller->clearGoalsExceptIdle();
    m_controller->createDefaultGoals();
  }
  // Only a fish fought to the end keeps its reward.
  if (!ai.exhausted) rewardFish = false;
  endEffect(effects[eFishFxReward]);
  stopDisturbanceTrail();
  // Stops all four devices, because the one that was rumbling is not remembered.
  for (int32_t slot = 0; slot < 4; ++slot) startRumble(slot, 0.0f, 0.0f, 0.0f);
  // Undoes what enterHooked set; left in place, the fish would stay in the near set after its
  // release.
  setFlags(getFlags() & ~kActorFlagAlwaysNear);
}

// Called from think once the strike handler has accepted the fish. The fight goal replaces all
// others but idle, and the chance of a reward is decided here, though its effect waits for
// onHookSet.
void CFish::enterHooked() {
  ai.fishState = eFishStateHooked;
  if (m_controller != nullptr) {
    m_controller->clearGoalsExceptIdle();
    m_controller->addGoal(eGoalFight);
  }
  hookedSoundTimer = fRand(0.5f, 1.0f);
  // No reward for a legendary fish, in a challenge, or on the tutorial lake
  // before the tutorial is done.
  CGame* game = getGame();
  const bool challenge = game != nullptr && game->isChallengeStarted();
  // Level names are compared without regard to case, and having no profile counts as an unfinished
  // tutorial.
  const bool tutorialLake = game != nullptr && strcasecmp(game->levelName, "AMISTAD") == 0 &&
                            (gPlayerProfile == nullptr || gPlayerProfile->tutorialFinished == 0);
  // Only ever sets the reward, never takes it away, so a fish already marked as one stays so. The
  // roll is made only if the other conditions hold.
  if (!legendary && !challenge && !tutorialLake && isRewardRoll(fRand(0.0f, 1.0f))) rewardFish = true;
  // A hooked fish stays in the near set wherever the fight takes it.
  setFlags(getFlags() | kActorFlagAlwaysNear);
}

// In the lure state process no longer looks for a lure to notice and no longer makes the fish
// hungry.
void CFish::startLureGoal() {
  ai.fishState = eFishStateLure;
  if (m_controller == nullptr) return;
  m_controller->clearGoalsExceptIdle();
  m_controller->addGoal(eGoalLure);
}

// hookSet also lets updateFightTrail start its trail. A fish that is both legendary and a reward
// shows only the legendary effect.
void CFish::onHookSet() {
  ai.hookSet = true;
  if (legendary) {
    startLegendaryEffect();
  } else if (rewardFish) {
    startRewardEffect();
  }
}

void CFish::startLegendaryEffect() {
  int32_t& handle = effects[eFishFxLegendary];
  // One instance per fish: a second start would leave the first running.
  if (handle >= 0 && Pyrolume::isEffectActive(HEffectInstance(handle))) return;
  const HEffectInstance h = Pyrolume::startEffectByName(kLegendaryEffect, getPosition(), CEulerAngles(0, 0, 0));
  // An effect that did not start leaves -1, so process does not try to move it and the next call
  // may try again.
  handle = Pyrolume::isEffectActive(h) ? int32_t(h) : -1;
}

void CFish::startRewardEffect() {
  int32_t& handle = effects[eFishFxReward];
  if (handle >= 0 && Pyrolume::isEffectActive(HEffectInstance(handle))) return;
  const HEffectInstance h = Pyrolume::startEffectByName(kRewardEffect, getPosition(), CEulerAngles(0, 0, 0));
  handle = Pyrolume::isEffectActive(h) ? int32_t(h) : -1;
}

// Small fish only: a weight of exactly 2 still passes, and so does a distance of exactly 5 ft.
bool CFish::isLiftable() const {
  if (weight > kLiftableWeight) return false;
  CActorBase* hero = g_heroes[0];
  if (hero == nullptr) return false;
  const CVector h = hero->getPosition();
  // Measured from the point on the water surface at the hero's position, so how high the hero
  // stands does not matter. A fish 3 ft out and 4 ft down is 5 ft away and just within reach.
  const CVector d = CCharacter::getPosition() - CVector(h.x, fishWaterSurface(), h.z);
  return d.length() <= kLiftableReach;
}

// ---------------------------------------------------------------- the catch

void CFish::spitLure() {
  playFishAnimation(eFishAnimEscapeHook);
  goalFlagA = true;
  // Cleared ahead of releaseFromHook, so the goals it creates start on a fish no longer marked as
  // struck or jumping. ai.exhausted is left alone, because releaseFromHook uses it to decide about
  // the reward.
  ai.struck = ai.hookSet = ai.jumping = false;
  releaseFromHook();
}

void CFish::land() {
  if (m_controller != nullptr) m_controller->setFreezeState(kAiFrozen, 0.0f);
  setFlags(getFlags() | kActorFlagFrozen);
  ai.landed = true;
  // The table holds -1 where no such animation was found; the fish then keeps playing what it was
  // playing.
  const int32_t aboveWater = fishAnimationTable[kFishTableIdleAboveWater];
  if (aboveWater >= 0 && modelInstance.getSkeletonPtr() != nullptr) playAnimationOnLayer(aboveWater, 0);
  // On a career lake the reputation meter shows the points this fish earns.
  CGame* game = getGame();
  if (game != nullptr && game->getLevelKind() == eLevelKind_Career) hudHookShowReputationMeter();
  ai.lineHeld = false;
  for (int32_t slot = 0; slot < 4; ++slot) startRumble(slot, 0.0f, 0.0f, 0.0f);

  const int32_t s = ai.speciesIndex;
  const int32_t c = ai.sizeClass;
  // The eel's species index is the legendary black crappie's counter: it
  // counts toward no species.
  if (gStatistics != nullptr) {
    if (c == eFishSizeLegendary) {
      gStatistics->addStat(kStatLegendaryFirst + s, 1);
    } else if (s != eFishEel) {
      gStatistics->addStat(s, 1);
    }
    gStatistics->recordCatchTackle();
  }
  if (gPlayerProfile != nullptr) {
    // Holds the same values setFromRecord takes, so a recorded fish can be rebuilt at the size and
    // scale it was caught with, without rolling or measuring again.
    SCatchFishBlock block;
    block.species = s;
    block.weight = weight;
    block.maxStamina = ai.maxStamina;
    for (int32_t i = 0; i < 3; ++i) block.tuning[i] = getTuningValue(i);
    block.sizeFactor = sizeFactor;
    block.length = length;
    block.modelExtent = modelExtent;
    block.modelScale = modelScale;
    SCatchRecordBook(gPlayerProfile->catchRecordBook)
        .addCatch(getClassName(), c, block, game != nullptr ? game->getLakeIndex() : 0);
    // The catch book, the statistics and the reputation below are written
    // on the next frame: a crash from then on keeps the fish.
    PlayerProfile::requestProgressSave();
  }
  if (gStatistics != nullptr) gStatistics->recordFishCaught(weight);
  spotWagerCatch(s, weight);
  // Guards the index into kReputation below. The catch book and the caught-fish record have
  // already been written by this point.
  if (c < eFishSizeSmall || c > eFishSizeLegendary) return;
  // Every fish landed counts once in the totals, wherever it is landed and
  // whatever the live well makes of it: the totals are the species rows'
  // sum and the average weight's divisor.
  if (gStatistics != nullptr) {
    if (c == eFishSizeLegendary) {
      gStatistics->addStat(kStatLegendaryCaught, 1);
    } else {
      gStatistics->addStat(kStatFishCaught, 1);
    }
  }
  const int32_t kind = game != nullptr ? game->getLevelKind() : eLevelKind_Career;
  // Tournament and invitational catches stop here and earn no reputation; their points come from
  // liveWellPoints.
  if (kind == eLevelKind_Tournament || kind == eLevelKind_Invitational) return;
  if (gStatistics != nullptr && c == eFishSizeLegendary) gStatistics->addStat(kStatLegendaryFirst + s, 1);
  // Indexed by size class: 4 for small, 10 for medium, 20 for large and 50 for legendary. Entry 0
  // only fills the gap, since classes start at 1.
  static const int32_t kReputation[5] = {0, 4, 10, 20, 50};
  influencePlayerReputationBy(kReputation[c]);
}

// Sits a quarter of the fish's length below its position: a fish 4 long has the effect 1 lower.
void CFish::startPulloutEffect() {
  int32_t& handle = effects[eFishFxPullOut];
  const CVector at = getPosition() - CVector(0.0f, 0.25f * length, 0.0f);
  if (handle < 0 || !Pyrolume::isEffectActive(HEffectInstance(handle))) {
    const HEffectInstance h = Pyrolume::startEffectByName(kPulloutEffect, at, CEulerAngles(0, 0, 0));
    handle = Pyrolume::isEffectActive(h) ? int32_t(h) : -1;
  }
  // Repeated calls move the running effect instead of starting a second one.
  if (handle >= 0) Pyrolume::setEffectPosition(HEffectInstance(handle), &at);
}

// Reports once per setup. The flag is raised before the event fires, so a script that leads back
// here cannot start a second report.
void CFish::reportClaim() {
  if (claimReported) return;
  claimReported = true;
  // A claim bound by the script's setOnClaimEvent holds the function itself
  // and no name, which the actor's firing takes for unbound: the fish calls
  // it with itself, as a named claim is called.
  if (claimEvent.getFunctionName()[0] == '\0' && claimEvent.getState() >= CEventBase::kNative) {
    // The argument block is a single 4-byte script reference to this fish, which is the one
    // parameter a claim function takes.
    uint32_t block[1] = {getActorScriptRef(this)};
    claimEvent.call(block, sizeof block, nullptr);
  } else {
    fireEvent(&claimEvent);
  }
  if (!legendary) return;
  if (CGame* game = getGame()) {
    char text[160];
    snprintf(text, sizeof(text), "Congratulations! You caught the Legendary %s!", getSpeciesName());
    game->display(text, 3.0f, kClaimMessageSlot, 320.0f, 130.0f, 1, true, 0xFFFFFFFFu, nullptr, 0.5f);
  }
}

// Adds a base for the point tier to a bonus for the size class: tier 1 and a large fish make 20 +
// 100 = 120, and the most possible is 40 + 200 = 240. A tier or class out of range adds 0.
int32_t CFish::liveWellPoints() const {
  static const int32_t kTierBase[3] = {10, 20, 40};
  static const int32_t kSizeBonus[5] = {0, 25, 50, 100, 200};
  const int32_t base = pointTier >= 0 && pointTier < 3 ? kTierBase[pointTier] : 0;
  const int32_t c = ai.sizeClass;
  return base + (c >= 1 && c <= 4 ? kSizeBonus[c] : 0);
}

// The fish is let off the hook in every case. When time is up nothing else happens: no claim, no
// points and no message.
void CFish::placeInLiveWell(bool timeUp) {
  releaseFromHook();
  if (timeUp) return;
  reportClaim();
  CGame* game = getGame();
  if (game == nullptr) return;
  const int32_t kind = game->getLevelKind();
  if (kind != eLevelKind_Tournament && kind != eLevelKind_Invitational) return;
  if (gameSeams().liveWell->isFishClassAllowed(getClassName())) {
    const int32_t c = ai.sizeClass;
    const SLiveWellEntry entry{liveWellPoints(), getClassName(), getSpeciesName(), c, weight, ai.speciesIndex};
    // The hook decides whether the entry earns its place, and its answer picks the message shown.
    const bool kept = s_catchHooks.addToLiveWell != nullptr && s_catchHooks.addToLiveWell(entry);
    game->display(kept ? "Your fish has been added to the live well." : "You have larger fish in the live well.",
                  5.0f, kLiveWellMessageSlot, -1.0f, 0.0f, 1, true, 0xFFFFFFFFu, nullptr, 0.5f);
    return;
  }
  char text[160];
  snprintf(text, sizeof(text), "That %s won't help me win the tournament!", getSpeciesName());
  game->display(text, 4.0f, 0, -1.0f, -1.0f, 1, true, 0xFFFFFFFFu, nullptr, 0.5f);
  // Indexed by species. Sunfish and eel have no line, so the angler stays silent for them and only
  // the message appears.
  static const char* const kLines[eFishSpeciesCount] = {
      "dialog_243", "dialog_245", "dialog_235", "dialog_240", "dialog_239", "dialog_236", "dialog_238",
      "dialog_237", nullptr,      "dialog_241", "dialog_244", "dialog_242", nullptr};
  const int32_t s = ai.speciesIndex;
  if (s >= 0 && s < eFishSpeciesCount && kLines[s] != nullptr && s_catchHooks.anglerSay != nullptr) {
    s_catchHooks.anglerSay(kLines[s]);
  }
}

void CFish::leaveSchool() { fishLeaveSchool(this); }

// Only the leader may steer; the call does nothing on any other fish.
void CFish::setSchoolTarget(const CVector& point) {
  if (!ai.schoolLeader) return;
  ai.schoolTarget = point;
  ai.schoolTargetValid = true;
}

void CFish::applyRootMotion() {
  if (getSoftBodyState() != 0) return;
  // In a jump the fish stands on nothing: the floor it left is looked for
  // afresh once the jump is over.
  if (getGroundMode() == 3) floorHeightCache = kFloorHeightUnknown;
  // The swim velocity is the swim animations' root-motion rate, so the root
  // motion the animation extracted this frame is taken here and not moved by
  // a second time in the character's move.
  const CVector root = modelInstance.getRootTranslation();
  CEulerAngles turned;
  CQuaternion::toEulerAngles(turned, modelInstance.getRootRotation());
  // Must follow both reads above. Clearing earlier would lose the motion, and not clearing would
  // let it be applied again.
  modelInstance.clearRootMotion();
  // A landed fish leaves only after the clearing, so its animation plays on the spot without
  // moving it.
  if (ai.landed) return;
  if (ai.jumping) {
    // A leap carries the fish along its jump animation and lifts it.
    moveRequest += root;
    moveRequest.y += jumpLift;
    followSurfaceCrossing(getPosition().y);
    return;
  }
  // The fight ends a leap when its animation does and puts the fish back
  // under the surface in the same frame: the fall still splashes.
  if (airborne) followSurfaceCrossing(getPosition().y);
  // Pitch and yaw stay the AI's; the animation rolls the fish about its
  // length, the other way while it plays mirrored.
  const float roll = ai.mirrored ? -turned.z : turned.z;
  if (std::fabs(roll) > kNoRoll) {
    CEulerAngles angles = getOrient();
    // Wrapping keeps the stored roll from growing without end: 3.1 plus 0.1 becomes about -3.083
    // rather than 3.2. The null position in the next call means that only the orientation changes.
    angles.z = wrapPi(angles.z + roll);
    moveToEuler(nullptr, &angles);
  }
}

// The airborne flag makes each crossing count once, however many frames the fish spends on either
// side. A fish exactly at the surface counts as in the water.
void CFish::followSurfaceCrossing(float height) {
  const float surface = fishWaterSurface();
  if (height > surface && !airborne) {
    airborne = true;
    startJumpEffect();
  } else if (height <= surface && airborne) {
    airborne = false;
    startFightSplash();
  }
}

void CFish::startJumpEffect() {
  int32_t& handle = effects[eFishFxJump];
  endEffect(handle);
  const HEffectInstance h = Pyrolume::startEffectByName(kJumpEffect, getPosition(), CEulerAngles(0.0f, 0.0f, 0.0f));
  if (Pyrolume::isEffectActive(h)) handle = int32_t(h);
}

void CFish::startFightSplash() {
  int32_t& handle = effects[eFishFxFightSplash];
  endEffect(handle);
  // Placed on the surface above or below the fish, because by the frame of the crossing the fish
  // may already be deeper.
  const CVector at(getPosition().x, fishWaterSurface(), getPosition().z);
  const HEffectInstance h = Pyrolume::startEffectByName(kFightSplashEffect, at, CEulerAngles(0.0f, 0.0f, 0.0f));
  if (Pyrolume::isEffectActive(h)) {
    Pyrolume::setEffectDuration(h, kFightSplashSeconds);
    handle = int32_t(h);
  }
  // Splashes in quick succession share one sound instead of restarting it.
  if (!takenOutOfWaterSound.isPlaying()) takenOutOfWaterSound.play(getPosition());
  rumbleHeroController();
}

void CFish::updateFightTrail(bool withSound) {
  if (ai.landed) return;
  int32_t& handle = effects[eFishFxFightTrail];
  const CVector at = getPosition();
  const float surface = fishWaterSurface();
  // The trail lasts 2.5 seconds, so it is started afresh here whenever it has run out. Starting
  // needs more than 1 ft of water above the fish, while a trail already running is moved along
  // right up to the surface.
  if (at.y < surface - 1.0f && ai.hookSet &&
      (handle < 0 || !Pyrolume::isEffectActive(HEffectInstance(handle)))) {
    endEffect(handle);
    const char* name = rewardFish ? kRewardTrailEffect : kFightTrailEffect;
    const HEffectInstance h = Pyrolume::startEffectByName(name, at, CEulerAngles(0.0f, 0.0f, 0.0f));
    if (Pyrolume::isEffectActive(h)) {
      Pyrolume::setEffectDuration(h, kFightTrailSeconds);
      handle = int32_t(h);
    }
  }
  if (at.y < surface && handle >= 0) {
    // One foot ahead of the fish, turned as the fish is.
    const CVector ahead = at + bodyToInertial(CVector(0.0f, 0.0f, 1.0f));
    Pyrolume::setEffectPosition(HEffectInstance(handle), &ahead);
    const CEulerAngles angles = getOrient();
    Pyrolume::setEffectOrientation(HEffectInstance(handle), &angles);
  }
  // Independent of the trail: sound and rumble also come when the fish is too shallow for one.
  if (withSound) {
    hookedSound.play(at);
    rumbleHeroController();
  }
}

void CFish::stopDisturbanceTrail() { endEffect(effects[eFishFxDisturbanceTrail]); }
void CFish::startLeapEffects() {}
void CFish::storeLeapOrientation() {}

bool CFish::hasLargerFishNearby() { return findLargerFishNearby() != nullptr; }

// Larger means a higher dominanceRank, not a greater weight. The result is the first such fish in
// the list, not the highest, and only kLargerFishCapacity entries are considered. The sphere is
// centred on this fish, so it has to skip itself.
IHookedFish* CFish::findLargerFishNearby() {
  CActorBase* found[kLargerFishCapacity] = {};
  const int32_t count =
      findEntitiesInSphere(getPosition(), kLargerFishRange, found, kLargerFishCapacity, "CFish", 0xFFFFFFFFu);
  for (int32_t i = 0; i < count; ++i) {
    CFish* other = castFrom(found[i]);
    if (other == nullptr || other == this) continue;
    if (other->dominanceRank > dominanceRank) return other;
  }
  return nullptr;
}

// Nulling the spawner keeps the destructor from reporting the fish again. The spare effect slot is
// left running for the destructor to end.
void CFish::despawn() {
  if (spawner != nullptr) spawner->animalRemoved(this);
  spawner = nullptr;
  for (int32_t i = 0; i < eFishFxSpare; ++i) endEffect(effects[i]);
  requestDelete();
}

bool CFish::collidesWith(ICollisionQuery* query) { return collidesWithFlagged(query); }

const char* CFish::getCarryTagName(int32_t slot) { return "Claim"; }

void CFish::updateBones() {
  CCharacter::updateBones();
  // The pose is turned into matrices later, so the root's scale set after
  // posing reaches the drawn model.
  if (modelInstance.getModel() != nullptr && modelInstance.getBoneCount() > 0) {
    modelInstance.setBoneScale(0, CVector(modelScale, modelScale, modelScale));
  }
}

void CFish::getBoundsCenter(CVector& out) { CActor::getBoundsCenter(out); }

void CFish::getAimPoint(CVector& out) {
  if (headBoneIndex >= 0 && hasAnimatedModel()) {
    out = getBoneWorldPoint(headBoneIndex);
    return;
  }
  CCharacter::getAimPoint(out);
}

// ---------------------------------------------------------------- script methods and registration

namespace {

// The offset is in bytes and depends on the native: one with a result keeps slot 0 for it and
// finds the fish at 4, one without finds it at 0. On null the script error is set and the getters
// still write a neutral result.
CFish* fishOf(CMirtoArgs& args, int32_t offset, const char* nullText) {
  CFish* f = CFish::castFrom(getActorFromScriptRef(args.getRaw(offset)));
  if (f == nullptr) setNativeError(nullText, kMirtoNativeErrorCode);
  return f;
}

void nGetFishWeight(CMirtoArgs& args) {
  CFish* f = fishOf(args, 4, "CFish::getFishWeight - called on NULL object");
  args.setFloat(0, f != nullptr ? f->weight : 0.0f);
}

void nGetFishSize(CMirtoArgs& args) {
  CFish* f = fishOf(args, 4, "CFish::getFishSize - called on NULL object");
  args.setInt(0, f != nullptr ? f->ai.sizeClass : 0);
}

void nGetFishSpecies(CMirtoArgs& args) {
  CFish* f = fishOf(args, 4, "CFish::getFishSpecies - called on NULL object");
  args.setString(0, f != nullptr ? f->getSpeciesName() : "");
}

void nGetFishType(CMirtoArgs& args) {
  CFish* f = fishOf(args, 4, "CFish::getFishType - called on NULL object");
  args.setInt(0, f != nullptr ? f->ai.speciesIndex : 0);
}

// Stores the function itself without a name, which is the case reportClaim handles by calling the
// event directly.
void nSetOnClaimEvent(CMirtoArgs& args) {
  CFish* f = fishOf(args, 0, "CFish::setOnClaimEvent - called on NULL object");
  if (f != nullptr) f->claimEvent.setFunction(args.getRaw(4));
}

/// The registry's prototype: a fish with no species.
class CFishPrototype final : public CFish {
 public:
  // Reports success without loading anything; the prototype exists just long enough for
  // registerClass to bind members against it.
  bool loadModel() override { return true; }
  bool loadLegendaryModel() override { return false; }
};

}  // namespace

void CFish::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassSize(s_classType, sizeof(CFish));
  // Makes a repeated call harmless for the member list: once m_depth is known, nothing is bound
  // twice. The script declarations below are outside this test.
  if (s_classType.findMember("m_depth") == nullptr) {
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    CFishPrototype prototype;
    // The binder works on a live instance, so the prototype has to stay in scope until the last
    // add.
    TEntityMemberBinder<CFish> binder(s_classType, prototype);
    binder.add<eEntityMember_SkinnedModelInstance>("Model", "modelInstance", &CFish::modelInstance);
    binder.add<eEntityMember_EventCommand>("Setup Event", "setupEvent", &CFish::setupEvent);
    binder.add<eEntityMember_EventCommand>("On Claim Event", "claimEvent", &CFish::claimEvent);
    binder.add<eEntityMember_Int>("Swim Depth", "m_depth", &CFish::m_depth);
  }
  MirtoVirtualMachine::declareClass("CFish", "CCharacter", 0);
  MirtoVirtualMachine::declareNative("CFish", "float getFishWeight()", nGetFishWeight);
  MirtoVirtualMachine::declareNative("CFish", "int getFishSize()", nGetFishSize);
  MirtoVirtualMachine::declareNative("CFish", "string getFishSpecies()", nGetFishSpecies);
  MirtoVirtualMachine::declareNative("CFish", "int getFishType()", nGetFishType);
  MirtoVirtualMachine::declareNative("CFish", "void setOnClaimEvent((void(@CFish)) eventFunction)", nSetOnClaimEvent);
  registerSpotWagerNatives();
}
