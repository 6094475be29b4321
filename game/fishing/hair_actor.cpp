/*
 * Registers the hair model class with the entity class registry, giving it a factory and an object
 * size; each instance only hands its model name to the base.
 */
#include "fishing/hair_actor.h"

#include "entity/entity_class.h"
#include "entity/startup_registrations.h"

namespace {
CEntity* makeHair() { return new CHair(); }
}  // namespace

CEntityClassType& CHair::s_classType = g_entityClass_CHair;

CHair::CHair() { model.setModelName(kModelName); }

CHair::~CHair() = default;

CEntityClassType* CHair::getClassType() const { return &s_classType; }

void CHair::installClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeHair);
  setStartupEntityClassSize(s_classType, sizeof(CHair));
}
