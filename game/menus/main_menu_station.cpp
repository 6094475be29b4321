#include "menus/main_menu_station.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/seam_registry.h"
#include "core/messages.h"
#include "entity/startup_registrations.h"
#include "frontend/frontend_flags.h"
#include "frontend/menu_hero.h"
#include "base/core/str_list.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "ui/menu_text.h"
#include "ui/modal_dialog.h"
#include "ui/textured_ui.h"
#include "ui/ui_element.h"

namespace {

CDoNothingMainMenuHooks g_standInHooks;
IMainMenuHooks* g_hooks = &g_standInHooks;

// The second member is null because the plain windows have no roll to rewind; resetMenu tests for
// that.
const SMainMenuWindowBuilder kPlainBuilder = {buildPlainMainMenuWindows, nullptr};
const SMainMenuWindowBuilder* g_builder = &kPlainBuilder;

constexpr const char* kInvitationalLocked =
    "Invitational tournaments locked.@@nl@@Complete Career Mode first.";
/// At the foot of the screen: the main menu's buttons fill its middle.
constexpr int32_t kMainMenuMessageSlot = eMessageSlotBottomCenter;

// The station that owns an element's tree.
CMS_BMainMenu& stationOf(const CUIElement* element) {
  // The casts check nothing at run time, so only elements whose owner is a main-menu station may
  // be passed.
  return *static_cast<CMS_BMainMenu*>(static_cast<CMenuActor*>(element->owner));
}

// The values serve as indices into kButtons and the station's buttons array, and they set the
// order on screen. A new action needs its row at the same position and a larger kButtonCount.
enum EMainMenuAction : int32_t {
  eActionCareer,
  eActionInvitational,
  eActionQuickFish,
  eActionPartyPlay,
  eActionAquarium,
  eActionGarage,
  eActionStatistics,
  eActionOptions,
  eActionQuit,
};

struct SButtonRow {
  const char* label;
  EMainMenuAction action;
};

// Labels are looked up by position, so row n must describe action n: "Statistics" stands at index
// 6 because eActionStatistics is 6.
const SButtonRow kButtons[CMS_BMainMenu::kButtonCount] = {
    {"Career", eActionCareer},         {"KWD Invitational", eActionInvitational},
    {"Quick Fish", eActionQuickFish},  {"KWD Challenges", eActionPartyPlay},
    {"Trophy Room", eActionAquarium},  {"Boat Garage", eActionGarage},
    {"Statistics", eActionStatistics}, {"Options", eActionOptions},
    {"Quit", eActionQuit},
};

// One main-window button; the row says what a press does.
class CMainMenuButton : public GenericTexturedUI::Button {
 public:
  CMainMenuButton(CUIElement* parentElement, float x, float y, EMainMenuAction buttonAction)
      : Button(parentElement, x, y, kButtons[buttonAction].label), action(buttonAction) {
    logoInLabel = 1;
  }

  // Asks the hook on each call instead of storing the answer, so the button unlocks without the
  // menu being set up again.
  bool isLocked() override {
    return action == eActionInvitational && !mainMenuHooks().anyInvitationalUnlocked();
  }

  // A greyed choice says why it is greyed the moment the focus reaches it,
  // and the word goes when the focus moves on.
  void select() override {
    Button::select();
    if (isLocked()) mainMenuHooks().showMessage(kInvitationalLocked, kMainMenuMessageSlot);
  }
  void deselect() override {
    Button::deselect();
    if (isLocked()) mainMenuHooks().clearMessage(kMainMenuMessageSlot);
  }

  // Career, Invitational and Quick Fish share exit 1 and differ only in the two mode flags. Each
  // therefore writes both before the hero leaves, or a value from an earlier pick would survive:
  // Quick Fish leaves 1 and 0, and Career afterwards must make that 0 and 0.
  void onPress() override {
    CMS_BMainMenu& station = stationOf(this);
    switch (action) {
      case eActionCareer:
        gQuickFishMode = 0;
        gInvitationalMode = 0;
        station.sendHero(1);
        break;
      case eActionInvitational:
        // A press still reaches a locked button, so the lock is tested again here, ahead of the
        // flag writes; a refused press changes no mode and starts no flight.
        if (!mainMenuHooks().anyInvitationalUnlocked()) {
          mainMenuHooks().showMessage(kInvitationalLocked, kMainMenuMessageSlot);
          break;
        }
        gQuickFishMode = 0;
        gInvitationalMode = 1;
        station.sendHero(1);
        break;
      case eActionQuickFish:
        gQuickFishMode = 1;
        gInvitationalMode = 0;
        station.sendHero(1);
        break;
      case eActionPartyPlay:
        station.openWindow(station.partyPlayWindow);
        station.setFocus(station.firstPartyPlayButton);
        break;
      case eActionAquarium:
        mainMenuHooks().chainToLevel("MAINMENU_AQUARIUM.lvl");
        break;
      case eActionGarage:
        gGarageFromStore = 0;
        mainMenuHooks().chainToLevel("MAINMENU_GARAGE.lvl");
        break;
      case eActionStatistics:
        // Set-up nulls the window fields before the builder runs, so a builder that leaves this
        // window out makes the button do nothing.
        if (station.statisticsWindow == nullptr) break;
        station.openWindow(station.statisticsWindow);
        station.setFocus(station.statisticsWindow);
        break;
      case eActionOptions:
        if (station.optionsWindow == nullptr) break;
        // Selecting the options window makes it read the current settings.
        station.optionsWindow->select();
        station.openWindow(station.optionsWindow);
        // The plain builder sets no first item, so the focus then falls on the window itself,
        // which still receives cancel.
        station.setFocus(station.firstOptionsItem != nullptr ? station.firstOptionsItem : station.optionsWindow);
        break;
      case eActionQuit:
        askToQuit(station.mainWindow, this);
        break;
    }
  }

  EMainMenuAction action;
};

class CMainWindow : public GenericTexturedUI::Window {
 public:
  explicit CMainWindow(CUIElement* parentElement) : Window(parentElement) {
    width = 8.0f;
    height = 8.0f;
    setTitle("Main Menu");
    // -22 - 60 * 0.5: the kit's own default.
    headerOffset = -52;
  }
  void onCancel() override { stationOf(this).sendHero(0); }
};

class CPartyPlayButton : public GenericTexturedUI::Button {
 public:
  CPartyPlayButton(CUIElement* parentElement, float y, const char* text, int32_t count)
      : Button(parentElement, 102.0f, y, text), players(count) {}
  // Exit 2 is the mini-game select. The count is passed on even when sendHero returns early for
  // want of a hero.
  void onPress() override {
    stationOf(this).sendHero(2);
    mainMenuHooks().setMiniGamePlayerCount(players);
  }
  int32_t players;
};

class CPartyPlayWindow : public GenericTexturedUI::Window {
 public:
  explicit CPartyPlayWindow(CUIElement* parentElement) : Window(parentElement) {
    setTitle("Challenges");
    resetLook();
  }
  void onCancel() override { stationOf(this).showMainWindow(nullptr); }
};

// A titled window standing in for a sub-window: cancel returns to the main
// window with the focus on the button that leads here.
class CPlainSubWindow : public GenericTexturedUI::Window {
 public:
  // Takes the address of a station field, not the button in it, so the focus target is read at
  // cancel time. The leaderboard's field stays null, and showMainWindow turns that into the career
  // button.
  CPlainSubWindow(CUIElement* parentElement, const char* title, CUIElement** focusSlot)
      : Window(parentElement), returnFocus(focusSlot) {
    setTitle(title);
  }
  void onCancel() override { stationOf(this).showMainWindow(returnFocus != nullptr ? *returnFocus : nullptr); }
  CUIElement** returnFocus;
};

CEntity* makeMainMenu() { return new CMenuStation_MainMenu(); }

}  // namespace

void askToQuit(CUIWindow* window, CUIElement* asker) {
  // As the pause menu's Quit to Menu asks: a press too many does not end
  // the game.
  g_modalDialog.show(CModalDialog::eYesNo, [] {
    if (g_modalDialog.result == 1) mainMenuHooks().quitGame();
  }, "Quit?", nullptr, window, asker, 1, 1, 1);
}

// The pointer is kept without taking ownership, so the hooks must outlive their installation or be
// replaced with null first.
void setMainMenuHooks(IMainMenuHooks* hooks) { g_hooks = hooks != nullptr ? hooks : &g_standInHooks; }
IMainMenuHooks& mainMenuHooks() { return *g_hooks; }

const CSeamRegistration kMainMenuSeam("the main menu's game", [] { return g_hooks != &g_standInHooks; });

void setMainMenuWindowBuilder(const SMainMenuWindowBuilder* builder) {
  g_builder = builder != nullptr ? builder : &kPlainBuilder;
}

const CSeamRegistration kMainMenuWindowsSeam("the main menu's windows", [] { return g_builder != &kPlainBuilder; });

const SMainMenuWindowBuilder& mainMenuWindowBuilder() { return *g_builder; }

// The error parameter has no name because this builder cannot refuse. It needs the station's root
// to exist, which setup sees to by running the base set-up first.
bool buildPlainMainMenuWindows(CMS_BMainMenu& station, String&) {
  CUIElement* root = station.getRoot();
  station.statisticsWindow = new CPlainSubWindow(root, "Statistics", &station.statisticsButton);
  station.leaderboardWindow = new CPlainSubWindow(root, "Leaderboard", &station.leaderboardReturnFocus);
  station.creditsWindow = new CPlainSubWindow(root, "Credits", &station.optionsButton);
  station.optionsWindow = new CPlainSubWindow(root, "Options", &station.optionsButton);
  return true;
}

CMS_BMainMenu::CMS_BMainMenu() : CMenuStation(menuStationKind("CMenuStation_MainMenu")) {}

CMS_BMainMenu::~CMS_BMainMenu() = default;

// Each failing step returns false at once with its reason in error, so a refused set-up can leave
// the menu partly built.
bool CMS_BMainMenu::setup(String& error, CStrList* warnings) {
  if (!CMenuStation::setup(error, warnings)) return false;
  if (!GenericTexturedUI::cacheKitResources(&error)) return false;
  inputDelay = kSetUpInputDelay;
  savePending = 0;
  if (!loadMenuFonts(&error)) return false;
  STextureRef buttonTexture = {};
  buttonTexture.setName("ui\\kwd_menuButton.tga");
  CStrList cacheWarnings;
  if (!CMini3D::cacheTexture(&buttonTexture, &error, &cacheWarnings)) return false;

  // The set-up may run again: the base made a fresh root, so the old
  // elements are gone with the old one.
  mainWindow = new CMainWindow(root);
  // Buttons lie 60 units apart from -22, so n = 0 sits at -22, n = 1 at 38 and n = 8 at 458.
  for (int32_t n = 0; n < kButtonCount; ++n) {
    buttons[n] = new CMainMenuButton(mainWindow, 110.0f, -22.0f + 60.0f * static_cast<float>(n),
                                     static_cast<EMainMenuAction>(n));
  }
  statisticsButton = buttons[eActionStatistics];
  optionsButton = buttons[eActionOptions];
  // Cleared before the builder runs: after a repeated set-up these would still point into the old
  // tree and pass the null checks in onPress.
  statisticsWindow = leaderboardWindow = creditsWindow = optionsWindow = nullptr;
  creditsButton = firstOptionsItem = leaderboardReturnFocus = nullptr;
  if (!mainMenuWindowBuilder().build(*this, error)) return false;

  setCurrentWindow(mainWindow);
  careerButton = buttons[eActionCareer];
  setFocus(careerButton);

  partyPlayWindow = new CPartyPlayWindow(root);
  static const char* const kPartyLabels[4] = {"1 Player", "2 Players", "3 Players", "4 Players"};
  for (int32_t i = 0; i < 4; ++i) {
    CUIElement* button = new CPartyPlayButton(partyPlayWindow, -22.0f + 60.0f * static_cast<float>(i),
                                              kPartyLabels[i], i + 1);
    if (i == 0) firstPartyPlayButton = button;
  }
  fitBoundsToWindow();

  // Comes last so that it overrides the main window's focus. The main window is complete behind
  // the credits, and cancelling or resetting has somewhere to go.
  if (gChallengesEnded != 0 && creditsWindow != nullptr) {
    openWindow(creditsWindow);
    setFocus(creditsWindow);
  }
  return true;
}

void CMS_BMainMenu::process(float frameTime) {
  // Tested before the countdown, so the save goes out on the frame after the delay reaches zero.
  // With 0.1 s left and a 0.1 s frame, this frame only brings the delay to 0 and the next one
  // saves. The flag is cleared to keep it to one request.
  if (savePending != 0 && isActive() && inputDelay <= 0.0f) {
    mainMenuHooks().requestProfileSave();
    savePending = 0;
  }
  if (inputDelay > 0.0f) inputDelay -= frameTime;
  CMenuActor::process(frameTime);
}

void CMS_BMainMenu::handleInput(SControlMap* controls) {
  if (inputDelay > 0.0f) return;
  CMenuStation::handleInput(controls);
}

void CMS_BMainMenu::deactivateStation() {
  CMenuStation::deactivateStation();
  // Left standing it would lie over the next menu's own words at the foot
  // of the screen (the level select's mode).
  mainMenuHooks().clearMessage(kMainMenuMessageSlot);
}

bool CMS_BMainMenu::scrollsVertically() {
  // Looks at the focus, not the current window, which is why the credits are always opened and
  // focused together.
  return root == nullptr || creditsWindow == nullptr || root->focused != creditsWindow;
}

bool CMS_BMainMenu::allowsBrowsing() { return scrollsVertically(); }

void CMS_BMainMenu::resetMenu() {
  if (mainMenuWindowBuilder().rewindCredits != nullptr) mainMenuWindowBuilder().rewindCredits(*this);
  showMainWindow(careerButton);
}

void CMS_BMainMenu::returnToMainWindow() { showMainWindow(optionsButton); }

void CMS_BMainMenu::showCredits() {
  if (creditsWindow == nullptr) return;
  openWindow(creditsWindow);
  setFocus(creditsWindow);
}

// Does nothing before the main window exists, so an early callback is harmless.
void CMS_BMainMenu::showMainWindow(CUIElement* focus) {
  if (mainWindow == nullptr) return;
  openWindow(mainWindow);
  setFocus(focus != nullptr ? focus : careerButton);
}

// A missing hero or an exit number outside the station's list is ignored. An exit without a path
// still reaches travelTo, as null.
void CMS_BMainMenu::sendHero(int32_t exit) {
  if (hero == nullptr) return;
  const MenuStationExits exits = getExits();
  if (exit < 0 || exit >= static_cast<int32_t>(exits.size())) return;
  CActorBase* path = exits[static_cast<size_t>(exit)].path;
  hero->travelTo(path != nullptr ? static_cast<CMenuCameraPath*>(
                                       entityDynamicCast(path, CMenuCameraPath::s_classType.getNameHash()))
                                 : nullptr);
}

void CMS_BMainMenu::registerClass() {
  setStartupEntityClassFactory(g_entityClass_CMenuStation_MainMenu, makeMainMenu);
  // The size must be that of the very class makeMainMenu creates, so the two change together.
  setStartupEntityClassSize(g_entityClass_CMenuStation_MainMenu, sizeof(CMenuStation_MainMenu));
}
