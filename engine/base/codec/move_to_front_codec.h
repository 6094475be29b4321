#pragma once

// Move-to-front (codec type 4; a stage of compression numbers 8 to 10): a
// table of the 256 byte values, in order at reset. Encoding writes a byte's
// position in the table and moves it to the front; decoding writes the byte
// at a position and moves it to the front. A byte is taken from the input
// only after its result was written.

#include <cstdint>

#include "base/codec/codec.h"

class CMoveToFront : public CCodec {
 public:
  CMoveToFront();

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;

 private:
  uint8_t m_table[256];
};

class CUnMoveToFront : public CCodec {
 public:
  CUnMoveToFront();

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;

 private:
  uint8_t m_table[256];
};
