#pragma once

// CPathPoint: a box-shaped marker the AI finds by class within a radius and
// selects by its type flags (4 flee point, 8 rally point). Scripts receive
// path points through the character's rally-point event. The class fills
// the AI's path point look-up when it registers. Main thread only. Feet.

#include <cstdint>

#include "base/math/vector.h"
#include "gamebase/game_actor.h"

class CPathPoint : public CActor {
 public:
  static constexpr uint32_t kFleePoint = 4;
  static constexpr uint32_t kRallyPoint = 8;

  CPathPoint() = default;
  ~CPathPoint() override = default;

  CEntityClassType* getClassType() const override;
  /// The base set-up; then flags 1, 4 and 8 cleared, nothing may rest on the
  /// point and the bounds are its box standing on its position.
  bool setup(String& error, CStrList* warnings) override;

  static CPathPoint* castFrom(CActorBase* entity);
  static void registerClass();
  static CEntityClassType& s_classType;

  // ------------------------------------------------ editable properties
  bool leftSide = true;
  uint32_t type = 0;
  int32_t fleeCellRule = 0;
  CVector size{1, 1, 1};
};
