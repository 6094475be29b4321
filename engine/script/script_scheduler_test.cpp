/*
 * Checks the scheduler from outside: small assembler programs count into words of their data
 * block, and the tests read those words after each frame, so a count tells how often threads ran.
 * A frame is a call that hands out time slices followed by a scheduler run that uses them up. The
 * fixture gives each test a fresh machine with the built-in script functions and a host that
 * records error reports. Other tests cover starting by name, destructors run by a kill, call-stack
 * listings and the limit on threads.
 */
#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "script/script_builtins.h"
#include "script/script_host.h"
#include "script/script_test_support.h"

namespace {

class CRecordingHost : public IMirtoHost {
 public:
  // Copies the text, because the scheduler builds its report in a local string that is gone once
  // it returns.
  void keepScriptError(const char* text) override { reports.emplace_back(text); }
  std::vector<std::string> reports;
};

class ScriptScheduler : public CScriptTest {
 protected:
  // The base fixture initialises the machine first, so the built-ins are registered on a fresh
  // one.
  void SetUp() override {
    CScriptTest::SetUp();
    registerScriptBuiltins();
    setMirtoHost(&m_host);
  }
  // m_host dies with the fixture, so its pointer is withdrawn before the machine is unloaded.
  void TearDown() override {
    setMirtoHost(nullptr);
    CScriptTest::TearDown();
  }

  // The declaration must already be exported by a loaded program, as the lookup result is
  // dereferenced unchecked.
  static int32_t address(const char* declaration) { return MirtoVirtualMachine::findExport(declaration)->value; }
  int32_t start(const char* declaration) {
    FastString error;
    const int32_t slot =
        MirtoVirtualMachine::startThread(address(declaration), 0, MirtoVirtualMachine::getProgram(1), error);
    EXPECT_GE(slot, 0) << error.c_str();
    return slot;
  }
  // One frame as the game base runs it: slices, then the scheduler; a
  // failed thread is killed.
  int32_t frame(float seconds, String& error) {
    MirtoVirtualMachine::setTimeSlice(seconds);
    const int32_t result = MirtoVirtualMachine::runScheduler(error);
    // A failed run leaves the failing thread selected, which is how its slot is known here; a
    // successful run leaves -1.
    if (result < 0) MirtoVirtualMachine::killThread(MirtoVirtualMachine::getCurrentThread());
    return result;
  }

  CRecordingHost m_host;
};

// A counter thread adds one to the data word each frame; fail divides by zero.
const char* const kCounterProgram = R"asm(
.data 16
.export C "void counter()" counter
.export C "void fail()" fail
.export C "void spawn()" spawn
counter:
  ADDI @D"__t_data"+0, @D"__t_data"+0, one
  CALL %N"void idle()", z, #-1
  JEQI #counter, z, z
fail:
  DIVI [8], one, z
  RET
spawn:
  ALLOCTHREAD [8], %C"void counter()", z
  ADDI @D"__t_data"+4, @D"__t_data"+4, one
  CALL %N"void idle()", z, #-1
  JEQI #spawn, z, z
)asm";

}  // namespace

// Each of the three counters adds one and then gives up its slice in idle, so a frame adds 3: the
// word reads 3, then 6.
TEST_F(ScriptScheduler, EveryLiveThreadRunsOncePerFrameUntilItIdles) {
  MirtoProgram* p = load("t", kCounterProgram);
  ASSERT_NE(p, nullptr);
  for (int32_t i = 0; i < 3; ++i) start("void counter()");
  FastString error;
  EXPECT_EQ(frame(1.0f / 30.0f, error), 0);
  EXPECT_EQ(dataWord(p, 0), 3u);
  // The scheduler deselects before each search, so it ends with no current thread when no slice is
  // left.
  EXPECT_EQ(MirtoVirtualMachine::getCurrentThread(), -1);
  EXPECT_EQ(MirtoVirtualMachine::runScheduler(error), 0);  // no slice left: nothing runs
  EXPECT_EQ(dataWord(p, 0), 3u);
  EXPECT_EQ(frame(1.0f / 30.0f, error), 0);
  EXPECT_EQ(dataWord(p, 0), 6u);
  EXPECT_TRUE(m_host.reports.empty());
}

// Slices go only to threads live when setTimeSlice is called. Word 4 counts the passes of spawn,
// word 0 those of the counters it starts.
TEST_F(ScriptScheduler, AThreadStartedDuringAFrameWaitsForTheNextFrame) {
  MirtoProgram* p = load("t", kCounterProgram);
  ASSERT_NE(p, nullptr);
  start("void spawn()");
  FastString error;
  EXPECT_EQ(frame(0.1f, error), 0) << error.c_str();
  EXPECT_EQ(dataWord(p, 4), 1u);
  EXPECT_EQ(dataWord(p, 0), 0u);  // the new counter thread has no slice yet
  EXPECT_EQ(frame(0.1f, error), 0) << error.c_str();
  // The second frame starts another counter, but only the one from the first frame has a slice,
  // hence 2 and 1.
  EXPECT_EQ(dataWord(p, 4), 2u);
  EXPECT_EQ(dataWord(p, 0), 1u);
}

TEST_F(ScriptScheduler, AFailedThreadEndsTheFrameAndIsReportedWithItsInnermostFrame) {
  MirtoProgram* p = load("t", kCounterProgram);
  ASSERT_NE(p, nullptr);
  for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot)
    ASSERT_EQ(start(slot == 3 ? "void fail()" : "void counter()"), slot);
  FastString error;
  // The two steps are called directly because frame() would kill the failed thread before its slot
  // could be checked.
  MirtoVirtualMachine::setTimeSlice(0.05f);
  EXPECT_EQ(MirtoVirtualMachine::runScheduler(error), -4);
  EXPECT_STREQ(error.c_str(), "Divide by zero");
  EXPECT_EQ(MirtoVirtualMachine::getCurrentThread(), 3);
  EXPECT_EQ(dataWord(p, 0), 3u);  // slots 0 to 2 ran; 4 to 17 did not
  ASSERT_EQ(m_host.reports.size(), 1u);
  char expected[64];
  // The divide is the first instruction of fail, and the thread's code address still points at it
  // after the error, so the listed address equals that of the export.
  snprintf(expected, sizeof expected, "Divide by zero\n%04X: t", address("void fail()"));
  EXPECT_EQ(m_host.reports[0], expected);

  MirtoVirtualMachine::killThread(3);
  EXPECT_EQ(frame(0.05f, error), 0);
  // With slot 3 gone, 17 counters add one each to the 3 already there: 3 + 17 = 20.
  EXPECT_EQ(dataWord(p, 0), 20u);
}

// The global yields a reference to the running thread's own slice, so writing zero through it ends
// the run at once, as the scheduler only picks slices above zero.
TEST_F(ScriptScheduler, ScriptsReadAndShortenTheirSliceThroughGTimeSlice) {
  MirtoProgram* p = load("t", R"asm(
.data 16
.export C "void f()" f
f:
  MOV [8], @D"@float gTimeSlice"
  MOV @D"__t_data"+0, [8]->0           ; the slice left
  MOV [8]->0, z                        ; give the rest of the frame up
  ADDI @D"__t_data"+4, @D"__t_data"+4, one
  JEQI #f, z, z
)asm");
  ASSERT_NE(p, nullptr);
  start("void f()");
  FastString error;
  // The run ends right after the write, before the ADDI; the next frame
  // goes on from there.
  EXPECT_EQ(frame(0.25f, error), 0) << error.c_str();
  // 0.25 and 0.125 are exact in binary, so plain equality is enough.
  EXPECT_EQ(dataFloat(p, 0), 0.25f);
  EXPECT_EQ(dataWord(p, 4), 0u);
  // The thread resumes at the ADDI, jumps back to f, stores the new slice and gives up again, so
  // word 4 reaches 1 in this frame.
  EXPECT_EQ(frame(0.125f, error), 0);
  EXPECT_EQ(dataFloat(p, 0), 0.125f);
  EXPECT_EQ(dataWord(p, 4), 1u);
}

TEST_F(ScriptScheduler, WithoutACurrentThreadGTimeSliceDesignatesAZeroSlice) {
  const SMirtoExport* global = MirtoVirtualMachine::findExport("@float gTimeSlice");
  ASSERT_NE(global, nullptr);
  MirtoVirtualMachine::setTimeSlice(0.5f);
  uint32_t ref;
  // Two steps are needed: the export's value is the address of a word holding a reference, and
  // resolving that reference leads to the float.
  memcpy(&ref, MirtoVirtualMachine::resolveAddress(static_cast<uint32_t>(global->value), 4), 4);
  float slice;
  memcpy(&slice, MirtoVirtualMachine::resolveAddress(ref, 4), 4);
  EXPECT_EQ(slice, 0.0f);
}

TEST_F(ScriptScheduler, StartThreadByName) {
  ASSERT_NE(load("t", kCounterProgram), nullptr);
  // Static, so the address given to declareGlobal stays valid through TearDown, which runs after
  // this body has returned.
  static int32_t global = 0;
  MirtoVirtualMachine::declareGlobal("int gSome", &global, 4, nullptr, nullptr);
  FastString error;
  EXPECT_EQ(MirtoVirtualMachine::startThreadByName("void nope()", 0, nullptr, error), -1);
  EXPECT_STREQ(error.c_str(), "'void nope()' not found");
  EXPECT_EQ(MirtoVirtualMachine::startThreadByName("int gSome", 0, nullptr, error), -1);
  EXPECT_STREQ(error.c_str(), "'int gSome' is not a VM function");
  // Natives are found among the exports too, but their kind is not code, so no thread can start in
  // them.
  EXPECT_EQ(MirtoVirtualMachine::startThreadByName("void idle()", 0, nullptr, error), -1);
  EXPECT_STREQ(error.c_str(), "'void idle()' is not a VM function");
  // The lookup ignores case. The 4 argument bytes occupy the start of the stack, so the first
  // frame begins at 4.
  const int32_t slot = MirtoVirtualMachine::startThreadByName("VOID COUNTER()", 4, nullptr, error);
  ASSERT_EQ(slot, 0);
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).startAddress, address("void counter()"));
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).framePointer, 4);
}

TEST_F(ScriptScheduler, KillAllThreadsFreesEveryRecord) {
  ASSERT_NE(load("t", kCounterProgram), nullptr);
  for (int32_t i = 0; i < 5; ++i) start("void counter()");
  // Read before the kill, which resets the handle to 0. Slot 4 holds the newest of the five
  // handles.
  const int32_t lastHandle = MirtoVirtualMachine::getThread(4).handle;
  MirtoVirtualMachine::killAllThreads();
  for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) {
    EXPECT_EQ(MirtoVirtualMachine::getThread(slot).codeAddress, -1);
    EXPECT_EQ(MirtoVirtualMachine::getThread(slot).handle, 0);
  }
  EXPECT_EQ(start("void counter()"), 0);
  EXPECT_EQ(MirtoVirtualMachine::getThread(0).handle, lastHandle + 1);  // handles only grow
}

namespace {

// Natives are plain functions without an object, so they record here. destroyB sets the top bit to
// show which of the two ran.
std::vector<uint32_t> g_destroyed;
void destroyA(CMirtoArgs& args) { g_destroyed.push_back(args.getRaw(0)); }
void destroyB(CMirtoArgs& args) { g_destroyed.push_back(args.getRaw(0) | 0x80000000u); }

}  // namespace

TEST_F(ScriptScheduler, KillingRunsDestructorsLastRecordedFirst) {
  // The list is global and would otherwise keep entries from an earlier run of the test.
  g_destroyed.clear();
  MirtoVirtualMachine::declareNative(nullptr, "void destroyA(int at)", destroyA);
  MirtoVirtualMachine::declareNative(nullptr, "void destroyB(int at)", destroyB);
  ASSERT_NE(load("t", R"asm(
.export C "void f()" f
f:
  CTR [8], z, %N"void destroyA(int)"
  CTR [12], z, %N"void destroyB(int)"
  CALL %N"void idle()", z, #-1
  RET
)asm"),
            nullptr);
  FastString error;
  int32_t slot = -1;
  // The thread records both destructors and then idles, so it is still alive and neither has run.
  EXPECT_EQ(run("void f()", {}, error, &slot), 0);
  EXPECT_TRUE(g_destroyed.empty());
  MirtoVirtualMachine::killThread(slot);
  ASSERT_EQ(g_destroyed.size(), 2u);
  // The entry for [12] was recorded second and runs first; each destructor receives the stack
  // address of its variable.
  EXPECT_EQ(g_destroyed[0], MirtoVirtualMachine::getStackAddress(slot, 12) | 0x80000000u);
  EXPECT_EQ(g_destroyed[1], MirtoVirtualMachine::getStackAddress(slot, 8));
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).codeAddress, -1);
}

TEST_F(ScriptScheduler, CallStacksListEveryFrameWithItsProgram) {
  ASSERT_NE(load("t", R"asm(
.export C "void outer()" outer
.export C "void inner()" inner
outer:
  CALL %C"void inner()", #8, z
after:
  RET
inner:
  CALL %N"void idle()", z, #-1
resume:
  RET
)asm"),
            nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void outer()", {}, error, &slot), 0);
  const SMirtoThread& t = MirtoVirtualMachine::getThread(slot);
  CStrList lines;
  MirtoVirtualMachine::getCallStack(slot, lines);
  ASSERT_EQ(lines.getCount(), 2);
  char expected[32];
  snprintf(expected, sizeof expected, "%04X: t", t.codeAddress);
  EXPECT_STREQ(lines.get(0), expected);
  int32_t returnAddress;
  // The call places inner's frame at 8, and the first linkage word there is the return address
  // into outer; the caller's frame pointer follows at 12.
  memcpy(&returnAddress, &t.stack[8], 4);
  snprintf(expected, sizeof expected, "%04X: t", returnAddress);
  EXPECT_STREQ(lines.get(1), expected);

  // The innermost frame lies in inner, the outer one in outer.
  EXPECT_EQ(MirtoVirtualMachine::findFunctionAtAddress(t.codeAddress)->value, address("void inner()"));
  EXPECT_EQ(MirtoVirtualMachine::findFunctionAtAddress(returnAddress)->value, address("void outer()"));
  // No program contains this address, so there are no exports to choose from.
  EXPECT_EQ(MirtoVirtualMachine::findFunctionAtAddress(0xF000), nullptr);
}

TEST_F(ScriptScheduler, CallStacksOfCodeOutsideEveryProgramAndOfCorruptChains) {
  FastString error;
  // A thread may start at an address that belongs to no program; the listing then shows question
  // marks instead of a name.
  const int32_t slot = MirtoVirtualMachine::startThread(0x7B, 0, nullptr, error);
  CStrList lines;
  MirtoVirtualMachine::getCallStack(slot, lines);
  ASSERT_EQ(lines.getCount(), 1);
  EXPECT_STREQ(lines.get(0), "007B: ???");

  // A frame whose linkage points at itself ends after a bounded walk.
  SMirtoThread& t = MirtoVirtualMachine::getThread(slot);
  // The linkage is a return address and a caller frame pointer. Frame 0 naming itself as caller
  // passes every check of the walk, so only the frame limit stops it.
  const int32_t loop[2] = {0x7B, 0};
  memcpy(t.stack, loop, 8);
  lines.clear();
  MirtoVirtualMachine::getCallStack(slot, lines);
  EXPECT_EQ(lines.getCount(), kMirtoStackSize / 8);

  lines.clear();
  // An invalid slot returns before the list is touched, so it stays empty.
  MirtoVirtualMachine::getCallStack(-1, lines);
  EXPECT_EQ(lines.getCount(), 0);
}

// start() expects success for each record, so the refusal comes exactly at the nineteenth thread,
// and startThread's message passes through startThreadByName unchanged.
TEST_F(ScriptScheduler, TheEighteenthThreadIsTheLast) {
  ASSERT_NE(load("t", kCounterProgram), nullptr);
  for (int32_t i = 0; i < kMirtoMaxThreads; ++i) start("void counter()");
  FastString error;
  EXPECT_EQ(MirtoVirtualMachine::startThreadByName("void counter()", 0, nullptr, error), -1);
  EXPECT_STREQ(error.c_str(), "Too many threads already active.  (See debug output for list of active threads)");
}
