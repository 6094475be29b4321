// The game's card-model drawer: a card's item model (the shared display
// model the catalogue item binds) drawn at once through a plain render
// context, in the frame the card's pose gives, wearing the item's skins.

#include <vector>

#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "core/item.h"
#include "fishing/fishing_reel.h"
#include "store/inventory_carousel.h"
#include "render/mini3d.h"
#include "scene/model_instance.h"
#include "scene/render_context.h"
#include "skinned/deformable_model_instance.h"

namespace {

class CGameCardModelDrawer : public ICardModelDrawer {
 public:
  bool getBounds(const CItem& item, CVector* boundsMin, CVector* boundsMax) override {
    const SItemModel* model = item.model;
    if (model == nullptr || model->instance == nullptr || model->bound == 0) return false;
    CBoundingBox box;
    if (model->skinned != 0) {
      auto* skinned = static_cast<CDeformableModelInstance*>(model->instance);
      if (skinned->getModel() == nullptr) return false;
      box = skinned->getBoundingBox();
    } else {
      auto* rigid = static_cast<CModelInstance*>(model->instance);
      if (!rigid->hasModel()) return false;
      box = rigid->getBounds();
    }
    *boundsMin = box.min;
    *boundsMax = box.max;
    return true;
  }

  void drawModel(const CItem& item, const SCardPose& pose) override {
    const SItemModel* model = item.model;
    if (model == nullptr || model->instance == nullptr) return;
    float matrix[16];
    cardMatrix(pose, matrix);
    CMini3D::pushMatrix(matrix);
    SRenderContext context;
    context.init();
    context.kind = kContextPlain;
    // The pass switches of a plain scene pass (type 1), wherever the camera
    // stands.
    SRenderPassFlags pass;
    pass.setDefaults();
    pass.setPassType(1);
    context.setPassFlags(pass);
    if (model->skinned != 0) {
      auto* skinned = static_cast<CDeformableModelInstance*>(model->instance);
      SModelDrawParams params;
      m_skinnedPalette.clear();
      if (buildItemSkinPalette(*skinned, &item, m_skinnedPalette)) params.palette = m_skinnedPalette.data();
      skinned->draw(&context, params);
    } else {
      auto* rigid = static_cast<CModelInstance*>(model->instance);
      SModelRenderFlags flags;
      m_rigidPalette.clear();
      if (buildRigidSkinPalette(*rigid, &item, m_rigidPalette)) flags.materialOverride = m_rigidPalette.data();
      rigid->renderWithContext(&context, flags);
    }
    CMini3D::popMatrix();
  }

 private:
  // Row-vector form: move by the local offset, rotate, place, then scale
  // about the placed point: p' = pose.scale * R (p + offset) + position.
  static void cardMatrix(const SCardPose& pose, float* out) {
    CMatrix r;
    r.setEulerAngles(CEulerAngles(pose.angles.x, pose.angles.y, pose.angles.z));
    const float s = pose.scale;
    for (int32_t i = 0; i < 3; ++i) {
      for (int32_t j = 0; j < 3; ++j) out[i * 4 + j] = s * r.m[j][i];
      out[i * 4 + 3] = 0.0f;
    }
    const float o[3] = {pose.localOffset.x, pose.localOffset.y, pose.localOffset.z};
    const float p[3] = {pose.position.x, pose.position.y, pose.position.z};
    for (int32_t j = 0; j < 3; ++j) {
      out[12 + j] = p[j] + s * (r.m[j][0] * o[0] + r.m[j][1] * o[1] + r.m[j][2] * o[2]);
    }
    out[15] = 1.0f;
  }

  // Kept between draws so a frame allocates nothing once they have grown.
  std::vector<CMaterialGen3*> m_skinnedPalette;
  std::vector<CMaterialBase*> m_rigidPalette;
};

CGameCardModelDrawer g_gameDrawer;

}  // namespace

ICardModelDrawer& gameCardModelDrawer() { return g_gameDrawer; }
