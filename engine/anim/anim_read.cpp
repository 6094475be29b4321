/*
 * Makes the first failure stick, so later ones can't overwrite its text.
 */
#include "anim/anim_read.h"

#include <cstdarg>

void SAnimReader::fail(const char* format, ...) {
  if (!ok) return;
  ok = false;
  if (error == nullptr) return;
  va_list args;
  va_start(args, format);
  error->vsprintf(format, args);
  va_end(args);
}
