// The decompressors' direct loops (convertBufferToBuffer, and convert over
// streams that lend windows) against the byte-by-byte stream form: the same
// bytes for every split of input and output, never a byte past the room.

#include <gtest/gtest.h>

#include "base/codec/codec.h"
#include "base/codec/codec_test_support.h"
#include "base/io/memory_stream.h"
#include "base/io/stream.h"

using codec_test::Bytes;

namespace {

// A stream pair without windows: every byte goes through getChar/putChar,
// the form the direct loops must agree with.
class CPlainIn : public CInStream {
 public:
  // The wrapper borrows inner, which must outlive it. It does not forward the memory stream's
  // window, so the codec gets at the bytes only through the calls below.
  explicit CPlainIn(CInStreamMemory* inner) : m_inner(inner) {}
  bool close() override { return true; }
  int32_t getChar() override { return m_inner->getChar(); }
  int32_t getCharAt(int32_t position) override { return m_inner->getCharAt(position); }
  bool ungetChar(int32_t byte) override { return m_inner->ungetChar(byte); }
  int32_t peekChar() override { return m_inner->peekChar(); }
  int32_t read(void* buffer, int32_t count) override { return m_inner->read(buffer, count); }
  int32_t tell() override { return m_inner->tell(); }
  bool isOpen() override { return true; }
  int32_t eof() override { return m_inner->eof(); }

 private:
  CInStreamMemory* m_inner;
};

// Each pass offers a fresh one-byte target while the input stream keeps its place, so the codec
// must carry a half-delivered unit in its own state from one convert to the next. Once the input
// is used up, a single finish has to deliver the rest.
Bytes decodeByteByByte(int32_t number, const Bytes& packed) {
  CCodec* codec = getCompressor(number, false);
  codec->reset();
  static const uint8_t kNothing = 0;
  // data() of an empty vector may be null, so an empty input points at a real byte with size 0.
  CInStreamMemory memory(packed.empty() ? &kNothing : packed.data(), static_cast<int32_t>(packed.size()));
  CPlainIn in(&memory);
  Bytes out;
  for (;;) {
    uint8_t chunk[1];
    COutStreamMemory one(chunk, 1);
    // Output one byte at a time through a fixed one-byte buffer.
    const int32_t result = codec->convert(&in, &one);
    // tell() is 0 when the pass wrote nothing, and then the stale chunk byte is not appended.
    out.insert(out.end(), chunk, chunk + one.tell());
    if (result == kCodecInputUsed) {
      COutStreamMemory tail;
      EXPECT_EQ(codec->finish(&tail), kCodecDone);
      out.insert(out.end(), tail.getData(), tail.getData() + tail.getLength());
      break;
    }
    if (result != kCodecOutputFull) {
      ADD_FAILURE() << "number " << number << " failed";
      break;
    }
  }
  destroyCodec(codec);
  return out;
}

// Decodes with repeated direct calls into one reused buffer. Output that does not fit waits inside
// the codec, so the same codec must serve all the calls without a reset in between.
Bytes decodeInBuffers(int32_t number, const Bytes& packed, int32_t room) {
  CCodec* codec = getCompressor(number, false);
  codec->reset();
  static const uint8_t kNothing = 0;
  const uint8_t* input = packed.empty() ? &kNothing : packed.data();
  int32_t inLeft = static_cast<int32_t>(packed.size());
  Bytes out;
  // The eight extra bytes are a marker area behind the room; a changed 0xEE there shows an
  // overrun.
  std::vector<uint8_t> buffer(static_cast<size_t>(room) + 8, 0xEE);
  for (int32_t guard = 0; guard < 10000000; ++guard) {
    int32_t outLeft = room;
    const int32_t before = inLeft;
    const int32_t result = codec->convertBufferToBuffer(input, &inLeft, buffer.data(), &outLeft, true);
    // The call lowers inLeft by what it consumed: 100 before and 88 after moves the pointer on by
    // 12.
    input += before - inLeft;
    EXPECT_GE(outLeft, 0);
    // Nothing is written past the room.
    for (int32_t i = room; i < room + 8; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], 0xEE);
    out.insert(out.end(), buffer.begin(), buffer.begin() + (room - outLeft));
    if (result == 1) break;
    if (result != kCodecOutputFull) {
      ADD_FAILURE() << "number " << number << " room " << room << " result " << result;
      break;
    }
  }
  destroyCodec(codec);
  return out;
}

TEST(CodecWindowTest, DirectLoopsAgreeWithTheStreamForm) {
  const int32_t numbers[] = {kCompressionNone, kCompressionLZW,       kCompressionRLE,
                             kCompressionDBC,  kCompressionHuffman,   kCompressionFibonacci,
                             kCompressionRLE2, kCompressionRLE4,      kCompressionPipeLZW};
  std::vector<Bytes> samples = codec_test::sampleInputs();
  // Rounds each size down to a multiple of 4, so the samples of one and three bytes become empty
  // while 5000 stays 5000.
  for (Bytes& sample : samples) sample.resize(sample.size() & ~size_t{3});
  for (int32_t number : numbers) {
    for (const Bytes& sample : samples) {
      codec_test::SRunResult packed = codec_test::runNumber(number, true, sample);
      ASSERT_TRUE(packed.ok);
      if (sample.size() <= 20000) {
        EXPECT_EQ(decodeByteByByte(number, packed.output), sample) << "number " << number;
      }
      // Room 1 interrupts the output at every byte, while 1 << 17 (131072) holds even the
      // 70000-byte ramp in one call.
      for (int32_t room : {1, 3, 97, 4096, 1 << 17}) {
        EXPECT_EQ(decodeInBuffers(number, packed.output, room), sample)
            << "number " << number << " room " << room << " size " << sample.size();
      }
      // Input handed over in small pieces through windowed memory streams.
      codec_test::SRunResult pieces = codec_test::runNumber(number, false, packed.output, 7, 5);
      // Pieces of 7 bytes are shorter than the three words of a DBC header, so this run also
      // covers the pushing back of partial headers.
      ASSERT_TRUE(pieces.ok);
      EXPECT_EQ(pieces.output, sample) << "number " << number;
    }
  }
}

}  // namespace
