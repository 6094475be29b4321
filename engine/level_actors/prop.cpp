/*
 * Draws a placed model through the display list and can make it solid with a separate set of
 * geoms. Setup caches the model first, because both the bounds and the geoms are taken from it;
 * later moves are passed on to the geoms. Drawing merges the model's render flags with propFlags
 * and works out a rotation that may face the camera. That rotation is for the picture only: geoms
 * take theirs from dirMat.
 */
#include "level_actors/prop.h"

#include "base/core/fatal_error.h"
#include "base/math/matrix.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "render/mini3d.h"
#include "scene/display_list.h"
#include "script/script_vm.h"

CEntityClassType& CProp::s_classType = g_entityClass_CProp;

namespace {

constexpr const char* kPlaceholderModel = "placeholder.smf";

CEntity* makeProp() { return new CProp(); }

void rotationRows(const CMatrix& m, float* r) {
  for (int32_t row = 0; row < 3; ++row)
    for (int32_t c = 0; c < 3; ++c) r[3 * row + c] = m.m[row][c];
}

}  // namespace

CProp::CProp() { modelInstance.setModelName(kPlaceholderModel); }

CProp::~CProp() {
  // Both objects were built from modelInstance, so they go before its model is released.
  m_geoms.reset();
  m_actorModel.reset();
  modelInstance.releaseModel();
}

CEntityClassType* CProp::getClassType() const { return &s_classType; }

void CProp::placeGeoms() {
  if (m_geoms == nullptr) return;
  m_geoms->setPosition(bodyToWorld(geomOffset));
  float r[9];
  rotationRows(dirMat, r);
  m_geoms->setRotation(r);
}

bool CProp::moveTo(const CVector* position, const CMatrix* rotation) {
  const bool moved = CActor::moveTo(position, rotation);
  if (m_geoms != nullptr) {
    if (position != nullptr) m_geoms->setPosition(bodyToWorld(geomOffset));
    if (rotation != nullptr) {
      float r[9];
      rotationRows(dirMat, r);
      m_geoms->setRotation(r);
    }
  }
  return moved;
}

bool CProp::setup(String& error, CStrList* warnings) {
  // Dropping the old geoms first means a repeated setup that fails in the base class or while
  // caching leaves no stale ones behind.
  m_geoms.reset();
  if (!CActor::setup(error, warnings)) return false;
  if (!modelInstance.cache(&error, warnings, 0)) return false;
  setFlags(kActorFlagListedForView);
  setBounds(modelInstance.getBounds());
  if (!useCollisionParts) return true;
  m_geoms = std::make_unique<CGeomContainer>();
  if (m_geoms == nullptr) FATAL_ERROR("CProp::setup - Out of memory");
  const CBoundingBox& b = getBounds();
  const float box[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
  String message;
  if (!m_geoms->setupFromModelInstance(modelInstance, nullptr, 0.0f, kGeomModeParts, box, kPropGeomCategory,
                                       kPropGeomCollide, geomOffset, message)) {
    error = message;
    return false;
  }
  // The geoms are placed and tied to this actor before they are enabled, so they never take part
  // from an unset position or without an owner.
  placeGeoms();
  m_geoms->setActor(this);
  m_geoms->enable();
  // The collidable bit comes last, so a setup that failed earlier does not set it here.
  setFlags(getFlags() | kActorFlagCollidable);
  return true;
}

void CProp::precacheTextures(uint8_t flag) { modelInstance.precacheTextures(flag); }

void CProp::setTextureCacheState(int32_t value) { modelInstance.setTextureCacheState(value); }

IActorModel* CProp::getModelInstance() {
  if (!modelInstance.hasModel()) return nullptr;
  // Built on first request and kept; the prop owns it, so callers must not delete the pointer.
  if (!m_actorModel) m_actorModel = std::make_unique<CRigidActorModel>(modelInstance);
  return m_actorModel.get();
}

uint32_t CProp::getRenderFlags() const {
  uint32_t flags = modelInstance.hasModel() ? modelInstance.getRenderFlags() : 0;
  // With model flags 5, a prop without kPropCastsShadows gets 1. With it, model flags 1 become 5,
  // while 2 stays 2 because bit 1 is missing.
  if ((propFlags & kPropCastsShadows) == 0)
    flags &= ~kPropShadowFlag;
  else if ((flags & 1) != 0)
    flags |= kPropShadowFlag;
  return flags;
}

void CProp::getDrawRotation(const CVector& camera, CMatrix& out) const {
  out = dirMat;
  if ((propFlags & (kPropFacesCameraHeading | kPropFacesCameraPitch)) == 0) return;
  CEulerAngles facing;
  deltaToOrient(facing, camera - getPosition());
  CEulerAngles angles = getOrient();
  if ((propFlags & kPropFacesCameraHeading) != 0) angles.y = facing.y;
  if ((propFlags & kPropFacesCameraPitch) != 0) angles.x = facing.x;
  // Roll is dropped once either facing bit is set. Placed angles (0.3, 2.0, 0.2) with heading only
  // keep x at 0.3, take y from the camera direction and end with z at 0.
  angles.z = 0.0f;
  out.setEulerAngles(angles);
}

int32_t CProp::addToDisplayList(IDisplayList*) {
  if (!modelInstance.hasModel()) return 0;
  const uint32_t flags = getRenderFlags();
  float eye[3];
  CMini3D::getCameraPosition(eye);
  CMatrix rotation;
  getDrawRotation(CVector(eye[0], eye[1], eye[2]), rotation);
  CDisplayList& list = g_displayList;
  // The depth is saved before the push and written back at the end, which pops the matrix whether
  // or not the model was added.
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), rotation);
  int32_t added = 0;
  // The entry keeps the prop's own classification: left to itself the model
  // would take its materials' shadow bit back, and a prop not flagged to
  // cast shadows must never cast one.
  const uint32_t visible = list.classifyBounds(getBounds(), flags);
  if ((visible & kPropVisibleBits) != 0) {
    SModelRenderFlags draw;
    draw.init();
    added = modelInstance.addToDisplayListWithFlags(list, visible, draw) != nullptr ? 1 : 0;
  }
  list.depth = depth;
  return added;
}

bool CProp::collidesWith(ICollisionQuery* query) {
  if (!useCollisionParts) return CActor::collidesWith(query);
  IActorModel* model = getModelInstance();
  return model != nullptr && collidesWithModelPartTrees(query, model);
}

void CProp::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeProp);
  setStartupEntityClassSize(s_classType, sizeof(CProp));
  // Members are bound only while the table is empty, so calling this again does not add them
  // twice.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CProp prototype;
    TEntityMemberBinder<CProp> b(s_classType, prototype);
    b.add<eEntityMember_ModelInstance>("Model", "modelInstance", &CProp::modelInstance);
    b.add<eEntityMember_Bool>("Use collision parts", "useCollisionParts", &CProp::useCollisionParts);
    b.add<eEntityMember_Hex>("Flags", "propFlags", &CProp::propFlags);
  }
  MirtoVirtualMachine::declareClass("CProp", "CActor", 0);
}
