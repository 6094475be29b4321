// CInStreamFileAsync: read-ahead through two half-buffers. At most one read
// is in flight; it fills one half while the reader takes bytes from the
// other. "Buffered" counts the bytes that follow the position without a gap,
// running from one half into the other where the second continues the first.

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/io/async_load.h"
#include "base/core/fatal_error.h"

// Serves reads from memory without waiting for the disk: peekChar, read and seek call fillBuffer,
// which both collects a finished read and issues the next, so data only moves forward when the
// caller calls again. The position and the file ranges recorded in the two halves decide what can
// be served, and the buffered count is derived from them. open must succeed first, and close
// returns the stream to its unopened state.
CInStreamFileAsync::CInStreamFileAsync() { std::memset(&m_info, 0, sizeof m_info); }

CInStreamFileAsync::~CInStreamFileAsync() { close(); }

bool CInStreamFileAsync::open(const SFileInfo& info, int32_t bufferSize, void* buffer, int32_t threshold) {
  close();
  // The bytes are served as they lie in the file, so compressed data would
  // come out as the compressed bytes.
  if (bufferSize < 2 || info.compression != 0) return false;
  if (buffer == nullptr) {
    buffer = std::malloc(static_cast<size_t>(bufferSize));
    if (buffer == nullptr) {
      FATAL_ERROR("Out of memory");
      return false;
    }
    m_ownsBuffer = true;
  }
  m_buffer = static_cast<uint8_t*>(buffer);
  // An odd size leaves the last byte unused: 5 gives two halves of 2.
  m_halfSize = bufferSize / 2;
  m_halves[0].data = m_buffer;
  m_halves[1].data = m_buffer + m_halfSize;
  m_threshold = threshold;
  // Copying the info is what makes isOpen true, so it comes after the steps that can fail.
  m_info = info;
  return true;
}

bool CInStreamFileAsync::close() {
  // The release waits for a read in progress, so it must precede the free or the worker could
  // write into freed memory.
  if (m_ioSlot != 0) asyncReleaseRead(m_ioSlot);
  if (m_ownsBuffer) std::free(m_buffer);
  std::memset(&m_info, 0, sizeof m_info);
  m_position = 0;
  m_halfSize = 0;
  m_threshold = 0;
  m_buffer = nullptr;
  m_ownsBuffer = false;
  m_halves[0] = SHalf();
  m_halves[1] = SHalf();
  m_ioSlot = 0;
  m_filling = 0;
  m_requestedPosition = 0;
  m_requestedLength = 0;
  m_buffered = 0;
  return true;
}

int32_t CInStreamFileAsync::halfHolding(int32_t position) const {
  for (int32_t i = 0; i < 2; ++i) {
    const SHalf& half = m_halves[i];
    if (half.length > 0 && position >= half.start && position - half.start < half.length) return i;
  }
  return -1;
}

// Two steps suffice for two halves. With halves at 0 to 3 and 4 to 7 and the position at 3, the
// runs are 1 and 4, giving 5; a gap after the first run would stop the count at 1.
void CInStreamFileAsync::recount() {
  m_buffered = 0;
  int32_t at = m_position;
  for (int32_t step = 0; step < 2; ++step) {
    const int32_t half = halfHolding(at);
    if (half < 0) break;
    const int32_t run = m_halves[half].start + m_halves[half].length - at;
    m_buffered += run;
    at += run;
  }
}

void CInStreamFileAsync::fillBuffer() {
  if (!isOpen()) return;
  if (m_ioSlot != 0) {
    const int32_t state = asyncReadState(m_ioSlot);
    // A free slot means the request was released elsewhere, as shutdownAsyncIO does, so its data
    // can't be relied on.
    if (state == kAsyncIOFailed || state == kAsyncIOFree) {
      FATAL_ERROR("Error with async read request from '%s' in '%s'", m_info.name, m_info.file);
    }
    if (state != kAsyncIODone) return;
    asyncReleaseRead(m_ioSlot);
    m_ioSlot = 0;
    // The range comes from the request, not the current position, because a seek may have moved
    // the position while the read ran.
    m_halves[m_filling].start = m_requestedPosition;
    m_halves[m_filling].length = m_requestedLength;
    recount();
  }
  if (m_buffered >= m_halfSize || m_position + m_buffered >= length()) return;

  // Preference goes to an empty half, then to one lying wholly behind the position.
  int32_t pick = -1;
  for (int32_t i = 0; i < 2 && pick < 0; ++i) {
    if (m_halves[i].length == 0) pick = i;
  }
  for (int32_t i = 0; i < 2 && pick < 0; ++i) {
    if (m_halves[i].start + m_halves[i].length <= m_position) pick = i;
  }
  // With both halves still ahead or in use, the one starting later is given up, as after a short
  // seek backwards.
  if (pick < 0) pick = m_halves[1].start > m_halves[0].start ? 1 : 0;

  // The half must stop counting as data before the worker overwrites it, and the recount keeps the
  // new start from relying on its bytes.
  m_halves[pick].length = 0;
  recount();
  const int32_t start = m_position + m_buffered;
  // The last read is shorter: with halves of 512, a length of 1200 and a start of 1024, it asks
  // for 176 bytes.
  const int32_t count = std::min(m_halfSize, length() - start);
  const int32_t slot = asyncRead(m_info, start, count, m_halves[pick].data);
  if (slot == 0) {
    FATAL_ERROR("Error issuing async read request from '%s' in '%s'", m_info.name, m_info.file);
    return;
  }
  m_ioSlot = slot;
  m_filling = pick;
  m_requestedPosition = start;
  m_requestedLength = count;
}

int32_t CInStreamFileAsync::peekChar() {
  if (!isOpen()) return -2;
  if (m_position >= length()) return -1;
  // While buffered bytes remain, a read in flight is not polled, which spares getChar the
  // service's lock on each byte.
  if (m_buffered == 0 || (m_buffered < m_halfSize && m_ioSlot == 0 && m_position + m_buffered < length())) {
    fillBuffer();
  }
  const int32_t half = halfHolding(m_position);
  if (half < 0) return -1;
  return m_halves[half].data[m_position - m_halves[half].start];
}

int32_t CInStreamFileAsync::getChar() {
  const int32_t byte = peekChar();
  if (byte >= 0) {
    ++m_position;
    if (m_buffered > 0) --m_buffered;
  }
  return byte;
}

// Returns 0 when nothing has arrived yet and -1 only at the end of the file.
int32_t CInStreamFileAsync::read(void* buffer, int32_t count) {
  if (!isOpen()) return -2;
  if (m_position >= length()) return -1;
  count = std::min(count, length() - m_position);
  if (count < 1) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t copied = 0;
  while (copied < count) {
    const int32_t wanted = count - copied;
    // With halves of 512 and a threshold of 128, a refill starts below 384 buffered bytes; a
    // request larger than what is buffered also polls the read in flight.
    if (m_buffered < wanted || (m_buffered + m_threshold < m_halfSize && m_ioSlot == 0 &&
                                m_position + m_buffered < length())) {
      fillBuffer();
    }
    const int32_t half = halfHolding(m_position);
    if (half < 0) break;
    const SHalf& from = m_halves[half];
    const int32_t take = std::min(from.start + from.length - m_position, wanted);
    std::memcpy(out + copied, from.data + (m_position - from.start), static_cast<size_t>(take));
    copied += take;
    m_position += take;
    m_buffered = std::max(0, m_buffered - take);
  }
  return copied;
}

int32_t CInStreamFileAsync::seek(int32_t offset, int32_t whence) {
  if (!isOpen()) return 0;
  // 64 bits keep the sum from overflowing before the range check; a target equal to the length is
  // allowed and leaves the stream at its end.
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t{m_position} + offset; break;
    case 2: target = int64_t{length()} + offset; break;
    default: return 0;
  }
  if (target < 0 || target > length()) return 0;
  m_position = static_cast<int32_t>(target);
  // fillBuffer trusts the buffered count, so it must be recounted for the new position first. A
  // read already in flight is not cancelled, and the one for the new position waits until it
  // finishes.
  recount();
  fillBuffer();
  return 1;
}

int32_t CInStreamFileAsync::getCharAt(int32_t) {
  FATAL_ERROR("CInStreamFileAsync does not support getCharAt");
  return -2;
}

int32_t CInStreamFileAsync::tell() { return isOpen() ? m_position : -1; }

bool CInStreamFileAsync::isOpen() { return m_info.file[0] != '\0'; }

int32_t CInStreamFileAsync::eof() {
  if (!isOpen()) return -1;
  return m_position >= length() ? 1 : 0;
}
