#pragma once

// CCastingPowerIndicator: a level box actor that carries the cast-power
// model ("CASTPOWER.smf") on time-scale channel 5, the game's global
// channel. It is set up and processed as a box actor but draws nothing; it
// has no properties or script methods of its own. Main thread only.

#include "level_actors/box_actor.h"

class CCastingPowerIndicator : public CBoxActor {
 public:
  CCastingPowerIndicator();
  ~CCastingPowerIndicator() override = default;

  CEntityClassType* getClassType() const override;
  /// Draws nothing, not even the box actor's model.
  int32_t addToDisplayList(IDisplayList* list) override;

  /// Enters the class (factory, object size) with the box actor's
  /// properties and declares the script class; once at start-up, after
  /// CBoxActor.
  static void registerClass();
  static CEntityClassType& s_classType;
};
