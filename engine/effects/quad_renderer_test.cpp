/*
 * Checks the quad renderer at two levels. The first tests build a small effect, put particles in
 * by hand and compare what the geometry, flip-book, facing, bounds, sorting and reading code
 * answers with numbers worked out beforehand. The drawing tests replace the quad-list entry of
 * g_rendererTable with a function that records each call, so a whole renderModule runs without a
 * device. They share the global drawing state and one list of recorded calls, which the drawing
 * fixture resets around each test. Tests of free functions, such as the lens fade, need neither an
 * effect nor the table.
 */
#include "effects/quad_renderer.h"

#include <cmath>

#include "base/math/bounding_box.h"
#include "effects/particle_module_rig.h"
#include "effects/ref_frame.h"
#include "effects/variable.h"

namespace {

class QuadRendererTest : public ParticleModulesTest {};

// quadEffect lists the renderer first, yet its index is 1: index 0 is already taken in the built
// effect. The emitter is therefore 2, and extra modules start at 3.
constexpr int32_t kQuad = 1;

// A quad renderer (module 1) in frame, a silent emitter for positions and
// the extra modules.
SFxEffect quadEffect(const SFxQuadRenderer& quad, int32_t frame, std::vector<SFxVariable> variables = {},
                     std::vector<SFxModule> extra = {}) {
  // The emitter gives the particles their attributes. Its order matters, because tests reach
  // modules by number: putting another module ahead of either of these would shift kQuad and the
  // index 3 used for the flip-book.
  std::vector<SFxModule> modules = {fxModule("quads", eModule_QuadRenderer, frame, fxQuadRendererFields(32, quad)),
                                    withPointShape(fxModule("emitter", eModule_Emitter, 0,
                                                            fxEmitterFields(32, false, -3, -2, false, -3, -3)))};
  // Extras go last so that the renderer's index stays the same whatever a test adds.
  for (const SFxModule& m : extra) modules.push_back(m);
  return rigEffect(variables, modules, eFrameIndex_World);
}

// The cast is unchecked, so it holds only for rigs built with quadEffect, where module kQuad is a
// quad renderer.
CQuadRendererModule* quadOf(SModuleRig& rig) { return static_cast<CQuadRendererModule*>(rig.module(kQuad)); }

// Spawns one record and writes its attributes directly, so a test knows exactly where the particle
// is. The size is a half-size: (1, 0.5) draws a 2 by 1 rectangle. Answers null when no record
// could be spawned, which callers must check before going on.
uint8_t* particleAt(SModuleRig& rig, const CVector& position, const CVector& size) {
  uint8_t* p = rig.spawn();
  if (p == nullptr) return nullptr;
  particleAttr<CVector>(rig.system, p, eAttr_Position) = position;
  particleAttr<CVector>(rig.system, p, eAttr_InitialSize) = size;
  return p;
}

// Compares each component with an absolute tolerance of 1e-5. For values as large as the 1e37 of
// an empty box this amounts to exact equality.
void expectNear(const CVector& a, const CVector& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// The pivot is measured in half-sizes and subtracted. With pivot y = -1 and size y = 0.5 the
// centre moves from y = 4 to 4 + 0.5 = 4.5, and the lower corners land at 4.5 - 0.5 = 4, the
// particle's own height.
TEST_F(QuadRendererTest, CornersAndPivot) {
  struct Case {
    const char* what;
    int32_t pivot;  // variable reference
    CVector centre;
  };
  // Size (1, 0.5): a 2 × 1 rectangle; pivot (0, -1, 0) lifts it by its y
  // size so the particle sits on the middle of its bottom edge.
  const Case cases[] = {
      {"centred", eBuiltin_ZeroVector, CVector(3.0f, 4.0f, 5.0f)},
      {"pivot at the bottom edge", 0, CVector(3.0f, 4.5f, 5.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFxQuadRenderer quad;
    quad.pivotPos = c.pivot;
    SModuleRig rig(quadEffect(quad, eFrameIndex_World, {fxVectorConstant("pivot", CVector(0.0f, -1.0f, 0.0f))}));
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    uint8_t* p = particleAt(rig, CVector(3.0f, 4.0f, 5.0f), CVector(1.0f, 0.5f, 0.0f));
    ASSERT_NE(p, nullptr);
    SQuadCorner corners[4];
    uint32_t colour = 0;
    quadOf(rig)->particleQuad(corners, colour, 0, p, rig.instance, CVector(0.0f, 0.0f, -10.0f));
    const CVector& m = c.centre;
    expectNear(corners[0].position, m + CVector(-1.0f, 0.5f, 0.0f), "(-x, +y)");
    expectNear(corners[1].position, m + CVector(-1.0f, -0.5f, 0.0f), "(-x, -y)");
    expectNear(corners[2].position, m + CVector(1.0f, -0.5f, 0.0f), "(+x, -y)");
    expectNear(corners[3].position, m + CVector(1.0f, 0.5f, 0.0f), "(+x, +y)");
    // Without a flip-book the u range is the whole texture, 0 to 1. It runs against local x: the
    // -x corners get u = 1 and the +x corners u = 0, while v is 0 at the top.
    const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(corners[k].u, uv[k][0]) << k;
      EXPECT_EQ(corners[k].v, uv[k][1]) << k;
    }
    // The effect has no colour module, so the quad comes out opaque white. The variable starts at
    // 0 to show that particleQuad wrote it.
    EXPECT_EQ(colour, 0xFFFFFFFFu);
  }
}

// Traces the frame arithmetic. Frame 2.25 of 4 is frame 2, so u runs from 2/4 to 3/4. Blended, the
// alpha 255 splits into 191.25, rounded to 0xBF, and 63.75, rounded to 0x40, which add up to 255
// again. At 3.5 the second pass wants frame 4, which wraps to 0, and its 127.5 rounds up to 0x80.
TEST_F(QuadRendererTest, FlipBookFrames) {
  struct Case {
    const char* what;
    int32_t pass;
    float frame;
    int32_t frames;
    bool blend;
    float u0;
    float u1;
    uint32_t colour;
  };
  const Case cases[] = {
      // Frame 2.25 of 4: u from 0.5 to 0.75; blended, 75% then 25% of the alpha.
      {"frame 2.25", 0, 2.25f, 4, false, 0.5f, 0.75f, 0xFF204060u},
      {"frame 2.25 blended, first draw", 0, 2.25f, 4, true, 0.5f, 0.75f, 0xBF204060u},
      {"frame 2.25 blended, second draw", 1, 2.25f, 4, true, 0.75f, 1.0f, 0x40204060u},
      // After the last frame the second draw shows frame 0.
      {"last frame blended, second draw", 1, 3.5f, 4, true, 0.0f, 0.25f, 0x80204060u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SQuadFrame f = flipBookFrame(c.pass, c.frame, c.frames, c.blend, 0xFF204060u);
    EXPECT_FLOAT_EQ(f.u0, c.u0);
    EXPECT_FLOAT_EQ(f.u1, c.u1);
    EXPECT_EQ(f.colour, c.colour);
  }
}

TEST_F(QuadRendererTest, FlipBookThroughTheAnimationModule) {
  SModuleRig rig(quadEffect({}, eFrameIndex_World, {},
                            {fxModule("flip", eModule_AnimatedTexture, -3, fxAnimatedTextureFields(32, 1, 1.0f, 4, true, -2)),
                             fxModule("tint", eModule_InitialColor, -3, fxInitialColorFields(eBuiltin_WhiteColor))}));
  ASSERT_TRUE(rig.ok());
  // The link is made by the renderer's cache, so this also shows that loading the rig has run it.
  // Module 3 is the first extra, the flip-book.
  ASSERT_EQ(quadOf(rig)->animation, rig.module(3));
  rig.updateFrames();
  uint8_t* p = particleAt(rig, CVector(0.0f, 0.0f, 0.0f), CVector(1.0f, 1.0f, 0.0f));
  ASSERT_NE(p, nullptr);
  // Setting the frame by hand keeps the result independent of how the animation module advances
  // it.
  particleAttr<float>(rig.system, p, eAttr_CurrentAnimationFrame) = 2.25f;
  SQuadCorner corners[4];
  uint32_t colour = 0;
  quadOf(rig)->particleQuad(corners, colour, 1, p, rig.instance, CVector(0.0f, 0.0f, -10.0f));
  // Pass 1 shows frame 3, u from 0.75 to 1. Since u runs against x, corner 0 at -x takes the upper
  // end and corner 3 at +x the lower one. The alpha is the second pass's quarter share.
  EXPECT_FLOAT_EQ(corners[0].u, 1.0f);
  EXPECT_FLOAT_EQ(corners[3].u, 0.75f);
  EXPECT_EQ(colour, 0x40FFFFFFu);
}

TEST_F(QuadRendererTest, FaceCameraAndBillboards) {
  // Frame 1 is a child frame whose first parent is the FaceCamera frame.
  SFxEffect fx = quadEffect({}, 1);
  SFxFrame faceCamera;
  faceCamera.type = eRefFrame_Child;
  faceCamera.positionParent = eFrameIndex_FaceCamera;
  faceCamera.orientParent = eFrameIndex_World;
  // The frame has to be added before the rig is built from the effect, because the renderer refers
  // to it by index 1.
  fx.frames.push_back(faceCamera);
  SModuleRig rig(fx);
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  uint8_t* p = particleAt(rig, CVector(0.0f, 0.0f, 0.0f), CVector(1.0f, 1.0f, 0.0f));
  ASSERT_NE(p, nullptr);
  CMatrix r;
  // The camera is at z = 10 and the particle at the origin, so the direction from camera to
  // particle is -z, and that becomes the quad's z axis. Axis 0 asks for no further billboard turn.
  particleOrientation(r, rig.module(kQuad)->frame, rig.system, p, rig.instance, CVector(0.0f, 0.0f, 10.0f), 0, 0);
  expectNear(r.getColumn(2), CVector(0.0f, 0.0f, -1.0f), "z toward the particle from the camera");
  // At the camera it keeps its own orientation.
  particleOrientation(r, rig.module(kQuad)->frame, rig.system, p, rig.instance, CVector(0.0f, 0.0f, 0.0f), 0, 0);
  expectNear(r.getColumn(2), CVector(0.0f, 0.0f, 1.0f), "own orientation");

  // Upright on y, turned toward the camera's forward axis.
  setEffectsViewPoint(CVector(0.0f, 0.0f, 0.0f), CEulerAngles(0.0f, 0.0f, 0.0f));
  // The forward axis is row 2 of the Screen frame's transform. It must be read after
  // setEffectsViewPoint, which sets the view it is taken from.
  const CVector forward = getBuiltinFrameState(eFrameIndex_Screen)->toWorld.getRow(2);
  // The camera position coincides with the particle here, which does not matter: style 0 turns
  // toward the camera's forward axis and not along the direction from camera to particle.
  particleOrientation(r, nullptr, rig.system, p, rig.instance, CVector(0.0f, 0.0f, 0.0f), 2, 0);
  expectNear(r.getColumn(1), CVector(0.0f, 1.0f, 0.0f), "y kept");
  EXPECT_NEAR(r.getColumn(0).dot(forward), 0.0f, 1e-5f);
  // A zero cross product shows only that z is parallel to the forward axis. It accepts either
  // sign.
  EXPECT_NEAR(r.getColumn(2).crossProduct(forward).length(), 0.0f, 1e-5f);
}

// The sphere's radius is the sum of the half-sizes, 1 + 0.5 = 1.5, so x = 1 gives -0.5 to 2.5. Two
// particles 1,200,000 apart exceed the width limit and collapse to the origin. With no particles
// the box stays inverted, min above max, and is not collapsed to a point.
TEST_F(QuadRendererTest, Bounds) {
  struct Case {
    const char* what;
    std::vector<CVector> positions;
    CBoundingBox box;
  };
  const Case cases[] = {
      // Size (1, 0.5): a sphere of 1.5.
      {"one particle", {CVector(1.0f, 2.0f, 3.0f)},
       CBoundingBox(CVector(-0.5f, 0.5f, 1.5f), CVector(2.5f, 3.5f, 4.5f))},
      {"spread past 1,000,000", {CVector(-600000.0f, 0.0f, 0.0f), CVector(600000.0f, 0.0f, 0.0f)},
       CBoundingBox(CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f))},
      {"none", {}, CBoundingBox(CVector(1e37f, 1e37f, 1e37f), CVector(-1e37f, -1e37f, -1e37f))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SModuleRig rig(quadEffect({}, eFrameIndex_World));
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    for (const CVector& at : c.positions) ASSERT_NE(particleAt(rig, at, CVector(1.0f, 0.5f, 0.0f)), nullptr);
    CBoundingBox box;
    rig.module(kQuad)->getBounds(box, rig.instance);
    expectNear(box.min, c.box.min, "min");
    expectNear(box.max, c.box.max, "max");
  }
}

// A depth function with a known answer, so the order can be tested without a camera or projection.
float depthAlongZ(const float* point) { return point[2]; }

TEST_F(QuadRendererTest, SortOrders) {
  struct Case {
    const char* what;
    int32_t sortType;
    std::vector<float> z;
  };
  const Case cases[] = {
      {"farthest first", 1, {9.0f, 5.0f, 2.0f, 1.0f}},
      {"nearest first", 2, {1.0f, 2.0f, 5.0f, 9.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFxQuadRenderer quad;
    quad.sortType = c.sortType;
    SModuleRig rig(quadEffect(quad, eFrameIndex_World));
    ASSERT_TRUE(rig.ok());
    // The spawn order 5, 1, 9, 2 is neither rising nor falling, so records left unsorted would
    // fail both cases.
    for (float z : {5.0f, 1.0f, 9.0f, 2.0f}) ASSERT_NE(particleAt(rig, CVector(0.0f, 0.0f, z), CVector(1.0f, 1.0f, 0.0f)), nullptr);
    quadOf(rig)->sortParticles(rig.instance, &depthAlongZ);
    std::vector<float> z;
    // Sorting moves the records themselves, so pointers obtained from spawning may now refer to
    // other particles. The order is read back by index.
    for (uint32_t i = 0; i < rig.count(); ++i) z.push_back(rig.attr<CVector>(i, eAttr_Position).z);
    EXPECT_EQ(z, c.z);
  }
}

// Writes the same settings in four format versions. Where a version has no key for a setting, the
// field must keep its default: axis 0, flat normals, no lighting and no depth writing.
TEST_F(QuadRendererTest, ReadsEveryVersionsKeys) {
  struct Case {
    int32_t version;
    int32_t billboardAxis;
    int32_t sortType;
    bool roundNormals;
    int32_t lightingMode;
    uint32_t renderFlags;
  };
  SFxQuadRenderer quad;
  quad.billboardAxis = 2;
  quad.sortType = 1;
  quad.writeZBuffer = true;
  quad.roundNormals = true;
  quad.lightingMode = 1;
  quad.texture = "spark.tga";
  const Case cases[] = {
      {32, 2, 1, true, 1, 2u},
      // Before 24 no lighting: 66. Before 17 no billboard axis.
      {20, 2, 1, true, 0, 66u},
      {16, 0, 1, true, 0, 66u},
      {4, 0, 1, false, 0, 66u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // The version is passed twice and must agree: once to choose which keys the module writes and
    // once for the effect as a whole, which tells the reader what to expect.
    SFxEffect fx = rigEffect({}, {fxModule("quads", eModule_QuadRenderer, -2, fxQuadRendererFields(c.version, quad))}, 0,
                             c.version);
    auto effect = loadEffect(fx);
    ASSERT_NE(effect, nullptr);
    auto* q = static_cast<CQuadRendererModule*>(effect->getModule(1));
    EXPECT_EQ(q->billboardAxis, c.billboardAxis);
    EXPECT_EQ(q->sortType, c.sortType);
    // The cases lie on both sides of version 23 but not next to it: 32 expects true, and 20, 16
    // and 4 expect false.
    EXPECT_EQ(q->writeZBuffer, c.version >= 23);
    EXPECT_EQ(q->roundNormals, c.roundNormals);
    EXPECT_EQ(q->lightingMode, c.lightingMode);
    EXPECT_EQ(q->getRenderFlags(), c.renderFlags);
    EXPECT_STREQ(q->texture, "spark.tga");
    EXPECT_STREQ(q->materialName.c_str(), "fx_default");
    EXPECT_NE(q->flags & kModuleFlagDraws, 0u);
  }
}

}  // namespace

// ---- drawing -----------------------------------------------------------------------

#include <cstring>

#include "platform/renderer_table.h"
#include "render/mini3d_state.h"
#include "render/renderer_start.h"
#include "render/vertex_types.h"

namespace {

// One recorded quad-list call. The states are stored with it because the renderer restores them
// after drawing, when a test could no longer see them.
struct SDrawCall {
  const CVertexDescription* description;
  int32_t count;
  std::vector<uint8_t> firstVertex;
  uint32_t cullMode;
  uint32_t renderFlags;
  uint32_t destBlend;
  uint32_t fogEnabled;
};

// The table entry is a plain function pointer with nowhere to carry a test's own data, so the
// calls go to one static list. It outlives each test and has to be cleared before use.
std::vector<SDrawCall>& drawCalls() {
  static std::vector<SDrawCall> calls;
  return calls;
}

// Copies the first vertex at once, since the next batch reuses the same staging buffer. It copies
// 32 bytes, so it suits lit vertices and needs a count of at least one.
int32_t captureQuads(const CVertexDescription* description, const void* vertices, int32_t count, uint32_t) {
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  drawCalls().push_back({description, count, std::vector<uint8_t>(bytes, bytes + kLitQuadVertexSize),
                         g_mini3d.cullMode, g_mini3d.renderFlags, g_mini3d.destBlend, g_mini3d.fogEnabled});
  return 1;
}

// The drawing layer as if a device were up, its quad lists captured.
class QuadDrawTest : public QuadRendererTest {
 protected:
  void SetUp() override {
    QuadRendererTest::SetUp();
    CMini3D::resetRenderState();
    clearRendererTable();
    // Installed after the table is cleared, which would otherwise wipe it out again.
    g_rendererTable.APIDLLquadList = &captureQuads;
    g_mini3d.deviceReady = 1;
    drawCalls().clear();
  }
  void TearDown() override {
    // Undoes the set-up, so later tests find neither a ready device nor a pointer to captureQuads
    // in the table.
    g_mini3d.deviceReady = 0;
    clearRendererTable();
    CMini3D::resetRenderState();
    QuadRendererTest::TearDown();
  }
  // The pass kind is the first word of the render context. The other fifteen are zero.
  static void draw(SModuleRig& rig, uint32_t kind) {
    uint32_t context[16] = {kind};
    rig.module(kQuad)->renderModule(context, rig.instance);
  }
};

// Reads through memcpy because the vertex is a plain byte array. The offset must leave four bytes
// within the 32 recorded.
float floatAt(const std::vector<uint8_t>& v, size_t offset) {
  float f = 0.0f;
  std::memcpy(&f, v.data() + offset, 4);
  return f;
}

uint32_t wordAt(const std::vector<uint8_t>& v, size_t offset) {
  uint32_t w = 0;
  std::memcpy(&w, v.data() + offset, 4);
  return w;
}

TEST_F(QuadDrawTest, TextureBatches) {
  // 17,000 quads: a batch is drawn once more than 65530 vertices wait.
  SModuleRig rig(quadEffect({}, eFrameIndex_World, {}, {fxModule("tint", eModule_InitialColor, -3, fxInitialColorFields(eBuiltin_WhiteColor))}));
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  for (int32_t i = 0; i < 17000; ++i) {
    ASSERT_NE(particleAt(rig, CVector(static_cast<float>(i), 2.0f, 3.0f), CVector(1.0f, 0.5f, 0.0f)), nullptr);
  }
  // Only record 0 gets this colour. It is drawn first, so the colour must appear in the first
  // vertex of the first batch.
  rig.attr<uint32_t>(0, eAttr_Color) = 0x80102030u;
  draw(rig, 0);
  ASSERT_EQ(drawCalls().size(), 2u);
  // Vertices come in fours, and the first multiple of four above 65530 is 65532, or 16,383 quads.
  // At 32 bytes each that is 2,097,024 bytes, leaving room in the 2 MB buffer for exactly one more
  // quad. The other 617 quads make the second batch of 2,468 vertices.
  EXPECT_EQ(drawCalls()[0].count, 65532);
  EXPECT_EQ(drawCalls()[1].count, 68000 - 65532);
  EXPECT_EQ(drawCalls()[0].description, vertexDescLit());
  // "D3DLVertex": position, colour at 16, uv at 24; corner (-x, +y) first.
  const std::vector<uint8_t>& v = drawCalls()[0].firstVertex;
  EXPECT_EQ(floatAt(v, 0), -1.0f);
  EXPECT_EQ(floatAt(v, 4), 2.5f);
  EXPECT_EQ(floatAt(v, 8), 3.0f);
  EXPECT_EQ(wordAt(v, 16), 0x80102030u);
  EXPECT_EQ(floatAt(v, 24), 1.0f);
  EXPECT_EQ(floatAt(v, 28), 0.0f);
}

TEST_F(QuadDrawTest, StatesAreSetAndRestored) {
  struct Case {
    const char* what;
    int32_t blendMode;
    bool writeZ;
    uint32_t renderFlags;
    uint32_t fog;
  };
  const Case cases[] = {
      {"additive", 2, true, 0xC0u, 0u},
      {"plain", 0, false, 0x40u, 1u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SetUp runs once per test and not per case, so each case clears the calls of the one before.
    drawCalls().clear();
    SFxQuadRenderer quad;
    quad.blendMode = c.blendMode;
    quad.writeZBuffer = c.writeZ;
    SModuleRig rig(quadEffect(quad, eFrameIndex_World));
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    ASSERT_NE(particleAt(rig, CVector(0.0f, 0.0f, 0.0f), CVector(1.0f, 1.0f, 0.0f)), nullptr);
    STextureRef other = {};
    other.setName("other.tga");
    // Another texture is selected first, so that the renderer has something to put back.
    CMini3D::reloadTexture(&other);
    CMini3D::selectTexture(&other, 0);
    // The cull mode, flags and destination blend differ from what the draw sets in either case, so
    // a missing restore would show. Fog starts on, so only the additive case, which turns it off,
    // can show that it is restored.
    g_mini3d.cullMode = 1;
    g_mini3d.renderFlags = 0x1C0u;
    g_mini3d.destBlend = 5;
    g_mini3d.fogEnabled = 1;
    draw(rig, 0);
    ASSERT_EQ(drawCalls().size(), 1u);
    EXPECT_EQ(drawCalls()[0].cullMode, 2u);
    EXPECT_EQ(drawCalls()[0].renderFlags, c.renderFlags);
    EXPECT_EQ(drawCalls()[0].destBlend, static_cast<uint32_t>(c.blendMode));
    EXPECT_EQ(drawCalls()[0].fogEnabled, c.fog);
    EXPECT_EQ(g_mini3d.cullMode, 1u);
    EXPECT_EQ(g_mini3d.renderFlags, 0x1C0u);
    EXPECT_EQ(g_mini3d.destBlend, 5u);
    EXPECT_EQ(g_mini3d.fogEnabled, 1u);
    EXPECT_EQ(g_textureStageRecord[0], other.slot) << "the texture selected before";
    // If both textures had the same slot, the check above would pass even without a restore.
    EXPECT_NE(other.slot, quadOf(rig)->textureRef.slot);
  }
}

// Kind 3 passes particlePassDraws for any renderer, so its empty result shows that the texture
// pass tests the kind itself. An empty list of alphas means that nothing was drawn.
TEST_F(QuadDrawTest, PassGatingAndFlipBookDraws) {
  struct Case {
    const char* what;
    uint32_t kind;
    bool blend;
    std::vector<uint32_t> alphas;  // of the first vertex, per draw
  };
  const Case cases[] = {
      {"plain pass", 0, false, {0xFFu}},
      // A blended flip-book draws twice: 75% then 25% of the alpha at 2.25.
      {"plain pass, blended", 0, true, {0xBFu, 0x40u}},
      // The texture pass draws in plain passes only; kind 3 draws materials.
      {"ambient pass", 3, false, {}},
      {"light pass", 4, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drawCalls().clear();
    SModuleRig rig(quadEffect({}, eFrameIndex_World, {},
                              {fxModule("flip", eModule_AnimatedTexture, -3,
                                        fxAnimatedTextureFields(32, 1, 1.0f, 4, c.blend, -2))}));
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    uint8_t* p = particleAt(rig, CVector(0.0f, 0.0f, 0.0f), CVector(1.0f, 1.0f, 0.0f));
    ASSERT_NE(p, nullptr);
    particleAttr<float>(rig.system, p, eAttr_CurrentAnimationFrame) = 2.25f;
    draw(rig, c.kind);
    std::vector<uint32_t> alphas;
    // The colour word is at offset 16 with the alpha in its top byte.
    for (const SDrawCall& call : drawCalls()) alphas.push_back(wordAt(call.firstVertex, 16) >> 24);
    EXPECT_EQ(alphas, c.alphas);
  }
}

TEST_F(QuadDrawTest, SortedDrawsFarthestFirst) {
  SFxQuadRenderer quad;
  quad.sortType = 1;
  SModuleRig rig(quadEffect(quad, eFrameIndex_World));
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  const float camera[3] = {0.0f, 0.0f, 0.0f};
  // Depths are measured from this camera both while drawing and in the checks below, so it must
  // not move in between.
  CMini3D::setCameraPosition(camera);
  const float zs[3] = {5.0f, 1.0f, 9.0f};
  for (float z : zs) ASSERT_NE(particleAt(rig, CVector(0.0f, 0.0f, z), CVector(1.0f, 1.0f, 0.0f)), nullptr);
  draw(rig, 0);
  std::vector<float> depths;
  for (uint32_t i = 0; i < rig.count(); ++i) {
    const CVector& at = rig.attr<CVector>(i, eAttr_Position);
    const float point[3] = {at.x, at.y, at.z};
    depths.push_back(CMini3D::getPointDepth(point));
  }
  // Sorted in reverse means that depths never increase from the first record to the last.
  EXPECT_TRUE(std::is_sorted(depths.rbegin(), depths.rend())) << "records reordered farthest first";
  // Equal depths would count as sorted too, so this makes sure that they differ.
  EXPECT_NE(depths.front(), depths.back());
}

TEST_F(QuadRendererTest, BasisVertices) {
  SQuadCorner corners[4];
  CMatrix r;
  r.identity();
  buildQuadCorners(corners, r, CVector(0.0f, 0.0f, 0.0f), CVector(1.0f, 1.0f, 0.0f), 0.0f, 1.0f);
  uint8_t out[4 * kBasisQuadVertexSize];
  // Reads one vector of vertex k. By offset in the 68 bytes: position 0, normal 12, uv 24, tangent
  // 32, binormal 44, second uv 56, colour 64.
  const auto vectorAt = [&](int32_t k, int32_t offset) {
    CVector v;
    std::memcpy(&v, out + k * kBasisQuadVertexSize + offset, 12);
    return v;
  };
  fillBasisQuad(out, corners, r, 0x11223344u, false);
  for (int32_t k = 0; k < 4; ++k) {
    EXPECT_EQ(vectorAt(k, 12), CVector(0.0f, 0.0f, -1.0f)) << k;
    EXPECT_EQ(vectorAt(k, 32), CVector(1.0f, 0.0f, 0.0f)) << k;
    EXPECT_EQ(vectorAt(k, 44), CVector(0.0f, -1.0f, 0.0f)) << k;
    uint32_t colour = 0;
    std::memcpy(&colour, out + k * kBasisQuadVertexSize + 64, 4);
    EXPECT_EQ(colour, 0x11223344u);
  }
  // Round normals: each corner leans out toward its own side, in R's axes.
  r = quarterTurnAboutZ();
  // The corners are not rebuilt; only the axes turn. Corner 0 leans toward (-1, +1) locally, which
  // a quarter turn takes to (-1, -1). The tolerance tells 0.577 from 0.57735, so the normals use
  // the rounded constant and are not exactly of unit length.
  fillBasisQuad(out, corners, r, 0u, true);
  expectNear(vectorAt(0, 12), CVector(-0.577f, -0.577f, -0.577f), "(-x, +y) turned");
  expectNear(vectorAt(2, 12), CVector(0.577f, 0.577f, -0.577f), "(+x, -y) turned");
  expectNear(vectorAt(3, 32), CVector(0.05892021f, 0.9123493f, -0.5361436f), "tangent of (+x, +y) turned");
}

}  // namespace

namespace {

// A square quad reaching r from its centre to its corners, centred at
// (0, 0, z), facing -z.
void squareAt(SQuadCorner out[4], float z, float r) {
  // Half the side, so that a corner is sqrt(h² + h²) = r from the centre.
  const float h = r / std::sqrt(2.0f);
  const CVector c[4] = {{-h, h, z}, {-h, -h, z}, {h, -h, z}, {h, h, z}};
  for (int32_t k = 0; k < 4; ++k) out[k] = {c[k], 0.0f, 0.0f};
}

// A camera-facing quad drifting toward the lens reaches no more than 1/40
// of the view's half-width from its centre on the screen: drawn as it is while it is smaller,
// shrunk and faded nearer (every channel of an additive one, the alpha of
// another), not drawn once it would be 1/20 or more. The projection's
// scale narrows the view: the same quad at the same place covers more of a
// narrow lens's view.
TEST(QuadNearTheEye, ACameraFacingQuadKeepsOffTheLens) {
  const CVector eye(0.0f, 0.0f, 0.0f);
  // The fade is linear between the shares 1/40 and 1/20. At z = 0.3 the share is 0.01 / 0.3 =
  // 1/30, leaving (1/20 - 1/30) / (1/20 - 1/40) = 2/3 of the colour: 0x80 becomes 0x55, 0xFF
  // becomes 0xAA and 0x40 becomes 0x2B. The quad shrinks to 0.025 / (1/30) = 3/4 of its size.
  struct SCase {
    float z;
    float projection;
    bool additive;
    bool drawn;
    float shareAfter;
    uint32_t colour;
  };
  // A quad reaching 0.01 from its centre: its share is 0.01 x projection / z.
  const SCase cases[] = {
      {1.0f, 1.0f, true, true, 0.01f, 0x80FF8040u},           // far: as it is
      {0.4f, 1.0f, true, true, 0.025f, 0x80FF8040u},          // at the fade's start
      {0.6f, 2.0f, true, true, 0.025f, 0x55AA552Bu},          // a narrow lens: share 1/30
      {0.3f, 1.0f, true, true, 0.025f, 0x55AA552Bu},          // share 1/30: a third of the way
      {0.3f, 1.0f, false, true, 0.025f, 0x55FF8040u},         // the alpha alone
      {0.19f, 1.0f, true, false, 0.0f, 0u},                   // past share 1/20: not drawn
      {0.05f, 1.0f, false, false, 0.0f, 0u},                  // at the lens
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.z << " " << c.projection << " " << c.additive);
    SQuadCorner corners[4];
    squareAt(corners, c.z, 0.01f);
    uint32_t colour = 0x80FF8040u;
    const bool drawn = keepOffTheLens(corners, eye, c.projection, colour, c.additive);
    EXPECT_EQ(drawn, c.drawn);
    // For a quad that is not drawn, the corners and colour are left unchecked.
    if (!drawn) continue;
    // The quad is centred on the z axis, so a corner's distance from that axis is its reach.
    const float half = std::hypot(corners[2].position.x, corners[2].position.y);
    EXPECT_NEAR(half * c.projection / c.z, c.shareAfter, 1e-5f);
    // Shrinking moves the corners within the quad's plane, so the depth stays the same.
    EXPECT_NEAR(corners[0].position.z, c.z, 1e-6f);
    // Channels are compared one at a time, as signed numbers, to allow each a rounding difference
    // of 1.
    for (int32_t shift = 0; shift < 32; shift += 8) {
      EXPECT_NEAR(int32_t(colour >> shift & 0xFFu), int32_t(c.colour >> shift & 0xFFu), 1) << shift;
    }
  }
}

}  // namespace
