#pragma once

// Run-length coding (codec type 2; compression numbers 2, 6 and 7 with
// elements of 1, 2 and 4 bytes). The stream is a sequence of packets: a
// control byte c, then for a run (bit 7 set) one element standing for
// (c & 127) + 1 copies, or for a literal (c & 127) + 1 elements as they are.

#include <cstdint>

#include "base/codec/codec.h"

/// Elements per packet at most.
constexpr int32_t kRLEMaxElements = 128;

class CRLECompress : public CCodec {
 public:
  /// elementSize 1, 2 or 4 bytes. The input length must be a multiple of it.
  explicit CRLECompress(int32_t elementSize);
  ~CRLECompress() override;

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  int32_t finish(COutStream* output) override;

 private:
  const uint8_t* element(int32_t index) const { return m_buffer + index * m_elementSize; }
  bool equalElements(int32_t a, int32_t b) const;
  /// Writes elements [first, first + count) as one packet, whole or not at
  /// all: 0 written, -1 output full (nothing written), -2 failure.
  int32_t writePacket(int32_t first, int32_t count, bool run, COutStream* output);

  int32_t m_elementSize;
  uint8_t* m_buffer = nullptr;  ///< kRLEMaxElements elements
  int32_t m_count = 0;          ///< elements in the buffer
  bool m_inRun = false;
};

class CRLEDecompress : public CCodec {
 public:
  explicit CRLEDecompress(int32_t elementSize);
  ~CRLEDecompress() override;

  void reset() override;
  /// An element cut short by the end of the input is pushed back (the
  /// conversion returns kCodecInputUsed), so the input's position always
  /// stands after whole elements.
  int32_t convert(CInStream* input, COutStream* output) override;
  /// Writes what is still owed of a run; a packet whose elements are missing
  /// (the input was cut short) is a failure.
  int32_t finish(COutStream* output) override;
  /// The direct loop over the two buffers; an element cut by the input's
  /// end is left in it (counted as not consumed).
  int32_t convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining, uint8_t* output,
                                int32_t* outRemaining, bool finishToo) override;

 private:
  /// Decodes from [in, inEnd) into [out, outEnd) while whole units fit;
  /// false on a failure (none can happen: every byte sequence is packets).
  bool decodeBuffers(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd);
  /// One unit through the streams: a control byte, an element or one byte
  /// of a copy. kCodecStepDone, or the result that ends the conversion.
  int32_t step(CInStream* input, COutStream* output);
  /// Reads a whole element into m_element; at the end of the input the
  /// bytes read are pushed back. 0, or the input's negative result.
  int32_t gatherElement(CInStream* input);

  int32_t m_elementSize;
  uint8_t* m_element = nullptr;  ///< one element
  int32_t m_elementWritten = 0;  ///< bytes of the current copy already written
  int32_t m_left = 0;            ///< elements still owed by the current packet
  bool m_run = false;
  bool m_held = false;           ///< m_element holds the element being written
};
