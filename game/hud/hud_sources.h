#pragma once

// What the HUD reads of the game and of the hero angler, behind two narrow
// interfaces. The default game source reads the game object, the profile's
// career table and the open flags of the modal dialog and the pause menu;
// the default angler lookup finds no angler until the angler class installs
// its own. Tests install fakes.
//
// Main thread only.

#include <cstdint>
#include <limits>

#include "base/core/qx_array.h"
#include "base/math/vector.h"

class CActorBase;
struct SControlMap;

/// The depth the HUD's probe gives where it finds no ground under a point.
inline constexpr float kSonarNoGround = std::numeric_limits<float>::quiet_NaN();

/// The angler's boat as the speedometer, the fish finder and the race map
/// see it.
struct SHudBoat {
  CVector position = CVector(0, 0, 0);  ///< feet
  float yaw = 0.0f;                     ///< radians; forward is orientToDelta(0, yaw, 0)
  float signedSpeed = 0.0f;             ///< feet per second, negative backwards
  float speedometerSpeed = 0.0f;        ///< feet per second as the dial shows it
  int32_t motorState = 0;               ///< the boat's drive state (0 none)
  int32_t boatClass = 0;                ///< the boat's class number
  uint32_t handle = 0;                  ///< the boat actor's entity handle
};

/// The most fish a spawner keeps in the water at once.
inline constexpr int32_t kHudSpawnerFish = 10;

/// A fish spawner as the fish finder's map and sonar see it.
struct SHudSpawner {
  CVector position = CVector(0, 0, 0);  ///< the territory node's, else the spawner's
  int32_t initSpawnCount = 0;
  int32_t maxSpawns = 0;
  float radius = 0.0f;  ///< the territory node's radius, feet
  /// Awake: its fish are in the water now, at fish[0 .. fishCount). Asleep
  /// (no angler fishing near it) it has none.
  bool awake = false;
  int32_t fishCount = 0;
  CVector fish[kHudSpawnerFish] = {};
};

/// An actor of the race level as the race map lists it.
struct SHudRaceActor {
  uint32_t handle = 0;  ///< entity handle, resolved again each draw
  uint8_t isBoat = 0;   ///< its class is or derives from CBoat
  uint8_t isBuoy = 0;   ///< its class is or derives from CBuoy
  uint8_t showOnRadar = 0;
  int32_t motorState = 0;  ///< boats: the drive state
  const char* name = "";   ///< valid for the call that listed it
};

/// The cast meter as the HUD draws it flat.
struct SHudCastMeter {
  float left[7] = {};
  float right[7] = {};
  uint32_t colour[7] = {};
  float markerLeft = 0.0f;
  float markerRight = 0.0f;
};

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
  /// While the angler aims a cast (states 2 and 3): the cast's distance,
  /// feet, and its target on the water; false otherwise.
  virtual bool castAim(float* feet, CVector* target) = 0;
  /// The cast gesture is under way (the button held, the line not yet let
  /// go): true with the cast meter's seven bands (edges as fractions of the
  /// bar, ARGB colours) and its marker's span.
  virtual bool castMeter(SHudCastMeter* out) { return false; }

  /// The angler's position, feet, and yaw, radians.
  virtual CVector position() = 0;
  virtual float yaw() = 0;
  /// The angler's boat: false (out untouched) on foot or in another vehicle.
  virtual bool boat(SHudBoat* out) = 0;
  /// Raised by the script's gift-card functions; the gift card consumes it.
  virtual bool giftCardRequested() = 0;
  virtual void clearGiftCardRequest() = 0;
  /// The length of the diagonal of the wind base model's bounding box, feet
  /// (0 without the model).
  virtual float windBaseDiagonal() = 0;
  /// Draws the angler's wind arrow model under the pushed transform.
  virtual void drawWindArrow() = 0;
};

/// The base of test and tool fakes of the HUD's angler: no position, boat,
/// gift card or wind arrow; the fake answers the rest.
class CDoNothingHudAngler : public IHudAngler {
 public:
  CVector position() override { return CVector(0, 0, 0); }
  float yaw() override { return 0.0f; }
  bool boat(SHudBoat* out) override { return false; }
  bool giftCardRequested() override { return false; }
  void clearGiftCardRequest() override {}
  float windBaseDiagonal() override { return 0.0f; }
  void drawWindArrow() override {}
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
  /// A message shows in the game's message slot slot (its place on the
  /// screen is the slot's).
  virtual bool messageShowing(int32_t slot);

  /// The game camera's scripted-camera word: 0 none, others a scripted camera.
  virtual int32_t cameraMode();
  /// The game camera's position (feet) and Euler angles (radians).
  virtual void camera(CVector* position, CVector* angles);
  virtual int32_t challengeType();
  virtual bool challengeStarted();
  /// The profile's difficulty: 0 arcade.
  virtual int32_t difficulty();
  /// Calls a function of the level script by its declaration text without
  /// arguments; nothing when the script has none.
  virtual void callLevelScript(const char* declaration);
  /// Hero 0's control map; null without a game.
  virtual SControlMap* playerControls();
  /// The keyboard exists and key-table entry key is down.
  virtual bool keyDown(int32_t key);
  /// Takes the presses of key-table entry key made since the last frame
  /// (platform/key_state.h) and answers how many there were.
  virtual int32_t takeKeyPresses(int32_t key);
  /// Seconds since the last input on any device.
  virtual float inputIdleTime();
  /// The mouse in client pixels.
  virtual void mousePosition(int32_t* x, int32_t* y);
  /// The water's depth at (x, z), feet; kSonarNoGround (not a number) where
  /// the probe finds no ground under the point.
  virtual float depthAt(float x, float z);
  /// The water surface's height, feet.
  virtual float waterSurfaceHeight();
  /// The navigation mesh's lowest air bottom (the largest float when nothing
  /// is loaded).
  virtual float lowestNavHeight();
  /// The current water temperature, degrees Celsius.
  virtual float waterTemperature();
  /// The loaded portal set's name ("" without one).
  virtual const char* portalSetName();
  /// The portal set's world bounds; false without a set.
  virtual bool worldBounds(CVector* minimum, CVector* maximum);
  /// The wind heading (radians in [0, 2 pi)) and speed (feet per second).
  virtual float windHeading();
  virtual float windSpeed();
  /// Appends every fish spawner of the actor list, in list order.
  virtual void fishSpawners(QXArray<SHudSpawner>& out);
  /// Appends every boat and buoy of the actor list, in list order.
  virtual void raceActors(QXArray<SHudRaceActor>& out);
  /// Position and yaw of the actor a handle names; false when it is gone.
  virtual bool resolveActor(uint32_t handle, CVector* position, float* yaw);
};

/// Describes an actor of the race level for the race map: true (out filled,
/// its handle aside) when the actor is of the describer's kind. The boats
/// and the buoys each install one; the default game source asks them in
/// order for every actor of the game's list.
using HudRaceActorDescriber = bool (*)(CActorBase* actor, SHudRaceActor* out);
/// Adds a describer (at most four; the same one once).
void addHudRaceActorDescriber(HudRaceActorDescriber describer);
void clearHudRaceActorDescribers();
/// Describes a fish spawner for the fish finder's map and sonar: true (out
/// filled) when the actor is one. The spawners' owner installs it; the
/// default game source asks it for every actor of the game's list. Null
/// lists no spawners.
using HudSpawnerDescriber = bool (*)(CActorBase* actor, SHudSpawner* out);
void setHudSpawnerDescriber(HudSpawnerDescriber describer);
/// The entity handle of an actor as the HUD keeps it (serial x 65536 +
/// slot), and back; 0 and null for none.
uint32_t hudActorHandle(const CActorBase* actor);
CActorBase* hudActorFromHandle(uint32_t handle);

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
/// the lure's distance from the angler (horizontal, as the cast's word
/// gives it) and its depth, in whole feet.
extern int32_t gLureDistance;
extern int32_t gLureDepth;
