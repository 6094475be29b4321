/*
 * Builds a carousel from a fixed table of challenges and turns OK on one of them into a level
 * load. The station's set-up caches the shared item look, then creates the container, then one
 * item per table row, and each later step relies on the earlier ones. The container hands update,
 * input and draw on to the carousel, together with the station's active state, back path and
 * radius. An item that gets OK fills in the two global mini-game objects before it asks the game
 * to chain to the level.
 */
#include "menus/challenge_select.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/math/bounding_box.h"
#include "core/game.h"
#include "core/mini_games.h"
#include "frontend/frontend_flags.h"
#include "menus/frontend_menus.h"
#include "menus/level_select.h"
#include "menus/main_menu_station.h"
#include "frontend/menu_hero.h"
#include "render/mini3d.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"

namespace {

// Each lake goes by the one name the levels list, the lake select and the
// statistics give it ("Lake Ouachita", never "Ouachita Lake").
// clang-format off
const SChallengeEntry kChallenges[kChallengeCount] = {
  {"Bass Boat Challenge\nLake Amistad", "AMISTAD_RACE.lvl", "ui\\amistad360.tga"},
  {"Bass Boat Challenge\nLake Fork", "FORK_RACE.lvl", "ui\\fork360.tga"},
  {"Bass Boat Challenge\nLake Guntersville", "GUNTERSVILLE_RACE.lvl", "ui\\guntersville360.tga"},
  {"Bass Boat Challenge\nLake Ouachita", "OUACHITA_RACE.lvl", "ui\\ouachita360.tga"},
  {"Bass Boat Challenge\nLake Wylie", "WYLIE_RACE.lvl", "ui\\wylie360.tga"},
  {"Casting Contest\nLake Oneida", "ONEIDA_CASTING.lvl", "ui\\oneida360.tga"},
  {"Casting Contest\nLake Pickwick", "PICKWICK_CASTING.lvl", "ui\\pickwick360.tga"},
  {"Casting Contest\nTable Rock Lake", "TABLE_ROCK_LAKE_CASTING.lvl", "ui\\tablerock360.tga"},
  {"Bass Boat Challenge\nLake Champlain", "CHAMPLAIN_RACE.lvl", "ui\\champlain360.tga"},
  {"Casting Contest\nLake Toho", "LAKE_TOHO_CASTING.lvl", "ui\\toho360.tga"},
};
// clang-format on

}  // namespace

// The table has no end marker, so callers bound their loops by kChallengeCount. The array is sized
// by that constant too: a row taken out without lowering it would leave null strings in the last
// entry.
const SChallengeEntry* challengeEntries() { return kChallenges; }

// ------------------------------------------------------------ carousel

MiniGameSelectContainer::MiniGameSelectContainer(CUIElement* parent, CMS_BMiniGameSelect* owningStation)
    : CUIElement(parent), station(owningStation) {}

void MiniGameSelectContainer::update(float dt) {
  // A container without a station counts as inactive. The carousel moves on before the children
  // update, so they see this frame's state.
  carousel.update(dt, station != nullptr && station->isActive());
  CUIElement::update(dt);
}

void MiniGameSelectContainer::processInput() {
  carousel.processInput(this, controlMap, station, station != nullptr ? station->getBackPath() : nullptr);
}

void MiniGameSelectContainer::draw(float x, float y, float z, float alpha) {
  // The items draw with the station's same radius, so the carousel and its cards agree on the size
  // of the ring.
  carousel.draw(this, x, y, z, alpha,
                station != nullptr ? station->carouselRadius : CMS_BMiniGameSelect::kDefaultRadius);
}

// ------------------------------------------------------------ item

MiniGameSelectItem::MiniGameSelectItem(MiniGameSelectContainer* owner, const char* title, const char* levelName,
                                       const char* pictureFile)
    : CUITexturedWindow(owner), container(owner) {
  width = 16.0f;
  height = 16.0f;
  open = 1;
  // The look is taken at construction, so the station must have cached it before it makes its
  // first item.
  if (owner != nullptr && owner->station != nullptr) background = owner->station->itemLook;
  const char* title0 = title != nullptr ? title : "";
  // The title is split at its first newline: "Casting Contest\nLake Toho" gives the kind "Casting
  // Contest" and the lake "Lake Toho". A title without a newline is all kind, and the lake stays
  // empty.
  const char* breakAt = std::strchr(title0, '\n');
  if (breakAt != nullptr) {
    // The kind is not terminated at the newline, so the precision cuts it off there, at 15
    // characters for "Casting Contest". Text too long for a buffer is truncated to 127 characters.
    std::snprintf(kind, sizeof(kind), "%.*s", static_cast<int>(breakAt - title0), title0);
    std::snprintf(lake, sizeof(lake), "%s", breakAt + 1);
  } else {
    std::snprintf(kind, sizeof(kind), "%s", title0);
  }
  std::snprintf(level, sizeof(level), "%s", levelName != nullptr ? levelName : "");
  std::snprintf(pictureName, sizeof(pictureName), "%s", pictureFile != nullptr ? pictureFile : "");
  if (owner != nullptr) ++owner->carousel.count;
  // Must come after pictureName is filled, since the loading reads it. A virtual call made in a
  // constructor runs this class's version, not that of a class derived from it.
  loadResources();
}

MiniGameSelectItem::~MiniGameSelectItem() { CMini3D::releaseTextureRef(&picture); }

void MiniGameSelectItem::loadResources() {
  // An item without a picture name leaves its reference empty, but its children still load.
  if (pictureName[0] != '\0') {
    picture.setName(pictureName);
    CMini3D::reloadTexture(&picture);
  }
  CUIElement::loadResources();
}

void MiniGameSelectItem::draw(float x, float y, float z, float alpha) {
  CMS_BMiniGameSelect* station = container != nullptr ? container->station : nullptr;
  if (station == nullptr) return;
  // This function pushes no matrix itself: the one popped at the end is the helper's. When the
  // helper returns false, the early return skips that pop as well.
  if (!beginSelectItemDraw(this, &picture, x, y, z, alpha, station->carouselRadius, container->carousel.count)) {
    return;
  }
  // Position and scale both follow alpha, so the lake's name shrinks with a fading card: at alpha
  // 1 it is drawn at (-3.625, 3) with scale 1.7, at 0.5 at (-1.8125, 1.5) with scale 0.85.
  drawText(-232.0f * alpha / 64.0f, 192.0f * alpha / 64.0f, 0.0f, 1.7f * alpha, kSelectTitleColour, lake, 0, 0, 2);
  const float scale = 1.2f * alpha;
  const float w = measureTextWidth(kind, 0, 1) * scale;
  const float h = countTextLines(kind) * scale;
  // Centred on x by half the measured width and shifted by half the text height from -3.25. One
  // line at alpha 1 is 1.2 high, which puts y at -3.85.
  drawText(-0.5f * w, -52.0f / 16.0f - 0.5f * h, 0.0f, scale, kSelectTextColour, kind, 0, 1, 2);
  CMini3D::popMatrix();
}

void MiniGameSelectItem::processInput() {
  if (!isMenuOkPressed(controlMap)) return;
  if (level[0] == '\0') return;
  // Each reset comes before the writes to its object, so that the active flag and level name set
  // here are the ones that stand.
  gBoatRaceObject.reset();
  gBoatRaceObject.active = 1;
  gBoatRaceObject.setLevelName(level);
  gCastingChallengeObject.reset();
  gCastingChallengeObject.active = 1;
  gCastingChallengeObject.setLevelName(level);
  gChosenLevelIndex = -1;
  // The chain comes last, when both objects already hold the level. Without a game they are still
  // armed, but nothing loads.
  if (CGame* game = getGame()) game->chainToLevel(level, 0.0f);
}

// ------------------------------------------------------------ station

CMS_BMiniGameSelect::CMS_BMiniGameSelect() : CMenuStation(menuStationKind("CMenuStation_MiniGameSelect")) {
  carouselRadius = kDefaultRadius;
}

CMS_BMiniGameSelect::~CMS_BMiniGameSelect() { CMini3D::releaseTextureRef(&itemLook); }

bool CMS_BMiniGameSelect::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  // A first slot that did not resolve leaves the back path null and does not fail the set-up, so
  // users of getBackPath must expect null.
  backPath = static_cast<CMenuCameraPath*>(
      getResolved(0) != nullptr ? entityDynamicCast(getResolved(0), CMenuCameraPath::s_classType.getNameHash())
                                : nullptr);
  if (!loadMenuFonts(&error)) return false;
  itemLook.setName(kLevelSelectLook);
  if (!CMini3D::cacheTexture(&itemLook, &error, warnings)) return false;
  // Created only once the fonts and look have loaded, so after a failed set-up carousel is still
  // null. The station keeps a plain pointer and does not delete it itself.
  carousel = new MiniGameSelectContainer(root, this);
  setFocus(carousel);
  return true;
}

std::string challengeTurnsText(int32_t players) {
  if (players <= 1) return "";
  return std::to_string(players) + " players take turns, Player 1 first:@@nl@@the lake loads again for each turn.";
}

void CMS_BMiniGameSelect::activateStation() {
  CMenuActor::activateStation();
  menuGameHooks().setMenuButtonHint(1, 1, 0, 0, "Challenges");
  // Each visit starts again at the first table row, wherever the carousel was left. The check
  // covers a station activated without a completed set-up.
  if (carousel != nullptr) carousel->carousel.index = 0;
  // More than one player: the select says how they take their turns.
  const std::string turns = challengeTurnsText(gBoatRaceObject.playerCount);
  // At the top: the card's title and the select's own title plate fill the
  // middle and the foot of the screen.
  if (!turns.empty()) mainMenuHooks().showMessage(turns.c_str(), eMessageSlotTopCenter);
}

void CMS_BMiniGameSelect::deactivateStation() {
  CMenuActor::deactivateStation();
  menuGameHooks().setMenuButtonHint(1, 0, 0, 0, nullptr);
}

bool CMenuStation_MiniGameSelect::setup(String& error, CStrList* warnings) {
  if (!CMS_BMiniGameSelect::setup(error, warnings)) return false;
  for (int32_t i = 0; i < kChallengeCount; ++i) {
    // The items become children of the carousel in table order, and each raises its count, which
    // ends at kChallengeCount.
    new MiniGameSelectItem(carousel, kChallenges[i].title, kChallenges[i].level, kChallenges[i].picture);
  }
  // The ring's bounds reach one radius to either side and a full diameter in depth: with radius 40
  // and a drawScale of 1, from (-40, -8, 0) to (40, 8, 80).
  const float r = carouselRadius * drawScale;
  CBoundingBox box;
  box.min = CVector(-r, -8.0f * drawScale, 0.0f);
  box.max = CVector(r, 8.0f * drawScale, 2.0f * r);
  setBounds(box);
  return true;
}
