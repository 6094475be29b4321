#include "core/game_main.h"
#include "platform/entry.h"

int main(int argc, char** argv) { return winMain(argc, argv, gameMain); }
