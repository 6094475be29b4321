#pragma once

// The profile-creation station: the player shapes the angler's look with
// the seven selection buttons of the "Character" window while the live
// angler in front of the camera is dressed after every change, types a name
// (OK starts typing, OK again accepts it), picks one of two game modes, and
// the new profile is started and saved three seconds later by the game
// core while the menu hero travels on to the main menu.
//
// One station of this class exists at a time; the load/delete station
// borrows its angler to show saved profiles.
//
// Main thread only.

#include <cstdint>

#include "base/math/vector.h"
#include "menus/appearance_select.h"
#include "frontend/menu_stations.h"

class CUIWindow;
struct SAnglerAppearance;

class CMS_BCreateProfile : public CMenuStation {
 public:
  static constexpr int32_t kMaxNameLength = 12;

  CMS_BCreateProfile();
  ~CMS_BCreateProfile() override;

  /// The station's set-up, the "Character" window with its seven buttons,
  /// "ui\kwd_menuButton.tga", the kit, the "Game Mode" window.
  bool setup(String& error, CStrList* warnings) override;
  /// Nothing while the name is typed (only the two messages show).
  int32_t addToDisplayList(IDisplayList* list) override;
  /// The "Character" window, the default choice dressed on the angler,
  /// the name "Player", the angler placed and enabled.
  void activateStation() override;
  /// The angler disabled, the UI closed.
  void deactivateStation() override;
  /// Name entry, or OK starting it, or the base's input.
  void handleInput(SControlMap* controls) override;

  /// Writes the choice into the profile's appearance and dresses the
  /// angler: set up again when the character-info file changes, dressed in
  /// place otherwise. Without an angler the profile still takes the choice;
  /// an angler without a model is an assertion and keeps the appearance.
  void customizeAngler(const SAppearanceChoice& choice);

  /// The angler of the current profile-creation station, or null.
  static CActorBase* currentAngler();
  /// The current profile-creation station, or null.
  static CMS_BCreateProfile* current();

  /// The game-mode choice: difficulty, new-profile state, the save request
  /// and the flight to the main menu.
  void finishProfile(int32_t difficulty);

  static void registerClass();

  CActorBase* getAngler() const;
  const char* getTypedName() const { return nameBuffer; }
  bool isTypingName() const { return typingName; }

  CUIWindow* characterWindow = nullptr;
  CUIWindow* gameModeWindow = nullptr;
  CUIElement* arcadeButton = nullptr;
  CUIElement* secondModeButton = nullptr;
  CUIElement* firstFocus = nullptr;
  ProfileSelectionButton* selectionButtons[eAppearanceButtonCount] = {};
  /// Where activation puts the angler; a rebuilt angler goes back there.
  CVector anglerPosition;
  /// How activation turns the angler.
  CEulerAngles anglerAngles;

 private:
  void typeName(SControlMap* controls, bool ok, bool cancel);
  void acceptName();
  /// Takes the typed name off the screen, and the request for it with
  /// withRequest.
  void clearNamePrompt(bool withRequest);
  void showFullDialog();

  bool typingName = false;
  char nameBuffer[kMaxNameLength + 1] = {};
  int32_t nameLength = 0;
};

class CMenuStation_CreateProfile : public CMS_BCreateProfile {
 public:
  ~CMenuStation_CreateProfile() override = default;
};

/// Tells the player that the profile file is damaged: the profile's
/// damagedSaveText followed by "Click to continue." in the modal message
/// dialog titled "Warning", owned by `owner` (null: none). False, showing
/// nothing, when the profile's last read of the file found no damage.
bool showDamagedSaveWarning(CUIWindow* owner);
