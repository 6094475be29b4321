// The level sequence's equipment step: the catalogue is read once (and the
// profile linked to the statistics then); afterwards front-end levels bind
// every item's display model and lake levels let the unowned ones go.

#include <cstdio>

#include "core/inventory.h"
#include "core/profile.h"
#include "core/statistics.h"

void linkGameProfile() {
  if (gStatistics == nullptr) gStatistics = &getStaticStatistics();
  if (gInventory == nullptr) gInventory = &getStaticInventory();
  PlayerProfile& profile = gPlayerProfile != nullptr ? *gPlayerProfile : getStaticProfile();
  profile.linkStatistics();
}

bool prepareLevelEquipment(bool frontEndLevel) {
  if (gInventory == nullptr) gInventory = &getStaticInventory();
  CInventory& inventory = *gInventory;
  if (!inventory.isCatalogueLoaded()) {
    const bool loaded = inventory.loadCatalogue("tarvo.inb", "data");
    linkGameProfile();
    if (!loaded) {
      char reason[kInventoryNameSize * 2];
      catalogueProblemText(inventory, reason, sizeof reason);
      fprintf(stderr, "%s (the store, tackle box and garage stay empty)\n", reason);
    }
    return loaded;
  }
  if (frontEndLevel) {
    inventory.bindAllModels();
  } else {
    inventory.releaseUnusedModels();
  }
  return true;
}
