/*
 * Flattens effect text into one buffer: conditionals and includes are resolved here, while #define
 * and #undef lines are copied through for the shader compiler. preprocessEffect writes the
 * caller's macros as #define lines, then run walks the source line by line and calls itself for an
 * include. The macro table, the stack of open conditionals and the output are shared by the
 * include levels, so a name defined in an included file stays known after the include. Conditions
 * go through CExpression, which reads the macro table without changing it.
 */
#include "sys/d3d9/effect_preprocess.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// Counted over the whole include chain: a file included inside three open #ifs starts at three.
constexpr int32_t kMaxConditionalDepth = 64;
// A macro that names itself (A defined as A) reports a change in every round, so this count is
// what ends expand.
constexpr int32_t kMaxExpansionRounds = 32;

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// One open #if. taken outlives active: once a branch has run, later #elif and #else branches stay
// off.
struct SConditional {
  bool parentActive;
  bool taken;   ///< some branch of this #if was already taken
  bool active;  ///< the current branch is emitted
  bool seenElse;
};

class CPreprocessor {
 public:
  CPreprocessor(IEffectInclude* include, std::string* out, std::string* errors)
      : m_include(include), m_out(out), m_errors(errors) {}

  void define(const std::string& name, const std::string& value) { m_defines[name] = value; }

  bool run(const char* text, size_t size, const std::string& fileName, int32_t depth);

 private:
  // Appends, so a failure inside an include reads innermost first, followed by one line for each
  // including file. Returns false so that callers can return it directly.
  bool fail(const std::string& file, int32_t line, const std::string& message) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "(%d): error: ", line);
    *m_errors += file + prefix + message + "\n";
    return false;
  }
  // The innermost entry is enough, because a branch is made active only when its parent was active
  // too.
  bool active() const { return m_conditions.empty() || m_conditions.back().active; }
  std::string expand(const std::string& line) const;
  bool evaluate(const std::string& expression, long* value) const;

  IEffectInclude* m_include;
  std::string* m_out;
  std::string* m_errors;
  std::map<std::string, std::string> m_defines;
  std::vector<SConditional> m_conditions;
};

// Rescans the whole line until a round replaces nothing. With A defined as B and B as 3, "A"
// becomes "B", then "3", and the third round stops the loop.
std::string CPreprocessor::expand(const std::string& line) const {
  std::string current = line;
  for (int32_t round = 0; round < kMaxExpansionRounds; ++round) {
    std::string next;
    bool changed = false;
    for (size_t i = 0; i < current.size();) {
      if (isIdentStart(current[i])) {
        size_t end = i;
        while (end < current.size() && isIdentChar(current[end])) ++end;
        std::string word = current.substr(i, end - i);
        auto found = m_defines.find(word);
        if (found != m_defines.end()) {
          next += found->second;
          changed = true;
        } else {
          next += word;
        }
        i = end;
      } else {
        next += current[i++];
      }
    }
    current = next;
    if (!changed) break;
  }
  return current;
}

// A small recursive-descent evaluator: || && (== != < > <= >=) ! ( ) numbers,
// defined(NAME) / defined NAME, names (their expanded value as a number, 0
// when not a number).
class CExpression {
 public:
  CExpression(const std::string& text, const std::map<std::string, std::string>& defines)
      : m_text(text), m_defines(defines) {}
  // Text left over after a complete expression is an error, so "1 2" fails.
  bool parse(long* value) {
    if (!orExpr(value)) return false;
    skip();
    return m_pos == m_text.size();
  }

 private:
  void skip() {
    while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
  }
  // Moves m_pos past the token only on a match. It matches by prefix, so a longer operator must be
  // tried before its own beginning.
  bool take(const char* token) {
    skip();
    size_t n = std::char_traits<char>::length(token);
    if (m_text.compare(m_pos, n, token) == 0) {
      m_pos += n;
      return true;
    }
    return false;
  }
  bool orExpr(long* v) {
    if (!andExpr(v)) return false;
    while (take("||")) {
      // The right side is parsed even when the left already decides the result, since m_pos has to
      // move past it.
      long r;
      if (!andExpr(&r)) return false;
      *v = (*v || r) ? 1 : 0;
    }
    return true;
  }
  bool andExpr(long* v) {
    if (!compare(v)) return false;
    while (take("&&")) {
      long r;
      if (!compare(&r)) return false;
      *v = (*v && r) ? 1 : 0;
    }
    return true;
  }
  // All six comparisons share one level and run left to right, unlike in C: "3 == 2 < 1" is (3 ==
  // 2) < 1, which gives 1.
  bool compare(long* v) {
    if (!unary(v)) return false;
    for (;;) {
      long r;
      if (take("==")) {
        if (!unary(&r)) return false;
        *v = *v == r;
      } else if (take("!=")) {
        if (!unary(&r)) return false;
        *v = *v != r;
      } else if (take(">=")) {
        if (!unary(&r)) return false;
        *v = *v >= r;
      } else if (take("<=")) {
        if (!unary(&r)) return false;
        *v = *v <= r;
      } else if (take(">")) {
        // Reached only after ">=" has failed to match; tried earlier, this would eat the ">" and
        // leave "=" for unary to reject.
        if (!unary(&r)) return false;
        *v = *v > r;
      } else if (take("<")) {
        if (!unary(&r)) return false;
        *v = *v < r;
      } else {
        return true;
      }
    }
  }
  // "!" binds tighter than a comparison: !A == B is (!A) == B. There is no sign operator, so "-1"
  // is an error.
  bool unary(long* v) {
    if (take("!")) {
      if (!unary(v)) return false;
      *v = !*v;
      return true;
    }
    if (take("(")) {
      if (!orExpr(v)) return false;
      return take(")");
    }
    skip();
    if (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
      char* end = nullptr;
      *v = std::strtol(m_text.c_str() + m_pos, &end, 0);
      // Base 0 reads 0x10 as 16 and 010 as 8. A suffix is not consumed: "10L" leaves the L, which
      // parse then rejects.
      m_pos = static_cast<size_t>(end - m_text.c_str());
      return true;
    }
    std::string word = ident();
    if (word.empty()) return false;
    // The name is read as written and only looked up, so a macro with an empty value still counts
    // as defined.
    if (word == "defined") {
      bool paren = take("(");
      std::string name = ident();
      if (name.empty() || (paren && !take(")"))) return false;
      *v = m_defines.count(name) != 0;
      return true;
    }
    auto found = m_defines.find(word);
    *v = 0;
    if (found != m_defines.end()) {
      char* end = nullptr;
      long parsed = std::strtol(found->second.c_str(), &end, 0);
      // The number must fill the whole value: "0x20" gives 32, while "3 + 1" or an empty value
      // leaves 0.
      if (end != found->second.c_str() && *end == '\0') *v = parsed;
    }
    return true;
  }
  std::string ident() {
    skip();
    size_t start = m_pos;
    if (m_pos < m_text.size() && isIdentStart(m_text[m_pos])) {
      while (m_pos < m_text.size() && isIdentChar(m_text[m_pos])) ++m_pos;
    }
    return m_text.substr(start, m_pos - start);
  }

  // Both members are references, so the text and the macro table must outlive the parser.
  const std::string& m_text;
  const std::map<std::string, std::string>& m_defines;
  size_t m_pos = 0;
};

bool CPreprocessor::evaluate(const std::string& expression, long* value) const {
  CExpression parser(expression, m_defines);
  return parser.parse(value);
}

std::string trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  return text.substr(begin, end - begin);
}

// The text needs no terminating zero. depth is 0 for the main file and grows by one per include.
bool CPreprocessor::run(const char* text, size_t size, const std::string& fileName,
                        int32_t depth) {
  // Conditionals must balance within each file: an include can neither close its includer's #if
  // nor leave one of its own open.
  size_t conditionsAtEntry = m_conditions.size();
  int32_t lineNumber = 0;
  size_t pos = 0;
  while (pos < size) {
    size_t end = pos;
    while (end < size && text[end] != '\n') ++end;
    std::string line(text + pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Checked before active(), so a zero byte fails the file even in a skipped branch.
    if (line.find('\0') != std::string::npos) return fail(fileName, lineNumber, "zero byte in text");

    std::string stripped = trim(line);
    if (stripped.empty() || stripped[0] != '#') {
      if (!active()) continue;
      // Only '@' lines are expanded here, because the effect parser reads them itself: with N
      // defined as 4, a count of N arrives as 4. Other lines keep their macro names, which the
      // copied #define lines resolve later.
      if (stripped.size() > 0 && stripped[0] == '@') {
        *m_out += expand(line);
      } else {
        *m_out += line;
      }
      *m_out += '\n';
      continue;
    }
    std::string directive = trim(stripped.substr(1));
    size_t wordEnd = 0;
    while (wordEnd < directive.size() && isIdentChar(directive[wordEnd])) ++wordEnd;
    std::string word = directive.substr(0, wordEnd);
    std::string rest = trim(directive.substr(wordEnd));

    // Conditionals are handled before the active() test below, because nesting has to be tracked
    // through skipped text as well.
    if (word == "if" || word == "ifdef" || word == "ifndef") {
      if (static_cast<int32_t>(m_conditions.size()) >= kMaxConditionalDepth) {
        return fail(fileName, lineNumber, "conditionals nested too deep");
      }
      bool parent = active();
      bool condition = false;
      // Under a skipped parent the condition is not evaluated, so a malformed one there is no
      // error.
      if (parent) {
        if (word == "if") {
          long value = 0;
          if (!evaluate(rest, &value)) return fail(fileName, lineNumber, "bad #if expression");
          condition = value != 0;
        } else {
          if (rest.empty() || !isIdentStart(rest[0])) {
            return fail(fileName, lineNumber, "#" + word + " needs a name");
          }
          bool defined = m_defines.count(rest) != 0;
          condition = word == "ifdef" ? defined : !defined;
        }
      }
      m_conditions.push_back({parent, parent && condition, parent && condition, false});
      continue;
    }
    if (word == "elif" || word == "else" || word == "endif") {
      if (m_conditions.size() <= conditionsAtEntry) {
        return fail(fileName, lineNumber, "#" + word + " without #if");
      }
      // This reference dies with pop_back, so the #endif branch must leave without using it again.
      SConditional& top = m_conditions.back();
      if (word == "endif") {
        m_conditions.pop_back();
        continue;
      }
      if (top.seenElse) return fail(fileName, lineNumber, "#" + word + " after #else");
      if (word == "else") {
        top.seenElse = true;
        top.active = top.parentActive && !top.taken;
        top.taken = top.taken || top.active;
        continue;
      }
      bool condition = false;
      // Evaluated only while no branch has been taken. For #if 0, #elif 1, #elif 1, #else, active
      // goes 0, 1, 0, 0.
      if (top.parentActive && !top.taken) {
        long value = 0;
        if (!evaluate(rest, &value)) return fail(fileName, lineNumber, "bad #elif expression");
        condition = value != 0;
      }
      top.active = condition;
      top.taken = top.taken || condition;
      continue;
    }
    // Past this point a skipped branch has no effect: its includes are not opened, its defines not
    // stored, its #error not raised.
    if (!active()) continue;

    if (word == "include") {
      // The size test stops a lone quote from serving as both the opening and the closing one.
      if (rest.size() < 2 || !((rest.front() == '"' && rest.back() == '"') ||
                               (rest.front() == '<' && rest.back() == '>'))) {
        return fail(fileName, lineNumber, "bad #include");
      }
      std::string name = rest.substr(1, rest.size() - 2);
      // Also what ends a file that includes itself without a guard.
      if (depth + 1 > kMaxEffectIncludeDepth) {
        return fail(fileName, lineNumber, "includes nested deeper than 16");
      }
      if (m_include == nullptr) {
        return fail(fileName, lineNumber, "cannot open include file '" + name + "'");
      }
      const void* data = nullptr;
      uint32_t bytes = 0;
      uint32_t type = rest.front() == '"' ? kIncludeLocal : kIncludeSystem;
      // Null data with zero bytes is accepted as an empty file.
      if (failed(m_include->open(type, name.c_str(), text, &data, &bytes)) ||
          (data == nullptr && bytes != 0)) {
        return fail(fileName, lineNumber, "cannot open include file '" + name + "'");
      }
      bool ok = run(static_cast<const char*>(data), bytes, name, depth + 1);
      // Closed whether or not run succeeded, and only afterwards, since run reads straight from
      // the handler's buffer.
      m_include->close(data);
      if (!ok) return fail(fileName, lineNumber, "in file included from here");
      continue;
    }
    if (word == "define") {
      size_t nameEnd = 0;
      while (nameEnd < rest.size() && isIdentChar(rest[nameEnd])) ++nameEnd;
      if (nameEnd == 0 || !isIdentStart(rest[0])) return fail(fileName, lineNumber, "#define needs a name");
      // The parenthesis must touch the name: "F(x) x" is only copied and stays unknown to #ifdef,
      // while "F (x)" is stored with the value "(x)".
      if (nameEnd < rest.size() && rest[nameEnd] == '(') {
        // Function-like macros belong to the shader code alone.
        *m_out += line + "\n";
        continue;
      }
      m_defines[rest.substr(0, nameEnd)] = trim(rest.substr(nameEnd));
      *m_out += line + "\n";
      continue;
    }
    if (word == "undef") {
      // Erasing an unknown name does nothing, and the line is still copied.
      m_defines.erase(rest);
      *m_out += line + "\n";
      continue;
    }
    if (word == "error") return fail(fileName, lineNumber, "#error " + rest);
    // #version, #extension, #pragma and the like are the shader compiler's.
    *m_out += line + "\n";
  }
  if (m_conditions.size() != conditionsAtEntry) {
    return fail(fileName, lineNumber, "#if without #endif");
  }
  return true;
}

}  // namespace

// These characters would upset the #define line the value is written into; a newline, for one,
// would end it early. value must not be null.
bool isShaderMacroValue(const char* value) {
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c == '\'' || *c == '"' || *c == '\n' || *c == '\\') return false;
  }
  return true;
}

// macros may be null, else it ends at an entry with a null name. On failure out may already hold
// part of the text.
bool preprocessEffect(const char* source, size_t size, const char* fileName,
                      const SEffectMacro* macros, IEffectInclude* include, std::string* out,
                      std::string* errors) {
  out->clear();
  errors->clear();
  CPreprocessor preprocessor(include, out, errors);
  for (const SEffectMacro* macro = macros; macro != nullptr && macro->name != nullptr; ++macro) {
    if (!isIdentStart(macro->name[0])) {
      *errors += std::string("macro '") + macro->name + "' is not a name\n";
      return false;
    }
    for (const char* c = macro->name; *c != '\0'; ++c) {
      if (!isIdentChar(*c)) {
        *errors += std::string("macro '") + macro->name + "' is not a name\n";
        return false;
      }
    }
    // A null or refused value is not an error: the macro is defined as empty, so #ifdef finds it
    // and #if reads it as 0.
    std::string value = macro->value != nullptr && isShaderMacroValue(macro->value) ? macro->value : "";
    // Stored for the conditionals and '@' lines here, and written out below for the shader
    // compiler; both must agree.
    preprocessor.define(macro->name, value);
    *out += std::string("#define ") + macro->name + (value.empty() ? "" : " " + value) + "\n";
  }
  return preprocessor.run(source, size, fileName != nullptr ? fileName : "effect", 0);
}
