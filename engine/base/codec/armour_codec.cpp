/*
 * Turns bytes into printable characters, six bits to each, and back again. Both directions move
 * bits through a holder, the reader or the writer, that keeps its contents between calls, so a
 * full output can be answered by calling again. convert runs until the input ends or the output
 * stops it; finish then empties the holder, and reset prepares for a new run.
 */
#include "base/codec/armour_codec.h"

#include "base/io/stream.h"

// The 65th byte is the string's terminator.
static_assert(sizeof(kArmourAlphabet) == 65, "the armour alphabet has 64 characters");

namespace {

constexpr bool isAscending() {
  for (int32_t i = 1; i < 64; ++i) {
    if (kArmourAlphabet[i - 1] >= kArmourAlphabet[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

static_assert(isAscending(), "the halving search needs the alphabet in ascending order");

namespace {

// Value of an alphabet character by a halving search; -1 when it is not one.
int32_t findArmourValue(int32_t character) {
  int32_t low = 0;
  int32_t high = 63;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    int32_t probe = static_cast<uint8_t>(kArmourAlphabet[middle]);
    if (probe == character) {
      return middle;
    }
    if (probe < character) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

}  // namespace

void CAsciiArmor::reset() {
  m_reader.reset();
}

int32_t CAsciiArmor::convert(CInStream* input, COutStream* output) {
  for (;;) {
    int32_t value = m_reader.readBits(6, input);
    if (value < 0) {
      return value == -1 ? kCodecInputUsed : kCodecFailed;
    }
    int32_t put = output->putChar(kArmourAlphabet[value]);
    if (put != 0) {
      // Keep the value for the next call rather than lose it.
      m_reader.unreadBits(6, static_cast<uint32_t>(value));
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
  }
}

int32_t CAsciiArmor::finish(COutStream* output) {
  // A value the output refused in convert may still be held beside the tail.
  while (m_reader.heldCount() > 0) {
    int32_t held = m_reader.heldCount();
    // The tail may be short: 8 held bits give one value of 6 bits and one of 2.
    int32_t take = held < 6 ? held : 6;
    // No stream is needed, since no more bits are asked for than are held.
    int32_t value = m_reader.readBits(take, nullptr);
    int32_t put = output->putChar(kArmourAlphabet[value]);
    if (put != 0) {
      m_reader.unreadBits(take, static_cast<uint32_t>(value));
      return put == -1 ? kCodecOutputFull : kCodecFailed;
    }
  }
  return kCodecDone;
}

void CAsciiUnarmor::reset() {
  m_writer.reset();
}

int32_t CAsciiUnarmor::convert(CInStream* input, COutStream* output) {
  // Bytes left from the last call must go out before new characters add to them.
  int32_t drained = m_writer.drain(output);
  if (drained != kBitsOk) {
    return drained == kBitsOutputFull ? kCodecOutputFull : kCodecFailed;
  }
  for (;;) {
    int32_t character = input->getChar();
    if (character < 0) {
      return character == -1 ? kCodecInputUsed : kCodecFailed;
    }
    int32_t value = findArmourValue(character);
    if (value < 0) {
      // Look-alikes are tried only after the search misses, so a letter in the alphabet keeps its
      // own value.
      if (character == 'O') {
        value = findArmourValue('0');
      } else if (character == 'I' || character == 'l') {
        value = findArmourValue('1');
      } else {
        continue;  // blanks, line breaks and other punctuation
      }
    }
    int32_t result = m_writer.writeBits(6, static_cast<uint32_t>(value), output);
    // Here the character is not given back, unlike below; the next call starts by draining the
    // writer.
    if (result == kBitsOutputFull) {
      return kCodecOutputFull;
    }
    if (result != kBitsOk) {
      input->ungetChar(character);
      return result == kBitsNoRoom ? kCodecOutputFull : kCodecFailed;
    }
  }
}

int32_t CAsciiUnarmor::finish(COutStream* output) {
  int32_t drained = m_writer.drain(output);
  if (drained != kBitsOk) {
    return drained == kBitsOutputFull ? kCodecOutputFull : kCodecFailed;
  }
  // Drops any bits still held after the drain, so they cannot run into the next text.
  m_writer.reset();
  return kCodecDone;
}
