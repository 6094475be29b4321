#include "core/game_main.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "core/game.h"
#include "core/seam_check.h"

int gameMain() {
  CGame* game = getGame();
  if (game == nullptr) fatalError("gameMain - no game object");
  if (!game->startUp()) return 1;
  // Everything is installed now: a seam still at its default would leave
  // the game playing without it.
  checkGameSeams();
  strcpy(g_nextLevelName, "MAINMENU_OUTDOOR.lvl");
  game->firstLevel = true;
  game->runLevels();
  // Settings the end could not write are lost: the end does not say it
  // went well.
  return game->shutdown() ? 0 : 1;
}
