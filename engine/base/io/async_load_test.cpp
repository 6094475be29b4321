/*
 * Tests asynchronous loading at three levels: the I/O service that queues region reads in numbered
 * slots, the load manager that turns prioritised requests into reads and decompression, and a
 * stream that fills a two-half buffer in the background. The shared fixture runs the I/O without a
 * worker thread, so a queued read moves only when a test calls asyncIOStep, which lets tests look
 * at the states in between. The manager is driven by update(), and finished loads are recorded
 * through a completion callback. Two smaller fixtures start the real worker thread instead. Fatal
 * errors are checked as process exits with their messages.
 */
#include "base/io/async_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/codec/codec.h"
#include "base/codec/codec_test_support.h"
#include "base/io/temp_folder_test_util.h"
#include "base/core/threads.h"

namespace {

using codec_test::Bytes;

// Bytes that are neither all alike nor random, so every codec has work.
Bytes sampleBytes(int32_t count, uint32_t seed) {
  Bytes bytes(static_cast<size_t>(count));
  uint32_t state = seed;
  // Both generators step a 32-bit state that wraps on unsigned overflow, so a seed gives the same
  // bytes on each run. They take the top byte of the state because the low bits of such a
  // generator repeat quickly.
  for (int32_t i = 0; i < count; ++i) {
    state = state * 1664525u + 1013904223u;
    // The phrase is 19 characters long, so the remainder stays inside it. Each 4096-byte block
    // shifts the letters by 0, 1 or 2: a 'b' stays 'b' at i = 0, becomes 'c' from i = 4096, 'd'
    // from 8192 and 'b' again from 12288, which changes the byte statistics along the data.
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>("bass lure rod reel "[(state >> 24) % 19] + (i / 4096) % 3);
  }
  return bytes;
}

// Bytes that no codec compresses.
Bytes noiseBytes(int32_t count, uint32_t seed) {
  Bytes bytes(static_cast<size_t>(count));
  uint32_t state = seed;
  for (auto& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

std::string asString(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Compressed entries are described by this hook; everything else is found on disk.
std::map<std::string, SFileInfo>& packedEntries() {
  // The map outlives a single test, so the fixtures clear it to keep one test's entries from
  // answering lookups in the next.
  static std::map<std::string, SFileInfo> entries;
  return entries;
}

// Replaces the whole info on a match, name included, so an entry must carry its own name. On a
// miss it returns false and leaves info untouched, so the disk lookup can still use it.
bool packedEntryHook(SFileInfo* info) {
  const auto found = packedEntries().find(info->name);
  if (found == packedEntries().end()) return false;
  *info = found->second;
  return true;
}

// Fixture without a worker thread: reads stay queued until the test steps them. Lookups go through
// the packed entry map and the disk.
class AsyncLoadTestBase : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    initAsyncIO(false);
    packedEntries().clear();
    addGetFileInfoHook(packedEntryHook);
    addGetFileInfoHook(getDiskFileInfo);
  }

  void TearDown() override {
    // The manager goes first because its loads may still hold read slots and buffers that belong
    // to it. It is a member, so its destructor would run only after the I/O service has been shut
    // down.
    m_manager.reset();
    shutdownAsyncIO();
    packedEntries().clear();
    CTempFolderTest::TearDown();
  }

  std::string path(const std::string& name) const { return m_dir + "/" + name; }

  /// A loose file of these bytes, and its info.
  SFileInfo writeFile(const std::string& name, const Bytes& bytes) {
    writeRaw(path(name), asString(bytes));
    SFileInfo info;
    // Zeroing first means that fields left alone by the lookup read as zero, which for compression
    // means plain stored data.
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.name, name.c_str());
    EXPECT_TRUE(getFileInfo(&info));
    return info;
  }

  /// An entry stored compressed with a compression number; its info answers
  /// to name.
  void writePacked(const std::string& name, int32_t number, const Bytes& bytes) {
    const codec_test::SRunResult packed = codec_test::runNumber(number, true, bytes);
    // A failed ASSERT leaves only this helper. The calling test carries on without the entry, so
    // its later lookup of the name fails as well.
    ASSERT_TRUE(packed.ok) << number;
    const std::string file = name + ".packed";
    // The six bytes of "HEADER" stand in front of the data to match info.offset = 6. A load that
    // ignored the offset would feed them to the decompressor and fail.
    writeRaw(path(file), "HEADER" + asString(packed.output));
    SFileInfo info;
    std::memset(&info, 0, sizeof info);
    std::strcpy(info.name, name.c_str());
    std::strcpy(info.file, path(file).c_str());
    info.offset = 6;
    // size counts the stored bytes and uncompressedSize the bytes after decompression. Requests
    // give their offset and size in uncompressed bytes.
    info.size = static_cast<int32_t>(packed.output.size());
    info.uncompressedSize = static_cast<int32_t>(bytes.size());
    info.compression = number;
    info.location = kFileLocationArchive;
    packedEntries()[name] = info;
  }

  /// Updates and steps the I/O until nothing is pending or loading; the
  /// number of updates it took (or -1 when it did not finish).
  int32_t runToIdle(int32_t limit = 1000000) {
    for (int32_t updates = 0; updates < limit; ++updates) {
      // Checked before the first update, so an idle manager returns 0. Tests use that to show that
      // nothing was left to do.
      if (!m_manager.isBusy()) return updates;
      m_manager.update();
      // Drains the whole read queue before the next update, so a load does not wait for I/O
      // between its services.
      while (asyncIOStep()) {
      }
    }
    return -1;
  }

  CAsyncLoadManager m_manager;
};

// Completions land here, in order.
struct SCompletions {
  std::vector<int32_t> ids;
  std::vector<std::string> names;
};

// userValue must point to an SCompletions that outlives the request. The name is copied into a
// std::string, so the record stays valid after the request is gone.
void recordCompletion(SAsyncLoadRequest* request) {
  auto* record = static_cast<SCompletions*>(request->userValue);
  record->ids.push_back(request->id);
  record->names.push_back(request->fileName.c_str());
}

// The id is left alone here because the manager hands it out: request() returns it, or 0 when it
// refuses.
SAsyncLoadRequest makeRequest(const char* name, void* destination, int32_t offset, int32_t size, int32_t priority,
                              SCompletions* completions) {
  SAsyncLoadRequest request;
  request.fileName = name;
  request.destination = destination;
  request.offset = offset;
  request.size = size;
  request.priority = priority;
  request.completion = recordCompletion;
  request.userValue = completions;
  return request;
}

// ---------------------------------------------------------------- I/O service

using AsyncIOTest = AsyncLoadTestBase;

TEST_F(AsyncIOTest, ReadsOfRegionsArriveInQueueOrder) {
  const Bytes bytes = sampleBytes(300, 1);
  SFileInfo info = writeFile("data.bin", bytes);
  // As an archive entry: the region starts 10 bytes into the file.
  info.offset = 10;
  // The entry now covers file bytes 10 to 209, and read offsets count from its start rather than
  // from the start of the file.
  info.size = 200;
  uint8_t first[20] = {};
  uint8_t second[5] = {};
  const int32_t a = asyncRead(info, 0, 20, first);
  // 195 + 5 = 200 ends exactly at the end of the entry, which is still allowed. The bytes come
  // from file position 10 + 195 = 205.
  const int32_t b = asyncRead(info, 195, 5, second);
  ASSERT_GT(a, 0);
  ASSERT_GT(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(asyncReadState(a), kAsyncIOQueued);
  EXPECT_EQ(asyncReadState(b), kAsyncIOQueued);
  // One step carries out one read, the oldest in the queue, so b is still queued afterwards.
  ASSERT_TRUE(asyncIOStep());
  EXPECT_EQ(asyncReadState(a), kAsyncIODone);
  EXPECT_EQ(asyncReadState(b), kAsyncIOQueued);
  EXPECT_EQ(0, std::memcmp(first, bytes.data() + 10, 20));
  ASSERT_TRUE(asyncIOStep());
  EXPECT_EQ(asyncReadState(b), kAsyncIODone);
  EXPECT_EQ(0, std::memcmp(second, bytes.data() + 205, 5));
  EXPECT_FALSE(asyncIOStep());
  asyncReleaseRead(a);
  asyncReleaseRead(b);
  EXPECT_EQ(asyncReadState(a), kAsyncIOFree);
}

TEST_F(AsyncIOTest, RefusesRegionsOutsideTheData) {
  SFileInfo info = writeFile("data.bin", sampleBytes(100, 2));
  uint8_t buffer[128];
  // 90 + 11 = 101 is one byte past the 100 the entry holds.
  EXPECT_EQ(asyncRead(info, 90, 11, buffer), 0);
  // An offset past the end is refused even when no bytes are asked for.
  EXPECT_EQ(asyncRead(info, 101, 0, buffer), 0);
  EXPECT_EQ(asyncRead(info, -1, 4, buffer), 0);
  EXPECT_EQ(asyncRead(info, 0, -4, buffer), 0);
  EXPECT_EQ(asyncRead(info, 0, 4, nullptr), 0);
  // Adding offset and size here would overflow a 32-bit integer, so the range check has to refuse
  // the region without relying on that sum.
  EXPECT_EQ(asyncRead(info, 2147483647, 2, buffer), 0);
  // Refused reads must leave nothing in the queue.
  EXPECT_FALSE(asyncIOStep());
  const int32_t whole = asyncRead(info, 0, 100, buffer);
  EXPECT_GT(whole, 0);
  asyncReleaseRead(whole);
}

// Slots are numbered from 1 to kAsyncIOSlotCount, which leaves 0 free to mean that a read was
// refused. A read keeps its slot until it is released, even if it has not been carried out.
TEST_F(AsyncIOTest, SixteenthReadFailsWhileFifteenAreInUse) {
  SFileInfo info = writeFile("data.bin", sampleBytes(64, 3));
  uint8_t buffers[kAsyncIOSlotCount + 1][4];
  std::vector<int32_t> slots;
  for (int32_t i = 0; i < kAsyncIOSlotCount; ++i) {
    const int32_t slot = asyncRead(info, i, 4, buffers[i]);
    ASSERT_GE(slot, 1);
    ASSERT_LE(slot, kAsyncIOSlotCount);
    slots.push_back(slot);
  }
  EXPECT_EQ(asyncRead(info, 0, 4, buffers[kAsyncIOSlotCount]), 0);
  asyncReleaseRead(slots[7]);
  const int32_t again = asyncRead(info, 0, 4, buffers[kAsyncIOSlotCount]);
  // Only one slot is free at this point, so the new read must get that number again.
  EXPECT_EQ(again, slots[7]);
  // The reused slot is still listed as slots[7], so this loop releases the new read too.
  for (int32_t slot : slots) asyncReleaseRead(slot);
}

TEST_F(AsyncIOTest, ReleasingAQueuedReadTakesItOutOfTheQueue) {
  SFileInfo info = writeFile("data.bin", sampleBytes(64, 4));
  uint8_t a[8] = {};
  uint8_t b[8] = {};
  const int32_t first = asyncRead(info, 0, 8, a);
  const int32_t second = asyncRead(info, 8, 8, b);
  asyncReleaseRead(first);
  EXPECT_EQ(asyncReadState(first), kAsyncIOFree);
  // The first read was at the head of the queue. This step must pass over it and carry out the
  // second, and the next step finds nothing.
  ASSERT_TRUE(asyncIOStep());
  EXPECT_EQ(asyncReadState(second), kAsyncIODone);
  EXPECT_FALSE(asyncIOStep());
  const uint8_t untouched[8] = {};
  EXPECT_EQ(0, std::memcmp(a, untouched, 8));
  asyncReleaseRead(second);
}

TEST_F(AsyncIOTest, FailedReadsReportMinusOne) {
  SFileInfo info = writeFile("data.bin", sampleBytes(64, 5));
  SFileInfo longer = info;
  longer.size = 100;  // the file is shorter than the info claims
  SFileInfo missing = info;
  std::strcpy(missing.file, path("gone.bin").c_str());
  uint8_t buffer[100];
  // The range check goes by the size in the info, so this read is accepted. The missing bytes show
  // only when the read is carried out.
  const int32_t shortRead = asyncRead(longer, 0, 100, buffer);
  const int32_t noFile = asyncRead(missing, 0, 4, buffer);
  // The results of the steps are not checked; what counts is the failed state, which stays
  // readable until the slot is released.
  asyncIOStep();
  asyncIOStep();
  EXPECT_EQ(asyncReadState(shortRead), kAsyncIOFailed);
  EXPECT_EQ(asyncReadState(noFile), kAsyncIOFailed);
  asyncReleaseRead(shortRead);
  asyncReleaseRead(noFile);
}

TEST_F(AsyncIOTest, SlotNumbersOutsideTheTable) {
  // 0 is the number of a refused read and 16 is one past the last of the fifteen slots. The
  // release calls have no expectation of their own and pass by returning.
  for (int32_t slot : {-1, 0, 16, 1000}) {
    EXPECT_EQ(asyncReadState(slot), -1) << slot;
    asyncReleaseRead(slot);
  }
}

TEST_F(AsyncIOTest, ShutdownReleasesEverySlot) {
  SFileInfo info = writeFile("data.bin", sampleBytes(64, 6));
  uint8_t buffer[8];
  const int32_t slot = asyncRead(info, 0, 8, buffer);
  shutdownAsyncIO();
  // Once shut down, the service refuses new reads with 0. After it is started again, the old slot
  // number reads as free and the old read is no longer queued.
  EXPECT_EQ(asyncRead(info, 0, 8, buffer), 0);
  initAsyncIO(false);
  EXPECT_EQ(asyncReadState(slot), kAsyncIOFree);
  EXPECT_FALSE(asyncIOStep());
}

// Leaves initAsyncIO to each test, because the worker has to be started by the test itself, in one
// case only inside the child process of a death test. The worker is shut down before the base
// class tears down the folder it reads from.
class AsyncIOWorkerTest : public CTempFolderTest {
 protected:
  void TearDown() override {
    shutdownAsyncIO();
    CTempFolderTest::TearDown();
  }
};

TEST_F(AsyncIOWorkerTest, TheWorkerThreadReads) {
  initAsyncIO(true);
  const Bytes bytes = noiseBytes(70000, 7);
  writeRaw(m_dir + "/big.bin", asString(bytes));
  SFileInfo info;
  std::memset(&info, 0, sizeof info);
  std::strcpy(info.name, "big.bin");
  // No lookup hook is registered in this fixture, so the disk lookup is called directly.
  ASSERT_TRUE(getDiskFileInfo(&info));
  Bytes buffer(bytes.size());
  // The worker writes into the buffer while the test goes on, so the buffer must neither move nor
  // be read until the slot has left the queued and reading states.
  const int32_t slot = asyncRead(info, 0, info.size, buffer.data());
  ASSERT_GT(slot, 0);
  while (asyncReadState(slot) == kAsyncIOQueued || asyncReadState(slot) == kAsyncIOReading) sleepSeconds(0.001);
  // The polling loop also ends when a read fails, so the state has to be checked before the bytes
  // are compared.
  EXPECT_EQ(asyncReadState(slot), kAsyncIODone);
  EXPECT_EQ(buffer, bytes);
  asyncReleaseRead(slot);
}

TEST_F(AsyncIOWorkerTest, SteppingWhileTheWorkerRunsIsFatal) {
  // The threadsafe style runs the test binary again for the child instead of only forking, which
  // suits code that starts threads. The worker is started inside the tested statement, so the
  // parent process has none.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        initAsyncIO(true);
        asyncIOStep();
      },
      ::testing::ExitedWithCode(1), "asyncIOStep - the worker thread is running");
}

// ---------------------------------------------------------------- load manager

using AsyncLoadManagerTest = AsyncLoadTestBase;

TEST_F(AsyncLoadManagerTest, RefusesIncompleteRequests) {
  uint8_t buffer[16];
  SCompletions done;
  // request() looks only at the fields, so a.bin need not exist here. Each of these calls spoils
  // one field and leaves the others usable. A size of 0 is refused as well, since there would be
  // nothing to load.
  EXPECT_EQ(m_manager.request(makeRequest("a.bin", buffer, 0, 0, 0, &done)), 0);
  EXPECT_EQ(m_manager.request(makeRequest("a.bin", nullptr, 0, 4, 0, &done)), 0);
  EXPECT_EQ(m_manager.request(makeRequest("", buffer, 0, 4, 0, &done)), 0);
  EXPECT_EQ(m_manager.request(makeRequest("a.bin", buffer, -1, 4, 0, &done)), 0);
  EXPECT_EQ(m_manager.request(makeRequest("a.bin", buffer, 0, -4, 0, &done)), 0);
  EXPECT_EQ(m_manager.pendingCount(), 0);
}

TEST_F(AsyncLoadManagerTest, The513thPendingRequestIsRefused) {
  uint8_t buffer[16];
  SCompletions done;
  int32_t lastId = 0;
  for (int32_t i = 0; i < kAsyncLoadMaxPending; ++i) {
    // Mixed priorities from 0 to 6 make the queue reorder itself while it fills. The ids still
    // rise by one in the order of the calls.
    const int32_t id = m_manager.request(makeRequest("a.bin", buffer, 0, 4, i % 7, &done));
    ASSERT_EQ(id, lastId + 1);
    lastId = id;
  }
  EXPECT_EQ(m_manager.request(makeRequest("a.bin", buffer, 0, 4, 0, &done)), 0);
  EXPECT_EQ(m_manager.pendingCount(), kAsyncLoadMaxPending);
  ASSERT_EQ(m_manager.cancelPending(17), 1);
  // The id follows directly on the last accepted one, so the refused request above did not use up
  // a number.
  EXPECT_EQ(m_manager.request(makeRequest("a.bin", buffer, 0, 4, 0, &done)), kAsyncLoadMaxPending + 1);
}

TEST_F(AsyncLoadManagerTest, HigherPriorityStartsFirst) {
  writeFile("a.bin", sampleBytes(64, 8));
  uint8_t low[8];
  uint8_t high[8];
  SCompletions done;
  const int32_t five = m_manager.request(makeRequest("a.bin", low, 0, 8, 5, &done));
  const int32_t nine = m_manager.request(makeRequest("a.bin", high, 8, 8, 9, &done));
  // One update visits one slot and can start one pending request in it. The first visits slot 0
  // and the second slot 1, so the slot numbers show the order of starting.
  m_manager.update();
  EXPECT_EQ(m_manager.slotRequestId(0), nine);
  m_manager.update();
  EXPECT_EQ(m_manager.slotRequestId(1), five);
  ASSERT_GE(runToIdle(), 0);
  EXPECT_EQ(done.ids, (std::vector<int32_t>{nine, five}));
}

TEST_F(AsyncLoadManagerTest, RaisingAPriorityReordersTheQueue) {
  writeFile("a.bin", sampleBytes(64, 9));
  uint8_t buffers[3][8];
  SCompletions done;
  const int32_t five = m_manager.request(makeRequest("a.bin", buffers[0], 0, 8, 5, &done));
  const int32_t nine = m_manager.request(makeRequest("a.bin", buffers[1], 0, 8, 9, &done));
  const int32_t one = m_manager.request(makeRequest("a.bin", buffers[2], 0, 8, 1, &done));
  // The priorities begin as 5, 9 and 1, which would start nine, five, one. After the two changes
  // the order must be five, one, nine, which is neither that order nor the order of queueing.
  EXPECT_EQ(m_manager.setPriority(five, 10, false), 1);
  EXPECT_EQ(m_manager.setPriority(nine, -20, true), 1);
  EXPECT_EQ(m_manager.setPriority(12345, 1, true), 0);
  // Three updates fill slots 0 to 2. No read is stepped, so the loads stay where they are for the
  // checks.
  for (int32_t slot = 0; slot < 3; ++slot) m_manager.update();
  EXPECT_EQ(m_manager.slotRequestId(0), five);
  EXPECT_EQ(m_manager.slotRequestId(1), one);
  EXPECT_EQ(m_manager.slotRequestId(2), nine);
  EXPECT_EQ(m_manager.setPriority(five, 1, false), 0);  // loading, no longer pending
}

TEST_F(AsyncLoadManagerTest, PrioritiesStopBelowTheReservedValue) {
  writeFile("a.bin", sampleBytes(64, 10));
  uint8_t buffers[3][8];
  SCompletions done;
  const int32_t top = m_manager.request(makeRequest("a.bin", buffers[0], 0, 8, 2147483647, &done));
  const int32_t other = m_manager.request(makeRequest("a.bin", buffers[1], 0, 8, 2147483000, &done));
  const int32_t low = m_manager.request(makeRequest("a.bin", buffers[2], 0, 8, -2147483647, &done));
  // The largest int32_t is asked for once in a request and once through setPriority, so both ways
  // in have to keep to the limit.
  EXPECT_EQ(m_manager.setPriority(other, 2147483647, false), 1);
  EXPECT_EQ(m_manager.setPriority(low, -100, false), 1);
  // Both at the highest allowed priority: a cancelled one still rises above them.
  EXPECT_EQ(m_manager.cancelPending(other), 1);
  EXPECT_EQ(m_manager.cancelPending(top), 1);
  EXPECT_EQ(m_manager.pendingCount(), 1);
  m_manager.update();
  // The remaining request has the lowest priority of the three. Its start shows that the
  // cancellations removed the right two.
  EXPECT_EQ(m_manager.slotRequestId(0), low);
}

TEST_F(AsyncLoadManagerTest, CancellingPendingAndLoadingRequests) {
  writeFile("a.bin", sampleBytes(4096, 11));
  // The 0xee filling makes a stray write by a cancelled load visible.
  Bytes buffers[3] = {Bytes(1000, 0xee), Bytes(1000, 0xee), Bytes(1000, 0xee)};
  SCompletions done;
  const int32_t loading = m_manager.request(makeRequest("a.bin", buffers[0].data(), 0, 1000, 3, &done));
  const int32_t pending = m_manager.request(makeRequest("a.bin", buffers[1].data(), 0, 1000, 2, &done));
  const int32_t kept = m_manager.request(makeRequest("a.bin", buffers[2].data(), 0, 1000, 1, &done));
  m_manager.update();
  ASSERT_EQ(m_manager.slotRequestId(0), loading);
  EXPECT_EQ(m_manager.cancel(pending), 1);
  // cancel tells the cases apart: 1 for a request removed while pending, -1 for one that was
  // already loading, and 0 for an id it no longer knows.
  EXPECT_EQ(m_manager.cancel(loading), -1);
  EXPECT_EQ(m_manager.slotRequestId(0), 0);
  EXPECT_EQ(m_manager.cancel(loading), 0);
  EXPECT_EQ(m_manager.cancelPending(pending), 0);
  // The cancelled load's read was withdrawn: only the kept request reads.
  EXPECT_FALSE(asyncIOStep());
  ASSERT_GE(runToIdle(), 0);
  // Only the kept request reports back, so a caller that cancels must not wait for the completion.
  EXPECT_EQ(done.ids, std::vector<int32_t>{kept});
  EXPECT_EQ(buffers[0], Bytes(1000, 0xee));
  EXPECT_EQ(buffers[1], Bytes(1000, 0xee));
}

TEST_F(AsyncLoadManagerTest, CancellingDuringDecompressionDropsTheData) {
  const Bytes bytes = sampleBytes(150000, 12);
  writePacked("packed.bin", kCompressionLZW, bytes);
  Bytes buffer(bytes.size());
  SCompletions done;
  const int32_t id = m_manager.request(makeRequest("packed.bin", buffer.data(), 0, 150000, 0, &done));
  // Forty updates visit slot 0 five times, at 0, 8, 16, 24 and 32. The first visit starts the load
  // and the other four produce at most 4 * 32768 = 131072 bytes, fewer than the 150000 asked for,
  // so the load is surely unfinished when it is cancelled.
  for (int32_t i = 0; i < 40 && done.ids.empty(); ++i) {
    m_manager.update();
    while (asyncIOStep()) {
    }
  }
  ASSERT_TRUE(done.ids.empty());
  EXPECT_EQ(m_manager.cancel(id), -1);
  EXPECT_FALSE(m_manager.isBusy());
  // Zero updates means that the cancelled load needs no further service to be cleaned up.
  EXPECT_EQ(runToIdle(), 0);
  EXPECT_TRUE(done.ids.empty());
}

TEST_F(AsyncLoadManagerTest, SmallStoredRegionGoesThroughStaging) {
  const Bytes bytes = sampleBytes(1000, 13);
  writeFile("a.bin", bytes);
  // 100 bytes for the region and 4 guard bytes, which must keep their 0xcd when the staged data is
  // copied over.
  Bytes buffer(104, 0xcd);
  SCompletions done;
  const int32_t id = m_manager.request(makeRequest("a.bin", buffer.data(), 300, 100, 0, &done));
  m_manager.update();
  // The read goes to the staging buffer, never straight into the destination.
  ASSERT_TRUE(asyncIOStep());
  EXPECT_EQ(buffer, Bytes(104, 0xcd));
  ASSERT_GE(runToIdle(), 0);
  EXPECT_EQ(done.ids, std::vector<int32_t>{id});
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, bytes.begin() + 300));
  EXPECT_EQ(Bytes(buffer.begin() + 100, buffer.end()), Bytes(4, 0xcd));
}

TEST_F(AsyncLoadManagerTest, LargeStoredRegionArrivesInPlace) {
  const Bytes bytes = noiseBytes(50000, 14);
  writeFile("a.bin", bytes);
  // The last size reaches the end of the file exactly: 1000 + 49000 = 50000. All three sizes are
  // above the 100 bytes used in the staging test.
  for (int32_t size : {129, 4096, 49000}) {
    // The 8 extra bytes catch a read that runs past the region.
    Bytes buffer(static_cast<size_t>(size) + 8, 0xcd);
    SCompletions done;
    m_manager.request(makeRequest("a.bin", buffer.data(), 1000, size, 0, &done));
    ASSERT_GE(runToIdle(), 0);
    ASSERT_EQ(done.ids.size(), 1u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + size, bytes.begin() + 1000)) << size;
    EXPECT_EQ(Bytes(buffer.begin() + size, buffer.end()), Bytes(8, 0xcd)) << size;
  }
}

// Every stored compression number, on data that compresses and data that
// grows, for regions at the start, in the middle and at the end.
TEST_F(AsyncLoadManagerTest, CompressedEntriesDecompressInPlace) {
  struct SData {
    const char* label;
    Bytes bytes;
  };
  const SData datas[] = {
      {"text", sampleBytes(70000, 15)},
      {"noise", noiseBytes(20000, 16)},
      {"zeros", Bytes(90000, 0)},
      {"mixed", [] {
         // 90000 bytes in three equal parts: a long run, noise, and another run. The decompressor
         // has to cope with input that is used up slowly, then quickly, then slowly again.
         Bytes mixed = Bytes(30000, 'a');
         const Bytes noise = noiseBytes(30000, 17);
         mixed.insert(mixed.end(), noise.begin(), noise.end());
         mixed.insert(mixed.end(), 30000, 'b');
         return mixed;
       }()},
      // The zeros come out far faster than their input goes in, so the output
      // catches up with the compressed bytes still unread.
      {"catchup", [] {
         Bytes catchup = noiseBytes(30000, 18);
         catchup.insert(catchup.end(), 60000, 0);
         return catchup;
       }()},
  };
  // Starts at 1 because number 0 means plain stored data, which the tests above load.
  for (int32_t number = 1; number < kCompressionCount; ++number) {
    for (const SData& data : datas) {
      // The number is part of the name because the entries are keyed by name, so each codec and
      // data pair gets its own.
      const std::string name = std::string(data.label) + std::to_string(number) + ".bin";
      writePacked(name, number, data.bytes);
      const int32_t length = static_cast<int32_t>(data.bytes.size());
      // The regions must fit the shortest data, the 20000 bytes of noise: 12345 + 5000 = 17345
      // does. A region that starts later makes the load produce and drop the output before it, and
      // the one at length - 77 ends on the very last byte.
      const struct {
        int32_t offset;
        int32_t size;
      } regions[] = {{0, length}, {0, 1}, {0, 100}, {length / 3, length / 3}, {length - 77, 77}, {12345, 5000}};
      for (const auto& region : regions) {
        // The buffer has room for the region and 16 guard bytes only. The guard shows that neither
        // the output nor compressed input placed in the buffer runs past the region, even where
        // the data grew when it was compressed.
        Bytes buffer(static_cast<size_t>(region.size) + 16, 0xcd);
        SCompletions done;
        const int32_t id =
            m_manager.request(makeRequest(name.c_str(), buffer.data(), region.offset, region.size, 0, &done));
        ASSERT_GT(id, 0);
        ASSERT_GE(runToIdle(), 0) << name;
        ASSERT_EQ(done.ids, std::vector<int32_t>{id}) << name;
        EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + region.size, data.bytes.begin() + region.offset))
            << name << " at " << region.offset << " size " << region.size;
        EXPECT_EQ(Bytes(buffer.begin() + region.size, buffer.end()), Bytes(16, 0xcd)) << name;
      }
    }
  }
  EXPECT_EQ(getCodecHeapFreeBytes() > 0, true);
}

TEST_F(AsyncLoadManagerTest, OneServiceProducesAtMost32768Bytes) {
  const Bytes bytes(200000, 0);
  // A long run of zeros packs into very little input, so the limit on output per service decides
  // how long this load takes.
  writePacked("zeros.bin", kCompressionRLE, bytes);
  Bytes buffer(bytes.size(), 0xcd);
  SCompletions done;
  m_manager.request(makeRequest("zeros.bin", buffer.data(), 0, 200000, 0, &done));
  // Slot 0 is serviced on every eighth update.
  int32_t services = 0;
  for (int32_t update = 0; update < 10000 && done.ids.empty(); ++update) {
    // A fresh manager visits slot 0 first, so the loop counter tells when slot 0 has its turn. For
    // 200000 bytes the bound works out as (200000 + 32767) / 32768 = 7 services, and one more to
    // start the load makes 8.
    if (update % kAsyncLoadSlotCount == 0) ++services;
    m_manager.update();
    while (asyncIOStep()) {
    }
  }
  ASSERT_EQ(done.ids.size(), 1u);
  EXPECT_EQ(buffer, bytes);
  // One service starts the load; at least ceil(200000 / 32768) more produce it.
  EXPECT_GE(services, 1 + (200000 + kAsyncLoadOutputPerService - 1) / kAsyncLoadOutputPerService);
}

// An LZW decompressor takes about a quarter of the codec heap, so eight at
// once would not fit: the loads beyond what fits wait their turn.
TEST_F(AsyncLoadManagerTest, DecompressorsWaitForRoomInTheCodecHeap) {
  std::vector<Bytes> datas;
  std::vector<Bytes> buffers;
  SCompletions done;
  for (int32_t i = 0; i < kAsyncLoadSlotCount; ++i) {
    // Each entry has its own seed, so data delivered to the wrong buffer would fail the comparison
    // below.
    datas.push_back(sampleBytes(40000, 40 + static_cast<uint32_t>(i)));
    const std::string name = "lzw" + std::to_string(i) + ".bin";
    writePacked(name, kCompressionLZW, datas.back());
    // The address of this data is given to the manager while the outer vector still grows. That
    // works because growing moves the inner vectors, and a moved vector keeps its storage.
    buffers.emplace_back(datas.back().size());
    ASSERT_GT(m_manager.request(makeRequest(name.c_str(), buffers.back().data(), 0, 40000, 0, &done)), 0);
  }
  // One round visits each slot once. No read is stepped, so no load can finish and free its
  // memory, and whatever is still pending was held back for lack of room.
  for (int32_t i = 0; i < kAsyncLoadSlotCount; ++i) m_manager.update();
  EXPECT_GT(m_manager.pendingCount(), 0);
  ASSERT_GE(runToIdle(), 0);
  EXPECT_EQ(done.ids.size(), static_cast<size_t>(kAsyncLoadSlotCount));
  for (size_t i = 0; i < datas.size(); ++i) EXPECT_EQ(buffers[i], datas[i]) << i;
}

TEST_F(AsyncLoadManagerTest, StaysPendingUntilAnIOSlotIsFree) {
  const Bytes bytes = sampleBytes(500, 18);
  SFileInfo info = writeFile("a.bin", bytes);
  uint8_t scratch[kAsyncIOSlotCount][4];
  std::vector<int32_t> taken;
  // These reads are queued but not stepped, so they hold all the I/O slots and the manager cannot
  // get one.
  for (int32_t i = 0; i < kAsyncIOSlotCount; ++i) taken.push_back(asyncRead(info, 0, 4, scratch[i]));
  Bytes buffer(400);
  SCompletions done;
  const int32_t id = m_manager.request(makeRequest("a.bin", buffer.data(), 50, 400, 0, &done));
  m_manager.update();
  // The request must go back to pending instead of occupying a load slot without a read.
  EXPECT_EQ(m_manager.slotRequestId(0), 0);
  EXPECT_EQ(m_manager.pendingCount(), 1);
  asyncReleaseRead(taken[0]);
  m_manager.update();
  // The second update visits the second slot, so the request lands in slot 1 although slot 0 is
  // still empty.
  EXPECT_EQ(m_manager.slotRequestId(1), id);
  EXPECT_EQ(m_manager.pendingCount(), 0);
  // Releasing the other reads withdraws them from the queue, so the steps that follow carry out
  // only the manager's read.
  for (size_t i = 1; i < taken.size(); ++i) asyncReleaseRead(taken[i]);
  while (asyncIOStep()) {
  }
  ASSERT_GE(runToIdle(), 0);
  EXPECT_EQ(done.ids, std::vector<int32_t>{id});
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), bytes.begin() + 50));
}

TEST_F(AsyncLoadManagerTest, AFailedReadIsTriedAgain) {
  const Bytes bytes = sampleBytes(600, 19);
  writeFile("a.bin", bytes);
  // The entry claims more bytes than its file holds until the file is rewritten.
  SFileInfo entry;
  std::memset(&entry, 0, sizeof entry);
  std::strcpy(entry.name, "entry.bin");
  std::strcpy(entry.file, path("entry.dat").c_str());
  // Compression stays 0 from the memset, so this is a plain entry although it comes from the
  // packed map.
  entry.size = entry.uncompressedSize = 600;
  packedEntries()["entry.bin"] = entry;
  writeRaw(path("entry.dat"), asString(Bytes(bytes.begin(), bytes.begin() + 300)));
  Bytes buffer(600);
  SCompletions done;
  const int32_t id = m_manager.request(makeRequest("entry.bin", buffer.data(), 0, 600, 4, &done));
  m_manager.update();
  ASSERT_TRUE(asyncIOStep());
  // The first update started the load in slot 0. Eight more bring the turn back to slot 0, where
  // the failed read is noticed.
  for (int32_t i = 0; i < kAsyncLoadSlotCount; ++i) m_manager.update();
  EXPECT_TRUE(done.ids.empty());
  // After the failure the request may be waiting in the queue or may already have been started
  // again in slot 0. Exactly one of the two must hold, so it is neither lost nor doubled.
  EXPECT_EQ(m_manager.pendingCount() + (m_manager.slotRequestId(0) == id ? 1 : 0), 1);
  writeRaw(path("entry.dat"), asString(bytes));
  ASSERT_GE(runToIdle(), 0);
  EXPECT_EQ(done.ids, std::vector<int32_t>{id});
  EXPECT_EQ(buffer, bytes);
}

TEST_F(AsyncLoadManagerTest, CompletionMayQueueTheNextRequest) {
  const Bytes bytes = sampleBytes(256, 20);
  writeFile("a.bin", bytes);
  struct SChain {
    CAsyncLoadManager* manager;
    uint8_t second[64];
    int32_t calls = 0;
  } chain{&m_manager, {}};
  SAsyncLoadRequest first;
  first.fileName = "a.bin";
  static uint8_t firstBuffer[64];
  first.destination = firstBuffer;
  first.size = 64;
  first.userValue = &chain;
  // The lambda captures nothing, so it can serve as a plain callback. Its state travels through
  // userValue instead, and chain must outlive both loads.
  first.completion = [](SAsyncLoadRequest* request) {
    auto* state = static_cast<SChain*>(request->userValue);
    // The copied request below keeps the same callback and userValue, so this runs again for the
    // second load and has to stop there, or it would queue requests without end.
    if (++state->calls > 1) return;
    SAsyncLoadRequest next = *request;
    next.destination = state->second;
    // Bytes 128 to 191 differ in position from the first load's 0 to 63, so the check at the end
    // cannot pass on the first load's data.
    next.offset = 128;
    EXPECT_GT(state->manager->request(next), 0);
  };
  m_manager.request(first);
  ASSERT_GE(runToIdle(), 0);
  EXPECT_EQ(chain.calls, 2);
  EXPECT_TRUE(std::equal(chain.second, chain.second + 64, bytes.begin() + 128));
}

TEST_F(AsyncLoadManagerTest, RemovalsShrinkALargelyEmptyHeap) {
  uint8_t buffer[4];
  SCompletions done;
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < 200; ++i) ids.push_back(m_manager.request(makeRequest("a.bin", buffer, 0, 4, i, &done)));
  const int32_t grown = m_manager.pendingAllocated();
  ASSERT_GE(grown, 200);
  // The ids cancelled are the 190 with the lowest priorities, so the removals happen throughout
  // the heap and not just at its top.
  for (int32_t i = 0; i < 190; ++i) ASSERT_EQ(m_manager.cancelPending(ids[static_cast<size_t>(i)]), 1);
  EXPECT_EQ(m_manager.pendingCount(), 10);
  // The bound leaves the exact growth policy open: 10 entries must fit, but the room for 200 must
  // not be kept.
  EXPECT_LE(m_manager.pendingAllocated(), 32);
  EXPECT_GE(m_manager.pendingAllocated(), 10);
}

TEST_F(AsyncLoadManagerTest, ResetDropsEverything) {
  writeFile("a.bin", sampleBytes(2000, 21));
  Bytes buffer(1000);
  SCompletions done;
  // The three requests can share one buffer because none of them gets to finish.
  for (int32_t i = 0; i < 3; ++i) m_manager.request(makeRequest("a.bin", buffer.data(), 0, 1000, i, &done));
  m_manager.update();
  // One request is loading and two are pending at this point, so reset has to cover both states
  // and withdraw the queued read.
  m_manager.reset();
  EXPECT_FALSE(m_manager.isBusy());
  EXPECT_FALSE(asyncIOStep());
  EXPECT_EQ(runToIdle(), 0);
  EXPECT_TRUE(done.ids.empty());
}

TEST_F(AsyncLoadManagerTest, UpdateLiftsTheSynchronousOpenGuard) {
  const Bytes bytes = sampleBytes(300, 22);
  writeFile("a.bin", bytes);
  Bytes buffer(300);
  SCompletions done;
  m_manager.request(makeRequest("a.bin", buffer.data(), 0, 300, 0, &done));
  // The guard stays set for the whole run. The load must finish in spite of it, and update() must
  // put back the value it found, which is why 1 is expected afterwards.
  g_syncOpenGuard = 1;
  ASSERT_GE(runToIdle(), 0);
  EXPECT_EQ(g_syncOpenGuard, 1);
  // The guard is global, so it is cleared here for the tests that follow.
  g_syncOpenGuard = 0;
  EXPECT_EQ(buffer, bytes);
}

using AsyncLoadManagerDeathTest = AsyncLoadManagerTest;

TEST_F(AsyncLoadManagerDeathTest, MissingFileIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint8_t buffer[8];
  SCompletions done;
  // Queueing an unknown file succeeds, because the lookup waits until update() starts the request.
  // The child process runs the test from its beginning, so it queues this request itself before it
  // reaches the update.
  m_manager.request(makeRequest("nowhere.bin", buffer, 0, 8, 0, &done));
  EXPECT_EXIT(m_manager.update(), ::testing::ExitedWithCode(1), "Couldn't get file info for nowhere.bin");
}

TEST_F(AsyncLoadManagerDeathTest, RegionBeyondTheDataIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  writeFile("a.bin", sampleBytes(100, 23));
  uint8_t buffer[16];
  SCompletions done;
  // 90 + 16 = 106 is more than the 100 bytes in the file. asyncRead answers such a region with 0,
  // but the manager treats it as fatal when it starts the request.
  m_manager.request(makeRequest("a.bin", buffer, 90, 16, 0, &done));
  EXPECT_EXIT(m_manager.update(), ::testing::ExitedWithCode(1),
              "CAsyncLoadManager::startNext - 16 bytes at 90 asked of 'a.bin', which holds 100");
}

TEST_F(AsyncLoadManagerDeathTest, CorruptCompressedDataIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  writeRaw(path("bad.dat"), asString(noiseBytes(400, 24)));
  SFileInfo entry;
  std::memset(&entry, 0, sizeof entry);
  std::strcpy(entry.name, "bad.bin");
  std::strcpy(entry.file, path("bad.dat").c_str());
  entry.size = 400;
  entry.uncompressedSize = 4000;
  entry.compression = kCompressionDBC;
  packedEntries()["bad.bin"] = entry;
  Bytes buffer(4000);
  SCompletions done;
  m_manager.request(makeRequest("bad.bin", buffer.data(), 0, 4000, 0, &done));
  // The error appears only after the read has arrived and decompression begins, so a single update
  // would not be enough.
  EXPECT_EXIT(runToIdle(), ::testing::ExitedWithCode(1), "Decompression error in asynchronous load manager");
}

TEST_F(AsyncLoadManagerDeathTest, DataEndingEarlyIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Bytes bytes = sampleBytes(3000, 25);
  writePacked("short.bin", kCompressionLZW, bytes);
  packedEntries()["short.bin"].uncompressedSize = 5000;  // more than the data holds
  Bytes buffer(5000);
  SCompletions done;
  // The request fits the claimed 5000 bytes and so passes the range check at the start. The
  // decompressor delivers 3000, and then the input is used up with 2000 bytes still owed.
  m_manager.request(makeRequest("short.bin", buffer.data(), 0, 5000, 0, &done));
  EXPECT_EXIT(runToIdle(), ::testing::ExitedWithCode(1),
              "Out of physical file input without reaching desired output length.");
}

// Does not build on AsyncLoadTestBase, because that fixture starts the I/O without a worker. The
// test registers the lookup hooks itself.
class AsyncLoadWorkerTest : public CTempFolderTest {
 protected:
  void TearDown() override {
    m_manager.reset();
    shutdownAsyncIO();
    packedEntries().clear();
    CTempFolderTest::TearDown();
  }
  CAsyncLoadManager m_manager;
};

TEST_F(AsyncLoadWorkerTest, LoadsThroughTheWorkerThread) {
  initAsyncIO(true);
  addGetFileInfoHook(packedEntryHook);
  addGetFileInfoHook(getDiskFileInfo);
  const Bytes plain = noiseBytes(100000, 26);
  const Bytes text = sampleBytes(120000, 27);
  writeRaw(m_dir + "/plain.bin", asString(plain));
  const codec_test::SRunResult packed = codec_test::runNumber(kCompressionPipeHuffman, true, text);
  ASSERT_TRUE(packed.ok);
  writeRaw(m_dir + "/text.dat", asString(packed.output));
  SFileInfo entry;
  std::memset(&entry, 0, sizeof entry);
  std::strcpy(entry.name, "text.bin");
  std::strcpy(entry.file, (m_dir + "/text.dat").c_str());
  // This file has no header in front of the data, so the offset stays 0 from the memset.
  entry.size = static_cast<int32_t>(packed.output.size());
  entry.uncompressedSize = static_cast<int32_t>(text.size());
  entry.compression = kCompressionPipeHuffman;
  packedEntries()["text.bin"] = entry;

  Bytes plainBuffer(plain.size());
  Bytes textBuffer(text.size());
  SCompletions done;
  m_manager.request(makeRequest("plain.bin", plainBuffer.data(), 0, 100000, 0, &done));
  m_manager.request(makeRequest("text.bin", textBuffer.data(), 0, 120000, 0, &done));
  // There is no asyncIOStep here: the worker carries out the reads, and stepping beside it is
  // fatal. The sleep leaves the worker time between updates.
  while (m_manager.isBusy()) {
    m_manager.update();
    sleepSeconds(0.0005);
  }
  // Only the number of completions is checked, since which load finishes first depends on the
  // worker's timing.
  EXPECT_EQ(done.ids.size(), 2u);
  EXPECT_EQ(plainBuffer, plain);
  EXPECT_EQ(textBuffer, text);
}

// ---------------------------------------------------------------- async stream

using AsyncStreamTest = AsyncLoadTestBase;

TEST_F(AsyncStreamTest, BytesNotArrivedYetReadAsMinusOneThenArrive) {
  const Bytes bytes = sampleBytes(1000, 30);
  const SFileInfo info = writeFile("stream.bin", bytes);
  CInStreamFileAsync stream;
  ASSERT_TRUE(stream.open(info, 128, nullptr, 16));
  EXPECT_TRUE(stream.isOpen());
  // The first look at the stream starts a read and returns at once with -1. The bytes can be had
  // only after that read has been carried out.
  EXPECT_EQ(stream.peekChar(), -1);
  EXPECT_NE(stream.readInFlight(), 0);
  uint8_t buffer[10];
  // read returns 0 while bytes are still on their way, and eof stays 0 with it. At the real end
  // read returns -1, so a caller can tell waiting from finished.
  EXPECT_EQ(stream.read(buffer, 10), 0);
  EXPECT_EQ(stream.eof(), 0);
  ASSERT_TRUE(asyncIOStep());
  EXPECT_EQ(stream.peekChar(), bytes[0]);
  EXPECT_EQ(stream.read(buffer, 10), 10);
  EXPECT_EQ(0, std::memcmp(buffer, bytes.data(), 10));
  EXPECT_EQ(stream.tell(), 10);
}

TEST_F(AsyncStreamTest, ReadsAWholeFileAsItArrives) {
  const Bytes bytes = noiseBytes(5000, 31);
  const SFileInfo info = writeFile("stream.bin", bytes);
  // 63 is one less than half of the 128-byte buffer, and 0 is the other extreme.
  for (int32_t threshold : {0, 20, 63}) {
    CInStreamFileAsync stream;
    ASSERT_TRUE(stream.open(info, 128, nullptr, threshold));
    Bytes got;
    // 37 does not divide the 64 bytes of a buffer half, so reads keep crossing from one half into
    // the other at changing places.
    uint8_t buffer[37];
    int32_t rounds = 0;
    while (got.size() < bytes.size() && ++rounds < 10000) {
      const int32_t n = stream.read(buffer, sizeof buffer);
      ASSERT_GE(n, 0);
      got.insert(got.end(), buffer, buffer + n);
      // A short read means the stream has run dry, so only then is the I/O allowed to move on.
      if (n < static_cast<int32_t>(sizeof buffer)) asyncIOStep();
    }
    EXPECT_EQ(got, bytes) << threshold;
    EXPECT_EQ(stream.eof(), 1);
    EXPECT_EQ(stream.read(buffer, 1), -1);
    EXPECT_EQ(stream.peekChar(), -1);
  }
}

TEST_F(AsyncStreamTest, GetCharAdvancesOnlyOnDeliveredBytes) {
  const Bytes bytes = sampleBytes(300, 32);
  const SFileInfo info = writeFile("stream.bin", bytes);
  // The caller's storage is declared before the stream, so it is destroyed after it and outlives
  // any read into it.
  uint8_t storage[64];
  CInStreamFileAsync stream;
  ASSERT_TRUE(stream.open(info, 64, storage, 8));
  Bytes got;
  for (int32_t guard = 0; guard < 100000 && got.size() < bytes.size(); ++guard) {
    const int32_t c = stream.getChar();
    if (c < 0) {
      EXPECT_EQ(c, -1);
      asyncIOStep();
      continue;
    }
    got.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(stream.tell(), static_cast<int32_t>(got.size()));
  }
  EXPECT_EQ(got, bytes);
  // getChar returns -1 both while waiting and at the end, so the value alone does not tell the two
  // apart; eof does.
  EXPECT_EQ(stream.getChar(), -1);
}

TEST_F(AsyncStreamTest, RefillsTheLaterHalfOnlyWhenLessThanHalfABufferIsAhead) {
  const Bytes bytes = sampleBytes(1000, 33);
  const SFileInfo info = writeFile("stream.bin", bytes);
  CInStreamFileAsync stream;
  ASSERT_TRUE(stream.open(info, 128, nullptr, 0));
  ASSERT_EQ(stream.seek(300, 0), 1);  // first half asked for 300..363
  asyncIOStep();
  ASSERT_EQ(stream.seek(100, 0), 1);  // second half asked for 100..163
  asyncIOStep();
  EXPECT_EQ(stream.peekChar(), bytes[100]);
  // The first half lies later in the file although it was filled earlier. This out-of-order state
  // is what the refill has to handle.
  EXPECT_EQ(stream.halfStart(0), 300);
  EXPECT_EQ(stream.halfLength(0), 64);
  EXPECT_EQ(stream.halfStart(1), 100);
  EXPECT_EQ(stream.halfLength(1), 64);
  // Exactly half a buffer ahead: no refill.
  EXPECT_EQ(stream.available(), 64);
  EXPECT_EQ(stream.readInFlight(), 0);
  EXPECT_EQ(stream.getChar(), bytes[100]);
  // One byte fewer: the half that starts later (the first) is refilled with
  // the bytes following the second.
  EXPECT_EQ(stream.peekChar(), bytes[101]);
  EXPECT_NE(stream.readInFlight(), 0);
  // The half counts as empty from the moment its refill is queued, because its old bytes are about
  // to be overwritten.
  EXPECT_EQ(stream.halfLength(0), 0);
  asyncIOStep();
  // A finished read becomes visible only when the stream looks at it, and fillBuffer does so
  // without taking a byte.
  stream.fillBuffer();
  EXPECT_EQ(stream.halfStart(0), 164);
  EXPECT_EQ(stream.halfLength(0), 64);
  // The position is 101, so 63 bytes (101 to 163) are left in the second half, followed by the 64
  // bytes from 164 in the first.
  EXPECT_EQ(stream.available(), 63 + 64);
}

TEST_F(AsyncStreamTest, SeekingMovesWithinTheFile) {
  const Bytes bytes = sampleBytes(500, 34);
  const SFileInfo info = writeFile("stream.bin", bytes);
  CInStreamFileAsync stream;
  ASSERT_TRUE(stream.open(info, 100, nullptr, 0));
  // The second argument picks the origin: 0 is the start, 1 the current position and 2 the end. A
  // target outside 0 to 500 or an unknown origin such as 3 is refused.
  EXPECT_EQ(stream.seek(501, 0), 0);
  EXPECT_EQ(stream.seek(-1, 0), 0);
  EXPECT_EQ(stream.seek(1, 2), 0);
  EXPECT_EQ(stream.seek(0, 3), 0);
  ASSERT_EQ(stream.seek(-10, 2), 1);
  EXPECT_EQ(stream.tell(), 490);
  asyncIOStep();
  uint8_t buffer[20];
  // Only 10 bytes remain after position 490, so the read is cut short at the end of the file.
  EXPECT_EQ(stream.read(buffer, 20), 10);
  EXPECT_EQ(0, std::memcmp(buffer, bytes.data() + 490, 10));
  // The read above left the position at 500, and 500 - 250 = 250.
  ASSERT_EQ(stream.seek(-250, 1), 1);
  EXPECT_EQ(stream.tell(), 250);
  // The end itself is a valid position, one past the last byte, and counts as end of file at once.
  ASSERT_EQ(stream.seek(500, 0), 1);
  EXPECT_EQ(stream.eof(), 1);
}

TEST_F(AsyncStreamTest, OpenRefusesCompressedEntriesAndClosedStreamsAnswerErrors) {
  const SFileInfo plain = writeFile("stream.bin", sampleBytes(100, 35));
  SFileInfo packed = plain;
  packed.compression = kCompressionLZW;
  CInStreamFileAsync stream;
  EXPECT_FALSE(stream.open(packed, 128, nullptr, 0));
  // A buffer of one byte cannot be split into two halves.
  EXPECT_FALSE(stream.open(plain, 1, nullptr, 0));
  EXPECT_FALSE(stream.isOpen());
  uint8_t buffer[4];
  // A stream that is not open answers -2 here, apart from the -1 that means no byte yet or the
  // end.
  EXPECT_EQ(stream.peekChar(), -2);
  EXPECT_EQ(stream.getChar(), -2);
  EXPECT_EQ(stream.read(buffer, 4), -2);
  EXPECT_EQ(stream.eof(), -1);
  EXPECT_EQ(stream.seek(0, 0), 0);
}

TEST_F(AsyncStreamTest, ClosingWithdrawsTheReadInFlight) {
  const SFileInfo info = writeFile("stream.bin", sampleBytes(100, 36));
  CInStreamFileAsync stream;
  ASSERT_TRUE(stream.open(info, 32, nullptr, 0));
  EXPECT_EQ(stream.peekChar(), -1);
  // The slot number is kept because after close the stream can no longer be asked for it.
  const int32_t slot = stream.readInFlight();
  ASSERT_NE(slot, 0);
  stream.close();
  EXPECT_EQ(asyncReadState(slot), kAsyncIOFree);
  EXPECT_FALSE(asyncIOStep());
  EXPECT_FALSE(stream.isOpen());
}

using AsyncStreamDeathTest = AsyncStreamTest;

TEST_F(AsyncStreamDeathTest, GetCharAtIsNotSupported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const SFileInfo info = writeFile("stream.bin", sampleBytes(100, 37));
  CInStreamFileAsync stream;
  ASSERT_TRUE(stream.open(info, 32, nullptr, 0));
  EXPECT_EXIT(stream.getCharAt(0), ::testing::ExitedWithCode(1), "CInStreamFileAsync does not support getCharAt");
}

TEST_F(AsyncStreamDeathTest, AFailedReadIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SFileInfo info = writeFile("stream.bin", sampleBytes(100, 38));
  info.size = info.uncompressedSize = 200;  // longer than the file
  CInStreamFileAsync stream;
  ASSERT_TRUE(stream.open(info, 64, nullptr, 0));
  // Each half holds 32 bytes, so the read asks for 120 to 151. That is inside the claimed 200
  // bytes but past the real 100, so it is accepted and then fails when stepped.
  ASSERT_EQ(stream.seek(120, 0), 1);
  asyncIOStep();
  // The failure is raised when the stream next looks at its read. The load manager tries a failed
  // read again, but the stream gives up.
  EXPECT_EXIT(stream.peekChar(), ::testing::ExitedWithCode(1), "Error with async read request from 'stream.bin' in '");
}

TEST_F(AsyncStreamDeathTest, ARefusedReadIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const SFileInfo info = writeFile("stream.bin", sampleBytes(100, 39));
  uint8_t scratch[kAsyncIOSlotCount][4];
  // The reads take all the slots and are not released here; the fixture's shutdownAsyncIO frees
  // them.
  for (int32_t i = 0; i < kAsyncIOSlotCount; ++i) asyncRead(info, 0, 4, scratch[i]);
  CInStreamFileAsync stream;
  // Opening succeeds with no slot free, because the first read is issued only when bytes are asked
  // for. The manager would wait for a slot, but for the stream a refused read is fatal.
  ASSERT_TRUE(stream.open(info, 64, nullptr, 0));
  EXPECT_EXIT(stream.peekChar(), ::testing::ExitedWithCode(1), "Error issuing async read request from 'stream.bin' in '");
}

}  // namespace
