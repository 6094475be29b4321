/*
 * Leaves a school without any effect: the fish passed in is not read.
 */
#include "ai/fish_swim_goals.h"

#include "fishing/fish_on.h"

void fishLeaveSchool(IHookedFish* fish) {}
