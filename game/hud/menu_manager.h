#pragma once

// The menu manager: the host of full-screen menu screens. This game has no
// such screen (its menus are the 3D front end and the in-game dialogs), so
// the manager never opens, draws nothing and reads no input. It keeps three
// duties the save code relies on: at program start it marks the storage
// device as not chosen (gSaveDevice -1 until the profile is read), it answers
// "is a menu open" (never) and "close it" (nothing to close), and it holds
// the busy text the save code posts around a storage operation.
//
// isActive and setBusyMessage may be called from the main thread and from the
// profile's save thread; neither takes a lock (the flag never changes and
// the text is one atomic pointer).
//
// The manager owns the legacy menu kit's frame (built and initialised with
// the manager, initialised again when a legacy screen closes) and the
// controller flag the kit's button bars read; the frame is drawn only while
// frameShown is set, which nothing in the game sets.

#include <atomic>
#include <cstdint>

#include "hud/legacy_menu_item.h"

class CMenuManager {
 public:
  /// Runs in static initialisation, before any thread exists: closed, no
  /// busy text, gSaveDevice -1.
  CMenuManager();

  /// Whether a menu screen is open: always false.
  bool isActive() const { return open; }
  /// Closes the open menu screen; with none open (always) it does nothing.
  void close();
  /// Stores text (not owned, may be null) as the busy text. The save code
  /// posts its status text before a storage operation and null after it.
  void setBusyMessage(const char* text) { busyText.store(text, std::memory_order_release); }
  /// The busy text last posted, or null.
  const char* getBusyMessage() const { return busyText.load(std::memory_order_acquire); }

  /// Draws the legacy frame while frameShown is set (nothing sets it).
  void drawFrame();
  /// The legacy frame, built and initialised with the manager and again
  /// whenever a legacy screen closes.
  CMenuFrame& getFrame() { return frame; }

  /// Kept by the legacy screens' loop (cleared at the start of each pass);
  /// the button bars show their controller text while it is not 0.
  uint32_t controllerFlag = 0;
  /// Whether drawFrame draws the frame.
  uint8_t frameShown = 0;

 private:
  CMenuFrame frame;
  bool open = false;
  std::atomic<const char*> busyText{nullptr};
};

/// The one menu manager; the pointer never changes.
extern CMenuManager* const gMenuManager;

/// Posts the busy-screen text to the menu manager: "" or null clears it. Fits
/// CGameBusyScreen's text hook.
void postMenuBusyText(const char* text);
