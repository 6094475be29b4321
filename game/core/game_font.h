#pragma once

// The game's fonts are the drawing layer's bitmap fonts.

#include "render/bit_font.h"
