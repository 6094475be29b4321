#include "catalogue_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

void CCatalogueWriter::u32(uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void CCatalogueWriter::f32(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof bits);
  u32(bits);
}

void CCatalogueWriter::f64(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof bits);
  u32(static_cast<uint32_t>(bits));
  u32(static_cast<uint32_t>(bits >> 32));
}

void CCatalogueWriter::string(const std::string& text) {
  u32(static_cast<uint32_t>(text.size() + 1));
  bytes.insert(bytes.end(), text.begin(), text.end());
  u8(0);
}

void CCatalogueWriter::header(uint32_t version, int32_t itemCount) {
  u32(version);
  i32(itemCount);
}

void CCatalogueWriter::item(const SCatalogueItemDef& def) {
  u32(def.kind);
  string(def.name);
  f64(def.price);
  string(def.description);
  string(def.modelName);
  const uint32_t skinCount =
      def.skinCountOverride != ~0u ? def.skinCountOverride : static_cast<uint32_t>(def.skins.size());
  u32(skinCount);
  for (uint32_t s = 0; s < 4 && s < skinCount; ++s) string(s < def.skins.size() ? def.skins[s] : "");
  u8(def.skinned);
  const auto intAt = [&def](size_t i) { return i < def.ints.size() ? def.ints[i] : 0; };
  const auto floatAt = [&def](size_t i) { return i < def.floats.size() ? def.floats[i] : 0.0f; };
  switch (def.kind) {
    case 0:
      for (size_t i = 0; i < 27; ++i) i32(intAt(i));
      for (size_t i = 0; i < 9; ++i) f32(floatAt(i));
      for (int32_t i = 0; i < 4; ++i) u8(0);
      break;
    case 1:
      for (size_t i = 0; i < 3; ++i) i32(intAt(i));
      break;
    case 2:
      for (size_t i = 0; i < 5; ++i) i32(intAt(i));
      break;
    case 3:
      i32(intAt(0));
      f32(floatAt(0));
      i32(intAt(1));
      break;
    case 4:
      for (size_t i = 0; i < 4; ++i) f32(floatAt(i));
      break;
    default:
      break;
  }
}

void CCatalogueWriter::containers(const std::vector<SCatalogueContainerDef>& defs) {
  u32(static_cast<uint32_t>(defs.size()));
  for (const SCatalogueContainerDef& container : defs) {
    string(container.name);
    u8(container.flag);
    u32(static_cast<uint32_t>(container.categories.size()));
    for (const SCatalogueCategoryDef& category : container.categories) {
      string(category.name);
      u32(static_cast<uint32_t>(category.entries.size()));
      for (const SCatalogueEntryDef& entry : category.entries) {
        string(entry.itemName);
        i32(entry.equipped);
        i32(entry.quantity);
      }
    }
  }
}

SCatalogueItemDef makeCatalogueItem(uint32_t kind, const std::string& name, double price) {
  SCatalogueItemDef def{};
  def.kind = kind;
  def.name = name;
  def.price = price;
  def.description = name;
  def.skinCountOverride = ~0u;
  return def;
}

namespace {

struct SLureRow {
  const char* name;
  double price;
  int32_t lureClass;  ///< the store's lure class, kLureClass... (stored as the lure category)
  int32_t rating;  ///< the same rating for every species, bass higher
  uint32_t bodyRgb;  ///< the colour its model's body wears
  uint32_t backRgb;  ///< the colour of its back (a jig's or spinnerbait's head, a worm's tail)
};

// The lure classes the store and the tackle box sort lures by (their
// category buttons, in this order). Crankbaits and jerkbaits also pick the
// rod and reel modifier tables; topwater lures ride the surface.
enum : int32_t {
  kLureClassCrankbait = 0,
  kLureClassJerkbait = 1,
  kLureClassTopwater = 2,
  kLureClassSpinnerbait = 3,
  kLureClassSoftPlastic = 4,
  kLureClassTube = 5,
  kLureClassSwimbait = 6,
  kLureClassJig = 7,
  kLureClassSpoon = 8,
};

// Product names here match the reader's table of lure flags, buzzbait and
// rod series (game/core/item.cpp).
const SLureRow kLures[] = {
    {"Quillback Drop Shot Worm", 4.0, kLureClassSoftPlastic, 3, 0x6A2C7Au, 0x2A1030u},
    {"Skitterjack Popper", 6.5, kLureClassTopwater, 2, 0xF2F2E8u, 0x2A2A2Au},
    {"Skitterjack Walker", 7.0, kLureClassTopwater, 3, 0xE8D040u, 0x3A6A2Au},
    {"Hollowbody Tube", 3.5, kLureClassTube, 2, 0x8A7A4Au, 0x4A3A1Au},
    {"Curlfin Grub", 2.5, kLureClassSoftPlastic, 2, 0xE0C020u, 0x806010u},
    {"Twinflick Grub", 2.5, kLureClassSoftPlastic, 1, 0x40A040u, 0x1A4A1Au},
    {"Sinkstick Worm", 3.0, kLureClassSoftPlastic, 4, 0x7A5A3Au, 0x3A2A1Au},
    {"Brushcrawler", 3.0, kLureClassSoftPlastic, 3, 0x2A3A6Au, 0x101A3Au},
    {"Finesse Jig", 5.0, kLureClassJig, 3, 0x6A5030u, 0x2A2018u},
    {"Flipping Jig", 5.5, kLureClassJig, 4, 0x202020u, 0x3050A0u},
    {"Glimmer Spoon", 4.5, kLureClassSpoon, 2, 0xD8DCE0u, 0xC09030u},
    {"Ledge Spoon", 4.5, kLureClassSpoon, 3, 0xC8A040u, 0x8A6020u},
    {"Whirlblade Spinnerbait", 6.0, kLureClassSpinnerbait, 4, 0xF0F0F0u, 0x40A0D0u},
    {"Tandem Blade Spinnerbait", 6.5, kLureClassSpinnerbait, 3, 0xC8D838u, 0xD04020u},
    {"Glide Swimbait", 9.0, kLureClassSwimbait, 4, 0xC0C8D0u, 0x405060u},
    {"Paddletail Swimbait", 8.0, kLureClassSwimbait, 3, 0xE0E4D8u, 0x507040u},
    {"Clatterbuzz Buzzbait", 7.5, kLureClassTopwater, 3, 0x181818u, 0xD03020u},
    {"Deepdiver Crankbait", 6.0, kLureClassCrankbait, 2, 0xE86A20u, 0x5A2A10u},
    {"Slashfin Jerkbait", 6.0, kLureClassJerkbait, 3, 0xD0D8E0u, 0x2A4A7Au},
};

// The shared model each class of lure is drawn with.
const char* shapeOfClass(int32_t lureClass) {
  switch (lureClass) {
    case kLureClassTopwater:
      return kLureShapeTopwater;
    case kLureClassSpinnerbait:
      return kLureShapeSpinnerbait;
    case kLureClassSoftPlastic:
    case kLureClassTube:
      return kLureShapeWorm;
    case kLureClassJig:
      return kLureShapeJig;
    case kLureClassSpoon:
      return kLureShapeSpoon;
    default:  // crankbaits, jerkbaits and swimbaits: a fish-shaped hard body
      return kLureShapeCrankbait;
  }
}

// A skin's name: the shape's material name and three characters of the
// lure's own ("L07"), which the catalogue reader drops to find the slot.
std::string skinName(const char* material, size_t lure) {
  char suffix[8];
  snprintf(suffix, sizeof suffix, "L%02u", static_cast<unsigned>(lure % 100));
  return std::string(material) + suffix;
}

// How each class of lure moves (the motion values: float force, float
// level, dive speed, the depths reached reeled slowly and fast, the direct
// pull's range, the side tug's speed, the tug's pull, the action's decay).
// One floating set for every lure had the Deepdiver Crankbait ride the
// surface through a whole retrieve.
const float kClassMotion[9][9] = {
    {1.0f, 0.0f, 4.0f, -4.0f, -12.0f, 2.0f, 3.0f, 2.0f, 6.0f},    // crankbait: floats, dives when reeled
    {2.0f, 0.0f, 2.0f, -1.0f, -3.0f, 3.0f, 4.0f, 3.0f, 6.0f},     // jerkbait: floats, runs shallow
    {3.0f, 0.0f, 0.5f, 0.0f, -0.5f, 3.0f, 5.0f, 4.0f, 5.0f},      // topwater: stays on top
    {-0.5f, 0.0f, 2.0f, -3.0f, -6.0f, 3.0f, 3.0f, 2.0f, 5.0f},    // spinnerbait: sinks slowly, runs mid-depth
    {-0.5f, 0.0f, 1.5f, -2.0f, -5.0f, 3.0f, 3.0f, 3.0f, 5.0f},    // soft plastic: sinks slowly
    {-1.5f, 0.0f, 1.5f, -6.0f, -8.0f, 2.0f, 2.0f, 3.0f, 4.0f},    // tube: sinks to the bottom
    {-0.5f, 0.0f, 2.0f, -3.0f, -7.0f, 3.0f, 3.0f, 2.0f, 5.0f},    // swimbait: sinks slowly, swims mid-depth
    {-2.0f, 0.0f, 2.0f, -8.0f, -10.0f, 0.0f, 2.0f, 2.0f, 4.0f},   // jig: sinks fast, works the bottom
    {-2.0f, 0.0f, 2.5f, -5.0f, -9.0f, 2.0f, 3.0f, 2.0f, 5.0f},    // spoon: sinks fast, flutters deep
};

const float* motionOfClass(int32_t lureClass) { return kClassMotion[lureClass >= 0 && lureClass < 9 ? lureClass : 4]; }

struct SRowDef {
  const char* name;
  double price;
};

const SRowDef kRods[] = {{"Starter Spinning Rod", 0.0},
                         {"Kelvane ZQN Medium Spinning Rod", 120.0},
                         {"Kelvane ZQN Heavy Trigger Rod", 150.0},
                         {"Harlan Voss Signature Trigger Rod", 220.0}};
const SRowDef kReels[] = {{"Starter Spinning Reel", 0.0}, {"Spinning 200 Reel", 60.0}, {"Baitcast 3000 Reel", 95.0}};
const SRowDef kLines[] = {{"Mono 8 lb", 0.0}, {"Fluoro 12 lb", 15.0}, {"Braid 30 lb", 25.0}};

struct SBoatRow {
  const char* name;
  const char* model;  ///< its hull model, "skeletal\<model>.bfm"
  double price;
  float values[4];
};

// The boats, each one of the hulls the boat actor knows by name (in its
// order), with their values (reverse top speed, first gear, top speed in
// miles per hour, engine power): on sale in the shop and listed in the
// garage, where the first, the cheapest, is the one a new profile owns.
// Prices are what a career pays: a tournament win brings $400, so the next
// hull is a win or two away and the last one most of a career.
const SBoatRow kHullBoats[] = {
    {"Brennic Panline 16", "BRENNIC_PANLINE16", 300.0, {-6.0f, 18.0f, 32.0f, 8.0f}},
    {"Brennic Duoline 15", "BRENNIC_DUOLINE15", 450.0, {-8.0f, 20.0f, 40.0f, 10.0f}},
    {"Brennic Duoline 16 QR", "BRENNIC_DUOLINE16QR", 900.0, {-8.0f, 22.0f, 45.0f, 11.0f}},
    {"Brennic Duoline 18 Q", "BRENNIC_DUOLINE18Q", 1500.0, {-9.0f, 24.0f, 52.0f, 12.0f}},
    {"Brennic Circuit M-7", "BRENNIC_CIRCUITM7", 2400.0, {-10.0f, 26.0f, 60.0f, 14.0f}},
    {"Vasko 510", "VASKO_510", 700.0, {-8.0f, 20.0f, 42.0f, 10.0f}},
    {"Vasko 730", "VASKO_730", 1900.0, {-9.0f, 24.0f, 55.0f, 13.0f}},
    {"Vasko R5", "VASKO_R5", 1200.0, {-8.0f, 22.0f, 48.0f, 11.0f}},
    {"Vasko R8", "VASKO_R8", 3000.0, {-10.0f, 28.0f, 65.0f, 15.0f}},
};

std::vector<SCatalogueEntryDef> entriesOf(const std::vector<std::string>& names, bool shop) {
  std::vector<SCatalogueEntryDef> out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (shop) {
      out.push_back({names[i], i < 4 ? 0 : -1, 1});
    } else {
      out.push_back({names[i], i == 0 ? 1 : 0, i == 0 ? -1 : 0});
    }
  }
  return out;
}

}  // namespace

std::vector<SCatalogueLureLook> gameCatalogueLureLooks() {
  std::vector<SCatalogueLureLook> looks;
  for (size_t i = 0; i < std::size(kLures); ++i) {
    const SLureRow& row = kLures[i];
    looks.push_back({row.name,
                     shapeOfClass(row.lureClass),
                     {skinName(kLureBodyMaterial, i), skinName(kLureBackMaterial, i)},
                     {row.bodyRgb, row.backRgb}});
  }
  return looks;
}

std::vector<SCatalogueHullModel> gameCatalogueHullModels() {
  std::vector<SCatalogueHullModel> hulls;
  for (const SBoatRow& row : kHullBoats) hulls.push_back({row.name, row.model});
  return hulls;
}

std::vector<uint8_t> buildGameCatalogue() { return buildGameCatalogue({}); }

std::vector<uint8_t> buildGameCatalogue(const std::vector<SCatalogueItemDef>& tackle,
                                        std::vector<SCatalogueItemDef>* itemsOut) {
  std::vector<SCatalogueItemDef> items;
  std::vector<std::string> lures, rods, reels, lines;
  for (const SLureRow& row : kLures) {
    SCatalogueItemDef def = makeCatalogueItem(0, row.name, row.price);
    def.ints.assign(27, 0);
    for (int32_t s = 0; s < 12; ++s) def.ints[s] = (s == 2 || s == 5 || s == 6) ? row.rating + 1 : row.rating - 1;
    def.ints[12] = row.lureClass;
    for (int32_t c = 0; c < 4; ++c) def.ints[16 + c] = c == 1 ? 1 : 0;
    const float* motion = motionOfClass(row.lureClass);
    def.floats.assign(motion, motion + 9);
    def.modelName = std::string(shapeOfClass(row.lureClass)) + ".dfm";
    def.skinned = 1;
    const size_t index = static_cast<size_t>(&row - kLures);
    def.skins = {skinName(kLureBodyMaterial, index), skinName(kLureBackMaterial, index)};
    items.push_back(def);
    lures.push_back(row.name);
  }
  for (size_t i = 0; i < std::size(kRods); ++i) {
    SCatalogueItemDef def = makeCatalogueItem(1, kRods[i].name, kRods[i].price);
    def.ints = {static_cast<int32_t>(5 + i), static_cast<int32_t>(i % 3), static_cast<int32_t>(6 + i)};
    items.push_back(def);
    rods.push_back(kRods[i].name);
  }
  for (size_t i = 0; i < std::size(kReels); ++i) {
    SCatalogueItemDef def = makeCatalogueItem(3, kReels[i].name, kReels[i].price);
    def.ints = {i == 2 ? 1 : 2, static_cast<int32_t>(i % 2)};
    def.floats = {1.0f + 0.5f * static_cast<float>(i)};
    items.push_back(def);
    reels.push_back(kReels[i].name);
  }
  for (size_t i = 0; i < std::size(kLines); ++i) {
    SCatalogueItemDef def = makeCatalogueItem(2, kLines[i].name, kLines[i].price);
    def.ints = {static_cast<int32_t>(8 + 10 * i), 1, 2, 3, 4};
    items.push_back(def);
    lines.push_back(kLines[i].name);
  }
  std::vector<SCatalogueEntryDef> hullShop, garage;
  for (const SBoatRow& row : kHullBoats) {
    SCatalogueItemDef def = makeCatalogueItem(4, row.name, row.price);
    def.floats.assign(row.values, row.values + 4);
    def.modelName = std::string(row.model) + ".dfm";
    // The hulls are skinned models (their motor, propeller and wheel on
    // bones of their own).
    def.skinned = 1;
    items.push_back(def);
    hullShop.push_back({row.name, 0, 1});
    // Owned boats count as one unit (the boat shop and the garage read a
    // quantity above 0 as owned).
    const bool first = garage.empty();
    garage.push_back({row.name, first ? 1 : 0, first ? 1 : 0});
  }
  std::vector<SCatalogueCategoryDef> shop = {{"Lures", entriesOf(lures, true)},
                                             {"Rods", entriesOf(rods, true)},
                                             {"Reels", entriesOf(reels, true)},
                                             {"Lines", entriesOf(lines, true)}};
  std::vector<SCatalogueCategoryDef> box = {{"Lures", entriesOf(lures, false)},
                                            {"Rods", entriesOf(rods, false)},
                                            {"Reels", entriesOf(reels, false)},
                                            {"Lines", entriesOf(lines, false)}};
  // The tackle joins its kind's category ahead of the plain items, in the
  // shop and in the tackle box alike (a store card reads an entry by one
  // index in both), its first of each category the one equipped in the
  // tackle box (the plain items have no models to rig).
  std::vector<SCatalogueEntryDef> ownShop[4], ownBox[4];
  for (const SCatalogueItemDef& def : tackle) {
    // Boats are the hulls' alone.
    if (def.kind > 3) continue;
    items.push_back(def);
    ownShop[def.kind].push_back({def.name, 0, 1});
    // Owned lures are unlimited; owned rods, reels and lines count as one
    // unit each (the tackle box shows those only at 1 or more, and
    // buying one adds to its count).
    ownBox[def.kind].push_back({def.name, ownBox[def.kind].empty() ? 1 : 0, def.kind == 0 ? -1 : 1});
  }
  const uint32_t kindOfCategory[4] = {0, 1, 3, 2};
  for (size_t c = 0; c < 4; ++c) {
    const uint32_t kind = kindOfCategory[c];
    shop[c].entries.insert(shop[c].entries.begin(), ownShop[kind].begin(), ownShop[kind].end());
    if (ownBox[kind].empty()) continue;
    for (SCatalogueEntryDef& e : box[c].entries) e.equipped = 0;
    box[c].entries.insert(box[c].entries.begin(), ownBox[kind].begin(), ownBox[kind].end());
  }
  shop.push_back({"Boats", hullShop});
  if (itemsOut != nullptr) *itemsOut = items;
  CCatalogueWriter w;
  w.header(2, static_cast<int32_t>(items.size()));
  for (const SCatalogueItemDef& def : items) w.item(def);
  w.containers({{"Shop", 0, shop}, {"Tackle Box", 0, box}, {"Garage", 1, {{"Boats", garage}}}});
  return w.bytes;
}

std::vector<uint8_t> buildGeneratedCatalogue(int32_t count) {
  CCatalogueWriter w;
  w.header(2, count);
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    char name[64];
    snprintf(name, sizeof name, "Generated Item %d", i);
    SCatalogueItemDef def = makeCatalogueItem(static_cast<uint32_t>(i % 5), name, 1.0 + i);
    def.ints.assign(27, 1);
    def.floats.assign(9, 0.5f);
    w.item(def);
    names.push_back(name);
  }
  std::vector<SCatalogueEntryDef> entries;
  for (const std::string& name : names) entries.push_back({name, 0, 1});
  w.containers({{"Shop", 0, {{"Lures", entries}}},
                {"Tackle Box", 0, {{"Lures", entries}}},
                {"Garage", 1, {{"Boats", {}}}}});
  return w.bytes;
}

bool writeCatalogueFile(const char* path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path, "wb");
  if (file == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return fclose(file) == 0 && ok;
}
