/*
 * Connects shapes to modules: a shape module owns one shape, reads its keys and answers point
 * tests in world space, and a region asks its shape children in turn. A test needs the module's
 * frame to have a state for the instance; without one the point counts as outside.
 */
#include "effects/shape_modules.h"

#include "base/math/xform.h"
#include "effects/effect_instance.h"
#include "effects/ref_frame.h"
#include "effects/shapes.h"

namespace {

int32_t shapeTypeOf(int32_t moduleType) {
  switch (moduleType) {
    case eModule_Sphere:
      return eShape_Sphere;
    case eModule_Box:
      return eShape_Box;
    case eModule_Cylinder:
      return eShape_Cylinder;
    // Every type not listed above, not just the cone's, becomes a cone.
    default:
      return eShape_Cone;
  }
}

}  // namespace

CShapeModule::CShapeModule(int32_t type) : m_type(type), m_shape(createShape(shapeTypeOf(type))) {}

CShapeModule::~CShapeModule() { delete m_shape; }

bool CShapeModule::read(CReader& reader, String& error) {
  return CPyrolumeModule::read(reader, error) && m_shape->read(reader, error);
}

bool CShapeModule::contains(CEffectInstance& instance, const CVector& worldPoint) const {
  if (frame == nullptr) return false;
  const SRefFrameState* state = getFrameState(instance, frame);
  if (state == nullptr) return false;
  CVector local;
  CXform::transformPoint(local, worldPoint, state->toLocal);
  return m_shape->contains(local);
}

bool CPyrolumeRegion::contains(CEffectInstance& instance, const CVector& worldPoint) const {
  for (int32_t i = 0; i < childCount; ++i) {
    const int32_t t = children[i]->getType();
    // Needs the shape module types to stay consecutive, sphere to cone, because the cast below
    // rests on this range alone.
    if (t < eModule_Sphere || t > eModule_Cone) continue;
    if (static_cast<const CShapeModule*>(children[i])->contains(instance, worldPoint)) return true;
  }
  return false;
}
