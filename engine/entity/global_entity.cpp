/*
 * Defines the one global entity and its class entry, which has no factory and is what getClassType
 * answers for it.
 */
#include "entity/global_entity.h"

#include "entity/entity_class.h"

int32_t CGlobalEntity::s_savedVersion = 1;
CEntityClassType CGlobalEntity::s_classType("CGlobalEntity", nullptr, &CGlobalEntity::s_savedVersion, 0,
                                            &CEntity::s_classType, sizeof(CGlobalEntity));

CGlobalEntity g_globalEntity;

CEntityClassType* CGlobalEntity::getClassType() const { return &s_classType; }
