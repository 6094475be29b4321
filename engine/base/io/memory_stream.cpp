/*
 * Reads and writes bytes in memory blocks through a cursor, with a flag in each class that decides
 * whether closing frees the block. Opening closes first, so a stream can be reused without leaking
 * its previous block. Reads and seeks are checked against the block size, while the window calls
 * hand out a direct pointer and rely on the caller to report how far it got. The writer grows its
 * own buffer with realloc but never a caller's fixed one. transferTo joins the two classes: it
 * detaches the written block and opens the reader on it without copying.
 */
#include "base/io/memory_stream.h"

#include <cstdlib>
#include <cstring>

namespace {

// Bounds, in bytes, of the step by which putChar and getWriteWindow grow a buffer.
constexpr int32_t kGrowMinimum = 16384;
constexpr int32_t kGrowMaximum = 1048576;
constexpr int32_t kWriteSlack = 16384;  // extra room when a write outgrows the buffer

}  // namespace

// open() runs close() first, so this relies on the member initialisers: m_owned is already 0 and
// nothing is freed.
CInStreamMemory::CInStreamMemory(const void* block, int32_t size) { open(block, size); }

CInStreamMemory::~CInStreamMemory() { close(); }

bool CInStreamMemory::close() {
  if (m_owned != 0) free(const_cast<uint8_t*>(m_data));
  m_data = nullptr;
  m_size = 0;
  m_position = 0;
  m_owned = 0;
  return true;
}

void CInStreamMemory::open(const void* block, int32_t size) {
  close();
  m_data = static_cast<const uint8_t*>(block);
  m_size = (block != nullptr && size > 0) ? size : 0;
}

void CInStreamMemory::openOwned(void* block, int32_t size) {
  open(block, size);
  // Set after open(), whose close() clears the flag. A null block stays unowned.
  m_owned = block != nullptr ? 1 : 0;
}

int32_t CInStreamMemory::getCharAt(int32_t position) {
  if (m_data == nullptr) return -2;
  if (position < 0 || position >= m_size) return -1;
  return m_data[position];
}

int32_t CInStreamMemory::peekChar() { return getCharAt(m_position); }

int32_t CInStreamMemory::getChar() {
  const int32_t c = getCharAt(m_position);
  // Only a real byte advances. The codes -1 and -2 leave the position alone, so further calls at
  // the end keep giving -1.
  if (c >= 0) ++m_position;
  return c;
}

bool CInStreamMemory::ungetChar(int32_t byte) {
  if (m_data == nullptr || byte > 255 || m_position == 0) return false;
  --m_position;
  return true;
}

int32_t CInStreamMemory::read(void* buffer, int32_t count) {
  if (m_data == nullptr) return -2;
  if (m_position >= m_size) return -1;
  // With 6 bytes, position 4 and count 4, n becomes 2. A count of zero or less gives 0, but only
  // before the end; at the end the -1 above comes first.
  int32_t n = m_size - m_position;
  if (count < n) n = count;
  if (n <= 0) return 0;
  memcpy(buffer, m_data + m_position, static_cast<size_t>(n));
  m_position += n;
  return n;
}

int32_t CInStreamMemory::seek(int32_t offset, int32_t whence) {
  // Not open is a failure like any other here: 0, so that a caller testing
  // for non-zero never takes it for success.
  if (m_data == nullptr) return 0;
  // 64-bit, so that adding an int32 offset to the position or size can't overflow before the range
  // check.
  int64_t target = offset;
  if (whence == 1)
    target += m_position;
  else if (whence == 2)
    target += m_size;
  else if (whence != 0)
    return 0;
  // A target equal to the size is allowed: it is the end position, where eof() gives 1.
  if (target < 0 || target > m_size) return 0;
  m_position = static_cast<int32_t>(target);
  return 1;
}

int32_t CInStreamMemory::tell() { return m_data == nullptr ? -1 : m_position; }

bool CInStreamMemory::isOpen() { return m_data != nullptr; }

int32_t CInStreamMemory::eof() {
  if (m_data == nullptr) return -1;
  return m_position >= m_size ? 1 : 0;
}

// Gives the unread rest of the block without copying. The pointer leads into the block itself, so
// it is valid only while the block lives; the position moves only when skipReadWindow is called.
int32_t CInStreamMemory::getReadWindow(const uint8_t** data) {
  *data = m_data + m_position;
  return m_data != nullptr && m_position < m_size ? m_size - m_position : 0;
}

// Precondition: count is no more than getReadWindow returned, as the position moves by it
// unchecked.
void CInStreamMemory::skipReadWindow(int32_t count) { m_position += count; }

COutStreamMemory::COutStreamMemory(void* buffer, int32_t size) { open(buffer, size); }

COutStreamMemory::~COutStreamMemory() { close(); }

void COutStreamMemory::close() {
  // Growable also means owned: such a buffer came from realloc in growTo, or is still null, which
  // free() ignores.
  if (m_growable != 0) free(m_data);
  m_data = nullptr;
  m_capacity = 0;
  m_position = 0;
  m_length = 0;
  m_growable = 1;
}

void COutStreamMemory::open(void* buffer, int32_t size) {
  close();
  m_data = static_cast<uint8_t*>(buffer);
  m_capacity = (buffer != nullptr && size > 0) ? size : 0;
  // Must follow close(), which sets the flag to 1; otherwise the caller's buffer would be freed
  // later.
  m_growable = 0;
}

// New room is zeroed so that bytes a seek skipped over never expose old heap
// contents through the written length.
bool COutStreamMemory::growTo(int64_t capacity) {
  // Precondition: capacity is above m_capacity, or the memset length below would be negative. Both
  // callers ensure it.
  if (capacity > INT32_MAX) return false;
  void* grown = realloc(m_data, static_cast<size_t>(capacity));
  // A failed realloc leaves the old block valid and the fields are untouched, so what was written
  // survives.
  if (grown == nullptr) return false;
  m_data = static_cast<uint8_t*>(grown);
  memset(m_data + m_capacity, 0, static_cast<size_t>(capacity - m_capacity));
  m_capacity = static_cast<int32_t>(capacity);
  return true;
}

bool COutStreamMemory::growForPut() {
  int32_t increment = static_cast<int32_t>(static_cast<int64_t>(m_capacity) * 3 / 2);
  if (increment < kGrowMinimum) increment = kGrowMinimum;
  if (increment > kGrowMaximum) increment = kGrowMaximum;
  // The step is added to the position, not the capacity, so one growth also covers a seek beyond
  // the end. At capacity and position 16384 the step is 24576 and the new capacity 40960.
  return growTo(static_cast<int64_t>(m_position) + increment);
}

int32_t COutStreamMemory::putChar(int32_t byte) {
  // Greater than, not just equal: seek may have put a growable stream beyond its capacity.
  if (m_position >= m_capacity) {
    if (m_growable == 0) return -1;
    if (!growForPut()) return -2;
  }
  m_data[m_position++] = static_cast<uint8_t>(byte);
  if (m_position > m_length) m_length = m_position;
  return 0;
}

int32_t COutStreamMemory::write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  int32_t n = count;
  // The right side is negative when a seek went beyond the capacity, so growth then happens even
  // for one byte.
  if (static_cast<int64_t>(count) > static_cast<int64_t>(m_capacity) - m_position) {
    if (m_growable != 0) {
      if (!growTo(static_cast<int64_t>(m_position) + count + kWriteSlack)) return -2;
    } else {
      if (m_position >= m_capacity) return -1;
      n = m_capacity - m_position;
    }
  }
  memcpy(m_data + m_position, buffer, static_cast<size_t>(n));
  m_position += n;
  if (m_position > m_length) m_length = m_position;
  return n;
}

bool COutStreamMemory::seek(int32_t offset, int32_t whence) {
  int64_t target = offset;
  if (whence == 1)
    target += m_position;
  else if (whence == 2)
    target += m_capacity;
  else if (whence != 0)
    return false;
  if (target < 0 || target > INT32_MAX) return false;
  if (m_growable == 0 && target > m_capacity) return false;
  m_position = static_cast<int32_t>(target);
  return true;
}

int32_t COutStreamMemory::tell() { return m_position; }

int32_t COutStreamMemory::getWriteWindow(uint8_t** data) {
  // growForPut is tried only for a growable buffer, thanks to the order of the || test. Growth may
  // move the block, so windows taken earlier become invalid.
  if (m_position >= m_capacity && (m_growable == 0 || !growForPut())) {
    *data = nullptr;
    return 0;
  }
  *data = m_data + m_position;
  return m_capacity - m_position;
}

// Bytes placed in the window count towards the length only from here.
void COutStreamMemory::commitWriteWindow(int32_t count) {
  m_position += count;
  if (m_position > m_length) m_length = m_position;
}

void COutStreamMemory::transferTo(CInStreamMemory& input) {
  // Saved before close(), which resets the length and turns the growable flag back to 1.
  uint8_t* data = m_data;
  const int32_t length = m_length;
  const bool growable = m_growable != 0;
  m_data = nullptr;  // detached: close() must not free it
  close();
  if (data == nullptr)
    input.close();
  else if (growable)
    input.openOwned(data, length);
  else
    input.open(data, length);
}
