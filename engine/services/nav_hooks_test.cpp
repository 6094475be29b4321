#include <gtest/gtest.h>

#include <vector>

#include "actors/actor_base.h"
#include "ai/nav_mesh.h"
#include "ai/obstacle_avoidance.h"
#include "entity/startup_registrations.h"
#include "base/io/memory_stream.h"
#include "services/engine_services.h"
#include "gamebase/game_test_support.h"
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
  CEngineOnlyServices services;
  services.runStep(EEngineStep::NavMeshReset);
  EXPECT_TRUE(navMesh().part(0).enabled);
  services.runStep(EEngineStep::NavMeshUnload);
  EXPECT_EQ(navMesh().polyCount(), 0);
}

namespace {

int32_t s_blockVersion = 1;
CEntityClassType s_blockClass("CNavHookBlock", nullptr, &s_blockVersion, 1, &g_entityClass_CActorBase, 0);

class CNavHookBlock : public CActorBase {
 public:
  explicit CNavHookBlock(const CVector& position) { moveTo(&position, nullptr); }
  CEntityClassType* getClassType() const override { return &s_blockClass; }
  bool isCarryable() override { return true; }
};

// A level with no walls whose entity search finds the given actors.
class CNavHookLevel final : public IAvoidanceLevel {
 public:
  bool collide(CCollisionInfo&) override { return false; }
  int32_t findEntitiesInSphereFiltered(const CVector&, float, CEntity** out, int32_t capacity, uint32_t,
                                       EntityFilter filter, void* context) override {
    int32_t n = 0;
    for (CActorBase* actor : actors)
      if (n < capacity && filter(actor, context)) out[n++] = actor;
    return n;
  }
  std::vector<CActorBase*> actors;
};

}  // namespace

namespace {

// Asks the one avoider about a block straight ahead of owner, which caches
// the answer.
void cacheOneAnswer(CNavHookLevel& level, CNavHookBlock& owner, CNavHookBlock& block) {
  level.actors = {&owner, &block};
  obstacleAvoidance().setLevel(&level);
  SAvoidanceQuery q;
  q.owner = &owner;
  q.start = CVector(0, 0, 0);
  q.goal = CVector(0, 0, 20);
  q.point = CVector(0, 0, 5);
  q.flags = kAvoidPlanOnGrid;
  obstacleAvoidance().avoid(q);
  EXPECT_EQ(q.obstacle, &block);
  EXPECT_EQ(obstacleAvoidance().cachedCount(), 1);
}

}  // namespace

// The engine's level reset step empties the one avoider's answer cache.
TEST(NavHooks, ObstacleAvoidanceResetStep) {
  CNavHookBlock owner(CVector(0, 0, 0));
  CNavHookBlock block(CVector(0, 0, 6));
  CNavHookLevel level;
  cacheOneAnswer(level, owner, block);
  CEngineOnlyServices services;
  services.runStep(EEngineStep::ObstacleAvoidanceReset);
  EXPECT_EQ(obstacleAvoidance().cachedCount(), 0);
  obstacleAvoidance().setLevel(nullptr);
}

// The per-frame actor pass ages the cached answers by the frame step: no
// answer lives longer than a second.
TEST_F(CGameBaseTest, ActorPassAgesTheAvoidanceCache) {
  CNavHookBlock owner(CVector(0, 0, 0));
  CNavHookBlock block(CVector(0, 0, 6));
  CNavHookLevel level;
  cacheOneAnswer(level, owner, block);
  game->frameStep = 0.05f;
  game->processActors();
  EXPECT_EQ(obstacleAvoidance().cachedCount(), 1);
  game->frameStep = 1.0f;
  game->processActors();
  EXPECT_EQ(obstacleAvoidance().cachedCount(), 0);
  obstacleAvoidance().setLevel(nullptr);
}
