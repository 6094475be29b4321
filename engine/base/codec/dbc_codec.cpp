/*
 * Compresses data block by block, keeping for each block the smallest result among several
 * methods, and decodes such streams again. A block is a header of three words (method, stored
 * size, decoded size) followed by its payload. Both directions end a block by marking its bytes as
 * pending, and these must be written out before the next block is handled, because they lie in
 * buffers that block will reuse. The decoder also has a direct path from buffer to buffer for
 * whole blocks; it shares its state with the stream path and so runs only between blocks.
 */
#include "base/codec/dbc_codec.h"

#include <cstring>

#include "base/codec/codec_block.h"
#include "base/codec/codec_window.h"
#include "base/core/fatal_error.h"
#include "base/codec/huffman_codec.h"
#include "base/io/stream.h"

namespace {

// The candidates for each block, tried in this order; the first of equal
// sizes wins. DBC itself (3) is never a candidate.
constexpr int32_t kCandidates[] = {
    kCompressionNone,    kCompressionLZW,  kCompressionRLE,  kCompressionHuffman,
    kCompressionFibonacci, kCompressionRLE2, kCompressionRLE4};

// Stores the low byte first whatever the machine's own order: 0x1234 becomes 34 12 00 00.
void putWord(uint8_t* bytes, uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// The casts come before the shifts because a byte promotes to a signed int, where 0x80 << 24 would
// not fit.
uint32_t getWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Writes the rest of a pending byte block; kCodecInputUsed when it all went.
int32_t writeRest(const uint8_t* bytes, int32_t size, int32_t* written, COutStream* output) {
  // The caller keeps *written between calls, so a full output resumes in place: if 60 of 100 bytes
  // went out, the next call starts at byte 60.
  while (*written < size) {
    int32_t result = output->write(bytes + *written, size - *written);
    // Both 0 and -1 mean no room for now and can be retried; other negative results are failures.
    if (result == -1 || result == 0) {
      return kCodecOutputFull;
    }
    if (result < 0) {
      return kCodecFailed;
    }
    *written += result;
  }
  return kCodecInputUsed;
}

}  // namespace

void writeDBCHeader(const SDBCBlockHeader& header, uint8_t* bytes) {
  putWord(bytes, header.compression);
  putWord(bytes + 4, header.storedSize);
  putWord(bytes + 8, header.decodedSize);
}

SDBCBlockHeader readDBCHeader(const uint8_t* bytes) {
  return SDBCBlockHeader{getWord(bytes), getWord(bytes + 4), getWord(bytes + 8)};
}

bool isValidDBCHeader(const SDBCBlockHeader& header) {
  // Blocks do not nest, so the DBC number itself is refused as a block's method.
  if (header.compression > 7 || header.compression == kCompressionDBC) {
    return false;
  }
  // These bounds let later code cast the sizes to int32_t and decode any accepted block into a
  // buffer of kDBCBlockSize bytes.
  if (header.storedSize > header.decodedSize || header.decodedSize > kDBCBlockSize) {
    return false;
  }
  // An uncompressed block is copied as it stands, so a stored size of 100 with a decoded size of
  // 200 is refused.
  return header.compression != kCompressionNone || header.storedSize == header.decodedSize;
}

CDBCCompress::CDBCCompress() {
  m_block = static_cast<uint8_t*>(codecAlloc(kDBCBlockSize));
  if (m_block == nullptr) {
    FATAL_ERROR("CDBCCompress - out of memory");
    return;
  }
  for (int32_t number : kCandidates) {
    m_compressors[number] = getCompressor(number, true);
    // Each candidate has its own buffer with space for the header in front, so the winner can be
    // sent from where it was built, without a copy.
    m_outputs[number] = static_cast<uint8_t*>(codecAlloc(kDBCHeaderSize + kDBCBlockSize));
    if (m_outputs[number] == nullptr) {
      FATAL_ERROR("CDBCCompress - out of memory");
      return;
    }
  }
}

CDBCCompress::~CDBCCompress() {
  for (int32_t number = 0; number < 8; ++number) {
    destroyCodec(m_compressors[number]);
    codecFree(m_outputs[number]);
  }
  codecFree(m_block);
}

// The encoders and buffers are kept for reuse; chooseBlock resets each encoder before it runs.
void CDBCCompress::reset() {
  m_blockLength = 0;
  m_pending = nullptr;
  m_pendingSize = 0;
  m_pendingWritten = 0;
}

int32_t CDBCCompress::writePending(COutStream* output) {
  if (m_pending == nullptr) {
    return kCodecInputUsed;
  }
  int32_t result = writeRest(m_pending, m_pendingSize, &m_pendingWritten, output);
  if (result == kCodecInputUsed) {
    // A null pointer is the mark that the buffer is free again; chooseBlock sets the size and the
    // written count anew.
    m_pending = nullptr;
  }
  return result;
}

// Runs every candidate over the whole of m_block and makes the smallest result pending. The
// previous block must be fully written by then, since its bytes may lie in one of the buffers
// overwritten here.
void CDBCCompress::chooseBlock() {
  int32_t best = -1;
  int32_t bestSize = 0;
  for (int32_t number : kCandidates) {
    CCodec* codec = m_compressors[number];
    codec->reset();
    int32_t inputLeft = m_blockLength;
    int32_t room = kDBCBlockSize;
    int32_t result = codec->convertBufferToBuffer(m_block, &inputLeft,
                                                  m_outputs[number] + kDBCHeaderSize, &room, true);
    if (result != 1 || inputLeft != 0) {
      continue;  // failed or did not fit
    }
    int32_t size = kDBCBlockSize - room;
    // The comparison is strict, so order decides ties: with None at 100, LZW at 80 and RLE at 80,
    // LZW is kept.
    if (best < 0 || size < bestSize) {
      best = number;
      bestSize = size;
    }
  }
  if (best < 0) {
    FATAL_ERROR("Hell froze");
    return;
  }
  // The header takes its decoded size from m_blockLength, so this must come before the length is
  // cleared below.
  writeDBCHeader(SDBCBlockHeader{static_cast<uint32_t>(best), static_cast<uint32_t>(bestSize),
                                 static_cast<uint32_t>(m_blockLength)},
                 m_outputs[best]);
  m_pending = m_outputs[best];
  m_pendingSize = kDBCHeaderSize + bestSize;
  m_pendingWritten = 0;
  // m_block can be filled again at once, because the pending bytes are in the winner's own buffer.
  m_blockLength = 0;
}

int32_t CDBCCompress::convert(CInStream* input, COutStream* output) {
  return convertInBlocks(
      input, output, m_block, m_blockLength, kDBCBlockSize,
      [this](COutStream* out) { return writePending(out); }, [this] { chooseBlock(); });
}

int32_t CDBCCompress::finish(COutStream* output) {
  return finishInBlocks(
      output, m_blockLength, [this](COutStream* out) { return writePending(out); },
      [this] { chooseBlock(); });
}

CDBCDecompress::CDBCDecompress() {
  m_output = static_cast<uint8_t*>(codecAlloc(kDBCBlockSize));
  if (m_output == nullptr) {
    FATAL_ERROR("Out of memory!");
  }
}

CDBCDecompress::~CDBCDecompress() {
  destroyCodec(m_decoder);
  codecFree(m_work);
  codecFree(m_output);
}

// m_work and the last decoder survive a reset for reuse; decodeInto resets the decoder for each
// block.
void CDBCDecompress::reset() {
  m_haveHeader = false;
  m_current = SDBCBlockHeader{};
  m_workRead = 0;
  m_pending = nullptr;
  m_pendingSize = 0;
  m_pendingWritten = 0;
}

int32_t CDBCDecompress::writePending(COutStream* output) {
  if (m_pending == nullptr) {
    return kCodecInputUsed;
  }
  int32_t result = writeRest(m_pending, m_pendingSize, &m_pendingWritten, output);
  if (result == kCodecInputUsed) {
    m_pending = nullptr;
  }
  return result;
}

// Decodes the block described by m_current, which must be set and valid; target needs room for its
// decoded size.
bool CDBCDecompress::decodeInto(const uint8_t* data, uint8_t* target) {
  const int32_t stored = static_cast<int32_t>(m_current.storedSize);
  const int32_t decoded = static_cast<int32_t>(m_current.decodedSize);
  const int32_t number = static_cast<int32_t>(m_current.compression);
  if (number == kCompressionNone) {
    std::memcpy(target, data, static_cast<size_t>(stored));
    return true;
  }
  // Neighbouring blocks of the same method share one decoder; a change of method replaces it.
  if (m_decoder == nullptr || m_decoderNumber != number) {
    destroyCodec(m_decoder);
    m_decoder = getCompressor(number, false);
    m_decoderNumber = number;
  }
  m_decoder->reset();
  if (number == kCompressionHuffman) {
    // The limit belongs to one block, so it is set again for each. The cast relies on
    // getCompressor returning a CHuffmanDecompress for this number.
    static_cast<CHuffmanDecompress*>(m_decoder)->setOutputLimit(decoded);
  }
  int32_t inputLeft = stored;
  int32_t room = decoded;
  const int32_t result = m_decoder->convertBufferToBuffer(data, &inputLeft, target, &room, true);
  // The block must decode to exactly B bytes: fewer would hand out bytes
  // nobody wrote, more would mean the data are not what the header says.
  return result == 1 && room == 0;
}

bool CDBCDecompress::decodeBlock() {
  if (m_current.compression == kCompressionNone) {
    // An uncompressed payload is handed out straight from m_work, so m_work must stay untouched
    // until it has been written.
    m_pending = m_work;
    m_pendingSize = static_cast<int32_t>(m_current.storedSize);
    m_pendingWritten = 0;
    return true;
  }
  if (!decodeInto(m_work, m_output)) {
    return false;
  }
  m_pending = m_output;
  m_pendingSize = static_cast<int32_t>(m_current.decodedSize);
  m_pendingWritten = 0;
  return true;
}

int32_t CDBCDecompress::readHeader(CInStream* input) {
  uint8_t header[kDBCHeaderSize];
  for (int32_t i = 0; i < kDBCHeaderSize; ++i) {
    const int32_t byte = input->getChar();
    if (byte < 0) {
      // A partial header waits in the input for the rest.
      for (int32_t j = i - 1; j >= 0; --j) {
        // The last byte read goes back first, so that after reading 1, 2, 3 the next read meets 1
        // again.
        if (!input->ungetChar(header[j])) {
          return kCodecFailed;
        }
      }
      return byte == -1 ? kCodecInputUsed : kCodecFailed;
    }
    header[i] = static_cast<uint8_t>(byte);
  }
  m_current = readDBCHeader(header);
  if (!isValidDBCHeader(m_current)) {
    // A refused header also goes back, leaving the input at the block's start.
    for (int32_t i = kDBCHeaderSize - 1; i >= 0; --i) {
      input->ungetChar(header[i]);
    }
    return kCodecFailed;
  }
  const int32_t stored = static_cast<int32_t>(m_current.storedSize);
  if (stored > m_workCapacity) {
    codecFree(m_work);
    // The capacity is cleared before the allocation, so a failure does not leave the freed buffer
    // counted as usable.
    m_workCapacity = 0;
    m_work = static_cast<uint8_t*>(codecAlloc(stored));
    if (m_work == nullptr) {
      FATAL_ERROR("Out of memory");
      return kCodecFailed;
    }
    m_workCapacity = stored;
  }
  m_workRead = 0;
  m_haveHeader = true;
  return kCodecStepDone;
}

// Repeats four steps: write pending output, read a header, collect the payload, decode. Each
// return leaves the members such that the next call resumes at the step that stopped. Pending
// output comes first because reading a header may free m_work, where those bytes can lie.
int32_t CDBCDecompress::convert(CInStream* input, COutStream* output) {
  for (;;) {
    int32_t written = writePending(output);
    if (written != kCodecInputUsed) {
      return written;
    }
    if (!m_haveHeader) {
      const int32_t result = readHeader(input);
      if (result != kCodecStepDone) {
        return result;
      }
    }
    int32_t stored = static_cast<int32_t>(m_current.storedSize);
    // m_workRead survives a return: if 400 of 1000 stored bytes have arrived, the next call asks
    // for 600 and places them at offset 400.
    while (m_workRead < stored) {
      int32_t got = input->read(m_work + m_workRead, stored - m_workRead);
      if (got < 0) {
        return got == -1 ? kCodecInputUsed : kCodecFailed;
      }
      if (got == 0) {
        return kCodecInputUsed;
      }
      m_workRead += got;
    }
    m_haveHeader = false;
    if (!decodeBlock()) {
      return kCodecFailed;
    }
  }
}

// Takes whole blocks only and leaves in and out alone at the first one it cannot take, which hands
// that block to convert. It returns true even then, so that failures are reported in one place.
bool CDBCDecompress::decodeBuffers(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out,
                                   uint8_t* outEnd) {
  // Only at a block boundary with nothing pending; whatever is in between
  // goes through the stream form.
  while (m_pending == nullptr && !m_haveHeader && inEnd - in >= kDBCHeaderSize) {
    const SDBCBlockHeader header = readDBCHeader(in);
    if (!isValidDBCHeader(header)) {
      return true;  // the stream form reports it
    }
    // The payload must be complete and the room must hold the full decoded size. With 999 bytes of
    // room for a block of 1000, the stream form decodes into its own buffer and delivers in parts.
    if (inEnd - in - kDBCHeaderSize < static_cast<int64_t>(header.storedSize) ||
        outEnd - out < static_cast<int64_t>(header.decodedSize)) {
      return true;
    }
    m_current = header;
    // A failed attempt may have written to out, but neither pointer has moved, so those bytes are
    // not counted as output.
    if (!decodeInto(in + kDBCHeaderSize, out)) {
      // The stream form decodes it again and fails the same way.
      return true;
    }
    in += kDBCHeaderSize + header.storedSize;
    out += header.decodedSize;
  }
  return true;
}

// When the room runs out, a block's input may already be counted as consumed while its output is
// still pending; the caller must call again on the same codec to collect it.
int32_t CDBCDecompress::convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining,
                                              uint8_t* output, int32_t* outRemaining,
                                              bool finishToo) {
  return convertBuffersDirect(
      this, &CDBCDecompress::decodeBuffers, input, inRemaining, output, outRemaining, finishToo,
      "CDBCDecompress::convertBufferToBuffer decompressed %d too many bytes");
}

// convert decodes a block as soon as its payload is complete, so only undelivered output is
// handled here.
int32_t CDBCDecompress::finish(COutStream* output) {
  int32_t written = writePending(output);
  return written == kCodecInputUsed ? kCodecDone : written;
}

// Adds up decoded sizes from the headers and seeks past the payloads, without decoding them. This
// works only from a block boundary; otherwise the base class does all the counting.
int32_t CDBCDecompress::outputSize(CInStream* input, int32_t limit, bool finishToo) {
  int32_t counted = 0;
  if (m_pending == nullptr && !m_haveHeader) {
    for (;;) {
      int32_t start = input->tell();
      if (start < 0) {
        break;
      }
      uint8_t bytes[kDBCHeaderSize];
      int32_t got = input->read(bytes, kDBCHeaderSize);
      if (got != kDBCHeaderSize) {
        // A short read is undone, so the base class sees the partial header too.
        if (got > 0) {
          input->seek(start, 0);
        }
        break;
      }
      SDBCBlockHeader header = readDBCHeader(bytes);
      // With a limit of 1000 and two blocks of 600, the first is counted and the second would make
      // 1200, so the input returns to its header and the base class gets the remaining limit of
      // 400. A negative limit means none.
      bool skip = isValidDBCHeader(header) &&
                  (limit < 0 || static_cast<int64_t>(counted) + header.decodedSize <=
                                    static_cast<int64_t>(limit));
      if (!skip || input->seek(static_cast<int32_t>(header.storedSize), 1) == 0) {
        input->seek(start, 0);
        break;
      }
      counted += static_cast<int32_t>(header.decodedSize);
    }
  }
  int32_t rest = CCodec::outputSize(input, limit < 0 ? -1 : limit - counted, finishToo);
  return rest < 0 ? -1 : counted + rest;
}
