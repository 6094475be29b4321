#pragma once

// The object set's level indexes, built when a level's portal set has loaded:
// a fixed quad tree of 341 nodes (five levels, 16 x 16 leaves) over the
// level's x-z extent, and per axis up to 31 markers spread over the extent
// (50 feet apart, or 1/30 of a larger extent), from which insertion walks
// start. Every build starts the three axis lists afresh and puts the objects
// still registered back into them and into the new tree, so a set can be
// built while bodies of the previous level are still in play.
//
// Threads: the main thread, at level load and unload.

#include <cstdint>

class CSweepObjects;
struct SSweepEndpoint;

/// Builds the quad tree over the level box (min x, y, z, max x, y, z, feet),
/// then the markers and the lists, and relinks the registered objects.
void buildSweepLevelData(CSweepObjects& set, const float* levelBox);
/// The same for the one object set.
void buildSweepLevelData(const float* levelBox);

/// The 341 nodes over the box (fatal "Out of memory" when they cannot be had).
void buildSweepQuadTree(CSweepObjects& set, const float* levelBox);
/// Markers from the quad tree's root bounds, then the lists restarted with
/// them. An axis whose maximum lies below its minimum, or that is not finite,
/// gets one marker (at its clamped minimum).
void buildSweepMarkers(CSweepObjects& set);
/// Frees the quad tree's nodes (node count 0, root -1); markers and lists stay.
void releaseSweepLevelData(CSweepObjects& set);
void releaseSweepLevelData();
/// Restarts the three lists as low sentinel, the axis' markers, high sentinel.
void restartSweepLists(CSweepObjects& set);
/// Inserts an endpoint into one axis list by key, walking from the head; it
/// lands before the first entry whose key is at or above its own.
void insertSortedEndpoint(CSweepObjects& set, SSweepEndpoint* endpoint, int32_t axis);
