#pragma once

// The in-game menu: one global object owning one UI tree per level that
// holds the pause window, the options and fishing-tips windows and (later)
// the tackle box. Opening the menu pauses the game and sets its
// paused-by-menu flag; closing resumes it. The game's per-level set-up
// builds the tree (setup, just before the modal dialog's), the level's end
// releases it; every frame the game's menu step calls update and
// processInput, and each angler view's frame calls draw.
//
// A released menu, or one whose setup failed, has no usable tree: open does
// nothing then, so no window that was deleted with an old root is touched.
//
// The game is reached through the menus' game hooks (ui/menu_game_hooks.h).
//
// Threads: main thread only.

#include <cstdint>

class CItem;
class CItemLure;
class CStrList;
class CUIContainer;
class CUIElement;
class CUIWindow;
class String;
struct SControlMap;

namespace GenericTexturedUI {
class Button;
}
namespace InGameUI {
class MainWindow;
class FishingTipsCategoryWindow;
class FishingTipsTextWindow;
}  // namespace InGameUI
namespace InGameOptions {
class OptionsWindow;
}

class InGameMenu;

/// The tackle box's part of the menu, installed by the code that builds the
/// tackle box: its carousels and lure category window are built first in
/// the tree (before the tips windows), its window after the tips windows;
/// each fills the menu's tackle-box fields and answers false with the
/// reason in error. The reel check runs after every update. A null member
/// does nothing.
struct SInGameTackleBoxHooks {
  bool (*buildCarousels)(InGameMenu& menu, String& error, CStrList& warnings) = nullptr;
  bool (*buildWindow)(InGameMenu& menu, String& error, CStrList& warnings) = nullptr;
  void (*checkReels)(InGameMenu& menu) = nullptr;
};
void setInGameTackleBoxHooks(const SInGameTackleBoxHooks& hooks);

/// The game's side of the tackle box: told when the menu closes and before
/// the tree is deleted, and handed the cards of lures won or used up.
class IInGameMenuPart {
 public:
  virtual ~IInGameMenuPart() = default;
  virtual void closed() {}
  virtual void released() {}
  virtual void addLureCard(CItemLure* lure, int32_t entryIndex) {}
  virtual void removeLureCard(CItem* item, int32_t entryIndex) {}
};

class InGameMenu {
 public:
  static constexpr int32_t kLureClassCount = 9;

  /// Builds the whole tree for the level being loaded (deleting the old one
  /// first). False with the reason in errorText when the textured kit's
  /// resources cannot be loaded; such a menu never opens.
  bool setup(String& errorText, CStrList& warnings);
  /// Deletes the root and every window; every window pointer is cleared.
  void release();
  /// Opens the pause window (false) or the tackle box (true) with the
  /// focus on "Return to game" or the tackle box's "Lures" button, pauses
  /// the game and sets its paused-by-menu flag. Nothing without a tree, and
  /// nothing for a tackle box the tree does not hold.
  void open(bool tackleBox);
  /// Nothing when closed. Otherwise closes every window, deselects the
  /// focused element, clears the paused-by-menu flag, resumes the game and
  /// clears every controller's latched presses, so the press that closed
  /// the menu does not reach the game.
  void close();
  /// The game's sound-listener step (sound follows the camera while the
  /// game is paused), then the tree (open or not) when there is one, then
  /// the tackle box's reel check; dt in seconds.
  void update(float dt);
  /// The input dispatch from the focused element while open, stopping once
  /// the menu closes.
  void processInput(SControlMap* controlMap);
  /// While open and no modal dialog is open: the tree on a plane in front
  /// of the camera (feet, radians), as the dialog draws its own.
  void draw(const float* cameraPosition, const float* cameraAngles);
  /// Closes the options window and returns to the pause window on
  /// "Options".
  void returnToMainWindow();
  /// Nothing: the pause menu has no credits.
  void showCredits() {}

  /// Whether the tree of the last setup is whole.
  bool isReady() const { return root != nullptr && ready != 0; }
  /// A lure won (the catch rewards): its card joins the tackle box at once,
  /// open or not. Nothing without a part or for a null lure.
  void addLureCard(CItemLure* lure, int32_t entryIndex);
  /// The last unit of the equipped lure used up: its first card goes.
  void removeLureCard(CItem* item, int32_t entryIndex);

  uint8_t isOpen = 0;
  CUIContainer* root = nullptr;  ///< owned; null until the tree is built
  InGameUI::MainWindow* pauseWindow = nullptr;
  GenericTexturedUI::Button* returnToGameButton = nullptr;
  GenericTexturedUI::Button* restartLevelButton = nullptr;
  GenericTexturedUI::Button* optionsButton = nullptr;
  GenericTexturedUI::Button* returnToStoreButton = nullptr;  ///< null in quick fishing and challenges
  GenericTexturedUI::Button* quitToMenuButton = nullptr;
  GenericTexturedUI::Button* fishingTipsButton = nullptr;
  CUIWindow* tackleBoxWindow = nullptr;  ///< null until the tackle box is built
  InGameOptions::OptionsWindow* optionsWindow = nullptr;
  CUIElement* luresButton = nullptr;
  CUIElement* reelsButton = nullptr;
  CUIElement* rodsButton = nullptr;
  CUIElement* linesButton = nullptr;
  CUIWindow* reelCarousel = nullptr;
  CUIWindow* rodCarousel = nullptr;
  CUIWindow* lineCarousel = nullptr;
  CUIWindow* lureCategoryWindow = nullptr;
  InGameUI::FishingTipsCategoryWindow* tipsCategoryWindow = nullptr;
  InGameUI::FishingTipsTextWindow* tipsTextWindow = nullptr;
  CUIElement* firstTipsCategoryButton = nullptr;
  CUIWindow* lureCarouselByClass[kLureClassCount] = {};
  CUIElement* lureCategoryButtons[kLureClassCount] = {};
  CUIWindow* lureCarousels[kLureClassCount] = {};
  uint8_t openedOnTackleBox = 0;
  uint8_t ready = 0;  ///< set when setup finished
  IInGameMenuPart* part = nullptr;  ///< not owned; null for none

 private:
  /// Every window but the pause window and the tackle box.
  void closeSubWindows();
  /// Clears every window pointer (the windows went with the root).
  void forgetWindows();
};

/// The one pause menu.
extern InGameMenu g_inGameMenu;
