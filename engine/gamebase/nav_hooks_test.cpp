#include <gtest/gtest.h>

#include <vector>

#include "ai/nav_mesh.h"
#include "base/io/memory_stream.h"
#include "gamebase/game_services.h"
#include "nav_writer.h"

// The engine's services reach the one navigation mesh: a level reset undoes
// script changes to parts, and world teardown empties the mesh.
TEST(NavHooks, ResetAndUnloadSteps) {
  SNavLakeSettings s;
  s.cellsX = 2;
  s.cellsZ = 1;
  const std::vector<uint8_t> bytes = navBlockBytes(generateNavLake(s));
  CInStreamMemory in(bytes.data(), int32_t(bytes.size()));
  ASSERT_TRUE(navMesh().loadBinary(in));
  navMesh().part(0).enabled = false;
  CEngineServices services;
  services.runStep(EEngineStep::NavMeshReset);
  EXPECT_TRUE(navMesh().part(0).enabled);
  services.runStep(EEngineStep::NavMeshUnload);
  EXPECT_EQ(navMesh().polyCount(), 0);
}
