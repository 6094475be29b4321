#include "platform/symbol_demangle.h"

// A recursive-descent reader of the Itanium C++ ABI's <mangled-name> that
// renders left to right into one scratch area. Every piece of text it
// renders stays where it was written, so a piece is named by its span in the
// scratch: the substitution table (S_, S0_, ...) and the template arguments
// (T_, T0_, ...) are spans, and a piece that the output puts in another order
// than the mangling (a local entity's enclosing function with its return type
// and parameters) is composed by copying spans to the end. Nothing is
// allocated, so the reader is safe inside the crash handler.

namespace {

constexpr int32_t kScratchBytes = 8192;
constexpr int32_t kMaxSubstitutions = 128;
constexpr int32_t kMaxTemplateArgs = 32;
constexpr int32_t kMaxParameters = 32;
constexpr int32_t kMaxDepth = 48;

struct SSpan {
  int32_t begin = 0;
  int32_t end = 0;
  int32_t split = -1;  ///< a function type's "(parameters)": where a declarator goes
};

// A name as its last component left it.
struct SNameState {
  const char* lastName = nullptr;  ///< the last source name, for constructors and destructors
  int32_t lastNameLength = 0;
  bool isTemplate = false;         ///< ends with template arguments
  bool isCtorDtorConversion = false;
  bool isConst = false;            ///< a const member function (N K ... E)
};

const char* builtinTypeName(char c) {
  switch (c) {
    case 'v': return "void";
    case 'w': return "wchar_t";
    case 'b': return "bool";
    case 'c': return "char";
    case 'a': return "signed char";
    case 'h': return "unsigned char";
    case 's': return "short";
    case 't': return "unsigned short";
    case 'i': return "int";
    case 'j': return "unsigned int";
    case 'l': return "long";
    case 'm': return "unsigned long";
    case 'x': return "long long";
    case 'y': return "unsigned long long";
    case 'n': return "__int128";
    case 'o': return "unsigned __int128";
    case 'f': return "float";
    case 'd': return "double";
    case 'e': return "long double";
    case 'g': return "__float128";
    case 'z': return "...";
    default: return nullptr;
  }
}

const char* builtinDTypeName(char c) {
  switch (c) {
    case 'n': return "decltype(nullptr)";
    case 'i': return "char32_t";
    case 's': return "char16_t";
    case 'u': return "char8_t";
    case 'a': return "auto";
    case 'c': return "decltype(auto)";
    default: return nullptr;
  }
}

struct SOperator {
  char code[3];
  const char* text;
};

// Operator names as the runtime's demangler writes them after "operator".
const SOperator kOperators[] = {
    {"nw", " new"}, {"na", " new[]"}, {"dl", " delete"}, {"da", " delete[]"}, {"ps", "+"},   {"ng", "-"},
    {"ad", "&"},    {"de", "*"},      {"co", "~"},       {"pl", "+"},         {"mi", "-"},   {"ml", "*"},
    {"dv", "/"},    {"rm", "%"},      {"an", "&"},       {"or", "|"},         {"eo", "^"},   {"aS", "="},
    {"pL", "+="},   {"mI", "-="},     {"mL", "*="},      {"dV", "/="},        {"rM", "%="},  {"aN", "&="},
    {"oR", "|="},   {"eO", "^="},     {"ls", "<<"},      {"rs", ">>"},        {"lS", "<<="}, {"rS", ">>="},
    {"eq", "=="},   {"ne", "!="},     {"lt", "<"},       {"gt", ">"},         {"le", "<="},  {"ge", ">="},
    {"ss", "<=>"},  {"nt", "!"},      {"aa", "&&"},      {"oo", "||"},        {"pp", "++"},  {"mm", "--"},
    {"cm", ","},    {"pm", "->*"},    {"pt", "->"},      {"cl", "()"},        {"ix", "[]"},  {"qu", "?"},
};

class CDemangler {
 public:
  CDemangler(const char* text, const char* end) : m_p(text), m_end(end) {}

  // <mangled-name> without its "_Z": the function's (or thunk's) name.
  bool symbol(SSpan& out) {
    if (peek() == 'T') {
      const char* what = nullptr;
      if (peek(1) == 'h') {
        m_p += 2;
        int64_t offset = 0;
        if (!number(offset) || !eat('_')) return false;
        what = "non-virtual thunk to ";
      } else if (peek(1) == 'v') {
        m_p += 2;
        int64_t offset = 0;
        if (!number(offset) || !eat('_') || !number(offset) || !eat('_')) return false;
        what = "virtual thunk to ";
      } else {
        return false;
      }
      SNameState state;
      SSpan target;
      if (!name(state, true, target)) return false;
      const int32_t start = mark();
      put(what);
      putSpan(target);
      out = span(start);
      return !m_failed;
    }
    SNameState state;
    return name(state, true, out) && !m_failed;
  }

  const char* text(SSpan s) const { return m_scratch + s.begin; }

 private:
  // ---- input ----
  char peek(int32_t ahead = 0) const { return m_p + ahead < m_end ? m_p[ahead] : 0; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++m_p;
    return true;
  }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }
  static bool isLower(char c) { return c >= 'a' && c <= 'z'; }

  // [n] <decimal digits>
  bool number(int64_t& value) {
    const bool negative = eat('n');
    if (!isDigit(peek())) return false;
    value = 0;
    while (isDigit(peek())) {
      value = value * 10 + (*m_p++ - '0');
      if (value > 1000000000) return false;
    }
    if (negative) value = -value;
    return true;
  }

  // ---- output ----
  int32_t mark() const { return m_length; }
  SSpan span(int32_t from) const { return {from, m_length}; }
  void put(char c) {
    if (m_length + 1 < kScratchBytes) {
      m_scratch[m_length++] = c;
    } else {
      m_failed = true;
    }
  }
  void put(const char* text) {
    while (*text != 0) put(*text++);
  }
  void put(const char* text, int32_t length) {
    for (int32_t i = 0; i < length; ++i) put(text[i]);
  }
  void putSpan(SSpan s) {
    // The source lies before the end that grows, so a copy never reads what
    // it has just written.
    for (int32_t i = s.begin; i < s.end; ++i) put(m_scratch[i]);
  }
  void putNumber(int64_t value) {
    if (value < 0) {
      put('-');
      value = -value;
    }
    char digits[24];
    int32_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (count > 0) put(digits[--count]);
  }
  // The runtime's demangler keeps a blank between two closing brackets.
  void putClosingAngle() {
    if (m_length > 0 && m_scratch[m_length - 1] == '>') put(' ');
    put('>');
  }
  void addSubstitution(SSpan s) {
    if (m_substitutionCount >= kMaxSubstitutions) {
      m_failed = true;
      return;
    }
    m_substitutions[m_substitutionCount++] = s;
  }

  // The text from start to at followed by piece, as one span ending here:
  // piece was just rendered, at `at` or (composed of copies) further on. The
  // span's new start is returned.
  int32_t join(int32_t start, int32_t at, SSpan piece) {
    if (piece.begin == at) return start;
    const SSpan before = {start, at};
    const int32_t again = mark();
    putSpan(before);
    if (at > start && m_scratch[at - 1] == '<' && piece.end > piece.begin && m_scratch[piece.begin] == '<') put(' ');
    putSpan(piece);
    return again;
  }

  // Template arguments rendered at the end, joined to the text from start.
  bool joinTemplateArgs(int32_t& start, bool record) {
    const int32_t at = mark();
    SSpan args;
    if (!templateArgs(record, args)) return false;
    start = join(start, at, args);
    return true;
  }

  // Depth guard for the recursive productions.
  class CEnter {
   public:
    explicit CEnter(CDemangler& d) : m_d(d) { ++m_d.m_depth; }
    ~CEnter() { --m_d.m_depth; }
    bool ok() const { return m_d.m_depth <= kMaxDepth && !m_d.m_failed; }

   private:
    CDemangler& m_d;
  };

  // ---- names ----

  // <name>: nested, local, std::, a substitution with template arguments, or
  // an unqualified name with or without template arguments. record keeps the
  // name's template arguments for T_ references.
  bool name(SNameState& state, bool record, SSpan& out) {
    CEnter enter(*this);
    if (!enter.ok()) return false;
    if (peek() == 'N') return nestedName(state, false, record, out);
    if (peek() == 'Z') return localName(state, out);
    int32_t start = mark();
    bool kept = false;
    if (peek() == 'S' && peek(1) != 't') {
      // An unscoped template name kept earlier: it must take arguments.
      if (!substitution(state)) return false;
      if (peek() != 'I') return false;
      kept = true;
    } else {
      SSpan component;
      if (peek() == 'S') {
        m_p += 2;
        put("std::");
        if (!unqualifiedName(state, component)) return false;
        if (component.begin != start + 5) return false;
      } else {
        if (!unqualifiedName(state, component)) return false;
        start = component.begin;
      }
    }
    state.isTemplate = false;
    if (peek() == 'I') {
      if (!kept) addSubstitution(span(start));
      if (!joinTemplateArgs(start, record)) return false;
      state.isTemplate = true;
    }
    out = span(start);
    return !m_failed;
  }

  // N [<CV-qualifiers>] [<ref-qualifier>] <prefix> <unqualified-name> E.
  // Each prefix that something follows is a substitution candidate; so is
  // the whole name when it names a type.
  bool nestedName(SNameState& state, bool isType, bool record, SSpan& out) {
    if (!eat('N')) return false;
    state.isConst = false;
    while (peek() == 'r' || peek() == 'V' || peek() == 'K') {
      if (peek() == 'K') state.isConst = true;
      ++m_p;
    }
    if (peek() == 'R' || peek() == 'O') ++m_p;
    int32_t start = mark();
    bool any = false;
    bool pending = false;  // the text so far is a candidate once more follows
    for (;;) {
      if (m_failed || m_p >= m_end) return false;
      if (eat('E')) break;
      if (pending) {
        addSubstitution(span(start));
        pending = false;
      }
      const char c = peek();
      if (c == 'I') {
        if (!any || !joinTemplateArgs(start, record)) return false;
        state.isTemplate = true;
        pending = true;
        continue;
      }
      state.isTemplate = false;
      if (c == 'S' && peek(1) == 't') {
        if (any) return false;
        m_p += 2;
        put("std");
        any = true;
        continue;
      }
      if (c == 'S') {
        if (any || !substitution(state)) return false;
        any = true;
        continue;
      }
      if (c == 'T') {
        if (any || !templateParam()) return false;
        any = true;
        pending = true;
        continue;
      }
      if (any) put("::");
      const int32_t at = mark();
      SSpan component;
      if (!unqualifiedName(state, component)) return false;
      if (component.begin != at) {
        // A lambda rendered after its parameters: the name so far and it
        // are put together further on.
        const SSpan prefix = {start, at};
        const int32_t again = mark();
        putSpan(prefix);
        putSpan(component);
        start = again;
      }
      any = true;
      pending = !state.isCtorDtorConversion;
    }
    if (!any) return false;
    out = span(start);
    if (isType) addSubstitution(out);
    return !m_failed;
  }

  // Z <function encoding> E <entity name> [<discriminator>], or the string
  // literal form (s). The entity is named within its function as the
  // runtime's demangler names it: "function(parameters)[ const]::entity",
  // without the return type that a function template's encoding carries.
  bool localName(SNameState& state, SSpan& out) {
    if (!eat('Z')) return false;
    SNameState function;
    SSpan functionName;
    if (!name(function, true, functionName)) return false;
    SSpan returned;
    const bool hasReturn = function.isTemplate && !function.isCtorDtorConversion;
    if (hasReturn && !type(returned)) return false;
    SSpan parameters[kMaxParameters];
    int32_t count = 0;
    if (peek() == 'v' && peek(1) == 'E') {
      ++m_p;
    } else {
      while (peek() != 'E') {
        if (count == kMaxParameters || !type(parameters[count])) return false;
        ++count;
      }
    }
    if (!eat('E')) return false;
    const int32_t start = mark();
    putSpan(functionName);
    put('(');
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0) put(", ");
      putSpan(parameters[i]);
    }
    put(')');
    if (function.isConst) put(" const");
    put("::");
    if (eat('s')) {
      put("string literal");
    } else {
      // The entity's own text follows the enclosing function's, so the
      // whole is one span: the entity is rendered right here.
      SSpan entity;
      const int32_t entityStart = mark();
      if (!name(state, false, entity)) return false;
      if (entity.begin != entityStart) {
        // An entity that composed itself further on is copied behind the
        // function's text.
        const SSpan function = {start, entityStart};
        const int32_t again = mark();
        putSpan(function);
        putSpan(entity);
        out = span(again);
        discriminator();
        return !m_failed;
      }
    }
    discriminator();
    out = span(start);
    return !m_failed;
  }

  void discriminator() {
    if (peek() != '_') return;
    if (isDigit(peek(1))) {
      m_p += 2;
    } else if (peek(1) == '_') {
      m_p += 2;
      while (isDigit(peek())) ++m_p;
      eat('_');
    }
  }

  // A source name, constructor, destructor, operator, lambda or unnamed
  // type, followed by any ABI tags.
  // out is where the name was rendered: where it was called, or further on
  // for a lambda, whose parameter types are rendered before its name.
  bool unqualifiedName(SNameState& state, SSpan& out) {
    CEnter enter(*this);
    if (!enter.ok()) return false;
    int32_t start = mark();
    state.isCtorDtorConversion = false;
    eat('L');  // internal linkage
    const char c = peek();
    if (isDigit(c)) {
      if (!sourceName(state)) return false;
    } else if (c == 'C' && peek(1) >= '1' && peek(1) <= '5') {
      if (state.lastName == nullptr) return false;
      m_p += 2;
      put(state.lastName, state.lastNameLength);
      state.isCtorDtorConversion = true;
    } else if (c == 'D' && peek(1) >= '0' && peek(1) <= '5') {
      if (state.lastName == nullptr) return false;
      m_p += 2;
      put('~');
      put(state.lastName, state.lastNameLength);
      state.isCtorDtorConversion = true;
    } else if (c == 'U' && peek(1) == 'l') {
      SSpan lambda;
      if (!lambdaName(lambda)) return false;
      start = lambda.begin;
    } else if (c == 'U' && peek(1) == 't') {
      m_p += 2;
      int64_t index = -1;
      if (isDigit(peek()) && !number(index)) return false;
      if (!eat('_')) return false;
      put("{unnamed type#");
      putNumber(index + 2);
      put('}');
    } else if (isLower(c)) {
      if (!operatorName(state, start)) return false;
    } else {
      return false;
    }
    while (peek() == 'B') {
      ++m_p;
      int64_t length = 0;
      if (!number(length) || length <= 0 || m_end - m_p < length) return false;
      put("[abi:");
      put(m_p, static_cast<int32_t>(length));
      put(']');
      m_p += length;
    }
    out = span(start);
    return !m_failed;
  }

  bool sourceName(SNameState& state) {
    int64_t length = 0;
    if (!number(length) || length <= 0 || m_end - m_p < length) return false;
    static const char kAnonymous[] = "_GLOBAL__N";
    const int32_t anonymousLength = sizeof kAnonymous - 1;
    bool anonymous = length >= anonymousLength;
    for (int32_t i = 0; anonymous && i < anonymousLength; ++i) anonymous = m_p[i] == kAnonymous[i];
    const int32_t start = mark();
    if (anonymous) {
      put("(anonymous namespace)");
    } else {
      put(m_p, static_cast<int32_t>(length));
    }
    state.lastName = m_scratch + start;
    state.lastNameLength = mark() - start;
    m_p += length;
    return !m_failed;
  }

  // start moves when a conversion's type was composed further on.
  bool operatorName(SNameState& state, int32_t& start) {
    const char a = peek();
    const char b = peek(1);
    if (a == 'c' && b == 'v') {
      m_p += 2;
      put("operator ");
      const int32_t at = mark();
      SSpan converted;
      if (!type(converted)) return false;
      start = join(start, at, converted);
      state.isCtorDtorConversion = true;
      return true;
    }
    if (a == 'l' && b == 'i') {
      m_p += 2;
      put("operator\"\" ");
      SNameState suffix;
      return sourceName(suffix);
    }
    for (const SOperator& op : kOperators) {
      if (op.code[0] == a && op.code[1] == b) {
        m_p += 2;
        put("operator");
        put(op.text);
        return true;
      }
    }
    return false;
  }

  // Ul <parameter types> E [<number>] _ : "{lambda(parameters)#n}". A
  // generic lambda's own template parameters read "auto:1", "auto:2".
  bool lambdaName(SSpan& out) {
    m_p += 2;
    SSpan parameters[kMaxParameters];
    int32_t count = 0;
    m_inLambda = true;
    if (peek() == 'v' && peek(1) == 'E') {
      ++m_p;
    } else {
      while (peek() != 'E') {
        if (count == kMaxParameters || !type(parameters[count])) {
          m_inLambda = false;
          return false;
        }
        ++count;
      }
    }
    m_inLambda = false;
    if (!eat('E')) return false;
    int64_t index = -1;
    if (isDigit(peek()) && !number(index)) return false;
    if (!eat('_')) return false;
    const int32_t start = mark();
    put("{lambda(");
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0) put(", ");
      putSpan(parameters[i]);
    }
    put(")#");
    putNumber(index + 2);
    put('}');
    out = span(start);
    return !m_failed;
  }

  // S_, S<seq-id>_ or one of the standard abbreviations.
  bool substitution(SNameState& state) {
    if (!eat('S')) return false;
    const char c = peek();
    const char* text = nullptr;
    const char* last = nullptr;
    switch (c) {
      case 'a': text = "std::allocator"; last = "allocator"; break;
      case 'b': text = "std::basic_string"; last = "basic_string"; break;
      case 's': text = "std::string"; break;
      case 'i': text = "std::istream"; break;
      case 'o': text = "std::ostream"; break;
      case 'd': text = "std::iostream"; break;
      default: break;
    }
    if (text != nullptr) {
      ++m_p;
      // The runtime's demangler spells the stream and string classes out
      // in full before a constructor or destructor: not rendered here.
      if (last == nullptr && (peek() == 'C' || peek() == 'D')) return false;
      put(text);
      state.lastName = last;
      state.lastNameLength = 0;
      if (last != nullptr) {
        while (last[state.lastNameLength] != 0) ++state.lastNameLength;
      } else {
        state.lastName = nullptr;
      }
      return true;
    }
    int64_t index = 0;
    if (c != '_') {
      while (isDigit(peek()) || (peek() >= 'A' && peek() <= 'Z')) {
        const char d = *m_p++;
        index = index * 36 + (isDigit(d) ? d - '0' : d - 'A' + 10);
        if (index > kMaxSubstitutions) return false;
      }
      ++index;
    }
    if (!eat('_') || index >= m_substitutionCount) return false;
    const SSpan s = m_substitutions[index];
    m_lastCopySplit = s.split >= 0 ? mark() + (s.split - s.begin) : -1;
    putSpan(s);
    // A constructor after a kept class name is named by its last component,
    // without template arguments.
    int32_t from = s.begin;
    int32_t depth = 0;
    for (int32_t i = s.end - 1; i >= s.begin; --i) {
      const char ch = m_scratch[i];
      if (ch == '>') {
        ++depth;
      } else if (ch == '<') {
        --depth;
      } else if (ch == ':' && depth == 0) {
        from = i + 1;
        break;
      }
    }
    int32_t to = from;
    while (to < s.end && m_scratch[to] != '<') ++to;
    state.lastName = m_scratch + from;
    state.lastNameLength = to - from;
    return !m_failed;
  }

  // T_ or T<n>_: the template argument kept from the function's name; in a
  // lambda's parameters, its own "auto:n".
  bool templateParam() {
    if (!eat('T')) return false;
    int64_t index = 0;
    if (peek() != '_') {
      if (!number(index) || index < 0) return false;
      ++index;
    }
    if (!eat('_')) return false;
    if (m_inLambda) {
      put("auto:");
      putNumber(index + 1);
      return true;
    }
    if (index >= m_templateArgCount) return false;
    const SSpan& arg = m_templateArgs[index];
    m_lastCopySplit = arg.split >= 0 ? mark() + (arg.split - arg.begin) : -1;
    putSpan(arg);
    return !m_failed;
  }

  // I <template-arg>+ E as "<a, b>"; record keeps the arguments for T_.
  // out is the whole "<...>": in place, or composed further on when an
  // argument was.
  bool templateArgs(bool record, SSpan& out) {
    CEnter enter(*this);
    if (!enter.ok() || !eat('I')) return false;
    // "operator<< <int>": a blank keeps an operator's '<' apart.
    if (m_length > 0 && m_scratch[m_length - 1] == '<') put(' ');
    const int32_t start = mark();
    put('<');
    SSpan args[kMaxTemplateArgs];
    int32_t count = 0;
    bool first = true;
    bool composed = false;
    while (!eat('E')) {
      if (m_p >= m_end || m_failed) return false;
      if (!templateArg(first, args, count, composed)) return false;
    }
    if (!composed) {
      putClosingAngle();
      out = span(start);
    } else {
      if (count == kMaxTemplateArgs) return false;
      const int32_t again = mark();
      put('<');
      for (int32_t i = 0; i < count; ++i) {
        if (i > 0) put(", ");
        putSpan(args[i]);
      }
      putClosingAngle();
      out = span(again);
    }
    if (record) {
      for (int32_t i = 0; i < count; ++i) m_templateArgs[i] = args[i];
      m_templateArgCount = count;
    }
    return !m_failed;
  }

  // One argument (a pack's arguments in line), after ", " unless first.
  bool templateArg(bool& first, SSpan* args, int32_t& count, bool& composed) {
    if (eat('J')) {
      while (!eat('E')) {
        if (m_p >= m_end || m_failed || !templateArg(first, args, count, composed)) return false;
      }
      return true;
    }
    if (!first) put(", ");
    first = false;
    SSpan arg;
    const int32_t start = mark();
    if (peek() == 'L') {
      if (!literal(arg)) return false;
    } else if (!type(arg)) {
      return false;
    }
    if (arg.begin != start) composed = true;
    if (count < kMaxTemplateArgs) {
      args[count++] = arg;
    } else {
      composed = true;  // not all kept: fails if it must be composed
      count = kMaxTemplateArgs;
    }
    return true;
  }

  // L <type> <value> E: a builtin type's value as the runtime's demangler
  // writes it ("5", "5u", "true"), any other (an enumeration) as "(type)5".
  bool literal(SSpan& out) {
    if (!eat('L')) return false;
    const int32_t start = mark();
    const char code = peek();
    const char* typeName = builtinTypeName(code);
    if (typeName == nullptr) {
      SSpan enumeration;
      if (code == '_' || !type(enumeration)) return false;
      int64_t value = 0;
      if (!number(value) || !eat('E')) return false;
      const int32_t again = mark();
      put('(');
      putSpan(enumeration);
      put(')');
      putNumber(value);
      out = span(again);
      return !m_failed;
    }
    ++m_p;
    int64_t value = 0;
    if (!number(value) || !eat('E')) return false;
    switch (code) {
      case 'b':
        if (value != 0 && value != 1) return false;
        put(value != 0 ? "true" : "false");
        break;
      case 'i': putNumber(value); break;
      case 'j': putNumber(value); put('u'); break;
      case 'l': putNumber(value); put('l'); break;
      case 'm': putNumber(value); put("ul"); break;
      case 'x': putNumber(value); put("ll"); break;
      case 'y': putNumber(value); put("ull"); break;
      default:
        put('(');
        put(typeName);
        put(')');
        putNumber(value);
        break;
    }
    out = span(start);
    return !m_failed;
  }

  // ---- types ----

  bool type(SSpan& out) {
    CEnter enter(*this);
    if (!enter.ok()) return false;
    int32_t start = mark();
    const char c = peek();
    if (const char* builtin = builtinTypeName(c)) {
      ++m_p;
      put(builtin);
      out = span(start);
      return true;
    }
    switch (c) {
      case 'D': {
        const char* builtin = builtinDTypeName(peek(1));
        if (builtin == nullptr) return false;
        m_p += 2;
        put(builtin);
        out = span(start);
        return true;
      }
      case 'u': {
        ++m_p;
        SNameState state;
        if (!sourceName(state)) return false;
        break;
      }
      case 'r':
      case 'V':
      case 'K': {
        bool isConst = false;
        bool isVolatile = false;
        bool isRestrict = false;
        while (peek() == 'r' || peek() == 'V' || peek() == 'K') {
          isRestrict |= peek() == 'r';
          isVolatile |= peek() == 'V';
          isConst |= peek() == 'K';
          ++m_p;
        }
        if (peek() == 'F') return false;
        SSpan inner;
        if (!type(inner)) return false;
        start = join(start, start, inner);
        if (isConst) put(" const");
        if (isVolatile) put(" volatile");
        if (isRestrict) put(" restrict");
        break;
      }
      case 'P':
      case 'R':
      case 'O': {
        ++m_p;
        const char* declarator = c == 'P' ? "*" : c == 'R' ? "&" : "&&";
        SSpan inner;
        const int32_t at = mark();
        if (!type(inner)) return false;
        if (inner.split >= 0) {
          // A pointer or reference to a function: "void (*)(int)".
          start = mark();
          putSpan({inner.begin, inner.split});
          put('(');
          put(declarator);
          put(')');
          putSpan({inner.split, inner.end});
          break;
        }
        start = join(at, at, inner);
        put(declarator);
        break;
      }
      case 'F': {
        if (!functionType(out)) return false;
        addSubstitution(out);
        return !m_failed;
      }
      case 'S': {
        SNameState state;
        if (peek(1) == 't') {
          m_p += 2;
          put("std::");
          SSpan component;
          if (!unqualifiedName(state, component) || component.begin != start + 5) return false;
          if (peek() == 'I') {
            addSubstitution(span(start));
            if (!joinTemplateArgs(start, false)) return false;
          }
          break;
        }
        if (!substitution(state)) return false;
        if (peek() != 'I') {
          out = span(start);
          out.split = m_lastCopySplit;
          return !m_failed;  // a substitution is not a candidate again
        }
        if (!joinTemplateArgs(start, false)) return false;
        break;
      }
      case 'T': {
        if (!templateParam()) return false;
        const int32_t split = m_lastCopySplit;
        if (peek() == 'I') {
          addSubstitution(span(start));
          if (!joinTemplateArgs(start, false)) return false;
        } else if (split >= 0) {
          out = span(start);
          out.split = split;
          addSubstitution(out);
          return !m_failed;
        }
        break;
      }
      case 'N': {
        SNameState state;
        return nestedName(state, true, false, out);
      }
      case 'Z': {
        SNameState state;
        SSpan local;
        if (!localName(state, local)) return false;
        out = local;
        addSubstitution(out);
        return !m_failed;
      }
      default: {
        if (!isDigit(c) && c != 'L') return false;
        SNameState state;
        SSpan component;
        if (!unqualifiedName(state, component)) return false;
        start = component.begin;
        if (peek() == 'I') {
          addSubstitution(span(start));
          if (!joinTemplateArgs(start, false)) return false;
        }
        break;
      }
    }
    out = span(start);
    addSubstitution(out);
    return !m_failed;
  }

  // F [Y] <return type> <parameter types> E as "void (int)"; its split
  // marks where a pointer's "(*)" goes.
  bool functionType(SSpan& out) {
    if (!eat('F')) return false;
    eat('Y');
    SSpan returned;
    if (!type(returned)) return false;
    SSpan parameters[kMaxParameters];
    int32_t count = 0;
    if (peek() == 'v' && peek(1) == 'E') {
      ++m_p;
    } else {
      while (peek() != 'E') {
        if (count == kMaxParameters || m_p >= m_end || !type(parameters[count])) return false;
        ++count;
      }
    }
    if (!eat('E')) return false;
    const int32_t start = mark();
    putSpan(returned);
    put(' ');
    const int32_t split = mark();
    put('(');
    for (int32_t i = 0; i < count; ++i) {
      if (i > 0) put(", ");
      putSpan(parameters[i]);
    }
    put(')');
    out = span(start);
    out.split = split;
    return !m_failed;
  }

  const char* m_p;
  const char* m_end;
  char m_scratch[kScratchBytes];
  int32_t m_length = 0;
  SSpan m_substitutions[kMaxSubstitutions];
  int32_t m_substitutionCount = 0;
  SSpan m_templateArgs[kMaxTemplateArgs];
  int32_t m_templateArgCount = 0;
  int32_t m_depth = 0;
  int32_t m_lastCopySplit = -1;  ///< the split of the substitution or argument copied last
  bool m_inLambda = false;
  bool m_failed = false;
};

void copyCut(const char* text, char* out, int32_t capacity) {
  int32_t i = 0;
  for (; i + 1 < capacity && text[i] != 0; ++i) out[i] = text[i];
  out[i] = 0;
}

bool isCloneLetter(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

}  // namespace

bool demangleSymbol(const char* mangled, char* out, int32_t capacity) {
  if (capacity <= 0) return false;
  if (mangled == nullptr) {
    out[0] = 0;
    return false;
  }
  if (mangled[0] != '_' || mangled[1] != 'Z') {
    copyCut(mangled, out, capacity);
    int32_t length = 0;
    while (mangled[length] != 0) ++length;
    return length < capacity;
  }
  // GCC's clone suffixes (".cold", ".isra.0", ".constprop.0") follow the
  // mangled name after its first dot.
  const char* end = mangled + 2;
  while (*end != 0 && *end != '.') ++end;

  // Large enough for any frame's name; kept off the signal stack's top by
  // being this function's only big local.
  CDemangler demangler(mangled + 2, end);
  SSpan name;
  if (!demangler.symbol(name)) {
    copyCut(mangled, out, capacity);
    return false;
  }
  int32_t length = 0;
  auto put = [&](char c) {
    if (length + 1 < capacity) out[length] = c;
    ++length;
  };
  for (int32_t i = name.begin; i < name.end; ++i) put(demangler.text(name)[i - name.begin]);
  // Each clone group: "." letters, then any ".digits".
  const char* p = end;
  while (*p == '.') {
    const char* group = p;
    ++p;
    if (!isCloneLetter(*p)) {
      while (*p != 0) ++p;  // an unknown suffix: kept whole
    } else {
      while (isCloneLetter(*p)) ++p;
      while (p[0] == '.' && p[1] >= '0' && p[1] <= '9') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
      }
    }
    for (const char* c = " [clone "; *c != 0; ++c) put(*c);
    for (const char* c = group; c < p; ++c) put(*c);
    put(']');
  }
  if (length >= capacity) {
    copyCut(mangled, out, capacity);
    return false;
  }
  out[length] = 0;
  return true;
}
