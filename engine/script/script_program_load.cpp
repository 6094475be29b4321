// The loader of precompiled script programs (".mirto" text, version 1).

#include <cstdio>
#include <cstring>

#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/core/string_utils.h"
#include "base/io/text_stream.h"
#include "script/script_vm_state.h"

namespace {

// The first number of a program file must equal this; with any other value the load stops before a
// block is allocated.
constexpr int32_t kMirtoFormatVersion = 1;
/// Trim both ends, cut "//" comments, skip empty lines.
constexpr int32_t kLoaderTextFlags = CInStreamText::kTrimLeading | CInStreamText::kTrimTrailing |
                                     CInStreamText::kStripComments | CInStreamText::kSkipEmpty;
// The symbol buffers have this size too, so a quoted name may hold up to 511 characters; a longer
// one makes its line corrupt.
constexpr int32_t kLoaderLineSize = 512;

/// Further words an operand mode takes.
int32_t operandWords(int32_t mode) { return mode < 2 ? 0 : mode < 4 ? 1 : 2; }

// Stops at the terminating zero as well, so on an exhausted line the result points at '\0', which
// callers can test directly.
const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

// Reads "text" at p (after optional blanks) into out; p moves past the
// closing quote. False when a quote is missing or the text does not fit.
bool readQuoted(const char*& p, char* out, size_t size) {
  p = skipBlanks(p);
  if (*p != '"') return false;
  ++p;
  size_t n = 0;
  while (*p != '\0' && *p != '"') {
    // One place is kept back for the terminating zero. Backslashes are copied as they stand, so a
    // symbol read here cannot contain a quote; only readStrings() knows escapes.
    if (n + 1 >= size) return false;
    out[n++] = *p++;
  }
  if (*p != '"') return false;
  ++p;
  out[n] = '\0';
  return true;
}

// Kinds a fixup line may name, in either case. 'N' is accepted here although readExports() refuses
// it: a program may refer to such a symbol but not define one.
bool isKind(char c) {
  const char k = upperChar(c);
  return k == 'C' || k == 'D' || k == 'I' || k == 'M' || k == 'S' || k == 'N';
}

}  // namespace

// Reads one program's text into its record.
class CMirtoLoader {
 public:
  CMirtoLoader(MirtoProgram& program, CInStream* source)
      : m_program(program), m_text(source, kLoaderTextFlags, kLoaderLineSize) {}

  // Returns true at END PROGRAM. On false, message holds the reason, and whatever was loaded up to
  // then stays in the program until it is unloaded.
  bool run(String& message);

 private:
  bool readLine();
  // Compares the whole line without regard to case. Blanks at the ends and comments are already
  // gone, but blanks between the words must match exactly.
  bool is(const char* keyword) const { return strcmpNoCase(m_line, keyword) == 0; }

  bool readStrings(String& message);
  bool readAssumptions(String& message);
  bool readExports(String& message);
  bool readCode(String& message);
  bool readFixups(String& message);

  MirtoProgram& m_program;
  CInStreamText m_text;
  char m_line[kLoaderLineSize + 8];
  // Line of the source that m_line came from. A failed readLine() leaves it alone, so "near line"
  // then names the last line that could be read.
  int32_t m_lineNumber = 0;
};

bool CMirtoLoader::readLine() {
  int32_t c = m_text.getChar();
  if (c < 0) return false;
  // Asked only after the first character is fetched, because that fetch may have passed over empty
  // and comment lines.
  m_lineNumber = m_text.getLineNumber();
  size_t n = 0;
  while (c >= 0 && c != '\n') {
    // Characters beyond the buffer are consumed but dropped, so the next call still starts on a
    // new line.
    if (n + 1 < sizeof m_line) m_line[n++] = static_cast<char>(c);
    c = m_text.getChar();
  }
  m_line[n] = '\0';
  return true;
}

bool CMirtoLoader::run(String& message) {
  // In file order: version, data size in bytes, code size in words. "1", "8", "2" means 8 bytes of
  // data and 2 code words; note that allocate() takes the code size first.
  int32_t numbers[3];
  for (int32_t i = 0; i < 3; ++i) {
    if (!readLine() || sscanf(m_line, "%d", &numbers[i]) != 1 || (i > 0 && numbers[i] < 0)) {
      message.sprintf("Corrupt near line %d\n", m_lineNumber);
      return false;
    }
    // Checked before the sizes are read, so a file of another version is reported as such and not
    // as corrupt.
    if (i == 0 && numbers[0] != kMirtoFormatVersion) {
      message.sprintf("Incorrect version %d, current version is %d\n", numbers[0], kMirtoFormatVersion);
      return false;
    }
  }
  // Must come before the sections, which write relative to the code and data bases set up here.
  if (!m_program.allocate(numbers[2], numbers[1], message)) return false;

  // Sections may come in any order and may repeat, but each takes effect as it is read. Fixups
  // must therefore follow the code they patch, since code read later would overwrite the patched
  // words, and must follow the exports they name.
  for (;;) {
    if (!readLine()) {
      message.sprintf("Corrupt near line %d\n", m_lineNumber);
      return false;
    }
    bool ok;
    if (is("END PROGRAM"))
      return true;
    else if (is("BEGIN STRINGS"))
      ok = readStrings(message);
    else if (is("BEGIN ASSUMPTIONS"))
      ok = readAssumptions(message);
    else if (is("BEGIN EXPORTS"))
      ok = readExports(message);
    else if (is("BEGIN CODE"))
      ok = readCode(message);
    else if (is("BEGIN FIXUPS"))
      ok = readFixups(message);
    else {
      message.sprintf("Corrupt near line %d\n", m_lineNumber);
      return false;
    }
    if (!ok) return false;
  }
}

// Each line is a hexadecimal offset and a quoted text. Offsets must run 0, 4, 8 and so on without
// gaps.
bool CMirtoLoader::readStrings(String& message) {
  MirtoProgram& p = m_program;
  for (;;) {
    if (!readLine()) {
      message.sprintf("Corrupt reading STRING near line %d\n", m_lineNumber);
      return false;
    }
    if (is("END STRINGS")) return true;
    unsigned int offset = 0;
    int32_t scanned = 0;
    // %n is not counted in sscanf's result, so 1 means the offset was read and scanned is valid.
    // For `4 "b"` scanned is 1, and skipping the blank lands on the quote.
    if (sscanf(m_line, "%x%n", &offset, &scanned) != 1 || *skipBlanks(m_line + scanned) != '"') {
      message.sprintf("Corrupt reading STRING near line %d\n", m_lineNumber);
      return false;
    }
    // Derived from the program's count and not from a local one, so a second STRINGS section goes
    // on where the first ended: after one string it must start at 4.
    const uint32_t expected = 4u * static_cast<uint32_t>(p.m_stringCount);
    if (offset != expected) {
      message.sprintf("Corrupt reading STRING near line %d.  Address was %x, expected %x\n", m_lineNumber, offset,
                      expected);
      return false;
    }
    // Each String takes one 4-byte slot of the program's own data block.
    if (expected + 4 > static_cast<uint32_t>(p.m_dataSize)) {
      // With 8 bytes of data, offsets 0 and 4 pass, but a third string would need 8 + 4 = 12
      // bytes.
      message.sprintf("Corrupt reading STRING near line %d.  Address %x lies outside the program's data\n",
                      m_lineNumber, offset);
      return false;
    }
    // As large as m_line. An escape turns two characters into one and the others are copied
    // singly, so the text cannot outgrow the buffer and n needs no check.
    char text[kLoaderLineSize + 8];
    size_t n = 0;
    const char* s = skipBlanks(m_line + scanned) + 1;
    for (;;) {
      // The line ended before the closing quote. This also catches a text holding "//", because
      // the comment cut has already removed its rest.
      if (*s == '\0') {
        message.sprintf("Corrupt reading STRING near line %d\n", m_lineNumber);
        return false;
      }
      if (*s == '"') break;
      char c = *s++;
      if (c == '\\') {
        const char e = *s;
        // A backslash ends the line; the next turn of the loop sees the zero and reports the
        // missing quote.
        if (e == '\0') continue;
        ++s;
        switch (e) {
          case '"':
            c = '"';
            break;
          case '\'':
            c = '\'';
            break;
          case '\\':
            c = '\\';
            break;
          case 'n':
            c = '\n';
            break;
          case 't':
            c = '\t';
            break;
          default:
            message.sprintf("Corrupt reading STRING near line %d.  Invalid escape sequence \\%c\n", m_lineNumber, e);
            return false;
        }
      }
      text[n++] = c;
    }
    text[n] = '\0';
    CMirtoString value;
    value = text;
    value.storeInto(&MirtoVirtualMachine::dataSpace()[p.m_dataBase + static_cast<int32_t>(offset)]);
    ++p.m_stringCount;
  }
}

// Each line is a kind, a quoted symbol and a decimal value that the export table must already
// hold. This stops a program compiled against other sizes or constants before it can run with
// them.
bool CMirtoLoader::readAssumptions(String& message) {
  for (;;) {
    if (!readLine()) {
      message.sprintf("Corrupt reading ASSUMPTION near line %d\n", m_lineNumber);
      return false;
    }
    if (is("END ASSUMPTIONS")) return true;
    const char kind = m_line[0];
    const char* p = m_line + 1;
    char symbol[kLoaderLineSize];
    int32_t value = 0;
    // The kind is tested first: on an empty line, p would already point past the terminating zero.
    if (kind == '\0' || !readQuoted(p, symbol, sizeof symbol) || sscanf(p, "%d", &value) != 1) {
      message.sprintf("Corrupt reading ASSUMPTION near line %d\n", m_lineNumber);
      return false;
    }
    const SMirtoExport* e = MirtoVirtualMachine::findExport(symbol);
    if (e == nullptr) {
      message.sprintf("Assumption %s=%d at line %d cannot be verified, symbol '%s' not found\n", symbol, value,
                      m_lineNumber, symbol);
      return false;
    }
    if (e->kind != upperChar(kind) || e->value != value) {
      message.sprintf("Script is out of date and must be recompiled.  Assumption %s=%d at line %d failed\n", symbol,
                      value, m_lineNumber);
      return false;
    }
  }
}

// Each line is a kind, a hexadecimal value and a quoted symbol. Values in the file are relative to
// the program and become absolute before they enter the table.
bool CMirtoLoader::readExports(String& message) {
  MirtoProgram& prog = m_program;
  for (;;) {
    if (!readLine()) {
      message.sprintf("Corrupt reading EXPORT near line %d\n", m_lineNumber);
      return false;
    }
    if (is("END EXPORTS")) return true;
    const char kind = m_line[0];
    unsigned int value = 0;
    int32_t scanned = 0;
    char symbol[kLoaderLineSize];
    const char* p = nullptr;
    // %x also takes a sign: "-5" is read as FFFFFFFB and becomes -5 again in the cast to int32_t
    // below.
    bool ok = kind != '\0' && sscanf(m_line + 1, "%x%n", &value, &scanned) == 1;
    if (ok) {
      p = m_line + 1 + scanned;
      ok = readQuoted(p, symbol, sizeof symbol);
    }
    if (!ok) {
      message.sprintf("Corrupt reading EXPORT near line %d\n", m_lineNumber);
      return false;
    }
    const char k = upperChar(kind);
    if (k != 'C' && k != 'D' && k != 'I' && k != 'M' && k != 'S') {
      message.sprintf("Invalid EXPORT code '%c' near line %d\n", kind, m_lineNumber);
      return false;
    }
    // Has to be caught here, because addExport() ends the process when the symbol exists.
    if (MirtoVirtualMachine::findExport(symbol) != nullptr) {
      message.sprintf("EXPORT '%s' on line %d was multiply defined\n", symbol, m_lineNumber);
      return false;
    }
    uint32_t exported = value;
    // With a code base of 1, "C 1" is exported as code address 2. Kinds I, M and S keep the value
    // from the file.
    if (k == 'C') exported = value + static_cast<uint32_t>(prog.m_codeBase);
    if (k == 'D') exported = prog.getDataAddress() + value;
    // The export table refuses such a value fatally, as it does for the
    // engine's own declarations; from a file it is a corrupt program.
    const int32_t signedValue = static_cast<int32_t>(exported);
    const bool fits = k == 'C'   ? exported >= 1 && exported <= 65535
                      : k == 'D' ? (exported & 3) == 0
                      : k == 'I' ? true
                                 : signedValue >= 0 && (signedValue & 3) == 0;
    if (!fits) {
      message.sprintf("Invalid EXPORT value %x for '%s' near line %d\n", value, symbol, m_lineNumber);
      return false;
    }
    // The program's index is stored as the owner of the export.
    MirtoVirtualMachine::addExport(prog.m_index, k, symbol, static_cast<int32_t>(exported), nullptr);
  }
}

bool CMirtoLoader::readCode(String& message) {
  MirtoProgram& prog = m_program;
  uint16_t* code = mirtoState().code;
  // Counts words from the program's own start. It is local, so each CODE section begins at address
  // 0 and has to fill the whole block.
  int32_t expected = 0;
  for (;;) {
    if (!readLine()) {
      message.sprintf("Corrupt reading CODE address %08X near line %d\n", expected, m_lineNumber);
      return false;
    }
    if (is("END CODE")) {
      if (expected < prog.m_codeSize) {
        message.sprintf("Premature END CODE near line %d\n", m_lineNumber);
        return false;
      }
      return true;
    }
    if (expected == prog.m_codeSize) {
      message.sprintf("Expected END CODE near line %d\n", m_lineNumber);
      return false;
    }
    unsigned int address = 0;
    // Room for the longest instruction: one opcode word and three operands of two further words
    // each.
    unsigned short words[7];
    int32_t scanned = 0;
    if (sscanf(m_line, "%x : %hx%n", &address, &words[0], &scanned) != 2) {
      message.sprintf("Corrupt reading CODE address %08X near line %d\n", expected, m_lineNumber);
      return false;
    }
    if (address != static_cast<uint32_t>(expected)) {
      message.sprintf("Expected CODE address %08X but read %08X near line %d\n", address, expected, m_lineNumber);
      return false;
    }
    // Three 3-bit operand modes sit at bits 7, 10 and 13 of the first word. For 0101 the modes are
    // 2, 0 and 0, which makes 1 + 1 = 2 words.
    const int32_t count =
        1 + operandWords((words[0] >> 7) & 7) + operandWords((words[0] >> 10) & 7) + operandWords((words[0] >> 13) & 7);
    const char* p = m_line + scanned;
    bool ok = expected + count <= prog.m_codeSize;  // never past the program's own block
    for (int32_t i = 1; ok && i < count; ++i) {
      int32_t used = 0;
      ok = sscanf(p, " %hx%n", &words[i], &used) == 1;
      p += used;
    }
    // Text left over after the last operand word means the line does not match its opcode, as in
    // "0000 0001".
    if (ok) ok = *skipBlanks(p) == '\0';
    if (!ok) {
      message.sprintf("Corrupt reading CODE address %08X near line %d\n", expected, m_lineNumber);
      return false;
    }
    // Reached only when the whole line was valid, so a corrupt line writes none of its words.
    for (int32_t i = 0; i < count; ++i) code[prog.m_codeBase + expected + i] = words[i];
    invalidateMirtoCode(prog.m_codeBase + expected, count);
    expected += count;
  }
}

bool CMirtoLoader::readFixups(String& message) {
  char symbol[kLoaderLineSize] = "";
  // Kept from line to line: one symbol line serves all '@' lines up to the next symbol line. An
  // '@' line before the first symbol is refused.
  const SMirtoExport* current = nullptr;
  for (;;) {
    if (!readLine()) {
      message.sprintf("Corrupt reading FIXUP near line %d\n", m_lineNumber);
      return false;
    }
    if (is("END FIXUPS")) return true;
    if (m_line[0] == '@') {
      unsigned int address = 0;
      // Stays 32 when the line has no ".width" part: "@1A" patches 32 bits, "@1C.16" patches 16.
      int32_t width = 32;
      const int32_t fields = sscanf(m_line, "@%x.%d", &address, &width);
      if (fields < 1 || (width != 16 && width != 32) || current == nullptr) {
        message.sprintf("Corrupt reading FIXUP near line %d\n", m_lineNumber);
        return false;
      }
      String problem;
      // An address such as "@-1.16" arrives as FFFFFFFF and is passed on as -1, which applyFixup()
      // rejects. Its reason goes into a separate string so that the line number can be added.
      if (!m_program.applyFixup(static_cast<int32_t>(address), width, symbol, current->value, problem)) {
        message.sprintf("%s  (FIXUP error near line %d.)", problem.c_str(), m_lineNumber);
        return false;
      }
      continue;
    }
    const char kind = m_line[0];
    const char* p = m_line + 1;
    if (!isKind(kind) || !readQuoted(p, symbol, sizeof symbol)) {
      message.sprintf("Corrupt reading FIXUP near line %d\n", m_lineNumber);
      return false;
    }
    current = MirtoVirtualMachine::findExport(symbol);
    if (current == nullptr) {
      message.sprintf("'%s' referenced but not defined at line %d\n", symbol, m_lineNumber);
      return false;
    }
    // The kind may be written in lower case, and the message shows it as written.
    if (current->kind != upperChar(kind)) {
      const char exported[2] = {static_cast<char>(current->kind), '\0'};
      message.sprintf("'%s' referenced as type '%c', but not exported as '%s' line %d\n", symbol, kind, exported,
                      m_lineNumber);
      return false;
    }
  }
}

bool MirtoProgram::loadFromStream(CInStream* source, const char* fileName, String& error) {
  FastString message;
  // The dialog entries are globals the program's fixups may name, so they
  // are declared before its code is read.
  if (!loadDialogDatabase(message)) {
    error.sprintf("Can't load %s.  %s\n", fileName, message.c_str());
    return false;
  }
  {
    // The loader lives only in this block, so its buffers are gone before the initialisation
    // function runs.
    CMirtoLoader loader(*this, source);
    if (!loader.run(message)) {
      error.sprintf("Can't load %s.  %s\n", fileName, message.c_str());
      return false;
    }
  }
  // Reports into error directly, so an initialisation failure carries no "Can't load" prefix.
  return callInitFunction(error);
}

// The file name comes from the program's name alone: program "t" is read from "t.mirto" in the
// "world" folder. If the file cannot be opened the program is left untouched, and load() may be
// called again.
bool MirtoProgram::load(String& error) {
  char fileName[kMaxPath];
  makePathFromParts(fileName, nullptr, nullptr, m_name, ".mirto");
  CInStreamFile file;
  if (!file.openInFolder("world", fileName, false)) {
    error.sprintf("Can't open '%s'", fileName);
    return false;
  }
  return loadFromStream(&file, fileName, error);
}
