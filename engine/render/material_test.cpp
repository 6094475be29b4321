/*
 * Checks materials from raw bytes up to loading and caching from disk, and pins the exact texts
 * they report. A test fills an SMaterialDesc, turns it into file bytes with materialFile, then
 * either feeds them to loadBinary or writes them under materials/ and loads them by name. Damaged
 * bodies end the process and need death tests, while loadFromFile answers a bad name or a missing
 * file with false and an error text. The texture cache is static state, so both fixtures allocate
 * it before a test and free it afterwards.
 */
#include "render/material.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "render/mini3d.h"
#include "render/mini3d_test_util.h"
#include "render/shader_sets.h"
#include "render/texture_entry.h"
#include "render_fixtures/material_writer.h"
#include "render_fixtures/texture_writer.h"

using render_fixtures::materialFile;
using render_fixtures::SMaterialDesc;
using render_fixtures::SMaterialTextureDesc;
using render_fixtures::SMaterialVariableDesc;
using render_fixtures::STransformDesc;

namespace {

// Makes the parent folders first because an ofstream creates none. The explicit close puts the
// bytes on disk before a test opens the file. Tests that remove a file have to call
// invalidateDiskPathCache themselves.
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  invalidateDiskPathCache();
}

// A 2 x 2 32-bit texture file, or a cube (format 24) of 1 x 1 faces.
std::vector<uint8_t> textureFile(int32_t format, int32_t transparency) {
  render_fixtures::CTextureWriter w;
  render_fixtures::STextureHeader header;
  header.format = format;
  const bool cube = format == 24;
  header.width = cube ? 1 : 2;
  header.height = cube ? 1 : 2;
  header.transparency = transparency;
  // Four bytes a pixel: the cube takes 6 faces x 1 x 1 x 4 = 24 bytes, the flat texture 2 x 2 x 4
  // = 16. The byte count 24 only happens to equal the format code.
  w.file(header, std::vector<uint8_t>(cube ? 24 : 16, 0x80));
  return w.bytes;
}

void loadBytes(CMaterialGen3* material, const std::vector<uint8_t>& bytes) {
  CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
  material->loadBinary(&stream);
}

// No device: the body alone is read.
class MaterialTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Threadsafe death tests start the test binary again and run the test from its beginning to
    // the dying statement, so SetUp and the lines before an EXPECT_DEATH run once more in the
    // child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setTextureDeviceHooks(nullptr);
    setTextureRecoveryHook(nullptr);
    CMini3D::allocTextureCache(16);
    CMini3D::clearMaterialVariables();
  }
  void TearDown() override {
    CMini3D::freeTextureCache();
    CMini3D::clearMaterialVariables();
  }
};

}  // namespace

TEST(MaterialVersion, FollowsThePlatformCode) {
  const int32_t codes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const int32_t versions[] = {411, 411, 411, 25, 25, 25, 411, 25, 411, 411, 25, 411};
  for (size_t i = 0; i < std::size(codes); ++i) {
    EXPECT_EQ(getMaterialVersion(codes[i]), versions[i]) << codes[i];
  }
}

TEST_F(MaterialTest, DefaultsAndDescriptions) {
  CMaterial material;
  EXPECT_EQ(material.id, 0u);
  EXPECT_EQ(material.textureCount, 0);
  // Index 9 is the last of the ten slots, so this shows that slots past textureCount get their
  // defaults too.
  EXPECT_STREQ(material.textures[9].id, "_unnamed");
  EXPECT_EQ(material.textures[9].stage, 24);
  float rows[8];
  material.transforms[2].evaluate(3.0f, rows);
  const float identity[8] = {1, 0, 0, 0, 0, 1, 0, 0};
  for (int32_t i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(rows[i], identity[i]) << i;
  }

  String description;
  material.getDescription(&description);
  EXPECT_STREQ(description.c_str(), "(Anonymous, no textures)");
  // The description takes the best source at hand: the placeholder without textures, then the bump
  // texture's file name, then the diffuse texture's although it was added later, and at last the
  // material's own name.
  const int32_t bump = material.findOrAddTextureById("bump");
  material.textures[bump].ref.setName("bumps.tga");
  material.getDescription(&description);
  EXPECT_STREQ(description.c_str(), "(bumps.tga)");
  const int32_t diffuse = material.findOrAddTextureById("DIFFUSE");
  material.textures[diffuse].ref.setName("rock.tga");
  material.getDescription(&description);
  EXPECT_STREQ(description.c_str(), "(rock.tga)");
  // Ids match without regard to case, so this returns the DIFFUSE slot and adds no third one.
  EXPECT_EQ(material.findOrAddTextureById("Diffuse"), diffuse);
  EXPECT_EQ(material.findTextureById("missing"), -1);
  material.setName("boulder");
  material.getDescription(&description);
  EXPECT_STREQ(description.c_str(), "boulder");

  // Two slots are taken, so slot2 to slot9 fill the ten. The ids must differ, since a repeated one
  // would return its existing slot and leave room for the eleventh.
  for (int32_t i = material.textureCount; i < kMaterialTextures; ++i) {
    material.findOrAddTextureById(("slot" + std::to_string(i)).c_str());
  }
  EXPECT_DEATH(material.findOrAddTextureById("eleventh"),
               "CMaterialGen3::findOrAddTextureById - too many textures");
}

TEST_F(MaterialTest, ReadsEveryFieldOfTheBody) {
  SMaterialDesc desc;
  desc.dependencies = {"art\\rock.tga"};
  desc.id = 0x1234;
  desc.blendMode = 8;
  desc.flags = 0x8010;
  desc.geometryTypes = 0x25;
  desc.alphaRef = 77;
  desc.textures = {{"diffuse", "rock.tga", 0, 3, 1, 0, 0},
                   // An id filling its field is cut inside it.
                   {"abcdefghijklmnopq", "env.tga", 2, 7, 0, 14, 1}};
  STransformDesc spin;
  spin.flags = 1;
  spin.controllers[1] = {1, 0.0f, 90.0f, 1.0f, 0.0f};  // saw: 90 degrees a second
  desc.transforms = {spin, STransformDesc{}};
  desc.variables = {{"tint", 40, {0.5f, 0.25f, 1.0f, 1.0f}, {}},
                    {"waves", 60, {1, 2, 3, 4, 5, 6, 7, 8}, {}}};
  CMaterial material;
  loadBytes(&material, materialFile(desc));

  EXPECT_EQ(material.id, 0x1234u);
  EXPECT_EQ(material.blendMode, 8);
  EXPECT_EQ(material.flags, 0x8010u);
  EXPECT_EQ(material.geometryTypes, 0x25u);
  EXPECT_EQ(material.alphaRef, 77);
  ASSERT_EQ(material.textureCount, 2);
  EXPECT_STREQ(material.textures[0].id, "diffuse");
  EXPECT_STREQ(material.textures[0].ref.name, "rock.tga");
  // Reading the body stores the texture's name only. Slot 0 is the cache's unused slot, so the
  // reference is not linked yet.
  EXPECT_EQ(material.textures[0].ref.slot, 0);
  EXPECT_EQ(material.textures[0].clampBits, 3);
  EXPECT_EQ(material.textures[0].transparency, 1);
  // Of the 17 characters written, 15 are kept, followed by the terminator.
  EXPECT_STREQ(material.textures[1].id, "abcdefghijklmno");
  EXPECT_EQ(material.textures[1].kind, 2);
  EXPECT_EQ(material.textures[1].clampBits, 7);
  EXPECT_EQ(material.textures[1].stage, 14);
  EXPECT_EQ(material.textures[1].flags, 1);
  ASSERT_EQ(material.transformCount, 2);
  float rows[8];
  // 0.5 s x 90 = 45 degrees, so a = cos 45 = 0.7071 and b = -sin 45 = -0.7071. They sum to 0,
  // which leaves 0.5 as the translation in rows[3].
  material.transforms[0].evaluate(0.5f, rows);  // 45 degrees about the centre
  EXPECT_NEAR(rows[0], 0.70710677f, 1e-6f);
  EXPECT_NEAR(rows[1], -0.70710677f, 1e-6f);
  EXPECT_NEAR(rows[3], 0.5f, 1e-6f);  // -0.5 (a + b) + 0.5
  ASSERT_EQ(material.variableCount, 2);
  EXPECT_STREQ(material.variables[1].name, "waves");
  EXPECT_EQ(material.variables[1].valueCount, 8);
  EXPECT_EQ(material.variables[1].constantId, 60);
  EXPECT_FLOAT_EQ(material.variables[1].values[7], 8.0f);
  EXPECT_FLOAT_EQ(material.variables[0].values[1], 0.25f);
}

TEST_F(MaterialTest, DamagedBodiesAreFatal) {
  struct SCase {
    const char* what;
    SMaterialDesc desc;
    const char* message;
  };
  SMaterialDesc version;
  version.version = 410;
  SMaterialDesc textures;
  // One more than the record holds, like the 4 transforms and 5 variables below: the smallest
  // count to refuse.
  textures.textureCountOverride = 11;
  SMaterialDesc transforms;
  transforms.transformCountOverride = 4;
  SMaterialDesc variables;
  variables.variableCountOverride = 5;
  SMaterialDesc values;
  values.variables = {{"big", 1, std::vector<float>(12, 1.0f), 13u}};
  SMaterialDesc escaping;
  escaping.textures = {{"diffuse", "..\\..\\etc\\passwd", 0, 0, 0, 0, 0}};
  SMaterialDesc rooted;
  rooted.textures = {{"diffuse", "c:\\rock.tga", 0, 0, 0, 0, 0}};
  SMaterialDesc stage;
  stage.textures = {{"diffuse", "rock.tga", 0, 0, 0, 36, 0}};
  SMaterialDesc cut;
  // Claims one texture without writing it and drops the shader sets, so too few bytes follow to
  // fill a texture id.
  cut.textureCountOverride = 1;
  cut.shaderSets.reset();
  // EXPECT_DEATH searches the child's error output for the message as a regular expression, so
  // part of the text is enough; the two path cases leave out the name.
  const SCase cases[] = {
      {"version", version, "Wrong material version 410.  Should be 411"},
      {"textures", textures, "Material texture count of 11 is more than the record's 10"},
      {"transforms", transforms, "Material transform count of 4 is more than the record's 3"},
      {"variables", variables, "Material variable count of 5 is more than the record's 4"},
      {"values", values, "Material variable value count of 13 is more than the record's 12"},
      {"dots", escaping, "is not a relative content path"},
      {"drive", rooted, "is not a relative content path"},
      {"stage", stage, "Material texture stage 36 outside 0-35"},
      {"short", cut, "Unexpected end of material data reading the texture id"},
  };
  for (const SCase& c : cases) {
    CMaterial material;
    EXPECT_DEATH(loadBytes(&material, materialFile(c.desc)), c.message) << c.what;
  }
}

TEST_F(MaterialTest, LoadsFromItsFileAndCachesTextures) {
  CTestWorkingFolder folder("material_file");
  ASSERT_TRUE(folder.ok());
  SMaterialDesc desc;
  desc.textures = {{"diffuse", "rock.tga", 0, 0, 0, 0, 0},
                   // The file says 0; the cube format makes it 2.
                   {"env", "sky.tga", 0, 0, 0, 2, 0}};
  desc.variables = {{"tint", 40, {0.5f, 0.25f}, {}}};
  writeFile("materials/rock.mtb", materialFile(desc));
  // The material says rock.tga, but the file read is art/rock.tex. Its transparency of 1 differs
  // from the material's 0 to show which one wins.
  writeFile("art/rock.tex", textureFile(3, 1));
  writeFile("art/sky.tex", textureFile(24, 0));

  CMaterial missing;
  String error;
  EXPECT_FALSE(missing.loadFromFile("pebble", &error));
  EXPECT_STREQ(error.c_str(), "Can't open 'materials\\pebble.mtb'");
  EXPECT_FALSE(missing.loadFromFile("..\\rock", &error));
  EXPECT_FALSE(missing.loadFromFile("a_name_that_is_far_too_long_for_the_record", &error));
  EXPECT_STREQ(error.c_str(), "Material name 'a_name_that_is_far_too_long_for_the_record' is too long");

  CMaterial material;
  ASSERT_TRUE(material.loadFromFile("rock", &error)) << error.c_str();
  EXPECT_STREQ(material.name, "rock");
  CStrList warnings;
  // Caching replaces what the material file said with what the textures hold: transparency 0
  // becomes 1 for the diffuse, kind 0 becomes 2 for the cube.
  ASSERT_TRUE(material.cache(&error, &warnings)) << error.c_str();
  EXPECT_EQ(material.textures[0].kind, 0);
  EXPECT_EQ(material.textures[0].transparency, 1);
  EXPECT_EQ(material.textures[1].kind, 2);
  EXPECT_GT(material.textures[0].ref.slot, 0);
  // Looks the variable up by name, in another case than the file's. Without the -1 the zeroed
  // struct would claim entry 0. SetUp emptied the variables, so the values can only come from this
  // material.
  SMaterialVariable request = {};
  request.cachedIndex = -1;
  std::memcpy(request.name, "TINT", 5);
  const float* values = CMini3D::getMaterialVariableValues(&request);
  EXPECT_FLOAT_EQ(values[0], 0.5f);
  EXPECT_FLOAT_EQ(values[1], 0.25f);

  SMaterialDesc broken = desc;
  // Texture 0 has its file and texture 1 has none, so the error must name #1, counted from 0.
  broken.textures = {{"diffuse", "rock.tga", 0, 0, 0, 0, 0}, {"detail", "gone.tga", 0, 0, 0, 1, 0}};
  writeFile("materials/broken.mtb", materialFile(broken));
  CMaterial failing;
  ASSERT_TRUE(failing.loadFromFile("broken", &error));
  EXPECT_FALSE(failing.cache(&error, &warnings));
  EXPECT_STREQ(error.c_str(),
               "Error caching texture #1 id='detail' filename='gone.tga'.  'gone.tga': Error "
               "loading file");
  EXPECT_DEATH(failing.cacheOrReport(), "Error caching material.  Error caching texture #1");
}

// A model names its materials in its own file; a name of thousands of
// characters is refused with its start kept and cut, not by overrunning the
// text.
TEST_F(MaterialTest, RefusesLongNamesWithTheNameCut) {
  const std::string longName(5000, 'a');
  // Breaks both the path rule and the length rule; the expected text shows that the path is
  // checked first.
  const std::string escaping = "..\\" + longName;
  const struct {
    const std::string& name;
    const char* start;
    const char* end;
  } cases[] = {
      {longName, "Material name 'aaaa", "...' is too long"},
      {escaping, "Material name '..\\aaaa", "...' is not a relative content path"},
  };
  for (const auto& c : cases) {
    CMaterial material;
    String error;
    EXPECT_FALSE(material.loadFromFile(c.name.c_str(), &error));
    const std::string text = error.c_str();
    // A search back from position 0 can only match at the very start, so 0 means "begins with".
    EXPECT_EQ(text.rfind(c.start, 0), 0u) << text;
    // Must stop the test here: with a shorter text the subtraction below would wrap around and
    // substr would throw.
    ASSERT_GE(text.size(), std::strlen(c.end));
    EXPECT_EQ(text.substr(text.size() - std::strlen(c.end)), c.end);
    EXPECT_LT(text.size(), 4096u);
  }
}

// A warning does not fail the load, which returns true in all three cases. A null warning means
// that none is expected.
TEST_F(MaterialTest, WarnsAboutNoOrAllGeometryTypes) {
  struct SCase {
    uint32_t types;
    const char* warning;
  } cases[] = {
      {0, "Material 'bare' doesn't specify any geometry types.  You can't use it for anything!"},
      {0xFFFFFFFF,
       "Material 'bare' specifies ALL geometry types.  Do you really need to be able to render "
       "EVERY possible surface type with this material?"},
      {63, nullptr},
  };
  for (const SCase& c : cases) {
    CMaterial material;
    material.setName("bare");
    material.id = 1;
    material.geometryTypes = c.types;
    String error;
    CStrList warnings;
    EXPECT_TRUE(material.load(true, 0, &error, &warnings));
    ASSERT_EQ(warnings.getCount(), c.warning != nullptr ? 1 : 0) << c.types;
    if (c.warning != nullptr) {
      EXPECT_STREQ(warnings.get(0), c.warning);
    }
  }
}

// With a device the shader sets come with the file; load reads the file
// again only when they leave a geometry type uncovered.
class MaterialDeviceTest : public CMini3DTest {
 protected:
  // The cache is allocated after the graphics start; TearDown frees it and the shaders before the
  // base fixture takes down its own part.
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
    CMini3D::allocTextureCache(16);
  }
  void TearDown() override {
    CMini3D::freeTextureCache();
    freeAutoGenShaders();
    CMini3DTest::TearDown();
  }
};

TEST_F(MaterialDeviceTest, ReadsTheFileAgainOnlyForUncoveredTypes) {
  CTestWorkingFolder folder("material_reload");
  ASSERT_TRUE(folder.ok());
  SMaterialDesc desc;
  desc.id = 40;
  desc.geometryTypes = 0x3;
  desc.shaderSets->geometryTypes = 0x3;
  writeFile("materials/lake.mtb", materialFile(desc));
  CMaterial covered;
  String error;
  ASSERT_TRUE(covered.loadFromFile("lake", &error));
  // With the file gone, success proves that the sets read by loadFromFile already cover 0x3 and
  // that load did not need the file.
  std::filesystem::remove("materials/lake.mtb");
  invalidateDiskPathCache();
  CStrList warnings;
  EXPECT_TRUE(covered.load(false, 0, &error, &warnings));  // no file needed

  // Another material of a new id whose sets are not read yet: its file is.
  desc.id = 41;
  desc.shaderSets->geometryTypes = 0x1;
  writeFile("materials/reed.mtb", materialFile(desc));
  CMaterial partial;
  ASSERT_TRUE(partial.loadFromFile("reed", &error));
  EXPECT_EQ(getShaderSetGeometryTypes(&partial), 0x1u);
  // The file now offers 0x2 alone. load reads it because 0x1 leaves bit 1 of 0x3 uncovered, and
  // 0x1 | 0x2 = 0x3 shows that new sets join the earlier ones instead of replacing them.
  desc.shaderSets->geometryTypes = 0x2;
  writeFile("materials/reed.mtb", materialFile(desc));
  EXPECT_TRUE(partial.load(false, 0, &error, &warnings));
  EXPECT_EQ(getShaderSetGeometryTypes(&partial), 0x3u);
  EXPECT_STREQ(partial.name, "reed");

  // Bit 2 is covered by no set, so load has to open the file just removed. Unlike loadFromFile, it
  // treats that as fatal.
  partial.geometryTypes = 0x7;
  std::filesystem::remove("materials/reed.mtb");
  invalidateDiskPathCache();
  // Four backslashes here are two in the regular expression, which match one in the message.
  EXPECT_DEATH(partial.load(false, 0, &error, &warnings), "Can't open 'materials\\\\reed.mtb'");
}
