// Path points: their four properties in order, the bounds of their box, the
// flags set-up clears and the type flags the AI reads through its look-up.

#include "ai/path_point.h"

#include <gtest/gtest.h>

#include <cstring>

#include "ai/path_point_access.h"
#include "level_actors/box_actor_test_support.h"

namespace {

using PathPointTest = BoxActorTest;

TEST_F(PathPointTest, SetUpGivesTheBoxBoundsAndClearsTheFlags) {
  // This also installs the type flags look-up that the check near the end reads through.
  CPathPoint::registerClass();
  const CEntityClassType& type = CPathPoint::s_classType;
  const struct {
    const char* key;
    const char* label;  // shown by the editor, not kept by the class entry
    int32_t type;
  } members[] = {
      {"leftSide", "On Left Side", eEntityMember_Bool},
      {"type", "Type flags", eEntityMember_Hex},
      {"fleeCellRule", "Rule", eEntityMember_Int},
      {"size", "Size", eEntityMember_Vector},
  };
  const int32_t inherited = CActor::s_classType.getMemberCount();
  // A class's own members follow the inherited ones, so row i is member inherited + i. The exact
  // count also catches members bound twice.
  ASSERT_EQ(type.getMemberCount(), inherited + 4);
  for (int32_t i = 0; i < 4; ++i) {
    const SEntityMember* m = type.getMember(inherited + i);
    EXPECT_STREQ(m->key, members[i].key);
    EXPECT_EQ(m->type, members[i].type);
  }

  String error;
  CPathPoint* point = CPathPoint::castFrom(static_cast<CActorBase*>(createEntityByNameGlobal("CPathPoint", error)));
  ASSERT_NE(point, nullptr) << error.c_str();
  EXPECT_TRUE(point->leftSide);
  EXPECT_EQ(point->type, 0u);
  EXPECT_EQ(point->size, CVector(1, 1, 1));
  point->setName("Flee");
  host.registerActor(point);
  const CVector at(2, 3, 4);
  point->moveTo(&at, nullptr);
  point->size = CVector(2, 3, 4);
  point->type = CPathPoint::kFleePoint | CPathPoint::kRallyPoint;
  // 0xD is flags 1, 4 and 8 together. They and the rest setting are turned on first, so that the
  // checks below see set-up clear them and not a default.
  point->setFlags(point->getFlags() | 0xDu);
  point->setRestOnActorValid(true);
  point->setupOrDie();
  // Size (2, 3, 4) gives x from -1 to 1, y from 0 to 3 and z from -2 to 2. The position (2, 3, 4)
  // does not show, as the bounds are relative to it.
  EXPECT_EQ(point->getBounds().min, CVector(-1, 0, -2));
  EXPECT_EQ(point->getBounds().max, CVector(1, 3, 2));
  EXPECT_EQ(point->getFlags() & 0xDu, 0u);
  EXPECT_FALSE(point->isRestOnActorValid());
  EXPECT_EQ(getPathPointTypeFlags(point), 12u);
  // The hook is global, so it is emptied for the tests that follow.
  setPathPointAccess({});
  host.unregisterActor(point);
  delete point;
}

}  // namespace
