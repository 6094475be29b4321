// Every look the appearance screen can choose finds what dresses it in the
// content builder's archives: the character info the profile names, the
// body model that info's variant names, every part name in that body, and
// a material for every texture name the look writes, drawing a texture the
// art archive holds. Colour choices reach the screen: the looks that differ
// only in one choice name materials whose textures differ.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/profile.h"
#include "menus/appearance_select.h"
#include "render/material.h"
#include "skinned/deformable_model.h"

namespace {

bool archiveHolds(const std::string& name) {
  SFileInfo info = {};
  std::snprintf(info.name, sizeof(info.name), "%s", name.c_str());
  return getFileInfo(&info);
}

// The bytes of an archived file; empty when it cannot be read.
std::vector<uint8_t> archivedBytes(const std::string& name) {
  std::vector<uint8_t> bytes;
  CInStreamFile in;
  if (!in.open(name.c_str(), true)) return bytes;
  uint8_t chunk[4096];
  for (int32_t got = in.read(chunk, sizeof chunk); got > 0; got = in.read(chunk, sizeof chunk))
    bytes.insert(bytes.end(), chunk, chunk + got);
  in.close();
  return bytes;
}

// The texture file a material draws ("<file>.tga" -> "art\<file>.tex",
// which the model archive holds beside the bodies); empty when the material
// cannot be read or draws none.
std::string diffuseTextureOf(const std::string& material) {
  CMaterialGen3 loaded;
  String error;
  if (!loaded.loadFromFile(material.c_str(), &error) || loaded.textureCount < 1) return "";
  std::string file = loaded.textures[0].ref.name;
  const size_t dot = file.rfind('.');
  if (dot != std::string::npos) file.resize(dot);
  return "art\\" + file + ".tex";
}

// "angler_cau_m.cit" -> "Angler_CAU_M": the body its variant names.
std::string bodyOf(const std::string& characterInfo) {
  std::string stem = characterInfo.substr(0, characterInfo.find('.'));
  std::string body = "Angler";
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
  CPod* saved = g_pod;
  g_pod = &pods;
  addGetFileInfoHook(podFileInfoHook);

  std::map<std::string, std::unique_ptr<CDeformableModel>> bodies;
  std::set<std::string> textures;
  std::set<std::string> infos;
  int32_t looks = 0;
  for (int32_t gender = 0; gender < 2; ++gender) {
    for (int32_t face = 0; face < 4; ++face) {
      for (int32_t age = 0; age < 3; ++age) {
        for (int32_t hair = gender * 4; hair < gender * 4 + 4; ++hair) {
          for (int32_t outfit = 0; outfit < (gender == 0 ? 13 : 14); ++outfit) {
            for (int32_t hairColor = 0; hairColor < 5; ++hairColor) {
              for (int32_t facialHair = 0; facialHair < (gender == 0 ? 5 : 1); ++facialHair) {
                for (int32_t eyeColor = 0; eyeColor < 4; ++eyeColor) {
                  SAppearanceChoice c = {gender, face, age, facialHair, hairColor, hair, eyeColor, 0, 0, outfit};
                  outfitRow(outfit, &c.torsoStyle, &c.torsoColor);
                  SAnglerAppearance a = {};
                  a.clear();
                  writeAppearanceFromChoice(c, a);
                  ++looks;
                  const std::string info = a.characterInfo;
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
                    found = bodies.emplace(info, opened ? std::move(model) : nullptr).first;
                  }
                  for (int32_t e = 0; e < 8; ++e) {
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
  EXPECT_GT(looks, 10000);
  std::map<std::string, std::vector<uint8_t>> pictures;
  for (const std::string& texture : textures) {
    EXPECT_TRUE(archiveHolds("materials\\" + texture + ".mtb")) << texture;
    const std::string art = diffuseTextureOf(texture);
    EXPECT_FALSE(art.empty()) << texture << " draws no texture";
    pictures[texture] = art.empty() ? std::vector<uint8_t>() : archivedBytes(art);
    EXPECT_FALSE(pictures[texture].empty()) << texture << ": " << art;
  }

  // A choice of colour (or of the face that gives the skin its tone) gives
  // the entries it writes textures of their own: for each gender, the looks
  // that differ only in that choice show pairwise different pictures, or
  // parts (an outfit's colour comes in two cuts).
  struct SColourChoice {
    const char* what;
    int32_t SAppearanceChoice::*field;
    int32_t count;
    std::vector<int32_t> entries;  ///< the appearance entries it colours
  };
  const SColourChoice choices[] = {
      {"hair colour", &SAppearanceChoice::hairColor, 5, {1, 7}},
      {"outfit", &SAppearanceChoice::outfit, 13, {3}},
      {"eye colour", &SAppearanceChoice::eyeColor, 4, {0}},
      {"face", &SAppearanceChoice::face, 4, {2, 6}},
  };
  for (int32_t gender = 0; gender < 2; ++gender) {
    for (const SColourChoice& choice : choices) {
      for (int32_t entry : choice.entries) {
        std::set<std::pair<std::string, std::vector<uint8_t>>> seen;
        for (int32_t value = 0; value < choice.count; ++value) {
          SAppearanceChoice c = kDefaultAppearanceChoice;
          c.gender = gender;
          c.hair = gender * 4 + 1;
          c.*choice.field = value;
          outfitRow(c.outfit, &c.torsoStyle, &c.torsoColor);
          SAnglerAppearance a = {};
          a.clear();
          writeAppearanceFromChoice(c, a);
          const std::vector<uint8_t>& picture = pictures[a.parts[entry].textureName];
          EXPECT_TRUE(seen.insert({a.parts[entry].modelName, picture}).second)
              << "gender " << gender << ", " << choice.what << " " << value << ": " << a.parts[entry].textureName
              << " looks like another";
        }
      }
    }
  }
  // A beard takes on the hair's colour.
  std::set<std::vector<uint8_t>> beards;
  for (int32_t hairColor = 0; hairColor < 5; ++hairColor) {
    SAppearanceChoice c = kDefaultAppearanceChoice;
    c.facialHair = 2;
    c.hairColor = hairColor;
    SAnglerAppearance a = {};
    a.clear();
    writeAppearanceFromChoice(c, a);
    EXPECT_TRUE(beards.insert(pictures[a.parts[2].textureName]).second) << a.parts[2].textureName;
  }
  bodies.clear();
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace
