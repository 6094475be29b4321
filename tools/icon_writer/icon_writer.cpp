/*
 * Builds the whole icon table in memory; saving is a separate step that writes the bytes it is
 * given unchecked.
 */
#include "icon_writer.h"

#include <fstream>

namespace {

void putU32(std::vector<uint8_t>& bytes, uint32_t value) {
  // Low byte first on any host: 0x0102 becomes 02 01 00 00.
  for (int32_t i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> writeIconTable(const std::vector<SIconRecordDef>& records, int64_t count, size_t cutBytes) {
  std::vector<uint8_t> bytes;
  // A count of 0 or more is written even when it disagrees with the records.
  putU32(bytes, count < 0 ? static_cast<uint32_t>(records.size()) : static_cast<uint32_t>(count));
  for (const SIconRecordDef& record : records) {
    for (uint32_t value : record.values) putU32(bytes, value);
    std::string name = record.name;
    // A name of 64 or more characters ends without a zero.
    name.resize(64, '\0');
    bytes.insert(bytes.end(), name.begin(), name.end());
  }
  // The comparison keeps the unsigned subtraction from wrapping; too large a cut leaves no bytes.
  bytes.resize(bytes.size() > cutBytes ? bytes.size() - cutBytes : 0);
  return bytes;
}

bool writeIconTableFile(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}
