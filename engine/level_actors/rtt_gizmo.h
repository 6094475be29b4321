#pragma once

// CRTTGizmo: a camera placed in a level that draws the scene, from its own
// position and orientation, into a small square render texture while the
// actors it watches (its targets) can be seen from the main view. Its
// picture is meant for something else to show (getDisplayTexture selects it
// into a drawing stage); the gizmo itself draws nothing, collides with
// nothing and does no per-frame work.
//
// CRTTGizmoManager is the one list of gizmos that have targets. Each frame,
// while a view assembles its passes (after the mirror passes and before the
// depth copy), addPasses picks the first two registered gizmos whose targets
// are all in view: the first draws into the 512 x 512 texture, the second
// into the 256 x 256 one. While the gizmo's pass draws, a user clip plane
// through the gizmo's position with its forward axis as normal removes what
// lies behind it.
//
// Targets are held as entity handles and resolved when used: a target that
// has been destroyed leaves the list as removeTarget would take it out (a
// gizmo left without targets leaves the manager).
//
// Units: feet. Main thread only.

#include <cstdint>

#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "entity/entity_handle.h"
#include "gamebase/game_actor.h"
#include "view/pass_draw.h"

class CDisplayList;

/// Capacities and sizes.
constexpr int32_t kMaxRTTGizmoTargets = 64;
constexpr int32_t kMaxRTTGizmos = 32;
constexpr int32_t kRTTGizmoPassesPerView = 2;
constexpr int32_t kRTTGizmoLargeTextureSize = 512;
constexpr int32_t kRTTGizmoSmallTextureSize = 256;
/// Drawing stage the gizmo's picture is selected into.
constexpr int32_t kRTTGizmoDisplayStage = 10;
/// Near clip distance of a gizmo's pass (feet).
constexpr float kRTTGizmoNearClip = 0.25f;

class CRTTGizmo : public CActor {
 public:
  CRTTGizmo() = default;
  /// Leaves the manager first.
  ~CRTTGizmo() override;
  CRTTGizmo(const CRTTGizmo&) = delete;
  CRTTGizmo& operator=(const CRTTGizmo&) = delete;

  CEntityClassType* getClassType() const override;
  /// The base's; then enabled with at least one target joins the manager,
  /// anything else leaves it.
  void setEnabled(bool enable) override;
  /// The base's set-up; then no resting, drawable, neither collidable nor
  /// in the active set, bounds (-0.5, -0.5, 0) to (0.5, 0.5, 2).
  bool setup(String& error, CStrList* warnings) override;
  /// Adds nothing: the gizmo is never drawn itself.
  int32_t addToDisplayList(IDisplayList* list) override;

  /// The eye of the gizmo's pass: the actor's position.
  virtual void getCameraPosition(CVector& out, CDisplayList* list);
  /// The axes of the gizmo's pass (columns right, up, forward): the actor's
  /// rotation.
  virtual void getCameraOrientation(CMatrix& out, CDisplayList* list);
  /// Appends the actor unless it is a target already or 64 are held; the
  /// first target puts the gizmo in the manager, enabled or not.
  virtual void addTarget(CActorBase* actor);

  /// Removes the actor (later targets move down); with no target left the
  /// gizmo leaves the manager, also when the actor was not a target.
  void removeTarget(CActorBase* actor);
  /// Drops the targets whose actors no longer exist, as removeTarget would.
  void pruneTargets();
  /// The target at index (resolved now), or null.
  CActorBase* getTarget(int32_t index) const;
  int32_t getTargetCount() const { return targetCount; }

  void setRenderTargetSlot(int32_t slot) { passTarget.renderTexture = slot; }
  /// The render texture this frame's pass draws into; -1 without a pass.
  int32_t getRenderTargetSlot() const { return passTarget.renderTexture; }
  /// Selects into drawing stage 10 (or another stage) the gizmo's render
  /// texture when it has a slot, else the stock grey texture; true when the
  /// gizmo's own texture was selected. The slot is only valid after the
  /// frame's passes exist.
  bool getDisplayTexture(int32_t stage = kRTTGizmoDisplayStage);

  /// The plane the renderer clips the gizmo's pass with: normal (x, y, z)
  /// and distance, n . p + d = 0.
  const float* getClipPlane() const { return passTarget.plane; }
  /// What the gizmo's pass points at (SViewPass::renderTarget).
  SRenderTargetGizmo* getPassTarget() { return &passTarget; }

  /// Enters the class entry with its factory, size and editable properties
  /// and declares the script class (no methods).
  static void registerClass();
  static CEntityClassType& s_classType;

  float zoom = 1.27f;     ///< editable and saved; the rendering does not read it
  float farClip = 64.0f;  ///< far distance of the pass; not above 0: never renders

 private:
  /// The slot and clip plane the renderer reads through the pass.
  SRenderTargetGizmo passTarget = {-1, {0.0f, 0.0f, 1.0f, 0.0f}};
  int32_t targetCount = 0;
  SEntityHandle targets[kMaxRTTGizmoTargets] = {};
};

/// The program's gizmo manager (one object, gRTTGizmoManager).
class CRTTGizmoManager {
 public:
  /// Every registered gizmo's slot -1, then the list and the selection
  /// emptied; the reserved textures stay. Once at start-up. Also installs
  /// addPasses as the views' gizmo step.
  static void reset();
  /// Appends the gizmo unless it is listed or the list holds 32 (silently).
  static void registerGizmo(CRTTGizmo* gizmo);
  /// Removes it (later entries move down); an unlisted gizmo is ignored.
  static void unregisterGizmo(CRTTGizmo* gizmo);
  /// Appends the 512 x 512 and the 256 x 256 texture to the render-texture
  /// table when the count plus 2 stays below 32; otherwise reserves none.
  static void reserveRenderTargets();
  /// Builds the gizmo passes of the view building list; returns how many
  /// it appended (0, 1 or 2).
  static int32_t addPasses(CDisplayList& list);
  /// Whether every target of the gizmo is in the first pass's view and its
  /// far clip is above 0.
  static bool isGizmoVisible(CRTTGizmo& gizmo, const CDisplayList& list);

  int32_t gizmoCount = 0;
  CRTTGizmo* gizmos[kMaxRTTGizmos] = {};
  int32_t renderTargetLarge = -1;  ///< texture of the first pass, -1 until reserved
  int32_t renderTargetSmall = -1;  ///< texture of the second pass
  int32_t selectedCount = 0;
  CRTTGizmo* selected[kRTTGizmoPassesPerView] = {};
};
extern CRTTGizmoManager* const gRTTGizmoManager;
