// Skinned drawing on a recording device: palette uploads per run of packets,
// the skinning matrices, part visibility, the pass rules, overlays with their
// bias and restored states, display-list primitives and device buffers over
// a device reset.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/math/quaternion.h"
#include "model_writer/model_writer.h"
#include "platform/renderer_table.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "skinned/deformable_model_cache.h"
#include "skinned/deformable_model_instance.h"
#include "skinned/skinned_test_support.h"

using bfm_writer::SBfmFile;

namespace {

// One recorded device call. Which members are meaningful depends on kind; the rest keep their
// defaults.
struct SEvent {
  enum EKind { kUpload, kDraw, kConstant } kind;
  std::vector<float> values;                  ///< uploads and constants
  std::vector<const CRenderPacket*> packets;  ///< draws
  // The depth states are filled in for draws only, and id for constants only.
  float bias = 0.0f;
  uint32_t zCompare = 0;
  int32_t id = 0;
};

// The recording functions are plain function pointers without a user argument, so they reach the
// running test's events through this global. It is null between tests.
std::vector<SEvent>* g_events = nullptr;
// Allocations minus frees, that is, the vertex buffers alive at the moment.
int32_t g_vertexBuffers = 0;

// Each matrix is 16 floats, so a palette of two bones records 32 values. The values are copied
// because the caller's array need not outlive the call.
int32_t recordUpload(const float* matrices, int32_t count) {
  g_events->push_back({SEvent::kUpload, std::vector<float>(matrices, matrices + 16 * count), {}});
  return 0;
}

// Here count is a number of floats, not of four-float registers: the overlay projection arrives as
// 12 and the direction as 3.
int32_t recordConstant(int32_t id, const float* values, int32_t count) {
  SEvent e{SEvent::kConstant, std::vector<float>(values, values + count), {}};
  e.id = id;
  g_events->push_back(e);
  return 0;
}

// Reads the depth states at the moment of the draw, which lets a test see what was in force even
// though the code restores them afterwards.
void recordPackets(CRenderPacket* const* packets, int32_t count) {
  SEvent e{SEvent::kDraw, {}, std::vector<const CRenderPacket*>(packets, packets + count)};
  e.bias = g_mini3d.depthBias;
  e.zCompare = g_mini3d.zCompare;
  g_events->push_back(e);
}

// Hands out a made-up non-null address so that the buffer counts as allocated. It must not be
// dereferenced; freeVertexBuffer only counts down.
int32_t allocVertexBuffer(const void*, int32_t, int32_t, IRenderVertexBuffer** out) {
  ++g_vertexBuffers;
  *out = reinterpret_cast<IRenderVertexBuffer*>(uintptr_t{16});
  return 0;
}
int32_t freeVertexBuffer(IRenderVertexBuffer*) {
  --g_vertexBuffers;
  return 0;
}
// Reports success but gives no buffer, as the tests count only vertex buffers.
int32_t allocIndexBuffer(const uint16_t*, int32_t, IRenderIndexBuffer** out) {
  *out = nullptr;
  return 0;
}

// Empty hooks, so selecting a material leaves no trace among the recorded events.
void noMaterial(CMaterialGen3*) {}
void noWhite() {}
bool texturesLoaded(const CMaterialGen3*) { return true; }

// Swaps the renderer table and the context's draw operations for recording ones, so a test can
// check the exact sequence of uploads, constants and draws without a real device. TearDown puts
// the previous state back for other tests.
class DeformableDrawTest : public CSkinnedTest {
 protected:
  void SetUp() override {
    CSkinnedTest::SetUp();
    savedTable = g_rendererTable;
    savedReady = g_mini3d.deviceReady;
    // Starts from an empty table, so only the entries set here or in a test lead anywhere.
    g_rendererTable = {};
    g_rendererTable.APIDLLsetVertexShaderConstants = recordUpload;
    g_rendererTable.APIDLLsetShaderConstant = recordConstant;
    g_mini3d.deviceReady = 1;
    // Begins with the default operations and replaces five of them; the others keep their normal
    // behaviour.
    SContextDrawOps ops = defaultContextDrawOps();
    ops.select = noMaterial;
    ops.selectOrBlack = noMaterial;
    ops.selectWhiteDiffuse = noWhite;
    ops.renderPacketList = recordPackets;
    ops.texturesLoaded = texturesLoaded;
    savedOps = setContextDrawOps(ops);
    g_events = &events;
  }
  void TearDown() override {
    // The instance goes first, while the test's table and operations are still installed.
    instance.reset();
    setContextDrawOps(savedOps);
    g_rendererTable = savedTable;
    g_mini3d.deviceReady = savedReady;
    g_events = nullptr;
    CSkinnedTest::TearDown();
  }

  // Replaces any earlier instance, so a reference returned before becomes invalid. A failed load
  // is reported with its error text but does not stop the test.
  CDeformableModelInstance& bind(const char* name) {
    instance = std::make_unique<CDeformableModelInstance>();
    instance->loadModel(name);
    String error;
    EXPECT_TRUE(instance->reloadModel(1, error, 0)) << error.c_str();
    return *instance;
  }

  // The packets drawn, as indices into LOD 0, in drawing order.
  std::vector<int32_t> drawnPackets() const {
    std::vector<int32_t> drawn;
    const SModelLod& lod = instance->getModel()->getLod(0);
    for (const SEvent& e : events) {
      if (e.kind != SEvent::kDraw) continue;
      // Turns recorded packet addresses back into indices. A packet drawn twice appears twice, and
      // one that is not in LOD 0 is left out.
      for (const CRenderPacket* p : e.packets) {
        for (int32_t i = 0; i < lod.packetCount; ++i) {
          if (&lod.packets[i].packet == p) drawn.push_back(i);
        }
      }
    }
    return drawn;
  }

  int32_t count(SEvent::EKind kind) const {
    int32_t n = 0;
    for (const SEvent& e : events) n += e.kind == kind;
    return n;
  }

  static SRenderContext context(uint32_t kind) {
    SRenderContext ctx;
    ctx.init();
    ctx.kind = kind;
    return ctx;
  }

  std::vector<SEvent> events;
  std::unique_ptr<CDeformableModelInstance> instance;
  SRendererTable savedTable;
  uint32_t savedReady = 0;
  SContextDrawOps savedOps;
};

// The assertion ends only this helper; the calling test carries on after a failed write.
void writeModel(const char* name, const SBfmFile& f) {
  ASSERT_TRUE(model_writer::writeBytesToFile(std::string("skeletal/") + name + ".bfm",
                                             bfm_writer::writeBfmFile(f)));
}

TEST_F(DeformableDrawTest, OnePaletteUploadPerRunOfPacketsSharingAPalette) {
  CDeformableModelInstance& hero = bind("hero");
  // Bend the arm and the head so that the matrices are not plain shifts.
  hero.setBoneRotation(4, CQuaternion(0.70710678f, 0, 0, 0.70710678f));
  // Quarter turns about two different axes, z for bone 4 and x for bone 3, so a transposed or
  // swapped matrix would show up.
  hero.setBoneRotation(3, CQuaternion(0.70710678f, 0.70710678f, 0, 0));
  const SRenderContext ctx = context(kContextAsSet);
  hero.draw(const_cast<SRenderContext*>(&ctx), SModelDrawParams{});
  // Palettes by packet: 0, 0, 1, 1, 2.
  ASSERT_EQ(events.size(), 6u);
  // Palettes 0, 0, 1, 1, 2 form three runs, each giving one upload followed by one draw.
  const SEvent::EKind order[6] = {SEvent::kUpload, SEvent::kDraw, SEvent::kUpload,
                                  SEvent::kDraw, SEvent::kUpload, SEvent::kDraw};
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(events[i].kind, order[i]) << i;
  EXPECT_EQ(drawnPackets(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
  // The first palette has two bones, 2 * 16 = 32 floats, and the second has one.
  EXPECT_EQ(events[0].values.size(), 32u);
  EXPECT_EQ(events[2].values.size(), 16u);
  // Each uploaded matrix has the bone's rotation, and carries the bone's
  // rest position to where the bone's matrix puts the bone.
  const CDeformableModel& model = *hero.getModel();
  // Pairs of event index and bone. Uploads are the even events: event 0 carries bones 1 and 2,
  // event 2 bone 3 and event 4 bone 4.
  const int32_t uploadBones[4][2] = {{0, 1}, {0, 2}, {2, 3}, {4, 4}};
  for (const auto& [event, bone] : uploadBones) {
    // Bone 2 is the second matrix of the first upload, at float 16; each other bone is the first
    // matrix of its own.
    const int32_t entry = event == 0 && bone == 2 ? 1 : 0;
    const float* s = events[event].values.data() + 16 * entry;
    const CXform& m = hero.getBoneMatrix(bone);
    for (int32_t r = 0; r < 3; ++r) {
      for (int32_t c = 0; c < 3; ++c) EXPECT_NEAR(s[4 * r + c], m.m[r][c], 1e-6f);
    }
    const CVector& p = model.getBonePositions()[bone];
    for (int32_t c = 0; c < 3; ++c) {
      // A point times the matrix in row vector form, with the shift in the fourth row, at floats
      // 12 to 14. The rest position has to land on the shift row of the bone's own matrix.
      const float moved = p.x * s[c] + p.y * s[4 + c] + p.z * s[8 + c] + s[12 + c];
      EXPECT_NEAR(moved, m.m[3][c], 1e-5f) << bone;
    }
  }
}

TEST_F(DeformableDrawTest, ShowAndHideListsDecideWhichPacketsDraw) {
  SBfmFile f = bfm_writer::sampleCharacterModel();
  f.packets[3].hideParts = {3};  // the hat hides while the arm shows
  f.packets[1].showParts = {};   // the torso packet shows nothing
  writeModel("variant", f);
  struct SCase {
    std::vector<int32_t> hidden;
    std::vector<int32_t> drawn;
  };
  // Packet 1 is missing from all cases because its show list is empty. Packet 3 appears only when
  // part 3 is hidden, which also removes packet 4. Hiding part 2 removes packet 2, while packet 3
  // stays hidden by part 3.
  const SCase cases[] = {
      {{}, {0, 2, 4}},
      {{3}, {0, 2, 3}},
      {{2}, {0, 4}},
      {{0, 1, 2, 3, 4}, {}},
  };
  for (const SCase& c : cases) {
    // A fresh instance for each case, so parts hidden in one do not stay hidden in the next.
    CDeformableModelInstance& i = bind("variant");
    for (int32_t part : c.hidden) i.setPartStatus(part, false);
    events.clear();
    const SRenderContext ctx = context(kContextAsSet);
    i.draw(const_cast<SRenderContext*>(&ctx), SModelDrawParams{});
    EXPECT_EQ(drawnPackets(), c.drawn);
    if (c.drawn.empty()) {
      // With nothing to draw, no bones may be uploaded either.
      EXPECT_EQ(count(SEvent::kUpload), 0);
    }
  }
}

TEST_F(DeformableDrawTest, PassFlagsAndTheRefractionPassPickMaterials) {
  render_fixtures::SMaterialDesc clear = bfm_writer::skinnedMaterial(8, 0);
  render_fixtures::SMaterialDesc refract = bfm_writer::skinnedMaterial(0, 0x800);
  ASSERT_TRUE(model_writer::writeBytesToFile("materials/clear.mtb", render_fixtures::materialFile(clear)));
  ASSERT_TRUE(model_writer::writeBytesToFile("materials/refract.mtb", render_fixtures::materialFile(refract)));
  SBfmFile f = bfm_writer::sampleCharacterModel();
  f.materials = {{bfm_writer::kSampleMaterial, std::nullopt}, {"clear", std::nullopt},
                 {"refract", std::nullopt}};
  f.packets.resize(3);
  // Packet p uses material p: 0 the sample, 1 the blended one, 2 the refracting one. All share
  // palette 0, so whatever is drawn fits in one batch.
  for (uint32_t p = 0; p < 3; ++p) {
    f.packets[p].material = p;
    f.packets[p].palette = 0;
  }
  writeModel("glass", f);
  struct SCase {
    uint8_t first, second;
    uint32_t kind;
    std::vector<int32_t> drawn;
  };
  // The first pass alone drops blended packet 1 and the second pass alone keeps only it. The
  // refraction pass keeps only packet 2, though both pass flags are set.
  const SCase cases[] = {
      {1, 1, kContextAsSet, {0, 1, 2}},
      {1, 0, kContextAsSet, {0, 2}},
      {0, 1, kContextAsSet, {1}},
      {1, 1, kContextRefraction, {2}},
  };
  CDeformableModelInstance& i = bind("glass");
  for (const SCase& c : cases) {
    events.clear();
    SModelDrawParams params;
    params.firstPass = c.first;
    params.secondPass = c.second;
    const SRenderContext ctx = context(c.kind);
    i.draw(const_cast<SRenderContext*>(&ctx), params);
    EXPECT_EQ(drawnPackets(), c.drawn) << int(c.first) << int(c.second) << c.kind;
    // One upload is enough even when packets between the drawn ones are skipped, as in the case
    // that draws 0 and 2.
    EXPECT_EQ(count(SEvent::kUpload), c.drawn.empty() ? 0 : 1);
  }
}

TEST_F(DeformableDrawTest, OverlaysDrawWithHalfTheirTimerAsBiasAndRestoreTheStates) {
  CDeformableModelInstance& hero = bind("hero");
  CMaterialGen3* material = hero.getMaterials()[0];
  // Three cases of the bias: 3 * 0.5 is clamped to 1, 1 * 0.5 gives 0.5, and a timer of 0 does not
  // show at all.
  const float timers[3] = {3.0f, 1.0f, 0.0f};
  for (int32_t o = 0; o < 3; ++o) {
    SModelOverlay& overlay = hero.getOverlay(o);
    overlay.projection.setIdentity();
    // A different x shift for each overlay lets the recorded constants tell them apart.
    overlay.projection.m[3][0] = static_cast<float>(o);
    overlay.direction = CVector(1, 0, 0);
    overlay.bone = 4;
    overlay.timer = timers[o];
    overlay.partCount = 1;
    overlay.parts[0] = 2;  // the head
    // Each overlay stores the pointer, so each one takes a reference of its own.
    CMaterialCache::addReference(material);
    overlay.material = material;
  }
  hero.setBoneRotation(4, CQuaternion(0.70710678f, 0, 0, 0.70710678f));
  // Unusual values for both states, so the checks at the end can tell a restored state from one
  // the overlay left behind.
  CMini3D::setDepthBias(0.25f);
  CMini3D::setZCompare(2);
  const SRenderContext ctx = context(kContextAmbient);
  hero.drawWithParams(const_cast<SRenderContext*>(&ctx), SModelDrawParams{});
  std::vector<const SEvent*> overlayDraws;
  std::vector<const SEvent*> constants;
  for (const SEvent& e : events) {
    // Base draws run with the 0.25 set above, and the overlays' biases are 1 and 0.5, so any other
    // bias marks an overlay draw.
    if (e.kind == SEvent::kDraw && e.bias != 0.25f) overlayDraws.push_back(&e);
    if (e.kind == SEvent::kConstant) constants.push_back(&e);
  }
  ASSERT_EQ(overlayDraws.size(), 2u);
  EXPECT_FLOAT_EQ(overlayDraws[0]->bias, 1.0f);
  EXPECT_FLOAT_EQ(overlayDraws[1]->bias, 0.5f);
  EXPECT_EQ(overlayDraws[0]->zCompare, 1u);
  // Only packet 2 shows part 2, so the overlay redraws that packet and no other.
  ASSERT_EQ(overlayDraws[0]->packets.size(), 1u);
  EXPECT_EQ(overlayDraws[0]->packets[0], &hero.getModel()->getLod(0).packets[2].packet);
  // Two overlays show and each sets two constants, the projection and then the direction.
  ASSERT_EQ(constants.size(), 4u);
  EXPECT_EQ(constants[0]->id, 73);
  ASSERT_EQ(constants[0]->values.size(), 12u);
  // Columns 0 and 1 of the projection, then 0, 0, 0, 1: the second overlay
  // carries its x shift of 1 in the first column's last value.
  EXPECT_EQ(constants[2]->values, (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(constants[1]->id, 46);
  ASSERT_EQ(constants[1]->values.size(), 3u);
  // The direction turned by the arm's quarter turn about z: x to y.
  EXPECT_NEAR(constants[1]->values[0], 0.0f, 1e-6f);
  EXPECT_NEAR(constants[1]->values[1], 1.0f, 1e-6f);
  EXPECT_FLOAT_EQ(g_mini3d.depthBias, 0.25f);
  EXPECT_EQ(g_mini3d.zCompare, 2u);
  // Only passes of kind 3 and 4 draw overlays.
  events.clear();
  const SRenderContext plain = context(kContextAsSet);
  hero.drawWithParams(const_cast<SRenderContext*>(&plain), SModelDrawParams{});
  EXPECT_EQ(count(SEvent::kConstant), 0);
  // These states are global and not restored by TearDown, so the test sets them back itself.
  CMini3D::setZCompare(1);
  CMini3D::setDepthBias(0.0f);
  // 3 - 2.5 leaves 0.5, while 1 - 2.5 would be negative and stops at 0.
  hero.tickOverlays(2.5f);
  EXPECT_FLOAT_EQ(hero.getOverlay(0).timer, 0.5f);
  EXPECT_FLOAT_EQ(hero.getOverlay(1).timer, 0.0f);
}

TEST_F(DeformableDrawTest, APrimitiveListsExactlyTheDrawablePacketsWithACopyOfTheBones) {
  CDeformableModelInstance& hero = bind("hero");
  // Hiding part 2 takes packet 2 out of the list that addPrimitive stores.
  hero.setPartStatus(2, false);
  auto list = std::make_unique<CDisplayList>();
  list->reset();
  hero.addPrimitive(list.get(), kEntryOpaque, SModelDrawParams{});
  ASSERT_EQ(list->entryCount, 1u);
  // The pose changes after the primitive was added: drawing uses the copy.
  const CXform before = hero.getBoneMatrix(4);
  hero.setBoneRotation(4, CQuaternion(0.70710678f, 0, 0, 0.70710678f));
  SRenderContext ctx = context(kContextAsSet);
  // The callback finds its record through currentItem, so this must be set before the entry is
  // drawn by hand.
  ctx.currentItem = &list->entries[0];
  list->entries[0].draw(&ctx);
  EXPECT_EQ(drawnPackets(), (std::vector<int32_t>{0, 1, 3, 4}));
  // Packets 0 and 1 share palette 0, packet 3 uses palette 1 and packet 4 palette 2, which makes
  // three uploads.
  ASSERT_EQ(count(SEvent::kUpload), 3);
  // Uploads and draws alternate, so event 4 is the third upload, the one with bone 4. It must hold
  // the rotation from before the pose changed.
  const SEvent& arm = events[4];
  ASSERT_EQ(arm.kind, SEvent::kUpload);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) EXPECT_NEAR(arm.values[4 * r + c], before.m[r][c], 1e-6f);
  }
  // An overlay on a listed packet's part adds a second primitive, drawn
  // before its neighbours (float parameter -0.1).
  SModelOverlay& overlay = hero.getOverlay(0);
  overlay.projection.setIdentity();
  overlay.timer = 1.0f;
  overlay.partCount = 1;
  // Part 3 is shown by a packet that is still listed, so this overlay applies.
  overlay.parts[0] = 3;
  list->reset();
  hero.addPrimitive(list.get(), kEntryOpaque, SModelDrawParams{});
  ASSERT_EQ(list->entryCount, 2u);
  EXPECT_FLOAT_EQ(list->entries[1].sortBias, -0.1f);
  // An overlay on a hidden part does not.
  overlay.parts[0] = 2;
  list->reset();
  hero.addPrimitive(list.get(), kEntryOpaque, SModelDrawParams{});
  EXPECT_EQ(list->entryCount, 1u);
  // Nothing drawable: nothing added.
  for (int32_t p = 0; p < 5; ++p) hero.setPartStatus(p, false);
  list->reset();
  hero.addPrimitive(list.get(), kEntryOpaque, SModelDrawParams{});
  EXPECT_EQ(list->entryCount, 0u);
}

// The light flags follow the pass flags: an opaque-only model asked for
// the second pass alone lists nothing; asked for both it is added once.
TEST_F(DeformableDrawTest, TheDisplayListTakesTheInstanceByItsPassFlags) {
  CDeformableModelInstance& hero = bind("hero");
  EXPECT_EQ(hero.getLightFlags() & (kEntryOpaque | kEntryTranslucent), kEntryOpaque);
  auto list = std::make_unique<CDisplayList>();
  list->reset();
  SModelDrawParams secondOnly;
  secondOnly.firstPass = 0;
  hero.addToDisplayList(list.get(), secondOnly);
  // The model's only pass flag was cleared by firstPass = 0, so the list stays empty and the next
  // call can expect exactly one entry.
  EXPECT_EQ(list->entryCount, 0u);
  hero.addToDisplayList(list.get(), SModelDrawParams{});
  ASSERT_EQ(list->entryCount, 1u);
  EXPECT_NE(list->entries[0].flags & kEntryOpaque, 0u);
}

TEST_F(DeformableDrawTest, DeviceBuffersFollowADeviceReset) {
  // Installed before bind, because loading the model is what creates its buffers.
  g_rendererTable.APIDLLallocVertexBuffer = allocVertexBuffer;
  g_rendererTable.APIDLLfreeVertexBuffer = freeVertexBuffer;
  g_rendererTable.APIDLLallocIndexBuffer = allocIndexBuffer;
  g_vertexBuffers = 0;
  CDeformableModelInstance& hero = bind("hero");
  // One vertex buffer for each of the model's five packets.
  EXPECT_EQ(g_vertexBuffers, 5);
  CDeformableModelCache::releaseDeviceBuffers();
  EXPECT_EQ(g_vertexBuffers, 0);
  // The count alone would not show a stale pointer, so the packet's own pointer is checked too.
  EXPECT_EQ(hero.getModel()->getLod(0).packets[0].packet.vertexBuffer, nullptr);
  CDeformableModelCache::createDeviceBuffers();
  EXPECT_EQ(g_vertexBuffers, 5);
  // The instance has to let go of the model first, since the purge drops only models nobody
  // references.
  instance.reset();
  CDeformableModelCache::purgeUnreferenced();
  EXPECT_EQ(g_vertexBuffers, 0);
}

}  // namespace
