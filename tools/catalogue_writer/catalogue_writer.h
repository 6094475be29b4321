#pragma once

// Writes the equipment catalogue "tarvo.inb" (version 2) field by field:
// header, item records with their kind blocks and counted strings, then the
// container section. The raw field writers are public so tests can build
// damaged forms byte by byte.

#include <cstdint>
#include <string>
#include <vector>

struct SCatalogueEntryDef {
  std::string itemName;
  int32_t equipped;
  int32_t quantity;
};

struct SCatalogueCategoryDef {
  std::string name;
  std::vector<SCatalogueEntryDef> entries;
};

struct SCatalogueContainerDef {
  std::string name;
  uint8_t flag;
  std::vector<SCatalogueCategoryDef> categories;
};

struct SCatalogueItemDef {
  uint32_t kind;  ///< 0 lure, 1 rod, 2 line, 3 reel, 4 boat (others: no block)
  std::string name;
  double price;
  std::string description;
  std::string modelName;
  std::vector<std::string> skins;  ///< the count written; at most four strings
  uint32_t skinCountOverride;      ///< written instead of skins.size() when not ~0u
  uint8_t skinned;
  std::vector<int32_t> ints;   ///< the kind block's integer fields, in file order
  std::vector<float> floats;   ///< the kind block's float fields, in file order
};

class CCatalogueWriter {
 public:
  void u8(uint8_t value) { bytes.push_back(value); }
  void u32(uint32_t value);
  void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
  void f32(float value);
  void f64(double value);
  /// A counted string: the byte count (the NUL included), the bytes, the NUL.
  void string(const std::string& text);

  void header(uint32_t version, int32_t itemCount);
  /// The common fields, then the kind's block built from ints and floats:
  /// lure: 12 ratings, category, 3 T1, 4 bonuses, 5 T2, T3, T4 (27 ints),
  /// 9 motion floats and 4 flag bytes; rod: 3 ints; reel: int, float, int;
  /// line: 5 ints; boat: 4 floats. Missing values are written as 0.
  void item(const SCatalogueItemDef& def);
  void containers(const std::vector<SCatalogueContainerDef>& defs);

  std::vector<uint8_t> bytes;
};

/// Plain constructors for the five kinds (blocks zero unless given).
SCatalogueItemDef makeCatalogueItem(uint32_t kind, const std::string& name, double price);

/// The skinned models the catalogue's lures are drawn with, one a kind
/// (their files "skeletal\<shape>.bfm" and ".skb", made by the content
/// builder), and the two materials each names for a lure's own colours.
constexpr const char* kLureShapeCrankbait = "KWD_Lure_Crankbait";
constexpr const char* kLureShapeTopwater = "KWD_Lure_Topwater";
constexpr const char* kLureShapeSpinnerbait = "KWD_Lure_Spinnerbait";
constexpr const char* kLureShapeWorm = "KWD_Lure_Worm";
constexpr const char* kLureShapeJig = "KWD_Lure_Jig";
constexpr const char* kLureShapeSpoon = "KWD_Lure_Spoon";
constexpr const char* kLureBodyMaterial = "tackle\\lure_body";
constexpr const char* kLureBackMaterial = "tackle\\lure_back";

/// How a lure of the game's catalogue looks: the shape of its kind
/// ("<shape>.dfm" in its record, skinned) and its two skins, the shape's
/// body and back materials with three characters of the lure's own, each a
/// flat colour.
struct SCatalogueLureLook {
  std::string lure;
  std::string shape;
  std::string skins[2];  ///< body, back
  uint32_t rgb[2];       ///< their colours, 0xRRGGBB
};
/// Every lure of the game's catalogue (not the merged tackle's), in file order.
std::vector<SCatalogueLureLook> gameCatalogueLureLooks();

/// A boat of the game's catalogue and the hull model it is drawn with
/// ("<model>.dfm" in its record; its files "skeletal\<model>.bfm" and
/// ".skb", made by the content builder).
struct SCatalogueHullModel {
  std::string boat;
  std::string model;
};
/// Every boat of the game's catalogue, in its "Garage" order.
std::vector<SCatalogueHullModel> gameCatalogueHullModels();

/// The game's catalogue: lures, rods, reels, lines and boats in "Shop",
/// "Tackle Box" and "Garage" under "Lures", "Rods", "Reels", "Lines" and
/// "Boats". Each lure wears its kind's shape in colours of its own
/// (gameCatalogueLureLooks), each boat its hull's model (gameCatalogueHullModels);
/// rods, reels and lines name no model.
std::vector<uint8_t> buildGameCatalogue();
/// The same with `tackle` merged in, record by record: each item goes into
/// its kind's category ahead of the plain items, on sale in "Shop" and owned
/// in "Tackle Box" in the same order (lures unlimited, the rest one each),
/// the first of each kind there being the equipped one.
/// itemsOut (when given) receives the item records in file order.
std::vector<uint8_t> buildGameCatalogue(const std::vector<SCatalogueItemDef>& tackle,
                                        std::vector<SCatalogueItemDef>* itemsOut = nullptr);
/// A catalogue of `count` generated items in the same three containers (the
/// benchmark's file).
std::vector<uint8_t> buildGeneratedCatalogue(int32_t count);
/// Writes bytes to a file; false when it cannot be written.
bool writeCatalogueFile(const char* path, const std::vector<uint8_t>& bytes);
