#pragma once

// The store level's two stations. The store (CMS_BKWD, the lodge) shows the
// "Store" window: go to the equipment station, go to the boat garage, start
// fishing on the lake chosen at the level select, or begin its tournament;
// cancel saves the profile three seconds later and returns to the outdoor
// front end. The equipment station (CMS_BKWD_Equipment) shows the
// "Equipment" window, a "Lures" window of nine lure-class buttons and twelve
// shop carousels whose cards are bought (inventory_carousel.h).
//
// Both keep their station kind's properties and exits (menu_stations.h);
// installStoreRegistrations makes the level create these classes for the
// kinds "CMenuStation_KWD" and "CMenuStation_KWD_Equipment".
//
// Main thread only.

#include <cstdint>

#include "store/inventory_carousel.h"
#include "frontend/menu_stations.h"
#include "ui/textured_ui.h"

class CMS_BKWD;
class CMS_BKWD_Equipment;
class CMenuCameraPath;

namespace LodgeUI {

/// "Store": cancel saves, requests the return to the front end and loads
/// "MAINMENU_OUTDOOR.lvl".
class MainWindow : public GenericTexturedUI::Window {
 public:
  MainWindow(CUIElement* parent, CMS_BKWD* station);
  void onCancel() override;
  CMS_BKWD* station;
};

/// "Equipment" and "Boat Shop": the hero travels the station's path of
/// the given handle (the equipment path, the boat shop path).
class EquipmentButton : public GenericTexturedUI::Button {
 public:
  EquipmentButton(CUIElement* parent, float x, float y, CMS_BKWD* owner, const char* label, int32_t pathHandle);
  void onPress() override;
  CMS_BKWD* station;
  int32_t pathHandle;
};

/// "Boat Garage": the garage, remembering that it was entered from here.
class BoatsButton : public GenericTexturedUI::Button {
 public:
  using GenericTexturedUI::Button::Button;
  void onPress() override;
};

/// "Start Fishing": locked while an invitational is chosen; loads the
/// chosen career lake.
class LoadWorldButton : public GenericTexturedUI::Button {
 public:
  using GenericTexturedUI::Button::Button;
  bool isLocked() override;
  void onPress() override;
};

/// "Begin Tournament": locked for a career lake whose tournament is still
/// locked; loads the invitational or the lake's tournament, or says
/// "Complete the lake first.".
class LoadTournamentButton : public GenericTexturedUI::Button {
 public:
  using GenericTexturedUI::Button::Button;
  bool isLocked() override;
  void onPress() override;
};

}  // namespace LodgeUI

namespace LodgeEquipmentUI {

/// The equipment station's windows: cancel sends the hero back.
class WindowBase : public GenericTexturedUI::Window {
 public:
  WindowBase(CUIElement* parent, CMS_BKWD_Equipment* owner);
  void onCancel() override;
  /// MenuCarousel::cacheResources of every carousel child; false at the
  /// first failure.
  virtual bool cacheCarousels(String& errorText, CStrList& warnings);
  CMS_BKWD_Equipment* station;
};

class MainWindow : public WindowBase {
 public:
  MainWindow(CUIElement* parent, CMS_BKWD_Equipment* owner);
};

/// Lures opens the lure window; Reels (1), Rods (2) and Lines (3) their
/// carousels; a lure-class button its class's carousel.
class CategoryButton : public GenericTexturedUI::Button {
 public:
  /// category: 0 Lures, 1-3 the equipment carousels; lureClass 0-8 for the
  /// nine lure-class buttons (category 0), -1 otherwise.
  CategoryButton(CUIElement* parent, float x, float y, const char* label, CMS_BKWD_Equipment* owner,
                 int32_t category, int32_t lureClass);
  void onPress() override;
  CMS_BKWD_Equipment* station;
  int32_t category;
  int32_t lureClass;
};

/// "Lures": cancel returns to the main window with "Lures" focused.
class LureWindow : public GenericTexturedUI::Window {
 public:
  LureWindow(CUIElement* parent, CMS_BKWD_Equipment* owner);
  void onCancel() override;
  CMS_BKWD_Equipment* station;
};

}  // namespace LodgeEquipmentUI

/// A shop carousel: every "Shop" entry of its category (lures of one
/// class) as a shop card, bought or not; cancel returns to the window and
/// button that opened it.
class ShopCarousel : public CommonInventoryCarousel {
 public:
  ShopCarousel(CUIElement* parent, CMS_BKWD_Equipment* owner, int32_t categoryIndex, int32_t lureClass);
  void onCancel() override;
  CMS_BKWD_Equipment* station;
  int32_t category;
  int32_t lureClass;
};

class CMS_BKWD : public CMenuStation {
 public:
  CMS_BKWD();
  /// The station's set-up, the kit's resources, the "Store" window with the
  /// "Equipment" button focused.
  bool setup(String& error, CStrList* warnings) override;
  /// The station's activation; without an equipment catalogue the player is
  /// told, once in the run, why the store has no items.
  void activateStation() override;
  CMenuCameraPath* path(int32_t handle) const;

  LodgeUI::MainWindow* window = nullptr;
  GenericTexturedUI::Button* equipmentButton = nullptr;
  GenericTexturedUI::Button* boatsButton = nullptr;
  GenericTexturedUI::Button* loadWorldButton = nullptr;
  GenericTexturedUI::Button* loadTournamentButton = nullptr;
  GenericTexturedUI::Button* boatShopButton = nullptr;
};

class CMS_BKWD_Equipment : public CMenuStation {
 public:
  CMS_BKWD_Equipment();
  /// The station's set-up, fonts and kit, the main window, the twelve shop
  /// carousels (their models cached), the lure window; "Lures" focused.
  bool setup(String& error, CStrList* warnings) override;
  /// Hands the shop cards the game camera's position, then the tree.
  void process(float frameTime) override;
  /// As the store's: the missing catalogue is told once in the run.
  void activateStation() override;
  /// Builds the windows and carousels under the root (set-up's part after
  /// the station's own; tests call it on a bare root).
  bool buildWindows(String& error, CStrList& warnings);
  /// Closes the current window, opens window and focuses element; hint 0
  /// shown or hidden when hint is 1 or 0 (-1 leaves it).
  void show(CUIWindow* window, CUIElement* element, int32_t hint);
  void goBack();

  LodgeEquipmentUI::MainWindow* mainWindow = nullptr;
  LodgeEquipmentUI::CategoryButton* luresButton = nullptr;
  LodgeEquipmentUI::CategoryButton* reelsButton = nullptr;
  LodgeEquipmentUI::CategoryButton* rodsButton = nullptr;
  LodgeEquipmentUI::CategoryButton* linesButton = nullptr;
  ShopCarousel* reelCarousel = nullptr;
  ShopCarousel* rodCarousel = nullptr;
  ShopCarousel* lineCarousel = nullptr;
  LodgeEquipmentUI::LureWindow* lureWindow = nullptr;
  LodgeEquipmentUI::CategoryButton* lureButtons[kLureClassCount] = {};
  ShopCarousel* lureCarousels[kLureClassCount] = {};
};

/// When the equipment catalogue could not be loaded and the player has not
/// heard of it yet: the modal message "Warning" with the reason and the file
/// (catalogueProblemText), owned by `owner`. Nothing otherwise.
void tellOfMissingCatalogue(CUIWindow* owner);

/// Makes the store level create CMS_BKWD and CMS_BKWD_Equipment for the two
/// store kinds (run after the station classes are registered).
void registerStoreStationFactories();
/// Adds to the start-up's gameplay table: registerStoreStationFactories,
/// the item icon table ("data\icons.dat", its result ignored) and the
/// tackle box as the pause menu's part.
void installStoreRegistrations();
