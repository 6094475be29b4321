#pragma once

// Test support for code that touches files: each test runs in a fresh
// temporary folder as the working folder, with an empty file-information hook
// table; the folder, the working folder and the hooks are put back afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_stream.h"
#include "base/file_system.h"

class CTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(m_oldCwd, sizeof m_oldCwd), nullptr);
    std::string pattern = (std::filesystem::temp_directory_path() / "vellicor_test_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    ASSERT_EQ(chdir(m_dir.c_str()), 0);
    for (int32_t i = 0; i < getFileInfoHookCount(); ++i) m_savedHooks.push_back(getFileInfoHookAt(i));
    for (FileInfoHook hook : m_savedHooks) removeGetFileInfoHook(hook);
    shutdownFileHandleCache();
  }

  void TearDown() override {
    shutdownFileHandleCache();
    g_syncOpenGuard = 0;
    while (getFileInfoHookCount() > 0) removeGetFileInfoHook(getFileInfoHookAt(0));
    for (FileInfoHook hook : m_savedHooks) addGetFileInfoHook(hook);
    ASSERT_EQ(chdir(m_oldCwd), 0);
    std::filesystem::remove_all(m_dir);
    invalidateDiskPathCache();
  }

  /// Writes a file by operating-system path ('/' separators, exact case),
  /// creating its folders.
  static void writeRaw(const std::string& path, const std::string& bytes) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    invalidateDiskPathCache();
  }

  /// The file's bytes, or "<missing>".
  static std::string readRaw(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return "<missing>";
    std::string bytes;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    fclose(file);
    return bytes;
  }

  static bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
  }

  std::string m_dir;  ///< the test's folder, absolute

 private:
  char m_oldCwd[4096];
  std::vector<FileInfoHook> m_savedHooks;
};
