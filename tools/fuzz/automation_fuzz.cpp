// Fuzz target: automation command files as the validator meets them. The
// bytes are the file: it is checked whole (validateAutomationCommands), and
// every line is cleaned and parsed on its own. A finding is a crash, a
// sanitizer report, any fatal error, or a parse that answers keys and values
// breaking the syntax's limits.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "fuzz_support.h"
#include "gamebase/automation.h"

namespace {

const char* const kExpected[] = {nullptr};

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "automation syntax broke its promise: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  fuzz::g_expectedFatals = kExpected;
  static const uint8_t kNothing = 0;
  CInStreamMemory in(size > 0 ? data : &kNothing, static_cast<int32_t>(size));
  int32_t lines = 0;
  const int32_t check = validateAutomationCommands(&in, &lines);
  if (check < kAutomationFileOk || check > kAutomationFileCountMismatch) broken("check result");
  if (lines < 0 || static_cast<size_t>(lines) > size) broken("line count");

  char line[kAutomationLineSize];
  char name[kAutomationNameSize];
  CStrList keys, values;
  size_t start = 0;
  while (start < size) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + start, '\n', size - start));
    const size_t length = (end != nullptr ? static_cast<size_t>(end - data) : size) - start;
    const size_t kept = length < sizeof line - 1 ? length : sizeof line - 1;
    std::memcpy(line, data + start, kept);
    line[kept] = 0;
    start += length + 1;
    cleanAutomationLine(line);
    if (line[0] == 0 || !parseAutomationArguments(line, name, keys, values)) continue;
    const size_t nameLength = std::strlen(name);
    if (nameLength == 0 || nameLength >= kAutomationNameSize) broken("name length");
    if (keys.getCount() != values.getCount()) broken("keys and values differ in number");
    for (int32_t i = 0; i < keys.getCount(); ++i) {
      const size_t keyLength = std::strlen(keys.get(i));
      if (keyLength == 0 || keyLength >= kAutomationNameSize) broken("key length");
      if (std::strlen(values.get(i)) >= kAutomationValueSize) broken("value length");
    }
  }
  return 0;
}
