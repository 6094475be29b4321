#pragma once

// CFishSpawner: a level actor that keeps up to ten fish of one species alive
// around a territory node. It sleeps until enabled (the player's angler wakes
// the spawners near it when it starts fishing; scripts may too); while
// enabled it tops its fish up one at a time after a random delay, placing
// each at a random point of the territory circle that the camera cannot see,
// and forgets a fish when the fish tells it (IAnimalSpawner) that it is gone.
// With legendary spawning allowed its fish may become legendary and a beacon
// effect shows now and then while the hero is near.
//
// Feet, seconds, radians. Every random draw comes from the engine's one
// generator. Main thread only.

#include <cstdint>

#include "gamebase/game_actor.h"
#include "characters/character.h"
#include "fish/fish.h"
#include "entity/entity_handle.h"
#include "fishing/world_actors.h"

/// {class name, species index} of the spawnable species, 0 to 12.
struct SFishSpawnerClass {
  const char* className;
  int32_t species;
};
extern const SFishSpawnerClass speciesClassTable[eFishSpeciesCount];
/// Model base names of the species for precaching, same order.
extern const char* const speciesModelTable[eFishSpeciesCount];

/// True when a camera at cameraPosition looking along viewDirection (any
/// length) sees point closely enough that no fish may appear there: the
/// camera is at or below the water surface, the point is within 80 ft and
/// inside the cone whose cosine bound is cos(95) taken in radians.
bool isPointInUnderwaterCameraView(const CVector& cameraPosition, const CVector& viewDirection, float surface,
                                   const CVector& point);

class CFishSpawner : public CActor, public IAnimalSpawner {
 public:
  static constexpr int32_t kFishSlots = 10;
  static constexpr float kLegendaryChance = 15.0f;  ///< percent
  static constexpr float kBeaconRange = 300.0f;
  static constexpr float kBeaconFirstDelay = 600.0f;
  static constexpr float kBeaconShowSeconds = 3.0f;
  static constexpr float kBeaconHeight = 3.0f;
  static constexpr float kSpawnBelowSurface = 2.0f;
  static constexpr float kBottomClearance = 1.0f;  ///< bottom fish start this far above the ground

  CFishSpawner();
  ~CFishSpawner() override;

  CEntityClassType* getClassType() const override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// One fish into the first free slot; null when none came.
  virtual CFish* spawnFish();

  // IAnimalSpawner
  void animalRemoved(CActorBase* animal) override;

  void enable();
  void disable();
  /// A node is set and point lies strictly inside its radius + margin.
  bool isNearTerritory(const CVector& point, float margin) const;
  /// FishClass := the species of the class named (case ignored); an empty
  /// or unregistered name changes nothing.
  void setFishClassByName(const char* name);

  bool isEnabled() const { return enabled != 0; }
  int32_t getLiveCount() const { return liveCount; }
  int32_t getTotalSpawned() const { return totalSpawned; }
  CFish* getSlot(int32_t i) const { return (i >= 0 && i < kFishSlots) ? slots[i] : nullptr; }
  CActorBase* getTerritoryNode() const { return territoryNode; }
  /// The node taken as resolved (set-up resolves it from its handle).
  void setTerritoryNode(CActorBase* node) { territoryNode = node; }

  static CFishSpawner* castFrom(CActorBase* entity);
  static void registerClass();
  static CEntityClassType& s_classType;

  // ------------------------------------------------ editable properties
  int32_t FishClass = eFishLMBass;
  int32_t averageSpawnDelay = 10;  ///< the shortest delay, seconds
  float m_maxSpawnDelay = 15.0f;
  int32_t numSpawnsBeforeStop = kFishSlots;
  int32_t m_initSpawnCount = 0;
  SEntityHandle m_hTerritoryNode;
  CCharacterEvent claimEvent{"void <actor>_onClaim(@CFish fish)", 4};
  CCharacterEvent legendaryClaimEvent{"void <actor>_onLegendaryClaim(@CFish fish)", 4};
  bool m_bCanSpawnLegendary = false;

  // ------------------------------------------------ state
  uint8_t enabled = 0;
  int32_t liveCount = 0;
  int32_t totalSpawned = 0;
  float spawnCountdown = 1.0f;
  float beaconTimer = kBeaconFirstDelay;
  bool beaconOn = false;
  int32_t beaconEffect = -1;

 protected:
  /// A point of the territory circle at surface - 2 ft (the origin without
  /// a node).
  CVector pickSpawnPoint();
  /// No navigation polygon under the point, or an under-water camera sees it.
  bool isSpawnPointRejected(const CVector& point);
  /// Creates and sets the fish up at the point; null when it cannot.
  CFish* createFish(const CVector& point);
  /// The starting height of a fish at point (see the source).
  float spawnHeight(CFish* fish, const CVector& point);
  void updateBeacon(float dt);
  void endBeacon();

 private:
  CActorBase* territoryNode = nullptr;
  CFish* slots[kFishSlots] = {};
  SNamedSound takenOutOfWaterSound{"fish_takenoutofwater"};
  SNamedSound splashSound{"underwaterSplash"};
};

/// Registers "CFishSpawner" (its properties, script class and methods).
void registerFishSpawner();
