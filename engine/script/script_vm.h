#pragma once

// The Mirto virtual machine: one instance of static state holding the table
// of loaded programs, the shared code space (65,536 16-bit words) and data
// space (16,384 bytes), the export table, the table of declared natives, the
// script address space (script_value.h) and the 18 thread records.
//
// Everything here belongs to the main thread: no locks.
//
// Script values are 32 bits (script_value.h). Natives see their argument
// block through CMirtoArgs, which turns slots into ints, floats, Vectors,
// texts and checked object pointers.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/core/rem_heap.h"
#include "base/math/vector.h"
#include "script/script_value.h"

class CInStream;
class COutStream;
class CStrList;
class MirtoProgram;
class CMirtoArgs;

/// A native function: reads its parameters from the argument block and
/// writes its result into the result slot at its start. It reports misuse
/// with setNativeError (code -10 throughout the engine).
using MirtoNativeFunction = void (*)(CMirtoArgs& args);

// ---------------------------------------------------------------- limits

constexpr int32_t kMirtoCodeWords = 65536;
constexpr int32_t kMirtoDataSpaceSize = 16384;
constexpr int32_t kMirtoMaxPrograms = 5;
constexpr int32_t MIRTO_MAX_EXPORTS = 4096;
constexpr int32_t MIRTO_MAX_SPECIAL_VARIABLES = 100;
/// Capacity of the table of declared natives (the engine and game declare
/// about 570).
constexpr int32_t kMirtoMaxNatives = 1024;
constexpr int32_t kMirtoMaxThreads = 18;
constexpr int32_t kMirtoStackSize = 4096;
/// Bytes behind each stack that an operand starting on the stack's last
/// bytes may reach (a Vector at 4090): they belong to no frame, so such an
/// access corrupts nothing.
constexpr int32_t kMirtoStackSlack = 12;
constexpr int32_t kMirtoThreadDestructors = 64;
constexpr int32_t kMirtoProgramDestructors = 256;
/// Instructions one run may execute before it fails with "Infinite loop".
constexpr int32_t kMirtoMaxInstructionsPerRun = 10000;
/// Frame pointers of calls, and the end of ENTER's extent, must stay below.
constexpr int32_t kMirtoFrameLimit = 4080;

/// Result codes of a run (MirtoVirtualMachine::execute).
enum : int32_t {
  kMirtoResultFinished = 1,
  kMirtoResultIdle = 0,
  kMirtoResultInvalidPointer = -2,
  kMirtoResultInfiniteLoop = -3,
  kMirtoResultDivideByZero = -4,
  kMirtoResultStack = -5,
  kMirtoResultInvalidOpcode = -7,
  kMirtoResultThread = -8,
  /// The code every engine native reports its misuse with.
  kMirtoNativeErrorCode = -10,
};

/// Export kinds (the letters of declarations and of the program format).
enum : int32_t {
  kMirtoExportCode = 'C',
  kMirtoExportData = 'D',
  kMirtoExportInt = 'I',
  kMirtoExportMember = 'M',
  kMirtoExportNative = 'N',
  kMirtoExportSize = 'S',
};

// ---------------------------------------------------------------- records

/// One recorded destructor: the object's script address and its destructor
/// function value. A TRY block is {-1, handler} under {-2, fp}.
struct SDestructorEntry {
  int32_t address;
  int32_t function;
};

/// One thread record. Free when codeAddress is -1.
struct SMirtoThread {
  MirtoProgram* program;  ///< null for temporary threads (destructors, events)
  int32_t codeAddress;    ///< next instruction; -1 when free
  int32_t framePointer;   ///< byte position of the current frame in stack
  uint8_t stack[kMirtoStackSize + kMirtoStackSlack];
  float timeSlice;  ///< seconds the thread may still run this frame
  SDestructorEntry destructors[kMirtoThreadDestructors];
  int32_t destructorCount;
  int32_t handle;        ///< 0 when free
  int32_t startAddress;  ///< -1 when free
};

/// One symbol of the export table (16 bytes).
struct SMirtoExport {
  int32_t kind;   ///< kMirtoExport* letter
  int32_t owner;  ///< owning program's index; 0 for engine declarations
  int32_t hash;   ///< hashString of the declaration text, seed 0
  int32_t value;
};
static_assert(sizeof(SMirtoExport) == 16, "export entries are 16 bytes");

/// A "persistent" global (none of this system's declarations is one).
struct SPersistentVariable {
  char name[64];
  int32_t exportHash;  ///< the name hash of the variable's export
  int32_t type;        ///< 0 bool, 1 int, 2 float
  uint8_t changed;
};

// ---------------------------------------------------------------- dialog databases

/// How the machine reaches the dialog databases its programs own. The
/// databases belong to the sound area (CDialogDatabase), which the machine
/// cannot name, so the sound area installs these hooks
/// (MirtoVirtualMachine::setDialogDatabaseHooks) when it declares the script
/// class of the entries. Without hooks a program has no database: loading
/// it succeeds with no entries and no lookup finds anything.
struct SMirtoDialogDatabaseHooks {
  void* (*create)();  ///< a new, empty database
  void (*destroy)(void* database);
  /// Loads the database named after a program; false with the message.
  bool (*load)(void* database, const char* programName, String& error);
  void (*clear)(void* database);
  int32_t (*getCount)(const void* database);
  void* (*getEntry)(const void* database, int32_t index);
  /// The entry with that tag (case ignored), or null.
  void* (*findEntry)(const void* database, const char* tag);
  const char* (*getTag)(const void* entry);
  const char* (*getText)(const void* entry);
  int32_t entrySize;                    ///< bytes of an entry scripts reach
  const SMirtoObjectType* entryType;  ///< the script type entries are handed out with
};

// ---------------------------------------------------------------- programs

class MirtoProgram {
 public:
  MirtoProgram();
  ~MirtoProgram();
  MirtoProgram(const MirtoProgram&) = delete;
  MirtoProgram& operator=(const MirtoProgram&) = delete;

  /// Reads "world\<name>.mirto". Failures leave a message in error (see
  /// loadFromStream) and the program partly loaded; unloading frees it.
  bool load(String& error);
  /// Reads the program text from source (not owned); fileName is only used
  /// in messages. Runs the program's initialisation function at the end.
  bool loadFromStream(CInStream* source, const char* fileName, String& error);

  /// Adds a symbol's value to the code at a program-relative word address,
  /// 16 or 32 bits wide; false with a message on a range or overflow error.
  bool applyFixup(int32_t address, int32_t width, const char* symbol, int32_t value, String& error);
  /// Runs "void __<name>_init()" to its end on a thread of this program.
  bool callInitFunction(String& error);
  /// Loads the program's dialog database (named after the program) and
  /// declares each entry as a global "CDialogDatabaseEntry <tag>" of this
  /// program; false with the database's message, or the first failing
  /// declaration's.
  bool loadDialogDatabase(String& error);
  /// The program's dialog database (the hooks' object; null without hooks).
  void* getDialogDatabase() const { return m_dialogDatabase; }
  /// Runs one destructor entry (skips TRY markers). Failures are fatal.
  static void destructVariable(const SDestructorEntry& entry);
  /// Kills the program's threads, runs its static destructors, frees its
  /// strings, exports, globals and blocks (see MirtoVirtualMachine::unloadProgram).
  void reset();

  const char* getName() const { return m_name; }
  const char* getParentName() const { return m_parentName; }
  int32_t getIndex() const { return m_index; }
  int32_t getCodeBase() const { return m_codeBase; }
  int32_t getCodeSize() const { return m_codeSize; }
  int32_t getDataBase() const { return m_dataBase; }
  int32_t getDataSize() const { return m_dataSize; }
  int32_t getStringCount() const { return m_stringCount; }
  /// Script address of the program's data block; 0 when it has none.
  uint32_t getDataAddress() const;

  /// Static destructor stack (statically allocated objects of the program).
  int32_t getDestructorCount() const { return m_destructorCount; }
  const SDestructorEntry& getDestructor(int32_t i) const { return m_destructors[i]; }

 private:
  friend class MirtoVirtualMachine;
  friend class CMirtoLoader;
  friend class CMirtoInterpreter;

  /// Takes the code and data blocks and exports "__<name>_data".
  bool allocate(int32_t codeSize, int32_t dataSize, String& error);

  char m_name[32];
  char m_parentName[32];
  int32_t m_index;
  int32_t m_codeBase;
  int32_t m_codeSize;
  int32_t m_dataBase;
  int32_t m_dataSize;
  int32_t m_stringCount;
  void* m_dialogDatabase;
  SDestructorEntry m_destructors[kMirtoProgramDestructors];
  int32_t m_destructorCount;
};

// ---------------------------------------------------------------- natives

/// A native's view of its argument block: the result slot (when the native
/// returns a value), the object reference (for a method), then the
/// parameters in declaration order, every slot 4 bytes except Vectors (12).
/// Offsets are byte offsets into the block. An access outside a block is the
/// native's own mistake and fatal; a script that passes no block (a CALL with
/// a negative block offset) gives a block of size 0 whose reads give zeros
/// and whose writes are dropped.
class CMirtoArgs {
 public:
  CMirtoArgs(uint8_t* block, int32_t size) : m_block(block), m_size(block ? size : 0) {}

  uint8_t* block() const { return m_block; }
  int32_t size() const { return m_size; }

  uint32_t getRaw(int32_t offset) const;
  int32_t getInt(int32_t offset) const { return static_cast<int32_t>(getRaw(offset)); }
  float getFloat(int32_t offset) const;
  bool getBool(int32_t offset) const { return (getRaw(offset) & 0xFF) != 0; }
  CVector getVector(int32_t offset) const;
  /// The text of a String parameter; an invalid String value reads as empty.
  const char* getString(int32_t offset) const;
  /// The native object a reference parameter names when it was registered
  /// with type; null for null, stale or other references.
  void* getObject(int32_t offset, const SMirtoObjectType* type) const;
  /// Native memory of size bytes at the script address in the slot (a record
  /// in script data, on a stack or in a global); null when it does not lie
  /// wholly inside one extent.
  void* getPointer(int32_t offset, int32_t size) const;

  void setRaw(int32_t offset, uint32_t value);
  void setInt(int32_t offset, int32_t value) { setRaw(offset, static_cast<uint32_t>(value)); }
  void setFloat(int32_t offset, float value);
  void setBool(int32_t offset, bool value) { setRaw(offset, value ? 1u : 0u); }
  void setVector(int32_t offset, const CVector& value);
  /// Assigns into the String slot (constructed by the caller).
  void setString(int32_t offset, const char* text);
  void setString(int32_t offset, const String& text);
  /// Stores a reference to object (registered with type; null stores 0).
  void setObject(int32_t offset, void* object, const SMirtoObjectType* type);

 private:
  uint8_t* slot(int32_t offset, int32_t bytes) const;

  uint8_t* m_block;
  int32_t m_size;
};

/// Stores the pending native error: the run that called the native ends with
/// code and text once the native returns (an event call hands them to its
/// caller). The engine's natives use kMirtoNativeErrorCode.
void setNativeError(const char* text, int32_t code);

/// The native error of a method called on a null (or wrong) object:
/// "<className>::<method> - called on NULL object" with kMirtoNativeErrorCode.
void setNullObjectError(const char* className, const char* method);

// ---------------------------------------------------------------- machine

class MirtoVirtualMachine {
 public:
  // ------------------------------------------------ programs (script_program.cpp)

  /// Resets every table and heap (code heap 1..65535, data heap 4..16383),
  /// installs the entity destroy hook (script_entity.h), then
  /// registerBuiltins. Called once at start-up by the game base.
  static void initVM();
  /// Creates program 0 "_native" and the built-in declarations: the class
  /// Vector with its members, the methods of String and Vector,
  /// "@float gTimeSlice" and "float kHugeFloat". (The global script
  /// functions are registerScriptBuiltins, script_builtins.h.)
  static void registerBuiltins();
  /// Adds an empty program named after the file-name part of path under
  /// parent ("_native" when empty); null with a message on failure.
  static MirtoProgram* addProgram(const char* path, const char* parent, String& error);
  /// Table position of the program with that name (case ignored), or -1.
  static int32_t findProgram(const char* name);
  static MirtoProgram* getProgram(int32_t position);
  static int32_t getProgramCount();
  static MirtoProgram* findProgramByCodeAddress(int32_t codeAddress);
  /// Unloads the program at that table position, its children first.
  static void unloadProgram(int32_t position);
  static bool unloadProgramByName(const char* name);
  /// Unloads the last program until only "_native" is left.
  static void unloadPrograms();
  /// Unloads the last program until none is left (engine shutdown).
  static void unloadAll();

  /// Installs the dialog-database hooks (null removes them); programs added
  /// from then on own a database.
  static void setDialogDatabaseHooks(const SMirtoDialogDatabaseHooks* hooks);
  static const SMirtoDialogDatabaseHooks* getDialogDatabaseHooks();
  /// The entry with that tag from the dialog databases of programs 1 up, in
  /// table order (the first hit wins); null when none has it.
  static void* findDialogEntry(const char* tag);
  /// The found entry's text and true; otherwise "[Undefined text tag '%s']"
  /// with the tag, and false.
  static bool getDialogText(const char* tag, String& text);

  // ------------------------------------------------ exports (script_exports.cpp)

  /// Adds a symbol; a value that does not suit its kind is fatal. A duplicate
  /// hash or a full table returns null with the message in error, or is
  /// fatal without one.
  static SMirtoExport* addExport(int32_t owner, int32_t kind, const char* text, int32_t value, String* error);
  static const SMirtoExport* findExport(const char* text);
  static const SMirtoExport* findExportByHash(int32_t hash);
  static int32_t getExportCount();
  static const SMirtoExport& getExport(int32_t i);
  /// Removes a program's persistent variables and every export it owns
  /// (releasing the windows of its globals).
  static void removeExports(int32_t owner);

  /// Declares "sizeof(<name>)" (kind S); a size below 1 declares nothing.
  static void declareClass(const char* name, const char* parentName, int32_t size);
  /// Declares "<type> <class>::<member>" (kind M) from "type member".
  static void declareMember(const char* className, const char* declaration, int32_t offset);
  /// Declares "<enum> <value>" (kind I).
  static void declareEnumValue(const char* enumName, const char* valueName, int32_t value);
  static void declareEnum(const char* enumName);
  static void declareForwardClass(const char* className);
  /// Declares a global variable of kind D at native memory: the size bytes at
  /// address become a window of the script address space (or the window of
  /// an object already registered at that address with the same type), and
  /// the export's value is its script address. program null means program 0.
  /// Failures return null with the message in error, or are fatal without one.
  static SMirtoExport* declareGlobal(const char* text, void* address, int32_t size, MirtoProgram* program,
                                     String* error, const SMirtoObjectType* type = nullptr);
  static int32_t getPersistentVariableCount();
  static const SPersistentVariable& getPersistentVariable(int32_t i);

  // ------------------------------------------------ natives (script_natives.cpp)

  /// Declares a native function (class null) or method under its canonical
  /// signature (kind N). The argument block size is taken from the
  /// declaration: result slot, object reference, parameters (Vector 12 bytes,
  /// a declared class by value its size, everything else 4). Fatal on a bad
  /// declaration, a duplicate or a full table.
  static void declareNative(const char* className, const char* declaration, MirtoNativeFunction function);
  /// The canonical signature of a declaration ("String String::left{@String}(int)");
  /// false for a malformed declaration.
  static bool makeNativeSignature(const char* className, const char* declaration, String& signature,
                                  int32_t& blockSize);
  /// True when value names a declared native.
  static bool isNativeFunction(uint32_t value);
  /// Argument block size of a declared native's signature.
  static int32_t getNativeBlockSize(uint32_t value);
  /// The declared natives in declaration order (index i has the function
  /// value kMirtoNativeFunctionBase + i) and their canonical signatures
  /// ("" for index 0, the built-in String destructor), for listings.
  static int32_t getNativeCount();
  static const char* getNativeSignature(int32_t index);
  /// Calls a declared native with a block; false (nothing called) for any
  /// other value. The pending error is left for the caller.
  static bool callNative(uint32_t value, uint8_t* block, int32_t size);
  /// The pending native error (code 0 when none); takeNativeError copies the
  /// text and clears both.
  static int32_t getNativeErrorCode();
  static int32_t takeNativeError(String& text);

  // ------------------------------------------------ address space (script_address_space.cpp)

  /// The reference scripts use for a native object: its window (registered
  /// now with size bytes reachable by scripts and the given type when it has
  /// none yet). Null gives 0.
  static uint32_t getObjectRef(void* object, int32_t size, const SMirtoObjectType* type);
  /// The object behind a reference registered with exactly that type; null
  /// for 0, a stale or foreign reference, or one that is not byte 0.
  static void* getObject(uint32_t ref, const SMirtoObjectType* type);
  /// Forgets every window of the object at that address: references to it
  /// resolve to nothing from now on. Owners call it when the object goes.
  static void releaseObject(const void* object);
  /// Native memory of size bytes at a script address; null unless the bytes
  /// lie wholly inside one window's extent.
  static uint8_t* resolveAddress(uint32_t address, int32_t size);
  /// The type of the window an address lies in (null for plain memory).
  static const SMirtoObjectType* getObjectType(uint32_t ref);
  /// Script address of a thread's stack position.
  static uint32_t getStackAddress(int32_t slot, int32_t position);
  /// Number of windows in use (for tests and memory reports).
  static int32_t getWindowCount();

  // ------------------------------------------------ threads (script_thread.cpp)

  /// Prepares a thread at code address start with an argument block of
  /// argumentSize bytes (zeroed; the caller fills it); the slot, or -1 with a
  /// message. Sizes that leave no room for the frame linkage are refused.
  static int32_t startThread(int32_t start, int32_t argumentSize, MirtoProgram* program, String& error);
  /// Runs the thread's destructors (last recorded first) and frees it.
  static void killThread(int32_t slot);
  static void selectThread(int32_t slot);
  static int32_t getCurrentThread();
  /// Runs one thread at once with the frame step as its slice (see execute).
  static int32_t runThreadNow(int32_t slot, String& error);
  static int32_t findThreadByHandle(int32_t handle);
  static SMirtoThread& getThread(int32_t slot);
  /// The slice runThreadNow gives (seconds); the game base sets it each frame.
  static void setFrameStep(float seconds);

  // ------------------------------------------------ scheduler (script_scheduler.cpp)

  /// startThread at the code address exported under a declaration text:
  /// "'%s' not found" when nothing is exported under it, "'%s' is not a VM
  /// function" when it is not a script function.
  static int32_t startThreadByName(const char* declaration, int32_t argumentSize, MirtoProgram* program,
                                   String& error);
  /// Kills slots 0 to 17 in order.
  static void killAllThreads();
  /// Clears the current thread, then gives every live thread this slice
  /// (seconds). The game base calls it once per frame with the frame time.
  static void setTimeSlice(float seconds);
  /// Runs every live thread that still has time, round robin from the
  /// current slot, until none has. Returns 0, or the first negative result:
  /// the failed thread stays current (the game base kills it), its message
  /// is in error, and the message with the innermost frame's line goes to
  /// the host's script-error report (script_host.h).
  static int32_t runScheduler(String& error);
  /// One line "%04X: <program>" (or "%04X: ???") per frame of the thread,
  /// innermost first, appended to lines.
  static void getCallStack(int32_t slot, CStrList& lines);
  /// Writes each line of getCallStack to output with "%s\n".
  static void dumpCallStack(int32_t slot, COutStream* output);
  /// The script function holding a code address: the exported function (kind
  /// C) of the program whose code holds it with the greatest address not
  /// above it; null when none.
  static const SMirtoExport* findFunctionAtAddress(int32_t codeAddress);

  // ------------------------------------------------ interpreter (script_interpreter.cpp)

  /// Runs the current thread until its slice is used up (0), it returns from
  /// its outermost frame (1) or an error stops it (negative, message in error).
  static int32_t execute(String& error);
  /// Unwinds the current thread to its innermost TRY block and runs it there.
  static int32_t raiseException(String& error);

  /// The shared code space (word addresses; written only by the loader, which
  /// keeps the decoded instructions in step) and data space (byte offsets).
  static const uint16_t* codeSpace();
  static uint8_t* dataSpace();
  static CRemHeap& codeHeap();
  static CRemHeap& dataHeap();

  /// Built-in native index 0: the String destructor that CTRSTR records.
  static uint32_t getStringDestructor();
};
