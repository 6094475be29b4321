// The portal set's scene collection and set drawing on the recording device.
// Material selection, mesh and packet drawing, shader modes and the room
// services are recorded through the drawing steps the set drawing calls, so
// each test reads what was drawn in which order.

#include "view/set_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "actors/actor_base.h"
#include "base/math/bounding_box.h"
#include "base/math/xform.h"
#include "base/io/memory_stream.h"
#include "entity/startup_registrations.h"
#include "platform/renderer_table.h"
#include "render/material.h"
#include "render/mini3d_test_util.h"
#include "render/render_device.h"
#include "render/texture_cache.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "view/actor_bounds_display.h"
#include "view/base_view.h"
#include "set_writer/wdf_writer.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

std::vector<std::string> g_log;
std::vector<int32_t> g_packetListSizes;
std::map<const void*, std::string> g_names;
float g_moon = 0.0f;
CActorBase* g_actorHead = nullptr;

std::string nameOf(const void* p) {
  auto it = g_names.find(p);
  return it != g_names.end() ? it->second : "?";
}

SContextDrawOps recordingDrawOps() {
  SContextDrawOps ops = defaultContextDrawOps();
  ops.select = [](CMaterialGen3* m) { g_log.push_back(std::string("select ") + m->name); };
  ops.selectOrBlack = [](CMaterialGen3* m) { g_log.push_back(std::string("black ") + m->name); };
  ops.renderMesh = [](CMesh* mesh) { g_log.push_back("mesh " + nameOf(mesh)); };
  ops.renderPacketList = [](CRenderPacket* const* packets, int32_t count) {
    g_packetListSizes.push_back(count);
    std::string line = "packets";
    for (int32_t i = 0; i < count && i < 16; ++i) line += " " + nameOf(packets[i]);
    g_log.push_back(line);
  };
  return ops;
}

SSetDrawOps recordingSetOps() {
  SSetDrawOps ops = defaultSetDrawOps();
  ops.setShaderMode = [](uint32_t mode) { g_log.push_back("mode " + std::to_string(mode)); };
  ops.selectTexture = [](STextureRef*, int32_t stage) { g_log.push_back("tex " + std::to_string(stage)); };
  ops.selectWhiteTexture = [](int32_t stage) { g_log.push_back("white " + std::to_string(stage)); };
  ops.applyRoomAmbient = [](int32_t room) { g_log.push_back("ambient " + std::to_string(room)); };
  ops.selectEnvironmentMap = [](const SLightingProbe*) {};
  ops.moonColourSum = [] { return g_moon; };
  ops.setMaterialCacheState = [](CMaterialGen3* m, int32_t state) {
    g_log.push_back(std::string("cache ") + m->name + " " + std::to_string(state));
  };
  ops.firstActor = [] { return g_actorHead; };
  ops.getSunColour = [](float* rgb) {
    rgb[0] = 0.25f;
    rgb[1] = 0.5f;
    rgb[2] = 0.75f;
  };
  ops.setSunColour = [](const float* rgb) {
    char line[64];
    std::snprintf(line, sizeof line, "sun %.2f %.2f %.2f", rgb[0], rgb[1], rgb[2]);
    g_log.push_back(line);
  };
  return ops;
}

/// Only the lines that start with one of the prefixes.
std::vector<std::string> filtered(const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const std::string& line : g_log) {
    for (const std::string& p : prefixes) {
      if (line.compare(0, p.size(), p) == 0) {
        out.push_back(line);
        break;
      }
    }
  }
  return out;
}

// Whether a draw lands as a far backdrop (setFarBackdrop) or where it lies.
std::string farness() { return g_renderer.farBackdrop != 0 ? " far" : " near"; }

int32_t s_actorVersion = 1;
CEntityClassType s_actorClass("CSetDrawTestActor", nullptr, &s_actorVersion, 1, &g_entityClass_CActorBase, 0);

/// An actor that counts what the scene collection asks of it.
class CCountingActor : public CActorBase {
 public:
  CCountingActor(const CVector& position, int32_t room) {
    moveTo(&position, nullptr);
    // Half extents (2, 4, 4): a sphere of radius exactly 6.
    setBounds(CBoundingBox(CVector(-2.0f, -4.0f, -4.0f), CVector(2.0f, 4.0f, 4.0f)));
    setRoom(room);
  }
  CEntityClassType* getClassType() const override { return &s_actorClass; }
  void precacheTextures(uint8_t flag) override { (flag != 0 ? precacheOn : precacheOff) += 1; }
  void setTextureCacheState(int32_t value) override {
    if (value == 2) cacheStateTwo += 1;
  }
  int32_t addToDisplayList(IDisplayList*) override {
    added += 1;
    return 0;
  }
  int32_t precacheOn = 0;
  int32_t precacheOff = 0;
  int32_t cacheStateTwo = 0;
  int32_t added = 0;
};

class SetDrawTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
    g_log.clear();
    g_packetListSizes.clear();
    g_names.clear();
    g_moon = 0.0f;
    g_actorHead = nullptr;
    g_setDrawTunables = SSetDrawTunables();
    m_savedDraw = setContextDrawOps(recordingDrawOps());
    m_savedSet = setSetDrawOps(recordingSetOps());
    g_displayList.reset();
  }

  void TearDown() override {
    setContextDrawOps(m_savedDraw);
    setSetDrawOps(m_savedSet);
    CPortalSet& set = *gPortalSet;
    for (int32_t i = 0; i < set.materialCount; ++i) set.materials[i] = nullptr;
    set.materialCount = 0;
    set.allocMemory(0);
    set.brushMeshes.clear();
    set.brushPlacements.clear();
    set.moonLightFlag = 0;
    g_displayList.reset();
    CMini3DTest::TearDown();
  }

  CMaterialGen3* addMaterial(const char* name, int32_t blendMode, uint32_t flags = 0) {
    auto m = std::make_unique<CMaterialGen3>();
    m->setName(name);
    m->blendMode = blendMode;
    m->flags = flags;
    CPortalSet& set = *gPortalSet;
    set.materials[set.materialCount++] = m.get();
    m_materials.push_back(std::move(m));
    return m_materials.back().get();
  }

  /// Rooms of 100-unit boxes side by side along x.
  void makeRooms(int32_t count) {
    gPortalSet->allocMemory(count);
    for (int32_t r = 0; r < count; ++r) {
      gPortalSet->getRoom(r)->bounds =
          CBoundingBox(CVector(100.0f * r, 0.0f, 0.0f), CVector(100.0f * r + 100.0f, 100.0f, 100.0f));
    }
  }

  /// Reserves room for count meshes in a room (pointers stay valid).
  void reserveMeshes(int32_t room, int32_t count) {
    gPortalSet->getRoom(room)->meshes.reserve(static_cast<size_t>(count));
  }

  SRoomMesh& addMesh(int32_t room, const std::string& name, uint32_t kind, int32_t material,
                     const CVector& centre = CVector(50.0f, 50.0f, 50.0f)) {
    std::vector<SRoomMesh>& meshes = gPortalSet->getRoom(room)->meshes;
    meshes.emplace_back();
    SRoomMesh& mesh = meshes.back();
    mesh.meshKind = kind;
    mesh.meshWord = static_cast<uint16_t>(material);
    mesh.worldBox = CBoundingBox(centre - CVector(1.0f, 1.0f, 1.0f), centre + CVector(1.0f, 1.0f, 1.0f));
    for (int32_t i = 0; i < 3; ++i) {
      mesh.mesh.boxMin[i] = -1.0f;
      mesh.mesh.boxMax[i] = 1.0f;
    }
    g_names[&mesh.mesh] = name;
    g_names[static_cast<CRenderPacket*>(&mesh.mesh)] = name;
    return mesh;
  }

  /// The first pass sees the given rooms from eye.
  SViewPass& firstPass(const std::vector<int32_t>& rooms, const CVector& eye = CVector(0, 0, 0)) {
    CDisplayList& list = g_displayList;
    list.passCount = 1;
    SViewPass& pass = list.passes[0];
    pass.kind = 1;
    pass.camera.eye = eye;
    pass.camera.cameraRoom = rooms.empty() ? -1 : rooms[0];
    pass.camera.visibleCount = static_cast<int32_t>(rooms.size());
    for (size_t i = 0; i < rooms.size(); ++i) pass.camera.visibleRooms[i] = rooms[i];
    return pass;
  }

  /// A context of the kind for the first pass, with the given switches.
  SRenderContext context(uint32_t kind, const SRenderPassFlags& flags) {
    SRenderContext ctx;
    ctx.init();
    ctx.kind = kind;
    ctx.setPassFlags(flags);
    ctx.list = &g_displayList;
    ctx.view = nullptr;
    ctx.pass = &g_displayList.passes[0];
    ctx.volume = nullptr;
    ctx.currentItem = nullptr;
    return ctx;
  }

  static SRenderPassFlags lightMapFlags(bool vertexSwitch) {
    SRenderPassFlags flags;
    flags.setDefaults();
    flags.setPassType(1);
    flags.probeSwitch = 0;
    flags.setLightingSwitch = 1;
    flags.extraSwitches[0] = vertexSwitch ? 1 : 0;
    return flags;
  }

  std::vector<std::unique_ptr<CMaterialGen3>> m_materials;
  SContextDrawOps m_savedDraw;
  SSetDrawOps m_savedSet;
};

// ---------------------------------------------------------------- techniques

struct STechniqueCase {
  uint32_t kind;
  bool lightMapSwitch;
  bool vertexSwitch;
  bool outdoor;
  bool roomLightMap;
  float moon;
  bool moonFlag;
  bool unlit;
  int32_t expected;
};

TEST_F(SetDrawTest, TechniqueTable) {
  // Worked out from the technique table: moonlit = outdoor, moon > 0 and no
  // moon flag; moon-outdoor = outdoor and moon > 0.
  const STechniqueCase cases[] = {
      {1, true, true, false, true, 1.0f, false, true, 0},     // unlit frame
      {1, true, true, false, true, 1.0f, false, false, 1},    // light-mapped
      {1, true, true, true, true, 1.0f, false, false, 4},     // light-mapped, moonlit
      {1, true, true, true, true, 1.0f, true, false, 1},      // moon flag: not moonlit
      {6, true, false, false, true, 1.0f, false, false, 2},   // vertex-lit
      {1, true, false, true, true, 1.0f, false, false, 5},    // vertex-lit, moonlit
      {1, true, true, false, false, 1.0f, false, false, 3},   // no light map in the room
      {6, false, true, true, true, 1.0f, false, false, 6},    // switch off, moon-outdoor
      {6, false, true, true, true, 1.0f, true, false, 6},     // moon flag keeps moon-outdoor
      {1, false, false, true, true, 0.0f, false, false, 3},   // no moon colour
      {2, true, false, false, false, 1.0f, false, false, 2},  // whatever the room
      {4, true, false, true, false, 1.0f, false, false, 5},
      {8, false, false, false, true, 1.0f, false, false, 3},
      {8, false, false, true, true, 1.0f, false, false, 6},
      {3, false, false, true, false, 1.0f, false, false, 2},
      {7, true, true, false, true, 1.0f, false, false, 3},
      {7, true, true, true, true, 1.0f, true, false, 6},
      {5, true, true, false, true, 1.0f, false, false, -1},
      {0, true, true, false, true, 1.0f, false, false, -1},
      {9, true, true, false, true, 1.0f, false, false, -1},
  };
  makeRooms(1);
  addMaterial("m", kBlendOpaque);
  CRoom& room = *gPortalSet->getRoom(0);
  for (const STechniqueCase& c : cases) {
    room.outdoor = c.outdoor ? 1 : 0;
    room.textures[0].ref.setName(c.roomLightMap ? "lightmap" : "");
    g_moon = c.moon;
    gPortalSet->moonLightFlag = c.moonFlag ? 1 : 0;
    SRenderPassFlags flags = lightMapFlags(c.vertexSwitch);
    flags.setLightingSwitch = c.lightMapSwitch ? 1 : 0;
    flags.unlit = c.unlit ? 1 : 0;
    SRoomMesh mesh;
    mesh.meshKind = c.kind;
    mesh.meshWord = 0;
    mesh.meshWord2 = 0;
    EXPECT_EQ(CPortalSetDrawing::selectMeshTechnique(flags, mesh), c.expected)
        << "kind " << c.kind << " outdoor " << c.outdoor << " moon flag " << c.moonFlag;
  }
}

// ---------------------------------------------------------------- ambient draw

TEST_F(SetDrawTest, AmbientDrawWalksMaterialsTechniquesAndTransformKinds) {
  makeRooms(2);
  CRoom& indoor = *gPortalSet->getRoom(0);
  CRoom& outdoor = *gPortalSet->getRoom(1);
  indoor.textures[0].ref.setName("lm0");
  outdoor.textures[0].ref.setName("lm1");
  outdoor.outdoor = 1;
  g_moon = 1.0f;
  addMaterial("m0", kBlendOpaque);
  addMaterial("m1", kBlendOpaque);
  gPortalSet->brushMeshes.resize(1);
  g_names[&gPortalSet->brushMeshes[0]] = "brush";
  SBrushPlacement placement = {CVector(150.0f, 0.0f, 50.0f), {1, 0, 0, 0, 1, 0, 0, 0, 1}, 0};
  gPortalSet->brushPlacements.push_back(placement);
  CXform own;
  own.setTranslation(CVector(1.0f, 2.0f, 3.0f));

  reserveMeshes(0, 8);
  reserveMeshes(1, 8);
  // Added out of drawing order on purpose.
  addMesh(0, "a", 7, 1);                      // m1, technique 3
  addMesh(0, "b", 2, 0);                      // m0, technique 2
  addMesh(0, "c", 1, 0);                      // m0, technique 1
  addMesh(0, "d", 7, 0).transform = &own;     // m0, technique 3, own transform
  addMesh(0, "e", 7, 0);                      // m0, technique 3
  addMesh(1, "f", 7, 0);                      // m0, technique 6
  addMesh(1, "g", 1, 0);                      // m0, technique 4
  addMesh(1, "h", 2, 0);                      // m0, technique 5
  SRoomMesh& i = addMesh(1, "i", 7, 0);       // m0, technique 6, brush placement
  i.flags |= kRoomMeshBrush;
  i.brushPlacement = 0;

  firstPass({0, 1});
  SRenderContext ctx = context(kContextAmbient, lightMapFlags(true));
  const uint32_t before = getCurrentShaderMode();
  setGeometryDraw(&ctx);

  // Modes of the context's set pairs: 1 -> 56, 4 -> 57, 2 -> 63, 5 -> 64,
  // 3 -> 46, 6 -> 54.
  const std::vector<std::string> expected = {
      "select m0", "mode 56", "packets c", "mode 57", "packets g", "mode 63", "packets b",
      "mode 64",   "packets h", "mode 46", "packets e", "mesh d",  "mode 54", "packets f",
      "mesh brush", "select m1", "mode 46", "packets a", "mode " + std::to_string(before)};
  EXPECT_EQ(filtered({"select", "mode", "packets", "mesh"}), expected);
  // Light-mapped techniques select the room textures (light map in stage 3),
  // room-ambient ones the room's ambient.
  EXPECT_EQ(filtered({"tex"}).size(), 2u);
  EXPECT_EQ(filtered({"ambient 0"}).size(), 2u);
  EXPECT_EQ(filtered({"ambient 1"}).size(), 1u);
}

// The sun the ambient context sent lights the outdoor rooms' techniques
// only: the meshes of a room it does not shine into (an indoor wall facing
// away from the evening sun) are drawn with light 0 dark, and the sun is
// back for the sunlit techniques and after the draw.
TEST_F(SetDrawTest, TheSunIsDarkWhileRoomsItDoesNotShineIntoAreDrawn) {
  makeRooms(2);
  CRoom& outdoor = *gPortalSet->getRoom(1);
  outdoor.outdoor = 1;
  g_moon = 1.0f;
  addMaterial("wall", kBlendOpaque);
  addMaterial("ground", kBlendOpaque);
  reserveMeshes(0, 2);
  reserveMeshes(1, 2);
  addMesh(0, "house", 7, 0);   // wall, technique 3
  addMesh(1, "yard", 7, 1);    // ground, technique 6
  addMesh(1, "block", 7, 0);   // wall, technique 6
  firstPass({0, 1});
  SRenderContext ctx = context(kContextAmbient, lightMapFlags(false));
  const uint32_t before = getCurrentShaderMode();
  setGeometryDraw(&ctx);
  const std::vector<std::string> expected = {
      "sun 0.00 0.00 0.00", "mode 46", "packets house", "sun 0.25 0.50 0.75", "mode 54", "packets block",
      "mode 54",            "packets yard", "mode " + std::to_string(before)};
  EXPECT_EQ(filtered({"sun", "mode", "packets"}), expected);
}

TEST_F(SetDrawTest, GroundOnTheFaceOfTheSceneVolumeIsDrawn) {
  makeRooms(1);
  addMaterial("ground", kBlendOpaque);
  reserveMeshes(0, 2);
  // A flat floor at y = 0, the bottom face of the volume, and a mesh wholly
  // below it.
  SRoomMesh& floor = addMesh(0, "floor", 2, 0);
  floor.worldBox = CBoundingBox(CVector(0.0f, 0.0f, 0.0f), CVector(20.0f, 0.0f, 20.0f));
  SRoomMesh& below = addMesh(0, "below", 2, 0);
  below.worldBox = CBoundingBox(CVector(0.0f, -3.0f, 0.0f), CVector(20.0f, -1.0f, 20.0f));
  SCullSlabList volume;
  volume.setFromBox(CBoundingBox(CVector(0.0f, 0.0f, 0.0f), CVector(100.0f, 50.0f, 100.0f)));
  firstPass({0});
  SRenderContext ctx = context(kContextAmbient, lightMapFlags(false));
  ctx.volume = &volume;
  setGeometryDraw(&ctx);
  const std::vector<std::string> expected = {"packets floor"};
  EXPECT_EQ(filtered({"packets"}), expected);
  EXPECT_TRUE(CPortalSetDrawing::boxOutsideSlabs(&volume, below.worldBox));
  EXPECT_FALSE(CPortalSetDrawing::boxOutsideSlabs(&volume, floor.worldBox));
  EXPECT_FALSE(CPortalSetDrawing::boxOutsideSlabs(nullptr, below.worldBox));
}

TEST_F(SetDrawTest, MeshesUnderTheWaterThePassDrawsOverThemAreLeftOut) {
  // Calm water at height 0, over the whole grid round the eye.
  const std::vector<uint8_t> calm = calmWdfBytes(16);
  CInStreamMemory in(calm.data(), static_cast<int32_t>(calm.size()));
  String error;
  ASSERT_TRUE(gWater->loadBinary(in, error)) << error.c_str();
  gWater->setSurfaceHeight(0.0f);
  makeRooms(1);
  addMaterial("m", kBlendOpaque);
  reserveMeshes(0, 2);
  addMesh(0, "floor", 2, 0).worldBox = CBoundingBox(CVector(10, -20, 10), CVector(90, -3, 90));
  addMesh(0, "bank", 2, 0).worldBox = CBoundingBox(CVector(10, -20, 10), CVector(90, 2, 90));
  struct SCase {
    float eyeHeight;
    bool waterDrawnOver;
    std::vector<std::string> drawn;
  };
  const SCase cases[] = {
      {10.0f, true, {"packets bank"}},            // the floor lies under the surface
      {10.0f, false, {"packets floor bank"}},     // no surface drawn after the scene (refraction)
      {-1.0f, true, {"packets floor bank"}},      // the eye under the water
      {0.5f, true, {"packets floor bank"}},       // the near plane dips under the surface
  };
  for (const SCase& c : cases) {
    g_log.clear();
    SViewPass& pass = firstPass({0});
    const float ahead[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    pass.camera.setProjection(0, 1.0f, 1.0f, 1.0f, 1000.0f);
    pass.camera.setTransform(CVector(50.0f, c.eyeHeight, 0.0f), ahead);
    SRenderContext ctx = context(kContextAmbient, lightMapFlags(false));
    ctx.waterDrawnOver = c.waterDrawnOver;
    setGeometryDraw(&ctx);
    EXPECT_EQ(filtered({"packets"}), c.drawn) << c.eyeHeight << " " << c.waterDrawnOver;
  }
  gWater->unload();
}

// The water's refraction keeps only what may lie under the surface (a
// ceiling), its reflection only what its clip plane keeps (a floor): a mesh
// wholly beyond either is left out, one that reaches across it is drawn.
TEST_F(SetDrawTest, APassWithACeilingOrAFloorLeavesOutWhatLiesWhollyBeyondIt) {
  makeRooms(1);
  addMaterial("m", kBlendOpaque);
  reserveMeshes(0, 3);
  addMesh(0, "floor", 2, 0).worldBox = CBoundingBox(CVector(10, -20, 10), CVector(90, -3, 90));
  addMesh(0, "bank", 2, 0).worldBox = CBoundingBox(CVector(10, -20, 10), CVector(90, 2, 90));
  addMesh(0, "hill", 2, 0).worldBox = CBoundingBox(CVector(10, 3, 10), CVector(90, 30, 90));
  const float none = std::numeric_limits<float>::infinity();
  struct SCase {
    float keepBelow;
    float keepAbove;
    std::vector<std::string> drawn;
  };
  const SCase cases[] = {
      {none, -none, {"packets floor bank hill"}},
      {2.5f, -none, {"packets floor bank"}},
      {3.0f, -none, {"packets floor bank hill"}},  // touching the ceiling
      {none, -1.0f, {"packets bank hill"}},
      {none, -3.0f, {"packets floor bank hill"}},  // touching the floor
  };
  for (const SCase& c : cases) {
    g_log.clear();
    firstPass({0});
    SRenderContext ctx = context(kContextAmbient, lightMapFlags(false));
    ctx.keepBelow = c.keepBelow;
    ctx.keepAbove = c.keepAbove;
    setGeometryDraw(&ctx);
    EXPECT_EQ(filtered({"packets"}), c.drawn) << c.keepBelow << " " << c.keepAbove;
  }
}

TEST_F(SetDrawTest, UnlitFrameDrawsEverythingWithTechniqueZero) {
  makeRooms(1);
  addMaterial("m0", kBlendOpaque);
  reserveMeshes(0, 2);
  addMesh(0, "a", 1, 0);
  addMesh(0, "b", 7, 0);
  firstPass({0});
  SRenderPassFlags flags = lightMapFlags(true);
  flags.unlit = 1;
  SRenderContext ctx = context(kContextAmbient, flags);
  setGeometryDraw(&ctx);
  const std::vector<std::string> drawn = filtered({"mode 53", "packets"});
  const std::vector<std::string> expected = {"mode 53", "packets a b"};
  EXPECT_EQ(drawn, expected);
}

TEST_F(SetDrawTest, FullQueueIsDrawnAsTwoPacketLists) {
  makeRooms(1);
  addMaterial("m0", kBlendOpaque);
  reserveMeshes(0, kMeshPacketQueue + 1);
  for (int32_t n = 0; n < kMeshPacketQueue + 1; ++n) addMesh(0, "x", 2, 0);
  firstPass({0});
  SRenderContext ctx = context(kContextAmbient, lightMapFlags(false));
  setGeometryDraw(&ctx);
  const std::vector<int32_t> expected = {2048, 1};
  EXPECT_EQ(g_packetListSizes, expected);
}

TEST_F(SetDrawTest, SkyMeshesNeverReachTheAmbientOrDirectDraw) {
  makeRooms(1);
  addMaterial("m0", kBlendOpaque);
  reserveMeshes(0, 3);
  addMesh(0, "sky", kRoomMeshKindSky, 0);
  addMesh(0, "ground", 2, 0);
  addMesh(0, "glass", 2, 0).meshWord = 1;
  addMaterial("glass", kBlendBlended);
  firstPass({0});
  gPortalSet->getRoom(0)->visibleCountdown = 0;
  // The direct draw takes every material; the ambient draw leaves the
  // translucent ones to their own entries.
  const std::pair<uint32_t, std::string> cases[] = {{kContextAmbient, "packets ground"},
                                                    {kContextAsSet, "packets ground glass"}};
  for (const auto& [kind, drawn] : cases) {
    g_log.clear();
    SRenderContext ctx = context(kind, lightMapFlags(false));
    setGeometryDraw(&ctx);
    const std::vector<std::string> expected = {drawn};
    EXPECT_EQ(filtered({"packets", "mesh"}), expected) << "context kind " << kind;
  }
  // The sky mesh still keeps its room drawn.
  EXPECT_EQ(gPortalSet->getRoom(0)->visibleCountdown, 3);
}

// A sky that waits for the world: the scene's clears come first (the sky's
// own clear among them, for a sky whose first layer shows what lies behind
// it), and the sky and the water's backdrop come later as a far backdrop.
// A sky that can't wait (a mirror's pass, a backdrop that writes depth: the
// camera under the water) is drawn at once, as it always was.
TEST_F(SetDrawTest, ASkyThatWaitsForTheWorldClearsFirstAndComesAsAFarBackdrop) {
  struct SCase {
    bool clearsFirst;
    bool underWater;
    bool mirror;
    bool waits;
    const char* before;  ///< the sky's steps at the scene's start, with the clears
    const char* behind;  ///< ... and after the world
  };
  const SCase cases[] = {
      {false, false, false, true, "clear | group 7", "layers 7 far | backdrop far"},
      {true, false, false, true, "clear | group 7 | clear", "layers 7 far | backdrop far"},
      {false, true, false, false, "clear | sky 7 near | backdrop near", ""},
      {false, false, true, false, "clear | sky 7 near | backdrop near", ""},
  };
  static bool s_clearsFirst = false;
  static bool s_underWater = false;
  SSetDrawOps ops = recordingSetOps();
  ops.skyBoxEmpty = [] { return false; };
  ops.renderSkyBox = [](uint32_t group) { g_log.push_back("sky " + std::to_string(group) + farness()); };
  ops.beginSkyBoxGroup = [](uint32_t group) {
    g_log.push_back("group " + std::to_string(group));
    return s_clearsFirst;
  };
  ops.renderSkyBoxLayers = [](uint32_t group) { g_log.push_back("layers " + std::to_string(group) + farness()); };
  ops.renderWaterBackdrop = [] { g_log.push_back("backdrop" + farness()); };
  ops.waterBackdropWritesDepth = [] { return s_underWater; };
  setSetDrawOps(ops);
  // The clears reach the log from the renderer's table.
  const SRendererTable savedTable = g_rendererTable;
  g_rendererTable.APIDLLclear = [](uint32_t, uint32_t) {
    g_log.push_back("clear");
    return 1;
  };
  makeRooms(1);
  CRoom& room = *gPortalSet->getRoom(0);
  room.showsSky = 1;
  room.outdoor = 1;
  room.skyRenderWord = 7;
  int8_t heights[1] = {0};
  int8_t* const savedHeights = CWater::heights;
  CWater::heights = heights;
  gPortalSet->hasWaterFlag = 1;
  gPortalSet->waterOpacity = 0.75f;
  // Only compared with null by the background.
  CMirrorGizmo* const mirror = reinterpret_cast<CMirrorGizmo*>(&room);
  auto steps = [] {
    std::string out;
    for (const std::string& line : g_log) out += (out.empty() ? "" : " | ") + line;
    return out;
  };
  for (const SCase& c : cases) {
    s_clearsFirst = c.clearsFirst;
    s_underWater = c.underWater;
    firstPass({0}).mirror = c.mirror ? mirror : nullptr;
    const SRenderContext ctx = context(kContextAmbient, lightMapFlags(false));
    const std::string label = std::string(c.clearsFirst ? "clears first" : "") + (c.underWater ? " under water" : "") +
                              (c.mirror ? " mirror" : "");
    g_log.clear();
    EXPECT_EQ(CPortalSetDrawing::renderBackgroundBeforeWorld(ctx), c.waits) << label;
    EXPECT_EQ(steps(), c.before) << label;
    g_log.clear();
    if (c.waits) CPortalSetDrawing::renderSkyBehindWorld(ctx);
    EXPECT_EQ(steps(), c.behind) << label;
    EXPECT_EQ(g_renderer.farBackdrop, 0u) << label;
  }
  g_displayList.passes[0].mirror = nullptr;
  g_rendererTable = savedTable;
  CWater::heights = savedHeights;
  gPortalSet->hasWaterFlag = 0;
}

TEST_F(SetDrawTest, LightDrawReusesTheAmbientBucketsForLitMaterials) {
  makeRooms(1);
  addMaterial("dark", kBlendOpaque);
  addMaterial("lit", kBlendOpaque, kMaterialTakesLightA);
  reserveMeshes(0, 3);
  addMesh(0, "d", 2, 0);
  addMesh(0, "near", 2, 1, CVector(10.0f, 10.0f, 10.0f));
  addMesh(0, "far", 2, 1, CVector(90.0f, 90.0f, 90.0f));
  firstPass({0});
  SRenderContext ambient = context(kContextAmbient, lightMapFlags(false));
  setGeometryDraw(&ambient);
  g_log.clear();
  CBasicLightInfo light;
  light.lightType = kLightOmni;
  light.center = CVector(10.0f, 10.0f, 10.0f);
  light.size = CVector(20.0f, 20.0f, 20.0f);
  light.skipFlag = 0;
  light.computeWorldToLightMatrix(nullptr);
  SRenderContext ctx = context(kContextLight, lightMapFlags(false));
  ctx.light = &light;
  ctx.lightShaderMode = 49;
  setGeometryDraw(&ctx);
  const std::vector<std::string> expected = {"mode 49", "select lit", "packets near"};
  EXPECT_EQ(filtered({"select", "packets", "mode 49"}), expected);
}

TEST_F(SetDrawTest, DepthDrawSortsOpaqueMeshesFrontToBack) {
  makeRooms(1);
  addMaterial("solid", kBlendOpaque);
  addMaterial("cutout", kBlendCutOut);
  addMaterial("glass", kBlendBlended);
  CXform own;
  own.setIdentity();
  reserveMeshes(0, 8);
  addMesh(0, "z30", 2, 0, CVector(0.0f, 0.0f, 30.0f));
  addMesh(0, "z10", 2, 0, CVector(0.0f, 0.0f, 10.0f));
  addMesh(0, "cut", 2, 1, CVector(0.0f, 0.0f, 5.0f));
  addMesh(0, "z50", 2, 0, CVector(0.0f, 0.0f, 50.0f));
  addMesh(0, "glass", 2, 2, CVector(0.0f, 0.0f, 1.0f));
  addMesh(0, "moved", 2, 0, CVector(0.0f, 0.0f, 2.0f)).transform = &own;
  addMesh(0, "z20", 2, 0, CVector(0.0f, 0.0f, 20.0f));
  addMesh(0, "off", 2, 0, CVector(0.0f, 0.0f, 3.0f)).flags |= kRoomMeshDisabled;
  // The camera at the origin looks along +z.
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setCameraPosition(origin);
  CMini3D::setCameraAngles(origin);
  CMini3D::setMatrixTranslationFromCamera(origin);
  firstPass({0});
  SRenderContext ctx = context(kContextDepth, lightMapFlags(false));
  setGeometryDraw(&ctx);
  const std::vector<std::string> expected = {"packets z10 z20 z30 z50", "select cutout", "mesh cut"};
  EXPECT_EQ(filtered({"packets", "select", "mesh"}), expected);
}

// ---------------------------------------------------------------- translucent meshes

TEST_F(SetDrawTest, TranslucentMeshEntriesDrawBySwitchesSidesAndLight) {
  makeRooms(1);
  CRoom& room = *gPortalSet->getRoom(0);
  room.textures[0].ref.setName("lm0");
  addMaterial("glass", kBlendBlended, kMaterialTwoSided);
  reserveMeshes(0, 2);
  static uint8_t vertexBytes[4];
  SRoomMesh& lit = addMesh(0, "lit", 1, 0);  // technique 1 with the switches below
  lit.meshWord2 = 0;
  lit.mesh.vertexData = vertexBytes;
  SRoomMesh& empty = addMesh(0, "empty", 1, 0);  // no packet data: never drawn
  empty.meshWord2 = 0;
  firstPass({0});
  SDisplayListEntry entry = {};
  SRenderContext ctx = context(kContextAmbient, lightMapFlags(true));
  ctx.currentItem = &entry;

  entry.userData = &empty;
  setMeshDraw(&ctx);
  EXPECT_EQ(filtered({"mesh"}).size(), 0u);

  // Two-sided: once with cull mode 1, once as it was; the light map first.
  entry.userData = &lit;
  g_log.clear();
  setMeshDraw(&ctx);
  const std::vector<std::string> drawn = {"mode 56", "tex 3", "select glass", "mesh lit", "mesh lit"};
  EXPECT_EQ(filtered({"mode 56", "tex", "select", "mesh"}), drawn);

  // "Render light mapped set" off leaves technique 1 undrawn.
  g_setDrawTunables.renderLightMappedSet = false;
  g_log.clear();
  setMeshDraw(&ctx);
  EXPECT_EQ(filtered({"mesh"}).size(), 0u);
  g_setDrawTunables.renderLightMappedSet = true;

  // A light pass: a light outside the mesh, or one with its sixth switch,
  // draws nothing; one around it draws.
  CBasicLightInfo light;
  light.lightType = kLightOmni;
  light.size = CVector(10.0f, 10.0f, 10.0f);
  light.skipFlag = 0;
  SRenderContext lightCtx = context(kContextLight, lightMapFlags(true));
  lightCtx.currentItem = &entry;
  lightCtx.light = &light;
  const struct {
    CVector centre;
    uint32_t skip;
    size_t draws;
  } cases[] = {{CVector(50.0f, 50.0f, 50.0f), 0, 2}, {CVector(-50.0f, 0.0f, 0.0f), 0, 0},
               {CVector(50.0f, 50.0f, 50.0f), 1, 0}};
  for (const auto& c : cases) {
    light.center = c.centre;
    light.skipFlag = c.skip;
    light.computeWorldToLightMatrix(nullptr);
    g_log.clear();
    setMeshDraw(&lightCtx);
    EXPECT_EQ(filtered({"mesh"}).size(), c.draws) << "skip " << c.skip << " x " << c.centre.x;
  }
  lit.mesh.vertexData = nullptr;
}

// ---------------------------------------------------------------- collection

TEST_F(SetDrawTest, CollectionAddsTheWholeSetAndTranslucentMeshesOfLitRooms) {
  makeRooms(3);
  gPortalSet->bounds = CBoundingBox(CVector(0, 0, 0), CVector(300, 100, 100));
  addMaterial("solid", kBlendOpaque);
  addMaterial("glass", kBlendBlended);
  reserveMeshes(0, 2);
  reserveMeshes(1, 1);
  addMesh(0, "wall", 2, 0);
  SRoomMesh& pane = addMesh(0, "pane", 2, 1, CVector(20.0f, 0.0f, 0.0f));
  addMesh(1, "shadowed", 2, 1);
  firstPass({0});
  CDisplayList& list = g_displayList;
  list.roomMarks[0] = kRoomMarkCamera;
  list.roomMarks[1] = kRoomMarkShadow;  // seen only by a shadow map: no translucent entries
  CPortalSetDrawing::collectScene(list);

  ASSERT_EQ(list.entryCount, 2u);
  const SDisplayListEntry& whole = list.entries[0];
  EXPECT_EQ(whole.flags & 0xFFFF, kSetEntryFlags | kEntryIdentity);
  EXPECT_EQ(whole.sortBias, -10000.0f);
  EXPECT_EQ(whole.draw, &setGeometryDraw);
  const SDisplayListEntry& glass = list.entries[1];
  EXPECT_EQ(glass.flags & kSetMeshEntryFlags, kSetMeshEntryFlags);
  EXPECT_EQ(glass.userData, &pane);
  EXPECT_EQ(glass.room, 0);
  EXPECT_EQ(glass.draw, &setMeshDraw);
  // Half the diagonal of the mesh's 2 x 2 x 2 local box.
  EXPECT_NEAR(glass.sortBias, -std::sqrt(3.0f), 1e-5f);

  g_setDrawTunables.renderOpaqueSet = false;
  list.entryCount = 0;
  CPortalSetDrawing::collectScene(list);
  EXPECT_EQ(list.entryCount, 1u);
  g_setDrawTunables.renderOpaqueSet = true;
  g_setDrawTunables.renderTransparentSet = false;
  list.entryCount = 0;
  CPortalSetDrawing::collectScene(list);
  ASSERT_EQ(list.entryCount, 1u);
  EXPECT_EQ(list.entries[0].draw, &setGeometryDraw);
}

TEST_F(SetDrawTest, MaterialIsMarkedOnceAFrameWithinFiftyUnits) {
  makeRooms(1);
  addMaterial("solid", kBlendOpaque);
  addMaterial("glass", kBlendBlended);
  addMaterial("far", kBlendBlended);
  reserveMeshes(0, 3);
  // Boxes reach 1 unit towards the eye: surfaces at 40, 45 and exactly 50.
  addMesh(0, "g1", 2, 1, CVector(0.0f, 0.0f, 41.0f));
  addMesh(0, "g2", 2, 1, CVector(0.0f, 0.0f, 46.0f));
  addMesh(0, "f", 2, 2, CVector(0.0f, 0.0f, 51.0f));
  firstPass({0});
  CDisplayList& list = g_displayList;
  list.roomMarks[0] = kRoomMarkCamera;
  for (int32_t frame = 0; frame < 2; ++frame) {
    g_log.clear();
    list.entryCount = 0;
    CPortalSetDrawing::collectScene(list);
    const std::vector<std::string> expected = {"cache glass 2"};
    EXPECT_EQ(filtered({"cache"}), expected) << "frame " << frame;
    EXPECT_EQ(CPortalSetDrawing::materialMark(1), 2u);
    EXPECT_EQ(CPortalSetDrawing::materialMark(2), 0u);
  }
}

TEST_F(SetDrawTest, ActorsPrecacheOnLeavingAndReturning) {
  makeRooms(3);
  // Room 0 sees room 2 (and a doorway entry, skipped); room 1 is out of view.
  CRoom& camera = *gPortalSet->getRoom(0);
  camera.potentiallyVisibleCount = 2;
  camera.potentiallyVisible[0] = 0x80000001u;
  camera.potentiallyVisible[1] = 2;
  firstPass({0});
  CCountingActor roaming(CVector(0.0f, 0.0f, 100.0f), 2);
  CCountingActor always(CVector(0.0f, 0.0f, 100.0f), 1);
  always.setFlags(always.getFlags() | kActorFlagAlwaysDrawn);
  roaming.appendToGameList(&g_actorHead);
  always.appendToGameList(&g_actorHead);
  auto frame = [&] {
    g_displayList.entryCount = 0;
    CPortalSetDrawing::collectScene(g_displayList);
  };
  frame();
  frame();
  EXPECT_EQ(roaming.precacheOn, 1);
  EXPECT_EQ(roaming.precacheOff, 0);
  EXPECT_EQ(roaming.added, 2);
  roaming.setRoom(1);
  frame();
  frame();
  EXPECT_EQ(roaming.precacheOn, 1);
  EXPECT_EQ(roaming.precacheOff, 1);
  EXPECT_EQ(roaming.added, 2);
  roaming.setRoom(2);
  frame();
  EXPECT_EQ(roaming.precacheOn, 2);
  EXPECT_EQ(roaming.precacheOff, 1);
  EXPECT_EQ(roaming.added, 3);
  // Flag 0x400 keeps an actor of an unseen room considered.
  EXPECT_EQ(always.precacheOn, 1);
  EXPECT_EQ(always.precacheOff, 0);
  EXPECT_EQ(always.added, 5);
  roaming.removeFromGameList();
  always.removeFromGameList();
  g_actorHead = nullptr;
}

TEST_F(SetDrawTest, ActorCacheStateWithinTenUnitsOfItsSurface) {
  makeRooms(1);
  firstPass({0});
  // Radius 6: surfaces 9.9 and exactly 10.0 units from the eye at the origin.
  CCountingActor nearActor(CVector(0.0f, 0.0f, 15.9f), 0);
  CCountingActor edgeActor(CVector(0.0f, 0.0f, -16.0f), 0);
  ASSERT_EQ(nearActor.getBoundingSphereRadius(), 6.0f);
  nearActor.appendToGameList(&g_actorHead);
  edgeActor.appendToGameList(&g_actorHead);
  for (int32_t f = 0; f < 3; ++f) CPortalSetDrawing::collectScene(g_displayList);
  EXPECT_EQ(nearActor.cacheStateTwo, 3);
  EXPECT_EQ(edgeActor.cacheStateTwo, 0);
  EXPECT_EQ(edgeActor.added, 3);
  nearActor.removeFromGameList();
  edgeActor.removeFromGameList();
  g_actorHead = nullptr;
}

// The developer bounds display: off, the collection adds nothing for an
// actor; on, one entry under the actor's transform whose box is the actor's
// bounds, and drawing it sends the box's twelve edges to the device as one
// line list of 24 vertices.
TEST_F(SetDrawTest, BoundsDisplayAddsEachListedActorsBoxAsLines) {
  makeRooms(1);
  firstPass({0});
  CCountingActor actor(CVector(30.0f, 10.0f, 40.0f), 0);
  actor.appendToGameList(&g_actorHead);
  CPortalSetDrawing::collectScene(g_displayList);
  const uint32_t without = g_displayList.entryCount;
  g_developerBoundsDisplay = 1;
  g_displayList.entryCount = 0;
  CPortalSetDrawing::collectScene(g_displayList);
  g_developerBoundsDisplay = 0;
  actor.removeFromGameList();
  g_actorHead = nullptr;
  ASSERT_EQ(g_displayList.entryCount, without + 1);
  SDisplayListEntry& entry = g_displayList.entries[g_displayList.entryCount - 1];
  EXPECT_EQ(entry.origin[0], 30.0f);
  EXPECT_EQ(entry.origin[1], 10.0f);
  EXPECT_EQ(entry.origin[2], 40.0f);
  EXPECT_EQ(entry.halfExtents.x, 2.0f);
  EXPECT_EQ(entry.halfExtents.y, 4.0f);
  EXPECT_EQ(entry.halfExtents.z, 4.0f);
  EXPECT_EQ(entry.flags & 3, 2u);  // with the translucent items
  const size_t mark = g_recordingLog.calls.size();
  CMini3D::beginScene();
  SRenderContext ctx;
  ctx.init();
  ctx.currentItem = &entry;
  entry.draw(&ctx);
  CMini3D::endScene();
  int32_t lineLists = 0;
  for (size_t i = mark; i < g_recordingLog.calls.size(); ++i) {
    const std::string& call = g_recordingLog.calls[i];
    // drawIndexedPrimitive(line list 2, base 0, min 0, 24 vertices, start, 12 lines)
    if (call.rfind("drawIndexedPrimitive 2 0 0 24 ", 0) == 0 && call.size() > 3 &&
        call.compare(call.size() - 3, 3, " 12") == 0)
      ++lineLists;
  }
  EXPECT_EQ(lineLists, 1) << logSince(mark);
}

}  // namespace
