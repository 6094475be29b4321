#include "level_actors/rtt_gizmo_screen.h"

#include "base/core/str_list.h"
#include "entity/startup_registrations.h"
#include "level_actors/rtt_gizmo.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/render_state_cache.h"
#include "render/texture_cache.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "scene/view_pass.h"
#include "script/script_vm.h"
#include "ui/menu_text.h"

namespace {

int32_t s_version = 1;

CEntity* makeScreen() { return new CRTTGizmoScreen(); }

/// Half the screen's thickness, feet.
constexpr float kHalfDepth = 0.01f;
/// Drawn unlit in its own colours.
constexpr uint32_t kScreenPrimitiveFlags = kEntryOpaque | kEntryNoDynamicLights;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The screen rectangle with the selected stage-0 texture, unblended and
// unlit, seen from both sides. It is an opaque surface of the world and
// writes depth like the models around it: the water surface and the
// translucent items, drawn after the opaque ones, stay behind it where it
// stands in front of them. The states it changes are restored.
void drawScreenQuad(float width, float height) {
  SMini3DState& s = g_mini3d;
  const uint32_t src = s.srcBlend, dest = s.destBlend, cull = s.cullMode, flags = s.renderFlags;
  const uint32_t blend = s.blendEnabled, shader = getCurrentShaderMode();
  CMini3D::setSrcBlend(0);
  CMini3D::setDestBlend(0);
  CMini3D::setCullMode(kMenuQuadCullNone);
  s.renderFlags = kDrawFlagDepthTest | kDrawFlagDepthWrite;
  s.blendEnabled = 0;
  CMini3D::setShaderMode(0);
  CMini3D::resetTextureStages();
  // The picture upright on the side facing -z: its top row along the top edge.
  drawQuadVertices(-0.5f * width, 0.0f, 0.0f, width, height, 0.0f, 0.0f, 1.0f, 1.0f, kWhite, kWhite, kWhite, kWhite);
  CMini3D::setSrcBlend(src);
  CMini3D::setDestBlend(dest);
  CMini3D::setCullMode(cull);
  CMini3D::setShaderMode(shader);
  s.renderFlags = flags;
  s.blendEnabled = blend;
}

}  // namespace

CEntityClassType CRTTGizmoScreen::s_classType("CRTTGizmoScreen", makeScreen, &s_version, 1,
                                              &g_entityClass_CActor, sizeof(CRTTGizmoScreen));

CEntityClassType* CRTTGizmoScreen::getClassType() const { return &s_classType; }

CRTTGizmoScreen* CRTTGizmoScreen::castFrom(CActorBase* actor) {
  if (actor == nullptr) return nullptr;
  return static_cast<CRTTGizmoScreen*>(entityDynamicCast(actor, s_classType.getNameHash()));
}

CRTTGizmo* CRTTGizmoScreen::getGizmo() const {
  CActorBase* actor = dynamic_cast<CActorBase*>(gizmoHandle.get());
  if (actor == nullptr) return nullptr;
  return static_cast<CRTTGizmo*>(entityDynamicCast(actor, CRTTGizmo::s_classType.getNameHash()));
}

void CRTTGizmoScreen::link() {
  if (linked) return;
  CRTTGizmo* gizmo = getGizmo();
  CActorBase* target = dynamic_cast<CActorBase*>(targetHandle.get());
  if (gizmo == nullptr || target == nullptr) return;
  gizmo->addTarget(target);
  linked = true;
}

bool CRTTGizmoScreen::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (!(width > 0.0f) || !(height > 0.0f)) {
    error = String::makeFormatted("CRTTGizmoScreen '%s': width and height must be above 0", getName());
    return false;
  }
  setFlags((getFlags() | kActorFlagListedForView) & ~kActorFlagCollidable);
  setBounds(CBoundingBox(CVector(-0.5f * width, 0.0f, -kHalfDepth), CVector(0.5f * width, height, kHalfDepth)));
  updateBoundsCentre();
  link();
  return true;
}

int32_t CRTTGizmoScreen::addToDisplayList(IDisplayList* list) {
  link();
  return addBoundsToDisplayList(list, kScreenPrimitiveFlags, 0, nullptr, false);
}

void CRTTGizmoScreen::drawGizmo(void* renderContext, void*) {
  CRTTGizmo* gizmo = getGizmo();
  // The gizmo's own pass draws into the texture the screen shows: there the
  // screen is left out.
  const SRenderContext* ctx = static_cast<const SRenderContext*>(renderContext);
  if (gizmo != nullptr && ctx != nullptr && ctx->pass != nullptr && ctx->pass->renderTarget == gizmo->getPassTarget()) {
    return;
  }
  if (gizmo != nullptr) {
    gizmo->getDisplayTexture(0);
  } else {
    CMini3D::selectGrayTexture(0);
  }
  drawScreenQuad(width, height);
}

void CRTTGizmoScreen::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CRTTGizmoScreen prototype;
    TEntityMemberBinder<CRTTGizmoScreen> b(s_classType, prototype);
    b.add<eEntityMember_EntityHandle>("Gizmo", "gizmo", &CRTTGizmoScreen::gizmoHandle);
    b.add<eEntityMember_EntityHandle>("Target", "target", &CRTTGizmoScreen::targetHandle);
    b.add<eEntityMember_Float>("Width", "width", &CRTTGizmoScreen::width);
    b.add<eEntityMember_Float>("Height", "height", &CRTTGizmoScreen::height);
  }
  MirtoVirtualMachine::declareClass("CRTTGizmoScreen", "CActor", 0);
}
