/*
 * Collects package chunks in one byte buffer, each a fixed header followed by its data, and writes
 * the buffer to disk on request.
 */
#include "package_writer.h"

#include <fstream>

#include "base/io/package.h"

namespace {

void putWord(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

int32_t CPackageWriter::addChunk(const char* tag, const std::string& name, const std::vector<uint8_t>& data,
                                 std::optional<int32_t> sizeField) {
  const int32_t offset = static_cast<int32_t>(bytes.size());
  putWord(bytes, kPackageChunkMagic);
  putWord(bytes, packPackageTag(tag));
  // A given sizeField changes only this word; the data is still stored whole. The padding is never
  // counted: 140 bytes of data after the 96-byte header reach 236, and 20 filler bytes bring the
  // chunk to 256.
  putWord(bytes, static_cast<uint32_t>(sizeField.value_or(static_cast<int32_t>(data.size()))));
  // The name fills 84 bytes as given, zero-padded (a longer one is cut).
  for (size_t i = 0; i < 84; ++i) bytes.push_back(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
  bytes.insert(bytes.end(), data.begin(), data.end());
  while (bytes.size() % 32 != 0) bytes.push_back(0xEE);
  return offset;
}

bool CPackageWriter::writeFile(const std::string& path) const {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}
