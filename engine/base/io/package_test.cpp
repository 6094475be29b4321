/*
 * Checks package reading at two levels: the chunk loop over byte vectors in memory, and
 * loadPackage over files in a temporary working folder. Packages are built with a writer helper,
 * or by hand where the exact layout is the point. One recording handler serves the tags under test
 * and logs its calls in globals, which the tests then compare with what was written. Handlers live
 * in a table shared by the whole process, so the fixture empties it before and after each test.
 * Fatal errors are checked as process exits with code 1.
 */
#include "base/io/package.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/core/message_hooks.h"
#include "base/io/pod_test_writer.h"
#include "base/io/temp_folder_test_util.h"
#include "package_writer.h"

namespace {

struct SHandlerCall {
  uint32_t tag;
  std::string name;
  std::vector<uint8_t> data;  // what the handler read
};

// Global because a PackageLoadHandler is a plain function pointer with no argument for the test's
// own data.
std::vector<SHandlerCall> g_calls;
// How many bytes the handler tries to read, whatever the size of the chunk.
int32_t g_bytesToRead = 0;

// A handler isn't told the chunk's size, so this one stops only at its byte count or at the end of
// the stream. For a chunk shorter than g_bytesToRead it also records padding or part of the next
// header.
void recordingHandler(uint32_t tag, const char* name, CInStream* stream) {
  SHandlerCall call{tag, name, {}};
  for (int32_t i = 0; i < g_bytesToRead; ++i) {
    const int32_t c = stream->getChar();
    if (c < 0) break;
    call.data.push_back(static_cast<uint8_t>(c));
  }
  g_calls.push_back(call);
}

class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // In this style a death test runs in a freshly started copy of the test program, rather than a
    // plain fork of the current one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    freePackageHandlers();
    g_calls.clear();
    g_bytesToRead = 4;
  }
  void TearDown() override { freePackageHandlers(); }

  // Runs the chunk loop over bytes; returns the error text ("" on success).
  std::string read(const std::vector<uint8_t>& bytes) {
    // The stream reads the vector's own bytes, so bytes must outlive it. An empty vector gives the
    // same error whether its data pointer is null or not: tell() fails in one case and the header
    // read in the other.
    CInStreamMemory stream(bytes.data(), static_cast<int32_t>(bytes.size()));
    String error;
    if (readPackageChunks(&stream, &error)) return "";
    return error.c_str();
  }
};

TEST_F(PackageTest, TagsPackFirstCharacterHighestAndAreStoredReversed) {
  EXPECT_EQ(packPackageTag("NoMo"), 0x4E6F4D6Fu);
  EXPECT_EQ(kPackageEndTag, packPackageTag("NoMo"));
  CPackageWriter writer;
  writer.addChunk("_smf", "m", {});
  // Little-endian storage puts the lowest byte first, so 0x5F736D66 is stored as 66 6D 73 5F,
  // which reads "fms_".
  EXPECT_EQ(std::string(writer.bytes.begin() + 4, writer.bytes.begin() + 8), "fms_");
  EXPECT_EQ(std::string(writer.bytes.begin(), writer.bytes.begin() + 4), "adoY");
}

TEST_F(PackageTest, ChunkOfTenBytesPutsTheEndHeaderAt128) {
  addPackageLoadHandler("1tex", recordingHandler);
  // Written by hand: one chunk of 10 data bytes, then junk up to 128.
  std::vector<uint8_t> bytes;
  putLE32(bytes, 0x596F6461);
  // The tag "1tex" in its stored, reversed order.
  bytes.insert(bytes.end(), {'x', 'e', 't', '1'});
  putLE32(bytes, 10);
  // 4 + 4 + 4 + 84 bytes complete the 96-byte header.
  putFixedText(bytes, "lake", 84);
  for (uint8_t i = 0; i < 10; ++i) bytes.push_back(i);
  // The data ends at 96 + 10 = 106, and the next multiple of 32 is 128. The filler isn't zero, so
  // reading a header too early would fail on the magic.
  bytes.resize(128, 0xEE);
  putLE32(bytes, 0x596F6461);
  bytes.insert(bytes.end(), {'o', 'M', 'o', 'N'});
  putLE32(bytes, 0);
  putFixedText(bytes, "", 84);

  g_bytesToRead = 3;  // reads less than the chunk holds; the rest is skipped
  EXPECT_EQ(read(bytes), "");
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].tag, packPackageTag("1tex"));
  EXPECT_EQ(g_calls[0].name, "lake");
  EXPECT_EQ(g_calls[0].data, (std::vector<uint8_t>{0, 1, 2}));

  CPackageWriter writer;
  writer.addChunk("1tex", "lake", std::vector<uint8_t>(10, 7));
  // The writer must place the end header at the same offset as the bytes made by hand.
  EXPECT_EQ(writer.addEnd(), 128);
}

TEST_F(PackageTest, ChunksGoToTheHandlerOfTheirTag) {
  addPackageLoadHandler("_smf", recordingHandler);
  addPackageLoadHandler("smpl", recordingHandler);
  CPackageWriter writer;
  writer.addChunk("_smf", "boat", {1, 2, 3, 4, 5});
  // 96 + 64 = 160 is already a multiple of 32, so the next header follows without padding.
  writer.addChunk("smpl", "splash", std::vector<uint8_t>(64, 9));
  writer.addChunk("_smf", "rod", {6, 7, 8, 9});
  // A chunk without name or data is still handed to its handler.
  writer.addChunk("_smf", "", {});
  writer.addEnd();
  // Lies behind the end chunk, so it must not add a fifth call.
  writer.addChunk("_smf", "after the end", {1});
  EXPECT_EQ(read(writer.bytes), "");
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[0].name, "boat");
  EXPECT_EQ(g_calls[0].data, (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(g_calls[1].tag, packPackageTag("smpl"));
  EXPECT_EQ(g_calls[1].data, (std::vector<uint8_t>{9, 9, 9, 9}));
  EXPECT_EQ(g_calls[2].name, "rod");
  EXPECT_EQ(g_calls[2].data, (std::vector<uint8_t>{6, 7, 8, 9}));
  EXPECT_EQ(g_calls[3].name, "");
}

TEST_F(PackageTest, NameFillingItsFieldEndsAtByte95) {
  addPackageLoadHandler("_mat", recordingHandler);
  CPackageWriter writer;
  // Fills the whole name field. The reader overwrites the last byte with NUL, which leaves 83
  // characters.
  writer.addChunk("_mat", std::string(84, 'n'), {});
  writer.addEnd();
  EXPECT_EQ(read(writer.bytes), "");
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].name, std::string(83, 'n'));
}

TEST_F(PackageTest, BrokenPackagesStopWithTheirReason) {
  addPackageLoadHandler("_ani", recordingHandler);
  // The byte vectors start empty and are filled in by index below, so the order of the rows
  // matters.
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"empty", {}, "I/O error or file is corrupt"},
      {"no end chunk", {}, "I/O error or file is corrupt"},
      {"short header", {}, "I/O error or file is corrupt"},
      {"bad magic", {}, "File is corrupt - magic value mismatch in chunk head"},
      {"unknown tag", {}, "Unknown tag '_xyz', name 'fish'"},
      {"data past the end", {}, "I/O error or file is corrupt, at tag '_ani', name 'walk'"},
      {"negative size", {}, "I/O error or file is corrupt, at tag '_ani', name 'loop'"},
  };
  {
    CPackageWriter w;
    w.addChunk("_ani", "walk", {1, 2});
    // The seek to 128 works and it is the next header read that fails, so the expected message
    // names no tag.
    cases[1].bytes = w.bytes;
    cases[2].bytes = w.bytes;
    // Leaves 50 of the 96 header bytes after the first chunk.
    cases[2].bytes.resize(w.bytes.size() + 50, 0);
    CPackageWriter bad;
    bad.addChunk("_ani", "walk", {1, 2});
    bad.addEnd();
    // Offset 128 is 96 + 2 rounded up to 32. The first stored byte of the magic changes from 0x61
    // to 0x62.
    bad.bytes[128] = 0x62;  // the end chunk's magic
    cases[3].bytes = bad.bytes;
  }
  {
    CPackageWriter w;
    w.addChunk("_ani", "walk", {});
    // Second in line, so the loop gets through a known chunk before it meets the tag without a
    // handler.
    w.addChunk("_xyz", "fish", {});
    w.addEnd();
    cases[4].bytes = w.bytes;
  }
  {
    CPackageWriter w;
    // The header claims 1000 bytes where 3 follow. The next header would be at (96 + 1000 + 31) /
    // 32 * 32 = 1120, beyond the end, so the seek fails and the message names this chunk.
    w.addChunk("_ani", "walk", {1, 2, 3}, 1000);
    w.addEnd();
    cases[5].bytes = w.bytes;
  }
  {
    // A size of -96 would send the reader back to the same chunk for ever.
    CPackageWriter w;
    w.addChunk("_ani", "loop", {}, -96);
    w.addEnd();
    cases[6].bytes = w.bytes;
  }
  for (const auto& c : cases) EXPECT_EQ(read(c.bytes), c.error) << c.what;
}

TEST_F(PackageTest, UnalignedStartIsFatal) {
  CPackageWriter writer;
  writer.addEnd();
  // Moves the first header to offset 5, which is not a multiple of 32.
  writer.bytes.insert(writer.bytes.begin(), 5, 0);
  CInStreamMemory stream(writer.bytes.data(), static_cast<int32_t>(writer.bytes.size()));
  stream.seek(5, 0);
  // The position is tested before the header is read, so this is fatal even though the chunk
  // itself is valid. The null error pointer is allowed.
  EXPECT_EXIT(readPackageChunks(&stream, nullptr), ::testing::ExitedWithCode(1),
              "Unaligned file position while reading from package\\.");
}

TEST_F(PackageTest, HandlerRegistrationLimits) {
  // The call runs in a child process, so the handler table of this process stays empty.
  EXPECT_EXIT(addPackageLoadHandler("tex", recordingHandler), ::testing::ExitedWithCode(1),
              "addPackageLoadHandler - Invalid tag name 'tex'");
  EXPECT_EXIT(addPackageLoadHandler("1texx", recordingHandler), ::testing::ExitedWithCode(1),
              "addPackageLoadHandler - Invalid tag name '1texx'");
  for (int32_t i = 0; i < kMaxPackageHandlers; ++i) {
    // Gives 20 different tags, "tga0" to "tgb9"; i = 13 gives "tgb3".
    const char tag[5] = {'t', 'g', static_cast<char>('a' + i / 10), static_cast<char>('0' + i % 10), 0};
    addPackageLoadHandler(tag, recordingHandler);
  }
  EXPECT_EQ(getPackageHandlerCount(), kMaxPackageHandlers);
  // The tag itself is valid, so only the full table can cause the error.
  EXPECT_EXIT(addPackageLoadHandler("more", recordingHandler), ::testing::ExitedWithCode(1),
              "addPackageLoadHandler - too many!");
  freePackageHandlers();
  EXPECT_EQ(getPackageHandlerCount(), 0);
}

TEST_F(PackageTest, PackageNames) {
  char name[64];
  makePackageName("common", name, sizeof name);
  EXPECT_STREQ(name, "common.pkg");
  makeLanguagePackageName("common", name, sizeof name);
  // The expected code is "en" while this test has installed no hooks.
  EXPECT_STREQ(name, "en_common.pkg");
  // The second hook returns 2 and the third turns 2 into "fr", the prefix expected below.
  installMessageHooks({nullptr, [] { return 2; }, [](int32_t id) { return id == 2 ? "fr" : "??"; }, nullptr});
  makeLanguagePackageName("LAKE_1", name, sizeof name);
  EXPECT_STREQ(name, "fr_LAKE_1.pkg");
  // Clears the hooks again, so that later tests don't get "fr".
  installMessageHooks({nullptr, nullptr, nullptr, nullptr});
}

// loadPackage reads from editdata\package under the working folder.
class PackageFileTest : public PackageTest {
 protected:
  void SetUp() override {
    // Overriding SetUp replaces the base version, so the handler table and the call log are reset
    // by calling it here.
    PackageTest::SetUp();
    ASSERT_TRUE(m_folder.ok());
    ASSERT_EQ(mkdir("editdata", 0755), 0);
    ASSERT_EQ(mkdir("editdata/package", 0755), 0);
    // The folders were created directly on disk, so paths remembered from before are dropped.
    invalidateDiskPathCache();
  }

  void writePackage(const char* name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(writeBytesToFile(std::string("editdata/package/") + name, bytes));
    invalidateDiskPathCache();
  }

  // A member, so it is constructed before SetUp runs and the relative paths there are created in
  // the temporary folder.
  CTestWorkingFolder m_folder{"package_test"};
};

TEST_F(PackageFileTest, LoadsAPackageFile) {
  addPackageLoadHandler("_cib", recordingHandler);
  CPackageWriter writer;
  writer.addChunk("_cib", "angler", {4, 3, 2, 1, 0});
  writer.addEnd();
  writePackage("common.pkg", writer.bytes);
  EXPECT_TRUE(loadPackage("common.pkg"));
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].name, "angler");
  // The chunk holds 5 bytes; the handler reads the 4 set by the fixture.
  EXPECT_EQ(g_calls[0].data, (std::vector<uint8_t>{4, 3, 2, 1}));
}

TEST_F(PackageFileTest, MissingPackageIsNotAnError) { EXPECT_FALSE(loadPackage("en_lake.pkg")); }

TEST_F(PackageFileTest, NamesLeavingThePackageFolderAreRefused) {
  CPackageWriter writer;
  writer.addEnd();
  // A valid package two levels above the package folder, so a name that got through would load and
  // return true.
  ASSERT_TRUE(writeBytesToFile("outside.pkg", writer.bytes));
  writePackage("inside.pkg", writer.bytes);
  invalidateDiskPathCache();
  // The same bytes load from inside the folder, which shows that the refusals below are due to the
  // names.
  EXPECT_TRUE(loadPackage("inside.pkg"));
  // Parent steps with either slash, a rooted path, a drive prefix and an empty name.
  for (const char* name :
       {"..\\..\\outside.pkg", "../../outside.pkg", "\\tmp\\outside.pkg", "C:outside.pkg", ""}) {
    EXPECT_FALSE(loadPackage(name)) << name;
  }
}

TEST_F(PackageFileTest, CorruptPackageIsFatal) {
  CPackageWriter writer;
  // No handler is registered for this tag, which makes the otherwise well-formed package fail.
  writer.addChunk("_pyx", "smoke", {1});
  writer.addEnd();
  writePackage("bad.pkg", writer.bytes);
  EXPECT_EXIT(loadPackage("bad.pkg"), ::testing::ExitedWithCode(1),
              "Error loading bad.pkg: Unknown tag '_pyx', name 'smoke'");
}

}  // namespace
