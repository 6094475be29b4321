/*
 * Defines the underwater switch, which is off until other code sets it.
 */
#include "render/screen_effects.h"

uint8_t underwaterActive = 0;
