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
  virtual bool hasBoats() = 0;
  virtual int32_t boatCount() = 0;
  /// False for an index out of range (out unchanged).
  virtual bool boat(int32_t index, SBoatEntry* out) = 0;
  /// The entry of a boat by name (without regard to case), -1 when absent.
  virtual int32_t findBoat(const char* name) = 0;
  /// The equipped boat; marks the first owned one when none is (-1 when
  /// none is owned).
  virtual int32_t equippedBoat() = 0;
  virtual void setEquippedBoat(int32_t index) = 0;
  /// One more unit of the boat (it becomes available).
  virtual void addBoatQuantity(int32_t index, int32_t count) = 0;
  /// The profile's money, dollars.
  virtual float money() = 0;
  virtual void setMoney(float dollars) = 0;
  /// The profile's current boat index.
  virtual int32_t currentBoat() = 0;
  virtual void setCurrentBoat(int32_t index) = 0;
  /// Adds to the profile's money spent (float statistic 9).
  virtual void addMoneySpent(float dollars) = 0;
  /// A message in the game's slot 0 for its default duration.
  virtual void display(const char* text) = 0;
  /// CGame::chainToLevel.
  virtual void chainToLevel(const char* levelFileName, float fadeTime) = 0;
  /// The HUD's garage strip (HUDGaragePCArrow enabled).
  virtual void setGarageStrip(bool shown) = 0;
};

/// IBoatStoreHooks that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingBoatStoreHooks : public IBoatStoreHooks {
 public:
  bool hasBoats() override { return false; }
  int32_t boatCount() override { return 0; }
  bool boat(int32_t index, SBoatEntry* out) override { return false; }
  int32_t findBoat(const char* name) override { return -1; }
  int32_t equippedBoat() override { return -1; }
  void setEquippedBoat(int32_t index) override {}
  void addBoatQuantity(int32_t index, int32_t count) override {}
  float money() override { return 0.0f; }
  void setMoney(float dollars) override {}
  int32_t currentBoat() override { return 0; }
  void setCurrentBoat(int32_t index) override {}
  void addMoneySpent(float dollars) override {}
  void display(const char* text) override {}
  void chainToLevel(const char* levelFileName, float fadeTime) override {}
  void setGarageStrip(bool shown) override {}
};

/// Installs the game's hooks; null restores the stand-in.
void setBoatStoreHooks(IBoatStoreHooks* hooks);
/// The installed hooks; never null.
IBoatStoreHooks& boatStoreHooks();
