#pragma once

// CAiSplinePath: a spline path placed in a level for AI characters to
// follow. Its keys are the spline's keys plus each key's distance along the
// path and the arc length of the key's own segment, measured once after the
// spline is built, so that a follower works in feet without measuring at
// run time. The path's length is the last key's distance plus its segment
// length.
//
// Units: feet. Main thread only.

#include <cstdint>

#include "characters/ai_spline_key.h"
#include "gamebase/spline_path.h"

class CAiSplinePath : public CSplinePath {
 public:
  CAiSplinePath();
  ~CAiSplinePath() override = default;

  CEntityClassType* getClassType() const override;
  /// The spline's setup, then every key's segment length and distance.
  bool setup(String& error, CStrList* warnings) override;
  void initKey(SSplineKey* key) override;

  SAiSplineKey* getAiKey(int32_t index) { return static_cast<SAiSplineKey*>(getKey(index)); }
  const SAiSplineKey* getAiKey(int32_t index) const { return static_cast<const SAiSplineKey*>(getKey(index)); }
  /// The script question: never occupied.
  bool isOccupied() const { return false; }

  /// Enters the class entry (the parent's properties, none of its own) and
  /// the script class with "bool isOccupied()". Once at start-up, after
  /// CSplinePath.
  static void registerClass();
  static CEntityClassType& s_classType;
};

/// The actor as an AI spline path, or null.
CAiSplinePath* asAiSplinePath(CActorBase* actor);
