// The game's content as the builder writes it, read back through the
// archive layer the way the game's start-up reads it.

#include <gtest/gtest.h>

#include <cstdio>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "render/material.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"
#include "render_fixtures/stock_content.h"
#include "skinned/deformable_model.h"
#include "world/portal_light.h"
#include "world/portal_set.h"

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
                           "fx\\fx_debris.pyx"}) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", name);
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
  ASSERT_EQ(gPortalSet->roomCount, 2);
  EXPECT_NE(gPortalSet->getRoom(0)->outdoor, 0);
  EXPECT_EQ(gPortalSet->getRoom(1)->outdoor, 0);
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(0, 0, 0)), 0);
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(0, 0, 95)), 1);
  EXPECT_EQ(gPortalSet->findRoomForPoint(CVector(0, 0, 200)), -1);
  EXPECT_EQ(gPortalSet->doorways.size(), 1u);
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

}  // namespace
