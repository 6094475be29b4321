// The game's content as the builder writes it, read back through the
// archive layer the way the game's start-up reads it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "base/core/engine_string.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/pod_test_writer.h"
#include "base/io/temp_folder_test_util.h"
#include "career_content.h"
#include "catalogue_writer.h"
#include "content_builder.h"
#include "script/script_assembler.h"
#include "lake_actor_content.h"
#include "lake_content.h"
#include "creature_content.h"
#include "npc_content.h"
#include "anim/skeleton.h"
#include "world/water.h"
#include "store_content.h"
#include "tackle_content.h"
#include "screen_effect_textures.h"
#include "legacy_menu_textures.h"
#include "render/material.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"
#include "render_fixtures/stock_content.h"
#include "skinned/deformable_model.h"
#include "world/portal_light.h"
#include "world/portal_set.h"
#include "world/sky_box.h"

namespace {

class ContentBuilderTest : public CTempFolderTest {};

// The five stock textures sit in the art archive under the names the
// texture cache opens ("art\white.tex" ...) and load from there.
TEST_F(ContentBuilderTest, TheArtArchiveHoldsTheStockTextures) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("W32ART.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  setTextureDeviceHooks(nullptr);
  std::vector<render_fixtures::SContentFile> files = render_fixtures::stockTextureFiles();
  for (render_fixtures::SContentFile& file : render_fixtures::defaultLightTextureFiles()) {
    files.push_back(std::move(file));
  }
  for (const render_fixtures::SContentFile& file : files) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", file.name.c_str());
    ASSERT_TRUE(getFileInfo(&info)) << file.name;
    EXPECT_EQ(info.uncompressedSize, static_cast<int32_t>(file.bytes.size())) << file.name;
    // "art\white.tex" is what the cache opens for "white.tga".
    std::string textureName = file.name.substr(4);
    textureName.replace(textureName.size() - 4, 4, ".tga");
    STextureEntry entry = {};
    EXPECT_TRUE(entry.loadFromFile(textureName.c_str())) << textureName;
    entry.release();
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The grain is the seeded noise and the glows are bright in the middle and
// dark at the corners; all load as textures from the art archive.
TEST_F(ContentBuilderTest, TheGrainAndTheVolumeLightGlowsLoad) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("W32ART.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  setTextureDeviceHooks(nullptr);
  auto texel = [](const STextureEntry& entry, int32_t x, int32_t y) {
    uint32_t argb = 0;
    std::memcpy(&argb, entry.pixels + (static_cast<size_t>(y) * entry.width + x) * 4, 4);
    return argb;
  };
  {
    STextureEntry grain = {};
    ASSERT_TRUE(grain.loadFromFile("grain.tga"));
    ASSERT_EQ(grain.width, 64);
    ASSERT_NE(grain.pixels, nullptr);
    int32_t distinct[256] = {};
    for (int32_t y = 0; y < 64; y += 7) {
      for (int32_t x = 0; x < 64; x += 5) {
        const uint32_t g = grainTexel(x, y);
        EXPECT_EQ(texel(grain, x, y), 0xFF000000u | g << 16 | g << 8 | g) << x << "," << y;
        distinct[g] = 1;
      }
    }
    int32_t kinds = 0;
    for (int32_t k : distinct) kinds += k;
    EXPECT_GT(kinds, 50);  // noise, not a flat grey
    grain.release();
  }
  for (const char* name : {"hotspot1.tga", "spikeyglow.tga", "glowSoft2.tga", "vollite_square.tga"}) {
    STextureEntry glow = {};
    ASSERT_TRUE(glow.loadFromFile(name)) << name;
    ASSERT_NE(glow.pixels, nullptr);
    EXPECT_GT(texel(glow, 32, 32) >> 24, 200u) << name;
    EXPECT_EQ(texel(glow, 0, 0), 0u) << name;
    glow.release();
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The legacy menu kit's three textures load from the art archive under the
// names the kit caches ("ui\\menu_frame.tga" ...) with the generated texels.
TEST_F(ContentBuilderTest, TheLegacyMenuKitsTexturesLoad) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("W32ART.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  setTextureDeviceHooks(nullptr);
  const char* names[3] = {"ui\\menu_frame.tga", "ui\\menu_slider.tga", "ui\\hud_up_arrow.tga"};
  for (int32_t index = 0; index < 3; ++index) {
    STextureEntry entry = {};
    ASSERT_TRUE(entry.loadFromFile(names[index])) << names[index];
    ASSERT_EQ(entry.width, kLegacyMenuTextureSide);
    ASSERT_NE(entry.pixels, nullptr);
    for (int32_t y = 0; y < kLegacyMenuTextureSide; y += 9) {
      for (int32_t x = 0; x < kLegacyMenuTextureSide; x += 7) {
        uint32_t argb = 0;
        std::memcpy(&argb, entry.pixels + (static_cast<size_t>(y) * entry.width + x) * 4, 4);
        EXPECT_EQ(argb, legacyMenuTexel(index, x, y)) << names[index] << " " << x << "," << y;
      }
    }
    entry.release();
  }
  // The frame's rim differs from its middle; the arrow is clear beside its apex.
  EXPECT_NE(legacyMenuTexel(0, 0, 0), legacyMenuTexel(0, 32, 32));
  EXPECT_EQ(legacyMenuTexel(2, 0, 0) >> 24, 0u);
  EXPECT_EQ(legacyMenuTexel(2, 32, 63) >> 24, 0xFFu);
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The model archive carries the sample character, which loads from it.
TEST_F(ContentBuilderTest, TheModelArchiveHoldsTheSampleCharacter) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("W32MODEL.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  {
    CDeformableModel model;
    String loadError;
    ASSERT_TRUE(model.open("hero", &loadError)) << loadError.c_str();
    EXPECT_EQ(model.getPartCount(), 5);
    EXPECT_EQ(model.findTag("hand_r"), 0);
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The common archive carries the sample effects under the names the
// effects manager opens.
TEST_F(ContentBuilderTest, TheCommonArchiveHoldsTheSampleEffects) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("COMMON.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  for (const char* name : {"fx\\fx_splash.pyx", "fx\\fx_wake.pyx", "fx\\fx_sparks.pyx", "fx\\fx_smoke.pyx",
                           "fx\\fx_debris.pyx", "fx\\fx_water_bubbles_submerge.pyx", "fx\\fx_water_debris.pyx",
                           "fx\\fx_water_beams.pyx"}) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", name);
    ASSERT_TRUE(getFileInfo(&info)) << name;
    EXPECT_GT(info.uncompressedSize, 100) << name;
  }
  // The eleven foliage effect files, where the foliage layer preloads them.
  for (const char* name : {"CompileCommands.fx", "ArborKit.fx", "Utility.fx", "Branch.fx", "Leaf.fx",
                           "Frond.fx", "Billboard.fx", "Overlay.fx", "FrondBranchShadows.fx",
                           "LeafShadows.fx", "GrassKit.fx"}) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "fx\\FoliageShaders\\%s", name);
    ASSERT_TRUE(getFileInfo(&info)) << name;
    EXPECT_GT(info.uncompressedSize, 100) << name;
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace

namespace {

// The first level's set loads from the built archives: the yard (outdoor)
// with the camera's start, the house through the doorway, the spot light
// casting set shadows, the pane's material blended.
TEST_F(ContentBuilderTest, TheFirstLevelSetLoadsWithItsMaterials) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32ART.POD", "W32SET.POD"}) {
    ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  }
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  setTextureDeviceHooks(nullptr);
  String loadError;
  ASSERT_TRUE(gPortalSet->loadSet("MAINMENU_OUTDOOR", loadError)) << loadError.c_str();
  // The yard, the house and the six boxes of the open lake around them.
  ASSERT_EQ(gPortalSet->roomCount, 8);
  EXPECT_NE(gPortalSet->getRoom(0)->outdoor, 0);
  EXPECT_EQ(gPortalSet->getRoom(1)->outdoor, 0);
  for (int32_t i = 2; i < 8; ++i) EXPECT_NE(gPortalSet->getRoom(i)->outdoor, 0) << i;
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(0, 0, 0)), 0);
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(0, 0, 95)), 1);
  // Every corner of the fish water, a foot in and at its bottom, and the
  // water just behind the house are on the open lake; beyond it no room.
  const float lakeMaxX = kLakeFishWaterMinX + kLakeFishWaterCell * kLakeFishWaterCellsX;
  const float lakeMaxZ = kLakeFishWaterMinZ + kLakeFishWaterCell * kLakeFishWaterCellsZ;
  const float bottom = kLakeSurfaceHeight - kLakeFishWaterDepth + 0.5f;
  for (const CVector& p : {CVector(kLakeFishWaterMinX + 1, bottom, kLakeFishWaterMinZ + 1),
                           CVector(lakeMaxX - 1, bottom, kLakeFishWaterMinZ + 1),
                           CVector(kLakeFishWaterMinX + 1, bottom, lakeMaxZ - 1),
                           CVector(lakeMaxX - 1, bottom, lakeMaxZ - 1), CVector(0, -10, 111),
                           CVector(-40, -10, 95), CVector(40, -10, 95), CVector(0, -10, -30)}) {
    EXPECT_GE(gPortalSet->findRoomForPoint(p), 2) << p.x << " " << p.z;
  }
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(0, 0, lakeMaxZ + 20)), -1);
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(lakeMaxX + 20, 0, 100)), -1);
  // The house's doorway and eleven between the yard and the lake's boxes
  // and among them; the house's walls keep the lake out.
  EXPECT_EQ(gPortalSet->doorways.size(), 12u);
  ASSERT_EQ(gPortalSet->lightCount, 1);
  EXPECT_EQ(gPortalSet->lights[0].castSetShadows, 1u);
  EXPECT_EQ(gPortalSet->lights[0].lightType, 0);
  ASSERT_EQ(gPortalSet->materialCount, 4);
  EXPECT_EQ(gPortalSet->materials[0]->blendMode, kBlendOpaque);
  EXPECT_EQ(gPortalSet->materials[3]->blendMode, kBlendBlended);
  gPortalSet->unload();
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The first level's set has its lake: the water file loads with the set, its
// frames tile the plane (the seam is no steeper than the waves) and loop in
// time (the last frame leads into the first as smoothly as any other step),
// and no wave reaches the yard's ground; the water's materials and bump
// texture and the pool's default material are in the archives.
TEST_F(ContentBuilderTest, TheFirstLevelSetHasALakeAndAPool) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32ART.POD", "W32SET.POD"}) {
    ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  }
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  setTextureDeviceHooks(nullptr);
  String loadError;
  ASSERT_TRUE(gPortalSet->loadSet("MAINMENU_OUTDOOR", loadError)) << loadError.c_str();
  EXPECT_TRUE(gPortalSet->hasWater());
  EXPECT_EQ(gPortalSet->waterSurfaceHeight, kLakeSurfaceHeight);
  ASSERT_NE(CWater::heights, nullptr);
  const int32_t n = gWater->gridSize;
  const int32_t frames = gWater->frameCount;
  ASSERT_GT(frames, 1);
  const auto h = [&](int32_t f, int32_t x, int32_t z) {
    return float(CWater::heights[(size_t(f) * n + z) * n + x]) * CWater::heightScale;
  };
  float steepest = 0.0f, seam = 0.0f, step = 0.0f, loop = 0.0f, highest = 0.0f;
  for (int32_t f = 0; f < frames; ++f) {
    for (int32_t z = 0; z < n; ++z) {
      for (int32_t x = 0; x < n; ++x) {
        highest = std::max(highest, h(f, x, z));
        if (x + 1 < n) steepest = std::max(steepest, std::fabs(h(f, x + 1, z) - h(f, x, z)));
        if (f + 1 < frames) step = std::max(step, std::fabs(h(f + 1, x, z) - h(f, x, z)));
      }
      seam = std::max(seam, std::fabs(h(f, 0, z) - h(f, n - 1, z)));
    }
  }
  for (int32_t z = 0; z < n; ++z) {
    for (int32_t x = 0; x < n; ++x) loop = std::max(loop, std::fabs(h(0, x, z) - h(frames - 1, x, z)));
  }
  EXPECT_GT(steepest, 0.0f);
  EXPECT_LE(seam, steepest);
  EXPECT_LE(loop, step);
  EXPECT_LT(kLakeSurfaceHeight + highest, -6.0f);
  // The lake's reflection camera, the mirror image of a camera above the
  // lake beside the yard or the open lake, stays in the camera's room:
  // outside every room it would draw no sky into the reflection and the lake
  // would mirror black.
  int32_t outside = 0;
  for (float y = -5.0f; y < 40.0f; y += 5.0f) {
    for (float x = -190.0f; x < 190.0f; x += 9.0f) {
      for (float z = -18.0f; z < 40.0f; z += 9.0f) {
        const int32_t room = gPortalSet->findRoomForPoint(CVector(x, y, z));
        const int32_t mirrored = gPortalSet->findRoomForPoint(CVector(x, 2.0f * kLakeSurfaceHeight - y, z));
        if (room < 0 || mirrored != room) ++outside;
      }
    }
  }
  EXPECT_EQ(outside, 0);
  gPortalSet->unload();
  for (const char* file : {"materials\\set\\water.mtb", "materials\\water_refract_mask.mtb",
                           "materials\\church_water.mtb", "art\\wavesbump.tex", "art\\church_water.tex",
                           // What the water caches for the camera under its surface, and the
                           // material the game's droplets draw with.
                           "art\\noise.tex", "fx\\fx_water_beams.pyx", "fx\\fx_water_bubbles_submerge.pyx",
                           "fx\\fx_water_debris.pyx", "fx\\Minnows_school_silver.pyx",
                           "materials\\fx\\droplet.mtb"}) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", file);
    EXPECT_TRUE(getFileInfo(&info)) << file;
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
  EXPECT_NE(lakePoolActor().className.find("CWaterActor"), std::string::npos);
}

}  // namespace

namespace {

// The first level's sky block reads through the sky box: a dome per phase,
// the sun, the stars, two clouds per phase and the moon; the set's fog and
// ambient come with it.
TEST_F(ContentBuilderTest, TheFirstLevelSetHasItsSkyFogAndAmbient) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32ART.POD", "W32SET.POD"}) {
    ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  }
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  setTextureDeviceHooks(nullptr);
  installSkyBoxSetHooks(*gPortalSet);
  String loadError;
  ASSERT_TRUE(gPortalSet->loadSet("MAINMENU_OUTDOOR", loadError)) << loadError.c_str();
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(gSkyBox->getLayer(i)->kind, kSkyLayerDome) << i;
  EXPECT_EQ(gSkyBox->getLayer(6)->kind, kSkyLayerBillboard);
  EXPECT_EQ(gSkyBox->getLayer(7)->kind, kSkyLayerStarField);
  for (int32_t i = 8; i < 20; ++i) EXPECT_EQ(gSkyBox->getLayer(i)->kind, kSkyLayerCloud) << i;
  EXPECT_EQ(gSkyBox->getLayer(20)->kind, kSkyLayerBillboard);
  EXPECT_EQ(gSkyBox->getLayer(21), nullptr);
  EXPECT_STREQ(static_cast<SSkyModel*>(gSkyBox->getLayer(2)->getMesh())->modelName, "sky_dome");
  // The time of day's night moon colour.
  EXPECT_EQ(gPortalSet->moonBaseColor[0], 57);
  EXPECT_EQ(gPortalSet->moonBaseColor[1], 76);
  EXPECT_EQ(gPortalSet->moonBaseColor[2], 81);
  EXPECT_EQ(gPortalSet->fogEnabled, 1);
  EXPECT_EQ(gPortalSet->fogEnd, 900.0f);
  EXPECT_FLOAT_EQ(gPortalSet->outdoorAmbientColor[2], 0.52f);
  gPortalSet->unload();
  EXPECT_TRUE(gSkyBox->isEmpty());
  gPortalSet->skyBoxReader = nullptr;
  gPortalSet->releaseSkyModels = nullptr;
  gPortalSet->cacheSkyResources = nullptr;
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The tackle's skinned models load from the model archive with the tags the
// rod, reel and lure look for, each of its own size.
TEST_F(ContentBuilderTest, TheModelArchiveHoldsTheTackle) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("W32MODEL.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  const struct {
    const char* model;
    const char* tag;
  } cases[] = {{"KWD_Kelvane_ZQN_60_Trigg_Rod", "Reel"},
               {"Tarvo_Spinning_Rod", "Reel"},
               {"KWD_Kelvane_Baitcast_Reel", nullptr},
               {"Tarvo_Spinning_Reel", nullptr},
               {"Tarvo_Lure", "Tip"},
               {kLureShapeCrankbait, "Tip"},
               {kLureShapeTopwater, "Tip"},
               {kLureShapeSpinnerbait, "Tip"},
               {kLureShapeWorm, "Tip"},
               {kLureShapeJig, "Tip"},
               {kLureShapeSpoon, "Tip"}};
  for (const auto& c : cases) {
    CDeformableModel model;
    String loadError;
    ASSERT_TRUE(model.open(c.model, &loadError)) << c.model << ": " << loadError.c_str();
    if (c.tag != nullptr) { EXPECT_GE(model.findTag(c.tag), 0) << c.model; }
    const bool lure = c.tag != nullptr && std::strcmp(c.tag, "Tip") == 0;
    if (!lure) {
      // A rod is a thin shaft (a few hundredths of a foot across in z, its
      // lean of a foot over its length in x), a reel a small spool: no
      // figure-sized boxes by the angler's hands.
      const bool rod = c.tag != nullptr;
      for (int32_t bone = 0; bone < model.getBoneCount(); ++bone) {
        const CBoundingBox& box = model.getBoneBounds(bone);
        if (box.min.x > box.max.x) continue;
        EXPECT_LT(box.max.x - box.min.x, rod ? 1.2f : 0.4f) << c.model << " bone " << bone;
        EXPECT_LT(box.max.y - box.min.y, rod ? 6.5f : 0.4f) << c.model << " bone " << bone;
        EXPECT_LT(box.max.z - box.min.z, rod ? 0.15f : 0.4f) << c.model << " bone " << bone;
      }
      continue;
    }
    // Lure-sized: the retrieve camera follows it 2 feet behind, where a
    // larger model hides the water around it.
    for (int32_t bone = 0; bone < model.getBoneCount(); ++bone) {
      const CBoundingBox& box = model.getBoneBounds(bone);
      if (box.min.x > box.max.x) continue;
      for (float extent : {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z}) {
        EXPECT_LT(extent, 0.2f) << c.model << " bone " << bone;
      }
    }
  }
  // Every lure of the catalogue names one of those shapes, and the skins
  // that colour it are materials of the archive.
  for (const SCatalogueLureLook& look : gameCatalogueLureLooks()) {
    bool shaped = false;
    for (const auto& c : cases) shaped = shaped || look.shape == c.model;
    EXPECT_TRUE(shaped) << look.lure;
    for (const std::string& skin : look.skins) {
      SFileInfo info = {};
      std::snprintf(info.name, sizeof(info.name), "materials\\%s.mtb", skin.c_str());
      EXPECT_TRUE(getFileInfo(&info)) << look.lure << ": " << info.name;
    }
  }
  for (const char* rigid : {"models\\LURES\\DRP_SINKER.smb", "models\\CASTPOWER.smb", "models\\placeholder.smb"}) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", rigid);
    EXPECT_TRUE(getFileInfo(&info)) << rigid;
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// Each boat of the catalogue has a hull model of its own in the model
// archive, with the bones, tags and deck-aim variable the boat looks for and
// the hull materials of its own colours: the jon boat 16 ft long like the
// default hull, the others each of its class's length.
TEST_F(ContentBuilderTest, TheModelArchiveHoldsEveryCatalogueBoatsHull) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("W32MODEL.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  const std::vector<SCatalogueHullModel> hulls = gameCatalogueHullModels();
  ASSERT_EQ(hulls.size(), 9u);
  std::vector<float> lengths;
  for (const SCatalogueHullModel& hull : hulls) {
    CDeformableModel model;
    String loadError;
    ASSERT_TRUE(model.open(hull.model.c_str(), &loadError)) << hull.boat << ": " << loadError.c_str();
    for (const char* tag : {"Seat", "Fishing", "Claiming", "GPS"}) EXPECT_GE(model.findTag(tag), 0) << hull.model;
    EXPECT_EQ(model.getSkeletonName(), hull.model + ".skb");
    CSkeleton skeleton;
    ASSERT_TRUE(skeleton.loadFile(hull.model.c_str(), loadError)) << loadError.c_str();
    EXPECT_GE(skeleton.findVariable("FishingSweep"), 0) << hull.model;
    for (const char* animation : {"boat_trolling", "boat_trolling_up", "m_angler_aiming"}) {
      EXPECT_GE(skeleton.findAnimation(animation), 0) << hull.model << " " << animation;
    }
    const CBoundingBox& box = model.getBoneBounds(0);
    lengths.push_back(box.max.z - box.min.z);
    for (const char* part : {"_hull", "_trim", "_deck"}) {
      SFileInfo info = {};
      std::snprintf(info.name, sizeof(info.name), "materials\\%s%s.mtb", hull.model.c_str(), part);
      EXPECT_TRUE(getFileInfo(&info)) << hull.boat << ": " << info.name;
    }
  }
  EXPECT_FLOAT_EQ(lengths[0], 16.0f);
  EXPECT_EQ(std::set<float>(lengths.begin(), lengths.end()).size(), 5u) << "the hulls' lengths: 15 to 20 ft";
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The common archive carries the tackle catalogue, the yard level and the
// store's and garage's levels with their programs; the sound archive the
// tackle's samples.
TEST_F(ContentBuilderTest, TheArchivesHoldTheTackleCatalogueLevelAndSounds) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32SOUND.POD", "W32MODEL.POD"}) {
    ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  }
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  const struct {
    const char* name;
    size_t size;
  } files[] = {{"world\\TACKLE_YARD.lvl", tackleLevelText().size()},
               {"world\\MAINMENU_KWD.lvl", levelText(storeLevel()).size()},
               {"world\\MAINMENU_KWD.mirto", 0},
               {"world\\MAINMENU_GARAGE.lvl", levelText(garageLevel()).size()},
               {"world\\MAINMENU_GARAGE.mirto", 0},
               {"sound\\tackle_whirr.smp", 0},
               {"sound\\tackle_reel.smp", 0},
               {"sound\\tackle_splash.smp", 0},
               {"sound\\ambient_loon.smp", 0},
               {"sound\\ambient_bubbles.smp", 0},
               {"sound\\boatMotorIdle.smp", 0},
               {"sound\\boatMotorRPMHigh.smp", 0},
               {"sound\\boat_collision.smp", 0},
               {"fx\\fx_water_tail.pyx", 0},
               {"fx\\fx_water_boat_ripple.pyx", 0},
               {"fx\\fx_water_buoy.pyx", 0},
               {"models\\LAKE\\DOCK_A.smb", 0},
               {"models\\LAKE\\BUOY_A.smb", 0},
               {"models\\NATURAL\\BEACHWOOD_A.smb", 0},
               {"data\\male_01.cib", 0}};
  for (const auto& f : files) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", f.name);
    ASSERT_TRUE(getFileInfo(&info)) << f.name;
    if (f.size != 0) { EXPECT_EQ(info.uncompressedSize, static_cast<int32_t>(f.size)) << f.name; }
  }
  // The yard names its actors' property keys.
  const std::string level = tackleLevelText();
  for (const char* key : {"CSoundActor", "m_soundName", "m_maxRadius", "m_loopType", "m_minDelay", "CAttachmentModel",
                          "CSnagVol", "size"}) {
    EXPECT_NE(level.find(key), std::string::npos) << key;
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The lake trial: its level, its set, the weed model and the flag with its
// springs.
TEST_F(ContentBuilderTest, TheArchivesHoldTheWeedLakeWithItsWeedAndFlag) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32SET.POD", "W32MODEL.POD"}) {
    ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  }
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  for (const char* name : {"world\\WEED_LAKE.lvl", "sets\\WEED_LAKE.bst", "sets\\WEED_LAKE.wdf",
                           "models\\TREES\\HYDRILLA.smb", "models\\HAIRS\\HAIR_MALE_SPIKY_CAUCASIAN_YOUNG.smb",
                           "skeletal\\flag.bfm", "skeletal\\flag.skb", "skeletal\\flag.jug",
                           "materials\\flag_cloth.mtb", "animations\\flag_hang.ani"}) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", name);
    EXPECT_TRUE(getFileInfo(&info)) << name;
  }
  const std::string level = weedLakeLevelText();
  for (const char* key : {"CGrass", "pieceCount", "HYDRILLA.smf", "CBoneSimActorBase", "hasClothSim"}) {
    EXPECT_NE(level.find(key), std::string::npos) << key;
  }
  // The lake's water names a material the content holds (the game refuses
  // a set whose water material is missing or unnamed).
  const std::string material = "materials\\" + weedLakeSet().waterMaterialName + ".mtb";
  const SContentFiles materials = lakeMaterials();
  EXPECT_TRUE(std::any_of(materials.begin(), materials.end(),
                          [&](const auto& file) { return file.first == material; }))
      << material;
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace

namespace {

// The HUD screens' materials sit in the common archive, their pictures in
// the art archive and the wind models in the model archive.
TEST_F(ContentBuilderTest, TheArchivesHoldTheHudScreensContent) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32ART.POD", "W32MODEL.POD"}) {
    ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  }
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  for (const char* name :
       {"materials\\equipment\\GPSMAP_MAINMENU.mtb", "materials\\equipment\\map_dot.mtb",
        "materials\\equipment\\player_arrow.mtb", "art\\equipment\\GPSMAP_MAINMENU.tex", "art\\ui\\gps_screen_diff.tex",
        "art\\ui\\speedo_new.tex", "art\\world\\giftcard_diff.tex", "art\\ui\\CURSOR_PC.tex",
        "models\\ui\\wind_direction_arrow.smb", "models\\ui\\wind_direction_base.smb"}) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", name);
    EXPECT_TRUE(getFileInfo(&info)) << name;
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace

namespace {

// The NPC anglers' body: its model opens with its skeleton's name, and the
// skeleton finds the thirteen records after the sample's own five.
TEST_F(ContentBuilderTest, TheModelArchiveHoldsTheNpcAnglerWithItsAnimations) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("W32MODEL.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  {
    CDeformableModel model;
    String loadError;
    ASSERT_TRUE(model.open(kNpcAnglerModel, &loadError)) << loadError.c_str();
    EXPECT_STREQ(model.getSkeletonName(), "npc_angler.skb");
    CSkeleton skeleton;
    ASSERT_TRUE(skeleton.loadFile(kNpcAnglerModel, loadError)) << loadError.c_str();
    for (int32_t i = 0; i < 13; ++i)
      EXPECT_EQ(skeleton.findAnimation(kNpcAnglerAnimationNames[i]), 5 + i) << kNpcAnglerAnimationNames[i];
    for (const char* file : {"animations\\hero_idle.ani", "animations\\hero_wave.ani"}) {
      SFileInfo info = {};
      std::snprintf(info.name, sizeof(info.name), "%s", file);
      EXPECT_TRUE(getFileInfo(&info)) << file;
    }
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace

namespace {

// The creatures: models with a part per bone, skeletons with the names the
// creature classes look up (gait rows with "Right" and "Left", "Idle",
// "SWIM", "SWIM_IDLE", "FLY", the person's get-ups with their waiting
// range and its leans), character infos, soft bodies, the person's springs
// and the alligator's sinking effect.
TEST_F(ContentBuilderTest, TheArchivesHoldTheCreatures) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  for (const char* archive : {"COMMON.POD", "W32MODEL.POD"}) {
    ASSERT_TRUE(pods.mount(archive, &mountError)) << mountError.c_str();
  }
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  const struct {
    const char* name;
    int32_t parts;
    std::vector<const char*> animations;
  } creatures[] = {
      {"animal", 4, {"Idle", "Walk", "WalkRight", "WalkLeft", "Run", "RunRight", "RunLeft", "Right", "Left",
                     "InjuredRun", "InjuredRunRight", "InjuredRunLeft"}},
      {"alligator", 4, {"Idle", "Walk", "Run", "Right", "Left", "SWIM", "SWIM_IDLE"}},
      {"mallard", 5, {"Idle", "FLY", "MALLARD_TAKESOFF"}},
      {"human", 6, {"Idle", "Walk", "WalkBack", "Run", "TurnRight", "TurnLeft", "GetUpFront", "GetUpBack",
                    "RiseFront", "RiseBack", "LeanLeft", "LeanRight"}},
  };
  for (const auto& c : creatures) {
    CDeformableModel model;
    String loadError;
    ASSERT_TRUE(model.open(c.name, &loadError)) << c.name << ": " << loadError.c_str();
    EXPECT_EQ(model.getPartCount(), c.parts) << c.name;
    CSkeleton skeleton;
    ASSERT_TRUE(skeleton.loadFile(c.name, loadError)) << loadError.c_str();
    EXPECT_EQ(skeleton.findAnimation("Rest"), 0) << c.name;
    for (const char* animation : c.animations) EXPECT_GT(skeleton.findAnimation(animation), 0) << c.name << " " << animation;
  }
  CSkeleton person;
  String loadError;
  ASSERT_TRUE(person.loadFile("human", loadError)) << loadError.c_str();
  EXPECT_GE(person.findRange("waitingToGetUp"), 0);
  EXPECT_GE(person.findRange("getupAni"), 0);
  std::vector<std::string> names = {"skeletal\\animal.sbs", "skeletal\\alligator.sbs", "skeletal\\human.sbs",
                                    "skeletal\\human.jug", "fx\\fx_water_alligator_sink.pyx"};
  for (const std::string& info : creature_content::creatureInfoNames()) names.push_back("data\\" + info + ".cib");
  for (const std::string& name : names) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", name.c_str());
    EXPECT_TRUE(getFileInfo(&info)) << name;
  }
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace

namespace {

// The model archive carries every fish model with its mouth tags and infos,
// and the fish's splash effect.
TEST_F(ContentBuilderTest, TheModelArchiveHoldsTheFish) {
  std::string error;
  ASSERT_TRUE(buildGameContent(m_dir, error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("W32MODEL.POD", &mountError)) << mountError.c_str();
  CPod common;
  ASSERT_TRUE(common.mount("COMMON.POD", &mountError)) << mountError.c_str();
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);
  for (const char* name : {"Black_Crappie", "CATFISH", "LargeMouthBass", "LargeMouthBass_lg", "LargeMouthBass_xl",
                           "Musky_xl", "Northern_Pikepose", "Smouth_Bass_lg", "Spotted_Bass", "StripedBass_lg",
                           "Sunfish", "Walleye_xl", "White_Crappie", "Trout_lg", "Trout_xl", "EEL"}) {
    CDeformableModel model;
    String loadError;
    ASSERT_TRUE(model.open(name, &loadError)) << name << ": " << loadError.c_str();
    for (const char* tag : {"Claim", "LegClaim", "hook", "LrgClaim", "LrgCatch"}) {
      EXPECT_GE(model.findTag(tag), 0) << name << " " << tag;
    }
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "data\\%s.cib", name);
    EXPECT_TRUE(getFileInfo(&info)) << info.name;
  }
  for (const char* name : {"skeletal\\sunfish_lg.bfm", "skeletal\\eel_xl.bfm"}) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", name);
    EXPECT_FALSE(getFileInfo(&info)) << name << ": the species has no such model";
  }
  // The fish's skin names its own texture, which the models carry: without
  // one a fish would show whatever texture the draw before it left bound
  // (a weed bed's green, held up against the angler's green shirt).
  {
    CMaterialGen3 skin;
    String loadError;
    ASSERT_TRUE(skin.loadFromFile("fish_skin", &loadError)) << loadError.c_str();
    ASSERT_EQ(skin.textureCount, 1);
    EXPECT_STREQ(skin.textures[0].ref.name, "fish\\fish_skin.tga");
    SFileInfo texture = {};
    std::snprintf(texture.name, sizeof(texture.name), "art\\fish\\fish_skin.tex");
    EXPECT_TRUE(getFileInfo(&texture)) << texture.name;
  }
  g_pod = &common;
  SFileInfo splash = {};
  std::snprintf(splash.name, sizeof(splash.name), "fx\\fx_water_splash_fish.pyx");
  EXPECT_TRUE(getFileInfo(&splash));
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

// The first level's setupLevel sets the game clock only when the builder is
// given a start time, through the clock's script object.
TEST(FirstLevelProgram, SetsTheClocksStartTimeOnlyWhenGivenOne) {
  struct SCase {
    int32_t hour, minute;
    bool calls;
    const char* hourOperand;
    const char* minuteOperand;
  };
  const SCase cases[] = {{-1, 0, false, "", ""}, {22, 0, true, "#22", "#0"}, {5, 40, true, "#5", "#40"},
                         {24, 0, false, "", ""}};
  for (const SCase& c : cases) {
    const std::string source = firstLevelProgram(c.hour, c.minute);
    std::string program;
    std::string problem;
    EXPECT_TRUE(CMirtoAssembler::assemble(source, program, problem)) << problem;
    const size_t call = source.find("CALL %N\"void TOD::setStartTOD{@TOD}(int,int,int)\", z, #8");
    EXPECT_EQ(call != std::string::npos, c.calls) << c.hour;
    if (!c.calls) continue;
    EXPECT_NE(source.find("MOV [8], @D\"@TOD gTOD\""), std::string::npos);
    EXPECT_NE(source.find(std::string("MOV [12], ") + c.hourOperand + "\n"), std::string::npos);
    EXPECT_NE(source.find(std::string("MOV [16], ") + c.minuteOperand + "\n"), std::string::npos);
    // The call runs in setupLevel, before main.
    EXPECT_LT(source.find("setup:"), call);
    EXPECT_LT(call, source.find("main:"));
  }
}

// A player earns the first lake's reputation by fishing: its program asks
// for reputation only when the build is made with the timed grant, which
// the end-to-end runs of the tournament's unlock use.
TEST_F(ContentBuilderTest, TheFirstLakeGrantsReputationByTimeOnlyWhenAskedTo) {
  const struct {
    ELakeReputation reputation;
    const char* archive;
    bool grants;
  } cases[] = {{ELakeReputation::Earned, "earned.pod", false}, {ELakeReputation::ByTime, "timed.pod", true}};
  for (const auto& c : cases) {
    CPodTestWriter common(3);
    std::string error;
    ASSERT_TRUE(addCareerContent(common, error, c.reputation)) << error;
    const std::string path = m_dir + "/" + c.archive;
    ASSERT_TRUE(common.writeFile(path));
    CPod pods;
    String mountError;
    ASSERT_TRUE(pods.mount(path.c_str(), &mountError)) << mountError.c_str();
    CPod* saved = g_pod;
    g_pod = &pods;
    addGetFileInfoHook(podFileInfoHook);
    CInStreamFile input;
    ASSERT_TRUE(input.open("world\\AMISTAD.mirto", true)) << c.archive;
    std::string program;
    char buffer[4096];
    for (int32_t n; (n = input.read(buffer, sizeof(buffer))) > 0;) program.append(buffer, size_t(n));
    input.close();
    removeGetFileInfoHook(podFileInfoHook);
    g_pod = saved;
    EXPECT_FALSE(program.empty()) << c.archive;
    // A won or lost wager's reputation is the one call of the earned lake.
    size_t calls = 0;
    for (size_t at = program.find("influencePlayerReputationBy"); at != std::string::npos;
         at = program.find("influencePlayerReputationBy", at + 1))
      ++calls;
    EXPECT_EQ(calls, c.grants ? 2u : 1u) << c.archive;
    // The duck swims on either lake.
    EXPECT_NE(program.find("warpTo"), std::string::npos) << c.archive;
  }
}

}  // namespace
