/*
 * Replaces each byte through a table after adding a running state (mode 0), or undoes this with
 * the inverse table and a subtraction (mode 1). The state starts from a value derived from the key
 * and advances once for each byte, so both modes must see the bytes in the same order from the
 * same start.
 */
#include "base/codec/cheesy_cipher.h"

#include "base/core/fatal_error.h"
#include "base/io/stream.h"

namespace {

struct SInverseTable {
  uint8_t entry[256];
};

constexpr SInverseTable makeInverse() {
  SInverseTable inverse{};
  for (int32_t i = 0; i < 256; ++i) {
    inverse.entry[kCheesyCipherTable0[i]] = static_cast<uint8_t>(i);
  }
  return inverse;
}

constexpr bool isPermutation() {
  bool seen[256] = {};
  for (int32_t i = 0; i < 256; ++i) {
    if (seen[kCheesyCipherTable0[i]]) {
      return false;
    }
    seen[kCheesyCipherTable0[i]] = true;
  }
  return true;
}

static_assert(isPermutation(), "the mode-0 table must be a permutation to be undone");

/// The mode-1 table: the inverse permutation of the mode-0 table.
constexpr SInverseTable kTable1 = makeInverse();

uint32_t g_cipherKey = kCheesyCipherKey;

}  // namespace

// Affects ciphers that getCodec makes afterwards; an existing one has already derived its start
// state.
void setCipherKey(uint32_t key) {
  g_cipherKey = key;
}

uint32_t getCipherKey() {
  return g_cipherKey;
}

CCheesyCipher::CCheesyCipher(int32_t mode, uint32_t key)
    : m_mode(mode),
      m_startState((kCheesyCipherStartBase - key * kCheesyCipherKeyFactor) &
                   kCheesyCipherStateMask),
      m_state(m_startState) {
  if (mode != 0 && mode != 1) {
    FATAL_ERROR("Invalid mode.");
  }
}

// Only the low 8 bits of the state count. With state 0x3A, byte 0x56 selects entry 0x90; in mode 1
// the inverse table gives 0x90 back, and 0x90 - 0x3A = 0x56.
uint8_t CCheesyCipher::apply(uint8_t byte, uint32_t state) const {
  switch (m_mode) {
    case 0:
      return kCheesyCipherTable0[(byte + state) & 0xFF];
    case 1:
      return static_cast<uint8_t>((kTable1.entry[byte] - state) & 0xFF);
    default:
      FATAL_ERROR("Invalid mode.");
      return byte;
  }
}

uint8_t CCheesyCipher::transformByte(uint8_t byte) {
  m_state = advance(m_state);
  return apply(byte, m_state);
}

int32_t CCheesyCipher::convert(CInStream* input, COutStream* output) {
  for (;;) {
    int32_t byte = input->getChar();
    if (byte < 0) {
      return byte == -1 ? kCodecInputUsed : kCodecFailed;
    }
    // Stored only once the output has taken the byte. A refused byte goes back to the input and
    // meets the same state at the next call.
    uint32_t next = advance(m_state);
    int32_t put = output->putChar(apply(static_cast<uint8_t>(byte), next));
    if (put != 0) {
      if (put == -1 && input->ungetChar(byte)) {
        return kCodecOutputFull;
      }
      return kCodecFailed;
    }
    m_state = next;
  }
}
