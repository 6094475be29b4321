/*
 * Keeps a shared list of mirrors that have a viewer and turns the nearest suitable ones into extra
 * reflected camera passes, each drawn into its own render texture. Adding a first viewer, removing
 * the last one, enabling, disabling and destruction move a mirror on or off that list.
 * addMirrorPasses then filters and sorts the list for the current view and appends passes to the
 * display list. It relies on reserveRenderTextures having stored texture indices and on pass 0
 * already holding the main camera's view volume.
 */
#include "view/mirror_gizmo.h"

#include <algorithm>
#include <cstring>

#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/text/property_value.h"
#include "base/text/property_writer.h"
#include "entity/startup_registrations.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "scene/display_list.h"
#include "view/base_view.h"
#include "world/convex_polyhedron.h"
#include "world/portal_set.h"

namespace {

SMirrorList s_mirrorList;

CEntity* makeMirror() { return new CMirrorGizmo(); }

}  // namespace

SMirrorList* const gMirrorList = &s_mirrorList;
CEntityClassType& CMirrorGizmo::s_classType = g_entityClass_CMirrorGizmo;

// The list holds raw pointers, so a mirror has to leave it before its memory goes.
CMirrorGizmo::~CMirrorGizmo() { unregisterMirror(this); }

CEntityClassType* CMirrorGizmo::getClassType() const { return &s_classType; }

bool CMirrorGizmo::writeProperties(CWriter* writer, String& error) {
  if (!CActor::writeProperties(writer, error)) return false;
  return writer->writeVector("size", size, error);
}

// The counterpart of writeProperties: "size" is matched here without regard to case, and other
// keys, a null one included, go to the base class.
bool CMirrorGizmo::parseProperty(const char* key, CInStream* value, String& error) {
  if (key != nullptr && strcmpNoCase(key, "size") == 0) return readVectorValue(value, size, error);
  return CActor::parseProperty(key, value, error);
}

// Enabling a mirror that has no viewer takes the unregister branch too; addViewer puts it on the
// list when the first viewer arrives.
void CMirrorGizmo::setEnabled(bool enable) {
  CActor::setEnabled(enable);
  if (enable && viewerCount > 0) {
    registerMirror(this);
  } else {
    unregisterMirror(this);
  }
}

// Centred on x and y but reaching from the mirror plane at z = 0 to size.z: a size of (4, 2, 0.5)
// gives (-2, -1, 0) to (2, 1, 0.5).
CBoundingBox CMirrorGizmo::getLocalBox() const {
  return CBoundingBox(CVector(-size.x * 0.5f, -size.y * 0.5f, 0.0f),
                      CVector(size.x * 0.5f, size.y * 0.5f, size.z));
}

bool CMirrorGizmo::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setFlags(getFlags() & ~(kActorFlagCollidable | kActorFlagInActiveSet));
  setBounds(getLocalBox());
  return true;
}

// Adds nothing itself; a mirror enters the frame through addMirrorPasses.
int32_t CMirrorGizmo::addToDisplayList(IDisplayList*) { return 0; }

// Viewers are compared by address. A duplicate is ignored, as is a viewer that finds the table
// full, and the mirror is registered only on the step from zero to one.
void CMirrorGizmo::addViewer(const void* viewer) {
  for (int32_t i = 0; i < viewerCount; ++i) {
    if (viewers[i] == viewer) return;
  }
  if (viewerCount >= kMaxMirrorViewers) return;
  viewers[viewerCount++] = viewer;
  if (viewerCount == 1) registerMirror(this);
}

void CMirrorGizmo::removeViewer(const void* viewer) {
  for (int32_t i = 0; i < viewerCount; ++i) {
    if (viewers[i] != viewer) continue;
    for (int32_t k = i + 1; k < viewerCount; ++k) viewers[k - 1] = viewers[k];
    viewers[--viewerCount] = nullptr;
    break;
  }
  // Also reached when the viewer was not found; unregistering a mirror that is not on the list
  // does nothing.
  if (viewerCount == 0) unregisterMirror(this);
}

void CMirrorGizmo::registerMirror(CMirrorGizmo* mirror) {
  SMirrorList& ml = *gMirrorList;
  for (int32_t i = 0; i < ml.mirrorCount; ++i) {
    if (ml.mirrors[i] == mirror) return;
  }
  if (ml.mirrorCount >= kMaxMirrors) return;
  ml.mirrors[ml.mirrorCount++] = mirror;
}

void CMirrorGizmo::unregisterMirror(CMirrorGizmo* mirror) {
  SMirrorList& ml = *gMirrorList;
  for (int32_t i = 0; i < ml.mirrorCount; ++i) {
    if (ml.mirrors[i] != mirror) continue;
    // Closing the gap by shifting keeps the list order, which decides between mirrors at equal
    // distance in addMirrorPasses.
    for (int32_t k = i + 1; k < ml.mirrorCount; ++k) ml.mirrors[k - 1] = ml.mirrors[k];
    ml.mirrors[--ml.mirrorCount] = nullptr;
    // A candidate of this frame must not outlive the mirror.
    for (int32_t k = 0; k < ml.candidateCount; ++k) {
      if (ml.candidates[k].mirror == mirror) ml.candidates[k].mirror = nullptr;
    }
    return;
  }
}

void CMirrorGizmo::clearMirrorList() {
  SMirrorList& ml = *gMirrorList;
  // Has to come before the pointers are dropped, since addMirrorPasses resets only mirrors still
  // on the list. The reserved texture indices are kept.
  for (int32_t i = 0; i < ml.mirrorCount; ++i) ml.mirrors[i]->renderTexture = -1;
  std::fill(std::begin(ml.mirrors), std::end(ml.mirrors), nullptr);
  ml.mirrorCount = 0;
  ml.chosenCount = 0;
  ml.candidateCount = 0;
  std::memset(ml.candidates, 0, sizeof(ml.candidates));
}

void CMirrorGizmo::reserveRenderTextures() {
  SRenderTargetConfig& config = renderTargetConfig;
  // All or nothing: either the whole set of mirror textures fits, with at least one slot to spare,
  // or none is reserved.
  if (config.renderTextureCount < 0 || config.renderTextureCount + kMirrorTextures >= kMaxRenderTextures) {
    return;
  }
  for (int32_t i = 0; i < kMirrorTextures; ++i) {
    const int32_t index = config.renderTextureCount++;
    config.renderTextureSize[index][0] = kMirrorTextureSizes[i];
    config.renderTextureSize[index][1] = kMirrorTextureSizes[i];
    config.renderTextureFormat[index] = 0;
    gMirrorList->mirrorTextures[i] = index;
  }
}

// Returns the number of passes appended. The counts are reset before the early returns, so no
// candidates remain from the previous frame.
int32_t CMirrorGizmo::addMirrorPasses(CDisplayList& list) {
  SMirrorList& ml = *gMirrorList;
  ml.chosenCount = 0;
  ml.candidateCount = 0;
  const CBaseView* view = list.currentView;
  if (view == nullptr || list.passCount == 0) return 0;
  const CVector eye = view->position;
  CMatrix viewAxes;
  viewAxes.setEulerAngles(view->angles);
  const CVector forward = viewAxes.getColumn(2);

  for (int32_t i = 0; i < ml.mirrorCount; ++i) {
    CMirrorGizmo* mirror = ml.mirrors[i];
    // A mirror rejected below must not keep the texture index of an earlier frame.
    mirror->renderTexture = -1;
    if (!mirror->isCreated()) continue;
    const CVector n = mirror->getNormal();
    const CVector p = mirror->getPosition();
    // The eye must be strictly in front of the plane. With n = (0, 0, 1) and p at the origin, an
    // eye at z = 5 passes, while z = 0 or z = -1 is skipped.
    if (!(n.dot(eye - p) > 0.0f)) continue;
    // The cosine is -1 when looking straight into the mirror and 1 when looking along its normal,
    // so views turned too far away are dropped.
    if (!(n.dot(forward) < kMirrorMaxViewCosine)) continue;
    const CVector rows[3] = {mirror->dirMat.getColumn(0), mirror->dirMat.getColumn(1), n};
    if (CDisplayList::orientedBoxOutside(list.passes[0].camera.viewVolume, p, rows,
                                         mirror->getLocalBox())) {
      continue;
    }
    ml.candidates[ml.candidateCount++] = {mirror, (eye - p).lengthSquared()};
  }
  if (ml.candidateCount == 0) return 0;
  std::stable_sort(ml.candidates, ml.candidates + ml.candidateCount,
                   [](const SMirrorList::SCandidate& a, const SMirrorList::SCandidate& b) {
                     return a.key < b.key;
                   });
  // Only the nearest candidates are tried; one that fails below is not replaced by a mirror beyond
  // this count.
  ml.chosenCount = std::min(ml.candidateCount, kMirrorTextures);

  float zoom = view->fieldOfView / 18.0f;
  const float aspect =
      (view->viewport[2] - view->viewport[0]) / (view->viewport[3] - view->viewport[1]);
  // Beyond 4:3 the zoom shrinks so that zoom * aspect stays fixed. At 16:9 it is multiplied by
  // 0.75, and 0.75 x 1.7778 gives the same 1.3333 as at 4:3.
  if (aspect > 1.3333334f) zoom *= (4.0f / 3.0f) / aspect;

  SCullSlabList setSlabs;
  setSlabs.setFromBox(gPortalSet->bounds);
  int32_t nextTexture = 0;
  int32_t created = 0;
  for (int32_t c = 0; c < ml.chosenCount; ++c) {
    // Every append checks the pass table; a texture that was never reserved
    // has nothing to draw into.
    if (list.passCount >= kDisplayListPasses || nextTexture >= kMirrorTextures) break;
    const int32_t texture = ml.mirrorTextures[nextTexture];
    if (texture < 0) break;
    CMirrorGizmo* mirror = ml.candidates[c].mirror;
    // The slot is filled before passCount grows, so a rejected candidate's slot is initialised
    // again for the next one.
    SViewPass& pass = list.passes[list.passCount];
    pass.init();
    pass.mirror = mirror;
    pass.kind = kPassMirror;
    pass.owner = list.currentView;
    pass.camera.setViewport(0.0f, 0.0f,
                            static_cast<float>(renderTargetConfig.renderTextureSize[texture][0]),
                            static_cast<float>(renderTargetConfig.renderTextureSize[texture][1]));

    // The eye and the view direction reflected in the mirror's plane.
    const CVector n = mirror->getNormal();
    const CVector p = mirror->getPosition();
    // Needs a normal of unit length. With n = (0, 0, 1), p = (0, 0, 10) and the eye at (0, 0, 15),
    // the distance is 5 and the mirrored eye is (0, 0, 5); a forward of (0, 0.6, -0.8) becomes (0,
    // 0.6, 0.8).
    const CVector mirroredEye = eye - n * (2.0f * (n.dot(eye) - n.dot(p)));
    CVector mirroredForward = forward - n * (2.0f * n.dot(forward));
    mirroredForward.normalize();
    CMatrix mirroredAxes;
    mirroredAxes.setDirection(mirroredForward);

    pass.camera.setProjection(0, zoom, zoom * aspect, kMirrorNearClip, mirror->farClip);
    pass.camera.setTransform(mirroredEye, &mirroredAxes.m[0][0]);
    // The pass's room is the mirror's room.
    pass.camera.setCameraPosition(p);
    pass.camera.resetClipRect();

    CConvexPolyhedron poly;
    pass.camera.buildFullViewVolume(poly, true);
    // The pass is kept only if its view volume still has something left inside the portal set's
    // bounds; the build is skipped when clipping fails.
    const bool seen = poly.clipToPlanes(setSlabs) && pass.volume.build(poly);
    poly.clear();
    if (!seen) continue;  // the texture stays for the next candidate
    pass.camera.viewVolume = pass.volume;
    mirror->renderTexture = texture;
    mirror->reflectionPlane[0] = n.x;
    mirror->reflectionPlane[1] = n.y;
    mirror->reflectionPlane[2] = n.z;
    // Completes the plane so that n.x + d is zero on the mirror and positive on the viewer's side:
    // for p = (0, 0, 10) and n = (0, 0, 1), d is -10.
    mirror->reflectionPlane[3] = -n.dot(p);
    ++list.passCount;
    ++nextTexture;
    ++created;
  }
  return created;
}

// The fog range ends at farClip, the same distance that addMirrorPasses gives the pass's
// projection as its far plane.
void CMirrorGizmo::applyFog(const CMirrorGizmo& mirror) {
  g_mini3d.fogEnabled = 1;
  CMini3D::setFog(0, 0, 0, mirror.fogStart, mirror.farClip, 1.0f);
}

void CMirrorGizmo::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeMirror);
  setStartupEntityClassSize(s_classType, sizeof(CMirrorGizmo));
  // Guards against binding the members twice when called again. "size" is not bound here because
  // writeProperties and parseProperty handle it.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CMirrorGizmo prototype;
    TEntityMemberBinder<CMirrorGizmo> binder(s_classType, prototype);
    binder.add<eEntityMember_Float>("Far clip plane", "farClip", &CMirrorGizmo::farClip);
    binder.add<eEntityMember_Float>("Fog start", "fogStart", &CMirrorGizmo::fogStart);
    binder.add<eEntityMember_Bool>("Draw ambient only", "ambientOnly", &CMirrorGizmo::ambientOnly);
  }
}
