#pragma once

// Fibonacci coding (codec type 8, compression number 5). Each byte b is
// written as the Zeckendorf code of b + 1 over the terms 1, 2, 3, 5, ..., 233:
// one bit per term from the smallest up to the largest used, then one more 1
// bit, so every code ends in 1 1 and holds no other two 1 bits in a row.
// 2 to 13 bits per byte, LSB-first through the bit writer.

#include <cstdint>

#include "base/codec/codec.h"
#include "base/codec/codec_bits.h"

/// The code of value (1-256): its bits in write order (first bit in bit 0)
/// and, through *length, how many there are.
uint32_t fibonacciCode(int32_t value, int32_t* length);

class CFiboCompress : public CCodec {
 public:
  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  int32_t finish(COutStream* output) override;

 private:
  CBitWriter m_writer;
};

class CFiboDecompress : public CCodec {
 public:
  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  /// Writes a decoded byte the output refused; leftover bits are no code.
  int32_t finish(COutStream* output) override;
  /// The direct loop over the two buffers.
  int32_t convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining, uint8_t* output,
                                int32_t* outRemaining, bool finishToo) override;

 private:
  /// Decodes whole codes from [in, inEnd) into [out, outEnd), finding each
  /// code's end by its two 1 bits; false on a failure.
  bool decodeBuffers(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd);
  /// One bit (or one output byte) through the streams.
  int32_t step(CInStream* input, COutStream* output);

  CBitReader m_reader;
  uint32_t m_collected = 0;  ///< code bits so far, the latest in bit 0
  int32_t m_count = 0;       ///< number of collected bits
  int32_t m_pending = -1;    ///< decoded byte the output refused, -1 for none
};
