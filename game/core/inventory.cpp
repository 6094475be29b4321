/*
 * Keeps the player's and the shop's goods as containers of categories of entries, where each entry
 * points to an item and carries its quantity and equipped state. Callers address an entry by three
 * indices; CInventory checks them and hands the work to the category, and a bad index gives a
 * harmless default. The catalogue and the model list own the items and display models that the
 * entries share. resetEntries puts the entries in their starting state and counts them, and
 * writeImage and readImage depend on that count when they turn the entries into save records and
 * back.
 */
#include "core/inventory.h"

#include <cstring>

#include "base/core/string_utils.h"

CInventory* gInventory = nullptr;

// Built on the first call and kept until the program ends. It doesn't set gInventory.
CInventory& getStaticInventory() {
  static CInventory inventory;
  return inventory;
}

namespace {

// Writes the lowest byte first, whatever the machine's own byte order or the alignment of at: 258
// becomes 02 01 00 00. The unsigned copy makes the shifts well defined for negative values, and -1
// becomes four FF bytes.
void putI32(uint8_t* at, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

int32_t getI32(const uint8_t* at) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 128 or more
  // would be shifted into the sign bit.
  return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                              (static_cast<uint32_t>(at[2]) << 16) |
                              (static_cast<uint32_t>(at[3]) << 24));
}

// A quantity of -1 is a stock that isn't counted: always usable, while consume and addQuantity
// refuse to change it.
bool isUsable(const SInventoryEntry& entry) { return entry.quantity == -1 || entry.quantity > 0; }

// A save whose "Garage" "Boats" holds twelve records was made with the
// older garage: the "Jon Boat", "Bass Runner 17" and "Tournament 21" ahead
// of the nine hulls. Each of its boats loads as the hull named here.
constexpr int32_t kOlderGarageBoatCount = 12;
// Indexed by the entry number in the older save. Entries 0, 1 and 2 name the same hulls as 3, 5
// and 7, so two old boats can land on one hull, which readImage has to merge.
const char* const kOlderGarageHulls[kOlderGarageBoatCount] = {
    "Brennic Panline 16",    // Jon Boat: the cheapest hull, as a new profile's
    "Brennic Duoline 16 QR",  // Bass Runner 17
    "Brennic Circuit M-7",    // Tournament 21
    "Brennic Panline 16",    "Brennic Duoline 15", "Brennic Duoline 16 QR", "Brennic Duoline 18 Q",
    "Brennic Circuit M-7",   "Vasko 510",          "Vasko 730",             "Vasko R5",
    "Vasko R8",
};

}  // namespace

// ------------------------------------------------ category

CInventoryCategory::CInventoryCategory() : name{} {}

CItem* CInventoryCategory::getItem(int32_t entry) const {
  return isValid(entry) ? entries[entry].item : nullptr;
}

int32_t CInventoryCategory::getQuantity(int32_t entry) const {
  // -2 marks a missing entry, because -1 is a real quantity.
  return isValid(entry) ? entries[entry].quantity : -2;
}

// Ignores case and returns the first match, so of two entries with one name the lower index is
// found. Each entry must have an item.
int32_t CInventoryCategory::findItem(const char* itemName) const {
  for (int32_t i = 0; i < entries.count(); ++i) {
    if (strcmpNoCase(entries[i].item->name, itemName) == 0) return i;
  }
  return -1;
}

// Not a plain read: when no entry is marked 1, it equips the first usable one, judged by quantity
// alone, and returns that. It gives -1 if nothing is usable.
int32_t CInventoryCategory::getEquippedIndex() {
  for (int32_t i = 0; i < entries.count(); ++i) {
    if (entries[i].equipped == 1) return i;
  }
  for (int32_t i = 0; i < entries.count(); ++i) {
    if (isUsable(entries[i])) {
      entries[i].equipped = 1;
      return i;
    }
  }
  return -1;
}

// Equipped is 1 for the entry in use, 0 for one that may be chosen and -1 for a locked one, which
// is refused here. Clearing only the 1s keeps the other locks in place and leaves a single entry
// equipped.
void CInventoryCategory::setEquipped(int32_t entry) {
  if (!isValid(entry) || entries[entry].equipped == -1) return;
  for (int32_t i = 0; i < entries.count(); ++i) {
    if (entries[i].equipped == 1) entries[i].equipped = 0;
  }
  entries[entry].equipped = 1;
}

void CInventoryCategory::reequipDefault() {
  for (int32_t i = 0; i < entries.count(); ++i) {
    // Only the first entry marked as the starting one is tried; if it is locked by now,
    // setEquipped leaves things as they are.
    if (entries[i].initialEquipped == 1) {
      setEquipped(i);
      return;
    }
  }
}

bool CInventoryCategory::consume(int32_t entry, int32_t count) {
  if (!isValid(entry) || entries[entry].quantity < 0) return false;
  SInventoryEntry& e = entries[entry];
  // Worked out in 64 bits so that the difference can't overflow before it is tested.
  const int64_t left = static_cast<int64_t>(e.quantity) - count;
  if (left < 0) {
    e.quantity = 0;
    return false;
  }
  e.quantity = static_cast<int32_t>(left);
  // Using the last unit locks the entry and so takes it out of use: 3 less 3 leaves quantity 0 and
  // equipped -1. addQuantity lifts the lock again.
  if (e.quantity == 0) e.equipped = -1;
  return true;
}

bool CInventoryCategory::addQuantity(int32_t entry, int32_t count) {
  if (!isValid(entry) || entries[entry].quantity < 0) return false;
  const int64_t sum = static_cast<int64_t>(entries[entry].quantity) + count;
  // Quantities are counts of units: a sum past the i32 range is held at its top.
  entries[entry].quantity = sum > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(sum);
  if (entries[entry].equipped == -1) entries[entry].equipped = 0;
  // Called for its side effect: if nothing in the category was equipped, the first usable entry
  // now is.
  getEquippedIndex();
  return true;
}

// ------------------------------------------------ container

CInventoryContainer::CInventoryContainer() : name{}, reserved(0), flag(0) {}

// The container owns its categories but not the items in their entries, which belong to the
// inventory's catalogue.
CInventoryContainer::~CInventoryContainer() {
  for (int32_t i = 0; i < categories.count(); ++i) delete categories[i];
}

CInventoryCategory* CInventoryContainer::getCategory(const char* categoryName) const {
  for (int32_t i = 0; i < categories.count(); ++i) {
    if (strcmpNoCase(categories[i]->name, categoryName) == 0) return categories[i];
  }
  return nullptr;
}

// ------------------------------------------------ inventory

CInventory::CInventory() : entryTotal(0), reserved(0), image{}, catalogueLoaded(0) {}

// Entries point to items and items to models, so the teardown goes in that order: skin materials
// while the items still exist, then containers, items and, last, the models.
CInventory::~CInventory() {
  for (int32_t c = 0; c < containers.count(); ++c) {
    for (int32_t k = 0; k < containers[c]->categories.count(); ++k) {
      CInventoryCategory* category = containers[c]->categories[k];
      for (int32_t e = 0; e < category->entries.count(); ++e) {
        category->entries[e].item->releaseSkinMaterials();
      }
    }
    delete containers[c];
  }
  for (int32_t i = 0; i < catalogue.count(); ++i) delete catalogue[i];
  IItemModelHost& host = getItemModelHost();
  for (int32_t i = 0; i < models.count(); ++i) {
    SItemModel* model = models[i];
    // A bound model is released before its instance is destroyed, since the release still needs
    // the instance.
    if (model->bound) host.releaseModel(model->instance, model->skinned != 0);
    if (model->instance != nullptr) host.destroyModelInstance(model->instance, model->skinned != 0);
    delete model;
  }
  if (gInventory == this) gInventory = nullptr;
}

// The index check that the lookups below rely on: null for either index out of range, including
// the -1 of a failed search.
CInventoryCategory* CInventory::getCategory(int32_t container, int32_t category) const {
  if (container < 0 || container >= containers.count()) return nullptr;
  const CInventoryContainer* c = containers[container];
  if (category < 0 || category >= c->categories.count()) return nullptr;
  return c->categories[category];
}

int32_t CInventory::findContainer(const char* name) const {
  for (int32_t i = 0; i < containers.count(); ++i) {
    if (strcmpNoCase(containers[i]->name, name) == 0) return i;
  }
  return -1;
}

int32_t CInventory::findCategory(int32_t container, const char* name) const {
  if (container < 0 || container >= containers.count()) return -1;
  const CInventoryContainer* c = containers[container];
  for (int32_t i = 0; i < c->categories.count(); ++i) {
    if (strcmpNoCase(c->categories[i]->name, name) == 0) return i;
  }
  return -1;
}

int32_t CInventory::findItem(int32_t container, int32_t category, const char* itemName) const {
  const CInventoryCategory* c = getCategory(container, category);
  return c != nullptr ? c->findItem(itemName) : -1;
}

CInventoryContainer* CInventory::getContainer(const char* name) const {
  const int32_t index = findContainer(name);
  return index >= 0 ? containers[index] : nullptr;
}

int32_t CInventory::getCategoryCount(int32_t container) const {
  // 0 for a container that wasn't found, so the loops in unlockShopItem and winItem simply don't
  // run when theirs is missing.
  if (container < 0 || container >= containers.count()) return 0;
  return containers[container]->categories.count();
}

int32_t CInventory::getEntryCount(int32_t container, int32_t category) const {
  const CInventoryCategory* c = getCategory(container, category);
  return c != nullptr ? c->entries.count() : 0;
}

const char* CInventory::getCategoryName(int32_t container, int32_t category) const {
  const CInventoryCategory* c = getCategory(container, category);
  return c != nullptr ? c->name : nullptr;
}

CItem* CInventory::getItem(int32_t container, int32_t category, int32_t entry) const {
  const CInventoryCategory* c = getCategory(container, category);
  return c != nullptr ? c->getItem(entry) : nullptr;
}

const char* CInventory::getItemName(int32_t container, int32_t category, int32_t entry) const {
  const CItem* item = getItem(container, category, entry);
  return item != nullptr ? item->name : nullptr;
}

const char* CInventory::getItemDescription(int32_t container, int32_t category,
                                           int32_t entry) const {
  const CItem* item = getItem(container, category, entry);
  return item != nullptr ? item->description : nullptr;
}

double CInventory::getItemPrice(int32_t container, int32_t category, int32_t entry) const {
  const CItem* item = getItem(container, category, entry);
  // -1 means there is no such item, which keeps it apart from an item priced at 0.
  return item != nullptr ? item->price : -1.0;
}

int32_t CInventory::getQuantity(int32_t container, int32_t category, int32_t entry) const {
  const CInventoryCategory* c = getCategory(container, category);
  return c != nullptr ? c->getQuantity(entry) : -2;
}

int32_t CInventory::getInitialQuantity(int32_t container, int32_t category, int32_t entry) const {
  const CInventoryCategory* c = getCategory(container, category);
  return c != nullptr && c->isValid(entry) ? c->entries[entry].initialQuantity : -2;
}

int32_t CInventory::getEquippedIndex(int32_t container, int32_t category) {
  CInventoryCategory* c = getCategory(container, category);
  return c != nullptr ? c->getEquippedIndex() : -1;
}

void CInventory::setEquipped(int32_t container, int32_t category, int32_t entry) {
  if (CInventoryCategory* c = getCategory(container, category)) c->setEquipped(entry);
}

bool CInventory::consume(int32_t container, int32_t category, int32_t entry, int32_t count) {
  CInventoryCategory* c = getCategory(container, category);
  return c != nullptr && c->consume(entry, count);
}

bool CInventory::addQuantity(int32_t container, int32_t category, int32_t entry, int32_t count) {
  CInventoryCategory* c = getCategory(container, category);
  return c != nullptr && c->addQuantity(entry, count);
}

void CInventory::unlockEntry(int32_t container, int32_t category, int32_t entry) {
  CInventoryCategory* c = getCategory(container, category);
  // Acts on locked entries alone, so an entry already in use stays equipped.
  if (c != nullptr && c->isValid(entry) && c->entries[entry].equipped == -1) {
    c->entries[entry].equipped = 0;
  }
}

// Goes on after a match, so an item listed in several categories of the shop is unlocked in each.
void CInventory::unlockShopItem(const char* itemName) {
  const int32_t shop = findContainer("Shop");
  for (int32_t k = 0; k < getCategoryCount(shop); ++k) {
    CInventoryCategory* c = getCategory(shop, k);
    for (int32_t e = 0; e < c->entries.count(); ++e) {
      if (strcmpNoCase(c->entries[e].item->name, itemName) == 0) unlockEntry(shop, k, e);
    }
  }
}

void CInventory::winItem(const char* itemName, bool inGarage) {
  const int32_t container = findContainer(inGarage ? "Garage" : "Tackle Box");
  for (int32_t k = 0; k < getCategoryCount(container); ++k) {
    const int32_t entry = findItem(container, k, itemName);
    if (entry < 0) continue;
    // Needed besides addQuantity, which returns before lifting the lock when the quantity is -1.
    unlockEntry(container, k, entry);
    addQuantity(container, k, entry, 1);
  }
}

// Puts the entries back to their starting values, refreshes entryTotal and returns the bytes their
// records take up. While entryTotal is 0, writeImage writes no records and readImage applies none.
uint32_t CInventory::resetEntries() {
  int32_t total = 0;
  for (int32_t c = 0; c < containers.count(); ++c) {
    for (int32_t k = 0; k < containers[c]->categories.count(); ++k) {
      CInventoryCategory* category = containers[c]->categories[k];
      for (int32_t e = 0; e < category->entries.count(); ++e) {
        SInventoryEntry& entry = category->entries[e];
        entry.equipped = entry.initialEquipped;
        entry.quantity = entry.initialQuantity;
      }
      total += category->entries.count();
    }
  }
  entryTotal = total;
  return static_cast<uint32_t>(total) * kInventoryRecordSize;
}

void CInventory::writeImage() {
  // The zeros left behind the last record are what readImage takes as the end of the list.
  memset(image, 0, sizeof image);
  if (entryTotal == 0) return;
  int32_t written = 0;
  for (int32_t c = 0; c < containers.count(); ++c) {
    for (int32_t k = 0; k < containers[c]->categories.count(); ++k) {
      const CInventoryCategory* category = containers[c]->categories[k];
      for (int32_t e = 0; e < category->entries.count(); ++e) {
        if (written >= entryTotal || written >= kInventoryImageRecords) return;
        uint8_t* record = image + written * kInventoryRecordSize;
        // A record is five 32-bit values: container, category, entry, equipped and quantity. The
        // three nested loops give the rising order that readImage checks.
        putI32(record, c);
        putI32(record + 4, k);
        putI32(record + 8, e);
        putI32(record + 12, category->entries[e].equipped);
        putI32(record + 16, category->entries[e].quantity);
        ++written;
      }
    }
  }
}

bool CInventory::readImage() {
  // Without a catalogue there is no entry to apply a record to.
  if (entryTotal == 0) return true;
  // The records come in container, category and entry order, the bytes
  // after the last one zero: the first record that is not past the one
  // before it ends them, whatever the catalogue's entry count now.
  int32_t count = 0;
  for (int64_t last = 0; count < kInventoryImageRecords; ++count) {
    const uint8_t* record = image + count * kInventoryRecordSize;
    // Packs the three indices into one number that sorts in their order, as long as category and
    // entry stay below 2^20: category 1, entry 2 of container 0 gives 1048576 + 2 = 1048578.
    const int64_t key = int64_t(getI32(record)) * (int64_t(1) << 40) + int64_t(getI32(record + 4)) * (1 << 20) +
                        getI32(record + 8);
    // The first record is exempt because (0, 0, 0) has key 0, the same as the starting value of
    // last.
    if (count > 0 && key <= last) break;
    last = key;
  }
  const int32_t garage = findContainer("Garage");
  const int32_t boats = findCategory(garage, "Boats");
  CInventoryCategory* garageBoats = getCategory(garage, boats);
  int32_t savedBoats = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* record = image + i * kInventoryRecordSize;
    savedBoats += getI32(record) == garage && getI32(record + 4) == boats ? 1 : 0;
  }
  // Twelve saved boats mean the older garage only if the present one doesn't also have twelve;
  // otherwise the records are taken by their own indices.
  const bool olderGarage = garageBoats != nullptr && savedBoats == kOlderGarageBoatCount &&
                           garageBoats->entries.count() != kOlderGarageBoatCount;
  bool boatTaken[kOlderGarageBoatCount] = {};
  int32_t olderEquipped = -1;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* record = image + i * kInventoryRecordSize;
    const int32_t c = getI32(record);
    // A container out of range fails the load, whereas a category or entry that the catalogue
    // doesn't have is skipped below.
    if (c < 0 || c >= containers.count()) return false;
    CInventoryCategory* category = getCategory(c, getI32(record + 4));
    int32_t e = getI32(record + 8);
    const int32_t equipped = getI32(record + 12);
    const int32_t quantity = getI32(record + 16);
    if (category != nullptr && category == garageBoats && olderGarage) {
      // Each boat of the older garage stands for the hull named for it;
      // two that stand for one hull give it the larger quantity.
      e = e >= 0 && e < kOlderGarageBoatCount ? findItem(garage, boats, kOlderGarageHulls[e]) : -1;
      if (!category->isValid(e) || e >= kOlderGarageBoatCount) continue;
      if (quantity < -1) return false;
      SInventoryEntry& entry = category->entries[e];
      // Quantities 1 and 0 for one hull give 1 in either order: the first record sets the value,
      // and the second replaces it unless it is smaller.
      entry.quantity = boatTaken[e] && entry.quantity > quantity ? entry.quantity : quantity;
      // The first record for a hull lifts any lock the catalogue gave it, so that setEquipped can
      // accept it after the loop.
      if (!boatTaken[e]) entry.equipped = 0;
      boatTaken[e] = true;
      if (equipped == 1) olderEquipped = e;
      continue;
    }
    if (category == nullptr || !category->isValid(e)) continue;
    // A saved -1 isn't copied; the entry then keeps the equipped state it had before the load,
    // while its quantity is still taken from the record.
    if (equipped == 0 || equipped == 1) category->entries[e].equipped = equipped;
    if (quantity < -1) return false;
    category->entries[e].quantity = quantity;
  }
  // Left until the loop is done, so that it also clears a hull that was equipped beforehand but
  // has no record in the older save.
  if (olderEquipped >= 0) garageBoats->setEquipped(olderEquipped);
  return true;
}

void CInventory::releaseUnusedModels() {
  // Entries that keep their models: owned tackle and the equipped boats. A
  // display model shared with one of them stays loaded.
  CInventoryContainer* box = getContainer("Tackle Box");
  CInventoryContainer* garage = getContainer("Garage");
  // Entries are first sorted into released and kept, and nothing is let go until both lists are
  // complete, because a later entry may still need a model that an earlier one gives up.
  QXArray<CItem*> released;
  QXArray<const SItemModel*> kept;
  for (CInventoryContainer* container : {box, garage}) {
    if (container == nullptr) continue;
    for (int32_t k = 0; k < container->categories.count(); ++k) {
      CInventoryCategory* category = container->categories[k];
      // May equip a boat as a side effect. With no usable boat it is -1, which matches no entry,
      // so the whole category is released.
      const int32_t equipped = container == garage ? category->getEquippedIndex() : -1;
      for (int32_t e = 0; e < category->entries.count(); ++e) {
        const SInventoryEntry& entry = category->entries[e];
        // Tackle is released only at quantity 0, so an uncounted stock of -1 keeps its model.
        const bool release = container == box ? entry.quantity == 0 : e != equipped;
        if (release) {
          released.add(entry.item);
        } else {
          kept.add(entry.item->model);
        }
      }
    }
  }
  for (CItem* item : released) {
    bool shared = false;
    for (const SItemModel* model : kept) shared = shared || model == item->model;
    if (shared) {
      // The skin materials are the item's own and can go, but the shared model must stay for the
      // entry that keeps it.
      item->releaseSkinMaterials();
    } else {
      item->releaseModel();
    }
  }
}

void CInventory::bindAllModels() {
  // Goes through the catalogue, which holds each item once, rather than the entries, where one
  // item may appear several times.
  for (int32_t i = 0; i < catalogue.count(); ++i) catalogue[i]->bindModel(false);
}
