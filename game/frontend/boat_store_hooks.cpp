#include "frontend/boat_store_hooks.h"

namespace {
IBoatStoreHooks g_standIn;
IBoatStoreHooks* g_hooks = &g_standIn;
}  // namespace

void setBoatStoreHooks(IBoatStoreHooks* hooks) { g_hooks = hooks != nullptr ? hooks : &g_standIn; }

IBoatStoreHooks& boatStoreHooks() { return *g_hooks; }
