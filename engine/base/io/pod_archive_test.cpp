/*
 * Exercises mounting, lookup, reading, ordering, searching, reporting and dismounting of POD
 * archives, using archive files that the tests build themselves. A typical test fills a
 * CPodTestWriter, saves the result in the fixture's temporary folder, mounts it into m_pods
 * through mountError and reads entries back through readThrough to compare them with the bytes
 * that went in. Damaged archives come from a table of functions that patch a well-formed image
 * before it is saved. Some tests also change process-wide state (g_pod, the file-info hooks, the
 * message hooks) and restore it, because later tests in the same process share it.
 */
#include "base/io/pod_archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/codec/codec.h"
#include "base/core/engine_string.h"
#include "base/io/file_stream.h"
#include "base/io/memory_stream.h"
#include "base/core/message_hooks.h"
#include "base/io/pod_test_writer.h"
#include "base/io/temp_folder_test_util.h"

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Deterministic test data: the generator steps once per byte, so equal arguments give equal bytes
// and a test can call this again for the expected content instead of keeping a copy. In each group
// of 21 positions the first 7 are letters from a to d, and the other 14 take the low byte of state
// >> 16.
std::vector<uint8_t> patternBytes(int32_t count, uint32_t seed) {
  std::vector<uint8_t> bytes;
  uint32_t state = seed;
  for (int32_t i = 0; i < count; ++i) {
    // The arithmetic is unsigned, so the product wraps modulo 2^32; with a signed type the
    // overflow would be undefined.
    state = state * 1103515245u + 12345u;
    // Runs and repeats, so that every method has something to compress.
    bytes.push_back(static_cast<uint8_t>((i / 7) % 3 == 0 ? 'a' + (state >> 16) % 4 : (state >> 16)));
  }
  return bytes;
}

// Runs the compressor for one compression number over the data and returns the form to store.
// convert must take the whole input in a single call; finish then writes what the codec still
// holds and is repeated for as long as it reports a full output. The codec belongs to this
// function and is destroyed here.
std::vector<uint8_t> compress(int32_t number, const std::vector<uint8_t>& data) {
  CCodec* codec = getCompressor(number, true);
  codec->reset();
  CInStreamMemory input(data.data(), static_cast<int32_t>(data.size()));
  COutStreamMemory output;
  EXPECT_EQ(codec->convert(&input, &output), kCodecInputUsed);
  int32_t result;
  while ((result = codec->finish(&output)) == kCodecOutputFull) {
  }
  EXPECT_EQ(result, kCodecDone);
  destroyCodec(codec);
  return std::vector<uint8_t>(output.getData(), output.getData() + output.getLength());
}

// Every test runs in a fresh temporary folder that it makes the working
// folder, as the game's archives lie in its working folder.
class PodArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In the threadsafe style GoogleTest starts the test program anew for a death test and runs
    // the test up to its EXPECT_EXIT statement, so the child process goes through this SetUp as
    // well.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_TRUE(m_folder.ok());
    m_dir = m_folder.path();
  }

  // The handle cache outlives a single test, so it is shut down here, after the archives have been
  // dismounted, and the next test starts without handles to this folder's files.
  void TearDown() override {
    m_pods.dismountAll();
    shutdownFileHandleCache();
  }

  // The path cache is invalidated after each write, because a test may create or overwrite a file
  // after the folder has already been searched. A failed ASSERT leaves just this helper, not the
  // calling test, which then goes on and usually fails at its mount.
  void write(const CPodTestWriter& writer, const std::string& name) {
    ASSERT_TRUE(writer.writeFile(m_dir + "/" + name));
    invalidateDiskPathCache();
  }

  void writeBytes(const std::vector<uint8_t>& bytes, const std::string& name) {
    ASSERT_TRUE(writeBytesToFile(m_dir + "/" + name, bytes));
    invalidateDiskPathCache();
  }

  // Mounts and returns the error text ("" on success).
  std::string mountError(const char* name) {
    // An error does not mean that nothing was mounted: when a further archive is refused, the one
    // naming it stays in the set. Tests that care therefore check count() too.
    String error;
    if (m_pods.mount(name, &error)) return "";
    return error.c_str();
  }

  // Reads a whole file through the archive set as the file layer would.
  std::vector<uint8_t> readThrough(const char* name) {
    // findEntry takes the name from info and fills in the remaining fields, so the same structure
    // can then be handed to openInfo.
    SFileInfo info{};
    strcpy(info.name, name);
    EXPECT_TRUE(m_pods.findEntry(&info)) << name;
    CInStreamFile stream;
    EXPECT_TRUE(stream.openInfo(info, true));
    std::vector<uint8_t> bytes(static_cast<size_t>(info.uncompressedSize));
    // An empty vector may have a null data pointer and there is nothing to read, so an entry of
    // size 0 goes straight to the end check.
    if (!bytes.empty()) {
      EXPECT_EQ(stream.read(bytes.data(), info.uncompressedSize), info.uncompressedSize);
    }
    // The stream must end exactly at the promised size; an entry yielding more bytes than its
    // directory states fails here.
    EXPECT_EQ(stream.getChar(), -1);
    return bytes;
  }

  // Declared first, so it is destroyed last, after m_pods has gone.
  CTestWorkingFolder m_folder{"pod_archive_test"};
  std::string m_dir;
  CPod m_pods;
};

TEST_F(PodArchiveTest, Version3ReportsStoredSizesUncompressed) {
  CPodTestWriter writer(3);
  writer.addFile("a.bin", patternBytes(10, 1));
  writer.addFile("b.bin", patternBytes(20, 2));
  write(writer, "V3.POD");
  ASSERT_EQ(mountError("V3.POD"), "");

  const CPodFile* pod = m_pods.pod(0);
  EXPECT_EQ(pod->version(), 300);
  ASSERT_EQ(pod->entryCount(), 2);
  SFileInfo info{};
  strcpy(info.name, "a.bin");
  ASSERT_TRUE(m_pods.findEntry(&info));
  EXPECT_EQ(info.size, 10);
  // A version 3 record has no field for the uncompressed size or the compression, so the reader
  // has to supply them: the stored size serves as both sizes, and the compression is 0.
  EXPECT_EQ(info.uncompressedSize, 10);
  EXPECT_EQ(info.compression, 0);
  // The data follows the 288-byte header directly, so the first entry starts at 288 and the
  // second, after 10 bytes, at 298.
  EXPECT_EQ(info.offset, 288);
  EXPECT_EQ(info.location, kFileLocationArchive);
  EXPECT_EQ(info.time, 0);
  strcpy(info.name, "B.BIN");
  ASSERT_TRUE(m_pods.findEntry(&info));
  EXPECT_EQ(info.size, 20);
  EXPECT_EQ(info.uncompressedSize, 20);
  EXPECT_EQ(info.compression, 0);
  EXPECT_EQ(info.offset, 298);
  // The data ends at 318, two 20-byte records put the names at 358, and the names take 2 * (5 + 1)
  // = 12 bytes, so the expected end is 370.
  EXPECT_EQ(pod->namesEnd(), writer.namesOffset() + writer.namesSize());

  EXPECT_EQ(readThrough("a.bin"), patternBytes(10, 1));
  EXPECT_EQ(readThrough("b.bin"), patternBytes(20, 2));
}

TEST_F(PodArchiveTest, EveryVersionMountsAndReadsBackItsFiles) {
  for (int32_t version : {3, 4, 5}) {
    CPodTestWriter writer(version);
    writer.priority = 7;
    writer.keptValue1 = 11;
    writer.keptValue2 = 12;
    writer.text2 = "second";
    writer.text3 = "third";
    // Puts 2 * 264 zero bytes behind the names block, so the mount must accept an archive that
    // does not end with its names.
    writer.recordCount = 2;
    // Unsorted names with folders: the directory is sorted on mount.
    writer.addFile("world\\Lake.lvl", "level text\r\n");
    writer.addFile("art\\lake.tex", patternBytes(5000, 3));
    writer.addFile("empty.txt", "");
    writer.addFile("Art\\Boat.tex", patternBytes(4097, 4));
    const std::string name = "V" + std::to_string(version) + ".POD";
    write(writer, name);
    ASSERT_EQ(mountError(name.c_str()), "") << version;

    // Archives of earlier rounds stay mounted, and a new one is appended, so the last index is the
    // one just mounted.
    const CPodFile* pod = m_pods.pod(m_pods.count() - 1);
    EXPECT_EQ(pod->version(), version * 100);
    EXPECT_EQ(pod->priority(), 7);
    EXPECT_EQ(pod->keptValue1(), 11);
    EXPECT_EQ(pod->keptValue2(), 12);
    EXPECT_STREQ(pod->text(0), "test archive");
    EXPECT_STREQ(pod->text(1), "second");
    EXPECT_STREQ(pod->text(2), "third");
    // Versions 3 and 4 have no such field and version 5 holds 80 zero bytes here, so each reports
    // an empty name.
    EXPECT_STREQ(pod->nextArchive(), "");
    ASSERT_EQ(pod->entryCount(), 4);
    // The indexes follow the sorted names, not the order of adding, and the names keep the letter
    // case they were stored with.
    EXPECT_STREQ(pod->entry(0).name, "Art\\Boat.tex");
    EXPECT_STREQ(pod->entry(1).name, "art\\lake.tex");
    EXPECT_STREQ(pod->entry(2).name, "empty.txt");
    EXPECT_STREQ(pod->entry(3).name, "world\\Lake.lvl");

    EXPECT_EQ(readThrough("WORLD\\LAKE.LVL"), bytesOf("level text\r\n"));
    EXPECT_EQ(readThrough("art\\lake.tex"), patternBytes(5000, 3));
    EXPECT_EQ(readThrough("art\\boat.tex"), patternBytes(4097, 4));
    EXPECT_EQ(readThrough("empty.txt"), std::vector<uint8_t>());

    // Names are looked up exactly as asked: the other separator is another name.
    SFileInfo info{};
    strcpy(info.name, "art/lake.tex");
    EXPECT_FALSE(m_pods.findEntry(&info));
    strcpy(info.name, "lake.tex");
    EXPECT_FALSE(m_pods.findEntry(&info));
  }
  EXPECT_EQ(m_pods.count(), 3);
}

// Stores one entry per compression number, 0 included, and reads each back. The originals are kept
// at the index equal to their number, so the second loop can use the number for the file name, the
// expected compression and the expected bytes alike.
TEST_F(PodArchiveTest, CompressedEntriesReadBackThroughTheirCodec) {
  CPodTestWriter writer(4);
  std::vector<std::vector<uint8_t>> originals;
  for (int32_t number = 0; number < kCompressionCount; ++number) {
    // Multiples of 4 bytes: the two- and four-byte run-length methods take whole elements.
    originals.push_back(patternBytes(3000 + number * 516, 10 + number));
    const std::vector<uint8_t> stored = compress(number, originals.back());
    writer.addStored("data\\file" + std::to_string(number) + ".bin", stored,
                     static_cast<int32_t>(originals.back().size()), number);
  }
  write(writer, "PACKED.POD");
  ASSERT_EQ(mountError("PACKED.POD"), "");

  for (int32_t number = 0; number < kCompressionCount; ++number) {
    const std::string name = "data\\file" + std::to_string(number) + ".bin";
    SFileInfo info{};
    strcpy(info.name, name.c_str());
    ASSERT_TRUE(m_pods.findEntry(&info));
    EXPECT_EQ(info.compression, number);
    EXPECT_EQ(readThrough(name.c_str()), originals[number]) << "compression " << number;
  }
}

TEST_F(PodArchiveTest, HookAnswersTheFileLayerBeforeTheDisk) {
  CPodTestWriter writer(4);
  writer.addFile("settings.ini", "from the archive");
  write(writer, "HOOK.POD");
  writeBytes(bytesOf("from the disk"), "settings.ini");
  ASSERT_EQ(mountError("HOOK.POD"), "");

  CPod* saved = g_pod;
  g_pod = &m_pods;
  // The order of registration matters: the archive hook goes in first and so is asked before the
  // disk hook, although both could answer for settings.ini.
  addGetFileInfoHook(podFileInfoHook);
  addGetFileInfoHook(getDiskFileInfo);
  CInStreamFile stream;
  ASSERT_TRUE(stream.open("settings.ini", true));
  char text[64] = {};
  // Asking for 63 bytes yields the entry's 16, not the 13 of the disk file. The rest of the array
  // stays zero and ends the string for the comparison below.
  EXPECT_EQ(stream.read(text, sizeof text - 1), 16);
  EXPECT_STREQ(text, "from the archive");
  stream.close();
  // Names no archive holds fall through to the disk.
  writeBytes(bytesOf("loose"), "loose.txt");
  EXPECT_EQ(getFileSize(nullptr, "loose.txt"), 5);
  removeGetFileInfoHook(getDiskFileInfo);
  removeGetFileInfoHook(podFileInfoHook);

  // Without an archive set the hook must decline and not touch g_pod, so that a lookup can go on
  // to other hooks.
  g_pod = nullptr;
  SFileInfo info{};
  strcpy(info.name, "settings.ini");
  EXPECT_FALSE(podFileInfoHook(&info));
  // m_pods dies with the fixture, so g_pod must not be left pointing to it.
  g_pod = saved;
}

// The test mounts FIRST.POD alone, so the archive at index 1 can come only from following its
// nextArchive field. Both files have to exist before the mount, since the further one is opened
// during it.
TEST_F(PodArchiveTest, FurtherArchiveIsMountedAfterTheOneNamingIt) {
  CPodTestWriter first(5);
  first.nextArchive = "SECOND.POD";
  first.addFile("one.txt", "1");
  CPodTestWriter second(5);
  second.addFile("two.txt", "2");
  write(first, "FIRST.POD");
  write(second, "SECOND.POD");
  ASSERT_EQ(mountError("FIRST.POD"), "");
  ASSERT_EQ(m_pods.count(), 2);
  EXPECT_STREQ(m_pods.pod(0)->nextArchive(), "SECOND.POD");
  EXPECT_EQ(readThrough("two.txt"), bytesOf("2"));
  EXPECT_NE(strstr(m_pods.pod(1)->path(), "SECOND.POD"), nullptr);
}

TEST_F(PodArchiveTest, ChainThatReturnsToAnArchiveItMountedStops) {
  CPodTestWriter a(5);
  a.nextArchive = "B.POD";
  a.addFile("a.txt", "a");
  CPodTestWriter b(5);
  // Names are compared without regard to letter case; otherwise a.pod would count as an archive
  // not yet mounted.
  b.nextArchive = "a.pod";  // the first one again, in another letter case
  b.addFile("b.txt", "b");
  CPodTestWriter self(5);
  self.nextArchive = "SELF.POD";
  self.addFile("s.txt", "s");
  write(a, "A.POD");
  write(b, "B.POD");
  write(self, "SELF.POD");

  // A names B and B names A again, so the walk ends with two archives instead of going round for
  // ever. SELF.POD names itself and adds just one, which makes three.
  ASSERT_EQ(mountError("A.POD"), "");
  EXPECT_EQ(m_pods.count(), 2);
  ASSERT_EQ(mountError("SELF.POD"), "");
  EXPECT_EQ(m_pods.count(), 3);
  // Mounting the chain again replaces its archives instead of adding them.
  ASSERT_EQ(mountError("B.POD"), "");
  EXPECT_EQ(m_pods.count(), 3);
}

TEST_F(PodArchiveTest, FurtherArchiveNamesMustStayInTheGameFolders) {
  // The names cover a step up, a step up hidden behind a sub-folder, a drive letter, and an
  // absolute path with either separator.
  for (const char* bad :
       {"..\\OUT.POD", "sub/../../OUT.POD", "C:\\OUT.POD", "\\tmp\\OUT.POD", "/tmp/OUT.POD"}) {
    CPodTestWriter writer(5);
    writer.nextArchive = bad;
    writer.addFile("x.txt", "x");
    write(writer, "NAMER.POD");
    // The text quotes the name as the archive gives it, with its separators unchanged.
    EXPECT_EQ(mountError("NAMER.POD"), std::string("Invalid archive name '") + bad + "'");
    // The archive itself stays mounted; only the further one is refused.
    EXPECT_EQ(m_pods.count(), 1);
  }
  // A relative name in a sub-folder is fine.
  ASSERT_EQ(mkdir((m_dir + "/sub").c_str(), 0755), 0);
  CPodTestWriter inner(4);
  inner.addFile("inner.txt", "i");
  write(inner, "sub/INNER.POD");
  CPodTestWriter writer(5);
  // The backslash in the stored name has to lead to the file written above as sub/INNER.POD.
  writer.nextArchive = "sub\\INNER.POD";
  write(writer, "NAMER.POD");
  EXPECT_EQ(mountError("NAMER.POD"), "");
  EXPECT_EQ(m_pods.count(), 2);
}

// A further archive that cannot be opened makes the mount report failure, yet the archive naming
// it remains, so the count is 1 and not 0.
TEST_F(PodArchiveTest, MissingFurtherArchiveReportsItsError) {
  CPodTestWriter writer(5);
  writer.nextArchive = "ABSENT.POD";
  write(writer, "NAMER.POD");
  EXPECT_EQ(mountError("NAMER.POD"), "File not found");
  EXPECT_EQ(m_pods.count(), 1);
}

TEST_F(PodArchiveTest, MountingTheSameFileAgainReplacesIt) {
  CPodTestWriter writer(4);
  writer.addFile("x.txt", "old");
  write(writer, "SAME.POD");
  ASSERT_EQ(mountError("SAME.POD"), "");
  CPodTestWriter newer(4);
  newer.addFile("x.txt", "new!");
  write(newer, "SAME.POD");
  // The other letter case must still be recognised as the mounted file. The new content is one
  // byte longer than the old, so a stale directory would show in the size as well as in the text.
  ASSERT_EQ(mountError("same.pod"), "");
  ASSERT_EQ(m_pods.count(), 1);
  EXPECT_EQ(readThrough("x.txt"), bytesOf("new!"));
}

// Sorting is a separate step: mounting alone keeps the mount order, and sortByPriority then puts
// the smallest number first. The sort has to be stable, because P500A.POD was mounted before
// P500B.POD and must stay ahead of it.
TEST_F(PodArchiveTest, SmallerPriorityAnswersFirstAndEqualPrioritiesKeepMountOrder) {
  struct {
    const char* file;
    int32_t priority;
    const char* content;
  } archives[] = {{"P500A.POD", 500, "500a"},
                  {"P100.POD", 100, "100"},
                  {"P500B.POD", 500, "500b"},
                  {"P300.POD", 300, "300"}};
  for (const auto& archive : archives) {
    CPodTestWriter writer(4);
    writer.priority = archive.priority;
    writer.addFile("shared.txt", archive.content);
    write(writer, archive.file);
    ASSERT_EQ(mountError(archive.file), "");
  }
  // Before ordering, the first mounted answers.
  EXPECT_EQ(readThrough("shared.txt"), bytesOf("500a"));
  m_pods.sortByPriority();
  EXPECT_EQ(readThrough("shared.txt"), bytesOf("100"));
  const int32_t expected[] = {100, 300, 500, 500};
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(m_pods.pod(i)->priority(), expected[i]);
  EXPECT_NE(strstr(m_pods.pod(2)->path(), "P500A.POD"), nullptr);
  EXPECT_NE(strstr(m_pods.pod(3)->path(), "P500B.POD"), nullptr);

  // Later archives move down when one is removed, so dismounting index 0 twice takes away
  // priorities 100 and 300 and leaves P500A.POD in front.
  m_pods.dismount(0);
  m_pods.dismount(0);
  EXPECT_EQ(readThrough("shared.txt"), bytesOf("500a"));
}

TEST_F(PodArchiveTest, HundredAndFirstMountFails) {
  // The bound is inclusive, so one more archive is written than can be mounted.
  for (int32_t i = 0; i <= kMaxPods; ++i) {
    CPodTestWriter writer(3);
    writer.addFile("f" + std::to_string(i), "x");
    write(writer, "N" + std::to_string(i) + ".POD");
  }
  for (int32_t i = 0; i < kMaxPods; ++i) {
    ASSERT_EQ(mountError(("N" + std::to_string(i) + ".POD").c_str()), "");
  }
  // N100.POD is the extra file only while kMaxPods is 100; the number in this name has to follow
  // that constant.
  EXPECT_EQ(mountError("N100.POD"), "Too many PODs already mounted");
  EXPECT_EQ(m_pods.count(), kMaxPods);
  // Re-mounting one that is mounted frees its slot first.
  EXPECT_EQ(mountError("N5.POD"), "");
  EXPECT_EQ(m_pods.count(), kMaxPods);
}

TEST_F(PodArchiveTest, DismountByPathRemovesOnlyThatFile) {
  for (const char* name : {"ONE.POD", "TWO.POD"}) {
    CPodTestWriter writer(4);
    write(writer, name);
    ASSERT_EQ(mountError(name), "");
  }
  // A path that matches no mounted archive changes nothing and is no error. The next call shows
  // that the letter case of the path does not matter.
  m_pods.dismountByPath("missing.pod");
  EXPECT_EQ(m_pods.count(), 2);
  m_pods.dismountByPath("one.pod");
  ASSERT_EQ(m_pods.count(), 1);
  EXPECT_NE(strstr(m_pods.pod(0)->path(), "TWO.POD"), nullptr);
}

// ---------------------------------------------------------------------------
// Damaged archives: each fails cleanly with its text and leaves nothing mounted.

struct SCorruption {
  // Printed when a case fails, since the whole table runs inside one test.
  const char* what;
  int32_t version;
  // A plain function pointer, so the lambdas in the table cannot capture anything; the writer is
  // passed in to supply the offsets of the fields to damage.
  void (*damage)(const CPodTestWriter& writer, std::vector<uint8_t>& bytes);
  const char* error;
};

// The image these functions receive holds first.txt and second.txt with 5 + 6 data bytes and 10 +
// 11 name bytes. In version 4 the directory is at 299, the names are at 355 and the file ends at
// 376. Within a directory record, the name offset is at 0, the stored size at 4, the data offset
// at 8, the uncompressed size at 12 and the compression at 16; version 3 lacks the last two.
const SCorruption kCorruptions[] = {
    {"bad magic", 4, [](const CPodTestWriter&, std::vector<uint8_t>& b) { b[3] = '6'; }, "File is corrupt"},
    {"not an archive", 4, [](const CPodTestWriter&, std::vector<uint8_t>& b) { b[0] = 'Z'; },
     "File is corrupt"},
    {"short header", 5, [](const CPodTestWriter&, std::vector<uint8_t>& b) { b.resize(300); },
     "I/O Error accessing file, or file is corrupt"},
    {"negative count", 4, [](const CPodTestWriter&, std::vector<uint8_t>& b) { patchLE32(b, 88, -1); },
     "File is corrupt"},
    {"count above the limit", 4,
     [](const CPodTestWriter&, std::vector<uint8_t>& b) {
       patchLE32(b, 88, 10000000);
       // The names size is raised together with the count, which keeps it at one byte per entry
       // and so below the bound of 256 per entry.
       patchLE32(b, 272, 10000000);
     },
     "File is corrupt"},
    {"count larger than the file", 4,
     [](const CPodTestWriter&, std::vector<uint8_t>& b) {
       // One less than in the case before, again with a matching names size; a directory of 28 *
       // 9999999 bytes cannot fit in a file of 376.
       patchLE32(b, 88, 9999999);
       patchLE32(b, 272, 9999999);
     },
     "File is corrupt"},
    {"names size 0", 4, [](const CPodTestWriter&, std::vector<uint8_t>& b) { patchLE32(b, 272, 0); },
     "File is corrupt"},
    {"names size above 256 per entry", 4,
     [](const CPodTestWriter&, std::vector<uint8_t>& b) { patchLE32(b, 272, 2 * 256 + 1); },
     "File is corrupt"},
    {"names block past the end", 4,
     [](const CPodTestWriter& w, std::vector<uint8_t>& b) { patchLE32(b, 272, w.namesSize() + 1); },
     "File is corrupt"},
    {"directory past the end", 4,
     [](const CPodTestWriter&, std::vector<uint8_t>& b) {
       patchLE32(b, 264, static_cast<int32_t>(b.size()));
     },
     "File is corrupt"},
    {"negative directory offset", 4,
     [](const CPodTestWriter&, std::vector<uint8_t>& b) { patchLE32(b, 264, -28); }, "File is corrupt"},
    {"name offset outside the block", 4,
     [](const CPodTestWriter& w, std::vector<uint8_t>& b) {
       // The block has 21 bytes, so valid offsets run from 0 to 20 and 21 is the first one
       // outside.
       patchLE32(b, w.entryRecordOffset(1), w.namesSize());
     },
     "File is corrupt"},
    {"negative name offset", 3,
     [](const CPodTestWriter& w, std::vector<uint8_t>& b) { patchLE32(b, w.entryRecordOffset(0), -1); },
     "File is corrupt"},
    {"name running past its block", 4,
     [](const CPodTestWriter& w, std::vector<uint8_t>& b) { b[w.namesOffset() + w.namesSize() - 1] = 'X'; },
     "File is corrupt"},
    {"data past the end", 4,
     [](const CPodTestWriter& w, std::vector<uint8_t>& b) {
       patchLE32(b, w.entryRecordOffset(0) + 4, 100000);
     },
     "File is corrupt"},
    {"negative data offset", 3,
     [](const CPodTestWriter& w, std::vector<uint8_t>& b) { patchLE32(b, w.entryRecordOffset(0) + 8, -4); },
     "File is corrupt"},
    {"unknown compression", 5,
     [](const CPodTestWriter& w, std::vector<uint8_t>& b) { patchLE32(b, w.entryRecordOffset(1) + 16, 11); },
     "File is corrupt"},
    {"negative uncompressed size", 5,
     [](const CPodTestWriter& w, std::vector<uint8_t>& b) { patchLE32(b, w.entryRecordOffset(1) + 12, -1); },
     "File is corrupt"},
};

// The writer is passed on unchanged after build(), so the offsets it computes still match the
// image being patched. BAD.POD is overwritten in each round, and a count of 0 shows that no
// half-read archive stays behind.
TEST_F(PodArchiveTest, DamagedDirectoriesFailCleanly) {
  for (const SCorruption& corruption : kCorruptions) {
    CPodTestWriter writer(corruption.version);
    writer.addFile("first.txt", "first");
    writer.addFile("second.txt", "second");
    std::vector<uint8_t> bytes = writer.build();
    corruption.damage(writer, bytes);
    writeBytes(bytes, "BAD.POD");
    EXPECT_EQ(mountError("BAD.POD"), corruption.error) << corruption.what;
    EXPECT_EQ(m_pods.count(), 0) << corruption.what;
  }
}

// After a failed open the object must still answer queries, as an archive with no entries and
// version 0.
TEST_F(PodArchiveTest, OpenReportsMissingFileAndEmptiesTheArchive) {
  CPodFile pod;
  String error;
  EXPECT_FALSE(pod.open("NOWHERE.POD", &error));
  EXPECT_STREQ(error.c_str(), "File not found");
  EXPECT_EQ(pod.entryCount(), 0);
  EXPECT_EQ(pod.version(), 0);
  EXPECT_EQ(pod.findName("anything"), nullptr);
}

// With no entries a names size of 0 is valid, whereas the table above expects the same size to be
// refused for two entries.
TEST_F(PodArchiveTest, EmptyArchiveMounts) {
  CPodTestWriter writer(4);
  write(writer, "EMPTY.POD");
  ASSERT_EQ(mountError("EMPTY.POD"), "");
  EXPECT_EQ(m_pods.pod(0)->entryCount(), 0);
  SFileInfo info{};
  strcpy(info.name, "x");
  EXPECT_FALSE(m_pods.findEntry(&info));
}

// Text of 80 characters fills a field with no room for a NUL. The reader must end it itself, which
// costs the last character and leaves 79.
TEST_F(PodArchiveTest, FullTextFieldsAreCutAtTheirSize) {
  CPodTestWriter writer(5);
  writer.text1 = std::string(80, 'A');
  writer.text2 = std::string(80, 'B');
  writer.text3 = std::string(80, 'C');
  writer.nextArchive = std::string(80, 'N');
  write(writer, "FULL.POD");
  CPodFile pod;
  String error;
  ASSERT_TRUE(pod.open("FULL.POD", &error));
  EXPECT_EQ(std::string(pod.text(0)), std::string(79, 'A'));
  EXPECT_EQ(std::string(pod.text(1)), std::string(79, 'B'));
  EXPECT_EQ(std::string(pod.text(2)), std::string(79, 'C'));
  EXPECT_EQ(std::string(pod.nextArchive()), std::string(79, 'N'));
}

TEST_F(PodArchiveTest, ErrorTextsPassThroughTheMessageList) {
  // The hook translates one text and returns other keys unchanged. The null hooks installed at the
  // end stop it from affecting later tests.
  installMessageHooks(
      {[](const char* key) { return strcmp(key, "File not found") == 0 ? "Datei fehlt" : key; }, nullptr,
       nullptr, nullptr});
  EXPECT_EQ(mountError("NOWHERE.POD"), "Datei fehlt");
  installMessageHooks({nullptr, nullptr, nullptr, nullptr});
}

// The pattern items are the outer loop, then the archives in mount order, then the sorted entries.
// That is why ART\D.TEX from the second archive comes before art\c.dds from the first, which
// matches a later item. Items may be separated by a comma or a semicolon, and *.dds also matches
// inside a folder.
TEST_F(PodArchiveTest, WildcardSearchWalksItemsArchivesAndEntries) {
  CPodTestWriter first(4);
  first.addFile("art\\b.tex", "1");
  first.addFile("art\\a.tex", "2");
  first.addFile("art\\c.dds", "3");
  first.addFile("data\\x.txt", "4");
  CPodTestWriter second(4);
  second.addFile("ART\\D.TEX", "5");
  second.addFile("other\\e.tex", "6");
  write(first, "S1.POD");
  write(second, "S2.POD");
  ASSERT_EQ(mountError("S1.POD"), "");
  ASSERT_EQ(mountError("S2.POD"), "");

  std::vector<std::string> found;
  SPodSearch search;
  for (bool more = m_pods.findFirst("art\\*.tex, *.dds; data\\*.txt", &search); more;
       more = m_pods.findNext(&search)) {
    found.push_back(search.info.name);
    EXPECT_EQ(search.info.location, kFileLocationArchive);
  }
  const std::vector<std::string> expected = {"art\\a.tex", "art\\b.tex", "ART\\D.TEX", "art\\c.dds",
                                             "data\\x.txt"};
  EXPECT_EQ(found, expected);
  // A finished search leaves an empty name, so a caller does not mistake the last match for a new
  // one.
  EXPECT_STREQ(search.info.name, "");

  EXPECT_FALSE(m_pods.findFirst("*.wav", &search));
  EXPECT_STREQ(search.info.name, "");
}

TEST_F(PodArchiveTest, ReportCountsRecordEntriesAndNames) {
  CPodTestWriter first(4);
  first.addFile("abc", "1");    // 4 name bytes
  first.addFile("defgh", "2");  // 6 name bytes
  CPodTestWriter second(3);
  second.addFile("x", "3");  // 2 name bytes
  write(first, "R1.POD");
  write(second, "R2.POD");
  ASSERT_EQ(mountError("R1.POD"), "");
  ASSERT_EQ(mountError("R2.POD"), "");

  // The report counts memory: the object itself, 20 bytes per entry and the names with their NULs.
  // The 20 applies to the version 4 archive too, although its records take 28 bytes in the file.
  // The first archive thus adds 2 * 20 + 10 = 50 bytes to the object size, the second 22.
  const double firstBytes = sizeof(CPodFile) + 2 * 20 + 10;
  const double secondBytes = sizeof(CPodFile) + 1 * 20 + 2;
  char expected[1024];
  snprintf(expected, sizeof expected, "%d PODs, %d files, %.1fK\n", 2, 3,
           (firstBytes + secondBytes) / 1024.0);
  COutStreamMemory summary;
  m_pods.report(&summary, false);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(summary.getData()), summary.getLength()), expected);

  snprintf(expected, sizeof expected,
           "%-20s %6d files %7.1fK\n%-20s %6d files %7.1fK\n%-20s %6d files %7.1fK\n", m_pods.pod(0)->path(),
           2, firstBytes / 1024.0, m_pods.pod(1)->path(), 1, secondBytes / 1024.0, "TOTAL", 3,
           (firstBytes + secondBytes) / 1024.0);
  COutStreamMemory detailed;
  m_pods.report(&detailed, true);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(detailed.getData()), detailed.getLength()), expected);
}

TEST_F(PodArchiveTest, BadDismountIndexIsFatal) {
  // The set is empty, so 0 is already one past the last valid index.
  EXPECT_EXIT(m_pods.dismount(0), ::testing::ExitedWithCode(1), "CPod::dismountPod - invalid index");
  EXPECT_EXIT(m_pods.dismount(-1), ::testing::ExitedWithCode(1), "CPod::dismountPod - invalid index");
}

TEST_F(PodArchiveTest, InitWithoutArchiveSetIsFatal) {
  // The assignment runs in the child process, so g_pod keeps its value in this one.
  EXPECT_EXIT(
      {
        g_pod = nullptr;
        CPod::init();
      },
      ::testing::ExitedWithCode(1), "CPod::init - No .POD to init!");
}

// The default set: optional archives are skipped when absent, the sound
// archive falls back to English, and a missing required archive is fatal.
TEST_F(PodArchiveTest, DefaultSetMountsRequiredArchivesInPriorityOrder) {
  const struct {
    const char* file;
    int32_t priority;
  } files[] = {{"W32ENSND.POD", 50}, {"W32SET.POD", 900},  {"W32ART.POD", 10}, {"W32MODEL.POD", 20},
               {"W32SOUND.POD", 30}, {"LANGUAGE.POD", 40}, {"COMMON.POD", 5}};
  for (const auto& file : files) {
    CPodTestWriter writer(4);
    writer.priority = file.priority;
    write(writer, file.file);
  }
  // The current language is German; its sound archive is absent.
  installMessageHooks({nullptr, [] { return 5; },
                       [](int32_t id) { return id == 5   ? "de"
                                               : id == 1 ? "en"
                                                         : "??"; }, nullptr});
  CPod* saved = g_pod;
  // init works on the set that g_pod points to, so m_pods has to be put there first. Pointer and
  // hooks are restored before the first ASSERT, which could otherwise leave the test with them
  // still in place.
  g_pod = &m_pods;
  CPod::init();
  g_pod = saved;
  installMessageHooks({nullptr, nullptr, nullptr, nullptr});

  ASSERT_EQ(m_pods.count(), 7);
  const char* order[] = {"COMMON.POD",   "W32ART.POD",   "W32MODEL.POD", "W32SOUND.POD",
                         "LANGUAGE.POD", "W32ENSND.POD", "W32SET.POD"};
  for (int32_t i = 0; i < 7; ++i) {
    const std::string path = m_pods.pod(i)->path();
    // Compares the end of the path, since path() may hold more than the bare file name.
    EXPECT_EQ(path.substr(path.size() - strlen(order[i])), order[i]);
  }
}

// W32ENSND.POD is left out as well, but the expected text names COMMON.POD.
TEST_F(PodArchiveTest, MissingRequiredDefaultArchiveIsFatal) {
  for (const char* file : {"W32SET.POD", "W32ART.POD", "W32MODEL.POD", "W32SOUND.POD", "LANGUAGE.POD"}) {
    CPodTestWriter writer(4);
    write(writer, file);
  }
  EXPECT_EXIT(m_pods.mountDefaults(), ::testing::ExitedWithCode(1), "Can't mount COMMON.POD: File not found");
}

TEST_F(PodArchiveTest, StoredEntryShorterThanItsDirectorySaysIsRefusedAtMount) {
  // Ten stored bytes whose directory promises eleven: the archive does not
  // mount (a load error), where reading it would have run short later.
  CPodTestWriter bad(4);
  bad.addStored("short.bin", std::vector<uint8_t>(10, 7), 11, kCompressionNone);
  write(bad, "SHORT.POD");
  EXPECT_EQ(mountError("SHORT.POD"), "File is corrupt");
  // Exactly as many, or fewer promised, mounts.
  CPodTestWriter good(4);
  good.addStored("exact.bin", std::vector<uint8_t>(10, 7), 10, kCompressionNone);
  good.addStored("fewer.bin", std::vector<uint8_t>(10, 7), 9, kCompressionNone);
  write(good, "EXACT.POD");
  EXPECT_EQ(mountError("EXACT.POD"), "");
}

TEST_F(PodArchiveTest, CompressedEntryThatDecodesShortIsRefusedWhenOpened) {
  // Each compressed entry once promising 64 bytes more than it decodes to
  // (more than any format's padding can add) and once exactly its size.
  CPodTestWriter writer(4);
  std::vector<std::vector<uint8_t>> originals;
  // Starts at 1, because a plainly stored entry with too large a promise is already refused at
  // mount. The originals are therefore found at number - 1 below.
  for (int32_t number = 1; number < kCompressionCount; ++number) {
    originals.push_back(patternBytes(2000 + number * 4, 40 + number));
    const std::vector<uint8_t> stored = compress(number, originals.back());
    const int32_t size = static_cast<int32_t>(originals.back().size());
    writer.addStored("long" + std::to_string(number) + ".bin", stored, size + 64, number);
    writer.addStored("whole" + std::to_string(number) + ".bin", stored, size, number);
  }
  write(writer, "CLAIMS.POD");
  // The mount succeeds despite the false sizes: a compressed entry is checked when it is looked
  // up, not when the directory is loaded.
  ASSERT_EQ(mountError("CLAIMS.POD"), "");

  for (int32_t number = 1; number < kCompressionCount; ++number) {
    for (int32_t ask = 0; ask < 2; ++ask) {  // the answer is kept
      SFileInfo info{};
      strcpy(info.name, ("long" + std::to_string(number) + ".bin").c_str());
      EXPECT_FALSE(m_pods.findEntry(&info)) << "compression " << number;
    }
    EXPECT_EQ(readThrough(("whole" + std::to_string(number) + ".bin").c_str()), originals[number - 1])
        << "compression " << number;
  }
  // Through the file layer the refused entry is a failed open, not a fatal error.
  CPod* saved = g_pod;
  g_pod = &m_pods;
  addGetFileInfoHook(podFileInfoHook);
  CInStreamFile stream;
  EXPECT_FALSE(stream.open("long1.bin", true));
  EXPECT_TRUE(stream.open("whole1.bin", true));
  stream.close();
  removeGetFileInfoHook(podFileInfoHook);
  g_pod = saved;
}

}  // namespace
