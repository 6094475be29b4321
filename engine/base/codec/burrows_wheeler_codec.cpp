/*
 * Turns blocks of bytes into the last column of their sorted suffixes and back. The encoder
 * gathers a block in m_block, and transformBlock sorts it into m_encoded, which writePending
 * drains before the next block may overwrite it. The decoder collects one encoded block, checks
 * its count and rows, lets invert link each row to the row of the next suffix and then follows
 * these links, one output byte a step. Both keep their positions in members, so a call that stops
 * at an empty or full stream is continued by the next one.
 */
#include "base/codec/burrows_wheeler_codec.h"

#include <algorithm>
#include <cstring>

#include "base/codec/codec_block.h"
#include "base/core/fatal_error.h"
#include "base/io/stream.h"

namespace {

// Fills the place of the byte before the whole block, which does not exist. The decoder finds that
// row by its stored number, not by this value, so a real '?' in the data is not mistaken for it.
constexpr uint8_t kNoPrecedingByte = '?';

void putWord(uint8_t* bytes, uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t getWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

}  // namespace

CBurrowsWheeler::CBurrowsWheeler() {
  m_block = static_cast<uint8_t*>(codecAlloc(kBWTBlockSize));
  // One entry more than the block has bytes, because the empty suffix is sorted too.
  m_suffixes = static_cast<int32_t*>(
      codecAlloc((kBWTBlockSize + 1) * static_cast<int32_t>(sizeof(int32_t))));
  m_encoded = static_cast<uint8_t*>(codecAlloc(kBWTMaxEncoded));
  if (m_block == nullptr || m_suffixes == nullptr || m_encoded == nullptr) {
    FATAL_ERROR("Out of memory!");
  }
}

CBurrowsWheeler::~CBurrowsWheeler() {
  codecFree(m_encoded);
  codecFree(m_suffixes);
  codecFree(m_block);
}

void CBurrowsWheeler::reset() {
  m_blockLength = 0;
  m_encodedSize = 0;
  m_encodedWritten = 0;
}

// Returns kCodecInputUsed once nothing is pending, which is the sign that m_encoded may be filled
// again. A stream may take only part of the bytes, so the count written is kept for the next call.
int32_t CBurrowsWheeler::writePending(COutStream* output) {
  while (m_encodedWritten < m_encodedSize) {
    int32_t result = output->write(m_encoded + m_encodedWritten, m_encodedSize - m_encodedWritten);
    if (result == -1 || result == 0) {
      return kCodecOutputFull;
    }
    if (result < 0) {
      return kCodecFailed;
    }
    m_encodedWritten += result;
  }
  m_encodedSize = 0;
  m_encodedWritten = 0;
  return kCodecInputUsed;
}

// Expects m_encoded to be drained, as it is overwritten here. For "aba" the sorted suffixes are
// "aba", "a", "ba" and "", so the column is "?baa", the row of suffix 1 is 2 and the row of suffix
// 0 is 0.
void CBurrowsWheeler::transformBlock() {
  const uint8_t* block = m_block;
  int32_t length = m_blockLength;
  for (int32_t i = 0; i <= length; ++i) {
    m_suffixes[i] = i;
  }
  // Two different suffixes never have the same length, so there are no ties and the order is the
  // same with any sorting method.
  std::sort(m_suffixes, m_suffixes + length + 1, [block, length](int32_t a, int32_t b) {
    int32_t lengthA = length - a;
    int32_t lengthB = length - b;
    int32_t common = lengthA < lengthB ? lengthA : lengthB;
    int compared = std::memcmp(block + a, block + b, static_cast<size_t>(common));
    if (compared != 0) {
      return compared < 0;
    }
    // One is a prefix of the other: the end of the block ranks above every
    // byte, so the longer suffix comes first.
    return lengthA > lengthB;
  });
  int32_t count = length + 1;
  uint32_t rowOfSuffix1 = 0;
  uint32_t rowOfSuffix0 = 0;
  putWord(m_encoded, static_cast<uint32_t>(count));
  for (int32_t row = 0; row < count; ++row) {
    int32_t suffix = m_suffixes[row];
    m_encoded[4 + row] = suffix == 0 ? kNoPrecedingByte : block[suffix - 1];
    if (suffix == 0) {
      rowOfSuffix0 = static_cast<uint32_t>(row);
    }
    if (suffix == 1) {
      rowOfSuffix1 = static_cast<uint32_t>(row);
    }
  }
  putWord(m_encoded + 4 + count, rowOfSuffix1);
  putWord(m_encoded + 8 + count, rowOfSuffix0);
  // Three words of 4 bytes and the column; a full block gives 12 + 2049 = 2061 bytes, exactly
  // kBWTMaxEncoded.
  m_encodedSize = 12 + count;
  m_encodedWritten = 0;
  m_blockLength = 0;
}

int32_t CBurrowsWheeler::convert(CInStream* input, COutStream* output) {
  return convertInBlocks(
      input, output, m_block, m_blockLength, kBWTBlockSize,
      [this](COutStream* out) { return writePending(out); }, [this] { transformBlock(); });
}

int32_t CBurrowsWheeler::finish(COutStream* output) {
  return finishInBlocks(
      output, m_blockLength, [this](COutStream* out) { return writePending(out); },
      [this] { transformBlock(); });
}

CUnBurrowsWheeler::CUnBurrowsWheeler() {
  m_encoded = static_cast<uint8_t*>(codecAlloc(kBWTMaxEncoded));
  // 16 bits are enough for a row, as rows run from 0 to 2048.
  m_transform = static_cast<uint16_t*>(
      codecAlloc((kBWTBlockSize + 1) * static_cast<int32_t>(sizeof(uint16_t))));
  if (m_encoded == nullptr || m_transform == nullptr) {
    FATAL_ERROR("Out of memory");
  }
}

CUnBurrowsWheeler::~CUnBurrowsWheeler() {
  codecFree(m_transform);
  codecFree(m_encoded);
}

void CUnBurrowsWheeler::reset() {
  m_read = 0;
  m_count = 0;
  m_row = 0;
  m_left = 0;
}

// Sorting the last column gives the first column, and equal bytes keep their relative order in
// both. So each sorted place can be linked to the row its byte came from, which is the row of the
// suffix one byte shorter. For "?baa" with row 0 as the whole block the links are 2, 3, 1, 0.
void CUnBurrowsWheeler::invert() {
  const uint8_t* last = m_encoded + 4;
  int32_t rowOfSuffix0 = static_cast<int32_t>(getWord(m_encoded + 8 + m_count));
  // The byte standing before the whole block is the end of the block: a
  // symbol above every byte value.
  int32_t start[257] = {};
  for (int32_t row = 0; row < m_count; ++row) {
    ++start[row == rowOfSuffix0 ? 256 : last[row]];
  }
  int32_t total = 0;
  // Turns the counts into the first sorted place of each symbol: two a and one b give a 0, b 2 and
  // the end symbol 3.
  for (int32_t symbol = 0; symbol < 257; ++symbol) {
    int32_t occurrences = start[symbol];
    start[symbol] = total;
    total += occurrences;
  }
  for (int32_t row = 0; row < m_count; ++row) {
    int32_t symbol = row == rowOfSuffix0 ? 256 : last[row];
    m_transform[start[symbol]++] = static_cast<uint16_t>(row);
  }
}

int32_t CUnBurrowsWheeler::convert(CInStream* input, COutStream* output) {
  for (;;) {
    // Comes first because the decoded bytes are still taken from m_encoded; reading a new block
    // before they are out would overwrite them.
    int32_t written = writeBlock(output);
    if (written != kCodecInputUsed) {
      return written;
    }
    while (m_read < 4) {
      int32_t byte = input->getChar();
      if (byte < 0) {
        return byte == -1 ? kCodecInputUsed : kCodecFailed;
      }
      m_encoded[m_read++] = static_cast<uint8_t>(byte);
      if (m_read == 4) {
        uint32_t count = getWord(m_encoded);
        // Checked before the rest is read, since the count decides how many bytes go into
        // m_encoded. 1 stands for an empty block.
        if (count < 1 || count > kBWTBlockSize + 1) {
          return kCodecFailed;
        }
        m_count = static_cast<int32_t>(count);
      }
    }
    int32_t total = 12 + m_count;
    while (m_read < total) {
      int32_t got = input->read(m_encoded + m_read, total - m_read);
      if (got < -1) {
        return kCodecFailed;
      }
      if (got <= 0) {
        return kCodecInputUsed;
      }
      m_read += got;
    }
    uint32_t rowOfSuffix1 = getWord(m_encoded + 4 + m_count);
    uint32_t rowOfSuffix0 = getWord(m_encoded + 8 + m_count);
    // Both rows are used as indexes. With them in range the walk stays inside the block whatever
    // the column holds, because each link is itself a row below m_count.
    if (rowOfSuffix1 >= static_cast<uint32_t>(m_count) ||
        rowOfSuffix0 >= static_cast<uint32_t>(m_count)) {
      return kCodecFailed;
    }
    invert();
    m_row = static_cast<int32_t>(rowOfSuffix1);
    m_left = m_count - 1;
    // An empty block never enters the loop of writeBlock, which otherwise clears these, and the
    // same block would be inverted again without end.
    if (m_left == 0) {
      m_read = 0;
      m_count = 0;
    }
  }
}

int32_t CUnBurrowsWheeler::writeBlock(COutStream* output) {
  while (m_left > 0) {
    // The row moves on only after the byte is taken, so a refused byte is offered again next time.
    // Starting at row 2, "?baa" gives a, then row 1 gives b and row 3 gives a.
    int32_t put = output->putChar(m_encoded[4 + m_row]);
    if (put != 0) {
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
    m_row = m_transform[m_row];
    if (--m_left == 0) {
      m_read = 0;
      m_count = 0;
    }
  }
  return kCodecInputUsed;
}

int32_t CUnBurrowsWheeler::finish(COutStream* output) {
  int32_t written = writeBlock(output);
  if (written != kCodecInputUsed) {
    return written;
  }
  // A block cut short by the end of the input is dropped.
  m_read = 0;
  m_count = 0;
  return kCodecDone;
}
