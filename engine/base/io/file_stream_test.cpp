/*
 * Exercises the file streams on real files in a temporary folder, comparing what they return with
 * strings kept in memory. Reading tests write raw bytes, describe a region of them with an
 * SFileInfo and read it back plain, in text mode or through a decompressing pipe; a small model of
 * text-mode reading serves as reference for random call sequences. Writing tests let the stream
 * close first and then read the file raw. Fatal errors are checked with EXPECT_EXIT, which runs
 * the statement in a child process. The handle cache, the write-buffer slots and the open guard
 * are globals, so the order of opens and closes within a test matters.
 */
#include "base/io/file_stream.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/codec/codec.h"
#include "base/io/memory_stream.h"
#include "base/io/temp_folder_test_util.h"
#include "base/math/random.h"

namespace {

// Adds test data and a reader to the temporary-folder fixture, whose writeRaw and readRaw reach
// the files without the streams under test.
class FileStreamTest : public CTempFolderTest {
 protected:
  // Bytes 0, 1, ... 250, 0, 1, ... (a period that no buffer size divides).
  static std::string pattern(size_t count, size_t start = 0) {
    std::string bytes(count, '\0');
    // Values above 127 may turn negative as char, which is why the tests cast back to uint8_t
    // before comparing with getChar.
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((start + i) % 251);
    return bytes;
  }
  // An archive-like entry of a file: its absolute path, offset and size.
  SFileInfo entry(const char* file, int32_t offset, int32_t size) const {
    // Zeroing leaves compression at 0, so the entry is read plain unless a test sets it.
    SFileInfo info{};
    strcpy(info.name, "entry");
    snprintf(info.file, sizeof info.file, "%s/%s", m_dir.c_str(), file);
    info.offset = offset;
    info.size = size;
    info.uncompressedSize = size;
    info.location = kFileLocationArchive;
    return info;
  }
  static std::string readAll(CInStream& in) {
    std::string bytes;
    // Stops at any negative result, so an error also ends the text; comparing with the full
    // expected string exposes that.
    for (int32_t c; (c = in.getChar()) >= 0;) bytes += static_cast<char>(c);
    return bytes;
  }

};

TEST_F(FileStreamTest, RawRegionReadsThroughAlignedWindows) {
  const std::string bytes = pattern(10000);
  writeRaw("archive.pod", bytes);
  CInStreamRawFile raw;
  // The region covers file bytes 5000 to 9499, so it begins and ends in the middle of 4096-byte
  // blocks.
  ASSERT_TRUE(raw.open(entry("archive.pod", 5000, 4500)));
  EXPECT_EQ(raw.getChar(), static_cast<uint8_t>(bytes[5000]));
  // The first window starts at file offset 4096, 904 bytes before the region.
  EXPECT_EQ(raw.windowStart(), 4096 - 5000);
  // A full window, since file bytes 4096 to 8191 all lie before the region's end at 9500.
  EXPECT_EQ(raw.windowLength(), 4096);
  // The last one runs from file offset 8192 to the region's end at 9500.
  EXPECT_EQ(raw.getCharAt(4499), static_cast<uint8_t>(bytes[9499]));
  EXPECT_EQ(raw.windowStart(), 8192 - 5000);
  EXPECT_EQ(raw.windowLength(), 9500 - 8192);
  // Both positions are just outside the region. Neither may be answered from the file, which does
  // have bytes there.
  EXPECT_EQ(raw.getCharAt(4500), -1);
  EXPECT_EQ(raw.getCharAt(-1), -1);

  ASSERT_EQ(raw.seek(0, 0), 1);
  std::string got(4500, '\0');
  // Asks for 500 bytes more than the region has and gets the 4500 that exist; the end is reported
  // only by the next read.
  EXPECT_EQ(raw.read(got.data(), 5000), 4500);
  EXPECT_EQ(got, bytes.substr(5000, 4500));
  EXPECT_EQ(raw.eof(), 1);
  EXPECT_EQ(raw.read(got.data(), 1), -1);
  EXPECT_EQ(raw.getChar(), -1);

  EXPECT_EQ(raw.seek(-10, 2), 1);
  EXPECT_EQ(raw.tell(), 4490);
  // From 4490 this would be 4501, one past the end position 4500. A refused seek leaves the
  // position where it was.
  EXPECT_EQ(raw.seek(11, 1), 0);
  EXPECT_EQ(raw.seek(-1, 0), 0);
  EXPECT_EQ(raw.seek(0, 3), 0);
  // The byte differs from the one last read, yet the call succeeds, because a raw stream only
  // steps back. The peek below shows the file's own byte.
  EXPECT_TRUE(raw.ungetChar('x'));
  EXPECT_EQ(raw.tell(), 4489);
  EXPECT_EQ(raw.peekChar(), static_cast<uint8_t>(bytes[9489]));

  EXPECT_TRUE(raw.close());
  // Once closed, reads answer -2, while eof and tell answer -1 and seek answers 0.
  EXPECT_EQ(raw.getChar(), -2);
  EXPECT_EQ(raw.read(got.data(), 1), -2);
  EXPECT_EQ(raw.eof(), -1);
  EXPECT_EQ(raw.tell(), -1);
  EXPECT_EQ(raw.seek(0, 0), 0);
  EXPECT_FALSE(raw.isOpen());
}

TEST_F(FileStreamTest, RawLargeReadsMixWindowAndDirectBytes) {
  const std::string bytes = pattern(40000);
  writeRaw("archive.pod", bytes);
  CInStreamRawFile raw;
  ASSERT_TRUE(raw.open(entry("archive.pod", 1001, 30000)));
  // A byte through the window, then a read that starts in the window and
  // goes on past it, then bytes through the window again.
  EXPECT_EQ(raw.getChar(), static_cast<uint8_t>(bytes[1001]));
  std::string got(20000, '\0');
  // The first 3094 bytes come from the window and the other 16906 straight from the file. An error
  // at the seam would shift everything after it.
  ASSERT_EQ(raw.read(got.data(), 20000), 20000);
  EXPECT_EQ(got, bytes.substr(1002, 20000));
  EXPECT_EQ(raw.tell(), 20001);
  // Region position 20001 is file byte 1001 + 20001 = 21002. The window is still the first one
  // here, so it has to be loaded anew.
  EXPECT_EQ(raw.getChar(), static_cast<uint8_t>(bytes[21002]));
  // A large read near the end stops at the region's end, not the file's.
  ASSERT_EQ(raw.seek(25000, 0), 1);
  // Only 30000 - 25000 = 5000 bytes are left, although the file goes on for another 8999.
  EXPECT_EQ(raw.read(got.data(), 20000), 5000);
  EXPECT_EQ(got.substr(0, 5000), bytes.substr(26001, 5000));
  EXPECT_EQ(raw.read(got.data(), 5000), -1);
  // Going back into bytes the direct read passed reads them again.
  ASSERT_EQ(raw.seek(10000, 0), 1);
  // The direct read did not leave these bytes in the window, so a stale window would show here as
  // a wrong byte.
  EXPECT_EQ(raw.getChar(), static_cast<uint8_t>(bytes[11001]));
}

TEST_F(FileStreamTest, RawLooseFileByName) {
  writeRaw("Loose.BIN", pattern(5000));
  // The name differs in case from the file on disk, so the lookup has to ignore case.
  CInStreamRawFile raw("loose.bin");
  EXPECT_EQ(raw.size(), 5000);
  EXPECT_EQ(raw.offset(), 0);
  std::string got(5000, '\0');
  EXPECT_EQ(raw.read(got.data(), 5000), 5000);
  EXPECT_EQ(got, pattern(5000));
  raw.close();
  // A loose file's handle is closed, not cached.
  EXPECT_EQ(countCachedFileHandles(), 0);
  EXPECT_FALSE(raw.openName("missing.bin"));
  // In the pattern the unescaped dot stands for the separator that makePath puts between folder
  // and name.
  EXPECT_EXIT(CInStreamRawFile("none", "missing.bin"), ::testing::ExitedWithCode(1),
              "Can't open 'none.missing\\.bin' for reading");
}

TEST_F(FileStreamTest, HandleCacheReusesArchiveHandles) {
  writeRaw("a.pod", pattern(20000));
  CInStreamRawFile raw;
  // The non-zero offset matters: close() keeps the handle only for such regions.
  ASSERT_TRUE(raw.open(entry("a.pod", 100, 10)));
  raw.close();
  EXPECT_EQ(countCachedFileHandles(), 1);
  ASSERT_TRUE(raw.open(entry("a.pod", 200, 10)));
  // An open takes the handle out of the cache, so one handle is not shared by two streams.
  EXPECT_EQ(countCachedFileHandles(), 0);
  raw.close();
  // With the file gone from the disk, only the cached handle can serve it.
  ASSERT_EQ(unlink("a.pod"), 0);
  invalidateDiskPathCache();
  // The upper-case name also checks that the cache compares without regard to case.
  SFileInfo third = entry("A.POD", 300, 10);
  ASSERT_TRUE(raw.open(third));
  // The byte at file offset 300 is 300 - 251 = 49. The handle was last used for another region, so
  // this shows that no old position carries over.
  EXPECT_EQ(raw.getChar(), 300 % 251);
  raw.close();
  ASSERT_TRUE(raw.open(third));
  raw.close();
  // Closing by name and extension (folders not compared) forgets it.
  closeFileHandleCache("elsewhere\\a.pod");
  EXPECT_EQ(countCachedFileHandles(), 0);
  // With the handle closed and the file gone there is nothing left to open.
  EXPECT_FALSE(raw.open(third));
}

TEST_F(FileStreamTest, HandleCacheEvictsOneOfThree) {
  for (const char* name : {"a.pod", "b.pod", "c.pod", "d.pod"}) writeRaw(name, pattern(100));
  CInStreamRawFile raw;
  for (const char* name : {"a.pod", "b.pod", "c.pod"}) {
    // Offset 1 is enough to have each handle cached on close, which fills the three slots.
    ASSERT_TRUE(raw.open(entry(name, 1, 10)));
    raw.close();
  }
  EXPECT_EQ(countCachedFileHandles(), 3);
  // The victim is drawn from the cache's own word: a file closed on the
  // loading screen's or the save's thread must not move the game's seeded
  // sequence.
  randomSeed = 20261213;
  // d.pod is not in the cache, so it is opened from disk while the slots stay full; the close that
  // follows has to push one handle out.
  ASSERT_TRUE(raw.open(entry("d.pod", 1, 10)));
  raw.close();
  EXPECT_EQ(randomSeed, 20261213u);
  EXPECT_EQ(countCachedFileHandles(), 3);
  // d.pod is cached; exactly one of the others lost its handle.
  for (const char* name : {"a.pod", "b.pod", "c.pod", "d.pod"}) ASSERT_EQ(unlink(name), 0);
  invalidateDiskPathCache();
  int32_t served = 0;
  for (const char* name : {"a.pod", "b.pod", "c.pod"}) {
    // A successful open empties one slot and the close fills it again, so counting in this way
    // evicts nothing.
    if (raw.open(entry(name, 1, 10))) {
      ++served;
      raw.close();
    }
  }
  EXPECT_EQ(served, 2);
  EXPECT_TRUE(raw.open(entry("d.pod", 1, 10)));
}

TEST_F(FileStreamTest, DeleteAndWriteCloseCachedHandles) {
  writeRaw("x.pod", pattern(100));
  CInStreamRawFile raw;
  ASSERT_TRUE(raw.open(entry("x.pod", 1, 10)));
  raw.close();
  EXPECT_EQ(countCachedFileHandles(), 1);
  // Deleting must drop the cached handle as well, or a later open could still be served from the
  // deleted file. The other spelling of the name has to match too.
  EXPECT_TRUE(deleteFile("X.POD"));
  EXPECT_EQ(countCachedFileHandles(), 0);
  EXPECT_FALSE(raw.open(entry("y.pod", 0, 0)));
}

TEST_F(FileStreamTest, SynchronousOpenGuard) {
  writeRaw("a.bin", "abc");
  g_syncOpenGuard = 1;
  CInStreamFile in;
  // The fatal exit happens in the child process, so in is still closed and usable here afterwards.
  EXPECT_EXIT(in.open("a.bin", true), ::testing::ExitedWithCode(1),
              "Opening file .*a\\.bin synchronously!");
  // The guard is a global; left set, it would make the opens of later tests fatal.
  g_syncOpenGuard = 0;
  EXPECT_TRUE(in.open("a.bin", true));
}

TEST_F(FileStreamTest, TextModeTranslatesLineEnds) {
  writeRaw("text.txt", "a\r\nb\rc");
  CInStreamFile text(nullptr, "TEXT.txt", false);
  EXPECT_FALSE(text.isBinary());
  std::string got;
  for (int32_t c; (c = text.getChar()) >= 0;) {
    got += static_cast<char>(c);
    if (c == '\n') {
      // Stepping back over the line feed and reading again gives it again.
      ASSERT_TRUE(text.ungetChar('\n'));
      EXPECT_EQ(text.peekChar(), '\n');
      ASSERT_EQ(text.getChar(), '\n');
    }
  }
  EXPECT_EQ(got, "a\nb\nc");
  EXPECT_EQ(text.eof(), 1);

  // read and seek see the raw bytes.
  ASSERT_EQ(text.seek(0, 0), 1);
  char raw[6];
  // All six stored bytes come back, both carriage returns included, although the stream is in text
  // mode.
  EXPECT_EQ(text.read(raw, 6), 6);
  EXPECT_EQ(std::string(raw, 6), "a\r\nb\rc");

  CInStreamFile binary(nullptr, "text.txt", true);
  EXPECT_EQ(readAll(binary), "a\r\nb\rc");
}

// What a text-mode stream over `raw` answers, byte by byte from the start:
// the stream under test must agree with it whatever it holds at hand.
struct STextModel {
  // A reference, so the string has to outlive the model.
  const std::string& raw;
  bool binary;
  int32_t position = 0;

  // On "a\r\nb" at position 1 this returns a line feed and moves to 3; for a lone CR it moves by
  // one.
  int32_t get() {
    if (position >= static_cast<int32_t>(raw.size())) return -1;
    const int32_t byte = static_cast<uint8_t>(raw[position++]);
    if (byte != '\r' || binary) return byte;
    if (position < static_cast<int32_t>(raw.size()) && raw[position] == '\n') ++position;
    return '\n';
  }
  // Reuses get and restores the position, so the two cannot disagree about line ends.
  int32_t peek() {
    const int32_t saved = position;
    const int32_t byte = get();
    position = saved;
    return byte;
  }
  // Mirrors ungetChar: a line feed preceded by a CR takes both bytes back. The caller makes sure
  // that the position is above 0.
  void unget(int32_t byte) {
    const bool crlf =
        !binary && byte == '\n' && position >= 2 && raw[position - 2] == '\r' && raw[position - 1] == '\n';
    position -= crlf ? 2 : 1;
  }
};

TEST_F(FileStreamTest, ByteReadsInterleaveWithEveryOtherCall) {
  // Line ends of every kind, with a CR as the last byte of the first 4 KB
  // window (the entry starts 1001 bytes into the file) and of the entry.
  std::string raw;
  const char* const lineEnds[] = {"\r\n", "\n", "\r"};
  for (int32_t i = 0; raw.size() < 9000; ++i) raw += "item " + std::to_string(i) + lineEnds[i % 3];
  // Index 3094 is file byte 4095, the last of the first window. The line feed after it opens the
  // second window, so getChar must join the pair across two windows.
  raw[4096 - 1001 - 1] = '\r';
  raw[4096 - 1001] = '\n';
  raw.back() = '\r';
  // The byte after the region is 't'. A reader that looked beyond the region for the CR's partner
  // would leave the entry.
  writeRaw("archive.pod", pattern(1001) + raw + "trailing\n");
  const int32_t size = static_cast<int32_t>(raw.size());

  for (const bool binary : {false, true}) {
    CInStreamFile in;
    ASSERT_TRUE(in.openInfo(entry("archive.pod", 1001, size), binary));
    STextModel model{raw, binary};
    // A fixed seed repeats the same calls on each run, so a step number in the trace can be
    // reached again.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
      seed = seed * 1664525u + 1013904223u;
      // The low bits of such a generator repeat after short periods, so they are shifted out
      // before the modulo.
      return (seed >> 8) % range;
    };
    // The byte that may be given back, or -1 when there is none because the last move was not a
    // getChar.
    int32_t last = -1;
    for (int32_t step = 0; step < 4000; ++step) {
      SCOPED_TRACE(testing::Message() << (binary ? "binary" : "text") << " step " << step << " at " << model.position);
      // Seven of the sixteen values pick another call and the remaining nine read a byte. Windows
      // are therefore usually partly used when something interrupts them.
      switch (next(16)) {
        case 0:
          EXPECT_EQ(in.peekChar(), model.peek());
          break;
        case 1:
          ASSERT_EQ(in.tell(), model.position);
          break;
        case 2:
          EXPECT_EQ(in.eof(), model.position >= size ? 1 : 0);
          break;
        case 3:
          if (last >= 0 && model.position > 0) {
            ASSERT_TRUE(in.ungetChar(last));
            model.unget(last);
            // Allows one step back per byte read; the byte before that is not known here.
            last = -1;
          }
          break;
        case 4: {
          // Gives -1 to size inclusive, so the positions just outside both ends are tried as well.
          const int32_t at = static_cast<int32_t>(next(size + 2)) - 1;
          EXPECT_EQ(in.getCharAt(at), at >= 0 && at < size ? static_cast<uint8_t>(raw[at]) : -1);
          break;
        }
        case 5: {
          char bytes[40];
          const int32_t count = 1 + static_cast<int32_t>(next(40));
          // Becomes 0 at the end of the entry, where read must answer -1 instead of 0.
          const int32_t expected = std::min(count, size - model.position);
          ASSERT_EQ(in.read(bytes, count), expected > 0 ? expected : -1);
          if (expected > 0) {
            EXPECT_EQ(std::string(bytes, expected), raw.substr(model.position, expected));
          }
          model.position += std::max(expected, 0);
          // The byte before the new position is no longer the one in last, so it must not be put
          // back.
          last = -1;
          break;
        }
        case 6: {
          // Includes size itself, the end position, which is a valid target.
          const int32_t to = static_cast<int32_t>(next(size + 1));
          ASSERT_EQ(in.seek(to, 0), 1);
          model.position = to;
          last = -1;
          break;
        }
        default:
          last = model.get();
          ASSERT_EQ(in.getChar(), last);
          break;
      }
    }
    // Then the rest in one go, ending on the entry's last byte, a CR.
    ASSERT_EQ(in.seek(0, 0), 1);
    // The model has to be rewound along with the stream, or the expected text would start in the
    // middle.
    model.position = 0;
    std::string expected;
    for (int32_t c; (c = model.get()) >= 0;) expected += static_cast<char>(c);
    EXPECT_EQ(readAll(in), expected);
    EXPECT_EQ(in.getChar(), -1);
    EXPECT_EQ(in.eof(), 1);
  }
}

TEST_F(FileStreamTest, FileStreamStates) {
  CInStreamFile in;
  EXPECT_FALSE(in.isOpen());
  // A stream that was never opened answers -2 to reads and -1 to eof, which sets it apart from one
  // at its end.
  EXPECT_EQ(in.getChar(), -2);
  EXPECT_EQ(in.peekChar(), -2);
  EXPECT_EQ(in.eof(), -1);
  EXPECT_FALSE(in.ungetChar('a'));
  EXPECT_TRUE(in.close());
  EXPECT_FALSE(in.open("missing.txt", false));
  EXPECT_EXIT(CInStreamFile("data", "missing.txt", false), ::testing::ExitedWithCode(1),
              "Can't open 'data.missing\\.txt' for reading");
  SFileInfo embedded{};
  strcpy(embedded.name, "embedded");
  embedded.location = kFileLocationEmbedded;
  // The provider of embedded files finds nothing, so the open fails after the memory stream was
  // created; close() has to remove it again for isOpen to be false.
  EXPECT_FALSE(in.openInfo(embedded, true));
  EXPECT_FALSE(in.isOpen());

  writeRaw("f.bin", "xyz");
  ASSERT_TRUE(in.openInFolder("", "F.BIN", true));
  EXPECT_TRUE(in.isOpen());
  EXPECT_FALSE(in.isCompressed());
  // 256 is no byte value and is refused before the input is asked.
  EXPECT_FALSE(in.ungetChar(256));
  EXPECT_EQ(in.getCharAt(2), 'z');
  EXPECT_TRUE(in.close());
  EXPECT_FALSE(in.isOpen());
}

// Compresses bytes with the codec of a stored compression number.
std::string compress(int32_t number, const std::string& bytes) {
  // The second argument is true to get the compressing side; openInfo passes false for the
  // decompressing one.
  CCodec* codec = getCompressor(number, true);
  codec->reset();
  CInStreamMemory input(bytes.data(), static_cast<int32_t>(bytes.size()));
  COutStreamMemory output;
  int32_t result;
  // A full output is not an error: the call is repeated until the codec reports that the input is
  // used up.
  while ((result = codec->convert(&input, &output)) == kCodecOutputFull) {
  }
  EXPECT_EQ(result, kCodecInputUsed);
  // Writes out what the codec still holds. It has to follow the conversion, or the end of the data
  // would be missing.
  while ((result = codec->finish(&output)) == kCodecOutputFull) {
  }
  EXPECT_EQ(result, kCodecDone);
  destroyCodec(codec);
  // The length is passed explicitly because packed data may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(output.getData()), output.getLength());
}

TEST_F(FileStreamTest, CompressedEntriesReadThroughPipe) {
  std::string plain;
  // Makes 2520 bytes, more than the 2048 that openInfo passes as the pipe's buffer size.
  for (int32_t i = 0; i < 300; ++i) plain += "line " + std::to_string(i % 17) + "\r\n";
  const std::string expectedText = [&] {
    std::string text;
    for (char c : plain) {
      // Dropping every CR is a valid expectation here only because each one is followed by a line
      // feed.
      if (c != '\r') text += c;
    }
    return text;
  }();
  for (int32_t number :
       {kCompressionLZW, kCompressionRLE, kCompressionHuffman, kCompressionPipeHuffman}) {
    const std::string packed = compress(number, plain);
    const std::string prefix = pattern(777);
    // Bytes on both sides of the entry show that decoding starts at its offset and does not take
    // in what follows.
    writeRaw("packed.pod", prefix + packed + "trailing");
    // The size is that of the packed bytes in the file. The unpacked size is set separately below,
    // and it is what ends the stream.
    SFileInfo info = entry("packed.pod", 777, static_cast<int32_t>(packed.size()));
    info.compression = number;
    info.uncompressedSize = static_cast<int32_t>(plain.size());

    CInStreamFile binary;
    ASSERT_TRUE(binary.openInfo(info, true)) << number;
    EXPECT_TRUE(binary.isCompressed());
    EXPECT_TRUE(binary.isOpen());
    EXPECT_EQ(readAll(binary), plain) << number;
    binary.close();

    CInStreamFile text;
    ASSERT_TRUE(text.openInfo(info, false));
    EXPECT_EQ(readAll(text), expectedText) << number;
  }
}

TEST_F(FileStreamTest, WriteTextMode) {
  {
    // The inner block matters: the destructor closes the stream, which flushes the buffer before
    // the file is read back.
    COutStreamFile out("t.txt", "wt");
    EXPECT_EQ(out.putChar('a'), 0);
    EXPECT_EQ(out.putChar('\n'), 0);
    // Returns the caller's count of 3, although four bytes go out with the added CR.
    EXPECT_EQ(out.write("b\nc", 3), 3);
  }
  EXPECT_EQ(readRaw("t.txt"), "a\r\nb\r\nc");
  {
    COutStreamFile out("t.bin", "wb");
    out.write("a\nb", 3);
  }
  EXPECT_EQ(readRaw("t.bin"), "a\nb");
}

TEST_F(FileStreamTest, AppendMode) {
  writeRaw("log.txt", "first\r\n");
  {
    COutStreamFile out("LOG.TXT", "at");
    // Appending starts at the end of the seven existing bytes, and tell counts from the start of
    // the file.
    EXPECT_EQ(out.tell(), 7);
    COutStream::printf(&out, "second %d\n", 2);
  }
  EXPECT_EQ(readRaw("log.txt"), "first\r\nsecond 2\r\n");
  {
    // Appending to a missing file creates it (with its folders).
    COutStreamFile out("Logs\\new.txt", "ab");
    EXPECT_EQ(out.tell(), 0);
    out.write("x", 1);
  }
  EXPECT_EQ(readRaw("Logs/new.txt"), "x");
  {
    // Mode 'w' drops the old contents, so nothing of the two longer lines may remain.
    COutStreamFile out("log.txt", "w");
    out.write("replaced", 8);
  }
  EXPECT_EQ(readRaw("log.txt"), "replaced");
}

TEST_F(FileStreamTest, WritesCrossingBufferBoundaries) {
  const std::string big = pattern(300000);
  struct SStep {
    int32_t count;
    bool byBytes;
  };
  // The steps end just before, on and just after multiples of 65536. In the first plan 65535 bytes
  // leave one free, so the next two straddle the boundary.
  const std::vector<std::vector<SStep>> plans = {
      {{65535, false}, {2, false}, {65536, false}, {1, false}},
      {{65536, false}, {65536, false}, {100000, false}},
      {{70000, true}},
      {{10, false}, {65530, true}, {100000, false}, {5, true}},
  };
  for (size_t p = 0; p < plans.size(); ++p) {
    std::string expected;
    {
      COutStreamFile out("buffered.bin", "wb");
      // Serves both as the index of the next source byte and as the position the stream should
      // report.
      size_t at = 0;
      for (const SStep& step : plans[p]) {
        if (step.byBytes) {
          for (int32_t i = 0; i < step.count; ++i)
            ASSERT_EQ(out.putChar(static_cast<uint8_t>(big[at + i])), 0);
        } else {
          ASSERT_EQ(out.write(big.data() + at, step.count), step.count);
        }
        at += step.count;
        // The position includes bytes that are still in the buffer and not yet on disk.
        EXPECT_EQ(out.tell(), static_cast<int32_t>(at));
      }
      expected = big.substr(0, at);
      EXPECT_TRUE(out.close());
    }
    EXPECT_EQ(readRaw("buffered.bin"), expected) << "plan " << p;
  }
  // Text mode: 40000 line feeds become 80000 bytes across the 65536 boundary.
  {
    COutStreamFile out("lines.txt", "wt");
    for (int32_t i = 0; i < 40000; ++i) out.putChar('\n');
    // Counts bytes as they are stored, so each line feed adds two.
    EXPECT_EQ(out.tell(), 80000);
  }
  std::string crlf;
  for (int32_t i = 0; i < 40000; ++i) crlf += "\r\n";
  EXPECT_EQ(readRaw("lines.txt"), crlf);
}

TEST_F(FileStreamTest, SeekOverwrites) {
  {
    COutStreamFile out("s.bin", "wb");
    out.write("0123456789", 10);
    // Overwriting from 2 ends at 4, and the relative step of 3 leads to 7, where the X lands; the
    // position is then 8.
    EXPECT_TRUE(out.seek(2, 0));
    out.write("ab", 2);
    EXPECT_TRUE(out.seek(3, 1));
    out.putChar('X');
    EXPECT_EQ(out.tell(), 8);
    // Seeking from the end is not supported and a negative target is refused, both with false and
    // not with a fatal error.
    EXPECT_FALSE(out.seek(0, 2));
    EXPECT_FALSE(out.seek(-1, 0));
  }
  EXPECT_EQ(readRaw("s.bin"), "01ab456X89");
}

TEST_F(FileStreamTest, SixteenWritersAtMost) {
  std::vector<std::unique_ptr<COutStreamFile>> open;
  for (int32_t i = 0; i < kFileWriteBufferSlots; ++i) {
    // The streams cannot be copied, so the vector holds pointers. Each one keeps its buffer slot
    // until it is closed or destroyed.
    open.push_back(std::make_unique<COutStreamFile>());
    ASSERT_TRUE(open.back()->open(("w" + std::to_string(i)).c_str(), "wb"));
  }
  COutStreamFile extra;
  // With every slot taken open returns false, while the constructor below turns the same refusal
  // into a fatal error.
  EXPECT_FALSE(extra.open("w16", "wb"));
  EXPECT_FALSE(extra.isOpen());
  EXPECT_EXIT(COutStreamFile("w17", "wb"), ::testing::ExitedWithCode(1),
              "Can't open 'w17' for writing");
  // Closing gives the slot back at once; the object itself stays in the vector.
  open[3]->close();
  EXPECT_TRUE(extra.open("w16", "wb"));
}

TEST_F(FileStreamTest, OpenRefusals) {
  writeRaw("locked.txt", "keep");
  ASSERT_EQ(chmod("locked.txt", 0444), 0);
  COutStreamFile out;
  EXPECT_FALSE(out.open("LOCKED.txt", "wb"));
  // The refusal has to come before the file is truncated, so the old text must still be there.
  EXPECT_EQ(readRaw("locked.txt"), "keep");
  EXPECT_EXIT(out.open("p.txt", "w+"), ::testing::ExitedWithCode(1),
              "COutStreamFile::open: Sorry, '\\+' mode specifier not supported");
  // The '+' error struck in the child process only, so out is closed here: writes answer -2, tell
  // -1, and close has nothing to do.
  EXPECT_EQ(out.putChar('a'), -2);
  EXPECT_EQ(out.write("a", 1), -2);
  EXPECT_EQ(out.tell(), -1);
  EXPECT_FALSE(out.seek(0, 0));
  EXPECT_TRUE(out.close());
  std::filesystem::create_directory("adir");
  // A folder cannot be opened for writing, even though its name is found when case is ignored.
  EXPECT_FALSE(out.open("ADIR", "wb"));
}

TEST_F(FileStreamTest, OpenInFolderCreatesFolders) {
  std::filesystem::create_directory("out");
  {
    COutStreamFile out;
    // "OUT" has to match the existing folder "out" and not create a second one; only "Deep" is
    // new.
    ASSERT_TRUE(out.openInFolder("OUT\\Deep", "File.bin", "wb"));
    // The name is kept as the caller spelled it, while the file itself lies under the spelling on
    // disk.
    EXPECT_STREQ(out.fileName(), "OUT\\Deep\\File.bin");
    out.write("z", 1);
  }
  EXPECT_EQ(readRaw("out/Deep/File.bin"), "z");
}

TEST_F(FileStreamTest, FailedWriteIsFatal) {
  // On Linux this device refuses every write as if the disk were full. Where it does not exist the
  // test is skipped.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  auto writeFull = [] {
    COutStreamFile out("/dev/full", "wb");
    // Four bytes fit in the buffer, so the failure need not show until close flushes them.
    out.write("data", 4);
    out.close();
  };
  EXPECT_EXIT(writeFull(), ::testing::ExitedWithCode(1), "Error writing file '/dev/full'");
}

TEST(FileStreamCount, CountsUpToTheLimit) {
  COutStreamCount count(10);
  EXPECT_EQ(count.write("abcdefg", 7), 7);
  // Only 10 - 7 = 3 bytes still fit, so the write is cut short. At the limit the next ones answer
  // -1.
  EXPECT_EQ(count.write("abcdefg", 7), 3);
  EXPECT_EQ(count.putChar('x'), -1);
  EXPECT_EQ(count.write("a", 1), -1);
  // Writing nothing succeeds even at the limit.
  EXPECT_EQ(count.write("a", 0), 0);
  EXPECT_EQ(count.length(), 10);
  // Unlike COutStreamFile, the counter can seek from its end: 10 - 4 = 6.
  EXPECT_TRUE(count.seek(-4, 2));
  EXPECT_EQ(count.tell(), 6);
  EXPECT_EQ(count.putChar('x'), 0);
  // The byte at 6 was already counted, so the length keeps its highest value.
  EXPECT_EQ(count.length(), 10);
  // Position 10 would be the last one allowed under this limit.
  EXPECT_FALSE(count.seek(11, 0));
  EXPECT_FALSE(count.seek(-1, 0));
  EXPECT_FALSE(count.seek(0, 3));

  COutStreamCount unlimited;
  for (int32_t i = 0; i < 100; ++i) EXPECT_EQ(unlimited.write("0123456789", 10), 10);
  EXPECT_TRUE(unlimited.seek(5, 0));
  EXPECT_EQ(unlimited.putChar('x'), 0);
  // The byte written at 5 lies inside the 1000 already counted.
  EXPECT_EQ(unlimited.length(), 1000);
  // Without a limit the position may go past the end, here to 1000 + 50.
  EXPECT_TRUE(unlimited.seek(50, 2));
  EXPECT_EQ(unlimited.tell(), 1050);
}

}  // namespace
