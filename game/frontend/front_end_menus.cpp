/*
 * Connects the main menu to the running game: installFrontEndMenus adds four station registrars
 * and hands the menu one hook object that holds no state. Its calls go on to the game, the profile
 * or the mini-game settings, and a message, level change or quit is dropped while getGame()
 * returns null.
 */
#include "frontend/front_end_menus.h"

#include <algorithm>

#include "core/game.h"
#include "core/levels_list.h"
#include "core/mini_games.h"
#include "core/profile.h"
#include "frontend/main_menu_station.h"
#include "frontend/profile_creation.h"
#include "frontend/profiles_station.h"

namespace {

class CGameMainMenuHooks : public IMainMenuHooks {
 public:
  bool anyInvitationalUnlocked() override {
    const PlayerProfile* profile = gPlayerProfile;
    if (profile == nullptr) return false;
    // The clamp keeps the index below kMaxInvitationals whatever the count holds; a count of 0 or
    // less gives no passes and the answer false.
    const int32_t count = std::clamp(gInvitationalCount, 0, kMaxInvitationals);
    for (int32_t i = 0; i < count; ++i) {
      if (profile->invitationalUnlocked[i] != 0) return true;
    }
    return false;
  }
  void showMessage(const char* text) override {
    if (CGame* game = getGame()) game->display(text, -1.0f, 0, -1.0f, -1.0f, 1, false, 0xFFFFFFFFu, nullptr, 0.8f);
  }
  void chainToLevel(const char* levelName) override {
    if (CGame* game = getGame()) game->chainToLevel(levelName, 0.0f);
  }
  void quitGame() override {
    if (CGame* game = getGame()) game->quitLevel();
  }
  void setMiniGamePlayerCount(int32_t count) override { ::setMiniGamePlayerCount(count); }
  void requestProfileSave() override { PlayerProfile::requestSave(0); }
};

CGameMainMenuHooks g_mainMenuHooks;

}  // namespace

void installFrontEndMenus() {
  addMenuStationRegistrar(&CMS_BMainMenu::registerClass);
  addMenuStationRegistrar(&CMS_BCreateProfile::registerClass);
  addMenuStationRegistrar(&CMS_BProfiles::registerClass);
  addMenuStationRegistrar(&CMS_BLoadDeleteProfile::registerClass);
  setMainMenuHooks(&g_mainMenuHooks);
}
