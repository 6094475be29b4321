// The export table and the declarations of classes, members, enumeration
// values and globals.

#include <cstdio>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "script/script_vm_state.h"

namespace {

// Index of the first entry whose hash is not below hash (signed order).
int32_t lowerBound(int32_t hash) {
  // Binary search over the sorted table. The answer is exportCount when every hash is below the
  // wanted one, so callers test for that before reading an entry. With hashes -5, 2 and 9, a
  // search for 3 tries 2, then 9, and returns index 2.
  const SMirtoVMState& vm = mirtoState();
  int32_t low = 0;
  int32_t high = vm.exportCount;
  while (low < high) {
    const int32_t mid = (low + high) / 2;
    if (vm.exports[mid].hash < hash)
      low = mid + 1;
    else
      high = mid;
  }
  return low;
}

// Ends the program on a value that does not fit its kind: code addresses lie in 1 to 65535, so 0
// is refused, and data addresses, member offsets and class sizes must be multiples of 4. Other
// kinds, such as enumeration values, pass unchecked.
void checkExportValue(int32_t kind, const char* text, int32_t value) {
  switch (kind) {
    case kMirtoExportCode:
      if (value < 1 || value > 65535) FATAL_ERROR("Invalid VM code address 0x%X for symbol '%s'", value, text);
      break;
    case kMirtoExportData:
      if ((value & 3) != 0) FATAL_ERROR("Invalid data address 0x%X for symbol '%s'", value, text);
      break;
    case kMirtoExportMember:
      if (value < 0 || (value & 3) != 0) FATAL_ERROR("Invalid member variable offset %d for symbol '%s'", value, text);
      break;
    case kMirtoExportSize:
      if (value < 0 || (value & 3) != 0) FATAL_ERROR("Invalid class size %d for symbol '%s'", value, text);
      break;
    default:
      break;
  }
}

}  // namespace

SMirtoExport* MirtoVirtualMachine::addExport(int32_t owner, int32_t kind, const char* text, int32_t value,
                                             String* error) {
  // Runs before error is looked at, so a bad value is fatal even for a caller that passed an error
  // string.
  checkExportValue(kind, text, value);
  SMirtoVMState& vm = mirtoState();
  const int32_t hash = static_cast<int32_t>(hashString(text, 0));
  const int32_t at = lowerBound(hash);
  FastString message;
  // The duplicate test comes first, so a symbol that is already in a full table is reported as a
  // duplicate.
  if (at < vm.exportCount && vm.exports[at].hash == hash)
    message.sprintf("Symbol %s already exported", text);
  else if (vm.exportCount >= MIRTO_MAX_EXPORTS)
    message = "Export table full.  Need to increase MIRTO_MAX_EXPORTS.";
  if (!message.isEmpty()) {
    if (error == nullptr) FATAL_ERROR("MirtoVirtualMachine::addExport - %s", message.c_str());
    *error = message;
    return nullptr;
  }
  // Opens a gap that keeps the table sorted by hash. Entries from there on move up by one, so a
  // pointer obtained earlier may now show another entry; keep the hash to find an export again.
  memmove(&vm.exports[at + 1], &vm.exports[at], sizeof(SMirtoExport) * static_cast<size_t>(vm.exportCount - at));
  vm.exports[at] = SMirtoExport{kind, owner, hash, value};
  ++vm.exportCount;
  return &vm.exports[at];
}

const SMirtoExport* MirtoVirtualMachine::findExportByHash(int32_t hash) {
  const SMirtoVMState& vm = mirtoState();
  const int32_t at = lowerBound(hash);
  if (at < vm.exportCount && vm.exports[at].hash == hash) return &vm.exports[at];
  return nullptr;
}

const SMirtoExport* MirtoVirtualMachine::findExport(const char* text) {
  return findExportByHash(static_cast<int32_t>(hashString(text, 0)));
}

int32_t MirtoVirtualMachine::getExportCount() { return mirtoState().exportCount; }
const SMirtoExport& MirtoVirtualMachine::getExport(int32_t i) { return mirtoState().exports[i]; }

void MirtoVirtualMachine::removeExports(int32_t owner) {
  SMirtoVMState& vm = mirtoState();
  int32_t kept = 0;
  // Persistent variables are filtered before the exports, because their owner is known only
  // through the export. With the exports gone first, the lookups would find nothing and the
  // owner's variables would be kept.
  for (int32_t i = 0; i < vm.persistentCount; ++i) {
    const SMirtoExport* variable = findExportByHash(vm.persistent[i].exportHash);
    if (variable != nullptr && variable->owner == owner) continue;
    vm.persistent[kept++] = vm.persistent[i];
  }
  vm.persistentCount = kept;

  kept = 0;
  // Compacting in place keeps the order, so lowerBound still works on what is left.
  for (int32_t i = 0; i < vm.exportCount; ++i)
    if (vm.exports[i].owner != owner) vm.exports[kept++] = vm.exports[i];
  vm.exportCount = kept;
  releaseMirtoProgramWindows(owner);
}

void MirtoVirtualMachine::declareClass(const char* name, const char* parentName, int32_t size) {
  // A class of unknown size, declared with -1 for example, gets no sizeof export.
  if (size < 1) return;
  FastString text;
  text.sprintf("sizeof(%s)", name);
  if ((size & 3) != 0) FATAL_ERROR("Invalid class size %d for symbol '%s'", size, text.c_str());
  addExport(0, kMirtoExportSize, text, size, nullptr);
}

void MirtoVirtualMachine::declareMember(const char* className, const char* declaration, int32_t offset) {
  char type[256];
  char name[256];
  // The limit of 255 leaves room for the terminating zero in each buffer. A declaration of one
  // word gives 1 instead of 2 and is fatal.
  if (declaration == nullptr || sscanf(declaration, "%255s %255s", type, name) != 2)
    FATAL_ERROR("Invalid member variable declaration '%s'", declaration ? declaration : "");
  FastString text;
  text.sprintf("%s %s::%s", type, className, name);
  addExport(0, kMirtoExportMember, text, offset, nullptr);
}

void MirtoVirtualMachine::declareEnumValue(const char* enumName, const char* valueName, int32_t value) {
  FastString text;
  text.sprintf("%s %s", enumName, valueName);
  addExport(0, kMirtoExportInt, text, value, nullptr);
}

void MirtoVirtualMachine::declareEnum(const char* /*enumName*/) {}
void MirtoVirtualMachine::declareForwardClass(const char* /*className*/) {}

// Scripts work on the memory at address itself, not on a copy, so it must stay valid as long as
// the export does.
SMirtoExport* MirtoVirtualMachine::declareGlobal(const char* text, void* address, int32_t size, MirtoProgram* program,
                                                 String* error, const SMirtoObjectType* type) {
  if ((reinterpret_cast<uintptr_t>(address) & 3) != 0 || address == nullptr)
    FATAL_ERROR("Invalid data address 0x%X for symbol '%s'",
                static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)), text);
  if (size < 0 || static_cast<uint32_t>(size) > kMirtoMaxWindowSize)
    FATAL_ERROR("MirtoVirtualMachine::declareGlobal - extent of %d bytes for symbol '%s' exceeds the window size", size,
                text);
  SMirtoVMState& vm = mirtoState();
  const int32_t owner = program ? program->getIndex() : 0;
  FastString message;
  SMirtoExport* entry = nullptr;

  const int32_t hash = static_cast<int32_t>(hashString(text, 0));
  // Both failures of addExport are tested here first, so that no window is allocated for a
  // declaration that cannot be exported. The addExport below can therefore go without an error
  // string.
  if (findExportByHash(hash) != nullptr) {
    message.sprintf("Symbol %s already exported", text);
  } else if (vm.exportCount >= MIRTO_MAX_EXPORTS) {
    message = "Export table full.  Need to increase MIRTO_MAX_EXPORTS.";
  } else {
    // Globals of the engine live as long as the engine; those of a program
    // go with it (removeExports), unless the window is an object's already.
    int32_t window = findMirtoWindow(address, type);
    // A window already at this address serves only if it covers size bytes: one of 4 bytes is
    // passed over for a global of 12.
    if (window < 0 || static_cast<int32_t>(mirtoState().windows[window].size) < size)
      window = allocMirtoWindow(address, static_cast<uint32_t>(size), type, owner == 0 ? -1 : owner);
    entry = addExport(owner, kMirtoExportData, text, static_cast<int32_t>(mirtoWindowAddress(window)), nullptr);
  }

  // The word is looked for anywhere in the text, so int persistentCount comes in here too and then
  // fails to parse.
  if (entry != nullptr && strstrNoCase(text, "persistent") != nullptr) {
    char typeName[64];
    char name[64];
    if (sscanf(text, " persistent %63s %63s", typeName, name) != 2) {
      message.sprintf("Error parsing persistent value declaration: '%s'", text);
    } else if (vm.persistentCount >= MIRTO_MAX_SPECIAL_VARIABLES) {
      message = "Too many Mirto special variables.  Increase MIRTO_MAX_SPECIAL_VARIABLES";
    } else {
      int32_t kind = -1;
      if (strcmp(typeName, "bool") == 0) kind = 0;
      if (strcmp(typeName, "int") == 0) kind = 1;
      if (strcmp(typeName, "float") == 0) kind = 2;
      if (kind < 0) {
        message.sprintf("Invalid data type '%s' in Mirto special variable declaration '%s'", typeName, text);
      } else {
        SPersistentVariable& v = vm.persistent[vm.persistentCount++];
        // The memcpy leaves out the terminating zero, so the entry is cleared first.
        memset(&v, 0, sizeof v);
        memcpy(v.name, name, strlen(name));
        // The hash is kept rather than the entry's address, since later insertions and removals
        // move entries.
        v.exportHash = entry->hash;
        v.type = kind;
        v.changed = 1;
      }
    }
  }

  // A failed persistent part leaves message set although entry exists: the caller gets null, yet
  // the symbol stays exported.
  if (message.isEmpty()) return entry;
  if (error == nullptr) FATAL_ERROR("Error exporting global variable declaration '%s'.  %s", text, message.c_str());
  *error = message;
  return nullptr;
}

int32_t MirtoVirtualMachine::getPersistentVariableCount() { return mirtoState().persistentCount; }
const SPersistentVariable& MirtoVirtualMachine::getPersistentVariable(int32_t i) { return mirtoState().persistent[i]; }
