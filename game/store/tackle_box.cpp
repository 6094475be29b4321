/*
 * Builds the pause menu's tackle box and moves the player between its main window, the lure class
 * window and one card carousel per kind of tackle. The menu calls in through hooks that create the
 * widgets in its tree and copy their pointers back. Button presses and cancels then all go through
 * one show() call on the shared g_tackleBox, which leaves a single window open. Carousels fill
 * themselves from the inventory when constructed, and lure cards can be added or removed later.
 * The reel check runs against the rig and sends the player to a carousel when rod and reel do not
 * fit.
 */
#include "store/tackle_box.h"

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "core/game.h"
#include "core/inventory.h"
#include "core/item.h"
#include "ui/ui_element.h"

CTackleBox g_tackleBox;
// Being static, this survives the whole-object reset in released(), so the last list seen carries
// over to the next menu tree.
CTackleBox::ELastSeen CTackleBox::lastSeen = CTackleBox::eLastNeither;

namespace {

// The tackle box's windows live in the pause menu's tree: its carousels and
// lure category window are built first, its window after the menu's tips
// windows; the menu keeps its own pointers to them for opening and closing.
bool buildTackleBoxCarousels(InGameMenu& menu, String& error, CStrList& warnings) {
  CTackleBox& box = g_tackleBox;
  if (!box.createCarousels(menu.root, error, warnings)) return false;
  box.createLureCategoryWindow(menu.root);
  // One loop index serves as the lure class for carousels and buttons alike; the menu keeps each
  // carousel pointer in two arrays.
  for (int32_t i = 0; i < kLureClassCount; ++i) {
    menu.lureCarouselByClass[i] = box.lureCarouselByClass[i];
    menu.lureCarousels[i] = box.lureCarouselByClass[i];
    menu.lureCategoryButtons[i] = box.lureCategoryButtons[i];
  }
  menu.reelCarousel = box.reelCarousel;
  menu.rodCarousel = box.rodCarousel;
  menu.lineCarousel = box.lineCarousel;
  menu.lureCategoryWindow = box.lureCategoryWindow;
  return true;
}

// The four button pointers are valid only after createTackleBoxWindow, because the MainWindow
// constructor stores them in g_tackleBox as it runs.
bool buildTackleBoxWindow(InGameMenu& menu, String& error, CStrList& warnings) {
  CTackleBox& box = g_tackleBox;
  if (!box.createTackleBoxWindow(menu.root, error, warnings)) return false;
  menu.tackleBoxWindow = box.tackleBoxWindow;
  menu.luresButton = box.luresButton;
  menu.reelsButton = box.reelsButton;
  menu.rodsButton = box.rodsButton;
  menu.linesButton = box.linesButton;
  return true;
}

void checkTackleBoxReels(InGameMenu&) { g_tackleBox.checkReel(); }

}  // namespace

// Returns the raw inventory quantity, which can be a negative marker rather than a count, so
// callers pass it through tackleBoxTakesQuantity. Without an inventory the answer is 0, which that
// rule rejects for every category.
int32_t countTackleBoxItems(int32_t entryIndex, const char* categoryName) {
  if (gInventory == nullptr) return 0;
  int32_t container = -1, category = -1;
  findOwningCategory(*gInventory, categoryName, &container, &category);
  return gInventory->getQuantity(container, category, entryIndex);
}

// Lures accept any quantity except 0 and -2, so a lure held at -1 gets a card. The other
// categories need at least 1, so a reel held at -1 gets none.
bool tackleBoxTakesQuantity(int32_t categoryIndex, int32_t quantity) {
  if (categoryIndex == 0) return quantity != 0 && quantity != -2;
  return quantity >= 1;
}

// ---------------------------------------------------------------- windows

namespace InGameInventoryUI {

WindowBase::WindowBase(CUIElement* parent) : GenericTexturedUI::Window(parent) {}

// Looks only at direct children and skips those that are not carousels, such as the main window's
// buttons. The first carousel that fails to load ends the walk with false.
bool WindowBase::cacheCarousels(String& errorText, CStrList& warnings) {
  for (CUIElement* child = firstChild; child != nullptr; child = child->nextSibling) {
    auto* carousel = dynamic_cast<CommonInventoryCarousel*>(child);
    if (carousel != nullptr && !carousel->cacheResources(errorText, warnings)) return false;
  }
  return true;
}

void WindowBase::onCancel() {
  // Leaving the tackle box without equipping puts the angler's rod back.
  cancelRodPreview();
  g_inGameMenu.close();
}

// Writes its buttons straight into g_tackleBox, so building a second main window would redirect
// the shared pointers to the newer one.
MainWindow::MainWindow(CUIElement* parent) : WindowBase(parent) {
  setTitle("Inventory");
  g_tackleBox.luresButton = new LuresButton(this, kInventoryButtonX, inventoryButtonRow(0), "Lures");
  g_tackleBox.reelsButton = new ReelsButton(this, kInventoryButtonX, inventoryButtonRow(1));
  g_tackleBox.rodsButton = new RodsButton(this, kInventoryButtonX, inventoryButtonRow(2));
  g_tackleBox.linesButton = new LinesButton(this, kInventoryButtonX, inventoryButtonRow(3));
}

void LuresButton::onPress() {
  CTackleBox& box = g_tackleBox;
  box.show(box.lureCategoryWindow, box.lureCategoryButtons[0]);
}

EquipmentButton::EquipmentButton(CUIElement* parent, float x, float y, const char* label, int32_t categoryIndex)
    : GenericTexturedUI::Button(parent, x, y, label), category(categoryIndex) {}

void EquipmentButton::onPress() {
  CTackleBox& box = g_tackleBox;
  // Category 1 means reels and 2 means rods; any other number falls through to lines.
  TackleBoxCarousel* carousel = category == 1 ? box.reelCarousel : category == 2 ? box.rodCarousel : box.lineCarousel;
  box.show(carousel, carousel);
}

LureClassButton::LureClassButton(CUIElement* parent, float x, float y, const char* label, int32_t classNumber)
    : GenericTexturedUI::Button(parent, x, y, label), lureClass(classNumber) {}

void LureClassButton::onPress() {
  CTackleBox& box = g_tackleBox;
  // The class indexes the array unchecked, so a button must be created with a value from 0 to
  // kLureClassCount - 1.
  TackleBoxCarousel* carousel = box.lureCarouselByClass[lureClass];
  box.show(carousel, carousel);
}

LureCategoryWindow::LureCategoryWindow(CUIElement* parent) : GenericTexturedUI::Window(parent) {
  width = 8.0f;
  height = 8.0f;
  setTitle("Lures");
  headerOffset = -52;
}

// Steps back one level instead of closing the menu, with focus returned to the button that led
// here.
void LureCategoryWindow::onCancel() {
  CTackleBox& box = g_tackleBox;
  box.show(box.tackleBoxWindow, box.luresButton);
}

}  // namespace InGameInventoryUI

// ---------------------------------------------------------------- carousels

TackleBoxCarousel::TackleBoxCarousel(CUIElement* parent, int32_t categoryIndex, int32_t classNumber)
    : CommonInventoryCarousel(parent, 1), category(categoryIndex), lureClass(classNumber) {
  // With no inventory loaded the carousel is still a valid, empty one.
  if (gInventory == nullptr) return;
  CInventory& inventory = *gInventory;
  const char* categoryName = inventoryCategoryName(category);
  const int32_t box = inventory.findContainer("Tackle Box");
  const int32_t index = inventory.findCategory(box, categoryName);
  // The loop index is the inventory entry, not the card's position, and each card keeps it for
  // later lookups. If entry 0 is taken and entries 1 to 4 are skipped, entry 5 becomes the second
  // card but still carries 5.
  for (int32_t i = 0; i < inventory.getEntryCount(box, index); ++i) {
    CItem* entryItem = inventory.getItem(box, index, i);
    if (entryItem == nullptr) continue;
    if (category == 0) {
      auto* lure = dynamic_cast<CItemLure*>(entryItem);
      // A lure whose class matches no carousel is skipped by each of them and so never gets a
      // card.
      if (lure == nullptr || lureClassOf(*lure) != lureClass) continue;
    } else if ((category == 1 && dynamic_cast<CItemReel*>(entryItem) == nullptr) ||
               (category == 2 && dynamic_cast<CItemRod*>(entryItem) == nullptr) ||
               (category == 3 && dynamic_cast<CItemLine*>(entryItem) == nullptr)) {
      continue;
    }
    if (!tackleBoxTakesQuantity(category, countTackleBoxItems(i, categoryName))) continue;
    new CommonInvCarouselItem(this, category, i, entryItem, 1);
  }
}

void TackleBoxCarousel::onCancel() {
  CTackleBox& box = g_tackleBox;
  if (category == 0) {
    // The range test guards the button array; a lure carousel with a class outside it ignores
    // cancel and stays open.
    if (lureClass >= 0 && lureClass < kLureClassCount) {
      box.show(box.lureCategoryWindow, box.lureCategoryButtons[lureClass]);
    }
    return;
  }
  // Leaving the rods without equipping one puts the angler's rod back.
  if (category == 2) cancelRodPreview();
  CUIElement* button = category == 1   ? static_cast<CUIElement*>(box.reelsButton)
                       : category == 2 ? static_cast<CUIElement*>(box.rodsButton)
                                       : static_cast<CUIElement*>(box.linesButton);
  box.show(box.tackleBoxWindow, button);
}

// ---------------------------------------------------------------- the part

bool CTackleBox::createCarousels(CUIContainer* treeRoot, String& errorText, CStrList& warnings) {
  root = treeRoot;
  // The order here is the class numbering: position 0 becomes the carousel for class 0, and so on,
  // matching the button rows of the lure class window.
  TackleBoxCarousel* lures[kLureClassCount] = {
      new eCrankbaitLureInvCarousel(treeRoot),   new eJerkbaitLureInvCarousel(treeRoot),
      new eTopWaterLureInvCarousel(treeRoot),    new eSpinnerbaitLureInvCarousel(treeRoot),
      new ePlasticWormLizardGrubLureInvCarousel(treeRoot), new eTubeBaitLureInvCarousel(treeRoot),
      new eSwimBaitLureInvCarousel(treeRoot),    new eJigLureInvCarousel(treeRoot),
      new eSpoonLureInvCarousel(treeRoot)};
  // All lure pointers are stored before any resources load, so a failed load still leaves them
  // set. The reel, rod and line pointers stay as they were in that case.
  for (int32_t i = 0; i < kLureClassCount; ++i) lureCarouselByClass[i] = lures[i];
  for (TackleBoxCarousel* carousel : lures) {
    if (!carousel->cacheResources(errorText, warnings)) return false;
  }
  reelCarousel = new ReelInvCarousel(treeRoot);
  rodCarousel = new RodInvCarousel(treeRoot);
  lineCarousel = new LineInvCarousel(treeRoot);
  return reelCarousel->cacheResources(errorText, warnings) && rodCarousel->cacheResources(errorText, warnings) &&
         lineCarousel->cacheResources(errorText, warnings);
}

void CTackleBox::createLureCategoryWindow(CUIContainer* treeRoot) {
  root = treeRoot;
  lureCategoryWindow = new InGameInventoryUI::LureCategoryWindow(treeRoot);
  using namespace InGameInventoryUI;
  CUIElement* w = lureCategoryWindow;
  // Array slot, row and label share one number, which must also be the class the button opens,
  // since cancelling a lure carousel focuses the button by that class.
  lureCategoryButtons[0] = new LuresButtoneCrankbait(w, kLureClassButtonX, inventoryButtonRow(0), lureClassButtonLabel(0));
  lureCategoryButtons[1] = new LuresButtoneJerkbait(w, kLureClassButtonX, inventoryButtonRow(1), lureClassButtonLabel(1));
  lureCategoryButtons[2] = new LuresButtoneTopWater(w, kLureClassButtonX, inventoryButtonRow(2), lureClassButtonLabel(2));
  lureCategoryButtons[3] = new LuresButtoneSpinnerbait(w, kLureClassButtonX, inventoryButtonRow(3), lureClassButtonLabel(3));
  lureCategoryButtons[4] = new LuresButtonePlasticWormLizardGrub(w, kLureClassButtonX, inventoryButtonRow(4), lureClassButtonLabel(4));
  lureCategoryButtons[5] = new LuresButtoneTubeBait(w, kLureClassButtonX, inventoryButtonRow(5), lureClassButtonLabel(5));
  lureCategoryButtons[6] = new LuresButtoneSwimBait(w, kLureClassButtonX, inventoryButtonRow(6), lureClassButtonLabel(6));
  lureCategoryButtons[7] = new LuresButtoneJig(w, kLureClassButtonX, inventoryButtonRow(7), lureClassButtonLabel(7));
  lureCategoryButtons[8] = new LuresButtoneSpoon(w, kLureClassButtonX, inventoryButtonRow(8), lureClassButtonLabel(8));
}

bool CTackleBox::createTackleBoxWindow(CUIContainer* treeRoot, String& errorText, CStrList& warnings) {
  root = treeRoot;
  tackleBoxWindow = new InGameInventoryUI::MainWindow(treeRoot);
  return tackleBoxWindow->cacheCarousels(errorText, warnings);
}

// The main window is the last piece built, so its pointer stands for the whole set. Comparing
// roots also rejects widgets that belong to a tree the menu no longer uses.
bool CTackleBox::isBuilt() const {
  return tackleBoxWindow != nullptr && root != nullptr && root == g_inGameMenu.root;
}

// Closes everything first, so at most one of these windows is open afterwards; a null window
// closes them all. The closing lines use the pointers without null tests and rely on isBuilt() and
// the build order.
void CTackleBox::show(CUIWindow* window, CUIElement* element) {
  if (!isBuilt()) return;
  tackleBoxWindow->open = 0;
  lureCategoryWindow->open = 0;
  reelCarousel->open = 0;
  rodCarousel->open = 0;
  lineCarousel->open = 0;
  for (TackleBoxCarousel* carousel : lureCarouselByClass) carousel->open = 0;
  if (window != nullptr) window->open = 1;
  if (element != nullptr && root != nullptr) root->setFocus(element);
}

void CTackleBox::closed() {
  // The menu closed every window; a previewed rod not equipped goes back.
  if (isBuilt()) cancelRodPreview();
}

// The assignment forgets the widget pointers without deleting the widgets. After it isBuilt() is
// false, so show(), checkReel() and the card functions do nothing until the next build.
void CTackleBox::released() {
  // The level's actors may be gone already: the angler is not touched.
  endRodPreview();
  *this = CTackleBox();
}

void CTackleBox::checkReel() {
  if (!isBuilt()) return;
  // Recorded before the main window test below, because while a carousel is open the main window
  // is closed and the function returns there.
  if (rodCarousel->open != 0) {
    lastSeen = eLastRods;
  } else if (reelCarousel->open != 0) {
    lastSeen = eLastReels;
  }
  if (tackleBoxWindow->open == 0 || gInventory == nullptr) return;
  ITackleRig& rig = tackleRig();
  if (!rig.present()) return;
  const int32_t box = gInventory->findContainer("Tackle Box");
  const int32_t reels = gInventory->findCategory(box, "Reels");
  auto* reel = dynamic_cast<CItemReel*>(gInventory->getItem(box, reels, gInventory->getEquippedIndex(box, reels)));
  // A null rod asks the rig to judge the reel against the rod it currently holds. With a Trigger
  // rod in hand, for instance, an equipped Spinning reel counts as a mismatch.
  if (reel == nullptr || rig.isReelCompatible(reel, nullptr)) return;
  if (CGame* game = getGame()) game->display(kReelMismatchText, -1.0f, 0, -1.0f, -1.0f, 1, false, 0xFFFFFFFFu, nullptr, 0.5f);
  // A player coming from the reels is sent to the rods; one coming from the rods, or from neither,
  // goes to the reels. Since show() closes the main window, the next call stops early and the
  // message does not repeat until the player returns there.
  if (lastSeen == eLastReels) {
    show(rodCarousel, rodCarousel);
  } else {
    show(reelCarousel, reelCarousel);
  }
}

void CTackleBox::addLureCard(CItemLure* lure, int32_t entryIndex) {
  if (lure == nullptr || !isBuilt()) return;
  const int32_t lureClass = lureClassOf(*lure);
  // Classes outside the table, such as 12 when there are nine carousels, are dropped here before
  // the array is indexed.
  if (lureClass < 0 || lureClass >= kLureClassCount) return;
  auto* card = new CommonInvCarouselItem(lureCarouselByClass[lureClass], 0, entryIndex, lure, 1);
  String error;
  CStrList warnings;
  card->cacheResources(error, warnings);
}

// Finds the card by item pointer, so the entry index passed as the second argument plays no part.
// The lure's class must be unchanged since the card was added, as only that class's carousel is
// searched.
void CTackleBox::removeLureCard(CItem* item, int32_t) {
  auto* lure = dynamic_cast<CItemLure*>(item);
  if (lure == nullptr || !isBuilt()) return;
  const int32_t lureClass = lureClassOf(*lure);
  if (lureClass < 0 || lureClass >= kLureClassCount) return;
  TackleBoxCarousel* carousel = lureCarouselByClass[lureClass];
  for (CUIElement* child = carousel->firstChild; child != nullptr; child = child->nextSibling) {
    auto* card = dynamic_cast<CommonInvCarouselItem*>(child);
    if (card != nullptr && card->item == item) {
      delete card;
      // Keeps the selection on a real card when the last one goes: with index 4 and a count of 4
      // after the delete, index becomes 3. An empty carousel keeps its index. Returning right
      // after matters, as the loop would otherwise read the deleted child.
      if (carousel->count > 0 && carousel->index >= carousel->count) carousel->index = carousel->count - 1;
      return;
    }
  }
}

// Must run before the menu builds its tree, since the build functions are reached only through
// these hooks.
void installTackleBoxInPauseMenu() {
  g_inGameMenu.part = &g_tackleBox;
  SInGameTackleBoxHooks hooks;
  hooks.buildCarousels = buildTackleBoxCarousels;
  hooks.buildWindow = buildTackleBoxWindow;
  hooks.checkReels = checkTackleBoxReels;
  setInGameTackleBoxHooks(hooks);
}
