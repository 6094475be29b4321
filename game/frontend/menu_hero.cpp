/*
 * Runs the player's side of the front end: which menu station is current, when the camera flies or
 * cuts to another one, and who receives the menu input. Set-up resolves the entity handles into
 * pointers, activate picks the first station from the global return requests, and process and
 * think then run each frame. The current station and the remaining flight time are the shared
 * state: a flight makes its destination current at once but activates it only when the time runs
 * out. The camera and the controls are reached through the installed hooks. Camera paths supply a
 * target station and a duration, and camera points supply a placement and a focal length.
 */
#include "frontend/menu_hero.h"

#include <cstdio>
#include <strings.h>

#include "actors/actor_collision.h"
#include "base/core/seam_registry.h"
#include "base/core/str_list.h"
#include "base/math/bounding_box.h"
#include "entity/startup_registrations.h"
#include "frontend/frontend_flags.h"
#include "frontend/menu_station.h"
#include "ui/modal_dialog.h"
#include "gamebase/game_base.h"
#include "script/script_vm.h"

namespace {

CEntity* makeMenuHero() { return new CMenuHero(); }
CEntity* makeMenuCameraPath() { return new CMenuCameraPath(); }
CEntity* makeMenuCameraPoint() { return new CMenuCameraPoint(); }

CDoNothingMenuHeroHooks g_standInHooks;
IMenuHeroHooks* g_hooks = &g_standInHooks;

// The main menu's actor name: the hero resets it and finds the level
// select through its exits.
constexpr const char* kMainMenuStationName = "MenuStation_MainMenu0";
constexpr const char* kLevelSelectExit = "To level select";

// The camera point's set-up clears these actor flag bits: it is never
// drawn and never collides.
constexpr uint32_t kCameraPointClearedFlags = 0x1 | 0x4 | 0x8;

// The format must hold exactly one %s. A null name is printed as empty text, since passing null to
// %s is undefined, and results over 319 characters are cut.
void writeNamed(String& error, const char* format, const char* name) {
  char text[320];
  std::snprintf(text, sizeof(text), format, name != nullptr ? name : "");
  error = text;
}

// Gives null without a running game, without an actor of that name, or when that actor is not a
// menu station, so each caller tests the result.
CMenuActor* findMainMenuStation() {
  return g_game != nullptr ? asMenuActor(g_game->findActorByName(kMainMenuStationName)) : nullptr;
}

}  // namespace

void setMenuHeroHooks(IMenuHeroHooks* hooks) { g_hooks = hooks != nullptr ? hooks : &g_standInHooks; }
IMenuHeroHooks& menuHeroHooks() { return *g_hooks; }

// The lambda reads g_hooks when it is called, not when this object is built, so it reports the
// hooks installed at that moment.
const CSeamRegistration kMenuHeroSeam("the menu hero's game", [] { return g_hooks != &g_standInHooks; });

// ---------------------------------------------------------------- CMenuHero

CEntityClassType& CMenuHero::s_classType = g_entityClass_CMenuHero;

// The cast goes by the class's name hash. Null and entities of other classes both come out as
// null, which set-up relies on to reject wrongly linked handles.
CMenuHero* asMenuHero(CEntity* entity) {
  return entity != nullptr
             ? static_cast<CMenuHero*>(entityDynamicCast(entity, CMenuHero::s_classType.getNameHash()))
             : nullptr;
}

CMenuHero::CMenuHero() = default;

// Only the handles are released. The station and path pointers resolved from them are not owned
// here and are not deleted.
CMenuHero::~CMenuHero() {
  hInitialPath.clear();
  hCameraTarget.clear();
  hCameraTarget2.clear();
  hCameraTargetProfile.clear();
}

CEntityClassType* CMenuHero::getClassType() const { return &s_classType; }

bool CMenuHero::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // The player's stand-in runs wherever it stands: the front end's camera
  // points need not lie inside the set's rooms.
  setFlags(getFlags() | kActorFlagInActiveSet | kActorFlagAlwaysNear);
  // Set-up starts without a flight or a station, even when it runs again on the same hero.
  travelTimeLeft = 0.0f;
  currentStation = nullptr;
  CEntity* path = hInitialPath.get();
  initialPath = path != nullptr ? static_cast<CMenuCameraPath*>(
                                      entityDynamicCast(path, CMenuCameraPath::s_classType.getNameHash()))
                                : nullptr;
  // The camera target is needed only without an initial path. With one, currentStation stays null
  // until activate starts the flight, and hCameraTarget is not read at all.
  if (initialPath == nullptr) {
    currentStation = asMenuActor(hCameraTarget.get());
    if (currentStation == nullptr) {
      writeNamed(error, "%s has no camera target\n", getName());
      return false;
    }
  }
  // These two may stay null without failing set-up. A later cut to a null station leaves no
  // station current and does not call the camera hook.
  returnStation = asMenuActor(hCameraTarget2.get());
  profileStation = asMenuActor(hCameraTargetProfile.get());
  active = 0;
  return true;
}

bool CMenuHero::collidesWith(ICollisionQuery* query) {
  const bool hit = CActor::collidesWith(query);
  // Done on a miss as well as on a hit, so the part index never keeps a value from an earlier
  // test.
  if (query != nullptr) query->setPartIndex(-1);
  return hit;
}

void CMenuHero::travelTo(CMenuCameraPath* path) {
  // Comparing with the current station also stops a second request for the station just flown to.
  // A running flight cannot be redirected; it has to end first.
  if (active == 0 || path == nullptr || path->getTarget() == currentStation || travelTimeLeft > 0.0f) return;
  if (currentStation != nullptr) currentStation->deactivateStation();
  menuHeroHooks().flyCameraAlong(path);
  // The camera advances one time unit per second, so the flight and the
  // timer end together.
  travelTimeLeft = path->getTotalTime();
  // Must come before the zero-time branch below, which activates currentStation and would
  // otherwise reactivate the station just left. During a flight this is already the destination,
  // though it is not active yet.
  currentStation = path->getTarget();
  // A path without keys arrives at once.
  if (travelTimeLeft <= 0.0f) {
    travelTimeLeft = 0.0f;
    if (currentStation != nullptr) currentStation->activateStation();
  }
}

void CMenuHero::finishTravel() {
  // The exact comparison with zero works because every place that ends a flight stores 0.0f
  // itself. It keeps a second call from activating the station again.
  if (travelTimeLeft == 0.0f) return;
  travelTimeLeft = 0.0f;
  if (currentStation != nullptr) currentStation->activateStation();
}

void CMenuHero::process(float frameTime) {
  CActor::process(frameTime);
  if (active == 0 || travelTimeLeft <= 0.0f) return;
  travelTimeLeft -= frameTime;
  // The last frame usually overshoots: 0.010 left minus a frame of 0.016 gives -0.006. Clamping to
  // 0 makes the next call return early, so the arrival happens once.
  if (travelTimeLeft <= 0.0f) {
    travelTimeLeft = 0.0f;
    if (currentStation != nullptr) currentStation->activateStation();
  }
}

void CMenuHero::think(float frameTime) {
  CActor::think(frameTime);
  // The flight test is needed because currentStation already names the destination during a
  // flight, and its menu must not react before the camera arrives.
  if (active == 0 || currentStation == nullptr || travelTimeLeft > 0.0f) return;
  // The dialog takes the player's input while it is open.
  if (g_modalDialog.open != 0) return;
  SControlMap* controls = menuHeroHooks().menuControlsFor(this);
  if (controls != nullptr) currentStation->handleInput(controls);
}

// Neither deactivates the old station nor activates the new one; callers activate it themselves.
void CMenuHero::cutToStation(CMenuActor* station) {
  currentStation = station;
  if (station != nullptr) menuHeroHooks().setMenuStation(station);
}

void CMenuHero::activate() {
  CActor::activate();
  // Must be set before the travelTo calls below, which ignore an inactive hero.
  active = 1;
  if (gReturnToFrontEnd == 0) {
    if (initialPath != nullptr) {
      travelTo(initialPath);
    } else if (currentStation != nullptr) {
      menuHeroHooks().setMenuStation(currentStation);
      currentStation->activateStation();
    }
    return;
  }
  // Consumed here, so the next activation takes the ordinary start above unless a new request is
  // made. The profile request is tested before the level select one and wins if both are set.
  gReturnToFrontEnd = 0;
  if (gReturnToProfiles != 0) {
    gReturnToProfiles = 0;
    cutToStation(profileStation);
    if (CMenuActor* mainMenu = findMainMenuStation()) mainMenu->resetMenu();
  } else if (gReturnToLevelSelect == 0) {
    cutToStation(returnStation);
  } else {
    // Back from a lake: fly from the main menu on to the level select, in
    // career mode after a tournament or an invitational. A quick lake's
    // Backspace comes back to Quick Fish's own select, where a lake loads
    // its quick level again, not the store: quick-fish mode stays.
    if (!menuHeroHooks().currentLevelIsFrontEnd()) return;
    // Cleared only after the level check above, so leaving there keeps the request set.
    gReturnToLevelSelect = 0;
    if (CMenuActor* mainMenu = findMainMenuStation()) {
      gInvitationalMode = 0;
      const MenuStationExits exits = mainMenu->getExits();
      for (const SMenuStationExit& exit : exits) {
        // Exits without a label are skipped before the compare, which cannot take null. Letter
        // case does not matter.
        if (exit.label == nullptr || strcasecmp(exit.label, kLevelSelectExit) != 0) continue;
        CMenuHero* stationHero = mainMenu->getHero();
        CMenuCameraPath* path =
            exit.path != nullptr ? static_cast<CMenuCameraPath*>(entityDynamicCast(
                                       exit.path, CMenuCameraPath::s_classType.getNameHash()))
                                 : nullptr;
        // The path is null when the exit has none or it is of another class, and travelTo ignores
        // that. The loop runs on after a match, but a further path is ignored while the flight
        // lasts.
        if (stationHero != nullptr) stationHero->travelTo(path);
      }
    }
  }
  if (currentStation != nullptr) currentStation->activateStation();
}

// Does the work of activate's profile branch on demand, and drops the pending requests so that a
// later activate does not act on them. Here the station is activated before the main menu is
// reset; in activate the reset comes first.
void CMenuHero::returnToProfiles() {
  gReturnToFrontEnd = 0;
  gReturnToProfiles = 0;
  cutToStation(profileStation);
  if (currentStation != nullptr) currentStation->activateStation();
  if (CMenuActor* mainMenu = findMainMenuStation()) mainMenu->resetMenu();
}

void CMenuHero::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeMenuHero);
  setStartupEntityClassSize(s_classType, sizeof(CMenuHero));
  // Members are added only while the class has none, so calling this again does not add them
  // twice. The inherited ones go in first.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CMenuHero prototype;
    TEntityMemberBinder<CMenuHero> b(s_classType, prototype);
    b.add<eEntityMember_EntityHandle>("Initial path", "hInitialPath", &CMenuHero::hInitialPath);
    b.add<eEntityMember_EntityHandle>("Camera target", "hCameraTarget", &CMenuHero::hCameraTarget);
    b.add<eEntityMember_EntityHandle>("Camera target 2", "hCameraTarget2", &CMenuHero::hCameraTarget2);
    b.add<eEntityMember_EntityHandle>("Camera target profile", "hCameraTargetProfile",
                                      &CMenuHero::hCameraTargetProfile);
  }
  MirtoVirtualMachine::declareClass("CMenuHero", "CActor", 0);
}

// ---------------------------------------------------------------- CMenuCameraPath

CEntityClassType& CMenuCameraPath::s_classType = g_entityClass_CMenuCameraPath;

CMenuCameraPath::CMenuCameraPath() = default;
CMenuCameraPath::~CMenuCameraPath() { hTarget.clear(); }
CEntityClassType* CMenuCameraPath::getClassType() const { return &s_classType; }

bool CMenuCameraPath::setup(String& error, CStrList* warnings) {
  if (!CCameraPathActor::setup(error, warnings)) return false;
  // Until this has run getTarget returns null, and a hero without a current station would ignore
  // the path, since both sides of its comparison are null.
  target = asMenuActor(hTarget.get());
  if (target == nullptr) {
    writeNamed(error, "%s has no target\n", getName());
    return false;
  }
  return true;
}

void CMenuCameraPath::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeMenuCameraPath);
  setStartupEntityClassSize(s_classType, sizeof(CMenuCameraPath));
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CMenuCameraPath prototype;
    TEntityMemberBinder<CMenuCameraPath> b(s_classType, prototype);
    b.add<eEntityMember_EntityHandle>("Target", "hTarget", &CMenuCameraPath::hTarget);
  }
  MirtoVirtualMachine::declareClass("CMenuCameraPath", "CCameraPathActor", 0);
}

// ---------------------------------------------------------------- CMenuCameraPoint

CEntityClassType& CMenuCameraPoint::s_classType = g_entityClass_CMenuCameraPoint;

CMenuCameraPoint::CMenuCameraPoint() = default;
CMenuCameraPoint::~CMenuCameraPoint() = default;
CEntityClassType* CMenuCameraPoint::getClassType() const { return &s_classType; }

bool CMenuCameraPoint::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Runs after the base set-up, so bits set there are cleared too. The mask is 0xD, and the other
  // flags pass through unchanged.
  setFlags(getFlags() & ~kCameraPointClearedFlags);
  CBoundingBox box;
  // A cube two feet wide around the point, independent of the focal length.
  box.min = CVector(-1.0f, -1.0f, -1.0f);
  box.max = CVector(1.0f, 1.0f, 1.0f);
  setBounds(box);
  return true;
}

void CMenuCameraPoint::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeMenuCameraPoint);
  setStartupEntityClassSize(s_classType, sizeof(CMenuCameraPoint));
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CMenuCameraPoint prototype;
    TEntityMemberBinder<CMenuCameraPoint> b(s_classType, prototype);
    // Only the focal length is a property, with 28 as its default. The station pointer is filled
    // in by the station's own set-up.
    b.add<eEntityMember_Float>("Focal length", "focalLength", &CMenuCameraPoint::focalLength);
  }
  MirtoVirtualMachine::declareClass("CMenuCameraPoint", "CActor", 0);
}
