#include "core/game_main.h"

int gameMain() { return 0; }
