#pragma once

// The game's item model host: catalogue items' display models through the
// skinned-model and rigid-model instances, their skins through the material
// cache. Installed at start-up; shutdown releases what the inventory's items
// hold and puts the do-nothing host back, so items outliving the engine (the
// inventory is static) touch no cache.
//
// Material handles it gives out are CMaterialGen3 pointers holding one
// reference each. Main thread only.

#include "core/item.h"

class CMaterialGen3;

/// The host object (never destroyed).
IItemModelHost& gameItemModelHost();
/// Makes the game's host the items' host.
void installGameItemModelHost();
/// Shutdown, before the caches go: the inventory's items let go of their
/// skins and display models, and the do-nothing host comes back.
void uninstallGameItemModelHost();

/// A skin material the game's host handed out, as the drawing code takes it.
inline CMaterialGen3* itemSkinMaterial(const CItem& item, int32_t slot) {
  return static_cast<CMaterialGen3*>(item.skinMaterials[slot]);
}
