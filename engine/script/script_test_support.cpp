/*
 * Brings the script machine up for each test and unloads it afterwards. Source is assembled to
 * program text, which a newly added program reads from a memory stream; exported functions then
 * run in threads of their own, and their effects are read from the data space at offsets relative
 * to the program's data base. Free helpers call natives directly with a block of words.
 */
#include "script/script_test_support.h"

#include "base/io/memory_stream.h"
#include "script/script_assembler.h"

void CScriptTest::SetUp() { MirtoVirtualMachine::initVM(); }

void CScriptTest::TearDown() { MirtoVirtualMachine::unloadAll(); }

bool CScriptTest::loadText(const char* name, const std::string& text, String& error) {
  MirtoProgram* program = MirtoVirtualMachine::addProgram(name, "", error);
  if (program == nullptr) return false;
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  std::string fileName = std::string(name) + ".mirto";
  return program->loadFromStream(&stream, fileName.c_str(), error);
}

// Only errors of the machine come back in error. An assembler error fails the test even here,
// since it means the test's own source is wrong.
bool CScriptTest::tryLoad(const char* name, const std::string& source, String& error, const char* parent) {
  std::string full = source;
  const std::string init = std::string("void __") + name + "_init()";
  // This is a plain text search: for the name t, "void __t_init()" anywhere in the source keeps
  // the stub out.
  if (source.find(init) == std::string::npos)
    full += "\n.export C \"" + init + "\" __init_label\n__init_label:\n RET\n";
  std::string text;
  std::string problem;
  if (!CMirtoAssembler::assemble(full, text, problem)) {
    ADD_FAILURE() << "assembler: " << problem;
    return false;
  }
  MirtoProgram* program = MirtoVirtualMachine::addProgram(name, parent, error);
  if (program == nullptr) return false;
  CInStreamMemory stream(text.data(), static_cast<int32_t>(text.size()));
  std::string fileName = std::string(name) + ".mirto";
  return program->loadFromStream(&stream, fileName.c_str(), error);
}

MirtoProgram* CScriptTest::load(const char* name, const std::string& source, const char* parent) {
  FastString error;
  if (!tryLoad(name, source, error, parent)) {
    ADD_FAILURE() << "load: " << error.c_str();
    return nullptr;
  }
  return MirtoVirtualMachine::getProgram(MirtoVirtualMachine::findProgram(name));
}

// Answers -100 when nothing was run, apart from machine results such as 0 or -4. *slot stays
// untouched if the function is missing, but receives the negative result of a failed start.
int32_t CScriptTest::run(const char* declaration, const std::vector<uint32_t>& args, String& error, int32_t* slot) {
  const SMirtoExport* function = MirtoVirtualMachine::findExport(declaration);
  if (function == nullptr || function->kind != kMirtoExportCode) {
    ADD_FAILURE() << "no function " << declaration;
    return -100;
  }
  MirtoProgram* owner = nullptr;
  for (int32_t i = 0; i < MirtoVirtualMachine::getProgramCount(); ++i)
    if (MirtoVirtualMachine::getProgram(i)->getIndex() == function->owner) owner = MirtoVirtualMachine::getProgram(i);
  const int32_t created =
      MirtoVirtualMachine::startThread(function->value, static_cast<int32_t>(4 * args.size()), owner, error);
  if (slot != nullptr) *slot = created;
  if (created < 0) return -100;
  SMirtoThread& t = MirtoVirtualMachine::getThread(created);
  // startThread only reserves the argument bytes, so the words are filled in before the run: the
  // first at stack offset 0, the second at 4.
  for (size_t i = 0; i < args.size(); ++i) memcpy(&t.stack[4 * i], &args[i], 4);
  // Runs this one thread directly, without the scheduler or a time slice.
  return MirtoVirtualMachine::runThreadNow(created, error);
}

// The offset counts bytes, not words: the second word of the block is at 4.
uint32_t CScriptTest::dataWord(const MirtoProgram* program, int32_t offset) {
  uint32_t v;
  memcpy(&v, MirtoVirtualMachine::dataSpace() + program->getDataBase() + offset, 4);
  return v;
}

float CScriptTest::dataFloat(const MirtoProgram* program, int32_t offset) {
  float v;
  memcpy(&v, MirtoVirtualMachine::dataSpace() + program->getDataBase() + offset, 4);
  return v;
}

void CScriptTest::setDataWord(const MirtoProgram* program, int32_t offset, uint32_t value) {
  memcpy(MirtoVirtualMachine::dataSpace() + program->getDataBase() + offset, &value, 4);
}

void CScriptTest::setDataFloat(const MirtoProgram* program, int32_t offset, float value) {
  memcpy(MirtoVirtualMachine::dataSpace() + program->getDataBase() + offset, &value, 4);
}

// For program t and offset 4 this gives @D"__t_data"+4.
std::string dataOperand(const char* program, int32_t offset) {
  return std::string("@D\"__") + program + "_data\"+" + std::to_string(offset);
}

uint32_t callNativeWords(const char* className, const char* declaration, std::vector<uint32_t> block,
                         bool* called) {
  String signature;
  int32_t size = 0;
  EXPECT_TRUE(MirtoVirtualMachine::makeNativeSignature(className, declaration, signature, size));
  const SMirtoExport* native = MirtoVirtualMachine::findExport(signature);
  EXPECT_NE(native, nullptr) << signature.c_str();
  // EXPECT_NE does not leave the function, so the null case needs its own return.
  if (native == nullptr) {
    if (called != nullptr) *called = false;
    return 0;
  }
  // Fits the block to the signature's byte size, padding with zeros or dropping surplus words. The
  // extra word keeps block[0] valid when the size is 0; a size of 8 gives 3 words.
  block.resize(static_cast<size_t>(size / 4 + 1), 0);
  const bool ok = MirtoVirtualMachine::callNative(static_cast<uint32_t>(native->value),
                                                  reinterpret_cast<uint8_t*>(block.data()), size);
  if (called != nullptr) {
    *called = ok;
  } else {
    EXPECT_TRUE(ok) << declaration;
  }
  // The native gets the block itself, so a result written to its first word is seen here;
  // otherwise the first argument comes back.
  return block[0];
}

std::string takeNativeErrorText() {
  String text;
  MirtoVirtualMachine::takeNativeError(text);
  return text.c_str();
}
