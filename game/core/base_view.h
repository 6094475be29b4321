#pragma once

// The engine's view lives with the views; the game reaches it through here.

#include "view/base_view.h"
