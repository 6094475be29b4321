/*
 * Runs a menu station on which the player turns a circle of lake or invitational cards and starts
 * a level from the front one. Setup names and caches the pictures before any card is built, then
 * the derived station's setup fills one carousel per list. Activation opens the carousel that fits
 * the mode flags and closes the other. The cards read the same global flags when drawn and
 * pressed, so an index means a lake or an invitational by the current mode, not by the carousel
 * that holds it.
 */
#include "menus/level_select.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <utility>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/math/bounding_box.h"
#include "core/game.h"
#include "core/levels_list.h"
#include "core/loading_screen.h"
#include "core/profile.h"
#include "frontend/frontend_flags.h"
#include "menus/frontend_menus.h"
#include "menus/main_menu_station.h"
#include "frontend/menu_hero.h"
#include "render/mini3d.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"

namespace {

constexpr uint32_t kUnlockedColour = 0xFFD5D5D5u;
constexpr uint32_t kLockedColour = 0xFF000000u;
/// Where a locked lake says what opens it: at the top, clear of the cards
/// (the front card's name and "Locked" fill the middle) and of the mode
/// written at the foot.
constexpr int32_t kLockedLakeMessageSlot = eMessageSlotTopCenter;

// Several level files can share a picture: AMISTAD.lvl and AMISTAD_INVITATIONAL.lvl both end up
// with ui\amistad360.tga.
void namePicture(STextureRef& ref, const char* levelFile) {
  String picture;
  getLakeDisplayName(picture, levelFile);
  ref.setName(picture.c_str());
}

// The text goes to a local string first, so error may be null and the caller's string is
// overwritten only on failure.
bool cacheRef(STextureRef& ref, String* error, CStrList* warnings) {
  String text;
  if (CMini3D::cacheTexture(&ref, &text, warnings)) return true;
  if (error != nullptr) *error = text;
  return false;
}

}  // namespace

// ------------------------------------------------------------ carousel

LevelSelectContainer::LevelSelectContainer(CUIElement* parent, CMS_BLevelSelect* owningStation)
    : CUIWindow(parent), station(owningStation) {}

void LevelSelectContainer::update(float dt) {
  // Without a station the carousel counts as inactive, so its fade falls instead of rising.
  carousel.update(dt, station != nullptr && station->isActive());
  CUIElement::update(dt);
}

void LevelSelectContainer::processInput() {
  // The carousel takes over all input here, including Cancel, which flies the hero along the back
  // path.
  carousel.processInput(this, controlMap, station, station != nullptr ? station->getBackPath() : nullptr);
}

void LevelSelectContainer::draw(float x, float y, float z, float alpha) {
  if (open == 0) return;
  carousel.draw(this, x, y, z, alpha, station != nullptr ? station->carouselRadius : CMS_BLevelSelect::kDefaultRadius);
}

// ------------------------------------------------------------ item

LevelSelectItem::LevelSelectItem(LevelSelectContainer* owner, const char* name, int32_t itemIndex)
    : CUITexturedWindow(owner), container(owner), index(itemIndex) {
  width = 16.0f;
  height = 16.0f;
  open = 1;
  // The look is taken as it stands now, so the station must have named and cached it before the
  // first card is created.
  if (owner != nullptr && owner->station != nullptr) background = owner->station->itemLook;
  if (name != nullptr) std::snprintf(text, sizeof(text), "%s", name);
  // The count sets the spacing of the circle: with five cards, one step right turns it by -1/5.
  if (owner != nullptr) ++owner->carousel.count;
}

// Index -1 stands for no entry and passes as unlocked, so callers must still check the range
// before using it on a list. Index 3 reads lakeFlags[3][0] for career and quick fishing, but
// invitationalUnlocked[3] in invitational mode.
bool LevelSelectItem::isUnlocked() const {
  if (index == -1) return true;
  const PlayerProfile& profile = getStaticProfile();
  if (gInvitationalMode != 0) return index >= 0 && index < 16 && profile.invitationalUnlocked[index] != 0;
  return index >= 0 && index < kProfileLakes && profile.lakeFlags[index][0] != 0;
}

void LevelSelectItem::draw(float x, float y, float z, float alpha) {
  CMS_BLevelSelect* station = container != nullptr ? container->station : nullptr;
  if (station == nullptr) return;
  const float radius = station->carouselRadius;
  // When this returns true a matrix is in place until the popMatrix at the end, so a new early
  // return between the two would leave the matrix stack unbalanced.
  if (!beginSelectItemDraw(this, station->pictureFor(index), x, y, z, alpha, radius, container->carousel.count)) {
    return;
  }
  // Position and size both scale with alpha, so the name keeps its place on the card while fading.
  // At alpha 1 it starts at -3.625, 3.0.
  drawText(-232.0f * alpha / 64.0f, 192.0f * alpha / 64.0f, 0.0f, 1.7f * alpha, kSelectTitleColour, text, 0, 0, 2);
  const bool unlocked = isUnlocked();
  const char* state = unlocked ? "Unlocked" : "Locked";
  const float scale = 1.8f * alpha;
  // The width is measured at scale 1 and then scaled, and half of it is taken off to centre the
  // word. At alpha 1 a single line is 1.8 high and lands at y = -3.25 - 0.9 = -4.15.
  const float w = measureTextWidth(state, 0, 1) * scale;
  const float h = countTextLines(state) * scale;
  drawText(-0.5f * w, -52.0f / 16.0f - 0.5f * h, 0.0f, scale, unlocked ? kUnlockedColour : kLockedColour, state, 0,
           1, 2);
  CMini3D::popMatrix();
}

void LevelSelectItem::processInput() {
  if (!isMenuOkPressed(controlMap)) return;
  if (!isUnlocked()) {
    // A locked lake says what opens it, as the main menu's locked button
    // does: a player who presses it learns why nothing starts.
    char text[2 * kLevelFieldSize + 96];
    // The tournament that opens a lake is that of the entry before it, so index 1 names
    // gLevels[0]. The first lake has no predecessor and invitationals depend on the career, hence
    // the general message.
    if (gInvitationalMode != 0 || index <= 0 || index > gLevelCount) {
      std::snprintf(text, sizeof(text), "%s is locked.@@nl@@Complete Career Mode first.", this->text);
    } else {
      std::snprintf(text, sizeof(text), "%s is locked.@@nl@@Win the %s tournament first.", this->text,
                    gLevels[index - 1].name);
    }
    mainMenuHooks().showMessage(text, kLockedLakeMessageSlot);
    return;
  }
  CGame* game = getGame();
  if (gQuickFishMode != 0) {
    // Index -1 gets past the unlock test, so the range is checked here before the list is read.
    if (index < 0 || index >= gLevelCount) return;
    gChosenLevelIndex = -1;
    // The list names the lake's level file; its quick level takes the stem.
    const char* file = gLevels[index].filename;
    size_t stem = std::strlen(file);
    // The length test keeps the unsigned subtraction from wrapping on short names. LAKE_TOHO.lvl
    // has 13 characters, so the stem is 9 and the result LAKE_TOHO_quick.lvl; a name without the
    // extension is used whole.
    if (stem >= 4 && strcasecmp(file + stem - 4, ".lvl") == 0) stem -= 4;
    char level[kLevelFieldSize + 16];
    std::snprintf(level, sizeof(level), "%.*s_quick.lvl", static_cast<int>(stem), file);
    if (game != nullptr) game->chainToLevel(level, 0.0f);
    return;
  }
  // The number alone does not tell which list it belongs to; gInvitationalMode has to be read with
  // it.
  gChosenLevelIndex = index;
  if (game != nullptr) game->chainToLevel("MAINMENU_KWD.lvl", 0.0f);
}

// ------------------------------------------------------------ station

CMS_BLevelSelect::CMS_BLevelSelect() : CMenuStation(menuStationKind("CMenuStation_LevelSelect")) {
  carouselRadius = kDefaultRadius;
}

// All 16 slots of both arrays are released, however many setup filled, which also covers a setup
// that stopped halfway.
CMS_BLevelSelect::~CMS_BLevelSelect() {
  CMini3D::releaseTextureRef(&itemLook);
  for (STextureRef& ref : lakePictures) CMini3D::releaseTextureRef(&ref);
  for (STextureRef& ref : invitationalPictures) CMini3D::releaseTextureRef(&ref);
}

STextureRef* CMS_BLevelSelect::pictureFor(int32_t index) {
  if (index < 0 || index >= 16) return nullptr;
  return gInvitationalMode != 0 ? &invitationalPictures[index] : &lakePictures[index];
}

// Relies on the names setup has already put into the refs, and stops at the first failure.
bool CMS_BLevelSelect::cacheTextures(String* error, CStrList* warnings) {
  if (!loadMenuFonts(error)) return false;
  if (!cacheRef(itemLook, error, warnings)) return false;
  // The list may be longer than the picture array, so both limits apply; entries past the
  // sixteenth get no picture or card.
  for (int32_t i = 0; i < gLevelCount && i < 16; ++i) {
    if (!cacheRef(lakePictures[i], error, warnings)) return false;
  }
  for (int32_t i = 0; i < gInvitationalCount && i < 16; ++i) {
    if (!cacheRef(invitationalPictures[i], error, warnings)) return false;
  }
  return true;
}

bool CMS_BLevelSelect::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  // Handle 0 is the way back. If it does not resolve, backPath stays null.
  backPath = static_cast<CMenuCameraPath*>(
      getResolved(0) != nullptr ? entityDynamicCast(getResolved(0), CMenuCameraPath::s_classType.getNameHash())
                                : nullptr);
  itemLook.setName(kLevelSelectLook);
  for (int32_t i = 0; i < gLevelCount && i < 16; ++i) namePicture(lakePictures[i], gLevels[i].filename);
  for (int32_t i = 0; i < gInvitationalCount && i < 16; ++i) {
    namePicture(invitationalPictures[i], gInvitationals[i].filename);
  }
  if (!cacheTextures(&error, warnings)) return false;
  careerCarousel = new LevelSelectContainer(root, this);
  // Only the derived setup creates this one; until then activation falls back to the career
  // carousel, even in invitational mode.
  invitationalCarousel = nullptr;
  currentWindow = careerCarousel;
  setFocus(careerCarousel);
  return true;
}

void CMS_BLevelSelect::activateStation() {
  CMenuActor::activateStation();
  const char* mode = gQuickFishMode != 0 ? "Quick Fish" : gInvitationalMode != 0 ? "Invitational" : "Career Mode";
  menuGameHooks().setMenuButtonHint(1, 1, 0, 0, mode);
  if (careerCarousel != nullptr) careerCarousel->carousel.index = 0;
  if (invitationalCarousel != nullptr) invitationalCarousel->carousel.index = 0;
  LevelSelectContainer* shown = careerCarousel;
  LevelSelectContainer* hidden = invitationalCarousel;
  if (gInvitationalMode != 0 && invitationalCarousel != nullptr) std::swap(shown, hidden);
  if (hidden != nullptr) hidden->open = 0;
  if (shown != nullptr) {
    shown->open = 1;
    currentWindow = shown;
    setFocus(shown);
  }
}

void CMS_BLevelSelect::deactivateStation() {
  CMenuActor::deactivateStation();
  // A locked lake's message belongs to the cards: it goes with them rather
  // than stand over the next menu's buttons.
  mainMenuHooks().clearMessage(kLockedLakeMessageSlot);
  menuGameHooks().setMenuButtonHint(1, 0, 0, 0, nullptr);
}

bool CMenuStation_LevelSelect::setup(String& error, CStrList* warnings) {
  // The base must succeed first: it creates careerCarousel and caches the look that the cards take
  // over.
  if (!CMS_BLevelSelect::setup(error, warnings)) return false;
  // Creation order is the order round the circle, so the last card lies one step left of the
  // first.
  for (int32_t i = 0; i < gLevelCount && i < 16; ++i) new LevelSelectItem(careerCarousel, gLevels[i].name, i);
  invitationalCarousel = new LevelSelectContainer(root, this);
  for (int32_t j = 0; j < gInvitationalCount && j < 16; ++j) {
    new LevelSelectItem(invitationalCarousel, gInvitationals[j].name, j);
  }
  // The box holds the whole circle: with radius 40 and drawScale 1 it spans x -40 to 40, y -8 to 8
  // and z 0 to 80.
  const float r = carouselRadius * drawScale;
  CBoundingBox box;
  box.min = CVector(-r, -8.0f * drawScale, 0.0f);
  box.max = CVector(r, 8.0f * drawScale, 2.0f * r);
  setBounds(box);
  return true;
}
