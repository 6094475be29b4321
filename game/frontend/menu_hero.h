#pragma once

// The menu hero, the menu camera path and the menu camera point.
//
// In a front-end level the player has no body: CMenuHero, an invisible
// actor, stands for the player. It knows which station is current, hands
// the player's menu input to it, and flies the game camera between stations
// along CMenuCameraPath actors. Each station has a CMenuCameraPoint that
// says where the camera stands while the station is current and with which
// focal length.
//
// The hero reaches the game camera and the game's player state through
// IMenuHeroHooks, which the game installs at start-up; until then a
// stand-in moves no camera and offers no input.
//
// Units: feet, seconds. Main thread only.

#include <cstdint>

#include "entity/entity_handle.h"
#include "gamebase/camera_path.h"
#include "gamebase/game_actor.h"

class CMenuActor;
class CMenuCameraPath;
struct SControlMap;

/// What the menu hero needs of the game.
class IMenuHeroHooks {
 public:
  virtual ~IMenuHeroHooks() = default;
  /// Camera mode 14 on the path with no transition, from its start, at
  /// speed 1.0.
  virtual void flyCameraAlong(CMenuCameraPath* path) = 0;
  /// Camera mode 25 with the station as the menu station.
  virtual void setMenuStation(CMenuActor* station) = 0;
  /// Whether the current level is a front-end level (kinds 6 to 9).
  virtual bool currentLevelIsFrontEnd() = 0;
  /// The control map of the player of the slot-0 hero when hero is one of
  /// the level's heroes, a slot-0 hero exists and the game is not idle;
  /// null otherwise.
  virtual SControlMap* menuControlsFor(CActorBase* hero) = 0;
};

/// IMenuHeroHooks that does nothing and answers "none": the default until the
/// game installs its own, and the base of test fakes.
class CDoNothingMenuHeroHooks : public IMenuHeroHooks {
 public:
  void flyCameraAlong(CMenuCameraPath* path) override {}
  void setMenuStation(CMenuActor* station) override {}
  bool currentLevelIsFrontEnd() override { return true; }
  SControlMap* menuControlsFor(CActorBase* hero) override { return nullptr; }
};

/// Installs the game's hooks; null restores the stand-in.
void setMenuHeroHooks(IMenuHeroHooks* hooks);
IMenuHeroHooks& menuHeroHooks();

class CMenuHero : public CActor {
 public:
  CMenuHero();
  ~CMenuHero() override;
  CMenuHero(const CMenuHero&) = delete;
  CMenuHero& operator=(const CMenuHero&) = delete;

  CEntityClassType* getClassType() const override;
  /// The initial path, else the camera target ("%s has no camera target\n"),
  /// then the return and profile stations; inactive afterwards.
  bool setup(String& error, CStrList* warnings) override;
  /// Runs the flight timer; the target station activates when it runs out.
  void process(float frameTime) override;
  /// Input routing: the current station takes the player's controls while
  /// no flight runs.
  void think(float frameTime) override;
  /// The start of the front end: the first station by the return requests.
  void activate() override;
  int32_t getPlayerIndex() override { return playerIndex; }
  void setPlayerIndex(int32_t index) override { playerIndex = index; }
  int32_t addToDisplayList(IDisplayList*) override { return 0; }
  void drawGizmo(void*, void*) override {}
  /// The actor base's bounding-box test; the query then records no model
  /// part with later hits (the hero has no model).
  bool collidesWith(ICollisionQuery* query) override;

  /// Camera straight to the profile station, which becomes current and is
  /// activated; the main menu is reset.
  virtual void returnToProfiles();

  /// Starts a flight to the path's target station. Ignored for a null path,
  /// a running flight, an inactive hero or a path to the current station.
  void travelTo(CMenuCameraPath* path);
  /// Ends a running flight at once (the camera jumped to the path's end).
  void finishTravel();

  bool isActive() const { return active != 0; }
  bool isTravelling() const { return travelTimeLeft > 0.0f; }
  float getTravelTimeLeft() const { return travelTimeLeft; }
  CMenuActor* getCurrentStation() const { return currentStation; }
  CMenuCameraPath* getInitialPath() const { return initialPath; }
  CMenuActor* getReturnStation() const { return returnStation; }
  CMenuActor* getProfileStation() const { return profileStation; }

  static void registerClass();
  static CEntityClassType& s_classType;

  int32_t playerIndex = 0;
  SEntityHandle hInitialPath;
  SEntityHandle hCameraTarget;
  SEntityHandle hCameraTarget2;
  SEntityHandle hCameraTargetProfile;

 private:
  /// Camera mode 25 at station, which becomes current.
  void cutToStation(CMenuActor* station);

  float travelTimeLeft = 0.0f;
  CMenuCameraPath* initialPath = nullptr;
  CMenuActor* currentStation = nullptr;
  CMenuActor* returnStation = nullptr;
  CMenuActor* profileStation = nullptr;
  uint8_t active = 0;
};

/// A camera path that leads to a station.
class CMenuCameraPath : public CCameraPathActor {
 public:
  CMenuCameraPath();
  ~CMenuCameraPath() override;
  CEntityClassType* getClassType() const override;
  /// The camera path's set-up, then the target ("%s has no target\n").
  bool setup(String& error, CStrList* warnings) override;
  CMenuActor* getTarget() const { return target; }

  static void registerClass();
  static CEntityClassType& s_classType;

  CMenuActor* target = nullptr;
  SEntityHandle hTarget;
};

/// Where the camera stands while a station is current; never drawn.
class CMenuCameraPoint : public CActor {
 public:
  CMenuCameraPoint();
  ~CMenuCameraPoint() override;
  CEntityClassType* getClassType() const override;
  bool setup(String& error, CStrList* warnings) override;

  static void registerClass();
  static CEntityClassType& s_classType;

  CMenuActor* station = nullptr;
  float focalLength = 28.0f;
};

/// The menu hero a entity is, or null.
CMenuHero* asMenuHero(CEntity* entity);
