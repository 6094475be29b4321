// The foliage manager on a recording layer: settings and grid numbers, the
// view state and shadow matrix, the load's lock sequence and its failure
// paths, loading frames drawn while it loads, and the kit's bytes.

#include "foliage/foliage_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "render/foliage_hooks.h"
#include "render/frame_cycle.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"

namespace {

// Records every call with the lock depth it saw; fails or throws on demand.
class CRecordingLayer : public IFoliageLayer {
 public:
  std::vector<std::string> calls;
  std::string failAt;   ///< call that answers false
  std::string throwAt;  ///< call that throws std::bad_alloc
  // Points at the owner's lock counter, so that each call can be stamped with the depth it ran at.
  // While it is null, depthAt stays empty.
  const int32_t* depth = nullptr;
  // Keyed by call name, so a repeated call overwrites the earlier depth and only the latest one
  // can be checked.
  std::map<std::string, int32_t> depthAt;
  std::vector<std::string> paths;
  float nearDistance = 0, farDistance = 0, brightness = 0;
  int32_t columns = 0, rows = 0;
  float gridMin[3] = {}, gridMax[3] = {};
  SFoliageViewState view;
  // setShadowViewState copies six floats here, so the caller's fog array must hold two more values
  // after the four of the colour.
  float shadowFog[6] = {}, shadowMatrix[16] = {};
  int32_t forests = 0, grasses = 0;  ///< live objects
  // Gives the kit's byte count something to measure: loadTreeModels allocates it and destroyForest
  // gives it back.
  int32_t* kitBlock = nullptr;
  // Runs inside loadInstances before the call is recorded, which lets a test act at the moment the
  // instance file would be read.
  std::function<void()> whileReading;

  // Records the name and depth before it throws or answers false, so a failing call still shows up
  // in calls and depthAt.
  bool step(const std::string& name) {
    calls.push_back(name);
    if (depth != nullptr) depthAt[name] = *depth;
    if (throwAt == name) throw std::bad_alloc();
    return failAt != name;
  }
  void setDevice() override { step("setDevice"); }
  void createForest() override { step("createForest"); ++forests; }
  // Drops the kit block along with the forest. Clearing the pointer keeps a second destroy from
  // handing back the same block, and a destroy without a matching create drives forests below
  // zero, where the count checks catch it.
  void destroyForest() override {
    step("destroyForest");
    --forests;
    kitDeleteArray(kitBlock);
    kitBlock = nullptr;
  }
  bool loadWind(const char* file) override { paths.push_back(file); return step("loadWind"); }
  void setDetailRange(float n, float f) override { nearDistance = n; farDistance = f; step("setDetailRange"); }
  void setBillboardBrightness(float b) override { brightness = b; step("setBillboardBrightness"); }
  void setKitStaticOption(bool) override { step("setKitStaticOption"); }
  // Sets *loaded only on success; when the step fails or throws, the caller's flag keeps the value
  // it had.
  bool loadInstances(const char* path, uint8_t* loaded) override {
    paths.push_back(path);
    if (whileReading) whileReading();
    if (!step("loadInstances")) return false;
    *loaded = 1;
    return true;
  }
  // Allocates before the step can fail or throw, so a failed model load leaves a live block
  // behind. The byte count returns to its start only if the manager then destroys the half-loaded
  // forest.
  bool loadTreeModels(const char* folder) override {
    paths.push_back(folder);
    kitBlock = kitNewArray<int32_t>(1000, "test trees");
    return step("loadTreeModels");
  }
  bool initCullingGrid(int32_t c, int32_t r, const float* mn, const float* mx) override {
    columns = c;
    rows = r;
    for (int i = 0; i < 3; ++i) gridMin[i] = mn[i], gridMax[i] = mx[i];
    return step("initCullingGrid");
  }
  // The step comes before the count, so a throw here leaves no live grass. A destroyGrass call
  // after such a throw would take grasses to -1.
  void createGrass() override { step("createGrass"); ++grasses; }
  void destroyGrass() override { step("destroyGrass"); --grasses; }
  bool loadGrass(const char* folder, const char* list) override {
    paths.push_back(std::string(folder) + "|" + list);
    return step("loadGrass");
  }
  void setViewState(const SFoliageViewState& s) override { view = s; step("setViewState"); }
  // Folds the arguments into the recorded name: mask 15 with the outdoor flag set becomes
  // "drawForest15o", without it "drawForest15". The sun record and the height limit are not
  // recorded.
  void drawForest(int32_t mask, bool outdoor, const void*, float) override {
    step("drawForest" + std::to_string(mask) + (outdoor ? "o" : ""));
  }
  // Hands out fixed numbers that the render test looks for again in the renderer's statistics.
  void takeForestCounters(uint32_t* t, uint32_t* d) override { *t = 120; *d = 7; step("counters"); }
  void drawGrass(float) override { step("drawGrass"); }
  void setShadowViewState(const float* fog, const float* m) override {
    std::memcpy(shadowFog, fog, sizeof(shadowFog));
    std::memcpy(shadowMatrix, m, sizeof(shadowMatrix));
    step("setShadowViewState");
  }
  void drawForestShadows(const float*, const float*, const float*, int32_t) override { step("drawForestShadows"); }
};

class FoliageManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The counter rises after the mutex is taken and falls before it is released, so depth is only
    // changed by the thread that holds the mutex.
    manager.lock = [this] { mutex.lock(); ++depth; };
    manager.unlock = [this] { --depth; mutex.unlock(); };
    // Notes the path even when the file is reported as missing (-1), and copies no more than
    // capacity bytes, as the seam requires.
    manager.readFile = [this](const char* path, char* buffer, int32_t capacity) -> int32_t {
      readPaths.push_back(path);
      if (!settingsExists) return -1;
      const int32_t n = std::min<int32_t>(capacity, static_cast<int32_t>(settings.size()));
      std::memcpy(buffer, settings.data(), n);
      return n;
    };
    manager.setBounds = [this](float* mn, float* mx) {
      std::memcpy(mn, boundsMin, sizeof(boundsMin));
      std::memcpy(mx, boundsMax, sizeof(boundsMax));
    };
    layer.depth = &depth;
  }

  CRecordingLayer layer;
  CFoliageManager manager{&layer};
  // Recursive, because the manager may take the render lock again on a thread that already holds
  // it.
  std::recursive_mutex mutex;
  int32_t depth = 0;
  bool settingsExists = true;
  // FarLod is a distance, not a range: these values give a near distance of 100 and a range of 700
  // - 100 = 600.
  std::string settings = "NearLod=100\nFarLod=700\nBillboardBrightness=1.5\n";
  std::vector<std::string> readPaths;
  float boundsMin[3] = {0, 0, 0};
  // With 100 units per cell, the 1000 by 250 ground extent gives 11 columns and 3 rows; the height
  // of 50 plays no part in the cell counts.
  float boundsMax[3] = {1000, 50, 250};
};

TEST(ForestSettingsTest, SettingsAndGridNumbers) {
  struct SCase {
    const char* text;
    float nearLod, lodRange, brightness;
  };
  // The near default is settled before the range is worked out: with NearLod=0 and FarLod=300 the
  // near distance stays 200, so the range is 300 - 200 = 100. A key may be followed by an equals
  // sign, a colon or a space, and one without a number counts as missing.
  const SCase cases[] = {
      {"", 200, 450, 1.08f},
      {"NearLod=0\nFarLod=300", 200, 100, 1.08f},
      {"NearLod=100 FarLod=700", 100, 600, 1.08f},
      {"x NearLod:250\r\nBillboardBrightness=0", 250, 450, 1.08f},
      {"BillboardBrightness 0.75", 200, 450, 0.75f},
      {"FarLod=abc NearLod=", 200, 450, 1.08f},
  };
  for (const SCase& c : cases) {
    const SForestSettings s = parseForestSettings(c.text, std::strlen(c.text));
    EXPECT_FLOAT_EQ(s.nearLod, c.nearLod) << c.text;
    EXPECT_FLOAT_EQ(s.lodRange, c.lodRange) << c.text;
    EXPECT_FLOAT_EQ(s.billboardBrightness, c.brightness) << c.text;
  }
  // Past 1023 bytes nothing is looked at.
  std::string longText(1023, ' ');
  // The key starts at offset 1023, the first byte outside the window, so the near distance keeps
  // its default of 200.
  longText += "NearLod=99";
  EXPECT_FLOAT_EQ(parseForestSettings(longText.data(), longText.size()).nearLod, 200.0f);

  struct SGrid {
    float mn[3], mx[3];
    int32_t columns, rows;
    float gx0, gx1;
  };
  // The counts match whole hundreds plus one: 1000 gives 11, 250 gives 3 and 99.9 gives 1. A box
  // with next to no extent, such as 0.5 units or none, is replaced by one from -2500 to 2500 with
  // 50 by 50 cells.
  const SGrid grids[] = {
      {{0, 0, 0}, {1000, 10, 250}, 11, 3, 0, 1000},
      {{-50, 0, -50}, {49.9f, 0, 49.9f}, 1, 1, -50, 49.9f},
      {{5, 5, 5}, {5.5f, 5.5f, 5.5f}, 50, 50, -2500, 2500},
      {{0, 0, 0}, {0, 0, 0}, 50, 50, -2500, 2500},
  };
  for (const SGrid& g : grids) {
    const SCullingGrid grid = cullingGridFor(g.mn, g.mx);
    EXPECT_EQ(grid.columns, g.columns);
    EXPECT_EQ(grid.rows, g.rows);
    EXPECT_FLOAT_EQ(grid.minimum[0], g.gx0);
    EXPECT_FLOAT_EQ(grid.maximum[0], g.gx1);
  }
  // The replacement box is flat at the top: its maximum height is 0, not the 5.5 of the box passed
  // in.
  EXPECT_FLOAT_EQ(cullingGridFor(grids[2].mn, grids[2].mx).maximum[1], 0.0f);
}

TEST(ForestSettingsTest, ProjectionFieldOfViewAndShadowMatrix) {
  float p[16];
  buildFoliageProjection(2.0f, 3.0f, 1.0f, 1001.0f, p);
  const float q = 1001.0f / 1000.0f;
  // The near distance is 1, so the depth offset -near q is simply -q, here -1.001.
  const float expected[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, q, 1, 0, 0, -q, 0};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(p[i], expected[i]) << i;
  // A point at the near distance maps to depth 0, at the far one to 1.
  EXPECT_NEAR((1.0f * p[10] + p[14]) / 1.0f, 0.0f, 1e-6f);
  // The projected w equals the view depth, hence the division: (1001 x 1.001 - 1.001) / 1001 = 1.
  EXPECT_NEAR((1001.0f * p[10] + p[14]) / 1001.0f, 1.0f, 1e-6f);
  EXPECT_NEAR(foliageFieldOfView(1.0f), 90.0f, 1e-4f);
  // 1/sqrt(3) is the tangent of 30 degrees, and twice that is 60.
  EXPECT_NEAR(foliageFieldOfView(std::sqrt(3.0f)), 60.0f, 1e-4f);

  // V: a translation with junk in its last column; P: a diagonal scale.
  const float v[16] = {1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 7, 10, 20, 30, 9};
  const float s[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
  float out[16];
  // The 5, 6, 7 and 9 in V must not survive. Left in place, the 9 would turn up as the last
  // element of the result instead of 1.
  buildShadowViewProjection(v, s, out);
  // V x P with V's last column (0,0,0,1) is rows (2,0,0,0) (0,3,0,0)
  // (0,0,4,0) (20,60,120,1); out is its transpose.
  const float want[16] = {2, 0, 0, 20, 0, 3, 0, 60, 0, 0, 4, 120, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[i], want[i]) << i;
}

TEST(QuenholdAllocatorTest, AllocatesFreesAndThrows) {
  CAKQuenholdAllocator allocator;
  // Calls go through the base class, as the kit makes them, so the overrides are what gets tested.
  CArborKitAllocator& kit = allocator;
  EXPECT_EQ(kit.Reserved(), 0);
  void* block = kit.Alloc(64, 16);
  ASSERT_NE(block, nullptr);
  std::memset(block, 1, 64);
  kit.Free(block);
  kit.Free(nullptr);
  // Half of the address range is more than the heap can supply, so this reaches the failure path,
  // which must throw and not return null.
  EXPECT_THROW(kit.Alloc(static_cast<size_t>(-1) / 2, 16), std::bad_alloc);
}

TEST_F(FoliageManagerTest, ConstructionInstallsTheAllocator) {
  // Before a load the manager holds its own initial values, 150 and 500, which differ from the
  // parser's defaults of 200 and 450.
  EXPECT_FLOAT_EQ(manager.nearLod(), 150.0f);
  EXPECT_FLOAT_EQ(manager.lodRange(), 500.0f);
  EXPECT_NE(kitGetAllocator(), nullptr);
}

TEST_F(FoliageManagerTest, LoadsInOrderAndUnloadsToZeroKitBytes) {
  // The test compares with a starting count, so kit memory already in use elsewhere does not
  // disturb it.
  const int64_t before = kitBytesInUse();
  // The folder and the extension are both stripped, leaving "Lake1" as the name from which the
  // forest and grass paths are built.
  ASSERT_TRUE(manager.loadFoliageForLevel("Levels\\Lake1.set"));
  EXPECT_EQ(depth, 0);
  EXPECT_TRUE(manager.hasForest());
  EXPECT_TRUE(manager.hasGrass());
  EXPECT_FALSE(manager.loading());
  EXPECT_STREQ(manager.setName(), "Lake1");
  const std::vector<std::string> order = {
      "setDevice", "createForest", "loadWind", "setDetailRange", "setBillboardBrightness",
      "setKitStaticOption", "loadInstances", "loadTreeModels", "initCullingGrid", "createGrass",
      "loadGrass"};
  EXPECT_EQ(layer.calls, order);
  // Device work under the lock, file reads and the grid without it.
  EXPECT_EQ(layer.depthAt["createForest"], 1);
  EXPECT_EQ(layer.depthAt["loadWind"], 0);
  EXPECT_EQ(layer.depthAt["loadInstances"], 0);
  EXPECT_EQ(layer.depthAt["loadTreeModels"], 1);
  EXPECT_EQ(layer.depthAt["initCullingGrid"], 0);
  EXPECT_EQ(layer.depthAt["loadGrass"], 1);
  EXPECT_EQ(readPaths, std::vector<std::string>{"art\\Forest\\Lake1\\Lake1.ini"});
  const std::vector<std::string> paths = {"art\\Forest\\ArborWind.ini", "art\\Forest\\Lake1\\Lake1.akf",
                                          "art\\Forest\\Lake1\\",
                                          "art\\Grass\\Lake1\\|Lake1.txt"};
  EXPECT_EQ(layer.paths, paths);
  EXPECT_FLOAT_EQ(layer.nearDistance, 100.0f);
  // The layer is given the far distance, not the range: 100 + 600 = 700.
  EXPECT_FLOAT_EQ(layer.farDistance, 700.0f);
  EXPECT_FLOAT_EQ(layer.brightness, 1.08f);  // the file's value stays with the manager
  EXPECT_FLOAT_EQ(manager.billboardBrightness(), 1.5f);
  EXPECT_EQ(layer.columns, 11);
  EXPECT_EQ(layer.rows, 3);
  EXPECT_GT(kitBytesInUse(), before);

  manager.unloadFoliage();
  EXPECT_EQ(layer.depthAt["destroyForest"], 1);
  EXPECT_EQ(depth, 0);
  EXPECT_FALSE(manager.hasForest());
  EXPECT_FALSE(manager.hasGrass());
  // Exactly zero shows one destroy for each create; a forest destroyed twice would leave -1.
  EXPECT_EQ(layer.forests, 0);
  EXPECT_EQ(layer.grasses, 0);
  EXPECT_EQ(kitBytesInUse(), before);
}

TEST_F(FoliageManagerTest, FailurePathsRestoreTheLockAndLeaveNothing) {
  struct SCase {
    const char* failAt;
    const char* throwAt;
    bool forest, grass;
  };
  // Forest and grass fail independently. A failure in a forest step drops the forest but still
  // loads the grass, and a failure in a grass step keeps the forest. An answer of false and a
  // thrown std::bad_alloc must lead to the same result.
  const SCase cases[] = {
      {"loadInstances", "", false, true},  {"loadTreeModels", "", false, true},
      {"initCullingGrid", "", false, true}, {"loadGrass", "", true, false},
      {"", "loadWind", false, true},       {"", "loadInstances", false, true},
      {"", "loadTreeModels", false, true}, {"", "initCullingGrid", false, true},
      {"", "createGrass", true, false},    {"", "loadGrass", true, false},
  };
  for (const SCase& c : cases) {
    CRecordingLayer local;
    local.depth = &depth;
    local.failAt = c.failAt;
    local.throwAt = c.throwAt;
    const int64_t before = kitBytesInUse();
    {
      // Lives in an inner block so that it is destroyed before the final byte count, while the
      // layer it points to is still alive.
      CFoliageManager m(&local);
      // The copied functions still refer to the fixture, so this manager shares its mutex and
      // depth counter.
      m.lock = manager.lock;
      m.unlock = manager.unlock;
      m.readFile = manager.readFile;
      m.setBounds = manager.setBounds;
      // Failing to load the foliage does not fail the level: the answer is false only for a null
      // or empty name.
      EXPECT_TRUE(m.loadFoliageForLevel("Lake2"));
      EXPECT_EQ(depth, 0) << c.failAt << c.throwAt;
      EXPECT_EQ(m.hasForest(), c.forest) << c.failAt << c.throwAt;
      EXPECT_EQ(m.hasGrass(), c.grass) << c.failAt << c.throwAt;
      EXPECT_EQ(local.forests, c.forest ? 1 : 0) << c.failAt << c.throwAt;
      EXPECT_EQ(local.grasses, c.grass ? 1 : 0) << c.failAt << c.throwAt;
      // Must also cope with a partial load, releasing only the half that is there.
      m.unloadFoliage();
    }
    EXPECT_EQ(kitBytesInUse(), before) << c.failAt << c.throwAt;
  }
}

TEST_F(FoliageManagerTest, NamesThatLoadNothing) {
  EXPECT_FALSE(manager.loadFoliageForLevel(nullptr));
  EXPECT_FALSE(manager.loadFoliageForLevel(""));
  // A name whose folder would not fit loads no foliage rather than a cut path.
  const std::string longName(280, 'a');
  // Still answers true, because the name is neither null nor empty, yet the layer sees no call at
  // all, not even setDevice.
  EXPECT_TRUE(manager.loadFoliageForLevel(longName.c_str()));
  EXPECT_TRUE(layer.calls.empty());
  EXPECT_FALSE(manager.hasForest());
  EXPECT_EQ(depth, 0);
}

TEST_F(FoliageManagerTest, MissingSettingsKeepDefaults) {
  settingsExists = false;
  ASSERT_TRUE(manager.loadFoliageForLevel("Lake3.set"));
  // The load replaces the initial 150 and 500 with the parser's defaults even when there is no
  // file, and the far distance becomes 200 + 450 = 650.
  EXPECT_FLOAT_EQ(manager.nearLod(), 200.0f);
  EXPECT_FLOAT_EQ(manager.lodRange(), 450.0f);
  EXPECT_FLOAT_EQ(layer.farDistance, 650.0f);
  manager.unloadFoliage();
}

TEST_F(FoliageManagerTest, LoadingFramesAreDrawnWhileFilesAreRead) {
  std::atomic<bool> stop{false};
  std::atomic<int32_t> frames{0};
  // Takes the mutex directly and leaves depth alone, so the counter is still changed only by the
  // loading thread. The sleep between frames gives the loader a chance to take the lock.
  std::thread loadingScreen([&] {
    while (!stop) {
      {
        std::lock_guard<std::recursive_mutex> frame(mutex);
        ++frames;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  // The instance file is read without the lock: a frame must get through.
  layer.whileReading = [&] {
    // Waits until the other thread finishes one more frame, which it can do only while the lock is
    // free. The five-second limit ends the wait if the lock is still held, so the test cannot hang
    // here.
    const int32_t seen = frames;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (frames == seen && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  };
  const int32_t start = frames;
  ASSERT_TRUE(manager.loadFoliageForLevel("Lake4"));
  const int32_t during = frames - start;
  stop = true;
  // The thread uses the fixture's mutex and this function's locals, so it has to end before they
  // do.
  loadingScreen.join();
  EXPECT_GT(during, 0);
  manager.unloadFoliage();
}

TEST_F(FoliageManagerTest, RenderPassesTheViewStateAndCounts) {
  ASSERT_TRUE(manager.loadFoliageForLevel("Lake5"));
  // The byte colours reach the layer as fractions of 255, so 51 becomes 0.2.
  CMini3D::setFog(255, 0, 51, 10.0f, 900.0f, 1.0f);
  CMini3D::setOrthographic(0);
  g_mini3d.projScaleX = 1.5f;
  g_mini3d.projScaleY = 2.0f;
  g_mini3d.nearClip = 2.0f;
  g_mini3d.farClip = 1002.0f;
  g_mini3d.halfWidth = 400.0f;
  // The half height is stored negated; the aspect ratio must come out positive, 400 / 300.
  g_mini3d.negHalfHeight = -300.0f;
  manager.playTime = [] { return 12.5f; };
  // Cleared so that the 120 faces and 7 draw calls checked below can only come from this one draw.
  g_mini3d.renderStats.clear();
  layer.calls.clear();
  manager.renderFoliage(true, nullptr);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"setViewState", "drawForest15o", "counters", "drawGrass"}));
  EXPECT_FLOAT_EQ(layer.view.fogColour[0], 1.0f);
  EXPECT_FLOAT_EQ(layer.view.fogColour[1], 0.0f);
  EXPECT_FLOAT_EQ(layer.view.fogColour[2], 0.2f);
  EXPECT_FLOAT_EQ(layer.view.fogColour[3], 1.0f);
  EXPECT_FLOAT_EQ(layer.view.fogStart, g_mini3d.fogStart);
  // A vertical scale of 2 gives 2 atan(1/2), about 53.13 degrees; the long factor converts radians
  // to degrees.
  EXPECT_FLOAT_EQ(layer.view.fieldOfViewDegrees, 2.0f * std::atan(0.5f) * 57.2957763671875f);
  EXPECT_FLOAT_EQ(layer.view.aspect, 400.0f / 300.0f);
  EXPECT_FLOAT_EQ(layer.view.projection[0], 1.5f);
  EXPECT_FLOAT_EQ(layer.view.projection[14], -2.0f * 1002.0f / 1000.0f);
  EXPECT_FLOAT_EQ(layer.view.time, 12.5f);
  EXPECT_EQ(g_mini3d.renderStats.faces, 120u);
  EXPECT_EQ(g_mini3d.renderStats.drawCalls, 7u);

  layer.calls.clear();
  // With no trapezoid, the matrix handed over is the plain transposed view-projection, which is
  // rebuilt below from the same renderer state.
  manager.renderFoliageShadows(nullptr, nullptr);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"setShadowViewState", "drawForestShadows"}));
  EXPECT_FLOAT_EQ(layer.shadowFog[4], -1.0f);
  EXPECT_FLOAT_EQ(layer.shadowFog[5], -1.0f);
  float view[16];
  float projection[16];
  float expected[16];
  CMini3D::getViewMatrix(view);
  getProjectionMatrix(projection);
  buildShadowViewProjection(view, projection, expected);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(layer.shadowMatrix[i], expected[i]) << i;

  // A map's trapezoid follows the light camera, as for the map's other
  // casters: a point lands at (p x V x P) x trapezoid, row vectors.
  const float trapezoid[16] = {2, 0, 0, 0, 0, 0.5f, 0, 0.25f, 0, 0, 1, 0, -1, 0.5f, 0, 1};
  manager.renderFoliageShadows(trapezoid, nullptr);
  float v[16];
  std::memcpy(v, view, sizeof(v));
  // Repeats what buildShadowViewProjection does to the view's last column, so both sides start
  // from the same matrix.
  v[3] = v[7] = v[11] = 0.0f;
  v[15] = 1.0f;
  const float point[4] = {3.0f, -2.0f, 7.0f, 1.0f};
  float camera[4] = {};
  float clip[4] = {};
  // Multiplies the point by V x P the long way: column is one element of the product, and eye sums
  // the four weighted by the point.
  for (int c = 0; c < 4; ++c) {
    float eye = 0.0f;
    for (int k = 0; k < 4; ++k) {
      float column = 0.0f;
      for (int j = 0; j < 4; ++j) column += v[k * 4 + j] * projection[j * 4 + c];
      eye += point[k] * column;
    }
    camera[c] = eye;
  }
  for (int c = 0; c < 4; ++c) {
    for (int k = 0; k < 4; ++k) clip[c] += camera[k] * trapezoid[k * 4 + c];
  }
  for (int c = 0; c < 4; ++c) {
    float stored = 0.0f;
    // The stored matrix is transposed, so each clip component is the dot product of one of its
    // rows with the point.
    for (int r = 0; r < 4; ++r) stored += point[r] * layer.shadowMatrix[c * 4 + r];
    // The two sides add their products in a different order, so the tolerance grows with the size
    // of the value.
    EXPECT_NEAR(stored, clip[c], 1e-3f * (1.0f + std::fabs(clip[c]))) << c;
  }

  // Nothing while orthographic, nothing without foliage.
  CMini3D::setOrthographic(1);
  layer.calls.clear();
  manager.renderFoliage(true, nullptr);
  EXPECT_TRUE(layer.calls.empty());
  // Perspective is switched back on first, so that the empty call list below is due to the unload
  // and not to the orthographic mode.
  CMini3D::setOrthographic(0);
  manager.unloadFoliage();
  layer.calls.clear();
  manager.renderFoliage(true, nullptr);
  manager.renderFoliageShadows(nullptr, nullptr);
  EXPECT_TRUE(layer.calls.empty());
}

}  // namespace

namespace {

TEST_F(FoliageManagerTest, DeviceResetReleasesAndReloadsTheSameSet) {
  manager.releaseForDeviceReset();
  manager.restoreAfterDeviceReset();
  EXPECT_TRUE(layer.calls.empty());  // nothing loaded: nothing to do

  ASSERT_TRUE(manager.loadFoliageForLevel("Sets\\Lake6.set"));
  const int64_t loaded = kitBytesInUse();
  layer.calls.clear();
  // Emptied so that index 1 below is the instance file of the second load, right after the wind
  // file at index 0.
  layer.paths.clear();
  manager.releaseForDeviceReset();
  EXPECT_FALSE(manager.hasForest());
  EXPECT_EQ(layer.forests, 0);
  manager.restoreAfterDeviceReset();
  EXPECT_TRUE(manager.hasForest());
  EXPECT_TRUE(manager.hasGrass());
  EXPECT_EQ(layer.forests, 1);
  EXPECT_EQ(layer.paths[1], "art\\Forest\\Lake6\\Lake6.akf");
  // Equal counts show that the first load's kit memory was given back; otherwise the reload would
  // have added to it.
  EXPECT_EQ(kitBytesInUse(), loaded);
  EXPECT_EQ(depth, 0);
  manager.unloadFoliage();
}

}  // namespace

namespace {

TEST_F(FoliageManagerTest, InstalledManagerAnswersTheHooks) {
  installFoliageManager(&manager);
  g_foliageHooks.beginFoliageLoad();
  // The loading flag is already up before a set is named; a finished load clears it.
  EXPECT_TRUE(manager.loading());
  ASSERT_TRUE(g_foliageHooks.loadFoliageForLevel("Lake7"));
  // The projection mode is global state that another test may have changed, and nothing is drawn
  // while it is orthographic.
  CMini3D::setOrthographic(0);
  layer.calls.clear();
  g_foliageHooks.renderFoliage(false, nullptr, std::numeric_limits<float>::infinity());
  g_foliageHooks.renderFoliageShadows(nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(layer.calls, (std::vector<std::string>{"setViewState", "drawForest15", "counters", "drawGrass",
                                                   "setShadowViewState", "drawForestShadows"}));
  g_foliageHooks.releaseForDeviceReset();
  EXPECT_FALSE(manager.hasForest());
  g_foliageHooks.restoreAfterDeviceReset();
  EXPECT_TRUE(manager.hasForest());
  g_foliageHooks.unloadFoliage();
  EXPECT_FALSE(manager.hasForest());
  EXPECT_FALSE(manager.hasGrass());
  // The hooks must let go of the manager here, since it belongs to the fixture and is gone once
  // the test ends.
  installFoliageManager(nullptr);
  EXPECT_EQ(g_foliageHooks.renderFoliage, nullptr);
}

}  // namespace

#include "foliage_writer/forest_files.h"

namespace {

// The manager reads what the settings writer writes, and nothing past the
// first 1023 bytes.
TEST(ForestSettingsTest, ReadsTheWrittenSettingsFile) {
  struct SCase {
    SForestSettingsText text;
    float nearLod, lodRange, brightness;
  };
  SForestSettingsText full;
  full.nearLod = 120;
  full.farLod = 520;
  full.billboardBrightness = 0.9f;
  SForestSettingsText noNear = full;
  // Without a near value the default of 200 applies, so the range is 520 - 200 = 320.
  noNear.withNearLod = false;
  SForestSettingsText zeroNear = full;
  zeroNear.nearLod = 0;
  zeroNear.farLod = 300;
  SForestSettingsText noBrightness = full;
  noBrightness.withBrightness = false;
  SForestSettingsText padded = full;
  // Pushes every key past the 1023 bytes that are looked at, so all three settings keep their
  // defaults.
  padded.leadingPadding = 1100;
  const SCase cases[] = {
      {full, 120, 400, 0.9f},         {noNear, 200, 320, 0.9f},
      {zeroNear, 200, 100, 0.9f},     {noBrightness, 120, 400, 1.08f},
      {padded, 200, 450, 1.08f},
  };
  for (const SCase& c : cases) {
    const std::string text = writeForestSettings(c.text);
    const SForestSettings s = parseForestSettings(text.data(), text.size());
    EXPECT_FLOAT_EQ(s.nearLod, c.nearLod) << text.substr(0, 80);
    EXPECT_FLOAT_EQ(s.lodRange, c.lodRange) << text.substr(0, 80);
    EXPECT_FLOAT_EQ(s.billboardBrightness, c.brightness) << text.substr(0, 80);
  }
}

TEST(TreeInstanceWriterTest, WritesTreeAndInstanceLinesAndDamagedForms) {
  std::vector<STreeLine> trees(2);
  trees[0].modelFile = "conifer.akt";
  trees[0].placements = {{1, 2, 3, 0.5f, 1.25f}, {4, 5, 6, 0, 1}};
  trees[1].modelFile = "bush.akt";
  trees[1].seed = 7;
  trees[1].placements = {{-10, 0, 20, 1, 2}};
  // The last number on a tree line is the count of placement lines that follow it: 2 for the
  // conifer, 1 for the bush.
  EXPECT_EQ(writeTreeInstanceFile(trees),
            "conifer.akt 1 -1 -1 2\n1 2 3 0.5 1.25\n4 5 6 0 1\nbush.akt 7 -1 -1 1\n-10 0 20 1 2\n");
  EXPECT_EQ(writeTreeInstanceFile(trees, ETreeInstanceDamage::kShortTreeLine).substr(0, 21),
            "conifer.akt 1 -1 -1\n1");
  // The first tree line takes 22 characters with its line break, so offset 22 is the start of the
  // first placement, whose third number is replaced by a word.
  EXPECT_EQ(writeTreeInstanceFile(trees, ETreeInstanceDamage::kBadInstanceLine).substr(22, 16),
            "1 2 zed 0.5 1.25");
  // The line promises three placements although the tree has only two.
  EXPECT_EQ(writeTreeInstanceFile(trees, ETreeInstanceDamage::kCountAboveLines).substr(0, 22),
            "conifer.akt 1 -1 -1 3\n");
}

}  // namespace
