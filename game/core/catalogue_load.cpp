// Reading the equipment catalogue "tarvo.inb" into the inventory.
//
// The file is outside input: it is read whole into memory and parsed through
// a bounded cursor, so a string longer than its field, a string without its
// final NUL, or a count that claims more than the bytes left fails the load
// instead of reading past the data.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/fatal_error.h"
#include "base/core/message_format.h"
#include "base/core/string_utils.h"
#include "base/io/file_stream.h"
#include "core/inventory.h"
#include "platform/message_list.h"

namespace {

constexpr uint32_t kCatalogueVersion = 2;
// Each size here equals the bytes its reader consumes. For a lure that is 27 integers (12 + 1 + 3
// + 4 + 5 + 1 + 1) and 9 floats of 4 bytes, 144 in all, plus 4 flag bytes. A field added to a
// reader must change its size too, or the length check at the reader's top no longer covers its
// reads.
constexpr int32_t kLureBlockSize = 148;
constexpr int32_t kRodBlockSize = 12;
constexpr int32_t kReelBlockSize = 12;
constexpr int32_t kLineBlockSize = 20;
constexpr int32_t kBoatBlockSize = 16;

// Little-endian reader over bytes it does not own, so the buffer must outlive it. Failure is
// sticky: once m_ok is false, reads give zero or an empty string and the position stays put, so a
// caller can read several fields and check ok() once afterwards.
class CCatalogueCursor {
 public:
  CCatalogueCursor(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

  bool ok() const { return m_ok; }
  size_t left() const { return m_size - m_position; }

  const uint8_t* take(size_t count) {
    // Comparing with left() instead of adding count to m_position keeps a huge count from
    // wrapping. m_position never passes m_size, so left() cannot wrap either.
    if (!m_ok || count > left()) {
      m_ok = false;
      return nullptr;
    }
    const uint8_t* at = m_data + m_position;
    m_position += count;
    return at;
  }
  uint32_t u32() {
    const uint8_t* at = take(4);
    if (at == nullptr) return 0;
    // Shifting the bytes into place gives the same value on any machine: 02 00 00 00 reads as 2.
    // The casts keep a top byte of 0x80 or more from being shifted into the sign bit of an int.
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32() {
    const uint32_t bits = u32();
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
  }
  double f64() {
    // The halves are read in separate statements to fix their order, low half first. Inside one
    // expression the compiler could make the two u32() calls in either order.
    const uint64_t low = u32();
    const uint64_t high = u32();
    const uint64_t bits = low | (high << 32);
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
  }
  uint8_t u8() {
    const uint8_t* at = take(1);
    return at != nullptr ? *at : 0;
  }
  /// A counted string of at most `size` bytes with its NUL at the end.
  void string(char* out, int32_t size) {
    // The count includes the NUL: "Rod" is stored as 4 and then four bytes, and a 128-byte field
    // takes at most 127 characters. out is emptied before the checks, so it is a valid string even
    // after a failure.
    const uint32_t count = u32();
    out[0] = 0;
    if (!m_ok) return;
    if (count == 0 || count > static_cast<uint32_t>(size)) {
      m_ok = false;
      return;
    }
    const uint8_t* at = take(count);
    if (at == nullptr) return;
    if (at[count - 1] != 0) {
      m_ok = false;
      return;
    }
    memcpy(out, at, count);
  }
  /// A count of records each at least `minimumBytes` long.
  uint32_t count(size_t minimumBytes) {
    const uint32_t n = u32();
    // The product is taken in 64 bits so that it cannot wrap: 0x10000000 entries of 13 bytes need
    // 3,489,660,928 bytes. The 0 returned on failure keeps the caller's loop from starting.
    if (m_ok && static_cast<uint64_t>(n) * minimumBytes > left()) m_ok = false;
    return m_ok ? n : 0;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_position = 0;
  bool m_ok = true;
};

// Makes the key of m_nameIndex. Adding and looking up must both fold through here, or names that
// differ only in case would miss each other.
std::string foldedName(const char* name) {
  std::string key(name);
  for (char& c : key) c = foldChar(c);
  return key;
}

// eCatalogueFine with the bytes, eCatalogueMissing when the file does not
// open, eCatalogueDamaged when a read fails.
uint8_t readWholeFile(const char* folder, const char* fileName, std::vector<uint8_t>& bytes) {
  CInStreamFile in;
  if (!in.openInFolder(folder, fileName, true)) return CInventory::eCatalogueMissing;
  uint8_t chunk[65536];
  for (;;) {
    const int32_t got = in.read(chunk, sizeof chunk);
    // -2 has to be tested before the general end condition below, or a failed read would pass for
    // the end of the file and the part read so far would be parsed.
    if (got == -2) {
      in.close();
      return CInventory::eCatalogueDamaged;
    }
    if (got <= 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  in.close();
  return CInventory::eCatalogueFine;
}

const char* kindName(uint32_t kind) {
  switch (kind) {
    case kItemLure: return "lure";
    case kItemRod: return "rod";
    case kItemLine: return "line";
    case kItemReel: return "reel";
    case kItemBoat: return "boat";
    default: return "unknown";
  }
}

// The reader of one typed block: the block is always consumed, whether or
// not the generic item exists.
struct SBlockReader {
  CInventory& inventory;
  const char* path;
  uint32_t kind;
  // Passes ownership of typed on; the reader must not touch the item afterwards.
  void type(const char* name, CItem* typed) const { replaceWithTypedItem(inventory, path, name, kind, typed); }
};

void readLure(CCatalogueCursor& in, const SBlockReader& reader, const char* name) {
  // On a short block take() is asked for more than is left, which marks the cursor failed and ends
  // the item loop in loadCatalogue. Testing first means no item is allocated for a block that
  // cannot be filled. The other block readers do the same.
  if (in.left() < kLureBlockSize) {
    in.take(kLureBlockSize);
    return;
  }
  CItemLure* lure = new CItemLure;
  for (int32_t& rating : lure->speciesRatings) rating = in.i32();
  lure->category = in.i32();
  for (int32_t& value : lure->tuning1) value = in.i32();
  for (int32_t& bonus : lure->conditionBonus) bonus = in.i32();
  for (int32_t& value : lure->tuning2) value = in.i32();
  lure->tuning3 = in.i32();
  lure->tuning4 = in.i32();
  // The file holds nine motion values; the tenth, motion[9], is worked out from the name below.
  for (int32_t i = 0; i < 9; ++i) lure->motion[i] = in.f32();
  in.take(4);  // the stored flag bytes give way to the name's flags
  lure->motion[9] = lureMotion9FromName(name);
  lureFlagsFromName(name, lure->specialFlags);
  reader.type(name, lure);
}

void readRod(CCatalogueCursor& in, const SBlockReader& reader, const char* name) {
  if (in.left() < kRodBlockSize) {
    in.take(kRodBlockSize);
    return;
  }
  CItemRod* rod = new CItemRod;
  rod->value1 = in.i32();
  rod->action = in.i32();
  // The file stores an integer here, and it is converted by value, not by bits: 9 becomes 9.0f.
  rod->value3 = static_cast<float>(in.i32());
  rod->series = rodSeriesFromName(name);
  reader.type(name, rod);
}

void readReel(CCatalogueCursor& in, const SBlockReader& reader, const char* name) {
  if (in.left() < kReelBlockSize) {
    in.take(kReelBlockSize);
    return;
  }
  CItemReel* reel = new CItemReel;
  reel->reelKind = in.i32();
  reel->value = in.f32();
  reel->reelClass = in.i32();
  reader.type(name, reel);
}

void readLine(CCatalogueCursor& in, const SBlockReader& reader, const char* name) {
  if (in.left() < kLineBlockSize) {
    in.take(kLineBlockSize);
    return;
  }
  CItemLine* line = new CItemLine;
  for (int32_t& value : line->values) value = in.i32();
  line->value5 = in.i32();
  reader.type(name, line);
}

void readBoat(CCatalogueCursor& in, const SBlockReader& reader, const char* name) {
  if (in.left() < kBoatBlockSize) {
    in.take(kBoatBlockSize);
    return;
  }
  CItemBoat* boat = new CItemBoat;
  for (float& value : boat->values) value = in.f32();
  reader.type(name, boat);
}

// Smallest encodings, so that counts are checked against the bytes left.
constexpr size_t kMinItemRecord = 4 + 5 + 8 + 5 + 5 + 4 + 1;
// A string takes at least 5 bytes, its 4-byte count and the NUL. A container adds 1 flag byte and
// a 4-byte category count, 10 in all.
constexpr size_t kMinContainer = 5 + 1 + 4;
constexpr size_t kMinCategory = 5 + 4;
// A name and two 4-byte integers, 13 bytes.
constexpr size_t kMinEntry = 5 + 4 + 4;

// Must run after the items are read and typed: entries keep CItem pointers, and
// replaceWithTypedItem deletes the generic items it replaces. Containers and categories are
// attached before their contents are read, so a failed load leaves the part read so far in the
// inventory.
bool readContainers(CCatalogueCursor& in, CInventory& inventory) {
  const uint32_t containerCount = in.count(kMinContainer);
  for (uint32_t c = 0; c < containerCount && in.ok(); ++c) {
    CInventoryContainer* container = new CInventoryContainer;
    in.string(container->name, kInventoryNameSize);
    container->flag = in.u8();
    inventory.containers.add(container);
    const uint32_t categoryCount = in.count(kMinCategory);
    for (uint32_t k = 0; k < categoryCount && in.ok(); ++k) {
      CInventoryCategory* category = new CInventoryCategory;
      in.string(category->name, kInventoryNameSize);
      container->categories.add(category);
      const uint32_t entryCount = in.count(kMinEntry);
      for (uint32_t e = 0; e < entryCount && in.ok(); ++e) {
        char itemName[kInventoryNameSize];
        in.string(itemName, kInventoryNameSize);
        const int32_t equipped = in.i32();
        const int32_t quantity = in.i32();
        // This leaves only the entry loop; the two outer loops end because their conditions test
        // in.ok() as well.
        if (!in.ok()) break;
        CItem* item = inventory.findCatalogueItem(itemName);
        // The item may have been dropped because its model did not load. The entry's bytes are
        // already consumed, so the next entry starts at the right place.
        if (item == nullptr) continue;
        // The stored equipped and quantity values fill both pairs of the entry, which therefore
        // start out equal.
        category->entries.add(SInventoryEntry{item, equipped, quantity, equipped, quantity});
      }
    }
  }
  return in.ok();
}

}  // namespace

// Takes ownership of typed: it ends up in the generic item's catalogue slot or is deleted here.
void replaceWithTypedItem(CInventory& inventory, const char* cataloguePath, const char* name, uint32_t kind,
                          CItem* typed) {
  CItem* generic = inventory.findCatalogueItem(name);
  // No generic item is found when addCatalogueItem refused the record or dropped it over its
  // model.
  if (generic == nullptr || name[0] == 0) {
    delete typed;
    return;
  }
  if (generic->model == nullptr) {
    FATAL_ERROR("Equipment catalogue %s: the %s item '%s' (kind %u) has no display model record; every item "
                "gets one when it is read",
                cataloguePath, kindName(kind), name, kind);
  }
  // The generic item goes last: its fields are copied first, and the catalogue slot points at it
  // until replaceCatalogueItem has run.
  typed->takeCommonFields(*generic);
  typed->bindModel(false);
  inventory.replaceCatalogueItem(name, typed);
  delete generic;
}

bool CInventory::loadCatalogue(const char* fileName, const char* folder) {
  // With items already present the call succeeds before it touches the path, the problem code or
  // the file, so items are not added twice.
  if (catalogue.count() > 0) return true;
  // This path serves the messages only; the file is opened by folder and name. It is set before
  // the read so that a missing file can be named too.
  snprintf(cataloguePath, sizeof cataloguePath, "%s\\%s", folder, fileName);
  std::vector<uint8_t> bytes;
  catalogueProblem = readWholeFile(folder, fileName, bytes);
  if (catalogueProblem != eCatalogueFine) return false;
  // From here on every failure is a damaged file, unless it holds no items.
  catalogueProblem = eCatalogueDamaged;
  CCatalogueCursor in(bytes.data(), bytes.size());
  const uint32_t version = in.u32();
  if (!in.ok()) return false;
  if (version != kCatalogueVersion) {
    FATAL_ERROR("Equipment catalogue %s: version %u, expected version %u", cataloguePath, version,
                kCatalogueVersion);
  }
  const int32_t itemCount = in.i32();
  if (!in.ok()) return false;
  // The count is signed, and this test must come before the size check: a negative count cast to
  // uint64_t would turn into a huge one.
  if (itemCount <= 0) {
    catalogueProblem = eCatalogueEmpty;
    return false;
  }
  // A record takes at least 32 bytes, so a count of 1000000 needs 32,000,000 bytes left.
  if (static_cast<uint64_t>(itemCount) * kMinItemRecord > in.left()) return false;

  for (int32_t i = 0; i < itemCount && in.ok(); ++i) {
    const uint32_t kind = in.u32();
    char name[kItemNameSize];
    char description[kItemDescriptionSize];
    char modelName[kItemModelNameSize];
    in.string(name, kItemNameSize);
    const double price = in.f64();
    in.string(description, kItemDescriptionSize);
    in.string(modelName, kItemModelNameSize);
    const uint32_t skinCount = in.u32();
    char skins[kItemSkins][kItemSkinNameSize];
    const char* skinNames[kItemSkins];
    for (int32_t s = 0; s < kItemSkins; ++s) {
      skins[s][0] = 0;
      // At most kItemSkins names are read, whatever the count says. Unused slots hold empty
      // strings, so each pointer in skinNames is valid.
      if (static_cast<uint32_t>(s) < skinCount) in.string(skins[s], kItemSkinNameSize);
      skinNames[s] = skins[s];
    }
    const bool skinned = in.u8() != 0;
    // Stops before a half-read record can become a catalogue item.
    if (!in.ok()) break;
    // The count is clamped while still unsigned; cast first, 0xFFFFFFFF would become -1 instead of
    // 4.
    addCatalogueItem(name, modelName, static_cast<int32_t>(skinCount > 4 ? 4 : skinCount),
                     skinNames, skinned, price, description);
    const SBlockReader reader{*this, cataloguePath, kind};
    switch (kind) {
      case kItemLure:
        readLure(in, reader, name);
        break;
      case kItemRod:
        readRod(in, reader, name);
        break;
      case kItemLine:
        readLine(in, reader, name);
        break;
      case kItemReel:
        readReel(in, reader, name);
        break;
      case kItemBoat:
        readBoat(in, reader, name);
        break;
      // An unknown kind has no block: the item stays generic and the next record follows at once.
      default:
        break;
    }
  }
  if (!in.ok() || !readContainers(in, *this)) return false;
  containers.shrink();
  catalogue.shrink();
  models.shrink();
  // Set only after items and containers have all been read, so a load that fails halfway does not
  // count as loaded.
  catalogueLoaded = 1;
  catalogueProblem = eCatalogueFine;
  return true;
}

void catalogueProblemText(const CInventory& inventory, char* out, int32_t size) {
  // With no room for even the NUL, nothing may be written.
  if (size <= 0) return;
  out[0] = 0;
  const char* reason = nullptr;
  switch (inventory.catalogueProblem) {
    case CInventory::eCatalogueMissing:
      reason = "The store has no items. Its equipment catalogue is missing:";
      break;
    case CInventory::eCatalogueEmpty:
      reason = "The store has no items. Its equipment catalogue holds no items:";
      break;
    case CInventory::eCatalogueDamaged:
      reason = "The store has no items. Its equipment catalogue is damaged:";
      break;
    default:
      return;
  }
  formatMessageTextf(out, size, "%s %s", getMessage(reason), inventory.cataloguePath);
}

// Adds a generic item that points at a model record shared by model name. The first item to name a
// model fixes the record's skinned flag and skins; later ones reuse it but keep their own skin
// names in the item.
void CInventory::addCatalogueItem(const char* name, const char* modelName, int32_t skinCount,
                                  const char* const* skinNames, bool skinned, double price,
                                  const char* description) {
  if (name == nullptr || name[0] == 0) return;
  const int32_t skins = skinCount < 0 ? 0 : (skinCount > kItemSkins ? kItemSkins : skinCount);
  SItemModel* model = nullptr;
  for (int32_t i = 0; i < models.count(); ++i) {
    if (strcmp(models[i]->name, modelName) == 0) {
      model = models[i];
      break;
    }
  }
  if (model == nullptr) {
    model = new SItemModel{};
    snprintf(model->name, sizeof model->name, "%s", modelName);
    model->skinned = skinned ? 1 : 0;
    model->skinCount = skins;
    for (int32_t s = 0; s < skins; ++s) {
      // The model record keeps the skin names without their 3-character
      // ending, so that material names with other endings still match.
      const size_t length = strnlen(skinNames[s], kItemSkinNameSize - 1);
      // "rod_skin_a.tga" has 14 characters and keeps 11, "rod_skin_a."; a name of 3 or fewer
      // becomes empty.
      const size_t kept = length > 3 ? length - 3 : 0;
      memcpy(model->skinNames[s], skinNames[s], kept);
      model->skinNames[s][kept] = 0;
    }
    if (modelName[0] != 0) model->instance = getItemModelHost().bindModelInstance(modelName, skinned);
    // The record stays in models even if the item is dropped below, and later items naming the
    // same model find it.
    models.add(model);
  }
  CItem* item = new CItem;
  snprintf(item->name, sizeof item->name, "%s", name);
  for (int32_t s = 0; s < skins; ++s) {
    snprintf(item->skinNames[s], sizeof item->skinNames[s], "%s", skinNames[s]);
  }
  item->price = price;
  snprintf(item->description, sizeof item->description, "%s", description);
  item->model = model;
  // An item without a model name is kept unbound. One whose model fails to bind is dropped, and
  // lookups by its name then find nothing.
  if (modelName[0] != 0 && !item->bindModel(false)) {
    delete item;
    return;
  }
  // Must be worked out before add() raises the count. The index is extended only if it covered the
  // whole catalogue so far; otherwise it would claim to be complete with items missing.
  const bool indexed = m_indexedCount == catalogue.count();
  const int32_t position = catalogue.add(item);
  if (indexed) {
    m_nameIndex.emplace(foldedName(item->name), position);
    m_indexedCount = catalogue.count();
  }
}

// The index is used only while it covers every catalogue item. After an item is added to catalogue
// directly the counts differ, and the names are compared one by one, again without regard to case.
CItem* CInventory::findCatalogueItem(const char* name) const {
  if (m_indexedCount == catalogue.count() && m_indexedCount > 0) {
    const auto found = m_nameIndex.find(foldedName(name));
    return found != m_nameIndex.end() ? catalogue[found->second] : nullptr;
  }
  for (int32_t i = 0; i < catalogue.count(); ++i) {
    if (strcmpNoCase(catalogue[i]->name, name) == 0) return catalogue[i];
  }
  return nullptr;
}

// Swaps the pointer in the item's slot and does not delete the old item, which stays the caller's
// to free. The index stores positions, not pointers, so it needs no change. An unknown name
// changes nothing.
void CInventory::replaceCatalogueItem(const char* name, CItem* item) {
  if (m_indexedCount == catalogue.count() && m_indexedCount > 0) {
    const auto found = m_nameIndex.find(foldedName(name));
    if (found != m_nameIndex.end()) catalogue[found->second] = item;
    return;
  }
  for (int32_t i = 0; i < catalogue.count(); ++i) {
    if (strcmpNoCase(catalogue[i]->name, name) == 0) {
      catalogue[i] = item;
      return;
    }
  }
}
