/*
 * Keeps one hooks pointer that starts at a do-nothing object and goes back to it on null, so
 * callers need no null test.
 */
#include "frontend/boat_store_hooks.h"

#include "base/core/seam_registry.h"

namespace {
CDoNothingBoatStoreHooks g_standIn;
IBoatStoreHooks* g_hooks = &g_standIn;
}  // namespace

void setBoatStoreHooks(IBoatStoreHooks* hooks) { g_hooks = hooks != nullptr ? hooks : &g_standIn; }

IBoatStoreHooks& boatStoreHooks() { return *g_hooks; }

const CSeamRegistration kBoatStoreSeam("the boat store's game", [] { return g_hooks != &g_standIn; });
