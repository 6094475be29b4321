#pragma once

// The two stations before the main menu that deal with saved profiles.
//
// CMS_BProfiles shows "New Game", "Load Game" and "Delete Saved Game" under
// the title logo. CMS_BLoadDeleteProfile lists the profile file's six slots;
// in load mode a press makes the slot's profile current and sends the hero
// to the main menu, in delete mode it asks and deletes. While a slot has the
// focus, the profile-creation station's angler stands beside the list
// dressed in that profile's look.
//
// While a save job runs the profile file on the disk is not yet what the
// save made of it (the save thread writes it; a load waits for it): until
// the job ends the load and delete choices, which list the file afresh, do
// nothing, a focused slot waits to load and a press on a slot is kept, to
// be carried out once the save has ended and the slot's angler shows.
//
// Main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/vector.h"
#include "frontend/menu_stations.h"
#include "render/texture_cache.h"

class CUIWindow;
class CMS_BLoadDeleteProfile;

/// The bare station the hero stands at before the intro flight: no windows,
/// no properties of its own.
class CMS_BStart : public CMenuStation {
 public:
  CMS_BStart();
  ~CMS_BStart() override;

  /// The station's set-up, then its bounds fitted to its window (it has
  /// none, so the bounds stay as they are).
  bool setup(String& error, CStrList* warnings) override;

  static void registerClass();
};

class CMS_BProfiles : public CMenuStation {
 public:
  CMS_BProfiles();
  ~CMS_BProfiles() override;

  /// The station's set-up, the kit, the options window with its logo.
  bool setup(String& error, CStrList* warnings) override;
  /// Clears continue-without-saving, opens the window, shows hint 0 with
  /// both keys (Enter chooses, Esc offers to quit) and floats the window 12 feet before the camera point; the
  /// first time, when the profile file is damaged, the "Warning" dialog says
  /// so (showDamagedSaveWarning) before the choices are taken.
  void activateStation() override;

  /// The station the load/delete path leads to, or null.
  CMS_BLoadDeleteProfile* loadDeleteStation() const;
  /// The option buttons: 0 new, 1 load, 2 delete, 3 quit (asked first).
  void choose(int32_t option);

  static void registerClass();

  CUIWindow* optionsWindow = nullptr;
  CUIElement* newGameButton = nullptr;
  CUIElement* loadGameButton = nullptr;
  CUIElement* deleteButton = nullptr;
  CUIElement* quitButton = nullptr;
};

class CMS_BLoadDeleteProfile : public CMenuStation {
 public:
  enum EMode : int32_t { eModeNone = 0, eModeLoad = 1, eModeDelete = 2 };
  /// Draws a focused slot counts before its rebuilt angler shows.
  static constexpr int32_t kAnglerDelay = 15;

  CMS_BLoadDeleteProfile();
  ~CMS_BLoadDeleteProfile() override;

  /// Slots marked vacant, the station's set-up, the "Games" window with six
  /// slot buttons, the kit, the confirmation window.
  bool setup(String& error, CStrList* warnings) override;
  /// Opens the list at once and enables it, re-reads the file, stands the
  /// angler beside the list and reloads the focused slot.
  void activateStation() override;
  /// Puts the angler back where it was.
  void deactivateStation() override;
  /// The tree; the angler hidden unless an occupied slot has the focus and
  /// no save runs, and shown again when a save that hid him has ended.
  void process(float frameTime) override;

  /// The profiles station's choices: false (the hero stays) with the
  /// "Warning" dialog when the file holds no profile, or while a save job
  /// runs.
  bool prepareLoad();
  bool prepareDelete();

  /// The Yes answer's work: deletes the pending slot and tells how it went.
  void deletePendingSlot();

  static void registerClass();

  int32_t mode = eModeNone;
  CUIWindow* gamesWindow = nullptr;
  CUIWindow* confirmWindow = nullptr;
  CUIElement* confirmYesButton = nullptr;
  CUIElement* confirmFocus = nullptr;
  CUIElement* slotButtons[6] = {};
  bool needsReload = false;

  /// The slot the delete dialog asks about.
  static int32_t s_pendingSlot;

 private:
  bool prepare(int32_t newMode);

  CVector m_anglerPosition;
  CEulerAngles m_anglerAngles;
  bool m_anglerMoved = false;
  bool m_anglerHiddenForSave = false;  ///< hidden while a save runs, to show again after
};

class CMenuStation_Start : public CMS_BStart {
 public:
  ~CMenuStation_Start() override = default;
};

class CMenuStation_Profiles : public CMS_BProfiles {
 public:
  ~CMenuStation_Profiles() override = default;
};

class CMenuStation_LoadDeleteProfile : public CMS_BLoadDeleteProfile {
 public:
  ~CMenuStation_LoadDeleteProfile() override = default;
};
