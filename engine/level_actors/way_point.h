#pragma once

// CWayPoint: an invisible marker with a position, an orientation and a name.
// Scripts know way points as a script class of their own and use them as
// named places. It is never drawn, never collides and takes no part in the
// active set.
//
// Main thread only.

#include "gamebase/game_actor.h"

class CWayPoint : public CActor {
 public:
  CWayPoint() = default;
  ~CWayPoint() override = default;

  CEntityClassType* getClassType() const override;
  /// The base set-up; then no drawing, collision or active-set flags and
  /// the bounds (-0.5, 0, -0.5)-(0.5, 1, 0.5).
  bool setup(String& error, CStrList* warnings) override;

  /// Enters the class (factory, size; the actor's properties only) and its
  /// script class. Once at start-up, after CActor.
  static void registerClass();
  static CEntityClassType& s_classType;
};
