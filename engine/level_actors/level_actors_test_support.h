#pragma once

// The level actors' test fixture: the game base's fixture (a fresh script
// machine, a test game, a working folder) with the level-actor classes
// registered, the weed model "TREES\HYDRILLA.smf" written by its writer,
// the model cache on, and lake floors loaded as one-room portal sets.

#include <string>
#include <vector>

#include "base/math/vector.h"
#include "gamebase/game_test_support.h"

/// A horizontal floor quad over x0..x1, z0..z1 at height y.
struct SFloorQuad {
  float x0, x1, z0, z1, y;
};

class CLevelActorsTest : public CGameBaseTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Loads an outdoor room from (-1000, -1000, -1000) to (1000, 1000, 1000) whose
  /// collision tree holds the quads and the extra triangles (each three
  /// corners) into the portal set.
  void loadLakeFloor(const std::vector<SFloorQuad>& quads, const std::vector<CVector>& triangles = {});
};
