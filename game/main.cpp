#include "core/game.h"
#include "core/game_main.h"
#include "fishing/fishing_registrations.h"
#include "hud/hud.h"
#include "platform/entry.h"

// The game's one game object: constructed before the entry runs, destroyed
// after it returns.
static CGame s_game;

int main(int argc, char** argv) {
  installFishingRegistrations();
  installHudHooks();
  return winMain(argc, argv, gameMain);
}
