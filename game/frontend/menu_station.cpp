/*
 * Ties a tree of UI windows to an actor that stands in front of a camera point. Set-up finds the
 * camera point and the menu hero and creates an empty root container; windows are then opened
 * through openWindow. The hero activates and deactivates the station and passes it the player's
 * controls, which go on to the root. Updating and drawing work on the same root and do not look at
 * the active flag, so an inactive station still fades its windows.
 */
#include "frontend/menu_station.h"

#include <cstdio>

#include "base/core/str_list.h"
#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/xform.h"
#include "entity/startup_registrations.h"
#include "frontend/menu_hero.h"
#include "gamebase/game_base.h"
#include "platform/control_map.h"
#include "script/script_vm.h"
#include "ui/menu_game_hooks.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/modal_dialog.h"
#include "ui/ui_element.h"
#include "ui/ui_window.h"

namespace {

CEntity* makeMenuActor() { return new CMenuActor(); }

// The primitive flags of a station's tree in the frame's display list.
constexpr uint32_t kStationPrimitiveFlags = 0x42;

// Set-up clears these bits of the actor flags and sets the second.
constexpr uint32_t kStationClearedFlags = 0x4 | 0x8;
constexpr uint32_t kStationSetFlags = 0x8;
// Stations keep updating wherever they stand (their windows fade, the main
// menu's input delay runs), as the hero does.
constexpr uint32_t kStationAlwaysNear = kActorFlagAlwaysNear;
// The scene's always-drawn bit (kActorFlagAlwaysDrawn of view/set_draw.h):
// a station is drawn even where it stands outside the set's rooms.
constexpr uint32_t kStationAlwaysDrawn = 0x400;

}  // namespace

CEntityClassType& CMenuActor::s_classType = g_entityClass_CMenuActor;

CMenuActor* asMenuActor(CEntity* entity) {
  return entity != nullptr
             ? static_cast<CMenuActor*>(entityDynamicCast(entity, CMenuActor::s_classType.getNameHash()))
             : nullptr;
}

CMenuActor::CMenuActor() = default;

CMenuActor::~CMenuActor() {
  // The dialog has to drop its references while the tree still exists. The root is then deleted,
  // and currentWindow is only reset, not deleted itself.
  if (root != nullptr) g_modalDialog.forgetTree(root);
  delete root;
  root = nullptr;
  currentWindow = nullptr;
  hCameraPoint.clear();
  scrollSound.reset();
  buttonSound.reset();
}

CEntityClassType* CMenuActor::getClassType() const { return &s_classType; }

bool CMenuActor::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (!loadMenuFonts(&error)) return false;
  // The order matters because 0x8 is in both masks: it is cleared and then set again, while 0x4
  // stays off. Flags of 0x5 become 0x1, then 0x409 plus the always-near bit.
  setFlags((getFlags() & ~kStationClearedFlags) | kStationSetFlags | kStationAlwaysNear | kStationAlwaysDrawn);

  CEntity* point = hCameraPoint.get();
  cameraPoint = point != nullptr ? static_cast<CMenuCameraPoint*>(
                                       entityDynamicCast(point, CMenuCameraPoint::s_classType.getNameHash()))
                                 : nullptr;
  if (cameraPoint == nullptr) {
    char text[320];
    std::snprintf(text, sizeof(text), "%s has no camera point", getName());
    error = text;
    return false;
  }
  // The link back from the point. If two stations name the same point, the one set up last holds
  // it.
  cameraPoint->station = this;

  hero = nullptr;
  for (CActorBase* actor = g_game != nullptr ? g_game->actorList : nullptr; actor != nullptr;
       actor = actor->getGameListNext()) {
    // Assigned on every pass, so hero is null after a list without one. The first hero in the
    // game's list wins, and it must be in that list before the station is set up.
    hero = asMenuHero(actor);
    if (hero != nullptr) break;
  }
  if (hero == nullptr) {
    error = "can't find a menu hero";
    return false;
  }

  // A repeated set-up throws the old tree away, so windows must be added after this call, never
  // before it.
  if (root != nullptr) g_modalDialog.forgetTree(root);
  delete root;
  root = new CUIContainer(this);
  currentWindow = nullptr;

  buttonSound.cache("menubuttons");
  scrollSound.cache("menu_scroll");
  return true;
}

void CMenuActor::process(float frameTime) {
  // Does not depend on active, so a window closed by deactivateStation can still finish its fade.
  if (root != nullptr) root->update(frameTime);
}

int32_t CMenuActor::addToDisplayList(IDisplayList* list) {
  // A modal dialog hides every station's tree; the stations still update.
  if (g_modalDialog.open != 0) return 0;
  return addBoundsToDisplayList(list, kStationPrimitiveFlags, 0, nullptr, true);
}

void CMenuActor::drawGizmo(void*, void*) {
  if (root != nullptr) root->draw(0.0f, 0.0f, 0.0f, drawScale);
}

void CMenuActor::activateStation() {
  active = 1;
  // Reopens the window that deactivateStation closed, since that call keeps currentWindow.
  if (currentWindow != nullptr) currentWindow->open = 1;
  menuGameHooks().setMenuButtonHint(0, 1, 0, 0, nullptr);
  if (placesAtCameraPoint()) placeAtCameraPoint();
}

void CMenuActor::deactivateStation() {
  active = 0;
  if (currentWindow != nullptr) currentWindow->open = 0;
  menuGameHooks().setMenuButtonHint(0, 0, 0, 0, nullptr);
}

void CMenuActor::handleInput(SControlMap* controls) {
  if (controls == nullptr) return;
  // The sounds are decided before the input is dispatched, so they go by the menu as it was when
  // the key was pressed. Up and down in one frame give a single sound.
  if ((controls->wasJustPressed(eControlMenuUp) || controls->wasJustPressed(eControlMenuDown)) &&
      scrollsVertically()) {
    playMenuScrollSound();
  }
  if ((controls->wasJustPressed(eControlMenuLeft) || controls->wasJustPressed(eControlMenuRight)) &&
      scrollsHorizontally()) {
    playMenuScrollSound();
  }
  if (root != nullptr) uiDispatchInput(root, controls);
}

// Puts the station 15 feet along the camera point's own z axis, centred in x and y.
void CMenuActor::placeAtCameraPoint() { placeRelativeToCameraPoint(0.0f, 0.0f, 15.0f); }

MenuStationExits CMenuActor::getExits() { return {}; }

void CMenuActor::openWindow(CUIWindow* window) {
  // Closing first means that opening the window that is already current leaves it open. Null just
  // closes the current one.
  if (currentWindow != nullptr) currentWindow->open = 0;
  currentWindow = window;
  if (currentWindow != nullptr) currentWindow->open = 1;
}

void CMenuActor::setFocus(CUIElement* element) {
  if (root != nullptr) root->setFocus(element);
}

void CMenuActor::fitBoundsToWindow() {
  if (currentWindow == nullptr) return;
  // Half extents, since the box is centred on the actor: a width of 200 at a scale of 0.01 gives x
  // from -1 to 1.
  const float w = currentWindow->width * 0.5f * drawScale;
  const float h = currentWindow->height * 0.5f * drawScale;
  CBoundingBox box;
  box.min = CVector(-w, -h, -1.0f);
  box.max = CVector(w, h, 1.0f);
  setBounds(box);
}

void CMenuActor::placeRelativeToCameraPoint(float x, float y, float z) {
  if (cameraPoint == nullptr) return;
  CXform frame;
  cameraPoint->getTransform(frame);
  CVector at;
  // The offset is in the camera point's frame: (0, 0, 15) from an unrotated point at (10, 0, 0)
  // gives (10, 0, 15). The station also takes over the point's orientation, so it keeps facing the
  // same way relative to the camera.
  CXform::transformPoint(at, CVector(x, y, z), frame);
  CMatrix rotation;
  rotation.setEulerAngles(cameraPoint->getOrient());
  warpTo(at, rotation);
}

void CMenuActor::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeMenuActor);
  setStartupEntityClassSize(s_classType, sizeof(CMenuActor));
  // Skipped once the class has members, so a second registration adds nothing twice.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CMenuActor prototype;
    TEntityMemberBinder<CMenuActor> b(s_classType, prototype);
    b.add<eEntityMember_Float>("Draw Scale", "drawScale", &CMenuActor::drawScale);
    b.add<eEntityMember_EntityHandle>("Camera point", "hCameraPoint", &CMenuActor::hCameraPoint);
  }
  MirtoVirtualMachine::declareClass("CMenuActor", "CActor", 0);
}
