// Every script method the engine declares, called on a null object: its
// result slot is cleared before anything else, and (but for the built-in
// String and Vector methods, which answer quietly) the call ends the run
// with code -10 and a text naming the method and the null object.

#include <map>
#include <string>

#include "actors/actor_group.h"
#include "actors/actor_test_support.h"
#include "script/script_builtins.h"
#include "sound/dialog_database.h"
#include "sound/sound_engine.h"
#include "sound/sound_handle.h"

namespace {

using NullObjectMethods = CActorTest;

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

struct SMethod {
  std::string signature;
  std::string className;
  std::string name;
  int32_t resultSize;  ///< 0 void, 12 Vector, 4 anything else
  bool isString;
};

// "ret Class::name{@Class}(params)"; false for free functions.
bool parseMethod(const std::string& signature, SMethod& out) {
  const size_t space = signature.find(' ');
  const size_t colons = signature.find("::");
  const size_t brace = signature.find('{');
  if (space == std::string::npos || colons == std::string::npos || brace == std::string::npos || colons > brace)
    return false;
  const std::string type = signature.substr(0, space);
  out.signature = signature;
  out.className = signature.substr(space + 1, colons - space - 1);
  out.name = signature.substr(colons + 2, brace - colons - 2);
  const bool vector = type == "Vector" || type == "vector";
  out.isString = type == "String" || type == "string";
  out.resultSize = type == "void" ? 0 : vector ? 12 : 4;
  return true;
}

}  // namespace

TEST_F(NullObjectMethods, EveryMethodClearsItsResultThenReportsTheNullObject) {
  registerScriptBuiltins();
  registerDialogDatabaseScriptClass();
  registerSoundScriptFunctions();
  registerSoundHandleScriptClasses();
  CActorGroup::registerMirtoType();

  int32_t methods = 0;
  std::map<std::string, int32_t> perClass;
  for (int32_t i = 1; i < MirtoVirtualMachine::getNativeCount(); ++i) {
    SMethod m;
    if (!parseMethod(MirtoVirtualMachine::getNativeSignature(i), m)) continue;
    ++methods;
    perClass[m.className] += 1;
    // The block at [8]: a result slot full of ones (a live String for a
    // String result), the null object, zeros for every parameter.
    std::string body = ".data 16\n.export C \"void f()\" f\nf:\n";
    for (int32_t offset = 8; offset < 8 + 64; offset += 4) body += " MOV [" + std::to_string(offset) + "], z\n";
    if (m.isString) {
      body += " ITOS [8], #7\n";
    } else {
      for (int32_t offset = 0; offset < m.resultSize; offset += 4)
        body += " MOV [" + std::to_string(8 + offset) + "], #-1\n";
    }
    body += " CALL %N\"" + m.signature + "\", z, #8\n RET\n";
    MirtoProgram* p = load("t", body);
    ASSERT_NE(p, nullptr) << m.signature;
    FastString error;
    int32_t slot = -1;
    const int32_t result = run("void f()", {}, error, &slot);
    const SMirtoThread& t = MirtoVirtualMachine::getThread(slot);
    for (int32_t offset = 0; offset < m.resultSize; offset += 4) {
      uint32_t word;
      memcpy(&word, &t.stack[8 + offset], 4);
      EXPECT_EQ(word, 0u) << m.signature << " result word " << offset / 4;
    }
    const bool quiet = m.className == "String" || m.className == "Vector";
    const bool lifetime = m.name == "constructor" || m.name == "destructor";
    if (quiet) {
      EXPECT_EQ(result, 1) << m.signature << ": " << error.c_str();
    } else if (!lifetime || result != 1) {
      EXPECT_EQ(result, kMirtoNativeErrorCode) << m.signature;
      const std::string text = error.c_str();
      EXPECT_TRUE(text.find("::") != std::string::npos &&
                  (endsWith(text, " - called on NULL object") || endsWith(text, " - called on a NULL object")))
          << m.signature << ": " << text;
    }
    MirtoVirtualMachine::killAllThreads();
    MirtoVirtualMachine::unloadPrograms();
  }
  // Every class that declares methods took part.
  const std::map<std::string, int32_t> expected = {
      {"String", 7}, {"Vector", 3},       {"CDialogDatabaseEntry", 2}, {"HSound", 4},
      {"HSoundInstance", 4}, {"CActorGroup", 10}, {"CActor", 34},
  };
  EXPECT_EQ(perClass, expected);
  EXPECT_EQ(methods, 64);
}
