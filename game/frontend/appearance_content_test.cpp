// Every look the appearance screen can choose finds what dresses it in the
// content builder's archives: the character info the profile names, the
// body model that info's variant names, every part name in that body, and
// a material for every texture name the look writes.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/profile.h"
#include "frontend/appearance_select.h"
#include "skinned/deformable_model.h"

namespace {

// The lookup goes through getFileInfo, so the test calls this only between addGetFileInfoHook and
// removeGetFileInfoHook, while podFileInfoHook can answer from the mounted archive. A name longer
// than info.name is cut by snprintf, and the cut name is what gets looked up.
bool archiveHolds(const std::string& name) {
  SFileInfo info = {};
  std::snprintf(info.name, sizeof(info.name), "%s", name.c_str());
  return getFileInfo(&info);
}

// "angler_cau_m.cit" -> "Angler_CAU_M": the body its variant names.
std::string bodyOf(const std::string& characterInfo) {
  // Without a dot, find gives npos and the whole name becomes the stem.
  std::string stem = characterInfo.substr(0, characterInfo.find('.'));
  std::string body = "Angler";
  // Copying starts after the six letters of "angler", which are replaced by "Angler" without being
  // checked, so only the rest, such as "_cau_m", is put in capitals.
  for (size_t i = std::string("angler").size(); i < stem.size(); ++i) {
    const char c = stem[i];
    body += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
  return body;
}

TEST(AppearanceContent, EveryChoiceFindsItsBodyPartsAndMaterials) {
  CTestWorkingFolder folder("vellicor_appearance_content");
  ASSERT_TRUE(folder.ok());
  std::string error;
  ASSERT_TRUE(buildGameContent(folder.path(), error)) << error;
  CPod pods;
  String mountError;
  ASSERT_TRUE(pods.mount("W32MODEL.POD", &mountError)) << mountError.c_str();
  // g_pod is global while pods lives on this stack frame, so the old pointer is kept to be put
  // back at the end.
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);

  // Models are kept by character info name, so each body is opened once however many looks share
  // it.
  std::map<std::string, std::unique_ptr<CDeformableModel>> bodies;
  std::set<std::string> textures;
  std::set<std::string> infos;
  int32_t looks = 0;
  for (int32_t gender = 0; gender < 2; ++gender) {
    for (int32_t face = 0; face < 4; ++face) {
      for (int32_t age = 0; age < 3; ++age) {
        // Hair numbers don't overlap between genders: gender 0 takes 0 to 3 and gender 1 takes 4
        // to 7.
        for (int32_t hair = gender * 4; hair < gender * 4 + 4; ++hair) {
          for (int32_t outfit = 0; outfit < (gender == 0 ? 13 : 14); ++outfit) {
            for (int32_t hairColor = 0; hairColor < 5; ++hairColor) {
              for (int32_t facialHair = 0; facialHair < (gender == 0 ? 5 : 1); ++facialHair) {
                for (int32_t eyeColor = 0; eyeColor < 4; ++eyeColor) {
                  // The fields are filled by position, in an order that differs from the loops.
                  // The two zeros are torso style and colour, which outfitRow then sets from the
                  // outfit.
                  SAppearanceChoice c = {gender, face, age, facialHair, hairColor, hair, eyeColor, 0, 0, outfit};
                  outfitRow(outfit, &c.torsoStyle, &c.torsoColor);
                  SAnglerAppearance a = {};
                  a.clear();
                  writeAppearanceFromChoice(c, a);
                  ++looks;
                  const std::string info = a.characterInfo;
                  // insert reports true only for a new name, so each info is looked up in the
                  // archive once.
                  if (infos.insert(info).second) {
                    const std::string stem = info.substr(0, info.find('.'));
                    EXPECT_TRUE(archiveHolds("data\\" + stem + ".cib")) << info;
                  }
                  auto found = bodies.find(info);
                  if (found == bodies.end()) {
                    auto model = std::make_unique<CDeformableModel>();
                    String loadError;
                    const bool opened = model->open(bodyOf(info).c_str(), &loadError);
                    EXPECT_TRUE(opened) << bodyOf(info) << ": " << loadError.c_str();
                    // A body that failed to open is stored as null, so its failure is reported
                    // once and later looks skip its part checks.
                    found = bodies.emplace(info, opened ? std::move(model) : nullptr).first;
                  }
                  for (int32_t e = 0; e < 8; ++e) {
                    // Texture names are gathered before the skip below, so a part with no slot or
                    // model still has its material checked.
                    if (a.parts[e].textureName[0] != 0) textures.insert(a.parts[e].textureName);
                    if (a.parts[e].slot < 0 || a.parts[e].modelName[0] == 0 || found->second == nullptr) continue;
                    ASSERT_GE(found->second->findPart(a.parts[e].modelName), 0)
                        << bodyOf(info) << " lacks " << a.parts[e].modelName;
                  }
                }
              }
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(infos.size(), 8u);
  // The loops make 62400 looks for gender 0 (4*3*4*13*5*5*4) and 13440 for gender 1
  // (4*3*4*14*5*1*4), 75840 in all; the bound catches loops that have shrunk badly.
  EXPECT_GT(looks, 10000);
  for (const std::string& texture : textures) {
    EXPECT_TRUE(archiveHolds("materials\\" + texture + ".mtb")) << texture;
  }
  // The models go first, while the archive they were opened from is still mounted and g_pod still
  // points to it.
  bodies.clear();
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace
