#include "core/item.h"

int32_t getProfileDifficulty() { return 0; }
