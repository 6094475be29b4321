#pragma once

// Narrow interfaces to systems the game core calls but does not own: the
// modal dialog and the in-game menu, the live well and the race mini-map of
// the HUD, the front end's menu character, the hero angler with its boat and
// gift card, and the characters' walk-to commands. Each owner installs its
// implementation with setGameSeams; until one does, a null object stands in
// that does nothing and answers "none" (no dialog open, no angler, no boat).
//
// Main thread only.

#include <cstdint>

class CActorBase;
class CStrList;
class String;
struct SAnglerAppearance;
struct SControlMap;

/// Answer callback of a modal dialog: 1 for yes, 0 for no.
using DialogAnswer = void (*)(int32_t yes);

/// How a dialog behaves while it shows: whether it pauses the game, whether
/// the No button takes the focus first, and whether the menu cancel control
/// may dismiss a question (kinds 1 and 4).
struct SDialogFlags {
  uint8_t pauseGame = 1;
  uint8_t focusNo = 0;
  uint8_t cancelAllowed = 1;
};

/// The modal dialog. Kinds: 1 yes/no, 2 text, 3 message, 4 message with
/// yes/no.
class IModalDialogSeam {
 public:
  virtual ~IModalDialogSeam() = default;
  /// Opens the dialog; answer null for none.
  virtual void show(int32_t kind, DialogAnswer answer, const char* title, const char* text,
                    const SDialogFlags& flags) {}
  /// Text scale of the dialog just shown.
  virtual void setTextScale(float scale) {}
  /// Advances the dialog by seconds of real time.
  virtual void update(float seconds) {}
  /// Hands the dialog a player's control map for this frame.
  virtual void input(SControlMap& controls) {}
  /// Builds the dialog's windows for the level being set up; false with the
  /// reason in error.
  virtual bool setup(String& error, CStrList& warnings) { return true; }
  /// Deletes the dialog's windows (level teardown).
  virtual void release() {}
  /// Closes an open dialog with result (its callback runs).
  virtual void close(int32_t result) {}
  virtual bool isOpen() { return false; }
  /// Draws an open dialog in front of a view's camera (feet, radians).
  virtual void draw(const float* cameraPosition, const float* cameraAngles) {}
};

/// The in-game (pause and tackle-box) menu.
class IInGameMenuSeam {
 public:
  virtual ~IInGameMenuSeam() = default;
  /// Checks the tackle's rod and reel pairing, seconds of real time.
  virtual void checkReelCompatibility(float seconds) {}
  virtual void input(SControlMap& controls) {}
  virtual bool isOpen() { return false; }
  /// Closes the menu and resumes the game it paused.
  virtual void close() {}
  /// Deletes the menu's windows (level teardown).
  virtual void release() {}
  /// Builds the menu's windows for the level being set up (before the
  /// dialog's); false with the reason in error.
  virtual bool setup(String& error, CStrList& warnings) { return true; }
  /// Opens the pause page (false) or the tackle box (true) and pauses.
  virtual void open(bool tackleBox) {}
  /// Draws the open menu in front of a view's camera (feet, radians).
  virtual void draw(const float* cameraPosition, const float* cameraAngles) {}
};

/// The HUD's tournament live well: which fish classes count.
class ILiveWellSeam {
 public:
  virtual ~ILiveWellSeam() = default;
  virtual void setAllowedFishClasses(const char* const* classNames, int32_t count) {}
  virtual bool isFishClassAllowed(const char* className) { return false; }
};

/// The HUD's boat-race mini-map.
class IRaceMiniMapSeam {
 public:
  virtual ~IRaceMiniMapSeam() = default;
  virtual void show(float seconds) {}
};

/// The front end's menu character (the angler shown at the menu stations).
class IMenuCharacterSeam {
 public:
  virtual ~IMenuCharacterSeam() = default;
  /// Whether the front end has a menu character.
  virtual bool exists() { return false; }
  /// Its character info file name ("" without a character).
  virtual const char* characterInfoName() { return ""; }
  /// Sets the character up again from a character info file.
  virtual void setUp(const char* characterInfoName) {}
  virtual void applyAppearance(const SAnglerAppearance& appearance) {}
  virtual void show() {}
  virtual void hide() {}
};

/// The hero angler (hero 0 when it is an angler) and its boat.
class IHeroAnglerSeam {
 public:
  virtual ~IHeroAnglerSeam() = default;
  /// Hero 0 is an angler; every other operation does nothing without one.
  virtual bool present() { return false; }
  /// Places the HUD gift card yDepthPercent percent down the screen and
  /// raises the angler's giftCardRequested flag.
  virtual void requestGiftCard(float yDepthPercent) {}
  virtual void setupGrass(int32_t pieceCount, const char* name, int32_t min, int32_t max, bool follow,
                          bool collision) {}
  virtual void startCastingScoreEffect(int32_t points) {}
  /// From now on the angler holds its boat instead of driving it.
  virtual void disableHumanBoatControls() {}
  /// The angler has a boat.
  virtual bool hasBoat() { return false; }
  /// The boat's signed speed, feet per second (negative backwards).
  virtual float boatSignedSpeed() { return 0.0f; }
  /// Stops the boat.
  virtual void stopBoat() {}
  /// The angler holds a fishing rod (the fish AI reads its readings).
  virtual bool hasRod() { return false; }
  /// The rod's current retrieve speed (0 while the angler does not reel).
  virtual float rodRetrieveSpeed() { return 0.0f; }
  /// The rod's line tension as a fraction.
  virtual float rodLineTension() { return 0.0f; }
  /// The angler loses its fish with a message (the fish spat the lure).
  virtual void loseFish(const char* text) {}
  /// The hero's rod state (3: the lure is out); 0 without a rod.
  virtual int32_t rodState() { return 0; }
  /// The hero rod's lure and line actors, null without them.
  virtual CActorBase* rodLure() { return nullptr; }
  virtual CActorBase* rodLine() { return nullptr; }
  /// The boat an actor sits in when the actor is an angler (a safe class
  /// test: any other actor answers null), null without a boat.
  virtual CActorBase* boatOfAngler(CActorBase* actor) { return nullptr; }
};

/// The characters' walk-to commands.
class ICharacterWalkSeam {
 public:
  virtual ~ICharacterWalkSeam() = default;
  /// When actor is a character: gives it an empty walk-to command that
  /// starts at once, replacing the walk it was doing. Other actors: nothing.
  virtual void cancelWalkTo(CActorBase* actor) {}
};

struct SGameSeams {
  IModalDialogSeam* dialog = nullptr;
  IInGameMenuSeam* inGameMenu = nullptr;
  ILiveWellSeam* liveWell = nullptr;
  IRaceMiniMapSeam* raceMiniMap = nullptr;
  IMenuCharacterSeam* menuCharacter = nullptr;
  IHeroAnglerSeam* heroAngler = nullptr;
  ICharacterWalkSeam* characterWalk = nullptr;
};

/// Installs implementations; a null member restores that seam's null object.
void setGameSeams(const SGameSeams& seams);
/// The installed seams; never a null member.
const SGameSeams& gameSeams();
/// The null objects that stand in until an owner installs a seam (an owner
/// that installs itself at start-up keeps a seam someone else set first).
SGameSeams standInGameSeams();
