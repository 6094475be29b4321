/*
 * Feeds small program texts to the loader and checks both what reaches the virtual machine and the
 * exact text of each expected error. Most texts are put together by program(), which frames
 * sections with the three leading numbers and END PROGRAM, while wrap() adds the frame that
 * loadFromStream() puts round a loader message. The later tests turn to the program table: adding,
 * unloading and finding programs. Loops over cases set the virtual machine up anew for each case,
 * because a failed load leaves its program and exports behind.
 */
#include <string>

#include "base/io/file_system.h"
#include "base/io/temp_folder_test_util.h"
#include "script/script_test_support.h"

namespace {

using ScriptLoader = CScriptTest;

// A complete program "t": 8 bytes of data, 2 code words (two RETs), an
// initialisation function at 0. sections replaces the part between the
// three numbers and "END PROGRAM".
const char* const kInit = "BEGIN EXPORTS\nC 0 \"void __t_init()\"\nEND EXPORTS\n";
// Addresses 0 and 1 fill the default code size of 2 exactly; one line fewer or more would be an
// error.
const char* const kCode = "BEGIN CODE\n0 : 0000\n1 : 0000\nEND CODE\n";

std::string program(const std::string& sections, const std::string& numbers = "1\n8\n2\n") {
  return numbers + sections + "END PROGRAM\n";
}

// Loader messages mostly end in a newline of their own, so the full error then ends in two.
std::string wrap(const std::string& message) { return "Can't load t.mirto.  " + message + "\n"; }

}  // namespace

// The smallest program that loads. It also shows that the data block gets a symbol, "__t_data",
// that the file never mentions.
TEST_F(ScriptLoader, LoadsAValidProgram) {
  FastString error;
  ASSERT_TRUE(loadText("t", program(std::string(kInit) + kCode), error)) << error.c_str();
  // Place 0 of the table belongs to "_native", so the first loaded program is at 1.
  MirtoProgram* p = MirtoVirtualMachine::getProgram(1);
  EXPECT_EQ(p->getCodeSize(), 2);
  EXPECT_EQ(p->getDataSize(), 8);
  const SMirtoExport* data = MirtoVirtualMachine::findExport("__t_data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->kind, kMirtoExportData);
  EXPECT_EQ(static_cast<uint32_t>(data->value), p->getDataAddress());
  // The file exports offset 0, which the loader turns into the absolute code base.
  EXPECT_EQ(MirtoVirtualMachine::findExport("void __t_init()")->value, p->getCodeBase());
}

// The cases follow the loader's stages: the numbers, each kind of section, the initialisation
// function and the allocation of blocks. Where the initialisation function fails, the expected
// text has no wrap(), because the sections were read successfully by then and callInitFunction()
// writes its error unframed.
TEST_F(ScriptLoader, EveryErrorText) {
  struct SCase {
    // The whole file, including the numbers; cases about a truncated file spell it out instead of
    // calling program().
    std::string text;
    // Compared exactly, newlines included.
    std::string error;
  } cases[] = {
      {program(kInit, "2\n8\n2\n"), wrap("Incorrect version 2, current version is 1\n")},
      {"one\n", wrap("Corrupt near line 1\n")},
      {"1\n-8\n2\n", wrap("Corrupt near line 2\n")},
      {"1\n8\n", wrap("Corrupt near line 2\n")},
      {"1\n8\nx\n", wrap("Corrupt near line 3\n")},
      {program("NONSENSE\n"), wrap("Corrupt near line 4\n")},
      {"1\n8\n2\n" + std::string(kInit), wrap("Corrupt near line 6\n")},  // no END PROGRAM
      // STRINGS
      {program("BEGIN STRINGS\n4 \"a\"\nEND STRINGS\n"),
       wrap("Corrupt reading STRING near line 5.  Address was 4, expected 0\n")},
      {program("BEGIN STRINGS\n0 \"a\\qb\"\nEND STRINGS\n"),
       wrap("Corrupt reading STRING near line 5.  Invalid escape sequence \\q\n")},
      {program("BEGIN STRINGS\n0 \"http://x\"\nEND STRINGS\n"), wrap("Corrupt reading STRING near line 5\n")},
      {program("BEGIN STRINGS\n0 abc\nEND STRINGS\n"), wrap("Corrupt reading STRING near line 5\n")},
      {"1\n8\n2\nBEGIN STRINGS\n0 \"a\"\n", wrap("Corrupt reading STRING near line 5\n")},
      {program("BEGIN STRINGS\n0 \"a\"\n4 \"b\"\n8 \"c\"\nEND STRINGS\n"),
       wrap("Corrupt reading STRING near line 7.  Address 8 lies outside the program's data\n")},
      // ASSUMPTIONS
      {program("BEGIN ASSUMPTIONS\nS \"sizeof(Missing)\" 4\nEND ASSUMPTIONS\n"),
       wrap("Assumption sizeof(Missing)=4 at line 5 cannot be verified, symbol 'sizeof(Missing)' not found\n")},
      {program("BEGIN ASSUMPTIONS\nS \"sizeof(Vector)\" 16\nEND ASSUMPTIONS\n"),
       wrap("Script is out of date and must be recompiled.  Assumption sizeof(Vector)=16 at line 5 failed\n")},
      {program("BEGIN ASSUMPTIONS\nM \"sizeof(Vector)\" 12\nEND ASSUMPTIONS\n"),
       wrap("Script is out of date and must be recompiled.  Assumption sizeof(Vector)=12 at line 5 failed\n")},
      {program("BEGIN ASSUMPTIONS\nS \"sizeof(Vector)\"\nEND ASSUMPTIONS\n"),
       wrap("Corrupt reading ASSUMPTION near line 5\n")},
      // EXPORTS
      {program("BEGIN EXPORTS\nX 0 \"void g()\"\nEND EXPORTS\n"), wrap("Invalid EXPORT code 'X' near line 5\n")},
      {program("BEGIN EXPORTS\nN 0 \"void g()\"\nEND EXPORTS\n"), wrap("Invalid EXPORT code 'N' near line 5\n")},
      {program("BEGIN EXPORTS\nI 5 \"float kHugeFloat\"\nEND EXPORTS\n"),
       wrap("EXPORT 'float kHugeFloat' on line 5 was multiply defined\n")},
      {program("BEGIN EXPORTS\nC 0 void g()\nEND EXPORTS\n"), wrap("Corrupt reading EXPORT near line 5\n")},
      // CODE
      {program("BEGIN CODE\n0 : 0000\n1 : 0000\n2 : 0000\nEND CODE\n"), wrap("Expected END CODE near line 7\n")},
      {program("BEGIN CODE\n0 : 0000\n2 : 0000\nEND CODE\n"),
       wrap("Expected CODE address 00000002 but read 00000001 near line 6\n")},
      {program("BEGIN CODE\n0 : 0101\nEND CODE\n"), wrap("Corrupt reading CODE address 00000000 near line 5\n")},
      {program("BEGIN CODE\n0 : 0000 0001\nEND CODE\n"), wrap("Corrupt reading CODE address 00000000 near line 5\n")},
      {program("BEGIN CODE\n0 : 0000\nEND CODE\n"), wrap("Premature END CODE near line 6\n")},
      {program("BEGIN CODE\n0 : 0000\n1 : 0101 0005\nEND CODE\n"),  // would run past the code size
       wrap("Corrupt reading CODE address 00000001 near line 6\n")},
      {program("BEGIN CODE\nzero\nEND CODE\n"), wrap("Corrupt reading CODE address 00000000 near line 5\n")},
      // FIXUPS
      {program(std::string(kCode) + "BEGIN FIXUPS\n@0\nEND FIXUPS\n"), wrap("Corrupt reading FIXUP near line 9\n")},
      {program(std::string(kCode) + "BEGIN FIXUPS\nS \"sizeof(Vector)\"\n@0.8\nEND FIXUPS\n"),
       wrap("Corrupt reading FIXUP near line 10\n")},
      {program(std::string(kCode) + "BEGIN FIXUPS\nC \"void nothing()\"\n@0\nEND FIXUPS\n"),
       wrap("'void nothing()' referenced but not defined at line 9\n")},
      {program(std::string(kCode) + "BEGIN FIXUPS\nc \"sizeof(Vector)\"\n@0\nEND FIXUPS\n"),
       wrap("'sizeof(Vector)' referenced as type 'c', but not exported as 'S' line 9\n")},
      {program(std::string(kCode) + "BEGIN FIXUPS\nS \"sizeof(Vector)\"\n@1\nEND FIXUPS\n"),
       wrap(
           "Code address 00000001 is out of range.  The program's code size is 00000002  (FIXUP error near line 10.)")},
      {program(std::string(kCode) + "BEGIN FIXUPS\nS \"sizeof(Vector)\"\n@-1.16\nEND FIXUPS\n"),
       wrap(
           "Code address FFFFFFFF is out of range.  The program's code size is 00000002  (FIXUP error near line 10.)")},
      // Initialisation
      {program(kCode), "Error calling initialization function.  'void __t_init()' not found"},
      {program("BEGIN EXPORTS\nI 0 \"void __t_init()\"\nEND EXPORTS\n" + std::string(kCode)),
       "Error calling initialization function.  'void __t_init()' is not a VM function"},
      {program(std::string(kInit) + "BEGIN CODE\n0 : 001C\n1 : 0000\nEND CODE\n"),  // DIVI z, z, z
       "Error calling initialization function.  Thread didn't complete successfully.  Divide by zero"},
      // Blocks
      {program(kInit, "1\n8\n70000\n"), wrap("Can't allocate 70000 instructions from VM code heap\n")},
      {program(kInit, "1\n20000\n2\n"), wrap("Can't allocate 20000 bytes from VM data heap\n")},
  };
  for (const SCase& c : cases) {
    // Without a fresh machine, the program "t" and the exports of the case before would still be
    // there and change the next error.
    MirtoVirtualMachine::initVM();
    FastString error;
    EXPECT_FALSE(loadText("t", c.text, error)) << c.text;
    EXPECT_STREQ(error.c_str(), c.error.c_str()) << c.text;
  }
}

// The initialisation function has to finish within the call that starts it. Here it calls a native
// that sets the running thread's time slice to zero, so it is left idle before its RET, and the
// load must fail.
TEST_F(ScriptLoader, AnInitialisationFunctionThatIdlesFails) {
  // Declared before the load, since a fixup can only name a symbol that the table already holds.
  MirtoVirtualMachine::declareNative(nullptr, "void idle()", [](CMirtoArgs&) {
    MirtoVirtualMachine::getThread(MirtoVirtualMachine::getCurrentThread()).timeSlice = 0.0f;
  });
  FastString error;
  EXPECT_FALSE(tryLoad("t", R"asm(
.export C "void __t_init()" init
init:
  CALL %N"void idle()", z, #-1
  RET
)asm",
                       error));
  EXPECT_STREQ(error.c_str(),
               "Error calling initialization function.  Initialization function thread didn't finish immediately, "
               "and entered idle state??");
  // No slot keeps a handle, so the unfinished thread was removed and not left to run later.
  for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot) EXPECT_EQ(MirtoVirtualMachine::getThread(slot).handle, 0);
}

// Covers the five escapes, a comment after the closing quote, and keywords in lower case. The
// second section starts at offset 4, because the numbering goes on from the string stored by the
// first.
TEST_F(ScriptLoader, StringsWithEscapesAndTwoSectionsContinueOneNumbering) {
  FastString error;
  ASSERT_TRUE(loadText("t",
                       program(std::string(kInit) + kCode +
                               "BEGIN STRINGS\n0 \"a\\\"b\\'c\\\\d\\ne\\tf\"   // comment\nEND STRINGS\n"
                               "begin strings\n4 \"\"\nend strings\n"),
                       error))
      << error.c_str();
  MirtoProgram* p = MirtoVirtualMachine::getProgram(1);
  EXPECT_EQ(p->getStringCount(), 2);
  // Each 4-byte data word is the slot of one string, so offset 0 is the first string and offset 4
  // the second.
  EXPECT_STREQ(CMirtoString::textOf(dataWord(p, 0)), "a\"b'c\\d\ne\tf");
  EXPECT_STREQ(CMirtoString::textOf(dataWord(p, 4)), "");
}

// One export of each kind is added to the initialisation function's: c, D, I, M and S. The
// lower-case c must be stored as the code kind.
TEST_F(ScriptLoader, ExportsAreConvertedByKind) {
  FastString error;
  ASSERT_TRUE(loadText("t",
                       program(std::string(kInit) + kCode +
                               "BEGIN EXPORTS\nc 1 \"void g()\"\nD 4 \"int counter\"\nI -5 \"EThing eMinus\"\n"
                               "M 8 \"int CThing::x\"\nS 10 \"sizeof(CThing)\"\nEND EXPORTS\n"),
                       error))
      << error.c_str();
  MirtoProgram* p = MirtoVirtualMachine::getProgram(1);
  // Code and data values are moved to the program's blocks; the three kinds checked further down
  // keep the number from the file.
  EXPECT_EQ(MirtoVirtualMachine::findExport("void g()")->value, p->getCodeBase() + 1);
  EXPECT_EQ(MirtoVirtualMachine::findExport("void g()")->kind, kMirtoExportCode);
  EXPECT_EQ(static_cast<uint32_t>(MirtoVirtualMachine::findExport("int counter")->value), p->getDataAddress() + 4);
  EXPECT_EQ(MirtoVirtualMachine::findExport("EThing eMinus")->value, -5);  // hexadecimal with a sign
  EXPECT_EQ(MirtoVirtualMachine::findExport("int CThing::x")->value, 8);
  // Values in an EXPORTS section are hexadecimal, so "10" is 16.
  EXPECT_EQ(MirtoVirtualMachine::findExport("sizeof(CThing)")->value, 16);
  // The owner is what ties an export to its program, so that unloading can remove it.
  EXPECT_EQ(MirtoVirtualMachine::findExport("sizeof(CThing)")->owner, p->getIndex());
}

// Patches one 32-bit and one 16-bit place with sizeof(Vector), which is 12.
TEST_F(ScriptLoader, FixupsPatch32And16BitWords) {
  std::string code = "BEGIN CODE\n";
  // The addresses are written in hexadecimal, as the loader reads them, while the code size of the
  // same program is the decimal 32.
  for (int32_t i = 0; i < 0x20; ++i) code += String::makeFormatted("%X : 0000\n", i).c_str();
  code += "END CODE\n";
  FastString error;
  ASSERT_TRUE(loadText("t",
                       program(std::string(kInit) + code +
                                   "BEGIN FIXUPS\nS \"sizeof(Vector)\"\n@1A\n@1C.16\n@1C.16\n"
                                   "END FIXUPS\n",
                               "1\n8\n32\n"),
                       error))
      << error.c_str();
  const uint16_t* code0 = MirtoVirtualMachine::codeSpace() + MirtoVirtualMachine::getProgram(1)->getCodeBase();
  // The 32-bit fixup covers words 1A and 1B with the high half first, so 12 ends up in the second
  // word.
  EXPECT_EQ(code0[0x1A], 0);
  EXPECT_EQ(code0[0x1B], 12);
  // The same 16-bit place is patched twice, and a fixup adds to what is there: 0 + 12 + 12 = 24.
  EXPECT_EQ(code0[0x1C], 24);
}

// A 16-bit fixup can fail in two ways: the symbol's value is itself too large, or its sum with the
// word already in the code does not fit in a signed 16-bit number.
TEST_F(ScriptLoader, SixteenBitFixupLimits) {
  struct SCase {
    int32_t value;
    // The word before patching, in hexadecimal and taken as signed: FFFF is -1, so 32767 - 1 =
    // 32766, and 7FA0 is 32672, so 32672 + 100 = 32772.
    const char* word;
    bool ok;
  } cases[] = {
      {32766, "0000", true},
      {32767, "FFFF", false},  // fails even though the sum (32766) would fit
      {-32766, "0000", true},
      {100, "7FA0", false},  // the sum 32,772 does not fit
  };
  for (const SCase& c : cases) {
    MirtoVirtualMachine::initVM();
    // Enters "ELimit eValue" in the export table as kind I, the kind that the fixup line names. It
    // has to be repeated for each case, after initVM().
    MirtoVirtualMachine::declareEnumValue("ELimit", "eValue", c.value);
    FastString error;
    const bool loaded = loadText("t",
                                 program(std::string(kInit) + "BEGIN CODE\n0 : 0100 " + c.word +
                                         "\nEND CODE\nBEGIN FIXUPS\nI \"ELimit eValue\"\n@1.16\nEND FIXUPS\n"),
                                 error);
    EXPECT_EQ(loaded, c.ok) << c.value;
    if (!c.ok) {
      // The patched word is the RET's immediate operand (word 1).
      EXPECT_STREQ(error.c_str(),
                   wrap(std::string(String::makeFormatted("16-bit fixup overflow involving symbol 'ELimit eValue' "
                                                          "(address or offset is %d)",
                                                          c.value)
                                        .c_str()) +
                        "  (FIXUP error near line 12.)")
                       .c_str());
    }
  }
}

// Sizes of zero are accepted by the loader itself; the load fails only afterwards, at the
// initialisation function.
TEST_F(ScriptLoader, EmptyCodeAndDataTakeNoBlocks) {
  MirtoVirtualMachine::declareEnumValue("EKeep", "eKeep", 1);
  FastString error;
  // Without code the program cannot export its initialisation function.
  EXPECT_FALSE(loadText("t", program("", "1\n0\n0\n"), error));
  MirtoProgram* p = MirtoVirtualMachine::getProgram(1);
  // A base of -1 stands for "no block", and without a data block no data symbol is exported
  // either.
  EXPECT_EQ(p->getCodeBase(), -1);
  EXPECT_EQ(p->getDataBase(), -1);
  EXPECT_EQ(MirtoVirtualMachine::findExport("__t_data"), nullptr);
}

// A failed load does not roll back. The string and the export read before the line "BAD" stay in
// place, and unloading the program is what releases them.
TEST_F(ScriptLoader, AFailedLoadKeepsWhatItGotUntilTheProgramIsUnloaded) {
  // Taken before the load, so that the last check can show that the string's memory was given back
  // too.
  const int32_t stringBlocks = getStringHeap().getAllocatedBlocks();
  FastString error;
  EXPECT_FALSE(loadText("t",
                        program("BEGIN STRINGS\n0 \"kept\"\nEND STRINGS\nBEGIN EXPORTS\nI 1 \"EA eA\"\n"
                                "END EXPORTS\nBAD\n"),
                        error));
  EXPECT_NE(MirtoVirtualMachine::findExport("EA eA"), nullptr);
  // The one block is the data of "t", allocated before the first section was read.
  EXPECT_EQ(MirtoVirtualMachine::dataHeap().getAllocatedBlocks(), 1);
  error.clear();
  // Unloading works on a half-loaded program just as on a complete one: its exports, including the
  // data symbol, and both of its blocks go.
  EXPECT_TRUE(MirtoVirtualMachine::unloadProgramByName("t"));
  EXPECT_EQ(MirtoVirtualMachine::findExport("EA eA"), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::findExport("__t_data"), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::dataHeap().getAllocatedBlocks(), 0);
  EXPECT_EQ(MirtoVirtualMachine::codeHeap().getAllocatedBlocks(), 0);
  EXPECT_EQ(getStringHeap().getAllocatedBlocks(), stringBlocks);
}

// Goes through load() and a real file, where the other loader tests pass their text in directly.
TEST_F(ScriptLoader, LoadReadsTheFileFromTheWorldFolder) {
  CTestWorkingFolder folder("script_load");
  ASSERT_TRUE(folder.ok());
  FastString error;
  // The program's name is the file name without folder and extension, so "levels\\t.lvl" becomes
  // "t".
  MirtoProgram* p = MirtoVirtualMachine::addProgram("levels\\t.lvl", "", error);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->getName(), "t");
  // There is no "world" folder yet. The failed attempt allocates nothing, so the same program
  // object can be loaded again below.
  EXPECT_FALSE(p->load(error));
  EXPECT_STREQ(error.c_str(), "Can't open 't.mirto'");

  std::filesystem::create_directory("world");
  FILE* file = fopen("world/t.mirto", "wb");
  ASSERT_NE(file, nullptr);
  const std::string text = program(std::string(kInit) + kCode);
  fwrite(text.data(), 1, text.size(), file);
  fclose(file);
  // The file was written with plain fopen() after the file system had already failed to find it,
  // so remembered path results are dropped before the second try.
  invalidateDiskPathCache();
  // Reads from the same program object as the failed attempt, which shows that load() can be
  // retried.
  EXPECT_TRUE(p->load(error)) << error.c_str();
}

// ---------------------------------------------------------------- the program table

TEST_F(ScriptLoader, AddProgramFailures) {
  FastString error;
  EXPECT_EQ(MirtoVirtualMachine::addProgram("", "", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Program must have a name");
  // Names are compared without regard to case, and "_native" is already in the table.
  EXPECT_EQ(MirtoVirtualMachine::addProgram("_NATIVE", "", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Program already loaded");
  // A missing parent refuses the program before it enters the table, so the name "a" is still free
  // two lines further down.
  EXPECT_EQ(MirtoVirtualMachine::addProgram("a", "global", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Parent program 'global' not loaded");
  // Four programs plus "_native" make five, the most the table holds; "e" is then one too many.
  for (const char* name : {"a", "b", "c", "d"}) ASSERT_NE(MirtoVirtualMachine::addProgram(name, "", error), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::addProgram("e", "", error), nullptr);
  EXPECT_STREQ(error.c_str(), "Max number of programs (5) reached");
  EXPECT_EQ(MirtoVirtualMachine::getProgram(3)->getIndex(), 3);
  // An empty parent name makes "_native" the parent.
  EXPECT_STREQ(MirtoVirtualMachine::getProgram(3)->getParentName(), "_native");
}

// With "_native" there are four programs at first. Unloading "global" also takes "level", which
// names it as parent, while "other" stays.
TEST_F(ScriptLoader, UnloadingAProgramUnloadsItsChildrenFirst) {
  ASSERT_NE(load("global", ".data 4\n"), nullptr);
  ASSERT_NE(load("level", ".data 4\n", "global"), nullptr);
  ASSERT_NE(load("other", ".data 4\n"), nullptr);
  EXPECT_EQ(MirtoVirtualMachine::getProgramCount(), 4);
  // The name is matched without regard to case here as well.
  EXPECT_TRUE(MirtoVirtualMachine::unloadProgramByName("GLOBAL"));
  EXPECT_EQ(MirtoVirtualMachine::getProgramCount(), 2);
  EXPECT_EQ(MirtoVirtualMachine::findProgram("level"), -1);
  // The table closes its gaps: "other" moves from place 3 to place 1. A place is therefore not a
  // lasting identity, which is what the owner number from getIndex() is for.
  EXPECT_EQ(MirtoVirtualMachine::findProgram("other"), 1);
  EXPECT_EQ(MirtoVirtualMachine::findExport("__level_data"), nullptr);
  EXPECT_NE(MirtoVirtualMachine::findExport("__other_data"), nullptr);
  EXPECT_FALSE(MirtoVirtualMachine::unloadProgramByName("global"));

  // A program added after an earlier one went takes an owner number no
  // live program has, so unloading it leaves the others' exports alone.
  ASSERT_NE(load("again", ".data 4\n"), nullptr);
  // Place 2 is in use again, but the owner numbers of the two live programs must still differ.
  EXPECT_NE(MirtoVirtualMachine::getProgram(2)->getIndex(), MirtoVirtualMachine::getProgram(1)->getIndex());
  MirtoVirtualMachine::unloadProgramByName("again");
  EXPECT_NE(MirtoVirtualMachine::findExport("__other_data"), nullptr);

  // Keeps "_native", so one program remains; unloadAll() removes that one as well.
  MirtoVirtualMachine::unloadPrograms();
  EXPECT_EQ(MirtoVirtualMachine::getProgramCount(), 1);
  MirtoVirtualMachine::unloadAll();
  EXPECT_EQ(MirtoVirtualMachine::getProgramCount(), 0);
}

// Two programs are loaded one after the other, so that an address can be given to the wrong one.
TEST_F(ScriptLoader, FindsTheProgramHoldingACodeAddress) {
  MirtoProgram* a = load("a", ".export C \"void f()\" f\nf:\n RET\n RET\n");
  MirtoProgram* b = load("b", ".export C \"void f2()\" f\nf:\n RET\n");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Two words past the base of a still counts as belonging to a, while the first word of b must
  // already answer b.
  EXPECT_EQ(MirtoVirtualMachine::findProgramByCodeAddress(a->getCodeBase() + 2), a);
  EXPECT_EQ(MirtoVirtualMachine::findProgramByCodeAddress(b->getCodeBase()), b);
  // Address 0 belongs to no program, in keeping with the loader, which refuses to export code at
  // 0.
  EXPECT_EQ(MirtoVirtualMachine::findProgramByCodeAddress(0), nullptr);
}

// The loader checks only symbols named in the file for duplicates. The data block's own symbol
// goes straight to addExport(), which ends the process if the name is taken.
TEST_F(ScriptLoader, ADataBlockSymbolThatExistsAlreadyIsFatal) {
  // Aligned to 4 bytes, as a data address in the export table must be a multiple of 4.
  alignas(4) static int32_t taken = 0;
  MirtoVirtualMachine::declareGlobal("__t_data", &taken, 4, nullptr, nullptr);
  // The load runs in a child process, so its exit with code 1 can be checked without ending the
  // test run.
  EXPECT_EXIT(
      {
        FastString error;
        loadText("t", program(std::string(kInit) + kCode), error);
      },
      ::testing::ExitedWithCode(1), "MirtoVirtualMachine::addExport - Symbol __t_data already exported");
}

// Every thread slot is filled first. The file itself is read without error, and the load fails
// only when the initialisation function asks for a thread.
TEST_F(ScriptLoader, TheInitialisationFunctionNeedsAFreeThread) {
  FastString error;
  for (int32_t i = 0; i < kMirtoMaxThreads; ++i) ASSERT_GE(MirtoVirtualMachine::startThread(1, 0, nullptr, error), 0);
  EXPECT_FALSE(loadText("t", program(std::string(kInit) + kCode), error));
  EXPECT_STREQ(error.c_str(),
               "Error calling initialization function.  Too many threads already active.  (See debug output for list "
               "of active threads)");
}

// Values that would be fatal inside addExport() must come back as ordinary load errors when they
// stand in a file.
TEST_F(ScriptLoader, ExportValuesTheTableRefusesAreLoadErrors) {
  // Code base 1 + FFFF lies past the code space; 6 and 2 are not multiples
  // of 4; 80000000 is negative as an offset or size.
  struct SCase {
    const char* line;
    // The message prints the value as read, before any base is added, and in lower-case
    // hexadecimal: FFFF appears as ffff.
    const char* error;
  } cases[] = {
      {"C FFFF \"void g()\"", "Invalid EXPORT value ffff for 'void g()' near line 5\n"},
      {"D 6 \"int counter\"", "Invalid EXPORT value 6 for 'int counter' near line 5\n"},
      {"M 2 \"int CThing::x\"", "Invalid EXPORT value 2 for 'int CThing::x' near line 5\n"},
      {"S 80000000 \"sizeof(CThing)\"", "Invalid EXPORT value 80000000 for 'sizeof(CThing)' near line 5\n"},
  };
  for (const SCase& c : cases) {
    MirtoVirtualMachine::initVM();
    FastString error;
    // The faulty section goes first, so the load stops there and never reaches the valid exports
    // and code behind it.
    EXPECT_FALSE(loadText("t", program(std::string("BEGIN EXPORTS\n") + c.line + "\nEND EXPORTS\n" + kInit + kCode),
                          error))
        << c.line;
    EXPECT_STREQ(error.c_str(), wrap(c.error).c_str()) << c.line;
    // Confirms the base that the first case relies on: 1 + FFFF = 65536, one more than the highest
    // code address allowed.
    EXPECT_EQ(MirtoVirtualMachine::getProgram(1)->getCodeBase(), 1);
  }
}
