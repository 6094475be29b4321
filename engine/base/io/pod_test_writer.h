#pragma once

// Builds POD archive files for tests, field by field, so that a test shows
// the bytes it feeds in. Layout of a built archive:
//
//   header (288 bytes for versions 3 and 4, 368 for version 5)
//   entry data, in the order the entries were added
//   directory (20 or 28 bytes per entry, in the order added)
//   names block (the names back to back, each NUL-terminated)
//   the 264-byte records (recordCount of them, all zero)
//
// Tests that need a corrupt archive build a good one and then patch fields at
// the offsets this writer reports.

#include <cstdint>
#include <string>
#include <vector>

struct SPodTestEntry {
  std::string name;
  std::vector<uint8_t> stored;  ///< the bytes as stored in the archive
  int32_t uncompressedSize;     ///< written for versions 4 and 5
  int32_t compression;          ///< written for versions 4 and 5
};

class CPodTestWriter {
 public:
  explicit CPodTestWriter(int32_t version) : m_version(version) {}

  /// Adds an entry stored plainly.
  void addFile(const std::string& name, const std::vector<uint8_t>& data);
  void addFile(const std::string& name, const std::string& data);
  /// Adds an entry whose stored bytes were compressed with a compression number.
  void addStored(const std::string& name, const std::vector<uint8_t>& stored, int32_t uncompressedSize,
                 int32_t compression);

  int32_t priority = 1000;
  int32_t keptValue1 = 0;
  int32_t keptValue2 = 1000;
  int32_t recordCount = 0;
  std::string text1 = "test archive";
  std::string text2;
  std::string text3;
  std::string nextArchive;  ///< version 5 only

  /// The whole archive file.
  std::vector<uint8_t> build() const;
  /// Builds and writes the archive to an operating-system path.
  bool writeFile(const std::string& path) const;

  int32_t headerSize() const;
  int32_t entrySize() const;
  /// File offset of the directory, of entry i's directory record and of the
  /// names block in what build() returns.
  int32_t directoryOffset() const;
  int32_t entryRecordOffset(int32_t index) const { return directoryOffset() + index * entrySize(); }
  int32_t namesOffset() const;
  int32_t namesSize() const;

 private:
  int32_t m_version;
  std::vector<SPodTestEntry> m_entries;
};

/// Little-endian helpers for building and patching fixtures.
void putLE32(std::vector<uint8_t>& bytes, int32_t value);
void patchLE32(std::vector<uint8_t>& bytes, int32_t offset, int32_t value);
/// Appends text as a fixed field of size bytes (NUL-padded, cut to size).
void putFixedText(std::vector<uint8_t>& bytes, const std::string& text, int32_t size);
/// Writes bytes to an operating-system path; true on success.
bool writeBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);
