// Fuzz target for the decoding side of every codec: the decompressors of the
// stored compression numbers 0-10, the inverse Burrows-Wheeler and
// move-to-front stages on their own, the armour decoder and the deciphering
// cipher.
//
// Input layout: byte 0 picks the decoder (below), byte 1 seeds the piece
// sizes, the rest is the data to decode. Each input is decoded three ways
// (all at once; in varying pieces into varying output buffers; through
// convertBufferToBuffer) and counted once through outputSize. Beyond crashes
// and sanitizer reports the target aborts when
//   - a driver sees no progress over many calls (a codec that loops),
//   - the ways disagree on success or on the bytes when they succeed,
//   - outputSize disagrees with the decoded length,
//   - destroying the codec does not give all codec-heap memory back.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/codec/codec.h"
#include "base/io/file_stream.h"
#include "base/io/memory_stream.h"
#include "fuzz_support.h"

namespace {

constexpr int32_t kDecoderCount = 15;

CCodec* makeDecoder(int32_t selector) {
  if (selector <= kCompressionPipeFibonacci) {
    return getCompressor(selector, false);
  }
  switch (selector) {
    case 11:
      return getCodec(kCodecBurrowsWheeler, false);
    case 12:
      return getCodec(kCodecMoveToFront, false);
    case 13:
      return getCodec(kCodecArmour, false);
    default:
      return getCodec(kCodecCipher, false);
  }
}

[[noreturn]] void mismatch(int32_t selector, const char* what) {
  std::fprintf(stderr, "decoder %d: %s\n", selector, what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const int32_t selector = data[0] % kDecoderCount;
  fuzz::CRng rng(data[1]);
  const uint8_t* payload = data + 2;
  const size_t payloadSize = size - 2;

  initCodecHeap();
  const int32_t freeBefore = getCodecHeapFreeBytes();
  CCodec* codec = makeDecoder(selector);

  fuzz::SDriveResult whole = fuzz::driveStream(codec, payload, payloadSize, nullptr);
  fuzz::SDriveResult pieces = fuzz::driveStream(codec, payload, payloadSize, &rng);
  fuzz::SDriveResult buffers = fuzz::driveBuffers(codec, payload, payloadSize, &rng);

  if (!whole.capped && !pieces.capped) {
    if (whole.ok != pieces.ok) {
      mismatch(selector, "whole and piecewise decoding disagree on success");
    }
    if (whole.ok && whole.output != pieces.output) {
      mismatch(selector, "whole and piecewise decoding give different bytes");
    }
  }
  if (!whole.capped && !buffers.capped) {
    if (whole.ok != buffers.ok) {
      mismatch(selector, "stream and buffer decoding disagree on success");
    }
    if (whole.ok && whole.output != buffers.output) {
      mismatch(selector, "stream and buffer decoding give different bytes");
    }
  }

  if (whole.ok && !whole.capped) {
    const int32_t total = static_cast<int32_t>(whole.output.size());
    const int32_t limit = (rng.next() & 1) != 0 ? -1 : static_cast<int32_t>(rng.next() % (total + 2));
    codec->reset();
    CInStreamMemory in(payloadSize > 0 ? payload : data, static_cast<int32_t>(payloadSize));
    const int32_t counted = codec->outputSize(&in, limit, true);
    const int32_t expected = limit < 0 || limit > total ? total : limit;
    if (counted != expected) {
      std::fprintf(stderr, "decoder %d: outputSize(limit %d) gave %d, expected %d\n", selector,
                   limit, counted, expected);
      std::abort();
    }
  }

  destroyCodec(codec);
  if (getCodecHeapFreeBytes() != freeBefore) {
    mismatch(selector, "codec-heap memory not given back");
  }
  return 0;
}
