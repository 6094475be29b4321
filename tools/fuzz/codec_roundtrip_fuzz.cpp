// Fuzz target for the compressing side: any bytes compressed with a stored
// compression number (input in varying pieces, output in varying buffers)
// must decompress to the same bytes, and the compressed bytes must not
// depend on how the input was handed over.
//
// Input layout: byte 0 picks the compression number, byte 1 seeds the piece
// sizes, the rest is the data. RLE2 and RLE4 take only whole elements, so the
// data are cut to a multiple of the element size for them.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/codec/codec.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) {
    return 0;
  }
  const int32_t number = data[0] % kCompressionCount;
  fuzz::CRng rng(data[1]);
  const uint8_t* plain = data + 2;
  size_t plainSize = size - 2;
  if (number == kCompressionRLE2) {
    plainSize &= ~static_cast<size_t>(1);
  } else if (number == kCompressionRLE4) {
    plainSize &= ~static_cast<size_t>(3);
  }

  initCodecHeap();
  const int32_t freeBefore = getCodecHeapFreeBytes();
  CCodec* compressor = getCompressor(number, true);
  fuzz::SDriveResult whole = fuzz::driveStream(compressor, plain, plainSize, nullptr);
  // The RLE2 and RLE4 compressors fail on a piece that ends inside an
  // element (as they do on an input of the wrong length), so they get theirs
  // whole.
  const bool wholeElements = number == kCompressionRLE2 || number == kCompressionRLE4;
  fuzz::SDriveResult pieces =
      fuzz::driveStream(compressor, plain, plainSize, wholeElements ? nullptr : &rng);
  destroyCodec(compressor);
  if (!whole.ok || !pieces.ok) {
    std::fprintf(stderr, "compression %d failed on %zu bytes\n", number, plainSize);
    std::abort();
  }
  if (whole.output != pieces.output) {
    std::fprintf(stderr, "compression %d depends on the input pieces\n", number);
    std::abort();
  }
  CCodec* decompressor = getCompressor(number, false);
  fuzz::SDriveResult back =
      fuzz::driveStream(decompressor, whole.output.data(), whole.output.size(), &rng);
  destroyCodec(decompressor);
  // The formats have no end marker: a reader stops at the known size, so
  // bytes decoded from the padding of the last byte do not count.
  if (!back.ok || back.output.size() < plainSize ||
      !std::equal(plain, plain + plainSize, back.output.begin())) {
    std::fprintf(stderr, "compression %d does not round-trip %zu bytes\n", number, plainSize);
    std::abort();
  }
  if (getCodecHeapFreeBytes() != freeBefore) {
    std::fprintf(stderr, "compression %d: codec-heap memory not given back\n", number);
    std::abort();
  }
  return 0;
}
