#include "platform/elf_symbols.h"

#include <cerrno>
#include <cstring>

#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

// The module's file is read through one small buffer: the symbol table is
// walked entry by entry and the line table's programs opcode by opcode, both
// in file order, so nearly every read is served from the buffer. Nothing is
// allocated (the crash handler calls this), so the line-table search keeps
// no tables: it runs every line program, remembers the best row's file
// number and the offset of its unit's header, and reads that one file name
// at the end.

namespace {

// DWARF constants (the DWARF 5 standard, section 7).
constexpr uint8_t kLnsCopy = 1;
constexpr uint8_t kLnsAdvancePc = 2;
constexpr uint8_t kLnsAdvanceLine = 3;
constexpr uint8_t kLnsSetFile = 4;
constexpr uint8_t kLnsConstAddPc = 8;
constexpr uint8_t kLnsFixedAdvancePc = 9;
constexpr uint8_t kLneEndSequence = 1;
constexpr uint8_t kLneSetAddress = 2;
constexpr uint64_t kLnctPath = 1;
constexpr uint64_t kLnctDirectoryIndex = 2;
constexpr uint64_t kFormBlock = 0x09;
constexpr uint64_t kFormData1 = 0x0b;
constexpr uint64_t kFormData2 = 0x05;
constexpr uint64_t kFormData4 = 0x06;
constexpr uint64_t kFormData8 = 0x07;
constexpr uint64_t kFormData16 = 0x1e;
constexpr uint64_t kFormString = 0x08;
constexpr uint64_t kFormStrp = 0x0e;
constexpr uint64_t kFormUdata = 0x0f;
constexpr uint64_t kFormLineStrp = 0x1f;

constexpr int32_t kMaxEntryFormats = 16;

class CFileReader {
 public:
  explicit CFileReader(const char* path) : m_fd(::open(path, O_RDONLY | O_CLOEXEC)) {}
  ~CFileReader() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CFileReader(const CFileReader&) = delete;
  CFileReader& operator=(const CFileReader&) = delete;

  bool isOpen() const { return m_fd >= 0; }

  bool read(uint64_t offset, void* out, size_t size) {
    char* to = static_cast<char*>(out);
    while (size > 0) {
      if (offset < m_start || offset >= m_start + static_cast<uint64_t>(m_filled)) {
        if (!fill(offset)) return false;
      }
      const size_t at = static_cast<size_t>(offset - m_start);
      size_t part = static_cast<size_t>(m_filled) - at;
      if (part > size) part = size;
      memcpy(to, m_buffer + at, part);
      to += part;
      offset += part;
      size -= part;
    }
    return true;
  }

 private:
  bool fill(uint64_t offset) {
    for (;;) {
      const ssize_t got = ::pread(m_fd, m_buffer, sizeof m_buffer, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      m_start = offset;
      m_filled = static_cast<int32_t>(got);
      return true;
    }
  }

  int m_fd;
  char m_buffer[4096];
  uint64_t m_start = 0;
  int32_t m_filled = 0;
};

// A reading position within [position, end) of the file; a read past the
// end or a failed read clears ok, after which every read gives 0.
class CCursor {
 public:
  CCursor(CFileReader& file, uint64_t position, uint64_t end) : m_file(file), m_position(position), m_end(end) {}

  bool ok() const { return m_ok; }
  uint64_t position() const { return m_position; }
  // A fresh start at position, after a failed read too.
  void restart(uint64_t position) {
    m_position = position;
    m_ok = position <= m_end;
  }
  void seek(uint64_t position) { m_position = position; }

  uint64_t fixed(int32_t bytes) {
    uint8_t data[8] = {};
    if (bytes < 0 || bytes > 8 || !take(data, static_cast<size_t>(bytes))) return 0;
    uint64_t value = 0;
    for (int32_t i = bytes - 1; i >= 0; --i) value = (value << 8) | data[i];  // little-endian
    return value;
  }
  uint8_t u8() { return static_cast<uint8_t>(fixed(1)); }
  uint64_t uleb() {
    uint64_t value = 0;
    for (int32_t shift = 0; m_ok; shift += 7) {
      const uint8_t byte = u8();
      if (shift < 64) value |= static_cast<uint64_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    return value;
  }
  int64_t sleb() {
    int64_t value = 0;
    int32_t shift = 0;
    uint8_t byte = 0;
    do {
      byte = u8();
      if (shift < 64) value |= static_cast<int64_t>(byte & 0x7F) << shift;
      shift += 7;
    } while ((byte & 0x80) != 0 && m_ok);
    if (shift < 64 && (byte & 0x40) != 0) value |= -(static_cast<int64_t>(1) << shift);
    return value;
  }
  void skip(uint64_t bytes) {
    if (bytes > m_end - m_position) {
      m_ok = false;
      m_position = m_end;
      return;
    }
    m_position += bytes;
  }
  // Passes over a zero-terminated string; its length without the zero.
  uint64_t skipString() {
    uint64_t length = 0;
    while (m_ok && u8() != 0) ++length;
    return length;
  }

 private:
  bool take(void* out, size_t bytes) {
    if (!m_ok || bytes > m_end - m_position || !m_file.read(m_position, out, bytes)) {
      m_ok = false;
      return false;
    }
    m_position += bytes;
    return true;
  }

  CFileReader& m_file;
  uint64_t m_position;
  uint64_t m_end;
  bool m_ok = true;
};

struct SSection {
  uint64_t offset = 0;
  uint64_t size = 0;
  uint64_t entrySize = 0;
  uint32_t link = 0;
  bool present = false;
};

struct SSections {
  SSection symtab;
  SSection dynsym;
  SSection symtabStrings;
  SSection dynsymStrings;
  SSection line;
  SSection lineStrings;
  SSection strings;
};

bool sameName(const char* a, const char* b) { return strcmp(a, b) == 0; }

bool readSectionHeader(CFileReader& file, const Elf64_Ehdr& header, uint32_t index, Elf64_Shdr& out) {
  if (index >= header.e_shnum) return false;
  return file.read(header.e_shoff + static_cast<uint64_t>(index) * header.e_shentsize, &out, sizeof out);
}

SSection sectionOf(const Elf64_Shdr& s) {
  SSection section;
  section.offset = s.sh_offset;
  section.size = s.sh_type == SHT_NOBITS ? 0 : s.sh_size;
  section.entrySize = s.sh_entsize;
  section.link = s.sh_link;
  // A compressed section cannot be read in place.
  section.present = s.sh_type != SHT_NOBITS && (s.sh_flags & SHF_COMPRESSED) == 0;
  return section;
}

bool findSections(CFileReader& file, SSections& out) {
  Elf64_Ehdr header;
  if (!file.read(0, &header, sizeof header)) return false;
  if (memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_shentsize != sizeof(Elf64_Shdr)) {
    return false;
  }
  Elf64_Shdr names;
  if (!readSectionHeader(file, header, header.e_shstrndx, names)) return false;
  for (uint32_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s;
    if (!readSectionHeader(file, header, i, s)) return false;
    char name[32] = {};
    if (s.sh_name >= names.sh_size) continue;
    file.read(names.sh_offset + s.sh_name, name, sizeof name - 1);
    name[sizeof name - 1] = 0;
    if (s.sh_type == SHT_SYMTAB) out.symtab = sectionOf(s);
    if (s.sh_type == SHT_DYNSYM) out.dynsym = sectionOf(s);
    if (sameName(name, ".debug_line")) out.line = sectionOf(s);
    if (sameName(name, ".debug_line_str")) out.lineStrings = sectionOf(s);
    if (sameName(name, ".debug_str")) out.strings = sectionOf(s);
  }
  Elf64_Shdr linked;
  if (out.symtab.present && readSectionHeader(file, header, out.symtab.link, linked)) {
    out.symtabStrings = sectionOf(linked);
  }
  if (out.dynsym.present && readSectionHeader(file, header, out.dynsym.link, linked)) {
    out.dynsymStrings = sectionOf(linked);
  }
  return true;
}

// A zero-terminated string at offset of the file, cut to capacity.
void readString(CFileReader& file, uint64_t offset, uint64_t limit, char* out, int32_t capacity) {
  int32_t length = 0;
  while (length + 1 < capacity && offset < limit) {
    char c = 0;
    if (!file.read(offset++, &c, 1) || c == 0) break;
    out[length++] = c;
  }
  out[length] = 0;
}

// ---- Symbols -------------------------------------------------------------

bool findSymbol(CFileReader& file, const SSection& table, const SSection& strings, uint64_t address,
                SCodeLocation& where) {
  if (!table.present || !strings.present || table.entrySize != sizeof(Elf64_Sym)) return false;
  const uint64_t count = table.size / sizeof(Elf64_Sym);
  bool found = false;
  Elf64_Sym best = {};
  for (uint64_t i = 0; i < count; ++i) {
    Elf64_Sym symbol;
    if (!file.read(table.offset + i * sizeof(Elf64_Sym), &symbol, sizeof symbol)) return false;
    const int type = ELF64_ST_TYPE(symbol.st_info);
    if ((type != STT_FUNC && type != STT_GNU_IFUNC) || symbol.st_shndx == SHN_UNDEF || symbol.st_size == 0) continue;
    if (address < symbol.st_value || address - symbol.st_value >= symbol.st_size) continue;
    // Of symbols that share the extent (aliases), a global name is kept
    // before a local one.
    if (!found || symbol.st_value > best.st_value ||
        (symbol.st_value == best.st_value && ELF64_ST_BIND(symbol.st_info) == STB_GLOBAL &&
         ELF64_ST_BIND(best.st_info) != STB_GLOBAL)) {
      best = symbol;
      found = true;
    }
  }
  if (!found || best.st_name >= strings.size) return false;
  readString(file, strings.offset + best.st_name, strings.offset + strings.size, where.symbol,
             sizeof where.symbol);
  where.symbolOffset = address - best.st_value;
  return where.symbol[0] != 0;
}

// ---- Lines ---------------------------------------------------------------

// A string of the line table's header: where it lies in the file.
struct SStringRef {
  uint64_t offset = 0;
  uint64_t limit = 0;
  bool present = false;
};

struct SEntryFormat {
  uint64_t content;
  uint64_t form;
};

// Reads one attribute of a directory or file entry (DWARF 5); a path gives
// its string, a directory index its value.
bool readEntryField(CCursor& at, uint64_t form, bool offset64, const SSections& sections, SStringRef* text,
                    uint64_t* value) {
  switch (form) {
    case kFormString:
      if (text != nullptr) *text = {at.position(), UINT64_MAX, true};
      at.skipString();
      return at.ok();
    case kFormLineStrp:
    case kFormStrp: {
      const uint64_t offset = at.fixed(offset64 ? 8 : 4);
      const SSection& strings = form == kFormLineStrp ? sections.lineStrings : sections.strings;
      if (text != nullptr && strings.present && offset < strings.size) {
        *text = {strings.offset + offset, strings.offset + strings.size, true};
      }
      return at.ok();
    }
    case kFormUdata:
      if (value != nullptr) *value = at.uleb();
      else at.uleb();
      return at.ok();
    case kFormData1:
    case kFormData2:
    case kFormData4:
    case kFormData8: {
      const int32_t bytes = form == kFormData1 ? 1 : form == kFormData2 ? 2 : form == kFormData4 ? 4 : 8;
      const uint64_t v = at.fixed(bytes);
      if (value != nullptr) *value = v;
      return at.ok();
    }
    case kFormData16:
      at.skip(16);
      return at.ok();
    case kFormBlock:
      at.skip(at.uleb());
      return at.ok();
    default:
      return false;  // a form a line table header does not use
  }
}

// The header facts the line program and the file lookup need.
struct SLineHeader {
  uint16_t version = 0;
  bool offset64 = false;
  uint64_t tables = 0;   ///< where the directory and file tables begin
  uint64_t program = 0;  ///< where the line program begins
  uint64_t end = 0;      ///< the unit's end
  uint8_t minInstruction = 1;
  int8_t lineBase = 0;
  uint8_t lineRange = 1;
  uint8_t opcodeBase = 1;
  uint8_t standardLengths[256] = {};
};

bool readLineHeader(CCursor& at, uint64_t sectionEnd, SLineHeader& h) {
  uint64_t length = at.fixed(4);
  h.offset64 = length == 0xFFFFFFFFu;
  if (h.offset64) length = at.fixed(8);
  if (!at.ok() || length > sectionEnd - at.position()) return false;
  h.end = at.position() + length;
  h.version = static_cast<uint16_t>(at.fixed(2));
  if (h.version < 2 || h.version > 5) return false;
  if (h.version >= 5) {
    if (at.u8() != 8) return false;  // address size
    at.u8();                         // segment selector size
  }
  const uint64_t headerLength = at.fixed(h.offset64 ? 8 : 4);
  h.program = at.position() + headerLength;
  h.minInstruction = at.u8();
  if (h.version >= 4) at.u8();  // maximum operations per instruction: 1 on this machine
  at.u8();                      // default is_stmt
  h.lineBase = static_cast<int8_t>(at.u8());
  h.lineRange = at.u8();
  h.opcodeBase = at.u8();
  if (h.lineRange == 0 || h.opcodeBase == 0) return false;
  for (int32_t i = 1; i < h.opcodeBase; ++i) h.standardLengths[i] = at.u8();
  h.tables = at.position();
  return at.ok() && h.program <= h.end;
}

// The best row found so far: the one that starts nearest below the address.
struct SLineMatch {
  bool found = false;
  uint64_t rowAddress = 0;
  uint64_t file = 0;
  int64_t line = 0;
  uint64_t unit = 0;  ///< the unit's header offset
};

// Runs one unit's line program and keeps a row that covers address.
void runLineProgram(CCursor& at, const SLineHeader& h, uint64_t unit, uint64_t address, SLineMatch& match) {
  at.seek(h.program);
  uint64_t rowAddress = 0;
  uint64_t file = 1;
  int64_t line = 1;
  bool previous = false;
  // The linker moves the sequences of code it dropped to address 0 (or all
  // ones): their rows describe no code of the file.
  bool dropped = false;
  uint64_t previousAddress = 0;
  uint64_t previousFile = 0;
  int64_t previousLine = 0;
  // A row at `rowAddress` ends the previous row's range.
  auto emitRow = [&](bool endSequence) {
    if (previous && !dropped && previousAddress <= address && address < rowAddress &&
        (!match.found || previousAddress > match.rowAddress)) {
      match = {true, previousAddress, previousFile, previousLine, unit};
    }
    previous = !endSequence;
    previousAddress = rowAddress;
    previousFile = file;
    previousLine = line;
    if (endSequence) {
      rowAddress = 0;
      file = 1;
      line = 1;
      dropped = false;
    }
  };
  while (at.ok() && at.position() < h.end) {
    const uint8_t opcode = at.u8();
    if (opcode >= h.opcodeBase) {
      const uint32_t adjusted = opcode - h.opcodeBase;
      rowAddress += static_cast<uint64_t>(adjusted / h.lineRange) * h.minInstruction;
      line += h.lineBase + static_cast<int64_t>(adjusted % h.lineRange);
      emitRow(false);
      continue;
    }
    switch (opcode) {
      case 0: {
        const uint64_t length = at.uleb();
        if (length == 0) break;
        const uint64_t next = at.position() + length;
        const uint8_t extended = at.u8();
        if (extended == kLneEndSequence) {
          emitRow(true);
        } else if (extended == kLneSetAddress && length == 9) {
          rowAddress = at.fixed(8);
          dropped = rowAddress == 0 || rowAddress == UINT64_MAX;
        }
        at.seek(next);
        break;
      }
      case kLnsCopy: emitRow(false); break;
      case kLnsAdvancePc: rowAddress += at.uleb() * h.minInstruction; break;
      case kLnsAdvanceLine: line += at.sleb(); break;
      case kLnsSetFile: file = at.uleb(); break;
      case kLnsConstAddPc:
        rowAddress += static_cast<uint64_t>((255 - h.opcodeBase) / h.lineRange) * h.minInstruction;
        break;
      case kLnsFixedAdvancePc: rowAddress += at.fixed(2); break;
      default:
        for (int32_t i = 0; i < h.standardLengths[opcode]; ++i) at.uleb();
        break;
    }
  }
}

// Appends text to a path being built, cut to its capacity.
void appendPath(char* path, int32_t capacity, int32_t& length, const char* text) {
  while (*text != 0 && length + 1 < capacity) path[length++] = *text++;
  path[length] = 0;
}

// Folds "." and "name/.." segments of a path in place, without allocating
// (a crash report calls it); ".." segments left at the front of a relative
// path are dropped, as the build folder's own "../" are. Sources compiled
// in a batch are recorded by the batch's relative include, such as
// "engine/a/CMakeFiles/t.dir/Batches/../../../../../engine/a/x.cpp".
void foldPath(char* path) {
  const bool absolute = path[0] == '/';
  int32_t kept[kCodeFileCapacity / 2];  // start of each kept segment in path
  int32_t keptCount = 0;
  int32_t write = absolute ? 1 : 0;
  int32_t read = write;
  while (path[read] != 0) {
    int32_t end = read;
    while (path[end] != 0 && path[end] != '/') ++end;
    const int32_t length = end - read;
    const bool dot = length == 1 && path[read] == '.';
    const bool up = length == 2 && path[read] == '.' && path[read + 1] == '.';
    if (up) {
      if (keptCount > 0) write = kept[--keptCount];
    } else if (length > 0 && !dot) {
      if (keptCount < kCodeFileCapacity / 2) kept[keptCount++] = write;
      for (int32_t i = read; i < end; ++i) path[write++] = path[i];
      path[write++] = '/';
    }
    read = path[end] == '/' ? end + 1 : end;
  }
  if (write > (absolute ? 1 : 0)) --write;  // the last segment's '/'
  path[write] = 0;
}

// The file's path from its directory and name: an absolute name as it is,
// otherwise directory/name; a directory the compiler recorded relative to
// the build folder is given without its leading "../" and "./".
void joinPath(const char* directory, const char* name, char* out, int32_t capacity) {
  int32_t length = 0;
  out[0] = 0;
  if (name[0] != '/' && directory[0] != 0) {
    const char* d = directory;
    for (;;) {
      if (d[0] == '.' && d[1] == '.' && (d[2] == '/' || d[2] == 0)) {
        d += d[2] == '/' ? 3 : 2;
      } else if (d[0] == '.' && (d[1] == '/' || d[1] == 0)) {
        d += d[1] == '/' ? 2 : 1;
      } else {
        break;
      }
    }
    if (*d != 0) {
      appendPath(out, capacity, length, d);
      appendPath(out, capacity, length, "/");
    }
  }
  appendPath(out, capacity, length, name);
  foldPath(out);
}

// Version 2 to 4 tables: directories as strings up to an empty one, files as
// (name, directory index, time, size) up to an empty name; both 1-based.
bool fileNameV4(CFileReader& file, CCursor& at, uint64_t wanted, char* out, int32_t capacity) {
  char directory[kCodeFileCapacity] = "";
  char name[kCodeFileCapacity] = "";
  uint64_t directoryIndex = 0;
  bool found = false;
  const uint64_t directories = at.position();
  while (at.ok() && at.skipString() != 0) {
  }
  for (uint64_t index = 1; at.ok(); ++index) {
    const uint64_t nameAt = at.position();
    if (at.skipString() == 0) break;
    const uint64_t directoryOfFile = at.uleb();
    at.uleb();
    at.uleb();
    if (index == wanted) {
      readString(file, nameAt, UINT64_MAX, name, sizeof name);
      directoryIndex = directoryOfFile;
      found = true;
      break;
    }
  }
  if (!found) return false;
  at.seek(directories);
  for (uint64_t index = 1; at.ok() && directoryIndex > 0; ++index) {
    const uint64_t directoryAt = at.position();
    if (at.skipString() == 0) break;
    if (index == directoryIndex) {
      readString(file, directoryAt, UINT64_MAX, directory, sizeof directory);
      break;
    }
  }
  joinPath(directory, name, out, capacity);
  return true;
}

// Reads an entry format list (DWARF 5): count, then (content, form) pairs.
int32_t readFormats(CCursor& at, SEntryFormat* formats) {
  const int32_t count = at.u8();
  if (count > kMaxEntryFormats) return -1;
  for (int32_t i = 0; i < count; ++i) {
    formats[i].content = at.uleb();
    formats[i].form = at.uleb();
  }
  return at.ok() ? count : -1;
}

// Version 5 tables: formatted directory and file entries, both 0-based.
bool fileNameV5(CFileReader& file, CCursor& at, const SLineHeader& h, const SSections& sections, uint64_t wanted,
                char* out, int32_t capacity) {
  SEntryFormat directoryFormats[kMaxEntryFormats];
  const int32_t directoryFormatCount = readFormats(at, directoryFormats);
  if (directoryFormatCount < 0) return false;
  const uint64_t directoryCount = at.uleb();
  const uint64_t directories = at.position();
  // Past the directories to the files.
  for (uint64_t d = 0; d < directoryCount && at.ok(); ++d) {
    for (int32_t f = 0; f < directoryFormatCount; ++f) {
      if (!readEntryField(at, directoryFormats[f].form, h.offset64, sections, nullptr, nullptr)) return false;
    }
  }
  SEntryFormat fileFormats[kMaxEntryFormats];
  const int32_t fileFormatCount = readFormats(at, fileFormats);
  if (fileFormatCount < 0) return false;
  const uint64_t fileCount = at.uleb();
  if (wanted >= fileCount) return false;
  SStringRef name;
  uint64_t directoryIndex = 0;
  for (uint64_t i = 0; i <= wanted && at.ok(); ++i) {
    for (int32_t f = 0; f < fileFormatCount; ++f) {
      const bool mine = i == wanted;
      SStringRef* text = mine && fileFormats[f].content == kLnctPath ? &name : nullptr;
      uint64_t* value = mine && fileFormats[f].content == kLnctDirectoryIndex ? &directoryIndex : nullptr;
      if (!readEntryField(at, fileFormats[f].form, h.offset64, sections, text, value)) return false;
    }
  }
  if (!name.present) return false;
  SStringRef directory;
  at.seek(directories);
  for (uint64_t d = 0; d <= directoryIndex && d < directoryCount && at.ok(); ++d) {
    for (int32_t f = 0; f < directoryFormatCount; ++f) {
      SStringRef* text = d == directoryIndex && directoryFormats[f].content == kLnctPath ? &directory : nullptr;
      if (!readEntryField(at, directoryFormats[f].form, h.offset64, sections, text, nullptr)) return false;
    }
  }
  char nameText[kCodeFileCapacity];
  char directoryText[kCodeFileCapacity] = "";
  readString(file, name.offset, name.limit, nameText, sizeof nameText);
  if (directory.present) readString(file, directory.offset, directory.limit, directoryText, sizeof directoryText);
  joinPath(directoryText, nameText, out, capacity);
  return true;
}

bool findLine(CFileReader& file, const SSections& sections, uint64_t address, SCodeLocation& where) {
  const SSection& section = sections.line;
  if (!section.present || section.size == 0) return false;
  const uint64_t end = section.offset + section.size;
  CCursor at(file, section.offset, end);
  SLineMatch match;
  SLineHeader header;
  while (at.ok() && at.position() < end) {
    const uint64_t unit = at.position();
    if (!readLineHeader(at, end, header)) break;
    runLineProgram(at, header, unit, address, match);
    at.restart(header.end);
  }
  if (!match.found || match.line <= 0) return false;
  CCursor unit(file, match.unit, end);
  if (!readLineHeader(unit, end, header)) return false;
  unit.seek(header.tables);
  const bool named = header.version >= 5
                         ? fileNameV5(file, unit, header, sections, match.file, where.file, sizeof where.file)
                         : fileNameV4(file, unit, match.file, where.file, sizeof where.file);
  if (!named) return false;
  where.line = static_cast<int32_t>(match.line);
  return true;
}

}  // namespace

bool findCodeLocation(const char* modulePath, uint64_t fileAddress, SCodeLocation& where) {
  where.symbol[0] = 0;
  where.symbolOffset = 0;
  where.file[0] = 0;
  where.line = 0;
  CFileReader file(modulePath);
  if (!file.isOpen()) return false;
  SSections sections;
  if (!findSections(file, sections)) return false;
  if (!findSymbol(file, sections.symtab, sections.symtabStrings, fileAddress, where)) {
    findSymbol(file, sections.dynsym, sections.dynsymStrings, fileAddress, where);
  }
  findLine(file, sections, fileAddress, where);
  return where.symbol[0] != 0 || where.line > 0;
}
