#pragma once

// INI-style settings files: "[section]" lines and "key=value" lines.
//
// Section headers match only when the whole line is "[" + name + "]" (case
// ignored, nothing trimmed). A key line's key is the text before its first
// '=' and its value everything after it, so blanks around the '=' belong to
// the key or the value. Lines without '=' inside a section are not key lines:
// they are never found as a key and are copied unchanged on a rewrite. Lines
// of any length are read and copied whole.
//
// Every read opens and scans the file again; every write rewrites the whole
// file (once for any number of keys, iniWriteStrings): the new text goes to a temporary file in the same folder, which then
// replaces the old file in one rename, so a crash never leaves half a file.
// Any one thread at a time per file: two writers of one file at once could
// each rewrite it from what it held before the other's write.

#include <cstdint>
#include <string>

/// Reads key in section of file into buffer (size bytes including the NUL).
/// The buffer first receives def (cut to size - 1; buffer may be def itself).
/// True when the key was found (the buffer then holds its value, cut to
/// size - 1); false when the file, the section or the key is missing.
bool iniReadString(const char* section, const char* key, const char* def, char* buffer,
                   int32_t size, const char* file);

/// Sets key in section of file to value (null counts as empty), creating the
/// file or section when missing. A key already holding exactly that value
/// leaves the file untouched. False for a null or empty key, or when the file
/// cannot be written (it is read-only, or the folder refuses a new file).
bool iniWriteString(const char* section, const char* key, const char* value, const char* file);

/// One key of a settings file and its value (null counts as empty).
struct SIniSetting {
  const char* section;
  const char* key;
  const char* value;
};

/// Sets every key of settings, in order, as iniWriteString would one after
/// another, in one rewrite of the file: the file is read once and replaced
/// once (none when no key changes), so a writer of many keys costs one
/// temporary file, one flush and one rename. A refused key (null, empty, with
/// '=' or a line break, or a value with a line break) is left out and makes
/// the answer false; so does a file that cannot be written.
bool iniWriteStrings(const SIniSetting* settings, int32_t count, const char* file);

/// The first half of iniWriteStrings, for a writer that must not wait on
/// the disk: reads file and sets every key of settings in its text, so that
/// writeFileAtomic (base/io/atomic_file.h) of bytes, on any thread, is the
/// rest. *changed is false (bytes empty) when every key already holds its
/// value; *allTaken is false when a key was refused (the others are still
/// set). False, with *changed false, when the file exists but cannot be read
/// through, or is read-only or a folder. Makes the file's folders when it
/// changes. Thread: as the file system's finder (file_system.h).
bool iniComposeStrings(const SIniSetting* settings, int32_t count, const char* file, std::string& bytes,
                       bool* changed, bool* allTaken);

/// A settings file and a current section.
class CIniFile {
 public:
  static constexpr int32_t kNameSize = 256;

  /// Keeps both names (null is empty; longer names are cut to 255 characters).
  CIniFile(const char* fileName = nullptr, const char* section = nullptr);
  virtual ~CIniFile() = default;

  void setSection(const char* section);
  const char* getFileName() const { return m_fileName; }
  const char* getSection() const { return m_section; }

  /// buffer holds the default on entry. Fatal without a file name
  /// ("CIniFile::getString - filename not set!") or section
  /// ("CIniFile::getString - section not set!"). True when the key was found.
  virtual bool getString(const char* key, char* buffer, int32_t size);
  /// As getString's checks with "CIniFile::setString - ..." texts; then
  /// iniWriteString.
  virtual bool setString(const char* key, const char* value);

  /// *value is the default ("%d"); the result is parsed back with "%d" and a
  /// value that does not parse leaves *value unchanged. Returns the parse count.
  int32_t getInt(const char* key, int32_t* value);
  bool setInt(const char* key, int32_t value);
  /// As getInt with "%g" for the default and "%f" for the parse.
  int32_t getFloat(const char* key, float* value);
  bool setFloat(const char* key, float value);

 private:
  char m_fileName[kNameSize];
  char m_section[kNameSize];
};
