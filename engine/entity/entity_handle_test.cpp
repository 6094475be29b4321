/*
 * Tests the slot table through the handles that entities receive, and also the changed-property
 * mask and the network role. Construction takes a slot and destruction releases it, so the tests
 * steer the table by the order in which they create and reset entities. The table and its serial
 * counter are shared by the whole process, so tests compare against values they have just read;
 * checks that expect fixed low handles concern the global entity or run in a fresh child process.
 * Tests that choose a handle call setNextHandle first and then construct the entity that receives
 * it.
 */
#include "entity/entity_handle.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "entity/entity_test_classes.h"
#include "entity/global_entity.h"

namespace {

using entity_test::g_prop;

std::unique_ptr<CTestEntity> makeEntity() { return std::make_unique<CTestEntity>(&g_prop); }

// Runs a check in a child process that starts from a freshly started program
// (the threadsafe death-test style re-executes the test binary), so that the
// slot table holds only the global entity. The check reports a failure with
// its own exit code.
#define EXPECT_IN_FRESH_PROCESS(check)                                 \
  do {                                                                 \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                    \
    EXPECT_EXIT(std::exit(check()), ::testing::ExitedWithCode(0), ""); \
  } while (false)

// The global entity already holds {1, 1}, so the next two get {2, 2} and {3, 3}. The return value
// becomes the child's exit code, so 2 or 3 tells which handle was wrong.
int firstEntitiesTakeSlotsInOrder() {
  CTestEntity first(&g_prop);
  CTestEntity second(&g_prop);
  if (first.getHandle() != SEntityHandle(2, 2)) return 2;
  if (second.getHandle() != SEntityHandle(3, 3)) return 3;
  return 0;
}

// After the global entity, four more take slots 2 to 5 with serials 2 to 5. Releasing the last and
// making another reuses slot 5, while the serial counter has moved on to 6.
int slotFiveIsReusedWithANewSerial() {
  std::vector<std::unique_ptr<CTestEntity>> entities;
  for (int i = 0; i < 4; ++i) entities.push_back(makeEntity());
  if (entities.back()->getHandle() != SEntityHandle(5, 5)) return 2;
  const SEntityHandle old = entities.back()->getHandle();
  entities.pop_back();
  auto reborn = makeEntity();
  if (reborn->getHandle() != SEntityHandle(5, 6)) return 3;
  // The slot is occupied again here, so only the serial, 5 against 6, keeps the old handle from
  // resolving to the new entity.
  if (old.get() != nullptr) return 4;
  if (reborn->getHandle().get() != reborn.get()) return 5;
  return 0;
}

TEST(EntityHandle, GlobalEntityHoldsTheFirstHandle) {
  EXPECT_EQ(g_globalEntity.getHandle(), SEntityHandle(1, 1));
  EXPECT_EQ(SEntityHandle(1, 1).get(), &g_globalEntity);
  EXPECT_STREQ(g_globalEntity.getClassName(), "CGlobalEntity");
}

TEST(EntityHandle, FirstEntitiesAfterTheGlobalEntityTakeSlotsInOrder) {
  EXPECT_IN_FRESH_PROCESS(firstEntitiesTakeSlotsInOrder);
}

TEST(EntityHandle, DestroyedSlotIsReusedWithANewSerial) { EXPECT_IN_FRESH_PROCESS(slotFiveIsReusedWithANewSerial); }

TEST(EntityHandle, ResolvesWhileTheEntityLivesAndNotAfter) {
  auto entity = makeEntity();
  const SEntityHandle handle(entity.get());
  EXPECT_NE(handle.slot, 0);
  EXPECT_NE(handle.serial, 0);
  EXPECT_EQ(handle.get(), entity.get());
  entity.reset();
  EXPECT_EQ(handle.get(), nullptr);
}

TEST(EntityHandle, StaleHandleStaysNullAfterItsSlotIsReused) {
  auto entity = makeEntity();
  const SEntityHandle old = entity->getHandle();
  entity.reset();
  auto successor = makeEntity();
  EXPECT_EQ(successor->getSlot(), old.slot);
  EXPECT_NE(successor->getSerial(), old.serial);
  EXPECT_EQ(old.get(), nullptr);
  EXPECT_EQ(successor->getHandle().get(), successor.get());
}

TEST(EntityHandle, HandlesThatNameNoEntityResolveToNull) {
  auto entity = makeEntity();
  const uint16_t slot = entity->getSlot();
  const uint16_t serial = entity->getSerial();
  // The cases cover the conditions get() checks: 8000 is the first index past the table, and 65535
  // is the largest the field can hold. If serial happens to be 65535, the cast of serial + 1 gives
  // 0, which must not resolve either.
  const struct {
    SEntityHandle handle;
    const char* what;
  } cases[] = {
      {SEntityHandle(), "null handle"},
      {SEntityHandle(0, serial), "slot 0"},
      {SEntityHandle(slot, 0), "serial 0"},
      {SEntityHandle(kMaxEntitySlotEntries, serial), "slot 8000"},
      {SEntityHandle(0xffff, serial), "slot 65535"},
      {SEntityHandle(slot, static_cast<uint16_t>(serial + 1)), "other serial"},
      {SEntityHandle(kMaxEntitySlotEntries - 1, 1), "last slot, free"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.handle.get(), nullptr) << c.what;
}

TEST(EntityHandle, NullEntityGivesTheNullHandle) {
  EXPECT_TRUE(SEntityHandle(static_cast<const CEntity*>(nullptr)).isNull());
  SEntityHandle handle(3, 4);
  handle.clear();
  EXPECT_EQ(handle, SEntityHandle());
}

TEST(EntityHandle, LastReleasedSlotIsReusedFirst) {
  auto a = makeEntity();
  auto b = makeEntity();
  const uint16_t slotA = a->getSlot();
  const uint16_t slotB = b->getSlot();
  // Releasing A and then B leaves B at the head of the free list with A behind it, so the next two
  // entities come out in the opposite order.
  a.reset();
  b.reset();
  auto first = makeEntity();
  auto second = makeEntity();
  EXPECT_EQ(first->getSlot(), slotB);
  EXPECT_EQ(second->getSlot(), slotA);
}

TEST(EntityHandle, SerialCounterSkipsZeroWhenItWraps) {
  // The temporary entity dies at the end of the statement, so its slot is free again at once and
  // only the serial counter moves on.
  uint16_t previous = makeEntity()->getSerial();
  bool wrapped = false;
  // There are 65535 serials, so 65536 steps pass through the wrap from 65535 to 1 wherever the
  // counter stood at the start.
  for (int i = 0; i < 65536; ++i) {
    const uint16_t serial = makeEntity()->getSerial();
    ASSERT_NE(serial, 0);
    if (previous == 0xffff) {
      ASSERT_EQ(serial, 1);
      wrapped = true;
    } else {
      ASSERT_EQ(serial, previous + 1);
    }
    previous = serial;
  }
  EXPECT_TRUE(wrapped);
}

TEST(EntityHandle, StaleHandleResolvesAgainOnlyAfterAFullSerialCycle) {
  auto entity = makeEntity();
  const SEntityHandle old = entity->getHandle();
  entity.reset();
  // Each create-and-destroy reuses the same slot with the next serial; after
  // 65534 of them the next one is given the old serial again.
  for (int i = 0; i < 65534; ++i) {
    // If the old serial is 10, the loop hands out 11 to 65535 and then 1 to 9, which is 65525 + 9
    // = 65534 serials, none of them equal to 10.
    auto other = makeEntity();
    ASSERT_EQ(old.get(), nullptr);
  }
  auto again = makeEntity();
  EXPECT_EQ(again->getHandle(), old);
  EXPECT_EQ(old.get(), again.get());
}

TEST(EntityHandle, CountsLiveEntities) {
  // Counts are taken relative to this value because the global entity, at least, holds a slot
  // already.
  const int32_t before = getEntityHandleCount();
  {
    auto a = makeEntity();
    auto b = makeEntity();
    EXPECT_EQ(getEntityHandleCount(), before + 2);
  }
  EXPECT_EQ(getEntityHandleCount(), before);
}

TEST(EntityHandleDeathTest, MoreThan7999LiveEntitiesIsFatal) {
  // The fast style forks the running test, so the thousands of leaked entities exist only in the
  // child. They are leaked on purpose: each must stay alive to keep its slot. The line printed
  // before the last construction proves that entity 7999 still succeeded and that the one after it
  // was fatal.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        while (getEntityHandleCount() < kMaxEntitySlotEntries - 1) new CTestEntity(&g_prop);
        std::fprintf(stderr, "all 7999 slots taken\n");
        new CTestEntity(&g_prop);
      },
      ::testing::ExitedWithCode(1),
      "all 7999 slots taken\n(.|\n)*Out of handle slots - increase kMaxEntitySlotEntries");
}

TEST(EntityHandle, SetNextHandleGivesTheNextEntityThatHandle) {
  auto a = makeEntity();
  auto b = makeEntity();
  auto c = makeEntity();
  const uint16_t slotA = a->getSlot();
  const uint16_t slotB = b->getSlot();
  const uint16_t slotC = c->getSlot();
  a.reset();
  b.reset();
  c.reset();
  // The free list now runs C, B, A: B is taken out of the middle.
  ASSERT_TRUE(CEntity::setNextHandle(SEntityHandle(slotB, 4242)));
  auto copy = makeEntity();
  EXPECT_EQ(copy->getHandle(), SEntityHandle(slotB, 4242));
  EXPECT_EQ(SEntityHandle(slotB, 4242).get(), copy.get());
  // The request served only the one construction above. Later entities take the free list from its
  // head again, and the serial counter continues from the requested serial: 4242 + 1 = 4243.
  auto next = makeEntity();
  auto last = makeEntity();
  EXPECT_EQ(next->getHandle(), SEntityHandle(slotC, 4243));
  // Slot A coming right after slot C shows that taking B out of the middle joined its two
  // neighbours.
  EXPECT_EQ(last->getSlot(), slotA);
}

TEST(EntityHandle, SetNextHandleRefusesSlotsThatCannotBeTaken) {
  auto entity = makeEntity();
  const SEntityHandle cases[] = {
      entity->getHandle(),                                         // slot in use
      SEntityHandle(static_cast<uint16_t>(entity->getSlot()), 9),  // slot in use, other serial
      SEntityHandle(0, 5),                                         // slot 0
      SEntityHandle(kMaxEntitySlotEntries, 5),                     // beyond the table
      SEntityHandle(kMaxEntitySlotEntries - 1, 0),                 // serial 0
  };
  for (const SEntityHandle& handle : cases) {
    EXPECT_FALSE(CEntity::setNextHandle(handle)) << handle.slot << "/" << handle.serial;
  }
  // A refusal must leave the table as it was: the entity keeps its slot and serial, and the next
  // construction takes an ordinary free slot.
  EXPECT_EQ(entity->getHandle().get(), entity.get());
  auto next = makeEntity();
  EXPECT_NE(next->getSlot(), entity->getSlot());
}

TEST(EntityHandle, SetNextHandleOnTheLastSlotKeepsTheFreeListWhole) {
  // Slot 7999 ends the free list; taking it must leave every other free slot
  // reachable, so the table still fills to exactly 7999 live entities.
  ASSERT_TRUE(CEntity::setNextHandle(SEntityHandle(kMaxEntitySlotEntries - 1, 77)));
  std::vector<std::unique_ptr<CTestEntity>> entities;
  entities.push_back(makeEntity());
  EXPECT_EQ(entities.back()->getHandle(), SEntityHandle(kMaxEntitySlotEntries - 1, 77));
  while (getEntityHandleCount() < kMaxEntitySlotEntries - 1) entities.push_back(makeEntity());
  // Each handle resolving to its own entity proves that no slot was given out twice while the
  // table filled.
  for (const auto& entity : entities) ASSERT_EQ(entity->getHandle().get(), entity.get());
}

TEST(EntityChangedMask, PropertyZeroIsTheTopBitOfTheFirstWord) {
  CTestEntity entity(&g_prop);
  const struct {
    int32_t index;
    int32_t word;
    uint32_t bit;
  } cases[] = {{0, 0, 0x80000000u}, {31, 0, 0x1u}, {32, 1, 0x80000000u}, {70, 2, 0x02000000u}, {127, 3, 0x1u}};
  // The word is index / 32 and the bit is 0x80000000 shifted right by index % 32: 70 gives word 2
  // and a shift of 6, so 0x02000000. Comparing the whole word also catches stray bits, and
  // clearing after each case gives the next one an empty mask.
  for (const auto& c : cases) {
    entity.setPropertyChanged(c.index);
    EXPECT_EQ(entity.getChangedMask()[c.word], c.bit) << c.index;
    EXPECT_TRUE(entity.isPropertyChanged(c.index));
    entity.clearPropertyChanged(c.index);
    EXPECT_EQ(entity.getChangedMask()[c.word], 0u);
  }
}

TEST(EntityChangedMaskDeathTest, IndexBeyondTheMaskIsFatal) {
  GTEST_FLAG_SET(death_test_style, "fast");
  CTestEntity entity(&g_prop);
  // The mask is four words of 32 bits, so 127 is the last valid index and 128 the first one
  // refused.
  EXPECT_EXIT(entity.setPropertyChanged(128), ::testing::ExitedWithCode(1), "CProp Property Index 128 Out of Bounds");
  EXPECT_EXIT(entity.isPropertyChanged(-1), ::testing::ExitedWithCode(1), "CProp Property Index -1 Out of Bounds");
}

TEST(Entity, StartsOwnedAndBecomesANetworkCopy) {
  CTestEntity entity(&g_prop);
  EXPECT_EQ(entity.getNetworkRole(), CEntity::kNetworkRoleOwner);
  EXPECT_EQ(entity.getNetworkCopyMark(), 0u);
  entity.markAsNetworkCopy();
  EXPECT_EQ(entity.getNetworkRole(), CEntity::kNetworkRoleCopy);
  EXPECT_EQ(entity.getNetworkCopyMark(), 1u);
  EXPECT_EQ(entity.getClassSize(), g_prop.getObjectSize());
}

}  // namespace
