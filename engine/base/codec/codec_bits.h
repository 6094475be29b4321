#pragma once

// Bit reader and writer shared by the bit-oriented codecs. Bits are packed
// least significant first: the first bit of a stream is bit 0 of its first
// byte, and a stream ends with its last partial byte padded with zero bits.

#include <cstdint>

class CInStream;
class COutStream;

/// Results of CBitWriter::writeBits and the flush helpers.
enum : int32_t {
  kBitsOk = 0,
  kBitsNoRoom = -1,      ///< the bits did not fit beside those held; nothing kept
  kBitsOutputFull = -2,  ///< the output refused a byte; the bits are kept
  kBitsOutputError = -3, ///< the output failed otherwise
};

class CBitReader {
 public:
  void reset() {
    m_count = 0;
    m_bits = 0;
  }

  /// The next n bits (1-24), the first bit read in bit 0. When the input ends
  /// (or fails) first, the bits gathered so far stay held and the input's
  /// negative result is returned (-1 at the end). The input is not touched
  /// when n bits are already held.
  int32_t readBits(int32_t n, CInStream* input);

  /// Puts n bits back in front of the ones held; value's bit 0 is the bit
  /// that will be read first. At most 32 bits may be held in all.
  void unreadBits(int32_t n, uint32_t value);

  /// Ends a buffer-to-buffer decode that gathered bits in a 64-bit word:
  /// whole bytes of it beyond what was used go back to the input (in steps
  /// back, never before inStart), and the remaining count bits of bits
  /// become the bits held.
  void keepUnusedBits(uint64_t bits, int32_t count, const uint8_t*& in, const uint8_t* inStart);

  /// Bits held and their value (bit 0 first); for codecs that flush a tail.
  int32_t heldCount() const { return m_count; }
  uint32_t heldBits() const { return m_bits; }

 private:
  int32_t m_count = 0;
  uint32_t m_bits = 0;
};

class CBitWriter {
 public:
  void reset() {
    m_count = 0;
    m_bits = 0;
  }

  /// Writes the complete bytes held, then adds the n (1-24) low bits of value
  /// above the bits held and writes complete bytes. kBitsOk, kBitsOutputFull
  /// (bits kept, as long as fewer than 32 are held), kBitsNoRoom (they would
  /// not fit: nothing kept) or kBitsOutputError.
  int32_t writeBits(int32_t n, uint32_t value, COutStream* output);

  /// Writes the complete bytes held: kBitsOk, kBitsOutputFull or kBitsOutputError.
  int32_t drain(COutStream* output);

  /// Writes the complete bytes and then the remaining bits as one last byte
  /// whose upper bits are zero. kBitsOk, kBitsOutputFull (call again) or
  /// kBitsOutputError.
  int32_t flush(COutStream* output);

  int32_t heldCount() const { return m_count; }

 private:
  int32_t m_count = 0;
  uint32_t m_bits = 0;
};
