/*
 * Joins the menus and the game in both directions. CGameMenuHooks lets menu code act on the
 * current CGame and on global options; its game calls do nothing, or return false, 0 or an empty
 * name, when no game exists. The two seam classes carry the game's calls the other way, to
 * g_modalDialog and g_inGameMenu, and a dialog's answer travels back through g_pendingAnswer.
 * installMenuUiHooks hands out pointers to file-level objects, so they stay valid while the
 * program runs.
 */
#include "core/menu_ui_hooks.h"

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "core/boat_store_game_hooks.h"
#include "core/game.h"
#include "core/game_seams.h"
#include "core/hud_hooks.h"
#include "core/levels_list.h"
#include "core/profile.h"
#include "frontend/frontend_flags.h"
#include "gamebase/overlays.h"
#include "ui/in_game_menu.h"
#include "ui/menu_game_hooks.h"
#include "ui/modal_dialog.h"

namespace {

class CGameMenuHooks : public IMenuGameHooks {
 public:
  void pauseGame() override {
    if (CGame* game = getGame()) game->pauseGame(0, 0);
  }
  void resumeGame() override {
    if (CGame* game = getGame()) game->resumeGame();
  }
  bool pausedByMenu() override {
    CGame* game = getGame();
    return game != nullptr && game->paused;
  }
  // Writes the flag only; pausing or resuming the game takes a separate pauseGame or resumeGame
  // call.
  void setPausedByMenu(bool paused) override {
    if (CGame* game = getGame()) game->paused = paused;
  }
  // Nothing in this game answers a dialog through returnHeroAfterDialog, so
  // the menu hero is never sent on without a path.
  void menuHeroTravelWithoutPath() override {}
  // The game's views have no focal length of their own: dialogs stand at
  // the standard lens's distance.
  float mainViewFocalLength() override { return 28.0f; }
  // The menus pass shown and mode as integers and the HUD hook takes bools: any nonzero value,
  // such as mode 3, becomes true.
  void setMenuButtonHint(int32_t hint, int32_t shown, int32_t value, int32_t mode, const char* text) override {
    hudHookSetMenuButtonHint(hint, shown != 0, value, mode != 0, text);
  }
  float brightness() override { return g_brightness; }
  void setBrightness(float value) override { g_brightness = value; }
  bool invertAim() override { return gInvertAimOption != 0; }
  void setInvertAim(bool on) override { gInvertAimOption = on ? 1 : 0; }
  int32_t chosenLevelIndex() override {
    // The index names an invitational in invitational mode, a lake otherwise.
    const int32_t count = gInvitationalMode != 0 ? gInvitationalCount : gLevelCount;
    // With three lakes, index 2 passes and 3 gives -1; with two invitationals in invitational
    // mode, 2 already gives -1. Callers must be ready for -1.
    return gChosenLevelIndex >= 0 && gChosenLevelIndex < count ? gChosenLevelIndex : -1;
  }
  const char* currentLevelName() override {
    CGame* game = getGame();
    return game != nullptr ? game->levelName : "";
  }
  int32_t levelKind() override {
    CGame* game = getGame();
    return game != nullptr ? game->getLevelKind() : 0;
  }
  bool tutorialFinished() override { return getStaticProfile().tutorialFinished != 0; }
  bool tutorialInputHold() override {
    CGame* game = getGame();
    return game != nullptr && game->isTutorialInputHold();
  }
  void setTutorialInputHold(bool hold) override {
    if (CGame* game = getGame()) game->setTutorialInputHold(hold);
  }
  void chainToLevel(const char* levelFileName, float fadeTime) override {
    if (CGame* game = getGame()) game->chainToLevel(levelFileName, fadeTime);
  }
  void requestProfileSave() override { PlayerProfile::requestSave(0); }
  // Only raises the flag; no level is switched during the call.
  void requestReturnToFrontEnd() override { gReturnToFrontEnd = 1; }
  void updateSoundListener() override {
    if (CGame* game = getGame()) game->updateSoundListener();
  }
};

// The game's callers answer through a function that takes the result; the
// dialog's callback takes none and reads it, so one trampoline forwards.
DialogAnswer g_pendingAnswer = nullptr;

// The dialog calls this with no argument, so g_modalDialog.result must already be set. The pending
// pointer is copied and cleared before the call: an answer that opens the next dialog stores its
// own callback there, and clearing afterwards would lose it.
void forwardAnswer() {
  DialogAnswer answer = g_pendingAnswer;
  g_pendingAnswer = nullptr;
  if (answer != nullptr) answer(g_modalDialog.result);
}

class CDialogSeam : public IModalDialogSeam {
 public:
  void show(int32_t kind, DialogAnswer answer, const char* title, const char* text,
            const SDialogFlags& flags) override {
    // One slot serves every dialog, so each show replaces what was pending, with null too. It is
    // filled before the dialog opens, so the answer is in place whenever the callback runs.
    g_pendingAnswer = answer;
    g_modalDialog.show(kind, answer != nullptr ? forwardAnswer : nullptr, title, text, nullptr, nullptr,
                       flags.pauseGame, flags.focusNo, flags.cancelAllowed);
  }
  void setTextScale(float scale) override { g_modalDialog.setTextScale(scale); }
  void update(float seconds) override { g_modalDialog.update(seconds); }
  void input(SControlMap& controls) override { g_modalDialog.processInput(&controls); }
  bool setup(String& error, CStrList& warnings) override { return g_modalDialog.setup(error, warnings); }
  void release() override { g_modalDialog.release(); }
  void close(int32_t result) override { g_modalDialog.close(result); }
  bool isOpen() override { return g_modalDialog.open != 0; }
  void draw(const float* cameraPosition, const float* cameraAngles) override {
    g_modalDialog.draw(cameraPosition, cameraAngles);
  }
};

class CInGameMenuSeam : public IInGameMenuSeam {
 public:
  // Despite the seam's name for it, this passes the seconds on to the pause menu's update.
  void checkReelCompatibility(float seconds) override { g_inGameMenu.update(seconds); }
  void input(SControlMap& controls) override { g_inGameMenu.processInput(&controls); }
  bool isOpen() override { return g_inGameMenu.isOpen != 0; }
  void close() override { g_inGameMenu.close(); }
  void release() override { g_inGameMenu.release(); }
  bool setup(String& error, CStrList& warnings) override { return g_inGameMenu.setup(error, warnings); }
  void open(bool tackleBox) override { g_inGameMenu.open(tackleBox); }
  void draw(const float* cameraPosition, const float* cameraAngles) override {
    g_inGameMenu.draw(cameraPosition, cameraAngles);
  }
};

CGameMenuHooks g_menuHooks;
CDialogSeam g_dialogSeam;
CInGameMenuSeam g_inGameMenuSeam;

}  // namespace

void installMenuUiHooks() {
  setMenuGameHooks(&g_menuHooks);
  installBoatStoreHooks();
  // Seams installed before start-up (tests standing in for the menus) stay.
  SGameSeams seams = gameSeams();
  const SGameSeams standIn = standInGameSeams();
  if (seams.dialog == standIn.dialog) seams.dialog = &g_dialogSeam;
  if (seams.inGameMenu == standIn.inGameMenu) seams.inGameMenu = &g_inGameMenuSeam;
  setGameSeams(seams);
}
