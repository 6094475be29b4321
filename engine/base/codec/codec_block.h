#pragma once

// Shared driver of the block compressors (DBC, Burrows-Wheeler): a whole
// block is gathered across calls when the input comes in pieces, so that the
// blocks do not depend on how the input was handed over; each full block is
// transformed and its result drained before more input is read. Internal to
// the codecs.

#include <cstdint>

#include "base/codec/codec.h"
#include "base/io/stream.h"

/// One convert call of a block compressor. writePending(output) drains the
/// last transformed block (kCodecInputUsed once it is all out);
/// transformBlock() turns the gathered block into pending output and empties
/// it.
template <class WritePending, class TransformBlock>
int32_t convertInBlocks(CInStream* input, COutStream* output, uint8_t* block, int32_t& blockLength,
                        int32_t blockSize, WritePending writePending, TransformBlock transformBlock) {
  for (;;) {
    const int32_t written = writePending(output);
    if (written != kCodecInputUsed) {
      return written;
    }
    while (blockLength < blockSize) {
      const int32_t got = input->read(block + blockLength, blockSize - blockLength);
      if (got < -1) {
        return kCodecFailed;
      }
      if (got <= 0) {
        return kCodecInputUsed;
      }
      blockLength += got;
    }
    transformBlock();
  }
}

/// The finish call: drains what is pending, then transforms and drains the
/// last, partial block.
template <class WritePending, class TransformBlock>
int32_t finishInBlocks(COutStream* output, int32_t blockLength, WritePending writePending,
                       TransformBlock transformBlock) {
  int32_t written = writePending(output);
  if (written == kCodecInputUsed && blockLength > 0) {
    transformBlock();
    written = writePending(output);
  }
  return written == kCodecInputUsed ? kCodecDone : written;
}
