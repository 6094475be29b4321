/*
 * Renders quad particles with a material and checks which render kinds draw, which device states
 * hold during the draw and how the vertices split into batches. The fixture swaps the quad-list
 * entry of g_rendererTable for a hook that records the call and passes it on to the real entry.
 * For a table case the test writes a material, builds a rig, spawns particles, sets known device
 * states and renders once. The records are then compared with the case, and the device states must
 * be back at the values set before.
 */
#include "effects/effects_draw_test_support.h"

#include <cstring>

#include "effects/particle_module_rig.h"
#include "effects/ref_frame.h"
#include "render/material.h"
#include "render/vertex_types.h"
#include "scene/render_context.h"

// The quad renderer's material pass on the recording device: the material
// cached from its file, the quad lists it hands the device captured on the
// way.

namespace {

// One intercepted draw: its arguments plus the device states at that moment, which have to be
// copied here because the renderer puts the old ones back before renderModule returns.
struct SDrawCall {
  const CVertexDescription* description;
  int32_t count;
  std::vector<uint8_t> firstVertex;
  uint32_t cullMode;
  uint32_t renderFlags;
  uint32_t destBlend;
  uint32_t fogEnabled;
};

// The list outlives a single case, so the test loop clears it before it renders again.
std::vector<SDrawCall>& drawCalls() {
  static std::vector<SDrawCall> calls;
  return calls;
}

// Filled in SetUp before the table entry is replaced. captureQuads calls through it, so the hook
// must not be installed while it is null.
int32_t (*g_realQuadList)(const CVertexDescription*, const void*, int32_t, uint32_t) = nullptr;

// Copies the bytes of the first vertex before forwarding, since the renderer refills the same
// buffer for its next batch. It reads kBasisQuadVertexSize bytes, so the vertices passed in must
// hold at least that many.
int32_t captureQuads(const CVertexDescription* description, const void* vertices, int32_t count, uint32_t flags) {
  const auto* bytes = static_cast<const uint8_t*>(vertices);
  drawCalls().push_back({description, count, std::vector<uint8_t>(bytes, bytes + kBasisQuadVertexSize),
                         g_mini3d.cullMode, g_mini3d.renderFlags, g_mini3d.destBlend, g_mini3d.fogEnabled});
  return g_realQuadList(description, vertices, count, flags);
}

// Goes through memcpy because the bytes at an offset need not be aligned or typed as a float.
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

class QuadMaterialDrawTest : public EffectsDrawTest {
 protected:
  void SetUp() override {
    EffectsDrawTest::SetUp();
    g_realQuadList = g_rendererTable.APIDLLquadList;
    ASSERT_NE(g_realQuadList, nullptr);
    g_rendererTable.APIDLLquadList = &captureQuads;
  }
  void TearDown() override {
    g_rendererTable.APIDLLquadList = g_realQuadList;
    EffectsDrawTest::TearDown();
  }
  // Gives the particle a size of 1 by 1, five units along z. The null result of a failed spawn is
  // passed on for the caller to assert.
  static uint8_t* spawnAt(SModuleRig& rig) {
    uint8_t* p = rig.spawn();
    if (p == nullptr) return nullptr;
    particleAttr<CVector>(rig.system, p, eAttr_Position) = CVector(0.0f, 0.0f, 5.0f);
    particleAttr<CVector>(rig.system, p, eAttr_InitialSize) = CVector(1.0f, 1.0f, 0.0f);
    return p;
  }
};

// The extra modules go after the renderer and the emitter, so adding some does not move those two.
SFxEffect quadEffect(const SFxQuadRenderer& quad, int32_t frame, std::vector<SFxVariable> variables = {},
                     std::vector<SFxModule> extra = {}) {
  std::vector<SFxModule> modules = {fxModule("quads", eModule_QuadRenderer, frame, fxQuadRendererFields(32, quad)),
                                    withPointShape(fxModule("emitter", eModule_Emitter, 0,
                                                            fxEmitterFields(32, false, -3, -2, false, -3, -3)))};
  for (const SFxModule& m : extra) modules.push_back(m);
  return rigEffect(variables, modules, eFrameIndex_World);
}

TEST_F(QuadMaterialDrawTest, GatingStatesVerticesAndBatches) {
  struct Case {
    const char* what;
    uint32_t kind;
    int32_t lightingMode;
    uint32_t materialFlags;
    int32_t particles;
    std::vector<int32_t> counts;
    uint32_t destBlend;  // while drawing
  };
  // Blend mode 2 is set in plain and ambient passes only; 5 is the blend
  // set before.
  const Case cases[] = {
      {"plain pass", 0, 0, 0, 1, {4}, 2},
      {"ambient pass", 3, 0, 0, 1, {4}, 2},
      {"light pass, lit, flags 2", 4, 1, 2, 1, {4}, 5},
      {"light pass, lit, flags 8", 9, 1, 8, 1, {4}, 5},
      {"light pass, unlit renderer", 4, 0, 2, 1, {}, 5},
      {"light pass, other flags", 4, 1, 0x10, 1, {}, 5},
      {"light pass, flags 2 and 8 together", 4, 1, 0xA, 1, {}, 5},
      // 7,710 quads: a batch is drawn once more than 30835 vertices wait.
      {"batches", 0, 0, 0, 7710, {30836, 4}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    drawCalls().clear();
    // The case index makes the second argument differ from case to case, from 60 for the first to
    // 67 for the eighth.
    writeMaterial("spark", 60 + static_cast<uint32_t>(&c - cases), c.materialFlags);
    SFxQuadRenderer quad;
    quad.useMaterial = true;
    quad.materialName = "spark";
    quad.blendMode = 2;
    quad.lightingMode = c.lightingMode;
    SModuleRig rig(quadEffect(quad, eFrameIndex_World,  {}, {fxModule("tint", eModule_InitialColor, -3, fxInitialColorFields(eBuiltin_WhiteColor))}));
    ASSERT_TRUE(rig.ok());
    rig.updateFrames();
    auto* quads = static_cast<CQuadRendererModule*>(rig.module(1));
    ASSERT_NE(quads->material, nullptr);
    ASSERT_EQ(quads->material->flags, c.materialFlags);
    for (int32_t i = 0; i < c.particles; ++i) {
      ASSERT_NE(spawnAt(rig), nullptr);
    }
    // Only particle 0 gets the marked colour, because only the first vertex of a draw is recorded.
    particleAttr<uint32_t>(rig.system, rig.particle(0), eAttr_Color) = 0x11223344u;
    g_mini3d.cullMode = 1;
    g_mini3d.renderFlags = 0x1C0u;
    g_mini3d.destBlend = 5;
    SRenderContext context;
    context.init();
    context.kind = c.kind;
    CMini3D::beginScene();
    quads->renderModule(&context, rig.instance);
    CMini3D::endScene();
    std::vector<int32_t> counts;
    for (const SDrawCall& call : drawCalls()) counts.push_back(call.count);
    EXPECT_EQ(counts, c.counts);
    if (!drawCalls().empty()) {
      const SDrawCall& call = drawCalls()[0];
      EXPECT_EQ(call.description, vertexDescBasis());
      // These are the renderer's own states: blend mode 2 is not 0, so fog goes off, and 0x40 is
      // the flag value without depth writes.
      EXPECT_EQ(call.cullMode, 2u);
      EXPECT_EQ(call.renderFlags, 0x40u);
      EXPECT_EQ(call.destBlend, c.destBlend);
      EXPECT_EQ(call.fogEnabled, 0u);
      // "VertexBasis": normal -Z at 12, tangent X at 32, binormal -Y at 44,
      // colour at 64.
      EXPECT_EQ(floatAt(call.firstVertex, 20), -1.0f);
      EXPECT_EQ(floatAt(call.firstVertex, 32), 1.0f);
      // Offset 48 is the y of the binormal: it starts at 44 and x takes four bytes.
      EXPECT_EQ(floatAt(call.firstVertex, 48), -1.0f);
      EXPECT_EQ(wordAt(call.firstVertex, 64), 0x11223344u);
    }
    EXPECT_EQ(g_mini3d.cullMode, 1u);
    EXPECT_EQ(g_mini3d.renderFlags, 0x1C0u);
    EXPECT_EQ(g_mini3d.destBlend, 5u);
  }
}

}  // namespace
