#pragma once

// The in-game tackle box: the part of the pause menu's tree with which the
// player changes lure, reel, rod or line on the lake. A small window with
// the "Lures", "Reels", "Rods" and "Lines" buttons, a window of the nine
// lure-class buttons and twelve carousels (nine lure classes, reels, rods,
// lines) of the owned items of the "Tackle Box" container. Pressing a card
// equips its item (CommonInvCarouselItem::equip).
//
// The pause menu builds the tree in three steps, in its drawing order:
// the carousels, the lure category window, then (after its own tips
// windows) the tackle-box window, and keeps its own pointers to them for
// opening and closing. It runs the reel check after each update and tells
// the tackle box when it closes and releases the tree.
//
// Cards are built from the inventory when the tree is; afterwards only
// addLureCard (a lure won) and removeLureCard (the last unit used up)
// change the set.
//
// Main thread only.

#include <cstdint>

#include "store/inventory_carousel.h"
#include "ui/in_game_menu.h"
#include "ui/textured_ui.h"

class CItem;
class CItemLure;
class CStrList;
class CUIContainer;
class String;

/// The owned quantity of an entry: "Tackle Box" under the category of that
/// name, or "Garage" when the tackle box has no such category; 0 without an
/// inventory, -2 for an invalid index.
int32_t countTackleBoxItems(int32_t entryIndex, const char* categoryName);

/// Whether a tackle-box carousel of that card category makes a card of an
/// owned quantity: lures any except 0 and -2 (unlimited counts), the others
/// 1 or more.
bool tackleBoxTakesQuantity(int32_t categoryIndex, int32_t quantity);

namespace InGameInventoryUI {

/// The tackle box's windows: cancel closes the whole pause menu.
class WindowBase : public GenericTexturedUI::Window {
 public:
  explicit WindowBase(CUIElement* parent);
  /// Every carousel child's resources, first to last; false at the first
  /// failure.
  virtual bool cacheCarousels(String& errorText, CStrList& warnings);
  void onCancel() override;
};

/// "Inventory": the Lures, Reels, Rods and Lines buttons.
class MainWindow : public WindowBase {
 public:
  explicit MainWindow(CUIElement* parent);
};

class LuresButton : public GenericTexturedUI::Button {
 public:
  using GenericTexturedUI::Button::Button;
  void onPress() override;
};

/// Reels (category 1), Rods (2) or Lines (3): opens that carousel.
class EquipmentButton : public GenericTexturedUI::Button {
 public:
  EquipmentButton(CUIElement* parent, float x, float y, const char* label, int32_t categoryIndex);
  void onPress() override;
  int32_t category;
};

class ReelsButton : public EquipmentButton {
 public:
  ReelsButton(CUIElement* parent, float x, float y) : EquipmentButton(parent, x, y, "Reels", 1) {}
};
class RodsButton : public EquipmentButton {
 public:
  RodsButton(CUIElement* parent, float x, float y) : EquipmentButton(parent, x, y, "Rods", 2) {}
};
class LinesButton : public EquipmentButton {
 public:
  LinesButton(CUIElement* parent, float x, float y) : EquipmentButton(parent, x, y, "Lines", 3) {}
};

/// A lure-class button of the lure category window: opens that class's
/// carousel.
class LureClassButton : public GenericTexturedUI::Button {
 public:
  LureClassButton(CUIElement* parent, float x, float y, const char* label, int32_t lureClass);
  void onPress() override;
  int32_t lureClass;
};

template <int32_t Class>
class LureClassButtonOf : public LureClassButton {
 public:
  LureClassButtonOf(CUIElement* parent, float x, float y, const char* label)
      : LureClassButton(parent, x, y, label, Class) {}
};
using LuresButtoneCrankbait = LureClassButtonOf<0>;
using LuresButtoneJerkbait = LureClassButtonOf<1>;
using LuresButtoneTopWater = LureClassButtonOf<2>;
using LuresButtoneSpinnerbait = LureClassButtonOf<3>;
using LuresButtonePlasticWormLizardGrub = LureClassButtonOf<4>;
using LuresButtoneTubeBait = LureClassButtonOf<5>;
using LuresButtoneSwimBait = LureClassButtonOf<6>;
using LuresButtoneJig = LureClassButtonOf<7>;
using LuresButtoneSpoon = LureClassButtonOf<8>;

/// "Lures": the nine lure-class buttons; cancel goes back to the tackle-box
/// window with "Lures" focused.
class LureCategoryWindow : public GenericTexturedUI::Window {
 public:
  explicit LureCategoryWindow(CUIElement* parent);
  void onCancel() override;
};

}  // namespace InGameInventoryUI

/// A tackle-box carousel: the owned items of one "Tackle Box" category
/// (lures of one class), tackle-box cards (mode 1), the empty message on.
class TackleBoxCarousel : public CommonInventoryCarousel {
 public:
  /// lureClass: 0-8 for a lure carousel, -1 for reels, rods and lines.
  TackleBoxCarousel(CUIElement* parent, int32_t categoryIndex, int32_t lureClass);
  /// Closes itself; opens and focuses the window and button it came from.
  void onCancel() override;

  int32_t category;
  int32_t lureClass;
};

template <int32_t Category, int32_t LureClass>
class TackleBoxCarouselOf : public TackleBoxCarousel {
 public:
  explicit TackleBoxCarouselOf(CUIElement* parent) : TackleBoxCarousel(parent, Category, LureClass) {}
};
using eCrankbaitLureInvCarousel = TackleBoxCarouselOf<0, 0>;
using eJerkbaitLureInvCarousel = TackleBoxCarouselOf<0, 1>;
using eTopWaterLureInvCarousel = TackleBoxCarouselOf<0, 2>;
using eSpinnerbaitLureInvCarousel = TackleBoxCarouselOf<0, 3>;
using ePlasticWormLizardGrubLureInvCarousel = TackleBoxCarouselOf<0, 4>;
using eTubeBaitLureInvCarousel = TackleBoxCarouselOf<0, 5>;
using eSwimBaitLureInvCarousel = TackleBoxCarouselOf<0, 6>;
using eJigLureInvCarousel = TackleBoxCarouselOf<0, 7>;
using eSpoonLureInvCarousel = TackleBoxCarouselOf<0, 8>;
using ReelInvCarousel = TackleBoxCarouselOf<1, -1>;
using RodInvCarousel = TackleBoxCarouselOf<2, -1>;
using LineInvCarousel = TackleBoxCarouselOf<3, -1>;

/// The tackle box's windows, buttons and carousels in the pause menu's
/// tree (pointers owned by the tree), and what it does on the menu's
/// opening, closing and update.
class CTackleBox : public IInGameMenuPart {
 public:
  /// Which equipment carousel was seen open last (for the whole run).
  enum ELastSeen : int32_t { eLastNeither = 0, eLastReels = 1, eLastRods = 2 };

  /// The nine lure carousels, then the reel, rod and line carousels, each
  /// with its resources cached; false at the first failure.
  bool createCarousels(CUIContainer* root, String& errorText, CStrList& warnings);
  /// "Lures" (title offset -52) with the nine lure-class buttons.
  void createLureCategoryWindow(CUIContainer* root);
  /// The "Inventory" window and its carousel pass; the tree is complete.
  bool createTackleBoxWindow(CUIContainer* root, String& errorText, CStrList& warnings);

  /// A rod preview that was not equipped is put back.
  void closed() override;
  /// The tree is going: every pointer forgotten.
  void released() override;

  /// While the tackle-box window is open and the equipped reel does not fit
  /// the angler's rod: the message, the window closed and the rod carousel
  /// (the reel carousel was seen last) or the reel carousel opened.
  void checkReel();
  /// A card for a won lure at the end of its class's carousel at once (open
  /// or not); nothing for a null lure, a class outside 0-8 or without a tree.
  void addLureCard(CItemLure* lure, int32_t entryIndex) override;
  /// Deletes the first card of the item in its class's carousel.
  void removeLureCard(CItem* item, int32_t entryIndex) override;

  /// Closes every window and carousel of the tackle box, opens window and
  /// gives focus to element.
  void show(CUIWindow* window, CUIElement* element);
  /// Built, and its tree is still the pause menu's (a menu released
  /// without telling the part leaves nothing to touch).
  bool isBuilt() const;

  CUIContainer* root = nullptr;
  InGameInventoryUI::MainWindow* tackleBoxWindow = nullptr;
  InGameInventoryUI::LuresButton* luresButton = nullptr;
  InGameInventoryUI::ReelsButton* reelsButton = nullptr;
  InGameInventoryUI::RodsButton* rodsButton = nullptr;
  InGameInventoryUI::LinesButton* linesButton = nullptr;
  TackleBoxCarousel* reelCarousel = nullptr;
  TackleBoxCarousel* rodCarousel = nullptr;
  TackleBoxCarousel* lineCarousel = nullptr;
  InGameInventoryUI::LureCategoryWindow* lureCategoryWindow = nullptr;
  TackleBoxCarousel* lureCarouselByClass[kLureClassCount] = {};
  InGameInventoryUI::LureClassButton* lureCategoryButtons[kLureClassCount] = {};
  static ELastSeen lastSeen;
};

/// The pause menu's tackle box.
extern CTackleBox g_tackleBox;

/// Makes the tackle box part of every pause menu built from now on: the
/// menu builds its windows through the tackle box, runs its reel check
/// after each update and tells it of closing, releasing and lure cards.
void installTackleBoxInPauseMenu();

/// The text the reel check shows.
constexpr const char* kReelMismatchText = "You need to choose a reel that is compatable with your current rod";
