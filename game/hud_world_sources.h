#pragma once

// What the HUD reads of the lake's world actors, installed with the game's
// registrations: the fish spawners for the fish finder's map and sonar (the
// territory node's place and radius, the two counts) and the buoys for the
// race map (the "Show on Racing Minimap" flag). The HUD cannot name these
// classes; they sit above it.

class CActorBase;
struct SHudRaceActor;
struct SHudSpawner;

/// A fish spawner as the map sees it: the position of the entity its
/// territory-node handle names (its own without one), its initial spawn
/// count and spawn limit, and its territory node's radius (the map's
/// default radius without a node). False for other actors.
bool describeSpawnerForHud(CActorBase* actor, SHudSpawner* out);
/// A buoy (or a class derived from it) for the race map. False for others.
bool describeBuoyForRace(CActorBase* actor, SHudRaceActor* out);
/// Installs both in the HUD's game source.
void installHudWorldSources();
