#pragma once

// The store's and the boat garage's front-end levels (on the first level's
// set), so the level select's career and invitational picks, the pause
// menu's "Return to store" and the main menu's "Boat Garage" have somewhere
// to go.
//
// "MAINMENU_KWD": the menu hero starts at the store station
// (CMenuStation_KWD, its "Store" window); its "Equipment" path flies to the
// equipment station (CMenuStation_KWD_Equipment) 100 units along the row,
// whose "Back" path flies back to the store. The store's clerk, an NPC
// angler, waits on the yard's ground at the side of the store's view.
//
// "MAINMENU_GARAGE": the menu hero at the one garage station
// (CMenuStation_Garage), which shows the "Garage" container's boats.
//
// Both levels' programs only idle: the stations and the hero do the work.

#include <cstdint>
#include <string>
#include <vector>

#include "level_writer.h"
#include "menu_content.h"

/// The store's clerk: his name, his place on the yard's ground beside the
/// store station's window, in its camera's view, and his NPC row.
constexpr const char* kStoreClerkName = "StoreClerk";
constexpr const char* kStoreClerkPlace = "-11, -6, 26";
constexpr int32_t kStoreClerkNpcType = 4;

/// The store level and its program.
SLevelDescription storeLevel();
std::string storeProgram();

/// The garage level and its program.
SLevelDescription garageLevel();
std::string garageProgram();

/// The item icon table "data\icons.dat": one record per item of the game's
/// catalogue, in the catalogue's order. Its values: the item's catalogue
/// index, its kind (0 lure, 1 rod, 2 line, 3 reel, 4 boat), the icon's width
/// and height in texels (64), three zeros; its name the kind's icon texture.
std::vector<uint8_t> storeIconTable();
/// The icon textures the table names, one per item kind.
std::vector<SMenuTexture> storeIconTextures();
