// The volume light and the hair: the light's record, bounds and flags, what
// it hands the display list, creation through the class registry and a level
// block; the hair's model.

#include "fishing/volume_light_actor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/core/str_list.h"
#include "entity/entity_class.h"
#include "entity/startup_registrations.h"
#include "fishing/fishing_registrations.h"
#include "fishing/hair_actor.h"
#include "gamebase/game_base.h"
#include "gamebase/game_test_support.h"
#include "level_actors/box_actor_test_support.h"
#include "model_writer/model_writer.h"
#include "scene/display_list.h"

namespace {

// Copies the float's bit pattern, since reading a float through a uint32_t pointer would be
// undefined behaviour. Comparing bits is exact: 1.0f gives 0x3F800000, and 0.0f differs from
// -0.0f.
uint32_t bitsOf(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The record's twelve words in their order.
std::vector<uint32_t> recordWords(const SVolLiteParams& p) {
  // Layer l fills words l * 6 to l * 6 + 5, so the second layer's length lands in word 6 and its
  // end colour in word 11. The vector never grows: a third layer would need a larger size here.
  std::vector<uint32_t> words(12);
  for (int32_t l = 0; l < 2; ++l) {
    const SVolLiteLayer& a = p.layers[l];
    words[l * 6 + 0] = bitsOf(a.length);
    words[l * 6 + 1] = bitsOf(a.startSize);
    words[l * 6 + 2] = bitsOf(a.endSize);
    words[l * 6 + 3] = bitsOf(a.spacing);
    words[l * 6 + 4] = a.startColor;
    words[l * 6 + 5] = a.endColor;
  }
  return words;
}

class VolumeLightActor : public BoxActorTest {};

TEST_F(VolumeLightActor, TheDefaultRecordWordForWordBoundsAndFlags) {
  CVolLite light;
  EXPECT_EQ(light.getPriority(), 40);
  EXPECT_STREQ(light.squareTex.name, "vollite_square.tga");
  // Set before setup, so the check below that the flag is clear proves that setup clears it,
  // whatever the constructor left.
  light.setFlags(light.getFlags() | kActorFlagCollidable);
  String error;
  ASSERT_TRUE(light.setup(error, nullptr)) << error.c_str();
  const std::vector<uint32_t> expected = {bitsOf(7.0f),  bitsOf(0.45f), bitsOf(2.0f), bitsOf(0.25f),
                                          0xFF333333u,   0u,            bitsOf(12.0f), bitsOf(0.5f),
                                          bitsOf(5.0f),  bitsOf(0.5f),  0xFF060605u,  0xFF050504u};
  EXPECT_EQ(recordWords(light.light), expected);
  EXPECT_EQ(light.getBounds().min, CVector(-5, -5, 0));
  EXPECT_EQ(light.getBounds().max, CVector(5, 5, 14));
  EXPECT_EQ(light.baseAlpha, 0xFFu);
  EXPECT_NE(light.getFlags() & kActorFlagListedForView, 0u);
  EXPECT_EQ(light.getFlags() & kActorFlagCollidable, 0u);
  EXPECT_EQ(light.getFlags() & kActorFlagInActiveSet, 0u);
}

TEST_F(VolumeLightActor, FlagEightByTheRule) {
  // The strobe counts only together with type 1: the rows with types 0 and 2 keep the flag clear
  // although strobe is 1. The last row sets the flag through dynamic alone.
  const struct {
    int32_t type, strobe, dynamic;
    bool set;
  } cases[] = {{0, 0, 0, false}, {1, 0, 0, false}, {1, 1, 0, true},
               {0, 1, 0, false}, {2, 1, 0, false}, {0, 0, 1, true}};
  for (const auto& c : cases) {
    // A new light for each row, so a flag set by one setup cannot carry over into the next case.
    CVolLite light;
    light.type = c.type;
    light.strobeFlash = c.strobe;
    light.addDynamicLightFlag = c.dynamic;
    String error;
    ASSERT_TRUE(light.setup(error, nullptr));
    // A failure prints the three inputs run together: 110 means type 1, strobe 1, dynamic 0.
    EXPECT_EQ((light.getFlags() & kActorFlagInActiveSet) != 0, c.set) << c.type << c.strobe << c.dynamic;
  }
}

TEST_F(VolumeLightActor, AVisibleLightHandsTheDisplayListItsRecordAndAnOffOneNothing) {
  CVolLite light;
  // Set by the test, so that the 9 read back from the record can be traced to this light.
  light.flareR = 9;
  String error;
  ASSERT_TRUE(light.setup(error, nullptr));
  const CVector at(3, 4, 5);
  light.moveTo(&at, nullptr);
  // The list is global; only from an empty one do a count of 1 and entry 0 belong to this light.
  g_displayList.reset();
  light.addToDisplayList(nullptr);
  ASSERT_EQ(g_displayList.entryCount, 1u);
  const SDisplayListEntry& entry = g_displayList.entries[0];
  // Must hold before the cast, because static_cast from a void pointer checks nothing and the
  // record is read straight after.
  ASSERT_NE(entry.userData, nullptr);
  const auto* record = static_cast<const SVolLiteDrawRecord*>(entry.userData);
  EXPECT_EQ(recordWords(record->params), recordWords(light.light));
  EXPECT_EQ(record->flareR, 9);
  EXPECT_EQ(record->type, 0);
  EXPECT_STREQ(record->squareTex.name, "vollite_square.tga");

  // Switched off after setup and without another one: the add itself has to look at the field.
  light.on = 0;
  g_displayList.reset();
  light.addToDisplayList(nullptr);
  EXPECT_EQ(g_displayList.entryCount, 0u);
  // With the bounds display on, even a light that is off adds an entry. The count was 0 just
  // before, so the 1 comes from this call. The switch is global and has to return to 0 for later
  // tests.
  g_developerBoundsDisplay = 1;
  light.addToDisplayList(nullptr);
  EXPECT_EQ(g_displayList.entryCount, 1u);
  g_developerBoundsDisplay = 0;
  g_displayList.reset();
}

TEST_F(VolumeLightActor, TheHairDrawsItsHairModel) {
  std::vector<uint8_t> cube;
  // A file that cannot be opened leaves the vector empty, which the assertion below reports. The
  // int keeps EOF apart from a 0xFF byte.
  if (FILE* f = std::fopen("models/cube.smb", "rb")) {
    int c;
    while ((c = std::fgetc(f)) != EOF) cube.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
  }
  ASSERT_FALSE(cube.empty());
  // The hair names a .smf with a backslash, while the bytes go to the .smb of the same base name
  // under models/. They must be on disk before setup caches the model.
  ASSERT_TRUE(model_writer::writeBytesToFile("models/HAIRS/HAIR_MALE_SPIKY_CAUCASIAN_YOUNG.smb", cube));
  CHair hair;
  EXPECT_STREQ(hair.model.getModelName(), "HAIRS\\HAIR_MALE_SPIKY_CAUCASIAN_YOUNG.smf");
  EXPECT_EQ(hair.getClassType(), &g_entityClass_CHair);
  String error;
  ASSERT_TRUE(hair.setup(error, nullptr)) << error.c_str();
  ASSERT_TRUE(hair.model.hasModel());
  g_displayList.reset();
  EXPECT_EQ(hair.addToDisplayList(nullptr), 1);
  EXPECT_GT(g_displayList.entryCount, 0u);
  // The global list outlives the local hair, so its entries are dropped before the hair goes.
  g_displayList.reset();
}

// Both classes come from the registry with their sizes; a level's block
// for a light sets none of its values.
class VolumeLightLevel : public CGameBaseTest {};

TEST_F(VolumeLightLevel, TheRegistryMakesBothAndALevelBlockSetsNothing) {
  int32_t count = 0;
  const SStartupRegistration* table = getFishingRegistrations(count);
  // Registration has to run before the size checks and before anything is created by class name.
  for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  EXPECT_EQ(g_entityClass_CVolLite.getObjectSize(), sizeof(CVolLite));
  EXPECT_EQ(g_entityClass_CHair.getObjectSize(), sizeof(CHair));
  // With no members registered, the keys in the level block below have nothing to bind to.
  EXPECT_EQ(g_entityClass_CVolLite.getMemberCount(), 0);
  EXPECT_EQ(g_entityClass_CHair.getMemberCount(), 0);
  String error;
  std::unique_ptr<CEntity> hair(createEntityByNameGlobal("CHair", error));
  ASSERT_NE(hair, nullptr) << error.c_str();
  EXPECT_NE(dynamic_cast<CHair*>(hair.get()), nullptr);

  SLevelDescription level;
  // The first three values differ from the expected 8, 0 and 1, as do the shape and diameter from
  // 0, so any key that was applied would show.
  level.actors = {{"Beam",
                   "CVolLite",
                   {{"color", "3"}, {"type", "1"}, {"on", "0"}, {"shaftShape", "1"}, {"diameter", "2"}}}};
  writeWorldFile("lights.lvl", level);
  FastString openError;
  ASSERT_TRUE(game->openWorld("lights.lvl", openError)) << openError.c_str();
  CStrList errors, warnings;
  EXPECT_TRUE(game->setupAllActors(errors, warnings));
  auto* beam = dynamic_cast<CVolLite*>(game->findActorByName("Beam"));
  ASSERT_NE(beam, nullptr);
  EXPECT_EQ(beam->color, 8);
  EXPECT_EQ(beam->type, 0);
  EXPECT_EQ(beam->on, 1);
  EXPECT_EQ(beam->shaftShape, 0);
  EXPECT_EQ(beam->diameter, 0);
  EXPECT_EQ(beam->getBounds().max, CVector(5, 5, 14));
}

}  // namespace
