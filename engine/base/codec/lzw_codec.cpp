#include "base/codec/lzw_codec.h"

#include <cstring>

#include "base/codec/codec_window.h"
#include "base/core/fatal_error.h"
#include "base/io/stream.h"

CLZWDictionary::~CLZWDictionary() {
  codecFree(m_entries);
}

void CLZWDictionary::init(int32_t capacity, int32_t initialWidth) {
  if (m_entries == nullptr || capacity != m_capacity) {
    codecFree(m_entries);
    m_entries =
        static_cast<SEntry*>(codecAlloc(capacity * static_cast<int32_t>(sizeof(SEntry))));
    if (m_entries == nullptr) {
      FATAL_ERROR("CLZWDictionary::init - out of memory");
      return;
    }
    m_capacity = capacity;
  }
  m_initialWidth = initialWidth;
  reset();
}

void CLZWDictionary::reset() {
  for (int32_t code = 0; code < 256; ++code) {
    m_entries[code] = SEntry{code, -1, -1, -1};
  }
  m_nextCode = 256;
  m_width = m_initialWidth;
}

bool CLZWDictionary::add(int32_t byte, int32_t prefix) {
  if (m_nextCode >= m_capacity) {
    reset();
    return false;
  }
  if ((m_nextCode & (m_nextCode - 1)) == 0) {
    ++m_width;
  }
  SEntry& entry = m_entries[m_nextCode];
  entry.value = byte;
  entry.prefix = prefix;
  entry.firstChild = -1;
  entry.nextSibling = m_entries[prefix].firstChild;
  m_entries[prefix].firstChild = m_nextCode;
  ++m_nextCode;
  return true;
}

int32_t CLZWDictionary::findChild(int32_t prefix, int32_t byte) const {
  for (int32_t child = m_entries[prefix].firstChild; child >= 0;
       child = m_entries[child].nextSibling) {
    if (m_entries[child].value == byte) {
      return child;
    }
  }
  return -1;
}

CLZWCompress::CLZWCompress() {
  m_dictionary.init(kLZWCapacity, kLZWInitialWidth);
}

void CLZWCompress::reset() {
  m_dictionary.reset();
  m_writer.reset();
  m_current = -1;
  m_currentFirst = 0;
  m_previous = -1;
}

int32_t CLZWCompress::writeCode(int32_t code, COutStream* output) {
  int32_t limit = m_dictionary.getNextCode() - 1;
  uint32_t bits = 0;
  int32_t count = 0;
  bool tight = true;
  for (int32_t position = m_dictionary.getWidth() - 1; position >= 0; --position) {
    int32_t limitBit = (limit >> position) & 1;
    int32_t codeBit = (code >> position) & 1;
    if (tight && limitBit == 0) {
      continue;
    }
    bits |= static_cast<uint32_t>(codeBit) << count;
    ++count;
    if (codeBit == 0) {
      tight = false;
    }
  }
  return count > 0 ? m_writer.writeBits(count, bits, output) : kBitsOk;
}

int32_t CLZWCompress::emit(int32_t code, COutStream* output) {
  int32_t result = writeCode(code, output);
  if (result == kBitsOk || result == kBitsOutputFull) {
    // The bits are written or held: the code counts as written.
    if (m_previous < 0) {
      m_previous = code;
    } else if (m_dictionary.add(m_currentFirst, m_previous)) {
      m_previous = code;
    } else {
      m_previous = -1;
    }
  }
  return result;
}

int32_t CLZWCompress::convert(CInStream* input, COutStream* output) {
  int32_t drained = m_writer.drain(output);
  if (drained != kBitsOk) {
    return drained == kBitsOutputFull ? kCodecOutputFull : kCodecFailed;
  }
  for (;;) {
    int32_t byte = input->getChar();
    if (byte < 0) {
      return byte == -1 ? kCodecInputUsed : kCodecFailed;
    }
    if (m_current < 0) {
      m_current = byte;
      m_currentFirst = byte;
      continue;
    }
    int32_t child = m_dictionary.findChild(m_current, byte);
    if (child >= 0) {
      m_current = child;
      continue;
    }
    int32_t result = emit(m_current, output);
    if (result != kBitsOk && result != kBitsOutputFull) {
      input->ungetChar(byte);
      return kCodecFailed;
    }
    m_current = byte;
    m_currentFirst = byte;
    if (result == kBitsOutputFull) {
      return kCodecOutputFull;
    }
  }
}

int32_t CLZWCompress::finish(COutStream* output) {
  int32_t drained = m_writer.drain(output);
  if (drained != kBitsOk) {
    return drained == kBitsOutputFull ? kCodecOutputFull : kCodecFailed;
  }
  if (m_current >= 0) {
    int32_t result = emit(m_current, output);
    if (result != kBitsOk && result != kBitsOutputFull) {
      return kCodecFailed;
    }
    m_current = -1;
  }
  int32_t flushed = m_writer.flush(output);
  if (flushed != kBitsOk) {
    return flushed == kBitsOutputFull ? kCodecOutputFull : kCodecFailed;
  }
  return kCodecDone;
}

CLZWDecompress::CLZWDecompress() {
  for (int32_t code = 0; code < 256; ++code) {
    m_lengths[code] = 1;
    m_prefixes[code] = 0;
    m_bytes[code] = static_cast<uint8_t>(code);
  }
}

void CLZWDecompress::reset() {
  m_nextCode = 256;
  m_width = kLZWInitialWidth;
  m_reader.reset();
  m_previous = -1;
  m_stringLength = 0;
  m_stringPosition = 0;
  m_produced = 0;
}

int32_t CLZWDecompress::readCode(CInStream* input) {
  int32_t limit = m_nextCode - 1;
  int32_t code = 0;
  uint32_t readOrder = 0;  // the bits taken, first in bit 0, for putting back
  int32_t taken = 0;
  bool tight = true;
  for (int32_t position = m_width - 1; position >= 0; --position) {
    if (tight && ((limit >> position) & 1) == 0) {
      continue;
    }
    int32_t bit = m_reader.readBits(1, input);
    if (bit < 0) {
      m_reader.unreadBits(taken, readOrder);
      return bit;
    }
    readOrder |= static_cast<uint32_t>(bit) << taken;
    ++taken;
    code |= bit << position;
    if (bit == 0) {
      tight = false;
    }
  }
  return code;
}

int32_t CLZWDecompress::writeString(COutStream* output) {
  while (m_stringPosition < m_stringLength) {
    int32_t put = output->putChar(m_string[m_stringPosition]);
    if (put != 0) {
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
    ++m_stringPosition;
    ++m_produced;
  }
  return kCodecInputUsed;
}

// Inlined where it is called: the decoder calls it for every code, and as a
// call it made the loop reload the width and the next code after each one.
__attribute__((always_inline)) inline void CLZWDecompress::addEntry(int32_t code, uint8_t first) {
  if (m_previous < 0) {
    m_previous = code;
    return;
  }
  const int32_t next = m_nextCode;
  if (next >= kLZWCapacity) {
    // A full dictionary starts again and the entry due is dropped.
    m_nextCode = 256;
    m_width = kLZWInitialWidth;
    m_previous = -1;
    return;
  }
  if ((next & (next - 1)) == 0) {
    ++m_width;
  }
  // Half the counter's range behind: never taken for a place in a buffer
  // (an entry is used, if at all, within its dictionary's lifetime, far less
  // than 2^31 output bytes).
  m_where[next] = m_produced - 0x80000000u;
  m_lengths[next] = static_cast<uint16_t>(m_lengths[m_previous] + 1);
  m_prefixes[next] = static_cast<uint16_t>(m_previous);
  m_bytes[next] = first;
  m_nextCode = next + 1;
  m_previous = code;
}

void CLZWDecompress::walkString(uint32_t code, int32_t length, uint8_t* end) const {
  for (int32_t i = 1; i < length; ++i) {
    *--end = m_bytes[code];
    code = m_prefixes[code];
  }
  *--end = m_bytes[code];
}

namespace {

// Bit order reversal of a byte, for codes read most significant bit first
// out of a stream packed least significant bit first.
struct SReverseTable {
  uint8_t entry[256];
};

constexpr SReverseTable makeReverseTable() {
  SReverseTable table{};
  for (int32_t value = 0; value < 256; ++value) {
    int32_t reversed = 0;
    for (int32_t bit = 0; bit < 8; ++bit) {
      reversed |= ((value >> bit) & 1) << (7 - bit);
    }
    table.entry[value] = static_cast<uint8_t>(reversed);
  }
  return table;
}

constexpr SReverseTable kReverse = makeReverseTable();

// The number of one bits of a value below 2^16, inline: without a target
// that has a popcount instruction the builtin is a library call, a tenth of
// the decoder's profile on text.
inline int32_t countOnes16(uint32_t value) {
  value = value - ((value >> 1) & 0x5555u);
  value = (value & 0x3333u) + ((value >> 2) & 0x3333u);
  value = (value + (value >> 4)) & 0x0F0Fu;
  return static_cast<int32_t>((value + (value >> 8)) & 0x1Fu);
}
static_assert(kLZWCapacity <= 0x10000, "codes fit in 16 bits");

// The low n (at most 16) bits of value in reverse order.
inline uint32_t reverseBits(uint32_t value, int32_t n) {
  const uint32_t both = (static_cast<uint32_t>(kReverse.entry[value & 0xFF]) << 8) |
                        kReverse.entry[(value >> 8) & 0xFF];
  return both >> (16 - n);
}

}  // namespace

bool CLZWDecompress::decodeBuffers(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out,
                                   uint8_t* outEnd) {
  // The rest of a string a full output cut short.
  if (m_stringPosition < m_stringLength) {
    int32_t rest = m_stringLength - m_stringPosition;
    if (rest > outEnd - out) {
      rest = static_cast<int32_t>(outEnd - out);
    }
    std::memcpy(out, m_string + m_stringPosition, static_cast<size_t>(rest));
    out += rest;
    m_stringPosition += rest;
    if (m_stringPosition < m_stringLength) {
      return true;
    }
  }
  // The bits held by the reader, then whole bytes of the input, gathered in
  // a 64-bit word (first bit in bit 0). Bytes gathered but not used go back
  // to the input at the end; the bits of a partly used byte stay held.
  uint64_t bits = m_reader.heldBits();
  int32_t count = m_reader.heldCount();
  const uint8_t* inStart = in;
  uint8_t* const outStart = out;
  const uint32_t base = m_produced;
  uint8_t* previousStart = nullptr;  // where the previous code's string began, when in this buffer
  bool ok = true;
  for (;;) {
    while (count <= 56 && in < inEnd) {
      bits |= static_cast<uint64_t>(*in++) << count;
      count += 8;
    }
    const int32_t width = m_width;
    if (count < width) {
      break;  // the code may need more bits than there are: the stream step decides
    }
    // The code, most significant bit first against M: while the bits match
    // M's, positions where M has 0 are skipped; after the first 0 read where
    // M has 1 the remaining positions are read as they are.
    const uint32_t limit = static_cast<uint32_t>(m_nextCode - 1);
    // The first t bits read are ones matching M's top t ones; the bit after
    // them is a 0 read where M's next one lies (position p), and the p bits
    // after that are the rest of the code. t reaching M's count of ones is
    // the code M itself.
    uint32_t code;
    int32_t used;
    const int32_t ones = countOnes16(limit);
    // A word of only one bits still stops the scan (at bit 63, beyond any
    // count of ones a code can have).
    const int32_t t = __builtin_ctzll(~bits | (uint64_t{1} << 63));
    if (t >= ones) {
      code = limit;
      used = ones;
    } else {
      uint32_t rest = limit;
      for (int32_t i = 0; i < t; ++i) {
        rest &= ~(0x80000000u >> __builtin_clz(rest));
      }
      const int32_t position = 31 - __builtin_clz(rest);
      const uint32_t raw = static_cast<uint32_t>(bits >> (t + 1)) & ((1u << position) - 1u);
      code = (limit & ~((2u << position) - 1u)) | reverseBits(raw, position);
      used = t + 1 + position;
    }
    if (code > limit) {
      ok = false;  // cannot happen by the width rule; kept so no input indexes past the table
      break;
    }
    const int32_t length = m_lengths[code];
    if (length > outEnd - out) {
      if (out == outEnd && m_stringPosition >= m_stringLength) {
        // No room at all: leave the code unread for the stream step.
        break;
      }
      // Decode into the resume buffer and give out what fits.
      bits >>= used;
      count -= used;
      walkString(code, length, m_string + length);
      m_stringLength = length;
      const int32_t fit = static_cast<int32_t>(outEnd - out);
      std::memcpy(out, m_string, static_cast<size_t>(fit));
      out += fit;
      m_stringPosition = fit;
      addEntry(static_cast<int32_t>(code), m_string[0]);
      break;
    }
    bits >>= used;
    count -= used;
    uint8_t* const start = out;
    const uint32_t offset = m_where[code] - base;
    if (code < 256) {
      *out = static_cast<uint8_t>(code);
    } else if (offset + static_cast<uint32_t>(length) <= static_cast<uint32_t>(out - outStart) &&
               offset < 0x80000000u) {
      // The string lies whole before out: an earlier code's string, or the
      // string of the code before that one plus the first byte after it.
      const uint8_t* from = outStart + offset;
      if (length <= 16 && outEnd - out >= 16 && out - from >= 16) {
        // Sixteen bytes at once: the copy may read on past the string into
        // output already written, and write past it into room the next
        // strings overwrite.
        uint64_t low;
        uint64_t high;
        std::memcpy(&low, from, 8);
        std::memcpy(&high, from + 8, 8);
        std::memcpy(out, &low, 8);
        std::memcpy(out + 8, &high, 8);
      } else {
        std::memcpy(out, from, static_cast<size_t>(length));
      }
    } else {
      walkString(code, length, out + length);
    }
    out += length;
    const int32_t before = m_nextCode;
    addEntry(static_cast<int32_t>(code), *start);
    if (m_nextCode == before + 1 && previousStart != nullptr) {
      m_where[before] = base + static_cast<uint32_t>(previousStart - outStart);
    }
    m_where[code] = base + static_cast<uint32_t>(start - outStart);
    previousStart = start;
  }
  m_produced += static_cast<uint32_t>(out - outStart);
  m_reader.keepUnusedBits(bits, count, in, inStart);
  return ok;
}

int32_t CLZWDecompress::step(CInStream* input, COutStream* output) {
  int32_t written = writeString(output);
  if (written != kCodecInputUsed) {
    return written;
  }
  int32_t code = readCode(input);
  if (code < 0) {
    return code == -1 ? kCodecInputUsed : kCodecFailed;
  }
  // The width rule keeps every code at or below M, so the entry exists;
  // checked anyway so that no input can index past the table.
  if (code >= m_nextCode) {
    return kCodecFailed;
  }
  int32_t length = m_lengths[code];
  walkString(static_cast<uint32_t>(code), length, m_string + length);
  m_stringLength = length;
  m_stringPosition = 0;
  addEntry(code, m_string[0]);
  return kCodecStepDone;
}

int32_t CLZWDecompress::convert(CInStream* input, COutStream* output) {
  return convertThroughWindows(this, input, output, &CLZWDecompress::decodeBuffers, &CLZWDecompress::step);
}

int32_t CLZWDecompress::convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining,
                                              uint8_t* output, int32_t* outRemaining,
                                              bool finishToo) {
  return convertBuffersDirect(
      this, &CLZWDecompress::decodeBuffers, input, inRemaining, output, outRemaining, finishToo,
      "CLZWDecompress::convertBufferToBuffer decompressed %d too many bytes");
}

int32_t CLZWDecompress::finish(COutStream* output) {
  return writeString(output) == kCodecOutputFull ? kCodecOutputFull : kCodecDone;
}
