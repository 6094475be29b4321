#include "core/game_main.h"

// The game object and its level sequence are not part of the program yet, so
// there is nothing to run: the game ends normally at once.
int gameMain() { return 0; }
