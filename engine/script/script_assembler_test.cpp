/*
 * Feeds short sources to CMirtoAssembler::assemble and checks the program text it writes, word for
 * word, or its error message. The cases cover a full program, the operand encodings and two
 * failures.
 */
#include "script/script_assembler.h"

#include <gtest/gtest.h>

TEST(ScriptAssembler, WritesEverySectionOfAProgram) {
  const std::string source = R"asm(
.data 8
.string "hi"
.assume S "sizeof(Vector)" 12
.export C "void main()" main
main:
  MOV @D"__t_data"+4, #7   ; 1 + 2 + 1 words
  JEQI #main, [4], one
  RET
)asm";
  std::string text, error;
  ASSERT_TRUE(CMirtoAssembler::assemble(source, text, error)) << error;
  // The code takes 4 + 3 + 1 = 8 words. JEQI sits at word 4 and jumps to main at 0, stored as 0 -
  // 4 = FFFC. Fixup @1 names the word where the MOV's data address begins.
  EXPECT_EQ(text,
            "1\n8\n8\n"
            "BEGIN STRINGS\n0 \"hi\"\nEND STRINGS\n"
            "BEGIN ASSUMPTIONS\nS \"sizeof(Vector)\" 12\nEND ASSUMPTIONS\n"
            "BEGIN EXPORTS\nC 0 \"void main()\"\nEND EXPORTS\n"
            "BEGIN CODE\n"
            "0 : 0A86 0000 0004 0007\n"  // MOV: dest mode 5, src1 mode 2
            "4 : 2D25 FFFC 0004\n"       // JEQI: dest mode 2 (-4), src1 mode 3, src2 mode 1
            "7 : 0000\n"
            "END CODE\n"
            "BEGIN FIXUPS\nD \"__t_data\"\n@1\nEND FIXUPS\nEND PROGRAM\n");
}

TEST(ScriptAssembler, EncodesEveryOperandMode) {
  std::string text, error;
  // Two-word values put the high half first: 1.5 is 3FC0 0000.
  ASSERT_TRUE(CMirtoAssembler::assemble("ADDI [8]->-4, {20}, %1.5\n", text, error)) << error;
  // dest mode 7 (two words), src1 mode 6 (two words), src2 mode 4 (two words).
  EXPECT_NE(text.find("0 : 9B91 0008 FFFC 0000 0014 3FC0 0000\n"), std::string::npos) << text;
}

TEST(ScriptAssembler, ReportsUnknownOperationsAndLabels) {
  std::string text, error;
  EXPECT_FALSE(CMirtoAssembler::assemble("FOO z\n", text, error));
  EXPECT_EQ(error, "line 1: unknown operation FOO");
  EXPECT_FALSE(CMirtoAssembler::assemble("\nJEQI #nowhere, z, z\n", text, error));
  EXPECT_EQ(error, "line 2: unknown label nowhere");
}
