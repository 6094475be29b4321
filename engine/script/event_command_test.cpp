/*
 * Runs event bindings against the real script machine, with small assembled handlers and native
 * functions declared on the spot. Most tests bind a name, call or invoke it, and then compare the
 * result, the exact message and the binding state. Several also check that no thread or event call
 * is left behind. The fixture replaces the script host to capture error reports and turns off the
 * tolerance for missing functions, which it restores afterwards because that flag is shared by the
 * whole program.
 */
#include "script/event_command.h"

#include <string>
#include <vector>

#include "base/io/memory_stream.h"
#include "script/script_builtins.h"
#include "script/script_host.h"
#include "script/script_test_support.h"

namespace {

// Keeps the reports in order, so tests can tell a failure that reached the host from one that
// stayed silent.
class CRecordingHost : public IMirtoHost {
 public:
  void keepScriptError(const char* text) override { reports.emplace_back(text); }
  std::vector<std::string> reports;
};

class EventCommands : public CScriptTest {
 protected:
  void SetUp() override {
    CScriptTest::SetUp();
    registerScriptBuiltins();
    setMirtoHost(&m_host);
    // The program starts with tolerance on; here it is off, so an unknown name gives an error and
    // not a quiet miss.
    CEventBase::setTolerateMissingFunctions(false);
  }
  void TearDown() override {
    CEventBase::setTolerateMissingFunctions(true);
    setMirtoHost(nullptr);
    CScriptTest::TearDown();
  }
  // Counts the slots with a code address of 0 or more. Tests expect 0 after a call, whether the
  // handler finished, failed or was killed.
  static int32_t liveThreads() {
    int32_t n = 0;
    for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) n += MirtoVirtualMachine::getThread(slot).codeAddress >= 0;
    return n;
  }

  CRecordingHost m_host;
};

// Event handlers: onArrive(@CPlatform) keeps its argument; isReady(int)
// answers whether the value is 3; sleepy idles; broken divides by zero.
const char* const kHandlers = R"asm(
.data 16
.export C "void onArrive(@CPlatform)" onArrive
.export C "bool isReady(int)" isReady
.export C "void sleepy()" sleepy
.export C "void broken()" broken
onArrive:
  MOV @D"__t_data"+0, [-4]
  ADDI @D"__t_data"+4, @D"__t_data"+4, one
  RET
isReady:
  SEQI [-8], [-4], #3
  RET
sleepy:
  CALL %N"void idle()", z, #-1
  RET
broken:
  DIVI [8], one, z
  RET
)asm";

int32_t g_pings = 0;
void ping(CMirtoArgs&) { ++g_pings; }
// Stands for a native that reports a failure through the machine's error state and not through its
// block.
void nativeFails(CMirtoArgs&) { setNativeError("CThing::poke - called on NULL object", kMirtoNativeErrorCode); }
// Offsets are in bytes: the result is the word at 0 and the parameter the word at 4, which makes
// an 8-byte block.
void twice(CMirtoArgs& args) { args.setInt(0, 2 * args.getInt(4)); }

}  // namespace

TEST_F(EventCommands, ConditionConstantsIgnoreCase) {
  struct SCase {
    const char* name;
    uint32_t truth;
    int32_t state;
  } cases[] = {{"False", 0, CEventBase::kConstantFalse},
               {"TRUE", 1, CEventBase::kConstantTrue},
               {"", 0, CEventBase::kConstantFalse}};
  for (const SCase& c : cases) {
    CEventCondition condition("bool <actor>_isOpen(@CDoor door)", 4);
    condition.setFunctionName(c.name);
    // Starts at a value that is neither truth value, so the check below proves that the call wrote
    // the block.
    uint32_t block = 77;
    FastString error;
    EXPECT_TRUE(condition.call(&block, 4, &error)) << c.name;
    EXPECT_EQ(block, c.truth) << c.name;
    EXPECT_EQ(condition.getState(), c.state) << c.name;
  }
}

TEST_F(EventCommands, CommandsRefuseTheConstants) {
  CEventCommand command("void <actor>_onOpen()", 0);
  command.setFunctionName("true");
  FastString error;
  EXPECT_FALSE(command.call(nullptr, 0, &error));
  EXPECT_STREQ(error.c_str(),
               "Call of event true failed.'true' or 'false' constants are only allowed for event conditions, not event "
               "commands.");
  char buffer[32];
  EXPECT_FALSE(command.validate(buffer, sizeof buffer));
  // 31 characters and the terminator fill the 32 bytes.
  EXPECT_STREQ(buffer, "'true' or 'false' constants are");  // cut to the buffer
  EXPECT_TRUE(m_host.reports.empty());  // a binding that does not resolve is not a script error
}

TEST_F(EventCommands, AnEmptyCommandDoesNothingAndSucceeds) {
  CEventCommand command("void <actor>_onOpen()", 0);
  FastString error;
  EXPECT_TRUE(command.call(nullptr, 0, &error));
  EXPECT_EQ(command.getState(), CEventBase::kNothing);
  // The binding already calls nothing, so invoke answers at once and starts no thread.
  EXPECT_TRUE(command.invoke(&error));
  EXPECT_EQ(liveThreads(), 0);
}

TEST_F(EventCommands, TheBlockMustHaveTheFrameSize) {
  ASSERT_NE(load("t", kHandlers), nullptr);
  CEventCommand command("void <actor>_onArrive(@CPlatform platform)", 8);
  command.setFunctionName("void onArrive(@CPlatform)");
  uint32_t block = 5;
  FastString error;
  // The binding expects 8 bytes and gets 4. The sizes are compared before the name is looked up,
  // which is why the state stays unresolved although the function exists.
  EXPECT_FALSE(command.call(&block, 4, &error));
  EXPECT_STREQ(error.c_str(),
               "Call of event void onArrive(@CPlatform) failed.STACK FRAME SIZE MISMATCH!!  Expected stack frame to be "
               "8 bytes, received 4 bytes");
  EXPECT_EQ(command.getState(), CEventBase::kUnresolved);  // nothing was called, not even resolved
  EXPECT_FALSE(command.call(&block, 4, nullptr));
  EXPECT_TRUE(m_host.reports.empty());
}

TEST_F(EventCommands, ScriptFunctionsGetTheBlockAndGiveResultsBack) {
  MirtoProgram* p = load("t", kHandlers);
  ASSERT_NE(p, nullptr);
  CEventCommand command("void <actor>_onArrive(@CPlatform platform)", 4);
  command.setFunctionName("void onArrive(@CPlatform)");
  // An arbitrary word standing for an object reference; the handler only stores it in its data,
  // where the test reads it back.
  uint32_t platform = 0x30000;
  FastString error;
  EXPECT_TRUE(command.call(&platform, 4, &error)) << error.c_str();
  EXPECT_EQ(command.getState(), CEventBase::kScriptFunction);
  EXPECT_EQ(command.getValue(), static_cast<uint32_t>(MirtoVirtualMachine::findExport("void onArrive(@CPlatform)")->value));
  EXPECT_EQ(dataWord(p, 0), 0x30000u);
  EXPECT_TRUE(command.call(&platform, 4, nullptr));
  // The handler adds one per run, so 2 shows that the second call ran through the binding resolved
  // by the first.
  EXPECT_EQ(dataWord(p, 4), 2u);
  EXPECT_EQ(liveThreads(), 0);
  EXPECT_EQ(CEventBase::getCallDepth(), 0);

  // The frame is 8 bytes: the result word first, then the argument. A value of 3 turns the leading
  // 77 into 1, and 4 turns it into 0.
  CEventCondition condition("bool <actor>_isReady(int value)", 8);
  condition.setFunctionName("bool isReady(int)");
  for (int32_t value : {3, 4}) {
    uint32_t block[2] = {77, static_cast<uint32_t>(value)};
    EXPECT_TRUE(condition.call(block, 8, &error)) << error.c_str();
    EXPECT_EQ(block[0], value == 3 ? 1u : 0u);
  }
}

// The handler goes idle and never returns. end must kill its thread, or each such call would use
// up a slot; the count is checked after call and again after invoke.
TEST_F(EventCommands, AnIdlingHandlerIsKilledAndTheCallFails) {
  ASSERT_NE(load("t", kHandlers), nullptr);
  CEventCommand command("void <actor>_onWake()", 0);
  command.setFunctionName("void sleepy()");
  FastString error;
  EXPECT_FALSE(command.call(nullptr, 0, &error));
  EXPECT_STREQ(error.c_str(),
               "Call of event void sleepy() failed.Event call became idle - the function did not complete in one frame.");
  EXPECT_EQ(liveThreads(), 0);
  EXPECT_FALSE(command.invoke(&error));
  // The same reason as above, but invoke does not put the event's name in front.
  EXPECT_STREQ(error.c_str(), "Event call became idle - the function did not complete in one frame.");
  EXPECT_EQ(liveThreads(), 0);
}

// With a null error pointer the text goes to the host, and there a line break separates the
// heading from the reason.
TEST_F(EventCommands, FailuresWithoutAnErrorStringGoToTheHost) {
  ASSERT_NE(load("t", kHandlers), nullptr);
  CEventCommand command("void <actor>_onBreak()", 0);
  command.setFunctionName("void broken()");
  EXPECT_FALSE(command.call(nullptr, 0, nullptr));
  ASSERT_EQ(m_host.reports.size(), 1u);
  EXPECT_EQ(m_host.reports[0], "Call of event void broken() failed.\nDivide by zero");
  EXPECT_EQ(liveThreads(), 0);
}

// The name is exported, but as a variable, so the lookup succeeds and the kind check is what
// refuses it.
TEST_F(EventCommands, OnlyFunctionsCanBeBound) {
  static int32_t global = 0;
  MirtoVirtualMachine::declareGlobal("int gCount", &global, 4, nullptr, nullptr);
  CEventCommand command("void <actor>_onOpen()", 0);
  command.setFunctionName("int gCount");
  FastString error;
  EXPECT_FALSE(command.resolve(error));
  EXPECT_STREQ(error.c_str(), "'int gCount' is not a function.  (It is a symbol of kind #68.)");
  EXPECT_EQ(command.getState(), CEventBase::kUnresolved);
}

TEST_F(EventCommands, MissingFunctionsAreToleratedUntilTheFlagIsCleared) {
  CEventCommand command("void <actor>_onOpen()", 0);
  command.setFunctionName("void later()");
  FastString error;
  CEventBase::setTolerateMissingFunctions(true);
  EXPECT_TRUE(command.resolve(error));
  EXPECT_EQ(command.getState(), CEventBase::kUnresolved);
  // resolve answered true, yet there is nothing to call: the call fails without a report and
  // leaves no event call on the stack.
  EXPECT_FALSE(command.call(nullptr, 0, nullptr));  // silently nothing
  EXPECT_FALSE(command.invoke(nullptr));
  EXPECT_TRUE(m_host.reports.empty());
  EXPECT_EQ(CEventBase::getCallDepth(), 0);

  // Once the function exists, the next call resolves it.
  ASSERT_NE(load("t", ".data 4\n.export C \"void later()\" later\nlater:\n MOV @D\"__t_data\"+0, one\n RET\n"),
            nullptr);
  // The tolerated miss left the binding unresolved, so this call looks the name up again and finds
  // the newly loaded function.
  EXPECT_TRUE(command.call(nullptr, 0, &error)) << error.c_str();
  EXPECT_EQ(command.getState(), CEventBase::kScriptFunction);

  CEventBase::setTolerateMissingFunctions(false);
  command.setFunctionName("void never()");
  EXPECT_FALSE(command.call(nullptr, 0, &error));
  EXPECT_STREQ(error.c_str(), "Call of event void never() failed.Function 'void never()' not found");
}

TEST_F(EventCommands, NativesAreCalledWithTheBlock) {
  MirtoVirtualMachine::declareNative(nullptr, "int twice(int value)", twice);
  CEventCondition condition("int <actor>_twice(int value)", 8);
  // The native was declared with a parameter name and is found here without one.
  condition.setFunctionName("int twice(int)");
  uint32_t block[2] = {0, 21};
  FastString error;
  EXPECT_TRUE(condition.call(block, 8, &error)) << error.c_str();
  // The word at offset 4 holds 21, and twice stores 2 * 21 = 42 in the word at 0.
  EXPECT_EQ(block[0], 42u);
  EXPECT_EQ(condition.getState(), CEventBase::kNative);

  g_pings = 0;
  MirtoVirtualMachine::declareNative(nullptr, "void ping()", ping);
  CEventCommand command("void <actor>_ping()", 0);
  command.setFunctionName("void ping()");
  EXPECT_TRUE(command.invoke(&error));
  EXPECT_TRUE(command.call(nullptr, 0, &error));
  // One run from invoke, which uses the record's own buffer, and one from call, which passes the
  // null block on.
  EXPECT_EQ(g_pings, 2);
}

// The native needs 8 bytes, a result and an argument, while the event passes 4. The first half
// meets the check in resolve, the second the one made at the call; both times the block must keep
// its 5.
TEST_F(EventCommands, ANativeWhoseBlockDiffersFromTheFrameDoesNotBind) {
  MirtoVirtualMachine::declareNative(nullptr, "int twice(int value)", twice);
  CEventCommand command("void <actor>_onArrive(@CPlatform platform)", 4);
  command.setFunctionName("int twice(int)");
  uint32_t block = 5;
  FastString error;
  EXPECT_FALSE(command.call(&block, 4, &error));
  EXPECT_STREQ(error.c_str(),
               "Call of event int twice(int) failed.'int twice(int)' takes a 8-byte argument block, but the event "
               "passes 4 bytes");
  EXPECT_EQ(block, 5u);
  EXPECT_EQ(command.getState(), CEventBase::kUnresolved);

  // Bound directly by value, the mismatch is found at the call.
  command.setFunction(static_cast<uint32_t>(MirtoVirtualMachine::findExport("int twice(int)")->value));
  EXPECT_EQ(command.getState(), CEventBase::kNative);
  EXPECT_FALSE(command.call(&block, 4, &error));
  // The two spaces after "event" come from the empty name, as setFunction clears it.
  EXPECT_STREQ(error.c_str(),
               "Call of event  failed.The native takes a 8-byte argument block, but the event passes 4 bytes");
  EXPECT_EQ(block, 5u);
}

TEST_F(EventCommands, ANativeErrorFailsTheCallAndIsCleared) {
  MirtoVirtualMachine::declareNative(nullptr, "void poke()", nativeFails);
  CEventCommand command("void <actor>_poke()", 0);
  command.setFunctionName("void poke()");
  FastString error;
  EXPECT_FALSE(command.call(nullptr, 0, &error));
  EXPECT_STREQ(error.c_str(), "Call of event void poke() failed.CThing::poke - called on NULL object");
  // The code must be back to 0 after each failure, or the next native call would be taken for a
  // failed one.
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0);
  EXPECT_FALSE(command.invoke(&error));
  EXPECT_STREQ(error.c_str(), "CThing::poke - called on NULL object");
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0);
  EXPECT_FALSE(command.call(nullptr, 0, nullptr));
  // Just one report from three failures: call with an error string and invoke both keep the reason
  // away from the host.
  ASSERT_EQ(m_host.reports.size(), 1u);
  EXPECT_EQ(m_host.reports[0], "Call of event void poke() failed.\nCThing::poke - called on NULL object");
}

TEST_F(EventCommands, SetFunctionBindsDirectly) {
  CEventCommand command("void <actor>_onOpen()", 0);
  command.setFunctionName("void something()");
  command.setFunction(0);
  EXPECT_EQ(command.getState(), CEventBase::kNothing);
  EXPECT_STREQ(command.getFunctionName(), "");
  // Values from 1 to 65,535 count as script code addresses. Nothing checks here that code exists
  // at 1234, as the binding is not called.
  command.setFunction(1234);
  EXPECT_EQ(command.getState(), CEventBase::kScriptFunction);
  EXPECT_EQ(command.getValue(), 1234u);
  command.setFunction(kMirtoNativeFunctionBase);
  EXPECT_EQ(command.getState(), CEventBase::kNative);

  CEventCondition condition("bool <actor>_test()", 4);
  condition.setFunction(0);
  // The command above became "calls nothing" for the same 0; the condition's override gives
  // constant false instead.
  EXPECT_EQ(condition.getState(), CEventBase::kConstantFalse);

  CEventCondition copy("bool <actor>_other()", 8);
  copy.setFunctionName("TRUE");
  condition = copy;
  EXPECT_EQ(condition.getFrameSize(), 8);
  EXPECT_STREQ(condition.getFunctionName(), "TRUE");
  // The source was never resolved, so the assignment brings over its name and size but no binding,
  // even though the name is a constant.
  EXPECT_EQ(condition.getState(), CEventBase::kUnresolved);
  condition.setFrameSize("bool <actor>_other()", 4);
  EXPECT_EQ(condition.getFrameSize(), 4);
}

namespace {

CEventCommand* g_recursive = nullptr;
// Invokes the event that is running it, so each round adds one level to the event call stack.
void recurse(CMirtoArgs&) { g_recursive->invoke(nullptr); }

}  // namespace

TEST_F(EventCommands, TheNinthNestedEventCallIsFatal) {
  MirtoVirtualMachine::declareNative(nullptr, "void recurse()", recurse);
  CEventCommand command("void <actor>_recurse()", 0);
  command.setFunctionName("void recurse()");
  g_recursive = &command;
  // Eight nested invokes fill the stack and the ninth exits. The statement runs in a child
  // process, so the depth in this process stays 0 for the tests that follow.
  EXPECT_EXIT(command.invoke(nullptr), ::testing::ExitedWithCode(1),
              "CEventBase::beginCall - call stack overflow calling 'void recurse\\(\\)'.  \\(Check debug output for "
              "call stack - somebody probably forgot to end\\(\\) their call\\)");
}

namespace {

CEventCommand* g_inner = nullptr;
// Starts below any real slot number, so the check for at least 0 fails if fireInner never ran.
int32_t g_threadBefore = -2;
int32_t g_threadAfter = -2;
// Fires a second event from within a running handler and notes the machine's current thread on
// both sides of it.
void fireInner(CMirtoArgs&) {
  g_threadBefore = MirtoVirtualMachine::getCurrentThread();
  g_inner->call(nullptr, 0, nullptr);
  g_threadAfter = MirtoVirtualMachine::getCurrentThread();
}

}  // namespace

TEST_F(EventCommands, EventsNestInsideScriptRuns) {
  MirtoVirtualMachine::declareNative(nullptr, "void fireInner()", fireInner);
  MirtoProgram* p = load("t", R"asm(
.data 8
.export C "void outer()" outer
.export C "void inner()" inner
outer:
  CALL %N"void fireInner()", z, #-1
  ADDI @D"__t_data"+0, @D"__t_data"+0, one
  RET
inner:
  ADDI @D"__t_data"+4, @D"__t_data"+4, one
  RET
)asm");
  ASSERT_NE(p, nullptr);
  CEventCommand inner("void <actor>_inner()", 0);
  inner.setFunctionName("void inner()");
  g_inner = &inner;
  CEventCommand outer("void <actor>_outer()", 0);
  outer.setFunctionName("void outer()");
  FastString error;
  EXPECT_TRUE(outer.invoke(&error)) << error.c_str();
  // The outer handler counts only after its native call returns, so 1 here means it resumed once
  // the inner event was done.
  EXPECT_EQ(dataWord(p, 0), 1u);
  EXPECT_EQ(dataWord(p, 4), 1u);
  EXPECT_GE(g_threadBefore, 0);
  EXPECT_EQ(g_threadAfter, g_threadBefore);  // the outer handler's thread is current again
  EXPECT_EQ(liveThreads(), 0);
  EXPECT_EQ(CEventBase::getCallDepth(), 0);
}

TEST_F(EventCommands, LoadBinaryReadsTheStoredForm) {
  // Four bytes of version, eight characters of name, then four zeros: the terminator and padding
  // from 9 to 12 bytes. The last byte lies beyond the record and marks where reading should stop.
  const uint8_t stored[] = {1, 0, 0, 0, 'v', 'o', 'i', 'd', ' ', 'f', '(', ')', 0, 0, 0, 0, 0xAB};
  CInStreamMemory stream(stored, sizeof stored);
  CEventCommand command("void <actor>_f()", 0);
  // Puts the binding into another state first, so the check for unresolved shows that loading
  // reset it.
  command.setFunction(0);
  EXPECT_TRUE(command.loadBinary(&stream));
  EXPECT_STREQ(command.getFunctionName(), "void f()");
  EXPECT_EQ(command.getState(), CEventBase::kUnresolved);
  EXPECT_EQ(stream.getChar(), 0xAB);  // the padding is skipped

  const uint8_t badVersion[] = {2, 0, 0, 0, 0, 0, 0, 0};
  CInStreamMemory bad(badVersion, sizeof badVersion);
  EXPECT_EXIT(command.loadBinary(&bad), ::testing::ExitedWithCode(1),
              "CEventBase::loadBinary - Bad version 2 must be 1");
  const uint8_t shortStream[] = {1, 0};
  CInStreamMemory cut(shortStream, sizeof shortStream);
  // Two bytes are too few for the version, so loading answers false and does not reach the fatal
  // version check.
  EXPECT_FALSE(command.loadBinary(&cut));
}

TEST_F(EventCommands, AHandlerNeedsAFreeThreadRecord) {
  ASSERT_NE(load("t", kHandlers), nullptr);
  FastString error;
  // Takes each thread record, so the handler's own thread cannot be started.
  for (int32_t i = 0; i < kMirtoMaxThreads; ++i) ASSERT_GE(MirtoVirtualMachine::startThread(1, 0, nullptr, error), 0);
  CEventCommand command("void <actor>_onWake()", 0);
  command.setFunctionName("void sleepy()");
  EXPECT_FALSE(command.call(nullptr, 0, &error));
  EXPECT_STREQ(error.c_str(),
               "Call of event void sleepy() failed.Can't create thread.  Too many threads already active.  (See debug "
               "output for list of active threads)");
  // The event call was pushed before the thread was refused, so a depth of 0 shows that beginCall
  // took it off again.
  EXPECT_EQ(CEventBase::getCallDepth(), 0);
  // The filler threads were never run and would otherwise still occupy their records.
  MirtoVirtualMachine::killAllThreads();
}
