#pragma once

// The serial world step and the post-step pass.
//
// rbWorldStepIslands advances every enabled body of a world by one step on the
// calling thread: it wakes disabled bodies joined to enabled ones, gathers
// the enabled bodies into islands (bodies connected by joints or contact
// blocks), orders the enabled list island by island and solves all islands
// in one solver instance. rbWorldPostStep then marks the moved geoms for the
// broad phase, moves each body's contact blocks to its previous contacts and
// puts resting groups to sleep by the idle rule: a group (a run of bodies
// with the same island number in the enabled list) whose bodies all have
// |v|^2 < 1 and |w|^2 < 1 counts its largest idle value down by the step and
// is disabled at 0; any motion sets the group back to 1.
//
// Threads: the calling thread owns the world, its bodies, joints and spaces
// for the duration; nothing is locked.

struct rbxWorld;
struct rbxGeom;

/// Advances the world by h seconds (h > 0) with rbWorldStepIslands.
void rbWorldStep(rbxWorld* world, float h);
/// The serial step; a world without enabled bodies is left untouched.
void rbWorldStepIslands(rbxWorld* world, float h);
/// The post-step pass after the islands were solved with step h.
void rbWorldPostStep(rbxWorld* world, float h);

/// Installed by the space base (dynamics/space.h) when a space is built:
/// takes the geom out of its space's geom list and links it again at the
/// head. Without it the pass only marks the geoms moved.
void rbSetPostStepGeomRelink(void (*relink)(rbxGeom* geom));
