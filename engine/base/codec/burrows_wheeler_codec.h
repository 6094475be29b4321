#pragma once

// Burrows-Wheeler transform (codec type 3; a stage of compression numbers 8
// to 10) over blocks of up to 2048 bytes. A block of L bytes becomes:
// count (4 bytes, little-endian, L + 1), the last column (count bytes: for
// each suffix of the block in sorted order, the empty one included, the byte
// before it, '?' for the whole block), the sorted row of the suffix at byte 1
// and the sorted row of the whole block (4 bytes each). Suffixes compare as
// unsigned bytes with the end of the block above every byte value.

#include <cstdint>

#include "base/codec/codec.h"

constexpr int32_t kBWTBlockSize = 2048;
/// Largest encoded block: count, last column of L + 1 bytes, two rows.
constexpr int32_t kBWTMaxEncoded = 4 + kBWTBlockSize + 1 + 8;

/// Gathers 2048 input bytes (fewer only for the last block, at finish) and
/// writes each block's transform before it reads the next.
class CBurrowsWheeler : public CCodec {
 public:
  CBurrowsWheeler();
  ~CBurrowsWheeler() override;

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  int32_t finish(COutStream* output) override;

 private:
  int32_t writePending(COutStream* output);
  /// Sorts the gathered block's suffixes and makes its transform pending.
  void transformBlock();

  uint8_t* m_block = nullptr;      ///< kBWTBlockSize bytes
  int32_t m_blockLength = 0;       ///< bytes gathered into m_block
  int32_t* m_suffixes = nullptr;   ///< kBWTBlockSize + 1 suffix positions
  uint8_t* m_encoded = nullptr;    ///< the block being written
  int32_t m_encodedSize = 0;
  int32_t m_encodedWritten = 0;
};

class CUnBurrowsWheeler : public CCodec {
 public:
  CUnBurrowsWheeler();
  ~CUnBurrowsWheeler() override;

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  int32_t finish(COutStream* output) override;

 private:
  /// Builds the transform vector once the whole block has arrived.
  void invert();
  /// Outputs the rest of the decoded block; kCodecInputUsed when done.
  int32_t writeBlock(COutStream* output);

  uint8_t* m_encoded = nullptr;    ///< the block as read, kBWTMaxEncoded bytes
  int32_t m_read = 0;              ///< bytes of the current block read so far
  int32_t m_count = 0;             ///< rows of the current block (L + 1), 0 until known
  uint16_t* m_transform = nullptr; ///< kBWTBlockSize + 1 rows
  int32_t m_row = 0;               ///< row whose byte is output next
  int32_t m_left = 0;              ///< bytes of the block still to output
};
