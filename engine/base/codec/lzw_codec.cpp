#include "base/codec/lzw_codec.h"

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
  m_dictionary.init(kLZWCapacity, kLZWInitialWidth);
}

void CLZWDecompress::reset() {
  m_dictionary.reset();
  m_reader.reset();
  m_previous = -1;
  m_stringLength = 0;
  m_stringPosition = 0;
}

int32_t CLZWDecompress::readCode(CInStream* input) {
  int32_t limit = m_dictionary.getNextCode() - 1;
  int32_t code = 0;
  uint32_t readOrder = 0;  // the bits taken, first in bit 0, for putting back
  int32_t taken = 0;
  bool tight = true;
  for (int32_t position = m_dictionary.getWidth() - 1; position >= 0; --position) {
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
  }
  return kCodecInputUsed;
}

int32_t CLZWDecompress::convert(CInStream* input, COutStream* output) {
  for (;;) {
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
    if (code >= m_dictionary.getNextCode()) {
      return kCodecFailed;
    }
    int32_t length = 0;
    for (int32_t walk = code; walk >= 0; walk = m_dictionary.getEntry(walk).prefix) {
      if (length >= kLZWCapacity) {
        return kCodecFailed;
      }
      ++length;
    }
    int32_t index = length;
    for (int32_t walk = code; walk >= 0; walk = m_dictionary.getEntry(walk).prefix) {
      m_string[--index] = static_cast<uint8_t>(m_dictionary.getEntry(walk).value);
    }
    m_stringLength = length;
    m_stringPosition = 0;
    if (m_previous >= 0) {
      m_previous = m_dictionary.add(m_string[0], m_previous) ? code : -1;
    } else {
      m_previous = code;
    }
  }
}

int32_t CLZWDecompress::finish(COutStream* output) {
  return writeString(output) == kCodecOutputFull ? kCodecOutputFull : kCodecDone;
}
