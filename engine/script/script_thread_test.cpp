/*
 * Checks how thread records are taken, numbered, run and freed, reading them back through
 * getThread. The tests that name exact slots and handles count on starting with no live thread and
 * the handle counter at 1. The last two load a one-instruction program to have code that can run
 * and be unloaded.
 */
#include "script/script_test_support.h"

namespace {

using ScriptThreads = CScriptTest;

}  // namespace

TEST_F(ScriptThreads, StartThreadPreparesTheRecord) {
  FastString error;
  const int32_t slot = MirtoVirtualMachine::startThread(123, 8, nullptr, error);
  ASSERT_EQ(slot, 0);
  const SMirtoThread& t = MirtoVirtualMachine::getThread(slot);
  EXPECT_EQ(t.codeAddress, 123);
  EXPECT_EQ(t.startAddress, 123);
  EXPECT_EQ(t.framePointer, 8);
  EXPECT_EQ(t.timeSlice, 0.0f);
  EXPECT_EQ(t.handle, 1);
  int32_t linkage[2];
  memcpy(linkage, &t.stack[8], 8);
  EXPECT_EQ(linkage[0], -1);
  EXPECT_EQ(linkage[1], -1);
  EXPECT_EQ(MirtoVirtualMachine::startThread(5, 0, nullptr, error), 1);
  EXPECT_EQ(MirtoVirtualMachine::getThread(1).handle, 2);
  EXPECT_EQ(MirtoVirtualMachine::findThreadByHandle(2), 1);
  // Free records carry handle 0, so the search must refuse it instead of returning the first free
  // slot.
  EXPECT_EQ(MirtoVirtualMachine::findThreadByHandle(0), -1);
  MirtoVirtualMachine::killThread(0);
  EXPECT_EQ(MirtoVirtualMachine::findThreadByHandle(1), -1);
  EXPECT_EQ(MirtoVirtualMachine::startThread(5, 0, nullptr, error), 0);  // the lowest free record
  // The record is reused but the counter moves on, so an old copy of handle 1 cannot find the new
  // thread.
  EXPECT_EQ(MirtoVirtualMachine::getThread(0).handle, 3);
}

TEST_F(ScriptThreads, EighteenRecordsAtMost) {
  FastString error;
  for (int32_t i = 0; i < kMirtoMaxThreads; ++i) ASSERT_EQ(MirtoVirtualMachine::startThread(1, 0, nullptr, error), i);
  EXPECT_EQ(MirtoVirtualMachine::startThread(1, 0, nullptr, error), -1);
  EXPECT_STREQ(error.c_str(), "Too many threads already active.  (See debug output for list of active threads)");
}

TEST_F(ScriptThreads, ArgumentBlocksMustLeaveRoomForTheLinkage) {
  FastString error;
  // Block and linkage fill the stack exactly: 4088 + 8 = 4096.
  EXPECT_EQ(MirtoVirtualMachine::startThread(1, 4088, nullptr, error), 0);
  EXPECT_EQ(MirtoVirtualMachine::startThread(1, 4089, nullptr, error), -1);
  EXPECT_STREQ(error.c_str(), "Argument block of 4089 bytes does not fit in the 4096-byte thread stack");
}

TEST_F(ScriptThreads, RunThreadNowRestoresTheCurrentThread) {
  ASSERT_NE(load("t", ".export C \"void f()\" f\nf:\n RET\n"), nullptr);
  FastString error;
  // This thread keeps its record, so the run below has to take another one and then give the
  // selection back.
  const int32_t waiting = MirtoVirtualMachine::startThread(1, 0, nullptr, error);
  MirtoVirtualMachine::selectThread(waiting);
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), 1);
  EXPECT_NE(slot, waiting);
  EXPECT_EQ(MirtoVirtualMachine::getCurrentThread(), waiting);
  MirtoVirtualMachine::selectThread(-1);
  EXPECT_EQ(MirtoVirtualMachine::getCurrentThread(), -1);
  EXPECT_EQ(MirtoVirtualMachine::execute(error), 0);  // nothing to run
}

TEST_F(ScriptThreads, UnloadingAProgramKillsItsThreads) {
  ASSERT_NE(load("t", ".export C \"void f()\" f\nf:\n RET\n"), nullptr);
  FastString error;
  // Position 1 is the loaded program, since 0 is "_native". The thread is never run, yet unloading
  // must free it.
  const int32_t slot = MirtoVirtualMachine::startThread(MirtoVirtualMachine::findExport("void f()")->value, 0,
                                                        MirtoVirtualMachine::getProgram(1), error);
  ASSERT_GE(slot, 0);
  MirtoVirtualMachine::unloadProgramByName("t");
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).codeAddress, -1);
}
