/*
 * Runs the store level's two menu stations and the buttons that leave them, either by chaining to
 * another level or by sending the menu hero along a camera path. Each station builds its windows
 * under its own root during setup, and those windows and buttons reach paths and sibling windows
 * through a pointer back to the station. On the equipment station, moves between windows go
 * through show. Shop carousels are filled from gInventory as they are constructed, so the
 * inventory must be in place before setup. The chosen lake and the invitational mode are globals,
 * read again on each press or lock query.
 */
#include "store/store_stations.h"

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include <cstring>

#include "core/game.h"
#include "core/inventory.h"
#include "core/levels_list.h"
#include "core/profile.h"
#include "core/startup.h"
#include "entity/startup_registrations.h"
#include "frontend/frontend_flags.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_stations.h"
#include "store/tackle_box.h"
#include "core/game_view.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_text.h"
#include "ui/modal_dialog.h"

namespace {

// Handle indexes of the two kinds' property rows.
constexpr int32_t kEquipmentPath = 1;
constexpr int32_t kBoatShopPath = 2;
// Read by the equipment station's goBack, while the two indexes above are read through the store's
// path(), so the three do not belong to one station.
constexpr int32_t kBackPath = 0;

// The chosen lake (career) or invitational, or -1: an index outside the
// levels list counts as none.
int32_t chosenIndex() {
  // The same index picks from either list, so its limit follows the mode. With one career level
  // and one invitational, index 0 is valid in both modes and index 3 gives -1.
  const int32_t limit = gInvitationalMode != 0 ? gInvitationalCount : gLevelCount;
  return gChosenLevelIndex >= 0 && gChosenLevelIndex < limit ? gChosenLevelIndex : -1;
}

bool tournamentUnlocked(int32_t lake) {
  // The caller's index is bounded by the levels list, not by the profile's array, hence the second
  // range check before lakeFlags is read. Without a profile the tournament counts as locked.
  return gPlayerProfile != nullptr && lake >= 0 && lake < kProfileLakes && gPlayerProfile->lakeFlags[lake][1] != 0;
}

void chain(const char* levelFile) {
  if (CGame* game = getGame()) game->chainToLevel(levelFile, 0.0f);
}

void setHint(int32_t shown) { menuGameHooks().setMenuButtonHint(0, shown, 0, 0, nullptr); }

CEntity* makeStore() { return new CMS_BKWD(); }
CEntity* makeEquipment() { return new CMS_BKWD_Equipment(); }

void loadItemIcons() { loadIconTable("data\\icons.dat"); }

void installTackleBox() {
  installTackleBoxInPauseMenu();
  setCardModelDrawer(&gameCardModelDrawer());
}

// The table has static storage, so the pointer given to installGameplayRegistrations stays valid
// after the call.
const SStartupRegistration kStoreRegistrations[] = {{"store stations", registerStoreStationFactories},
                                                    {"item icon table", loadItemIcons},
                                                    {"tackle box", installTackleBox}};

}  // namespace

// ---------------------------------------------------------------- the store

namespace LodgeUI {

MainWindow::MainWindow(CUIElement* parent, CMS_BKWD* owner) : GenericTexturedUI::Window(parent), station(owner) {
  setTitle("Store");
  resetLook();
  auto* equipment = new EquipmentButton(this, kInventoryButtonX, inventoryButtonRow(0), owner, "Equipment",
                                        kEquipmentPath);
  auto* boats = new BoatsButton(this, kInventoryButtonX, inventoryButtonRow(1), "Boat Garage");
  auto* world = new LoadWorldButton(this, kInventoryButtonX, inventoryButtonRow(2), "Start Fishing");
  auto* tournament = new LoadTournamentButton(this, kInventoryButtonX, inventoryButtonRow(3), "Begin Tournament");
  // Boats are bought at the boat shop, along the store's boat shop path;
  // the garage only equips them.
  auto* boatShop = new EquipmentButton(this, kInventoryButtonX, inventoryButtonRow(4), owner, "Boat Shop",
                                       kBoatShopPath);
  // A null owner still gets a complete window; only the station's shortcuts to the buttons are
  // left unset. Those pointers do not own the buttons, which are deleted with the window's tree.
  if (owner != nullptr) {
    owner->boatShopButton = boatShop;
    owner->equipmentButton = equipment;
    owner->boatsButton = boats;
    owner->loadWorldButton = world;
    owner->loadTournamentButton = tournament;
  }
}

void MainWindow::onCancel() {
  PlayerProfile::requestSave(0);
  gReturnToFrontEnd = 1;
  chain("MAINMENU_OUTDOOR.lvl");
}

EquipmentButton::EquipmentButton(CUIElement* parent, float x, float y, CMS_BKWD* owner, const char* label,
                                 int32_t handle)
    : GenericTexturedUI::Button(parent, x, y, label), station(owner), pathHandle(handle) {}

void EquipmentButton::onPress() {
  // The path is looked up at the press, not when the button is built, so the button only has to
  // keep the index. Without a station or hero the press does nothing.
  if (station != nullptr && station->getHero() != nullptr) station->getHero()->travelTo(station->path(pathHandle));
}

void BoatsButton::onPress() {
  gGarageFromStore = 1;
  chain("MAINMENU_GARAGE.lvl");
}

// With nothing chosen the button is not locked, yet its press does nothing, because onPress tests
// the index again.
bool LoadWorldButton::isLocked() { return chosenIndex() >= 0 && gInvitationalMode != 0; }

void LoadWorldButton::onPress() {
  const int32_t chosen = chosenIndex();
  // The mode test also guards the array: in invitational mode the index was checked against
  // gInvitationalCount and must not be used on gLevels.
  if (chosen >= 0 && gInvitationalMode == 0) chain(gLevels[chosen].filename);
}

bool LoadTournamentButton::isLocked() {
  const int32_t chosen = chosenIndex();
  return chosen >= 0 && gInvitationalMode == 0 && !tournamentUnlocked(chosen);
}

// A locked button still receives its press, which is how the message is reached: lake 0 in career
// mode with its flag at 0 is locked and falls through to the last branch. The tests must stay in
// step with isLocked.
void LoadTournamentButton::onPress() {
  const int32_t chosen = chosenIndex();
  if (chosen < 0) return;
  if (gInvitationalMode != 0) {
    chain(gInvitationals[chosen].filename);
  } else if (tournamentUnlocked(chosen)) {
    chain(gLevels[chosen].tfilename);
  } else if (CGame* game = getGame()) {
    game->display("Complete the lake first.", -1.0f, 0, -1.0f, -1.0f, 1, false, 0xFFFFFFFFu, nullptr, 0.5f);
  }
}

}  // namespace LodgeUI

// The kind is dereferenced at once, so the name must match an entry of the station kind table
// exactly.
CMS_BKWD::CMS_BKWD() : CMenuStation(*menuStationKindNamed("CMenuStation_KWD")) {}

void CMS_BKWD::activateStation() {
  CMenuStation::activateStation();
  tellOfMissingCatalogue(getCurrentWindow());
}

CMenuCameraPath* CMS_BKWD::path(int32_t handle) const {
  // The handle is resolved on each call and not cached; path(1) follows whatever the station's
  // handles[1] refers to.
  return entityCast<CMenuCameraPath>(static_cast<CEntity*>(getResolved(handle)));
}

bool CMS_BKWD::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  if (!GenericTexturedUI::cacheKitResources(&error)) return false;
  // The window's constructor fills equipmentButton, so setFocus must come after it, and the bounds
  // can be fitted only once the window exists.
  window = new LodgeUI::MainWindow(getRoot(), this);
  setCurrentWindow(window);
  setFocus(equipmentButton);
  fitBoundsToWindow();
  return true;
}

// ---------------------------------------------------------------- equipment

namespace LodgeEquipmentUI {

WindowBase::WindowBase(CUIElement* parent, CMS_BKWD_Equipment* owner)
    : GenericTexturedUI::Window(parent), station(owner) {}

void WindowBase::onCancel() {
  if (station != nullptr) station->goBack();
}

bool WindowBase::cacheCarousels(String& errorText, CStrList& warnings) {
  // Only direct children are examined, and those that are not carousels are skipped. The shop
  // carousels hang from the root instead, so buildWindows caches them itself.
  for (CUIElement* child = firstChild; child != nullptr; child = child->nextSibling) {
    auto* carousel = dynamic_cast<MenuCarousel*>(child);
    if (carousel != nullptr && !carousel->cacheResources(errorText, warnings)) return false;
  }
  return true;
}

MainWindow::MainWindow(CUIElement* parent, CMS_BKWD_Equipment* owner) : WindowBase(parent, owner) {
  setTitle("Equipment");
  resetLook();
  // Unlike the store's window, this one needs an owner that is not null. The -1 marks all four as
  // buttons without a lure class.
  owner->luresButton = new CategoryButton(this, kInventoryButtonX, inventoryButtonRow(0), "Lures", owner, 0, -1);
  owner->reelsButton = new CategoryButton(this, kInventoryButtonX, inventoryButtonRow(1), "Reels", owner, 1, -1);
  owner->rodsButton = new CategoryButton(this, kInventoryButtonX, inventoryButtonRow(2), "Rods", owner, 2, -1);
  owner->linesButton = new CategoryButton(this, kInventoryButtonX, inventoryButtonRow(3), "Lines", owner, 3, -1);
}

CategoryButton::CategoryButton(CUIElement* parent, float x, float y, const char* label, CMS_BKWD_Equipment* owner,
                               int32_t categoryIndex, int32_t classNumber)
    : GenericTexturedUI::Button(parent, x, y, label), station(owner), category(categoryIndex), lureClass(classNumber) {}

void CategoryButton::onPress() {
  CMS_BKWD_Equipment& s = *station;
  // The category 0 button without a class opens the lure window, with the first class focused and
  // the hint left alone.
  if (category == 0 && lureClass < 0) {
    s.show(s.lureWindow, s.lureButtons[0], -1);
    return;
  }
  // The carousel is looked up at the press because the main window's buttons are built before the
  // carousels exist. Category 0 with class 3 gives lureCarousels[3]; here lureClass must be below
  // kLureClassCount.
  ShopCarousel* carousel = category == 0   ? s.lureCarousels[lureClass]
                           : category == 1 ? s.reelCarousel
                           : category == 2 ? s.rodCarousel
                                           : s.lineCarousel;
  // A carousel is both the window to open and the element to focus; 0 hides the hint until the
  // carousel's cancel shows it again.
  s.show(carousel, carousel, 0);
}

// Derives from the plain window and not from WindowBase, so cancel steps back one window instead
// of sending the hero away.
LureWindow::LureWindow(CUIElement* parent, CMS_BKWD_Equipment* owner)
    : GenericTexturedUI::Window(parent), station(owner) {
  width = 8.0f;
  height = 8.0f;
  setTitle("Lures");
  headerOffset = -52;
}

void LureWindow::onCancel() { station->show(station->mainWindow, station->luresButton, -1); }

}  // namespace LodgeEquipmentUI

ShopCarousel::ShopCarousel(CUIElement* parent, CMS_BKWD_Equipment* owner, int32_t categoryIndex, int32_t classNumber)
    : CommonInventoryCarousel(parent, 0), station(owner), category(categoryIndex), lureClass(classNumber) {
  // Without an inventory the carousel is still built, but has no cards.
  if (gInventory == nullptr) return;
  CInventory& inventory = *gInventory;
  const int32_t shop = inventory.findContainer("Shop");
  const int32_t index = inventory.findCategory(shop, inventoryCategoryName(category));
  // The card is given i, the entry's position in the whole shop category, not its position among
  // the cards. If entries 1 and 2 are the only lures of class 0, that carousel's cards carry 1 and
  // 2. The casts drop entries of another item type.
  for (int32_t i = 0; i < inventory.getEntryCount(shop, index); ++i) {
    CItem* entryItem = inventory.getItem(shop, index, i);
    bool take = false;
    if (category == 0) {
      auto* lure = dynamic_cast<CItemLure*>(entryItem);
      take = lure != nullptr && lureClassOf(*lure) == lureClass;
    } else if (category == 1) {
      take = dynamic_cast<CItemReel*>(entryItem) != nullptr;
    } else if (category == 2) {
      take = dynamic_cast<CItemRod*>(entryItem) != nullptr;
    } else if (category == 3) {
      take = dynamic_cast<CItemLine*>(entryItem) != nullptr;
    }
    if (take) new CommonInvCarouselItem(this, category, i, entryItem, 0);
  }
}

void ShopCarousel::onCancel() {
  CMS_BKWD_Equipment& s = *station;
  // Only lure carousels carry a class usable as an index; the others hold -1, so they must not
  // reach lureButtons.
  if (category == 0) {
    s.show(s.lureWindow, s.lureButtons[lureClass], 1);
    return;
  }
  CUIElement* button = category == 1 ? s.reelsButton : category == 2 ? s.rodsButton : s.linesButton;
  s.show(s.mainWindow, button, 1);
}

CMS_BKWD_Equipment::CMS_BKWD_Equipment() : CMenuStation(*menuStationKindNamed("CMenuStation_KWD_Equipment")) {}

bool CMS_BKWD_Equipment::buildWindows(String& error, CStrList& warnings) {
  CUIContainer* treeRoot = getRoot();
  mainWindow = new LodgeEquipmentUI::MainWindow(treeRoot, this);
  // On a failure here or below, the windows built so far stay under the root and the current
  // window is not set.
  if (!mainWindow->cacheCarousels(error, warnings)) return false;
  for (int32_t i = 0; i < kLureClassCount; ++i) {
    lureCarousels[i] = new ShopCarousel(treeRoot, this, 0, i);
    if (!lureCarousels[i]->cacheResources(error, warnings)) return false;
  }
  reelCarousel = new ShopCarousel(treeRoot, this, 1, -1);
  rodCarousel = new ShopCarousel(treeRoot, this, 2, -1);
  lineCarousel = new ShopCarousel(treeRoot, this, 3, -1);
  // Evaluation stops at the first failure, so later carousels are not cached after it.
  if (!reelCarousel->cacheResources(error, warnings) || !rodCarousel->cacheResources(error, warnings) ||
      !lineCarousel->cacheResources(error, warnings)) {
    return false;
  }
  lureWindow = new LodgeEquipmentUI::LureWindow(treeRoot, this);
  for (int32_t i = 0; i < kLureClassCount; ++i) {
    // Button i and carousel i share the class number, which both onPress and the carousel's cancel
    // rely on.
    lureButtons[i] = new LodgeEquipmentUI::CategoryButton(lureWindow, kLureClassButtonX, inventoryButtonRow(i), lureClassButtonLabel(i),
                                                          this, 0, i);
  }
  setCurrentWindow(mainWindow);
  setFocus(luresButton);
  return true;
}

bool CMS_BKWD_Equipment::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  if (!loadMenuFonts(&error) || !GenericTexturedUI::cacheKitResources(&error)) return false;
  // buildWindows takes a reference, so a caller without a list gets a local one whose warnings are
  // dropped.
  CStrList localWarnings;
  if (!buildWindows(error, warnings != nullptr ? *warnings : localWarnings)) return false;
  // A fixed cube 8 units on a side, where the store station fits its bounds to its window.
  setBounds(CBoundingBox(CVector(-4.0f, -4.0f, -4.0f), CVector(4.0f, 4.0f, 4.0f)));
  return true;
}

void CMS_BKWD_Equipment::process(float frameTime) {
  // The shop cards face the game camera.
  setCardCameraPosition(g_gameViews[0].position);
  CMenuStation::process(frameTime);
}

void CMS_BKWD_Equipment::activateStation() {
  CMenuStation::activateStation();
  tellOfMissingCatalogue(getCurrentWindow());
}

void CMS_BKWD_Equipment::show(CUIWindow* window, CUIElement* element, int32_t hint) {
  CUIWindow* current = getCurrentWindow();
  // Closing comes before opening, so showing the window that is already current leaves it open. A
  // null window leaves none open.
  if (current != nullptr) current->open = 0;
  setCurrentWindow(window);
  if (window != nullptr) window->open = 1;
  setFocus(element);
  if (hint >= 0) setHint(hint);
}

void CMS_BKWD_Equipment::goBack() {
  CMenuHero* menuHero = getHero();
  if (menuHero != nullptr) {
    menuHero->travelTo(entityCast<CMenuCameraPath>(static_cast<CEntity*>(getResolved(kBackPath))));
  }
}

// ---------------------------------------------------------------- no catalogue

// Without its catalogue every screen of the store is empty; the player hears
// why once, not on every visit.
void tellOfMissingCatalogue(CUIWindow* owner) {
  // The told flag lives in the inventory, which both stations share, so a warning shown at one is
  // not repeated at the other.
  if (gInventory == nullptr || gInventory->isCatalogueLoaded() || gInventory->catalogueProblemTold != 0) return;
  char text[DialogUI::MessageDialog::kTextSize];
  catalogueProblemText(*gInventory, text, sizeof text);
  // Returning before the flag is set means that an empty text does not use up the single warning.
  if (text[0] == 0) return;
  gInventory->catalogueProblemTold = 1;
  g_modalDialog.show(CModalDialog::eMessage, nullptr, "Warning", text, owner, nullptr, 1, 0, 1);
}

// ---------------------------------------------------------------- registration

void registerStoreStationFactories() {
  setStartupEntityClassFactory(*menuStationKindNamed("CMenuStation_KWD")->classType, makeStore);
  // The size must be that of the class the factory creates, so each pair of calls has to change
  // together.
  setStartupEntityClassSize(*menuStationKindNamed("CMenuStation_KWD")->classType, sizeof(CMS_BKWD));
  setStartupEntityClassFactory(*menuStationKindNamed("CMenuStation_KWD_Equipment")->classType, makeEquipment);
  setStartupEntityClassSize(*menuStationKindNamed("CMenuStation_KWD_Equipment")->classType, sizeof(CMS_BKWD_Equipment));
}

void installStoreRegistrations() {
  // The count comes from the array itself, three rows giving 3, so a new row needs no change here.
  installGameplayRegistrations(kStoreRegistrations,
                               static_cast<int32_t>(sizeof(kStoreRegistrations) / sizeof(kStoreRegistrations[0])));
}
