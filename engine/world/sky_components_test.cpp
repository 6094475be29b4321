/*
 * Most of these tests drive the sky components directly and compare them with numbers worked by
 * hand, or feed byte buffers built by SBytes through the read methods. The fixture tests start the
 * graphics first and look in g_mini3d for the state that drawing leaves behind. CFakeSkyResources
 * installs itself as the global sky resources, so binds, loads and draws are recorded and
 * references counted. Star positions and greys come from the global randomSeed, so a test that
 * checks them sets the seed before it calls generate.
 */
#include "world/sky_components.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/material_select.h"
#include "render/mini3d_test_util.h"
#include "render_fixtures/material_writer.h"

namespace {

// Little-endian field writer for the component layouts.
struct SBytes {
  std::vector<uint8_t> data;
  // Shifting sends the lowest byte first whatever the byte order of the host: 257 gives 1, 1, 0,
  // 0.
  void u32(uint32_t v) {
    for (int32_t i = 0; i < 4; ++i) data.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Copies the bit pattern, as a cast would convert the value: 0.5 is 0x3F000000 and gives 0, 0,
  // 0, 0x3F.
  void f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  // Fills exactly size bytes, with zeros after the text. A text of size characters or more leaves
  // no terminator in the field.
  void name(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) data.push_back(i < std::strlen(text) ? static_cast<uint8_t>(text[i]) : 0);
  }
};

}  // namespace

TEST(SkyComponents, DriftPastTheRadiusReentersAtTheFarEdgeAtItsStartHeight) {
  struct Case {
    CVector velocity;
    CVector expected;  // worked by hand: -unit velocity x (radius / horizontal - 0.00001)
  };
  const Case cases[] = {
      {CVector(10, 0, 0), CVector(-(1000.0f - 0.00001f), 100, 0)},
      // (3, 4, 0): unit (0.6, 0.8, 0), horizontal 0.6; x = -0.6 (1000 / 0.6 - 0.00001).
      {CVector(3, 4, 0), CVector(-0.6f * (1000.0f / 0.6f - 0.00001f), 100, 0)},
  };
  for (const Case& c : cases) {
    SSkyDrift drift;
    drift.velocity = c.velocity;
    // One step reaches x = 1009 in the first case and 1002 in the second, both past the radius of
    // 1000. The second also climbs to 104, yet 100 is expected, so re-entry has to put the height
    // back to the start's.
    drift.current = CVector(999, 100, 0);
    drift.advance(1.0f);
    EXPECT_NEAR(drift.current.x, c.expected.x, 1e-3f);
    EXPECT_EQ(drift.current.y, 100.0f);
    EXPECT_NEAR(drift.current.z, c.expected.z, 1e-3f);
    // Equality must pass here: floats near 1000 lie about 0.00006 apart, so 1000 - 0.00001 rounds
    // to 1000 itself.
    EXPECT_LE(std::sqrt(drift.current.x * drift.current.x + drift.current.z * drift.current.z), 1000.0f);
  }
  // Going west along -z from inside: no wrap until the edge is passed.
  SSkyDrift inside;
  inside.velocity = CVector(0, 0, -1);
  inside.current = CVector(0, 50, -500);
  inside.advance(10.0f);
  EXPECT_EQ(inside.current, CVector(0, 50, -510));
  // Straight up, outside the circle: never wraps (no horizontal velocity).
  SSkyDrift up;
  up.velocity = CVector(0, 5, 0);
  // The point is already 40 outside this circle, but with a horizontal part of 0 the re-entry
  // formula would divide by zero, so the drift must go on unwrapped.
  up.radius = 10.0f;
  up.current = CVector(50, 0, 0);
  up.advance(1.0f);
  EXPECT_EQ(up.current, CVector(50, 5, 0));
  // Shows the default start, which is where the height of 100 in the cases above comes from.
  up.reset();
  EXPECT_EQ(up.current, CVector(0, 100, 0));
}

TEST(SkyComponents, FadeByDistance) {
  SSkyDistanceFade fade;
  // Alpha falls linearly as 1 - distance / 1000, so 250 gives 0.75. At 5000 the line would be at
  // -4, and the result is held at 0.
  const float cases[][2] = {{0.0f, 1.0f}, {250.0f, 0.75f}, {1000.0f, 0.0f}, {5000.0f, 0.0f}};
  for (const auto& c : cases) {
    fade.update(c[0]);
    EXPECT_FLOAT_EQ(fade.getAlpha(), c[1]) << c[0];
  }
}

TEST(SkyComponents, RotationPastPiComesBackAtMinusPi) {
  SSkyRotation rotation;
  rotation.base = CVector(3.1f, -3.1f, 0.5f);
  rotation.rate = CVector(0.1f, -0.1f, 0.25f);
  // The base is set after construction, so reset has to load it as the current angle before the
  // step.
  rotation.reset();
  rotation.advance(1.0f);
  // 3.1 + 0.1 = 3.2 lies past pi, and taking off a full turn leaves about -3.0832. The y angle
  // mirrors this below -pi, while z stays in range and is just 0.5 + 0.25.
  EXPECT_NEAR(rotation.getCurrent().x, 3.2f - 6.2831853f, 1e-5f);
  EXPECT_NEAR(rotation.getCurrent().y, -3.2f + 6.2831853f, 1e-5f);
  EXPECT_NEAR(rotation.getCurrent().z, 0.75f, 1e-6f);
}

TEST(SkyComponents, BillboardPlacementAndMove) {
  SSkyBillboard billboard;
  billboard.distance = 250.0f;
  // A value other than 0, so that the check below can tell that place() clears it.
  billboard.afterDistance[0] = 7.0f;
  billboard.place();
  EXPECT_EQ(billboard.getPosition(), CVector(0, 0, 250));  // zero angles look down +z
  EXPECT_EQ(billboard.currentDistance, 250.0f);
  EXPECT_EQ(billboard.afterDistance[0], 0.0f);
  // The billboard stands against the direction given, at its distance: -0.6 x 250 = -150 and -0.8
  // x 250 = -200. The sign of the zero in z does not matter, as -0 equals 0.
  billboard.moveTo(0.6f, 0.8f, 0.0f);
  EXPECT_EQ(billboard.getPosition(), CVector(-150, -200, -0.0f));
}

TEST(SkyComponents, StarFieldFirstStarByHandAndAlphaOnlyRegeneration) {
  randomSeed = 12345;
  // The engine generator worked independently: x' = (1103515245 x + 12345) mod 2^31.
  uint64_t x = 12345;
  // Each call moves x on by one draw, so the three calls below must keep the order in which
  // generate draws: theta, phi, grey.
  auto step = [&x]() {
    x = (1103515245ull * x + 12345ull) % 2147483648ull;
    return x;
  };
  // Maps a draw from 0 to 2^31 - 1 onto the full circle, from -pi up to just under pi.
  const double theta = static_cast<double>(step()) * 2.0 * M_PI / 2147483648.0 - M_PI;
  // The height angle starts at 9 degrees (0.157) and spans 63 more, so stars stay between 9 and 72
  // degrees, clear of both the horizon and the point overhead.
  const double phi = static_cast<double>(step()) * 1.0995574593544006 / 2147483648.0 + 0.15707963705062866;
  // The remainder runs from 0 to 254, so a star is never quite full white.
  const uint32_t grey = static_cast<uint32_t>(step() % 255);
  SSkyStarField stars;
  stars.generate(1.0f, false);
  // A tenth of a degree to each side of the centre, which makes a star about 3.5 units high at the
  // distance of 1000.
  const double delta = 0.0017453293548896909;
  const double corners[4][2] = {{theta + delta, phi + delta}, {theta - delta, phi + delta},
                                {theta - delta, phi - delta}, {theta + delta, phi - delta}};
  for (int32_t k = 0; k < 4; ++k) {
    const SSkyStarVertex& v = stars.vertices[k];
    // The reference is worked in double and the vertices are floats. At radius 1000 the tolerance
    // of 0.02 allows an angle error of about 0.00002.
    EXPECT_NEAR(v.x, 1000.0 * std::cos(corners[k][0]) * std::cos(corners[k][1]), 2e-2);
    EXPECT_NEAR(v.y, 1000.0 * std::sin(corners[k][1]), 2e-2);
    EXPECT_NEAR(v.z, 1000.0 * std::sin(corners[k][0]) * std::cos(corners[k][1]), 2e-2);
    EXPECT_EQ(v.colour, 0xFF000000u | grey << 16 | grey << 8 | grey);
    // All four corners share one texture coordinate, so the texture cannot vary across a star.
    EXPECT_EQ(v.u, 0.5f);
    EXPECT_EQ(v.v, 0.5f);
  }
  const uint16_t firstIndices[6] = {0, 1, 2, 0, 2, 3};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(stars.indices[i], firstIndices[i]);
  // The last index of star 199, the last of the default 200: entry 1199 names vertex 799.
  EXPECT_EQ(stars.indices[6 * 199 + 5], 4 * 199 + 3);

  // generate rewrites the vertices in place, so they are copied before the second call.
  std::vector<SSkyStarVertex> before(stars.vertices, stars.vertices + 800);
  const uint32_t seedBefore = randomSeed;
  stars.generate(0.5f, true);
  EXPECT_EQ(randomSeed, seedBefore);  // no draws
  for (int32_t i = 0; i < 800; ++i) {
    EXPECT_EQ(stars.vertices[i].x, before[i].x);
    EXPECT_EQ(stars.vertices[i].z, before[i].z);
    EXPECT_EQ(stars.vertices[i].colour & 0xFFFFFFu, before[i].colour & 0xFFFFFFu);
    EXPECT_EQ(stars.vertices[i].colour >> 24, 127u);  // 0.5 x 255 truncated
  }
}

TEST(SkyComponents, ReadsFieldByField) {
  SBytes b;
  b.name("", 0);
  // The field is filled to its last byte, so read has to give up one character for the terminator:
  // 64 bytes come back as 63 characters.
  for (int32_t i = 0; i < 64; ++i) b.data.push_back('t');  // no terminator in the field
  b.name("clouds.mat", 256);
  b.f32(0.5f);
  b.f32(0.25f);
  CInStreamMemory common(b.data.data(), static_cast<int32_t>(b.data.size()));
  SkyBoxLayerCommon layer;
  ASSERT_TRUE(layer.read(&common));
  EXPECT_EQ(std::strlen(layer.textureName), 63u);
  EXPECT_STREQ(layer.materialName, "clouds.mat");
  EXPECT_EQ(layer.opacity, 0.5f);
  EXPECT_EQ(layer.fogAmount, 0.25f);
  // Setting a name takes no texture. The reference stays null until bind().
  layer.setTextureName("white.tga");
  EXPECT_STREQ(layer.textureName, "white.tga");
  EXPECT_EQ(layer.getTextureRef(), nullptr);

  struct CountCase {
    int32_t count;
    bool ok;
  };
  // Both ends of the accepted range, 0 to 256, each with its nearest refused neighbour. The -1
  // travels as 0xFFFFFFFF and has to be read back as signed.
  for (const CountCase& c : {CountCase{-1, false}, CountCase{0, true}, CountCase{256, true},
                             CountCase{257, false}}) {
    SBytes s;
    s.u32(static_cast<uint32_t>(c.count));
    CInStreamMemory in(s.data.data(), static_cast<int32_t>(s.data.size()));
    SSkyStarField stars;
    EXPECT_EQ(stars.read(&in), c.ok) << c.count;
    if (c.ok) {
      EXPECT_EQ(stars.starCount, c.count);
    }
  }

  SBytes drift;
  for (float f : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 700.0f}) drift.f32(f);
  CInStreamMemory driftIn(drift.data.data(), static_cast<int32_t>(drift.data.size()));
  SSkyDrift d;
  ASSERT_TRUE(d.read(&driftIn));
  EXPECT_EQ(d.start, CVector(1, 2, 3));
  EXPECT_EQ(d.velocity, CVector(4, 5, 6));
  EXPECT_EQ(d.radius, 700.0f);
  // 20 of the 28 bytes hold five floats, so the data ends inside the velocity and the read must
  // fail.
  CInStreamMemory shortIn(drift.data.data(), 20);
  EXPECT_FALSE(d.read(&shortIn));

  SBytes model;
  model.name("", 128);
  CInStreamMemory emptyModel(model.data.data(), 128);
  SSkyModel m;
  // A model layer without a name is refused, although all its 128 bytes are there.
  EXPECT_FALSE(m.read(&emptyModel));
  SBytes named;
  named.name("sky\\dome.mdl", 128);
  CInStreamMemory namedModel(named.data.data(), 128);
  EXPECT_TRUE(m.read(&namedModel));
  EXPECT_STREQ(m.modelName, "sky\\dome.mdl");
}

class SkyStarDraw : public CMini3DTest {};

TEST_F(SkyStarDraw, TwoHundredStarsDrawEightHundredVerticesAndFourHundredTriangles) {
  startGraphics();
  randomSeed = 99;
  auto stars = std::make_unique<SSkyStarField>();
  stars->generate(1.0f, false);
  // The counters are compared as differences, so whatever was counted before the draw does not
  // matter.
  const SRenderStats before = g_mini3d.renderStats;
  SkyBoxLayerCommon common;
  stars->draw(common, 0.25f);
  EXPECT_EQ(g_mini3d.renderStats.vertices - before.vertices, 800u);
  EXPECT_EQ(g_mini3d.renderStats.faces - before.faces, 400u);
  EXPECT_EQ(g_mini3d.destBlend, 0u);  // the blend code goes back to 0
  EXPECT_EQ(stars->vertices[0].colour >> 24, 63u);  // 0.25 x 255 truncated
}

namespace {

// Materials and models by name, with their references counted and the
// drawing calls recorded (with the matrix depth at the time).
class CFakeSkyResources : public ISkyResources {
 public:
  // Installed for the object's lifetime. Layers and models that hold references must be destroyed
  // before it, as they release through the installed resources.
  CFakeSkyResources() { setSkyResources(this); }
  ~CFakeSkyResources() override { setSkyResources(nullptr); }
  void* getMaterial(const char* name) override {
    calls.push_back(std::string("getMaterial ") + name);
    // The lookup is recorded before it fails, and a failed lookup adds no reference.
    if (std::string(name) == "missing") return nullptr;
    ++materialRefs;
    return &materialToken;
  }
  void releaseMaterial(void* material) override {
    EXPECT_EQ(material, &materialToken);
    --materialRefs;
  }
  void selectMaterial(void* material) override { calls.push_back("selectMaterial"); }
  void* findModel(const char* name) override {
    calls.push_back(std::string("findModel ") + name);
    ++modelRefs;
    // The count picks the token: the first model gets token 1, and a second taken while the first
    // is held gets token 0. Had the first been released beforehand, both would get the same token.
    return &modelTokens[modelRefs % 2];
  }
  void releaseModel(void* model) override { --modelRefs; }
  void drawFirstMesh(void* model) override {
    calls.push_back("drawFirstMesh depth " + std::to_string(g_mini3d.matrixStackDepth) + " sky " +
                    std::to_string(g_mini3d.skyDrawing));
  }
  int32_t materialToken = 0;
  int32_t modelTokens[2] = {};
  int32_t materialRefs = 0;
  int32_t modelRefs = 0;
  std::vector<std::string> calls;
};

}  // namespace

class SkyBinding : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
    CMini3D::allocTextureCache(16);
  }
  // The recovery hook is global and set by a test, so it is removed here to keep it from later
  // tests. The texture cache goes before the base fixture's own tear down.
  void TearDown() override {
    setTextureRecoveryHook(nullptr);
    CMini3D::freeTextureCache();
    CMini3DTest::TearDown();
  }
};

TEST_F(SkyBinding, BindsTheTextureAndTheMaterialWithoutItsExtension) {
  CFakeSkyResources resources;
  {
    SkyBoxLayerCommon layer;
    std::strcpy(layer.materialName, "sky\\clouds.mat");
    layer.setTextureName("nosuch.tga");
    layer.bind();
    EXPECT_EQ(layer.getTextureRef(), nullptr);  // a missing texture stays unbound
    ASSERT_TRUE(layer.hasMaterial());
    EXPECT_EQ(resources.materialRefs, 1);
    layer.bind();  // binding again drops the material it held
    EXPECT_EQ(resources.materialRefs, 1);
    std::strcpy(layer.materialName, "missing");
    layer.bind();
    EXPECT_FALSE(layer.hasMaterial());
    EXPECT_EQ(resources.materialRefs, 0);
    // The only dot is in the folder part, so it starts no extension and the name must be looked up
    // whole.
    std::strcpy(layer.materialName, "a.b\\noext");
    layer.bind();
    // With the hook in place the same absent texture name now yields a reference.
    setTextureRecoveryHook(makeMissingTexture);
    layer.bind();
    EXPECT_NE(layer.getTextureRef(), nullptr);
  }
  EXPECT_EQ(resources.materialRefs, 0);  // the destructor dropped the last
  // One lookup for each bind, even when the name has not changed.
  const std::vector<std::string> expected = {"getMaterial sky\\clouds", "getMaterial sky\\clouds",
                                             "getMaterial missing", "getMaterial a.b\\noext",
                                             "getMaterial a.b\\noext"};
  EXPECT_EQ(resources.calls, expected);
}

TEST_F(SkyBinding, ModelsLoadReleaseAndDrawAroundTheCamera) {
  CFakeSkyResources resources;
  SkyBoxLayerCommon common;
  {
    SSkyModel model;
    std::strcpy(model.modelName, "sky\\dome.mdl");
    model.draw(common, CVector(0, -1, 0), CVector(0, 0, 0), 1.0f);  // nothing without a model
    EXPECT_TRUE(resources.calls.empty());
    ASSERT_TRUE(model.load());
    void* first = model.model;
    ASSERT_TRUE(model.load());  // the new one is taken before the old one goes
    EXPECT_NE(model.model, first);
    EXPECT_EQ(resources.modelRefs, 1);

    const float camera[3] = {10, 20, 30};
    CMini3D::setCameraPosition(camera);
    model.draw(common, CVector(0, -1, 0), CVector(0.5f, 0.25f, 0), 1.5f);
    // The mesh was drawn at matrix depth 1, so depth 0 here shows that the push was undone.
    EXPECT_EQ(g_mini3d.matrixStackDepth, 0);
    EXPECT_EQ(g_mini3d.skyDrawing, 0u);  // the sky flag goes off again
    EXPECT_EQ(g_mini3d.colourA, 1.0f);  // the opacity, clamped
    float offset[3];
    CMini3D::getCameraOffset(offset);
    // Camera height 20 plus the offset of -1.
    EXPECT_EQ(offset[1], 19.0f);  // the camera moved by the offset
    // The first draw had no material and selected none. With one bound, it must be selected before
    // the mesh is drawn.
    std::strcpy(common.materialName, "stars.mat");
    common.bind();
    model.draw(common, CVector(0, 0, 0), CVector(0, 0, 0), 0.5f);
    EXPECT_EQ(g_mini3d.colourA, 0.5f);
  }
  EXPECT_EQ(resources.modelRefs, 0);
  const std::vector<std::string> expected = {"findModel sky\\dome.mdl", "findModel sky\\dome.mdl",
                                             "drawFirstMesh depth 1 sky 1", "getMaterial stars",
                                             "selectMaterial", "drawFirstMesh depth 1 sky 1"};
  EXPECT_EQ(resources.calls, expected);
}

TEST_F(SkyBinding, StarsDrawOnTheLayersSurfaceWithFogOffAndRestored) {
  CFakeSkyResources resources;
  // Declared after the resources and so destroyed before them, while they can still take the
  // material back.
  SkyBoxLayerCommon common;
  std::strcpy(common.materialName, "stars.mat");
  common.bind();
  auto stars = std::make_unique<SSkyStarField>();
  stars->starCount = 3;
  stars->generate(1.0f, false);
  // Fog starts on, so a draw that turned it off without restoring it would show.
  g_mini3d.fogEnabled = 1;
  g_mini3d.skyDrawing = 0;
  stars->draw(common, 1.0f);
  EXPECT_EQ(g_mini3d.fogEnabled, 1u);
  EXPECT_EQ(g_mini3d.skyDrawing, 0u);
  EXPECT_EQ(g_mini3d.destBlend, 0u);
  // The material is selected once for the whole field, not for each star.
  const std::vector<std::string> expected = {"getMaterial stars", "selectMaterial"};
  EXPECT_EQ(resources.calls, expected);
}

// Without installed resources a layer's material comes from the material
// cache (geometry type 1) with one reference, which the layer drops again.
TEST_F(SkyBinding, TheDefaultResourcesTakeMaterialsFromTheMaterialCache) {
  CTestWorkingFolder folder{"sky_materials"};
  ASSERT_TRUE(folder.ok());
  // An output stream does not create folders, so the parent folders are made first.
  const auto write = [](const char* path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  render_fixtures::SMaterialDesc sky;
  sky.id = 40;
  sky.geometryTypes = 1;
  render_fixtures::SMaterialDesc skinnedOnly;
  skinnedOnly.id = 41;
  skinnedOnly.geometryTypes = 2;
  write("materials/sky/clouds.mtb", render_fixtures::materialFile(sky));
  write("materials/sky/skinned.mtb", render_fixtures::materialFile(skinnedOnly));
  // The files were written with standard streams, behind the engine's file system, so its cached
  // paths are dropped before the lookup.
  invalidateDiskPathCache();
  {
    SkyBoxLayerCommon layer;
    std::strcpy(layer.materialName, "sky\\clouds.mat");
    layer.bind();
    ASSERT_TRUE(layer.hasMaterial());
    auto* material = static_cast<CMaterialGen3*>(layer.getMaterial());
    EXPECT_EQ(CMaterialCache::findMaterialByName("sky\\clouds"), material);
    // Still 1 after the lookup by name above, so findMaterialByName takes no reference of its own.
    EXPECT_EQ(material->references, 1);
    layer.selectSurface();
    EXPECT_EQ(getCurrentMaterial(), material);

    SkyBoxLayerCommon other;
    std::strcpy(other.materialName, "sky\\skinned.mat");  // no type 1: refused
    other.bind();
    EXPECT_FALSE(other.hasMaterial());
  }
  // Dropping the last reference also removes the material from the cache.
  EXPECT_EQ(CMaterialCache::findMaterialByName("sky\\clouds"), nullptr);
}

// Clearing the installed resources returns to the defaults the model
// cache's owner installed; clearing those returns to materials only.
TEST(SkyResourcesDefaults, NullRestoresTheInstalledDefaults) {
  // Plain interface objects are enough, as only their addresses are compared.
  ISkyResources defaults;
  ISkyResources other;
  setDefaultSkyResources(&defaults);
  EXPECT_EQ(&skyResources(), &defaults);
  setSkyResources(&other);
  EXPECT_EQ(&skyResources(), &other);
  setSkyResources(nullptr);
  EXPECT_EQ(&skyResources(), &defaults);
  // Both objects are locals, so neither may stay installed after the test. With nothing installed,
  // skyResources() still returns a usable object.
  setDefaultSkyResources(nullptr);
  EXPECT_NE(dynamic_cast<CMaterialSkyResources*>(&skyResources()), nullptr);
}
