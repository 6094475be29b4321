/*
 * Turns assembly text into program text in two passes. The first reads the source line by line,
 * sorts directives into lists, parses instructions and gives each its word address, so that all
 * labels are known when it ends. The second encodes the instructions into 16-bit words, resolves
 * labels and notes a fixup for each symbol operand. The sections are then written in a fixed
 * order. A line number shared by all steps lets the first failure name its source line and stop
 * the run.
 */
#include "script/script_assembler.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace {

// The index is the operation number placed in the code word, so the order must not change. The
// empty entry holds number 2 without giving it a name.
const char* const kMnemonics[66] = {
    "RET",  "ENTER", "",     "DTR",  "DTRSTR", "TRY",    "MOV",  "MOVV", "MOVS",   "FTOI", "ITOF",
    "ITOS", "FTOS",  "BTOS", "VTOS", "LEA",    "ENDTRY", "ADDI", "ADDF", "ADDV",   "ADDS", "SUBI",
    "SUBF", "SUBV",  "MULI", "MULF", "MULVF",  "DOTV",   "DIVI", "DIVF", "DIVVF",  "MODI", "MODF",
    "JLTI", "JLTF",  "JLEI", "JLEF", "JEQI",   "JEQF",   "JEQV", "JEQS", "JEQB",   "JNEI", "JNEF",
    "JNEV", "JNES",  "JNEB", "SLTI", "SLTF",   "SLEI",   "SLEF", "SEQI", "SEQF",   "SEQV", "SEQS",
    "SEQB", "SNEI",  "SNEF", "SNEV", "SNES",   "SNEB",   "CALL", "CTR",  "CTRSTR", "CAST", "ALLOCTHREAD",
};

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

// Removes a ';' comment outside quotes.
std::string stripComment(const std::string& s) {
  bool quoted = false;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') quoted = !quoted;
    if (s[i] == ';' && !quoted) return s.substr(0, i);
  }
  return s;
}

// Splits on commas outside quotes.
std::vector<std::string> splitOperands(const std::string& s) {
  std::vector<std::string> parts;
  std::string current;
  bool quoted = false;
  for (char c : s) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      parts.push_back(trim(current));
      current.clear();
    } else {
      current += c;
    }
  }
  // Blank text yields no operands, while a trailing comma yields a last empty one, which
  // parseOperand reads as mode 0.
  if (!trim(current).empty() || !parts.empty()) parts.push_back(trim(current));
  return parts;
}

bool parseNumber(const std::string& s, int64_t& value) {
  if (s.empty()) return false;
  char* end = nullptr;
  // Base 0 lets strtoll take decimal and 0x forms; a leading zero means octal, so 010 is 8. The
  // whole text must be used up, yet value is written even when the call fails.
  value = strtoll(s.c_str(), &end, 0);
  return end != nullptr && *end == '\0';
}

struct SSymbolRef {
  bool present = false;
  char kind = 0;
  std::string text;
};

// "K\"decl\"" or "K\"decl\"+n" or a number or a label.
struct SValue {
  int64_t number = 0;
  SSymbolRef symbol;
  std::string label;
  bool isFloat = false;
  float floatValue = 0.0f;
};

bool parseValue(const std::string& s, SValue& v) {
  // For C"decl"+8 the kind is C, the text is decl and the number is 8. A minus sign stays in the
  // number text, so -4 is read as a negative addend.
  if (s.size() >= 3 && s[1] == '"') {
    const size_t close = s.find('"', 2);
    if (close == std::string::npos) return false;
    v.symbol.present = true;
    v.symbol.kind = s[0];
    v.symbol.text = s.substr(2, close - 2);
    const std::string rest = s.substr(close + 1);
    if (rest.empty()) return true;
    if (rest[0] != '+' && rest[0] != '-') return false;
    return parseNumber(rest[0] == '+' ? rest.substr(1) : rest, v.number);
  }
  if (parseNumber(s, v.number)) return true;
  // Reached only when the integer parse failed. strtof also accepts hexadecimal fractions such as
  // 0x1.8, so the prefix tests turn those away.
  if (s.find_first_of(".eE") != std::string::npos && s.rfind("0x", 0) != 0 && s.rfind("-0x", 0) != 0) {
    char* end = nullptr;
    v.floatValue = strtof(s.c_str(), &end);
    if (end != nullptr && *end == '\0') {
      v.isFloat = true;
      return true;
    }
  }
  if (!s.empty() && (isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) {
    v.label = s;
    return true;
  }
  return false;
}

struct SOperandText {
  int mode = 0;
  SValue value;
  int64_t second = 0;  // mode 7 displacement
};

bool parseOperand(const std::string& text, SOperandText& o) {
  const std::string s = trim(text);
  if (s.empty() || s == "z") {
    o.mode = 0;
    return true;
  }
  if (s == "one") {
    o.mode = 1;
    return true;
  }
  if (s[0] == '#') {
    o.mode = 2;
    return parseValue(s.substr(1), o.value);
  }
  if (s[0] == '%') {
    o.mode = 4;
    return parseValue(s.substr(1), o.value);
  }
  if (s[0] == '@') {
    o.mode = 5;
    return parseValue(s.substr(1), o.value);
  }
  if (s[0] == '{' && s.back() == '}') {
    o.mode = 6;
    return parseNumber(trim(s.substr(1, s.size() - 2)), o.value.number);
  }
  // For [8]->12 the number is 8, second is 12 and the mode is 7; without the arrow the mode is 3.
  if (s[0] == '[') {
    const size_t close = s.find(']');
    if (close == std::string::npos) return false;
    if (!parseNumber(trim(s.substr(1, close - 1)), o.value.number)) return false;
    const std::string rest = trim(s.substr(close + 1));
    if (rest.empty()) {
      o.mode = 3;
      return true;
    }
    if (rest.rfind("->", 0) != 0) return false;
    o.mode = 7;
    return parseNumber(trim(rest.substr(2)), o.second);
  }
  return false;
}

// Modes 0 and 1 need no extra word, 2 and 3 need one, and 4 to 7 need two. The first pass sizes
// instructions with this and the second must emit the same number, or later addresses would be
// wrong.
int wordsOf(int mode) { return mode < 2 ? 0 : mode < 4 ? 1 : 2; }

struct SInstruction {
  int line = 0;
  bool raw = false;
  std::vector<uint16_t> rawWords;
  int op = 0;
  SOperandText operands[3];
  int address = 0;
  int length = 1;
};

// The address is the word index of the operand's first word, not of its instruction; width is 16
// or 32 bits.
struct SFixup {
  char kind;
  std::string text;
  int address;
  int width;
};

}  // namespace

// The scan skips the unnamed entry so that an empty name gives -1 and not 2.
int CMirtoAssembler::findOperation(const std::string& name) {
  for (int i = 0; i < 66; ++i)
    if (name == kMnemonics[i] && kMnemonics[i][0] != '\0') return i;
  return -1;
}

bool CMirtoAssembler::assemble(const std::string& source, std::string& program, std::string& error) {
  std::istringstream in(source);
  std::string rawLine;
  int lineNumber = 0;
  int dataSize = 0;
  std::vector<std::string> strings, assumptions, exportLines;
  struct SExport {
    char kind;
    std::string value;
    std::string text;
    int line;
  };
  std::vector<SExport> exports;
  std::vector<SInstruction> code;
  std::map<std::string, int> labels;
  int address = 0;
  // Captures lineNumber by reference, so the later loops must set it from the stored line before
  // they can fail.
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };

  while (std::getline(in, rawLine)) {
    ++lineNumber;
    std::string line = trim(stripComment(rawLine));
    if (line.empty()) continue;
    if (line.back() == ':' && line.find(' ') == std::string::npos) {
      labels[line.substr(0, line.size() - 1)] = address;
      continue;
    }
    if (line[0] == '.') {
      std::istringstream words(line);
      std::string directive;
      words >> directive;
      std::string rest = trim(line.substr(directive.size()));
      if (directive == ".data") {
        int64_t n;
        if (!parseNumber(rest, n)) return fail("bad .data");
        dataSize = static_cast<int>(n);
      } else if (directive == ".string") {
        strings.push_back(rest);
      } else if (directive == ".assume") {
        assumptions.push_back(rest);
      } else if (directive == ".export") {
        const size_t open = rest.find('"');
        const size_t close = rest.find('"', open + 1);
        if (rest.empty() || open == std::string::npos || close == std::string::npos) return fail("bad .export");
        // The value is kept as text because its label may be defined further down.
        exports.push_back({rest[0], trim(rest.substr(close + 1)), rest.substr(open + 1, close - open - 1), lineNumber});
      } else if (directive == ".raw") {
        SInstruction ins;
        ins.line = lineNumber;
        ins.raw = true;
        std::string w;
        while (words >> w) ins.rawWords.push_back(static_cast<uint16_t>(strtoul(w.c_str(), nullptr, 16)));
        if (ins.rawWords.empty()) return fail("empty .raw");
        ins.address = address;
        ins.length = static_cast<int>(ins.rawWords.size());
        address += ins.length;
        code.push_back(ins);
      } else {
        return fail("unknown directive " + directive);
      }
      continue;
    }
    SInstruction ins;
    ins.line = lineNumber;
    const size_t space = line.find_first_of(" \t");
    const std::string name = line.substr(0, space);
    ins.op = findOperation(name);
    if (ins.op < 0) return fail("unknown operation " + name);
    // With no space on the line, space + 1 would wrap to 0 and the mnemonic itself would be split
    // as an operand.
    const std::vector<std::string> parts =
        space == std::string::npos ? std::vector<std::string>() : splitOperands(line.substr(space + 1));
    if (parts.size() > 3) return fail("more than three operands");
    for (size_t i = 0; i < parts.size(); ++i)
      if (!parseOperand(parts[i], ins.operands[i])) return fail("bad operand " + parts[i]);
    ins.address = address;
    // MOV [4], #7 takes 1 + 1 + 1 + 0 = 3 words. Lengths depend on the modes alone, so addresses
    // are final before any label is resolved.
    ins.length = 1 + wordsOf(ins.operands[0].mode) + wordsOf(ins.operands[1].mode) + wordsOf(ins.operands[2].mode);
    address += ins.length;
    code.push_back(ins);
  }

  std::vector<SFixup> fixups;
  std::ostringstream codeText;
  for (SInstruction& ins : code) {
    lineNumber = ins.line;
    std::vector<uint16_t> words;
    if (ins.raw) {
      words = ins.rawWords;
    } else {
      // The low 7 bits hold the operation and each mode takes 3 bits above them. MOV [4], #7 gives
      // 6 | 3 << 7 | 2 << 10 = 0x0986, followed by the words 0004 and 0007.
      words.push_back(static_cast<uint16_t>(ins.op | ins.operands[0].mode << 7 | ins.operands[1].mode << 10 |
                                            ins.operands[2].mode << 13));
      for (const SOperandText& o : ins.operands) {
        if (o.mode < 2) continue;
        int64_t value = o.value.number;
        if (!o.value.label.empty()) {
          auto found = labels.find(o.value.label);
          if (found == labels.end()) return fail("unknown label " + o.value.label);
          // The distance runs from the instruction's first word, not from the operand: a label at
          // 10 used by an instruction at 4 gives 6, and a backward one is negative.
          value = found->second - ins.address;
        }
        if (o.value.isFloat) {
          uint32_t bits;
          memcpy(&bits, &o.value.floatValue, 4);
          value = bits;
        }
        const int at = ins.address + static_cast<int>(words.size());
        if (o.value.symbol.present)
          fixups.push_back({o.value.symbol.kind, o.value.symbol.text, at, wordsOf(o.mode) == 1 ? 16 : 32});
        if (o.mode == 7) {
          words.push_back(static_cast<uint16_t>(value));
          words.push_back(static_cast<uint16_t>(o.second));
        } else if (wordsOf(o.mode) == 1) {
          words.push_back(static_cast<uint16_t>(value));
        } else {
          // The high half goes first: 1.5 has the bits 0x3FC00000 and is written as 3FC0 0000.
          words.push_back(static_cast<uint16_t>(static_cast<uint64_t>(value) >> 16));
          words.push_back(static_cast<uint16_t>(value));
        }
      }
    }
    char buffer[32];
    snprintf(buffer, sizeof buffer, "%X :", ins.address);
    codeText << buffer;
    for (uint16_t w : words) {
      snprintf(buffer, sizeof buffer, " %04X", w);
      codeText << buffer;
    }
    codeText << "\n";
  }

  std::ostringstream out;
  // After the first pass, address holds the total number of code words.
  out << "1\n" << dataSize << "\n" << address << "\n";
  out << "BEGIN STRINGS\n";
  for (size_t i = 0; i < strings.size(); ++i) {
    char buffer[32];
    // Offsets are written in hexadecimal: the fifth string is at 4 x 4 = 16, shown as 10.
    snprintf(buffer, sizeof buffer, "%zX ", 4 * i);
    out << buffer << strings[i] << "\n";
  }
  out << "END STRINGS\nBEGIN ASSUMPTIONS\n";
  for (const std::string& a : assumptions) out << a << "\n";
  out << "END ASSUMPTIONS\nBEGIN EXPORTS\n";
  for (const SExport& e : exports) {
    lineNumber = e.line;
    int64_t value = 0;
    if (!parseNumber(e.value, value)) {
      auto found = labels.find(e.value);
      if (found == labels.end()) return fail("unknown export value " + e.value);
      value = found->second;
    }
    char buffer[32];
    // The mask keeps 32 bits, so -1 is written as FFFFFFFF.
    snprintf(buffer, sizeof buffer, "%c %llX ", e.kind, static_cast<unsigned long long>(value & 0xFFFFFFFF));
    out << buffer << "\"" << e.text << "\"\n";
  }
  out << "END EXPORTS\nBEGIN CODE\n" << codeText.str() << "END CODE\nBEGIN FIXUPS\n";
  for (const SFixup& f : fixups) {
    char buffer[32];
    snprintf(buffer, sizeof buffer, "@%X%s", f.address, f.width == 16 ? ".16" : "");
    out << f.kind << " \"" << f.text << "\"\n" << buffer << "\n";
  }
  out << "END FIXUPS\nEND PROGRAM\n";
  // The result is stored only here, so a failed run leaves the caller's program string as it was.
  program = out.str();
  return true;
}
