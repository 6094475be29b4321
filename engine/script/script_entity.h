#pragma once

// Entities as script objects. Every entity is handed to scripts under the one
// object type g_mirtoEntityType, by the address of its CEntity part, as an
// opaque reference (scripts reach entities only through natives). The CAST
// operation asks the class registry (entityDynamicCast), and an entity that
// is destroyed is forgotten by the address space at once (a destroy hook of
// the entity layer that MirtoVirtualMachine::initVM installs), so references
// scripts still hold resolve to nothing.
//
// Main thread only.

#include <cstdint>

#include "entity/entity_class.h"
#include "script/script_value.h"

class CEntity;

extern const SMirtoObjectType g_mirtoEntityType;

/// Installs the entity destroy hook (idempotent).
void installMirtoEntityHook();

/// The script reference of an entity; 0 for null.
uint32_t getMirtoEntityRef(CEntity* entity);
/// The entity behind a reference; null for 0 and for stale or foreign
/// references.
CEntity* getMirtoEntity(uint32_t ref);
/// The entity behind a reference when it is a T (or derives from one); T
/// keeps its registry entry as T::s_classType.
template <class T>
T* getMirtoEntityAs(uint32_t ref) {
  return entityCast<T>(getMirtoEntity(ref));
}
