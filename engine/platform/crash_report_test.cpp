/*
 * Checks the call-stack writer, the module lookup, the exception codes, the exception report and
 * the installed crash handler. The first groups call the functions in-process, write into a memory
 * stream and compare the text with stacks and register sets built by hand, so the expected lines
 * are known exactly. Module results are compared with what the dynamic loader reports. The crash
 * tests run a faulting function in a forked child and match its stderr and the way it ended. Small
 * helpers cut the frame lines out of a block and read the address and frame columns back as
 * numbers, so the column layout is fixed here as well as in the writer.
 */
#include "platform/crash_report.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/core/fatal_error.h"
#include "base/io/memory_stream.h"
#include "sys/win32/message_box.h"

namespace {

// Serves as the expected separator line and also as a known address in this program's data for the
// module lookup.
const std::string kDashes(78, '-');
// Must stay below kDashes: objects of one source file are initialised in the order they are
// defined, and this one copies the dashes while it is built.
const std::string kBlockHead = "\nCall stack:\nAddress   Frame     Offset  Function\n" + kDashes + "\n";

// Takes the length from the stream, so the stream's bytes need no terminating zero.
std::string textOf(const COutStreamMemory& stream) {
  return std::string(reinterpret_cast<const char*>(stream.getData()), static_cast<size_t>(stream.getLength()));
}

// Drops the line ends. Blank lines in the middle are kept, but the newline that ends the text adds
// no empty line after it.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The frame lines of a call-stack block (between its two separators).
std::vector<std::string> frameLines(const std::string& block) {
  std::vector<std::string> lines = splitLines(block);
  std::vector<std::string> frames;
  int separators = 0;
  for (const std::string& line : lines) {
    if (line == kDashes) {
      ++separators;
    } else if (separators == 1) {
      // Only lines after the first separator and before the second are taken. In a report that
      // holds both a call stack and a stack scan this gives the first block alone, so a caller
      // that wants the scan must cut the text at its start.
      frames.push_back(line);
    }
  }
  return frames;
}

// Pads to the 16 digits of the report's columns: 0xAAAA becomes "000000000000AAAA".
std::string hex16(uintptr_t value) {
  char text[32];
  snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
  return text;
}

// The address fills columns 0 to 15. std::stoull throws when the column doesn't start with a
// number, which fails the test that reads it.
uintptr_t addressOfLine(const std::string& line) { return std::stoull(line.substr(0, 16), nullptr, 16); }
// The frame column starts at 18: 16 address digits and two blanks.
uintptr_t frameOfLine(const std::string& line) { return std::stoull(line.substr(18, 16), nullptr, 16); }

// Resolves symbolic links, so that /proc/self/exe, the loader's library names and the mapped paths
// can be compared as text. A path that can't be resolved comes back unchanged.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// ---- Call stacks -------------------------------------------------------------

struct SCapture {
  std::string text;
  uintptr_t frame;          // the capturing function's frame
  uintptr_t callerFrame;    // the frame of its caller
  uintptr_t returnAddress;  // into its caller
};

// Must not be inlined: the test compares its own frame and return address with the first two lines
// printed, and those exist only if it is really called.
__attribute__((noinline)) void captureStack(SCapture* capture, int32_t skip, int32_t count) {
  COutStreamMemory stream;
  printCallStack(&stream, skip, count);
  capture->text = textOf(stream);
  capture->frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // With frame pointers kept, the word at a function's frame address is the saved frame pointer of
  // its caller; the return address is the word above it.
  capture->callerFrame = *reinterpret_cast<const uintptr_t*>(capture->frame);
  capture->returnAddress = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  __asm__ volatile("" ::: "memory");
}

// Recurses `depth` times before capturing; the addition after the call keeps
// every level a real frame.
__attribute__((noinline)) int nest(int depth, SCapture* capture, int32_t skip) {
  // The innermost level makes the capture, so a call with depth 50 puts 51 frames of this function
  // below the test's body, plus the one of captureStack.
  if (depth == 0) {
    captureStack(capture, skip, 32);
    return 0;
  }
  const int below = nest(depth - 1, capture, skip);
  __asm__ volatile("" ::: "memory");
  return below + 1;
}

TEST(CallStack, DeepStackIsCutAfterThirtyOneLines) {
  SCapture capture;
  nest(50, &capture, 0);
  // Searching backwards from position 0 can match only at the start, so this tests that the text
  // begins with the head.
  EXPECT_EQ(capture.text.rfind(kBlockHead, 0), 0u);
  // 79 characters are the 78 dashes and their newline.
  EXPECT_EQ(capture.text.substr(capture.text.size() - 79), kDashes + "\n");
  // 32 frames are visited and the first, that of printCallStack, is passed over, which leaves 31.
  // The chain here has more than 50 frames, so the count ends the walk and not the end of the
  // chain.
  EXPECT_EQ(frameLines(capture.text).size(), 31u);
}

TEST(CallStack, FirstLinesAreTheCallerThenItsCaller) {
  SCapture capture;
  captureStack(&capture, 0, 32);
  const std::vector<std::string> frames = frameLines(capture.text);
  ASSERT_GE(frames.size(), 2u);
  // A line pairs a return address with the frame of the function it returns into. The first line
  // therefore holds an address inside captureStack with its frame, and the second its return
  // address with its caller's frame.
  EXPECT_EQ(frameOfLine(frames[0]), capture.frame);
  EXPECT_EQ(addressOfLine(frames[1]), capture.returnAddress);
  EXPECT_EQ(frameOfLine(frames[1]), capture.callerFrame);
  // The return address into captureStack lies in this test program.
  const std::string self = realPath("/proc/self/exe");
  EXPECT_NE(frames[0].find(" " + self), std::string::npos) << frames[0];
}

TEST(CallStack, SkipPassesOverFramesAndStillCountsThem) {
  SCapture all;
  SCapture skipped;
  // Depth 40 gives 41 nested frames and captureStack's, more than the 31 lines printed. The walk
  // thus ends before this test's body, where the two calls would have different return addresses.
  nest(40, &all, 0);
  nest(40, &skipped, 2);
  const std::vector<std::string> allFrames = frameLines(all.text);
  const std::vector<std::string> skippedFrames = frameLines(skipped.text);
  ASSERT_EQ(allFrames.size(), 31u);
  // Frames skipped still use up the count: 32 visited, less the writer's own, less 2, gives 29.
  ASSERT_EQ(skippedFrames.size(), 29u);
  // Both captures ran from the same nest level, so from the second level up
  // the lines are the same.
  for (size_t i = 0; i < skippedFrames.size(); ++i) {
    EXPECT_EQ(skippedFrames[i], allFrames[i + 2]) << i;
  }
}

// The line for an address in no module: segment and offset are zero and the path is empty, so the
// line ends in the blank that would come before the path.
std::string expectedFrameLine(uintptr_t address, uintptr_t frame) {
  return hex16(address) + "  " + hex16(frame) + "  0000:00000000 ";
}

TEST(CallStack, ChainEndsAtAFrameWhoseNextFrameIsNotAbove) {
  // Each row is a frame record {next frame, return address}. Rows of an array lie at rising
  // addresses, which the walk demands of each next frame.
  alignas(16) uintptr_t frames[3][2];
  frames[0][0] = reinterpret_cast<uintptr_t>(frames[1]);
  frames[0][1] = 0x1111;
  frames[1][0] = reinterpret_cast<uintptr_t>(frames[2]);
  frames[1][1] = 0x2222;
  frames[2][0] = 0;  // the end of the chain
  // Must not appear in the output: the next frame is 0, which is not above this one, so the walk
  // stops before it uses this return address.
  frames[2][1] = 0x3333;

  COutStreamMemory stream;
  writeCallStack(&stream, reinterpret_cast<uintptr_t>(frames[0]), 0xAAAA, 0, 32);
  const std::string expected = kBlockHead +
                               expectedFrameLine(0xAAAA, reinterpret_cast<uintptr_t>(frames[0])) + "\n" +
                               expectedFrameLine(0x1111, reinterpret_cast<uintptr_t>(frames[1])) + "\n" +
                               expectedFrameLine(0x2222, reinterpret_cast<uintptr_t>(frames[2])) + "\n" +
                               kDashes + "\n";
  EXPECT_EQ(textOf(stream), expected);
}

TEST(CallStack, WalkStopsAtBadFramesAndAtTheCount) {
  alignas(16) uintptr_t loop[2] = {0, 0x4444};
  // A next frame equal to the current one isn't above it, so the walk ends after the starting line
  // instead of running in circles.
  loop[0] = reinterpret_cast<uintptr_t>(loop);  // points at itself
  alignas(16) uintptr_t chain[4][2] = {};
  // Links the first three records; the fourth keeps its zeros and ends the chain. A full walk
  // gives four lines: the starting address, then 0x5000, 0x5001 and 0x5002.
  for (int i = 0; i < 3; ++i) {
    chain[i][0] = reinterpret_cast<uintptr_t>(chain[i + 1]);
    chain[i][1] = 0x5000 + i;
  }

  struct Case {
    const char* what;
    uintptr_t frame;
    int32_t skip;
    int32_t count;
    size_t lines;
  };
  // The starting line is printed before the frame is read, so a misaligned, unreadable or null
  // frame still gives one line. Only a count of 0, or a skip longer than the chain, gives none;
  // skipping 1 of the 4 lines leaves 3.
  const Case cases[] = {
      {"misaligned frame", reinterpret_cast<uintptr_t>(chain[0]) + 4, 0, 32, 1},
      {"unreadable frame", 0x10, 0, 32, 1},
      {"null frame", 0, 0, 32, 1},
      {"frame pointing at itself", reinterpret_cast<uintptr_t>(loop), 0, 32, 1},
      {"count 2", reinterpret_cast<uintptr_t>(chain[0]), 0, 2, 2},
      {"count 1", reinterpret_cast<uintptr_t>(chain[0]), 0, 1, 1},
      {"count 0", reinterpret_cast<uintptr_t>(chain[0]), 0, 0, 0},
      {"skip beyond the chain", reinterpret_cast<uintptr_t>(chain[0]), 10, 32, 0},
      {"skip 1 of 4", reinterpret_cast<uintptr_t>(chain[0]), 1, 32, 3},
  };
  for (const Case& c : cases) {
    COutStreamMemory stream;
    writeCallStack(&stream, c.frame, 0xBBBB, c.skip, c.count);
    const std::string text = textOf(stream);
    EXPECT_EQ(frameLines(text).size(), c.lines) << c.what << "\n" << text;
    // Both separators are written even when no frame is, so the text is long enough for this
    // subtraction.
    EXPECT_EQ(text.substr(text.size() - 79), kDashes + "\n") << c.what;
  }
}

// ---- Modules -------------------------------------------------------------------

struct SExpectedSegment {
  // Set by the caller before the search; the other fields are filled by findWithLoader when a
  // segment holds it.
  uintptr_t address;
  bool found = false;
  int32_t index = 0;
  uintptr_t offset = 0;
};

// The loader's own view of the loaded images, to check the /proc/self/maps
// and ELF-header reading against.
int findWithLoader(dl_phdr_info* info, size_t, void* data) {
  SExpectedSegment* expected = static_cast<SExpectedSegment*>(data);
  // Program headers give addresses relative to the load base, so the base is taken off before
  // comparing.
  const uintptr_t relative = expected->address - info->dlpi_addr;
  int32_t index = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    // Counts loadable segments only, and before the test, so the first one has index 1 as in the
    // report.
    ++index;
    // The size in memory is larger than the size in the file where a segment ends in zero-filled
    // data; the larger one covers both.
    const uintptr_t extent = std::max(segment.p_memsz, segment.p_filesz);
    // The first comparison keeps the subtraction in the second from wrapping around. The end of
    // the segment counts as inside, the same rule as findModuleSection has.
    if (relative >= segment.p_vaddr && relative - segment.p_vaddr <= extent) {
      expected->found = true;
      expected->index = index;
      expected->offset = relative - segment.p_vaddr;
      // A non-zero result ends dl_iterate_phdr, so later images can't overwrite the match.
      return 1;
    }
  }
  return 0;
}

// Zero-initialised, so it takes no bytes in the program's file. It spans many pages, so its last
// byte lies in memory that isn't mapped from the file and is found only through the segment's size
// in memory.
char g_bssBlock[100000];

TEST(ModuleSection, AddressesInModulesMatchTheLoadersSegments) {
  Dl_info libcInfo = {};
  const uintptr_t libcFunction = reinterpret_cast<uintptr_t>(&getpid);
  // dladdr returns 0 on failure; without its path the row for the C library would have nothing to
  // compare with.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(libcFunction), &libcInfo), 0);

  struct Case {
    const char* what;
    uintptr_t address;
    std::string module;
  };
  const std::string self = realPath("/proc/self/exe");
  const Case cases[] = {
      {"code of this program", reinterpret_cast<uintptr_t>(&captureStack), self},
      {"data of this program", reinterpret_cast<uintptr_t>(&kDashes), self},
      {"zero-filled data past the file's bytes", reinterpret_cast<uintptr_t>(&g_bssBlock[99999]), self},
      {"a function of the C library", libcFunction, realPath(libcInfo.dli_fname)},
  };
  for (const Case& c : cases) {
    SExpectedSegment expected;
    expected.address = c.address;
    dl_iterate_phdr(findWithLoader, &expected);
    ASSERT_TRUE(expected.found) << c.what;

    char path[kModulePathCapacity];
    // Starting values that no row expects for the section, so a lookup that reports success
    // without setting it fails the comparison below.
    int32_t section = -1;
    uintptr_t offset = 1;
    EXPECT_TRUE(findModuleSection(c.address, path, sizeof path, &section, &offset)) << c.what;
    EXPECT_EQ(realPath(path), c.module) << c.what;
    EXPECT_EQ(section, expected.index) << c.what;
    EXPECT_EQ(offset, expected.offset) << c.what;
  }
}

TEST(ModuleSection, AddressesOutsideModulesHaveNoPath) {
  int onStack = 0;
  std::unique_ptr<char[]> onHeap(new char[64]);
  const uintptr_t addresses[] = {reinterpret_cast<uintptr_t>(&onStack), reinterpret_cast<uintptr_t>(onHeap.get()),
                                 0x10, 0};
  for (uintptr_t address : addresses) {
    char path[kModulePathCapacity];
    // The path, section and offset all start with wrong values, which proves that a failed lookup
    // clears them instead of leaving them alone.
    strcpy(path, "untouched");
    int32_t section = -1;
    uintptr_t offset = 1;
    EXPECT_FALSE(findModuleSection(address, path, sizeof path, &section, &offset)) << address;
    EXPECT_STREQ(path, "");
    EXPECT_EQ(section, 0);
    EXPECT_EQ(offset, 0u);
  }
}

TEST(ModuleSection, LongPathsAreCutToTheirBuffer) {
  // Room for 7 characters and the terminating zero. A cut path still counts as found.
  char path[8];
  int32_t section = 0;
  uintptr_t offset = 0;
  EXPECT_TRUE(findModuleSection(reinterpret_cast<uintptr_t>(&captureStack), path, sizeof path, &section, &offset));
  EXPECT_EQ(strlen(path), 7u);
  EXPECT_EQ(realPath("/proc/self/exe").substr(0, 7), std::string(path));
}

// ---- Exception codes -------------------------------------------------------------

TEST(ExceptionCode, WinNamesWithoutTheirPrefix) {
  struct Case {
    uint32_t code;
    const char* name;
  };
  // Codes are written as numbers, independent of the header's constants. Five of them have a name
  // but no constant there, such as 0xC0000008.
  const Case cases[] = {
      {0xC0000005, "ACCESS_VIOLATION"},       {0x80000001, "GUARD_PAGE"},
      {0x80000002, "DATATYPE_MISALIGNMENT"},  {0x80000003, "BREAKPOINT"},
      {0x80000004, "SINGLE_STEP"},            {0xC0000006, "IN_PAGE_ERROR"},
      {0xC0000008, "INVALID_HANDLE"},         {0xC000001D, "ILLEGAL_INSTRUCTION"},
      {0xC0000025, "NONCONTINUABLE_EXCEPTION"}, {0xC0000026, "INVALID_DISPOSITION"},
      {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},  {0xC000008D, "FLT_DENORMAL_OPERAND"},
      {0xC000008E, "FLT_DIVIDE_BY_ZERO"},     {0xC000008F, "FLT_INEXACT_RESULT"},
      {0xC0000090, "FLT_INVALID_OPERATION"},  {0xC0000091, "FLT_OVERFLOW"},
      {0xC0000092, "FLT_STACK_CHECK"},        {0xC0000093, "FLT_UNDERFLOW"},
      {0xC0000094, "INT_DIVIDE_BY_ZERO"},     {0xC0000095, "INT_OVERFLOW"},
      {0xC0000096, "PRIV_INSTRUCTION"},       {0xC00000FD, "STACK_OVERFLOW"},
  };
  for (const Case& c : cases) EXPECT_STREQ(exceptionCodeName(c.code), c.name) << std::hex << c.code;
}

TEST(ExceptionCode, OtherCodesGetTheSystemsText) {
  EXPECT_STREQ(exceptionCodeName(SIGABRT), "Aborted");
  EXPECT_STREQ(exceptionCodeName(SIGBUS), "Bus error");
  EXPECT_STREQ(exceptionCodeName(0xC0000001), "Unknown exception");
  EXPECT_STREQ(exceptionCodeName(0), "Unknown exception");
}

TEST(ExceptionCode, SignalsMapToWin32Codes) {
  // A stack pointer far from the null address and from 0x400000, so faults there are plain access
  // violations. The limit below it is 64 KB, or 65536 bytes: a fault 4096 bytes below is a stack
  // overflow, one 65537 bytes below is not.
  const uintptr_t sp = 0x7ffff0000000;
  struct Case {
    int signal;
    int code;
    uintptr_t fault;
    uint32_t expected;
  };
  // The last three rows have an si_code of zero or less, as signals sent by a process do, so the
  // signal number itself is expected. The same SIGSEGV with a positive code maps to a Win32 code.
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, 0, kExceptionAccessViolation},
      {SIGSEGV, SEGV_ACCERR, 0x400000, kExceptionAccessViolation},
      {SIGSEGV, SEGV_MAPERR, sp - 8, kExceptionStackOverflow},
      {SIGSEGV, SEGV_ACCERR, sp - 4096, kExceptionStackOverflow},
      {SIGSEGV, SEGV_MAPERR, sp - 65537, kExceptionAccessViolation},
      {SIGFPE, FPE_INTDIV, 0, kExceptionIntDivideByZero},
      {SIGFPE, FPE_INTOVF, 0, kExceptionIntOverflow},
      {SIGFPE, FPE_FLTDIV, 0, kExceptionFltDivideByZero},
      {SIGFPE, FPE_FLTOVF, 0, kExceptionFltOverflow},
      {SIGFPE, FPE_FLTUND, 0, kExceptionFltUnderflow},
      {SIGFPE, FPE_FLTRES, 0, kExceptionFltInexactResult},
      {SIGFPE, FPE_FLTINV, 0, kExceptionFltInvalidOperation},
      {SIGFPE, FPE_FLTSUB, 0, kExceptionArrayBoundsExceeded},
      {SIGILL, ILL_ILLOPC, 0, kExceptionIllegalInstruction},
      {SIGILL, ILL_PRVOPC, 0, kExceptionPrivInstruction},
      {SIGBUS, BUS_ADRALN, 0, kExceptionDatatypeMisalignment},
      {SIGBUS, BUS_OBJERR, 0, kExceptionInPageError},
      {SIGBUS, BUS_ADRERR, 0, kExceptionInPageError},
      {SIGTRAP, TRAP_BRKPT, 0, kExceptionBreakpoint},
      {SIGTRAP, TRAP_TRACE, 0, kExceptionSingleStep},
      {SIGSEGV, SI_USER, 0, static_cast<uint32_t>(SIGSEGV)},
      {SIGFPE, SI_TKILL, 0, static_cast<uint32_t>(SIGFPE)},
      {SIGABRT, SI_TKILL, 0, static_cast<uint32_t>(SIGABRT)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exceptionCodeFromSignal(c.signal, c.code, c.fault, sp), c.expected)
        << "signal " << c.signal << " code " << c.code;
  }
}

// ---- Exception report ------------------------------------------------------------

TEST(ExceptionReport, LayoutOfAFabricatedFault) {
  // Two linked records, so the report shows two frame lines; the zero in the second ends the walk
  // and 0x3333 stays out of the text.
  alignas(16) uintptr_t frames[2][2];
  frames[0][0] = reinterpret_cast<uintptr_t>(frames[1]);
  frames[0][1] = 0x2222;
  frames[1][0] = 0;
  frames[1][1] = 0x3333;

  ucontext_t context = {};
  greg_t* r = context.uc_mcontext.gregs;
  // Each register gets its own value, so a swapped pair shows up in the report. This list and the
  // list of register indices run in parallel and must keep the same length and order.
  const greg_t values[] = {0x1000000000000001, 0x2000000000000002, 0x3000000000000003, 0x4000000000000004,
                           0x5000000000000005, 0x6000000000000006, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF};
  const int order[] = {REG_RAX, REG_RBX, REG_RCX, REG_RDX, REG_RSI, REG_RDI, REG_R8,
                       REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
  for (size_t i = 0; i < std::size(order); ++i) r[order[i]] = values[i];
  // Lies in no module, so the fault address line has zeros and an empty path. It is also the
  // starting address of the call stack.
  r[REG_RIP] = 0xAAAA;
  r[REG_RSP] = 0x7ffe00001000;
  // The walk starts from the saved frame pointer, so this is what leads the report to the records
  // above.
  r[REG_RBP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(frames[0]));
  r[REG_EFL] = 0x10246;
  // The four selectors share one register slot, 16 bits each: CS lowest, then GS, FS and SS. DS
  // and ES aren't in the saved context, which is why the pattern takes any four digits for them.
  r[REG_CSGSFS] = static_cast<greg_t>(0x002B000000000033ull);  // SS 2B, FS 0, GS 0, CS 33

  siginfo_t info = {};
  info.si_signo = SIGFPE;
  // A positive code marks a hardware fault; with SIGFPE it gives C0000094.
  info.si_code = FPE_INTDIV;

  COutStreamMemory stream;
  writeExceptionReport(&stream, {SIGFPE, &info, &context});
  const std::string report = textOf(stream);

  const std::string equals(78, '=');
  const std::string frameA = hex16(reinterpret_cast<uintptr_t>(frames[0]));
  const std::string frameB = hex16(reinterpret_cast<uintptr_t>(frames[1]));
  // Must match the whole report, so an added or missing line fails. Only the time, DS and ES are
  // left open; the day may be padded with a blank, and literal parentheses are escaped.
  const std::regex expected(
      equals +
      "\nException Report:\n\n"
      "Time: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n"
      "Exception code: C0000094 INT_DIVIDE_BY_ZERO\n"
      "Fault address:  000000000000AAAA 00:00000000 \n"
      "\nRegisters:\n"
      "RAX:1000000000000001\nRBX:2000000000000002\nRCX:3000000000000003\nRDX:4000000000000004\n"
      "RSI:5000000000000005\nRDI:6000000000000006\n"
      "R8:0000000000000008\nR9:0000000000000009\nR10:000000000000000A\nR11:000000000000000B\n"
      "R12:000000000000000C\nR13:000000000000000D\nR14:000000000000000E\nR15:000000000000000F\n"
      "CS:RIP:0033:000000000000AAAA\n"
      "SS:RSP:002B:00007FFE00001000  RBP:" + frameA + "\n"
      "DS:[0-9A-F]{4}  ES:[0-9A-F]{4}  FS:0000  GS:0000\n"
      "Flags:00010246\n"
      "\nCall stack:\nAddress   Frame     Offset  Function\n" + kDashes + "\n"
      "000000000000AAAA  " + frameA + "  0000:00000000 \n"
      "0000000000002222  " + frameB + "  0000:00000000 \n" +
      kDashes + "\n"
      // Two frames are a short chain: the stack scan follows, empty, since
      // the stack pointer points nowhere readable.
      "\nStack scan \\(return addresses above the stack pointer\\):\nAddress   Stack     Offset  Function\n" +
      kDashes + "\n" + kDashes + "\n"
      "\nEnd of Exception Report\n" + equals + "\n\n");
  EXPECT_TRUE(std::regex_match(report, expected)) << report;
}

// Code without frame pointers leaves the frame register holding anything:
// the walk stops at once, and the scan of the stack above the stack
// pointer finds the return addresses into the callers.
uintptr_t g_leftReturnAddress = 0;

// Records the address just after the call in its caller. It must stay a real call, since the scan
// accepts only words that follow a call instruction.
__attribute__((noinline)) void leaveReturnAddress() {
  g_leftReturnAddress = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  __asm__ volatile("" ::: "memory");
}

// Must stay exactly three lines above the call to leaveReturnAddress, whose line number it gives.
// A line inserted between them breaks the test.
constexpr int kCallerLine = __LINE__ + 3;
__attribute__((noinline)) void callerOfTheFault() {
  __asm__ volatile("" ::: "memory");
  leaveReturnAddress();
  // Work after the call keeps the compiler from turning it into a jump, which would leave a return
  // address in the test's body instead of in this function.
  __asm__ volatile("" ::: "memory");
}

TEST(ExceptionReport, AShortChainIsFollowedByAScanOfTheStack) {
  callerOfTheFault();
  // A stack as the fault left it: a few words of data, then the return
  // address into the caller.
  alignas(16) uintptr_t stack[8] = {0x1234, 0, 0x5678, 0, g_leftReturnAddress, 0, 0, 0};
  ucontext_t context = {};
  context.uc_mcontext.gregs[REG_RIP] = 0xAAAA;
  context.uc_mcontext.gregs[REG_RSP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(stack));
  // Misaligned, so the walk ends after its first line, and the short chain brings in the scan.
  context.uc_mcontext.gregs[REG_RBP] = 3;  // not a frame
  siginfo_t info = {};
  info.si_signo = SIGSEGV;
  info.si_code = SEGV_MAPERR;
  COutStreamMemory stream;
  writeExceptionReport(&stream, {SIGSEGV, &info, &context});
  const std::string report = textOf(stream);
  const size_t scan = report.find("\nStack scan (return addresses above the stack pointer):\nAddress   Stack     Offset  Function\n");
  ASSERT_NE(scan, std::string::npos) << report;
  // Starts at the scan's own heading, since otherwise the lines of the call stack block would be
  // returned.
  const std::vector<std::string> frames = frameLines(report.substr(scan));
  ASSERT_FALSE(frames.empty()) << report;
  // The four words before it point into no module's code and are passed over, so the first line
  // comes from the fifth word.
  EXPECT_EQ(addressOfLine(frames[0]), g_leftReturnAddress);
  // In a scan the second column holds the stack address where the word was found, not a frame:
  // here 32 bytes above the stack pointer.
  EXPECT_EQ(frameOfLine(frames[0]), reinterpret_cast<uintptr_t>(&stack[4]));
  EXPECT_NE(frames[0].find("  (anonymous namespace)::callerOfTheFault+0x"), std::string::npos) << frames[0];
  EXPECT_NE(frames[0].find("engine/platform/crash_report_test.cpp:" + std::to_string(kCallerLine) + ")"),
            std::string::npos)
      << frames[0];
}

TEST(ExceptionReport, WithoutContextStillCompletes) {
  COutStreamMemory stream;
  // Without registers or signal details the code comes from the signal number alone, and the
  // closing lines must still be written.
  writeExceptionReport(&stream, {SIGABRT, nullptr, nullptr});
  const std::string report = textOf(stream);
  EXPECT_NE(report.find("Exception code: 00000006 Aborted\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\nEnd of Exception Report\n" + std::string(78, '=') + "\n\n"), std::string::npos);
}

// ---- Crash handler ---------------------------------------------------------------

class CrashHandlerTest : public ::testing::Test {
 protected:
  // The fast style forks and runs the statement directly in the child, which inherits the handlers
  // and the alternate stack installed before main.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

// Must stay exactly three lines above the faulting write, whose line number the report has to
// show. The pointer variable itself is volatile, so the compiler can't see that it is null and
// replace the write with something else.
constexpr int kWriteThroughNullLine = __LINE__ + 3;
__attribute__((noinline)) void writeThroughNull() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

// abort doesn't return, so its return address can lie at the very end of this function or past it.
// Naming an address by its call instruction still gives this function.
__attribute__((noinline)) void abortHere() {
  std::abort();
  __asm__ volatile("" ::: "memory");
}

volatile int g_quotient;

// Volatile operands make the division happen at run time; on x86-64 the divide instruction then
// faults and arrives as SIGFPE with FPE_INTDIV.
__attribute__((noinline)) void divideByZero() {
  volatile int numerator = 7;
  volatile int denominator = 0;
  g_quotient = numerator / denominator;
}

// Each level uses at least 512 bytes, so a 2 MB stack is used up within 4096 levels. Reading pad
// after the call keeps the recursion from becoming a loop, and the small frames keep the faulting
// access close to the stack pointer, within the range reported as a stack overflow.
__attribute__((noinline)) int overflowStack(int depth) {
  volatile char pad[512];
  pad[0] = static_cast<char>(depth);
  const int below = depth >= 0 ? overflowStack(depth + 1) : 0;
  return below + pad[0];
}

// The code line is inserted as part of the pattern. The parts between the fixed texts must span
// several lines, which a dot does in POSIX extended syntax. A segment number from 1 to 9 and a
// path starting with a slash require the fault to lie in a module.
std::string reportPattern(const char* codeLine) {
  return std::string(78, '=') + "\nException Report:\n\nTime: .*\nException code: " + codeLine +
         "\nFault address:  [0-9A-F]{16} 0[1-9]:[0-9A-F]{8} /.*\n\nRegisters:\nRAX:.*CS:RIP:.*Flags:[0-9A-F]{8}\n"
         "\nCall stack:\nAddress   Frame     Offset  Function\n-{78}\n[0-9A-F]{16}  .*"
         "\nEnd of Exception Report\n={78}\n";
}

TEST_F(CrashHandlerTest, HandlerIsInstalledBeforeMain) {
  struct sigaction current = {};
  for (int signal : {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGABRT}) {
    // A null new action only reads the current one.
    ASSERT_EQ(sigaction(signal, nullptr, &current), 0);
    EXPECT_EQ(current.sa_sigaction, crashFilter) << signal;
    EXPECT_NE(current.sa_flags & SA_ONSTACK, 0) << signal;
  }
  const SFatalErrorHooks hooks = getFatalErrorHooks();
  EXPECT_EQ(hooks.printCallStack, printCallStack);
  // The reporter's box is the platform's message box: a test hook answers it.
  setMessageBoxHook([](const char*, const char*, uint32_t) { return IDOK; });
  EXPECT_EQ(hooks.showMessageBox("text", "Vellicor", MB_OK), IDOK);
  // Removes the hook, so that later tests in this process don't get its answer.
  setMessageBoxHook(nullptr);
}

TEST_F(CrashHandlerTest, AccessViolationIsReportedOnStderrAndKillsWithTheSignal) {
  // The death by SIGSEGV shows the hand-over: once the previous action is back, the write runs
  // again and faults a second time.
  EXPECT_EXIT(writeThroughNull(), ::testing::KilledBySignal(SIGSEGV),
              reportPattern("C0000005 ACCESS_VIOLATION"));
}

TEST_F(CrashHandlerTest, IntegerDivisionByZeroIsNamed) {
  EXPECT_EXIT(divideByZero(), ::testing::KilledBySignal(SIGFPE), reportPattern("C0000094 INT_DIVIDE_BY_ZERO"));
}

TEST_F(CrashHandlerTest, StackOverflowIsReportedFromTheAlternateStack) {
  // The limit is lowered in the child only. Linux checks it while the stack grows, so it applies
  // to the stack already in use.
  EXPECT_EXIT(
      {
        // A small stack limit keeps the overflow quick even where the stack
        // is unlimited.
        struct rlimit limit = {};
        getrlimit(RLIMIT_STACK, &limit);
        limit.rlim_cur = 2 << 20;
        setrlimit(RLIMIT_STACK, &limit);
        overflowStack(0);
      },
      ::testing::KilledBySignal(SIGSEGV), reportPattern("C00000FD STACK_OVERFLOW"));
}

TEST_F(CrashHandlerTest, FaultingFunctionHeadsTheCallStack) {
  // The first frame line is the faulting instruction itself, in this
  // program, named with its function, file and line; the next is this
  // test's body that called it.
  const std::string self = realPath("/proc/self/exe");
  EXPECT_EXIT(writeThroughNull(), ::testing::KilledBySignal(SIGSEGV),
              "-{78}\n([0-9A-F]{16})  [0-9A-F]{16}  0[0-9]{3}:[0-9A-F]{8} " + self +
                  "  \\(anonymous namespace\\)::writeThroughNull\\+0x[0-9A-F]+ "
                  "\\(([^ ]*/)?engine/platform/crash_report_test.cpp:" + std::to_string(kWriteThroughNullLine) +
                  "\\)\n"
                  "[0-9A-F]{16}  [0-9A-F]{16}  0[0-9]{3}:[0-9A-F]{8} " + self +
                  "  \\(anonymous namespace\\)::CrashHandlerTest_FaultingFunctionHeadsTheCallStack_Test::TestBody");
}

TEST_F(CrashHandlerTest, TheFaultAddressNamesItsFunction) {
  // The path part takes no blanks, so the name must follow on the fault address line itself; a
  // match further down in the call stack doesn't count.
  EXPECT_EXIT(divideByZero(), ::testing::KilledBySignal(SIGFPE),
              "Fault address:  [0-9A-F]{16} 0[1-9]:[0-9A-F]{8} /[^ ]*  \\(anonymous namespace\\)::divideByZero\\+0x");
}

// The C library's heap checks end in abort: the report names the function
// that called it.
TEST_F(CrashHandlerTest, AnAbortIsReportedWithItsCaller) {
  // The C library's own functions come first and may end the frame chain, so the name is accepted
  // anywhere after the code, in the call stack or in the scan.
  EXPECT_EXIT(abortHere(), ::testing::KilledBySignal(SIGABRT),
              "Exception code: 00000006 Aborted\n(.|\n)*\\(anonymous namespace\\)::abortHere\\+0x");
}

TEST_F(CrashHandlerTest, SentSignalIsReportedByNumberAndRaisedAgain) {
  // raise gives a code that isn't positive, so the plain number 7 is reported. The instruction
  // wouldn't fault again, so the handler has to send the signal once more to end the process with
  // it.
  EXPECT_EXIT(raise(SIGBUS), ::testing::KilledBySignal(SIGBUS), "Exception code: 00000007 Bus error\n");
}

void previousHandler(int signal, siginfo_t* info, void*) {
  // Runs when the faulting write is retried under the action that was in
  // place before the crash handler.
  const char* text = fatalStackTrace == 0 ? "previous handler: stack trace off\n" : "previous handler: stack trace on\n";
  if (write(STDERR_FILENO, text, strlen(text)) < 0) _exit(3);
  // Exit code 42 stands for a hardware fault, 43 for a sent signal. Only 42 passes, which proves
  // that the write was retried rather than the signal raised.
  _exit(info->si_code > 0 ? 42 : 43);
}

TEST_F(CrashHandlerTest, CrashHandsOnToThePreviousActionAndClearsStackTrace) {
  // The order matters: installing twice does nothing, so the handler is removed first, then the
  // other action is set, and the new installation keeps that one as the previous action.
  EXPECT_EXIT(
      {
        uninstallCrashHandler();
        struct sigaction action = {};
        action.sa_sigaction = previousHandler;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        sigaction(SIGSEGV, &action, nullptr);
        installCrashHandler();
        writeThroughNull();
      },
      ::testing::ExitedWithCode(42), "ACCESS_VIOLATION.*previous handler: stack trace off");
}

// ---- Fatal report with the platform's call stack ---------------------------------

TEST_F(CrashHandlerTest, FatalReportCarriesTheCallStackFromTheReporter) {
  std::string pattern = "/tmp/crash_report_XXXXXX";
  std::vector<char> folder(pattern.begin(), pattern.end());
  // mkdtemp writes the final name into its argument, so it needs a writable buffer with a
  // terminating zero.
  folder.push_back(0);
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string path = folder.data();

  // The directory change happens in the child, so the log lands in the temporary folder while this
  // process stays where it is. Exit code 90 tells a failed change apart from the expected 1.
  EXPECT_EXIT(
      {
        if (chdir(path.c_str()) != 0) _exit(90);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        FATAL_ERROR("with the real walker");
      },
      ::testing::ExitedWithCode(1), "Msg: with the real walker");

  // Binary mode keeps the "\r\n" line ends, which are checked below.
  std::ifstream in(path + "/errorlog.txt", std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // Runs before the assertions, which leave the test early when they fail, so the folder is
  // removed either way.
  std::filesystem::remove_all(path);

  std::string log = content.str();
  // The block must begin right after the line with this text. If both texts are missing the left
  // side is 0 and the right side npos, so the check still fails.
  ASSERT_EQ(log.find('\n', log.find("This is an unofficial build.")) + 1, log.find("\r\nCall stack:\r\n"));
  // The separators are compared as whole lines, and a trailing "\r" would keep them from being
  // recognised.
  log = std::regex_replace(log, std::regex("\r\n"), "\n");
  const std::vector<std::string> frames = frameLines(log.substr(log.find("\nCall stack:\n")));
  // The walk reaches this test's body at least; the test framework's own code
  // keeps no frame pointers, so the chain may end there.
  ASSERT_GE(frames.size(), 2u);
  EXPECT_LE(frames.size(), 31u);
  // The first line is the return address into the reporter itself.
  const uintptr_t reporter = reinterpret_cast<uintptr_t>(&fatalError);
  const uintptr_t first = addressOfLine(frames[0]);
  EXPECT_GT(first, reporter);
  // The address must lie within 4096 bytes after the function's start. Should it lie below, the
  // unsigned difference wraps to a huge value and fails here too.
  EXPECT_LT(first - reporter, 4096u) << frames[0];
  // Then the return address into this test's body.
  EXPECT_NE(frames[1].find(" " + realPath("/proc/self/exe")), std::string::npos) << frames[1];
}

}  // namespace
