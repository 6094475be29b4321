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

/// Values of hint 0, the key-hint bars: the upper bar names the back key
/// (Esc), the lower the select key (Enter).
constexpr int32_t kHintsBoth = 0;
constexpr int32_t kHintsSelectOnly = 1;
constexpr int32_t kHintsBackOnly = 2;

class IMenuGameHooks {
 public:
  virtual ~IMenuGameHooks() = default;
  /// CGame::pauseGame: stops the tournament clock, pauses the audio.
  virtual void pauseGame() = 0;
  /// CGame::resumeGame: the matching resume.
  virtual void resumeGame() = 0;
  /// The game's paused-by-menu flag: while set the game update does not run.
  virtual bool pausedByMenu() = 0;
  virtual void setPausedByMenu(bool paused) = 0;
  /// CHud::setMenuButtonHint: hint 0 takes shown, value (kHintsBoth,
  /// kHintsSelectOnly, kHintsBackOnly) and mode; hint 1 shown and a text
  /// (kept when null).
  virtual void setMenuButtonHint(int32_t hint, int32_t shown, int32_t value, int32_t mode,
                                 const char* text) = 0;
  /// The front end's menu hero: travel on without a camera path (the
  /// front end installs this; nothing until then).
  virtual void menuHeroTravelWithoutPath() = 0;
  /// The main view's focal length (28.0 until the game says otherwise).
  virtual float mainViewFocalLength() = 0;

  /// The game brightness, 0..1.5 (0.5 neutral), and the invert-aim flag.
  virtual float brightness() = 0;
  virtual void setBrightness(float value) = 0;
  virtual bool invertAim() = 0;
  virtual void setInvertAim(bool on) = 0;

  /// The level chosen at the level select, -1 for none (quick fishing or a
  /// challenge); an index outside the levels list answers -1.
  virtual int32_t chosenLevelIndex() = 0;
  /// The current level's name ("" before the first level).
  virtual const char* currentLevelName() = 0;
  /// The current level's kind (0 a career lake).
  virtual int32_t levelKind() = 0;
  /// The profile's tutorial-finished flag.
  virtual bool tutorialFinished() = 0;
  /// CGame's tutorial input hold: while set the hero's control input waits.
  virtual bool tutorialInputHold() = 0;
  virtual void setTutorialInputHold(bool hold) = 0;
  /// CGame::chainToLevel: loads another level after fadeTime seconds.
  virtual void chainToLevel(const char* levelFileName, float fadeTime) = 0;
  /// PlayerProfile::requestSave (0).
  virtual void requestProfileSave() = 0;
  /// The front end's return-to-front-end request.
  virtual void requestReturnToFrontEnd() = 0;
  /// The game's sound listener step, so sound follows the camera while the
  /// game is paused.
  virtual void updateSoundListener() = 0;
};

/// IMenuGameHooks that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingMenuGameHooks : public IMenuGameHooks {
 public:
  void pauseGame() override {}
  void resumeGame() override {}
  bool pausedByMenu() override { return false; }
  void setPausedByMenu(bool paused) override {}
  void setMenuButtonHint(int32_t hint, int32_t shown, int32_t value, int32_t mode, const char* text) override {}
  void menuHeroTravelWithoutPath() override {}
  float mainViewFocalLength() override { return 28.0f; }
  float brightness() override { return 0.5f; }
  void setBrightness(float value) override {}
  bool invertAim() override { return false; }
  void setInvertAim(bool on) override {}
  int32_t chosenLevelIndex() override { return -1; }
  const char* currentLevelName() override { return ""; }
  int32_t levelKind() override { return 0; }
  bool tutorialFinished() override { return true; }
  bool tutorialInputHold() override { return false; }
  void setTutorialInputHold(bool hold) override {}
  void chainToLevel(const char* levelFileName, float fadeTime) override {}
  void requestProfileSave() override {}
  void requestReturnToFrontEnd() override {}
  void updateSoundListener() override {}
};

/// Installs the game's hooks; null restores the stand-in.
void setMenuGameHooks(IMenuGameHooks* hooks);
/// The installed hooks; never null.
IMenuGameHooks& menuGameHooks();

/// A dialog answer that sends the menu hero on: when result and data are
/// both 0 the hero travels without a path; anything else does nothing.
void returnHeroAfterDialog(int32_t result, int32_t data);
