#include "base/io/background_writer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/io/atomic_file.h"
#include "base/io/background_writer_test_util.h"
#include "base/io/temp_folder_test_util.h"

namespace {

std::string writtenBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A write runs on a thread of its own: the caller goes on while the disk
// holds it. The next write starts once it has ended, never beside it, and
// each write's result is told once it has ended.
TEST(BackgroundWriter, WritesRunOneAtATimeAndTellTheirResult) {
  CBackgroundWriter writer;
  EXPECT_FALSE(writer.running());
  EXPECT_TRUE(writer.lastSucceeded());
  CHeldWrite held;
  held.hold(writer, false);
  EXPECT_TRUE(writer.running());
  std::atomic<bool> firstHadEnded{false};
  std::future<void> next = std::async(std::launch::async, [&] {
    writer.start([&] {
      firstHadEnded.store(held.ended());
      return true;
    });
  });
  // The second write, handed over meanwhile, waits in start for the first.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(writer.running());
  EXPECT_FALSE(held.ended());
  held.letGo();
  next.wait();
  writer.wait();
  EXPECT_FALSE(writer.running());
  EXPECT_TRUE(firstHadEnded.load()) << "the second write ran beside the first";
  EXPECT_TRUE(writer.lastSucceeded());
  writer.start([] { return false; });
  writer.wait();
  EXPECT_FALSE(writer.lastSucceeded());
}

// What a write holds (the copy of the bytes it writes) goes with it once it
// has ended: the writer keeps nothing of a finished write.
TEST(BackgroundWriter, AFinishedWriteLetsGoOfItsCopies) {
  CBackgroundWriter writer;
  auto bytes = std::make_shared<std::vector<char>>(1000, 'x');
  std::weak_ptr<std::vector<char>> watch = bytes;
  writer.start([copy = std::move(bytes)] { return copy->size() == 1000; });
  writer.wait();
  EXPECT_TRUE(writer.lastSucceeded());
  EXPECT_TRUE(watch.expired());
}

// A program that ends (exit, without waiting for its writes) while a write
// is held on a busy disk: the end lets it finish, through the file layer,
// before the program's objects go, and the file is written whole.
TEST(BackgroundWriter, AnEndWithAWriteRunningLetsItFinish) {
  CTestWorkingFolder folder("writer");
  ASSERT_TRUE(folder.ok());
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Never destroyed: only the end's own wait can hold the exit.
    auto* writer = new CBackgroundWriter;
    const std::string bytes(100000, 'w');
    writer->start([bytes] {
      usleep(300 * 1000);
      return writeFileAtomic("written.bin", bytes.data(), static_cast<int64_t>(bytes.size()));
    });
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(writtenBytes(folder.path() + "/written.bin") == std::string(100000, 'w')) << "the write was cut off";
}
