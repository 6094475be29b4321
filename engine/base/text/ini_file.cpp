#include "base/text/ini_file.h"


#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/fatal_error.h"
#include "base/io/atomic_file.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/core/string_utils.h"

namespace {

enum LineResult { kLineEnd = 0, kLineRead = 1, kLineError = -1 };

// One line without its line feed, carriage returns dropped, of any length.
LineResult readWholeLine(CInStream& in, std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    const int32_t c = in.getChar();
    if (c == -1) return any ? kLineRead : kLineEnd;
    if (c < 0) return kLineError;
    any = true;
    if (c == '\n') return kLineRead;
    if (c != '\r') line += static_cast<char>(c);
  }
}

void copyCut(char* buffer, int32_t size, const char* text) {
  if (buffer == nullptr || size < 1) return;
  const size_t length = strnlen(text, static_cast<size_t>(size - 1));
  memmove(buffer, text, length);
  buffer[length] = '\0';
}

// The key of a key line (the text before its first '='); false for a line
// without '='.
bool isKeyLine(const std::string& line, const char* key, size_t* equals) {
  *equals = line.find('=');
  if (*equals == std::string::npos) return false;
  return strcmpNoCase(line.substr(0, *equals).c_str(), key) == 0;
}

bool hasLineBreak(const char* text) { return strpbrk(text, "\r\n") != nullptr; }

// The file's lines, carriage returns dropped; empty when it does not exist.
// False when it exists but cannot be read through: something that exists
// and can't be read (a folder, a file without read permission) must not be
// replaced by a file of the new keys alone.
bool readLines(const char* file, std::vector<std::string>& lines) {
  lines.clear();
  CInStreamFile in;
  if (!in.open(file, true)) return getFileAttributes(nullptr, file) < 0;
  std::string line;
  LineResult result;
  while ((result = readWholeLine(in, line)) == kLineRead) lines.push_back(line);
  return result != kLineError;
}

// Sets key to value in the section of lines whose header is header; false
// when the key already holds exactly that value (nothing changes).
bool setKeyLine(std::vector<std::string>& lines, const std::string& header, const char* key, const char* value) {
  const std::string keyLine = std::string(key) + "=" + value;
  size_t at = 0;
  while (at < lines.size() && strcmpNoCase(lines[at].c_str(), header.c_str()) != 0) ++at;
  if (at == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.emplace_back();
    lines.push_back(header);
    lines.push_back(keyLine);
    return true;
  }
  // Empty lines at the end of the section stay between it and the next one,
  // so a new key goes after the last key line.
  size_t heldEmpty = 0;
  for (++at; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    if (line.empty()) {
      ++heldEmpty;
      continue;
    }
    if (line[0] == '[') break;
    heldEmpty = 0;
    size_t equals;
    if (isKeyLine(line, key, &equals)) {
      if (line.compare(equals + 1, std::string::npos, value) == 0) return false;
      lines[at] = keyLine;
      return true;
    }
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at - heldEmpty), keyLine);
  return true;
}

// The numeric getters: the current value, printed with printFormat, is the
// default text, and value changes only when the text read parses with
// scanFormat. Returns sscanf's count (1 when value was set).
template <typename T>
int32_t getNumber(CIniFile& ini, const char* key, T* value, const char* printFormat,
                  const char* scanFormat) {
  char buffer[100];
  snprintf(buffer, sizeof buffer, printFormat, *value);
  ini.getString(key, buffer, sizeof buffer);
  T parsed = *value;
  const int32_t count = sscanf(buffer, scanFormat, &parsed);
  if (count == 1) *value = parsed;
  return count;
}

}  // namespace

bool iniReadString(const char* section, const char* key, const char* def, char* buffer,
                   int32_t size, const char* file) {
  if (buffer != def) copyCut(buffer, size, def != nullptr ? def : "");
  if (file == nullptr || key == nullptr) return false;
  CInStreamFile in;
  if (!in.open(file, false)) return false;
  const std::string header = std::string("[") + (section != nullptr ? section : "") + "]";
  std::string line;
  for (;;) {
    if (readWholeLine(in, line) != kLineRead) return false;
    if (strcmpNoCase(line.c_str(), header.c_str()) == 0) break;
  }
  for (;;) {
    if (readWholeLine(in, line) != kLineRead) return false;
    if (!line.empty() && line[0] == '[') return false;
    size_t equals;
    if (isKeyLine(line, key, &equals)) {
      copyCut(buffer, size, line.c_str() + equals + 1);
      return true;
    }
  }
}

bool iniWriteString(const char* section, const char* key, const char* value, const char* file) {
  const SIniSetting setting = {section, key, value};
  return iniWriteStrings(&setting, 1, file);
}

bool iniComposeStrings(const SIniSetting* settings, int32_t count, const char* file, std::string& bytes,
                       bool* changed, bool* allTaken) {
  bytes.clear();
  *changed = false;
  *allTaken = true;
  if (file == nullptr || file[0] == '\0') return false;
  std::vector<std::string> lines;
  if (!readLines(file, lines)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const char* key = settings[i].key;
    const char* value = settings[i].value != nullptr ? settings[i].value : "";
    // A key with '=' or a line break, or a value with a line break, would
    // come back as a different key or value, or as extra lines.
    if (key == nullptr || key[0] == '\0' || strchr(key, '=') != nullptr || hasLineBreak(key) ||
        hasLineBreak(value)) {
      *allTaken = false;
      continue;
    }
    const std::string header = std::string("[") + (settings[i].section != nullptr ? settings[i].section : "") + "]";
    if (setKeyLine(lines, header, key, value)) *changed = true;
  }
  if (!*changed) return true;
  const int32_t attributes = getFileAttributes(nullptr, file);
  if (attributes >= 0 && (attributes & (kFileAttributeReadOnly | kFileAttributeFolder)) != 0) {
    *changed = false;
    return false;
  }
  makeParentDirs(file);
  // Settings files are text files: line feeds are stored as CR LF, as a
  // text-mode stream writes them.
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return true;
}

bool iniWriteStrings(const SIniSetting* settings, int32_t count, const char* file) {
  std::string bytes;
  bool changed = false;
  bool allTaken = true;
  if (!iniComposeStrings(settings, count, file, bytes, &changed, &allTaken)) return false;
  if (!changed) return allTaken;
  return writeFileAtomic(file, bytes.data(), static_cast<int64_t>(bytes.size())) && allTaken;
}

CIniFile::CIniFile(const char* fileName, const char* section) : m_fileName{}, m_section{} {
  copyCut(m_fileName, kNameSize, fileName != nullptr ? fileName : "");
  copyCut(m_section, kNameSize, section != nullptr ? section : "");
}

void CIniFile::setSection(const char* section) {
  copyCut(m_section, kNameSize, section != nullptr ? section : "");
}

bool CIniFile::getString(const char* key, char* buffer, int32_t size) {
  if (m_fileName[0] == '\0') FATAL_ERROR("CIniFile::getString - filename not set!");
  if (m_section[0] == '\0') FATAL_ERROR("CIniFile::getString - section not set!");
  return iniReadString(m_section, key, buffer, buffer, size, m_fileName);
}

bool CIniFile::setString(const char* key, const char* value) {
  if (m_fileName[0] == '\0') FATAL_ERROR("CIniFile::setString - filename not set!");
  if (m_section[0] == '\0') FATAL_ERROR("CIniFile::setString - section not set!");
  return iniWriteString(m_section, key, value, m_fileName);
}

int32_t CIniFile::getInt(const char* key, int32_t* value) {
  return getNumber(*this, key, value, "%d", "%d");
}

bool CIniFile::setInt(const char* key, int32_t value) {
  char buffer[100];
  snprintf(buffer, sizeof buffer, "%d", value);
  return setString(key, buffer);
}

int32_t CIniFile::getFloat(const char* key, float* value) {
  return getNumber(*this, key, value, "%g", "%f");
}

bool CIniFile::setFloat(const char* key, float value) {
  char buffer[100];
  snprintf(buffer, sizeof buffer, "%g", value);
  return setString(key, buffer);
}
