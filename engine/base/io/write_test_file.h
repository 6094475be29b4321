#pragma once

// Writing a whole file in one call, for tests and the fixture and content
// writers that build their files in memory.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/io/file_system.h"

/// Writes the bytes to the path (parent folders made), replacing any file
/// there, and forgets the cached folder listings so the file system sees it.
/// False when the file could not be written.
inline bool writeTestFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::error_code ignored;
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), ignored);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  file.close();
  invalidateDiskPathCache();
  return static_cast<bool>(file);
}
