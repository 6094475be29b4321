/*
 * Checks how pass types turn into switches, shader modes and shadow modes, and which draw calls
 * each context kind produces, without putting a pixel on screen. The pass tests answer the
 * portal-set questions from two globals. The drawing tests swap the device-facing steps for
 * recorders that append text to g_log, then compare that text with the expected sequence. Both
 * kinds of hook are plain function pointers installed for the whole process, so their state sits
 * in globals and each fixture installs its hooks in SetUp and takes them out in TearDown. The
 * morph tests build a real packet and read the result from the global morph scratch.
 */
#include "scene/render_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "render/material.h"
#include "render/mini3d.h"
#include "render/vertex_types.h"
#include "world/light_info.h"

namespace {

// ---- Pass switches and shader modes ----

bool g_outdoor = false;
bool g_moon = false;

// Puts the camera's room and the moon flag under the test's control. The lambdas capture nothing,
// because the source holds plain function pointers; they read the globals at each call, so a test
// can change g_outdoor or g_moon after installation. TearDown installs an empty source, which
// stands for no portal set and no moon, so later tests do not inherit these answers.
class PassFlagsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_outdoor = false;
    g_moon = false;
    SRenderPortalSetSource source;
    source.cameraInOutdoorRoom = [] { return g_outdoor; };
    source.moonLightFlag = [] { return g_moon; };
    setRenderPortalSetSource(source);
  }
  void TearDown() override { setRenderPortalSetSource(SRenderPortalSetSource{}); }
};

// Each row gives a pass type and the moon flag, then the stored type, the switches and the three
// shader-mode pairs. Type 5 must be stored as 4. The moon matters to type 1 alone among the rows
// tried with it: its second modes fall back to the first, so 56, 57 becomes 56, 56, while type 6
// keeps 56, 57. Types 0 and 9 show that a type without lighting of its own ends up unlit with mode
// 53 throughout.
TEST_F(PassFlagsTest, PassTypesAndShaderModesTable) {
  struct Case {
    uint32_t type;
    bool moon;
    uint32_t storedType;
    uint8_t unlit, switchByte, setLighting, probe, viaRooms;
    uint32_t modes[6];
  };
  const Case cases[] = {
      {1, false, 1, 0, 1, 1, 1, 1, {56, 57, 63, 64, 58, 59}},
      {1, true, 1, 0, 1, 1, 1, 1, {56, 56, 63, 63, 58, 58}},
      {2, false, 2, 1, 0, 0, 0, 1, {53, 53, 53, 53, 53, 53}},
      {3, true, 3, 1, 0, 0, 0, 1, {53, 53, 53, 53, 53, 53}},
      {4, false, 4, 0, 0, 0, 0, 0, {46, 54, 46, 54, 46, 54}},
      {5, false, 4, 0, 0, 0, 0, 0, {46, 54, 46, 54, 46, 54}},
      {4, true, 4, 0, 0, 0, 0, 0, {46, 54, 46, 54, 46, 54}},
      {6, false, 6, 0, 0, 1, 1, 1, {56, 57, 63, 64, 58, 59}},
      {6, true, 6, 0, 0, 1, 1, 1, {56, 57, 63, 64, 58, 59}},
      {0, false, 0, 1, 0, 0, 0, 1, {53, 53, 53, 53, 53, 53}},
      {9, false, 9, 1, 0, 0, 0, 1, {53, 53, 53, 53, 53, 53}},
  };
  for (const Case& c : cases) {
    // The flag is set before any of the calls below, so it holds whether the moon is asked for
    // when the type is stored or when the context works out its modes.
    g_moon = c.moon;
    SRenderPassFlags flags;
    flags.setDefaults();
    flags.setPassType(c.type);
    EXPECT_EQ(flags.passType, c.storedType) << c.type;
    EXPECT_EQ(flags.mode, 3u);
    EXPECT_EQ(flags.unlit, c.unlit) << c.type;
    EXPECT_EQ(flags.switchByte, c.switchByte) << c.type;
    EXPECT_EQ(flags.setLightingSwitch, c.setLighting) << c.type;
    EXPECT_EQ(flags.probeSwitch, c.probe) << c.type;
    EXPECT_EQ(flags.lightsViaRooms, c.viaRooms) << c.type;
    SRenderContext ctx;
    ctx.init();
    // Written after init, which clears the field, and before setPassFlags. The check for 47
    // further down proves that setting the pass flags leaves the caller's own shader mode alone.
    ctx.shadowShaderMode = 47;
    ctx.setPassFlags(flags);
    for (int32_t i = 0; i < 6; ++i) {
      EXPECT_EQ(ctx.setShaderModes[i], c.modes[i]) << "type " << c.type << " moon " << c.moon << " mode " << i;
    }
    EXPECT_EQ(ctx.refractionShaderMode, 65u);
    EXPECT_EQ(ctx.shadowShaderMode, 47u);
  }
}

TEST_F(PassFlagsTest, DefaultsFollowTheCameraRoom) {
  SRenderPassFlags flags;
  // Fills the struct with a non-zero pattern first, so that a field setDefaults forgot to write
  // would show as 0xAB bytes instead of passing as a lucky zero.
  std::memset(&flags, 0xAB, sizeof(flags));
  flags.setDefaults();
  EXPECT_EQ(flags.passType, 1u);
  EXPECT_EQ(flags.portalVisibility, 1);
  EXPECT_EQ(flags.postProcessing, 1);
  EXPECT_EQ(flags.halfAlpha, 0);
  EXPECT_EQ(flags.word, 0u);
  EXPECT_EQ(flags.extraSwitches[0], 0);
  g_outdoor = true;
  flags.setDefaults();
  EXPECT_EQ(flags.passType, 4u);
  EXPECT_EQ(flags.lightsViaRooms, 0);
  EXPECT_EQ(flags.switchByte, 0);
}

// The base light has its set flag and set shadows on, and type 1; each variant changes one switch.
// The sixth switch turns shadows off in pass types 0 and 1 but not in type 4, where the answer
// stays 1. Pass types 2 and 6 give 0 even for the unchanged light, and so does a light of type 3
// in pass type 4.
TEST_F(PassFlagsTest, ShadowDecision) {
  struct Case {
    SLightShadowSwitches light;
    uint32_t passType;
    uint32_t expected;
  };
  const SLightShadowSwitches on = {1, 0, 1, 0, 0, 1};
  SLightShadowSwitches sixth = on;
  sixth.sixthSwitch = 1;
  SLightShadowSwitches noLight = on;
  noLight.lightSetFlag = 0;
  SLightShadowSwitches noCast = on;
  noCast.castSetShadows = 0;
  SLightShadowSwitches type3 = on;
  type3.lightType = 3;
  const Case cases[] = {
      {on, 0, 3}, {sixth, 0, 0}, {on, 1, 1}, {sixth, 1, 0}, {sixth, 4, 1}, {on, 2, 0}, {on, 6, 0},
      {noLight, 1, 0}, {noCast, 4, 0}, {type3, 4, 0},
  };
  for (const Case& c : cases) {
    SRenderPassFlags flags;
    flags.setDefaults();
    // Assigned directly instead of through setPassType, so the other switches keep their default
    // values and cases with the same light differ in the pass type alone.
    flags.passType = c.passType;
    EXPECT_EQ(flags.getShadowMode(c.light), c.expected);
    // A light record with the same switches answers the same.
    CBasicLightInfo light;
    light.lightSetFlag = c.light.lightSetFlag;
    light.lightActorFlag = c.light.lightActorFlag;
    light.castSetShadows = c.light.castSetShadows;
    light.castActorShadows = c.light.castActorShadows;
    light.skipFlag = c.light.sixthSwitch;
    light.lightType = static_cast<int32_t>(c.light.lightType);
    EXPECT_EQ(flags.getShadowMode(light), c.expected);
  }
}

// Pass type 3 must set up the fixed rig: lighting mode 0, a coloured light 0, a black light 2 and
// its own ambient colour. Type 1 must leave the ambient colour as the reset left it, which the
// last check reads as 0.5.
TEST(RenderContext, PassLightingRig) {
  CMini3D::resetRenderState();
  SRenderContext ctx;
  ctx.init();
  SRenderPassFlags flags;
  flags.setDefaults();
  flags.setPassType(3);
  ctx.setPassFlags(flags);
  ctx.applyPassLighting();
  EXPECT_EQ(g_mini3d.lightingMode, 0u);
  float r, g, b;
  CMini3D::getLightColor(&r, &g, &b, 0);
  EXPECT_FLOAT_EQ(r, 0.48f);
  EXPECT_FLOAT_EQ(b, 0.5f);
  CMini3D::getLightColor(&r, &g, &b, 2);
  EXPECT_EQ(r, 0.0f);
  CMini3D::getAmbientColor(&r, &g, &b);
  EXPECT_FLOAT_EQ(g, 0.4f);
  // Any other pass type sets lighting mode 1 and stops.
  CMini3D::resetRenderState();
  // Moves the mode away from 1, so that the 1 expected below can only come from applyPassLighting.
  CMini3D::setLightingMode(0);
  flags.setPassType(1);
  ctx.setPassFlags(flags);
  ctx.applyPassLighting();
  EXPECT_EQ(g_mini3d.lightingMode, 1u);
  CMini3D::getAmbientColor(&r, &g, &b);
  EXPECT_FLOAT_EQ(r, 0.5f);
}

// ---- The kind table on a recorder ----

std::vector<std::string> g_log;
// Materials the recorder reports as having textures not yet loaded; empty means that everything is
// loaded.
std::vector<const CMaterialGen3*> g_unloaded;

std::string nameOf(const CMaterialGen3* m) { return m->name; }

// Builds steps that log instead of draw. Mesh and packet pointers are printed as numbers and never
// followed, which is what lets the tests pass made-up ones. The cull mode is read at the moment of
// the call, so the log shows a mode that is in force for one draw and restored afterwards.
SContextDrawOps recordingOps() {
  SContextDrawOps ops;
  ops.select = [](CMaterialGen3* m) { g_log.push_back("select " + nameOf(m)); };
  // The prefix records which way the choice should go: "black" for an opaque material, "self" for
  // one that needs its own textures to cut holes.
  ops.selectOrBlack = [](CMaterialGen3* m) {
    g_log.push_back((m->blendMode == kBlendOpaque ? "black " : "self ") + nameOf(m));
  };
  ops.selectWhiteDiffuse = [] { g_log.push_back("white"); };
  ops.renderMesh = [](CMesh* mesh) {
    g_log.push_back("mesh " + std::to_string(reinterpret_cast<uintptr_t>(mesh)) + " cull " +
                    std::to_string(g_mini3d.cullMode));
  };
  ops.renderPacketList = [](CRenderPacket* const* p, int32_t n) {
    std::string s = "list";
    for (int32_t i = 0; i < n; ++i) s += " " + std::to_string(reinterpret_cast<uintptr_t>(p[i]));
    g_log.push_back(s + " cull " + std::to_string(g_mini3d.cullMode));
  };
  ops.triangleList = [](const void*, int32_t vc, const uint16_t*, int32_t fc) {
    g_log.push_back("triangles " + std::to_string(vc) + " " + std::to_string(fc));
  };
  ops.texturesLoaded = [](const CMaterialGen3* m) {
    for (const CMaterialGen3* u : g_unloaded) {
      if (u == m) return false;
    }
    return true;
  };
  return ops;
}

// Installs the recorder and offers one material for each property the kinds look at. The flags
// match the constants in the header: 0x2 and 0x8 take lights, 0x1000 is two-sided, 0x800 refracts.
// TearDown must put the previous steps back, since they are shared by the whole process.
class ContextDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CMini3D::resetRenderState();
    previous = setContextDrawOps(recordingOps());
    g_log.clear();
    g_unloaded.clear();
    auto name = [](CMaterialGen3& m, const char* n, int32_t blend, uint32_t flags) {
      m.setName(n);
      m.blendMode = blend;
      m.flags = flags;
    };
    name(opaque, "O", kBlendOpaque, 0);
    name(light, "L", kBlendOpaque, 0x2);
    name(blend, "B", kBlendBlended, 0x8);
    name(twoSided, "T", kBlendOpaque, 0x1000);
    name(refract, "R", kBlendCutOut, 0x800);
    name(cut, "C", kBlendCutOut, 0);
  }
  void TearDown() override { setContextDrawOps(previous); }

  // Draws one made-up mesh per material and returns the log as one string. Mesh i gets the pointer
  // value i + 1, so "list 1 3" means that the second mesh was left out. Without transforms the
  // draw goes out as packet lists; with them, here identity matrices (elements 0, 5, 10 and 15
  // set), each mesh is drawn on its own.
  std::string draw(uint32_t kind, std::vector<CMaterialGen3*> materials, bool transforms) {
    g_log.clear();
    SRenderContext ctx;
    ctx.init();
    ctx.kind = kind;
    std::vector<CMesh*> meshes;
    for (size_t i = 0; i < materials.size(); ++i) meshes.push_back(reinterpret_cast<CMesh*>(i + 1));
    std::vector<float> xf(16 * materials.size(), 0.0f);
    for (size_t i = 0; i < materials.size(); ++i) {
      xf[16 * i] = xf[16 * i + 5] = xf[16 * i + 10] = xf[16 * i + 15] = 1.0f;
    }
    renderMeshWithContext(&ctx, meshes.data(), materials.data(), static_cast<int32_t>(materials.size()),
                          transforms ? xf.data() : nullptr);
    std::string s;
    for (const std::string& line : g_log) s += line + "; ";
    return s;
  }

  SContextDrawOps previous;
  CMaterialGen3 opaque, light, blend, twoSided, refract, cut;
};

// Covers selection, skipping and batching for each kind. In kind 8 the materials C and R share a
// blend mode, so they form one run and only C is selected. In kind 12 the skipped blended mesh
// does not end the run, so C is not selected again for mesh 3. Kinds 11 and 14 select nothing and
// leave that to the caller. Kinds 2, 7 and 15 draw nothing here, whereas skinned drawing stops the
// program on an unhandled kind.
TEST_F(ContextDrawTest, RigidKindTable) {
  struct Case {
    uint32_t kind;
    bool transforms;
    std::vector<CMaterialGen3*> materials;
    std::string expected;
  };
  const Case cases[] = {
      {0, false, {&opaque, &opaque, &blend}, "select O; list 1 2 cull 0; select B; list 3 cull 0; "},
      {3, true, {&opaque, &opaque}, "select O; mesh 1 cull 0; mesh 2 cull 0; "},
      // Two-sided: first with cull mode 1, then with the mode in force.
      {0, false, {&twoSided}, "select T; list 1 cull 1; list 1 cull 0; "},
      {0, true, {&twoSided}, "select T; mesh 1 cull 1; mesh 1 cull 0; "},
      // Light passes draw only materials taking lights.
      {4, false, {&opaque, &light, &blend}, "select L; list 2 cull 0; select B; list 3 cull 0; "},
      {9, true, {&opaque, &light}, "select L; mesh 2 cull 0; "},
      // White: selected once, blended skipped, nothing else selected.
      {1, false, {&opaque, &blend, &light}, "white; list 1 3 cull 0; "},
      // Depth kinds select by blend-mode runs: cut, cut, opaque.
      {8, false, {&cut, &refract, &opaque}, "self C; list 1 2 cull 0; black O; list 3 cull 0; "},
      {12, true, {&cut, &blend, &cut}, "self C; mesh 1 cull 0; mesh 3 cull 0; "},
      {11, false, {&opaque, &blend}, "list 1 2 cull 0; "},
      {14, true, {&opaque, &blend}, "mesh 1 cull 0; mesh 2 cull 0; "},
      {13, false, {&opaque, &refract, &refract}, "self R; list 2 3 cull 0; "},
      {2, false, {&opaque}, ""},
      {7, true, {&opaque}, ""},
      {15, false, {&opaque}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(draw(c.kind, c.materials, c.transforms), c.expected) << "kind " << c.kind;
    EXPECT_EQ(contextDrawActive, 0);
  }
}

TEST_F(ContextDrawTest, BatchesOf256AndUnloadedTextures) {
  // 600 meshes of one material must give one selection and lists of 256, 256 and 88, so a full
  // batch is flushed without selecting the material again.
  std::vector<CMaterialGen3*> many(600, &opaque);
  draw(0, many, false);
  ASSERT_EQ(g_log.size(), 4u);
  EXPECT_EQ(g_log[0], "select O");
  // Counts ids by their spaces: "list 1 2 cull 0" holds four, two of them before "cull" and "0",
  // which leaves two ids.
  auto countOf = [](const std::string& line) {
    return static_cast<int32_t>(std::count(line.begin(), line.end(), ' ')) - 2;  // "list" ids "cull" mode
  };
  EXPECT_EQ(countOf(g_log[1]), 256);
  EXPECT_EQ(countOf(g_log[2]), 256);
  EXPECT_EQ(countOf(g_log[3]), 88);
  // One material with missing textures holds back the whole call, including the opaque mesh before
  // it; the opaque mesh drawn alone still appears.
  g_unloaded.push_back(&blend);
  EXPECT_EQ(draw(0, {&opaque, &blend}, false), "");
  EXPECT_EQ(draw(0, {&opaque}, false), "select O; list 1 cull 0; ");
}

// The lighting mode, cull mode and render flags are saved on entry even when there is nothing to
// draw, and put back at the end. The values 2, 2 and 0x1C0 are set once before the loop, so a kind
// that failed to restore them would also upset the kinds after it.
TEST_F(ContextDrawTest, SavedStateBracketAlsoForCountZero) {
  CMini3D::setLightingMode(2);
  CMini3D::setCullMode(2);
  g_mini3d.renderFlags = 0x1C0;
  for (uint32_t kind : {0u, 3u, 4u, 9u}) {
    EXPECT_EQ(draw(kind, {}, false), "");
    EXPECT_EQ(contextSavedLightingMode, 2u);
    EXPECT_EQ(contextSavedCullMode, 2u);
    EXPECT_EQ(contextSavedRenderFlags, 0x1C0u);
    EXPECT_EQ(contextDrawActive, 0);
    // Changes made inside the draw are undone at its end.
    SContextDrawOps ops = recordingOps();
    // Spoils all three states in the middle of a draw. The material drawn is the one with flag
    // 0x2, because kinds 4 and 9 would skip a material that takes no light and this step would not
    // run.
    ops.select = [](CMaterialGen3*) {
      EXPECT_EQ(contextDrawActive, 1);
      CMini3D::setLightingMode(0);
      CMini3D::setCullMode(0);
      g_mini3d.renderFlags = 0;
      // Selection restores the states saved on entry, not the ones above.
      const SMaterialRestoreStates states = getMaterialRestoreStates();
      EXPECT_EQ(states.lightingMode, 2u);
      EXPECT_EQ(states.cullMode, 2u);
      EXPECT_EQ(states.renderFlags, 0x1C0u);
    };
    setContextDrawOps(ops);
    draw(kind, {&light}, false);
    // Brings back the plain recorder, so that the empty draw of the next kind does not run with
    // the spoiling step.
    setContextDrawOps(recordingOps());
    EXPECT_EQ(g_mini3d.lightingMode, 2u);
    EXPECT_EQ(g_mini3d.cullMode, 2u);
    EXPECT_EQ(g_mini3d.renderFlags, 0x1C0u);
  }
}

// The skinned counterpart of the fixture's draw, with packet pointers numbered from 1 and no morph
// weights. It relies on the fixture having installed the recorder, since the real steps would
// follow these pointers.
std::string drawSkinned(uint32_t kind, std::vector<CMaterialGen3*> materials) {
  g_log.clear();
  SRenderContext ctx;
  ctx.init();
  ctx.kind = kind;
  std::vector<CRenderPacket*> packets;
  for (size_t i = 0; i < materials.size(); ++i) packets.push_back(reinterpret_cast<CRenderPacket*>(i + 1));
  CDemonSet::renderBoneMeshSimple(&ctx, packets.data(), materials.data(), static_cast<int32_t>(materials.size()));
  std::string s;
  for (const std::string& line : g_log) s += line + "; ";
  return s;
}

// Differs from the rigid table in places worth keeping apart. In kind 1 a skipped blended packet
// splits the list, giving "list 1" and "list 3" where rigid drawing gives "list 1 3". In kind 14
// the cut-out and blended packets are not drawn, while rigid drawing lets the blended mesh
// through.
TEST_F(ContextDrawTest, SkinnedKindTable) {
  struct Case {
    uint32_t kind;
    std::vector<CMaterialGen3*> materials;
    std::string expected;
  };
  const Case cases[] = {
      {0, {&opaque, &opaque, &blend}, "select O; list 1 2 cull 0; select B; list 3 cull 0; "},
      {3, {&twoSided}, "select T; list 1 cull 1; list 1 cull 0; "},
      {4, {&opaque, &light, &light}, "select L; list 2 3 cull 0; "},
      {1, {&opaque, &blend, &opaque}, "white; list 1 cull 0; list 3 cull 0; "},
      {8, {&cut, &cut, &blend, &opaque}, "self C; list 1 2 cull 0; black O; list 4 cull 0; "},
      {11, {&opaque, &blend}, "list 1 2 cull 0; "},
      {13, {&opaque, &refract}, "self R; list 2 cull 0; "},
      {14, {&opaque, &cut, &blend}, "list 1 cull 0; "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(drawSkinned(c.kind, c.materials), c.expected) << "kind " << c.kind;
  }
}

// EXPECT_DEATH runs its statement in a child process, so the fatal stop leaves this process and
// its recorder untouched.
TEST_F(ContextDrawTest, SkinnedUnhandledKindIsFatal) {
  EXPECT_DEATH(drawSkinned(5, {&opaque}), "FIXME! unhandled render mode = 5");
  EXPECT_DEATH(drawSkinned(15, {&opaque}), "FIXME! unhandled render mode = 15");
}

// ---- Morphs ----

struct SBoneVertexImage {
  float weightWord;
  float position[3];
  float weights[4];
  float normal[3];
  int16_t indices[4];
  float uv[2];
  float binormal0[3];
  float binormal1[3];
  float uv2[2];
};
// The fields add up to 4 + 12 + 16 + 12 + 8 + 8 + 12 + 12 + 8 = 92 bytes with no padding. The
// tests cast raw vertex memory to this struct, so a change in size would make them read the wrong
// fields.
static_assert(sizeof(SBoneVertexImage) == 92);

// Adds a real packet to the recorder fixture. The packet borrows its memory from the two vectors,
// and its morph targets from an array local to the test body, which is gone by the time TearDown
// runs. TearDown therefore clears all three pointers before the packet is destroyed.
class MorphTest : public ContextDrawTest {
 protected:
  // May be called more than once in a test. The pointers are taken after both assign calls,
  // because growing a vector can move its storage.
  void build(int32_t vertices, int32_t faces) {
    packet.init();
    packet.description = vertexDescBone();
    packet.vertexCount = vertices;
    packet.faceCount = faces;
    data.assign(static_cast<size_t>(vertices), SBoneVertexImage{});
    for (SBoneVertexImage& v : data) {
      v.normal[2] = 1.0f;
      v.binormal0[0] = 1.0f;
      v.binormal1[1] = 1.0f;
      v.uv2[0] = 0.25f;
      v.uv2[1] = 0.75f;
    }
    faceData.assign(static_cast<size_t>(faces) * 3, 0);
    packet.vertexData = reinterpret_cast<uint8_t*>(data.data());
    packet.faceData = faceData.data();
  }
  void TearDown() override {
    packet.vertexData = nullptr;
    packet.faceData = nullptr;
    packet.morphTargets = nullptr;
    ContextDrawTest::TearDown();
  }
  const SBoneVertexImage& morphed(int32_t i) {
    return *reinterpret_cast<const SBoneVertexImage*>(morphVertexBuffer + i * kBoneVertexBytes);
  }
  CRenderPacket packet;
  std::vector<SBoneVertexImage> data;
  std::vector<uint16_t> faceData;
};

// Follows several weights into the same vertices. Contributions add up: target 1 is listed twice
// at 0.5, so vertices 1 and 2 move 0.5 * 4 + 0.5 * 4 = 4 in y. Channel 0 raises u and channel 1
// raises v by the weight, each held at 1. Vertex 2 is touched by target 1 alone, so its v stays
// 0.75.
TEST_F(MorphTest, WeightsMoveChannelsAndNormals) {
  ASSERT_NE(vertexDescBone(), nullptr);
  ASSERT_EQ(vertexDescBone()->vertexSize, 92u);
  build(4, 2);
  CMorphTarget targets[3];
  // Target 0, channel 1: vertex 1 moves +2 in x, normal turns towards +x.
  targets[0].vertexChannel = 1;
  targets[0].setMorphCount(1);
  targets[0].vertices[0] = {1, {2, 0, 0}, {1, 0, -1}, {0, 0, 0}, {0, 0, 0}};
  // Target 1, channel 0: vertex 1 and 2 in y.
  targets[1].vertexChannel = 0;
  targets[1].setMorphCount(2);
  targets[1].vertices[0] = {1, {0, 4, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  targets[1].vertices[1] = {2, {0, 4, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  // Target 2: channel 7, weight 0 later.
  targets[2].vertexChannel = 7;
  targets[2].setMorphCount(1);
  targets[2].vertices[0] = {3, {9, 9, 9}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  packet.morphCount = 3;
  packet.morphTargets = targets;
  SMorphWeights weights;
  weights.clear();
  weights.count = 5;
  weights.targets[0] = 0; weights.weights[0] = 0.5f;
  weights.targets[1] = 1; weights.weights[1] = 0.5f;
  weights.targets[2] = 1; weights.weights[2] = 0.5f;  // twice: u clamps at 1
  weights.targets[3] = 2; weights.weights[3] = 0.0f;  // weight 0 changes nothing
  weights.targets[4] = 9; weights.weights[4] = 1.0f;  // past the morph count: skipped
  SRenderContext ctx;
  ctx.init();
  CMaterialGen3* material = &opaque;
  g_log.clear();
  CDemonSet::renderBoneMeshWithParams(&ctx, &packet, material, &weights);
  // One selection and one draw. The draw is a triangle list from the scratch, not a packet list,
  // because the moved vertices exist only there.
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[1], "triangles 4 2");
  EXPECT_EQ(morphVertexCount, 4u);
  EXPECT_EQ(morphFaceCount, 2u);
  const SBoneVertexImage& v1 = morphed(1);
  EXPECT_FLOAT_EQ(v1.position[0], 1.0f);
  EXPECT_FLOAT_EQ(v1.position[1], 4.0f);
  // normal (0,0,1) + 0.5 (1,0,-1) = (0.5, 0, 0.5), normalised.
  EXPECT_NEAR(v1.normal[0], std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(v1.normal[2], std::sqrt(0.5f), 1e-6f);
  // u: 0.25 + 0.5 + 0.5 clamps to 1; v: 0.75 + 0.5 clamps to 1.
  EXPECT_FLOAT_EQ(v1.uv2[0], 1.0f);
  EXPECT_FLOAT_EQ(v1.uv2[1], 1.0f);
  const SBoneVertexImage& v2 = morphed(2);
  EXPECT_FLOAT_EQ(v2.position[1], 4.0f);
  EXPECT_FLOAT_EQ(v2.uv2[0], 1.0f);
  EXPECT_FLOAT_EQ(v2.uv2[1], 0.75f);
  const SBoneVertexImage& v3 = morphed(3);
  EXPECT_EQ(v3.position[0], 0.0f);
  EXPECT_EQ(v3.uv2[0], 0.25f);
  // The packet itself is unchanged.
  EXPECT_EQ(data[1].position[0], 0.0f);
  // A later draw without weights clears the counts and draws the packets.
  g_log.clear();
  CRenderPacket* list[1] = {&packet};
  CDemonSet::renderBoneMeshSimple(&ctx, list, &material, 1);
  EXPECT_EQ(morphVertexCount, 0u);
  ASSERT_EQ(g_log.size(), 2u);
  // Only the start of the line is compared, since this packet is a real object and its address
  // differs from run to run.
  EXPECT_EQ(g_log[1].rfind("list ", 0), 0u);
  targets[0].vertices = nullptr;
}

// Tests both scratch limits at their edge. The weights are cleared but not null, and the count of
// 5000 shows that the vertices still go through the scratch. It holds 5000 * 92 = 460000 bytes, so
// vertex 5001 would be written past its end; the draw has to stop first. Each fatal case exceeds
// one limit and stays far below the other, so that each message is tied to its own check.
TEST_F(MorphTest, FiveThousandVerticesFitAndOneMoreIsFatal) {
  build(5000, 5000);
  SMorphWeights weights;
  weights.clear();
  SRenderContext ctx;
  ctx.init();
  CDemonSet::renderBoneMeshWithParams(&ctx, &packet, &opaque, &weights);
  EXPECT_EQ(morphVertexCount, 5000u);
  build(5001, 10);
  EXPECT_DEATH(CDemonSet::renderBoneMeshWithParams(&ctx, &packet, &opaque, &weights),
               "CDemonSet::renderBoneMesh - Too many morphed vertices");
  build(10, 5001);
  EXPECT_DEATH(CDemonSet::renderBoneMeshWithParams(&ctx, &packet, &opaque, &weights),
               "CDemonSet::renderBoneMesh - Too many morphed faces");
}

}  // namespace
