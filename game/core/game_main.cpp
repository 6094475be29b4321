#include "core/game_main.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "core/game.h"

int gameMain() {
  CGame* game = getGame();
  if (game == nullptr) fatalError("gameMain - no game object");
  if (!game->startUp()) return 1;
  strcpy(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  game->firstLevel = true;
  game->runLevels();
  game->shutdown();
  return 0;
}
