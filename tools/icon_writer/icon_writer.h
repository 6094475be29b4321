#pragma once

// Writes the item icon table "data\icons.dat" field by field: a 32-bit
// little-endian record count, then 92-byte records of seven 32-bit
// little-endian values and a 64-byte texture name (zero-padded, cut to 64).

#include <cstdint>
#include <string>
#include <vector>

struct SIconRecordDef {
  uint32_t values[7];
  std::string name;
};

/// The file's bytes. count: the count written (the record total unless
/// given); cutBytes: bytes dropped from the end (a short last record).
std::vector<uint8_t> writeIconTable(const std::vector<SIconRecordDef>& records, int64_t count = -1,
                                    size_t cutBytes = 0);
/// Writes bytes to a file; false when it cannot be written.
bool writeIconTableFile(const char* path, const std::vector<uint8_t>& bytes);
