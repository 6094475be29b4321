/*
 * Tests the script interpreter through small assembler programs. A typical test builds the text,
 * loads it under the name "t", runs "void f()" and reads the results back from the program's data
 * block. The run's code tells how it ended: 1 for a thread that finished or was killed, 0 for one
 * that idle() paused, negative for a failure whose text is in error. Natives report through the
 * globals g_sumCalls and g_destroyed, and are declared before a program that names them is loaded.
 * Where a test asks for the thread slot, it goes on to inspect, resume, interrupt or kill that
 * thread.
 */
#include <climits>
#include <cmath>

#include "base/core/string_utils.h"
#include "script/script_test_support.h"

namespace {

using ScriptInterpreter = CScriptTest;

// Takes only an offset because the programs here are all loaded as "t"; a program with another
// name would need dataOperand() directly.
std::string D(int32_t offset) { return dataOperand("t", offset); }

// A program "t" whose function "void f()" runs body and returns.
std::string fn(const std::string& body, int32_t data = 64) {
  // The body supplies its own leading spaces, since labels and instructions share the text, but
  // needs no final newline. A body that ends in a label, such as "h:", is valid: the label then
  // stands for the RET added here. Offsets used through D() have to stay within the data bytes
  // declared in the first line.
  return ".data " + std::to_string(data) + "\n.export C \"void f()\" f\nf:\n" + body + "\n RET\n";
}

// A call frame given as text in place of FRAME in a program, the result
// of running "void f()" with it, and the error of a failed run.
struct SFrameCase {
  const char* frame;
  int32_t result;
  // Compared only when result is negative; successful cases leave it empty.
  const char* error;
};

// Replaces the first FRAME only, so a program can hold one such place. The text must contain it:
// otherwise find() gives npos and replace() throws std::out_of_range. With "4000", the operand
// "%FRAME" becomes "%4000".
std::string atFrame(const char* text, const char* frame) {
  std::string source = text;
  source.replace(source.find("FRAME"), 5, frame);
  return source;
}

}  // namespace

TEST_F(ScriptInterpreter, RunsAStraightLineFunction) {
  MirtoProgram* p = load("t", fn(" ADDI " + D(0) + ", #40, #2"));
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(dataWord(p, 0), 42u);
}

// ---------------------------------------------------------------- arithmetic

namespace {

// Operands and results are raw 32-bit words, so that integer, float and byte operations fit in one
// table and the results are compared bit for bit.
struct SBinaryCase {
  const char* op;
  uint32_t a;
  uint32_t b;
  uint32_t expected;
};

// I() and F() both give the word as it lies in script memory: I(-1) is 0xFFFFFFFF, while F() keeps
// the bits of the float and does not convert its value.
uint32_t I(int32_t v) { return static_cast<uint32_t>(v); }
uint32_t F(float f) { return floatBits(f); }

}  // namespace

TEST_F(ScriptInterpreter, IntegerFloatAndComparisonOperations) {
  const float nan = std::nanf("");
  // The MODI rows fix the sign rule. For -7 and 3 the C remainder is -1, and the divisor is added
  // to give 2; with a divisor of -3 the C remainder stays, 1 for 7 and -1 for -7. MODF treats -1
  // and 3 alike and gives 2. The SEQF row with 0 and -0 shows that floats are compared as numbers,
  // as their words differ.
  const SBinaryCase cases[] = {
      {"ADDI", I(2), I(3), I(5)},
      {"ADDI", I(INT_MAX), I(1), I(INT_MIN)},  // wraps modulo 2^32
      {"SUBI", I(2), I(5), I(-3)},
      {"MULI", I(65536), I(65536), I(0)},
      {"MULI", I(-3), I(4), I(-12)},
      {"DIVI", I(7), I(2), I(3)},
      {"DIVI", I(-7), I(2), I(-3)},             // truncates toward zero
      {"DIVI", I(INT_MIN), I(-1), I(INT_MIN)},  // defined: wraps, no trap
      {"MODI", I(7), I(3), I(1)},
      {"MODI", I(-7), I(3), I(2)},
      {"MODI", I(7), I(-3), I(1)},
      {"MODI", I(-7), I(-3), I(-1)},
      {"MODI", I(INT_MIN), I(-1), I(0)},  // defined: no trap
      {"ADDF", F(1.5f), F(2.25f), F(3.75f)},
      {"SUBF", F(1.5f), F(2.25f), F(-0.75f)},
      {"MULF", F(1.5f), F(-2.0f), F(-3.0f)},
      {"DIVF", F(1.0f), F(4.0f), F(0.25f)},
      {"MODF", F(5.5f), F(2.0f), F(1.5f)},
      {"MODF", F(-1.0f), F(3.0f), F(2.0f)},
      {"SLTI", I(-1), I(2), 1},
      {"SLTI", I(2), I(2), 0},
      {"SLEI", I(2), I(2), 1},
      {"SLEI", I(3), I(2), 0},
      {"SEQI", I(5), I(5), 1},
      {"SNEI", I(5), I(5), 0},
      {"SLTF", F(-1.0f), F(0.5f), 1},
      {"SLEF", F(0.5f), F(0.5f), 1},
      {"SLEF", F(0.75f), F(0.5f), 0},
      {"SEQF", F(nan), F(nan), 0},
      {"SEQF", F(0.0f), F(-0.0f), 1},
      {"SNEF", F(nan), F(1.0f), 1},
      {"SNEF", F(2.0f), F(2.0f), 0},
      {"SEQB", 0x100, 0, 1},  // only the lowest byte counts
      {"SEQB", 2, 1, 1},
      {"SNEB", 0x100, 1, 1},
      {"SNEB", 0, 0, 0},
  };
  for (const SBinaryCase& c : cases) {
    MirtoVirtualMachine::initVM();
    // The result goes to offset 0 and the operands come from offsets 4 and 8, so the same program
    // text serves for integers, floats and bytes, with just the opcode changed.
    MirtoProgram* p = load("t", fn(std::string(" ") + c.op + " " + D(0) + ", " + D(4) + ", " + D(8)));
    ASSERT_NE(p, nullptr);
    setDataWord(p, 4, c.a);
    setDataWord(p, 8, c.b);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), 1) << c.op << " " << error.c_str();
    EXPECT_EQ(dataWord(p, 0), c.expected) << c.op << " " << c.a << " " << c.b;
  }
}

TEST_F(ScriptInterpreter, DivisionsByZeroFailWithCodeMinus4) {
  const char* ops[] = {"DIVI", "MODI", "DIVF", "MODF", "DIVVF"};
  for (const char* op : ops) {
    MirtoVirtualMachine::initVM();
    // The operands stand 16 bytes apart so that DIVVF, which reads a 12-byte vector, can share the
    // layout with the scalar operations.
    MirtoProgram* p = load("t", fn(std::string(" ") + op + " " + D(0) + ", " + D(16) + ", " + D(32)));
    ASSERT_NE(p, nullptr);
    // Only the dividend is set. The divisor at offset 32 is left alone, so the test relies on a
    // data block that starts out as zeros. The word 7 is a tiny float for DIVF and MODF, which
    // does not matter, because the zero divisor decides the result.
    setDataWord(p, 16, 7);
    FastString error;
    int32_t slot = -1;
    EXPECT_EQ(run("void f()", {}, error, &slot), -4) << op;
    // The division is the first instruction of the program, so its address is the code base.
    EXPECT_STREQ(error.c_str(), "Divide by zero");
    // The thread stays on the failing instruction.
    EXPECT_EQ(MirtoVirtualMachine::getThread(slot).codeAddress, p->getCodeBase());
  }
}

TEST_F(ScriptInterpreter, ConversionsBetweenIntFloatAndText) {
  // FTOI rounds down, not toward zero: -1.5 gives -2, whereas DIVI turns -7 / 2 into -3. NaN and
  // 3.0e9, which is above INT_MAX, both give INT_MIN, so scripts see one fixed value where a plain
  // C++ cast would be undefined.
  struct SCase {
    const char* op;
    uint32_t a;
    uint32_t expected;
  } cases[] = {
      {"FTOI", F(-1.5f), I(-2)},
      {"FTOI", F(2.9f), I(2)},
      {"FTOI", F(std::nanf("")), I(INT_MIN)},  // defined for values no int holds
      {"FTOI", F(3.0e9f), I(INT_MIN)},
      {"ITOF", I(-7), F(-7.0f)},
      {"MOV", 0xDEADBEEF, 0xDEADBEEF},
  };
  for (const SCase& c : cases) {
    MirtoVirtualMachine::initVM();
    MirtoProgram* p = load("t", fn(std::string(" ") + c.op + " " + D(0) + ", " + D(4)));
    ASSERT_NE(p, nullptr);
    setDataWord(p, 4, c.a);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), 1) << c.op;
    EXPECT_EQ(dataWord(p, 0), c.expected) << c.op;
  }
}

TEST_F(ScriptInterpreter, FormatsNumbersBooleansAndVectorsAsStrings) {
  // The operand is a list of words because VTOS reads three of them, at offsets 4, 8 and 12; the
  // others read one.
  struct SCase {
    const char* op;
    std::vector<uint32_t> a;
    const char* expected;
  } cases[] = {
      {"ITOS", {I(-12)}, "-12"},       {"FTOS", {F(0.5f)}, "0.5"},
      {"FTOS", {F(1.0e20f)}, "1e+20"}, {"BTOS", {0x100}, "false"},  // lowest byte 0
      {"BTOS", {1}, "true"},           {"VTOS", {F(1.0f), F(2.0f), F(3.0f)}, "{1, 2, 3}"},
  };
  for (const SCase& c : cases) {
    MirtoVirtualMachine::initVM();
    // The text is made in a String on the stack, copied to data offset 0 and then released on the
    // stack. The data slot must keep the text by its own reference, because the test reads it
    // after the run, when [8] has long been destroyed.
    MirtoProgram* p = load(
        "t", fn(std::string(" CTRSTR [8], z\n ") + c.op + " [8], " + D(4) + "\n MOVS " + D(0) + ", [8]\n DTRSTR [8]"));
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < c.a.size(); ++i) setDataWord(p, 4 + 4 * static_cast<int32_t>(i), c.a[i]);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), 1) << c.op << " " << error.c_str();
    EXPECT_STREQ(CMirtoString::textOf(dataWord(p, 0)), c.expected) << c.op;
  }
}

TEST_F(ScriptInterpreter, VectorOperations) {
  // MULVF and DIVVF take a single float as second operand, so only b[0] counts there. DOTV writes
  // one word, 1*4 + 2*5 + 3*6 = 32, which is why resultWords limits the comparison. The fractions
  // used are exact in binary, so the floats can be compared for equality.
  struct SCase {
    const char* op;
    float a[3];
    float b[3];
    float expected[3];
    int32_t resultWords;
  } cases[] = {
      {"ADDV", {1, 2, 3}, {10, 20, 30}, {11, 22, 33}, 3}, {"SUBV", {1, 2, 3}, {10, 20, 30}, {-9, -18, -27}, 3},
      {"MULVF", {1, 2, 3}, {2, 0, 0}, {2, 4, 6}, 3},      {"DIVVF", {1, 2, 3}, {4, 0, 0}, {0.25f, 0.5f, 0.75f}, 3},
      {"DOTV", {1, 2, 3}, {4, 5, 6}, {32, 0, 0}, 1},
  };
  for (const SCase& c : cases) {
    MirtoVirtualMachine::initVM();
    // Three vectors of 12 bytes lie side by side at offsets 0, 12 and 24; a smaller step would let
    // the result overwrite an operand.
    MirtoProgram* p = load("t", fn(std::string(" ") + c.op + " " + D(0) + ", " + D(12) + ", " + D(24)));
    ASSERT_NE(p, nullptr);
    for (int32_t i = 0; i < 3; ++i) {
      setDataFloat(p, 12 + 4 * i, c.a[i]);
      setDataFloat(p, 24 + 4 * i, c.b[i]);
    }
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), 1) << c.op;
    for (int32_t i = 0; i < c.resultWords; ++i) EXPECT_EQ(dataFloat(p, 4 * i), c.expected[i]) << c.op << " " << i;
  }
}

TEST_F(ScriptInterpreter, MovvSeqvAndSnevCompareWholeVectors) {
  // The vector at 24 is copied to 12 and compared with its source, then with the one at 36. The
  // results of the two comparisons are single words at 0 and 4, below the first vector.
  MirtoProgram* p = load("t", fn(" MOVV " + D(12) + ", " + D(24) + "\n SEQV " + D(0) + ", " + D(12) + ", " + D(24) +
                                 "\n SNEV " + D(4) + ", " + D(12) + ", " + D(36)));
  ASSERT_NE(p, nullptr);
  for (int32_t i = 0; i < 3; ++i) {
    setDataFloat(p, 24 + 4 * i, 1.0f + static_cast<float>(i));
    setDataFloat(p, 36 + 4 * i, 1.0f + static_cast<float>(i));
  }
  // Offset 44 is the third component of the vector at 36, making it (1, 2, 3.5) against (1, 2, 3).
  // A comparison that stopped after one or two components would miss the difference.
  setDataFloat(p, 44, 3.5f);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1);
  EXPECT_EQ(dataFloat(p, 20), 3.0f);
  EXPECT_EQ(dataWord(p, 0), 1u);
  EXPECT_EQ(dataWord(p, 4), 1u);  // z differs
}

// ---------------------------------------------------------------- jumps

TEST_F(ScriptInterpreter, ConditionalJumpsGoToTheirOffsetOnlyWhenTrue) {
  const float nan = std::nanf("");
  // With NaN on one side, "less" and "equal" are false and "not equal" is true, so JLTF and JEQF
  // fall through and JNEF jumps. The byte jumps look at the lowest byte as a truth value: 0x100
  // equals 0, and 2 equals 1.
  struct SCase {
    const char* op;
    uint32_t a;
    uint32_t b;
    bool taken;
  } cases[] = {
      {"JLTI", I(-2), I(1), true},   {"JLTI", I(1), I(1), false},     {"JLTF", F(0.5f), F(1), true},
      {"JLTF", F(nan), F(1), false}, {"JLEI", I(1), I(1), true},      {"JLEI", I(2), I(1), false},
      {"JLEF", F(1), F(1), true},    {"JLEF", F(2), F(1), false},     {"JEQI", I(4), I(4), true},
      {"JEQI", I(4), I(5), false},   {"JEQF", F(nan), F(nan), false}, {"JEQF", F(2), F(2), true},
      {"JEQB", 0x100, 0, true},      {"JEQB", 1, 0, false},           {"JNEI", I(4), I(5), true},
      {"JNEI", I(4), I(4), false},   {"JNEF", F(nan), F(1), true},    {"JNEF", F(1), F(1), false},
      {"JNEB", 2, 0, true},          {"JNEB", 2, 1, false},
  };
  for (const SCase& c : cases) {
    MirtoVirtualMachine::initVM();
    // Falling through stores 1 and returns before the label; jumping stores 2. Neither value is 0,
    // so a program that reached neither store would fail the test as well.
    MirtoProgram* p = load("t", fn(std::string(" ") + c.op + " #yes, " + D(4) + ", " + D(8) + "\n MOV " + D(0) +
                                   ", #1\n RET\nyes:\n MOV " + D(0) + ", #2"));
    ASSERT_NE(p, nullptr);
    setDataWord(p, 4, c.a);
    setDataWord(p, 8, c.b);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), 1) << c.op;
    EXPECT_EQ(dataWord(p, 0), c.taken ? 2u : 1u) << c.op << " " << c.a << " " << c.b;
  }
}

TEST_F(ScriptInterpreter, JumpsTakeTheirOffsetFromAStackSlot) {
  // The slot holds the offset from the MOV to yes; the jump stands three
  // words after the MOV, so it lands three words after yes.
  MirtoProgram* p = load("t", fn(" MOV [8], #yes\n JEQI [8], z, z\n MOV " + D(0) +
                                 ", #1\n RET\nyes:\n MOV [12], #3\n MOV " + D(0) + ", #2"));
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(dataWord(p, 0), 2u);
}

TEST_F(ScriptInterpreter, StackSlotsAreCheckedAgainstTheCalleesFrame) {
  // The same instructions run inside the stack from one frame and past its
  // end from a deeper one.
  const char* text = R"asm(
.data 8
.export C "void f()" f
f:
  CALL %C"void g()", #8, z
  CALL %C"void g()", %FRAME, z
  MOV @D"__t_data"+0, one
  RET
.export C "void g()" g
g:
  MOV [85], one
  ADDI [90], [85], one
  MOV @D"__t_data"+4, [90]
  RET
)asm";
  // A callee's frame starts at the caller's plus the given offset, and f's own frame starts at 0.
  // With 4000, g uses positions 4085 and 4090, inside the 4096 bytes. With 4006, [85] is 4091 and
  // passes, but [90] is 4096, so the ADDI fails. With 4011, [85] is already 4096 and the first MOV
  // fails.
  const SFrameCase cases[] = {
      {"4000", 1, ""},
      {"4006", -5, "Stack overflow in dest operand"},
      {"4011", -5, "Stack overflow in dest operand"},
  };
  for (const SFrameCase& c : cases) {
    MirtoVirtualMachine::initVM();
    MirtoProgram* p = load("t", atFrame(text, c.frame));
    ASSERT_NE(p, nullptr);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), c.result) << c.frame;
    if (c.result < 0) {
      EXPECT_STREQ(error.c_str(), c.error) << c.frame;
    } else {
      EXPECT_EQ(dataWord(p, 0), 1u);
      EXPECT_EQ(dataWord(p, 4), 2u);
    }
  }
}

TEST_F(ScriptInterpreter, VectorAndStringJumpsAndSets) {
  // The strings fill data slots 0, 4 and 8. Behind each jump that should be taken stands a RET, so
  // a wrong decision ends the program early and leaves the later markers at 0. The vector at 28 is
  // compared with itself: JEQV has to jump, and JNEV has to fall through to the store at 44.
  MirtoProgram* p = load("t", R"asm(
.data 64
.string "Hello"
.string "hELLO"
.string "world"
.export C "void f()" f
f:
  JEQS #s1, @D"__t_data"+0, @D"__t_data"+4   ; equal without regard to case
  RET
s1:
  MOV @D"__t_data"+12, #1
  JNES #s2, @D"__t_data"+0, @D"__t_data"+8
  RET
s2:
  MOV @D"__t_data"+16, #1
  SEQS @D"__t_data"+20, @D"__t_data"+4, @D"__t_data"+8
  SNES @D"__t_data"+24, @D"__t_data"+4, @D"__t_data"+8
  JEQV #s3, @D"__t_data"+28, @D"__t_data"+28
  RET
s3:
  MOV @D"__t_data"+40, #1
  JNEV #s4, @D"__t_data"+28, @D"__t_data"+28
  MOV @D"__t_data"+44, #1
s4:
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(dataWord(p, 12), 1u);
  EXPECT_EQ(dataWord(p, 16), 1u);
  EXPECT_EQ(dataWord(p, 20), 0u);
  EXPECT_EQ(dataWord(p, 24), 1u);
  EXPECT_EQ(dataWord(p, 40), 1u);
  EXPECT_EQ(dataWord(p, 44), 1u);  // JNEV not taken
}

TEST_F(ScriptInterpreter, StringsAreSharedJoinedAndReleased) {
  // Taken before the load, so that the blocks of the program's own strings "ab" and "cd" are part
  // of the balance checked at the end.
  const int32_t blocksBefore = getStringHeap().getAllocatedBlocks();
  MirtoProgram* p = load("t", R"asm(
.data 32
.string "ab"
.string "cd"
.export C "void f()" f
f:
  CTRSTR [8], z
  ADDS [8], @D"__t_data"+0, @D"__t_data"+4
  MOVS @D"__t_data"+8, [8]
  MOVS @D"__t_data"+12, @D"__t_data"+0
  DTRSTR [8]
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_STREQ(CMirtoString::textOf(dataWord(p, 8)), "abcd");
  // Comparing the words, not the texts, is what shows the sharing: two separate copies of "ab"
  // would have the same text but different values.
  EXPECT_EQ(dataWord(p, 12), dataWord(p, 0));  // shared, not copied
  // Data slots 8 and 12 are not program strings: clear them as compiled
  // code would before the program goes.
  CMirtoString::clearSlot(MirtoVirtualMachine::dataSpace() + p->getDataBase() + 8);
  CMirtoString::clearSlot(MirtoVirtualMachine::dataSpace() + p->getDataBase() + 12);
  MirtoVirtualMachine::unloadProgramByName("t");
  EXPECT_EQ(getStringHeap().getAllocatedBlocks(), blocksBefore);
}

TEST_F(ScriptInterpreter, ForgedStringValuesAreRefused) {
  MirtoProgram* p = load("t", fn(" MOVS " + D(0) + ", " + D(4)));
  ASSERT_NE(p, nullptr);
  setDataWord(p, 4, 0x1234);  // not the text of a live string-heap block
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), -2);
  EXPECT_STREQ(error.c_str(), "Invalid String in src1 operand");
}

// ---------------------------------------------------------------- operand modes

TEST_F(ScriptInterpreter, EveryOperandModeReadsItsValue) {
  struct SCase {
    const char* operand;
    uint32_t expected;
  } cases[] = {
      {"z", 0},          {"one", 1},   {"#-5", I(-5)}, {"%100000", 100000},
      {"%1.5", F(1.5f)}, {"[12]", 77},  // stack at fp + 12, set up below
      {"{12}", 77},                     // the same with a 32-bit offset
      {"[16]->4", 0xAB},                // pointer at fp + 16 (the data block's address) plus 4
  };
  for (const SCase& c : cases) {
    MirtoVirtualMachine::initVM();
    // Each program first prepares the stack, 77 at [12] and the address of the data block at [16],
    // and then reads the operand under test into offset 8. Cases that need neither simply ignore
    // them.
    MirtoProgram* p = load("t", fn(" MOV [12], #77\n LEA [16], " + D(0) + "\n MOV " + D(8) + ", " + c.operand));
    ASSERT_NE(p, nullptr);
    // Read by "[16]->4", which adds 4 to the pointer in [16] and so arrives at this word.
    setDataWord(p, 4, 0xAB);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), 1) << c.operand << " " << error.c_str();
    EXPECT_EQ(dataWord(p, 8), c.expected) << c.operand;
  }
  // Mode 5: an absolute address.
  MirtoVirtualMachine::initVM();
  MirtoProgram* p = load("t", fn(" MOV " + D(8) + ", " + D(4)));
  setDataWord(p, 4, 99);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1);
  EXPECT_EQ(dataWord(p, 8), 99u);
}

TEST_F(ScriptInterpreter, WritesToImmediateDestinationsChangeOnlyTheTemporary) {
  MirtoProgram* p =
      load("t", fn(" MOV #3, #7\n MOV z, #7\n MOV one, #7\n MOV " + D(0) + ", one\n MOV " + D(4) + ", z"));
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1);
  EXPECT_EQ(dataWord(p, 0), 1u);
  EXPECT_EQ(dataWord(p, 4), 0u);
}

TEST_F(ScriptInterpreter, LeaGivesScriptAddressesOfDataAndStack) {
  MirtoProgram* p = load("t", fn(" LEA " + D(0) + ", " + D(8) + "\n LEA " + D(4) + ", [20]"));
  ASSERT_NE(p, nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), 1);
  EXPECT_EQ(dataWord(p, 0), p->getDataAddress() + 8);
  // Stack addresses depend on the thread, so the slot that run() reports is needed to work out the
  // expected value.
  EXPECT_EQ(dataWord(p, 4), MirtoVirtualMachine::getStackAddress(slot, 20));
  // The upper 16 bits of a script address select its memory region, and the lower 16 are the
  // position within it.
  EXPECT_EQ(dataWord(p, 0) & 0xFFFF0000u, kMirtoDataSpaceAddress);
}

TEST_F(ScriptInterpreter, StackPositionsAreChecked) {
  // Stack operands and pointers follow different rules. For a stack operand the first byte must
  // lie in 0 to 4095: [4095] passes although a word is four bytes, and a vector at [4090] would
  // reach 4101. A pointer must have its whole target inside the region, so 0x13FFE is refused with
  // two of its four bytes still inside. Bad positions give -5, bad pointers -2, and the message
  // names the operand.
  struct SCase {
    const char* body;
    int32_t result;
    const char* error;
  } cases[] = {
      {" MOV [4095], z", 1, ""},   // the last stack byte is a valid position
      {" MOVV [4090], z", 1, ""},  // reaching past the end corrupts nothing
      {" MOV [4096], z", -5, "Stack overflow in dest operand"},
      {" MOV [-1], z", -5, "Stack underflow in dest operand"},
      {" MOV [0], [4096]", -5, "Stack overflow in src1 operand"},
      {" ADDI [0], z, [-1]", -5, "Stack underflow in src2 operand"},
      {" ADDI [0], z, {-100000}", -5, "Stack underflow in src2 operand"},
      {" MOV [0], [4092]->0", -2, "Invalid pointer in src1 operand"},  // null pointer slot
      {" ADDI [0], z, [8]->4", -2, "Invalid pointer in src2 operand"},
      {" MOV @0, z", -2, "Invalid pointer in dest operand"},
      {" MOV @0x10000, @0x7FFF0000", -2, "Invalid pointer in src1 operand"},  // unmapped window
      {" MOV @0x13FFE, z", -2, "Invalid pointer in dest operand"},            // straddles the data space's end
  };
  for (const SCase& c : cases) {
    MirtoVirtualMachine::initVM();
    ASSERT_NE(load("t", fn(c.body)), nullptr);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), c.result) << c.body;
    if (c.result < 0) {
      EXPECT_STREQ(error.c_str(), c.error) << c.body;
    }
  }
}

TEST_F(ScriptInterpreter, ReferencesToReleasedObjectsResolveToNothing) {
  int32_t object[4] = {5, 6, 7, 8};
  static const SMirtoObjectType type = {"Thing", nullptr};
  // The reference is copied to the stack and followed from there with an offset in bytes: 8 bytes
  // into an array of 32-bit integers is object[2], which holds 7.
  MirtoProgram* p = load("t", fn(" MOV [8], " + D(4) + "\n MOV " + D(0) + ", [8]->8"));
  ASSERT_NE(p, nullptr);
  setDataWord(p, 4, MirtoVirtualMachine::getObjectRef(object, sizeof object, &type));
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1);
  EXPECT_EQ(dataWord(p, 0), 7u);
  MirtoVirtualMachine::releaseObject(object);
  // The data slot still holds the old reference, since releasing an object does not search script
  // memory for copies. What changes is that the value no longer resolves, so the second run fails
  // instead of reading host memory.
  EXPECT_EQ(run("void f()", {}, error), -2);
  EXPECT_STREQ(error.c_str(), "Invalid pointer in src1 operand");
}

TEST_F(ScriptInterpreter, InvalidOpcodesFail) {
  const char* words[] = {"0002", "0042", "007F"};
  // The same opcodes as in words, in decimal as the message prints them: 0x42 is 66 and 0x7F is
  // 127. The mode bits above the low seven are zero.
  const int32_t numbers[] = {2, 66, 127};
  for (int32_t i = 0; i < 3; ++i) {
    MirtoVirtualMachine::initVM();
    ASSERT_NE(load("t", fn(std::string(" .raw ") + words[i])), nullptr);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), -7);
    EXPECT_STREQ(error.c_str(), String::makeFormatted("Invalid opcode %d", numbers[i]).c_str());
  }
}

TEST_F(ScriptInterpreter, TenThousandInstructionsPerRun) {
  // The jump compares zero with zero, so the loop has no way out of its own. The limit must report
  // -3 and not 0, which would mean a paused thread that may be resumed. The counter at offset 0
  // rises once per two instructions and so shows where the run stopped.
  MirtoProgram* p = load("t", fn("loop:\n ADDI " + D(0) + ", " + D(0) + ", one\n JEQI #loop, z, z"));
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), -3);
  EXPECT_STREQ(error.c_str(), "Infinite loop.  (Missing idle() call?)");
  // The 10,001st instruction is an ADDI: 5,001 of them ran.
  EXPECT_EQ(dataWord(p, 0), 5001u);
}

// ---------------------------------------------------------------- calls

namespace {

// Counts calls of both nativeSum and nativeTwoVectors; a test that reads it resets it first.
int32_t g_sumCalls = 0;
void nativeSum(CMirtoArgs& args) {
  ++g_sumCalls;
  // A native that returns a value finds the result at offset 0 of its block and the arguments
  // after it, here at 4 and 8. A void native has its first argument at 0, as in nativeDestroyA
  // below.
  args.setInt(0, args.getInt(4) + args.getInt(8));
}
void nativeIdle(CMirtoArgs&) {
  // Using up the time slice is all that idle() does: the interpreter sees it after the call and
  // leaves the thread ready to go on.
  MirtoVirtualMachine::getThread(MirtoVirtualMachine::getCurrentThread()).timeSlice = 0.0f;
}
void nativeFail(CMirtoArgs&) { setNativeError("CThing::fail - called on NULL object", kMirtoNativeErrorCode); }
// Ends the thread while its own call is still in progress, so the interpreter has to notice on
// return and not carry on with that slot.
void nativeKillMe(CMirtoArgs&) { MirtoVirtualMachine::killThread(MirtoVirtualMachine::getCurrentThread()); }
void nativeTwoVectors(CMirtoArgs&) { ++g_sumCalls; }

}  // namespace

TEST_F(ScriptInterpreter, CallsVmFunctionsAndReturns) {
  // The block at [8] holds the result and then the argument, 8 bytes in all, and the frame offset
  // 16 is its end. So the callee sees the same two words at [-8] and [-4], doubles 21 and leaves
  // 42 where f reads it as [8].
  MirtoProgram* p = load("t", R"asm(
.data 16
.export C "void f()" f
.export C "int twice(int)" twice
f:
  ENTER #24
  MOV [12], #21
  CALL %C"int twice(int)", #16, z   ; argument block at fp+8: result, value
  MOV @D"__t_data"+0, [8]
  RET
twice:                              ; result at fp-8, value at fp-4
  ADDI [-8], [-4], [-4]
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(dataWord(p, 0), 42u);
}

TEST_F(ScriptInterpreter, CallFrameLimits) {
  const char* text = R"asm(
.data 4
.export C "void f()" f
.export C "void g()" g
f:
  CALL %C"void g()", %FRAME, z
  MOV @D"__t_data"+0, one
  RET
g:
  RET
)asm";
  // The call needs some room above the new frame even though g uses no stack: 4080 is still inside
  // the 4096 bytes but is refused, while 4076 passes. ENTER checks its size too, and reports a
  // shorter message than CALL does.
  const SFrameCase cases[] = {
      {"4076", 1, ""},
      {"4080", -5, "Stack overflow calling VM function"},
      {"-4", -5, "Stack underflow calling VM function"},
  };
  for (const SFrameCase& c : cases) {
    MirtoVirtualMachine::initVM();
    ASSERT_NE(load("t", atFrame(text, c.frame)), nullptr);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), c.result) << c.frame;
    if (c.result < 0) {
      EXPECT_STREQ(error.c_str(), c.error);
    }
  }
  MirtoVirtualMachine::initVM();
  ASSERT_NE(load("t", fn(" ENTER #4080")), nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), -5);
  EXPECT_STREQ(error.c_str(), "Stack overflow");
}

TEST_F(ScriptInterpreter, CallsNativesWithTheirArgumentBlock) {
  // Declared with parameter names and called without them: the signature is matched by its types,
  // so "int sum(int a, int b)" answers to "int sum(int,int)".
  MirtoVirtualMachine::declareNative(nullptr, "int sum(int a, int b)", nativeSum);
  MirtoProgram* p =
      load("t", fn(" MOV [12], #2\n MOV [16], #40\n CALL %N\"int sum(int,int)\", z, #8\n MOV " + D(0) + ", [8]"));
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(dataWord(p, 0), 42u);
}

TEST_F(ScriptInterpreter, NativeArgumentBlocksMustLieInsideTheStack) {
  // Two vectors of 12 bytes and no result make a block of 24 bytes.
  MirtoVirtualMachine::declareNative(nullptr, "void two(Vector a, Vector b)", nativeTwoVectors);
  EXPECT_EQ(MirtoVirtualMachine::getNativeBlockSize(MirtoVirtualMachine::findExport("void two(Vector,Vector)")->value),
            24);
  struct SCase {
    const char* offset;
    int32_t result;
  } cases[] = {{"#4072", 1}, {"#4076", -5}, {"#4080", -5}, {"#-1", 1}};
  for (const SCase& c : cases) {
    g_sumCalls = 0;
    MirtoVirtualMachine::initVM();
    MirtoVirtualMachine::declareNative(nullptr, "void two(Vector a, Vector b)", nativeTwoVectors);
    ASSERT_NE(load("t", fn(std::string(" CALL %N\"void two(Vector,Vector)\", z, ") + c.offset)), nullptr);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), c.result) << c.offset;
    // On overflow the native must not have been entered at all, which the result code alone would
    // not show.
    EXPECT_EQ(g_sumCalls, c.result == 1 ? 1 : 0) << c.offset;
    if (c.result < 0) {
      EXPECT_STREQ(error.c_str(), "Stack overflow calling native function");
    }
  }
}

TEST_F(ScriptInterpreter, OnlyDeclaredNativesCanBeCalled) {
  struct SCase {
    const char* function;
    const char* error;
  } cases[] = {
      {"z", "Call of NULL function"},
      {"%66537", "Call of invalid native function 0x000103E9"},  // index 1000: not declared
      {"%-1", "Call of invalid native function 0xFFFFFFFF"},
  };
  for (const SCase& c : cases) {
    MirtoVirtualMachine::initVM();
    ASSERT_NE(load("t", fn(std::string(" CALL ") + c.function + ", z, #-1")), nullptr);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), -2) << c.function;
    EXPECT_STREQ(error.c_str(), c.error);
  }
}

// A failing native leaves the thread on its CALL, here the first instruction, so the MOV after it
// does not run. The pending error code is reset once it has been reported; left standing, it would
// be blamed on a later call.
TEST_F(ScriptInterpreter, NativeErrorsEndTheRunAndAreCleared) {
  MirtoVirtualMachine::declareNative(nullptr, "void fail()", nativeFail);
  MirtoProgram* p = load("t", fn(" CALL %N\"void fail()\", z, #-1\n MOV " + D(0) + ", one"));
  ASSERT_NE(p, nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), -10);
  EXPECT_STREQ(error.c_str(), "CThing::fail - called on NULL object");
  EXPECT_EQ(dataWord(p, 0), 0u);
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).codeAddress, p->getCodeBase());
  EXPECT_EQ(MirtoVirtualMachine::getNativeErrorCode(), 0);
}

TEST_F(ScriptInterpreter, IdleEndsTheSliceAndTheThreadResumesAfterTheCall) {
  MirtoVirtualMachine::declareNative(nullptr, "void idle()", nativeIdle);
  MirtoProgram* p = load("t", fn(" CALL %N\"void idle()\", z, #-1\n MOV " + D(0) + ", one"));
  ASSERT_NE(p, nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), 0);
  EXPECT_STREQ(error.c_str(), "Thread did not complete immediately, idle() was called.");
  EXPECT_EQ(dataWord(p, 0), 0u);
  // The second run must begin after the CALL. If it began on it, idle() would end the slice again
  // and the result would be 0 once more.
  EXPECT_EQ(MirtoVirtualMachine::runThreadNow(slot, error), 1);
  EXPECT_EQ(dataWord(p, 0), 1u);
}

TEST_F(ScriptInterpreter, ANativeThatKillsItsOwnThreadEndsTheRun) {
  MirtoVirtualMachine::declareNative(nullptr, "void killMe()", nativeKillMe);
  MirtoProgram* p = load("t", fn(" CALL %N\"void killMe()\", z, #-1\n MOV " + D(0) + ", one"));
  ASSERT_NE(p, nullptr);
  FastString error;
  int32_t slot = -1;
  // The run counts as finished, not as failed, although the MOV was not reached. The freed slot
  // shows a code address of -1 and handle 0.
  EXPECT_EQ(run("void f()", {}, error, &slot), 1);
  EXPECT_EQ(dataWord(p, 0), 0u);
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).codeAddress, -1);
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).handle, 0);
}

// ---------------------------------------------------------------- destructors and exceptions

namespace {

// Destroyed addresses in the order in which the destructors ran, which lets tests check the order
// as well as the number.
std::vector<uint32_t> g_destroyed;
void nativeDestroyA(CMirtoArgs& args) { g_destroyed.push_back(args.getRaw(0)); }
// Sets the top bit to tell its entries from those of nativeDestroyA. This works as long as script
// addresses stay below 0x80000000.
void nativeDestroyB(CMirtoArgs& args) { g_destroyed.push_back(args.getRaw(0) | 0x80000000u); }

class ScriptDestructors : public CScriptTest {
 protected:
  void SetUp() override {
    CScriptTest::SetUp();
    // The list is global and would otherwise keep the entries of the test before.
    g_destroyed.clear();
    MirtoVirtualMachine::declareNative(nullptr, "void destroyA(int address)", nativeDestroyA);
    MirtoVirtualMachine::declareNative(nullptr, "void destroyB(int address)", nativeDestroyB);
    MirtoVirtualMachine::declareNative(nullptr, "void idle()", nativeIdle);
  }
};

}  // namespace

TEST_F(ScriptDestructors, DtrRunsTheRecordedDestructor) {
  // CTR records the address of [8] together with its destructor; the z in the middle means the
  // running thread. DTR runs the destructor and takes the record away, so the RET that follows
  // must not run it again, hence exactly one entry.
  ASSERT_NE(load("t", fn(" CTR [8], z, %N\"void destroyA(int)\"\n DTR [8]")), nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), 1);
  ASSERT_EQ(g_destroyed.size(), 1u);
  EXPECT_EQ(g_destroyed[0], MirtoVirtualMachine::getStackAddress(slot, 8));
}

TEST_F(ScriptDestructors, ReturnFromTheOutermostFrameRunsWhatIsLeft) {
  ASSERT_NE(load("t", fn(" CTR [8], z, %N\"void destroyA(int)\"\n CTR [12], z, %N\"void destroyB(int)\"")), nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), 1);
  ASSERT_EQ(g_destroyed.size(), 2u);
  EXPECT_EQ(g_destroyed[0], MirtoVirtualMachine::getStackAddress(slot, 12) | 0x80000000u);  // last recorded first
  EXPECT_EQ(g_destroyed[1], MirtoVirtualMachine::getStackAddress(slot, 8));
}

TEST_F(ScriptDestructors, VmFunctionsAsDestructorsRunOnTemporaryThreads) {
  // The destructor gets the address as an ordinary int argument at [-4]. It has to be the address
  // on f's stack, whatever stack the destructor itself runs on.
  MirtoProgram* p = load("t", R"asm(
.data 8
.export C "void f()" f
.export C "void dtor(int)" dtor
f:
  CTR [8], z, %C"void dtor(int)"
  RET
dtor:
  MOV @D"__t_data"+0, [-4]
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), 1);
  EXPECT_EQ(dataWord(p, 0), MirtoVirtualMachine::getStackAddress(slot, 8));
}

TEST_F(ScriptDestructors, StringDestructorsClearTheirString) {
  const int32_t blocksBefore = getStringHeap().getAllocatedBlocks();
  // idle() stops f while the String in [8] is still alive, so that the destructor is run by
  // killThread() and not by a RET.
  MirtoProgram* p = load("t", R"asm(
.data 8
.string "text"
.export C "void f()" f
f:
  CTRSTR [8], z
  ITOS [8], #1234
  CALL %N"void idle()", z, #-1
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), 0);
  // Puts the string value together from the two low bytes of the slot, low byte first, which is
  // enough only while string values fit into 16 bits.
  EXPECT_STREQ(CMirtoString::textOf(MirtoVirtualMachine::getThread(slot).stack[8] |
                                    MirtoVirtualMachine::getThread(slot).stack[9] << 8),
               "1234");
  MirtoVirtualMachine::killThread(slot);
  MirtoVirtualMachine::unloadProgramByName("t");
  error.clear();
  EXPECT_EQ(getStringHeap().getAllocatedBlocks(), blocksBefore);
}

TEST_F(ScriptDestructors, TryBlocksCatchExceptionsAfterRunningInnerDestructors) {
  // One object is made before TRY and one inside it. idle() pauses f within the block, and the
  // exception is raised from outside at that point. Only the inner object may be destroyed on the
  // way to the handler; the outer one still belongs to the frame and goes when the handler
  // returns.
  MirtoProgram* p = load("t", R"asm(
.data 8
.export C "void f()" f
f:
  CTR [8], z, %N"void destroyA(int)"
  TRY #handler
  CTR [12], z, %N"void destroyB(int)"
  CALL %N"void idle()", z, #-1
  DTR [12]
  ENDTRY #handler
  RET
handler:
  MOV @D"__t_data"+0, #99
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), 0);
  MirtoVirtualMachine::selectThread(slot);
  // idle() left the slice at 0, and the handler needs time to run on to its RET.
  MirtoVirtualMachine::getThread(slot).timeSlice = 1.0f;
  EXPECT_EQ(MirtoVirtualMachine::raiseException(error), 1) << error.c_str();
  EXPECT_EQ(dataWord(p, 0), 99u);
  ASSERT_EQ(g_destroyed.size(), 2u);
  EXPECT_EQ(g_destroyed[0], MirtoVirtualMachine::getStackAddress(slot, 12) | 0x80000000u);
  EXPECT_EQ(g_destroyed[1], MirtoVirtualMachine::getStackAddress(slot, 8));  // at the handler's RET
}

TEST_F(ScriptDestructors, TryAndEndtryWithoutAnExceptionLeaveTheStackAsItWas) {
  // ENDTRY names the same handler as TRY and removes what TRY recorded. Anything left over would
  // be met by the RET, which works through the remaining records.
  MirtoProgram* p = load("t", fn(" TRY #h\n ENDTRY #h\n MOV " + D(0) + ", one\nh:"));
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_EQ(dataWord(p, 0), 1u);
}

TEST_F(ScriptDestructors, AnUnhandledExceptionRunsEveryDestructorAndEndsTheThread) {
  ASSERT_NE(load("t", fn(" CTR [8], z, %N\"void destroyA(int)\"\n CTR [12], z, %N\"void destroyB(int)\"\n"
                         " CALL %N\"void idle()\", z, #-1")),
            nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), 0);
  // No new time slice is given here, as there is no handler to run. raiseException() returns 1 for
  // an unhandled exception and for a missing thread alike, so the text in error is what tells the
  // cases apart.
  MirtoVirtualMachine::selectThread(slot);
  EXPECT_EQ(MirtoVirtualMachine::raiseException(error), 1);
  EXPECT_STREQ(error.c_str(), "Unhandled exception");
  EXPECT_EQ(g_destroyed.size(), 2u);
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).codeAddress, -1);
  MirtoVirtualMachine::selectThread(-1);
  EXPECT_EQ(MirtoVirtualMachine::raiseException(error), 1);
  EXPECT_STREQ(error.c_str(), "No thread selected");
}

TEST_F(ScriptDestructors, ACorruptUnwindStackKillsTheThread) {
  FastString error;
  // The thread is never run, so its code address 100 needs no program behind it; only its
  // destructor records matter.
  const int32_t slot = MirtoVirtualMachine::startThread(100, 0, nullptr, error);
  SMirtoThread& t = MirtoVirtualMachine::getThread(slot);
  t.destructors[t.destructorCount++] = SDestructorEntry{-1, 50};  // a marker with no fp entry above it
  MirtoVirtualMachine::selectThread(slot);
  EXPECT_EQ(MirtoVirtualMachine::raiseException(error), 1);
  EXPECT_STREQ(error.c_str(), "Corrupt exception unwind stack");
  EXPECT_EQ(t.codeAddress, -1);
}

TEST_F(ScriptDestructors, ProgramDestructorsRunWhenTheProgramUnloads) {
  // An object at a data address is recorded with the program and not with the thread, because it
  // outlives the call. The end of the run therefore leaves the record in place, and the unload
  // runs it.
  MirtoProgram* p = load("t", fn(" CTR " + D(4) + ", z, %N\"void destroyA(int)\""));
  ASSERT_NE(p, nullptr);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1);
  EXPECT_EQ(p->getDestructorCount(), 1);
  // Worked out before the unload, after which p must not be used.
  const uint32_t address = p->getDataAddress() + 4;
  EXPECT_TRUE(g_destroyed.empty());
  MirtoVirtualMachine::unloadProgramByName("t");
  ASSERT_EQ(g_destroyed.size(), 1u);
  EXPECT_EQ(g_destroyed[0], address);
}

TEST_F(ScriptDestructors, CtrWithAThreadHandleRecordsOnThatThread) {
  // ALLOCTHREAD writes two words, the handle of the new thread to [8] and the address of its
  // argument block to [12]. CTR then takes the handle as its second operand and records the object
  // with that thread, though the object itself lies on f's stack.
  MirtoProgram* p = load("t", R"asm(
.data 8
.export C "void f()" f
.export C "void g(int)" g
f:
  ALLOCTHREAD [8], %C"void g(int)", #4
  CTR [20], [8], %N"void destroyA(int)"
  MOV @D"__t_data"+0, [8]
  MOV @D"__t_data"+4, [12]
  RET
g:
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), 1) << error.c_str();
  const int32_t created = MirtoVirtualMachine::findThreadByHandle(static_cast<int32_t>(dataWord(p, 0)));
  ASSERT_GE(created, 0);
  EXPECT_EQ(dataWord(p, 4), MirtoVirtualMachine::getStackAddress(created, 0));
  EXPECT_EQ(MirtoVirtualMachine::getThread(created).timeSlice, 0.0f);  // runs from the next frame
  EXPECT_EQ(MirtoVirtualMachine::getThread(created).destructorCount, 1);
  // f has returned by now, so an entry here would mean that the record had gone to f's thread. It
  // waits for the end of the created thread.
  EXPECT_TRUE(g_destroyed.empty());
  MirtoVirtualMachine::killThread(created);
  ASSERT_EQ(g_destroyed.size(), 1u);
  EXPECT_EQ(g_destroyed[0], MirtoVirtualMachine::getStackAddress(slot, 20));
}

TEST_F(ScriptDestructors, ThreadErrorsOfCtrAndAllocthread) {
  struct SCase {
    const char* body;
    const char* error;
  } cases[] = {
      {" CTR [20], #999, %N\"void destroyA(int)\"", "Invalid thread handle 999 for CTR"},
      {" ALLOCTHREAD [8], %100, %5000",
       "ALLOCTHREAD failed.  Argument block of 5000 bytes does not fit in the 4096-byte thread stack"},
      {" ALLOCTHREAD [8], %100, #-4",
       "ALLOCTHREAD failed.  Argument block of -4 bytes does not fit in the 4096-byte thread stack"},
  };
  for (const SCase& c : cases) {
    // Goes through the fixture's SetUp() again and not just initVM(), so that the natives named in
    // the programs are declared anew for each case.
    SetUp();
    ASSERT_NE(load("t", fn(c.body)), nullptr);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), -8) << c.body;
    EXPECT_STREQ(error.c_str(), c.error);
  }
}

TEST_F(ScriptDestructors, StackMismatchesAreFatal) {
  // In order: DTR names another address than the last CTR; ENDTRY names itself as handler instead
  // of h; a data address has no record at all; and a loop records without end. The loop must fill
  // the stack within the 10,000 instructions of a run, or it would end with -3 instead.
  const struct SCase {
    std::string body;
    const char* message;
  } cases[] = {
      {" CTR [8], z, %N\"void destroyA(int)\"\n DTR [12]", "Thread destructor stack mismatch"},
      {" TRY #h\n ENDTRY #0\nh:", "Thread destructor stack mismatch on ENDTRY"},
      {" DTR " + D(0), "Program t destructor stack mismatch"},
      {"loop:\n CTR [8], z, %N\"void destroyA(int)\"\n JEQI #loop, z, z", "Thread destructor stack full."},
  };
  for (const SCase& c : cases) {
    // These errors end the process, so each case runs in a child process, which must exit with
    // code 1 and print the message to stderr. The parent's VM is left untouched.
    EXPECT_EXIT(
        {
          load("t", fn(c.body));
          FastString error;
          run("void f()", {}, error);
        },
        ::testing::ExitedWithCode(1), c.message)
        << c.body;
  }
}

// ---------------------------------------------------------------- CAST

namespace {

// Accepts two hashes, 42 and 7, as an object of a derived class answers to its own class and to
// its base.
bool isThingOrBase(const void*, uint32_t hash) { return hash == 42 || hash == 7; }
const SMirtoObjectType kThingType = {"Thing", isThingOrBase};
const SMirtoObjectType kOpaqueType = {"Opaque", nullptr};

}  // namespace

TEST_F(ScriptInterpreter, CastAsksTheObjectsType) {
  int32_t thing = 0;
  int32_t opaque = 0;
  // The third operand of CAST is the class hash. A match yields the reference unchanged, and
  // anything else yields 0: hash 43 is not accepted, the opaque object has no test to ask, and a
  // null source stays null.
  MirtoProgram* p = load("t", fn(" CAST " + D(0) + ", " + D(12) + ", %42\n CAST " + D(4) + ", " + D(12) +
                                 ", %43\n CAST " + D(8) + ", " + D(16) + ", %42\n CAST " + D(20) + ", z, %42"));
  ASSERT_NE(p, nullptr);
  const uint32_t thingRef = MirtoVirtualMachine::getObjectRef(&thing, 4, &kThingType);
  setDataWord(p, 12, thingRef);
  setDataWord(p, 16, MirtoVirtualMachine::getObjectRef(&opaque, 0, &kOpaqueType));
  // Starts as 5 so that the 0 expected later proves that the cast of null wrote its result.
  setDataWord(p, 20, 5);
  FastString error;
  EXPECT_EQ(run("void f()", {}, error), 1);
  EXPECT_EQ(dataWord(p, 0), thingRef);
  EXPECT_EQ(dataWord(p, 4), 0u);
  EXPECT_EQ(dataWord(p, 8), 0u);  // a type without a class test casts to nothing
  EXPECT_EQ(dataWord(p, 20), 0u);
}

// ---------------------------------------------------------------- hostile code

TEST_F(ScriptInterpreter, RandomCodeStaysInsideTheScriptAddressSpace) {
  // Straight-line code only: a jump or call into the middle of an
  // instruction could reach the destructor-stack operations, whose misuse is
  // fatal by design. Every other operation, with any operand, must end in a
  // result code and never touch memory outside the script address space.
  uint32_t seed = 12345;
  // A fixed seed makes the programs the same on every run, so a failure can be repeated. The shift
  // drops the lowest bits, which repeat after short periods in a generator of this kind.
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int32_t program = 0; program < 300; ++program) {
    MirtoVirtualMachine::initVM();
    std::string source = ".data 64\n.export C \"void f()\" f\nf:\n";
    for (int32_t i = 0; i < 24; ++i) {
      int32_t op;
      do {
        // Draws again until the opcode is one that may run here; the ranges left out hold the
        // jumps, calls and destructor operations. Numbers without an operation, such as 2, stay
        // in, because they have to end in an error code as well.
        op = static_cast<int32_t>(next() % 66);
      } while (op == 3 || op == 4 || op == 5 || op == 16 || (op >= 33 && op <= 46) || op >= 61);
      // Initializers in braces are evaluated from left to right, so the order of the draws, and
      // with it the program, does not depend on the compiler.
      const int32_t modes[3] = {static_cast<int32_t>(next() % 8), static_cast<int32_t>(next() % 8),
                                static_cast<int32_t>(next() % 8)};
      // The opcode takes the low seven bits and the three modes three bits each, at 7, 10 and 13.
      // Opcode 10 with modes 2, 0 and 3 gives 10 + 256 + 24576, which is 610A in hex.
      source += String::makeFormatted(" .raw %04X", op | modes[0] << 7 | modes[1] << 10 | modes[2] << 13).c_str();
      for (int32_t m : modes) {
        // Modes 0 and 1 are the constants without operand words, 2 and 3 take a 16-bit value, and
        // the rest take 32 bits. A wrong count here would shift the instructions that follow.
        const int32_t words = m < 2 ? 0 : m < 4 ? 1 : 2;
        for (int32_t w = 0; w < words; ++w) {
          // Mostly small stack offsets and data-space addresses, sometimes anything.
          uint32_t value = next() % 4 == 0 ? next() & 0xFFFF : (w == 0 && words == 2 ? 1 : next() % 96);
          source += String::makeFormatted(" %04X", value & 0xFFFF).c_str();
        }
      }
      source += "\n";
    }
    MirtoProgram* p = load("t", source);
    ASSERT_NE(p, nullptr);
    for (int32_t w = 0; w < 16; ++w) setDataWord(p, 4 * w, next() % 3 == 0 ? next() : next() % 64);
    FastString error;
    const int32_t result = run("void f()", {}, error);
    // Rules out just the positive codes other than 1. The stronger check is that the process gets
    // this far, as a stray access could crash it.
    EXPECT_TRUE(result == 1 || result == 0 || result < 0);
    // Goes over all slots, used or not, so that no paused or failed thread is left over when the
    // next program starts.
    for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) MirtoVirtualMachine::killThread(slot);
  }
}

TEST_F(ScriptInterpreter, JumpsBelowTheCodeSpaceAreInvalidCodeAddresses) {
  MirtoProgram* p = load("t", fn(" JEQI #-100, z, z"));
  ASSERT_NE(p, nullptr);
  FastString error;
  int32_t slot = -1;
  EXPECT_EQ(run("void f()", {}, error, &slot), kMirtoResultInvalidOpcode);
  // The jump is the first instruction and offsets count from the jump itself, so the target is the
  // code base less 100. It is negative only while the base is below 100, which the next check
  // makes sure of. The thread is left on that bad address, and the message prints it in hex.
  const int32_t target = p->getCodeBase() - 100;
  ASSERT_LT(target, 0);
  EXPECT_STREQ(error.c_str(), String::makeFormatted("Invalid code address %08X", target).c_str());
  EXPECT_EQ(MirtoVirtualMachine::getThread(slot).codeAddress, target);
}

TEST_F(ScriptInterpreter, StringsLeftInOverlappingOrForgottenSlotsGoWithTheirPlace) {
  // [8] holds a String with its destructor; ADDS writes a String into [10],
  // over half of [8]; [20] gets a String with no destructor; the data slot
  // 0 one the program never clears. Every load, run and unload must give
  // back every block it took.
  const std::string body =
      " CTRSTR [8], z\n"
      " ITOS [8], #5\n"
      " ADDS [10], [8], [8]\n"
      " ITOS [20], #7\n"
      " MOVS " + D(0) + ", [20]\n"
      " DTRSTR [8]";
  const int32_t blocksBefore = getStringHeap().getAllocatedBlocks();
  // The count is compared within each cycle, so a lost block shows up in the cycle that lost it,
  // and the later cycles check that loading "t" again after an unload is just as balanced.
  for (int32_t cycle = 0; cycle < 3; ++cycle) {
    MirtoProgram* p = load("t", fn(body));
    ASSERT_NE(p, nullptr);
    FastString error;
    EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
    EXPECT_STREQ(CMirtoString::textOf(dataWord(p, 0)), "7");
    MirtoVirtualMachine::unloadProgramByName("t");
    EXPECT_EQ(getStringHeap().getAllocatedBlocks(), blocksBefore) << "cycle " << cycle;
  }
}
