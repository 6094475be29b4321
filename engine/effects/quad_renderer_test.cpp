#include "effects/quad_renderer.h"

#include "base/math/bounding_box.h"
#include "effects/particle_module_rig.h"
#include "effects/ref_frame.h"
#include "effects/variable.h"

namespace {

class QuadRendererTest : public ParticleModulesTest {};

constexpr int32_t kQuad = 1;

// A quad renderer (module 1) in frame, a silent emitter for positions and
// the extra modules.
SFxEffect quadEffect(const SFxQuadRenderer& quad, int32_t frame, std::vector<SFxVariable> variables = {},
                     std::vector<SFxModule> extra = {}) {
  std::vector<SFxModule> modules = {fxModule("quads", eModule_QuadRenderer, frame, fxQuadRendererFields(32, quad)),
                                    withPointShape(fxModule("emitter", eModule_Emitter, 0,
                                                            fxEmitterFields(32, false, -3, -2, false, -3, -3)))};
  for (const SFxModule& m : extra) modules.push_back(m);
  return rigEffect(variables, modules, eFrameIndex_World);
}

CQuadRendererModule* quadOf(SModuleRig& rig) { return static_cast<CQuadRendererModule*>(rig.module(kQuad)); }

uint8_t* particleAt(SModuleRig& rig, const CVector& position, const CVector& size) {
  uint8_t* p = rig.spawn();
  if (p == nullptr) return nullptr;
  particleAttr<CVector>(rig.system, p, eAttr_Position) = position;
  particleAttr<CVector>(rig.system, p, eAttr_InitialSize) = size;
  return p;
}

void expectNear(const CVector& a, const CVector& b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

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
    const float uv[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(corners[k].u, uv[k][0]) << k;
      EXPECT_EQ(corners[k].v, uv[k][1]) << k;
    }
    EXPECT_EQ(colour, 0xFFFFFFFFu);
  }
}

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
  ASSERT_EQ(quadOf(rig)->animation, rig.module(3));
  rig.updateFrames();
  uint8_t* p = particleAt(rig, CVector(0.0f, 0.0f, 0.0f), CVector(1.0f, 1.0f, 0.0f));
  ASSERT_NE(p, nullptr);
  particleAttr<float>(rig.system, p, eAttr_CurrentAnimationFrame) = 2.25f;
  SQuadCorner corners[4];
  uint32_t colour = 0;
  quadOf(rig)->particleQuad(corners, colour, 1, p, rig.instance, CVector(0.0f, 0.0f, -10.0f));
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
  fx.frames.push_back(faceCamera);
  SModuleRig rig(fx);
  ASSERT_TRUE(rig.ok());
  rig.updateFrames();
  uint8_t* p = particleAt(rig, CVector(0.0f, 0.0f, 0.0f), CVector(1.0f, 1.0f, 0.0f));
  ASSERT_NE(p, nullptr);
  CMatrix r;
  particleOrientation(r, rig.module(kQuad)->frame, rig.system, p, rig.instance, CVector(0.0f, 0.0f, 10.0f), 0, 0);
  expectNear(r.getColumn(2), CVector(0.0f, 0.0f, -1.0f), "z toward the particle from the camera");
  // At the camera it keeps its own orientation.
  particleOrientation(r, rig.module(kQuad)->frame, rig.system, p, rig.instance, CVector(0.0f, 0.0f, 0.0f), 0, 0);
  expectNear(r.getColumn(2), CVector(0.0f, 0.0f, 1.0f), "own orientation");

  // Upright on y, turned toward the camera's forward axis.
  setEffectsViewPoint(CVector(0.0f, 0.0f, 0.0f), CEulerAngles(0.0f, 0.0f, 0.0f));
  const CVector forward = getBuiltinFrameState(eFrameIndex_Screen)->toWorld.getRow(2);
  particleOrientation(r, nullptr, rig.system, p, rig.instance, CVector(0.0f, 0.0f, 0.0f), 2, 0);
  expectNear(r.getColumn(1), CVector(0.0f, 1.0f, 0.0f), "y kept");
  EXPECT_NEAR(r.getColumn(0).dot(forward), 0.0f, 1e-5f);
  EXPECT_NEAR(r.getColumn(2).crossProduct(forward).length(), 0.0f, 1e-5f);
}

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
    for (float z : {5.0f, 1.0f, 9.0f, 2.0f}) ASSERT_NE(particleAt(rig, CVector(0.0f, 0.0f, z), CVector(1.0f, 1.0f, 0.0f)), nullptr);
    quadOf(rig)->sortParticles(rig.instance, &depthAlongZ);
    std::vector<float> z;
    for (uint32_t i = 0; i < rig.count(); ++i) z.push_back(rig.attr<CVector>(i, eAttr_Position).z);
    EXPECT_EQ(z, c.z);
  }
}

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
    SFxEffect fx = rigEffect({}, {fxModule("quads", eModule_QuadRenderer, -2, fxQuadRendererFields(c.version, quad))}, 0,
                             c.version);
    auto effect = loadEffect(fx);
    ASSERT_NE(effect, nullptr);
    auto* q = static_cast<CQuadRendererModule*>(effect->getModule(1));
    EXPECT_EQ(q->billboardAxis, c.billboardAxis);
    EXPECT_EQ(q->sortType, c.sortType);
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
