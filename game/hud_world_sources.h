#pragma once

// What the HUD reads of the lake's world actors, installed with the game's
// registrations: the fish spawners for the fish finder's map and sonar (the
// territory node's place and radius, the two counts, the fish it keeps). The HUD cannot name
// these classes; they sit above it.

class CActorBase;
struct SHudSpawner;

/// A fish spawner as the map sees it: the position of the entity its
/// territory-node handle names (its own without one), its initial spawn
/// count and spawn limit, its territory node's radius (the map's default
/// radius without a node), whether it is awake and where its fish are now.
/// False for other actors.
bool describeSpawnerForHud(CActorBase* actor, SHudSpawner* out);
/// Installs it in the HUD's game source (the buoys' race-map describer is
/// installed with the fishing registrations).
void installHudWorldSources();
