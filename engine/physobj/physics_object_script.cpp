// The game's physics object as scripts and level files see it: the
// "chunkCreatedEvent" property, the event it fires when a piece breaks off,
// the script method "addVelocity" and the rule that lets an undamaged object
// soak up small hits. Argument block of the method: the
// object reference, the velocity (12 bytes), then the world impact point's
// address (0 for NULL). A NULL object does nothing and reports nothing.

#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "gamebase/game_base.h"
#include "physobj/physics_object_def.h"
#include "entity/property_members.h"
#include "physobj/physics_object.h"
#include "script/script_vm.h"

namespace {

CPhysicsObject* gamePhysicsObject(CEntity* entity) {
  return static_cast<CPhysicsObject*>(entityDynamicCast(entity, CPhysicsObject::s_classType.getNameHash()));
}

void nativeAddVelocity(CMirtoArgs& args) {
  CPhysicsObject* object = gamePhysicsObject(getActorFromScriptRef(args.getRaw(0)));
  if (object == nullptr) return;
  const CVector* point = static_cast<const CVector*>(args.getPointer(16, sizeof(CVector)));
  object->addVelocity(args.getVector(4), point);
}

}  // namespace

bool CPhysicsObject::setup(String& error, CStrList* warnings) {
  if (!CPhysicsObjectBase::setup(error, warnings)) return false;
  return chunkCreatedEvent.resolve(error);
}

void CPhysicsObject::onChunkCreated(CPhysicsObjectBase* created, const SDamageInfo* damage) {
  // Chunks of chunks report to the handler of the object that first broke.
  if (CPhysicsObject* chunk = gamePhysicsObject(created))
    static_cast<CEventCommand&>(chunk->chunkCreatedEvent) = chunkCreatedEvent;
  CPhysicsObjectBase::onChunkCreated(created, damage);
  // A name still waiting for its export is tried again by the call.
  const int32_t state = chunkCreatedEvent.getState();
  const bool bound = state == CEventBase::kUnresolved ? chunkCreatedEvent.getFunctionName()[0] != '\0'
                                                      : state == CEventBase::kNative || state == CEventBase::kScriptFunction;
  if (!bound) return;
  uint32_t block[2] = {getActorScriptRef(this), getActorScriptRef(created)};
  chunkCreatedEvent.call(block, sizeof block, nullptr);
}

bool CPhysicsObject::getHurt(SDamageInfo* damage) {
  if (damage == nullptr) return CPhysicsObjectBase::getHurt(damage);
  const CPhysicsObjectProperties* props = getProperties();
  const float threshold = props != nullptr ? props->valueJ : 0.0f;
  const bool undamaged = m_def != nullptr && m_hitPoints == m_def->valueA;
  if (!undamaged || !(threshold > 0.0f) || !(accumulatedDamage < threshold))
    return CPhysicsObjectBase::getHurt(damage);
  damage->tail = 1;
  if (!isFirstOccurrence(physicsQueryClassWord(this), damage->id)) damage->strength = 0.0f;
  accumulatedDamage += damage->continuousStrength + damage->strength;
  if (accumulatedDamage <= threshold) return false;
  SDamageInfo whole = *damage;
  whole.id = newDamageId();
  whole.strength = accumulatedDamage;
  whole.continuousStrength = 0.0f;
  return CPhysicsObjectBase::getHurt(&whole);
}

void CPhysicsObject::addVelocity(const CVector& velocity, const CVector* worldImpactPos) {
  const CVector impulse = velocity * getMass();
  wakeUp();
  if (worldImpactPos != nullptr)
    addImpulse(impulse, *worldImpactPos);
  else
    addImpulseNoPoint(impulse);
}

void CPhysicsObject::registerGameClass() {
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    const CPhysicsObject prototype;
    TEntityMemberBinder<CPhysicsObject> binder(s_classType, prototype);
    binder.add<eEntityMember_EventCommand>("Chunk created event", "chunkCreatedEvent",
                                           &CPhysicsObject::chunkCreatedEvent);
  }
  // Scripts only ever hold references to physics objects.
  MirtoVirtualMachine::declareClass("CPhysicsObjectBase", "CActor", 0);
  MirtoVirtualMachine::declareClass("CPhysicsObject", "CPhysicsObjectBase", 0);
  MirtoVirtualMachine::declareNative("CPhysicsObject", "void addVelocity(Vector velocity, @Vector wImpactPos = NULL)",
                                     nativeAddVelocity);
}
