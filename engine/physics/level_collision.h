#pragma once

// Level collision of the sweep space: before the pair update of every
// collide, each moved geom that may touch the level meets the world set.
// Geoms that need the swept test (and the geoms of moving bodies with several
// geoms) are collided directly on the collide thread; the others go into
// level batches of up to 30 geoms: their nearby level leaves are collected
// on the collide thread, a level query job collides each geom with its
// leaves on any worker, and a level contact job, a link of the space's
// serial contact chain, hands the hits to the near callback.
//
// Threads: the pass runs on the collide thread; query jobs on any worker,
// each writing only its own batch; contact jobs one at a time.

#include <cstdint>

#include "dynamics/geom.h"

struct SCollisionResult;
struct SSweepCollideContext;
struct SBvtNode;

/// Geoms per level batch.
constexpr int32_t kLevelBatchGeoms = 30;
/// Leaf entries of a batch's leaf area; a batch is queued when fewer than
/// one geom's worth (kLevelLeavesPerGeom) remain.
constexpr int32_t kLevelBatchLeafEntries = 900;

/// One level hit carried from the query job to the contact job.
struct SLevelContact {
  float depth;
  float normal[3];
  float point[3];
  uint32_t material;
  uint32_t breaker;
  uint32_t levelIndex2;
};
static_assert(sizeof(SLevelContact) == 40);

/// The level pass: collideMultiGeomBodies, then the walk of the moved geoms
/// (the sweep space's level hook).
void sweepLevelPass(SSweepCollideContext& context);
/// The geoms of moving bodies with several geoms that need the swept test,
/// collided directly, the furthest along the body's velocity first.
void collideMultiGeomBodies(SSweepCollideContext& context);

/// The geom's small radius: sphere radius, half the box's shortest side,
/// capsule radius, the smaller of cylinder radius and length, the convex
/// geom's inner radius; -1 (no swept test) for other classes.
float geomBoundingRadius(const rbxGeom* geom);
/// Collides the geom's shape with the leaves [start, end) and writes at most
/// 12 level contacts; returns their number.
int32_t collideGeomWithLevelLeaves(rbxGeom* geom, const SBvtNode* const* start, const SBvtNode* const* end,
                                   SLevelContact* contacts);
/// Opposed normals of hits on one triangle end with the triangle's normal.
void correctOpposedNormals(SCollisionResult* hits, int32_t n);

/// Batches queued since start-up (tests).
int32_t levelBatchesQueued();
