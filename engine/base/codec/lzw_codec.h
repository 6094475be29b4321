#pragma once

// LZW (codec type 1, compression number 1): a dictionary of 8192 codes over
// 8-bit symbols. Each code is written MSB-first against M = next code - 1:
// while the bits written so far equal M's, a position where M has 0 is
// skipped and one where M has 1 is written; after the first 0 written where M
// has 1, every remaining position is written. Short codes thus cost fewer
// bits, and no code above M can be expressed. Dictionary entries are added
// one code late (first byte of this code's string, previous code) on both
// sides; a full dictionary resets and the entry due is dropped.

#include <cstdint>

#include "base/codec/codec.h"
#include "base/codec/codec_bits.h"

constexpr int32_t kLZWCapacity = 8192;
constexpr int32_t kLZWInitialWidth = 8;

class CLZWDictionary {
 public:
  struct SEntry {
    int32_t value;        ///< the byte that ends the entry's string
    int32_t prefix;       ///< code of the string before it, -1 for a root
    int32_t firstChild;   ///< -1 for none
    int32_t nextSibling;  ///< -1 for none
  };

  CLZWDictionary() = default;
  ~CLZWDictionary();
  CLZWDictionary(const CLZWDictionary&) = delete;
  CLZWDictionary& operator=(const CLZWDictionary&) = delete;

  /// Takes the entry table from the codec heap (kept when the capacity is
  /// unchanged); failure is the fatal error "CLZWDictionary::init - out of memory".
  void init(int32_t capacity, int32_t initialWidth);
  /// Codes 0-255 are the single bytes; next code 256.
  void reset();
  /// Adds (byte, prefix) as the next code. Returns false when the dictionary
  /// was full and has been reset instead (the entry is dropped).
  bool add(int32_t byte, int32_t prefix);
  /// Code of prefix's child ending in byte, -1 when there is none.
  int32_t findChild(int32_t prefix, int32_t byte) const;

  int32_t getNextCode() const { return m_nextCode; }
  int32_t getWidth() const { return m_width; }
  const SEntry& getEntry(int32_t code) const { return m_entries[code]; }

 private:
  SEntry* m_entries = nullptr;
  int32_t m_capacity = 0;
  int32_t m_initialWidth = kLZWInitialWidth;
  int32_t m_nextCode = 256;
  int32_t m_width = kLZWInitialWidth;
};

class CLZWCompress : public CCodec {
 public:
  CLZWCompress();

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  int32_t finish(COutStream* output) override;

 private:
  /// Writes a code against the dictionary's current M; bit writer result.
  int32_t writeCode(int32_t code, COutStream* output);
  /// Writes `code` and then makes the dictionary entry that is due.
  int32_t emit(int32_t code, COutStream* output);

  CLZWDictionary m_dictionary;
  CBitWriter m_writer;
  int32_t m_current = -1;       ///< code of the current string, -1 for none
  int32_t m_currentFirst = 0;   ///< first byte of the current string
  int32_t m_previous = -1;      ///< previous code written (awaiting its entry), -1 for none
};

class CLZWDecompress : public CCodec {
 public:
  CLZWDecompress();

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  int32_t finish(COutStream* output) override;
  /// The direct loop over the two buffers.
  int32_t convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining, uint8_t* output,
                                int32_t* outRemaining, bool finishToo) override;

 private:
  /// Reads one code against M: the code, -1 when the input ends first (the
  /// bits read are put back), another negative value on an input error.
  int32_t readCode(CInStream* input);
  /// Writes the rest of the current string; kCodecOutputFull or 1 when done.
  int32_t writeString(COutStream* output);
  /// Makes the entry due after `code` whose string starts with `first`.
  void addEntry(int32_t code, uint8_t first);
  /// Decodes whole codes from [in, inEnd) into [out, outEnd); a code whose
  /// bits are not all there is left for the stream step. False on a failure.
  bool decodeBuffers(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd);
  /// One code through the streams (or the rest of the current string).
  int32_t step(CInStream* input, COutStream* output);

  /// Writes the string of code, whose length is known, backwards from end.
  void walkString(uint32_t code, int32_t length, uint8_t* end) const;

  // The decoder needs no child links: only each code's last byte, prefix
  // and length, the next code and the code width.
  int32_t m_nextCode = 256;
  int32_t m_width = kLZWInitialWidth;
  CBitReader m_reader;
  int32_t m_previous = -1;     ///< previous code, -1 for none
  int32_t m_stringLength = 0;  ///< bytes of the current string
  int32_t m_stringPosition = 0;///< next byte of it to write (resume point)
  uint8_t m_string[kLZWCapacity];
  // Compact copies of the dictionary's byte and prefix fields with each
  // code's string length, so writing a string walks 3 bytes a step instead
  // of a 16-byte entry.
  uint16_t m_lengths[kLZWCapacity];
  uint16_t m_prefixes[kLZWCapacity];
  uint8_t m_bytes[kLZWCapacity];
  // Where each code's string was last written, counted in bytes output since
  // the reset (modulo 2^32): a string still in the caller's output buffer is
  // copied from there rather than walked back through its prefixes.
  uint32_t m_produced = 0;
  uint32_t m_where[kLZWCapacity];
};
