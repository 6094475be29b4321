/*
 * Turns Shader Model 3 assembly text into a Direct3D 9 token stream, one line at a time. The first
 * line with content picks the version token; each later one is split into mnemonic, suffixes and
 * operands and takes the declaration, definition or general instruction path. All three paths
 * parse registers into SOperand, encode them into a body vector and hand it to emit, which puts
 * the opcode token and length in front. The first error stops the run and leaves the tokens made
 * so far in the output.
 */
#include "sm3_assembler/sm3_assembler.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "sys/d3d9/sm3_tables.h"

namespace sm3_assembler {

namespace {

using namespace sm3;

// One parsed register, not yet tied to a role: the same components text becomes a write mask in a
// destination and a swizzle in a source. operand() sets only the fields it finds, so it must be
// given a freshly constructed one.
struct SOperand {
  uint32_t type = 0;
  uint32_t number = 0;
  bool relative = false;
  uint32_t relType = 0;
  uint32_t relComponent = 0;
  uint32_t modifier = 0;
  std::string components;  ///< text after the dot
  bool hasComponents = false;
};

// Also drops the carriage return that getline leaves on CRLF text. The casts matter because
// isspace is undefined for a negative char.
std::string trim(const std::string& text) {
  size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) {
    ++first;
  }
  size_t last = text.size();
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) {
    --last;
  }
  return text.substr(first, last - first);
}

std::string lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// Position and colour letters are interchangeable. operand() refuses letters that give -1, so
// maskOf and swizzleOf can shift by the result.
int32_t componentIndex(char c) {
  switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
  }
}

// Serves one run: m_line is not reset, so a second run on the same object would count on from the
// first.
class CAssembler {
 public:
  // Neither pointer may be null. tokens is cleared first; error is written only on failure.
  bool run(const std::string& text, std::vector<uint32_t>* tokens, std::string* error) {
    m_tokens = tokens;
    m_error = error;
    tokens->clear();
    std::istringstream lines(text);
    std::string line;
    bool versioned = false;
    while (std::getline(lines, line)) {
      ++m_line;
      // npos is the largest size_t, so min gives whichever comment mark comes first, or npos when
      // there is neither.
      const size_t comment = std::min(line.find("//"), line.find(';'));
      if (comment != std::string::npos) {
        line.resize(comment);
      }
      line = trim(line);
      if (line.empty()) {
        continue;
      }
      if (!versioned) {
        const std::string v = lower(line);
        if (v == "vs_3_0") {
          m_pixel = false;
        } else if (v == "ps_3_0") {
          m_pixel = true;
        } else {
          return fail("expected vs_3_0 or ps_3_0, not \"%s\"", line.c_str());
        }
        tokens->push_back(m_pixel ? kPixelVersion : kVertexVersion);
        versioned = true;
        continue;
      }
      if (!statement(line)) {
        return false;
      }
    }
    if (!versioned) {
      return fail("no version line");
    }
    tokens->push_back(kEndToken);
    return true;
  }

 private:
  // The result is always false, so callers can return the call itself. The message is cut at 255
  // characters.
  bool fail(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    char prefix[32];
    std::snprintf(prefix, sizeof(prefix), "line %d: ", m_line);
    *m_error = std::string(prefix) + text;
    return false;
  }

  // Commas inside brackets do not split. An empty piece between two commas is kept for the later
  // checks to refuse, while a trailing comma adds nothing.
  static std::vector<std::string> splitOperands(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    int32_t depth = 0;
    for (char c : text) {
      if (c == '[') ++depth;
      if (c == ']') --depth;
      if (c == ',' && depth == 0) {
        parts.push_back(trim(current));
        current.clear();
      } else {
        current += c;
      }
    }
    if (!trim(current).empty()) {
      parts.push_back(trim(current));
    }
    return parts;
  }

  // Moves *pos past the digits and writes *value only on success. The cap is tested after each
  // digit, so v cannot overflow.
  bool parseNumber(const std::string& text, size_t* pos, uint32_t* value) {
    if (*pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[*pos]))) {
      return false;
    }
    uint32_t v = 0;
    while (*pos < text.size() && std::isdigit(static_cast<unsigned char>(text[*pos]))) {
      v = v * 10 + static_cast<uint32_t>(text[*pos] - '0');
      if (v > 100000) {
        return false;
      }
      ++*pos;
    }
    *value = v;
    return true;
  }

  // Reads a sign, a register name and number, a bracketed relative address, _abs and components,
  // in that order; text left over is an error. Register names are case-sensitive, unlike
  // mnemonics. For example, -c[a0.x + 5].xy gives kRegConst, number 5, relative through kRegAddr
  // component 0, modifier kSrcNeg and components xy.
  bool operand(std::string text, SOperand* out) {
    text = trim(text);
    size_t pos = 0;
    if (pos < text.size() && text[pos] == '-') {
      out->modifier = kSrcNeg;
      ++pos;
    } else if (pos < text.size() && text[pos] == '!') {
      out->modifier = kSrcNot;
      ++pos;
    }
    // The first matching prefix wins, so longer names must stand before the shorter ones that
    // begin them: oDepth and oC before o, aL before a, vPos and vFace before v.
    static const struct {
      const char* name;
      uint32_t type;
      bool numbered;
      uint32_t number;
    } kNames[] = {{"oDepth", kRegDepthOut, false, 0}, {"oC", kRegColorOut, true, 0},
                  {"vPos", kRegMisc, false, 0},       {"vFace", kRegMisc, false, 1},
                  {"aL", kRegLoop, false, 0},         {"a", kRegAddr, true, 0},
                  {"r", kRegTemp, true, 0},           {"v", kRegInput, true, 0},
                  {"c", kRegConst, true, 0},          {"i", kRegConstInt, true, 0},
                  {"b", kRegConstBool, true, 0},      {"s", kRegSampler, true, 0},
                  {"o", kRegOutput, true, 0},         {"p", kRegPredicate, true, 0},
                  {"l", kRegLabel, true, 0}};
    bool found = false;
    for (const auto& name : kNames) {
      const size_t length = std::strlen(name.name);
      if (text.compare(pos, length, name.name) == 0) {
        pos += length;
        out->type = name.type;
        out->number = name.number;
        if (name.numbered) {
          const bool bracket = pos < text.size() && text[pos] == '[';
          // The number may be left out before a bracket and then stays 0, so c[a0.x] and c0[a0.x]
          // parse alike.
          if (!parseNumber(text, &pos, &out->number) && !bracket) {
            return fail("register number missing in \"%s\"", text.c_str());
          }
        }
        found = true;
        break;
      }
    }
    if (!found) {
      return fail("unknown register \"%s\"", text.c_str());
    }
    if (pos < text.size() && text[pos] == '[') {
      const size_t close = text.find(']', pos);
      if (close == std::string::npos) {
        return fail("unclosed [ in \"%s\"", text.c_str());
      }
      std::string inside = trim(text.substr(pos + 1, close - pos - 1));
      pos = close + 1;
      uint32_t offset = 0;
      const size_t plus = inside.find('+');
      if (plus != std::string::npos) {
        size_t p = 0;
        const std::string digits = trim(inside.substr(plus + 1));
        if (!parseNumber(digits, &p, &offset) || p != digits.size()) {
          return fail("bad offset in \"%s\"", text.c_str());
        }
        inside = trim(inside.substr(0, plus));
      } else if (!inside.empty() && std::isdigit(static_cast<unsigned char>(inside[0]))) {
        return fail("relative address without a register in \"%s\"", text.c_str());
      }
      out->relative = true;
      // The offset adds to the number before the bracket: c2[a0.x + 3] has base 5.
      out->number += offset;
      if (inside == "aL") {
        out->relType = kRegLoop;
      } else if (inside.size() >= 2 && inside[0] == 'a' && inside[1] == '0') {
        out->relType = kRegAddr;
        if (inside.size() == 4 && inside[2] == '.' && componentIndex(inside[3]) >= 0) {
          out->relComponent = static_cast<uint32_t>(componentIndex(inside[3]));
        } else if (inside.size() != 2) {
          return fail("bad relative register in \"%s\"", text.c_str());
        }
      } else {
        return fail("bad relative register in \"%s\"", text.c_str());
      }
    }
    if (text.compare(pos, 4, "_abs") == 0) {
      out->modifier = out->modifier == kSrcNeg ? kSrcAbsNeg : kSrcAbs;
      pos += 4;
    }
    if (pos < text.size() && text[pos] == '.') {
      out->components = text.substr(pos + 1);
      out->hasComponents = true;
      pos = text.size();
      if (out->components.empty() || out->components.size() > 4) {
        return fail("bad components in \"%s\"", text.c_str());
      }
      for (char c : out->components) {
        if (componentIndex(c) < 0) {
          return fail("bad components in \"%s\"", text.c_str());
        }
      }
    }
    if (pos != text.size()) {
      return fail("unexpected text in \"%s\"", text.c_str());
    }
    return true;
  }

  // No components means all four. Order and repeats do not matter: .xz and .zx both give 1 | 4 =
  // 5.
  uint32_t maskOf(const SOperand& o) {
    if (!o.hasComponents) {
      return 0xF;
    }
    uint32_t mask = 0;
    for (char c : o.components) {
      mask |= 1u << componentIndex(c);
    }
    return mask;
  }

  // Two bits per channel, x lowest, with the last letter given filling the rest. Thus .xy reads as
  // .xyyy: 0 | 1 << 2 | 1 << 4 | 1 << 6 = 0x54.
  uint32_t swizzleOf(const SOperand& o) {
    if (!o.hasComponents) {
      return kIdentitySwizzle;
    }
    uint32_t swizzle = 0;
    int32_t last = 0;
    for (int32_t i = 0; i < 4; ++i) {
      if (i < static_cast<int32_t>(o.components.size())) {
        last = componentIndex(o.components[static_cast<size_t>(i)]);
      }
      swizzle |= static_cast<uint32_t>(last) << (2 * i);
    }
    return swizzle;
  }

  // This token must directly follow its register's token. Multiplying by 0x55 copies the two-bit
  // component into all four swizzle slots: component 2 gives 0xAA.
  void relativeToken(const SOperand& o, std::vector<uint32_t>* out) {
    if (o.relative) {
      out->push_back(registerToken(o.relType, 0) | (o.relComponent * 0x55u) << 16);
    }
  }

  void destination(const SOperand& o, uint32_t result, std::vector<uint32_t>* out) {
    out->push_back(registerToken(o.type, o.number) | maskOf(o) << 16 | result << 20 |
                   (o.relative ? kRelativeBit : 0));
    relativeToken(o, out);
  }

  void source(const SOperand& o, std::vector<uint32_t>* out) {
    out->push_back(registerToken(o.type, o.number) | swizzleOf(o) << 16 | o.modifier << 24 |
                   (o.relative ? kRelativeBit : 0));
    relativeToken(o, out);
  }

  // The body must be complete, since its size becomes the length field, which does not count the
  // opcode token. When predicated is set, the body must already hold the predicate's token.
  void emit(uint32_t opcode, uint32_t control, bool predicated, const std::vector<uint32_t>& body) {
    m_tokens->push_back(opcode | control << 16 | static_cast<uint32_t>(body.size()) << kLengthShift |
                        (predicated ? kPredicatedBit : 0));
    m_tokens->insert(m_tokens->end(), body.begin(), body.end());
  }

  // Emits a usage token, then the register. The suffix is a sampler type or a usage with an
  // optional index; with none, as in dcl vPos, the usage token carries only kParamBit.
  bool declaration(const std::vector<std::string>& suffixes, const std::vector<std::string>& ops) {
    if (ops.size() != 1) {
      return fail("dcl takes one register");
    }
    SOperand reg;
    if (!operand(ops[0], &reg)) {
      return false;
    }
    uint32_t usageToken = kParamBit;
    if (suffixes.size() == 1) {
      const std::string& s = suffixes[0];
      if (s == "2d" || s == "cube" || s == "volume") {
        const uint32_t type = s == "2d" ? kTex2D : s == "cube" ? kTexCube : kTexVolume;
        usageToken |= type << 27;
      } else {
        size_t digits = s.size();
        // Trailing digits are the index: texcoord3 splits into texcoord and 3, and a name without
        // digits gets index 0.
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) {
          --digits;
        }
        const std::string name = s.substr(0, digits);
        const uint32_t index = digits < s.size() ? static_cast<uint32_t>(std::atoi(s.c_str() + digits)) : 0;
        uint32_t usage = kUsageCount;
        for (uint32_t u = 0; u < kUsageCount; ++u) {
          if (name == usageName(u)) {
            usage = u;
          }
        }
        // kUsageCount here means that no name matched. The index has to fit a four-bit field.
        if (usage == kUsageCount || index > 15) {
          return fail("unknown usage dcl_%s", s.c_str());
        }
        usageToken |= usage | index << 16;
      }
    } else if (!suffixes.empty()) {
      return fail("malformed dcl");
    }
    std::vector<uint32_t> body = {usageToken};
    destination(reg, 0, &body);
    emit(kOpDcl, 0, false, body);
    return true;
  }

  // Values follow the register as raw 32-bit words. def stores the float's bit pattern (1.0 gives
  // 0x3F800000), defi takes decimal, 0x hex or 0-prefixed octal, and defb takes true or false as 1
  // or 0.
  bool definition(const std::string& name, const std::vector<std::string>& ops) {
    const uint32_t count = name == "defb" ? 1 : 4;
    if (ops.size() != count + 1) {
      return fail("%s takes a register and %u values", name.c_str(), count);
    }
    SOperand reg;
    if (!operand(ops[0], &reg)) {
      return false;
    }
    std::vector<uint32_t> body;
    destination(reg, 0, &body);
    for (uint32_t i = 1; i <= count; ++i) {
      const std::string& v = ops[i];
      char* end = nullptr;
      uint32_t bits = 0;
      if (name == "def") {
        const float f = std::strtof(v.c_str(), &end);
        std::memcpy(&bits, &f, 4);
      } else if (name == "defi") {
        bits = static_cast<uint32_t>(std::strtol(v.c_str(), &end, 0));
      } else if (v == "true" || v == "false") {
        bits = v == "true" ? 1 : 0;
        end = const_cast<char*>(v.c_str() + v.size());
      }
      // end stays null for a defb word other than true or false, and *end catches text after a
      // number. The empty test is needed because parsing an empty string leaves end on its
      // terminating zero, which would pass.
      if (end == nullptr || *end != 0 || v.empty()) {
        return fail("bad value \"%s\"", v.c_str());
      }
      body.push_back(bits);
    }
    const uint32_t opcode = name == "def" ? kOpDef : name == "defi" ? kOpDefI : kOpDefB;
    emit(opcode, 0, false, body);
    return true;
  }

  // The line must be trimmed and not empty, as run ensures, because line[0] is read at once.
  bool statement(std::string line) {
    bool predicated = false;
    SOperand predicate;
    if (line[0] == '(') {
      const size_t close = line.find(')');
      // Without a closing bracket operand is not called, so the message is written here; otherwise
      // operand has already set it.
      if (close == std::string::npos || !operand(line.substr(1, close - 1), &predicate)) {
        return close == std::string::npos ? fail("unclosed predicate") : false;
      }
      predicated = true;
      line = trim(line.substr(close + 1));
    }
    size_t space = 0;
    while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space]))) {
      ++space;
    }
    const std::string mnemonic = lower(line.substr(0, space));
    const std::vector<std::string> ops = splitOperands(line.substr(space));
    std::vector<std::string> parts;
    size_t start = 0;
    // Running one past the end stores the last piece too: add_pp_sat gives add, pp and sat. parts
    // thus has at least one entry, even for an empty mnemonic.
    for (size_t i = 0; i <= mnemonic.size(); ++i) {
      if (i == mnemonic.size() || mnemonic[i] == '_') {
        parts.push_back(mnemonic.substr(start, i - start));
        start = i + 1;
      }
    }
    std::string name = parts[0];
    std::vector<std::string> suffixes(parts.begin() + 1, parts.end());
    if (name == "dcl") {
      return declaration(suffixes, ops);
    }
    if (name == "def" || name == "defi" || name == "defb") {
      return definition(name, ops);
    }
    uint32_t control = 0;
    if (name == "texldp") {
      name = "texld";
      control = kTexldProject;
    } else if (name == "texldb") {
      name = "texld";
      control = kTexldBias;
    }
    // "if_gt" and "break_ne" are the comparing forms (ifc, breakc).
    if ((name == "if" || name == "break") && suffixes.size() == 1) {
      // Only the name changes here; the suffix stays in the list, and the suffix loop below turns
      // it into the control value.
      for (uint32_t c = 1; c <= 6; ++c) {
        if (suffixes[0] == comparisonName(c)) {
          name += "c";
        }
      }
    }
    const SOpcodeInfo* info = findOpcodeByName(name);
    if (info == nullptr) {
      return fail("unknown instruction \"%s\"", name.c_str());
    }
    uint32_t result = 0;
    // Modifiers combine by OR, while a comparison goes into control and is accepted only where the
    // opcode's entry allows one. Code 0 means the suffix is not a comparison.
    for (const std::string& s : suffixes) {
      uint32_t comparison = 0;
      for (uint32_t c = 1; c <= 6; ++c) {
        if (s == comparisonName(c)) {
          comparison = c;
        }
      }
      if (s == "sat") {
        result |= kModSaturate;
      } else if (s == "pp") {
        result |= kModPartial;
      } else if (s == "centroid") {
        result |= kModCentroid;
      } else if (comparison != 0 && info->comparison) {
        control = comparison;
      } else {
        return fail("unknown suffix _%s", s.c_str());
      }
    }
    // sources has one character per source operand, so a destination and three characters want 4
    // operands. The predicate is not counted, having been cut off before the split.
    const size_t want = (info->dst != 0 ? 1 : 0) + std::strlen(info->sources);
    if (ops.size() != want) {
      return fail("%s takes %zu operands, not %zu", info->name, want, ops.size());
    }
    std::vector<uint32_t> body;
    size_t next = 0;
    if (info->dst != 0) {
      SOperand dst;
      if (!operand(ops[next++], &dst)) {
        return false;
      }
      destination(dst, result, &body);
    }
    // The predicate's token belongs between the destination and the first source.
    if (predicated) {
      source(predicate, &body);
    }
    for (; next < ops.size(); ++next) {
      SOperand src;
      if (!operand(ops[next], &src)) {
        return false;
      }
      source(src, &body);
    }
    // The length field has four bits, so 15 is the most it can state. Each relative operand costs
    // one extra token.
    if (body.size() > 15) {
      return fail("instruction too long");
    }
    emit(info->opcode, control, predicated, body);
    return true;
  }

  std::vector<uint32_t>* m_tokens = nullptr;
  std::string* m_error = nullptr;
  int32_t m_line = 0;
  bool m_pixel = false;
};

}  // namespace

bool assemble(const std::string& text, std::vector<uint32_t>* tokens, std::string* error) {
  CAssembler assembler;
  return assembler.run(text, tokens, error);
}

// A null error is allowed here because the reason goes to a local first. Success yields at least 8
// bytes, the version and end tokens, so an empty string means failure. Byte order is little-endian
// on any host: 0x01020304 becomes 04 03 02 01.
std::string assembleBytes(const std::string& text, std::string* error) {
  std::vector<uint32_t> tokens;
  std::string reason;
  if (!assemble(text, &tokens, &reason)) {
    if (error != nullptr) {
      *error = reason;
    }
    return std::string();
  }
  std::string bytes;
  for (uint32_t t : tokens) {
    for (int32_t i = 0; i < 4; ++i) {
      bytes += static_cast<char>((t >> (8 * i)) & 0xFF);
    }
  }
  return bytes;
}

}  // namespace sm3_assembler
