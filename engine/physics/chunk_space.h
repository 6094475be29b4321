#pragma once

// rbxChunkSpace: the space of the second world, whose bodies (the flying
// chunks of broken level elements) only meet the level's static geometry.
// Its collide tests each enabled member against the world set and never two
// members against each other, so it needs no pair search.
//
// Threads: the main thread (the second world's serial step).

#include <cstdint>

#include "dynamics/space.h"

struct rbxChunkSpace : rbxSpace {
  explicit rbxChunkSpace(rbxGeom* parent);
  ~rbxChunkSpace() override;

  /// Refreshes the bounds of the dirty members at the front of the list.
  void cleanGeoms() override;
  int32_t getSize() const override;
  /// cleanGeoms, then each enabled member against the world set (when one
  /// exists) through chunkCollideWithSet; returns 1.
  int32_t collide(void* data, rbSpaceCallback callback) override;
  /// Fatal "rbxChunkSpace::collide2 - Not necessary".
  void collide2() override;
};

/// A chunk space (class 9), added to the parent when one is given.
rbxChunkSpace* rbCreateChunkSpace(rbxGeom* parent);

/// The pair test, then the callback with the pair in the order the test left
/// it when the two bounds overlap on all three axes (touching counts).
void chunkCollideWithSet(rbxGeom* geom, rbxGeom* set, void* data, rbSpaceCallback callback);
