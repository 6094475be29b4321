// Fuzz target: the equipment catalogue "tarvo.inb", written in the working
// folder and read into a fresh inventory (items bound through the
// do-nothing model host). A read catalogue is then used the way the store
// and the tackle box use it: every entry's name, description, price and
// quantity asked for, entries equipped, consumed, added to and unlocked,
// items unlocked in the shop and won, models bound and released, and the
// inventory image written, read back and reset.
// A finding is a crash, a sanitizer report or a fatal error other than the
// reader's stop on a version other than 2, which names the file and both
// versions.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/inventory.h"
#include "core/item.h"
#include "fuzz_support.h"

namespace {

// The version check's stop.
const char* const kExpected[] = {"Equipment catalogue *: version *, expected version 2", nullptr};

void useInventory(CInventory& inventory, uint8_t seed) {
  for (int32_t c = 0; c < inventory.containers.count(); ++c) {
    const CInventoryContainer* container = inventory.containers[c];
    inventory.findContainer(container->name);
    for (int32_t k = 0; k < inventory.getCategoryCount(c); ++k) {
      inventory.findCategory(c, inventory.getCategoryName(c, k));
      for (int32_t e = 0; e < inventory.getEntryCount(c, k); ++e) {
        const char* name = inventory.getItemName(c, k, e);
        if (name != nullptr) {
          inventory.findItem(c, k, name);
          inventory.findCatalogueItem(name);
          if ((e + seed) % 5 == 0) inventory.unlockShopItem(name);
          if ((e + seed) % 7 == 0) inventory.winItem(name, (seed & 1) != 0);
        }
        inventory.getItemDescription(c, k, e);
        inventory.getItemPrice(c, k, e);
        inventory.getQuantity(c, k, e);
        if ((e + seed) % 3 == 0) inventory.setEquipped(c, k, e);
        inventory.consume(c, k, e, 1 + seed % 3);
        inventory.addQuantity(c, k, e, seed % 4);
        if ((e + seed) % 4 == 0) inventory.unlockEntry(c, k, e);
      }
      inventory.getEquippedIndex(c, k);
    }
  }
  inventory.writeImage();
  inventory.readImage();
  inventory.bindAllModels();
  inventory.releaseUnusedModels();
  inventory.resetEntries();
  inventory.writeImage();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  static const std::string folder = [] {
    fuzz::enterScratchFolder("fuzz_catalogue");
    char path[4096];
    return std::string(getcwd(path, sizeof path) != nullptr ? path : ".");
  }();
  fuzz::g_expectedFatals = kExpected;
  if (!fuzz::writeScratchFile("tarvo.inb", data, size)) return 0;
  CInventory inventory;
  try {
    if (inventory.loadCatalogue("tarvo.inb", folder.c_str())) useInventory(inventory, size > 0 ? data[size - 1] : 0);
  } catch (const fuzz::SExpectedFatal&) {
    // Only the version check may stop, and only on a version other than 2.
    if (size >= 4 && data[0] == 2 && data[1] == 0 && data[2] == 0 && data[3] == 0) {
      std::fprintf(stderr, "catalogue_fuzz: the version check stopped a version 2 catalogue\n");
      std::abort();
    }
  }
  return 0;
}
