#pragma once

// The global entity: the one entity that is not an actor. It has no
// properties; it exists so that whole-game state has a handle and a place in
// replication (the game base sends its changed properties each frame after
// the actors'). It is a static object built before the program's entry and
// takes the first handle slot, so its handle is {1, 1}.

#include "entity/entity.h"

class CGlobalEntity : public CEntity {
 public:
  CGlobalEntity() = default;
  CEntityClassType* getClassType() const override;

  /// Abstract entry "CGlobalEntity", parent CEntity's entry, current saved
  /// version 0.
  static CEntityClassType s_classType;
  static int32_t s_savedVersion;
};

extern CGlobalEntity g_globalEntity;
