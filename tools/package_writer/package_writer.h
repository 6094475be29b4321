#pragma once

// The package writer: builds a package field by field, each chunk header (the
// chunk magic, the packed tag, the data size, an 84-byte name) at a multiple
// of 32 bytes with its data after it, padded with 0xEE so that a reader that
// strays into the padding notices. Every field is written as given, so a
// test can also build the damaged forms a reader must refuse.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CPackageWriter {
 public:
  /// Adds a chunk; returns the offset of its header. sizeField replaces the
  /// data size in the header when given.
  int32_t addChunk(const char* tag, const std::string& name, const std::vector<uint8_t>& data,
                   std::optional<int32_t> sizeField = std::nullopt);
  /// The end chunk ("NoMo").
  int32_t addEnd() { return addChunk("NoMo", "", {}); }
  /// Writes the bytes to a file; false when it cannot be written.
  bool writeFile(const std::string& path) const;

  std::vector<uint8_t> bytes;
};
