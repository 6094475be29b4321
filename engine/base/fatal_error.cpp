#include "base/fatal_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

const char* fatalErrorFile = nullptr;
int32_t fatalErrorLine = 0;
volatile int32_t fatalErrorActive = 0;
uint8_t fatalStackTrace = 1;

// Placeholder reporter: prints the message and ends the process. The full
// reporter (error log, message box, call stack) replaces it.
void fatalError(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fprintf(stderr, "%s\n", text);
  exit(1);
}
