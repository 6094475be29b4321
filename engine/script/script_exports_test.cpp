/*
 * Tests how declaration texts become entries of the hash-sorted export table, and how scripts then
 * reach engine variables through them. Recoverable failures are read from an error string, while
 * fatal ones are caught with EXPECT_EXIT, which runs its statement in a child process, so that
 * what is declared there does not reach the test's own table. The tests that run scripts load
 * small assembler programs that copy what they see into their data block, where dataWord and
 * dataFloat read it back.
 */
#include "base/core/string_utils.h"
#include "script/script_test_support.h"

namespace {

using ScriptExports = CScriptTest;

// A body for declarations that are only looked up here, not called.
void nothing(CMirtoArgs&) {}

}  // namespace

TEST_F(ScriptExports, NativeDeclarationsBecomeCanonicalSignatures) {
  struct SCase {
    const char* className;
    const char* declaration;
    const char* signature;
    // Bytes of the result, the object and the arguments together. substring takes 4 for its String
    // result, 4 for the object and 8 for two ints, 16 in all; warpTo has no result and takes 4 +
    // 12 + 12 = 28.
    int32_t blockSize;
  } cases[] = {
      {nullptr, "float fRand(float min, float max)", "float fRand(float,float)", 12},
      {"String", "String substring(int start, int run)", "String String::substring{@String}(int,int)", 16},
      {nullptr, "int beginThread((void()) threadProc, bool allowDuplicateFunction=false)",
       "int beginThread((void()),bool)", 12},
      {nullptr, "void f(int a = 3, float b)", "void f(int,float)", 8},
      {nullptr, "void idle();", "void idle()", 0},
      {nullptr, "vector crossProduct(vector a, vector b)", "vector crossProduct(vector,vector)", 36},
      {"CActor", "void warpTo(Vector pos, Vector orient)", "void CActor::warpTo{@CActor}(Vector,Vector)", 28},
      {"CActor", "@CActor getAttachParent()", "@CActor CActor::getAttachParent{@CActor}()", 8},
  };
  for (const SCase& c : cases) {
    FastString signature;
    // Starts at -1 because 0 is a real answer, that of void idle().
    int32_t blockSize = -1;
    ASSERT_TRUE(MirtoVirtualMachine::makeNativeSignature(c.className, c.declaration, signature, blockSize))
        << c.declaration;
    EXPECT_STREQ(signature.c_str(), c.signature);
    EXPECT_EQ(blockSize, c.blockSize) << c.declaration;
    // The String methods come with the machine (registerBuiltins).
    if (MirtoVirtualMachine::findExport(c.signature) == nullptr)
      MirtoVirtualMachine::declareNative(c.className, c.declaration, nothing);
    // The lookup uses the canonical text, without parameter names, defaults or the closing
    // semicolon, so it shows that declareNative registers under that form.
    const SMirtoExport* e = MirtoVirtualMachine::findExport(c.signature);
    ASSERT_NE(e, nullptr) << c.signature;
    EXPECT_EQ(e->kind, kMirtoExportNative);
    EXPECT_EQ(e->owner, 0);
    EXPECT_TRUE(MirtoVirtualMachine::isNativeFunction(static_cast<uint32_t>(e->value)));
  }
  // The hash folds case: the same text in capitals is the same symbol.
  EXPECT_EQ(MirtoVirtualMachine::findExport("FLOAT FRAND(FLOAT,FLOAT)"),
            MirtoVirtualMachine::findExport("float fRand(float,float)"));
}

TEST_F(ScriptExports, ClassesBySizeCountInArgumentBlocks) {
  MirtoVirtualMachine::declareClass("SDOFPlanes", nullptr, 16);
  FastString signature;
  int32_t blockSize = 0;
  ASSERT_TRUE(MirtoVirtualMachine::makeNativeSignature(nullptr, "void set(SDOFPlanes planes, @SDOFPlanes out)",
                                                       signature, blockSize));
  // The class passed by value counts with its declared 16 bytes, the @ reference with 4.
  EXPECT_EQ(blockSize, 20);
}

TEST_F(ScriptExports, MalformedNativeDeclarationsAreFatal) {
  const char* declarations[] = {"void f(int a,", "void f() x", "void f();x",  "x",
                                "void f(int)",   "void f",     "void (int a)"};
  // makeNativeSignature only answers false for these; it is declareNative that turns the same
  // failure into a fatal error, as the exit test below shows.
  for (const char* declaration : declarations) {
    FastString signature;
    int32_t blockSize = 0;
    EXPECT_FALSE(MirtoVirtualMachine::makeNativeSignature(nullptr, declaration, signature, blockSize)) << declaration;
  }
  EXPECT_EXIT(MirtoVirtualMachine::declareNative(nullptr, "void f(int a,", nothing), ::testing::ExitedWithCode(1),
              "Invalid native function declaration 'void f\\(int a,'");
  // Run in a child process, so the first void idle() is declared there and not in this test's
  // table.
  EXPECT_EXIT(
      {
        MirtoVirtualMachine::declareNative(nullptr, "void idle()", nothing);
        MirtoVirtualMachine::declareNative(nullptr, "void idle()", nothing);
      },
      ::testing::ExitedWithCode(1), "MirtoVirtualMachine::addExport - Symbol void idle\\(\\) already exported");
}

TEST_F(ScriptExports, ClassMemberAndEnumDeclarations) {
  MirtoVirtualMachine::declareClass("CThing", "CActor", 24);
  // A size of -1 is accepted but exports nothing, so the sizeof lookup below must find null.
  MirtoVirtualMachine::declareClass("COpaque", nullptr, -1);
  MirtoVirtualMachine::declareMember("CThing", "float speed", 8);
  MirtoVirtualMachine::declareEnumValue("ELogicalControl", "eControlMenuOK", 17);
  MirtoVirtualMachine::declareEnum("ELogicalControl");
  MirtoVirtualMachine::declareForwardClass("CActorGroup");
  EXPECT_EQ(MirtoVirtualMachine::findExport("sizeof(CThing)")->value, 24);
  EXPECT_EQ(MirtoVirtualMachine::findExport("sizeof(COpaque)"), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::findExport("float CThing::speed")->kind, kMirtoExportMember);
  EXPECT_EQ(MirtoVirtualMachine::findExport("float CThing::speed")->value, 8);
  EXPECT_EQ(MirtoVirtualMachine::findExport("ELogicalControl eControlMenuOK")->value, 17);
  // Vector is not declared in this test; its members and size are there already.
  EXPECT_EQ(MirtoVirtualMachine::findExport("float Vector::y")->value, 4);
  EXPECT_EQ(MirtoVirtualMachine::findExport("sizeof(Vector)")->value, 12);

  // 6 and 2 are refused because they are not multiples of 4, and the declaration x because it has
  // a single word where a type and a name are needed.
  EXPECT_EXIT(MirtoVirtualMachine::declareClass("CBad", nullptr, 6), ::testing::ExitedWithCode(1),
              "Invalid class size 6 for symbol 'sizeof\\(CBad\\)'");
  EXPECT_EXIT(MirtoVirtualMachine::declareMember("CThing", "int x", 2), ::testing::ExitedWithCode(1),
              "Invalid member variable offset 2 for symbol 'int CThing::x'");
  EXPECT_EXIT(MirtoVirtualMachine::declareMember("CThing", "x", 4), ::testing::ExitedWithCode(1),
              "Invalid member variable declaration 'x'");
}

TEST_F(ScriptExports, ValueChecksByKindAreFatal) {
  // These pass no error string, but the value check would be fatal with one too. The values sit
  // just outside the rules: 0 and 65536 lie on either side of 1 to 65535, 2 and 6 are not
  // multiples of 4, and -4 is a multiple of 4, so only the sign test can refuse it.
  EXPECT_EXIT(MirtoVirtualMachine::addExport(0, kMirtoExportCode, "void f()", 0, nullptr), ::testing::ExitedWithCode(1),
              "Invalid VM code address 0x0 for symbol 'void f\\(\\)'");
  EXPECT_EXIT(MirtoVirtualMachine::addExport(0, kMirtoExportCode, "void f()", 65536, nullptr),
              ::testing::ExitedWithCode(1), "Invalid VM code address 0x10000 for symbol");
  EXPECT_EXIT(MirtoVirtualMachine::addExport(0, kMirtoExportData, "int x", 2, nullptr), ::testing::ExitedWithCode(1),
              "Invalid data address 0x2 for symbol 'int x'");
  EXPECT_EXIT(MirtoVirtualMachine::addExport(0, kMirtoExportMember, "int C::x", -4, nullptr),
              ::testing::ExitedWithCode(1), "Invalid member variable offset -4 for symbol 'int C::x'");
  EXPECT_EXIT(MirtoVirtualMachine::addExport(0, kMirtoExportSize, "sizeof(C)", 6, nullptr),
              ::testing::ExitedWithCode(1), "Invalid class size 6 for symbol 'sizeof\\(C\\)'");
}

TEST_F(ScriptExports, TheTableStaysSortedAndFailsWhenFull) {
  FastString error;
  int32_t i = 0;
  // Fills whatever room the fixture's own exports leave, so the count of new entries does not
  // matter.
  while (MirtoVirtualMachine::getExportCount() < MIRTO_MAX_EXPORTS) {
    FastString text;
    text.sprintf("EFill e%d", i++);
    // The sprintf has already raised i, so each entry holds its number plus one: e100 has the
    // value 101 that is checked below.
    ASSERT_NE(MirtoVirtualMachine::addExport(0, kMirtoExportInt, text, i, &error), nullptr) << error.c_str();
  }
  // Strictly less, which shows both the order that the binary search needs and that no hash occurs
  // twice.
  for (int32_t k = 1; k < MirtoVirtualMachine::getExportCount(); ++k)
    ASSERT_LT(MirtoVirtualMachine::getExport(k - 1).hash, MirtoVirtualMachine::getExport(k).hash);
  EXPECT_EQ(MirtoVirtualMachine::findExport("EFill e100")->value, 101);
  EXPECT_EQ(MirtoVirtualMachine::addExport(0, kMirtoExportInt, "EFill extra", 1, &error), nullptr);
  EXPECT_STREQ(error.c_str(), "Export table full.  Need to increase MIRTO_MAX_EXPORTS.");
  // The table is still full, yet the message is the one for duplicates, because addExport tests
  // for those first.
  EXPECT_EQ(MirtoVirtualMachine::addExport(0, kMirtoExportInt, "EFill e5", 1, &error), nullptr);
  EXPECT_STREQ(error.c_str(), "Symbol EFill e5 already exported");
  EXPECT_EXIT(MirtoVirtualMachine::addExport(0, kMirtoExportInt, "EFill extra", 1, nullptr),
              ::testing::ExitedWithCode(1), "MirtoVirtualMachine::addExport - Export table full");
}

TEST_F(ScriptExports, GlobalsAreReachableFromScripts) {
  alignas(4) int32_t subtitleMode = 3;
  MirtoVirtualMachine::declareGlobal("int subtitleMode", &subtitleMode, sizeof subtitleMode, nullptr, nullptr);
  // The first MOV reads the variable before the second stores 9 in it, so word 0 receives the old
  // 3. gTimeSlice holds an address, which is why it goes through the local at 8 and is read with
  // ->0.
  MirtoProgram* p = load("t", R"asm(
.data 16
.export C "void f()" f
f:
  MOV @D"__t_data"+0, @D"int subtitleMode"
  MOV @D"int subtitleMode", #9
  MOV [8], @D"@float gTimeSlice"
  MOV @D"__t_data"+4, [8]->0
  MOV @D"__t_data"+8, @D"float kHugeFloat"
  MOVV @D"__t_data"+0, @D"int subtitleMode"   ; 12 bytes do not fit the 4-byte global
  RET
)asm");
  ASSERT_NE(p, nullptr);
  MirtoVirtualMachine::setFrameStep(0.25f);
  FastString error;
  // The run ends in the failing MOVV, but the moves before it have taken effect. Word 0 still
  // holds 3 and not the new 9, so the failed copy wrote nothing there.
  EXPECT_EQ(run("void f()", {}, error), -2);
  EXPECT_STREQ(error.c_str(), "Invalid pointer in src1 operand");
  EXPECT_EQ(dataWord(p, 0), 3u);
  EXPECT_EQ(subtitleMode, 9);
  EXPECT_EQ(dataFloat(p, 4), 0.25f);  // the running thread's own slice
  EXPECT_EQ(dataFloat(p, 8), 1.0e32f);
}

TEST_F(ScriptExports, ScriptsShortenTheirSliceThroughGTimeSlice) {
  MirtoProgram* p = load("t", R"asm(
.data 4
.export C "void f()" f
f:
  MOV [8], @D"@float gTimeSlice"
  MOV [8]->0, z
  MOV @D"__t_data"+0, one
  RET
)asm");
  ASSERT_NE(p, nullptr);
  FastString error;
  // The store through gTimeSlice uses up the slice, so the run stops with 0 before the last MOV,
  // and word 0 keeps its 0.
  EXPECT_EQ(run("void f()", {}, error), 0);
  EXPECT_EQ(dataWord(p, 0), 0u);
}

TEST_F(ScriptExports, GlobalDeclarationFailures) {
  // The alignment is forced so that the address two bytes further on is certain to be misaligned
  // in the last check.
  alignas(4) int32_t value = 0;
  FastString error;
  ASSERT_NE(MirtoVirtualMachine::declareGlobal("int subtitleMode", &value, 4, nullptr, &error), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::declareGlobal("int subtitleMode", &value, 4, nullptr, &error), nullptr);
  EXPECT_STREQ(error.c_str(), "Symbol int subtitleMode already exported");
  // The same duplicate as above, now without an error string, which makes it fatal.
  EXPECT_EXIT(MirtoVirtualMachine::declareGlobal("int subtitleMode", &value, 4, nullptr, nullptr),
              ::testing::ExitedWithCode(1),
              "Error exporting global variable declaration 'int subtitleMode'.  Symbol int subtitleMode already "
              "exported");
  EXPECT_EXIT(
      MirtoVirtualMachine::declareGlobal("int odd", reinterpret_cast<uint8_t*>(&value) + 2, 4, nullptr, nullptr),
      ::testing::ExitedWithCode(1), "Invalid data address 0x.* for symbol 'int odd'");
}

TEST_F(ScriptExports, PersistentGlobals) {
  alignas(4) int32_t values[4] = {};
  FastString error;
  // The leading blanks are deliberate: they are skipped when the type and name are parsed.
  ASSERT_NE(MirtoVirtualMachine::declareGlobal("  persistent int gLives", &values[0], 4, nullptr, &error), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::getPersistentVariableCount(), 1);
  EXPECT_STREQ(MirtoVirtualMachine::getPersistentVariable(0).name, "gLives");
  EXPECT_EQ(MirtoVirtualMachine::getPersistentVariable(0).type, 1);
  EXPECT_EQ(MirtoVirtualMachine::getPersistentVariable(0).changed, 1);

  // The name merely contains the word persistent. The text does not begin with it, so parsing
  // fails, but only after the export was made.
  EXPECT_EQ(MirtoVirtualMachine::declareGlobal("int persistentCount", &values[1], 4, nullptr, &error), nullptr);
  EXPECT_STREQ(error.c_str(), "Error parsing persistent value declaration: 'int persistentCount'");
  EXPECT_NE(MirtoVirtualMachine::findExport("int persistentCount"), nullptr);  // the export stays

  EXPECT_EQ(MirtoVirtualMachine::declareGlobal("persistent Vector gSpot", &values[2], 4, nullptr, &error), nullptr);
  EXPECT_STREQ(error.c_str(),
               "Invalid data type 'Vector' in Mirto special variable declaration 'persistent Vector gSpot'");

  // A program's persistent variables and globals go with it.
  MirtoProgram* p = load("t", ".data 4\n");
  ASSERT_NE(p, nullptr);
  // Taken after the load, so the difference below is the window of gScore alone.
  const int32_t windows = MirtoVirtualMachine::getWindowCount();
  ASSERT_NE(MirtoVirtualMachine::declareGlobal("persistent float gScore", &values[3], 4, p, &error), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::getPersistentVariableCount(), 2);
  EXPECT_EQ(MirtoVirtualMachine::getWindowCount(), windows + 1);
  // The unload takes gScore with its export and window, while gLives, declared without a program,
  // remains as the one persistent variable.
  MirtoVirtualMachine::unloadProgramByName("t");
  EXPECT_EQ(MirtoVirtualMachine::getPersistentVariableCount(), 1);
  EXPECT_EQ(MirtoVirtualMachine::findExport("persistent float gScore"), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::getWindowCount(), windows);
}
