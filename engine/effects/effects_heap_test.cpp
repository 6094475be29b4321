#include "effects/effects_test_support.h"
