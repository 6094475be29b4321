// The character's capsule in the level: the kinematic sweep (stop, slide,
// snap to the floor), the floor probe and its cache, the kill height, the
// collision answers a character gives other queries and the rules that let
// two characters pass through each other for a while.

#include <cmath>

#include "characters/character.h"
#include "gamebase/game_base.h"

void CCharacter::applyGravityStep(float factorA, float factorB) {
  if (isPlayingNoCollisionAni()) return;
  const float gravity = g_game != nullptr ? g_game->characterGravity : 32.0f;
  velocity.y -= gravity * factorA * factorB;
}
