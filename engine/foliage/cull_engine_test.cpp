// The cull engine: Init's refusals and grid, the type-sorted cells, the
// frustum margin, per-instance culling and LOD from a known camera, the
// instance and billboard walks, billboard contents, buffer reuse under an
// orbiting camera, the radius search against brute force, and allocation
// failures that leave nothing written.

#include "foliage/cull_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "foliage/foliage_math.h"
#include "foliage/tree_instance.h"
#include "foliage/tree_model.h"
#include "treekit/recording_device.h"
#include "treekit/test_allocator.h"
#include "treekit_writer/treekit_writer.h"

namespace {

// A type whose kit box is (-1, 0, -1)-(1, 8, 1): cull radius fastSqrt(66) =
// 8.125, one billboard image.
CArborKitWrapper* makeType(int32_t index) {
  treekit_writer::STreeFile file;
  file.kind = 1;
  treekit_writer::SVertex lo;
  lo.position[0] = -1.0f;
  lo.position[2] = -1.0f;
  treekit_writer::SVertex hi;
  hi.position[0] = 1.0f;
  hi.position[1] = 8.0f;
  hi.position[2] = 1.0f;
  file.branches.vertices = {lo, hi, lo};
  file.branches.lods = {{{0, 1, 2}}};
  file.billboardImages = {1, 1, 0, 1, 0, 0, 1, 0};
  file.lightScalars[5] = 2.0f;
  const std::vector<uint8_t> bytes = treekit_writer::writeTree(file);
  CArborKitWrapper* type = new CArborKitWrapper;
  EXPECT_TRUE(type->LoadTree(bytes.data(), static_cast<int32_t>(bytes.size())));
  EXPECT_TRUE(type->Compute(nullptr, 1, true));
  type->ComputeCullRadius();
  type->SetLodAlphaFading(true);
  CArborKitRT::SetGlobalLodAlphaFading(true);
  type->SetupBillboards(index);
  type->setTypeIndex(index);
  return type;
}

class CullEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    types[0] = makeType(0);
    types[1] = makeType(1);
  }
  void TearDown() override {
    delete types[0];
    delete types[1];
  }
  /// The instances the engine's walk hands out, pass 0.
  static std::set<const STreeInstance*> walkedInstances(CArborKitCullEngine& engine) {
    std::set<const STreeInstance*> walked;
    for (STreeInstance* i = engine.FirstInstance(0); i != nullptr; i = engine.NextInstance()) walked.insert(i);
    return walked;
  }
  STreeInstance place(int32_t type, float x, float y, float z, float scale = 1.0f, float angle = 0.0f) {
    STreeInstance instance;
    instance.setTree(types[type]);
    instance.scale = scale;
    instance.setPosition(x, y, z);
    instance.setRotation(angle);
    return instance;
  }
  CArborKitWrapper* types[2] = {};
};

const float kNoBox[6] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f, -3.4028235e38f};

// A left-handed camera for row vectors: x right, y up, z forward.
struct SCamera {
  float position[3];
  float view[16];
  float projection[16];
};

SCamera lookAlong(float x, float y, float z, float forwardX, float forwardZ, float fieldOfView, float zn, float zf) {
  SCamera c = {};
  c.position[0] = x;
  c.position[1] = y;
  c.position[2] = z;
  const float length = std::sqrt(forwardX * forwardX + forwardZ * forwardZ);
  const float f[3] = {forwardX / length, 0.0f, forwardZ / length};
  const float u[3] = {0.0f, 1.0f, 0.0f};
  const float r[3] = {f[2], 0.0f, -f[0]};  // up x forward
  for (int32_t i = 0; i < 3; ++i) {
    c.view[i * 4 + 0] = r[i];
    c.view[i * 4 + 1] = u[i];
    c.view[i * 4 + 2] = f[i];
  }
  c.view[12] = -(x * r[0] + y * r[1] + z * r[2]);
  c.view[13] = -(x * u[0] + y * u[1] + z * u[2]);
  c.view[14] = -(x * f[0] + y * f[1] + z * f[2]);
  c.view[15] = 1.0f;
  const float ys = 1.0f / std::tan(fieldOfView / 57.29578f * 0.5f);
  c.projection[0] = ys;  // aspect 1
  c.projection[5] = ys;
  c.projection[10] = zf / (zf - zn);
  c.projection[11] = 1.0f;
  c.projection[14] = -zn * zf / (zf - zn);
  return c;
}

void aim(CArborKitCullEngine& engine, const SCamera& camera, float fieldOfView, float zn, float zf) {
  engine.SetProjection(1.0f, fieldOfView, zn, zf);
  engine.SetCamera(camera.position, camera.view, camera.projection);
  engine.UpdateVisibility();
}

// The engine over count instances in a 200 x 200 box, LOD from 16 to 64
// feet, the camera at (10, 4, 100) looking along +x.
void aimAlongX(CArborKitCullEngine& engine, STreeInstance* instances, int32_t count) {
  const float box[6] = {0, 0, 0, 200, 20, 200};
  ASSERT_TRUE(engine.Init(instances, count, 2, 4, 4, box));
  engine.m_fNearLod = 16.0f;
  engine.m_fFarLod = 64.0f;
  aim(engine, lookAlong(10, 4, 100, 1, 0, 60, 1, 500), 60, 1, 500);
}

TEST_F(CullEngineTest, InitRefusesBadArgumentsAndChangesNothing) {
  STreeInstance instances[2] = {place(0, 0, 0, 0), place(0, 10, 0, 10)};
  struct Case {
    STreeInstance* instances;
    int32_t count, types, rows, columns;
  } cases[] = {{instances, 2, 1, 1, 4}, {instances, 2, 1, 4, 1}, {instances, 0, 1, 4, 4},
               {instances, 2, 0, 4, 4}, {nullptr, 2, 1, 4, 4}};
  for (const Case& c : cases) {
    CArborKitCullEngine engine;
    EXPECT_FALSE(engine.Init(c.instances, c.count, c.types, c.rows, c.columns, kNoBox));
    EXPECT_FALSE(engine.IsInitialised());
    EXPECT_EQ(engine.rows(), -1);
    EXPECT_EQ(engine.columns(), -1);
    EXPECT_EQ(engine.largestCellPopulation(), 0);
  }
  CArborKitCullEngine engine;
  EXPECT_TRUE(engine.Init(instances, 2, 1, 2, 2, kNoBox));
  EXPECT_FALSE(engine.Init(instances, 2, 1, 2, 2, kNoBox));  // once only
}

TEST_F(CullEngineTest, InstancesOnTheMaximumFallIntoTheLastCell) {
  STreeInstance instances[] = {place(0, 100, 0, 100), place(0, 0, 0, 0),  place(0, -5, 0, 50),
                               place(0, 25, 0, 0),    place(0, 99, 0, 24.9f), place(0, 150, 0, -40)};
  const float box[6] = {0, 0, 0, 100, 50, 100};
  CArborKitCullEngine engine;
  ASSERT_TRUE(engine.Init(instances, 6, 1, 4, 4, box));
  struct Case {
    int32_t instance, row, column;
  } cases[] = {{0, 3, 3}, {1, 0, 0}, {2, 2, 0}, {3, 0, 1}, {4, 0, 3}, {5, 0, 3}};
  for (const Case& c : cases) {
    const SCullCell* cell = engine.cell(c.row, c.column);
    const auto& list = cell->instances;
    EXPECT_NE(std::find(list.begin(), list.end(), &instances[c.instance]), list.end())
        << c.instance;
  }
  // Cell (1, 2): the rectangle x 50..75, z 25..50; empty: y -1..100.
  const SCullCell* empty = engine.cell(1, 2);
  EXPECT_EQ(empty->boundsMin[0], 50.0f);
  EXPECT_EQ(empty->boundsMax[0], 75.0f);
  EXPECT_EQ(empty->boundsMin[2], 25.0f);
  EXPECT_EQ(empty->boundsMax[2], 50.0f);
  EXPECT_EQ(empty->boundsMin[1], -1.0f);
  EXPECT_EQ(empty->boundsMax[1], 100.0f);
  EXPECT_EQ(empty->centre[1], 49.5f);
  // Cell (3, 3) grows by its tree's box: x to 101, y 0..8.
  EXPECT_EQ(engine.cell(3, 3)->boundsMax[0], 101.0f);
  EXPECT_EQ(engine.cell(3, 3)->boundsMax[1], 8.0f);

  // Without a box the extents are the instances' kit boxes, unscaled.
  STreeInstance two[] = {place(0, 0, 2, 0, 3.0f), place(0, 10, 0, 20)};
  CArborKitCullEngine computed;
  ASSERT_TRUE(computed.Init(two, 2, 1, 2, 2, kNoBox));
  const float expected[6] = {-1, 0, -1, 11, 10, 21};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(computed.extentsMin()[i], expected[i]) << i;
    EXPECT_EQ(computed.extentsMax()[i], expected[i + 3]) << i;
  }
}

TEST_F(CullEngineTest, CellsSortByTypeAndKeepEachTypesFirstInstance) {
  STreeInstance instances[] = {place(1, 1, 0, 1), place(0, 2, 0, 2), place(1, 3, 0, 3),
                               place(0, 4, 0, 4), place(0, 5, 0, 5), place(1, 90, 0, 90)};
  const float box[6] = {0, 0, 0, 100, 10, 100};
  CArborKitCullEngine engine;
  ASSERT_TRUE(engine.Init(instances, 6, 2, 2, 2, box));
  const SCullCell* first = engine.cell(0, 0);
  ASSERT_EQ(first->instances.size(), 5u);
  for (int32_t k = 0; k < 5; ++k) EXPECT_EQ(first->instances[k]->tree->typeIndex(), k < 3 ? 0 : 1) << k;
  EXPECT_EQ(first->firstInstance, (KitVector<int32_t>{0, 3}));
  EXPECT_EQ(engine.cell(1, 1)->firstInstance, (KitVector<int32_t>{-1, 0}));
  EXPECT_EQ(engine.cell(0, 1)->firstInstance, (KitVector<int32_t>{-1, -1}));
  EXPECT_EQ(engine.largestCellPopulation(), 5);
  EXPECT_TRUE(engine.hasBillboardScratch());
}

TEST_F(CullEngineTest, FrustumMarginIsTheLargestHorizontalRadius) {
  // The first instance's box, scaled by 3, reaches (3, 3): radius sqrt(18);
  // the last one's only sqrt(2).
  STreeInstance instances[] = {place(0, 10, 0, 10, 3.0f), place(0, 50, 0, 50)};
  CArborKitCullEngine engine;
  ASSERT_TRUE(engine.Init(instances, 2, 1, 2, 2, kNoBox));
  EXPECT_FLOAT_EQ(engine.frustumMargin(), std::sqrt(18.0f));
  // The frustum box reaches that far past the view's corners: looking along
  // +z from the origin, the camera point is the box's smallest z.
  const SCamera camera = lookAlong(0, 4, 0, 0, 1, 60, 1, 100);
  aim(engine, camera, 60, 1, 100);
  EXPECT_FLOAT_EQ(engine.frustumBoxMin()[2], -std::sqrt(18.0f));
  EXPECT_FLOAT_EQ(engine.frustumBoxMax()[2], 100.0f + std::sqrt(18.0f));
}

TEST_F(CullEngineTest, LodRunsFromOneAtNearToZeroAtFar) {
  // Camera at (10, 4, 100) looking along +x; near LOD 16, far LOD 64. Fast
  // square roots of 256, 1024 and 4096 are exact.
  STreeInstance instances[] = {place(0, 26, 4, 100), place(0, 42, 4, 100, 1.0f, 0.25f),
                               place(0, 74, 4, 100, 2.0f, 0.5f),
                               place(0, -30, 4, 100)};
  CArborKitCullEngine engine;
  aimAlongX(engine, instances, 4);
  if (HasFatalFailure()) return;

  EXPECT_EQ(instances[0].lod, 1.0f);
  EXPECT_FLOAT_EQ(instances[1].lod, 2.0f / 3.0f);
  EXPECT_EQ(instances[2].lod, 0.0f);
  EXPECT_EQ(instances[2].billboard, 1);
  EXPECT_EQ(instances[2].billboardFade, 1.0f);
  EXPECT_EQ(instances[0].culled, 0);
  EXPECT_EQ(instances[2].culled, 0);
  EXPECT_EQ(instances[3].culled, 1);  // 40 feet behind the camera

  // The walk gives type 0's drawable instances: not culled, LOD not 0.
  std::set<const STreeInstance*> walked;
  for (STreeInstance* i = engine.FirstInstance(0); i != nullptr; i = engine.NextInstance()) walked.insert(i);
  EXPECT_EQ(walked, (std::set<const STreeInstance*>{&instances[0], &instances[1]}));
  EXPECT_EQ(engine.FirstInstance(1), nullptr);  // no type 1 in any cell

  // Cells behind the camera are out of view; the cells ahead are in it.
  EXPECT_EQ(engine.cell(2, 3)->culled, 0);
  for (int32_t i = 0; i < engine.visibleCellCount(); ++i) {
    EXPECT_GE(engine.visibleCell(i)->boundsMax[0], 10.0f) << i;
  }

  // Billboards of near cells: only the billboard-flagged instance in view,
  // its template with position, angle, fade and scale written in.
  int32_t billboards = -1;
  int32_t total = 0;
  const CArbInterleavedBuffer* withBillboard = nullptr;
  for (CArbInterleavedBuffer* b = engine.FirstBillboardBuffer(billboards); b != nullptr;
       b = engine.NextBillboardBuffer(billboards)) {
    total += billboards;
    EXPECT_EQ(b->VertexCount(), billboards * 6);
    if (billboards > 0) withBillboard = b;
  }
  EXPECT_EQ(total, 1);
  ASSERT_NE(withBillboard, nullptr);
  EXPECT_EQ(withBillboard->VertexSize(), 60);
  EXPECT_EQ(withBillboard->TexCoordOffset(2), 48);
  EXPECT_EQ(withBillboard->TexCoordComponents(2), 3);
  const float* v = reinterpret_cast<const float*>(withBillboard->Data());
  const float* t = types[0]->billboardTemplate();
  for (int32_t k = 0; k < 6; ++k) {
    const float* vertex = v + k * 15;
    EXPECT_EQ(vertex[0], 74.0f);
    EXPECT_EQ(vertex[1], 4.0f);
    EXPECT_EQ(vertex[2], 100.0f);
    EXPECT_EQ(vertex[6], 0.5f);
    EXPECT_EQ(vertex[7], 1.0f);
    EXPECT_EQ(vertex[8], 2.0f);
    for (int32_t f : {3, 4, 5, 9, 10, 11, 12, 13, 14}) EXPECT_EQ(vertex[f], t[k * 15 + f]) << k << " " << f;
  }
  // After the last buffer the count stays as it was.
  billboards = 77;
  EXPECT_EQ(engine.NextBillboardBuffer(billboards), nullptr);
  EXPECT_EQ(billboards, 77);
}

TEST_F(CullEngineTest, PassSlabsLeaveOutInstancesWhollyOutsideThem) {
  // Camera at (10, 4, 100) looking along +x: instances 16 and 32 feet ahead
  // are both walked until a pass limits the walk along x.
  STreeInstance instances[] = {place(0, 26, 4, 100), place(0, 42, 4, 100, 1.0f, 0.25f)};
  CArborKitCullEngine engine;
  aimAlongX(engine, instances, 2);
  if (HasFatalFailure()) return;
  const float far = instances[1].tree->cullRadius() * instances[1].scale;
  auto walk = [&engine] { return walkedInstances(engine); };
  const std::set<const STreeInstance*> both = {&instances[0], &instances[1]};
  struct SCase {
    const char* what;
    float slab[5];
    std::set<const STreeInstance*> walked;
  } cases[] = {
      {"the far sphere wholly past max", {1, 0, 0, -1000, 42 - far - 0.5f}, {&instances[0]}},
      {"the far sphere touching max", {1, 0, 0, -1000, 42 - far + 0.5f}, both},
      {"both below min along -x", {-1, 0, 0, 0, 1000}, {}},
      {"an empty slab", {1, 0, 0, 3.4028235e38f, 1.1754944e-38f}, {}},
  };
  for (const SCase& c : cases) {
    engine.SetPassSlabs(c.slab, 1);
    EXPECT_EQ(walk(), c.walked) << c.what;
  }
  engine.SetPassSlabs(nullptr, 0);
  EXPECT_EQ(walk(), both) << "lifted";
}

TEST_F(CullEngineTest, APassProjectionLeavesOutTreesThatMissTheTarget) {
  // The same two trees along x, at 26 and 42. A map seen from above: clip x
  // = (x - centre) / half, clip y = z - 100, w = 1; then a map whose w turns
  // negative at x = 30 (the eye plane crosses the far tree's sphere too).
  STreeInstance instances[] = {place(0, 26, 4, 100), place(0, 42, 4, 100, 1.0f, 0.25f)};
  CArborKitCullEngine engine;
  aimAlongX(engine, instances, 2);
  if (HasFatalFailure()) return;
  const float near = instances[0].tree->cullRadius() * instances[0].scale;
  const float far = instances[1].tree->cullRadius() * instances[1].scale;
  auto walk = [&engine] { return walkedInstances(engine); };
  const std::set<const STreeInstance*> both = {&instances[0], &instances[1]};
  auto overhead = [](float centre, float half) {
    std::vector<float> m(16, 0.0f);
    m[0] = 1.0f / half;
    m[12] = -centre / half;
    m[9] = 1.0f;
    m[13] = -100.0f;
    m[15] = 1.0f;
    return m;
  };
  std::vector<float> behind(16, 0.0f);
  behind[0] = 0.01f;  // x / w small: in the map where w > 0
  behind[3] = -1.0f;  // w = 30 - x
  behind[15] = 30.0f;
  behind[9] = 0.01f;
  struct SCase {
    const char* what;
    std::vector<float> clip;
    std::set<const STreeInstance*> walked;
  } cases[] = {
      {"both in the map", overhead(34, 20), both},
      {"the map ends short of the far tree's sphere", overhead(0, 42 - far - 0.5f), {&instances[0]}},
      {"the map ends inside the far tree's sphere", overhead(0, 42 - far + 0.5f), both},
      {"the map ends inside the near tree's sphere", overhead(0, 26 - near + 0.5f), {&instances[0]}},
      {"the map ends short of both", overhead(0, 26 - near - 0.5f), {}},
      {"the eye plane cuts them", behind, both},
  };
  for (const SCase& c : cases) {
    engine.SetPassProjection(c.clip.data());
    EXPECT_EQ(walk(), c.walked) << c.what;
  }
  engine.SetPassProjection(nullptr);
  EXPECT_EQ(walk(), both) << "lifted";
}

TEST_F(CullEngineTest, APassCeilingLeavesOutTreesStandingWhollyAboveIt) {
  // The same two trees, the second standing 3 feet higher (its foot at 7).
  STreeInstance instances[] = {place(0, 26, 4, 100), place(0, 42, 7, 100)};
  CArborKitCullEngine engine;
  aimAlongX(engine, instances, 2);
  if (HasFatalFailure()) return;
  float box[6];
  instances[0].tree->GetBoundingBox(box);
  // The tree's lowest point: its foot, or its box when that reaches lower.
  const float drop = std::min(box[1], 0.0f);
  auto walk = [&engine] { return walkedInstances(engine); };
  const std::set<const STreeInstance*> both = {&instances[0], &instances[1]};
  struct SCase {
    float ceiling;
    std::set<const STreeInstance*> walked;
  } cases[] = {
      {4.0f + drop - 0.5f, {}},
      {4.0f + drop, {&instances[0]}},
      {7.0f + drop - 0.5f, {&instances[0]}},
      {7.0f + drop, both},
  };
  for (const SCase& c : cases) {
    engine.SetPassCeiling(c.ceiling);
    EXPECT_EQ(walk(), c.walked) << c.ceiling;
  }
  engine.SetPassCeiling(std::numeric_limits<float>::infinity());
  EXPECT_EQ(walk(), both) << "lifted";
}

TEST_F(CullEngineTest, FarCellsKeepTheBillboardsTheyWereFilledWith) {
  std::vector<STreeInstance> instances;
  for (int32_t k = 0; k < 4; ++k) instances.push_back(place(0, 150.0f + k, 0, 150.0f, 1.0f, 0.1f * k));
  const float box[6] = {0, 0, 0, 200, 20, 200};
  CArborKitCullEngine engine;
  ASSERT_TRUE(engine.Init(instances.data(), 4, 1, 4, 4, box));
  engine.m_fNearLod = 5.0f;
  engine.m_fFarLod = 10.0f;
  const SCamera camera = lookAlong(10, 4, 10, 1, 1, 60, 1, 500);
  aim(engine, camera, 60, 1, 500);
  const SCullCell* far = engine.cell(3, 3);
  ASSERT_EQ(far->culled, 0);
  ASSERT_EQ(far->nearFlag, 0);
  ASSERT_NE(far->billboardBuffer, nullptr);
  EXPECT_EQ(far->billboardCount, 4);
  const float* v = reinterpret_cast<const float*>(far->billboardBuffer->Data());
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(v[k * 90 + 0], 150.0f + k);
    EXPECT_EQ(v[k * 90 + 6], instances[k].rotation);
    EXPECT_EQ(v[k * 90 + 7], 1.0f);  // far billboards are fully faded in
  }
  // Far instances get no per-instance work.
  EXPECT_EQ(instances[0].lod, 1.0f);
  // A second update from a moved camera leaves the far cell's billboards.
  instances[0].scale = 5.0f;
  SCamera moved = camera;
  moved.position[1] = 5.0f;
  engine.SetCamera(moved.position, moved.view, moved.projection);
  engine.UpdateVisibility();
  EXPECT_EQ(reinterpret_cast<const float*>(far->billboardBuffer->Data())[8], 1.0f);
  EXPECT_EQ(engine.billboardBuffersCreated(), 1);
}

TEST_F(CullEngineTest, ANearCellTurningFarKeepsItsNearBillboards) {
  // In cell (2, 1): two trees 64 feet ahead (LOD 0: billboards) and one
  // 50 feet ahead (LOD about 0.3: no billboard yet).
  STreeInstance instances[] = {place(0, 74, 4, 100), place(0, 74, 4, 102), place(0, 60, 4, 100)};
  const float box[6] = {0, 0, 0, 200, 20, 200};
  CArborKitCullEngine engine;
  ASSERT_TRUE(engine.Init(instances, 3, 1, 4, 4, box));
  engine.m_fNearLod = 16.0f;
  engine.m_fFarLod = 64.0f;
  const SCamera camera = lookAlong(10, 4, 100, 1, 0, 60, 1, 500);
  aim(engine, camera, 60, 1, 500);
  const SCullCell* cell = engine.cell(2, 1);
  ASSERT_EQ(cell->nearFlag, 1);
  ASSERT_EQ(cell->billboardCount, 2);
  ASSERT_EQ(instances[2].billboard, 0);
  CArbInterleavedBuffer* buffer = cell->billboardBuffer;
  // The far LOD distance shrinks: the cell turns far while in view and
  // keeps the two billboards it was filled with as a near cell (a far fill
  // would have written three with fade 1 had it been far from the start).
  engine.m_fFarLod = 17.0f;
  engine.SetCamera(camera.position, camera.view, camera.projection);
  engine.UpdateVisibility();
  EXPECT_EQ(cell->nearFlag, 0);
  EXPECT_EQ(cell->billboardBuffer, buffer);
  EXPECT_EQ(cell->billboardCount, 2);
}

TEST_F(CullEngineTest, AnOrbitingCameraReusesItsBuffers) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> across(0.0f, 1000.0f);
  std::vector<STreeInstance> instances;
  for (int32_t k = 0; k < 3000; ++k) {
    const float x = across(random);
    const float z = across(random);
    instances.push_back(place(k % 2, x, 0, z));
  }
  CArborKitCullEngine engine;
  ASSERT_TRUE(engine.Init(instances.data(), static_cast<int32_t>(instances.size()), 2, 20, 20, kNoBox));
  engine.m_fNearLod = 50.0f;
  engine.m_fFarLod = 150.0f;
  int32_t mostAtOnce = 0;
  std::set<const SCullCell*> everVisible;
  for (int32_t frame = 0; frame < 360; ++frame) {
    const float a = frame * 0.0174533f * 2.0f;
    const float x = 500.0f + 350.0f * std::cos(a);
    const float z = 500.0f + 350.0f * std::sin(a);
    // Looking along the orbit's tangent.
    aim(engine, lookAlong(x, 20, z, -std::sin(a), std::cos(a), 50, 1, 400), 50, 1, 400);
    int32_t withInstances = 0;
    std::set<const SCullCell*> visible;
    for (int32_t i = 0; i < engine.visibleCellCount(); ++i) {
      visible.insert(engine.visibleCell(i));
      everVisible.insert(engine.visibleCell(i));
      if (!engine.visibleCell(i)->instances.empty()) ++withInstances;
    }
    mostAtOnce = std::max(mostAtOnce, withInstances);
    int32_t buffers = 0;
    int32_t count = 0;
    for (CArbInterleavedBuffer* b = engine.FirstBillboardBuffer(count); b != nullptr;
         b = engine.NextBillboardBuffer(count)) {
      ++buffers;
      EXPECT_LE(count, engine.largestCellPopulation());
    }
    ASSERT_EQ(buffers, withInstances) << frame;
    ASSERT_EQ(buffers + engine.freeBillboardBuffers(), engine.billboardBuffersCreated()) << frame;
  }
  EXPECT_GT(mostAtOnce, 0);
  EXPECT_LE(engine.billboardBuffersCreated(), mostAtOnce);
  EXPECT_LT(engine.billboardBuffersCreated(), static_cast<int32_t>(everVisible.size()));
}

// Keeps each device buffer's vertex bytes and, like the real device,
// refuses a buffer without vertices.
struct SContentDevice : CArbGeometryDevice {
  std::map<uint32_t, std::vector<uint8_t>> contents;
  uint32_t nextHandle = 1;
  uint32_t bound = 0;
  uint32_t create(const CArbGeometryBuffer& buffer) override {
    const auto* woven = dynamic_cast<const CArbInterleavedBuffer*>(&buffer);
    if (woven == nullptr || woven->VertexCount() <= 0) return 0;
    contents[nextHandle].assign(woven->Data(), woven->Data() + woven->VertexCount() * woven->VertexSize());
    return nextHandle++;
  }
  void destroy(uint32_t handle) override { contents.erase(handle); }
  bool bind(uint32_t handle, bool) override {
    bound = handle;
    return contents.count(handle) != 0;
  }
  void unbind() override { bound = 0; }
  bool drawArrays(uint32_t, int32_t, int32_t, int32_t) override { return true; }
  bool drawIndexed(uint32_t, int32_t, int32_t, int32_t) override { return true; }
};

TEST_F(CullEngineTest, EveryDrawnBillboardBufferHoldsItsCellsBillboardsOnTheDevice) {
  SContentDevice device;
  CScopedGeometryDevice scope(&device);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> across(0.0f, 1000.0f);
  std::vector<STreeInstance> instances;
  for (int32_t k = 0; k < 2000; ++k) {
    const float x = across(random);
    const float z = across(random);
    instances.push_back(place(k % 2, x, 0, z));
  }
  CArborKitCullEngine engine;
  ASSERT_TRUE(engine.Init(instances.data(), static_cast<int32_t>(instances.size()), 2, 20, 20, kNoBox));
  engine.m_fNearLod = 50.0f;
  engine.m_fFarLod = 150.0f;
  int32_t compared = 0;
  for (int32_t frame = 0; frame < 180; ++frame) {
    const float a = frame * 0.0174533f * 4.0f;
    const float x = 500.0f + 350.0f * std::cos(a);
    const float z = 500.0f + 350.0f * std::sin(a);
    aim(engine, lookAlong(x, 20, z, -std::sin(a), std::cos(a), 50, 1, 400), 50, 1, 400);
    int32_t count = 0;
    for (CArbInterleavedBuffer* b = engine.FirstBillboardBuffer(count); b != nullptr;
         b = engine.NextBillboardBuffer(count)) {
      if (count == 0) continue;
      ASSERT_TRUE(b->Bind(false)) << frame;
      const std::vector<uint8_t>& held = device.contents[device.bound];
      ASSERT_GE(held.size(), static_cast<size_t>(count) * kBillboardBytes) << frame;
      ASSERT_EQ(std::memcmp(held.data(), b->Data(), static_cast<size_t>(count) * kBillboardBytes), 0) << frame;
      ++compared;
    }
  }
  EXPECT_GT(compared, 1000);
  // Buffers came back through the free list, so the check above covered
  // buffers taken from it.
  EXPECT_LT(engine.billboardBuffersCreated(), 100);
}

TEST_F(CullEngineTest, AFarCellWhoseUploadWasRefusedUploadsOnTheNextUpdate) {
  // The device may refuse a buffer for a while (lost, or not current on
  // this thread); a far cell fills its buffer only once, so it must not be
  // left without device vertices for as long as it stays in view.
  SRecordingGeometryDevice device;
  CScopedGeometryDevice scope(&device);
  std::vector<STreeInstance> instances;
  for (int32_t k = 0; k < 4; ++k) instances.push_back(place(0, 150.0f + k, 0, 150.0f));
  const float box[6] = {0, 0, 0, 200, 20, 200};
  CArborKitCullEngine engine;
  ASSERT_TRUE(engine.Init(instances.data(), 4, 1, 4, 4, box));
  engine.m_fNearLod = 5.0f;
  engine.m_fFarLod = 10.0f;
  const SCamera camera = lookAlong(10, 4, 10, 1, 1, 60, 1, 500);
  device.refuse = true;
  aim(engine, camera, 60, 1, 500);
  const SCullCell* far = engine.cell(3, 3);
  ASSERT_EQ(far->nearFlag, 0);
  ASSERT_NE(far->billboardBuffer, nullptr);
  ASSERT_EQ(far->billboardCount, 4);
  EXPECT_FALSE(far->billboardBuffer->IsUploaded());
  device.refuse = false;
  SCamera moved = camera;
  moved.position[1] = 5.0f;
  aim(engine, moved, 60, 1, 500);
  ASSERT_EQ(far->billboardCount, 4);
  EXPECT_TRUE(far->billboardBuffer->IsUploaded());
  EXPECT_EQ(device.uploadedVertices, 24);
}

TEST_F(CullEngineTest, RadiusSearchEqualsBruteForce) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const int32_t count = 50 + static_cast<int32_t>(unit(random) * 600.0f);
    std::vector<STreeInstance> instances;
    for (int32_t k = 0; k < count; ++k) {
      // Some trees fall outside the given box and are clamped into the
      // edge cells.
      // (Drawn one by one: argument order is unspecified.)
      const float x = unit(random) * 600.0f - 50.0f;
      const float y = unit(random) * 5.0f;
      const float z = unit(random) * 400.0f - 50.0f;
      const float scale = 0.5f + unit(random);
      instances.push_back(place(k % 2, x, y, z, scale));
    }
    const float box[6] = {0, 0, 0, 500, 30, 300};
    CArborKitCullEngine engine;
    const int32_t rows = 2 + static_cast<int32_t>(unit(random) * 20.0f);
    const int32_t columns = 2 + static_cast<int32_t>(unit(random) * 20.0f);
    ASSERT_TRUE(engine.Init(instances.data(), count, 2, rows, columns, seed % 2 == 0 ? box : kNoBox));
    KitVector<STreeInstance*> found;
    for (int32_t query = 0; query < 300; ++query) {
      const float centre[3] = {unit(random) * 700.0f - 100.0f, 0.0f, unit(random) * 500.0f - 100.0f};
      const float radius = query % 10 == 0 ? unit(random) * 600.0f : unit(random) * 80.0f;
      engine.FindInstancesInRadius(centre, radius, found);
      std::vector<const STreeInstance*> expected;
      for (const STreeInstance& i : instances) {
        const float dx = i.position[0] - centre[0];
        const float dz = i.position[2] - centre[2];
        if (dx * dx + dz * dz <= radius * radius) expected.push_back(&i);
      }
      std::vector<const STreeInstance*> actual(found.begin(), found.end());
      std::sort(actual.begin(), actual.end());
      ASSERT_EQ(actual, expected) << "seed " << seed << " query " << query;
    }
  }
}

// Answers null for blocks of one size, serves the rest from the C heap.
struct SSizeFailingAllocator : SRecordingKitAllocator {
  size_t failSize = 0;
  void* Alloc(size_t size, size_t alignment) override {
    if (size == failSize) return nullptr;
    return SRecordingKitAllocator::Alloc(size, alignment);
  }
};

TEST_F(CullEngineTest, BlocksThatCannotBeAllocatedAreNeverWritten) {
  std::vector<STreeInstance> instances;
  for (int32_t k = 0; k < 6; ++k) instances.push_back(place(0, 150.0f + k, 0, 150.0f));
  const float box[6] = {0, 0, 0, 200, 20, 200};
  const SCamera camera = lookAlong(10, 4, 10, 1, 1, 60, 1, 500);
  testing::internal::CaptureStdout();
  {
    // No scratch: buffers are taken but hold no billboards.
    SSizeFailingAllocator allocator;
    allocator.failSize = 6 * kBillboardBytes;
    CScopedKitAllocator scope(&allocator);
    CArborKitCullEngine engine;
    ASSERT_TRUE(engine.Init(instances.data(), 6, 1, 4, 4, box));
    EXPECT_FALSE(engine.hasBillboardScratch());
    engine.m_fFarLod = 10.0f;
    aim(engine, camera, 60, 1, 500);
    int32_t count = -1;
    ASSERT_NE(engine.FirstBillboardBuffer(count), nullptr);
    EXPECT_EQ(count, 0);
  }
  {
    // No buffers: no cell gets one, the walk is empty.
    SSizeFailingAllocator allocator;
    allocator.failSize = sizeof(CArbInterleavedBuffer);
    CScopedKitAllocator scope(&allocator);
    CArborKitCullEngine engine;
    ASSERT_TRUE(engine.Init(instances.data(), 6, 1, 4, 4, box));
    engine.m_fFarLod = 10.0f;
    aim(engine, camera, 60, 1, 500);
    int32_t count = -1;
    EXPECT_EQ(engine.FirstBillboardBuffer(count), nullptr);
    EXPECT_EQ(engine.billboardBuffersCreated(), 0);
    EXPECT_EQ(engine.cell(3, 3)->billboardBuffer, nullptr);
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("ERROR - throw not sent because exceptions are disabled\n"), std::string::npos);
}

TEST_F(CullEngineTest, EveryKitByteComesBack) {
  const int64_t before = kitBytesInUse();
  {
    std::vector<STreeInstance> instances;
    for (int32_t k = 0; k < 40; ++k) instances.push_back(place(k % 2, 5.0f * k, 0, 3.0f * k));
    CArborKitCullEngine engine;
    ASSERT_TRUE(engine.Init(instances.data(), 40, 2, 5, 5, kNoBox));
    aim(engine, lookAlong(0, 4, 0, 1, 1, 60, 1, 500), 60, 1, 500);
    aim(engine, lookAlong(200, 4, 120, -1, -1, 60, 1, 500), 60, 1, 500);
    EXPECT_GT(kitBytesInUse(), before);
  }
  EXPECT_EQ(kitBytesInUse(), before);
}

}  // namespace
