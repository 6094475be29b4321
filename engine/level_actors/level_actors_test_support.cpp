/*
 * Builds and takes down the world that level-actor tests run in. Set-up writes a model file to
 * disk before switching on the model cache and physics source, and tear-down empties the game
 * before those shared caches. loadLakeFloor turns quads and loose triangles into the collision
 * tree of a single room and loads it.
 */
#include "level_actors/level_actors_test_support.h"

#include "base/io/file_system.h"
#include "bvt_writer/bvt_writer.h"
#include "level_actors/bone_sim_actor_base.h"
#include "level_actors/grass.h"
#include "model_writer/weed_model.h"
#include "softbody/cloth_sim.h"
#include "physobj/physics_object_def.h"
#include "physobj/model_physics.h"
#include "softbody/soft_body_sim.h"
#include "render/material_cache.h"
#include "scene/model_cache.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"

void CLevelActorsTest::SetUp() {
  CGameBaseTest::SetUp();
  CGrass::registerClass();
  CBoneSimActorBase::registerClass();
  ASSERT_TRUE(model_writer::writeBytesToFile(model_writer::kHydrillaFile,
                                             model_writer::writeModel(model_writer::hydrillaModel(false))));
  invalidateDiskPathCache();
  CModelCache::enable();
  installModelPhysicsSource();
}

// The game goes first, while the caches its actors may still use exist; the base fixture's
// tear-down comes last, mirroring SetUp.
void CLevelActorsTest::TearDown() {
  if (game) {
    game->unloadLevel();
    game.reset();
  }
  gPortalSet->unload();
  releaseSoftBodyCache();
  releaseJugCache();
  CModelCache::reset();
  setPhysicsModelSource(nullptr);
  CGameBaseTest::TearDown();
}

void CLevelActorsTest::loadLakeFloor(const std::vector<SFloorQuad>& quads, const std::vector<CVector>& triangles) {
  std::vector<SBvtSoupTriangle> soup;
  for (const SFloorQuad& q : quads) {
    // Both halves share the diagonal from (x0, z1) to (x1, z0) and wind alike, so with x0 < x1 and
    // z0 < z1 their edge cross products both point up.
    soup.push_back({{CVector(q.x0, q.y, q.z0), CVector(q.x0, q.y, q.z1), CVector(q.x1, q.y, q.z0)}, 0, 0});
    soup.push_back({{CVector(q.x1, q.y, q.z0), CVector(q.x0, q.y, q.z1), CVector(q.x1, q.y, q.z1)}, 0, 0});
  }
  // An incomplete last triple is dropped: 7 points give 2 triangles.
  for (size_t i = 0; i + 2 < triangles.size(); i += 3)
    soup.push_back({{triangles[i], triangles[i + 1], triangles[i + 2]}, 0, 0});
  SSetDescription set;
  SSetRoomDesc lake;
  lake.name = "lake";
  lake.outdoor = true;
  lake.collisionTree = writeBvtBlock(soup);
  lake.bounds = CBoundingBox(CVector(-1000, -1000, -1000), CVector(1000, 1000, 1000));
  SSetPartDesc bottom;
  bottom.name = "bottom";
  bottom.bounds = lake.bounds;
  lake.parts.push_back(bottom);
  set.rooms.push_back(lake);
  buildBoxBsp({lake.bounds}, set.bspNodes, set.bspRoot);
  String error;
  ASSERT_TRUE(loadDescription(set, error)) << error.c_str();
}
