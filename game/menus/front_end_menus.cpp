#include "menus/front_end_menus.h"

#include <algorithm>

#include "base/core/str_list.h"
#include "characters/character.h"
#include "angler/customized_model.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/levels_list.h"
#include "core/mini_games.h"
#include "core/profile.h"
#include "menus/main_menu_station.h"
#include "menus/profile_creation.h"
#include "menus/profiles_station.h"
#include "gamebase/game_base.h"
#include "skinned/deformable_model_instance.h"

namespace {

/// The front end's messages by the screen's edge are as large as the
/// store's at its foot: two lines of a lock's reason fit between the save
/// status at the left and the key hints at the right.
constexpr float kCentreMessageSize = 0.8f;
constexpr float kEdgeMessageSize = 0.5f;

class CGameMainMenuHooks : public IMainMenuHooks {
 public:
  bool anyInvitationalUnlocked() override {
    const PlayerProfile* profile = gPlayerProfile;
    if (profile == nullptr) return false;
    const int32_t count = std::clamp(gInvitationalCount, 0, kMaxInvitationals);
    for (int32_t i = 0; i < count; ++i) {
      if (profile->invitationalUnlocked[i] != 0) return true;
    }
    return false;
  }
  void showMessage(const char* text, int32_t slot) override {
    // In a box, so that it reads apart from the menu behind it; in the slot
    // the menu leaves free (the centre lies over the main menu's buttons).
    if (CGame* game = getGame()) {
      game->display(text, -1.0f, slot, -1.0f, -1.0f, 1, true, 0xFFFFFFFFu, nullptr,
                    slot == eMessageSlotCenter ? kCentreMessageSize : kEdgeMessageSize);
    }
  }
  void clearMessage(int32_t slot) override {
    CGame* game = getGame();
    if (game != nullptr && slot >= 0 && slot < kGameMessageSlots) game->messageSlots[slot].remaining = 0.0f;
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

void enableAngler(CActorBase* angler, bool on) {
  if (angler == nullptr) return;
  if (g_game != nullptr) {
    g_game->enableActor(angler, on);
  } else {
    angler->setEnabled(on);
  }
}

CustomizedDeformableModelInstance* anglerBody(CActorBase* angler) {
  auto* view = angler != nullptr ? dynamic_cast<CDeformableActorModel*>(angler->getDeformableModelInstance())
                                 : nullptr;
  return view != nullptr ? dynamic_cast<CustomizedDeformableModelInstance*>(&view->getInstance()) : nullptr;
}

// The profile-creation station's angler, which the save step dresses after
// a profile has loaded.
class CMenuCharacter : public IMenuCharacterSeam {
 public:
  bool exists() override { return CMS_BCreateProfile::currentAngler() != nullptr; }
  // The character info the angler was set up from (the profile look's
  // ".cit" once a look has been chosen), not its body's model name: the save
  // step compares it with the loaded look's to dress the angler in place.
  const char* characterInfoName() override {
    auto* character = dynamic_cast<CCharacter*>(CMS_BCreateProfile::currentAngler());
    return character != nullptr ? character->charInfoFilename.c_str() : "";
  }
  void setUp(const char*) override {
    // The angler builds itself from the profile's appearance.
    if (CActorBase* angler = CMS_BCreateProfile::currentAngler()) {
      String error;
      CStrList warnings;
      angler->runSetup(error, &warnings);
    }
  }
  void applyAppearance(const SAnglerAppearance& appearance) override {
    CustomizedDeformableModelInstance* body = anglerBody(CMS_BCreateProfile::currentAngler());
    if (body == nullptr) return;
    // Applying caches part handles and material references in the entries:
    // it must work on the profile's own record, never a copy that would
    // hold the same references without owning them.
    applyAnglerAppearance(const_cast<SAnglerAppearance&>(appearance), body);
  }
  void show() override { enableAngler(CMS_BCreateProfile::currentAngler(), true); }
  void hide() override { enableAngler(CMS_BCreateProfile::currentAngler(), false); }
};

CMenuCharacter g_menuCharacter;

}  // namespace

void installFrontEndMenus() {
  addMenuStationRegistrar(&CMS_BMainMenu::registerClass);
  addMenuStationRegistrar(&CMS_BCreateProfile::registerClass);
  addMenuStationRegistrar(&CMS_BStart::registerClass);
  addMenuStationRegistrar(&CMS_BProfiles::registerClass);
  addMenuStationRegistrar(&CMS_BLoadDeleteProfile::registerClass);
  setMainMenuHooks(&g_mainMenuHooks);
  SGameSeams seams = gameSeams();
  seams.menuCharacter = &g_menuCharacter;
  setGameSeams(seams);
}
