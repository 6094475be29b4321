// Entities as script objects: their object type and the destroy hook.

#include "script/script_entity.h"

#include "entity/entity.h"
#include "script/script_vm.h"

namespace {

// The object must be the address of the CEntity part, as getMirtoEntityRef hands it over, because
// a cast from void adjusts nothing.
bool entityIsA(const void* object, uint32_t classHash) {
  return entityDynamicCast(static_cast<const CEntity*>(object), classHash) != nullptr;
}

// Passes the same address that getMirtoEntityRef registers, so the release meets the entity's own
// window.
void forgetEntity(const CEntity* entity) { MirtoVirtualMachine::releaseObject(entity); }

}  // namespace

const SMirtoObjectType g_mirtoEntityType = {"CEntity", entityIsA};

void installMirtoEntityHook() { setEntityDestroyHook(forgetEntity); }

uint32_t getMirtoEntityRef(CEntity* entity) { return MirtoVirtualMachine::getObjectRef(entity, 0, &g_mirtoEntityType); }

CEntity* getMirtoEntity(uint32_t ref) {
  return static_cast<CEntity*>(MirtoVirtualMachine::getObject(ref, &g_mirtoEntityType));
}
