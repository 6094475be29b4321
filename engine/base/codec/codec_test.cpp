/*
 * Tests the codecs through their common interface, along with the helpers around them: name
 * lookup, choice of the best compression, CRC, bit packing and file conversion. Most codec tests
 * get a codec from a number or type, run it over generated bytes and compare the result with the
 * input or with a run in one go. A codec used directly is reset before each new run and handed to
 * destroyCodec afterwards. The codec heap is shared state, so the memory tests measure its free
 * bytes around each codec.
 */
#include "base/codec/codec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/codec/codec_bits.h"
#include "base/codec/codec_pipe.h"
#include "base/codec/codec_test_support.h"
#include "base/io/file_stream.h"
#include "base/io/memory_stream.h"

using codec_test::Bytes;

namespace {

TEST(CodecTest, CopyCodecPassesBytesUnchanged) {
  for (bool compress : {true, false}) {
    Bytes input = codec_test::randomBytes(5000, 7);
    // Each 33-byte piece meets an output with room for 17, so a piece needs more than one round
    // and the copy has to resume in the middle of it.
    codec_test::SRunResult run = codec_test::runNumber(kCompressionNone, compress, input, 33, 17);
    ASSERT_TRUE(run.ok);
    EXPECT_EQ(run.output, input);
  }
}

TEST(CodecTest, UnknownCompressionNumberIsFatal) {
  // Valid compression numbers run from 0 to 10, so 11 and -1 are the nearest values outside on
  // either side.
  EXPECT_EXIT(getCompressor(11, false), ::testing::ExitedWithCode(1),
              "Invalid compression type specified for getCompressor");
  EXPECT_EXIT(getCompressor(-1, true), ::testing::ExitedWithCode(1),
              "Invalid compression type specified for getCompressor");
}

// Codec types are numbered separately from compression numbers: a type names a single codec, while
// a compression number can stand for a whole pipe of them.
TEST(CodecTest, UnknownCodecTypeIsFatal) {
  EXPECT_EXIT(getCodec(11, true), ::testing::ExitedWithCode(1),
              "Invalid codec type specified for getCodec");
}

TEST(CodecTest, CompressionNamesAndNumbers) {
  const char* const names[8] = {"None",    "LZW",       "RLE",  "DBC",
                                "Huffman", "Fibonacci", "RLE2", "RLE4"};
  for (int32_t number = 0; number < 8; ++number) {
    EXPECT_STREQ(getCompressionName(number), names[number]);
    EXPECT_EQ(getCompressionNumber(names[number]), number);
  }
  // Lookup ignores case, so capitals, small letters and mixtures find the same number.
  EXPECT_EQ(getCompressionNumber("rle2"), 6);
  EXPECT_EQ(getCompressionNumber("Rle2"), 6);
  EXPECT_EQ(getCompressionNumber("RLE2"), 6);
  EXPECT_EQ(getCompressionNumber("huffMAN"), 4);
  // An unknown name gives 0, the same answer as "None", so the result alone does not tell the two
  // apart.
  EXPECT_EQ(getCompressionNumber("zip"), 0);
  EXPECT_EQ(getCompressionNumber(""), 0);
}

TEST(CodecTest, EveryNumberRoundTripsEverySample) {
  for (int32_t number = 0; number <= 10; ++number) {
    for (const Bytes& sample : codec_test::sampleInputs()) {
      // These two compressors work on elements of 2 and 4 bytes and need whole ones. A 6-byte
      // sample, for instance, runs with RLE2 but is left out for RLE4.
      if ((number == kCompressionRLE2 && sample.size() % 2 != 0) ||
          (number == kCompressionRLE4 && sample.size() % 4 != 0)) {
        continue;
      }
      codec_test::SRunResult packed = codec_test::runNumber(number, true, sample);
      ASSERT_TRUE(packed.ok) << "number " << number << " size " << sample.size();
      codec_test::SRunResult unpacked = codec_test::runNumber(number, false, packed.output);
      ASSERT_TRUE(unpacked.ok) << "number " << number << " size " << sample.size();
      EXPECT_EQ(unpacked.output, sample) << "number " << number << " size " << sample.size();
    }
  }
}

TEST(CodecTest, EveryNumberRoundTripsInSmallPieces) {
  Bytes sample = codec_test::textBytes(9000);
  for (int32_t number = 0; number <= 10; ++number) {
    // The RLE compressors need whole elements in each piece and room for a
    // whole packet in the output.
    bool rle =
        number == kCompressionRLE || number == kCompressionRLE2 || number == kCompressionRLE4;
    codec_test::SRunResult packed =
        codec_test::runNumber(number, true, sample, rle ? 4 : 7, rle ? 1 + 128 * 4 : 5);
    ASSERT_TRUE(packed.ok) << "number " << number;
    codec_test::SRunResult whole = codec_test::runNumber(number, true, sample);
    // Compares the packed bytes, not just the round trip: how the input is cut up must not
    // influence what a compressor writes.
    EXPECT_EQ(packed.output, whole.output) << "number " << number;
    for (int32_t piece : {1, 3, 13}) {
      codec_test::SRunResult unpacked =
          codec_test::runNumber(number, false, packed.output, piece, piece + 1);
      ASSERT_TRUE(unpacked.ok) << "number " << number << " piece " << piece;
      EXPECT_EQ(unpacked.output, sample) << "number " << number << " piece " << piece;
    }
  }
}

TEST(CodecTest, DamagedInputNeverBreaksDecoders) {
  // Decoders must answer every input with data or a failure, never by
  // touching memory outside their buffers (run under the sanitizers).
  Bytes sample = codec_test::textBytes(6000);
  Bytes noise = codec_test::randomBytes(3000, 31);
  sample.insert(sample.end(), noise.begin(), noise.end());
  for (int32_t number = 1; number <= 10; ++number) {
    Bytes packed = codec_test::runNumber(number, true, sample).output;
    Bytes state = codec_test::randomBytes(64, static_cast<uint32_t>(number));
    for (int32_t trial = 0; trial < 40; ++trial) {
      Bytes damaged = packed;
      // The seed comes from the number and the trial, so a failing case can be repeated exactly.
      Bytes dice = codec_test::randomBytes(8, static_cast<uint32_t>(number * 1000 + trial));
      // Three dice bytes form a 24-bit value, large enough to reach any offset of the packed data
      // once reduced by its size.
      size_t at = (dice[0] | dice[1] << 8 | dice[2] << 16) % damaged.size();
      switch (trial % 4) {
        case 0:
          // The set lowest bit guarantees a change even when the dice byte is 0; 0x40, for
          // example, flips the bits of 0x41.
          damaged[at] ^= static_cast<uint8_t>(1 | dice[3]);
          break;
        case 1:
          // Cuts the data short at the chosen offset, which can be 0 and then leaves an empty
          // input.
          damaged.resize(at);
          break;
        case 2:
          // Overwrites up to 64 bytes with noise and stops earlier at the end of the data.
          for (size_t i = at; i < damaged.size() && i < at + 64; ++i) {
            damaged[i] = state[i % 64];
          }
          break;
        default:
          // Replaces everything with noise of 500 to 5600 bytes, so that not even the beginning is
          // well formed.
          damaged = codec_test::randomBytes(500 + dice[4] * 20, dice[5] | dice[6] << 8);
          break;
      }
      // A dice byte is at most 255, so piece and room both lie between 1 and 256 and are not 0.
      codec_test::SRunResult run =
          codec_test::runNumber(number, false, damaged, 1 + dice[7] % 600, 1 + dice[3] % 300);
      // A reported failure is a valid answer to damaged data. A success has to stay below a size
      // limit, from which Huffman is exempt.
      if (run.ok && number != kCompressionHuffman) {
        EXPECT_LT(run.output.size(), 4000000u) << "number " << number;
      }
    }
  }
}

TEST(CodecTest, CodecsReturnTheirMemory) {
  initCodecHeap();
  int32_t before = getCodecHeapFreeBytes();
  for (int32_t number = 0; number <= 10; ++number) {
    for (bool compress : {true, false}) {
      CCodec* codec = getCompressor(number, compress);
      // Running the codec before destroying it includes memory it takes while converting. The loop
      // over types below checks creation and destruction alone.
      codec_test::runCodec(codec, codec_test::textBytes(3000));
      destroyCodec(codec);
      EXPECT_EQ(getCodecHeapFreeBytes(), before) << "number " << number;
    }
  }
  for (int32_t type = 0; type < kCodecTypeCount; ++type) {
    destroyCodec(getCodec(type, true));
    destroyCodec(getCodec(type, false));
    EXPECT_EQ(getCodecHeapFreeBytes(), before) << "type " << type;
  }
  // Destroying a null pointer is allowed and does nothing harmful.
  destroyCodec(nullptr);
}

TEST(CodecTest, ExhaustedHeapIsFatal) {
  initCodecHeap();
  // Each case runs in its own child process, so the heap used up there is whole again for the next
  // one.
  EXPECT_EXIT(
      {
        codecAlloc(getCodecHeapFreeBytes());
        getCodec(kCodecCopy, true);
      },
      ::testing::ExitedWithCode(1), "Out of memory allocating codec");
  EXPECT_EXIT(
      {
        codecAlloc(getCodecHeapFreeBytes());
        getCodec(kCodecCipher, false);
      },
      ::testing::ExitedWithCode(1), "Out of memory allocating cheesy cipher");
  // Leaving 2048 bytes lets the codec object itself be created, which moves the failure on to its
  // dictionary.
  EXPECT_EXIT(
      {
        codecAlloc(getCodecHeapFreeBytes() - 2048);  // room for the object only
        getCodec(kCodecLZW, true);
      },
      ::testing::ExitedWithCode(1), "CLZWDictionary::init - out of memory");
  // The buffer asks for the size of the entire heap, 524288 bytes, while the copy codec already
  // occupies part of it.
  EXPECT_EXIT(
      {
        CInStreamMemory source;
        CInStreamPipe pipe;
        pipe.open(getCodec(kCodecCopy, false), &source, false, kCodecHeapSize);
      },
      ::testing::ExitedWithCode(1), "CInStreamPipe::open - out of memory for 524288 byte buffer");
}

TEST(CodecTest, BufferForms) {
  CCodec* codec = getCompressor(kCompressionLZW, true);
  Bytes input = codec_test::textBytes(4000);
  Bytes expected = codec_test::runNumber(kCompressionLZW, true, input).output;

  // streamToBuffer with room for everything, finishing.
  codec->reset();
  Bytes out(8000);
  // Goes in as the room available and comes back as the room left, so 8000 minus this value is the
  // number of bytes written.
  int32_t remaining = 8000;
  CInStreamMemory in(input.data(), static_cast<int32_t>(input.size()));
  EXPECT_EQ(codec->streamToBuffer(&in, out.data(), &remaining, true), 1);
  ASSERT_EQ(8000 - remaining, static_cast<int32_t>(expected.size()));
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));

  // bufferToStream, then finishToBuffer.
  codec->reset();
  int32_t inputLeft = static_cast<int32_t>(input.size());
  COutStreamMemory grown;
  EXPECT_EQ(codec->bufferToStream(input.data(), &inputLeft, &grown), 1);
  EXPECT_EQ(inputLeft, 0);
  // bufferToStream does not finish the codec. What it still holds comes out here, and both parts
  // together must equal the output of one complete run.
  Bytes tail(64);
  int32_t tailRoom = 64;
  EXPECT_EQ(codec->finishToBuffer(tail.data(), &tailRoom), 1);
  Bytes joined(grown.getData(), grown.getData() + grown.tell());
  joined.insert(joined.end(), tail.begin(), tail.begin() + (64 - tailRoom));
  EXPECT_EQ(joined, expected);

  // convertBufferToBuffer into a buffer that is too small reports output full
  // and never writes past the room given.
  codec->reset();
  // The codec is told of 32 bytes, and the remaining 8 keep the value 0xEE as a guard that shows
  // any write past the room.
  Bytes small(40, 0xEE);
  int32_t room = 32;
  inputLeft = static_cast<int32_t>(input.size());
  EXPECT_EQ(codec->convertBufferToBuffer(input.data(), &inputLeft, small.data(), &room, true),
            kCodecOutputFull);
  EXPECT_EQ(room, 0);
  EXPECT_GT(inputLeft, 0);
  for (int32_t i = 32; i < 40; ++i) {
    EXPECT_EQ(small[i], 0xEE);
  }
  destroyCodec(codec);
}

TEST(CodecTest, OutputSizeCountsUpToTheLimit) {
  Bytes input = codec_test::textBytes(5000);
  Bytes packed = codec_test::runNumber(kCompressionHuffman, true, input).output;
  CCodec* codec = getCompressor(kCompressionHuffman, false);
  codec->reset();
  CInStreamMemory all(packed.data(), static_cast<int32_t>(packed.size()));
  // A limit of -1 counts the whole output. With 1234 the count stops there, although 5000 bytes
  // would follow.
  EXPECT_EQ(codec->outputSize(&all, -1, true), 5000);
  // The count has decoded the stream to its end, so both the codec and the input have to begin
  // afresh.
  codec->reset();
  CInStreamMemory part(packed.data(), static_cast<int32_t>(packed.size()));
  EXPECT_EQ(codec->outputSize(&part, 1234, true), 1234);
  destroyCodec(codec);
}

TEST(CodecTest, ChooseBestCompressionOfEmptyStream) {
  const int32_t numbers[] = {1, 2, 4, 5, 8};
  // One byte gives the stream a valid address although its length is 0.
  Bytes nothing(1);
  CInStreamMemory opened(nothing.data(), 0);
  // Starts at a value that cannot be a size, so the 0 below proves that the call wrote it.
  int32_t size = -5;
  EXPECT_EQ(chooseBestCompression(&opened, numbers, &size), 0);
  EXPECT_EQ(size, 0);
}

TEST(CodecTest, ChooseBestCompressionKeepsStoredWhenNothingShrinks) {
  Bytes input = codec_test::randomBytes(3000, 99);
  CInStreamMemory in(input.data(), static_cast<int32_t>(input.size()));
  // The call takes no count with the list. The lists in these tests all end with 8, one more than
  // the last named number, so keep that ending when changing them.
  const int32_t numbers[] = {1, 2, 5, 6, 7, 8};
  int32_t size = 0;
  EXPECT_EQ(chooseBestCompression(&in, numbers, &size), 0);
  EXPECT_EQ(size, 3000);
  // The same stream is passed again without a seek and still measures 3000. A null list leaves
  // storing as the single choice.
  EXPECT_EQ(chooseBestCompression(&in, nullptr, &size), 0);
  EXPECT_EQ(size, 3000);
}

TEST(CodecTest, ChooseBestCompressionPicksTheSmallest) {
  Bytes input(4000, 0x55);
  CInStreamMemory in(input.data(), static_cast<int32_t>(input.size()));
  // RLE4 packs 1000 equal elements into 8 packets of 5 bytes, 40 in all;
  // plain RLE needs 32 packets of 2 bytes.
  const int32_t numbers[] = {0, 2, 7, 5, 8};
  int32_t size = 0;
  // A packet covers at most 128 elements, so 1000 elements need 8 packets. Plain RLE comes to 32
  // times 2, or 64 bytes, and loses to 40.
  EXPECT_EQ(chooseBestCompression(&in, numbers, &size), 7);
  EXPECT_EQ(size, 40);
}

TEST(CodecTest, Crc32MatchesKnownValues) {
  CCrc32 abc;
  abc.addBuffer("abc", 3);
  EXPECT_EQ(abc.get(), 0x2C17398Cu);
  CCrc32 single;
  single.addByte(0x61);
  // This is polynomial 0x04C11DB7 taken most significant bit first, from a start of 0 and without
  // a final inversion. The common reflected CRC-32 of the same byte is 0xE8B7BE43, so values from
  // zip tools do not match these.
  EXPECT_EQ(single.get(), 0xA864DB20u);
}

TEST(CodecTest, Crc32Helpers) {
  CCrc32 byString;
  byString.addString("abc");
  CCrc32 byBytes;
  byBytes.addBuffer("abc", 4);  // the terminator counts
  EXPECT_EQ(byString.get(), byBytes.get());

  CCrc32 folded;
  // Folds to small letters, as the result equals that of "abc". Folding to capitals would change
  // the checksums.
  folded.addStringNoCase("AbC");
  EXPECT_EQ(folded.get(), byString.get());

  CCrc32 word;
  // Words enter lowest byte first, whatever their width. The casts pick the 32-bit or the 64-bit
  // overload.
  word.addWord(static_cast<uint32_t>(0x04030201u));
  CCrc32 wordBytes;
  const uint8_t littleEndian[4] = {1, 2, 3, 4};
  wordBytes.addBuffer(littleEndian, 4);
  EXPECT_EQ(word.get(), wordBytes.get());

  CCrc32 wide;
  wide.addWord(static_cast<uint64_t>(0x0807060504030201ull));
  CCrc32 wideBytes;
  const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  wideBytes.addBuffer(eight, 8);
  EXPECT_EQ(wide.get(), wideBytes.get());

  CCrc32 real;
  // A float is added by its bit pattern, not converted to an integer: 1.0f enters as 00 00 80 3F.
  real.addWord(1.0f);  // 0x3F800000
  CCrc32 realBytes;
  const uint8_t one[4] = {0x00, 0x00, 0x80, 0x3F};
  realBytes.addBuffer(one, 4);
  EXPECT_EQ(real.get(), realBytes.get());

  Bytes data = codec_test::randomBytes(100, 3);
  CInStreamMemory in(data.data(), 100);
  CCrc32 streamed;
  EXPECT_TRUE(streamed.addStream(&in, 60));
  // A stream that ends before the requested count makes the call answer false. A count of -1 takes
  // everything up to the end instead.
  EXPECT_FALSE(streamed.addStream(&in, 60));  // only 40 left
  CInStreamMemory again(data.data(), 100);
  CCrc32 rest;
  EXPECT_TRUE(rest.addStream(&again, -1));
  CCrc32 direct;
  direct.addBuffer(data.data(), 100);
  EXPECT_EQ(rest.get(), direct.get());

  // From a start of 0 a leading zero byte leaves the checksum at 0 and goes unnoticed. Another
  // start value makes it count.
  CCrc32 seeded(0xFFFFFFFFu);
  seeded.addByte(0);
  EXPECT_NE(seeded.get(), 0u);
}

TEST(CodecTest, BitWriterPacksLeastSignificantFirst) {
  uint8_t out[4] = {};
  COutStreamMemory stream(out, 4);
  CBitWriter writer;
  EXPECT_EQ(writer.writeBits(3, 0x5, &stream), kBitsOk);   // 101
  EXPECT_EQ(writer.writeBits(6, 0x3F, &stream), kBitsOk);  // 111111
  // Nine bits were written, so one is still held after the first byte. The flush pads it with
  // zeros to 0x01.
  EXPECT_EQ(writer.flush(&stream), kBitsOk);
  ASSERT_EQ(stream.tell(), 2);
  EXPECT_EQ(out[0], 0xFD);  // 1111 1101
  EXPECT_EQ(out[1], 0x01);

  CInStreamMemory in(out, 2);
  CBitReader reader;
  EXPECT_EQ(reader.readBits(3, &in), 5);
  EXPECT_EQ(reader.readBits(6, &in), 0x3F);
  EXPECT_EQ(reader.readBits(8, &in), -1);  // 7 bits left: not enough
  // Bits put back are read again from the lowest up, so 0x2 (binary 10) gives 0 first and then 1.
  reader.unreadBits(2, 0x2);
  EXPECT_EQ(reader.readBits(1, &in), 0);
  EXPECT_EQ(reader.readBits(1, &in), 1);
}

TEST(CodecTest, BitWriterKeepsBitsWhenOutputIsFull) {
  uint8_t out[1] = {};
  COutStreamMemory stream(out, 1);
  CBitWriter writer;
  EXPECT_EQ(writer.writeBits(12, 0xABC, &stream), kBitsOk);  // 0xBC out, 4 bits held
  EXPECT_EQ(out[0], 0xBC);
  EXPECT_EQ(writer.heldCount(), 4);
  // Output full still means that the bits were taken: the 4 held become 12, and 16 more make 28.
  // The caller must not write them again.
  EXPECT_EQ(writer.writeBits(8, 0xFF, &stream), kBitsOutputFull);
  EXPECT_EQ(writer.heldCount(), 12);
  EXPECT_EQ(writer.writeBits(16, 0, &stream), kBitsOutputFull);
  EXPECT_EQ(writer.heldCount(), 28);
  // This answer, in contrast, means that nothing was taken: 36 bits exceed the 32 that can be
  // held, so the same write has to be repeated later.
  EXPECT_EQ(writer.writeBits(8, 0, &stream), kBitsNoRoom);  // 28 + 8 would not fit
  EXPECT_EQ(writer.heldCount(), 28);
  EXPECT_EQ(writer.flush(&stream), kBitsOutputFull);
  uint8_t more[4] = {};
  COutStreamMemory roomy(more, 4);
  EXPECT_EQ(writer.flush(&roomy), kBitsOk);
  // 28 bits fill three and a half bytes, and the flush rounds them up to four.
  EXPECT_EQ(roomy.tell(), 4);
  EXPECT_EQ(more[0], 0xFA);  // 0xA from the first write, 0xF from the second
}

class CodecFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this has to be a writable array. The unique
    // directory keeps parallel runs apart.
    char pattern[] = "/tmp/codec_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }
  std::string m_dir;
};

TEST_F(CodecFileTest, ConvertFileToFileRoundTrips) {
  Bytes input = codec_test::textBytes(20000);
  std::string plain = m_dir + "/plain.bin";
  std::string packed = m_dir + "/packed.bin";
  std::string unpacked = m_dir + "/unpacked.bin";
  FILE* file = std::fopen(plain.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(input.data(), 1, input.size(), file);
  std::fclose(file);
  // The file was created behind the engine's back, so cached path information is dropped before
  // the engine looks for it. The same is done after each conversion that creates a file.
  invalidateDiskPathCache();

  CCodec* compressor = getCompressor(kCompressionDBC, true);
  EXPECT_EQ(compressor->convertFileToFile(plain.c_str(), packed.c_str()), 1);
  destroyCodec(compressor);
  invalidateDiskPathCache();
  CCodec* decompressor = getCompressor(kCompressionDBC, false);
  EXPECT_EQ(decompressor->convertFileToFile(packed.c_str(), unpacked.c_str()), 1);
  // Names the existing result as its output. The checksum below still has to match, so a missing
  // input must leave that file untouched.
  EXPECT_EQ(decompressor->convertFileToFile((m_dir + "/missing.bin").c_str(), unpacked.c_str()), 0);
  destroyCodec(decompressor);
  invalidateDiskPathCache();

  CCrc32 original;
  original.addBuffer(input.data(), static_cast<int32_t>(input.size()));
  CCrc32 restored;
  EXPECT_TRUE(restored.addFile(m_dir.c_str(), "unpacked.bin"));
  EXPECT_EQ(restored.get(), original.get());
  CCrc32 missing;
  EXPECT_FALSE(missing.addFile(m_dir.c_str(), "missing.bin"));
}

}  // namespace
