// The automation command syntax and the check of a whole command file;
// apart from the runner so that it can be tested and fuzzed on its own.

#include <cstring>

#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/stream.h"
#include "gamebase/automation.h"

namespace {

// Copies text[0..length) without the blanks at both ends; false when the
// result does not fit `capacity` (NUL included).
bool copyTrimmed(char* out, int32_t capacity, const char* text, size_t length) {
  // The length is tested before the character, so text made only of blanks shrinks to length 0
  // without a read past its end.
  while (length > 0 && isWhitespaceChar(*text)) {
    ++text;
    --length;
  }
  while (length > 0 && isWhitespaceChar(text[length - 1])) --length;
  // One byte is kept for the NUL: with capacity 64, 63 characters fit and 64 are refused, leaving
  // out untouched.
  if (length >= static_cast<size_t>(capacity)) return false;
  memcpy(out, text, length);
  out[length] = 0;
  return true;
}

}  // namespace

void cleanAutomationLine(char* line) {
  // The comment goes first, since the blanks in front of it only become trailing ones then:
  // "wait(time=1) // x" ends as "wait(time=1)".
  stripComment(line);
  trimWhitespace(line);
}

bool parseAutomationArguments(const char* line, char* name, CStrList& keys, CStrList& values) {
  // validateAutomationCommands passes the same lists line after line, so each call has to start
  // them empty.
  keys.clear();
  values.clear();
  name[0] = 0;
  const char* open = strchr(line, '(');
  const char* nameEnd = open != nullptr ? open : line + strlen(line);
  if (!copyTrimmed(name, kAutomationNameSize, line, static_cast<size_t>(nameEnd - line))) return false;
  if (name[0] == 0) return false;
  // A name is one word; what follows it is nothing or the argument list.
  for (const char* c = name; *c; ++c) {
    if (isWhitespaceChar(*c)) return false;
  }
  if (open == nullptr) return true;

  // Only the last ')' closes the list, so parentheses inside a value survive: call(signature=int
  // f()) gives the value "int f()".
  const char* close = open + strlen(open);
  while (close > open + 1 && isWhitespaceChar(close[-1])) --close;
  if (close <= open + 1 || close[-1] != ')') return false;
  const char* end = close - 1;  // the closing parenthesis
  const char* p = open + 1;
  char key[kAutomationNameSize];
  char value[kAutomationValueSize];
  // One pass reads one item. Commas are skipped like blanks in front of it, so foo(,a,,b) yields
  // just the keys a and b.
  for (;;) {
    while (p < end && (isWhitespaceChar(*p) || *p == ',')) ++p;
    if (p >= end) return true;
    const char* keyEnd = p;
    while (keyEnd < end && *keyEnd != ',' && *keyEnd != '=') ++keyEnd;
    if (!copyTrimmed(key, kAutomationNameSize, p, static_cast<size_t>(keyEnd - p)) || key[0] == 0) {
      return false;
    }
    // A key without '=' keeps this empty value, which holds the two lists parallel.
    value[0] = 0;
    p = keyEnd;
    if (p < end && *p == '=') {
      ++p;
      while (p < end && isWhitespaceChar(*p)) ++p;
      if (p < end && *p == '"') {
        // A quoted value ends at the next quote before the closing parenthesis; its commas and
        // outer blanks are kept, and there is no escape for a quote.
        const char* quoteEnd = static_cast<const char*>(memchr(p + 1, '"', static_cast<size_t>(end - p - 1)));
        if (quoteEnd == nullptr) return false;
        const size_t length = static_cast<size_t>(quoteEnd - p - 1);
        if (length >= static_cast<size_t>(kAutomationValueSize)) return false;
        memcpy(value, p + 1, length);
        value[length] = 0;
        p = quoteEnd + 1;
        while (p < end && isWhitespaceChar(*p)) ++p;
        if (p < end && *p != ',') return false;
      } else {
        const char* valueEnd = p;
        while (valueEnd < end && *valueEnd != ',') ++valueEnd;
        if (!copyTrimmed(value, kAutomationValueSize, p, static_cast<size_t>(valueEnd - p))) return false;
        p = valueEnd;
      }
    }
    keys.add(key);
    values.add(value);
  }
}

int32_t validateAutomationCommands(CInStream* in, int32_t* lineCount) {
  char line[kAutomationLineSize];
  char name[kAutomationNameSize];
  CStrList keys, values;
  *lineCount = 0;
  for (;;) {
    const int32_t got = in->readLine(line, sizeof line);
    if (got == -1) return kAutomationFileOk;
    // Counted before the checks, so a failure reports its own line. Blank and comment lines count
    // too; the end of the file does not.
    ++*lineCount;
    if (got < 0) return kAutomationFileReadError;
    cleanAutomationLine(line);
    if (line[0] == 0) continue;
    if (!parseAutomationArguments(line, name, keys, values)) return kAutomationFileSyntaxError;
    if (keys.getCount() != values.getCount()) return kAutomationFileCountMismatch;
  }
}
