#include "fishing/fishing_rod.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "anim/anim_cache.h"
#include "base/math/random.h"
#include "base/io/file_system.h"
#include "bfm_writer/sample_character.h"
#include "catalogue_writer.h"
#include "core/game.h"
#include "entity/entity_class.h"
#include "entity/startup_registrations.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/item_model_host.h"
#include "core/messages.h"
#include "core/statistics.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fish_on.h"
#include "fishing/fishing_reel.h"
#include "fishing/fishing_registrations.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "fishing/skin_draw_test_support.h"
#include "gamebase/game_test_support.h"
#include "hud/hud_sources.h"
#include "platform/rumble.h"
#include "render/material_cache.h"
#include "render/mini3d.h"
#include "render_fixtures/stock_content.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "skinned/deformable_model_cache.h"
#include "tackle_content.h"

namespace {

int32_t s_castingDataCalls = 0;
void castingDataProbe(CMirtoArgs&) { ++s_castingDataCalls; }

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  invalidateDiskPathCache();
}

// The rod's tackle from a small catalogue. The rod model "rod" is the sample
// figure whose last bone is "Bone_Tip" and whose third animation is
// "rod_bend_forward"; "plainrod" is the same figure without that animation.
class FishingRodTest : public CGameBaseTest {
 protected:
  struct STackle {
    std::string rodModel = "rod";
    int32_t rodAction = 2;
    int32_t reelClass = 1;
    float reelFactor = 1.5f;
    bool line = true;
    std::vector<std::string> rodSkins = {};
    std::vector<std::string> reelSkins = {};
  };

  void SetUp() override {
    CGameBaseTest::SetUp();
    game.reset();
    cgame.emplace();
    int32_t count = 0;
    const SStartupRegistration* table = getFishingRegistrations(count);
    for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
    writeModels();
    activateAnimCaches();
    CDeformableModelCache::setActive(true);
    savedInventory = gInventory;
    savedStatistics = gStatistics;
    gStatistics = &statistics;
  }

  void TearDown() override {
    rod.reset();
    gInventory = savedInventory;
    gStatistics = savedStatistics;
    inventory.reset();
    cgame->unloadLevel();
    cgame.reset();
    CDeformableModelCache::reset();
    purgeAnimCaches();
    CMaterialCache::purge(0);
    if (textureCache) CMini3D::freeTextureCache();
    CGameBaseTest::TearDown();
  }

  void writeModels() {
    for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) {
      if (file.path == "skeletal/hero.skb") {
        SSkbFile skeleton = bfm_writer::sampleCharacterSkeleton();
        skeleton.bones.back().name = "Bone_Tip";
        writeBytes("skeletal/plainrod.skb", writeSkeletonFile(skeleton));
        skeleton.animations[bfm_writer::kSampleWave].name = "rod_bend_forward";
        writeBytes("skeletal/rod.skb", writeSkeletonFile(skeleton));
      } else if (file.path == "skeletal/hero.bfm") {
        bfm_writer::SBfmFile model = bfm_writer::sampleCharacterModel();
        model.skeletonName = "rod";
        model.tags[0].name = "Reel";
        writeBytes("skeletal/rod.bfm", bfm_writer::writeBfmFile(model));
        model.skeletonName = "plainrod";
        writeBytes("skeletal/plainrod.bfm", bfm_writer::writeBfmFile(model));
      } else {
        writeBytes(file.path, file.bytes);
        // A second material beside the figure's own: an item's skin.
        if (file.path == std::string("materials/") + bfm_writer::kSampleMaterial + ".mtb") {
          writeBytes(std::string("materials/") + bfm_writer::kSampleMaterial + "_rd.mtb", file.bytes);
        }
      }
    }
  }

  // Writes "tarvo.inb" with one rod, reel, line and lure, all equipped in
  // "Tackle Box", and loads it into a fresh inventory.
  void loadTackle(const STackle& t) {
    std::vector<SCatalogueItemDef> items;
    SCatalogueItemDef rodItem = makeCatalogueItem(1, "Kelvane ZQN Trigger Rod", 100.0);
    rodItem.modelName = t.rodModel;
    rodItem.skinned = 1;
    rodItem.ints = {3, t.rodAction, 6};
    SCatalogueItemDef reelItem = makeCatalogueItem(3, "Tarvo Baitcast Reel", 50.0);
    // Its own model record: records share the skin names of their first item.
    reelItem.modelName = "plainrod";
    reelItem.skinned = 1;
    reelItem.ints = {1, t.reelClass};
    reelItem.floats = {t.reelFactor};
    rodItem.skins = t.rodSkins;
    reelItem.skins = t.reelSkins;
    SCatalogueItemDef lineItem = makeCatalogueItem(2, "Twelve Pound Line", 5.0);
    lineItem.ints = {12, 0, 0, 0, 0};
    SCatalogueItemDef lureItem = makeCatalogueItem(0, "Test Crankbait", 4.0);
    lureItem.ints.assign(27, 0);
    lureItem.ints[12] = 1;  // category
    items = {rodItem, reelItem, lineItem, lureItem};
    std::vector<SCatalogueCategoryDef> categories = {{"Rods", {{rodItem.name, 1, -1}}},
                                                     {"Reels", {{reelItem.name, 1, -1}}},
                                                     {"Lures", {{lureItem.name, 1, -1}}}};
    if (t.line) categories.push_back({"Lines", {{lineItem.name, 1, -1}}});
    CCatalogueWriter w;
    w.header(2, static_cast<int32_t>(items.size()));
    for (const SCatalogueItemDef& item : items) w.item(item);
    w.containers({{"Tackle Box", 0, categories}});
    writeBytes("data/tarvo.inb", w.bytes);
    inventory.emplace();
    ASSERT_TRUE(inventory->loadCatalogue("tarvo.inb", "data"));
    gInventory = &*inventory;
  }

  CFishingRod& makeRod(bool hero = true) {
    rod = std::make_unique<CFishingRod>();
    rod->setName("Rod");
    rod->setPosition(CVector(0, 6, 0));
    rod->isHero = hero;
    return *rod;
  }

  bool setupRod(String& error) { return rod->setup(error, nullptr); }

  // A character in the game's lists (the game frees it with the level).
  CTestCharacter* addGameCharacter(const char* name) {
    auto* actor = new CTestCharacter();
    actor->setName(name);
    actor->setEnabled(true);
    cgame->registerActor(actor);
    return actor;
  }

  std::optional<CGame> cgame;
  std::optional<CInventory> inventory;
  CInventory* savedInventory = nullptr;
  bool textureCache = false;  ///< a test allocated the texture cache
  CStatistics statistics;
  CStatistics* savedStatistics = nullptr;
  std::unique_ptr<CFishingRod> rod;
};

TEST_F(FishingRodTest, SetsUpItsTackleFromTheTackleBox) {
  loadTackle({});
  CFishingRod& r = makeRod();
  String error;
  ASSERT_TRUE(setupRod(error)) << error.c_str();
  ASSERT_NE(r.reel, nullptr);
  ASSERT_NE(r.line, nullptr);
  ASSERT_NE(r.lure, nullptr);
  ASSERT_NE(r.controller, nullptr);
  ASSERT_NE(r.tipNode, nullptr);
  EXPECT_EQ(r.tipNode->mass, 10.0f);
  EXPECT_EQ(r.tipBone, 4);
  EXPECT_EQ(r.bendAnimation, bfm_writer::kSampleWave);
  EXPECT_STREQ(r.rodItem->name, "Kelvane ZQN Trigger Rod");
  EXPECT_EQ(r.reel->getReelFactor(), 1.5f);
  EXPECT_EQ(r.reel->getReelType(), 1);
  EXPECT_EQ(r.controller->reelFactor, 1.5f);
  EXPECT_EQ(r.getLineStrength(), 12);
  // The line is bound to the controller, the lure's node and the tip node.
  EXPECT_EQ(r.line->controller, r.controller);
  EXPECT_EQ(r.line->lureNode, &r.lure->node);
  EXPECT_EQ(r.line->tipNode, r.tipNode);
  // The hero's lure is "LurePlayer"; the three actors are the game's.
  EXPECT_STREQ(r.lure->getName(), "LurePlayer");
  EXPECT_EQ(cgame->findActorByName("LurePlayer"), r.lure);
  EXPECT_EQ(cgame->findActorByName(r.reel->getName()), r.reel);
  EXPECT_EQ(cgame->findActorByName(r.line->getName()), r.line);
  EXPECT_EQ(r.getLineTensionPct(), 0.5f);
  EXPECT_EQ(r.getState(), CFishingRod::kIdle);
  // The reel sits on the rod's "Reel" tag (1.5 ft out along the hand bone).
  EXPECT_NE(r.reel->getPosition(), r.getPosition());
  EXPECT_EQ(r.reel->getAttachParent(), &r);
}

TEST_F(FishingRodTest, FailuresFreeWhatWasBuilt) {
  struct Case {
    const char* what;
    STackle tackle;
    const char* error;  // null: any text
  } cases[] = {
      {"no bend animation", {"plainrod"}, "Cannot load animations required to work correctly"},
      {"no line equipped", {"rod", 2, 1, 1.5f, false}, nullptr},
      {"no rod model", {"missing"}, nullptr},
  };
  for (const Case& c : cases) {
    loadTackle(c.tackle);
    CFishingRod& r = makeRod();
    String error;
    EXPECT_FALSE(setupRod(error)) << c.what;
    if (c.error != nullptr) {
      EXPECT_STREQ(error.c_str(), c.error) << c.what;
    }
    EXPECT_EQ(r.reel, nullptr) << c.what;
    EXPECT_EQ(r.line, nullptr) << c.what;
    EXPECT_EQ(r.lure, nullptr) << c.what;
    EXPECT_EQ(r.controller, nullptr) << c.what;
    EXPECT_EQ(r.tipNode, nullptr) << c.what;
    EXPECT_EQ(cgame->findActorByName("LurePlayer"), nullptr) << c.what;
    EXPECT_EQ(cgame->findActorByName("Rod_Reel"), nullptr) << c.what;
    rod.reset();
  }
  // Nothing equipped at all.
  inventory.emplace();
  gInventory = &*inventory;
  makeRod();
  String error;
  EXPECT_FALSE(setupRod(error));
}

TEST_F(FishingRodTest, CastingRigsTheLureWithRodActionAndReelClass) {
  struct Case {
    int32_t action, reelClass;
  } cases[] = {{0, 0}, {2, 1}, {1, 0}};
  for (const Case& c : cases) {
    loadTackle({"rod", c.action, c.reelClass, 1.5f, true});
    CFishingRod& r = makeRod();
    String error;
    ASSERT_TRUE(setupRod(error)) << error.c_str();
    CItemLure* item = r.lure->getLureItem();
    ASSERT_NE(item, nullptr);
    CItemLure expected;
    expected.category = item->category;
    expected.setTackleModifier(0, 0, c.action, c.reelClass);
    item->tackleModifier = -12345;
    r.setState(CFishingRod::kRetrieving);  // not idle: no cast
    r.beginCast();
    EXPECT_EQ(item->tackleModifier, -12345);
    r.setState(CFishingRod::kIdle);
    r.beginCast();
    EXPECT_EQ(r.getState(), CFishingRod::kCasting);
    EXPECT_EQ(r.lure->getMode(), CLure::kModeFlying);
    EXPECT_EQ(item->tackleModifier, expected.tackleModifier) << c.action << " " << c.reelClass;
    EXPECT_TRUE(r.line->active);
    rod.reset();
  }
}

TEST_F(FishingRodTest, CastingDataFiresOnlyWhenBoundInTheCastingChallenge) {
  MirtoVirtualMachine::declareNative(nullptr, "void castingDataProbe()", castingDataProbe);
  const SMirtoExport* probe = MirtoVirtualMachine::findExport("void castingDataProbe()");
  ASSERT_NE(probe, nullptr);
  struct Case {
    bool started;
    int32_t type;
    bool bound;
    bool fires;
  } cases[] = {{true, 4, true, true}, {true, 4, false, false}, {true, 3, true, false}, {false, 4, true, false}};
  for (const Case& c : cases) {
    loadTackle({});
    CFishingRod& r = makeRod();
    String error;
    ASSERT_TRUE(setupRod(error)) << error.c_str();
    cgame->setChallengeStarted(c.started);
    cgame->setChallengeType(c.type);
    cgame->setCastingTimes(0);
    cgame->setCastingDistance(0);
    cgame->castingData->setFunction(c.bound ? static_cast<uint32_t>(probe->value) : 0u);
    s_castingDataCalls = 0;
    const int32_t castsBefore = statistics.getStat(kStatCasts);
    r.beginCast();
    // The lure lands 30 ft out: below the surface on the next step.
    r.lure->node.position = CVector(0, -0.5f, 37);
    r.lure->node.velocity = CVector(0, 0, 0);
    r.process(1.0f / 32.0f);
    EXPECT_EQ(r.getState(), CFishingRod::kRetrieving) << c.started << c.type << c.bound;
    EXPECT_EQ(statistics.getStat(kStatCasts), castsBefore + 1);
    EXPECT_EQ(s_castingDataCalls, c.fires ? 1 : 0) << c.started << c.type << c.bound;
    EXPECT_EQ(cgame->getCastingTimes(), c.fires ? 1 : 0);
    EXPECT_EQ(cgame->getCastingDistance(), c.fires ? r.controller->getLureDistanceFeet() : 0);
    rod.reset();
  }
  cgame->castingData->setFunction(0);
}

// A holder that stands at the origin facing +z and aims its perfect casts
// at a point out on the water.
class CAimingHolder : public ICastHolder {
 public:
  CVector getHolderPosition() const override { return CVector(0, 0, 0); }
  CVector getHolderFacing() const override { return CVector(0, 0, 1); }
  bool isHeroHolder() const override { return true; }
  bool hasPerfectCast() const override { return true; }
  bool getCastAim(CVector& aim) const override {
    aim = CVector(0, 0, 30);
    return true;
  }
};

// The casting challenge scores the feet the cast's message gives: a perfect
// cast that lands on its 30-ft aim says 30 feet and hands the scripts 30,
// not the lure's 23 counted from the rod's 7-ft reach.
TEST_F(FishingRodTest, TheChallengeScoresTheFeetTheCastsMessageGives) {
  MirtoVirtualMachine::declareNative(nullptr, "void castingDataProbe()", castingDataProbe);
  const SMirtoExport* probe = MirtoVirtualMachine::findExport("void castingDataProbe()");
  ASSERT_NE(probe, nullptr);
  loadTackle({});
  CFishingRod& r = makeRod();
  CAimingHolder holder;
  r.castHolder = &holder;
  String error;
  ASSERT_TRUE(setupRod(error)) << error.c_str();
  cgame->setChallengeStarted(true);
  cgame->setChallengeType(4);
  cgame->setCastingDistance(0);
  cgame->castingData->setFunction(static_cast<uint32_t>(probe->value));
  s_castingDataCalls = 0;
  r.beginCast();
  r.lure->node.position = CVector(0, -0.5f, 30);
  r.lure->node.velocity = CVector(0, 0, 0);
  r.process(1.0f / 32.0f);
  EXPECT_EQ(s_castingDataCalls, 1);
  EXPECT_NE(std::string(cgame->messageSlots[eMessageSlotCenter].text).find(" 30 feet"), std::string::npos)
      << cgame->messageSlots[eMessageSlotCenter].text;
  EXPECT_EQ(cgame->getCastingDistance(), 30);
  cgame->castingData->setFunction(0);
  r.castHolder = nullptr;
  rod.reset();
}

// The HUD's lure distance is the feet the cast's word gives: from the
// angler, horizontally, where the word came under the panel's distance
// from the rod's 7-ft reach ("Perfect cast! 50 feet" beside "43ft").
TEST_F(FishingRodTest, TheHudsDistanceIsTheFeetTheCastsWordGives) {
  loadTackle({});
  CFishingRod& r = makeRod();
  CAimingHolder holder;
  r.castHolder = &holder;
  String error;
  ASSERT_TRUE(setupRod(error)) << error.c_str();
  struct SCase {
    CVector landed;
    int32_t feet;
  };
  const SCase cases[] = {{{0, -0.5f, 30}, 30}, {{12, -0.5f, 40}, 42}, {{-20, -0.5f, 45}, 49}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.feet);
    r.resetCast();
    r.beginCast();
    r.controller->startCast(&holder, CVector(0, 0, 0));
    r.lure->node.position = c.landed;
    r.lure->node.velocity = CVector(0, 0, 0);
    cgame->messageSlots[eMessageSlotCenter].text[0] = '\0';
    r.process(1.0f / 32.0f);
    const std::string word = cgame->messageSlots[eMessageSlotCenter].text;
    EXPECT_NE(word.find(" " + std::to_string(c.feet) + " feet"), std::string::npos) << word;
    // The panel, the frame after the landing.
    r.process(1.0f / 32.0f);
    EXPECT_EQ(gLureDistance, c.feet);
  }
  r.castHolder = nullptr;
  rod.reset();
}

TEST_F(FishingRodTest, ReelsFitRodsByTheirNames) {
  loadTackle({});
  CFishingRod& r = makeRod();
  struct Case {
    const char* reel;
    const char* rodName;
    bool fits;
  } cases[] = {{"Tarvo Baitcast 200", "Kelvane Trigger 60", true},
               {"Tarvo Baitcast 200", "Kelvane Spinning 60", false},
               {"Tarvo Spinning 20", "Kelvane Spinning 60", true},
               {"Tarvo Spinning 20", "Kelvane Trigger 60", false},
               {"Tarvo baitcast 200", "Kelvane Trigger 60", false},
               {"Tarvo Fly 1", "Kelvane Trigger Spinning", false}};
  for (const Case& c : cases) {
    CItemReel reelItem;
    std::snprintf(reelItem.name, sizeof reelItem.name, "%s", c.reel);
    CItemRod rodItem;
    std::snprintf(rodItem.name, sizeof rodItem.name, "%s", c.rodName);
    EXPECT_EQ(r.isReelCompatible(&reelItem, &rodItem), c.fits) << c.reel << " / " << c.rodName;
  }
  EXPECT_FALSE(r.isReelCompatible(nullptr, nullptr));
  // Without a rod item the rod's own counts.
  CItemReel baitcast;
  std::snprintf(baitcast.name, sizeof baitcast.name, "Baitcast");
  CItemRod own;
  std::snprintf(own.name, sizeof own.name, "Trigger");
  r.rodItem = &own;
  EXPECT_TRUE(r.isReelCompatible(&baitcast));
}

// The flash mixes red (weight b) into the line colour, each channel rounded:
// at tension 0.5 and phase 0, b = 1/3 gives 0xAA60550B; the rate factor is
// 2 t^2 Hz, 4 t^2 from 0.95.
TEST(FishingRodFlash, LineColourFollowsTheTension) {
  struct Case {
    float t, phase;
    uint32_t colour;
  } cases[] = {{0.49f, 0.3f, 0x80108010u}, {0.5f, 0.0f, 0xAA60550Bu}, {0.5f, 0.5f, 0xFFFF0000u},
               {0.5f, 1.5f, 0x80108010u}, {0.95f, 0.0f, 0xAA60550Bu}, {1.0f, 0.0625f, 0xFFFF0000u},
               {1.0f, 0.1875f, 0x80108010u}};
  for (const Case& c : cases) {
    EXPECT_EQ(CFishingRod::flashColour(c.t, c.phase), c.colour) << c.t << " " << c.phase;
  }
  // Just below 0.95 the rate is 2 t^2: at phase 1 / (4 x 2 x 0.9^2) the sine
  // peaks.
  EXPECT_EQ(CFishingRod::flashColour(0.9f, 1.0f / (4.0f * 2.0f * 0.81f)), 0xFFFF0000u);
}

TEST_F(FishingRodTest, ResetStopsEveryPadAndCarryTagsFollowTheState) {
  loadTackle({});
  CFishingRod& r = makeRod();
  String error;
  ASSERT_TRUE(setupRod(error)) << error.c_str();
  EXPECT_STREQ(r.getCarryTagName(0), "HandR");
  EXPECT_STREQ(r.getCarryTagName(9), "Bone_Tip");
  r.beginCast();
  EXPECT_STREQ(r.getCarryTagName(0), "Cast");
  EXPECT_STREQ(r.getCarryTagName(8), "Cast");
  EXPECT_STREQ(r.getCarryTagName(9), "Bone_Tip");
  g_rumbleTable->bind(1, true);
  startRumble(1, 0.5f, 0.5f, 3.0f);
  EXPECT_NE(g_rumbleTable->records[1].leftSpeed, 0);
  r.resetCast();
  EXPECT_EQ(r.getState(), CFishingRod::kIdle);
  EXPECT_EQ(g_rumbleTable->records[1].leftSpeed, 0);
  EXPECT_FALSE(r.line->active);
  EXPECT_EQ(r.controller->getState(), CCastReelController::kIdle);
  g_rumbleTable->bind(1, false);
}

// The builder's own tackle in the catalogue the game loads: it equips the
// trigger rod with the baitcast reel, and its models carry the tip bone, the
// reel tag and the bend.
TEST_F(FishingRodTest, SetsUpFromTheBuildersTackle) {
  // The reels' materials hold textures.
  CMini3D::allocTextureCache(64);
  textureCache = true;
  for (const STackleFile& file : tackleModelFiles()) {
    std::string path = file.name;
    for (char& ch : path) ch = ch == '\\' ? '/' : ch;
    writeBytes(path, file.bytes);
  }
  // The rigid tackle models are drawn in the stock materials.
  for (const render_fixtures::SContentFile& file : render_fixtures::stockMaterialFiles()) {
    std::string path = file.name;
    for (char& ch : path) ch = ch == '\\' ? '/' : ch;
    writeBytes(path, file.bytes);
  }
  // The file catalogue_builder writes beside the game.
  writeBytes("data/tarvo.inb", buildGameCatalogue(tackleCatalogueItems()));
  inventory.emplace();
  ASSERT_TRUE(inventory->loadCatalogue("tarvo.inb", "data"));
  gInventory = &*inventory;
  // Every one of our rods, reels, lines and lures is a catalogue item of its
  // kind, for sale and in the tackle box under its kind's category; the plain
  // items stay beside them.
  const int32_t shop = inventory->findContainer("Shop");
  const int32_t box = inventory->findContainer("Tackle Box");
  ASSERT_GE(shop, 0);
  ASSERT_GE(box, 0);
  const struct {
    uint32_t kind;
    const char* category;
  } kinds[] = {{kItemLure, "Lures"}, {kItemRod, "Rods"}, {kItemLine, "Lines"}, {kItemReel, "Reels"}};
  int32_t perKind[4] = {0, 0, 0, 0};
  for (const SCatalogueItemDef& def : tackleCatalogueItems()) {
    ASSERT_LT(def.kind, 4u) << def.name;
    ++perKind[def.kind];
    const CItem* item = inventory->findCatalogueItem(def.name.c_str());
    ASSERT_NE(item, nullptr) << def.name;
    EXPECT_EQ(item->kind, static_cast<int32_t>(def.kind)) << def.name;
    for (const int32_t container : {shop, box}) {
      const int32_t category = inventory->findCategory(container, kinds[def.kind].category);
      ASSERT_GE(category, 0) << kinds[def.kind].category;
      EXPECT_GE(inventory->findItem(container, category, def.name.c_str()), 0) << def.name;
    }
  }
  EXPECT_EQ(perKind[kItemRod], 3);
  EXPECT_EQ(perKind[kItemReel], 2);
  EXPECT_EQ(perKind[kItemLine], 3);
  EXPECT_EQ(perKind[kItemLure], 7);
  EXPECT_NE(inventory->findCatalogueItem("Starter Spinning Rod"), nullptr);
  EXPECT_NE(inventory->findCatalogueItem("Brennic Panline 16"), nullptr);
  EXPECT_NE(inventory->getContainer("Garage"), nullptr);
  // Ours are the equipped ones.
  const int32_t lines = inventory->findCategory(box, "Lines");
  EXPECT_STREQ(inventory->getItemName(box, lines, inventory->getEquippedIndex(box, lines)), "Tarvo Line 8 lb");
  CFishingRod& r = makeRod();
  String error;
  ASSERT_TRUE(setupRod(error)) << error.c_str();
  EXPECT_STREQ(r.rodItem->name, "Kelvane ZQN 60 Trigger Rod");
  EXPECT_EQ(r.rodItem->series, 1);
  EXPECT_GE(r.tipBone, 0);
  EXPECT_GE(r.bendAnimation, 0);
  EXPECT_EQ(r.reel->getReelFactor(), 1.0f);
  EXPECT_EQ(r.reel->getReelType(), 1);
  EXPECT_EQ(r.getLineStrength(), 8);
  EXPECT_TRUE(r.isReelCompatible(r.reel->reelItem));

  // One lure of every motion kind: floaters, sinkers and the four flags.
  const struct {
    const char* name;
    bool floats;
    uint8_t flags[4];
  } lures[] = {{"Tarvo Floating Minnow", true, {0, 0, 0, 0}},       {"Tarvo Deep Crank", true, {0, 0, 0, 0}},
               {"Tarvo Sinking Stickbait", false, {0, 0, 0, 0}},    {"Tarvo Quillback Drop Shot Worm", false, {1, 0, 0, 0}},
               {"Tarvo Skitterjack Glider", true, {0, 1, 0, 0}},   {"Tarvo Hollowbody Tube", false, {0, 0, 1, 0}},
               {"Tarvo Finesse Jig", false, {0, 0, 0, 1}}};
  for (const auto& l : lures) {
    const CItemLure* lure = static_cast<CItemLure*>(inventory->findCatalogueItem(l.name));
    ASSERT_NE(lure, nullptr) << l.name;
    ASSERT_EQ(lure->kind, kItemLure) << l.name;
    EXPECT_EQ(lure->motion[0] > 0.0f, l.floats) << l.name;
    for (int32_t f = 0; f < 4; ++f) EXPECT_EQ(lure->specialFlags[f], l.flags[f]) << l.name << " flag " << f;
  }
  EXPECT_EQ(static_cast<CItemLure*>(inventory->findCatalogueItem("Tarvo Skitterjack Glider"))->category,
            CLure::kTopWater);

  // Each lure rigged on the equipped rod and reel draws a bass following it
  // on a slow retrieve (speed class 1) to the take within its interest: a
  // rating of 7 takes a second of interest a second, as the investigating
  // fish counts it. At rest (class 0) it draws the bass more slowly, and a
  // fish of another species more slowly than a bass.
  for (const auto& l : lures) {
    CItemLure* lure = static_cast<CItemLure*>(inventory->findCatalogueItem(l.name));
    lure->setTackleModifier(0, 0, r.rodItem->action, r.reel->getReelType());
    // Species 2, 5 and 6 are the largemouth, smallmouth and spotted bass, 9
    // the walleye.
    for (const int32_t bass : {2, 5, 6}) {
      EXPECT_GE(lure->getBiteRating(bass, 0, 1), 7) << l.name << " species " << bass;
      EXPECT_LT(lure->getBiteRating(bass, 0, 0), lure->getBiteRating(bass, 0, 1)) << l.name << " species " << bass;
    }
    EXPECT_LT(lure->getBiteRating(9, 0, 1), lure->getBiteRating(2, 0, 1)) << l.name;
  }
}

// A snag worked with a push held one way: after the wait the position drifts
// 1/128 per frame. The line flashes from the drift's 64th frame (tension
// 0.5, phase 0: 0xAA60550B), and the line is lost on its 129th.
TEST_F(FishingRodTest, ASnagFlashesTheLineFromHalfTensionAndLosesItPastOne) {
  loadTackle({});
  CFishingRod& r = makeRod();
  String error;
  ASSERT_TRUE(setupRod(error)) << error.c_str();
  r.beginCast();
  r.lure->node.position = CVector(0, -3, 40);
  r.setState(CFishingRod::kSnagged);
  ASSERT_EQ(r.controller->getState(), CCastReelController::kSnagged);
  SCastInput push;
  push.raw = true;
  push.stickY = -1.0f;
  int32_t drift = 0;  // frames since the position started to move
  int32_t firstFlash = -1;
  int32_t lostAt = -1;
  std::vector<uint32_t> colours;
  for (int32_t frame = 0; frame < 400 && lostAt < 0; ++frame) {
    r.setInput(push);
    r.process(1.0f / 32.0f);
    if (r.controller->snagPosition > 0.0f) ++drift;
    if (drift > 0) colours.push_back(r.line->colour);
    if (firstFlash < 0 && r.line->colour != CFishingRod::kLineColour) {
      firstFlash = drift;
      EXPECT_EQ(r.line->colour, 0xAA60550Bu);
      EXPECT_FLOAT_EQ(r.getLineTensionPct(), 0.75f);
    }
    if (r.controller->getLossResult() != 0) lostAt = drift;
  }
  EXPECT_EQ(firstFlash, 64);
  EXPECT_EQ(lostAt, 129);
  EXPECT_EQ(r.controller->getLossResult(), -1);
  // Every flashing frame matches the colour at its tension and phase.
  for (int32_t n = 64; n <= 128; ++n) {
    const float t = static_cast<float>(n) / 128.0f;
    const float phase = static_cast<float>(n - 64) / 32.0f;
    EXPECT_EQ(colours[static_cast<size_t>(n - 1)], CFishingRod::flashColour(t, phase)) << n;
  }
}

TEST_F(FishingRodTest, RodAndReelAreCreatedByTheRegistry) {
  const struct {
    const char* name;
    uint32_t size;
    uint32_t version;
  } cases[] = {{"CFishingRod", sizeof(CFishingRod), 2}, {"CFishingReel", sizeof(CFishingReel), 1}};
  for (const auto& c : cases) {
    CEntityClassType* type = CEntityClassType::find(g_entityClassRegistry, c.name);
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(type->getObjectSize(), c.size) << c.name;
    EXPECT_EQ(type->getCurrentVersion(), c.version) << c.name;
    EXPECT_EQ(type->getMemberCount(), g_entityClass_CActor.getMemberCount()) << c.name;
    String error;
    std::unique_ptr<CEntity> made(CEntityClassType::createInstance(type, error));
    ASSERT_NE(made, nullptr) << error.c_str();
    EXPECT_EQ(made->getClassType(), type) << c.name;
  }
}

// A fish stand-in that swims by itself at a set speed.
class CSwimmingFish final : public CDoNothingHookedFish {
 public:
  float getWeight() const override { return weight; }
  float getStamina() const override { return 1.0f; }
  bool isExhausted() const override { return false; }
  bool isLanded() const override { return false; }
  CVector getPosition() const override { return position; }
  CVector getMouthPosition() const override { return position; }
  CVector getSwimDirection() const override { return direction; }
  void setLineHeld(bool) override {}
  float getTopHeight() const override { return position.y + 0.5f; }
  void moveKeepingOrientation(const CVector& to) override { position = to; }
  bool isLiftable() const override { return false; }
  void setLinePull(const SFishLinePull& pull) override { lastMode = pull.mode; }

  float weight = 20.0f;
  float speed = 0.0f;
  CVector position{0, -10, 60};
  CVector direction{0, 0, 1};
  int32_t lastMode = -1;
};

// Fights through the rod: a heavy fish reeled against takes the tension past
// breaking and the line breaks (+1); a fish that runs at the rod leaves so
// much slack that it spits the lure (-1). The line flashes while it is tight.
TEST_F(FishingRodTest, AFightEndsWithABrokenLineOrASpatLure) {
  struct Case {
    float speed;
    float reel;
    int32_t loss;
  } cases[] = {{1.0f, 1.0f, 1}, {-20.0f, 0.0f, -1}};
  for (const Case& c : cases) {
    loadTackle({});
    CFishingRod& r = makeRod();
    String error;
    ASSERT_TRUE(setupRod(error)) << error.c_str();
    randomSeed = 4321;
    CSwimmingFish fish;
    fish.speed = c.speed;
    r.beginCast();
    r.lure->node.position = fish.position;
    r.setState(CFishingRod::kRetrieving);
    r.setFish(&fish);
    r.setState(CFishingRod::kFishOn);
    ASSERT_EQ(r.controller->getState(), CCastReelController::kFishOn);
    EXPECT_EQ(r.lure->getHookedFish(), &fish);
    SCastInput input;
    input.raw = true;
    input.reel = c.reel;
    bool flashed = false;
    int32_t frames = 0;
    for (; frames < 32 * 120 && r.controller->getLossResult() == 0; ++frames) {
      // The runner stops once it is near the rod.
      if (c.speed < 0.0f && fish.position.z < 15.0f) fish.speed = 0.0f;
      fish.position += fish.direction * (fish.speed / 32.0f);
      r.setInput(input);
      r.process(1.0f / 32.0f);
      if (r.line->colour != CFishingRod::kLineColour) flashed = true;
    }
    EXPECT_EQ(r.controller->getLossResult(), c.loss) << c.speed;
    EXPECT_TRUE(flashed) << c.speed;
    EXPECT_GE(std::fabs(r.getLineTensionPct() - 0.5f), 0.35f) << c.speed;
    // Reset after the loss: idle, no fish, the lure hidden at the tip.
    r.resetCast();
    EXPECT_EQ(r.getState(), CFishingRod::kIdle);
    EXPECT_EQ(r.controller->fishOn.getFish(), nullptr);
    EXPECT_EQ(r.lure->getHookedFish(), nullptr);
    rod.reset();
  }
}

TEST_F(FishingRodTest, ARodPickedUpByTheHeroNamesItsLurePlayer) {
  loadTackle({});
  CFishingRod& r = makeRod(false);
  String error;
  ASSERT_TRUE(setupRod(error)) << error.c_str();
  EXPECT_STREQ(r.lure->getName(), "Rod_Lure");
  CTestCharacter* stranger = addGameCharacter("Stranger");
  r.onPickedUp(stranger);
  EXPECT_FALSE(r.isHero);
  EXPECT_EQ(r.whoIsCarryingMe(), stranger);
  CTestCharacter* hero = addGameCharacter("Hero");
  CActorBase* savedHero = g_heroes[0];
  const int32_t savedCount = g_heroCount;
  g_heroes[0] = hero;
  g_heroCount = 1;
  r.onPickedUp(hero);
  EXPECT_TRUE(r.isHero);
  EXPECT_STREQ(r.lure->getName(), "LurePlayer");
  r.onDropped(nullptr);
  EXPECT_EQ(r.whoIsCarryingMe(), nullptr);
  g_heroes[0] = savedHero;
  g_heroCount = savedCount;
}

}  // namespace

// The rod and the reel draw wearing their items' skins: the figure's
// material "hero_skin" names the skin slot "hero_skin" (the skin
// "hero_skin_rd" less its last three characters), so the skin's material is
// the one selected; an item without skins draws the model's own.
TEST_F(FishingRodTest, RodAndReelDrawWithTheirItemsSkins) {
  installGameItemModelHost();
  const std::string skin = std::string(bfm_writer::kSampleMaterial) + "_rd";
  STackle tackle;
  tackle.rodSkins = {skin};
  loadTackle(tackle);
  CFishingRod& r = makeRod();
  String error;
  ASSERT_TRUE(setupRod(error)) << error.c_str();
  CMaterialGen3* const own = r.model.getMaterials()[0];
  CMaterialGen3* const skinMaterial = itemSkinMaterial(*r.rodItem, 0);
  ASSERT_NE(skinMaterial, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(skinMaterial, own);
  EXPECT_STREQ(skinMaterial->name, skin.c_str());

  g_displayList.reset();
  ASSERT_EQ(r.addToDisplayList(nullptr), 1);
  const uint32_t rodEnd = g_displayList.entryCount;
  ASSERT_EQ(r.reel->addToDisplayList(nullptr), 1);
  const uint32_t reelEnd = g_displayList.entryCount;
  ASSERT_GT(rodEnd, 0u);
  ASSERT_GT(reelEnd, rodEnd);
  const std::vector<CMaterialGen3*> rodDrawn = skin_draw_test::drawnMaterials(0, rodEnd);
  const std::vector<CMaterialGen3*> reelDrawn = skin_draw_test::drawnMaterials(rodEnd, reelEnd);
  ASSERT_FALSE(rodDrawn.empty());
  ASSERT_FALSE(reelDrawn.empty());
  for (CMaterialGen3* m : rodDrawn) EXPECT_EQ(m, skinMaterial);
  for (CMaterialGen3* m : reelDrawn) EXPECT_EQ(m, own);
  // The rod's own model keeps its material: the skin is the draw's alone.
  EXPECT_EQ(r.model.getMaterials()[0], own);
  rod.reset();
  inventory.reset();

  // Skinned reel, plain rod.
  tackle.rodSkins = {};
  tackle.reelSkins = {skin};
  loadTackle(tackle);
  CFishingRod& plain = makeRod();
  ASSERT_TRUE(setupRod(error)) << error.c_str();
  g_displayList.reset();
  plain.addToDisplayList(nullptr);
  const uint32_t plainEnd = g_displayList.entryCount;
  plain.reel->addToDisplayList(nullptr);
  CMaterialGen3* const reelSkin = itemSkinMaterial(*plain.reel->reelItem, 0);
  ASSERT_NE(reelSkin, nullptr);
  for (CMaterialGen3* m : skin_draw_test::drawnMaterials(0, plainEnd)) EXPECT_NE(m, reelSkin);
  const std::vector<CMaterialGen3*> skinnedReel = skin_draw_test::drawnMaterials(plainEnd, g_displayList.entryCount);
  ASSERT_FALSE(skinnedReel.empty());
  for (CMaterialGen3* m : skinnedReel) EXPECT_EQ(m, reelSkin);
  rod.reset();
  inventory.reset();
  setItemModelHost(nullptr);
}

// The game's host loads an item's skinned display model and sets it to
// animation 1 (the figure has more than one); an item whose model cannot be
// loaded never reaches the catalogue.
TEST_F(FishingRodTest, TheGamesHostLoadsDisplayModelsAndDropsItemsWithoutOne) {
  installGameItemModelHost();
  loadTackle({});
  CItem* rodItem = inventory->findCatalogueItem("Kelvane ZQN Trigger Rod");
  ASSERT_NE(rodItem, nullptr);
  ASSERT_NE(rodItem->model, nullptr);
  EXPECT_EQ(rodItem->model->bound, 1);
  auto* display = static_cast<CDeformableModelInstance*>(rodItem->model->instance);
  ASSERT_NE(display->getModel(), nullptr);
  EXPECT_EQ(display->getLayer(0).animation, 1);
  // Shutdown lets the model go, marks the record unbound and destroys the
  // instance it made: the inventory, which outlives the host, cannot.
  uninstallGameItemModelHost();
  EXPECT_EQ(rodItem->model->bound, 0);
  EXPECT_EQ(rodItem->model->instance, nullptr);
  // A game started again in the same process binds the model anew.
  installGameItemModelHost();
  EXPECT_TRUE(rodItem->bindModel(false));
  ASSERT_NE(rodItem->model->instance, nullptr);
  EXPECT_NE(static_cast<CDeformableModelInstance*>(rodItem->model->instance)->getModel(), nullptr);
  uninstallGameItemModelHost();
  inventory.reset();

  installGameItemModelHost();
  STackle missing;
  missing.rodModel = "missing";
  loadTackle(missing);
  EXPECT_EQ(inventory->findCatalogueItem("Kelvane ZQN Trigger Rod"), nullptr);
  EXPECT_NE(inventory->findCatalogueItem("Tarvo Baitcast Reel"), nullptr);
  inventory.reset();
  setItemModelHost(nullptr);
}
