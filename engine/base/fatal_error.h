#pragma once

// The engine's one way to stop on an error it can't or won't recover from.
//
// A fatal check records where it stands in the source, then calls the terminal
// error reporter with a printf-style message (formatted by the engine's own
// printf). The report is appended to "errorlog.txt" in the working folder,
// shown in a message box when a display exists, and the process ends with
// exit code 1. fatalError returns only when a debugger is attached and resumes
// the process, so callers must not rely on it returning.

#include <cstdint>

class COutStream;

extern const char* fatalErrorFile;  ///< source path of the failing check
extern int32_t fatalErrorLine;      ///< source line of the failing check
extern volatile int32_t fatalErrorActive;  ///< set while a report or assertion dialog is up
extern uint8_t fatalStackTrace;     ///< 1: reports carry a call stack (cleared by the crash handler)

void fatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The usual call site form: records file and line, then reports.
#define FATAL_ERROR(...) \
  (fatalErrorFile = __FILE__, fatalErrorLine = __LINE__, fatalError(__VA_ARGS__))
