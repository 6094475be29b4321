/*
 * Tests the actor group twice: directly from C++, and through its script methods. The direct tests
 * cover insertion order, removal, sorting and the fatal errors for a full group or a bad index.
 * The script tests load a small assembly program, place a group in the program's data block, run
 * the program and read result words back from that block. They show the softer rules on that side,
 * where a bad index is ignored or answers null, and a null or damaged group stops the run with a
 * native error.
 */
#include "actors/actor_group.h"

#include <string>

#include "actors/actor_script.h"
#include "actors/actor_test_support.h"

namespace {

using ActorGroup = CActorTest;

}  // namespace

TEST_F(ActorGroup, AddingTwiceAnswersTheSameIndex) {
  CActorGroup group;
  CTestActor* a = makeActor("a");
  CTestActor* b = makeActor("b");
  EXPECT_EQ(group.add(a), 0);
  EXPECT_EQ(group.add(b), 1);
  EXPECT_EQ(group.add(a), 0);
  EXPECT_EQ(group.getCount(), 2);
  EXPECT_EQ(group.add(nullptr), -1);
  EXPECT_EQ(group.find(b), 1);
  EXPECT_EQ(group.find(nullptr), -1);
}

// Each add must answer the next index, so the loop also proves that all 256 slots can be used
// before the next add fails.
TEST_F(ActorGroup, TheTwoHundredAndFiftySeventhActorIsFatal) {
  CActorGroup group;
  group.setName("fleet");
  for (int32_t i = 0; i < 256; ++i) {
    FastString name;
    name.sprintf("boat%d", i);
    ASSERT_EQ(group.add(makeActor(name.c_str())), i);
  }
  CTestActor* extra = makeActor("extra");
  // The add runs in a child process, so its exit does not end the test run. The expected text is a
  // regular expression, hence the escaped parentheses.
  EXPECT_EXIT(group.add(extra), ::testing::ExitedWithCode(1),
              "CActorGroup::add - actor group 'fleet' is full \\(256 actors\\) - can't add actor extra");
}

TEST_F(ActorGroup, EngineSideIndexErrorsAreFatal) {
  CActorGroup group;
  group.setName("g");
  group.add(makeActor("a"));
  EXPECT_EXIT(group.get(-1), ::testing::ExitedWithCode(1),
              "CActorGroup::get - invalid index -1 used on actor group 'g', which contains 1 actors");
  // Index 1 is the first one past the end of a group with one member.
  EXPECT_EXIT(group.removeByIndex(1), ::testing::ExitedWithCode(1),
              "CActorGroup::removeByIndex - invalid index 1 used on actor group 'g', which contains 1 actors");
}

// Removing an actor that is no member changes nothing. Removing a from a, b, c moves b to index 0
// and c to 1, so the next removal at 0 takes b.
TEST_F(ActorGroup, RemovingKeepsTheOrderOfTheOthers) {
  CActorGroup group;
  CTestActor* a = makeActor("a");
  CTestActor* b = makeActor("b");
  CTestActor* c = makeActor("c");
  CTestActor* stranger = makeActor("stranger");
  group.add(a);
  group.add(b);
  group.add(c);
  EXPECT_FALSE(group.removeByPointer(stranger));
  EXPECT_EQ(group.getCount(), 3);
  EXPECT_TRUE(group.removeByPointer(a));
  EXPECT_EQ(group.get(0), b);
  EXPECT_EQ(group.get(1), c);
  group.removeByIndex(0);
  EXPECT_EQ(group.get(0), c);
}

// The distances are 5, 1 and 3, and one actor lies on the negative side, so the order cannot come
// from comparing raw coordinates.
TEST_F(ActorGroup, SortingOrdersByDistance) {
  CActorGroup group;
  CTestActor* far = makeActor("far", CVector(5, 0, 0));
  CTestActor* near = makeActor("near", CVector(0, 1, 0));
  CTestActor* middle = makeActor("middle", CVector(0, 0, -3));
  group.add(far);
  group.add(near);
  group.add(middle);
  group.sortByDistanceToPoint(CVector(0, 0, 0));
  EXPECT_EQ(group.get(0), near);
  EXPECT_EQ(group.get(1), middle);
  EXPECT_EQ(group.get(2), far);
}

// removeAll() is the one of the three that keeps the name.
TEST_F(ActorGroup, ClearAndResetEmptyTheNameAndTheList) {
  CActorGroup group;
  group.setName("named");
  group.add(makeActor("a"));
  group.reset();
  EXPECT_EQ(group.getCount(), 0);
  EXPECT_STREQ(group.getName(), "");
  group.setName("again");
  group.add(makeActor("b"));
  group.removeAll();
  EXPECT_STREQ(group.getName(), "again");
  group.clear();
  EXPECT_STREQ(group.getName(), "");
}

// ---------------------------------------------------------------- script methods

namespace {

// A script holding a group by value at data offset 16; word 0 holds the
// group's script address, word 4 an actor reference, word 8 an int argument.
std::string groupProgram(const std::string& body) {
  return ".data 4096\n.export C \"void f()\" f\nf:\n" + body + " RET\n";
}

}  // namespace

// Constructs a group, adds a and b, stores the count in word 12, sorts around the origin and reads
// members 0 and -1 into words 4000 and 4004. The last call removes index 7 from a group of two,
// which must pass without stopping the run.
TEST_F(ActorGroup, ScriptMethodsWorkOnAGroupHeldByValue) {
  CActorGroup::registerMirtoType();
  CTestActor* a = makeActor("a", CVector(9, 0, 0));
  CTestActor* b = makeActor("b", CVector(1, 0, 0));
  // Calls with a result keep slot [8] for it and pass the group in [12]; void calls pass the group
  // in [8]. This matches the offsets 0 and 4 that the native functions read.
  MirtoProgram* p = load("t", groupProgram(R"asm(
  MOV [8], @D"__t_data"+0
  CALL %N"void CActorGroup::constructor{@CActorGroup}()", z, #8
  MOV [12], @D"__t_data"+0
  MOV [16], @D"__t_data"+4
  CALL %N"int CActorGroup::add{@CActorGroup}(@CActor)", z, #8
  MOV [12], @D"__t_data"+0
  MOV [16], @D"__t_data"+8
  CALL %N"int CActorGroup::add{@CActorGroup}(@CActor)", z, #8
  MOV [12], @D"__t_data"+0
  CALL %N"int CActorGroup::n{@CActorGroup}()", z, #8
  MOV @D"__t_data"+12, [8]
  MOV [8], @D"__t_data"+0
  MOV [12], z
  MOV [16], z
  MOV [20], z
  CALL %N"void CActorGroup::sortByDistanceToPoint{@CActorGroup}(vector)", z, #8
  MOV [12], @D"__t_data"+0
  MOV [16], #0
  CALL %N"@CActor CActorGroup::get{@CActorGroup}(int)", z, #8
  MOV @D"__t_data"+4000, [8]
  MOV [12], @D"__t_data"+0
  MOV [16], #-1
  CALL %N"@CActor CActorGroup::get{@CActorGroup}(int)", z, #8
  MOV @D"__t_data"+4004, [8]
  MOV [8], @D"__t_data"+0
  MOV [12], #7
  CALL %N"void CActorGroup::removeByIndex{@CActorGroup}(int)", z, #8
)asm"));
  ASSERT_NE(p, nullptr);
  // The program reads its inputs from these words, so they have to be set between load and run.
  setDataWord(p, 0, kMirtoDataSpaceAddress + static_cast<uint32_t>(p->getDataBase()) + 16);
  setDataWord(p, 4, getActorScriptRef(a));
  setDataWord(p, 8, getActorScriptRef(b));
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(dataWord(p, 12), 2u);
  EXPECT_EQ(dataWord(p, 4000), getActorScriptRef(b));  // the nearer actor first
  EXPECT_EQ(dataWord(p, 4004), 0u);                    // a bad index answers null
}

// A zero group address makes the run fail with -10, and the message names the method called.
TEST_F(ActorGroup, ScriptMethodsReportANullGroup) {
  CActorGroup::registerMirtoType();
  MirtoProgram* p = load("t", groupProgram(R"asm(
  MOV [12], z
  CALL %N"int CActorGroup::n{@CActorGroup}()", z, #8
)asm"));
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), -10);
  EXPECT_STREQ(error.c_str(), "CActorGroup::n - called on NULL object");
}

// The group is valid except for one member pointer, so its count passes the check and only the
// test for live actors can refuse it.
TEST_F(ActorGroup, ScriptMethodsRefuseAGroupWithForgedMembers) {
  CActorGroup::registerMirtoType();
  MirtoProgram* p = load("t", groupProgram(R"asm(
  MOV [12], @D"__t_data"+0
  MOV [16], #0
  CALL %N"@CActor CActorGroup::get{@CActorGroup}(int)", z, #8
)asm"));
  ASSERT_NE(p, nullptr);
  CActorGroup forged;
  // One real member makes the count 1, so slot 0 is among those examined.
  forged.add(makeActor("real"));
  uint8_t* data = MirtoVirtualMachine::dataSpace() + p->getDataBase();
  // Copied as bytes, since the place in the data block need not be aligned for a CActorGroup.
  memcpy(data + 16, &forged, sizeof forged);
  const uintptr_t bogus = 0x12345678;
  // The member array is the group's last field.
  const size_t firstMember = sizeof forged - sizeof(CActorBase*) * kActorGroupCapacity;
  memcpy(data + 16 + firstMember, &bogus, sizeof bogus);
  setDataWord(p, 0, kMirtoDataSpaceAddress + static_cast<uint32_t>(p->getDataBase()) + 16);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), -10);
  EXPECT_STREQ(error.c_str(), "CActorGroup::mirto_get - the group holds invalid data");
}
