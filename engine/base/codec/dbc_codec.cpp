#include "base/codec/dbc_codec.h"

#include <cstring>

#include "base/codec/codec_block.h"
#include "base/core/fatal_error.h"
#include "base/codec/huffman_codec.h"
#include "base/io/stream.h"

namespace {

// The candidates for each block, tried in this order; the first of equal
// sizes wins. DBC itself (3) is never a candidate.
constexpr int32_t kCandidates[] = {
    kCompressionNone,    kCompressionLZW,  kCompressionRLE,  kCompressionHuffman,
    kCompressionFibonacci, kCompressionRLE2, kCompressionRLE4};

void putWord(uint8_t* bytes, uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint32_t getWord(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Writes the rest of a pending byte block; kCodecInputUsed when it all went.
int32_t writeRest(const uint8_t* bytes, int32_t size, int32_t* written, COutStream* output) {
  while (*written < size) {
    int32_t result = output->write(bytes + *written, size - *written);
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
  if (header.compression > 7 || header.compression == kCompressionDBC) {
    return false;
  }
  if (header.storedSize > header.decodedSize || header.decodedSize > kDBCBlockSize) {
    return false;
  }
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
    m_pending = nullptr;
  }
  return result;
}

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
    if (best < 0 || size < bestSize) {
      best = number;
      bestSize = size;
    }
  }
  if (best < 0) {
    FATAL_ERROR("Hell froze");
    return;
  }
  writeDBCHeader(SDBCBlockHeader{static_cast<uint32_t>(best), static_cast<uint32_t>(bestSize),
                                 static_cast<uint32_t>(m_blockLength)},
                 m_outputs[best]);
  m_pending = m_outputs[best];
  m_pendingSize = kDBCHeaderSize + bestSize;
  m_pendingWritten = 0;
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
  codecFree(m_work);
  codecFree(m_output);
}

void CDBCDecompress::reset() {
  m_headerBytes = 0;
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

bool CDBCDecompress::decodeBlock() {
  int32_t stored = static_cast<int32_t>(m_current.storedSize);
  int32_t decoded = static_cast<int32_t>(m_current.decodedSize);
  if (m_current.compression == kCompressionNone) {
    m_pending = m_work;
    m_pendingSize = stored;
    m_pendingWritten = 0;
    return true;
  }
  CCodec* codec = getCompressor(static_cast<int32_t>(m_current.compression), false);
  codec->reset();
  if (m_current.compression == kCompressionHuffman) {
    static_cast<CHuffmanDecompress*>(codec)->setOutputLimit(decoded);
  }
  int32_t inputLeft = stored;
  int32_t room = decoded;
  int32_t result = codec->convertBufferToBuffer(m_work, &inputLeft, m_output, &room, true);
  destroyCodec(codec);
  // The block must decode to exactly B bytes: fewer would hand out bytes
  // nobody wrote, more would mean the data are not what the header says.
  if (result != 1 || room != 0) {
    return false;
  }
  m_pending = m_output;
  m_pendingSize = decoded;
  m_pendingWritten = 0;
  return true;
}

int32_t CDBCDecompress::convert(CInStream* input, COutStream* output) {
  for (;;) {
    int32_t written = writePending(output);
    if (written != kCodecInputUsed) {
      return written;
    }
    while (m_headerBytes < kDBCHeaderSize) {
      int32_t byte = input->getChar();
      if (byte < 0) {
        return byte == -1 ? kCodecInputUsed : kCodecFailed;
      }
      m_header[m_headerBytes++] = static_cast<uint8_t>(byte);
      if (m_headerBytes == kDBCHeaderSize) {
        m_current = readDBCHeader(m_header);
        if (!isValidDBCHeader(m_current)) {
          for (int32_t i = 0; i < kDBCHeaderSize; ++i) {
            input->ungetChar(m_header[kDBCHeaderSize - 1 - i]);
          }
          m_headerBytes = 0;
          return kCodecFailed;
        }
        int32_t stored = static_cast<int32_t>(m_current.storedSize);
        if (stored > m_workCapacity) {
          codecFree(m_work);
          m_workCapacity = 0;
          m_work = static_cast<uint8_t*>(codecAlloc(stored));
          if (m_work == nullptr) {
            FATAL_ERROR("Out of memory");
            return kCodecFailed;
          }
          m_workCapacity = stored;
        }
        m_workRead = 0;
      }
    }
    int32_t stored = static_cast<int32_t>(m_current.storedSize);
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
    m_headerBytes = 0;
    if (!decodeBlock()) {
      return kCodecFailed;
    }
  }
}

int32_t CDBCDecompress::finish(COutStream* output) {
  int32_t written = writePending(output);
  return written == kCodecInputUsed ? kCodecDone : written;
}

int32_t CDBCDecompress::outputSize(CInStream* input, int32_t limit, bool finishToo) {
  int32_t counted = 0;
  if (m_pending == nullptr && m_headerBytes == 0) {
    for (;;) {
      int32_t start = input->tell();
      if (start < 0) {
        break;
      }
      uint8_t bytes[kDBCHeaderSize];
      int32_t got = input->read(bytes, kDBCHeaderSize);
      if (got != kDBCHeaderSize) {
        if (got > 0) {
          input->seek(start, 0);
        }
        break;
      }
      SDBCBlockHeader header = readDBCHeader(bytes);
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
