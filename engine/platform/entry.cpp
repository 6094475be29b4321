#include "platform/entry.h"

int winMain(int argc, char** argv, int (*gameMainRoutine)()) { return gameMainRoutine(); }
