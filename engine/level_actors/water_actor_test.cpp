// The water actor: its grid set-up and the limits on it, the wave step
// checked against values worked out by hand, damping's dead band, the raise
// states, the height query's box, the drawn blocks, and buoyancy on bodies
// of a physics world.

#include "level_actors/water_actor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "actors/actor_collision.h"
#include "actors/damage_info.h"
#include "base/math/random.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "dynamics/mass.h"
#include "dynamics/primitives.h"
#include "dynamics/world.h"
#include "render/material.h"
#include "entity/startup_registrations.h"
#include "script/script_vm.h"

namespace {

// Gives each test a fresh pool with default properties that is not yet set up, so a test can
// change properties first and then call setUpWater, which derives the grid and base height from
// them.
class WaterActorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Order matters: the script machine has to be up before the classes register their script
    // classes, and each class registers after its parent.
    MirtoVirtualMachine::initVM();
    CActorBase::registerClass();
    CActor::registerClass();
    CWaterActorBase::registerClass();
    CWaterActorBase::rippleNoise = 0.0f;
    water = std::make_unique<CWaterActor>();
    water->materialName = "";  // no material cache in these tests
  }
  void TearDown() override {
    // The actor goes while the script machine still runs, and the static world pointer is cleared
    // so that it cannot carry over into the next test.
    water.reset();
    CWaterActorBase::setBodyWorld(nullptr);
    MirtoVirtualMachine::unloadAll();
  }
  void setUpWater() {
    // A failed ASSERT_TRUE leaves only this helper; the calling test runs on, with the failure
    // recorded.
    String error;
    ASSERT_TRUE(water->setup(error, nullptr)) << error.c_str();
  }
  // One step: drawn this frame, then processed.
  void step() {
    // The null list still stamps the frame as drawn, without which process would do nothing. The
    // frame time of 0 does not matter, as a step is always 1/30 s.
    water->addToDisplayList(nullptr);
    water->process(0.0f);
  }
  std::unique_ptr<CWaterActor> water;
};

TEST_F(WaterActorTest, CellCountsRoundUpToEightsWithinLimits) {
  const struct {
    // Counts are limited first and rounded up afterwards: 10 becomes 16, -5 is raised to 8, 5000
    // is cut to 1024, and 1017 is in range and rounds to 1024.
    int32_t in, out;
  } cases[] = {{10, 16}, {8, 8}, {1, 8}, {0, 8}, {-5, 8}, {1024, 1024}, {5000, 1024}, {1017, 1024}};
  for (const auto& c : cases) {
    // Set anew for each case, because setup writes the rounded count back into the property.
    water->maxWaterX = c.in;
    water->maxWaterZ = 8;
    setUpWater();
    EXPECT_EQ(water->maxWaterX, c.out) << c.in;
    EXPECT_EQ(water->waveHeights.size(), size_t(c.out) * 8) << c.in;
  }
}

TEST_F(WaterActorTest, ZeroFootprintGetsTheSmallestSide) {
  // One zero and one negative side, as both must be raised to the minimum.
  water->size = CVector(0.0f, 2.0f, -3.0f);
  setUpWater();
  EXPECT_EQ(water->size.x, kWaterActorMinFootprint);
  EXPECT_EQ(water->size.z, kWaterActorMinFootprint);
  EXPECT_GT(water->cellSizeX, 0.0f);
  float h = 0.0f;
  // Cell size divides the query point, so a footprint left at zero would give no usable index or
  // height here.
  EXPECT_TRUE(water->getWaterHeightAt(CVector(0.0f, 0.0f, 0.0f), &h));
  EXPECT_TRUE(std::isfinite(h));
}

TEST_F(WaterActorTest, StillWaterStaysStill) {
  water->initRandDH = 0.0f;
  setUpWater();
  for (int32_t n = 0; n < 20; ++n) step();
  // Exact equality is meant: equal neighbours cancel in the wave equation, so not even rounding
  // drift is accepted over 20 steps.
  for (float h : water->waveHeights) ASSERT_EQ(h, 128.0f);
}

TEST_F(WaterActorTest, SeededWaterHasNoiseOnlyInside) {
  // A fixed seed makes the noise the same on every run.
  randomSeed = 7;
  setUpWater();  // initRandDH 0.5
  bool varied = false;
  for (int32_t k = 0; k < 8; ++k) {
    for (int32_t i = 0; i < 8; ++i) {
      const float h = water->waveHeights[size_t(k) * 8 + i];
      // The outer ring is seeded calm; only the 6 x 6 inner samples get noise, within initRandDH
      // (0.5) of 128.
      if (i == 0 || k == 0 || i == 7 || k == 7) {
        EXPECT_EQ(h, 128.0f);
      } else {
        EXPECT_GE(h, 127.5f);
        EXPECT_LE(h, 128.5f);
        varied = varied || h != 128.0f;
      }
    }
  }
  // Guards against a grid without noise, which would pass all the range checks above.
  EXPECT_TRUE(varied);
}

// One raised cell: after one step, by hand, with k = v^2 dt^2 / calm^2 the
// cell is calm + 2 - 4k, its four neighbours calm + k, the rest calm.
TEST_F(WaterActorTest, OneDisturbedCellSpreadsToItsNeighbours) {
  water->initRandDH = 0.0f;
  // With initRandDH 0 there is no dead band, so damping must be off too or it would shift the
  // values worked out below.
  water->dampen = 0.0f;
  setUpWater();
  // Only the newest grid is raised; the earlier one stays at 128. That is where the 2 comes from:
  // 2 * 129 - 128 = 130 before the neighbours pull.
  water->waveHeights[size_t(3) * 8 + 3] = 129.0f;
  step();
  // About 0.01085, so the raised cell ends near 129.9566 and its neighbours near 128.0109. The
  // tolerance of 1e-4 is several float steps at this size.
  const double k = 400.0 * 400.0 / 900.0 / (128.0 * 128.0);
  for (int32_t z = 0; z < 8; ++z) {
    for (int32_t x = 0; x < 8; ++x) {
      double expected = 128.0;
      if (x == 3 && z == 3) expected = 128.0 + 2.0 - 4.0 * k;
      // A distance sum of 1 picks the four direct neighbours; diagonal cells have a sum of 2 and
      // stay calm.
      if (std::abs(x - 3) + std::abs(z - 3) == 1) expected = 128.0 + k;
      EXPECT_NEAR(water->waveHeights[size_t(z) * 8 + x], expected, 1e-4) << x << " " << z;
    }
  }
}

TEST_F(WaterActorTest, DampingLeavesTheDeadBandAlone) {
  water->initRandDH = 0.0f;
  setUpWater();
  // Changed only after setup, since the same property sets the seeding noise: the grid starts
  // flat, yet damping sees a band of 0.5.
  water->initRandDH = 0.5f;  // the band
  water->dampen = 1.0f;
  // Outer samples: the wave step leaves them, only damping moves them.
  water->waveHeights[0] = 128.4f;
  water->waveHeights[1] = 130.0f;
  water->waveHeights[2] = 126.0f;
  step();
  // 0.4 from calm lies inside the band and is untouched. The other two are 2 away and move towards
  // 128 by 2 * dampen * dt, or 2/30.
  EXPECT_FLOAT_EQ(water->waveHeights[0], 128.4f);
  EXPECT_FLOAT_EQ(water->waveHeights[1], 130.0f - 2.0f / 30.0f);
  EXPECT_FLOAT_EQ(water->waveHeights[2], 126.0f + 2.0f / 30.0f);
}

TEST_F(WaterActorTest, NothingStepsUnlessDrawnLately) {
  water->initRandDH = 0.0f;
  water->dampen = 0.0f;
  setUpWater();
  water->waveHeights[size_t(3) * 8 + 3] = 129.0f;
  water->process(0.0f);  // never drawn
  // This is a direct neighbour of the raised cell, so a single step would have lifted it above
  // 128.
  EXPECT_EQ(water->waveHeights[size_t(3) * 8 + 4], 128.0f);
}

TEST_F(WaterActorTest, MoveDownWinsWhenBothConditionsHold) {
  water->initRandDH = 0.0f;
  water->heightDelta = 3.0f;
  // Progress, state and position are set before setup, which takes the base height from them: 10 -
  // 1 * 3 = 7.
  water->param = 1.0f;
  water->state = 2;
  water->moveUpCondition.setFunctionName("true");
  water->moveDownCondition.setFunctionName("true");
  const CVector start(0.0f, 10.0f, 0.0f);
  water->moveTo(&start, nullptr);
  setUpWater();
  EXPECT_FLOAT_EQ(water->baseHeight, 7.0f);
  step();
  EXPECT_EQ(water->state, 3);
  EXPECT_FLOAT_EQ(water->param, 1.0f - 1.0f / 30.0f);
  // Height follows progress: 7 + 3 * 29/30 = 9.9 after one step of a fall lasting 1 s.
  EXPECT_FLOAT_EQ(water->getPosition().y, 7.0f + 3.0f * (1.0f - 1.0f / 30.0f));
  // The fall needs about 30 steps; the rest show that the pool stays at the bottom although the
  // move-up condition holds as well.
  for (int32_t n = 0; n < 40; ++n) step();
  // Every step the move-down condition starts a fall that ends at once.
  EXPECT_EQ(water->state, 0);
  EXPECT_EQ(water->param, 0.0f);
  EXPECT_FLOAT_EQ(water->getPosition().y, 7.0f);
}

TEST_F(WaterActorTest, RisesToTheTopAndStaysUp) {
  water->initRandDH = 0.0f;
  water->heightDelta = 2.0f;
  // Each step adds (1/30) / 0.125 = 0.2667 to param, the first one included: three steps give 0.8,
  // and the fourth would give 1.067 but is held at 1.
  water->timeToMoveUp = 0.125f;
  water->moveUpCondition.setFunctionName("true");
  setUpWater();
  for (int32_t n = 0; n < 3; ++n) step();
  EXPECT_EQ(water->state, 1);
  EXPECT_FLOAT_EQ(water->param, 0.8f);
  step();  // 4/30 s passes 0.125 s
  EXPECT_EQ(water->state, 2);
  EXPECT_EQ(water->param, 1.0f);
  step();  // rising again by the condition, and up again at once
  EXPECT_EQ(water->state, 2);
  EXPECT_FLOAT_EQ(water->getPosition().y, 2.0f);
}

TEST_F(WaterActorTest, HeightQueryHasABox) {
  water->initRandDH = 0.0f;
  // Eight cells over 8 feet make cells of 1 foot, so the cell numbers can be read from the
  // coordinates.
  water->size = CVector(8.0f, 2.0f, 8.0f);
  const CVector at(100.0f, 5.0f, 50.0f);
  water->moveTo(&at, nullptr);
  setUpWater();
  water->waveHeights[size_t(2) * 8 + 6] = 129.5f;  // cell (6, 2): local x 2..3, z -2..-1
  float h = 0.0f;
  // Local (2.5, -1.5) plus half the footprint is (6.5, 2.5), hence cell (6, 2). Its height is 5 +
  // 129.5 - 128 = 6.5.
  EXPECT_TRUE(water->getWaterHeightAt(CVector(102.5f, 5.0f, 48.5f), &h));
  EXPECT_FLOAT_EQ(h, 5.0f + 1.5f);
  EXPECT_TRUE(water->getWaterHeightAt(CVector(99.0f, 5.0f, 49.0f), nullptr));
  EXPECT_FALSE(water->getWaterHeightAt(CVector(105.0f, 5.0f, 50.0f), nullptr));   // 1 outside in x
  EXPECT_FALSE(water->getWaterHeightAt(CVector(100.0f, 5.0f, 45.0f), nullptr));   // 1 outside in z
  // The bounds run from y 4 to 6, so the box spans -16 to 11: -15 is inside, while -21 and 11.5
  // are outside.
  EXPECT_TRUE(water->getWaterHeightAt(CVector(100.0f, 5.0f - 1.0f - 19.0f, 50.0f), nullptr));
  EXPECT_FALSE(water->getWaterHeightAt(CVector(100.0f, 5.0f - 1.0f - 25.0f, 50.0f), nullptr));
  EXPECT_FALSE(water->getWaterHeightAt(CVector(100.0f, 5.0f + 1.0f + 5.5f, 50.0f), nullptr));
}

TEST_F(WaterActorTest, BlocksHold128TrianglesAndFewerInACircle) {
  water->initRandDH = 0.0f;
  water->maxWaterX = 16;
  water->maxWaterZ = 16;
  water->size = CVector(16.0f, 2.0f, 16.0f);
  setUpWater();
  uint16_t indices[3 * kWaterBlockTriangles];
  EXPECT_EQ(water->buildBlockIndices(0, 0, indices), 128);
  // Indices count within the block's own 9 x 9 vertices, not over the whole grid.
  for (int32_t n = 0; n < 3 * 128; ++n) ASSERT_LT(indices[n], 81);
  water->circleFlag = 1;
  // Summed over all four blocks, since each holds one quarter of the circle.
  int32_t total = 0;
  for (int32_t bz = 0; bz < 2; ++bz) {
    for (int32_t bx = 0; bx < 2; ++bx) total += water->buildBlockIndices(bx, bz, indices);
  }
  // Cells of a 16 x 16 grid whose centres lie in the inscribed circle,
  // counted directly: centre (i + 0.5 - 8, k + 0.5 - 8) within radius 8.
  int32_t inside = 0;
  for (int32_t k = 0; k < 16; ++k) {
    for (int32_t i = 0; i < 16; ++i) {
      const float x = i + 0.5f - 8.0f, z = k + 0.5f - 8.0f;
      inside += x * x + z * z <= 64.0f ? 1 : 0;
    }
  }
  // Two triangles per cell: 52 centres in each quarter make 208 cells and 416 triangles, against
  // 512 for the full grid.
  EXPECT_EQ(total, 2 * inside);
  EXPECT_LT(total, 4 * 128);
}

TEST_F(WaterActorTest, DrawnVerticesFollowTheSamples) {
  water->initRandDH = 0.0f;
  setUpWater();
  water->waveHeights[size_t(4) * 8 + 4] = 130.0f;
  // Mirrors the 68-byte vertex record, 16 floats and a colour; the assertion below catches padding
  // that would shift every later vertex.
  struct SV {
    float p[3], n[3], uv[2], t[3], b[3], u[2];
    uint32_t colour;
  };
  static_assert(sizeof(SV) == 68);
  SV v[81];
  water->buildBlockVertices(0, 0, v);
  // Rows are 9 vertices long, one more than the 8 cells, so vertex (4, 4) is number 40.
  const SV& peak = v[4 * 9 + 4];
  // Vertices are local to the actor: height is the sample less calmH, 130 - 128, and x is 0 at the
  // centre.
  EXPECT_FLOAT_EQ(peak.p[1], 2.0f);
  EXPECT_FLOAT_EQ(peak.p[0], 4 * 1.25f - 5.0f);
  EXPECT_FLOAT_EQ(peak.uv[0], 0.5f);
  EXPECT_EQ(peak.colour, 0xFFFFFFFFu);
  // The neighbour at +x leans away from the peak.
  EXPECT_GT(v[4 * 9 + 5].n[0], 0.0f);
  EXPECT_LT(v[4 * 9 + 3].n[0], 0.0f);
}

// A list that sees everything and records what the pool adds to it.
class CRecordingList final : public IDisplayList {
 public:
  uint32_t mode = 3;
  int32_t adds = 0;
  std::vector<std::pair<int32_t, float>> sortValues;
  void pushMatrix(const CVector&, const CMatrix&) override {}
  void popMatrix() override {}
  int32_t addBoxPrimitive(const CBoundingBox&, uint32_t, ActorPrimitiveCallback, CActorBase*, const void*,
                          int32_t) override {
    // Ids count from 1, which the sort value checks below rely on.
    return ++adds;
  }
  void addBoxMesh(const CBoundingBox&, const CVector&, const CMatrix&, uint32_t) override {}
  // Everything is visible, so the number of blocks depends only on the grid and the pass mode.
  bool isVisible(const CBoundingBox&, const CVector&, const CMatrix&) const override { return true; }
  uint32_t passMode() const override { return mode; }
  void setPrimitiveSortValue(int32_t id, float value) override { sortValues.emplace_back(id, value); }
};

TEST_F(WaterActorTest, BlocksGoOnlyToModeThreeListsAndBlendedOnesSortFirst) {
  water->initRandDH = 0.0f;
  water->maxWaterX = 16;
  water->maxWaterZ = 8;
  setUpWater();
  CMaterialGen3 blended;
  const struct {
    uint32_t mode;
    int32_t blendMode;  // -1: no material
    int32_t blocks;
    bool sorted;
  } cases[] = {{3, -1, 2, false}, {3, 0, 2, false}, {3, 1, 2, false}, {3, 2, 2, true}, {3, 8, 2, true},
               {2, 8, 0, false}, {0, -1, 0, false}};
  for (const auto& c : cases) {
    blended.blendMode = c.blendMode;
    water->material = c.blendMode >= 0 ? &blended : nullptr;
    CRecordingList list;
    list.mode = c.mode;
    EXPECT_EQ(water->addToDisplayList(&list), c.blocks) << c.mode << " " << c.blendMode;
    EXPECT_EQ(list.adds, c.blocks);
    if (c.sorted) {
      // Stops the test before the indexing below could read past a short vector.
      ASSERT_EQ(list.sortValues.size(), 2u);
      EXPECT_EQ(list.sortValues[0], std::make_pair(1, -1000.0f));
      EXPECT_EQ(list.sortValues[1], std::make_pair(2, -1000.0f));
    } else {
      EXPECT_TRUE(list.sortValues.empty()) << c.mode << " " << c.blendMode;
    }
  }
  // The material is a local that dies before TearDown destroys the actor, so the pointer must not
  // outlive this test.
  water->material = nullptr;
}

TEST_F(WaterActorTest, AListOfAnotherModeDoesNotCountAsDrawing) {
  water->initRandDH = 0.0f;
  water->maxWaterX = 16;
  water->maxWaterZ = 8;
  setUpWater();
  // A raised sample, because flat water would look unchanged even if it were stepped.
  water->waveHeights[size_t(3) * 16 + 3] += 2.0f;
  const std::vector<float> before = water->waveHeights;
  CRecordingList other;
  other.mode = 2;
  for (int32_t i = 0; i < 3; ++i) {
    water->addToDisplayList(&other);
    water->process(0.0f);
  }
  EXPECT_EQ(water->waveHeights, before);
}

TEST_F(WaterActorTest, DamageCountsAsTaken) {
  SDamageInfo damage;
  // Cleared first, so the 1 can only come from getHurt.
  damage.tail = 0;
  EXPECT_TRUE(water->getHurt(&damage));
  EXPECT_EQ(damage.tail, 1);
}

// ---------------------------------------------------------------- bodies

class WaterActorBodies : public WaterActorTest {
 protected:
  // Surface at y 0 and a footprint from -20 to 20 in x and z, in 8 x 8 cells of 5 feet. Size and
  // noise are set before setup reads them.
  void SetUp() override {
    WaterActorTest::SetUp();
    world = rbWorldCreate();
    CWaterActorBase::setBodyWorld(world);
    water->initRandDH = 0.0f;
    water->size = CVector(40.0f, 4.0f, 40.0f);
    setUpWater();
  }
  void TearDown() override {
    // Geoms go before the bodies they are attached to, and the world goes last.
    for (rbxGeom* g : geoms) rbGeomDestroy(g);
    while (world->firstBody != nullptr) rbBodyDestroy(world->firstBody);
    rbWorldDestroy(world);
    WaterActorTest::TearDown();
  }
  // An enabled sphere body of the radius and mass (pounds / 1000).
  rbxBody* addSphere(const CVector& at, float radius, float mass) {
    rbxBody* b = rbBodyCreate(world);
    rbMass m;
    // Density 1 only gives the sphere its mass distribution; the adjustment then scales it to the
    // wanted total.
    rbMassSetSphere(&m, 1.0f, radius);
    rbMassAdjust(&m, mass);
    rbBodySetMass(b, &m);
    rbxGeom* g = rbCreateSphere(nullptr, radius);
    rbGeomSetBody(g, b);
    geoms.push_back(g);
    rbBodySetPosition(b, at.x, at.y, at.z);
    rbBodyEnable(b);
    return b;
  }
  rbxWorld* world = nullptr;
  std::vector<rbxGeom*> geoms;
};

TEST_F(WaterActorBodies, BuoyancyLiftsALightBody) {
  rbxBody* light = addSphere(CVector(0.0f, -0.5f, 0.0f), 0.5f, 0.001f);
  // Same depth and mass but 80 feet beyond the edge, so only the footprint test can tell the two
  // apart.
  rbxBody* outside = addSphere(CVector(100.0f, -0.5f, 0.0f), 0.5f, 0.001f);
  water->simulateBodies(kWaterActorStep);
  EXPECT_GT(light->frameForce[1], 0.0f);
  EXPECT_EQ(outside->frameForce[1], 0.0f);
  // Higher in the water, less lift.
  const float deep = light->frameForce[1];
  // Cleared by hand: the world is never stepped here, and old force would blur the comparison. At
  // y 0.2 the sphere is only partly under water.
  light->frameForce[1] = 0.0f;
  rbBodySetPosition(light, 0.0f, 0.2f, 0.0f);
  water->simulateBodies(kWaterActorStep);
  EXPECT_GT(light->frameForce[1], 0.0f);
  EXPECT_LT(light->frameForce[1], deep);
}

TEST_F(WaterActorBodies, AtMost800BodiesFloatInOneStep) {
  std::vector<rbxBody*> bodies;
  // One body more than the limit. They lie at x -15 to 14 and z -15 to 11, all inside the pool and
  // under water, so only the limit can leave one out.
  for (int32_t n = 0; n < 801; ++n) {
    bodies.push_back(addSphere(CVector(float(n % 30) - 15.0f, -0.5f, float(n / 30) - 15.0f), 0.2f, 0.001f));
  }
  water->simulateBodies(kWaterActorStep);
  int32_t lifted = 0;
  for (rbxBody* b : bodies) lifted += b->frameForce[1] > 0.0f ? 1 : 0;
  EXPECT_EQ(lifted, kWaterActorMaxBuoyantBodies);
}

TEST_F(WaterActorBodies, AFastFallingBodyPushesItsCell) {
  rbxBody* falling = addSphere(CVector(0.3f, 2.5f, 0.3f), 0.6f, 0.5f);
  // 0.4 * -10 = -4 is within the limit of -7, which would take hold at speeds above 17.5.
  rbBodySetLinearVel(falling, 0.0f, -10.0f, 0.0f);
  // (0.3 + 20) / 5 is 4.06 on both axes, hence cell (4, 4).
  const float before = water->wavePrev[size_t(4) * 8 + 4];
  water->simulateBodies(kWaterActorStep);
  // -= max(-7, 0.4 * -10) * dt: up by 4 / 30.
  EXPECT_FLOAT_EQ(water->wavePrev[size_t(4) * 8 + 4], before + 4.0f / 30.0f);
}

// Runs without the fixture, so it registers the classes itself and sees the default material name;
// the actor is created but never set up.
TEST(WaterActorClass, LevelsCreateItByName) {
  MirtoVirtualMachine::initVM();
  CActorBase::registerClass();
  CActor::registerClass();
  CWaterActorBase::registerClass();
  CEntityClassType* entry = findClassInRegistries("CWaterActor");
  ASSERT_NE(entry, nullptr);
  for (const char* key : {"size", "maxWaterX", "materialName", "calmH", "moveUpCondition", "param"}) {
    EXPECT_NE(entry->findMember(key), nullptr) << key;
  }
  String error;
  CEntity* made = CEntityClassType::createInstance(entry, error);
  ASSERT_NE(made, nullptr) << error.c_str();
  // The cast shows that the factory makes the derived class and not just its base.
  auto* water = dynamic_cast<CWaterActor*>(made);
  ASSERT_NE(water, nullptr);
  EXPECT_STREQ(water->materialName.c_str(), "church_water");
  EXPECT_EQ(water->calmH, 128.0f);
  EXPECT_EQ(water->groundType, 6);
  delete made;
  MirtoVirtualMachine::unloadAll();
}

}  // namespace
