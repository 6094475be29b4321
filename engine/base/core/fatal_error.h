#pragma once

// The engine's one way to stop on an error it can't or won't recover from,
// and the softer assertion dialog beside it.
//
// A fatal check records where it stands in the source, then calls the terminal
// error reporter with a printf-style message (formatted by the engine's own
// printf, so no '*' widths and no 64-bit sizes). The report (message, file,
// line, time, user, computer, build banner and the call stack) is appended to
// "errorlog.txt" in the working folder with CR LF line ends, written to
// stderr, shown in a message box when a display exists, and the process ends
// with exit code 1. fatalError returns only when a debugger is attached and
// resumes the process, so callers must not rely on it returning.
//
// The base library has no window system and no stack walker of its own: the
// platform layer installs them as hooks at start-up (installPlatformErrorHooks
// in platform/crash_report.h). Until then reports carry no call stack and no
// box is shown.
//
// Threads: the reporter and the dialog run on whichever thread raises them and
// take no lock; one report at a time (a second one, from any thread, while the
// first is in progress takes the recursive path and aborts the process).

#include <cstdint>

class COutStream;

extern const char* fatalErrorFile;  ///< source path of the failing check
extern int32_t fatalErrorLine;      ///< source line of the failing check
extern volatile int32_t fatalErrorActive;  ///< set while a report or assertion dialog is up
extern uint8_t fatalStackTrace;     ///< 1: reports carry a call stack (cleared by the crash handler)

/// Reports the error described by the printf-style format and ends the process
/// with exit code 1 (stdio is flushed; static destructors and atexit handlers
/// do not run, since other threads may still use what they would destroy).
/// Under a debugger it breaks into the debugger instead and returns when
/// resumed, without a log entry or box.
void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The usual call site form: records file and line, then reports.
#define FATAL_ERROR(...) \
  (fatalErrorFile = __FILE__, fatalErrorLine = __LINE__, fatalError(__VA_ARGS__))

/// Capacity of the report text, its terminating zero included; a longer report
/// is cut.
constexpr int32_t kFatalReportBufferSize = 12288;
/// Capacity of the assertion dialog's text, its terminating zero included.
constexpr int32_t kAssertTextBufferSize = 512;
/// Capacity of the table of ignored assertions.
constexpr int32_t kAssertIgnoreSlots = 64;

/// The Abort/Retry/Ignore dialog of a non-fatal check. Returns at once while a
/// report or another dialog is up, or when the user chose Ignore for this
/// {file pointer, line} pair before (files are compared by pointer). Abort, or
/// any answer other than Retry or Ignore (also "no box could be shown"), ends
/// the process with exit code 1. Ignore remembers the pair in the first free
/// of kAssertIgnoreSlots slots (when all are taken it acts as Retry). The text
/// also goes to stderr. Returns 0.
int32_t assertDialog(const char* message, const char* file, int32_t line);

/// Size of the user and computer record: the user name in the first half,
/// the computer name in the second, both zero-terminated.
constexpr int32_t kUserAndComputerNameSize = 512;

/// Fills the record with the name of the user the process runs as and the
/// host name; a name the system does not report falls back to the environment
/// (USER, then USERNAME; HOSTNAME, then COMPUTERNAME) and otherwise stays empty.
void getUserAndComputerName(char record[kUserAndComputerNameSize]);

/// True when a debugger (any tracer) is attached to the process.
bool isDebuggerAttached();

/// Writes "This is an unofficial build.  <source path> compiled <date> <time>\n".
void printBuildBanner(COutStream* stream);

/// Win32 message-box style bits and answers that the reporter and the dialog
/// pass to the message-box hook (the values of MB_* and ID* in
/// sys/win32/message_box.h).
constexpr uint32_t kFatalBoxStyleOk = 0x00;                  ///< MB_OK
constexpr uint32_t kFatalBoxStyleAbortRetryIgnore = 0x02;    ///< MB_ABORTRETRYIGNORE
constexpr uint32_t kFatalBoxStyleIconExclamation = 0x30;     ///< MB_ICONEXCLAMATION
constexpr int32_t kFatalBoxAnswerAbort = 3;                  ///< IDABORT
constexpr int32_t kFatalBoxAnswerRetry = 4;                  ///< IDRETRY
constexpr int32_t kFatalBoxAnswerIgnore = 5;                 ///< IDIGNORE

/// The platform services the reporter and the dialog use.
struct SFatalErrorHooks {
  /// Shows a modal box owned by the main window (if any) and returns the
  /// answer (ID* value), 0 when no box could be shown. Default: shows nothing,
  /// answers 0.
  int32_t (*showMessageBox)(const char* text, const char* caption, uint32_t style);
  /// Writes the call-stack block of the calling thread, passing over the
  /// hook's own frame and skip more, visiting at most count frames. Must be
  /// the walker itself (not a wrapper), so that the first line printed is the
  /// return address into its caller. Default: writes nothing.
  void (*printCallStack)(COutStream* stream, int32_t skip, int32_t count);
};

/// Replaces the hooks; a null member restores its default. Called by the
/// platform at start-up before any thread starts, and by tests.
void setFatalErrorHooks(const SFatalErrorHooks& hooks);
/// The hooks in force (for tests that put them back afterwards).
SFatalErrorHooks getFatalErrorHooks();
