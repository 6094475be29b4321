#include "platform/crash_report.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <elf.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "base/io/debug_stream.h"
#include "base/core/fatal_error.h"
#include "base/io/stream.h"
#include "platform/elf_symbols.h"
#include "platform/symbol_demangle.h"
#include "sys/win32/message_box.h"

// Signal safety: everything reachable from crashFilter uses only system calls
// (open, read, write, close, pipe2, clock_gettime, sigaction, raise) and its
// own stack; it never allocates, never takes a lock and never calls stdio.
// That is why text is built by CSafeText below rather than by the engine's
// printf, and why memory that may not be mapped is probed by writing it into
// a pipe (the kernel answers EFAULT instead of raising a signal) before it is
// read.

namespace {

constexpr int32_t kSeparatorWidth = 78;
// A crash's frame chain shorter than this is followed by a stack scan.
constexpr int32_t kShortCallStack = 8;
// SIGABRT too: the C library's heap checks and std::terminate end in abort,
// and the report is what tells where.
constexpr int kCrashSignals[] = {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT};
constexpr int32_t kCrashSignalCount = sizeof kCrashSignals / sizeof kCrashSignals[0];
constexpr uintptr_t kPageMask = 0xFFF;

// Appends text to a caller's buffer, cutting it when full; always
// zero-terminated.
class CSafeText {
 public:
  CSafeText(char* data, int32_t capacity) : m_data(data), m_capacity(capacity) {
    if (capacity > 0) data[0] = 0;
  }

  void ch(char c) {
    if (m_length + 1 < m_capacity) {
      m_data[m_length++] = c;
      m_data[m_length] = 0;
    }
  }
  void str(const char* text) {
    if (text == nullptr) return;
    while (*text != 0) ch(*text++);
  }
  void repeat(char c, int32_t count) {
    for (int32_t i = 0; i < count; ++i) ch(c);
  }
  // Upper-case hexadecimal, at least `digits` digits (more when needed).
  void hex(uint64_t value, int32_t digits) {
    char reversed[16];
    int32_t count = 0;
    do {
      reversed[count++] = "0123456789ABCDEF"[value & 15];
      value >>= 4;
    } while (value != 0);
    for (int32_t i = count; i < digits; ++i) ch('0');
    while (count > 0) ch(reversed[--count]);
  }
  void dec(int64_t value) {
    char reversed[24];
    int32_t count = 0;
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
      reversed[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) ch('-');
    while (count > 0) ch(reversed[--count]);
  }
  void twoDigits(int64_t value) {
    ch(static_cast<char>('0' + value / 10 % 10));
    ch(static_cast<char>('0' + value % 10));
  }

  const char* data() const { return m_data; }
  int32_t length() const { return m_length; }
  void clear() {
    m_length = 0;
    if (m_capacity > 0) m_data[0] = 0;
  }

 private:
  char* m_data;
  int32_t m_capacity;
  int32_t m_length = 0;
};

void writeAllToFd(int fd, const char* text, int32_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, static_cast<size_t>(length));
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += written;
    length -= static_cast<int32_t>(written);
  }
}

// ---- Memory probe ---------------------------------------------------------

// Both ends of the probe pipe in one word (read end high, write end low), so
// that they are published together; -1 until the pipe exists.
std::atomic<int64_t> g_probePipe{-1};

int probeReadEnd(int64_t pipe) { return static_cast<int>(pipe >> 32); }
int probeWriteEnd(int64_t pipe) { return static_cast<int>(pipe & 0xFFFFFFFF); }

// The pipe, made on first use (normally by installCrashHandler); -1 when the
// system refuses one.
int64_t openProbePipe() {
  const int64_t existing = g_probePipe.load();
  if (existing >= 0) return existing;
  int fds[2];
  if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
  int64_t expected = -1;
  const int64_t made = (static_cast<int64_t>(fds[0]) << 32) | static_cast<uint32_t>(fds[1]);
  if (g_probePipe.compare_exchange_strong(expected, made)) return made;
  // Another thread made one first.
  ::close(fds[0]);
  ::close(fds[1]);
  return expected;
}

void drainProbePipe(int readEnd, size_t bytes) {
  char sink[256];
  while (bytes > 0) {
    const ssize_t got = ::read(readEnd, sink, bytes < sizeof sink ? bytes : sizeof sink);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    bytes -= static_cast<size_t>(got);
  }
}

// True when `size` bytes at `address` can be read. The kernel copies them into
// the pipe, or fails with EFAULT without a signal.
bool canReadMemory(uintptr_t address, size_t size) {
  if (address == 0 || address + size < address || size > 4096) return false;
  const int64_t pipe = openProbePipe();
  if (pipe < 0) return false;
  const int readEnd = probeReadEnd(pipe);
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The raw system call: a sanitizer's write() wrapper would itself read
    // the memory being probed.
    const ssize_t written = syscall(SYS_write, probeWriteEnd(pipe), address, size);
    if (written == static_cast<ssize_t>(size)) {
      drainProbePipe(readEnd, size);
      return true;
    }
    if (written > 0) {
      drainProbePipe(readEnd, static_cast<size_t>(written));
      return false;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN) {
      // Full after a probe from another thread was cut short: empty it.
      drainProbePipe(readEnd, 65536);
      continue;
    }
    return false;
  }
  return false;
}

template <typename T>
bool readMemory(uintptr_t address, T* out) {
  if (!canReadMemory(address, sizeof(T))) return false;
  memcpy(out, reinterpret_cast<const void*>(address), sizeof(T));
  return true;
}

// ---- /proc/self/maps ------------------------------------------------------

class CMapsReader {
 public:
  CMapsReader() : m_fd(::open("/proc/self/maps", O_RDONLY | O_CLOEXEC)) {}
  ~CMapsReader() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool isOpen() const { return m_fd >= 0; }

  // One line without its line feed, cut to capacity - 1; false at the end.
  bool nextLine(char* line, int32_t capacity) {
    int32_t length = 0;
    bool any = false;
    for (;;) {
      if (m_position == m_filled && !refill()) break;
      any = true;
      const char c = m_buffer[m_position++];
      if (c == '\n') break;
      if (length + 1 < capacity) line[length++] = c;
    }
    line[length] = 0;
    return any;
  }

 private:
  bool refill() {
    for (;;) {
      const ssize_t got = ::read(m_fd, m_buffer, sizeof m_buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      m_position = 0;
      m_filled = static_cast<int32_t>(got);
      return true;
    }
  }

  int m_fd;
  char m_buffer[4096];
  int32_t m_position = 0;
  int32_t m_filled = 0;
};

struct SMapping {
  uintptr_t start;
  uintptr_t end;
  uintptr_t fileOffset;
  uint64_t inode;
  const char* path;  // points into the line
};

uintptr_t parseHex(const char*& p) {
  uintptr_t value = 0;
  for (;; ++p) {
    const char c = *p;
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    value = value * 16 + static_cast<uintptr_t>(digit);
  }
  return value;
}

void skipBlanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}
void skipField(const char*& p) {
  while (*p != 0 && *p != ' ' && *p != '\t') ++p;
  skipBlanks(p);
}

// "start-end perms offset dev inode   path"
bool parseMapping(const char* line, SMapping* out) {
  const char* p = line;
  out->start = parseHex(p);
  if (*p++ != '-') return false;
  out->end = parseHex(p);
  skipBlanks(p);
  skipField(p);  // permissions
  out->fileOffset = parseHex(p);
  skipBlanks(p);
  skipField(p);  // device
  uint64_t inode = 0;
  while (*p >= '0' && *p <= '9') inode = inode * 10 + static_cast<uint64_t>(*p++ - '0');
  out->inode = inode;
  skipBlanks(p);
  out->path = p;
  return true;
}

void copyText(char* out, int32_t capacity, const char* text) {
  if (out == nullptr || capacity <= 0) return;
  int32_t i = 0;
  for (; text[i] != 0 && i + 1 < capacity; ++i) out[i] = text[i];
  out[i] = 0;
}

bool sameText(const char* a, const char* b) { return strcmp(a, b) == 0; }

// Segment lookup in the ELF image loaded at base; bias receives how far the
// image was moved from the addresses its file gives.
bool findLoadSegment(uintptr_t base, uintptr_t address, int32_t* section, uintptr_t* offset, uintptr_t* bias) {
  Elf64_Ehdr header;
  if (!readMemory(base, &header)) return false;
  if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_phentsize != sizeof(Elf64_Phdr)) {
    return false;
  }
  // The mapping at base holds file offset 0, which the first PT_LOAD covers;
  // that segment's page-aligned address tells how far the image was moved
  // when it was loaded.
  bool haveBias = false;
  uintptr_t loadBias = 0;
  int32_t loadIndex = 0;
  for (uint32_t i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    if (!readMemory(base + header.e_phoff + i * sizeof(Elf64_Phdr), &segment)) return false;
    if (segment.p_type != PT_LOAD) continue;
    if (!haveBias) {
      loadBias = base - (segment.p_vaddr & ~kPageMask);
      haveBias = true;
    }
    ++loadIndex;
    const uintptr_t relative = address - loadBias;
    const uintptr_t extent = segment.p_memsz > segment.p_filesz ? segment.p_memsz : segment.p_filesz;
    if (relative >= segment.p_vaddr && relative - segment.p_vaddr <= extent) {
      *section = loadIndex;
      *offset = relative - segment.p_vaddr;
      *bias = loadBias;
      return true;
    }
  }
  return false;
}

// The module that holds address: its path, the segment and offset in it,
// and the load bias (memory address less file address).
bool findModule(uintptr_t address, char* modulePath, int32_t capacity, int32_t* section, uintptr_t* offset,
                uintptr_t* bias) {
  copyText(modulePath, capacity, "");
  *section = 0;
  *offset = 0;
  *bias = 0;

  CMapsReader maps;
  if (!maps.isOpen()) return false;

  // The module's base is the start of its mapping of file offset 0, which
  // /proc/self/maps lists before the module's other mappings.
  char line[kModulePathCapacity + 128];
  char basePath[kModulePathCapacity] = "";
  uint64_t baseInode = 0;
  uintptr_t base = 0;
  while (maps.nextLine(line, sizeof line)) {
    SMapping mapping;
    if (!parseMapping(line, &mapping)) continue;
    if (mapping.fileOffset == 0 && mapping.inode != 0) {
      base = mapping.start;
      baseInode = mapping.inode;
      copyText(basePath, sizeof basePath, mapping.path);
    }
    if (address < mapping.start || address >= mapping.end) continue;

    if (mapping.inode == 0 && mapping.path[0] == 0) {
      // Anonymous memory: the zero-filled tail of the module mapped before it
      // (its .bss) when one of that module's segments reaches this far;
      // otherwise memory of no module.
      if (basePath[0] == 0 || !findLoadSegment(base, address, section, offset, bias)) return false;
      copyText(modulePath, capacity, basePath);
      return true;
    }
    // The heap, stacks and the vDSO belong to no module file.
    if (mapping.inode == 0 || mapping.path[0] != '/') return false;
    copyText(modulePath, capacity, mapping.path);
    if (baseInode != mapping.inode || !sameText(basePath, mapping.path)) {
      base = mapping.start - mapping.fileOffset;
    }
    return findLoadSegment(base, address, section, offset, bias);
  }
  return false;
}


// ---- Frame names ----------------------------------------------------------

constexpr int32_t kFrameNameCapacity = kCodeSymbolCapacity + kCodeFileCapacity + 48;

// A module's file to read its tables from: the program's own file may have
// been replaced since it started (its mapping then reads " (deleted)"), and
// /proc/self/exe still opens the one that runs.
const char* readableModulePath(const char* path) {
  static const char kDeleted[] = " (deleted)";
  const int32_t deletedLength = sizeof kDeleted - 1;
  const int32_t length = static_cast<int32_t>(strlen(path));
  if (length <= deletedLength || strcmp(path + length - deletedLength, kDeleted) != 0) return path;
  char self[kModulePathCapacity];
  const ssize_t got = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (got <= 0) return path;
  self[got] = 0;
  return strcmp(self, path) == 0 ? "/proc/self/exe" : path;
}

// "  function+0xOFFSET (file:line)" from the module's symbol and line
// tables, for an address that a segment of the module holds; a return
// address is looked up one byte back, in the call that it returns from.
void appendCodeName(CSafeText& out, const char* path, int32_t section, uintptr_t address, uintptr_t bias,
                    bool returnAddress) {
  if (path[0] == 0 || section == 0) return;
  const uintptr_t lookup = (returnAddress ? address - 1 : address) - bias;
  SCodeLocation where;
  if (!findCodeLocation(readableModulePath(path), lookup, where)) return;
  if (where.symbol[0] != 0) {
    char name[kCodeSymbolCapacity];
    demangleSymbol(where.symbol, name, sizeof name);
    out.str("  ");
    out.str(name);
    out.str("+0x");
    out.hex(where.symbolOffset + (returnAddress ? 1 : 0), 1);
  }
  if (where.line > 0) {
    out.str(where.symbol[0] != 0 ? " (" : "  (");
    out.str(where.file);
    out.ch(':');
    out.dec(where.line);
    out.ch(')');
  }
}

// ---- Call-stack walk ------------------------------------------------------

class CLineSink {
 public:
  virtual void line(const char* text, int32_t length) = 0;

 protected:
  ~CLineSink() = default;
};

class CStreamSink final : public CLineSink {
 public:
  explicit CStreamSink(COutStream* stream) : m_stream(stream) {}
  void line(const char* text, int32_t length) override { m_stream->write(text, length); }

 private:
  COutStream* m_stream;
};

class CTextSink final : public CLineSink {
 public:
  explicit CTextSink(CSafeText& text) : m_text(text) {}
  void line(const char* text, int32_t length) override {
    for (int32_t i = 0; i < length; ++i) m_text.ch(text[i]);
  }

 private:
  CSafeText& m_text;
};

void emitSeparator(CLineSink& sink, char c) {
  char text[kSeparatorWidth + 2];
  CSafeText out(text, sizeof text);
  out.repeat(c, kSeparatorWidth);
  out.ch('\n');
  sink.line(out.data(), out.length());
}

void emitFrameLine(CLineSink& sink, uintptr_t address, uintptr_t frame, bool returnAddress) {
  char path[kModulePathCapacity];
  int32_t section = 0;
  uintptr_t offset = 0;
  uintptr_t bias = 0;
  findModule(address, path, sizeof path, &section, &offset, &bias);

  char text[kModulePathCapacity + kFrameNameCapacity + 64];
  CSafeText out(text, sizeof text);
  out.hex(address, 16);
  out.str("  ");
  out.hex(frame, 16);
  out.str("  ");
  out.hex(static_cast<uint32_t>(section), 4);
  out.ch(':');
  out.hex(offset, 8);
  out.ch(' ');
  out.str(path);
  appendCodeName(out, path, section, address, bias, returnAddress);
  out.ch('\n');
  sink.line(out.data(), out.length());
}


// The block; the number of frame lines printed.
int32_t walkCallStack(CLineSink& sink, uintptr_t frame, uintptr_t address, int32_t skip, int32_t count) {
  static const char kHeader[] = "\nCall stack:\nAddress   Frame     Offset  Function\n";
  sink.line(kHeader, sizeof kHeader - 1);
  emitSeparator(sink, '-');

  int32_t printed = 0;
  bool first = true;
  for (int32_t left = count; left > 0;) {
    if (skip > 0) {
      --skip;
    } else {
      // Every address after the first is a return address: the call lies
      // just before it.
      emitFrameLine(sink, address, frame, !first);
      ++printed;
    }
    first = false;
    uintptr_t record[2];
    if (frame % sizeof(uintptr_t) != 0 || !readMemory(frame, &record)) break;
    const uintptr_t nextFrame = record[0];
    const uintptr_t nextAddress = record[1];
    // The stack grows downward: a caller's frame lies above its callee's.
    if (nextFrame <= frame) break;
    if (--left == 0) break;
    frame = nextFrame;
    address = nextAddress;
  }

  emitSeparator(sink, '-');
  return printed;
}

// ---- Stack scan -----------------------------------------------------------

constexpr int32_t kMaxCodeRanges = 256;
constexpr uintptr_t kStackScanBytes = 16384;
constexpr int32_t kStackScanFrames = 16;

struct SCodeRange {
  uintptr_t start;
  uintptr_t end;
};

// The executable mappings of modules.
int32_t readCodeRanges(SCodeRange* ranges, int32_t capacity) {
  CMapsReader maps;
  if (!maps.isOpen()) return 0;
  char line[kModulePathCapacity + 128];
  int32_t count = 0;
  while (count < capacity && maps.nextLine(line, sizeof line)) {
    SMapping mapping;
    if (!parseMapping(line, &mapping) || mapping.inode == 0) continue;
    // "start-end perms ...": the permissions' third letter is 'x'.
    const char* perms = line;
    while (*perms != 0 && *perms != ' ') ++perms;
    if (perms[0] != ' ' || perms[3] != 'x') continue;
    ranges[count++] = {mapping.start, mapping.end};
  }
  return count;
}

bool inCode(uintptr_t address, const SCodeRange* ranges, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (address >= ranges[i].start && address < ranges[i].end) return true;
  }
  return false;
}

// True when an x86-64 call instruction ends right at address: "call rel32"
// (E8 and four bytes) or "call r/m64" (FF /2 with its ModRM, SIB and
// displacement bytes).
bool followsCall(uintptr_t address) {
  uint8_t code[8];
  if (address < sizeof code || !readMemory(address - sizeof code, &code)) return false;
  const int32_t end = static_cast<int32_t>(sizeof code);
  if (code[end - 5] == 0xE8) return true;
  for (int32_t at = end - 7; at <= end - 2; ++at) {
    if (code[at] != 0xFF) continue;
    const uint8_t modrm = code[at + 1];
    const int32_t mod = modrm >> 6;
    const int32_t reg = (modrm >> 3) & 7;
    const int32_t rm = modrm & 7;
    if (reg != 2) continue;
    int32_t length = 2;
    if (mod != 3 && rm == 4) ++length;  // SIB
    if (mod == 1) length += 1;
    if (mod == 2 || (mod == 0 && rm == 5)) length += 4;
    if (at + length == end) return true;
  }
  return false;
}

// The return addresses into modules' code that lie on the stack above the
// stack pointer, each after a call instruction: when the frame-pointer
// chain ends early, because the fault lies in code built without frame
// pointers (the C library's), the callers that led there are still named.
// Some words may be left over from calls that have returned.
void scanStack(CLineSink& sink, uintptr_t stackPointer) {
  static const char kHeader[] = "\nStack scan (return addresses above the stack pointer):\nAddress   Stack     Offset  Function\n";
  sink.line(kHeader, sizeof kHeader - 1);
  emitSeparator(sink, '-');
  SCodeRange ranges[kMaxCodeRanges];
  const int32_t rangeCount = readCodeRanges(ranges, kMaxCodeRanges);
  int32_t found = 0;
  const uintptr_t first = stackPointer & ~static_cast<uintptr_t>(7);
  for (uintptr_t at = first; at < first + kStackScanBytes && found < kStackScanFrames; at += sizeof(uintptr_t)) {
    uintptr_t value = 0;
    if (!readMemory(at, &value)) break;  // the stack's top
    if (!inCode(value, ranges, rangeCount) || !followsCall(value)) continue;
    emitFrameLine(sink, value, at, true);
    ++found;
  }
  emitSeparator(sink, '-');
}

// ---- Time -----------------------------------------------------------------

std::atomic<int64_t> g_utcOffsetSeconds{0};

void refreshUtcOffset() {
  const time_t now = time(nullptr);
  struct tm local = {};
  if (localtime_r(&now, &local) != nullptr) g_utcOffsetSeconds.store(local.tm_gmtoff);
}

// The runtime's asctime form, "Www Mmm dd hh:mm:ss yyyy\n" (day padded to
// width 2 with a blank), from the realtime clock and the kept UTC offset.
void appendLocalTime(CSafeText& out) {
  static const char kDays[] = "SunMonTueWedThuFriSat";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t seconds = static_cast<int64_t>(now.tv_sec) + g_utcOffsetSeconds.load();
  int64_t days = seconds / 86400;
  int64_t secondOfDay = seconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    --days;
  }
  // Civil date from days since 1970-01-01 (proleptic Gregorian, eras of 400 years).
  const int64_t shifted = days + 719468;
  const int64_t era = (shifted >= 0 ? shifted : shifted - 146096) / 146097;
  const int64_t dayOfEra = shifted - era * 146097;
  const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
  const int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
  const int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
  const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  const int64_t weekday = ((days % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday

  for (int32_t i = 0; i < 3; ++i) out.ch(kDays[weekday * 3 + i]);
  out.ch(' ');
  for (int32_t i = 0; i < 3; ++i) out.ch(kMonths[(month - 1) * 3 + i]);
  out.ch(' ');
  if (day < 10) out.ch(' ');
  out.dec(day);
  out.ch(' ');
  out.twoDigits(secondOfDay / 3600);
  out.ch(':');
  out.twoDigits(secondOfDay / 60 % 60);
  out.ch(':');
  out.twoDigits(secondOfDay % 60);
  out.ch(' ');
  out.dec(year);
  out.ch('\n');
}

// ---- Crash handler state --------------------------------------------------

struct sigaction g_previousActions[kCrashSignalCount];
std::atomic<bool> g_handlerInstalled{false};
std::atomic<bool> g_exitHookRegistered{false};
alignas(16) char g_alternateStack[256 * 1024];

uint16_t readDataSegment() {
  uint16_t value;
  __asm__ volatile("mov %%ds, %0" : "=r"(value));
  return value;
}
uint16_t readExtraSegment() {
  uint16_t value;
  __asm__ volatile("mov %%es, %0" : "=r"(value));
  return value;
}

void appendRegister(CSafeText& out, const char* name, uint64_t value) {
  out.str(name);
  out.ch(':');
  out.hex(value, 16);
  out.ch('\n');
}

}  // namespace

void printCallStack(COutStream* stream, int32_t skip, int32_t count) {
  const uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  const uintptr_t address = reinterpret_cast<uintptr_t>(&printCallStack);
  writeCallStack(stream, frame, address, skip + 1, count);
  // Keeps the call above from becoming a jump that would hand this frame's
  // stack to the walker while it reads it.
  __asm__ volatile("" ::: "memory");
}

void writeCallStack(COutStream* stream, uintptr_t frame, uintptr_t address, int32_t skip,
                    int32_t count) {
  CStreamSink sink(stream);
  walkCallStack(sink, frame, address, skip, count);
}

bool findModuleSection(uintptr_t address, char* modulePath, int32_t capacity, int32_t* section,
                       uintptr_t* offset) {
  uintptr_t bias = 0;
  return findModule(address, modulePath, capacity, section, offset, &bias);
}

uint32_t exceptionCodeFromSignal(int32_t signal, int32_t signalCode, uintptr_t faultAddress,
                                 uintptr_t stackPointer) {
  if (signalCode <= 0) {
    return static_cast<uint32_t>(signal);  // sent by kill, raise or a timer, not a fault
  }
  switch (signal) {
    case SIGSEGV:
      if (faultAddress + 65536 >= stackPointer && faultAddress < stackPointer + 4096) {
        return kExceptionStackOverflow;
      }
      return kExceptionAccessViolation;
    case SIGBUS:
      return signalCode == BUS_ADRALN ? kExceptionDatatypeMisalignment : kExceptionInPageError;
    case SIGILL:
      return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? kExceptionPrivInstruction
                                                                  : kExceptionIllegalInstruction;
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTDIV: return kExceptionIntDivideByZero;
        case FPE_INTOVF: return kExceptionIntOverflow;
        case FPE_FLTDIV: return kExceptionFltDivideByZero;
        case FPE_FLTOVF: return kExceptionFltOverflow;
        case FPE_FLTUND: return kExceptionFltUnderflow;
        case FPE_FLTRES: return kExceptionFltInexactResult;
        case FPE_FLTSUB: return kExceptionArrayBoundsExceeded;
        default: return kExceptionFltInvalidOperation;
      }
    case SIGTRAP:
      return signalCode == TRAP_TRACE ? kExceptionSingleStep : kExceptionBreakpoint;
    default:
      return static_cast<uint32_t>(signal);
  }
}

const char* exceptionCodeName(uint32_t code) {
  switch (code) {
    case 0xC0000005: return "ACCESS_VIOLATION";
    case 0x80000001: return "GUARD_PAGE";
    case 0x80000002: return "DATATYPE_MISALIGNMENT";
    case 0x80000003: return "BREAKPOINT";
    case 0x80000004: return "SINGLE_STEP";
    case 0xC0000006: return "IN_PAGE_ERROR";
    case 0xC0000008: return "INVALID_HANDLE";
    case 0xC000001D: return "ILLEGAL_INSTRUCTION";
    case 0xC0000025: return "NONCONTINUABLE_EXCEPTION";
    case 0xC0000026: return "INVALID_DISPOSITION";
    case 0xC000008C: return "ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008D: return "FLT_DENORMAL_OPERAND";
    case 0xC000008E: return "FLT_DIVIDE_BY_ZERO";
    case 0xC000008F: return "FLT_INEXACT_RESULT";
    case 0xC0000090: return "FLT_INVALID_OPERATION";
    case 0xC0000091: return "FLT_OVERFLOW";
    case 0xC0000092: return "FLT_STACK_CHECK";
    case 0xC0000093: return "FLT_UNDERFLOW";
    case 0xC0000094: return "INT_DIVIDE_BY_ZERO";
    case 0xC0000095: return "INT_OVERFLOW";
    case 0xC0000096: return "PRIV_INSTRUCTION";
    case 0xC00000FD: return "STACK_OVERFLOW";
    default: break;
  }
  if (code > 0 && code < static_cast<uint32_t>(NSIG)) {
    // sigdescr_np returns a constant text (strsignal may format into a buffer).
    const char* description = sigdescr_np(static_cast<int>(code));
    if (description != nullptr) return description;
  }
  return "Unknown exception";
}

int32_t formatExceptionReport(char* text, int32_t capacity, const SExceptionInfo& exception) {
  CSafeText out(text, capacity);

  greg_t registers[NGREG] = {};
  if (exception.context != nullptr) {
    memcpy(registers, exception.context->uc_mcontext.gregs, sizeof registers);
  }
  const uintptr_t instruction = static_cast<uintptr_t>(registers[REG_RIP]);
  const uintptr_t stackPointer = static_cast<uintptr_t>(registers[REG_RSP]);
  const uintptr_t framePointer = static_cast<uintptr_t>(registers[REG_RBP]);
  const uintptr_t faultAddress =
      exception.info != nullptr ? reinterpret_cast<uintptr_t>(exception.info->si_addr) : 0;
  const int32_t signalCode = exception.info != nullptr ? exception.info->si_code : 0;
  const uint32_t code = exceptionCodeFromSignal(exception.signal, signalCode, faultAddress, stackPointer);

  out.repeat('=', kSeparatorWidth);
  out.ch('\n');
  out.str("Exception Report:\n\n");
  out.str("Time: ");
  appendLocalTime(out);

  out.str("Exception code: ");
  out.hex(code, 8);
  out.ch(' ');
  out.str(exceptionCodeName(code));
  out.ch('\n');

  char path[kModulePathCapacity];
  int32_t section = 0;
  uintptr_t offset = 0;
  uintptr_t bias = 0;
  findModule(instruction, path, sizeof path, &section, &offset, &bias);
  out.str("Fault address:  ");
  out.hex(instruction, 16);
  out.ch(' ');
  out.hex(static_cast<uint32_t>(section), 2);
  out.ch(':');
  out.hex(offset, 8);
  out.ch(' ');
  out.str(path);
  appendCodeName(out, path, section, instruction, bias, false);
  out.ch('\n');

  // The segment selectors: CS, GS, FS and SS share one saved word (SS only on
  // kernels that save it); DS and ES are not saved on x86-64 and are the same
  // flat selectors in every user thread, so the handler's own values stand in.
  const uint64_t selectors = static_cast<uint64_t>(registers[REG_CSGSFS]);
  const uint32_t cs = selectors & 0xFFFF;
  const uint32_t gs = (selectors >> 16) & 0xFFFF;
  const uint32_t fs = (selectors >> 32) & 0xFFFF;
  const uint32_t ss = (selectors >> 48) & 0xFFFF;

  out.str("\nRegisters:\n");
  appendRegister(out, "RAX", static_cast<uint64_t>(registers[REG_RAX]));
  appendRegister(out, "RBX", static_cast<uint64_t>(registers[REG_RBX]));
  appendRegister(out, "RCX", static_cast<uint64_t>(registers[REG_RCX]));
  appendRegister(out, "RDX", static_cast<uint64_t>(registers[REG_RDX]));
  appendRegister(out, "RSI", static_cast<uint64_t>(registers[REG_RSI]));
  appendRegister(out, "RDI", static_cast<uint64_t>(registers[REG_RDI]));
  appendRegister(out, "R8", static_cast<uint64_t>(registers[REG_R8]));
  appendRegister(out, "R9", static_cast<uint64_t>(registers[REG_R9]));
  appendRegister(out, "R10", static_cast<uint64_t>(registers[REG_R10]));
  appendRegister(out, "R11", static_cast<uint64_t>(registers[REG_R11]));
  appendRegister(out, "R12", static_cast<uint64_t>(registers[REG_R12]));
  appendRegister(out, "R13", static_cast<uint64_t>(registers[REG_R13]));
  appendRegister(out, "R14", static_cast<uint64_t>(registers[REG_R14]));
  appendRegister(out, "R15", static_cast<uint64_t>(registers[REG_R15]));
  out.str("CS:RIP:");
  out.hex(cs, 4);
  out.ch(':');
  out.hex(instruction, 16);
  out.str("\nSS:RSP:");
  out.hex(ss, 4);
  out.ch(':');
  out.hex(stackPointer, 16);
  out.str("  RBP:");
  out.hex(framePointer, 16);
  out.str("\nDS:");
  out.hex(readDataSegment(), 4);
  out.str("  ES:");
  out.hex(readExtraSegment(), 4);
  out.str("  FS:");
  out.hex(fs, 4);
  out.str("  GS:");
  out.hex(gs, 4);
  out.str("\nFlags:");
  out.hex(static_cast<uint32_t>(registers[REG_EFL]), 8);
  out.ch('\n');

  CTextSink sink(out);
  const int32_t frames = walkCallStack(sink, framePointer, instruction, 0, kCrashReportFrames);
  if (frames < kShortCallStack && exception.context != nullptr) scanStack(sink, stackPointer);

  out.str("\nEnd of Exception Report\n");
  out.repeat('=', kSeparatorWidth);
  out.str("\n\n");
  return out.length();
}

void writeExceptionReport(COutStream* stream, const SExceptionInfo& exception) {
  static_assert(kExceptionReportCapacity <= 65536, "the report is built on the caller's stack");
  char text[kExceptionReportCapacity];
  const int32_t length = formatExceptionReport(text, sizeof text, exception);
  stream->write(text, length);
}

void installCrashHandler() {
  if (g_handlerInstalled.load()) return;
  refreshUtcOffset();
  openProbePipe();

  // A stack overflow leaves no room to run the handler on the thread's own
  // stack; keep any alternate stack that something else installed first.
  stack_t current = {};
  if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) != 0) {
    stack_t alternate = {};
    alternate.ss_sp = g_alternateStack;
    alternate.ss_size = sizeof g_alternateStack;
    sigaltstack(&alternate, nullptr);
  }

  struct sigaction action = {};
  action.sa_sigaction = crashFilter;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int32_t i = 0; i < kCrashSignalCount; ++i) {
    sigaction(kCrashSignals[i], &action, &g_previousActions[i]);
  }
  g_handlerInstalled.store(true);

  if (!g_exitHookRegistered.exchange(true)) {
    atexit(uninstallCrashHandler);
  }
}

void uninstallCrashHandler() {
  if (!g_handlerInstalled.exchange(false)) return;
  for (int32_t i = 0; i < kCrashSignalCount; ++i) {
    sigaction(kCrashSignals[i], &g_previousActions[i], nullptr);
  }
}

void crashFilter(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  char text[kExceptionReportCapacity];
  const SExceptionInfo exception = {signal, info, static_cast<const ucontext_t*>(context)};
  const int32_t length = formatExceptionReport(text, sizeof text, exception);
  g_debugStream.write(text, length);
  writeAllToFd(STDERR_FILENO, text, length);

  uninstallCrashHandler();
  fatalStackTrace = 0;

  // A fault happens again when the handler returns, now under the previous
  // action; a signal that was sent would not, so it is sent again (it stays
  // pending until this handler returns).
  if (info == nullptr || info->si_code <= 0) raise(signal);
  errno = savedErrno;
}

namespace {

// The reporter has written its text to standard error already; without a
// display the box would only write it there a second time.
int32_t showReportBox(const char* text, const char* caption, uint32_t style) {
  return messageBoxHasDisplay() || messageBoxHookInstalled() ? messageBox(text, caption, style)
                                                             : kMessageBoxNoAnswer;
}

}  // namespace

void installPlatformErrorHooks() {
  installCrashHandler();
  SFatalErrorHooks hooks = {};
  hooks.showMessageBox = showReportBox;
  hooks.printCallStack = printCallStack;
  setFatalErrorHooks(hooks);
}

int32_t getCallStackSymbolBytes() { return 0; }

namespace {

// Before main, so that crashes and fatal errors of static constructors are
// reported with everything the platform offers.
[[maybe_unused]] const bool g_installedAtStartUp = (installPlatformErrorHooks(), true);

}  // namespace
