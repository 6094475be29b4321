/*
 * Builds POD archive images in memory and writes them to disk for the tests. Entries are collected
 * first and the file is laid out only in build(), which appends header, data, directory, names and
 * records in that order. The size and offset methods compute the same layout from the entry list,
 * and build() stores their results in the header before the parts they point to exist. A change to
 * the order or size of a part therefore has to be made in both places.
 */
#include "base/io/pod_test_writer.h"

#include <cstdio>

// Shifting the unsigned copy gives the two's complement bytes of a negative value: 300 becomes 2C
// 01 00 00, and -1 becomes FF FF FF FF.
void putLE32(std::vector<uint8_t>& bytes, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int32_t shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(v >> shift));
}

void patchLE32(std::vector<uint8_t>& bytes, int32_t offset, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  // at() throws for a position outside the image, so a wrong offset stops the test instead of
  // damaging other memory. The image never grows here.
  for (int32_t i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
}

void putFixedText(std::vector<uint8_t>& bytes, const std::string& text, int32_t size) {
  for (int32_t i = 0; i < size; ++i) {
    // A text of size characters or more fills the field without a closing NUL; a shorter one such
    // as "third" in 80 bytes is followed by 75 zeros.
    bytes.push_back(i < static_cast<int32_t>(text.size()) ? static_cast<uint8_t>(text[i]) : 0);
  }
}

bool writeBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write. Its
  // own result counts too, since buffered bytes may fail to reach the disk only then.
  return fclose(file) == 0 && ok;
}

void CPodTestWriter::addFile(const std::string& name, const std::vector<uint8_t>& data) {
  m_entries.push_back({name, data, static_cast<int32_t>(data.size()), 0});
}

void CPodTestWriter::addFile(const std::string& name, const std::string& data) {
  addFile(name, std::vector<uint8_t>(data.begin(), data.end()));
}

void CPodTestWriter::addStored(const std::string& name, const std::vector<uint8_t>& stored,
                               int32_t uncompressedSize, int32_t compression) {
  m_entries.push_back({name, stored, uncompressedSize, compression});
}

// Version 5 adds the 80-byte nextArchive field to the 288 bytes of the others.
int32_t CPodTestWriter::headerSize() const { return m_version == 5 ? 368 : 288; }

// Versions 4 and 5 have two more four-byte fields per record, the uncompressed size and the
// compression.
int32_t CPodTestWriter::entrySize() const { return m_version == 3 ? 20 : 28; }

int32_t CPodTestWriter::directoryOffset() const {
  int32_t offset = headerSize();
  for (const SPodTestEntry& entry : m_entries) offset += static_cast<int32_t>(entry.stored.size());
  return offset;
}

int32_t CPodTestWriter::namesOffset() const {
  return directoryOffset() + static_cast<int32_t>(m_entries.size()) * entrySize();
}

int32_t CPodTestWriter::namesSize() const {
  int32_t size = 0;
  // The added 1 is the NUL after each name.
  for (const SPodTestEntry& entry : m_entries) size += static_cast<int32_t>(entry.name.size()) + 1;
  return size;
}

std::vector<uint8_t> CPodTestWriter::build() const {
  std::vector<uint8_t> bytes;
  const int32_t count = static_cast<int32_t>(m_entries.size());

  // Header.
  bytes.push_back('P');
  bytes.push_back('O');
  bytes.push_back('D');
  bytes.push_back(static_cast<uint8_t>('0' + m_version));
  putLE32(bytes, 0);                                         // 4: not read
  putFixedText(bytes, text1, 80);                            // 8
  putLE32(bytes, count);                                     // 88
  putLE32(bytes, keptValue1);                                // 92
  putLE32(bytes, keptValue2);                                // 96
  putLE32(bytes, priority);                                  // 100
  putFixedText(bytes, text2, 80);                            // 104
  putFixedText(bytes, text3, 80);                            // 184
  putLE32(bytes, directoryOffset());                         // 264
  putLE32(bytes, 0);                                         // 268: not read
  putLE32(bytes, namesSize());                               // 272
  putLE32(bytes, recordCount);                               // 276
  putLE32(bytes, 0);                                         // 280: not read
  putLE32(bytes, 0);                                         // 284: not read
  if (m_version == 5) putFixedText(bytes, nextArchive, 80);  // 288

  // Entry data.
  for (const SPodTestEntry& entry : m_entries)
    bytes.insert(bytes.end(), entry.stored.begin(), entry.stored.end());

  // Directory.
  int32_t nameOffset = 0;
  int32_t dataOffset = headerSize();
  for (const SPodTestEntry& entry : m_entries) {
    putLE32(bytes, nameOffset);
    putLE32(bytes, static_cast<int32_t>(entry.stored.size()));
    putLE32(bytes, dataOffset);
    if (m_version != 3) {
      putLE32(bytes, entry.uncompressedSize);
      putLE32(bytes, entry.compression);
    }
    // These two fields complete the record: five fields make 20 bytes in version 3, seven make 28
    // in the others, as entrySize() states.
    putLE32(bytes, 0);  // not read
    putLE32(bytes, 0);
    nameOffset += static_cast<int32_t>(entry.name.size()) + 1;
    dataOffset += static_cast<int32_t>(entry.stored.size());
  }

  // Names block, then the records.
  for (const SPodTestEntry& entry : m_entries) {
    bytes.insert(bytes.end(), entry.name.begin(), entry.name.end());
    bytes.push_back(0);
  }
  bytes.insert(bytes.end(), static_cast<size_t>(recordCount) * 264, 0);
  return bytes;
}

bool CPodTestWriter::writeFile(const std::string& path) const { return writeBytesToFile(path, build()); }
