// Writing files: COutStreamFile through sixteen static 64 KB buffers, and
// COutStreamCount. Every failed write of a file is fatal: the engine never
// goes on after losing data it meant to store.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"

namespace {

// A stream owns the row whose index is in its m_bufferSlot from open() to close(), so streams
// themselves stay small and at most kFileWriteBufferSlots of them can be open for writing at once.
uint8_t s_writeBuffers[kFileWriteBufferSlots][kFileWriteBufferSize];
bool s_writeBufferInUse[kFileWriteBufferSlots];

// Marks the first free slot as used and returns its index, or -1 when all are taken. close() is
// what gives a slot back.
int32_t takeWriteBuffer() {
  for (int32_t i = 0; i < kFileWriteBufferSlots; ++i) {
    if (!s_writeBufferInUse[i]) {
      s_writeBufferInUse[i] = true;
      return i;
    }
  }
  return -1;
}

// Retries when a signal interrupts the call. O_CLOEXEC keeps the descriptor out of programs
// started later, and 0666 matters only together with O_CREAT, where the process umask narrows it.
int openFile(const char* osPath, int flags) {
  int handle;
  do {
    handle = ::open(osPath, flags | O_CLOEXEC, 0666);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

}  // namespace

// m_handle and m_bufferSlot are -1 while closed. While open, m_bufferOffset is the file offset of
// the first buffered byte, and m_bufferOffset + m_buffered equals m_position, the offset of the
// next byte to write.
COutStreamFile::COutStreamFile()
    : m_writeError(0), m_handle(-1), m_text(0), m_bufferOffset(0), m_position(0), m_buffered(0),
      m_bufferSlot(-1), m_fileName{} {}

COutStreamFile::COutStreamFile(const char* name, const char* mode) : COutStreamFile() {
  if (!open(name, mode)) FATAL_ERROR("Can't open '%s' for writing", name);
}

COutStreamFile::~COutStreamFile() { close(); }

bool COutStreamFile::isOpen() { return m_handle >= 0; }

bool COutStreamFile::isOk() { return isOpen(); }

bool COutStreamFile::open(const char* name, const char* mode) {
  // Flushes the previous file and frees its slot before a new one is taken; on a closed stream it
  // does nothing.
  close();
  m_writeError = 0;
  if (name == nullptr || name[0] == '\0') return false;
  if (mode == nullptr) mode = "";
  if (strchr(mode, '+') != nullptr) FATAL_ERROR("COutStreamFile::open: Sorry, '+' mode specifier not supported");
  closeFileHandleCache(name);
  const int32_t attributes = getFileAttributes(nullptr, name);
  // A negative result means no such file yet, which is fine. The test stands before the folders
  // are created and the file is truncated, so a refusal changes nothing on disk.
  if (attributes >= 0 && (attributes & kFileAttributeReadOnly) != 0) return false;
  makeParentDirs(name);
  m_text = strchr(mode, 't') != nullptr ? 1 : 0;

  char osPath[4096];
  if (!resolveDiskPath(name, osPath, sizeof osPath)) return false;
  m_position = 0;
  if (strchr(mode, 'a') != nullptr) {
    // There is no O_CREAT here, so a missing file falls through to the creating open below.
    // O_APPEND is left out because on Linux it makes pwrite ignore its offset, and writing after
    // seek() would then land at the end.
    m_handle = openFile(osPath, O_WRONLY);
    if (m_handle >= 0) {
      const off_t end = lseek(m_handle, 0, SEEK_END);
      // Positions are 32-bit, so a file longer than 2147483647 bytes is refused. Returning here
      // matters: with m_handle negative, the next open would truncate it.
      if (end < 0 || end > INT32_MAX) {
        ::close(m_handle);
        m_handle = -1;
        return false;
      }
      m_position = static_cast<int32_t>(end);
    }
  }
  if (m_handle < 0) m_handle = openFile(osPath, O_WRONLY | O_CREAT | O_TRUNC);
  if (m_handle < 0) return false;
  invalidateDiskPathCache();

  const size_t length = strnlen(name, kMaxPath - 1);
  memcpy(m_fileName, name, length);
  m_fileName[length] = '\0';
  m_bufferOffset = m_position;
  m_buffered = 0;
  m_bufferSlot = takeWriteBuffer();
  // The file is already open at this point, so close() is needed to release the handle. Nothing is
  // buffered yet, so its flush never touches slot -1.
  if (m_bufferSlot < 0) {
    close();
    return false;
  }
  return true;
}

bool COutStreamFile::openInFolder(const char* folder, const char* name, const char* mode) {
  char path[kMaxPath];
  makePathFromParts(path, nullptr, folder, name, nullptr);
  return open(path, mode);
}

// Callers still return their own error value afterwards. m_writeError outlasts close() and is
// cleared by the next open().
void COutStreamFile::setWriteError() {
  m_writeError = 1;
  FATAL_ERROR("Error writing file '%s'", m_fileName);
}

// Writes at an explicit offset and leaves the descriptor's own offset alone. After a short write
// it continues with the rest: if 60 of 100 bytes were taken, the next call writes 40 at offset +
// 60. A result of 0 counts as failure, which keeps the loop from spinning forever.
bool COutStreamFile::writeAt(int32_t offset, const void* bytes, int32_t count) {
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  int32_t done = 0;
  while (done < count) {
    const ssize_t result = pwrite(m_handle, data + done, count - done, int64_t{offset} + done);
    if (result < 0 && errno == EINTR) continue;
    if (result <= 0) return false;
    done += static_cast<int32_t>(result);
  }
  return true;
}

// Hands the buffered bytes to the operating system and starts an empty buffer at m_position. It
// does not force them onto the disk itself.
bool COutStreamFile::flush() {
  if (m_handle < 0) return false;
  if (m_buffered > 0 && !writeAt(m_bufferOffset, s_writeBuffers[m_bufferSlot], m_buffered)) {
    setWriteError();
    return false;
  }
  m_buffered = 0;
  m_bufferOffset = m_position;
  return true;
}

// Stores one byte without newline translation. It does not check the handle, so callers must have
// done so.
int32_t COutStreamFile::putByte(int32_t byte) {
  if (m_position == INT32_MAX) {
    setWriteError();
    return -2;
  }
  if (m_bufferOffset + m_buffered != m_position || m_buffered >= kFileWriteBufferSize) {
    if (!flush()) return -2;
  }
  s_writeBuffers[m_bufferSlot][m_buffered++] = static_cast<uint8_t>(byte);
  ++m_position;
  return 0;
}

int32_t COutStreamFile::putChar(int32_t byte) {
  if (m_handle < 0) return -2;
  // In text mode one '\n' becomes two bytes, and m_position moves by 2.
  if (m_text && byte == '\n' && putByte('\r') != 0) return -2;
  return putByte(byte);
}

int32_t COutStreamFile::write(const void* buffer, int32_t count) {
  if (m_handle < 0) return -2;
  if (count <= 0) return 0;
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  // The result counts source bytes, not stored ones: writing "a\n" returns 2 while tell() advances
  // by 3.
  if (m_text) {
    for (int32_t i = 0; i < count; ++i) {
      if (putChar(bytes[i]) != 0) return -2;
    }
    return count;
  }
  // The sum is formed in 64 bits, and the whole block is refused before any byte is stored.
  // Passing this test also keeps m_buffered + count below from overflowing, since m_buffered is at
  // most m_position.
  if (int64_t{m_position} + count > INT32_MAX) {
    setWriteError();
    return -2;
  }
  // With 65000 bytes buffered, a block of 1000 would pass 65536, so the buffer is written out
  // first and the block starts a new one.
  if (m_bufferOffset + m_buffered != m_position || m_buffered + count > kFileWriteBufferSize) {
    if (!flush()) return -2;
    // Large blocks go straight to the file; smaller ones start a new buffer.
    if (count >= kFileWriteBufferSize) {
      if (!writeAt(m_position, bytes, count)) {
        setWriteError();
        return -2;
      }
      m_position += count;
      m_bufferOffset = m_position;
      return count;
    }
  }
  memcpy(s_writeBuffers[m_bufferSlot] + m_buffered, bytes, count);
  m_buffered += count;
  m_position += count;
  return count;
}

// Flushes first because the buffer holds one contiguous run. Seeking from the end is not
// supported. A target past the end is accepted, and a later write there leaves a gap that reads as
// zeros.
bool COutStreamFile::seek(int32_t offset, int32_t whence) {
  if (m_handle < 0 || !flush()) return false;
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t{m_position} + offset; break;
    default: return false;
  }
  if (target < 0 || target > INT32_MAX) return false;
  m_position = static_cast<int32_t>(target);
  m_bufferOffset = m_position;
  return true;
}

int32_t COutStreamFile::tell() { return m_handle >= 0 ? m_position : -1; }

bool COutStreamFile::close() {
  if (m_handle < 0) return true;
  bool result = flush();
  // close() reports write errors that the file system deferred.
  if (::close(m_handle) != 0 && errno != EINTR && result) {
    result = false;
    setWriteError();
  }
  m_handle = -1;
  // The slot is released only after the flush, since another stream may take it from here on.
  if (m_bufferSlot >= 0) s_writeBufferInUse[m_bufferSlot] = false;
  m_bufferSlot = -1;
  m_text = 0;
  m_bufferOffset = m_position = m_buffered = 0;
  m_fileName[0] = '\0';
  return result;
}

// A negative limit means no limit other than INT32_MAX.
COutStreamCount::COutStreamCount(int32_t limit) : m_position(0), m_length(0), m_limit(limit) {}

int32_t COutStreamCount::putChar(int32_t byte) {
  if ((m_limit >= 0 && m_position >= m_limit) || m_position == INT32_MAX) return -1;
  ++m_position;
  m_length = std::max(m_length, m_position);
  return 0;
}

// Counts bytes without reading the buffer. With limit 10 and position 8, a block of 5 returns 2
// and the next one returns -1. m_length keeps the highest position reached by writing, so going
// back and writing again does not shrink or double it.
int32_t COutStreamCount::write(const void* buffer, int32_t count) {
  if (count < 1) return 0;
  if (m_limit >= 0) {
    if (m_position >= m_limit) return -1;
    count = std::min(count, m_limit - m_position);
  }
  count = std::min(count, INT32_MAX - m_position);
  if (count == 0) return -1;
  m_position += count;
  m_length = std::max(m_length, m_position);
  return count;
}

bool COutStreamCount::seek(int32_t offset, int32_t whence) {
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t{m_position} + offset; break;
    case 2: target = int64_t{m_length} + offset; break;
    default: return false;
  }
  // A target equal to the limit is allowed, though the next write there returns -1. Seeking past
  // m_length does not raise it; only a write does.
  if (target < 0 || (m_limit >= 0 && target > m_limit) || target > INT32_MAX) return false;
  m_position = static_cast<int32_t>(target);
  return true;
}

int32_t COutStreamCount::tell() { return m_position; }
