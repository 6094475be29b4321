#pragma once

// CRTTGizmoScreen: a flat screen placed in a level that shows what a
// render-to-texture gizmo sees. Its two properties name the gizmo and the
// actor the gizmo watches: at set-up (or, when either is not there yet, the
// first time the screen is listed for drawing) the watched actor becomes the
// gizmo's target, which is what makes the gizmo render. The screen draws the
// gizmo's picture (CRTTGizmo::getDisplayTexture, stage 0) over a
// width x height rectangle standing on its position in its own x-y plane,
// facing -z, seen from both sides; without a picture this frame it shows the
// stock grey. Like the models around it the screen writes depth, so the
// water surface and the translucent items drawn after the opaque ones do not
// paint over it. The gizmo's own pass leaves the screen out, so a gizmo that
// sees its screen never samples the texture it is drawing into.
//
// Units: feet. Main thread only.

#include <cstdint>

#include "entity/entity_handle.h"
#include "gamebase/game_actor.h"

class CRTTGizmo;

class CRTTGizmoScreen : public CActor {
 public:
  CRTTGizmoScreen() = default;
  ~CRTTGizmoScreen() override = default;
  CRTTGizmoScreen(const CRTTGizmoScreen&) = delete;
  CRTTGizmoScreen& operator=(const CRTTGizmoScreen&) = delete;

  CEntityClassType* getClassType() const override;
  /// The base's set-up; then drawable, not collidable, the screen's bounds,
  /// and the watched actor given to the gizmo when both are there. Width or
  /// height not above 0 refuses the screen with a text naming it.
  bool setup(String& error, CStrList* warnings) override;
  /// The screen's bounds as one primitive; links gizmo and target first
  /// when set-up could not.
  int32_t addToDisplayList(IDisplayList* list) override;
  /// The gizmo's picture (or grey) over the screen rectangle.
  void drawGizmo(void* renderContext, void* userData) override;

  /// The named gizmo, when it is one; null otherwise.
  CRTTGizmo* getGizmo() const;
  /// Whether the watched actor has been given to the gizmo.
  bool isLinked() const { return linked; }

  static CRTTGizmoScreen* castFrom(CActorBase* actor);
  /// Enters the class with its factory, size and properties and declares
  /// the script class (no methods). Not among the engine's start-up
  /// classes: a game that places screens calls it.
  static void registerClass();
  static CEntityClassType s_classType;

  // Editable properties.
  SEntityHandle gizmoHandle;   ///< "Gizmo": the CRTTGizmo whose picture is shown
  SEntityHandle targetHandle;  ///< "Target": the actor the gizmo watches
  float width = 4.0f;          ///< "Width", feet
  float height = 3.0f;         ///< "Height", feet

 private:
  /// Gives the target to the gizmo once both resolve.
  void link();

  bool linked = false;
};
