// The interpreter: instruction decoding, the 66 operations, destructor
// stacks with TRY blocks, and exception unwinding.
//
// Each code address is decoded once, on its first run, into an
// SMirtoDecoded entry (script_vm_state.h): operation, length, and per
// operand what finds its memory (a constant, a stack offset, a place in the
// data space, another absolute address, a pointer on the stack). The loader
// forgets the entries of every word it writes. What depends on the running
// thread (fp, the pointer slots, windows other than the data space, which
// objects come and go) is still checked at every run.
//
// Every operand is resolved, before its operation, to native memory of the
// size the operation reads or writes there (script_value.h): a stack slot, a
// place in the data space or in a registered window, or the operand's own
// temporary for the constant and immediate modes. An address that does not
// map to that many bytes leaves the operand invalid: it then reads zeros
// from a scratch slot, and the operations that test the operand fail with
// "Invalid pointer in ... operand", so no operand ever reaches memory
// outside the script address space.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "script/script_vm_state.h"

namespace {

enum : uint8_t { kCheckDest = 1, kCheckSrc1 = 2, kCheckSrc2 = 4 };

/// Bytes each operation reads or writes at dest, src1 and src2, and the
/// operands it tests for an invalid pointer.
struct SOpInfo {
  uint8_t size[3];
  uint8_t checks;
};

constexpr uint8_t kDAB = kCheckDest | kCheckSrc1 | kCheckSrc2;
constexpr uint8_t kAB = kCheckSrc1 | kCheckSrc2;
constexpr uint8_t kDA = kCheckDest | kCheckSrc1;

constexpr SOpInfo kOps[66] = {
    {{0, 0, 0}, 0},           // 0 RET
    {{4, 0, 0}, 0},           // 1 ENTER
    {{0, 0, 0}, 0},           // 2 (invalid)
    {{0, 0, 0}, kCheckDest},  // 3 DTR
    {{4, 0, 0}, kCheckDest},  // 4 DTRSTR
    {{4, 0, 0}, 0},           // 5 TRY
    {{4, 4, 0}, kDA},         // 6 MOV
    {{12, 12, 0}, kDA},       // 7 MOVV
    {{4, 4, 0}, kDA},         // 8 MOVS
    {{4, 4, 0}, kDA},         // 9 FTOI
    {{4, 4, 0}, kDA},         // 10 ITOF
    {{4, 4, 0}, kDA},         // 11 ITOS
    {{4, 4, 0}, kDA},         // 12 FTOS
    {{4, 4, 0}, kDA},         // 13 BTOS
    {{4, 12, 0}, kDA},        // 14 VTOS
    {{4, 0, 0}, kCheckDest},  // 15 LEA
    {{4, 0, 0}, 0},           // 16 ENDTRY
    {{4, 4, 4}, kDAB},        // 17 ADDI
    {{4, 4, 4}, kDAB},        // 18 ADDF
    {{12, 12, 12}, kDAB},     // 19 ADDV
    {{4, 4, 4}, kDAB},        // 20 ADDS
    {{4, 4, 4}, kDAB},        // 21 SUBI
    {{4, 4, 4}, kDAB},        // 22 SUBF
    {{12, 12, 12}, kDAB},     // 23 SUBV
    {{4, 4, 4}, kDAB},        // 24 MULI
    {{4, 4, 4}, kDAB},        // 25 MULF
    {{12, 12, 4}, kDAB},      // 26 MULVF
    {{4, 12, 12}, kDAB},      // 27 DOTV
    {{4, 4, 4}, kDAB},        // 28 DIVI
    {{4, 4, 4}, kDAB},        // 29 DIVF
    {{12, 12, 4}, kDAB},      // 30 DIVVF
    {{4, 4, 4}, kDAB},        // 31 MODI
    {{4, 4, 4}, kDAB},        // 32 MODF
    {{4, 4, 4}, kAB},         // 33 JLTI
    {{4, 4, 4}, kAB},         // 34 JLTF
    {{4, 4, 4}, kAB},         // 35 JLEI
    {{4, 4, 4}, kAB},         // 36 JLEF
    {{4, 4, 4}, kAB},         // 37 JEQI
    {{4, 4, 4}, kAB},         // 38 JEQF
    {{4, 12, 12}, kAB},       // 39 JEQV
    {{4, 4, 4}, kAB},         // 40 JEQS
    {{4, 4, 4}, kAB},         // 41 JEQB
    {{4, 4, 4}, kAB},         // 42 JNEI
    {{4, 4, 4}, kAB},         // 43 JNEF
    {{4, 12, 12}, kAB},       // 44 JNEV
    {{4, 4, 4}, kAB},         // 45 JNES
    {{4, 4, 4}, kAB},         // 46 JNEB
    {{4, 4, 4}, kDAB},        // 47 SLTI
    {{4, 4, 4}, kDAB},        // 48 SLTF
    {{4, 4, 4}, kDAB},        // 49 SLEI
    {{4, 4, 4}, kDAB},        // 50 SLEF
    {{4, 4, 4}, kDAB},        // 51 SEQI
    {{4, 4, 4}, kDAB},        // 52 SEQF
    {{4, 12, 12}, kDAB},      // 53 SEQV
    {{4, 4, 4}, kDAB},        // 54 SEQS
    {{4, 4, 4}, kDAB},        // 55 SEQB
    {{4, 4, 4}, kDAB},        // 56 SNEI
    {{4, 4, 4}, kDAB},        // 57 SNEF
    {{4, 12, 12}, kDAB},      // 58 SNEV
    {{4, 4, 4}, kDAB},        // 59 SNES
    {{4, 4, 4}, kDAB},        // 60 SNEB
    {{4, 4, 4}, kCheckDest},  // 61 CALL
    {{0, 4, 4}, kDAB},        // 62 CTR
    {{4, 4, 0}, kDA},         // 63 CTRSTR
    {{4, 4, 4}, kCheckDest},  // 64 CAST
    {{8, 4, 4}, kDAB},        // 65 ALLOCTHREAD
};

const char* const kOperandNames[3] = {"dest", "src1", "src2"};

int32_t operandWords(int32_t mode) { return mode < 2 ? 0 : mode < 4 ? 1 : 2; }

uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, 4);
  return v;
}
int32_t rdi(const uint8_t* p) { return static_cast<int32_t>(rd32(p)); }
float rdf(const uint8_t* p) {
  float v;
  memcpy(&v, p, 4);
  return v;
}
CVector rdv(const uint8_t* p) {
  CVector v;
  memcpy(&v.x, p, 4);
  memcpy(&v.y, p + 4, 4);
  memcpy(&v.z, p + 8, 4);
  return v;
}
void wr32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
void wri(uint8_t* p, int32_t v) { wr32(p, static_cast<uint32_t>(v)); }
void wrf(uint8_t* p, float v) { memcpy(p, &v, 4); }
void wrv(uint8_t* p, const CVector& v) {
  memcpy(p, &v.x, 4);
  memcpy(p + 4, &v.y, 4);
  memcpy(p + 8, &v.z, 4);
}
bool rdb(const uint8_t* p) { return p[0] != 0; }

int32_t sext16(uint16_t w) { return static_cast<int16_t>(w); }
uint32_t join32(const uint16_t* w) { return static_cast<uint32_t>(w[0]) << 16 | w[1]; }

/// floor(a) as int; NaN and values outside the int range give INT32_MIN
/// (the x86 "integer indefinite"), never undefined behaviour.
int32_t floatToInt(float a) {
  const double f = std::floor(static_cast<double>(a));
  if (!(f >= -2147483648.0 && f < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(f);
}

int32_t modInt(int32_t a, int32_t b) {
  const int64_t a64 = a;
  const int64_t b64 = b;
  if (a64 >= 0) return static_cast<int32_t>(a64 % b64);
  return static_cast<int32_t>((b64 - ((-a64) % b64)) % b64);
}

uint8_t g_scratch[3][16];

/// How a decoded operand finds its memory.
enum : uint8_t {
  kOperandConstant,  ///< modes 0, 1, 2, 4: the value, held in the operand's temporary
  kOperandStack,     ///< modes 3, 6: the stack at fp + offset
  kOperandData,      ///< mode 5 inside the data space, whose window never moves
  kOperandAbsolute,  ///< any other mode 5: its window is looked up when it runs
  kOperandPointer,   ///< mode 7: the pointer on the stack at fp + offset, plus the displacement
};

// The operations of the short path: every operand 4 bytes (or none), no
// String, no destructor stack, no native call (CALL takes the short path
// only for a script function).
bool isShortPathOperation(int32_t op) {
  switch (op) {
    case 0:   // RET
    case 6:   // MOV
    case 9:   // FTOI
    case 10:  // ITOF
    case 17:  // ADDI
    case 18:  // ADDF
    case 21:  // SUBI
    case 22:  // SUBF
    case 24:  // MULI
    case 25:  // MULF
    case 61:  // CALL
      return true;
    default:
      return (op >= 33 && op <= 38) || op == 41 || op == 42 || op == 43 || op == 46 || (op >= 47 && op <= 52) ||
             op == 55 || op == 56 || op == 57 || op == 60;
  }
}

// Decodes the instruction at a code address into its cache entry. The sizes
// an operation reads decide whether an absolute operand lies wholly inside
// the data space; anything else about an operand waits for the run.
const SMirtoDecoded& decodeAt(SMirtoVMState& vm, int32_t here) {
  SMirtoDecoded& d = vm.decoded[here];
  const uint16_t word = vm.code[here];
  const int32_t op = word & 0x7F;
  const int32_t modes[3] = {(word >> 7) & 7, (word >> 10) & 7, (word >> 13) & 7};
  const int32_t length = 1 + operandWords(modes[0]) + operandWords(modes[1]) + operandWords(modes[2]);
  d = SMirtoDecoded{};
  d.length = static_cast<uint8_t>(length);
  if (here + length > kMirtoCodeWords) {
    d.op = kMirtoPastCodeEnd;
    return d;
  }
  const SOpInfo& info = op < 66 ? kOps[op] : kOps[2];
  const uint16_t* words = &vm.code[here + 1];
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t mode = modes[i];
    switch (mode) {
      case 0:
      case 1:
        d.kind[i] = kOperandConstant;
        d.arg[i] = mode;
        break;
      case 2:
        d.kind[i] = kOperandConstant;
        d.arg[i] = sext16(words[0]);
        break;
      case 4:
        d.kind[i] = kOperandConstant;
        d.arg[i] = static_cast<int32_t>(join32(words));
        break;
      case 3:
        d.kind[i] = kOperandStack;
        d.arg[i] = sext16(words[0]);
        break;
      case 6:
        d.kind[i] = kOperandStack;
        d.arg[i] = static_cast<int32_t>(join32(words));
        break;
      case 5: {
        const uint32_t address = join32(words);
        const uint32_t offset = address - kMirtoDataSpaceAddress;
        d.absolute = static_cast<uint8_t>(d.absolute | 1 << i);
        if (address >= kMirtoDataSpaceAddress && offset + info.size[i] <= static_cast<uint32_t>(kMirtoDataSpaceSize)) {
          d.kind[i] = kOperandData;
          d.arg[i] = static_cast<int32_t>(offset);
        } else {
          d.kind[i] = kOperandAbsolute;
          d.arg[i] = static_cast<int32_t>(address);
        }
        break;
      }
      default:
        d.kind[i] = kOperandPointer;
        d.arg[i] = sext16(words[0]);
        d.disp[i] = static_cast<int16_t>(words[1]);
        break;
    }
    words += operandWords(mode);
  }
  d.op = static_cast<uint8_t>(op);
  if (isShortPathOperation(op)) {
    bool simple = true;
    for (int32_t i = 0; i < 3; ++i) simple = simple && d.kind[i] <= kOperandData;
    // A constant dest is written only by operations that write their dest;
    // those keep the general path, which writes into the temporary.
    const bool isJump = op >= 33 && op <= 46;
    const bool readsDest = isJump || op == 61 || op == 0;
    // The frame pointers that keep every stack operand inside the stack; an
    // instruction no frame pointer suits stays on the general path, which
    // reports the operand.
    int64_t low = INT32_MIN;
    int64_t high = INT32_MAX;
    for (int32_t i = 0; i < 3; ++i) {
      if (d.kind[i] == kOperandStack) {
        low = std::max<int64_t>(low, -static_cast<int64_t>(d.arg[i]));
        high = std::min<int64_t>(high, kMirtoStackSize - 1 - static_cast<int64_t>(d.arg[i]));
      }
    }
    // A jump takes the short path only with a constant dest: its target is
    // then its address plus the entry's own arg, known as soon as the entry
    // is, so the next instruction does not wait for an operand's load.
    if (simple && low <= high && (readsDest || d.kind[0] != kOperandConstant) &&
        (!isJump || d.kind[0] == kOperandConstant)) {
      d.absolute |= kMirtoDecodedFast;
      d.fpLow = static_cast<int32_t>(low);
      d.fpSpan = static_cast<uint32_t>(high - low);
      for (int32_t i = 0; i < 3; ++i) {
        d.place[i] = d.kind[i] != kOperandConstant
                         ? d.arg[i]
                         : static_cast<int32_t>(reinterpret_cast<const uint8_t*>(&d.arg[i]) -
                                                reinterpret_cast<const uint8_t*>(vm.decoded));
      }
    }
  }
  return d;
}

// The script address a resolved operand stands for (LEA, the destructor
// stacks). Only called after the operand resolved without a stack error.
uint32_t operandAddress(const SMirtoDecoded& ins, int32_t i, const SMirtoThread& t, int32_t slot) {
  switch (ins.kind[i]) {
    case kOperandConstant:
      return mirtoWindowAddress(kMirtoFirstTempWindow + i);
    case kOperandStack:
      return MirtoVirtualMachine::getStackAddress(
          slot, static_cast<int32_t>(static_cast<int64_t>(t.framePointer) + ins.arg[i]));
    case kOperandData:
      return kMirtoDataSpaceAddress + static_cast<uint32_t>(ins.arg[i]);
    case kOperandAbsolute:
      return static_cast<uint32_t>(ins.arg[i]);
    default: {
      const int32_t position = t.framePointer + ins.arg[i];
      uint8_t pointer[4] = {0, 0, 0, 0};
      const int32_t available = kMirtoStackSize - position;
      memcpy(pointer, &t.stack[position], static_cast<size_t>(available < 4 ? available : 4));
      const uint32_t value = rd32(pointer);
      return value == 0 ? 0 : value + static_cast<uint32_t>(static_cast<int32_t>(ins.disp[i]));
    }
  }
}

// A String source operand: false with the error when the slot holds no
// valid String value.
bool readString(const uint8_t* p, int32_t which, CMirtoString& out, String& error) {
  const uint32_t value = rd32(p);
  if (!CMirtoString::isValidValue(value)) {
    error.sprintf("Invalid String in %s operand", kOperandNames[which]);
    return false;
  }
  out = CMirtoString(value);
  return true;
}

void storeFormatted(uint8_t* slot, const String& text) { CMirtoString(text).storeInto(slot); }

// here + the offset at d, wrapping (a target outside the code space fails
// when it is fetched).
int32_t jumpTarget(int32_t here, const uint8_t* d) {
  return static_cast<int32_t>(static_cast<uint32_t>(here) + rd32(d));
}

bool equalVectors(const uint8_t* a, const uint8_t* b) {
  const CVector x = rdv(a), y = rdv(b);
  return x.x == y.x && x.y == y.y && x.z == y.z;
}

// String a = b without regard to case; false with the error when either
// slot holds no valid String value.
bool equalStrings(const uint8_t* a, const uint8_t* b, bool& same, String& error) {
  CMirtoString x, y;
  if (!readString(a, 1, x, error) || !readString(b, 2, y, error)) return false;
  same = strcmpNoCase(x.c_str(), y.c_str()) == 0;
  return true;
}

// An operand of the short path: a constant is read from the entry itself, a
// stack slot from the frame, a data-space place from the data space, each
// found from the start of its kind's memory (bases, by kind) without a
// branch: the kinds follow the instructions, not a pattern a branch
// predictor learns. The entry's frame-pointer range was checked, so a stack
// slot lies inside the stack.
template <int32_t i>
inline __attribute__((always_inline)) uint8_t* shortOperand(const SMirtoDecoded& ins, uint8_t* const* bases) {
  static_assert(kOperandConstant == 0 && kOperandStack == 1 && kOperandData == 2, "bases are indexed by kind");
  return bases[ins.kind[i]] + ins.place[i];
}

// Resolves operand i of a decoded instruction to native memory of size
// bytes. An address that does not map that many bytes gives a zeroed
// scratch slot and sets bit i of invalid; false (with the message) only for
// a stack position outside the stack.
template <int32_t i>
inline __attribute__((always_inline)) bool resolveOperand(const SMirtoDecoded& ins, int32_t size, SMirtoVMState& vm,
                                                          SMirtoThread& t, uint8_t*& p, uint32_t& invalid,
                                                          String& error) {
  const uint8_t kind = ins.kind[i];
  if (kind == kOperandStack) {
    const int64_t position = static_cast<int64_t>(t.framePointer) + ins.arg[i];
    if (static_cast<uint64_t>(position) < static_cast<uint64_t>(kMirtoStackSize)) {
      p = &t.stack[position];
      return true;
    }
  }
  switch (kind) {
    case kOperandConstant: {
      uint8_t* temp = vm.temps[i];
      memset(temp, 0, 16);
      wri(temp, ins.arg[i]);
      p = temp;
      return true;
    }
    case kOperandData:
      p = &vm.data[ins.arg[i]];
      return true;
    case kOperandStack:
    case kOperandPointer: {
      const int64_t position = static_cast<int64_t>(t.framePointer) + ins.arg[i];
      if (position < 0 || position >= kMirtoStackSize) {
        if (position < 0)
          error.sprintf("Stack underflow in %s operand", kOperandNames[i]);
        else
          error.sprintf("Stack overflow in %s operand", kOperandNames[i]);
        return false;
      }
      if (ins.kind[i] == kOperandStack) {
        p = &t.stack[position];
        return true;
      }
      // The pointer slot may reach past the stack's end: only the stack's
      // own bytes are read, the rest counts as zero.
      uint8_t pointer[4] = {0, 0, 0, 0};
      const int32_t available = kMirtoStackSize - static_cast<int32_t>(position);
      memcpy(pointer, &t.stack[position], static_cast<size_t>(available < 4 ? available : 4));
      const uint32_t value = rd32(pointer);
      p = value == 0 ? nullptr
                     : MirtoVirtualMachine::resolveAddress(value + static_cast<uint32_t>(static_cast<int32_t>(ins.disp[i])),
                                                           size);
      break;
    }
    default: {
      const uint32_t address = static_cast<uint32_t>(ins.arg[i]);
      p = address == 0 ? nullptr : MirtoVirtualMachine::resolveAddress(address, size);
      break;
    }
  }
  if (p == nullptr) {
    memset(g_scratch[i], 0, sizeof g_scratch[i]);
    p = g_scratch[i];
    invalid |= 1u << i;
  }
  return true;
}

}  // namespace

void invalidateMirtoCode(int32_t first, int32_t count) {
  // An instruction takes at most 7 words, so one that starts up to 6 words
  // before the first changed word may read it.
  SMirtoVMState& vm = mirtoState();
  const int32_t from = first - 6 < 0 ? 0 : first - 6;
  const int32_t to = first + count > kMirtoCodeWords ? kMirtoCodeWords : first + count;
  for (int32_t i = from; i < to; ++i) {
    vm.decoded[i].op = kMirtoNotDecoded;
    vm.decoded[i].absolute = 0;
  }
}

// The parts of the interpreter that reach into program records.
class CMirtoInterpreter {
 public:
  static bool pushProgram(MirtoProgram* program, const SDestructorEntry& entry) {
    if (program->m_destructorCount >= kMirtoProgramDestructors)
      FATAL_ERROR("Program %s destructor stack full.  Too many statically-allocated variables", program->m_name);
    program->m_destructors[program->m_destructorCount++] = entry;
    return true;
  }
  static SDestructorEntry popProgram(MirtoProgram* program, uint32_t address) {
    if (program->m_destructorCount < 1 ||
        static_cast<uint32_t>(program->m_destructors[program->m_destructorCount - 1].address) != address)
      FATAL_ERROR("Program %s destructor stack mismatch", program->m_name);
    return program->m_destructors[--program->m_destructorCount];
  }
};

namespace {

void pushThread(SMirtoThread& t, const SDestructorEntry& entry) {
  if (t.destructorCount >= kMirtoThreadDestructors) FATAL_ERROR("Thread destructor stack full.");
  t.destructors[t.destructorCount++] = entry;
}

SDestructorEntry popThread(SMirtoThread& t, uint32_t address) {
  if (t.destructorCount < 1 || static_cast<uint32_t>(t.destructors[t.destructorCount - 1].address) != address)
    FATAL_ERROR("Thread destructor stack mismatch");
  return t.destructors[--t.destructorCount];
}

}  // namespace

int32_t MirtoVirtualMachine::execute(String& error) {
  SMirtoVMState& vm = mirtoState();
  const int32_t slot = vm.currentThread;
  if (slot < 0) return 0;
  SMirtoThread& t = vm.threads[slot];
  if (!(t.timeSlice > 0.0f) || t.codeAddress < 0) return 0;
  const int32_t handle = t.handle;
  int32_t count = 0;

  int32_t pc = t.codeAddress;
  for (;;) {
    const int32_t here = pc;
    // Both ends: a jump may lead below the code space as well as past it.
    if (static_cast<uint32_t>(here) >= static_cast<uint32_t>(kMirtoCodeWords)) {
      error.sprintf("Invalid code address %08X", here);
      return kMirtoResultInvalidOpcode;
    }
    const SMirtoDecoded* entry = &vm.decoded[here];
    if ((entry->absolute & kMirtoDecodedFast) == 0) {
      if (entry->op == kMirtoNotDecoded) entry = &decodeAt(vm, here);
      if (entry->op == kMirtoPastCodeEnd) {
        error.sprintf("Invalid code address %08X", here);
        return kMirtoResultInvalidOpcode;
      }
    }
    if ((entry->absolute & kMirtoDecodedFast) != 0) {
      // The short path, a loop of its own while the instructions allow it:
      // operands are constants (read from the entry itself), stack slots or
      // data-space places, so none can be an invalid pointer and none can
      // reach the time slice. The frame pointer lives in a register here and
      // the thread's code address is stored when the loop ends. An
      // instruction whose stack operands the frame pointer would take out of
      // the stack, a RET or CALL it cannot finish, or one that is not short
      // ends the loop unrun, and the general path below reports or runs it.
      int32_t fp = t.framePointer;
      uint8_t* bases[3] = {reinterpret_cast<uint8_t*>(vm.decoded), t.stack + fp, vm.data};
      int32_t at = here;
      const SMirtoDecoded* e = entry;
      for (;;) {
        if (static_cast<uint32_t>(fp) - static_cast<uint32_t>(e->fpLow) > e->fpSpan) break;
        // The dest only where an operation writes or calls it: a jump's is
        // its own offset (a constant, see decodeAt).
        const auto dest = [&]() { return shortOperand<0>(*e, bases); };
        const auto jumpTo = [&]() { return jumpTarget(at, reinterpret_cast<const uint8_t*>(&e->arg[0])); };
        uint8_t* const qa = shortOperand<1>(*e, bases);
        uint8_t* const qb = shortOperand<2>(*e, bases);
        int32_t next = at + e->length;
        switch (e->op) {
          case 0: {  // RET
            if (fp < 0 || fp > kMirtoStackSize - 8) goto leaveShortPath;
            const int32_t returnAddress = rdi(&t.stack[fp]);
            if (returnAddress < 0) {
              t.codeAddress = at;
              killThread(slot);
              return kMirtoResultFinished;
            }
            fp = rdi(&t.stack[fp + 4]);
            t.framePointer = fp;
            bases[kOperandStack] = t.stack + fp;
            next = returnAddress;
            break;
          }
          case 6:
            wr32(dest(), rd32(qa));
            break;
          case 9:
            wri(dest(), floatToInt(rdf(qa)));
            break;
          case 10:
            wrf(dest(), static_cast<float>(rdi(qa)));
            break;
          case 17:
            wr32(dest(), rd32(qa) + rd32(qb));
            break;
          case 18:
            wrf(dest(), rdf(qa) + rdf(qb));
            break;
          case 21:
            wr32(dest(), rd32(qa) - rd32(qb));
            break;
          case 22:
            wrf(dest(), rdf(qa) - rdf(qb));
            break;
          case 24:
            wr32(dest(), rd32(qa) * rd32(qb));
            break;
          case 25:
            wrf(dest(), rdf(qa) * rdf(qb));
            break;
          case 33:
            if (rdi(qa) < rdi(qb)) next = jumpTo();
            break;
          case 34:
            if (rdf(qa) < rdf(qb)) next = jumpTo();
            break;
          case 35:
            if (rdi(qa) <= rdi(qb)) next = jumpTo();
            break;
          case 36:
            if (rdf(qa) <= rdf(qb)) next = jumpTo();
            break;
          case 37:
            if (rdi(qa) == rdi(qb)) next = jumpTo();
            break;
          case 38:
            if (rdf(qa) == rdf(qb)) next = jumpTo();
            break;
          case 41:
            if (rdb(qa) == rdb(qb)) next = jumpTo();
            break;
          case 42:
            if (!(rdi(qa) == rdi(qb))) next = jumpTo();
            break;
          case 43:
            if (!(rdf(qa) == rdf(qb))) next = jumpTo();
            break;
          case 46:
            if (!(rdb(qa) == rdb(qb))) next = jumpTo();
            break;
          case 47:
            wri(dest(), rdi(qa) < rdi(qb) ? 1 : 0);
            break;
          case 48:
            wri(dest(), rdf(qa) < rdf(qb) ? 1 : 0);
            break;
          case 49:
            wri(dest(), rdi(qa) <= rdi(qb) ? 1 : 0);
            break;
          case 50:
            wri(dest(), rdf(qa) <= rdf(qb) ? 1 : 0);
            break;
          case 51:
            wri(dest(), rdi(qa) == rdi(qb) ? 1 : 0);
            break;
          case 52:
            wri(dest(), rdf(qa) == rdf(qb) ? 1 : 0);
            break;
          case 55:
            wri(dest(), rdb(qa) == rdb(qb) ? 1 : 0);
            break;
          case 56:
            wri(dest(), rdi(qa) == rdi(qb) ? 0 : 1);
            break;
          case 57:
            wri(dest(), rdf(qa) == rdf(qb) ? 0 : 1);
            break;
          case 60:
            wri(dest(), rdb(qa) == rdb(qb) ? 0 : 1);
            break;
          case 61: {  // CALL of a script function
            const uint32_t function = rd32(dest());
            const int64_t callee = static_cast<int64_t>(fp) + rdi(qa);
            if (function == 0 || function > kMirtoMaxCodeFunction || callee < 0 || callee >= kMirtoFrameLimit) {
              goto leaveShortPath;
            }
            wri(&t.stack[callee], next);
            wri(&t.stack[callee + 4], fp);
            fp = static_cast<int32_t>(callee);
            t.framePointer = fp;
            bases[kOperandStack] = t.stack + fp;
            next = static_cast<int32_t>(function);
            break;
          }
          default:
            // decodeAt marks no other operation short.
            __builtin_unreachable();
        }
        at = next;
        if (++count > kMirtoMaxInstructionsPerRun) {
          t.codeAddress = at;
          error = "Infinite loop.  (Missing idle() call?)";
          return kMirtoResultInfiniteLoop;
        }
        // Both ends: a jump may lead below the code space as well as past it.
        if (static_cast<uint32_t>(at) >= static_cast<uint32_t>(kMirtoCodeWords)) break;
        e = &vm.decoded[at];
        if ((e->absolute & kMirtoDecodedFast) == 0) break;
      }
    leaveShortPath:
      t.codeAddress = at;
      if (at != here) {
        pc = at;
        continue;
      }
    }
    const SMirtoDecoded& ins = *entry;
    const int32_t op = ins.op;
    const SOpInfo& info = op < 66 ? kOps[op] : kOps[2];
    uint8_t* p[3];
    uint32_t invalid = 0;
    if (!resolveOperand<0>(ins, info.size[0], vm, t, p[0], invalid, error) ||
        !resolveOperand<1>(ins, info.size[1], vm, t, p[1], invalid, error) ||
        !resolveOperand<2>(ins, info.size[2], vm, t, p[2], invalid, error))
      return kMirtoResultStack;
    int32_t next = here + ins.length;
    if (op == 2 || op > 65) {
      error.sprintf("Invalid opcode %d", op);
      return kMirtoResultInvalidOpcode;
    }
    if ((invalid & info.checks) != 0) {
      const uint32_t failed = invalid & info.checks;
      error.sprintf("Invalid pointer in %s operand", kOperandNames[(failed & 1) != 0 ? 0 : (failed & 2) != 0 ? 1 : 2]);
      return kMirtoResultInvalidPointer;
    }
    uint8_t* const pd = p[0];
    uint8_t* const pa = p[1];
    uint8_t* const pb = p[2];

    switch (op) {
      case 0: {  // RET
        const int32_t fp = t.framePointer;
        if (fp < 0 || fp > kMirtoStackSize - 8) {
          error = fp < 0 ? "Stack underflow on RET" : "Stack overflow on RET";
          return kMirtoResultStack;
        }
        const int32_t returnAddress = rdi(&t.stack[fp]);
        if (returnAddress < 0) {
          killThread(slot);
          return kMirtoResultFinished;
        }
        t.framePointer = rdi(&t.stack[fp + 4]);
        next = returnAddress;
        break;
      }
      case 1:  // ENTER
        if (static_cast<int64_t>(t.framePointer) + rdi(pd) >= kMirtoFrameLimit) {
          error = "Stack overflow";
          return kMirtoResultStack;
        }
        break;
      case 3:    // DTR
      case 4: {  // DTRSTR
        if (op == 4) CMirtoString::clearSlot(pd);
        if ((ins.absolute & 1) != 0) {
          if (t.program == nullptr) break;
          const SDestructorEntry entry = CMirtoInterpreter::popProgram(t.program, operandAddress(ins, 0, t, slot));
          if (op == 3) MirtoProgram::destructVariable(entry);
        } else {
          const SDestructorEntry entry = popThread(t, operandAddress(ins, 0, t, slot));
          if (op == 3) MirtoProgram::destructVariable(entry);
        }
        if (t.handle != handle) return kMirtoResultFinished;
        break;
      }
      case 5:  // TRY
        if (t.destructorCount + 2 > kMirtoThreadDestructors) FATAL_ERROR("Thread destructor stack full.");
        t.destructors[t.destructorCount++] = SDestructorEntry{-1, jumpTarget(here, pd)};
        t.destructors[t.destructorCount++] = SDestructorEntry{-2, t.framePointer};
        break;
      case 6:
        wr32(pd, rd32(pa));
        break;
      case 7:
        memmove(pd, pa, 12);
        break;
      case 8: {  // MOVS
        CMirtoString text;
        if (!readString(pa, 1, text, error)) return kMirtoResultInvalidPointer;
        text.storeInto(pd);
        break;
      }
      case 9:
        wri(pd, floatToInt(rdf(pa)));
        break;
      case 10:
        wrf(pd, static_cast<float>(rdi(pa)));
        break;
      case 11: {
        // Straight into the string heap: the C library's formatting would
        // cost more than the rest of the instruction.
        char digits[kDecimalTextSize];
        formatDecimal(rdi(pa), digits);
        CMirtoString text;
        text.assignHeap(digits);
        text.storeInto(pd);
        break;
      }
      case 12:
        storeFormatted(pd, String::makeFormatted("%g", static_cast<double>(rdf(pa))));
        break;
      case 13:
        storeFormatted(pd, FastString(rdb(pa) ? "true" : "false"));
        break;
      case 14: {
        const CVector v = rdv(pa);
        storeFormatted(pd, String::makeFormatted("{%g, %g, %g}", static_cast<double>(v.x), static_cast<double>(v.y),
                                                  static_cast<double>(v.z)));
        break;
      }
      case 15:
        wr32(pd, operandAddress(ins, 1, t, slot));
        break;
      case 16: {  // ENDTRY
        const int32_t n = t.destructorCount;
        if (n < 2 || t.destructors[n - 2].address != -1 || t.destructors[n - 2].function != jumpTarget(here, pd) ||
            t.destructors[n - 1].address != -2 || t.destructors[n - 1].function != t.framePointer)
          FATAL_ERROR("Thread destructor stack mismatch on ENDTRY");
        t.destructorCount -= 2;
        break;
      }
      case 17:
        wr32(pd, rd32(pa) + rd32(pb));
        break;
      case 18:
        wrf(pd, rdf(pa) + rdf(pb));
        break;
      case 19: {
        const CVector x = rdv(pa), y = rdv(pb);
        wrv(pd, CVector(x.x + y.x, x.y + y.y, x.z + y.z));
        break;
      }
      case 20: {  // ADDS
        CMirtoString x, y;
        if (!readString(pa, 1, x, error) || !readString(pb, 2, y, error)) return kMirtoResultInvalidPointer;
        storeFormatted(pd, x + y.c_str());
        break;
      }
      case 21:
        wr32(pd, rd32(pa) - rd32(pb));
        break;
      case 22:
        wrf(pd, rdf(pa) - rdf(pb));
        break;
      case 23: {
        const CVector x = rdv(pa), y = rdv(pb);
        wrv(pd, CVector(x.x - y.x, x.y - y.y, x.z - y.z));
        break;
      }
      case 24:
        wr32(pd, rd32(pa) * rd32(pb));
        break;
      case 25:
        wrf(pd, rdf(pa) * rdf(pb));
        break;
      case 26: {
        const CVector x = rdv(pa);
        const float s = rdf(pb);
        wrv(pd, CVector(x.x * s, x.y * s, x.z * s));
        break;
      }
      case 27: {
        const CVector x = rdv(pa), y = rdv(pb);
        wrf(pd, x.x * y.x + x.y * y.y + x.z * y.z);
        break;
      }
      case 28:
      case 31: {  // DIVI, MODI
        const int32_t x = rdi(pa), y = rdi(pb);
        if (y == 0) {
          error = "Divide by zero";
          return kMirtoResultDivideByZero;
        }
        // In 64 bits, so that INT32_MIN / -1 wraps to INT32_MIN and
        // INT32_MIN % -1 gives 0 instead of trapping.
        wri(pd, op == 28 ? static_cast<int32_t>(static_cast<int64_t>(x) / y) : modInt(x, y));
        break;
      }
      case 29:
      case 30:
      case 32: {  // DIVF, DIVVF, MODF
        const float y = rdf(pb);
        if (y == 0.0f) {
          error = "Divide by zero";
          return kMirtoResultDivideByZero;
        }
        if (op == 29) {
          wrf(pd, rdf(pa) / y);
        } else if (op == 32) {
          const float x = rdf(pa);
          wrf(pd, x - std::floor(x / y) * y);
        } else {
          const CVector x = rdv(pa);
          const float inverse = 1.0f / y;
          wrv(pd, CVector(x.x * inverse, x.y * inverse, x.z * inverse));
        }
        break;
      }
      case 33:  // JLTI
        if (rdi(pa) < rdi(pb)) next = jumpTarget(here, pd);
        break;
      case 34:  // JLTF
        if (rdf(pa) < rdf(pb)) next = jumpTarget(here, pd);
        break;
      case 35:  // JLEI
        if (rdi(pa) <= rdi(pb)) next = jumpTarget(here, pd);
        break;
      case 36:  // JLEF
        if (rdf(pa) <= rdf(pb)) next = jumpTarget(here, pd);
        break;
      case 37:  // JEQI
        if (rdi(pa) == rdi(pb)) next = jumpTarget(here, pd);
        break;
      case 38:  // JEQF
        if (rdf(pa) == rdf(pb)) next = jumpTarget(here, pd);
        break;
      case 39:  // JEQV
        if (equalVectors(pa, pb)) next = jumpTarget(here, pd);
        break;
      case 40: {  // JEQS
        bool same = false;
        if (!equalStrings(pa, pb, same, error)) return kMirtoResultInvalidPointer;
        if (same) next = jumpTarget(here, pd);
        break;
      }
      case 41:  // JEQB
        if (rdb(pa) == rdb(pb)) next = jumpTarget(here, pd);
        break;
      case 42:  // JNEI
        if (!(rdi(pa) == rdi(pb))) next = jumpTarget(here, pd);
        break;
      case 43:  // JNEF
        if (!(rdf(pa) == rdf(pb))) next = jumpTarget(here, pd);
        break;
      case 44:  // JNEV
        if (!equalVectors(pa, pb)) next = jumpTarget(here, pd);
        break;
      case 45: {  // JNES
        bool same = false;
        if (!equalStrings(pa, pb, same, error)) return kMirtoResultInvalidPointer;
        if (!same) next = jumpTarget(here, pd);
        break;
      }
      case 46:  // JNEB
        if (!(rdb(pa) == rdb(pb))) next = jumpTarget(here, pd);
        break;
      case 47:  // SLTI
        wri(pd, (rdi(pa) < rdi(pb)) ? 1 : 0);
        break;
      case 48:  // SLTF
        wri(pd, (rdf(pa) < rdf(pb)) ? 1 : 0);
        break;
      case 49:  // SLEI
        wri(pd, (rdi(pa) <= rdi(pb)) ? 1 : 0);
        break;
      case 50:  // SLEF
        wri(pd, (rdf(pa) <= rdf(pb)) ? 1 : 0);
        break;
      case 51:  // SEQI
        wri(pd, (rdi(pa) == rdi(pb)) ? 1 : 0);
        break;
      case 52:  // SEQF
        wri(pd, (rdf(pa) == rdf(pb)) ? 1 : 0);
        break;
      case 53:  // SEQV
        wri(pd, (equalVectors(pa, pb)) ? 1 : 0);
        break;
      case 54: {  // SEQS
        bool same = false;
        if (!equalStrings(pa, pb, same, error)) return kMirtoResultInvalidPointer;
        wri(pd, same ? 1 : 0);
        break;
      }
      case 55:  // SEQB
        wri(pd, (rdb(pa) == rdb(pb)) ? 1 : 0);
        break;
      case 56:  // SNEI
        wri(pd, (!(rdi(pa) == rdi(pb))) ? 1 : 0);
        break;
      case 57:  // SNEF
        wri(pd, (!(rdf(pa) == rdf(pb))) ? 1 : 0);
        break;
      case 58:  // SNEV
        wri(pd, (!equalVectors(pa, pb)) ? 1 : 0);
        break;
      case 59: {  // SNES
        bool same = false;
        if (!equalStrings(pa, pb, same, error)) return kMirtoResultInvalidPointer;
        wri(pd, !same ? 1 : 0);
        break;
      }
      case 60:  // SNEB
        wri(pd, (!(rdb(pa) == rdb(pb))) ? 1 : 0);
        break;
      default: {
        switch (op) {
          case 61: {  // CALL
            const uint32_t function = rd32(pd);
            if (function == 0) {
              error = "Call of NULL function";
              return kMirtoResultInvalidPointer;
            }
            if (function <= kMirtoMaxCodeFunction) {
              const int64_t frame = static_cast<int64_t>(t.framePointer) + rdi(pa);
              if (frame < 0 || frame >= kMirtoFrameLimit) {
                error = frame < 0 ? "Stack underflow calling VM function" : "Stack overflow calling VM function";
                return kMirtoResultStack;
              }
              wri(&t.stack[frame], next);
              wri(&t.stack[frame + 4], t.framePointer);
              t.framePointer = static_cast<int32_t>(frame);
              next = static_cast<int32_t>(function);
              break;
            }
            if (!isNativeFunction(function)) {
              error.sprintf("Call of invalid native function 0x%08X", function);
              return kMirtoResultInvalidPointer;
            }
            const int32_t blockSize = getNativeBlockSize(function);
            uint8_t* block = nullptr;
            const int32_t offset = rdi(pb);
            if (offset >= 0) {
              // The whole block the native's declaration describes must lie
              // inside the stack, not only its start.
              const int64_t position = static_cast<int64_t>(t.framePointer) + offset;
              if (position < 0 || position >= kMirtoFrameLimit || position + blockSize > kMirtoStackSize) {
                error =
                    position < 0 ? "Stack underflow calling native function" : "Stack overflow calling native function";
                return kMirtoResultStack;
              }
              block = &t.stack[position];
            }
            callNative(function, block, blockSize);
            if (getNativeErrorCode() != 0) {
              if (t.handle != handle && vm.currentThread == slot) selectThread(-1);
              return takeNativeError(error);
            }
            if (t.handle != handle) {
              // The native killed the thread that called it (or unloaded
              // its program): its record stays free and the run ends here.
              if (vm.currentThread == slot) selectThread(-1);
              return kMirtoResultFinished;
            }
            break;
          }
          case 62:
          case 63: {  // CTR, CTRSTR
            SDestructorEntry entry{static_cast<int32_t>(operandAddress(ins, 0, t, slot)), static_cast<int32_t>(rd32(pb))};
            if (op == 63) {
              wr32(pd, 0);
              entry.function = static_cast<int32_t>(getStringDestructor());
            }
            if ((ins.absolute & 1) != 0) {
              if (t.program != nullptr) CMirtoInterpreter::pushProgram(t.program, entry);
              break;
            }
            const int32_t threadHandle = rdi(pa);
            const int32_t target = threadHandle == 0 ? slot : findThreadByHandle(threadHandle);
            if (target < 0) {
              error.sprintf("Invalid thread handle %d for CTR", threadHandle);
              return kMirtoResultThread;
            }
            pushThread(vm.threads[target], entry);
            break;
          }
          case 64: {  // CAST
            const uint32_t ref = rd32(pa);
            const uint32_t hash = rd32(pb);
            uint32_t result = 0;
            if (ref != 0 && (ref & kMirtoOffsetMask) == 0 &&
                static_cast<int32_t>(ref >> kMirtoWindowShift) >= kMirtoFirstDynamicWindow) {
              const SMirtoWindow& w = vm.windows[ref >> kMirtoWindowShift];
              if (w.base != nullptr && w.type != nullptr && w.type->isA != nullptr && w.type->isA(w.base, hash))
                result = ref;
            }
            wr32(pd, result);
            break;
          }
          case 65: {  // ALLOCTHREAD
            FastString reason;
            const int32_t created = startThread(rdi(pa), rdi(pb), t.program, reason);
            if (created < 0) {
              error.sprintf("ALLOCTHREAD failed.  %s", reason.c_str());
              return kMirtoResultThread;
            }
            wri(pd, vm.threads[created].handle);
            wr32(pd + 4, getStackAddress(created, 0));
            break;
          }
          default:
            break;
        }
        break;
      }
    }

    t.codeAddress = next;
    pc = next;
    if (++count > kMirtoMaxInstructionsPerRun) {
      error = "Infinite loop.  (Missing idle() call?)";
      return kMirtoResultInfiniteLoop;
    }
    if (!(t.timeSlice > 0.0f)) return kMirtoResultIdle;
  }
}

int32_t MirtoVirtualMachine::raiseException(String& error) {
  SMirtoVMState& vm = mirtoState();
  const int32_t slot = vm.currentThread;
  if (slot < 0) {
    error = "No thread selected";
    return 1;
  }
  SMirtoThread& t = vm.threads[slot];
  const int32_t handle = t.handle;
  while (t.destructorCount > 0 && t.handle == handle) {
    const SDestructorEntry top = t.destructors[t.destructorCount - 1];
    if (top.address == -2) {
      const int32_t savedFp = top.function;
      if (t.destructorCount >= 2 && t.destructors[t.destructorCount - 2].address == -1 && savedFp >= 0 &&
          savedFp <= kMirtoStackSize - 1) {
        const int32_t handler = t.destructors[t.destructorCount - 2].function;
        if (handler >= 0 && handler <= 65535) {
          t.destructorCount -= 2;
          t.framePointer = savedFp;
          t.codeAddress = handler;
          return execute(error);
        }
      }
      killThread(slot);
      error = "Corrupt exception unwind stack";
      return 1;
    }
    if (top.address == -1) {
      killThread(slot);
      error = "Corrupt exception unwind stack";
      return 1;
    }
    --t.destructorCount;
    MirtoProgram::destructVariable(top);
  }
  if (t.handle == handle) killThread(slot);
  error = "Unhandled exception";
  return 1;
}

void MirtoProgram::destructVariable(const SDestructorEntry& entry) {
  if (entry.address >= -16 && entry.address <= -1) return;
  const uint32_t function = static_cast<uint32_t>(entry.function);
  if (function > kMirtoMaxCodeFunction) {
    if (!MirtoVirtualMachine::isNativeFunction(function))
      FATAL_ERROR("MirtoProgram::destructVariable - invalid native function 0x%08X", function);
    uint8_t block[4];
    memcpy(block, &entry.address, 4);
    MirtoVirtualMachine::callNative(function, block, 4);
    if (MirtoVirtualMachine::getNativeErrorCode() != 0) {
      FastString text;
      MirtoVirtualMachine::takeNativeError(text);
      FATAL_ERROR("MirtoProgram::destructVariable - native destructor failed.  %s", text.c_str());
    }
    return;
  }
  FastString message;
  const int32_t slot = MirtoVirtualMachine::startThread(static_cast<int32_t>(function), 4, nullptr, message);
  if (slot < 0) FATAL_ERROR("MirtoProgram::destructVariable - can't create thread.  %s", message.c_str());
  SMirtoThread& t = MirtoVirtualMachine::getThread(slot);
  memcpy(t.stack, &entry.address, 4);
  const int32_t handle = t.handle;
  const int32_t result = MirtoVirtualMachine::runThreadNow(slot, message);
  if (t.handle == handle) MirtoVirtualMachine::killThread(slot);
  if (result == 0)
    FATAL_ERROR("MirtoProgram::destructVariable - thread didn't finish immediately, and entered idle state??");
  if (result != 1)
    FATAL_ERROR("MirtoProgram::destructVariable - thread didn't complete successfully.  %s", message.c_str());
}
