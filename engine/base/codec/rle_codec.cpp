#include "base/codec/rle_codec.h"

#include <cstring>
#include <type_traits>

#include "base/codec/codec_window.h"
#include "base/core/fatal_error.h"
#include "base/io/stream.h"

namespace {

// Writes all `count` bytes or none: a partial write is taken back with a
// seek, so a packet is never split across calls.
int32_t writeWhole(const uint8_t* bytes, int32_t count, COutStream* output) {
  int32_t written = output->write(bytes, count);
  if (written == count) {
    return 0;
  }
  if (written == -1 || written == 0) {
    return -1;
  }
  if (written < 0) {
    return -2;
  }
  return output->seek(-written, 1) ? -1 : -2;
}

}  // namespace

CRLECompress::CRLECompress(int32_t elementSize) : m_elementSize(elementSize) {
  m_buffer = static_cast<uint8_t*>(codecAlloc(kRLEMaxElements * elementSize));
  if (m_buffer == nullptr) {
    FATAL_ERROR("Out of memory!");
  }
}

CRLECompress::~CRLECompress() {
  codecFree(m_buffer);
}

void CRLECompress::reset() {
  m_count = 0;
  m_inRun = false;
}

bool CRLECompress::equalElements(int32_t a, int32_t b) const {
  return std::memcmp(element(a), element(b), static_cast<size_t>(m_elementSize)) == 0;
}

int32_t CRLECompress::writePacket(int32_t first, int32_t count, bool run, COutStream* output) {
  uint8_t packet[1 + kRLEMaxElements * 4];
  int32_t dataBytes = (run ? 1 : count) * m_elementSize;
  packet[0] = static_cast<uint8_t>((count - 1) | (run ? 0x80 : 0));
  std::memcpy(packet + 1, element(first), static_cast<size_t>(dataBytes));
  return writeWhole(packet, 1 + dataBytes, output);
}

int32_t CRLECompress::convert(CInStream* input, COutStream* output) {
  for (;;) {
    uint8_t* slot = m_buffer + m_count * m_elementSize;
    for (int32_t i = 0; i < m_elementSize; ++i) {
      int32_t byte = input->getChar();
      if (byte < 0) {
        for (int32_t j = 0; j < i; ++j) {
          input->ungetChar(slot[i - 1 - j]);
        }
        if (byte == -1 && i == 0) {
          return kCodecInputUsed;
        }
        // A partial element: the input length is not a multiple of the size.
        return kCodecFailed;
      }
      slot[i] = static_cast<uint8_t>(byte);
    }
    int32_t newest = m_count++;
    int32_t result = 0;
    bool wasInRun = m_inRun;
    if (m_count == 2) {
      m_inRun = equalElements(0, 1);
    } else if (m_count > 2 && m_inRun && !equalElements(newest, newest - 1)) {
      result = writePacket(0, m_count - 1, true, output);
      if (result == 0) {
        std::memcpy(m_buffer, element(newest), static_cast<size_t>(m_elementSize));
        m_count = 1;
        m_inRun = false;
      }
    } else if (m_count > 2 && !m_inRun && equalElements(newest, newest - 1)) {
      result = writePacket(0, m_count - 2, false, output);
      if (result == 0) {
        std::memmove(m_buffer, element(m_count - 2), static_cast<size_t>(2 * m_elementSize));
        m_count = 2;
        m_inRun = true;
      }
    } else if (m_count == kRLEMaxElements) {
      result = writePacket(0, m_count, m_inRun, output);
      if (result == 0) {
        m_count = 0;
        m_inRun = false;
      }
    }
    if (result != 0) {
      // The packet did not go out: forget the newest element and give its
      // bytes back, so that the next call makes the same decision again.
      m_count = newest;
      m_inRun = wasInRun;
      for (int32_t j = m_elementSize - 1; j >= 0; --j) {
        if (!input->ungetChar(slot[j])) {
          return kCodecFailed;
        }
      }
      return result == -1 ? kCodecOutputFull : kCodecFailed;
    }
  }
}

int32_t CRLECompress::finish(COutStream* output) {
  if (m_count == 0) {
    return kCodecDone;
  }
  int32_t result = writePacket(0, m_count, m_count > 1 && m_inRun, output);
  if (result != 0) {
    return result == -1 ? kCodecOutputFull : kCodecFailed;
  }
  m_count = 0;
  m_inRun = false;
  return kCodecDone;
}

CRLEDecompress::CRLEDecompress(int32_t elementSize) : m_elementSize(elementSize) {
  m_element = static_cast<uint8_t*>(codecAlloc(elementSize));
  if (m_element == nullptr) {
    FATAL_ERROR("Out of memory");
  }
}

CRLEDecompress::~CRLEDecompress() {
  codecFree(m_element);
}

void CRLEDecompress::reset() {
  m_elementWritten = 0;
  m_left = 0;
  m_run = false;
  m_held = false;
}

int32_t CRLEDecompress::gatherElement(CInStream* input) {
  for (int32_t i = 0; i < m_elementSize; ++i) {
    int32_t byte = input->getChar();
    if (byte < 0) {
      for (int32_t j = i - 1; j >= 0; --j) {
        if (!input->ungetChar(m_element[j])) {
          return -2;
        }
      }
      return byte;
    }
    m_element[i] = static_cast<uint8_t>(byte);
  }
  m_held = true;
  m_elementWritten = 0;
  return 0;
}

namespace {

// Whole packets while both buffers have room for the largest packet and 32
// bytes more: copies and fills go 16 or 32 bytes at a time and may run past
// the packet into room the next packets overwrite (input bytes read past a
// packet are never used). Stops at a packet boundary.
//
// A packet's first 16 bytes tell a run from a literal by a mask rather than
// a branch: in data with short packets of both kinds (program code, say)
// the kind follows no pattern a branch predictor could learn, and most
// packets end within those 16 bytes. They are the input's next 16 where the
// mask is clear, the element's pattern where it is set.
template <int32_t size>
void decodeWholePackets(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
  typedef uint64_t Chunk __attribute__((vector_size(16)));
  constexpr int32_t largest = kRLEMaxElements * size;
  // The element times this repeats it across 64 bits.
  constexpr uint64_t spread =
      size == 1 ? 0x0101010101010101ull : size == 2 ? 0x0001000100010001ull : 0x0000000100000001ull;
  using Element = std::conditional_t<size == 1, uint8_t, std::conditional_t<size == 2, uint16_t, uint32_t>>;
  const uint8_t* p = in;
  uint8_t* q = out;
  while (inEnd - p > largest + 32 && outEnd - q > largest + 32) {
    const int32_t control = *p++;
    const int32_t low = control & 127;
    const int32_t bytes = (low + 1) * size;
    // All ones for a run, all zeros for a literal.
    const int64_t runMask = -static_cast<int64_t>(control >> 7);
    Element element;
    std::memcpy(&element, p, size);
    const uint64_t repeated = static_cast<uint64_t>(element) * spread;
    const uint64_t masked = repeated & static_cast<uint64_t>(runMask);
    Chunk chunk;
    // A run reads bytes past its element here, which the mask discards.
    std::memcpy(&chunk, p, 16);
    chunk = (chunk & (Chunk{} + static_cast<uint64_t>(~runMask))) | Chunk{masked, masked};
    std::memcpy(q, &chunk, 16);
    if (bytes > 16) {
      // Longer packets are rarer, and long enough that the branch costs
      // little beside them.
      if ((control & 0x80) != 0) {
        for (int32_t i = 16; i < bytes; i += 16) std::memcpy(q + i, &chunk, 16);
      } else {
        for (int32_t i = 16; i < bytes; i += 32) {
          Chunk second;
          std::memcpy(&chunk, p + i, 16);
          std::memcpy(&second, p + i + 16, 16);
          std::memcpy(q + i, &chunk, 16);
          std::memcpy(q + i + 16, &second, 16);
        }
      }
    }
    // A run's input is its one element, a literal's all its bytes. The next
    // control byte's address waits on this one: it is picked, not summed
    // from the packet's kind.
    p = (control & 0x80) != 0 ? p + size : p + bytes;
    q += bytes;
  }
  in = p;
  out = q;
}

}  // namespace

bool CRLEDecompress::decodeBuffers(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out,
                                   uint8_t* outEnd) {
  const int32_t size = m_elementSize;
  if (m_left == 0) {
    if (size == 1) {
      decodeWholePackets<1>(in, inEnd, out, outEnd);
    } else if (size == 2) {
      decodeWholePackets<2>(in, inEnd, out, outEnd);
    } else {
      decodeWholePackets<4>(in, inEnd, out, outEnd);
    }
  }
  for (;;) {
    if (m_left == 0) {
      if (in == inEnd) {
        return true;
      }
      const int32_t control = *in++;
      m_left = (control & 127) + 1;
      m_run = (control & 0x80) != 0;
      m_held = false;
      m_elementWritten = 0;
    }
    if (m_held && (m_elementWritten > 0 || !m_run)) {
      // A copy that a full output cut short (or a literal element the stream
      // step took): its remaining bytes first.
      const int32_t rest = size - m_elementWritten;
      if (outEnd - out < rest) {
        return true;
      }
      std::memcpy(out, m_element + m_elementWritten, static_cast<size_t>(rest));
      out += rest;
      m_elementWritten = 0;
      --m_left;
      if (!m_run) {
        m_held = false;
      }
      continue;
    }
    if (m_run) {
      if (!m_held) {
        if (inEnd - in < size) {
          return true;
        }
        std::memcpy(m_element, in, static_cast<size_t>(size));
        in += size;
        m_held = true;
      }
      int32_t copies = static_cast<int32_t>((outEnd - out) / size);
      if (copies > m_left) {
        copies = m_left;
      }
      if (copies == 0) {
        return true;
      }
      if (size == 1) {
        std::memset(out, m_element[0], static_cast<size_t>(copies));
        out += copies;
      } else {
        for (int32_t i = 0; i < copies; ++i) {
          std::memcpy(out, m_element, static_cast<size_t>(size));
          out += size;
        }
      }
      m_left -= copies;
      if (m_left > 0) {
        return true;
      }
      m_held = false;
    } else {
      int32_t elements = static_cast<int32_t>((inEnd - in) / size);
      const int32_t fit = static_cast<int32_t>((outEnd - out) / size);
      if (elements > fit) {
        elements = fit;
      }
      if (elements > m_left) {
        elements = m_left;
      }
      if (elements == 0) {
        return true;
      }
      const size_t bytes = static_cast<size_t>(elements * size);
      std::memcpy(out, in, bytes);
      in += bytes;
      out += bytes;
      m_left -= elements;
      if (m_left > 0) {
        return true;
      }
    }
  }
}

int32_t CRLEDecompress::step(CInStream* input, COutStream* output) {
  if (m_left == 0) {
    const int32_t control = input->getChar();
    if (control < 0) {
      return control == -1 ? kCodecInputUsed : kCodecFailed;
    }
    m_left = (control & 127) + 1;
    m_run = (control & 0x80) != 0;
    m_held = false;
    m_elementWritten = 0;
    return kCodecStepDone;
  }
  if (!m_held) {
    const int32_t gathered = gatherElement(input);
    if (gathered < 0) {
      return gathered == -1 ? kCodecInputUsed : kCodecFailed;
    }
  }
  const int32_t put = output->putChar(m_element[m_elementWritten]);
  if (put != 0) {
    return put == -1 ? kCodecOutputFull : kCodecFailed;
  }
  if (++m_elementWritten == m_elementSize) {
    m_elementWritten = 0;
    --m_left;
    if (!m_run || m_left == 0) {
      m_held = false;
    }
  }
  return kCodecStepDone;
}

int32_t CRLEDecompress::convert(CInStream* input, COutStream* output) {
  return convertThroughWindows(this, input, output, &CRLEDecompress::decodeBuffers, &CRLEDecompress::step);
}

int32_t CRLEDecompress::convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining,
                                              uint8_t* output, int32_t* outRemaining,
                                              bool finishToo) {
  return convertBuffersDirect(
      this, &CRLEDecompress::decodeBuffers, input, inRemaining, output, outRemaining, finishToo,
      "CRLEDecompress::convertBufferToBuffer decompressed %d too many bytes");
}

int32_t CRLEDecompress::finish(COutStream* output) {
  if (m_left == 0) {
    return kCodecDone;
  }
  if (!m_held) {
    return kCodecFailed;  // the packet's element never came
  }
  while (m_left > 0) {
    const int32_t put = output->putChar(m_element[m_elementWritten]);
    if (put != 0) {
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
    if (++m_elementWritten == m_elementSize) {
      m_elementWritten = 0;
      --m_left;
      if (!m_run) {
        // The held element was complete; any further literal elements are missing.
        m_held = false;
        return m_left == 0 ? kCodecDone : kCodecFailed;
      }
    }
  }
  m_held = false;
  return kCodecDone;
}
