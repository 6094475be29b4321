// The program table, program records and the machine's start-up.

#include <cstdio>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/io/file_system.h"
#include "base/core/string_utils.h"
#include "script/script_entity.h"
#include "script/script_vm_state.h"

namespace {

// Lives outside the machine's state, so initVM leaves it alone. It has to be set before addProgram
// for a program to get a dialog database, and still be set at unload, since the database is
// destroyed through it.
const SMirtoDialogDatabaseHooks* g_dialogHooks = nullptr;

// Keeps at most 31 characters and fills the rest with zeros, so the result is always terminated. A
// null text gives an empty name.
void copyName(char (&out)[32], const char* text) {
  memset(out, 0, sizeof out);
  for (size_t i = 0; text != nullptr && i + 1 < sizeof out && text[i] != '\0'; ++i) out[i] = text[i];
}

}  // namespace

// ---------------------------------------------------------------- the machine

const uint16_t* MirtoVirtualMachine::codeSpace() { return mirtoState().code; }
uint8_t* MirtoVirtualMachine::dataSpace() { return mirtoState().data; }
CRemHeap& MirtoVirtualMachine::codeHeap() { return mirtoState().codeHeap; }
CRemHeap& MirtoVirtualMachine::dataHeap() { return mirtoState().dataHeap; }

void MirtoVirtualMachine::initVM() {
  SMirtoVMState& vm = mirtoState();
  // Comes first because unloading still needs the old threads, data, heaps and exports, which the
  // lines below wipe.
  unloadAll();
  memset(vm.code, 0, sizeof vm.code);
  invalidateMirtoCode(0, kMirtoCodeWords);
  memset(vm.data, 0, sizeof vm.data);
  memset(vm.temps, 0, sizeof vm.temps);
  // Both heaps start above 0, so that allocate can take a base of 0 as failure.
  vm.codeHeap.init(1, kMirtoCodeWords - 1, 1, 10);
  vm.dataHeap.init(4, kMirtoDataSpaceSize - 4, 4, 10);
  vm.exportCount = 0;
  vm.persistentCount = 0;
  vm.programCount = 0;
  resetMirtoThreads();
  resetMirtoAddressSpace();
  resetMirtoNatives();
  installMirtoEntityHook();
  // Comes last because it fills the program and export tables that the steps above have just
  // emptied.
  registerBuiltins();
}

void MirtoVirtualMachine::registerBuiltins() {
  SMirtoVMState& vm = mirtoState();
  MirtoProgram* native = new MirtoProgram();
  copyName(native->m_name, "_native");
  native->m_index = 0;
  // "_native" holds position 0 and owner number 0. It is the default parent of programs, and the
  // searches by code address and dialog tag start at 1 to pass over it.
  vm.programs[0] = native;
  vm.programCount = 1;

  // The 12 bytes match the three members below and the fixed vector size that slotSize uses for
  // argument blocks.
  declareClass("Vector", nullptr, 12);
  declareMember("Vector", "float x", 0);
  declareMember("Vector", "float y", 4);
  declareMember("Vector", "float z", 8);
  declareMirtoStringMethods();
  declareMirtoVectorMethods();
  vm.hugeFloat = 1.0e32f;
  declareGlobal("@float gTimeSlice", &vm.timeSliceRef, sizeof vm.timeSliceRef, nullptr, nullptr);
  declareGlobal("float kHugeFloat", &vm.hugeFloat, sizeof vm.hugeFloat, nullptr, nullptr);
}

// Creates only the record and its table entry; code and data space come later from allocate. All
// checks run before anything is created, so a refused program leaves nothing behind.
MirtoProgram* MirtoVirtualMachine::addProgram(const char* path, const char* parent, String& error) {
  SMirtoVMState& vm = mirtoState();
  if (path == nullptr || path[0] == '\0') {
    error = "Program must have a name";
    return nullptr;
  }
  char name[kMaxPath];
  splitPath(path, nullptr, nullptr, name, nullptr);
  // Only the file name counts, without regard to case, so two files of the same name in different
  // folders cannot be loaded together.
  if (findProgram(name) >= 0) {
    error = "Program already loaded";
    return nullptr;
  }
  const char* parentName = parent != nullptr && parent[0] != '\0' ? parent : "_native";
  if (findProgram(parentName) < 0) {
    error.sprintf("Parent program '%s' not loaded", parentName);
    return nullptr;
  }
  if (vm.programCount >= kMirtoMaxPrograms) {
    error.sprintf("Max number of programs (%d) reached", kMirtoMaxPrograms);
    return nullptr;
  }
  MirtoProgram* program = new MirtoProgram();
  copyName(program->m_name, name);
  copyName(program->m_parentName, parentName);
  // The owner number of the program's exports: its table position, or past
  // every live program's number when an earlier program has gone.
  int32_t index = vm.programCount;
  // With owner numbers 0, 1 and 3 left after an unload, the count suggests 3, which is taken, so
  // the new program gets 4. A shared number would make removeExports drop another program's
  // exports.
  for (int32_t i = 0; i < vm.programCount; ++i)
    if (vm.programs[i]->m_index >= index) index = vm.programs[i]->m_index + 1;
  program->m_index = index;
  if (g_dialogHooks != nullptr) program->m_dialogDatabase = g_dialogHooks->create();
  vm.programs[vm.programCount++] = program;
  return program;
}

// Returns the table position, not the owner number. Positions shift down when an earlier program
// is unloaded, so don't keep one across an unload.
int32_t MirtoVirtualMachine::findProgram(const char* name) {
  const SMirtoVMState& vm = mirtoState();
  for (int32_t i = 0; i < vm.programCount; ++i)
    if (strcmpNoCase(vm.programs[i]->m_name, name) == 0) return i;
  return -1;
}

MirtoProgram* MirtoVirtualMachine::getProgram(int32_t position) {
  const SMirtoVMState& vm = mirtoState();
  return position >= 0 && position < vm.programCount ? vm.programs[position] : nullptr;
}

int32_t MirtoVirtualMachine::getProgramCount() { return mirtoState().programCount; }

MirtoProgram* MirtoVirtualMachine::findProgramByCodeAddress(int32_t codeAddress) {
  const SMirtoVMState& vm = mirtoState();
  for (int32_t i = 1; i < vm.programCount; ++i) {
    const MirtoProgram* p = vm.programs[i];
    // The end is exclusive: a base of 100 and a size of 20 cover 100 to 119. A program without
    // code has base -1 and is passed over.
    if (p->m_codeBase >= 0 && p->m_codeBase <= codeAddress && p->m_codeBase + p->m_codeSize > codeAddress)
      return vm.programs[i];
  }
  return nullptr;
}

// Unloads the programs that name this one as parent first, and theirs in turn. A parent must be
// loaded before its child, so children sit at higher positions and the search can start just after
// this one.
void MirtoVirtualMachine::unloadProgram(int32_t position) {
  SMirtoVMState& vm = mirtoState();
  if (position < 0 || position >= vm.programCount) return;
  MirtoProgram* program = vm.programs[position];
  for (int32_t i = position + 1; i < vm.programCount;) {
    // After an unload the table has closed up and position i holds another program, so i moves on
    // only when nothing was removed.
    if (strcmpNoCase(vm.programs[i]->m_parentName, program->m_name) == 0)
      unloadProgram(i);
    else
      ++i;
  }
  // Has to come before the database is destroyed, since reset still clears it through the hooks.
  program->reset();
  if (program->m_dialogDatabase != nullptr && g_dialogHooks != nullptr) g_dialogHooks->destroy(program->m_dialogDatabase);
  program->m_dialogDatabase = nullptr;
  delete program;
  --vm.programCount;
  // The count is already lowered, so i + 1 reaches the old last entry and no further. That entry
  // is then cleared.
  for (int32_t i = position; i < vm.programCount; ++i) vm.programs[i] = vm.programs[i + 1];
  vm.programs[vm.programCount] = nullptr;
}

bool MirtoVirtualMachine::unloadProgramByName(const char* name) {
  const int32_t position = findProgram(name);
  if (position < 0) return false;
  unloadProgram(position);
  return true;
}

// Goes from the end and keeps "_native", so the built-in declarations survive and new programs can
// be added at once.
void MirtoVirtualMachine::unloadPrograms() {
  while (mirtoState().programCount > 1) unloadProgram(mirtoState().programCount - 1);
}

// Removes "_native" as well, so addProgram finds no default parent until registerBuiltins has run
// again. Strings are released last, after each program has cleared its own.
void MirtoVirtualMachine::unloadAll() {
  while (mirtoState().programCount > 0) unloadProgram(mirtoState().programCount - 1);
  releaseAllMirtoStrings();
}

void MirtoVirtualMachine::setDialogDatabaseHooks(const SMirtoDialogDatabaseHooks* hooks) { g_dialogHooks = hooks; }

const SMirtoDialogDatabaseHooks* MirtoVirtualMachine::getDialogDatabaseHooks() { return g_dialogHooks; }

// Searches in table order, so when two programs define the same tag, the one at the lower position
// wins.
void* MirtoVirtualMachine::findDialogEntry(const char* tag) {
  const SMirtoVMState& vm = mirtoState();
  if (g_dialogHooks == nullptr || tag == nullptr) return nullptr;
  for (int32_t i = 1; i < vm.programCount; ++i) {
    const void* database = vm.programs[i]->m_dialogDatabase;
    if (database == nullptr) continue;
    if (void* entry = g_dialogHooks->findEntry(database, tag)) return entry;
  }
  return nullptr;
}

// An entry can be found only while hooks are set, so they need no second test here. On failure the
// text is still filled, with a visible placeholder.
bool MirtoVirtualMachine::getDialogText(const char* tag, String& text) {
  if (const void* entry = findDialogEntry(tag)) {
    text = g_dialogHooks->getText(entry);
    return true;
  }
  text.sprintf("[Undefined text tag '%s']", tag != nullptr ? tag : "");
  return false;
}

// ---------------------------------------------------------------- programs

MirtoProgram::MirtoProgram()
    : m_index(-1),
      m_codeBase(-1),
      m_codeSize(0),
      m_dataBase(-1),
      m_dataSize(0),
      m_stringCount(0),
      m_dialogDatabase(nullptr),
      m_destructorCount(0) {
  // The bases start at -1, which means "nothing allocated"; reset and getDataAddress test for it
  // before using them.
  memset(m_name, 0, sizeof m_name);
  memset(m_parentName, 0, sizeof m_parentName);
  memset(m_destructors, 0, sizeof m_destructors);
}

MirtoProgram::~MirtoProgram() = default;

// Turns the offset into the data space into an address scripts can use; 0 stands for a program
// without data.
uint32_t MirtoProgram::getDataAddress() const {
  return m_dataBase >= 0 ? kMirtoDataSpaceAddress + static_cast<uint32_t>(m_dataBase) : 0;
}

// Code is counted in 16-bit words, data in bytes, and a size of 0 skips its part. If the data part
// fails, the code block stays recorded in the program until reset gives it back.
bool MirtoProgram::allocate(int32_t codeSize, int32_t dataSize, String& error) {
  SMirtoVMState& vm = mirtoState();
  if (codeSize > 0) {
    const uint32_t base = vm.codeHeap.alloc(codeSize);
    if (base == 0) {
      error.sprintf("Can't allocate %d instructions from VM code heap\n", codeSize);
      return false;
    }
    m_codeBase = static_cast<int32_t>(base);
    m_codeSize = codeSize;
    memset(&vm.code[base], 0, sizeof(uint16_t) * static_cast<size_t>(codeSize));
    // Each change to code space in these functions is paired with this call for the same range.
    invalidateMirtoCode(static_cast<int32_t>(base), codeSize);
  }
  if (dataSize >= 1) {
    const uint32_t base = vm.dataHeap.alloc(dataSize);
    if (base == 0) {
      error.sprintf("Can't allocate %d bytes from VM data heap\n", dataSize);
      return false;
    }
    m_dataBase = static_cast<int32_t>(base);
    m_dataSize = dataSize;
    memset(&vm.data[base], 0, static_cast<size_t>(dataSize));
    FastString symbol;
    // Program "t" gets the symbol "__t_data", the name its code uses to reach its own data.
    symbol.sprintf("__%s_data", m_name);
    String message;
    if (MirtoVirtualMachine::addExport(m_index, kMirtoExportData, symbol, static_cast<int32_t>(getDataAddress()),
                                       &message) == nullptr)
      FATAL_ERROR("MirtoVirtualMachine::addExport - %s", message.c_str());
  }
  return true;
}

// Adds the value to the operand already stored in the code, so an offset written there is kept.
// The address counts words from the program's own start. A refused fixup leaves the code
// unchanged.
bool MirtoProgram::applyFixup(int32_t address, int32_t width, const char* symbol, int32_t value, String& error) {
  uint16_t* code = mirtoState().code;
  const int32_t words = width == 16 ? 1 : 2;
  if (address < 0 || address + words > m_codeSize) {
    error.sprintf("Code address %08X is out of range.  The program's code size is %08X", address, m_codeSize);
    return false;
  }
  uint16_t* at = &code[m_codeBase + address];
  invalidateMirtoCode(m_codeBase + address, words);
  if (width == 32) {
    // The high word comes first. Words 0x0001 and 0xFFFF plus a value of 1 give 0x00020000, stored
    // as 0x0002 and 0x0000.
    const uint32_t sum = (static_cast<uint32_t>(at[0]) << 16 | at[1]) + static_cast<uint32_t>(value);
    at[0] = static_cast<uint16_t>(sum >> 16);
    at[1] = static_cast<uint16_t>(sum);
    return true;
  }
  const int64_t sum = static_cast<int16_t>(at[0]) + static_cast<int64_t>(value);
  // Both the sum and the value must stay within -32766 to 32766: a stored 30000 plus 2766 passes,
  // plus 2767 does not. Working in 64 bits keeps the negation from overflowing for the lowest
  // 32-bit value.
  if ((sum < 0 ? -sum : sum) >= 32767 || (value < 0 ? -static_cast<int64_t>(value) : value) >= 32767) {
    error.sprintf("16-bit fixup overflow involving symbol '%s' (address or offset is %d)", symbol, value);
    return false;
  }
  at[0] = static_cast<uint16_t>(sum);
  return true;
}

// Program "t" must export code named "void __t_init()". It runs as a thread of its own and has to
// finish in one go; a function that goes idle is an error.
bool MirtoProgram::callInitFunction(String& error) {
  FastString name;
  name.sprintf("void __%s_init()", m_name);
  FastString problem;
  const SMirtoExport* function = MirtoVirtualMachine::findExport(name);
  if (function == nullptr) {
    problem.sprintf("'%s' not found", name.c_str());
  } else if (function->kind != kMirtoExportCode) {
    problem.sprintf("'%s' is not a VM function", name.c_str());
  } else {
    FastString message;
    const int32_t slot = MirtoVirtualMachine::startThread(function->value, 0, this, message);
    if (slot < 0) {
      problem = message;
    } else {
      // Remembered before the run, because the thread may be gone and its slot reused afterwards.
      // Only a slot that still has this handle is killed.
      const int32_t handle = MirtoVirtualMachine::getThread(slot).handle;
      const int32_t result = MirtoVirtualMachine::runThreadNow(slot, message);
      if (MirtoVirtualMachine::getThread(slot).handle == handle) MirtoVirtualMachine::killThread(slot);
      if (result == 0)
        problem = "Initialization function thread didn't finish immediately, and entered idle state??";
      else if (result != 1)
        problem.sprintf("Thread didn't complete successfully.  %s", message.c_str());
    }
  }
  if (problem.isEmpty()) return true;
  error.sprintf("Error calling initialization function.  %s", problem.c_str());
  return false;
}

bool MirtoProgram::loadDialogDatabase(String& error) {
  // A program without a database, or a game without hooks, counts as loaded.
  if (m_dialogDatabase == nullptr || g_dialogHooks == nullptr) return true;
  if (!g_dialogHooks->load(m_dialogDatabase, m_name, error)) return false;
  const int32_t count = g_dialogHooks->getCount(m_dialogDatabase);
  for (int32_t i = 0; i < count; ++i) {
    void* entry = g_dialogHooks->getEntry(m_dialogDatabase, i);
    FastString declaration;
    declaration.sprintf("CDialogDatabaseEntry %s", g_dialogHooks->getTag(entry));
    FastString message;
    // Each entry becomes a global named after its tag, so code can refer to it directly. The first
    // refused declaration ends the loop without undoing the earlier ones.
    if (MirtoVirtualMachine::declareGlobal(declaration, entry, g_dialogHooks->entrySize, this, &message,
                                           g_dialogHooks->entryType) == nullptr) {
      error = message;
      return false;
    }
  }
  return true;
}

// Takes the program apart in the reverse direction of its use: threads, destructors and Strings go
// first, while code, data and exports still exist; the heap blocks go after them. The record
// itself and its name stay, and unloadProgram deletes it.
void MirtoProgram::reset() {
  SMirtoVMState& vm = mirtoState();
  for (int32_t slot = 0; slot < kMirtoMaxThreads; ++slot)
    if (vm.threads[slot].program == this && vm.threads[slot].codeAddress >= 0) MirtoVirtualMachine::killThread(slot);
  while (m_destructorCount > 0) {
    // The last entry added is destroyed first. The count drops before the call, so an entry is
    // already off the list while its destructor runs.
    const SDestructorEntry entry = m_destructors[--m_destructorCount];
    destructVariable(entry);
  }
  // The program's string slots are the first words of its data, one word each: slot 2 sits at byte
  // 8.
  for (int32_t i = m_stringCount - 1; i >= 0; --i) CMirtoString::clearSlot(&vm.data[m_dataBase + 4 * i]);
  // Any other String its code stored into its data and never cleared.
  if (m_dataBase >= 0) releaseMirtoDataStrings(m_dataBase, m_dataSize);
  MirtoVirtualMachine::removeExports(m_index);
  memset(m_parentName, 0, sizeof m_parentName);
  // Freed only now, because the steps above still read and clear slots inside the data block.
  if (m_codeBase >= 0) vm.codeHeap.free(static_cast<uint32_t>(m_codeBase));
  if (m_dataBase >= 0) vm.dataHeap.free(static_cast<uint32_t>(m_dataBase));
  m_codeBase = -1;
  m_dataBase = -1;
  m_codeSize = 0;
  m_dataSize = 0;
  m_stringCount = 0;
  // Empties the database but keeps it allocated; unloadProgram destroys it.
  if (m_dialogDatabase != nullptr && g_dialogHooks != nullptr) g_dialogHooks->clear(m_dialogDatabase);
}
