#pragma once

// CInventory: what the store offers and what the player owns and uses. Named
// containers ("Shop", "Tackle Box", "Garage") hold named categories ("Lures",
// "Rods", "Reels", "Lines", "Boats") of entries; each entry points at a
// catalogue item (item.h) with an equipped state and a quantity. Containers
// and the catalogue come from "tarvo.inb" (loadCatalogue); the profile saves
// the entries' states as the 6,240-byte inventory image.
//
// Every operation addresses a container, a category and an entry by 0-based
// index; an invalid index never fails: look-ups answer their invalid value
// and changes do nothing. Names compare without regard to case.
//
// Equipped state: 1 equipped (at most one per category), 0 available, -1 not
// available (locked in "Shop", used up elsewhere). Quantity: -1 unlimited,
// 0 none, n units. Main thread only, except that a profile save reads the
// image built on the main thread.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/core/qx_array.h"
#include "core/item.h"

constexpr int32_t kInventoryNameSize = 256;
constexpr int32_t kInventoryImageRecords = 312;
constexpr int32_t kInventoryRecordSize = 20;
constexpr int32_t kInventoryImageSize = kInventoryImageRecords * kInventoryRecordSize;

struct SInventoryEntry {
  CItem* item;  ///< never null
  int32_t equipped;
  int32_t quantity;
  int32_t initialEquipped;
  int32_t initialQuantity;
};

class CInventoryCategory {
 public:
  CInventoryCategory();

  CItem* getItem(int32_t entry) const;
  /// -2 for an invalid entry.
  int32_t getQuantity(int32_t entry) const;
  int32_t findItem(const char* itemName) const;
  /// The first entry in state 1; else the first usable one (quantity -1 or
  /// above 0) becomes equipped; -1 when there is none.
  int32_t getEquippedIndex();
  /// Nothing for an invalid or unavailable entry; else the one equipped.
  void setEquipped(int32_t entry);
  void reequipDefault();
  /// False for an invalid or unlimited entry or when fewer units remain;
  /// reaching exactly 0 makes the entry unavailable.
  bool consume(int32_t entry, int32_t count);
  /// False for an invalid or unlimited entry; makes the entry available and
  /// equips the category's first usable entry when nothing is equipped.
  bool addQuantity(int32_t entry, int32_t count);
  bool isValid(int32_t entry) const { return entry >= 0 && entry < entries.count(); }

  QXArray<SInventoryEntry> entries;
  char name[kInventoryNameSize];
};

class CInventoryContainer {
 public:
  CInventoryContainer();
  ~CInventoryContainer();
  CInventoryContainer(const CInventoryContainer&) = delete;
  CInventoryContainer& operator=(const CInventoryContainer&) = delete;

  CInventoryCategory* getCategory(const char* categoryName) const;

  QXArray<CInventoryCategory*> categories;
  char name[kInventoryNameSize];
  uint32_t reserved;
  uint8_t flag;  ///< from the catalogue file
};

class CInventory {
 public:
  CInventory();
  /// Releases every entry's skins, then deletes containers, items and models.
  ~CInventory();
  CInventory(const CInventory&) = delete;
  CInventory& operator=(const CInventory&) = delete;

  // ------------------------------------------------ catalogue (catalogue_load.cpp)
  /// Reads the catalogue file `fileName` in `folder` once; true at once when
  /// it is loaded already. False for a missing or damaged file, with the
  /// reason in catalogueProblem and the file in cataloguePath. A version
  /// other than 2 is fatal, naming the file and both versions.
  bool loadCatalogue(const char* fileName, const char* folder);
  void addCatalogueItem(const char* name, const char* modelName, int32_t skinCount,
                        const char* const* skinNames, bool skinned, double price,
                        const char* description);
  CItem* findCatalogueItem(const char* name) const;
  void replaceCatalogueItem(const char* name, CItem* item);
  bool isCatalogueLoaded() const { return catalogueLoaded != 0; }

  // ------------------------------------------------ look-ups
  int32_t findContainer(const char* name) const;
  int32_t findCategory(int32_t container, const char* name) const;
  int32_t findItem(int32_t container, int32_t category, const char* itemName) const;
  CInventoryContainer* getContainer(const char* name) const;
  int32_t getCategoryCount(int32_t container) const;
  int32_t getEntryCount(int32_t container, int32_t category) const;
  const char* getCategoryName(int32_t container, int32_t category) const;
  CItem* getItem(int32_t container, int32_t category, int32_t entry) const;
  const char* getItemName(int32_t container, int32_t category, int32_t entry) const;
  const char* getItemDescription(int32_t container, int32_t category, int32_t entry) const;
  double getItemPrice(int32_t container, int32_t category, int32_t entry) const;
  int32_t getQuantity(int32_t container, int32_t category, int32_t entry) const;
  /// The quantity the catalogue gives an entry (what a new profile starts
  /// with); -2 for an invalid entry.
  int32_t getInitialQuantity(int32_t container, int32_t category, int32_t entry) const;
  int32_t getEquippedIndex(int32_t container, int32_t category);

  // ------------------------------------------------ changes
  void setEquipped(int32_t container, int32_t category, int32_t entry);
  bool consume(int32_t container, int32_t category, int32_t entry, int32_t count);
  bool addQuantity(int32_t container, int32_t category, int32_t entry, int32_t count);
  void unlockEntry(int32_t container, int32_t category, int32_t entry);
  /// In "Shop", every entry whose item has that name is unlocked.
  void unlockShopItem(const char* itemName);
  /// In "Tackle Box" (or "Garage"), in every category the first entry of that
  /// item is unlocked and gets one more unit.
  void winItem(const char* itemName, bool inGarage);

  /// The inventory pass: every entry back to the catalogue's values; answers
  /// the entry total times 20 (the image's record bytes).
  uint32_t resetEntries();
  /// One record per entry (at most 312) into the image, the rest zero.
  void writeImage();
  /// Applies the image's records; false for a container index out of range
  /// or a quantity below -1 on a valid entry.
  bool readImage();

  /// Lake levels: unowned tackle and unequipped boats let their models go.
  void releaseUnusedModels();
  /// Front-end levels: every catalogue item binds its model again.
  void bindAllModels();

  CInventoryCategory* getCategory(int32_t container, int32_t category) const;

  QXArray<CInventoryContainer*> containers;
  int32_t entryTotal;
  QXArray<CItem*> catalogue;
  QXArray<SItemModel*> models;
  uint32_t reserved;
  uint8_t image[kInventoryImageSize];
  uint8_t catalogueLoaded;

  /// Why the last loadCatalogue failed (the store tells the player).
  enum ECatalogueProblem : uint8_t {
    eCatalogueFine = 0,     ///< loaded, or not tried yet
    eCatalogueMissing = 1,  ///< the file could not be opened
    eCatalogueEmpty = 2,    ///< the file holds no items
    eCatalogueDamaged = 3,  ///< the file could not be read whole or is damaged
  };
  uint8_t catalogueProblem = eCatalogueFine;
  /// The file the last loadCatalogue read, as "folder\name".
  char cataloguePath[kInventoryNameSize] = {};
  /// Set once the player has been told that the store has no items.
  uint8_t catalogueProblemTold = 0;

 private:
  /// Case-folded item name -> first catalogue position, kept by
  /// addCatalogueItem; used while it covers the whole catalogue.
  std::unordered_map<std::string, int32_t> m_nameIndex;
  int32_t m_indexedCount = 0;
};

/// The catalogue reader's step after a typed item's block (catalogue_load.cpp):
/// puts `typed` in place of the generic item named `name` and deletes the
/// generic one; with no such item (an empty name, or a model that failed to
/// bind) only `typed` is deleted. A generic item without its display model
/// record is fatal, naming the catalogue file, the item and its kind.
void replaceWithTypedItem(CInventory& inventory, const char* cataloguePath, const char* name, uint32_t kind,
                          CItem* typed);
/// The player's text for a store without items (message list keys): the
/// reason and the catalogue file; empty when the catalogue is loaded or was
/// not tried.
void catalogueProblemText(const CInventory& inventory, char* out, int32_t size);

/// The game's one inventory; null until the level sequence first sets it.
extern CInventory* gInventory;
/// The static inventory object gInventory points at.
CInventory& getStaticInventory();

/// The level sequence's equipment step: the first call loads "tarvo.inb"
/// from the folder "data" and links the profile to the statistics; later
/// calls bind every item's model on front-end levels and release the unowned
/// ones elsewhere. False when the catalogue could not be loaded.
bool prepareLevelEquipment(bool frontEndLevel);
/// Points the globals at the static inventory and statistics and runs the
/// profile's statistics link (start-up and the first catalogue load).
void linkGameProfile();
