#include "base/core/fatal_error.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include "base/io/debug_stream.h"
#include "base/io/file_stream.h"
#include "base/io/memory_stream.h"
#include "base/io/stream.h"

const char* fatalErrorFile = nullptr;
int32_t fatalErrorLine = 0;
volatile int32_t fatalErrorActive = 0;
uint8_t fatalStackTrace = 1;

namespace {

constexpr const char* kErrorLogName = "errorlog.txt";
constexpr const char* kGameTitle = "Vellicor";
constexpr int32_t kStackFrames = 32;
constexpr int32_t kNameHalf = kUserAndComputerNameSize / 2;

const char kSeparatorLine[] =
    "------------------------------------------------------------------------------\n";
static_assert(sizeof kSeparatorLine - 2 == 78, "the log separator is 78 '-'");

// One buffer for the whole process: the reporter must not depend on the heap,
// since running out of memory is one of the errors it reports.
char g_reportBuffer[kFatalReportBufferSize];

struct SIgnoredAssertion {
  const char* file;
  int32_t line;  // 0: free
};
SIgnoredAssertion g_ignoredAssertions[kAssertIgnoreSlots];

int32_t noMessageBox(const char*, const char*, uint32_t) { return 0; }
void noCallStack(COutStream*, int32_t, int32_t) {}

SFatalErrorHooks g_hooks = {noMessageBox, noCallStack};

// The guard is taken with an atomic exchange, so two threads failing at the
// same moment can't both believe they are first.
bool takeGuard() { return __atomic_exchange_n(&fatalErrorActive, 1, __ATOMIC_SEQ_CST) == 0; }
void releaseGuard() { __atomic_store_n(&fatalErrorActive, 0, __ATOMIC_SEQ_CST); }

const char* fileNameOf(const char* path) {
  if (path == nullptr) {
    return "";
  }
  const char* name = path;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == '\\' || *p == '/') {
      name = p + 1;
    }
  }
  return name;
}

void writeAllToFd(int fd, const char* text, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, text, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text += written;
    length -= static_cast<size_t>(written);
  }
}

void writeToStderr(const char* text, size_t length) {
  writeAllToFd(STDERR_FILENO, text, length);
  if (length > 0 && text[length - 1] != '\n') {
    writeAllToFd(STDERR_FILENO, "\n", 1);
  }
}

// An error raised while a report is composed: the report's own machinery
// (formatter, file stream) may be what failed, so only the C runtime is used.
// The log is written in binary, hence the explicit CR LF.
[[noreturn]] void reportRecursiveError() {
  FILE* log = fopen(kErrorLogName, "ab");
  if (log != nullptr) {
    fputs("Recursive Terminal Error!\r\n", log);
    fclose(log);
  }
  abort();
}

// The log is opened in text mode, so the file stream writes every LF as
// CR LF. A log that can't be opened loses the entry silently; a failing write
// is itself fatal and ends on the recursive path.
void appendToErrorLog(const char* text, int32_t length) {
  COutStreamFile log;
  if (!log.open(kErrorLogName, "at")) {
    return;
  }
  log.write(kSeparatorLine, static_cast<int32_t>(sizeof kSeparatorLine - 1));
  log.write(text, length);
  log.close();
}

// A breakpoint trap that is harmless when no tracer takes it: SIGTRAP is
// ignored around the raise, yet a traced process still stops for its tracer,
// which sees the signal before the disposition applies.
void breakIntoDebugger() {
  struct sigaction ignore = {};
  struct sigaction previous = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTRAP, &ignore, &previous);
  raise(SIGTRAP);
  sigaction(SIGTRAP, &previous, nullptr);
}

// ExitProcess ends the process without running the program's destructors;
// _exit does the same here. Other threads may still be using the objects that
// static destructors would tear down.
[[noreturn]] void endProcess() {
  fflush(nullptr);
  _exit(1);
}

void localTimeText(char* text, size_t size) {
  const time_t now = time(nullptr);
  struct tm local = {};
  char asctimeText[64];
  if (localtime_r(&now, &local) != nullptr && asctime_r(&local, asctimeText) != nullptr) {
    snprintf(text, size, "%s", asctimeText);
  } else {
    snprintf(text, size, "\n");
  }
}

void copyName(char* out, const char* name) {
  if (name != nullptr && out[0] == 0) {
    snprintf(out, kNameHalf, "%s", name);
  }
}

}  // namespace

void fatalError(const char* format, ...) {
  if (!takeGuard()) {
    reportRecursiveError();
  }

  const char* file = fileNameOf(fatalErrorFile);
  const int32_t line = fatalErrorLine;

  // One character is kept back for the terminating zero.
  COutStreamMemory report(g_reportBuffer, kFatalReportBufferSize - 1);
  COutStream::printf(&report, "Msg: ");
  va_list args;
  va_start(args, format);
  report.vprintf(format, args);
  va_end(args);
  COutStream::printf(&report, "\nFile: %s\nLine: %d\n", file, line);

  char timeText[64];
  localTimeText(timeText, sizeof timeText);
  COutStream::printf(&report, "Time: %s", timeText);

  char names[kUserAndComputerNameSize];
  getUserAndComputerName(names);
  COutStream::printf(&report, "User: %s\n", names);
  COutStream::printf(&report, "Computer: %s\n", names + kNameHalf);
  printBuildBanner(&report);

  const bool debugger = isDebuggerAttached();
  if (!debugger && fatalStackTrace != 0) {
    g_hooks.printCallStack(&report, 0, kStackFrames);
  }

  const int32_t length = report.getLength();
  g_reportBuffer[length] = 0;

  if (debugger) {
    breakIntoDebugger();
    releaseGuard();
    report.close();
    return;
  }

  appendToErrorLog(g_reportBuffer, length);
  // A game started from a terminal (or a test runner) sees the report there
  // too; headless runs show no box at all.
  writeToStderr(g_reportBuffer, static_cast<size_t>(length));
  g_hooks.showMessageBox(g_reportBuffer, kGameTitle, kFatalBoxStyleOk | kFatalBoxStyleIconExclamation);
  endProcess();
}

int32_t assertDialog(const char* message, const char* file, int32_t line) {
  if (fatalErrorActive != 0) {
    return 0;
  }

  int32_t freeSlot = -1;
  for (int32_t i = 0; i < kAssertIgnoreSlots; ++i) {
    const SIgnoredAssertion& slot = g_ignoredAssertions[i];
    if (slot.line == 0) {
      freeSlot = i;
      break;
    }
    if (slot.file == file && slot.line == line) {
      return 0;
    }
  }

  if (!takeGuard()) {
    return 0;
  }

  if (isDebuggerAttached()) {
    breakIntoDebugger();
    releaseGuard();
    return 0;
  }

  g_hooks.printCallStack(&g_debugStream, 0, kStackFrames);

  char text[kAssertTextBufferSize];
  snprintf(text, sizeof text,
           "File: %s\nLine: %d\n\n%s\n\n"
           "Press ABORT to terminate the application.\n"
           "Press RETRY to ignore this assertion this one time.\n"
           "Press IGNORE to ignore this assertion, now and for the remainder of this session",
           file != nullptr ? file : "", line, message != nullptr ? message : "");
  writeToStderr(text, strlen(text));

  const int32_t answer = g_hooks.showMessageBox(
      text, "Assertion failed", kFatalBoxStyleAbortRetryIgnore | kFatalBoxStyleIconExclamation);
  if (answer != kFatalBoxAnswerRetry && answer != kFatalBoxAnswerIgnore) {
    endProcess();
  }
  if (answer == kFatalBoxAnswerIgnore && freeSlot >= 0) {
    g_ignoredAssertions[freeSlot] = {file, line};
  }

  releaseGuard();
  return 0;
}

void getUserAndComputerName(char record[kUserAndComputerNameSize]) {
  memset(record, 0, kUserAndComputerNameSize);
  char* user = record;
  char* computer = record + kNameHalf;

  if (gethostname(computer, kNameHalf) != 0) {
    computer[0] = 0;
  }
  computer[kNameHalf - 1] = 0;

  // The user the process runs as, as GetUserNameA answers; the login name of
  // the session only when the account has no entry.
  struct passwd entry = {};
  struct passwd* found = nullptr;
  char entryText[1024];
  if (getpwuid_r(geteuid(), &entry, entryText, sizeof entryText, &found) == 0 && found != nullptr) {
    copyName(user, found->pw_name);
  }
  if (user[0] == 0 && getlogin_r(user, kNameHalf) != 0) {
    user[0] = 0;
  }
  user[kNameHalf - 1] = 0;

  copyName(computer, getenv("HOSTNAME"));
  copyName(computer, getenv("COMPUTERNAME"));
  copyName(user, getenv("USER"));
  copyName(user, getenv("USERNAME"));
}

bool isDebuggerAttached() {
  // A tracer (gdb, lldb, strace) shows as a non-zero TracerPid.
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  char status[4096];
  size_t used = 0;
  for (;;) {
    const ssize_t got = ::read(fd, status + used, sizeof status - 1 - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    used += static_cast<size_t>(got);
    if (used == sizeof status - 1) break;
  }
  ::close(fd);
  status[used] = 0;
  const char* field = strstr(status, "\nTracerPid:");
  if (field == nullptr) {
    return false;
  }
  return strtol(field + strlen("\nTracerPid:"), nullptr, 10) != 0;
}

void printBuildBanner(COutStream* stream) {
  COutStream::printf(stream, "This is an unofficial build.  %s compiled %s %s\n", __FILE__, __DATE__,
                     __TIME__);
}

void setFatalErrorHooks(const SFatalErrorHooks& hooks) {
  g_hooks.showMessageBox = hooks.showMessageBox != nullptr ? hooks.showMessageBox : noMessageBox;
  g_hooks.printCallStack = hooks.printCallStack != nullptr ? hooks.printCallStack : noCallStack;
}

SFatalErrorHooks getFatalErrorHooks() { return g_hooks; }
