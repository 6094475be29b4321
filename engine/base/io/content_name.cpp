/*
 * Checks a content name in one pass, judging each component where it ends.
 */
#include "base/io/content_name.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

bool isContentRelativeName(const char* name) {
  if (name == nullptr || name[0] == 0 || isSeparator(name[0])) return false;
  const char* component = name;
  for (const char* p = name;; ++p) {
    if (*p == ':') return false;
    if (*p == 0 || isSeparator(*p)) {
      // Exactly two dots: "a/../b" fails at the second slash, "a/..b" passes.
      if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
      if (*p == 0) return true;
      component = p + 1;
    }
  }
}
