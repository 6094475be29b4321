#pragma once

// Connects the physics manager to the portal set: the set makes the level
// collision (CPhysics::setupLevel) when a level starts and releases it
// (CPhysics::releaseLevel) when the set unloads; and builds the sweep-and-prune
// level indexes over the set's bounds when a set's meshes are finished at
// load (finishSetMeshes). Main thread, at start-up.

/// Installs the calls into gPortalSet and the set finisher; calling it again changes nothing.
void installPhysicsLevelHooks();
/// Removes them again (tests, shutdown).
void removePhysicsLevelHooks();
