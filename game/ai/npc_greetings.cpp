/*
 * Leaves the drive goal state's greeting, look and prompt steps empty; only tryOfferWager changes
 * anything, setting greeted before it returns false.
 */
#include "ai/npc_greetings.h"

#include "ai/npc_ai_controller.h"

int32_t g_npcWagerType = 0;

void onWagerAnswer() {}

void CDriveGoalState::countSpawnerSpecies() {}
void CDriveGoalState::updateWagerPrompt() {}
void CDriveGoalState::lookAtHero() {}
void CDriveGoalState::relaxHeadLook() {}
void CDriveGoalState::updateGreetings() {}
bool CDriveGoalState::tryOfferWager() {
  greeted = true;
  return false;
}
