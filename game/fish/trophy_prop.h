#pragma once

// CTrophyProp: a pedestal of the trophy room. It shows, as a live fish
// standing above it, the best catch of one fish class that the player's
// catch record book holds, or on a legendary pedestal the legendary catch of
// that class. The pedestal owns the fish it shows; the fish tells it when it
// goes (IAnimalSpawner), and the trophy room's menu station reads the fish
// (species, weight, legendary flag, lake) through getTrophyRecord.
//
// Main thread only. Feet.

#include <cstdint>

#include "fish/fish.h"
#include "gamebase/game_actor.h"

struct SCatchRecordBook;

/// What the trophy room shows of a pedestal's fish.
struct STrophyRecord {
  int32_t species = -1;
  float weight = 0.0f;  ///< pounds
  bool legendary = false;
  int32_t lakeIndex = -1;  ///< the trophy index of the fish
};

class CTrophyProp : public CActor, public IAnimalSpawner {
 public:
  /// Shown by the assertion dialog when the class is not a fish.
  static constexpr const char* kNotAnimalText = "Tried to make CTrophyPedestal spawn a non-animal trophy!";

  CTrophyProp();
  /// Destroys the fish on show.
  ~CTrophyProp() override;

  CEntityClassType* getClassType() const override;
  /// Always true: shows, keeps, replaces or removes the fish by the record.
  bool setup(String& error, CStrList* warnings) override;

  // IAnimalSpawner
  void animalRemoved(CActorBase* animal) override;

  /// Display mode of a record: legendary pedestal 4 or 0 by the legendary
  /// flag; ordinary pedestal the record's size class (0 when the class was
  /// only ever caught legendary). Mode 0 shows nothing.
  static int32_t displayMode(const SCatchRecordBook& book, int32_t entry, bool legendaryPedestal);

  CFish* getSpawnedAnimal() const { return spawnedAnimal; }
  /// The fish on show as the trophy room reads it; false without one.
  bool getTrophyRecord(STrophyRecord& out) const;
  /// The same for any actor: false unless it is a pedestal showing a fish
  /// (the shape of the trophy room's record reader).
  static bool readTrophyRecord(CActorBase* prop, STrophyRecord& out);
  /// The species of the fish the pedestal is for (by its animal class), -1
  /// when the class is no fish species.
  int32_t pedestalSpecies() const;

  static CTrophyProp* castFrom(CActorBase* entity);
  static void registerClass();
  static CEntityClassType& s_classType;

  // ------------------------------------------------ editable properties
  char animalClassName[32] = {};
  bool legendary = false;
  float animalOffset = 0.0f;

  CFish* spawnedAnimal = nullptr;

 private:
  void spawnTrophy(int32_t mode, const SCatchRecordBook& book, int32_t entry);
  void destroyAnimal();
};
