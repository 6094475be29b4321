#pragma once

// What the HUD reads of the game and of the hero angler, behind two narrow
// interfaces. The default game source reads the game object, the profile's
// career table and the open flags of the modal dialog and the pause menu;
// the default angler lookup finds no angler until the angler class installs
// its own. Tests install fakes.
//
// Main thread only.

#include <cstdint>

/// The player angler as the gauges and meters see it.
class IHudAngler {
 public:
  virtual ~IHudAngler() = default;
  /// The fishing state word: 2 and 3 ready to cast, 4 casting, 7 retrieving,
  /// 8 a fish on the line, 11 snagged.
  virtual int32_t fishingState() = 0;
  /// The reel's drag setting, 1 to 5.
  virtual int32_t dragSetting() = 0;
  /// Lure attraction 0 to 1.
  virtual float lureAttraction() = 0;
  /// A fish is going for the lure.
  virtual bool fishInterested() = 0;
  /// Set with the "Bad cast!" message, cleared at the next cast.
  virtual bool badCast() = 0;
  /// The hooked fish's stamina fraction 0 to 1; 0 without a hooked fish.
  virtual float hookedFishStaminaPct() = 0;
  /// The rod's line tension fraction 0 to 1.
  virtual float lineTensionPct() = 0;
  /// The vehicle's speed, feet per second (0 on foot).
  virtual float vehicleSpeed() = 0;
};

/// The game as the HUD sees it.
class IHudGame {
 public:
  virtual ~IHudGame() = default;
  virtual int32_t levelKind();
  virtual bool isFrontEndLevel();
  virtual bool fishingIndicatorsEnabled();
  virtual bool isTournamentOver();
  /// The scripts' allowHeroControls flag.
  virtual bool heroControlsAllowed();
  /// The current level's name ("" without a game).
  virtual const char* levelName();
  /// The modal dialog / the pause menu is open.
  virtual bool modalDialogOpen();
  virtual bool pauseMenuOpen();
  /// The first career entry whose key equals key exactly: its points and
  /// threshold; false (outputs untouched) when none does.
  virtual bool careerEntry(const char* key, int32_t* points, int32_t* threshold);
};

/// The installed game source (never null); null restores the default.
IHudGame& hudGame();
void setHudGame(IHudGame* game);

/// The game's hero-angler pointer: null until set or looked up.
extern IHudAngler* gHudHeroAngler;
/// Finds the angler that hero 0 is (the game's hero cast to an angler);
/// null when none. Installed by the angler class; the default finds none.
using HudAnglerLookup = IHudAngler* (*)();
void setHudAnglerLookup(HudAnglerLookup lookup);
/// gHudHeroAngler, looked up and stored first when it is null.
IHudAngler* findHudAngler();

/// No front-end level, no modal dialog, no pause menu.
bool hudPlayGuard();

/// The two integers the rod's controller writes on each of its updates:
/// the lure's distance and depth in whole feet.
extern int32_t gLureDistance;
extern int32_t gLureDepth;
