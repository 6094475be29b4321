#pragma once

// Test fixture for the script machine: a fresh machine per test, programs
// written in the assembler of script_assembler.h, and helpers to run script
// functions and read the data space.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/math/math_test_util.h"
#include "script/script_vm.h"

class CScriptTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Assembles source and loads it as program name (under parent). Adds the
  /// initialisation function "void __<name>_init()" (a plain RET) unless the
  /// source exports one. Fails the test on an assembler or load error.
  MirtoProgram* load(const char* name, const std::string& source, const char* parent = "");
  /// As load, but hands back the load error instead of failing.
  bool tryLoad(const char* name, const std::string& source, String& error, const char* parent = "");
  /// Loads program text as it is (no assembler).
  bool loadText(const char* name, const std::string& text, String& error);

  /// Starts the exported function with an argument block of the given words
  /// and runs it at once; the slot is stored in *slot when given.
  int32_t run(const char* declaration, const std::vector<uint32_t>& args, String& error, int32_t* slot = nullptr);

  /// Words and floats of a program's data block.
  static uint32_t dataWord(const MirtoProgram* program, int32_t offset);
  static float dataFloat(const MirtoProgram* program, int32_t offset);
  static void setDataWord(const MirtoProgram* program, int32_t offset, uint32_t value);
  static void setDataFloat(const MirtoProgram* program, int32_t offset, float value);
};


/// The assembler text that adds a data export "D "__<name>_data"" at offset:
/// the operand @D"__<name>_data"+offset.
std::string dataOperand(const char* program, int32_t offset);

/// Calls the native declared under declaration (of className, or global when
/// className is null) with a block of words and answers the block's first
/// word (0 when no such native is registered, which fails the test). When
/// called is given it receives what the machine's call answered; otherwise a
/// failed call fails the test.
uint32_t callNativeWords(const char* className, const char* declaration, std::vector<uint32_t> block,
                         bool* called = nullptr);

/// The pending native error text, taken (cleared) from the machine.
std::string takeNativeErrorText();
