#pragma once

#include "ai/ai_goal.h"

class IHookedFish;

/// A leader destroys its school marker and every follower within 2000 ft
/// whose school goal names it loses its leader; others change nothing.
void fishLeaveSchool(IHookedFish* fish);
