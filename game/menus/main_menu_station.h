#pragma once

// The main menu: the station "MenuStation_MainMenu0" of the outdoor front
// end, where the player picks what to do after choosing a profile (career,
// invitational, quick fishing, the challenges, the trophy room, the boat
// garage, statistics, options, quitting). It is the only station that is
// also a CMenuCallback: the options windows call back into it to return to
// the main window and to show the credits.
//
// Its statistics, leaderboard, credits and options windows are built by an
// installable window builder (SMainMenuWindowBuilder); the plain builder
// makes titled windows whose cancel returns to the main window.
//
// The game's side (messages, level changes, the profile, the party size)
// goes through IMainMenuHooks, which the game installs at start-up.
//
// Units: seconds. Main thread only.

#include <cstdint>

#include "frontend/menu_stations.h"

class CMS_BMainMenu;
class CUIElement;
class CUIWindow;
class String;

/// What the main menu needs of the game.
class IMainMenuHooks {
 public:
  virtual ~IMainMenuHooks() = default;
  /// Whether the profile has an invitational unlocked.
  virtual bool anyInvitationalUnlocked() = 0;
  /// The game's message, boxed, in message slot slot (the place on the
  /// screen where the showing menu has no button, card or title) for text
  /// length / 20 + 1 seconds, white; text scale 0.8 in the centre slot, 0.5
  /// in the others, which lie by the screen's edge.
  virtual void showMessage(const char* text, int32_t slot) = 0;
  /// The message in slot taken off the screen (a menu left while its
  /// message still shows: it belongs to that menu, not the next).
  virtual void clearMessage(int32_t slot) = 0;
  /// CGame::chainToLevel with fade 0.
  virtual void chainToLevel(const char* levelName) = 0;
  /// Ends the game as the script's quitLevel does.
  virtual void quitGame() = 0;
  /// The party size of the challenges (1-4).
  virtual void setMiniGamePlayerCount(int32_t count) = 0;
  /// PlayerProfile::requestSave(0).
  virtual void requestProfileSave() = 0;
};

/// IMainMenuHooks that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingMainMenuHooks : public IMainMenuHooks {
 public:
  bool anyInvitationalUnlocked() override { return false; }
  void showMessage(const char* text, int32_t slot) override {}
  void clearMessage(int32_t slot) override {}
  void chainToLevel(const char* levelName) override {}
  void quitGame() override {}
  void setMiniGamePlayerCount(int32_t count) override {}
  void requestProfileSave() override {}
};

/// Asks "Quit?" (No focused; Esc answers it as No), and quits the game on
/// Yes; the asking window's button gets the focus back on No.
void askToQuit(CUIWindow* window, CUIElement* asker);

/// Installs the game's hooks; null restores the stand-in (does nothing,
/// answers "nothing unlocked").
void setMainMenuHooks(IMainMenuHooks* hooks);
IMainMenuHooks& mainMenuHooks();

/// Builds the main menu's four sub-windows. The station calls build at
/// set-up (after its main window exists, before the party-play window) and
/// rewindCredits from resetMenu.
struct SMainMenuWindowBuilder {
  /// Creates the statistics, leaderboard, credits and options windows as
  /// children of the station's root and stores them in its window fields
  /// (with creditsButton and firstOptionsItem when the options window has
  /// them). False with an error text refuses the set-up.
  bool (*build)(CMS_BMainMenu& station, String& error);
  /// Makes the credits roll start again when next shown (may be null).
  void (*rewindCredits)(CMS_BMainMenu& station);
};

/// Installs a builder (kept, not copied); null restores the plain one.
void setMainMenuWindowBuilder(const SMainMenuWindowBuilder* builder);
const SMainMenuWindowBuilder& mainMenuWindowBuilder();

/// The plain builder's windows: a titled window whose cancel returns to the
/// main window with the focus on returnFocus (the career button when null).
bool buildPlainMainMenuWindows(CMS_BMainMenu& station, String& error);

/// The main-menu station's logic. Its properties, exits and query answers
/// come from the station table's "CMenuStation_MainMenu" row.
class CMS_BMainMenu : public CMenuStation, public CMenuCallback {
 public:
  static constexpr int32_t kButtonCount = 9;
  static constexpr float kSetUpInputDelay = 0.8f;  ///< seconds

  CMS_BMainMenu();
  ~CMS_BMainMenu() override;

  /// The station's set-up, the kit's resources, the fonts and
  /// "ui\kwd_menuButton.tga", the main window with its nine buttons, the
  /// four sub-windows, the party-play window; the credits first when the
  /// challenges have ended.
  bool setup(String& error, CStrList* warnings) override;
  /// A pending save once active and the delay has run out; the delay; the
  /// tree.
  void process(float frameTime) override;
  /// Nothing while the input delay runs.
  void handleInput(SControlMap* controls) override;
  /// The main menu's message (the locked Invitational's) goes with it.
  void deactivateStation() override;
  /// Up/down scroll (and the third query) except while the credits window
  /// holds the focus.
  bool scrollsVertically() override;
  bool allowsBrowsing() override;
  /// The credits rewound, the main window open, the career button focused.
  void resetMenu() override;

  /// The main window, focus on the options button.
  void returnToMainWindow() override;
  /// The credits window, focused.
  void showCredits() override;

  /// Opens the main window and focuses element (the career button when
  /// null): how every sub-window's cancel comes back.
  void showMainWindow(CUIElement* focus);
  /// Sends the hero along one of the station's paths (exit order: 0 back to
  /// profiles, 1 level select, 2 mini-game select).
  void sendHero(int32_t exit);

  static void registerClass();

  CUIWindow* mainWindow = nullptr;
  /// The nine main-window buttons in menu order ("Career" first).
  CUIElement* buttons[kButtonCount] = {};
  CUIElement* statisticsButton = nullptr;
  CUIElement* optionsButton = nullptr;
  CUIElement* leaderboardReturnFocus = nullptr;  ///< never set
  CUIWindow* statisticsWindow = nullptr;
  CUIWindow* leaderboardWindow = nullptr;
  CUIWindow* creditsWindow = nullptr;
  CUIWindow* optionsWindow = nullptr;
  CUIElement* creditsButton = nullptr;  ///< the options window's "Credits"
  CUIWindow* partyPlayWindow = nullptr;
  CUIElement* careerButton = nullptr;
  CUIElement* firstPartyPlayButton = nullptr;
  CUIElement* firstOptionsItem = nullptr;
  /// Input is ignored while above 0 (seconds).
  float inputDelay = 0.0f;
  /// A profile save is requested when the delay has run out.
  uint8_t savePending = 0;
};

/// The registered main-menu station.
class CMenuStation_MainMenu : public CMS_BMainMenu {
 public:
  ~CMenuStation_MainMenu() override = default;
};
