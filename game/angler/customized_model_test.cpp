// Tests of the customised angler models: the material slots found by name
// prefix, appearances applied to the sample angler body, the private model
// that keeps only the packets the profile's appearance shows, the shared
// front-end models with their render-locked destruction, the texture
// system's loading flag around material loads, and the appearance read as
// outside input.

#include "angler/customized_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "bfm_writer/sample_angler.h"
#include "characters/character_test_support.h"
#include "core/item_model_host.h"
#include "core/level_kind.h"
#include "core/profile.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/texture_cache.h"
#include "render/texture_entry.h"
#include "skinned/deformable_model_cache.h"

namespace {

using namespace bfm_writer;

constexpr const char* kBody = "Angler_CAU_M.dfm";

// The recording device's view of the render lock and of the packets'
// vertex buffers: how deep the lock is held, and for every buffer freed,
// whether the lock was held then.
int32_t g_lockDepth = 0;
int32_t g_liveBuffers = 0;
std::vector<bool> g_freedUnderLock;

void recordLock() { ++g_lockDepth; }
void recordUnlock() { --g_lockDepth; }

// Buffers are never used, only counted: any non-null handle will do.
int32_t allocVertices(const void*, int32_t, int32_t, IRenderVertexBuffer** out) {
  *out = reinterpret_cast<IRenderVertexBuffer*>(uintptr_t{16});
  ++g_liveBuffers;
  return 1;
}
int32_t freeVertices(IRenderVertexBuffer*) {
  --g_liveBuffers;
  g_freedUnderLock.push_back(g_lockDepth > 0);
  return 1;
}
int32_t allocIndices(const uint16_t*, int32_t, IRenderIndexBuffer** out) {
  *out = nullptr;
  return 1;
}

// Loading flag seen by the texture recovery hook while a texture fails.
int32_t g_flagSeenByRecovery = -1;
bool recordFlagAndFail(STextureRef*, String*, CStrList*) {
  g_flagSeenByRecovery = g_textureLoadingFlag;
  return false;
}

SVariantEntry entry(int32_t slot, const char* part, const char* material) {
  SVariantEntry e{};
  std::snprintf(e.modelName, sizeof e.modelName, "%s", part);
  std::snprintf(e.textureName, sizeof e.textureName, "%s", material);
  e.slot = slot;
  e.handle = -1;
  e.material = nullptr;
  return e;
}

class CustomizedModelTest : public CCharacterTest {
 protected:
  void SetUp() override {
    CCharacterTest::SetUp();
    installGameItemModelHost();
    std::vector<std::string> names;
    for (const char* name : kSharedAnglerModelNames) names.push_back(std::string(name).substr(0, 12));
    for (const SSampleFile& file : sampleAnglerFiles(names)) writeFile(file.path, file.bytes);
    appearance().clear();
    setAnglerModelLevelKind(eLevelKind_Career);
    g_rendererTable.APIDLLallocVertexBuffer = allocVertices;
    g_rendererTable.APIDLLfreeVertexBuffer = freeVertices;
    g_rendererTable.APIDLLallocIndexBuffer = allocIndices;
    g_renderHooks.lock = recordLock;
    g_renderHooks.unlock = recordUnlock;
    g_liveBuffers = 0;
    g_freedUnderLock.clear();
  }
  void TearDown() override {
    appearance().clear();
    std::strcpy(appearance().characterInfo, "");
    EXPECT_EQ(getSharedAnglerModelUsers(), 0);
    EXPECT_FALSE(areSharedAnglerModelsLoaded());
    EXPECT_EQ(g_liveBuffers, 0);
    g_rendererTable.APIDLLallocVertexBuffer = nullptr;
    g_rendererTable.APIDLLfreeVertexBuffer = nullptr;
    g_rendererTable.APIDLLallocIndexBuffer = nullptr;
    g_renderHooks = {};
    setAnglerModelLevelKind(-1);
    g_textureLoadingFlag = 0;
    uninstallGameItemModelHost();
    CCharacterTest::TearDown();
  }

  static SAnglerAppearance& appearance() { return getStaticProfile().appearance; }

  /// An appearance of the body's character info with the given entries.
  static void setAppearance(const std::vector<SVariantEntry>& entries, const char* info = "angler_cau_m.cit") {
    appearance().clear();
    std::snprintf(appearance().characterInfo, sizeof appearance().characterInfo, "%s", info);
    for (size_t i = 0; i < entries.size() && i < kAppearanceParts; ++i) appearance().parts[i] = entries[i];
    appearance().partCount = static_cast<int32_t>(entries.size());
  }

  /// Every part named, so the private model keeps all its packets.
  static std::vector<SVariantEntry> allParts() {
    std::vector<SVariantEntry> entries;
    for (const char* part : kSampleAnglerPartNames) entries.push_back(entry(-1, part, ""));
    return entries;
  }

  static void load(CustomizedDeformableModelInstance& instance, const char* name = kBody) {
    instance.loadModel(name);
    String error;
    ASSERT_TRUE(instance.reloadModel(1, error, 0)) << error.c_str();
  }

  static std::string shownParts(const CustomizedDeformableModelInstance& instance) {
    std::string s;
    for (int32_t p = 0; p < instance.getPartCount(); ++p) s += instance.getPartStatus(p) != 0 ? '1' : '0';
    return s;
  }

  static std::string slotMaterial(const CustomizedDeformableModelInstance& instance, int32_t location) {
    const int32_t slot = instance.getMaterialSlot(location);
    return slot < 0 ? "" : instance.getMaterials()[slot]->name;
  }
};

TEST_F(CustomizedModelTest, MaterialSlotsAreFoundByPrefixAndEveryPartStartsHidden) {
  setAppearance(allParts());
  CustomizedDeformableModelInstance instance;
  load(instance);
  // Location -> the body's material of that prefix ("haircap" before
  // "haircards", "hand" for the hands); the watch belongs to no location.
  const int32_t expected[kAnglerBodyLocations] = {kAnglerEyesMaterial,  kAnglerHairCapMaterial, kAnglerSkinMaterial,
                                                  kAnglerTorsoMaterial, kAnglerPantsMaterial,   kAnglerShoesMaterial,
                                                  kAnglerHandsMaterial, kAnglerHairCardMaterial};
  for (int32_t location = 0; location < kAnglerBodyLocations; ++location) {
    SCOPED_TRACE(location);
    EXPECT_EQ(instance.getMaterialSlot(location), expected[location]);
    EXPECT_EQ(instance.getLocationMaterial(location), instance.getMaterials()[expected[location]]);
    EXPECT_EQ(instance.getLocationPart(location), -1);
  }
  EXPECT_EQ(instance.getMaterialSlot(8), -1);
  EXPECT_EQ(std::string(shownParts(instance)), std::string(kSampleAnglerPartCount, '0'));
  EXPECT_STREQ(instance.getMaterials()[kAnglerWatchMaterial]->name, "chars\\misc\\watch_steel");
}

TEST_F(CustomizedModelTest, AnAppearanceShowsOnePartPerLocationAndPutsItsMaterials) {
  setAppearance({entry(0, "eyes_m_cau_mid", "chars\\eyes\\eyes_blue"),
                 entry(2, "HEAD_M_CAU_YNG", "chars\\skin\\skin_m_cau_y_shaved_brown"),
                 entry(3, "torso_m_hoodie", "chars\\shirt\\torso_m_hoodie_green"),
                 entry(6, "", "chars\\skin\\hands_m_cau_tan"), entry(-1, "pants_m", "chars\\pants\\pants_brown")});
  CustomizedDeformableModelInstance instance;
  load(instance);
  applyAnglerAppearance(appearance(), &instance);
  // Eyes, young head and hoodie; the unused pants entry shows nothing.
  EXPECT_EQ(shownParts(instance), "100101000");
  EXPECT_EQ(slotMaterial(instance, 0), "chars\\eyes\\eyes_blue");
  EXPECT_EQ(slotMaterial(instance, 2), "chars\\skin\\skin_m_cau_y_shaved_brown");
  EXPECT_EQ(slotMaterial(instance, 3), "chars\\shirt\\torso_m_hoodie_green");
  // Location 6: the hands material, no part.
  EXPECT_EQ(slotMaterial(instance, 6), "chars\\skin\\hands_m_cau_tan");
  EXPECT_EQ(instance.getLocationPart(6), -1);
  EXPECT_EQ(slotMaterial(instance, 4), "chars\\pants\\pants_blue");
  EXPECT_EQ(appearance().parts[1].handle, kAnglerHeadYoung);

  // A new choice for the torso moves the part and reloads the material.
  appearance().parts[2].release();
  appearance().parts[2] = entry(3, "torso_m_tee", "chars\\shirt\\torso_default");
  applyAnglerAppearance(appearance(), &instance);
  EXPECT_EQ(shownParts(instance), "100100100");
  EXPECT_EQ(slotMaterial(instance, 3), "chars\\shirt\\torso_default");
}

TEST_F(CustomizedModelTest, AnEmptyMaterialNameGivesTheDefaultHoldingNoExtraReference) {
  setAppearance({entry(3, "torso_m_tee", ""), entry(1, "hair_short", "")});
  CustomizedDeformableModelInstance instance;
  load(instance);
  applyAnglerAppearance(appearance(), &instance);
  EXPECT_EQ(slotMaterial(instance, 3), "chars\\shirt\\torso_default");
  EXPECT_EQ(slotMaterial(instance, 1), "chars\\hair\\haircap_default");
  EXPECT_EQ(instance.getLocationMaterial(3)->references, 1);  // the instance slot's only
  EXPECT_EQ(instance.getLocationPart(3), kAnglerTorsoTee);
  EXPECT_EQ(instance.getLocationPart(1), kAnglerHair);
}

TEST_F(CustomizedModelTest, AnAppearanceOfAnotherCharacterInfoChangesNothing) {
  for (const char* info : {"angler_asn_f.cit", "angler_cau_f.cit", ""}) {
    SCOPED_TRACE(info);
    setAppearance({entry(3, "torso_m_tee", "chars\\shirt\\torso_default")}, info);
    CustomizedDeformableModelInstance instance;
    load(instance);
    applyAnglerAppearance(appearance(), &instance);
    EXPECT_EQ(shownParts(instance), std::string(kSampleAnglerPartCount, '0'));
    EXPECT_EQ(slotMaterial(instance, 3), "chars\\shirt\\torso_m_tee_white");
  }
}

// Outside input: bad handles, names without an end, material names outside
// the content folder and a count past the eight entries.
TEST_F(CustomizedModelTest, AppearanceEntriesAreCheckedAsOutsideInput) {
  struct SCase {
    const char* what;
    SVariantEntry e;
    int32_t handle;
    const char* shown;
  };
  SVariantEntry unterminated = entry(3, "torso_m_tee", "");
  std::memset(unterminated.modelName, 'a', sizeof unterminated.modelName);
  SCase cases[] = {
      {"handle past the parts", entry(3, "torso_m_tee", ""), 999, "000000100"},
      {"negative handle", entry(3, "torso_m_tee", ""), -7, "000000100"},
      {"handle naming another part", entry(3, "torso_m_tee", ""), kAnglerShoes, "000000100"},
      {"part name without an end", unterminated, -1, "000000000"},
      {"material above the folder", entry(3, "torso_m_tee", "..\\..\\etc\\x"), -1, "000000000"},
      {"material from the root", entry(3, "torso_m_tee", "\\chars\\x"), -1, "000000000"},
      {"material on a drive", entry(3, "torso_m_tee", "c:chars\\x"), -1, "000000000"},
      {"unknown part", entry(4, "pants_f", ""), -1, "000000000"},
  };
  for (SCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.e.handle = c.handle;
    setAppearance({c.e});
    CustomizedDeformableModelInstance instance;
    load(instance);
    applyAnglerAppearance(appearance(), &instance);
    EXPECT_EQ(shownParts(instance), c.shown);
  }
  // A count past eight reads the eight entries there are.
  std::vector<SVariantEntry> eight(8, entry(-1, "", ""));
  eight[7] = entry(5, "shoes", "");
  setAppearance(eight);
  appearance().partCount = 1000;
  CustomizedDeformableModelInstance instance;
  load(instance);
  applyAnglerAppearance(appearance(), &instance);
  EXPECT_EQ(shownParts(instance), "000000001");
}

TEST_F(CustomizedModelTest, ThePrivateModelFreesThePacketsTheAppearanceDoesNotShow) {
  setAppearance({entry(3, "torso_m_hoodie", ""), entry(5, "shoes", "")});
  CustomizedDeformableModelInstance instance;
  load(instance);
  const SModelLod& lod = instance.getPrivateModel().getLod(0);
  ASSERT_EQ(lod.packetCount, kSampleAnglerPacketCount);
  std::string kept;
  for (int32_t p = 0; p < lod.packetCount; ++p) kept += lod.packets[p].packet.hasData() ? '1' : '0';
  // Hoodie, shoes, and the hands and watch that show with a torso; the
  // packets after freed ones were read from their own bytes.
  EXPECT_EQ(kept, "000001001110");
  EXPECT_EQ(lod.packets[kAnglerShoes].packet.vertexCount, 3);
  EXPECT_EQ(lod.packets[kAnglerTorsoTee].packet.vertexCount, 0);
  EXPECT_EQ(g_liveBuffers, 4);
  // The private model is no cache entry.
  EXPECT_EQ(CDeformableModelCache::getCount(), 0);
}

TEST_F(CustomizedModelTest, FrontEndInstancesShareOneModelAndTheLastDestroysAllEightUnderTheLock) {
  setAnglerModelLevelKind(eLevelKind_Outdoor);
  {
    CustomizedDeformableModelInstance first;
    auto* second = new CustomizedDeformableModelInstance();
    EXPECT_EQ(getSharedAnglerModelUsers(), 2);
    load(first);
    load(*second, "angler_cau_m.dfm");
    EXPECT_EQ(first.getModel(), second->getModel());
    EXPECT_EQ(first.getModel(), getSharedAnglerModel(kBody));
    // Fully loaded: every packet of all eight bodies.
    EXPECT_EQ(g_liveBuffers, kSharedAnglerModelCount * kSampleAnglerPacketCount);
    delete second;
    EXPECT_TRUE(areSharedAnglerModelsLoaded());
    EXPECT_TRUE(g_freedUnderLock.empty());
  }
  EXPECT_FALSE(areSharedAnglerModelsLoaded());
  ASSERT_EQ(g_freedUnderLock.size(), size_t(kSharedAnglerModelCount * kSampleAnglerPacketCount));
  for (bool underLock : g_freedUnderLock) EXPECT_TRUE(underLock);
  EXPECT_EQ(g_lockDepth, 0);
}

TEST_F(CustomizedModelTest, InTheFrontEndAnUnknownOrUnloadedModelIsRefusedByName) {
  std::remove("skeletal/Angler_LAT_F.bfm");
  invalidateDiskPathCache();
  setAnglerModelLevelKind(eLevelKind_Outdoor);
  CustomizedDeformableModelInstance instance;
  for (const char* name : {"Angler_XYZ_M.dfm", "Angler_LAT_F.dfm"}) {
    SCOPED_TRACE(name);
    instance.loadModel(name);
    String error;
    EXPECT_FALSE(instance.reloadModel(1, error, 0));
    EXPECT_NE(std::string(error.c_str()).find(name), std::string::npos) << error.c_str();
    EXPECT_EQ(instance.getModel(), nullptr);
  }
  // The failed model keeps its place and name in the array.
  ASSERT_NE(getSharedAnglerModel("angler_lat_f.dfm"), nullptr);
  EXPECT_FALSE(isSharedAnglerModelUsable(getSharedAnglerModel("angler_lat_f.dfm")));
  load(instance, "Angler_LAT_M.dfm");
}

TEST_F(CustomizedModelTest, TheLoadingFlagIsClearedForBodyMaterialsAndRestoredAfterFailures) {
  CMini3D::allocTextureCache(16);
  render_fixtures::SMaterialDesc broken = skinnedMaterial();
  broken.textures = {{"diffuse", "no_such_texture.tga", 0, 0, 0, 0, 0}};
  writeFile("materials/chars/shirt/torso_broken.mtb", render_fixtures::materialFile(broken));
  setTextureRecoveryHook(recordFlagAndFail);
  setAppearance({entry(3, "torso_m_tee", "chars\\shirt\\torso_broken"), entry(4, "pants_m", "chars\\pants\\nothing")});
  {
    CustomizedDeformableModelInstance instance;
    load(instance);
    g_textureLoadingFlag = 1;
    applyAnglerAppearance(appearance(), &instance);
    EXPECT_EQ(g_flagSeenByRecovery, 0);
    EXPECT_EQ(g_textureLoadingFlag, 1);
    // Textures that cannot be cached leave the torso as it was; a material
    // that cannot be loaded gives the pants their default. Parts change.
    EXPECT_EQ(slotMaterial(instance, 3), "chars\\shirt\\torso_m_tee_white");
    EXPECT_EQ(slotMaterial(instance, 4), "chars\\pants\\pants_default");
    EXPECT_EQ(shownParts(instance), "000000110");
  }
  appearance().clear();
  setTextureRecoveryHook(nullptr);
  CMaterialCache::purge(0);
  CMini3D::freeTextureCache();
}

TEST_F(CustomizedModelTest, CopiedEntriesAndReappliedAppearancesKeepReferencesBalanced) {
  setAppearance({entry(3, "torso_m_hoodie", "chars\\shirt\\torso_m_hoodie_green")});
  {
    CustomizedDeformableModelInstance instance;
    load(instance);
    applyAnglerAppearance(appearance(), &instance);
    applyAnglerAppearance(appearance(), &instance);
    auto* green = static_cast<CMaterialGen3*>(appearance().parts[0].material);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->references, 2);  // the entry and the instance slot
    SVariantEntry copy = entry(-1, "", "");
    copyAnglerAppearanceEntry(copy, appearance().parts[0]);
    EXPECT_EQ(green->references, 3);
    EXPECT_STREQ(copy.modelName, "torso_m_hoodie");
    EXPECT_EQ(copy.handle, kAnglerTorsoHoodie);
    copy.release();
    EXPECT_EQ(green->references, 2);
  }
  appearance().clear();
  CMaterialCache::purge(0);
  EXPECT_EQ(CMaterialCache::getCount(), 0);
}

TEST_F(CustomizedModelTest, EnsuringTheAppearanceKeepsAValidOneAndDefaultsOtherwise) {
  PlayerProfile& profile = getStaticProfile();
  const uint8_t saved = profile.appearanceValid;
  setAppearance({entry(3, "torso_m_tee", "")}, "angler_blk_f.cit");
  profile.appearanceValid = 1;
  ensureAnglerAppearance();
  EXPECT_STREQ(appearance().characterInfo, "angler_blk_f.cit");
  profile.appearanceValid = 0;
  ensureAnglerAppearance();
  EXPECT_STREQ(appearance().characterInfo, "angler_cau_m.cit");
  EXPECT_EQ(appearance().partCount, kAppearanceParts);
  profile.appearanceValid = saved;
}

}  // namespace

// A character variant shows every part and puts the model's materials back
// after the instance bound its body; the player's angler is dressed from the
// profile again, and a profile without a valid look dresses the default.
TEST_F(CustomizedModelTest, ThePlayersBodyIsDressedAgainAfterAVariantShowedEveryPart) {
  setAppearance({entry(3, "torso_m_tee", "chars\\shirt\\torso_default"), entry(5, "shoes", "")});
  getStaticProfile().appearanceValid = 1;
  CustomizedDeformableModelInstance instance;
  load(instance);
  for (int32_t p = 0; p < instance.getPartCount(); ++p) instance.setPartStatus(p, true);
  instance.copyModelMaterials();
  ASSERT_TRUE(dressAnglerFromProfile(instance));
  EXPECT_EQ(shownParts(instance), "000000101");
  EXPECT_EQ(slotMaterial(instance, 3), "chars\\shirt\\torso_default");
  EXPECT_EQ(slotMaterial(instance, 5), "chars\\shoes\\shoes_default");

  // No valid look: the default one (eyes, young head, hoodie, pants, shoes),
  // whose body this is.
  getStaticProfile().appearanceValid = 0;
  ASSERT_TRUE(dressAnglerFromProfile(instance));
  EXPECT_STREQ(appearance().characterInfo, "angler_cau_m.cit");
  EXPECT_EQ(shownParts(instance), "100101011");
  EXPECT_EQ(slotMaterial(instance, 3), "chars\\shirt\\torso_m_hoodie_green");
}

// A look of another body leaves what the body shows; an instance that is
// not customised loads through the model cache, keeps every part and is
// never dressed.
TEST_F(CustomizedModelTest, OnlyACustomisedInstanceOfTheLooksBodyIsDressed) {
  setAppearance({entry(3, "torso_m_tee", "")}, "angler_asn_f.cit");
  getStaticProfile().appearanceValid = 1;
  CustomizedDeformableModelInstance other;
  load(other);
  other.setPartStatus(kAnglerShoes, true);
  EXPECT_FALSE(dressAnglerFromProfile(other));
  EXPECT_EQ(shownParts(other), "000000001");

  setAppearance({entry(3, "torso_m_tee", "")});
  {
    CustomizedDeformableModelInstance plain;
    plain.setCustomized(false);
    load(plain);
    EXPECT_NE(plain.getModel(), &plain.getPrivateModel());
    EXPECT_EQ(shownParts(plain), std::string(kSampleAnglerPartCount, '1'));
    EXPECT_FALSE(dressAnglerFromProfile(plain));
    EXPECT_EQ(shownParts(plain), std::string(kSampleAnglerPartCount, '1'));
  }
  CDeformableModelCache::reset();
  getStaticProfile().appearanceValid = 0;
}
