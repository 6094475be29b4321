#include "store_content.h"

#include "catalogue_writer.h"
#include "front_end_content.h"
#include "icon_writer.h"
#include "tackle_content.h"

SLevelDescription storeLevel() {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  level.actors = {
      {"hero", "CMenuHero", {{"hCameraTarget", "store"}}},
      {"storePoint", "CMenuCameraPoint", {{"pos", menuPointAt(0.0f)}}},
      {"equipmentPoint", "CMenuCameraPoint", {{"pos", menuPointAt(100.0f)}}},
      {"boatShopPoint", "CMenuCameraPoint", {{"pos", menuPointAt(-100.0f)}}},
      {"store", "CMenuStation_KWD",
       {{"hCameraPoint", "storePoint"}, {"hPath_equipment", "storeToEquipment"}, {"hPath_boatshop", "storeToBoatShop"}}},
      {"equipment", "CMenuStation_KWD_Equipment", {{"hCameraPoint", "equipmentPoint"}, {"hPath_back", "equipmentToStore"}}},
      // The store's clerk, an NPC angler waiting on the yard's ground beside
      // the store's window, turned to the player.
      {kStoreClerkName,
       "CAngler",
       {{"pos", kStoreClerkPlace}, {"orient", "160, 0, 0"}, {"npcType", std::to_string(kStoreClerkNpcType)}}},
      // The boat shop stands the other way from the store, its "Boat Shop"
      // button flying there and cancel flying back. As the garage's, the
      // station keeps the place its level gives it, before its camera point.
      {"boatShop", "CMenuStation_BoatMotors",
       {{"pos", "-100, 5, 12"}, {"hCameraPoint", "boatShopPoint"}, {"hPath_back", "boatShopToStore"}}},
  };
  addMenuPath(level, "storeToEquipment", "equipment", 0.0f, 100.0f);
  addMenuPath(level, "equipmentToStore", "store", 100.0f, 0.0f);
  addMenuPath(level, "storeToBoatShop", "boatShop", 0.0f, -100.0f);
  addMenuPath(level, "boatShopToStore", "store", -100.0f, 0.0f);
  level.heroes = {"hero"};
  return level;
}

std::string storeProgram() { return idleMenuLevelProgram("MAINMENU_KWD"); }

SLevelDescription garageLevel() {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  level.actors = {
      {"hero", "CMenuHero", {{"hCameraTarget", "garage"}}},
      {"garagePoint", "CMenuCameraPoint", {{"pos", menuPointAt(0.0f)}}},
      // The garage's station keeps the place its level gives it: before its
      // camera point, near enough for the card's small print to read and
      // its foot to clear the strip of keys at the screen's bottom.
      {"garage", "CMenuStation_Garage", {{"pos", "0, 5, 12"}, {"hCameraPoint", "garagePoint"}}},
  };
  level.heroes = {"hero"};
  return level;
}

std::string garageProgram() { return idleMenuLevelProgram("MAINMENU_GARAGE"); }

namespace {

struct SIconKind {
  const char* word;
  uint32_t colour;
};
// By catalogue item kind: flat colours with the marked corner.
constexpr SIconKind kIconKinds[] = {
    {"lure", 0xFFD04020u}, {"rod", 0xFF806040u}, {"line", 0xFF3090C0u}, {"reel", 0xFF909090u}, {"boat", 0xFF206030u},
};
constexpr uint32_t kIconKindCount = sizeof(kIconKinds) / sizeof(kIconKinds[0]);

std::string iconName(uint32_t kind) { return std::string("ui\\icon_") + kIconKinds[kind].word + ".tga"; }

}  // namespace

std::vector<uint8_t> storeIconTable() {
  std::vector<SCatalogueItemDef> items;
  buildGameCatalogue(tackleCatalogueItems(), &items);
  std::vector<SIconRecordDef> records;
  for (size_t i = 0; i < items.size(); ++i) {
    const uint32_t kind = items[i].kind < kIconKindCount ? items[i].kind : 0;
    SIconRecordDef record = {};
    record.values[0] = static_cast<uint32_t>(i);
    record.values[1] = kind;
    record.values[2] = static_cast<uint32_t>(kMenuTextureSide);
    record.values[3] = static_cast<uint32_t>(kMenuTextureSide);
    record.name = iconName(kind);
    records.push_back(record);
  }
  return writeIconTable(records);
}

std::vector<SMenuTexture> storeIconTextures() {
  std::vector<SMenuTexture> textures;
  for (uint32_t kind = 0; kind < kIconKindCount; ++kind) {
    textures.push_back({iconName(kind), std::string("art\\ui\\icon_") + kIconKinds[kind].word + ".tex",
                        kIconKinds[kind].colour});
  }
  return textures;
}
