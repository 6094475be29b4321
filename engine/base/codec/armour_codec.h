#pragma once

// Text armour (codec type 5): any bytes become printable characters and back.
// The input is read 6 bits at a time (least significant bit first) and each
// value is written as one character of a 64-character alphabet without I, O
// and l; n bytes become ceil(8n / 6) characters, with no line breaks,
// separators or fill characters. The decoder skips characters outside the
// alphabet and reads O as 0 and I or l as 1.

#include <cstdint>

#include "base/codec/codec.h"
#include "base/codec/codec_bits.h"

/// The alphabet in ascending byte order; the character at position v stands
/// for the 6-bit value v.
inline constexpr char kArmourAlphabet[] =
    "!()*+0123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

/// Characters that n bytes become: ceil(8n / 6).
inline int32_t getArmouredLength(int32_t n) {
  return (8 * n + 5) / 6;
}

class CAsciiArmor : public CCodec {
 public:
  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  /// Writes one more character for the bits left over, if any.
  int32_t finish(COutStream* output) override;

 private:
  CBitReader m_reader;
};

class CAsciiUnarmor : public CCodec {
 public:
  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  /// Writes the complete bytes still held; bits that do not fill a byte are
  /// dropped.
  int32_t finish(COutStream* output) override;

 private:
  CBitWriter m_writer;
};
