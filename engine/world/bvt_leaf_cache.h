#pragma once

// The leaf cache of the physics sweep space: per moving object, the leaves
// of the set tree near it and a valid box inside which that list stays
// right, so an object that moves a little reuses its list without a walk.
//
// One global table of 1024 entries (up to 8 leaves each) and a cursor that
// hands entries out round-robin; an owner keeps the index of its entry
// (-1 for none) and loses it when the cursor takes the entry for another.
// Main thread or one job at a time: the table is global and unlocked.

#include <cstdint>

#include "base/math/bounding_box.h"
#include "world/bounding_volume_tree.h"

constexpr int32_t kLeafCacheEntries = 1024;
constexpr int32_t kLeafCacheLeavesPerEntry = 8;
/// The most leaves one collection hands out; more are dropped.
constexpr int32_t kLeafCollectMax = 400;

/// An owner is the slot field a physics object keeps (rbxGeom::leafCacheSlot):
/// the index of its entry, -1 for none; the cache writes it.

/// All entries empty, cursor 0; installs the geoms' release hook (start-up).
void initLeafCache();
/// Cursor 0 and every entry's owner cleared (after a set loads).
void clearLeafCache();
/// The entry the owner names loses its owner (the owner is being destroyed).
void releaseLeafCacheEntry(int32_t* ownerSlot);
/// The same by slot: what a destroyed geom hands the hook.
void releaseLeafCacheSlot(int32_t slot);

/// Leaves of the tree under root whose boxes overlap box, into out (up to
/// 400); returns the count. With an owner: its cached list when box lies
/// inside the entry's valid box; otherwise a walk of the box grown by 1 foot
/// whose leaves (when at most 8) and valid box are stored for the owner.
int32_t collectLeavesCached(const SBvtNode* root, const CBoundingBox& box, const SBvtNode** out,
                            int32_t* ownerSlot);

/// The owner slot field an entry serves, null when none (tests).
const int32_t* getLeafCacheEntryOwner(int32_t slot);
/// Tree walks made by collectLeavesCached since start (tests, benchmarks).
uint32_t getLeafCacheWalkCount();
