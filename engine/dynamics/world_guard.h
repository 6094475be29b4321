#pragma once

// The guard between game code and a world that is stepped on other threads.
//
// The physics manager steps its main world on the job-queue workers from the
// end of one game update to the start of the next; in that window the
// world's bodies, joints and geoms and its space belong to the jobs. Every
// operation of this library that changes a body (pose, velocities, forces,
// mass, state, callbacks), a geom (pose, shape, body, offset, bits, state,
// callbacks), a joint's attachment, a space's membership or a world's
// settings, or creates or destroys one of them, first passes the guard with
// what it touches and its own name. The physics manager installs a guard
// that makes a change of its main world arriving from outside the jobs
// wait for them, so the change lands after the step, as if it had come at
// the start of the next frame. Without a guard (the library on its own, a
// tool) nothing is checked and nothing waits.
//
// Joint parameters (anchors, axes, limits, motors) are not guarded: they are
// read by the row builders only and set by their owners' updates.
//
// Threads: the guard is installed on the main thread before any job is
// queued; it is called on every thread that changes a world, the jobs'
// threads included, and must answer those at once.

struct rbxWorld;
struct rbxBody;
struct rbxGeom;
struct rbxJoint;
class CActor;

/// What a change touches.
struct SWorldChange {
  const rbxWorld* world;  ///< the world of the body or joint; null when none
  const rbxGeom* space;   ///< the outermost space of the geom or space; null when none
  const CActor* actor;    ///< the owning actor of the body or geom; null when none
  const char* operation;  ///< the library operation that makes the change
};

/// Called before each change; returns once the change may be made.
using rbWorldChangeGuard = void (*)(const SWorldChange& change);

/// Installs the guard; null removes it.
void rbSetWorldChangeGuard(rbWorldChangeGuard guard);

/// The guard calls of the library's operations: by world, by body (its
/// world and actor), by geom (its body's world, its outermost space, its
/// actor) and by joint (its world and actor). Without a guard installed they
/// read nothing.
void rbGuardWorldChange(const rbxWorld* world, const char* operation);
void rbGuardBodyChange(const rbxBody* body, const char* operation);
void rbGuardGeomChange(const rbxGeom* geom, const char* operation);
/// A geom entering or leaving a space, or moving inside it.
void rbGuardSpaceChange(const rbxGeom* space, const rbxGeom* geom, const char* operation);
void rbGuardJointChange(const rbxJoint* joint, const char* operation);
