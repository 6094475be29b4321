#pragma once

// Test support for code that touches files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/io/write_test_file.h"

// A fresh temporary folder that becomes the working folder while the object
// lives, and is removed with everything in it afterwards.
//
// Death-test children re-run their test from the start in a new process and
// end without running destructors, so a folder they made would be left
// behind. The first folder of a process therefore names itself in an
// environment variable, which the children inherit; theirs are made inside it
// and go when it is removed.
class CTestWorkingFolder {
 public:
  explicit CTestWorkingFolder(const char* prefix) {
    char old[4096];
    if (getcwd(old, sizeof old)) m_oldPath = old;
    const char* root = getenv(kRootVariable);
    std::string pattern = std::string(root ? root : "/tmp") + "/" + prefix + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    m_path = pattern;
    if (!root) {
      setenv(kRootVariable, m_path.c_str(), 1);
      m_ownsRoot = true;
    }
    m_entered = chdir(m_path.c_str()) == 0;
    invalidateDiskPathCache();
  }

  ~CTestWorkingFolder() {
    if (!m_oldPath.empty() && chdir(m_oldPath.c_str()) != 0) return;
    if (m_ownsRoot) unsetenv(kRootVariable);
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    invalidateDiskPathCache();
  }

  CTestWorkingFolder(const CTestWorkingFolder&) = delete;
  CTestWorkingFolder& operator=(const CTestWorkingFolder&) = delete;

  /// True when the folder exists and is the working folder.
  bool ok() const { return m_entered; }
  /// Operating-system path of the folder.
  const std::string& path() const { return m_path; }

 private:
  static constexpr const char* kRootVariable = "ENGINE_TEST_WORKING_FOLDER_ROOT";

  std::string m_oldPath;
  std::string m_path;
  bool m_ownsRoot = false;
  bool m_entered = false;
};

// Each test runs in a fresh temporary folder as the working folder, with an
// empty file-information hook table; the working folder and the hooks are put
// back afterwards.
class CTempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.emplace("vellicor_test");
    ASSERT_TRUE(m_folder->ok());
    m_dir = m_folder->path();
    for (int32_t i = 0; i < getFileInfoHookCount(); ++i) m_savedHooks.push_back(getFileInfoHookAt(i));
    for (FileInfoHook hook : m_savedHooks) removeGetFileInfoHook(hook);
    shutdownFileHandleCache();
  }

  void TearDown() override {
    shutdownFileHandleCache();
    g_syncOpenGuard = 0;
    while (getFileInfoHookCount() > 0) removeGetFileInfoHook(getFileInfoHookAt(0));
    for (FileInfoHook hook : m_savedHooks) addGetFileInfoHook(hook);
    m_folder.reset();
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
  std::optional<CTestWorkingFolder> m_folder;
  std::vector<FileInfoHook> m_savedHooks;
};
