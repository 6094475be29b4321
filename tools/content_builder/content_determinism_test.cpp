// The content builder writes the same bytes on every run: two runs into two
// folders produce the same files with the same contents.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"

namespace {

struct SFileHash {
  std::string name;  ///< path relative to the folder, '/' separators
  uint64_t hash = 0;
  uint64_t size = 0;
};

// 64-bit FNV-1a over the file's bytes.
uint64_t hashFile(const std::filesystem::path& path, uint64_t& size) {
  uint64_t hash = 1469598103934665603ull;
  size = 0;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  unsigned char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      hash ^= buffer[i];
      hash *= 1099511628211ull;
    }
    size += got;
  }
  std::fclose(file);
  return hash;
}

// Every regular file under the folder, sorted by name.
std::vector<SFileHash> hashFolder(const std::string& folder) {
  std::vector<SFileHash> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    SFileHash file;
    file.name = std::filesystem::relative(entry.path(), folder).generic_string();
    file.hash = hashFile(entry.path(), file.size);
    files.push_back(file);
  }
  std::sort(files.begin(), files.end(), [](const SFileHash& a, const SFileHash& b) { return a.name < b.name; });
  return files;
}

// The first difference between two runs, or "" when they agree.
std::string firstDifference(const std::vector<SFileHash>& first, const std::vector<SFileHash>& second) {
  size_t i = 0;
  for (; i < first.size() && i < second.size(); ++i) {
    if (first[i].name != second[i].name) {
      return "file lists differ at '" + std::min(first[i].name, second[i].name) + "'";
    }
    if (first[i].size != second[i].size || first[i].hash != second[i].hash) {
      return "'" + first[i].name + "' differs (" + std::to_string(first[i].size) + " and " +
             std::to_string(second[i].size) + " bytes)";
    }
  }
  if (i < first.size()) return "only the first run wrote '" + first[i].name + "'";
  if (i < second.size()) return "only the second run wrote '" + second[i].name + "'";
  return "";
}

class ContentDeterminismTest : public CTempFolderTest {};

TEST_F(ContentDeterminismTest, TwoRunsWriteTheSameFiles) {
  const std::string first = m_dir + "/first";
  const std::string second = m_dir + "/second";
  std::filesystem::create_directories(first);
  std::filesystem::create_directories(second);
  std::string error;
  ASSERT_TRUE(buildGameContent(first, error)) << error;
  ASSERT_TRUE(buildGameContent(second, error)) << error;
  const std::vector<SFileHash> firstFiles = hashFolder(first);
  const std::vector<SFileHash> secondFiles = hashFolder(second);
  ASSERT_FALSE(firstFiles.empty());
  EXPECT_EQ(firstDifference(firstFiles, secondFiles), "");
}

// The comparison itself names a changed file, a missing file and agrees on
// equal lists.
TEST(ContentDeterminismCompare, NamesTheFirstFileThatDiffers) {
  const std::vector<SFileHash> base = {{"A.POD", 1, 10}, {"data/x.txt", 2, 5}};
  std::vector<SFileHash> changed = base;
  changed[1].hash = 3;
  std::vector<SFileHash> shorter = {base[0]};
  EXPECT_EQ(firstDifference(base, base), "");
  EXPECT_EQ(firstDifference(base, changed), "'data/x.txt' differs (5 and 5 bytes)");
  EXPECT_EQ(firstDifference(base, shorter), "only the first run wrote 'data/x.txt'");
  EXPECT_EQ(firstDifference(shorter, base), "only the second run wrote 'data/x.txt'");
}

}  // namespace
