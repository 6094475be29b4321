/*
 * Registers the path point class and gives its actors their box. registerClass binds the editable
 * members, declares the class to the script machine and installs pathPointFlags, through which
 * other AI code reads a point's type without knowing the class.
 */
#include "ai/path_point.h"

#include "ai/path_point_access.h"
#include "entity/startup_registrations.h"
#include "script/script_vm.h"

CEntityClassType& CPathPoint::s_classType = g_entityClass_CPathPoint;

namespace {

CEntity* makePathPoint() { return new CPathPoint(); }

uint32_t pathPointFlags(CActorBase* actor) {
  // An actor of another class, or null, answers 0, the same as a point without type flags.
  const CPathPoint* point = CPathPoint::castFrom(actor);
  return point != nullptr ? point->type : 0u;
}

}  // namespace

CEntityClassType* CPathPoint::getClassType() const { return &s_classType; }

CPathPoint* CPathPoint::castFrom(CActorBase* entity) {
  if (entity == nullptr) return nullptr;
  return static_cast<CPathPoint*>(entityDynamicCast(entity, s_classType.getNameHash()));
}

bool CPathPoint::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setFlags(getFlags() & ~(0x1u | 0x4u | 0x8u));
  setRestOnActorValid(false);
  setBounds(CBoundingBox(CVector(-size.x / 2, 0, -size.z / 2), CVector(size.x / 2, size.y, size.z / 2)));
  return true;
}

void CPathPoint::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makePathPoint);
  setStartupEntityClassSize(s_classType, sizeof(CPathPoint));
  // The "type" member marks a finished binding, so registering again adds no second set of
  // members. The prototype is needed only while binding.
  if (s_classType.findMember("type") == nullptr) {
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    CPathPoint prototype;
    TEntityMemberBinder<CPathPoint> b(s_classType, prototype);
    b.add<eEntityMember_Bool>("On Left Side", "leftSide", &CPathPoint::leftSide);
    b.add<eEntityMember_Hex>("Type flags", "type", &CPathPoint::type);
    b.add<eEntityMember_Int>("Rule", "fleeCellRule", &CPathPoint::fleeCellRule);
    b.add<eEntityMember_Vector>("Size", "size", &CPathPoint::size);
  }
  MirtoVirtualMachine::declareClass("CPathPoint", "CActor", 0);
  setPathPointAccess({pathPointFlags});
}
