/*
 * Keeps a territory stocked with fish of one species. setup() checks the species and resolves the
 * territory, then process() counts down to each spawn. spawnFish() picks a point, refuses it when
 * it is off the nav mesh or in an underwater camera's view, creates and places the fish, and
 * records it in a slot. animalRemoved() frees the slot again, and liveCount has to match the
 * filled slots. Spawners that may produce a legendary fish also show a beacon from time to time,
 * and scripts can switch a spawner on or off or change its species.
 */
#include "fish/fish_spawner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <strings.h>

#include "actors/actor_script.h"
#include "fish/fish_ai_controller.h"
#include "fish/fish_goal.h"
#include "fish/fish_territory.h"
#include "ai/nav_mesh.h"
#include "base/core/str_list.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "core/career.h"
#include "core/game_seams.h"
#include "core/game_view.h"
#include "effects/effects_manager.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "script/script_vm.h"
#include "world/water.h"

// FishClass indexes this table directly, so each row's species number must equal its position.
// setFishClassByName() goes the other way, from class name to number.
const SFishSpawnerClass speciesClassTable[eFishSpeciesCount] = {
    {"CBlack_Crappie", 0}, {"CCatfish", 1},       {"CLMBass", 2},         {"CMusky", 3},  {"CNorthern_Pike", 4},
    {"CSMBass", 5},        {"CSpotted_Bass", 6},  {"CStriped_Bass", 7},   {"CSunfish", 8}, {"CWalleye", 9},
    {"CWhite_Crappie", 10}, {"CTrout", 11},       {"CEel", 12},
};

const char* const speciesModelTable[eFishSpeciesCount] = {
    "BLACK_CRAPPIE", "CATFISH", "LargeMouthBass", "MUSKY",         "Northern_Pikepose", "SMOUTH_BASS", "SPOTTED_BASS",
    "StripedBass",   "Sunfish", "WALLEYE",        "WHITE_CRAPPIE", "Trout",             "EEL",
};

namespace {

constexpr float kViewRange = 80.0f;
// The cone's cosine bound is cos(95) with 95 read as radians (about 43
// degrees either side of the view direction).
const float kViewConeCosine = std::cos(95.0f);
constexpr float kTwoPi = 6.2831855f;
constexpr float kBeaconRepeatMin = 120.0f;
constexpr float kBeaconRepeatMax = 600.0f;
constexpr int32_t kBottomDepthMode = 2;
constexpr uint32_t kSpawnedFishFlag = 0x40;

const char* const kCachedEffects[] = {
    "fx_fish_fight.pyx",       "fx_water_fish_trail.pyx", "fx_item_unlock.pyx",
    "fx_unlock_fishtrail.pyx", "fx_unlock_legendary.pyx", "fx_fish_pullout.pyx",
    "fx_water_fish_disturbance_trail.pyx", "fx_fish_jump.pyx",
};
constexpr const char* kBeaconEffect = "fx_unlock_legendary.pyx";

bool effectRunning(int32_t handle) { return handle >= 0 && Pyrolume::isEffectActive(HEffectInstance(handle)); }

CEntity* makeSpawner() { return new CFishSpawner(); }

}  // namespace

bool isPointInUnderwaterCameraView(const CVector& cameraPosition, const CVector& viewDirection, float surface,
                                   const CVector& point) {
  if (cameraPosition.y > surface) return false;
  const CVector toPoint = point - cameraPosition;
  const float distanceSq = toPoint.lengthSquared();
  if (distanceSq >= kViewRange * kViewRange) return false;
  const float viewLength = std::sqrt(viewDirection.lengthSquared());
  const float distance = std::sqrt(distanceSq);
  // A point on the camera itself is in view.
  if (distance <= 0.0f || viewLength <= 0.0f) return true;
  // Dividing by both lengths gives the cosine of the angle, compared with about 0.73. Looking
  // along z, an offset of (30, 0, 40) gives 0.8 and is in view, while (40, 0, 30) gives 0.6 and is
  // not.
  return viewDirection.dot(toPoint) / (viewLength * distance) > kViewConeCosine;
}

// ---------------------------------------------------------------- construction

CEntityClassType& CFishSpawner::s_classType = g_entityClass_CFishSpawner;

CFishSpawner::CFishSpawner() { setFlags(getFlags() ^ 0x1u); }

CFishSpawner::~CFishSpawner() {
  endBeacon();
  for (CFish*& fish : slots) {
    if (fish == nullptr) continue;
    CFish* gone = fish;
    fish = nullptr;
    // Destroyed here and now: it must not call back into this spawner.
    gone->spawner = nullptr;
    if (g_game != nullptr) g_game->unregisterActor(gone);
    delete gone;
  }
  liveCount = 0;
}

CEntityClassType* CFishSpawner::getClassType() const { return &s_classType; }

CFishSpawner* CFishSpawner::castFrom(CActorBase* entity) {
  if (entity == nullptr) return nullptr;
  return static_cast<CFishSpawner*>(entityDynamicCast(entity, s_classType.getNameHash()));
}

// ---------------------------------------------------------------- set-up and frame

bool CFishSpawner::setup(String& error, CStrList* warnings) {
  if (!CActorBase::setup(error, warnings)) return false;
  // A species outside the tables would index past them: refuse it here.
  if (FishClass < 0 || FishClass >= eFishSpeciesCount) {
    error = String::makeFormatted("CFishSpawner %s: FishClass %d is not a fish class (0-12)", getName(),
                                  int(FishClass));
    return false;
  }
  setFlags(getFlags() & ~(0x1u | 0x4u));
  setBounds(CBoundingBox(CVector(-2, 0, -2), CVector(2, 2, 2)));
  territoryNode = static_cast<CActorBase*>(m_hTerritoryNode.get());
  // averageSpawnDelay is the lower end of the range, not its mean: 10 and 30 give a wait between
  // 10 and 30 s.
  spawnCountdown = fRand(float(averageSpawnDelay), m_maxSpawnDelay);
  CStrList effectErrors;
  for (const char* name : kCachedEffects) {
    String effectError;
    Pyrolume::cacheEffect(name, effectError, effectErrors);
  }
  takenOutOfWaterSound.load();
  splashSound.load();
  return true;
}

void CFishSpawner::process(float frameTime) {
  IHeroAnglerSeam* hero = gameSeams().heroAngler;
  // With no hero present the countdown and the beacon both stand still.
  if (hero == nullptr || !hero->present()) return;
  if (m_bCanSpawnLegendary) updateBeacon(frameTime);
  // The limit applies to fish alive now, not to the total ever spawned; at the limit the countdown
  // pauses, and it goes on once a fish is removed.
  if (enabled != 0 && liveCount < numSpawnsBeforeStop) {
    spawnCountdown -= frameTime;
    if (spawnCountdown <= 0.0f) {
      spawnFish();
      // Restarted even when spawnFish() returned null, so a failed try waits a full delay before
      // the next.
      spawnCountdown = fRand(float(averageSpawnDelay), m_maxSpawnDelay);
    }
  }
}

void CFishSpawner::endBeacon() {
  if (effectRunning(beaconEffect)) Pyrolume::killEffect(HEffectInstance(beaconEffect));
  beaconEffect = -1;
}

// Alternates between a shown phase of kBeaconShowSeconds and a hidden one of 120 to 600 s.
// beaconTimer holds what is left of the current phase, and beaconOn says which one it is.
void CFishSpawner::updateBeacon(float dt) {
  CActorBase* hero = g_heroes[0];
  if (hero == nullptr) return;
  const CVector d = hero->getPosition() - getPosition();
  // Measured on the ground plane, ignoring height. Returning before the timer is touched freezes
  // the current phase while the hero is away.
  if (d.x * d.x + d.z * d.z >= kBeaconRange * kBeaconRange) return;
  beaconTimer = std::max(0.0f, beaconTimer - dt);
  if (beaconTimer > 0.0f) return;
  if (beaconOn) {
    endBeacon();
    beaconOn = false;
    beaconTimer = fRand(kBeaconRepeatMin, kBeaconRepeatMax);
    return;
  }
  if (!effectRunning(beaconEffect)) {
    const CVector at(getPosition().x, fishWaterSurface() + kBeaconHeight, getPosition().z);
    const HEffectInstance h = Pyrolume::startEffectByName(kBeaconEffect, at, CEulerAngles(0.0f, 0.0f, 0.0f));
    beaconEffect = Pyrolume::isEffectActive(h) ? int32_t(h) : -1;
  }
  beaconOn = true;
  beaconTimer = kBeaconShowSeconds;
}

// ---------------------------------------------------------------- spawning

CVector CFishSpawner::pickSpawnPoint() {
  if (territoryNode == nullptr) return CVector(0, 0, 0);
  const float angle = fRand(0.0f, 1.0f) * kTwoPi;
  // Distance is uniform along the radius, not over the area, so points crowd toward the centre:
  // about half of them fall in the inner half of the radius, a quarter of the area.
  const float distance = fRand(0.0f, territoryRadius(territoryNode));
  const CVector& centre = territoryNode->getPosition();
  return CVector(centre.x + std::cos(angle) * distance, fishWaterSurface() - kSpawnBelowSurface,
                 centre.z + std::sin(angle) * distance);
}

// Refuses points outside the fish terrain and points where an underwater camera would show the
// fish appearing. The first game view is the one tested.
bool CFishSpawner::isSpawnPointRejected(const CVector& point) {
  if (navMesh().findPolyAt(point, kFishTerrainMask, true) == nullptr) return true;
  const CGameView& view = g_gameViews[0];
  CVector forward;
  orientToDelta(forward, view.angles);
  return isPointInUnderwaterCameraView(view.position, forward, fishWaterSurface(), point);
}

// Returns a fish that is registered and set up, or null. The caller still has to place it, put it
// in a slot and count it.
CFish* CFishSpawner::createFish(const CVector& point) {
  CEntityClassType* type = CEntityClassType::find(g_entityClassRegistry, speciesClassTable[FishClass].className);
  if (type == nullptr) return nullptr;
  String error;
  CFish* fish = CFish::castFrom(static_cast<CActorBase*>(CEntityClassType::createInstance(type, error)));
  if (fish == nullptr) return nullptr;
  float lowest = point.y;
  fishNavLowestHeight(lowest);
  const CVector start(point.x, lowest, point.z);
  const CEulerAngles none(0.0f, 0.0f, 0.0f);
  fish->moveToEuler(&start, &none);
  // totalSpawned grows after a success, so the first fish's name ends in _Fish1 and the number of
  // a failed attempt is used again.
  fish->setName(String::makeFormatted("%s_Fish%d", getName(), int(totalSpawned + 1)).c_str());
  if (g_game != nullptr) g_game->registerActor(fish);
  fish->territoryNode = territoryNode;
  fish->setCanBeLegendary(m_bCanSpawnLegendary);
  fish->setLegendaryChance(kLegendaryChance);
  // Settled before runSetup(), so set-up runs with the legendary outcome already known.
  fish->tryMakeLegendary();
  CStrList warnings;
  if (!fish->runSetup(error, &warnings)) {
    // Takes back the species' legendary mark, which would otherwise stay set for a fish that no
    // longer exists.
    if (fish->legendary) CFish::setLegendaryPresent(fish->getSpecies(), false);
    if (g_game != nullptr) g_game->unregisterActor(fish);
    delete fish;
    return nullptr;
  }
  if (fish->legendary && legendaryClaimEvent.getFunctionName()[0] != '\0') {
    fish->claimEvent.setFunctionName(legendaryClaimEvent.getFunctionName());
    String resolveError;
    fish->claimEvent.resolve(resolveError);
  }
  fish->moveToEuler(&point, &none);
  return fish;
}

float CFishSpawner::spawnHeight(CFish* fish, const CVector& point) {
  // The depth is a distance below the surface; the band is in heights, so
  // the bottom is turned into a height first. A bottom fish starts just
  // above the ground; any other somewhere in its band, never inside the
  // ground.
  const float surface = fishWaterSurface();
  const float depth = gWater != nullptr ? gWater->getDepthAt(point.x, point.z) : 0.0f;
  const float bottom = surface - depth;
  if (fish->getSwimDepthMode() == kBottomDepthMode) return bottom + kBottomClearance;
  const float top = fish->ai.upperSwimHeight;
  // With the surface at 0, a depth of 8, a capsule radius of 0.5 and a band of -10 to -3, low is
  // -7.5 and the height falls between -7.5 and -3. At a depth of 2, low is -1.5, above the band,
  // and is returned as it is.
  const float low = std::max(fish->ai.lowerSwimHeight, bottom + fish->getCapsuleRadius());
  if (low >= top) return low;
  return fRand(low, top);
}

CFish* CFishSpawner::spawnFish() {
  int32_t slot = -1;
  for (int32_t i = 0; i < kFishSlots; ++i) {
    if (slots[i] == nullptr) {
      slot = i;
      break;
    }
  }
  if (slot < 0) return nullptr;
  const CVector point = pickSpawnPoint();
  if (isSpawnPointRejected(point)) return nullptr;
  CFish* fish = createFish(point);
  if (fish == nullptr) return nullptr;
  ++totalSpawned;
  // The height depends on the fish's swim band and capsule, so it can be chosen just now, after
  // createFish().
  const CVector at(point.x, spawnHeight(fish, point), point.z);
  const CEulerAngles heading(0.0f, fRand(0.0f, kTwoPi), 0.0f);
  fish->moveToEuler(&at, &heading);
  // Slot, back pointer and count change together; animalRemoved() finds the fish by its slot to
  // undo the count.
  slots[slot] = fish;
  fish->spawner = this;
  fish->setFlags(fish->getFlags() | kSpawnedFishFlag);
  ++liveCount;
  return fish;
}

// Frees the slot of a removed fish. An actor not found in the slots changes nothing, so a second
// call for the same fish does not lower liveCount twice.
void CFishSpawner::animalRemoved(CActorBase* animal) {
  for (CFish*& fish : slots) {
    if (fish == nullptr || fish != animal) continue;
    // A landed legendary keeps its species marked as present; one that goes without being landed
    // clears the mark.
    if (fish->legendary && !fish->isLanded()) CFish::setLegendaryPresent(fish->getSpecies(), false);
    fish = nullptr;
    --liveCount;
    return;
  }
}

void CFishSpawner::enable() {
  enabled = 1;
  // A spawn can keep failing (no free slot, no water in the territory,
  // every point in view): the attempts are bounded by the slots.
  const int32_t attempts = std::min(m_initSpawnCount, int32_t(kFishSlots));
  // Tops up to the initial count: with a count of 4 and 1 fish alive, three successes end the
  // loop, and four tries at most are made.
  for (int32_t i = 0; i < attempts && liveCount < m_initSpawnCount; ++i) spawnFish();
}

void CFishSpawner::disable() {
  // Stops the spawn countdown but not the beacon, which process() updates regardless of enabled.
  enabled = 0;
  for (CFish* fish : slots) {
    if (fish != nullptr) fish->despawn();
  }
}

bool CFishSpawner::isNearTerritory(const CVector& point, float margin) const {
  if (territoryNode == nullptr) return false;
  const float reach = territoryRadius(territoryNode) + margin;
  return (point - territoryNode->getPosition()).lengthSquared() < reach * reach;
}

// Empty, unregistered or unlisted names leave the species unchanged. The table comparison ignores
// case, and the new species applies to fish created from then on.
void CFishSpawner::setFishClassByName(const char* name) {
  if (name == nullptr || name[0] == '\0') return;
  if (CEntityClassType::find(g_entityClassRegistry, name) == nullptr) return;
  for (const SFishSpawnerClass& entry : speciesClassTable) {
    if (strcasecmp(entry.className, name) == 0) {
      FishClass = entry.species;
      return;
    }
  }
}

// ---------------------------------------------------------------- script methods and registration

namespace {

// Argument 0 is the object the script made the call on. When it is not a spawner, the native error
// is set and null returned, so the natives below do nothing.
CFishSpawner* spawnerOf(CMirtoArgs& args, const char* nullText) {
  CFishSpawner* s = CFishSpawner::castFrom(getActorFromScriptRef(args.getRaw(0)));
  if (s == nullptr) setNativeError(nullText, kMirtoNativeErrorCode);
  return s;
}

void nDisableSpawner(CMirtoArgs& args) {
  if (CFishSpawner* s = spawnerOf(args, "CFishSpawner::disableSpawner - called on NULL object")) s->disable();
}

void nEnableSpawner(CMirtoArgs& args) {
  if (CFishSpawner* s = spawnerOf(args, "CFishSpawner::enableSpawner - called on NULL object")) s->enable();
}

void nSetFishType(CMirtoArgs& args) {
  if (CFishSpawner* s = spawnerOf(args, "CFishSpawner::setFishType - called on NULL object")) {
    s->setFishClassByName(args.getString(4));
  }
}

}  // namespace

void CFishSpawner::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeSpawner);
  setStartupEntityClassSize(s_classType, sizeof(CFishSpawner));
  // Keeps a repeated registration from binding the members twice. The parent's members go in first
  // if the list is still empty.
  if (s_classType.findMember("FishClass") == nullptr) {
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    CFishSpawner prototype;
    TEntityMemberBinder<CFishSpawner> b(s_classType, prototype);
    b.add<eEntityMember_Int>("Which Fish?", "FishClass", &CFishSpawner::FishClass);
    b.add<eEntityMember_Int>("Minumum Spawn Delay", "averageSpawnDelay", &CFishSpawner::averageSpawnDelay);
    b.add<eEntityMember_Float>("Maximum Spawn Delay", "m_maxSpawnDelay", &CFishSpawner::m_maxSpawnDelay);
    b.add<eEntityMember_Int>("Max number of spawns (10 max)", "numSpawnsBeforeStop",
                             &CFishSpawner::numSpawnsBeforeStop);
    b.add<eEntityMember_Int>("Initial spawn count", "m_initSpawnCount", &CFishSpawner::m_initSpawnCount);
    b.add<eEntityMember_EntityHandle>("Territory Node", "m_hTerritoryNode", &CFishSpawner::m_hTerritoryNode);
    b.add<eEntityMember_EventCommand>("On Claim Event", "claimEvent", &CFishSpawner::claimEvent);
    b.add<eEntityMember_EventCommand>("Legendary Claim Event", "legendaryClaimEvent",
                                      &CFishSpawner::legendaryClaimEvent);
    b.add<eEntityMember_Bool>("Can spawn Legendary", "m_bCanSpawnLegendary", &CFishSpawner::m_bCanSpawnLegendary);
  }
  MirtoVirtualMachine::declareClass("CFishSpawner", "CActor", 0);
  MirtoVirtualMachine::declareNative("CFishSpawner", "void disableSpawner()", nDisableSpawner);
  MirtoVirtualMachine::declareNative("CFishSpawner", "void enableSpawner()", nEnableSpawner);
  MirtoVirtualMachine::declareNative("CFishSpawner", "void setFishType(string fishType)", nSetFishType);
}

namespace {

int32_t spawnerSpecies(CActorBase* actor) {
  const CFishSpawner* spawner = CFishSpawner::castFrom(actor);
  return spawner != nullptr ? spawner->FishClass : -1;
}

}  // namespace

void registerFishSpawner() {
  CFishSpawner::registerClass();
  // The NPC anglers' census and the tournament's legendary draw ask the
  // spawners which species they keep.
  SCareerHooks hooks = getCareerHooks();
  // One field of a copy is replaced and the whole set written back, so hooks installed elsewhere
  // stay in place.
  hooks.spawnerSpecies = spawnerSpecies;
  setCareerHooks(hooks);
}
