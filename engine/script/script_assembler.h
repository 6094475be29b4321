#pragma once

// A small assembler for Mirto test programs: assembly text in, the text of a
// ".mirto" program out, so that tests read like programs rather than words.
//
// Lines (';' starts a comment):
//   .data N                  data size in bytes
//   .string "text"           the next String of the data block (offset 4 x
//                            strings so far); the text is copied as written,
//                            escapes included
//   .assume K "decl" V       an ASSUMPTIONS line
//   .export K "decl" V       an EXPORTS line; V is a number or, for kind C,
//                            a label
//   label:                   names the address of the next instruction
//   OP d, a, b               an instruction; missing operands are mode 0
//   .raw W0 W1 ...           one instruction written as hexadecimal words
//
// Operands:
//   z          mode 0 (the zero constant)      one    mode 1 (the integer 1)
//   #n         mode 2, 16-bit immediate; #label gives label - this
//              instruction's address (jump and TRY offsets)
//   [n]        mode 3, stack at fp + n          {n}    mode 6, fp + n (32-bit)
//   %n         mode 4, 32-bit immediate; a number with '.' or 'e' is a float
//   @n         mode 5, absolute address
//   [n]->m     mode 7, the pointer at fp + n plus m
// #, % and @ also take a symbol, K"decl" or K"decl"+n: the word(s) hold n
// and a FIXUPS entry adds the symbol (16 bits for #, 32 for % and @).
// Numbers are decimal or 0x hexadecimal, optionally negative.

#include <string>

class CMirtoAssembler {
 public:
  /// Assembles source into the text of a program; false with a message
  /// naming the source line.
  static bool assemble(const std::string& source, std::string& program, std::string& error);
  /// The operation number of a mnemonic, or -1.
  static int findOperation(const std::string& name);
};
