#pragma once

// CMenuActor: the base of every front-end menu station. A station is an
// actor placed in a front-end level that carries a tree of UI elements,
// draws it in the scene at its own place and takes the player's menu input
// while the menu hero stands at it. The hero flies the camera between
// stations along camera paths; arriving activates a station, leaving
// deactivates it.
//
// CMenuCallback is the two-operation interface of menus that own an options
// window; CMenuCallbackActor is a station that implements it.
//
// Units: feet, radians, seconds. Main thread only.

#include <cstdint>
#include <vector>

#include "entity/entity_handle.h"
#include "gamebase/game_actor.h"
#include "sound/sound_handle.h"

class CMenuHero;
class CMenuCameraPoint;
class CUIContainer;
class CUIElement;
class CUIWindow;
struct SControlMap;

/// One exit of a station: the resolved path actor (null when the property
/// is empty) and a static label.
struct SMenuStationExit {
  CActorBase* path = nullptr;
  const char* label = nullptr;
};
using MenuStationExits = std::vector<SMenuStationExit>;

class CMenuActor : public CActor {
 public:
  CMenuActor();
  ~CMenuActor() override;
  CMenuActor(const CMenuActor&) = delete;
  CMenuActor& operator=(const CMenuActor&) = delete;

  CEntityClassType* getClassType() const override;
  /// The actor's set-up, the menu fonts, the flag bits, the camera point
  /// ("%s has no camera point"), the level's menu hero ("can't find a menu
  /// hero"), a fresh root and the two sounds.
  bool setup(String& error, CStrList* warnings) override;
  /// Updates the tree.
  void process(float frameTime) override;
  /// One primitive culled by the bounds; nothing while the modal dialog is
  /// open.
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Draws the tree at the station's origin with drawScale.
  void drawGizmo(void* renderContext, void* userData) override;

  /// The hero has arrived: open the UI, show hint 0, and place the station
  /// in front of its camera point when placesAtCameraPoint says so.
  virtual void activateStation();
  /// The hero is leaving: close the UI and hide hint 0.
  virtual void deactivateStation();
  /// One frame of menu input (controls may be null): scroll sounds, then
  /// the focused element and its parents.
  virtual void handleInput(SControlMap* controls);
  virtual bool scrollsHorizontally() { return true; }
  virtual bool scrollsVertically() { return true; }
  /// A third yes/no query that nothing consults.
  virtual bool allowsBrowsing() { return true; }
  virtual bool placesAtCameraPoint() { return true; }
  /// 15 feet in front of the camera point, facing as it faces.
  virtual void placeAtCameraPoint();
  /// Brings the UI back to its first window; nothing here.
  virtual void resetMenu() {}
  /// The station's exits in table order; none here.
  virtual MenuStationExits getExits();

  /// Closes the current window (which must exist) and opens window.
  void openWindow(CUIWindow* window);
  /// The root's focus change.
  void setFocus(CUIElement* element);
  /// Bounds from the current window's size and drawScale.
  void fitBoundsToWindow();
  /// Warps to the local point (x, y, z) of the camera point's frame, with
  /// its orientation.
  void placeRelativeToCameraPoint(float x, float y, float z);

  bool isActive() const { return active != 0; }
  CMenuHero* getHero() const { return hero; }
  CMenuCameraPoint* getCameraPoint() const { return cameraPoint; }
  CUIContainer* getRoot() const { return root; }
  CUIWindow* getCurrentWindow() const { return currentWindow; }
  void setCurrentWindow(CUIWindow* window) { currentWindow = window; }

  static void registerClass();
  static CEntityClassType& s_classType;

  HSound scrollSound;
  HSound buttonSound;
  uint8_t active = 0;
  CMenuHero* hero = nullptr;
  CMenuCameraPoint* cameraPoint = nullptr;
  float drawScale = 1.0f;
  SEntityHandle hCameraPoint;

 protected:
  CUIContainer* root = nullptr;
  CUIWindow* currentWindow = nullptr;
};

/// Menus that own an options window call these on their owner.
class CMenuCallback {
 public:
  virtual ~CMenuCallback() = default;
  /// Closes the open sub-window and returns to the main window.
  virtual void returnToMainWindow() = 0;
  /// Opens the credits window and gives it the focus.
  virtual void showCredits() = 0;
};

/// A station that is also a menu callback (the main menu's base).
class CMenuCallbackActor : public CMenuActor, public CMenuCallback {
 public:
  ~CMenuCallbackActor() override = default;
};

/// The CMenuActor a entity is, or null.
CMenuActor* asMenuActor(CEntity* entity);
