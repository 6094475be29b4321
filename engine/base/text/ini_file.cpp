#include "base/text/ini_file.h"


#include <cstdio>
#include <cstring>
#include <string>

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

// Builds the new text of the file; false when the file could not be read
// through. *unchanged is set when the key already holds the value.
bool buildNewText(const char* file, const std::string& header, const char* key, const char* value,
                  std::string& out, bool* unchanged) {
  const std::string keyLine = std::string(key) + "=" + value + "\n";
  *unchanged = false;
  CInStreamFile in;
  if (!in.open(file, true)) {
    // Something that exists but can't be read (a folder, a file without read
    // permission) must not be replaced by a one-key file.
    if (getFileAttributes(nullptr, file) >= 0) return false;
    out = header + "\n" + keyLine;
    return true;
  }
  std::string line;
  LineResult result;
  bool foundSection = false;
  bool anyLine = false;
  bool lastEmpty = false;
  while ((result = readWholeLine(in, line)) == kLineRead) {
    out += line;
    out += '\n';
    if (strcmpNoCase(line.c_str(), header.c_str()) == 0) {
      foundSection = true;
      break;
    }
    anyLine = true;
    lastEmpty = line.empty();
  }
  if (result == kLineError) return false;
  if (!foundSection) {
    if (anyLine && !lastEmpty) out += '\n';
    out += header + "\n" + keyLine;
    return true;
  }

  // Empty lines at the end of the section stay between it and the next one,
  // so a new key goes after the last key line.
  int32_t heldEmpty = 0;
  bool placed = false;
  while (!placed && (result = readWholeLine(in, line)) == kLineRead) {
    if (line.empty()) {
      ++heldEmpty;
      continue;
    }
    if (line[0] == '[') {
      out += keyLine;
      out.append(heldEmpty, '\n');
      out += line;
      out += '\n';
      placed = true;
      break;
    }
    out.append(heldEmpty, '\n');
    heldEmpty = 0;
    size_t equals;
    if (isKeyLine(line, key, &equals)) {
      if (line.compare(equals + 1, std::string::npos, value) == 0) {
        *unchanged = true;
        return true;
      }
      out += keyLine;
      placed = true;
      break;
    }
    out += line;
    out += '\n';
  }
  if (result == kLineError) return false;
  if (!placed) {
    out += keyLine;
    out.append(heldEmpty, '\n');
  }
  while ((result = readWholeLine(in, line)) == kLineRead) {
    out += line;
    out += '\n';
  }
  return result != kLineError;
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
  if (key == nullptr || key[0] == '\0') return false;
  if (value == nullptr) value = "";
  if (file == nullptr || file[0] == '\0') return false;
  // A key with '=' or a line break, or a value with a line break, would come
  // back as a different key or value, or as extra lines.
  if (strchr(key, '=') != nullptr || hasLineBreak(key) || hasLineBreak(value)) return false;
  if (section == nullptr) section = "";

  const std::string header = std::string("[") + section + "]";
  std::string text;
  bool unchanged;
  if (!buildNewText(file, header, key, value, text, &unchanged)) return false;
  if (unchanged) return true;

  const int32_t attributes = getFileAttributes(nullptr, file);
  if (attributes >= 0 && (attributes & (kFileAttributeReadOnly | kFileAttributeFolder)) != 0) {
    return false;
  }

  // Settings files are text files: line feeds are stored as CR LF, as a
  // text-mode stream writes them.
  std::string stored;
  stored.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  makeParentDirs(file);
  return writeFileAtomic(file, stored.data(), static_cast<int64_t>(stored.size()));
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
