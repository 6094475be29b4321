/*
 * Both converters keep a permutation of the 256 byte values and change it in the same way after
 * each byte. The decoder's table therefore follows the encoder's, as long as both start from a
 * reset and take the stream in order.
 */
#include "base/codec/move_to_front_codec.h"

#include <cstring>

#include "base/io/stream.h"

namespace {

void resetTable(uint8_t* table) {
  for (int32_t i = 0; i < 256; ++i) {
    table[i] = static_cast<uint8_t>(i);
  }
}

// With a table starting 0 1 2 3, position 2 gives 2 0 1 3, so the input 2 2 encodes as 2 0.
void moveToFront(uint8_t* table, int32_t position) {
  uint8_t byte = table[position];
  std::memmove(table + 1, table, static_cast<size_t>(position));
  table[0] = byte;
}

}  // namespace

CMoveToFront::CMoveToFront() {
  resetTable(m_table);
}

void CMoveToFront::reset() {
  resetTable(m_table);
}

int32_t CMoveToFront::convert(CInStream* input, COutStream* output) {
  for (;;) {
    int32_t byte = input->peekChar();
    if (byte < 0) {
      return byte == -1 ? kCodecInputUsed : kCodecFailed;
    }
    int32_t position = 0;
    while (m_table[position] != byte) {
      ++position;
    }
    int32_t put = output->putChar(position);
    if (put != 0) {
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
    // Input and table advance only after the put succeeded. A full output leaves both as they
    // were, and the next call finds the same position again.
    input->getChar();
    moveToFront(m_table, position);
  }
}

CUnMoveToFront::CUnMoveToFront() {
  resetTable(m_table);
}

void CUnMoveToFront::reset() {
  resetTable(m_table);
}

int32_t CUnMoveToFront::convert(CInStream* input, COutStream* output) {
  for (;;) {
    int32_t position = input->peekChar();
    if (position < 0) {
      return position == -1 ? kCodecInputUsed : kCodecFailed;
    }
    int32_t put = output->putChar(m_table[position]);
    if (put != 0) {
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
    input->getChar();
    moveToFront(m_table, position);
  }
}
