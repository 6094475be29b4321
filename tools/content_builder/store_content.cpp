#include "store_content.h"

#include "front_end_content.h"

SLevelDescription storeLevel() {
  SLevelDescription level;
  level.setName = "MAINMENU_OUTDOOR";
  level.actors = {
      {"hero", "CMenuHero", {{"hCameraTarget", "store"}}},
      {"storePoint", "CMenuCameraPoint", {{"pos", menuPointAt(0.0f)}}},
      {"equipmentPoint", "CMenuCameraPoint", {{"pos", menuPointAt(100.0f)}}},
      {"store", "CMenuStation_KWD", {{"hCameraPoint", "storePoint"}, {"hPath_equipment", "storeToEquipment"}}},
      {"equipment", "CMenuStation_KWD_Equipment", {{"hCameraPoint", "equipmentPoint"}, {"hPath_back", "equipmentToStore"}}},
  };
  addMenuPath(level, "storeToEquipment", "equipment", 0.0f, 100.0f);
  addMenuPath(level, "equipmentToStore", "store", 100.0f, 0.0f);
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
      {"garage", "CMenuStation_Garage", {{"hCameraPoint", "garagePoint"}}},
  };
  level.heroes = {"hero"};
  return level;
}

std::string garageProgram() { return idleMenuLevelProgram("MAINMENU_GARAGE"); }
