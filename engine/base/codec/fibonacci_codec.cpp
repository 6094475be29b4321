#include "base/codec/fibonacci_codec.h"

#include "base/core/fatal_error.h"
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

int32_t CFiboDecompress::convert(CInStream* input, COutStream* output) {
  if (m_count >= kLongestCode) {
    // The stream already held a code too long to be one; stay failed rather
    // than read terms beyond the table.
    return kCodecFailed;
  }
  for (;;) {
    if (m_pending >= 0) {
      int32_t put = output->putChar(m_pending);
      if (put != 0) {
        return put == -1 ? kCodecOutputFull : kCodecFailed;
      }
      m_pending = -1;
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
      continue;
    }
    if (m_count >= kLongestCode) {
      // No code is this long: whatever follows would stand for a term above
      // 233 and a value above 256.
      return kCodecFailed;
    }
  }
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
