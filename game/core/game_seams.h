#pragma once

// Narrow interfaces to systems the game core calls but does not own: the
// modal dialog and the in-game menu, the live well and the race mini-map of
// the HUD, the front end's menu character, the hero angler with its boat and
// gift card, and the characters' walk-to commands. Each owner installs its
// implementation with setGameSeams; until one does, a do-nothing object
// (CDoNothing...) stands in that answers "none" (no dialog open, no angler, no
// boat). The interfaces have no bodies, so an implementation the game installs
// cannot leave a step out.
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
                    const SDialogFlags& flags) = 0;
  /// Text scale of the dialog just shown.
  virtual void setTextScale(float scale) = 0;
  /// Advances the dialog by seconds of real time.
  virtual void update(float seconds) = 0;
  /// Hands the dialog a player's control map for this frame.
  virtual void input(SControlMap& controls) = 0;
  /// Builds the dialog's windows for the level being set up; false with the
  /// reason in error.
  virtual bool setup(String& error, CStrList& warnings) = 0;
  /// Deletes the dialog's windows (level teardown).
  virtual void release() = 0;
  /// Closes an open dialog with result (its callback runs).
  virtual void close(int32_t result) = 0;
  virtual bool isOpen() = 0;
  /// Draws an open dialog in front of a view's camera (feet, radians).
  virtual void draw(const float* cameraPosition, const float* cameraAngles) = 0;
};

/// IModalDialogSeam that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingModalDialog : public IModalDialogSeam {
 public:
  void show(int32_t kind, DialogAnswer answer, const char* title, const char* text,
            const SDialogFlags& flags) override {}
  void setTextScale(float scale) override {}
  void update(float seconds) override {}
  void input(SControlMap& controls) override {}
  bool setup(String& error, CStrList& warnings) override { return true; }
  void release() override {}
  void close(int32_t result) override {}
  bool isOpen() override { return false; }
  void draw(const float* cameraPosition, const float* cameraAngles) override {}
};

/// The in-game (pause and tackle-box) menu.
class IInGameMenuSeam {
 public:
  virtual ~IInGameMenuSeam() = default;
  /// Checks the tackle's rod and reel pairing, seconds of real time.
  virtual void checkReelCompatibility(float seconds) = 0;
  virtual void input(SControlMap& controls) = 0;
  virtual bool isOpen() = 0;
  /// Closes the menu and resumes the game it paused.
  virtual void close() = 0;
  /// Deletes the menu's windows (level teardown).
  virtual void release() = 0;
  /// Builds the menu's windows for the level being set up (before the
  /// dialog's); false with the reason in error.
  virtual bool setup(String& error, CStrList& warnings) = 0;
  /// Opens the pause page (false) or the tackle box (true) and pauses.
  virtual void open(bool tackleBox) = 0;
  /// Draws the open menu in front of a view's camera (feet, radians).
  virtual void draw(const float* cameraPosition, const float* cameraAngles) = 0;
};

/// IInGameMenuSeam that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingInGameMenu : public IInGameMenuSeam {
 public:
  void checkReelCompatibility(float seconds) override {}
  void input(SControlMap& controls) override {}
  bool isOpen() override { return false; }
  void close() override {}
  void release() override {}
  bool setup(String& error, CStrList& warnings) override { return true; }
  void open(bool tackleBox) override {}
  void draw(const float* cameraPosition, const float* cameraAngles) override {}
};

/// The HUD's tournament live well: which fish classes count.
class ILiveWellSeam {
 public:
  virtual ~ILiveWellSeam() = default;
  virtual void setAllowedFishClasses(const char* const* classNames, int32_t count) = 0;
  virtual bool isFishClassAllowed(const char* className) = 0;
};

/// ILiveWellSeam that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingLiveWell : public ILiveWellSeam {
 public:
  void setAllowedFishClasses(const char* const* classNames, int32_t count) override {}
  bool isFishClassAllowed(const char* className) override { return false; }
};

/// The HUD's boat-race mini-map.
class IRaceMiniMapSeam {
 public:
  virtual ~IRaceMiniMapSeam() = default;
  virtual void show(float seconds) = 0;
  /// Marks the gate between two buoys as the one to drive through next
  /// (null and null: none).
  virtual void markGate(CActorBase* buoyA, CActorBase* buoyB) = 0;
};

/// IRaceMiniMapSeam that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingRaceMiniMap : public IRaceMiniMapSeam {
 public:
  void show(float seconds) override {}
  void markGate(CActorBase* buoyA, CActorBase* buoyB) override {}
};

/// The front end's menu character (the angler shown at the menu stations).
class IMenuCharacterSeam {
 public:
  virtual ~IMenuCharacterSeam() = default;
  /// Whether the front end has a menu character.
  virtual bool exists() = 0;
  /// Its character info file name ("" without a character).
  virtual const char* characterInfoName() = 0;
  /// Sets the character up again from a character info file.
  virtual void setUp(const char* characterInfoName) = 0;
  virtual void applyAppearance(const SAnglerAppearance& appearance) = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
};

/// IMenuCharacterSeam that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingMenuCharacter : public IMenuCharacterSeam {
 public:
  bool exists() override { return false; }
  const char* characterInfoName() override { return ""; }
  void setUp(const char* characterInfoName) override {}
  void applyAppearance(const SAnglerAppearance& appearance) override {}
  void show() override {}
  void hide() override {}
};

/// The hero angler (hero 0 when it is an angler) and its boat.
class IHeroAnglerSeam {
 public:
  virtual ~IHeroAnglerSeam() = default;
  /// Hero 0 is an angler; every other operation does nothing without one.
  virtual bool present() = 0;
  /// Places the HUD gift card yDepthPercent percent down the screen and
  /// raises the angler's giftCardRequested flag.
  virtual void requestGiftCard(float yDepthPercent) = 0;
  virtual void setupGrass(int32_t pieceCount, const char* name, int32_t min, int32_t max, bool follow,
                          bool collision) = 0;
  virtual void startCastingScoreEffect(int32_t points) = 0;
  /// From now on the angler holds its boat instead of driving it.
  virtual void disableHumanBoatControls() = 0;
  /// The angler has a boat.
  virtual bool hasBoat() = 0;
  /// The boat's signed speed, feet per second (negative backwards).
  virtual float boatSignedSpeed() = 0;
  /// Stops the boat.
  virtual void stopBoat() = 0;
  /// The angler holds a fishing rod (the fish AI reads its readings).
  virtual bool hasRod() = 0;
  /// The rod's current retrieve speed (0 while the angler does not reel).
  virtual float rodRetrieveSpeed() = 0;
  /// The rod's line tension as a fraction.
  virtual float rodLineTension() = 0;
  /// The angler loses its fish with a message (the fish spat the lure).
  virtual void loseFish(const char* text) = 0;
  /// The hero's rod state (3: the lure is out); 0 without a rod.
  virtual int32_t rodState() = 0;
  /// The hero rod's lure and line actors, null without them.
  virtual CActorBase* rodLure() = 0;
  virtual CActorBase* rodLine() = 0;
  /// The boat an actor sits in when the actor is an angler (a safe class
  /// test: any other actor answers null), null without a boat.
  virtual CActorBase* boatOfAngler(CActorBase* actor) = 0;
  /// The hero angler's fishing state (EAnglerState: 1 driving, 2 aiming from
  /// the deck, 4 casting, 7 retrieving, 8 a fish on, 10 holding one up).
  virtual int32_t state() = 0;
};

/// IHeroAnglerSeam that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingHeroAngler : public IHeroAnglerSeam {
 public:
  bool present() override { return false; }
  void requestGiftCard(float yDepthPercent) override {}
  void setupGrass(int32_t pieceCount, const char* name, int32_t min, int32_t max, bool follow,
                  bool collision) override {}
  void startCastingScoreEffect(int32_t points) override {}
  void disableHumanBoatControls() override {}
  bool hasBoat() override { return false; }
  float boatSignedSpeed() override { return 0.0f; }
  void stopBoat() override {}
  bool hasRod() override { return false; }
  float rodRetrieveSpeed() override { return 0.0f; }
  float rodLineTension() override { return 0.0f; }
  void loseFish(const char* text) override {}
  int32_t rodState() override { return 0; }
  CActorBase* rodLure() override { return nullptr; }
  CActorBase* rodLine() override { return nullptr; }
  CActorBase* boatOfAngler(CActorBase* actor) override { return nullptr; }
  int32_t state() override { return -1; }
};

/// The characters' walk-to commands.
class ICharacterWalkSeam {
 public:
  virtual ~ICharacterWalkSeam() = default;
  /// When actor is a character: gives it an empty walk-to command that
  /// starts at once, replacing the walk it was doing. Other actors: nothing.
  virtual void cancelWalkTo(CActorBase* actor) = 0;
};

/// ICharacterWalkSeam that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingCharacterWalk : public ICharacterWalkSeam {
 public:
  void cancelWalkTo(CActorBase* actor) override {}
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
