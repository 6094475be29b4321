/*
 * Exercises a fishing lure on content the tests write to disk themselves, then checks its
 * animation, recorded drawing, landing splash, wake point and collision verdict. In the fixture
 * tests a catalogue is loaded into an inventory, gInventory is pointed at it, and the lure finds
 * its item and model from there. These tests share gInventory, the model and material caches and
 * g_displayList, so the order of building and dropping objects matters. The landing, wake and buoy
 * tests construct lures directly and drive a single method or two.
 */
#include "fishing/lure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "anim/anim_cache.h"
#include "base/io/file_system.h"
#include "bfm_writer/sample_character.h"
#include "catalogue_writer.h"
#include "collision_records/collision_result.h"
#include "core/game.h"
#include "core/game_view.h"
#include "entity/startup_registrations.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/item_model_host.h"
#include "fishing/skin_draw_test_support.h"
#include "render/material.h"
#include "model_writer/model_writer.h"
#include "render_fixtures/material_writer.h"
#include "scene/model.h"
#include "gamebase/game_test_support.h"
#include "render/material_cache.h"
#include "skinned/deformable_model.h"
#include "skinned/deformable_model_cache.h"
#include "sound/sound_definition.h"
#include "sound/sound_engine.h"
#include "sound/sound_test_fixture.h"
#include "tackle_content.h"

namespace {

// The parent directories come first because an ofstream does not create them. Nothing here reports
// a failed write; it shows up when a test loads the file. The path cache is invalidated because
// files are added and overwritten between loads.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  invalidateDiskPathCache();
}

// Skinned lures made from the sample figure: "lure" plays its looping walk
// as "ACTION_1"; "plainlure" has neither action animation.
class LureSetupTest : public CGameBaseTest {
 protected:
  // The hero skeleton and model are each written as two variants under lure names, and the other
  // sample files go out as they are. The caches are activated after the files exist.
  void SetUp() override {
    CGameBaseTest::SetUp();
    for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) {
      if (file.path == "skeletal/hero.skb") {
        SSkbFile skeleton = bfm_writer::sampleCharacterSkeleton();
        writeBytes("skeletal/plainlure.skb", writeSkeletonFile(skeleton));
        // Both skeletons come from one local copy, so the plain one has to be written before this
        // rename. The animation keeps its index, which is why a test can expect kSampleWalk as the
        // action.
        skeleton.animations[bfm_writer::kSampleWalk].name = CLure::kActionAnimation;
        writeBytes("skeletal/lure.skb", writeSkeletonFile(skeleton));
      } else if (file.path == "skeletal/hero.bfm") {
        bfm_writer::SBfmFile model = bfm_writer::sampleCharacterModel();
        // The model file refers to its skeleton by name, so the name is switched before each of
        // the two writes.
        model.skeletonName = "lure";
        writeBytes("skeletal/lure.bfm", bfm_writer::writeBfmFile(model));
        model.skeletonName = "plainlure";
        writeBytes("skeletal/plainlure.bfm", bfm_writer::writeBfmFile(model));
      } else {
        writeBytes(file.path, file.bytes);
        // A second material beside the figure's own: an item's skin.
        if (file.path == std::string("materials/") + bfm_writer::kSampleMaterial + ".mtb") {
          // The bytes equal those of the figure's own material, so just the name and the loaded
          // object tell the two apart.
          writeBytes(std::string("materials/") + bfm_writer::kSampleMaterial + "_rd.mtb", file.bytes);
        }
      }
    }
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
    savedInventory = gInventory;
  }
  // Runs even when an ASSERT has cut a test short. The lure goes first, gInventory is restored
  // before the inventory it pointed to is destroyed, and the caches are emptied once the lure
  // using their models is gone.
  void TearDown() override {
    lure.reset();
    gInventory = savedInventory;
    inventory.reset();
    CDeformableModelCache::reset();
    purgeAnimCaches();
    CMaterialCache::purge(0);
    CGameBaseTest::TearDown();
  }

  // One equipped lure in "Tackle Box"; no lure at all for an empty name.
  void loadLure(const std::string& modelName, uint8_t skinned, std::vector<std::string> skins = {}) {
    SCatalogueItemDef item = makeCatalogueItem(0, "Test Crankbait", 4.0);
    item.modelName = modelName;
    item.skins = std::move(skins);
    item.skinned = skinned;
    item.ints.assign(27, 0);
    // The animation test expects motion[2] to be 3, so keep these values in step with it.
    item.floats = {-0.5f, 0, 3, -1, -4, 2, 4, 3, 6};
    CCatalogueWriter w;
    w.header(2, 1);
    w.item(item);
    w.containers({{"Tackle Box", 0, {{"Lures", {{item.name, 1, -1}}}}}});
    writeBytes("data/tarvo.inb", w.bytes);
    inventory.emplace();
    ASSERT_TRUE(inventory->loadCatalogue("tarvo.inb", "data"));
    gInventory = &*inventory;
    // Made last, when gInventory already points at the loaded catalogue: setup is handed no item
    // and depends on that global.
    lure.emplace();
  }

  // Optionals let a test end these lifetimes at a chosen moment. While a lure is loaded,
  // gInventory points into this object.
  std::optional<CInventory> inventory;
  CInventory* savedInventory = nullptr;
  std::optional<CLure> lure;
};

TEST_F(LureSetupTest, SkinnedLurePlaysItsActionWhileCastAndRetrieved) {
  loadLure("lure", 1);
  String error;
  ASSERT_TRUE(lure->setup(error, nullptr)) << error.c_str();
  ASSERT_TRUE(lure->skinnedLoaded);
  EXPECT_EQ(lure->getBounds().max, CVector(0.1f, 0.1f, 0.1f));
  EXPECT_FLOAT_EQ(lure->getLureItem()->motion[2], 3.0f);
  lure->beginCast(2, 1);
  EXPECT_EQ(lure->getMode(), CLure::kModeFlying);
  // The renamed walk is found under its old index, and layer 0's frame then shows whether it is
  // advancing.
  EXPECT_EQ(lure->actionAnimation, bfm_writer::kSampleWalk);
  lure->process(0.25f);
  const float flying = lure->model.getLayer(0).frame;
  EXPECT_GT(flying, 0.0f);
  // Retrieved: at least the base rate, faster with the node's speed.
  lure->setMode(CLure::kModeRetrieved);
  lure->node.velocity.set(0, 0, 100);
  // The walk loops, so a long step could wrap the frame below the earlier one and break the
  // comparison; 0.01 s keeps the advance small.
  lure->process(0.01f);
  EXPECT_GT(lure->model.getLayer(0).frame, flying);
}

// The lure draws wearing its item's skin: the figure's material names the
// skin slot (the skin's name less its last three characters).
// A rigid lure ("rigidlure.smf", one quad) wears it the same way.
TEST_F(LureSetupTest, LuresDrawWithTheirItemsSkin) {
  installGameItemModelHost();
  render_fixtures::SMaterialDesc plain;
  plain.shaderSets = render_fixtures::shaderSetBlockCovering(plain.geometryTypes);
  for (const char* name : {"materials/rigidlure_body.mtb", "materials/rigidlure_body_rd.mtb"}) {
    ASSERT_TRUE(model_writer::writeBytesToFile(name, render_fixtures::materialFile(plain)));
  }
  model_writer::SModelDesc rigid;
  // The model names just the plain material. The "_rd" file can therefore reach the drawing
  // through the item's skin alone.
  rigid.materials = {{"rigidlure_body", std::nullopt}};
  rigid.renderParts = {model_writer::quadPart("body", 0, -0.1f, -0.1f, 0.1f, 0.1f, 0.0f)};
  ASSERT_TRUE(model_writer::writeBytesToFile("models/rigidlure.smb", model_writer::writeModel(rigid)));
  const std::string skinnedSkin = std::string(bfm_writer::kSampleMaterial) + "_rd";
  struct Case {
    const char* model;
    uint8_t skinnedModel;
    bool skin;
  } cases[] = {{"lure", 1, false}, {"lure", 1, true}, {"rigidlure.smf", 0, false}, {"rigidlure.smf", 0, true}};
  for (const Case& c : cases) {
    // Here "skinned" means that the item has a skin, while c.skinnedModel picks the skeletal model
    // over the rigid one. The four cases cover both choices independently.
    const bool skinned = c.skin;
    const std::string skin = c.skinnedModel != 0 ? skinnedSkin : std::string("rigidlure_body_rd");
    SCOPED_TRACE(std::string(c.model) + (c.skin ? " with a skin" : ""));
    loadLure(c.model, c.skinnedModel, skinned ? std::vector<std::string>{skin} : std::vector<std::string>{});
    String error;
    ASSERT_TRUE(lure->setup(error, nullptr)) << error.c_str();
    CMaterialGen3* const own = c.skinnedModel != 0 ? lure->model.getMaterials()[0]
                                                   : lure->rigidModel.getModel()->materialPalette[0]->asGen3();
    // Without a skin the model's own material must be drawn; with one, the item's slot 0 material
    // must replace it. For the case {"lure", 1, true} that is the sample material's name followed
    // by "_rd".
    CMaterialGen3* const expected = skinned ? itemSkinMaterial(*lure->getLureItem(), 0) : own;
    ASSERT_NE(expected, nullptr);
    if (skinned) { EXPECT_STREQ(expected->name, skin.c_str()); }
    // Emptying the list makes entryCount cover this lure's entries alone.
    g_displayList.reset();
    ASSERT_EQ(lure->recordDrawing(g_displayList), 1);
    const std::vector<CMaterialGen3*> drawn = skin_draw_test::drawnMaterials(0, g_displayList.entryCount);
    // With nothing drawn, the loop below would pass without comparing anything.
    ASSERT_FALSE(drawn.empty()) << skinned;
    for (CMaterialGen3* m : drawn) EXPECT_EQ(m, expected) << skinned;
    lure.reset();
    inventory.reset();
  }
  setItemModelHost(nullptr);
}

// Every lure of the shipped catalogue shows on the line: its kind's shape
// loads as the lure's model with the tie's tag, and it is drawn wearing the
// lure's own two skins over the shape's body and back (the builder's own
// lures in the shape's colours).
TEST_F(LureSetupTest, EveryCatalogueLureDrawsItsKindsShapeInItsOwnColours) {
  installGameItemModelHost();
  CMini3D::allocTextureCache(64);
  for (const STackleFile& file : tackleModelFiles()) {
    std::string path = file.name;
    // writeBytes takes the parent path, and outside Windows a backslash does not separate
    // directories: "a\b" has to become "a/b".
    for (char& ch : path) ch = ch == '\\' ? '/' : ch;
    writeBytes(path, file.bytes);
  }
  std::vector<SCatalogueItemDef> items;
  // The same call that builds the file also fills items, so the loop below walks the very
  // definitions that were written.
  writeBytes("data/tarvo.inb", buildGameCatalogue(tackleCatalogueItems(), &items));
  inventory.emplace();
  ASSERT_TRUE(inventory->loadCatalogue("tarvo.inb", "data"));
  gInventory = &*inventory;
  const std::vector<SCatalogueLureLook> looks = gameCatalogueLureLooks();
  int32_t lures = 0, skinned = 0;
  for (const SCatalogueItemDef& def : items) {
    if (def.kind != 0) continue;
    SCOPED_TRACE(def.name);
    ++lures;
    auto* item = static_cast<CItemLure*>(inventory->findCatalogueItem(def.name.c_str()));
    ASSERT_NE(item, nullptr);
    // The cast above is unchecked, so the kind is confirmed before the item is used as a lure.
    ASSERT_EQ(item->kind, kItemLure);
    lure.emplace();
    String error;
    // Hands the item over directly, so the lure need not be equipped in a tackle box as loadLure
    // arranges.
    ASSERT_TRUE(lure->takeItemModel(item, error)) << error.c_str();
    ASSERT_TRUE(lure->skinnedLoaded);
    EXPECT_GE(lure->model.getModel()->findTag(CLure::kTipTagName), 0);
    lure->drawSinker = false;  // a drop shot's sinker is drawn on its own
    g_displayList.reset();
    ASSERT_EQ(lure->recordDrawing(g_displayList), 1);
    const std::vector<CMaterialGen3*> drawn = skin_draw_test::drawnMaterials(0, g_displayList.entryCount);
    ASSERT_GE(drawn.size(), 3u);
    for (const SCatalogueLureLook& look : looks) {
      // A lure without a look entry matches nothing here and is checked for its model, tag and
      // material count only.
      if (look.lure != def.name) continue;
      ++skinned;
      for (int32_t slot = 0; slot < 2; ++slot) {
        CMaterialGen3* const skin = itemSkinMaterial(*item, slot);
        ASSERT_NE(skin, nullptr) << look.skins[slot];
        EXPECT_STREQ(skin->name, look.skins[slot].c_str());
        // The shape draws other materials too, so the skin is searched for among them instead of
        // being expected everywhere.
        EXPECT_NE(std::find(drawn.begin(), drawn.end(), skin), drawn.end()) << look.skins[slot];
      }
    }
    lure.reset();
  }
  // Fixed totals keep the loop from passing on an empty catalogue or on look names that match no
  // lure. They change with the catalogue.
  EXPECT_EQ(lures, 26);
  EXPECT_EQ(skinned, 19);
  inventory.reset();
  CMini3D::freeTextureCache();
  setItemModelHost(nullptr);
}

TEST_F(LureSetupTest, WithoutActionAnimationsNothingPlaysAndNothingFails) {
  loadLure("plainlure", 1);
  String error;
  ASSERT_TRUE(lure->setup(error, nullptr)) << error.c_str();
  lure->beginCast(0, 0);
  // This skeleton kept the walk's original name, so the search ends at -1. The process calls that
  // follow have no expectations: getting through them in both modes is the test.
  EXPECT_EQ(lure->actionAnimation, -1);
  lure->process(0.25f);
  lure->setMode(CLure::kModeSnagged);
  lure->process(0.25f);
}

TEST_F(LureSetupTest, MissingModelFailsTheSetUp) {
  struct Case {
    const char* model;
    uint8_t skinned;
  } cases[] = {{"nolure", 1}, {"nolure.smf", 0}};
  // The catalogue loads although the model it names was never written; the failure appears in
  // setup, for the skeletal and the rigid kind alike.
  for (const Case& c : cases) {
    loadLure(c.model, c.skinned);
    String error;
    EXPECT_FALSE(lure->setup(error, nullptr)) << c.model;
  }
}

}  // namespace

namespace {

TEST(LureLanding, SplashesWhereTheMoveCrossesTheSurface) {
  CSoundTestWorld world;
  CSoundBinaryTestWriter writer;
  STestSoundDefinition splash = makeTestDefinition("lure_splash", {makeTestSound("one")});
  splash.is3D = 1;
  splash.maxInstances = 4;
  splash.minDistance = 5.0f;
  splash.maxDistance = 50.0f;
  writer.definitions = {splash};
  ASSERT_TRUE(world.writeBinary(writer));
  ASSERT_TRUE(world.writeSample("one.smp", makeTestPcmSample(22050)));
  ASSERT_TRUE(world.startEngine());

  // Declared after the sound world, so it is destroyed first, while the engine its splash plays on
  // still exists.
  CLure lure;
  // From 2 ft above the water to 2 ft under it, 4 ft along: the surface is
  // crossed halfway, at (0, 0, 2); the splash stands 0.16 above that.
  lure.placeAt(CVector(0, 2, 0), CVector(0, 0, 5), true);
  lure.placeAt(CVector(0, -2, 4), CVector(0, 0, 5), true);
  EXPECT_EQ(lure.previousPosition, CVector(0, 2, 0));
  EXPECT_FALSE(lure.splashSound.isPlaying());
  // Placing the lure under water starts no sound; the change of mode does. The crossing lies at 2
  // / (2 + 2) = 0.5 of the move, so z is 0.5 * 4 = 2.
  lure.setMode(CLure::kModeRetrieved);
  EXPECT_NEAR(lure.landingPoint.x, 0.0f, 1e-6f);
  EXPECT_NEAR(lure.landingPoint.y, 0.16f, 1e-6f);
  EXPECT_NEAR(lure.landingPoint.z, 2.0f, 1e-6f);
  EXPECT_TRUE(lure.splashSound.isPlaying());
}

}  // namespace

namespace {

TEST(LureWake, SplashByViewAndLureAndTheWakePoint) {
  const int32_t savedView = g_gameViews[0].fishingView;
  CItemLure plain, yarv;
  std::strcpy(plain.name, "Test Crank");
  std::strcpy(yarv.name, "Orrinbrook ZQN Yarv Hardbait");
  // Rows give the view, the item and the expected index into surfaceSplashes. Views 5 and 10
  // expect index 0 on either side of the views that expect 1 or 2.
  struct Case {
    int32_t view;
    CItemLure* item;
    int32_t splash;
  } cases[] = {{0, &plain, 0}, {5, &yarv, 0}, {6, &plain, 1}, {9, &plain, 1},
               {7, &yarv, 2},  {10, &yarv, 0}, {14, &yarv, 0}};
  for (const Case& c : cases) {
    CLure lure;
    lure.setLureItem(c.item);
    g_gameViews[0].fishingView = c.view;
    lure.chooseSurfaceSplash();
    // Compares addresses: the chosen splash must be an element of this lure's own array.
    EXPECT_EQ(lure.surfaceSplash, &lure.surfaceSplashes[c.splash]) << c.view << " " << c.item->name;
  }
  // The wake point: half a foot ahead of a lure moving 0.5 ft/s or more
  // across, 0.16 under the surface (over it in views 9 and 14).
  struct Wake {
    int32_t view;
    CVector velocity;
    CVector expected;
  } wakes[] = {{0, {0, 0, 1}, {0, -0.16f, 0.5f}},
               {9, {0, 0, 1}, {0, 0.16f, 0.5f}},
               {14, {0.5f, 0, 0}, {0, 0.16f, 0.5f}},
               {6, {0.4f, -3, 0.4f}, {0, -0.16f, 0}}};
  // The third row moves along x yet expects the lead along z, so the lead follows the heading, not
  // the velocity. The last row moves 0.4 on both x and z, about 0.57 combined, and expects no
  // lead, so the 0.5 limit is not held against the combined speed; the fall of 3 does not count
  // either.
  for (const Wake& w : wakes) {
    CLure lure;
    lure.placeAt(CVector(0, -1, 0), CVector(0, 0, 5), true);
    lure.node.velocity = w.velocity;
    g_gameViews[0].fishingView = w.view;
    const CVector p = lure.computeWakePoint();
    EXPECT_NEAR(p.x, w.expected.x, 1e-5f) << w.view;
    EXPECT_NEAR(p.y, w.expected.y, 1e-5f) << w.view;
    EXPECT_NEAR(p.z, w.expected.z, 1e-5f) << w.view;
  }
  g_gameViews[0].fishingView = savedView;
}

}  // namespace

namespace {

// File-level because the native callback is a plain function and cannot carry state of its own.
// The test zeroes it before each pass.
int32_t s_buoyStruckCalls = 0;
void buoyStruckProbe(CMirtoArgs&) { ++s_buoyStruckCalls; }

// Reports the buoy's class type without being a real buoy, which is enough for judgeHit to treat
// it as one.
class CStandInBuoy : public CActor {
 public:
  CEntityClassType* getClassType() const override { return &g_entityClass_CBuoy; }
};

// A buoy in the lure's way: the game's buoy-struck event when a script binds
// it, otherwise a bad cast.
class LureBuoyTest : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    // The base fixture's game is released before this fixture builds its own, and TearDown drops
    // that one before the base cleans up.
    game.reset();
    cgame.emplace();
  }
  void TearDown() override {
    cgame.reset();
    CGameBaseTest::TearDown();
  }
  std::optional<CGame> cgame;
};

TEST_F(LureBuoyTest, BuoyFiresTheGamesEventWhenBound) {
  MirtoVirtualMachine::declareNative(nullptr, "void buoyStruckProbe(int buoy)", buoyStruckProbe);
  // The lookup uses the signature with types alone, while the declaration above also names the
  // parameter.
  const SMirtoExport* probe = MirtoVirtualMachine::findExport("void buoyStruckProbe(int)");
  ASSERT_NE(probe, nullptr);
  CStandInBuoy buoy;
  SCollisionResult hit;
  hit.clear();
  hit.actor = &buoy;
  // Function 0 means nothing is bound, so the first pass expects the bad cast and its message, the
  // second a single event call and no message. A new lure per pass keeps the first verdict out of
  // the second.
  for (bool bound : {false, true}) {
    cgame->buoyStruck->setFunction(bound ? static_cast<uint32_t>(probe->value) : 0u);
    s_buoyStruckCalls = 0;
    CLure lure;
    lure.judgeHit(hit);
    EXPECT_EQ(s_buoyStruckCalls, bound ? 1 : 0) << bound;
    EXPECT_EQ(lure.isBadCast(), !bound) << bound;
    EXPECT_STREQ(lure.getMessage(), bound ? "" : "You cast into a buoy.") << bound;
  }
  // Unbinds the probe so the event does not keep it after the test.
  cgame->buoyStruck->setFunction(0);
}

}  // namespace
