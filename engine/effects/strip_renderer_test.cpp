/*
 * Checks the strip renderer at three depths: the pure helpers stripEnds and stripV, the ribbon
 * points and bounds built from particles placed by hand, and the quads that reach the device.
 * stripEffect builds the effect, SModuleRig runs it and addParticles fills in its records, oldest
 * first. The drawing tests put captureQuads into the global renderer table, which copies vertices
 * and render state into the list behind drawCalls(). That table and g_mini3d are shared state, so
 * StripDrawTest sets them up before a test and puts them back after it.
 */
#include "effects/strip_renderer.h"

#include <algorithm>
#include <cstring>

#include "base/math/bounding_box.h"
#include "effects/particle_module_rig.h"
#include "effects/ref_frame.h"
#include "effects/variable.h"
#include "platform/renderer_table.h"
#include "render/mini3d_state.h"
#include "render/renderer_start.h"
#include "render/vertex_types.h"
#include "scene/render_context.h"

namespace {

constexpr int32_t kStrip = 1;

// A strip renderer (module 1) in the world frame, a silent emitter and a
// lifetime module so that records carry age and lifetime.
SFxEffect stripEffect(const SFxStripRenderer& strip, std::vector<SFxVariable> variables = {},
                      std::vector<SFxModule> extra = {}, int32_t version = 32) {
  // The strip stays first in this list and extras go at the end, because kStrip finds the module
  // by its position.
  std::vector<SFxModule> modules = {
      fxModule("strip", eModule_StripRenderer, eFrameIndex_World, fxStripRendererFields(version, strip)),
      withPointShape(fxModule("emitter", eModule_Emitter, 0, fxEmitterFields(version, false, -3, -2, false, -3, -3))),
      fxModule("life", eModule_Lifetime, -3, fxLifetimeFields(-3))};
  for (const SFxModule& m : extra) modules.push_back(m);
  return rigEffect(variables, modules, eFrameIndex_World, version);
}

CStripRendererModule* stripOf(SModuleRig& rig) { return static_cast<CStripRendererModule*>(rig.module(kStrip)); }

struct SParticleSpec {
  CVector position;
  float age;
  float lifetime;
};

// Spawns one record per entry, so the first entry is the oldest particle. The width goes into x
// and y of the initial size and acts as a half width: the default 0.5 gives a ribbon one unit
// across.
void addParticles(SModuleRig& rig, const std::vector<SParticleSpec>& particles, float width = 0.5f) {
  for (const SParticleSpec& s : particles) {
    uint8_t* p = rig.spawn();
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with fewer
    // particles.
    ASSERT_NE(p, nullptr);
    particleAttr<CVector>(rig.system, p, eAttr_Position) = s.position;
    particleAttr<CVector>(rig.system, p, eAttr_InitialSize) = CVector(width, width, 0.0f);
    particleAttr<float>(rig.system, p, eAttr_Age) = s.age;
    particleAttr<float>(rig.system, p, eAttr_Lifetime) = s.lifetime;
  }
}

void expectNear(const CVector& a, const CVector& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

class StripRendererTest : public ParticleModulesTest {
 protected:
  // Registration comes after the base set-up and before a test builds an effect with a strip
  // module in it.
  void SetUp() override {
    ParticleModulesTest::SetUp();
    registerStripRenderer();
  }
};

TEST_F(StripRendererTest, Ends) {
  struct Case {
    const char* what;
    // r0 and r1 are the life left to the oldest particle and its neighbour; agePrev and ageNew are
    // the ages of the second newest and the newest. A share is the length of the end segment as a
    // fraction of a whole one. In the first case the tail share is 0.05 / 0.1 = 0.5 and the head
    // share 0.01 / 0.03 = 1/3, which puts the head at y = 30 / 3 = 10.
    float r0, r1, agePrev, ageNew;
    CVector tail;
    float tailShare;
    CVector head;
    float headShare;
  };
  // Oldest two at x 0 and 10, newest two at y 0 and 30.
  const Case cases[] = {
      // d = 0.1, e = 0.05: halfway. Head: g = 0.03 > 0.01, a third of the way.
      {"sliding ends", 0.05f, 0.15f, 0.04f, 0.01f, CVector(5, 0, 0), 0.5f, CVector(0, 10, 0), 1.0f / 3.0f},
      // e = 0.1 - 0.2 < 0; g = 0.01 is not above 0.01.
      {"whole ends", 0.2f, 0.3f, 0.02f, 0.01f, CVector(0, 0, 0), 1.0f, CVector(0, 30, 0), 1.0f},
      {"oldest out of life", 0.0f, 0.2f, 0.02f, 0.01f, CVector(10, 0, 0), 0.0f, CVector(0, 30, 0), 1.0f},
      // Equal lives: nothing to interpolate by, the tail stays at the oldest.
      {"equal lives", 0.3f, 0.3f, 0.5f, 0.0f, CVector(0, 0, 0), 1.0f, CVector(0, 0, 0), 0.0f},
      {"equal lives, both dead", -0.1f, -0.1f, 0.5f, 0.0f, CVector(0, 0, 0), 1.0f, CVector(0, 0, 0), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SStripEnds e = stripEnds(CVector(0, 0, 0), CVector(10, 0, 0), c.r0, c.r1, CVector(0, 0, 0),
                                   CVector(0, 30, 0), c.agePrev, c.ageNew);
    expectNear(e.tail, c.tail, "tail");
    EXPECT_NEAR(e.tailShare, c.tailShare, 1e-5f);
    expectNear(e.head, c.head, "head");
    EXPECT_NEAR(e.headShare, c.headShare, 1e-5f);
  }
}

TEST_F(StripRendererTest, TextureV) {
  struct Case {
    // i is the point's index among n. The expected length is tailShare + (n - 3) + headShare,
    // since the two end segments may be partial and the ones between count 1 each.
    int32_t i, n;
    float tailShare, headShare, vRepeat, offset, v;
  };
  const Case cases[] = {
      // len = 0.5 + 1 + 1 = 2.5: v = 2 (i - 0.5) / 2.5 + 0.25.
      {0, 4, 0.5f, 1.0f, 2.0f, 0.25f, 0.25f},
      {1, 4, 0.5f, 1.0f, 2.0f, 0.25f, 0.65f},
      {2, 4, 0.5f, 1.0f, 2.0f, 0.25f, 1.45f},
      {3, 4, 0.5f, 1.0f, 2.0f, 0.25f, 2.25f},
      // Two particles: tail and head only, whatever the shares.
      {1, 2, 0.5f, 0.5f, 1.0f, 0.0f, 1.0f},
      // A ribbon of no length: its inner point takes the offset.
      {1, 3, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.i << " of " << c.n);
    EXPECT_NEAR(stripV(c.i, c.n, c.tailShare, c.headShare, c.vRepeat, c.offset), c.v, 1e-5f);
  }
}

TEST_F(StripRendererTest, RibbonPointsAndWidths) {
  // Four particles up the y axis; the oldest has 0.05 s left, its
  // neighbour 0.15 s: the tail halfway between them.
  const std::vector<SParticleSpec> particles = {{CVector(0, 0, 0), 0.95f, 1.0f},
                                                {CVector(0, 1, 0), 0.85f, 1.0f},
                                                {CVector(0, 2, 0), 0.5f, 1.0f},
                                                {CVector(0, 3, 0), 0.5f, 1.0f}};
  // Camera looking along +x: right (0, 0, -1), up y, forward x.
  const float view[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  struct Case {
    const char* what;
    int32_t orientStyle;
    CVector halfWidth;
  };
  const Case cases[] = {
      {"own x axis", 0, CVector(0.5f, 0, 0)},
      // (0, 1, 0) × (1, 0, 0) = (0, 0, -1).
      {"face the view direction", 1, CVector(0, 0, -0.5f)},
      // The camera at (-10, 1.5, 0): toward the ribbon is +x again.
      {"face the camera", 2, CVector(0, 0, -0.5f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMini3D::setViewMatrix(view);
    // The camera is not level with each point, but the cross product with the ribbon's y direction
    // drops the y part. (0, 1, 0) × (10, dy, 0) = (0, 0, -10), so the four points expect the same
    // half width.
    const float camera[3] = {-10.0f, 1.5f, 0.0f};
    CMini3D::setCameraPosition(camera);
    SFxStripRenderer strip;
    strip.orientStyle = c.orientStyle;
    strip.vRepeat = 2.0f;
    SModuleRig rig(stripEffect(strip));
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    addParticles(rig, particles);
    std::vector<SStripPoint> points;
    // ribbon is called directly, so this test needs no device and no recorded draw call.
    stripOf(rig)->ribbon(points, rig.instance);
    ASSERT_EQ(points.size(), 4u);
    // Only the tail moves, to y = 0.5. The two newest particles have equal ages, so the head stays
    // whole at y = 3. Sliding an end replaces its point, hence four points for four particles.
    const CVector expected[4] = {CVector(0, 0.5f, 0), CVector(0, 1, 0), CVector(0, 2, 0), CVector(0, 3, 0)};
    // len = 0.5 + 1 + 1: v = 2 (i - 0.5) / 2.5 inside.
    const float v[4] = {0.0f, 0.4f, 1.2f, 2.0f};
    for (int32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      expectNear(points[i].position, expected[i], "point");
      expectNear(points[i].halfWidth, c.halfWidth, "half width");
      EXPECT_NEAR(points[i].v, v[i], 1e-5f);
      // The effect has no colour module here, and the points are expected in opaque white.
      EXPECT_EQ(points[i].colour, 0xFFFFFFFFu);
    }
  }
}

TEST_F(StripRendererTest, BoundsAndKeys) {
  SModuleRig rig(stripEffect({}));
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  CBoundingBox box;
  rig.module(kStrip)->getBounds(box, rig.instance);
  // Without particles the minimum is a huge 1e37, not a box around the origin.
  EXPECT_EQ(box.min.x, 1e37f);
  // The negative width checks that bounds grow by its magnitude. They grow on the three axes
  // alike: 1 - 1.5 = -0.5 and 2 + 1.5 = 3.5 in x, 3 - 1.5 = 1.5 and 3 + 1.5 = 4.5 in z.
  addParticles(rig, {{CVector(1, 2, 3), 0, 1}, {CVector(2, 2, 3), 0, 1}}, -1.5f);
  rig.module(kStrip)->getBounds(box, rig.instance);
  expectNear(box.min, CVector(-0.5f, 0.5f, 1.5f), "min");
  expectNear(box.max, CVector(3.5f, 3.5f, 4.5f), "max");

  SFxStripRenderer strip;
  strip.orientStyle = 2;
  strip.blendMode = 1;
  strip.texture = "wake.tga";
  strip.vRepeat = 3.0f;
  strip.lightingMode = 1;
  // The lighting mode counts from version 24 on. At version 20 the module keeps 0 although the
  // strip asks for 1, and its render flags gain 64: 66 instead of 2.
  for (int32_t version : {32, 20}) {
    SCOPED_TRACE(version);
    auto effect = loadEffect(stripEffect(strip, {}, {}, version));
    ASSERT_NE(effect, nullptr);
    auto* s = static_cast<CStripRendererModule*>(effect->getModule(kStrip));
    EXPECT_EQ(s->orientStyle, 2);
    EXPECT_EQ(s->blendMode, 1);
    EXPECT_STREQ(s->texture, "wake.tga");
    EXPECT_EQ(s->vRepeat, 3.0f);
    // The strip sets no offset, so the reference resolves to the shared built-in object and
    // comparing pointers is enough.
    EXPECT_EQ(s->vOffset, builtinZeroFloat());
    EXPECT_EQ(s->lightingMode, version >= 24 ? 1 : 0);
    EXPECT_EQ(s->getRenderFlags(), version >= 24 ? 2u : 66u);
    // The ribbon joins neighbouring records, so their order has to survive the removal of
    // particles.
    EXPECT_EQ(s->hookFlags, eHook_KeepOrder);
  }
}

// ---- drawing on the recording device ----

struct SDrawCall {
  const CVertexDescription* description;
  std::vector<uint8_t> vertices;
  // The full count of the call; vertices holds the bytes of 16 vertices at most.
  int32_t count;
  // The state fields are taken at the moment of the call, because the renderer puts the old state
  // back before the test can look.
  uint32_t cullMode;
  uint32_t renderFlags;
  uint32_t destBlend;
  uint32_t fogEnabled;
  uint32_t shaderMode;
};

std::vector<SDrawCall>& drawCalls() {
  // captureQuads is installed as a plain function pointer and carries no context, so its results
  // need static storage. SetUp empties the list between tests.
  static std::vector<SDrawCall> calls;
  return calls;
}

int32_t captureQuads(const CVertexDescription* description, const void* vertices, int32_t count, uint32_t) {
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  // Sixteen vertices cover the two quads whose corners are compared, and keep the batch case from
  // copying 65532 vertices.
  const size_t kept = static_cast<size_t>(std::min(count, 16)) * kLitQuadVertexSize;
  drawCalls().push_back({description, std::vector<uint8_t>(bytes, bytes + kept), count, g_mini3d.cullMode,
                         g_mini3d.renderFlags, g_mini3d.destBlend, g_mini3d.fogEnabled, getCurrentShaderMode()});
  return 1;
}

class StripDrawTest : public StripRendererTest {
 protected:
  void SetUp() override {
    StripRendererTest::SetUp();
    CMini3D::resetRenderState();
    clearRendererTable();
    // The hook goes in after clearRendererTable, which would otherwise wipe it out again.
    g_rendererTable.APIDLLquadList = &captureQuads;
    g_mini3d.deviceReady = 1;
    drawCalls().clear();
  }
  void TearDown() override {
    g_mini3d.deviceReady = 0;
    clearRendererTable();
    CMini3D::resetRenderState();
    StripRendererTest::TearDown();
  }
  static void draw(SModuleRig& rig, uint32_t kind) {
    // The pass kind is the first word of the context and the other fifteen are zero. A test that
    // needs more fields builds an SRenderContext.
    uint32_t context[16] = {kind};
    rig.module(kStrip)->renderModule(context, rig.instance);
  }
};

float floatAt(const std::vector<uint8_t>& v, size_t offset) {
  float f = 0.0f;
  // memcpy reads the float at any byte offset without alignment or aliasing trouble. The caller
  // keeps offset + 4 within the vector.
  std::memcpy(&f, v.data() + offset, 4);
  return f;
}

uint32_t wordAt(const std::vector<uint8_t>& v, size_t offset) {
  uint32_t w = 0;
  std::memcpy(&w, v.data() + offset, 4);
  return w;
}

TEST_F(StripDrawTest, QuadsJoinNeighbours) {
  // Three particles up y with equal lives: the tail at the oldest, the head
  // at the newest, v 0, 0.5, 1.
  SModuleRig rig(stripEffect({}, {}, {fxModule("tint", eModule_InitialColor, -3, fxInitialColorFields(-6))}));
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  addParticles(rig, {{CVector(0, 0, 0), 0.5f, 1}, {CVector(0, 1, 0), 0.5f, 1}, {CVector(0, 2, 0), 0.5f, 1}});
  const uint32_t colours[3] = {0xFF000001u, 0xFF000002u, 0xFF000003u};
  // A different colour per record shows which particle each corner came from.
  for (uint32_t i = 0; i < 3; ++i) rig.attr<uint32_t>(i, eAttr_Color) = colours[i];
  // The four values differ from those expected during the draw, fog aside, so the checks after it
  // can tell restored state from state left behind. The flags go from 0x1C0 to 0x40 for the draw,
  // which clears 0x180.
  g_mini3d.cullMode = 1;
  g_mini3d.renderFlags = 0x1C0u;
  g_mini3d.destBlend = 5;
  g_mini3d.fogEnabled = 1;
  draw(rig, 0);
  ASSERT_EQ(drawCalls().size(), 1u);
  const SDrawCall& call = drawCalls()[0];
  EXPECT_EQ(call.description, vertexDescLit());
  // Three points make two quads of four vertices.
  ASSERT_EQ(call.count, 8);
  EXPECT_EQ(call.cullMode, 2u);
  EXPECT_EQ(call.renderFlags, 0x40u);
  EXPECT_EQ(call.destBlend, 0u);
  EXPECT_EQ(call.fogEnabled, 1u);
  EXPECT_EQ(g_mini3d.cullMode, 1u);
  EXPECT_EQ(g_mini3d.renderFlags, 0x1C0u);
  EXPECT_EQ(g_mini3d.destBlend, 5u);
  EXPECT_EQ(g_mini3d.fogEnabled, 1u);
  struct Corner {
    CVector position;
    float u, v;
    uint32_t colour;
  };
  // A quad runs newer point plus half width, newer minus, older minus, older plus, with u 0 on the
  // plus side and 1 on the minus side. Both quads repeat the middle point with the same v of 0.5,
  // so the texture runs on across the joint.
  const Corner corners[8] = {
      {CVector(0.5f, 1, 0), 0, 0.5f, colours[1]}, {CVector(-0.5f, 1, 0), 1, 0.5f, colours[1]},
      {CVector(-0.5f, 0, 0), 1, 0.0f, colours[0]}, {CVector(0.5f, 0, 0), 0, 0.0f, colours[0]},
      {CVector(0.5f, 2, 0), 0, 1.0f, colours[2]}, {CVector(-0.5f, 2, 0), 1, 1.0f, colours[2]},
      {CVector(-0.5f, 1, 0), 1, 0.5f, colours[1]}, {CVector(0.5f, 1, 0), 0, 0.5f, colours[1]},
  };
  for (size_t k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    // Within a vertex the position starts at byte 0, the colour at 16, u at 24 and v at 28.
    const size_t at = k * kLitQuadVertexSize;
    expectNear(CVector(floatAt(call.vertices, at), floatAt(call.vertices, at + 4), floatAt(call.vertices, at + 8)),
               corners[k].position, "corner");
    EXPECT_EQ(wordAt(call.vertices, at + 16), corners[k].colour);
    EXPECT_FLOAT_EQ(floatAt(call.vertices, at + 24), corners[k].u);
    EXPECT_FLOAT_EQ(floatAt(call.vertices, at + 28), corners[k].v);
  }
}

TEST_F(StripDrawTest, PassesAndCounts) {
  struct Case {
    const char* what;
    uint32_t kind;
    int32_t particles;
    int32_t blendMode;
    // One entry per expected draw call, so the comparison also checks how many there are and their
    // order. For the batch case, 65528 vertices are not past 65530 but 65532 are; the remaining 64
    // are 16 quads.
    std::vector<int32_t> counts;
    uint32_t fog;
  };
  const Case cases[] = {
      {"one particle draws nothing", 0, 1, 0, {}, 1},
      {"two particles: one quad", 0, 2, 0, {4}, 1},
      {"additive, ambient pass", 3, 2, 1, {4}, 0},
      {"light pass: no texture ribbon", 1, 2, 0, {}, 1},
      // 16,400 particles: 16,399 quads, a batch drawn past 65530 vertices.
      {"batches", 0, 16400, 0, {65532, 65596 - 65532}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drawCalls().clear();
    g_mini3d.fogEnabled = 1;
    SFxStripRenderer strip;
    strip.blendMode = c.blendMode;
    SModuleRig rig(stripEffect(strip));
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    std::vector<SParticleSpec> particles;
    for (int32_t i = 0; i < c.particles; ++i) particles.push_back({CVector(0, static_cast<float>(i), 0), 0.5f, 1});
    addParticles(rig, particles);
    draw(rig, c.kind);
    std::vector<int32_t> counts;
    for (const SDrawCall& d : drawCalls()) counts.push_back(d.count);
    EXPECT_EQ(counts, c.counts);
    // Cases that draw nothing have no recorded state to compare.
    if (!drawCalls().empty()) {
      EXPECT_EQ(drawCalls()[0].destBlend, static_cast<uint32_t>(c.blendMode));
      EXPECT_EQ(drawCalls()[0].fogEnabled, c.fog);
    }
    EXPECT_EQ(g_mini3d.fogEnabled, 1u);
  }
}

TEST_F(StripDrawTest, AmbientPassTakesTheContextShaderMode) {
  struct Case {
    const char* what;
    uint32_t kind;
    uint32_t drawnMode;
  };
  // The plain item mode of the ambient pair is the fifth of the six.
  const Case cases[] = {{"ambient pass", kContextAmbient, 46}, {"plain pass", kContextPlain, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drawCalls().clear();
    SModuleRig rig(stripEffect({}));
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    addParticles(rig, {{CVector(0, 0, 0), 0.5f, 1}, {CVector(0, 1, 0), 0.5f, 1}});
    // Mode 7 is what the plain pass should leave in force, and what both passes should return to.
    CMini3D::setShaderMode(7);
    SRenderContext context;
    context.init();
    // The kind and the modes are written after init, so init cannot overwrite them.
    context.kind = c.kind;
    // Six different values, so the drawn mode shows which slot was used: 46 is index 4.
    const uint32_t modes[6] = {56, 57, 63, 64, 46, 54};
    std::memcpy(context.setShaderModes, modes, sizeof(modes));
    rig.module(kStrip)->renderModule(&context, rig.instance);
    ASSERT_EQ(drawCalls().size(), 1u);
    EXPECT_EQ(drawCalls()[0].shaderMode, c.drawnMode);
    EXPECT_EQ(getCurrentShaderMode(), 7u);
  }
}

}  // namespace
