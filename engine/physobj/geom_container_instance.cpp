// CGeomContainer::setupFromModelInstance: kept out of geom_container.cpp so
// that the physics objects' users that never hold a model instance need not
// link the scene library.

#include "physobj/geom_container.h"
#include "scene/model_instance.h"

bool CGeomContainer::setupFromModelInstance(const CModelInstance& instance, rbxBody* body, float totalMass,
                                            int32_t mode, const float* box, uint32_t categoryBits,
                                            uint32_t collideBits, CVector& centre, String& message) {
  return setupFromModel(instance.getModel(), body, totalMass, mode, box, categoryBits, collideBits, centre, message);
}
