// Fuzz target: the profile file "Vellicor.sav", in the saved-games folder of
// a scratch data home. The first byte picks how the rest becomes the file:
//   bit 0 clear  the rest is the payload (six slot records; zero-filled to
//                their size), written as a save container of the profile's
//                kind, as the game writes it
//   bit 0 set    the rest is the container's payload as stored, whatever its
//                size (a file the game must refuse when kind, size or end
//                marker are wrong)
// A fresh profile, bound to a small inventory (a tackle box of three lures)
// and statistics, then reads the slot table and loads every named slot in
// turn, building its record again after each; with bit 1 it finally deletes
// the first slot, writing the file back.
// A finding is a crash, a sanitizer report or any fatal error (the profile
// file is outside input: loading checks everything before use).

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/inventory.h"
#include "core/item.h"
#include "core/profile.h"
#include "core/save_container.h"
#include "core/statistics.h"
#include "fuzz_support.h"
#include "platform/save_storage.h"

namespace {

const char* const kExpected[] = {nullptr};

void quiet(const char*, float) {}

// The profile tests' inventory: one category of three lures in the box.
void fillInventory(CInventory& inventory) {
  CInventoryContainer* box = new CInventoryContainer;
  std::snprintf(box->name, sizeof box->name, "Tackle Box");
  inventory.containers.add(box);
  CInventoryCategory* lures = new CInventoryCategory;
  std::snprintf(lures->name, sizeof lures->name, "Lures");
  box->categories.add(lures);
  for (int32_t i = 0; i < 3; ++i) {
    CItem* item = new CItem;
    std::snprintf(item->name, sizeof item->name, "Lure %d", i);
    inventory.catalogue.add(item);
    lures->entries.add(SInventoryEntry{item, i == 0 ? 1 : 0, i == 0 ? -1 : 0, i == 0 ? 1 : 0, i == 0 ? -1 : 0});
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 18) return 0;
  static const bool started = [] {
    fuzz::enterScratchFolder("fuzz_profile");
    char path[4096];
    if (getcwd(path, sizeof path) == nullptr) std::abort();
    setenv("XDG_DATA_HOME", path, 1);
    invalidateDiskPathCache();
    setProfileMessageHook(quiet);
    return true;
  }();
  (void)started;
  fuzz::g_expectedFatals = kExpected;
  gSaveDevice = kSaveHardDiskDevice;
  const uint8_t mode = data[0];
  std::vector<uint8_t> payload(data + 1, data + size);
  if ((mode & 1) == 0) {
    payload.resize(kProfilePayloadSize, 0);
    writeSaveContainerBare(payload.data(), kProfilePayloadSize, kProfileFileName, kProfileContainerKind);
  } else {
    std::vector<uint8_t> stored = payload;
    writeSaveContainerBare(stored.empty() ? &mode : stored.data(), static_cast<int32_t>(stored.size()),
                           kProfileFileName, kProfileContainerKind + ((mode >> 2) & 1));
  }
  {
    CInventory inventory;
    fillInventory(inventory);
    CStatistics statistics;
    PlayerProfile profile;
    profile.inventory = &inventory;
    profile.statistics = &statistics;
    gPlayerProfile = &profile;
    profile.readSaveFile();
    std::vector<uint8_t> record(kProfileRecordSize);
    for (int32_t slot = 0; slot < kProfileSlots; ++slot) {
      if (gProfileSlotVacant[slot] != 0 || profile.slots == nullptr) continue;
      // The record's own name (the slot table keeps a shortened copy).
      char name[kProfileNameSize + 1] = {};
      std::memcpy(name, profile.slots + slot * kProfileRecordSize, kProfileNameSize);
      profile.load(name, 0);
      profile.buildRecord(record.data(), false);
    }
    profile.countFreeSlots();
    profile.isNameTaken();
    if ((mode & 2) != 0) profile.deleteSlot(0);
    profile.waitForJob();
  }
  gPlayerProfile = nullptr;
  return 0;
}
