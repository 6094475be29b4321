#pragma once

// The in-game pause menu object, as far as the dialog and the game need it
// now: its open flag, its tree's root, opening (which pauses the game) and
// closing (which resumes the game it paused). The pause window, the options
// and tips windows and the tackle box are built on this later.
//
// Threads: main thread only.

#include <cstdint>

class CItem;
class CItemLure;
class CUIContainer;
struct SControlMap;

/// A part of the menu's tree that the game builds (the tackle box): told
/// after the menu opens, when it closes, after each update and before the
/// tree is deleted.
class IInGameMenuPart {
 public:
  virtual ~IInGameMenuPart() = default;
  virtual void opened(bool tackleBox) {}
  virtual void closed() {}
  virtual void updated() {}
  virtual void released() {}
  virtual void addLureCard(CItemLure* lure, int32_t entryIndex) {}
  virtual void removeLureCard(CItem* item, int32_t entryIndex) {}
};

class InGameMenu {
 public:
  /// Opens the pause window (false) or the tackle box (true): sets the open
  /// flag, pauses the game and sets its paused-by-menu flag.
  void open(bool tackleBox);
  /// Nothing when closed. Otherwise clears the open flag, deselects the
  /// focused element, clears the paused-by-menu flag, resumes the game and
  /// clears every controller's latched presses, so the press that closed
  /// the menu does not reach the game.
  void close();
  /// Updates the tree (open or not) when there is one.
  void update(float dt);
  /// The input dispatch from the focused element while open, stopping once
  /// the menu closes.
  void processInput(SControlMap* controlMap);
  /// A lure won (the catch rewards): its card joins the tackle box at once,
  /// open or not. Nothing without a part or for a null lure.
  void addLureCard(CItemLure* lure, int32_t entryIndex);
  /// The last unit of the equipped lure used up: its first card goes.
  void removeLureCard(CItem* item, int32_t entryIndex);
  /// Deletes the tree; the menu is closed and has no root after.
  void release();

  uint8_t isOpen = 0;
  CUIContainer* root = nullptr;  ///< owned; null until the tree is built
  uint8_t openedOnTackleBox = 0;
  IInGameMenuPart* part = nullptr;  ///< not owned; null for none
};

/// The one pause menu.
extern InGameMenu g_inGameMenu;
