#pragma once

// The collider table: 10 x 10 entries indexed by (first class, second class),
// each {collider, reversed, budget}. Filled once by the first geom
// construction (rbGeomLibraryInit); rbCollide and rbCollideGetContactBudget
// (geom.h) read it.

#include <cstdint>

#include "dynamics/geom.h"

struct rbColliderEntry {
  rbCollider collider;  ///< null for an empty entry or a reserved one not yet installed
  uint16_t reversed;    ///< 1: call with the geoms swapped and negate the normals
  uint16_t budget;      ///< most contacts the pair can produce; 65535 unbounded; 0 empty
};

/// Clears the table and registers every pair in order (a pair is mirrored into
/// its swapped entry when that is still empty).
void rbFillColliderTable();
/// The entry of a class pair; classes outside 0 to 9 give an empty entry.
rbColliderEntry rbGetColliderEntry(int32_t class1, int32_t class2);
/// Registers a function that fills reserved entries through rbCollideInstall
/// (the libraries above this one own those colliders). It runs after every
/// fill of the table, and at once when the table is already filled. At most
/// kColliderInstallerCount installers (more is fatal). Main thread, before
/// any collision runs; static initialisation may call it.
void rbAddColliderInstaller(void (*installer)());
constexpr int32_t kColliderInstallerCount = 4;

/// Budget of the convex colliders: they copy up to this many query results.
constexpr uint16_t kConvexContactBudget = 12;
/// Budget of the cylinder-box collider: its generators share one counter that
/// stops at this many contacts.
constexpr uint16_t kCylinderBoxContactBudget = 12;
/// Budget of the world-set colliders: the hits of one level query.
constexpr uint16_t kWorldSetContactBudget = 12;
/// Budget of pairs whose count no budget bounds.
constexpr uint16_t kUnboundedContactBudget = 65535;
