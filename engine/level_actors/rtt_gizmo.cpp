/*
 * Turns gizmos into extra cameras whose pictures are rendered into textures. A gizmo enters the
 * manager's list when it gains its first target, or is enabled with targets, and leaves when the
 * last one goes. The reset call installs addPasses as the view's pass builder; it prunes dead
 * targets, selects visible gizmos and appends a pass for each one whose view volume meets the
 * portal set. Texture indices come from reserveRenderTargets, and getDisplayTexture binds the
 * result. The list holds raw pointers, so gizmos must unregister before they die.
 */
#include "level_actors/rtt_gizmo.h"

#include <algorithm>

#include "base/core/str_list.h"
#include "entity/startup_registrations.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "scene/display_list.h"
#include "script/script_vm.h"
#include "view/base_view.h"
#include "world/convex_polyhedron.h"
#include "world/cull_slab_list.h"
#include "world/portal_set.h"

namespace {

CRTTGizmoManager s_manager;

CEntity* makeGizmo() { return new CRTTGizmo(); }

/// Widest aspect the projection keeps its horizontal scale for; wider views
/// get the 4:3 picture scaled down to fit.
constexpr float kWidestKeptAspect = 1.3333334f;
constexpr float kFourThirds = 1.3333333f;
/// Half width of the slab standing in for an empty axis of the set's bounds.
constexpr float kUnboundedSlab = 1.0e9f;

/// The portal set's bounds as three slabs; a set empty on any axis bounds
/// nothing, and one unbounded slab lets the whole volume through.
void setBoundsSlabs(SCullSlabList& slabs) {
  const CBoundingBox& box = gPortalSet->bounds;
  // The comparison is strict, so a flat box with min equal to max on an axis is still a real
  // bound; only an inverted axis counts as empty.
  if (box.min.x > box.max.x || box.min.y > box.max.y || box.min.z > box.max.z) {
    slabs.count = 1;
    slabs.slabs[0] = {CVector(1.0f, 0.0f, 0.0f), -kUnboundedSlab, kUnboundedSlab};
    return;
  }
  slabs.setFromBox(box);
}

}  // namespace

CRTTGizmoManager* const gRTTGizmoManager = &s_manager;
CEntityClassType& CRTTGizmo::s_classType = g_entityClass_CRTTGizmo;

// The manager does not own its gizmos; without this call its list and selection would keep a
// dangling pointer.
CRTTGizmo::~CRTTGizmo() { CRTTGizmoManager::unregisterGizmo(this); }

CEntityClassType* CRTTGizmo::getClassType() const { return &s_classType; }

void CRTTGizmo::setEnabled(bool enable) {
  CActor::setEnabled(enable);
  // Enabling a gizmo without targets leaves it unregistered, since there is nothing to show yet;
  // addTarget registers it when the first one arrives.
  if (enable && targetCount > 0) {
    CRTTGizmoManager::registerGizmo(this);
  } else {
    CRTTGizmoManager::unregisterGizmo(this);
  }
}

bool CRTTGizmo::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setRestOnActorValid(false);
  uint32_t flags = getFlags() | kActorFlagListedForView;
  flags &= ~(kActorFlagCollidable | kActorFlagInActiveSet);
  setFlags(flags);
  setBounds(CBoundingBox(CVector(-0.5f, -0.5f, 0.0f), CVector(0.5f, 0.5f, 2.0f)));
  return true;
}

// The gizmo adds no entry of its own; its work is done by the pass that addPasses builds.
int32_t CRTTGizmo::addToDisplayList(IDisplayList*) { return 0; }

void CRTTGizmo::getCameraPosition(CVector& out, CDisplayList*) { out = getPosition(); }

void CRTTGizmo::getCameraOrientation(CMatrix& out, CDisplayList*) { out = dirMat; }

void CRTTGizmo::addTarget(CActorBase* actor) {
  if (actor == nullptr) return;
  // Pruning first frees the slots of destroyed targets, so they do not use up the limit. A
  // duplicate, or a target beyond the limit, is dropped silently.
  pruneTargets();
  const SEntityHandle handle(actor);
  for (int32_t i = 0; i < targetCount; ++i) {
    if (targets[i] == handle) return;
  }
  if (targetCount >= kMaxRTTGizmoTargets) return;
  targets[targetCount++] = handle;
  if (targetCount == 1) CRTTGizmoManager::registerGizmo(this);
}

void CRTTGizmo::removeTarget(CActorBase* actor) {
  const SEntityHandle handle(actor);
  // A null actor skips the search but still reaches the empty check below. Later targets shift
  // down, so removing A from A, B, C leaves B, C and a cleared third slot.
  for (int32_t i = 0; actor != nullptr && i < targetCount; ++i) {
    if (targets[i] != handle) continue;
    for (int32_t k = i + 1; k < targetCount; ++k) targets[k - 1] = targets[k];
    targets[--targetCount].clear();
    break;
  }
  if (targetCount == 0) CRTTGizmoManager::unregisterGizmo(this);
}

void CRTTGizmo::pruneTargets() {
  bool removed = false;
  int32_t kept = 0;
  // Compacts in place and keeps the order: A, dead, C becomes A, C with a kept count of 2, and the
  // leftover third handle is cleared.
  for (int32_t i = 0; i < targetCount; ++i) {
    if (targets[i].get() == nullptr) {
      removed = true;
      continue;
    }
    targets[kept++] = targets[i];
  }
  for (int32_t i = kept; i < targetCount; ++i) targets[i].clear();
  targetCount = kept;
  if (removed && targetCount == 0) CRTTGizmoManager::unregisterGizmo(this);
}

CActorBase* CRTTGizmo::getTarget(int32_t index) const {
  if (index < 0 || index >= targetCount) return nullptr;
  // The result is null for a destroyed target as well as for an entity that is not a CActorBase,
  // so callers must check it even for a valid index.
  return dynamic_cast<CActorBase*>(targets[index].get());
}

bool CRTTGizmo::getDisplayTexture(int32_t stage) {
  if (passTarget.renderTexture >= 0) {
    CMini3D::selectRenderTexture(passTarget.renderTexture, stage);
    return true;
  }
  // The stage still gets a texture when no picture exists; the false result tells the caller it is
  // only the gray one.
  CMini3D::selectGrayTexture(stage);
  return false;
}

void CRTTGizmo::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeGizmo);
  setStartupEntityClassSize(s_classType, sizeof(CRTTGizmo));
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CRTTGizmo prototype;
    TEntityMemberBinder<CRTTGizmo> binder(s_classType, prototype);
    binder.add<eEntityMember_Float>("Zoom", "zoom", &CRTTGizmo::zoom);
    binder.add<eEntityMember_Float>("Far clip plane", "farClip", &CRTTGizmo::farClip);
  }
  MirtoVirtualMachine::declareClass("CRTTGizmo", "CActor", 0);
}

// ---------------------------------------------------------------- manager

void CRTTGizmoManager::reset() {
  CRTTGizmoManager& m = *gRTTGizmoManager;
  // Slots are cleared while the pointers are still in the list, so no gizmo keeps a texture index
  // from before the reset.
  for (int32_t i = 0; i < m.gizmoCount; ++i) m.gizmos[i]->setRenderTargetSlot(-1);
  std::fill(std::begin(m.gizmos), std::end(m.gizmos), nullptr);
  m.gizmoCount = 0;
  std::fill(std::begin(m.selected), std::end(m.selected), nullptr);
  m.selectedCount = 0;
  CBaseView::setGizmoPassBuilder(&CRTTGizmoManager::addPasses);
}

void CRTTGizmoManager::registerGizmo(CRTTGizmo* gizmo) {
  CRTTGizmoManager& m = *gRTTGizmoManager;
  for (int32_t i = 0; i < m.gizmoCount; ++i) {
    if (m.gizmos[i] == gizmo) return;
  }
  // A full list ignores the newcomer without reporting it. Registration order matters, because
  // addPasses selects from the front.
  if (m.gizmoCount >= kMaxRTTGizmos) return;
  m.gizmos[m.gizmoCount++] = gizmo;
}

void CRTTGizmoManager::unregisterGizmo(CRTTGizmo* gizmo) {
  CRTTGizmoManager& m = *gRTTGizmoManager;
  for (int32_t i = 0; i < m.gizmoCount; ++i) {
    if (m.gizmos[i] != gizmo) continue;
    for (int32_t k = i + 1; k < m.gizmoCount; ++k) m.gizmos[k - 1] = m.gizmos[k];
    m.gizmos[--m.gizmoCount] = nullptr;
    // This frame's selection must not outlive the gizmo.
    for (CRTTGizmo*& chosen : m.selected) {
      // The entry is nulled rather than closed up, so the other selected gizmos keep their index.
      if (chosen == gizmo) chosen = nullptr;
    }
    return;
  }
}

void CRTTGizmoManager::reserveRenderTargets() {
  SRenderTargetConfig& config = renderTargetConfig;
  // Both textures are reserved or neither is. The strict test needs a count below the maximum
  // minus 2: with a maximum of 8, a count of 5 yields indices 5 and 6, while a count of 6 is
  // refused and leaves the stored indices unchanged.
  if (config.renderTextureCount < 0 || !(config.renderTextureCount + 2 < kMaxRenderTextures)) return;
  CRTTGizmoManager& m = *gRTTGizmoManager;
  const int32_t sizes[2] = {kRTTGizmoLargeTextureSize, kRTTGizmoSmallTextureSize};
  int32_t* indices[2] = {&m.renderTargetLarge, &m.renderTargetSmall};
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t index = config.renderTextureCount++;
    config.renderTextureSize[index][0] = sizes[i];
    config.renderTextureSize[index][1] = sizes[i];
    config.renderTextureFormat[index] = 0;
    *indices[i] = index;
  }
}

bool CRTTGizmoManager::isGizmoVisible(CRTTGizmo& gizmo, const CDisplayList& list) {
  // Written as a negated test so that a NaN far clip is rejected along with zero and negative
  // ones.
  if (!(gizmo.farClip > 0.0f)) return false;
  // Without an earlier pass there is no view volume to test against, so the gizmo counts as
  // visible.
  if (list.passCount == 0) return true;
  const SCullSlabList& volume = list.passes[0].camera.viewVolume;
  for (int32_t i = 0; i < gizmo.getTargetCount(); ++i) {
    const CActorBase* target = gizmo.getTarget(i);
    if (target == nullptr) continue;
    const CBoundingBox& bounds = target->getBounds();
    const CVector half = (bounds.max - bounds.min) * 0.5f;
    const CVector rows[3] = {target->dirMat.getColumn(0), target->dirMat.getColumn(1),
                             target->dirMat.getColumn(2)};
    // The centre is passed separately, so the box is rebuilt around zero: bounds from (-0.5, -0.5,
    // 0) to (0.5, 0.5, 2) give half sizes (0.5, 0.5, 1). One target outside is enough to reject
    // the gizmo; destroyed targets have no say.
    if (CDisplayList::orientedBoxOutside(volume, target->getBoundsCentre(), rows,
                                         CBoundingBox(-half, half))) {
      return false;
    }
  }
  return true;
}

int32_t CRTTGizmoManager::addPasses(CDisplayList& list) {
  CRTTGizmoManager& m = *gRTTGizmoManager;
  m.selectedCount = 0;
  std::fill(std::begin(m.selected), std::end(m.selected), nullptr);
  // Destroyed targets leave first: pruning may take a gizmo out of the list,
  // so it runs over a copy before the list is walked.
  CRTTGizmo* registered[kMaxRTTGizmos];
  const int32_t registeredCount = m.gizmoCount;
  std::copy(m.gizmos, m.gizmos + registeredCount, registered);
  for (int32_t i = 0; i < registeredCount; ++i) registered[i]->pruneTargets();

  for (int32_t i = 0; i < m.gizmoCount; ++i) {
    CRTTGizmo* gizmo = m.gizmos[i];
    // Every registered gizmo loses its slot before selection, so one that is not chosen, or gets
    // no pass below, cannot go on showing a texture that now belongs to another.
    gizmo->setRenderTargetSlot(-1);
    if (m.selectedCount < kRTTGizmoPassesPerView && isGizmoVisible(*gizmo, list)) {
      m.selected[m.selectedCount++] = gizmo;
    }
  }
  const CBaseView* view = list.currentView;
  if (m.selectedCount == 0 || view == nullptr) return 0;

  float f = view->getFieldOfView();
  const float viewHeight = view->viewport[3] - view->viewport[1];
  // A view without height falls back to 4:3 instead of dividing by zero.
  const float aspect = viewHeight > 0.0f ? (view->viewport[2] - view->viewport[0]) / viewHeight : kFourThirds;
  // For a 1920 by 1080 view the aspect is about 1.778, so f shrinks to 0.75 of its value and f *
  // aspect comes to 1.333 times the original field. A 4:3 view is left alone.
  if (aspect > kWidestKeptAspect) f *= kFourThirds / aspect;

  SCullSlabList setSlabs;
  setBoundsSlabs(setSlabs);
  int32_t added = 0;
  for (int32_t i = 0; i < m.selectedCount; ++i) {
    // The texture goes by the selection order, also when the first gizmo
    // got no pass.
    const int32_t texture = i == 0 ? m.renderTargetLarge : m.renderTargetSmall;
    CRTTGizmo* gizmo = m.selected[i];
    // A bad texture index skips only this gizmo, as the next one may use the other texture. A full
    // pass list ends the loop, since no later gizmo could fit either.
    if (gizmo == nullptr || texture < 0 || texture >= kMaxRenderTextures) continue;
    if (list.passCount >= kDisplayListPasses) break;
    // The record just past the end is filled in place and does not count until passCount is
    // raised, so giving up on it needs no undo.
    SViewPass& pass = list.passes[list.passCount];
    pass.init();
    pass.kind = kPassGizmo;
    pass.owner = list.currentView;
    pass.renderTarget = gizmo->getPassTarget();
    pass.camera.setViewport(0.0f, 0.0f, static_cast<float>(renderTargetConfig.renderTextureSize[texture][0]),
                            static_cast<float>(renderTargetConfig.renderTextureSize[texture][1]));
    pass.camera.setProjection(0, f, f * aspect, kRTTGizmoNearClip, gizmo->farClip);
    CVector eye;
    CMatrix axes;
    gizmo->getCameraPosition(eye, &list);
    gizmo->getCameraOrientation(axes, &list);
    pass.camera.setTransform(eye, &axes.m[0][0]);
    pass.camera.updateCameraRoom();
    pass.camera.resetClipRect();

    CConvexPolyhedron poly;
    pass.camera.buildFullViewVolume(poly, true);
    // Clipping to the portal set's bounds can leave nothing, in which case the volume is not built
    // and the gizmo gets no pass. The polyhedron is cleared on both outcomes.
    const bool seen = poly.clipToPlanes(setSlabs) && pass.volume.build(poly);
    poly.clear();
    if (!seen) continue;  // the record is reused by the next gizmo
    // The camera takes the clipped volume too, so both copies in the pass agree.
    pass.camera.viewVolume = pass.volume;

    // The slot is assigned only once the pass is certain.
    gizmo->setRenderTargetSlot(texture);
    const CVector normal = gizmo->dirMat.getColumn(2);
    const CVector position = gizmo->getPosition();
    float* plane = gizmo->getPassTarget()->plane;
    plane[0] = normal.x;
    plane[1] = normal.y;
    plane[2] = normal.z;
    // The fourth value makes normal · p + plane[3] zero for points on the gizmo's plane: position
    // (1, 2, 5) with normal (0, 0, 1) gives (0, 0, 1, -5).
    plane[3] = -position.dot(normal);
    ++list.passCount;
    ++added;
  }
  return added;
}
