#pragma once

// What the boat shop and the boat garage need of the game: the boats of the
// inventory's "Garage" container, "Boats" category, the profile's money,
// current boat index and money-spent statistic, the game's message slot,
// level changes and the HUD's garage strip. The game core installs its
// implementation at start-up; until then (and in tests that install none)
// a stand-in answers "no inventory" and changes nothing.
//
// Boat indexes are entry indexes of the "Garage" "Boats" category.
//
// Main thread only.

#include <cstdint>

/// One boat entry as the shop and the garage show it.
struct SBoatEntry {
  const char* name = "";
  const char* description = "";
  double price = 0.0;
  int32_t quantity = 0;    ///< above 0: owned
  bool isBoat = false;     ///< the entry's item is a boat item
  float topSpeed = 0.0f;   ///< miles per hour
  float acceleration = 0.0f;
};

class IBoatStoreHooks {
 public:
  virtual ~IBoatStoreHooks() = default;
  /// Whether an inventory with the "Garage" "Boats" category exists.
  virtual bool hasBoats() { return false; }
  virtual int32_t boatCount() { return 0; }
  /// False for an index out of range (out unchanged).
  virtual bool boat(int32_t index, SBoatEntry* out) { return false; }
  /// The entry of a boat by name (without regard to case), -1 when absent.
  virtual int32_t findBoat(const char* name) { return -1; }
  /// The equipped boat; marks the first owned one when none is (-1 when
  /// none is owned).
  virtual int32_t equippedBoat() { return -1; }
  virtual void setEquippedBoat(int32_t index) {}
  /// One more unit of the boat (it becomes available).
  virtual void addBoatQuantity(int32_t index, int32_t count) {}
  /// The profile's money, dollars.
  virtual float money() { return 0.0f; }
  virtual void setMoney(float dollars) {}
  /// The profile's current boat index.
  virtual int32_t currentBoat() { return 0; }
  virtual void setCurrentBoat(int32_t index) {}
  /// Adds to the profile's money spent (float statistic 9).
  virtual void addMoneySpent(float dollars) {}
  /// A message in the game's slot 0 for its default duration.
  virtual void display(const char* text) {}
  /// CGame::chainToLevel.
  virtual void chainToLevel(const char* levelFileName, float fadeTime) {}
  /// The HUD's garage strip (HUDGaragePCArrow enabled).
  virtual void setGarageStrip(bool shown) {}
};

/// Installs the game's hooks; null restores the stand-in.
void setBoatStoreHooks(IBoatStoreHooks* hooks);
/// The installed hooks; never null.
IBoatStoreHooks& boatStoreHooks();
