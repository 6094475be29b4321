/*
 * Exercises atomic replacement and the stale-temporary sweep against real files. Each test first
 * makes a working folder, in which the logical names given to the writer resolve, while the checks
 * read the same files by plain disk path. Counting the folder's entries shows whether a temporary
 * was left behind.
 */
#include "base/io/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "base/io/temp_folder_test_util.h"

namespace {

std::string readDiskFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t countEntries(const std::string& folder) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}

}  // namespace

TEST(AtomicFile, ReplacesContentKeepsModeAndLeavesNoTemporary) {
  CTestWorkingFolder folder("atomic");
  ASSERT_TRUE(folder.ok());
  ASSERT_TRUE(writeFileAtomic("data.bin", "first version", 13));
  EXPECT_EQ(readDiskFile(folder.path() + "/data.bin"), "first version");
  // Differs from the 0600 a temporary is created with, so the later check proves the old bits were
  // carried over.
  chmod((folder.path() + "/data.bin").c_str(), 0640);

  // The zero byte shows that the size, not a terminator, decides what is written.
  const char binary[] = {'a', 0, 'b'};
  ASSERT_TRUE(writeFileAtomic("DATA.BIN", binary, 3));  // the file layer ignores case
  EXPECT_EQ(readDiskFile(folder.path() + "/data.bin"), std::string(binary, 3));
  struct stat status;
  ASSERT_EQ(stat((folder.path() + "/data.bin").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(countEntries(folder.path()), 1u);

  ASSERT_TRUE(writeFileAtomic("empty.bin", nullptr, 0));
  EXPECT_EQ(readDiskFile(folder.path() + "/empty.bin"), "");
}

TEST(AtomicFile, MissingFolderFailsWithoutTrace) {
  CTestWorkingFolder folder("atomic");
  ASSERT_TRUE(folder.ok());
  EXPECT_FALSE(writeFileAtomic("nowhere\\data.bin", "x", 1));
  // Refused by the argument check, before a temporary is created.
  EXPECT_FALSE(writeFileAtomic("data.bin", nullptr, 4));
  EXPECT_EQ(countEntries(folder.path()), 0u);
}

TEST(AtomicFile, StaleTemporariesOfDeadWritersGo) {
  CTestWorkingFolder folder("atomic");
  ASSERT_TRUE(folder.ok());
  // A process id that is certainly not running: a child that has ended.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status;
  // Until reaped, the ended child is a zombie that kill(pid, 0) still finds, and its file would be
  // kept.
  waitpid(child, &status, 0);
  const std::string dead = "save.sav." + std::to_string(child) + ".tmp";
  const std::string alive = "save.sav." + std::to_string(getpid()) + ".tmp";
  // Only the first may go: notes.tmp has no digits before its suffix, and in x.12a.tmp the
  // backward digit scan stops at the 'a', so both give owner 0.
  for (const std::string& name : {dead, alive, std::string("notes.tmp"), std::string("x.12a.tmp")}) {
    std::ofstream(folder.path() + "/" + name) << "x";
  }
  invalidateDiskPathCache();
  EXPECT_EQ(removeStaleTemporaries(""), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/" + dead));
  EXPECT_EQ(countEntries(folder.path()), 3u);
}

// Two threads replace the same file over and over (a save thread and a
// menu's save): every replacement succeeds, and a reader never finds the
// file holding anything but one writer's bytes whole.
TEST(AtomicFile, TwoThreadsReplacingOneFileNeverMixIt) {
  CTestWorkingFolder folder("atomic");
  ASSERT_TRUE(folder.ok());
  const std::string first(70000, 'a');
  const std::string second(50000, 'b');
  // The file must exist before the reader starts, since a missing one reads as empty and would
  // count as mixed.
  ASSERT_TRUE(writeFileAtomic("shared.sav", first.data(), static_cast<int64_t>(first.size())));
  std::atomic<int32_t> failures{0};
  std::atomic<bool> done{false};
  const auto writer = [&failures](const std::string* bytes) {
    for (int32_t i = 0; i < 60; ++i) {
      if (!writeFileAtomic("shared.sav", bytes->data(), static_cast<int64_t>(bytes->size()))) ++failures;
    }
  };
  int32_t mixed = 0;
  std::thread reader([&] {
    while (!done.load()) {
      // An open stream keeps reading the old file after a rename, so it still sees one whole
      // version.
      const std::string now = readDiskFile(folder.path() + "/shared.sav");
      if (now != first && now != second) ++mixed;
    }
  });
  std::thread a(writer, &first);
  std::thread b(writer, &second);
  a.join();
  b.join();
  done = true;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(countEntries(folder.path()), 1u);
}
