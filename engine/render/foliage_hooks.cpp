/*
 * Defines the one shared hook table, whose entries start out null.
 */
#include "render/foliage_hooks.h"

SFoliageHooks g_foliageHooks;
