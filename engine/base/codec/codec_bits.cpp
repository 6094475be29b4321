/*
 * Packs and unpacks bit fields through a 32-bit word that both classes fill from above and empty
 * from bit 0. The reader fetches a byte only when it holds too few bits, and can take bits back.
 * The writer passes bytes on as they complete, so its caller has to end the stream with flush to
 * get the last partial byte out.
 */
#include "base/codec/codec_bits.h"

#include "base/io/stream.h"

int32_t CBitReader::readBits(int32_t n, CInStream* input) {
  while (m_count < n) {
    int32_t byte = input->getChar();
    if (byte < 0) {
      return byte;
    }
    // At most 23 bits are held when a 24-bit read needs another byte, so the sum stays within 32.
    m_bits |= static_cast<uint32_t>(byte) << m_count;
    m_count += 8;
  }
  uint32_t value = m_bits & ((1u << n) - 1u);
  m_bits = n < 32 ? m_bits >> n : 0;
  m_count -= n;
  return static_cast<int32_t>(value);
}

void CBitReader::unreadBits(int32_t n, uint32_t value) {
  if (n <= 0) {
    return;
  }
  uint32_t mask = n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u;
  m_bits = (n >= 32 ? 0 : m_bits << n) | (value & mask);
  m_count += n;
}

void CBitReader::keepUnusedBits(uint64_t bits, int32_t count, const uint8_t*& in,
                                const uint8_t* inStart) {
  while (count >= 8 && in > inStart) {
    --in;
    count -= 8;
  }
  bits &= count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1u;
  reset();
  unreadBits(count, static_cast<uint32_t>(bits));
}

int32_t CBitWriter::drain(COutStream* output) {
  while (m_count >= 8) {
    int32_t result = output->putChar(static_cast<int32_t>(m_bits & 0xFF));
    if (result != 0) {
      return result == -1 ? kBitsOutputFull : kBitsOutputError;
    }
    // Dropped only once the output took the byte; a refused one is offered again.
    m_bits >>= 8;
    m_count -= 8;
  }
  return kBitsOk;
}

int32_t CBitWriter::writeBits(int32_t n, uint32_t value, COutStream* output) {
  int32_t result = drain(output);
  if (result == kBitsOutputError) {
    return result;
  }
  // After a full drain at most 7 bits remain, and 7 + 24 = 31 fits.
  if (m_count + n >= 32) {
    // Only reachable while the output keeps refusing bytes.
    return kBitsNoRoom;
  }
  m_bits |= (value & ((1u << n) - 1u)) << m_count;
  m_count += n;
  // The new bits are already held here, so after kBitsOutputFull the caller must not write them
  // again.
  if (result != kBitsOk) {
    return result;
  }
  return drain(output);
}

int32_t CBitWriter::flush(COutStream* output) {
  int32_t result = drain(output);
  if (result != kBitsOk) {
    return result;
  }
  if (m_count > 0) {
    int32_t put = output->putChar(static_cast<int32_t>(m_bits & 0xFF));
    if (put != 0) {
      return put == -1 ? kBitsOutputFull : kBitsOutputError;
    }
    m_bits = 0;
    m_count = 0;
  }
  return kBitsOk;
}
