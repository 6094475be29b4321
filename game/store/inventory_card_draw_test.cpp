// The game's card-model drawer on a recording device: a rigid card model
// of two parts whose materials name the item's two skins draws each part
// with the skin of the longest matching name, in the card's pose; a
// tackle-box card draws in shader mode 54.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io/file_system.h"
#include "anim/anim_cache.h"
#include "bfm_writer/sample_character.h"
#include "catalogue_writer.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/item_model_host.h"
#include "store/inventory_carousel.h"
#include "gamebase/game_test_support.h"
#include "model_writer/model_writer.h"
#include "platform/renderer_table.h"
#include "render/material.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/texture_cache.h"
#include "render_fixtures/material_writer.h"
#include "scene/render_context.h"
#include "skinned/deformable_model_cache.h"

namespace {

// The recording functions capture nothing, so they reach the caller's vectors through these two
// pointers. Both are null except while recordDrawing runs.
std::vector<CMaterialGen3*>* g_selected = nullptr;
std::vector<uint32_t>* g_shaderModes = nullptr;

// Runs draw with the device recording the materials selected and the
// shader modes set (no packets reach a device).
template <typename Draw>
void recordDrawing(std::vector<CMaterialGen3*>& selected, std::vector<uint32_t>& modes, Draw draw) {
  g_selected = &selected;
  g_shaderModes = &modes;
  // The table and the ready flag are global to the program, so both are copied here and put back
  // after the draw; otherwise later tests would run on the recorder.
  const SRendererTable savedTable = g_rendererTable;
  const uint32_t savedReady = g_mini3d.deviceReady;
  // Emptying the table first drops the entries of whatever device was set up before; just the
  // three filled in below remain.
  g_rendererTable = {};
  g_rendererTable.APIDLLsetVertexShaderConstants = [](const float*, int32_t) { return 0; };
  g_rendererTable.APIDLLsetShaderConstant = [](int32_t, const float*, int32_t) { return 0; };
  g_rendererTable.APIDLLsetShaderMode = [](uint32_t key) {
    g_shaderModes->push_back(key);
    return 0;
  };
  g_mini3d.deviceReady = 1;
  SContextDrawOps ops = defaultContextDrawOps();
  ops.select = [](CMaterialGen3* m) { g_selected->push_back(m); };
  // Both ways of selecting a material write to the same list, so the list keeps the order in which
  // the draw selected them.
  ops.selectOrBlack = ops.select;
  ops.selectWhiteDiffuse = [] {};
  ops.renderPacketList = [](CRenderPacket* const*, int32_t) {};
  // Materials count as loaded at once, so the fixtures need no texture files for their parts to be
  // drawn.
  ops.texturesLoaded = [](const CMaterialGen3*) { return true; };
  // The call hands back the operations that were in place, which is what gets restored below and
  // what lets a test swap in its own set during the draw.
  const SContextDrawOps savedOps = setContextDrawOps(ops);
  draw();
  setContextDrawOps(savedOps);
  g_rendererTable = savedTable;
  g_mini3d.deviceReady = savedReady;
  // The vectors are usually the caller's locals, so the pointers must not outlive this call.
  g_selected = nullptr;
  g_shaderModes = nullptr;
}

// Writes a small game folder holding a two-part rigid model, a sample skinned figure, their
// materials and a catalogue, then binds one item to each model. The tests read item and
// skinnedItem, which the inventory owns.
class CardDrawTest : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    installGameItemModelHost();
    render_fixtures::SMaterialDesc plain;
    plain.shaderSets = render_fixtures::shaderSetBlockCovering(plain.geometryTypes);
    // The name reel_body begins both skins' names, while reel_body_gold begins only
    // reel_body_goldRD2. A match on just any common beginning could therefore give the trim the
    // wrong skin, which is the case the first test checks.
    for (const char* name : {"materials/reel_body.mtb", "materials/reel_body_gold.mtb", "materials/reel_bodyRD1.mtb",
                             "materials/reel_body_goldRD2.mtb"}) {
      ASSERT_TRUE(model_writer::writeBytesToFile(name, render_fixtures::materialFile(plain)));
    }
    model_writer::SModelDesc card;
    card.materials = {{"reel_body", std::nullopt}, {"reel_body_gold", std::nullopt}};
    // Both quads span -1 to 1 in x and -0.5 to 0.5 in y, so the model's bounds are 2 wide and 1
    // high. The second argument picks the material from the list above.
    card.renderParts = {model_writer::quadPart("body", 0, -1.0f, -0.5f, 1.0f, 0.5f, 0.0f),
                        model_writer::quadPart("trim", 1, -1.0f, -0.5f, 1.0f, 0.5f, 0.25f)};
    ASSERT_TRUE(model_writer::writeBytesToFile("models/card.smb", model_writer::writeModel(card)));
    for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) {
      ASSERT_TRUE(model_writer::writeBytesToFile(file.path, file.bytes));
      if (file.path == std::string("materials/") + bfm_writer::kSampleMaterial + ".mtb") {
        // The skin is the figure's own material file under a second name, so the two differ by
        // name and not by content.
        ASSERT_TRUE(model_writer::writeBytesToFile("materials/" + skinnedSkin + ".mtb", file.bytes));
      }
    }
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
    SCatalogueItemDef reel = makeCatalogueItem(3, "Gold Baitcast Reel", 50.0);
    reel.modelName = "card.smf";
    reel.skins = {"reel_bodyRD1", "reel_body_goldRD2"};
    SCatalogueItemDef rod = makeCatalogueItem(1, "Skinned Trigger Rod", 60.0);
    rod.modelName = "hero";
    rod.skinned = 1;
    rod.skins = {skinnedSkin};
    CCatalogueWriter w;
    // The second number is the count of items that follow, so it has to change along with the
    // w.item calls.
    w.header(2, 2);
    w.item(reel);
    w.item(rod);
    w.containers({{"Tackle Box", 0, {{"Reels", {{reel.name, 1, 1}}}, {"Rods", {{rod.name, 1, 1}}}}}});
    std::filesystem::create_directories("data");
    ASSERT_TRUE(writeCatalogueFile("data/tarvo.inb", w.bytes));
    // Files were written since the folder was last looked at, so remembered paths are dropped
    // before the catalogue is loaded.
    invalidateDiskPathCache();
    inventory.emplace();
    ASSERT_TRUE(inventory->loadCatalogue("tarvo.inb", "data"));
    item = inventory->findCatalogueItem("Gold Baitcast Reel");
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->bindModel(false));
    skinnedItem = inventory->findCatalogueItem("Skinned Trigger Rod");
    ASSERT_NE(skinnedItem, nullptr);
    ASSERT_TRUE(skinnedItem->bindModel(false));
  }
  void TearDown() override {
    // The inventory goes first because its items are bound to models from the caches and the host
    // taken down after it.
    inventory.reset();
    CDeformableModelCache::reset();
    purgeAnimCaches();
    setItemModelHost(nullptr);
    CMaterialCache::purge(0);
    CGameBaseTest::TearDown();
  }

  const std::string skinnedSkin = std::string(bfm_writer::kSampleMaterial) + "_rd";
  std::optional<CInventory> inventory;
  CItem* item = nullptr;
  CItem* skinnedItem = nullptr;
};

TEST_F(CardDrawTest, PartsWearTheSkinOfTheLongestMatchingName) {
  ICardModelDrawer& drawer = gameCardModelDrawer();
  CVector lo, hi;
  ASSERT_TRUE(drawer.getBounds(*item, &lo, &hi));
  EXPECT_FLOAT_EQ(hi.x - lo.x, 2.0f);
  EXPECT_FLOAT_EQ(hi.y - lo.y, 1.0f);
  CMaterialGen3* const body = itemSkinMaterial(*item, 0);
  CMaterialGen3* const trim = itemSkinMaterial(*item, 1);
  ASSERT_NE(body, nullptr);
  ASSERT_NE(trim, nullptr);
  EXPECT_STREQ(trim->name, "reel_body_goldRD2");

  SCardPose pose = {};
  pose.scale = 0.8333333f;
  pose.position = {1.0f, 2.0f, 3.0f};
  std::vector<CMaterialGen3*> selected;
  std::vector<uint32_t> modes;
  float top[3] = {};
  recordDrawing(selected, modes, [&] {
    drawer.drawModel(*item, pose);
    // Read after drawModel has returned: a matrix left on the stack would show the pose's x of 1
    // here instead of 0.
    CMini3D::getTopMatrixTranslation(top);
  });
  EXPECT_EQ(selected, std::vector<CMaterialGen3*>({body, trim}));
  // The pose's matrix is popped again after the draw.
  EXPECT_FLOAT_EQ(top[0], 0.0f);
}

// A skinned model draws its figure's material as the item's skin.
TEST_F(CardDrawTest, SkinnedModelsWearTheirSkin) {
  ICardModelDrawer& drawer = gameCardModelDrawer();
  CVector lo, hi;
  ASSERT_TRUE(drawer.getBounds(*skinnedItem, &lo, &hi));
  CMaterialGen3* const skin = itemSkinMaterial(*skinnedItem, 0);
  ASSERT_NE(skin, nullptr);
  EXPECT_STREQ(skin->name, skinnedSkin.c_str());
  SCardPose pose = {};
  pose.scale = 0.8333333f;
  std::vector<CMaterialGen3*> selected;
  std::vector<uint32_t> modes;
  recordDrawing(selected, modes, [&] { drawer.drawModel(*skinnedItem, pose); });
  // Without this check the loop below would pass on an empty list, that is, when nothing was
  // drawn.
  ASSERT_FALSE(selected.empty());
  for (CMaterialGen3* m : selected) EXPECT_EQ(m, skin);
}

// A tackle-box card draws in shader mode 54, a shop card in the mode that
// was set; the mode comes back after either.
TEST_F(CardDrawTest, TackleBoxCardsDrawInShaderMode54) {
  setCardModelDrawer(&gameCardModelDrawer());
  CommonInventoryCarousel carousel(nullptr, 1);
  auto* box = new CommonInvCarouselItem(&carousel, 1, 0, item, 1);
  auto* shop = new CommonInvCarouselItem(&carousel, 1, 0, item, 0);
  for (auto* card : {box, shop}) {
    // Mode 3 is set before recording starts, so it shows up in modes only if the card sets it
    // again.
    shaderModeChanged(3);
    std::vector<CMaterialGen3*> selected;
    std::vector<uint32_t> modes;
    recordDrawing(selected, modes, [&] { card->draw(0.0f, 0.0f, 0.0f, 1.0f); });
    EXPECT_EQ(selected.size(), 2u);
    // The tackle-box card sets 54 and then puts 3 back, giving two entries. The shop card only
    // sets the mode already current, which makes no call to the device.
    if (card == box) {
      EXPECT_EQ(modes, std::vector<uint32_t>({54u, 3u}));
    } else {
      EXPECT_TRUE(modes.empty());
    }
    EXPECT_EQ(getCurrentShaderMode(), 3u);
  }
  setCardModelDrawer(nullptr);
}

// The scene's fog is off while a card draws and back on after it.
TEST_F(CardDrawTest, FogIsOffWhileACardDraws) {
  setCardModelDrawer(&gameCardModelDrawer());
  CommonInventoryCarousel carousel(nullptr, 1);
  for (int32_t mode : {0, 1}) {
    auto* card = new CommonInvCarouselItem(&carousel, 1, 0, item, mode);
    g_mini3d.fogEnabled = 1;
    std::vector<CMaterialGen3*> selected;
    std::vector<uint32_t> modes;
    // Static, so that the function below can use it without a capture; it is pointed at a fresh
    // vector in each round.
    static std::vector<uint32_t>* fogs = nullptr;
    std::vector<uint32_t> seen;
    fogs = &seen;
    recordDrawing(selected, modes, [&] {
      SContextDrawOps ops = defaultContextDrawOps();
      // Installing the defaults for a moment is how the test gets hold of the recording
      // operations. It copies them, changes select to note the fog flag as well, and puts the
      // recording set back before recordDrawing restores its own.
      const SContextDrawOps recording = setContextDrawOps(ops);
      SContextDrawOps watching = recording;
      watching.select = [](CMaterialGen3* m) {
        fogs->push_back(g_mini3d.fogEnabled);
        g_selected->push_back(m);
      };
      setContextDrawOps(watching);
      card->draw(0.0f, 0.0f, 0.0f, 1.0f);
      setContextDrawOps(recording);
    });
    // Two parts mean two selections, and each must have seen the fog flag at 0.
    EXPECT_EQ(seen, std::vector<uint32_t>({0u, 0u})) << mode;
    EXPECT_EQ(g_mini3d.fogEnabled, 1u) << mode;
    delete card;
  }
  g_mini3d.fogEnabled = 0;
  setCardModelDrawer(nullptr);
}

}  // namespace
