// The builder's characters: the customised angler bodies load from the model
// archive with their location-named parts and materials, and the cinematic
// prop's character info and cloth file are where the game opens them.

#include "character_content.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "bfm_writer/sample_angler.h"
#include "content_builder.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "skinned/deformable_model.h"

namespace {

class CharacterContentTest : public CTempFolderTest {};

TEST_F(CharacterContentTest, TheAnglerBodiesAndTheCinematicPropAreInTheArchives) {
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
  for (const char* name : {"data\\cinematic_hero.cib", "skeletal\\hero.jug", "skeletal\\Angler_CAU_M.bfm",
                           "skeletal\\Angler_CAU_F.bfm", "materials\\chars\\skin\\skin_default.mtb",
                           "materials\\chars\\hair\\haircards_default.mtb",
                           "materials\\chars\\shirt\\torso_m_hoodie_green.mtb", "skeletal\\angler.skb",
                           "data\\angler_cau_m.cib", "data\\angler_cau_f.cib"}) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", name);
    EXPECT_TRUE(getFileInfo(&info)) << name;
  }
  {
    CDeformableModel model;
    String loadError;
    ASSERT_TRUE(model.open("Angler_CAU_M.dfm", &loadError)) << loadError.c_str();
    ASSERT_EQ(model.getPartCount(), bfm_writer::kSampleAnglerPartCount);
    EXPECT_EQ(model.findPart("torso_m_hoodie"), bfm_writer::kAnglerTorsoHoodie);
    ASSERT_EQ(model.getMaterialCount(), bfm_writer::kSampleAnglerMaterialCount);
    EXPECT_STREQ(model.getMaterial(bfm_writer::kAnglerHairCardMaterial)->name, "chars\\hair\\haircards_brown");
    ASSERT_EQ(model.getLod(0).packetCount, bfm_writer::kSampleAnglerPacketCount);
    // The hands show with either torso.
    const CBonePacket& hands = model.getLod(0).packets[bfm_writer::kSampleAnglerPartCount];
    EXPECT_EQ(hands.showCount, 2);
    // The player's angler reads its hands and the cast direction off the
    // body, which sits on the angler skeleton.
    EXPECT_STREQ(model.getSkeletonName(), "angler.skb");
    for (const char* tag : {"HandL", "HandR", "Cast", "weapon_rifle_R"}) EXPECT_GE(model.findTag(tag), 0) << tag;
  }
  CMaterialCache::purge(0);
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace
