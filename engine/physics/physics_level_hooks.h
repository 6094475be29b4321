#pragma once

// Connects the physics manager to the portal set: the set makes the level
// collision (CPhysics::setupLevel) when a level starts and releases it
// (CPhysics::releaseLevel) when the set unloads. Main thread, at start-up.

/// Installs both calls into gPortalSet; calling it again changes nothing.
void installPhysicsLevelHooks();
/// Removes them again (tests, shutdown).
void removePhysicsLevelHooks();
