/*
 * Checks the fishing table from three sides: its order and installation, the classes it creates,
 * and snag volumes loaded from a level. The fixture runs the table's functions before each test,
 * so classes can be found by name and a level's actors can be built from them.
 */
#include "fishing/fishing_registrations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "base/core/str_list.h"
#include "entity/entity_class.h"
#include "entity/startup_registrations.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "fishing/snag_volume.h"
#include "gamebase/game_test_support.h"

namespace {

class FishingRegistrations : public CGameBaseTest {
 protected:
  // The base fixture is set up first, then the rows run in table order. This happens again for
  // each test, so the registration functions have to bear being repeated in one process.
  void SetUp() override {
    CGameBaseTest::SetUp();
    int32_t count = 0;
    const SStartupRegistration* table = getFishingRegistrations(count);
    for (int32_t i = 0; i < count; ++i) table[i].registerFunction();
  }
};

TEST_F(FishingRegistrations, TableNamesTheTackleClassesInOrder) {
  int32_t count = 0;
  const SStartupRegistration* table = getFishingRegistrations(count);
  // A fatal check, because the next lines index rows 0 to 2.
  ASSERT_GE(count, 3);
  EXPECT_STREQ(table[0].name, "CLine");
  EXPECT_STREQ(table[1].name, "CSnagVol");
  EXPECT_STREQ(table[2].name, "CLure");
  // The small world actors follow the tackle.
  std::string names;
  for (int32_t i = 3; i < count; ++i) names += std::string(table[i].name) + " ";
  // Joining the names with spaces tests order and adjacency together, while leaving room for
  // further rows after these four.
  EXPECT_NE(names.find("CFishingReel CFishingRod CSoundActor CAttachmentModel "), std::string::npos) << names;

  installFishingRegistrations();
  int32_t installed = 0;
  // The same pointer must come back: installing keeps the caller's table instead of copying it.
  EXPECT_EQ(getGameplayRegistrations(installed), table);
  EXPECT_EQ(installed, count);
  // A null table must read back with length 0, whatever count came with it; here 5 is dropped.
  installGameplayRegistrations(nullptr, 5);
  EXPECT_EQ(getGameplayRegistrations(installed), nullptr);
  EXPECT_EQ(installed, 0);
}

TEST_F(FishingRegistrations, ClassesCreateWithTheirSizesVersionsAndProperties) {
  const struct {
    const char* name;
    uint32_t size;
    uint32_t version;
    bool hasSize;
  } cases[] = {{"CLine", sizeof(CLine), 1, false}, {"CSnagVol", sizeof(CSnagVol), 6, true},
               {"CLure", sizeof(CLure), 1, false}};
  const CEntityClassType& actor = g_entityClass_CActor;
  for (const auto& c : cases) {
    CEntityClassType* type = CEntityClassType::find(g_entityClassRegistry, c.name);
    ASSERT_NE(type, nullptr) << c.name;
    EXPECT_EQ(type->getObjectSize(), c.size) << c.name;
    EXPECT_EQ(type->getCurrentVersion(), c.version) << c.name;
    // The actor's properties, then the class's own.
    EXPECT_EQ(type->getMemberCount(), actor.getMemberCount() + (c.hasSize ? 1 : 0)) << c.name;
    String error;
    std::unique_ptr<CEntity> made(CEntityClassType::createInstance(type, error));
    ASSERT_NE(made, nullptr) << error.c_str();
    EXPECT_EQ(made->getClassType(), type) << c.name;
  }
  const SEntityMember* size = g_entityClass_CSnagVol.findMember("size");
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->type, eEntityMember_Vector);
}

TEST_F(FishingRegistrations, LevelSnagVolumeSetsUpWithItsSizeAsBounds) {
  SLevelDescription level;
  level.actors = {{"Stump", "CSnagVol", {{"size", "10, 2, 4"}, {"pos", "3, 0, -7"}}},
                  {"Plain", "CSnagVol", {}}};
  writeWorldFile("snags.lvl", level);
  FastString error;
  ASSERT_TRUE(game->openWorld("snags.lvl", error)) << error.c_str();
  CStrList errors, warnings;
  EXPECT_TRUE(game->setupAllActors(errors, warnings));
  EXPECT_EQ(errors.getCount(), 0) << errors.get(0);

  // Bounds are relative to the actor: size 10, 2, 4 gives x from -5 to 5 and z from -2 to 2, while
  // y runs from -0.1 to 2 + 0.1. Stump's position does not shift them. Plain gives no size and
  // gets 5 on each axis.
  const struct {
    const char* name;
    CVector min, max;
  } cases[] = {{"Stump", {-5, -0.1f, -2}, {5, 2.1f, 2}}, {"Plain", {-2.5f, -0.1f, -2.5f}, {2.5f, 5.1f, 2.5f}}};
  for (const auto& c : cases) {
    auto* vol = dynamic_cast<CSnagVol*>(game->findActorByName(c.name));
    ASSERT_NE(vol, nullptr) << c.name;
    EXPECT_EQ(vol->getBounds().min, c.min) << c.name;
    EXPECT_EQ(vol->getBounds().max, c.max) << c.name;
    ASSERT_NE(vol->geoms, nullptr) << c.name;
  }
  EXPECT_EQ(game->findActorByName("Stump")->getPosition(), CVector(3, 0, -7));
}

}  // namespace
