/*
 * Defines the flags that levels and front end share; resetFrontEndFlags repeats their initial
 * values, so a change to one list needs the other.
 */
#include "frontend/frontend_flags.h"

uint8_t gReturnToFrontEnd = 0;
uint8_t gReturnToLevelSelect = 0;
uint8_t gChallengesEnded = 0;
uint8_t gReturnToProfiles = 0;
uint8_t gQuickFishMode = 0;
uint8_t gInvitationalMode = 0;
int32_t gChosenLevelIndex = -1;
uint8_t gGarageFromStore = 0;

void resetFrontEndFlags() {
  gReturnToFrontEnd = 0;
  gReturnToLevelSelect = 0;
  gChallengesEnded = 0;
  gReturnToProfiles = 0;
  gQuickFishMode = 0;
  gInvitationalMode = 0;
  gChosenLevelIndex = -1;
  gGarageFromStore = 0;
}
