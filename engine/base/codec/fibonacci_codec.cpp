#include "base/codec/fibonacci_codec.h"

#include "base/core/fatal_error.h"
#include "base/codec/codec_window.h"
#include "base/io/stream.h"

namespace {

constexpr int32_t kTermCount = 12;
constexpr int32_t kTerms[kTermCount] = {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};
/// The longest code: eleven term bits below 233, the 233 bit and the closing 1.
constexpr int32_t kLongestCode = kTermCount + 1;

}  // namespace

uint32_t fibonacciCode(int32_t value, int32_t* length) {
  uint32_t bits = 0;
  int32_t highest = -1;
  int32_t rest = value;
  for (int32_t term = kTermCount - 1; term >= 0; --term) {
    if (rest >= kTerms[term]) {
      bits |= 1u << term;
      rest -= kTerms[term];
      if (highest < 0) {
        highest = term;
      }
      --term;  // greedy choice never takes two neighbouring terms
    }
  }
  bits |= 1u << (highest + 1);
  *length = highest + 2;
  return bits;
}

void CFiboCompress::reset() {
  m_writer.reset();
}

int32_t CFiboCompress::convert(CInStream* input, COutStream* output) {
  int32_t drained = m_writer.drain(output);
  if (drained != kBitsOk) {
    return drained == kBitsOutputFull ? kCodecOutputFull : kCodecFailed;
  }
  for (;;) {
    int32_t byte = input->peekChar();
    if (byte < 0) {
      return byte == -1 ? kCodecInputUsed : kCodecFailed;
    }
    int32_t length = 0;
    uint32_t code = fibonacciCode(byte + 1, &length);
    int32_t result = m_writer.writeBits(length, code, output);
    if (result != kBitsOk && result != kBitsOutputFull) {
      return result == kBitsNoRoom ? kCodecOutputFull : kCodecFailed;
    }
    // The code is written or held in the bit writer: take the byte.
    if (input->getChar() != byte) {
      FATAL_ERROR("Hell froze - peek and getChar returned different values");
      return kCodecFailed;
    }
    if (result == kBitsOutputFull) {
      return kCodecOutputFull;
    }
  }
}

int32_t CFiboCompress::finish(COutStream* output) {
  int32_t result = m_writer.flush(output);
  if (result != kBitsOk) {
    return result == kBitsOutputFull ? kCodecOutputFull : kCodecFailed;
  }
  return kCodecDone;
}

void CFiboDecompress::reset() {
  m_reader.reset();
  m_collected = 0;
  m_count = 0;
  m_pending = -1;
}

int32_t CFiboDecompress::step(CInStream* input, COutStream* output) {
  if (m_count >= kLongestCode) {
    // The stream already held a code too long to be one; stay failed rather
    // than read terms beyond the table.
    return kCodecFailed;
  }
  if (m_pending >= 0) {
    int32_t put = output->putChar(m_pending);
    if (put != 0) {
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
    m_pending = -1;
    return kCodecStepDone;
  }
  int32_t bit = m_reader.readBits(1, input);
  if (bit < 0) {
    return bit == -1 ? kCodecInputUsed : kCodecFailed;
  }
  m_collected = (m_collected << 1) | static_cast<uint32_t>(bit);
  ++m_count;
  if (m_count >= 2 && (m_collected & 3u) == 3u) {
    // The first bit collected (now the highest) stands for the term 1; the
    // final 1 bit is not a term.
    int32_t value = 0;
    for (int32_t term = 0; term < m_count - 1; ++term) {
      if (((m_collected >> (m_count - 1 - term)) & 1u) != 0) {
        value += kTerms[term];
      }
    }
    m_collected = 0;
    m_count = 0;
    if (value > 256) {
      return kCodecFailed;
    }
    m_pending = value - 1;
    return kCodecStepDone;
  }
  if (m_count >= kLongestCode) {
    // No code is this long: whatever follows would stand for a term above
    // 233 and a value above 256.
    return kCodecFailed;
  }
  return kCodecStepDone;
}

namespace {

// Sums of the terms for the low eight term bits and for the four above them.
struct STermSums {
  int16_t low[256];
  int16_t high[16];
};

constexpr STermSums makeTermSums() {
  STermSums sums{};
  for (int32_t bits = 0; bits < 256; ++bits) {
    int32_t sum = 0;
    for (int32_t term = 0; term < 8; ++term) {
      sum += ((bits >> term) & 1) != 0 ? kTerms[term] : 0;
    }
    sums.low[bits] = static_cast<int16_t>(sum);
  }
  for (int32_t bits = 0; bits < 16; ++bits) {
    int32_t sum = 0;
    for (int32_t term = 0; term < 4; ++term) {
      sum += ((bits >> term) & 1) != 0 ? kTerms[8 + term] : 0;
    }
    sums.high[bits] = static_cast<int16_t>(sum);
  }
  return sums;
}

constexpr STermSums kTermSums = makeTermSums();

}  // namespace

bool CFiboDecompress::decodeBuffers(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out,
                                    uint8_t* outEnd) {
  if (m_count >= kLongestCode) {
    return false;
  }
  // Bits as in CLZWDecompress::decodeBuffers: the reader's held bits, then
  // whole input bytes, in a 64-bit word; unused whole bytes go back. A code
  // begun by the stream step (m_count > 0) is left to it.
  uint64_t bits = m_reader.heldBits();
  int32_t count = m_reader.heldCount();
  const uint8_t* inStart = in;
  bool ok = true;
  while (m_count == 0) {
    if (m_pending >= 0) {
      if (out == outEnd) {
        break;
      }
      *out++ = static_cast<uint8_t>(m_pending);
      m_pending = -1;
    }
    while (count <= 56 && in < inEnd) {
      bits |= static_cast<uint64_t>(*in++) << count;
      count += 8;
    }
    // Bit i of `ends` is set where bits i and i + 1 are both 1: the first
    // one ends the code (no code has two 1 bits in a row before its end).
    uint64_t ends = bits & (bits >> 1);
    if (count < 64) {
      ends &= count >= 2 ? (uint64_t{1} << (count - 1)) - 1u : 0;
    }
    const int32_t last = ends != 0 ? __builtin_ctzll(ends) : 64;  // the last term bit
    if (last + 2 > kLongestCode) {
      if (count >= kLongestCode) {
        // Longer than any code: failed for good, as the stream step stays.
        bits >>= kLongestCode;
        count -= kLongestCode;
        m_count = kLongestCode;
        ok = false;
      }
      break;
    }
    const uint32_t terms = static_cast<uint32_t>(bits) & ((2u << last) - 1u);
    const int32_t value = kTermSums.low[terms & 0xFF] + kTermSums.high[(terms >> 8) & 0xF];
    bits >>= last + 2;
    count -= last + 2;
    if (value > 256) {
      ok = false;
      break;
    }
    m_pending = value - 1;
  }
  m_reader.keepUnusedBits(bits, count, in, inStart);
  return ok;
}

int32_t CFiboDecompress::convert(CInStream* input, COutStream* output) {
  return convertThroughWindows(this, input, output, &CFiboDecompress::decodeBuffers, &CFiboDecompress::step);
}

int32_t CFiboDecompress::convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining,
                                               uint8_t* output, int32_t* outRemaining,
                                               bool finishToo) {
  return convertBuffersDirect(
      this, &CFiboDecompress::decodeBuffers, input, inRemaining, output, outRemaining, finishToo,
      "CFiboDecompress::convertBufferToBuffer decompressed %d too many bytes");
}

int32_t CFiboDecompress::finish(COutStream* output) {
  if (m_pending >= 0) {
    int32_t put = output->putChar(m_pending);
    if (put != 0) {
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
    m_pending = -1;
  }
  return kCodecDone;
}
