#pragma once

// Two diagnostic services: a call-stack writer that walks the frame-pointer
// chain of the calling thread (every engine library keeps its frame pointers,
// see cmake/engine_build.cmake), and a crash handler that writes an exception
// report when the process takes a fatal signal.
//
// Frames are reported by module, segment and offset, and then by function
// and source line where the module's file keeps the tables: a line reads
// "<return address>  <frame>  <segment>:<offset> <module path>" and, when
// found, "  <function>+0x<offset> (<file>:<line>)", where the segment is the
// 1-based index of the module's PT_LOAD program header that holds the
// address and the offset is measured from that segment's start. The
// function is read from the module's ELF symbol table and shown demangled,
// the file and line from its DWARF line table (elf_symbols.h); a return
// address is named by the call it returns from. Addresses and frame pointers
// are 64-bit and printed as 16 upper-case hexadecimal digits ("%016llX");
// the column header keeps its 32-bit widths.
//
// When a crash's frame-pointer chain is short (the fault lies in code built
// without frame pointers, such as the C library), the exception report adds
// a stack scan: the words above the stack pointer that are return addresses
// into modules' code, each right after a call instruction, named the same
// way, so that the callers that led to the fault are still shown.
//
// Everything that the crash handler uses is async-signal-safe: text is built
// by a small formatter of this file into caller buffers and written with
// write(2); memory is probed through a pipe instead of being touched, and
// modules are found by reading /proc/self/maps and the ELF headers in
// memory, without the dynamic loader's locks.

#include <cstdint>

#include <signal.h>
#include <ucontext.h>

class COutStream;

/// Longest module path reported (longer paths are cut), terminating zero included.
constexpr int32_t kModulePathCapacity = 512;
/// Frames visited by the exception report's call stack.
constexpr int32_t kCrashReportFrames = 32;
/// Bytes of text an exception report can hold; the crash handler builds the
/// report in a buffer of this size on its alternate signal stack.
constexpr int32_t kExceptionReportCapacity = 32768;

/// Writes the call-stack block of the calling thread: a blank line,
/// "Call stack:", the column header, a separator of 78 '-', one line per
/// frame and a closing separator. The frame of printCallStack itself and then
/// skip more frames are passed over; at most count frames are visited, those
/// passed over included, so (stream, 0, 32) prints at most 31 lines, the first
/// being the return address into the caller. Any thread.
void printCallStack(COutStream* stream, int32_t skip, int32_t count);

/// The walker behind printCallStack and the exception report: starts with the
/// line for (address, frame), then follows each frame record {caller's frame,
/// return address}. The walk stops at a frame that is misaligned or can't be
/// read, at a next frame that does not lie above the current one, or after
/// count frames (count < 1 visits none).
void writeCallStack(COutStream* stream, uintptr_t frame, uintptr_t address, int32_t skip,
                    int32_t count);

/// Finds the module (a file-backed ELF image mapped into the process) that
/// holds address. modulePath (capacity bytes, may be null) receives the
/// module's path, or "" when the address lies in no module; section and
/// offset receive the 1-based PT_LOAD index and the offset in it, or 0 and 0.
/// True only when a segment of a module holds the address (its end included).
/// Async-signal-safe.
bool findModuleSection(uintptr_t address, char* modulePath, int32_t capacity, int32_t* section,
                       uintptr_t* offset);

/// Win32 exception codes reported for signals.
constexpr uint32_t kExceptionAccessViolation = 0xC0000005;
constexpr uint32_t kExceptionGuardPage = 0x80000001;
constexpr uint32_t kExceptionDatatypeMisalignment = 0x80000002;
constexpr uint32_t kExceptionBreakpoint = 0x80000003;
constexpr uint32_t kExceptionSingleStep = 0x80000004;
constexpr uint32_t kExceptionInPageError = 0xC0000006;
constexpr uint32_t kExceptionIllegalInstruction = 0xC000001D;
constexpr uint32_t kExceptionArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t kExceptionFltDivideByZero = 0xC000008E;
constexpr uint32_t kExceptionFltInexactResult = 0xC000008F;
constexpr uint32_t kExceptionFltInvalidOperation = 0xC0000090;
constexpr uint32_t kExceptionFltOverflow = 0xC0000091;
constexpr uint32_t kExceptionFltUnderflow = 0xC0000093;
constexpr uint32_t kExceptionIntDivideByZero = 0xC0000094;
constexpr uint32_t kExceptionIntOverflow = 0xC0000095;
constexpr uint32_t kExceptionPrivInstruction = 0xC0000096;
constexpr uint32_t kExceptionStackOverflow = 0xC00000FD;

/// The exception code for a signal: a hardware fault (si_code > 0) of
/// SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGTRAP maps to its Win32 code (SIGSEGV
/// within 64 KB below to 4 KB above the stack pointer is a stack overflow);
/// any other signal, and a fault signal sent by kill or raise, is reported by
/// its signal number.
uint32_t exceptionCodeFromSignal(int32_t signal, int32_t signalCode, uintptr_t faultAddress,
                                 uintptr_t stackPointer);

/// Name of an exception code: one of the 22 Win32 names without their
/// "EXCEPTION_" prefix; a signal number's description ("Aborted"); otherwise
/// "Unknown exception". The text is static. Async-signal-safe.
const char* exceptionCodeName(uint32_t code);

/// What the crash handler received.
struct SExceptionInfo {
  int32_t signal;              ///< the signal number
  const siginfo_t* info;       ///< may be null
  const ucontext_t* context;   ///< the interrupted thread's registers; may be null
};

/// Builds the exception report into text (capacity bytes, zero-terminated;
/// cut when longer) and returns its length. The x86-64 register block reads
/// "RAX:" to "R15:" one per line, "CS:RIP:", "SS:RSP: ... RBP:",
/// "DS: ES: FS: GS:" and "Flags:". The time is local time from a UTC offset
/// taken when the crash handler was installed (the time zone can't be read
/// safely inside a signal handler). Async-signal-safe.
int32_t formatExceptionReport(char* text, int32_t capacity, const SExceptionInfo& exception);

/// Writes the exception report to stream.
void writeExceptionReport(COutStream* stream, const SExceptionInfo& exception);

/// Installs crashFilter for SIGSEGV, SIGFPE, SIGILL, SIGBUS and SIGABRT (on an
/// alternate signal stack for the calling thread, so that a stack overflow of
/// that thread can be reported) and keeps the previous actions. Runs during
/// static initialisation of the platform library, before main; calling it
/// again does nothing. Registers uninstallCrashHandler to run at exit.
void installCrashHandler();
/// Puts the previous actions back when they were kept. Async-signal-safe.
void uninstallCrashHandler();

/// The signal handler: writes the exception report to the debug output stream
/// and to stderr, puts the previous actions back, clears fatalStackTrace and
/// hands the signal on: a hardware fault re-executes the faulting instruction
/// under the previous action, a sent signal is raised again.
void crashFilter(int signal, siginfo_t* info, void* context);

/// Gives the terminal error reporter its platform services: the message box
/// (sys/win32 messageBox, owned by the main window set there) and this
/// call-stack writer; also installs the crash handler. Runs during static
/// initialisation; the entry calls it again first thing, which also keeps this
/// file linked into every program.
void installPlatformErrorHooks();

/// Bytes held for a symbol table of the program: 0, since frames are named
/// from the modules' files when a stack is written and nothing is kept.
int32_t getCallStackSymbolBytes();
