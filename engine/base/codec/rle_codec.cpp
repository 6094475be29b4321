#include "base/codec/rle_codec.h"

#include <cstring>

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
  m_elementBytes = 0;
  m_elementWritten = 0;
  m_left = 0;
  m_run = false;
  m_held = false;
}

int32_t CRLEDecompress::gatherElement(CInStream* input) {
  while (m_elementBytes < m_elementSize) {
    int32_t byte = input->getChar();
    if (byte < 0) {
      return byte;
    }
    m_element[m_elementBytes++] = static_cast<uint8_t>(byte);
  }
  m_held = true;
  return 0;
}

int32_t CRLEDecompress::writeElement(COutStream* output) {
  while (m_elementWritten < m_elementSize) {
    int32_t put = output->putChar(m_element[m_elementWritten]);
    if (put != 0) {
      return put == -1 ? -1 : -2;
    }
    ++m_elementWritten;
  }
  m_elementWritten = 0;
  return 0;
}

int32_t CRLEDecompress::convert(CInStream* input, COutStream* output) {
  for (;;) {
    if (m_left == 0) {
      int32_t control = input->getChar();
      if (control < 0) {
        return control == -1 ? kCodecInputUsed : kCodecFailed;
      }
      m_left = (control & 127) + 1;
      m_run = (control & 0x80) != 0;
      m_held = false;
      m_elementBytes = 0;
      m_elementWritten = 0;
    }
    while (m_left > 0) {
      if (!m_held) {
        int32_t gathered = gatherElement(input);
        if (gathered < 0) {
          return gathered == -1 ? kCodecInputUsed : kCodecFailed;
        }
      }
      int32_t written = writeElement(output);
      if (written != 0) {
        return written == -1 ? kCodecOutputFull : kCodecFailed;
      }
      --m_left;
      if (!m_run) {
        m_held = false;
        m_elementBytes = 0;
      }
    }
    m_held = false;
    m_elementBytes = 0;
  }
}

int32_t CRLEDecompress::finish(COutStream* output) {
  if (m_left == 0) {
    return kCodecDone;
  }
  if (!m_held) {
    return kCodecFailed;  // the packet's element never came
  }
  while (m_left > 0) {
    int32_t written = writeElement(output);
    if (written != 0) {
      return written == -1 ? kCodecOutputFull : kCodecFailed;
    }
    --m_left;
    if (!m_run) {
      // The held element was complete; any further literal elements are missing.
      m_held = false;
      m_elementBytes = 0;
      return m_left == 0 ? kCodecDone : kCodecFailed;
    }
  }
  m_held = false;
  m_elementBytes = 0;
  return kCodecDone;
}
