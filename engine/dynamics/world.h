#pragma once

// rbxWorld: the rigid-body world. It holds every body and every non-contact
// joint, gravity and the global error-reduction and constraint-mixing values,
// and the list of enabled (simulated) bodies.
//
// Threads: game code changes a world only on the main thread while no step of
// it runs (the world guard, dynamics/world_guard.h, makes a change wait for a
// step that runs on jobs); the walk count is a plain counter, not a lock.

#include <cstdint>

struct rbxBody;
struct rbxJoint;

struct rbxWorld {
  rbxBody* firstBody;    ///< every body, newest first
  rbxJoint* firstJoint;  ///< the world's joints, newest first; never contact joints
  int32_t bodyCount;
  int32_t jointCount;
  float gravity[4];           ///< feet / s^2; fourth not read
  float erp;                  ///< error reduction, 0.2 at creation
  float cfm;                  ///< constraint force mixing, 1e-5 at creation
  rbxBody* firstEnabledBody;  ///< enabled bodies, through the bodies' enabled links
  int32_t enabledCount;
  int32_t contactCount;  ///< contact joints made since the last post-step pass
  int32_t walkCount;     ///< raised while a walk of the enabled list is under way
  uint32_t bodiesMade;   ///< bodies created so far: the last body's number
};

/// A new empty world (gravity 0, ERP 0.2, CFM 1e-5); fatal
/// "WorldCreate - Out of memory".
rbxWorld* rbWorldCreate();
/// Frees every body (their geoms are not detached) and every joint not held
/// by a joint group; group joints lose their world and body links. Frees the
/// world.
void rbWorldDestroy(rbxWorld* world);
void rbWorldSetGravity(rbxWorld* world, float x, float y, float z);
void rbWorldSetERP(rbxWorld* world, float erp);
void rbWorldSetCFM(rbxWorld* world, float cfm);
