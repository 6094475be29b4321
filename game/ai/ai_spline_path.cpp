/*
 * Gives a spline path keys that know their segment's length and their distance from the start.
 * Construction sets the key size, setup measures the segments once the base setup has succeeded,
 * and registerClass makes the class known to the entity registry and to scripts.
 */
#include "ai/ai_spline_path.h"

#include <new>

#include "actors/actor_script.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "script/script_vm.h"

CEntityClassType& CAiSplinePath::s_classType = g_entityClass_CAiSplinePath;

CAiSplinePath::CAiSplinePath() : CSplinePath(static_cast<int32_t>(sizeof(SAiSplineKey))) {}

CEntityClassType* CAiSplinePath::getClassType() const { return &s_classType; }

// Constructs in place, so the key's storage must hold a whole SAiSplineKey; the constructor passes
// that size to the base.
void CAiSplinePath::initKey(SSplineKey* key) { new (static_cast<SAiSplineKey*>(key)) SAiSplineKey(); }

bool CAiSplinePath::setup(String& error, CStrList* warnings) {
  // The spline's own setup builds the segments and clears the flags 0x1,
  // 0x4 and 0x8.
  if (!CSplinePath::setup(error, warnings)) return false;
  float distance = 0.0f;
  // Each key stores the sum before its own length is added: lengths 4, 6 and 5 give distances 0, 4
  // and 10.
  for (int32_t i = 0; i < getKeyCount(); ++i) {
    SAiSplineKey* key = getAiKey(i);
    key->segmentLength = key->segment.getLength(kAiSplineLengthTolerance);
    key->distance = distance;
    distance += key->segmentLength;
  }
  return true;
}

CAiSplinePath* asAiSplinePath(CActorBase* actor) { return entityCast<CAiSplinePath>(actor); }

// ---------------------------------------------------------------- registration

namespace {

void nativeIsOccupied(CMirtoArgs& args) {
  // Set first so that the error return below still leaves a false result.
  args.setBool(0, false);
  CAiSplinePath* path = asAiSplinePath(getActorFromScriptRef(args.getRaw(4)));
  if (path == nullptr) {
    setNativeError("CAiSplinePath::isOccupied - called on a NULL object", kMirtoNativeErrorCode);
    return;
  }
  args.setBool(0, path->isOccupied());
}

CEntity* makeAiSplinePath() { return new CAiSplinePath(); }

}  // namespace

void CAiSplinePath::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeAiSplinePath);
  setStartupEntityClassSize(s_classType, sizeof(CAiSplinePath));
  // The member count check keeps a repeated call from inheriting again once members exist.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CAiSplinePath", "CSplinePath", -1);
  MirtoVirtualMachine::declareNative("CAiSplinePath", "bool isOccupied()", nativeIsOccupied);
}
