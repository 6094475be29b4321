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
#include "bfm_writer/angler_figure.h"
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
                           "data\\angler_cau_m.cib", "data\\angler_cau_f.cib", "skeletal\\Angler_ASN_F.bfm",
                           "skeletal\\Angler_BLK_M.bfm", "skeletal\\Angler_LAT_F.bfm", "data\\angler_lat_m.cib",
                           "materials\\chars\\skin\\skin_m_bla_mid_goatee_red.mtb"}) {
    SFileInfo info = {};
    std::snprintf(info.name, sizeof(info.name), "%s", name);
    EXPECT_TRUE(getFileInfo(&info)) << name;
  }
  {
    CDeformableModel model;
    String loadError;
    ASSERT_TRUE(model.open("Angler_CAU_M.dfm", &loadError)) << loadError.c_str();
    // Eyes, heads and four hair styles by three ages, five torsos, pants and
    // shoes, then the sample body's "eyes_f_cau_mid", "hair_short",
    // "head_m_cau_old" and "torso_m_tee".
    const int32_t parts = 3 * 6 + 5 + 2 + 4;
    ASSERT_EQ(model.getPartCount(), parts);
    for (const char* part : {"torso_m_hoodie", "hair_m_spik_cau_mid", "hair_m__cau_teen", "head_m_cau_yng",
                             "eyes_m_cau_teen", "torso_m_hoodie2", "pants_m", "shoes", "hair_short"}) {
      EXPECT_GE(model.findPart(part), 0) << part;
    }
    EXPECT_LT(model.findPart("hair_f_bob_cau_mid"), 0) << "the women's styles are the other body's";
    ASSERT_EQ(model.getMaterialCount(), bfm_writer::kSampleAnglerMaterialCount);
    EXPECT_STREQ(model.getMaterial(bfm_writer::kAnglerHairCardMaterial)->name, "chars\\hair\\haircards_brown");
    // One packet per part, the two arms with their hands and the watch (six
    // torsos each), the hair cards over thirteen hairs in two packets of at
    // most 12.
    ASSERT_EQ(model.getLod(0).packetCount, parts + 5);
    EXPECT_EQ(model.getLod(0).packets[parts].showCount, 6);
    EXPECT_EQ(model.getLod(0).packets[parts + 1].showCount, 6);
    EXPECT_EQ(model.getLod(0).packets[parts + 3].showCount, 12);
    EXPECT_EQ(model.getLod(0).packets[parts + 4].showCount, 1);
    // The player's angler reads its hands and the cast direction off the
    // body, which sits on the angler skeleton; the rod's hand and the cast's
    // turn hang on the rod arm, which the cast swings.
    EXPECT_STREQ(model.getSkeletonName(), "angler.skb");
    for (const char* tag : {"HandL", "HandR", "Cast", "weapon_rifle_R"}) EXPECT_GE(model.findTag(tag), 0) << tag;
    for (const char* tag : {"HandR", "Cast"})
      EXPECT_EQ(model.getTag(model.findTag(tag)).bone, bfm_writer::kAnglerFigureRodArm) << tag;
  }
  CMaterialCache::purge(0);
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace
