#pragma once

// What the menus need of the game object and the HUD: pausing and resuming
// the game, its paused-by-menu flag, the HUD's menu button hints and the
// main view's focal length (which sets the distance of the menu plane). The
// game installs its implementation at start-up; until then, and in tests
// that install none, a stand-in does nothing and answers "not paused" and
// the default focal length.
//
// Threads: main thread only.

#include <cstdint>

class IMenuGameHooks {
 public:
  virtual ~IMenuGameHooks() = default;
  /// CGame::pauseGame: stops the tournament clock, pauses the audio.
  virtual void pauseGame() {}
  /// CGame::resumeGame: the matching resume.
  virtual void resumeGame() {}
  /// The game's paused-by-menu flag: while set the game update does not run.
  virtual bool pausedByMenu() { return false; }
  virtual void setPausedByMenu(bool paused) {}
  /// CHud::setMenuButtonHint: hint 0 takes shown, value and mode; hint 1
  /// shown and a text (kept when null).
  virtual void setMenuButtonHint(int32_t hint, int32_t shown, int32_t value, int32_t mode,
                                 const char* text) {}
  /// The front end's menu hero: travel on without a camera path (the
  /// front end installs this; nothing until then).
  virtual void menuHeroTravelWithoutPath() {}
  /// The main view's focal length (28.0 until the game says otherwise).
  virtual float mainViewFocalLength() { return 28.0f; }

  /// The game brightness, 0..1.5 (0.5 neutral), and the invert-aim flag.
  virtual float brightness() { return 0.5f; }
  virtual void setBrightness(float value) {}
  virtual bool invertAim() { return false; }
  virtual void setInvertAim(bool on) {}

  /// The level chosen at the level select, -1 for none (quick fishing or a
  /// challenge); an index outside the levels list answers -1.
  virtual int32_t chosenLevelIndex() { return -1; }
  /// The current level's name ("" before the first level).
  virtual const char* currentLevelName() { return ""; }
  /// The current level's kind (0 a career lake).
  virtual int32_t levelKind() { return 0; }
  /// The profile's tutorial-finished flag.
  virtual bool tutorialFinished() { return true; }
  /// CGame's tutorial input hold: while set the hero's control input waits.
  virtual bool tutorialInputHold() { return false; }
  virtual void setTutorialInputHold(bool hold) {}
  /// CGame::chainToLevel: loads another level after fadeTime seconds.
  virtual void chainToLevel(const char* levelFileName, float fadeTime) {}
  /// PlayerProfile::requestSave (0).
  virtual void requestProfileSave() {}
  /// The front end's return-to-front-end request.
  virtual void requestReturnToFrontEnd() {}
  /// The game's sound listener step, so sound follows the camera while the
  /// game is paused.
  virtual void updateSoundListener() {}
};

/// Installs the game's hooks; null restores the stand-in.
void setMenuGameHooks(IMenuGameHooks* hooks);
/// The installed hooks; never null.
IMenuGameHooks& menuGameHooks();

/// A dialog answer that sends the menu hero on: when result and data are
/// both 0 the hero travels without a path; anything else does nothing.
void returnHeroAfterDialog(int32_t result, int32_t data);
