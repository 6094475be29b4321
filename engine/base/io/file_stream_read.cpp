// Reading files: CInStreamRawFile (a region of one file read through an
// aligned window; reads of a window or more go straight to the caller's
// buffer) and CInStreamFile (name lookup, decompression and text-mode line
// ends on top of it).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/codec/codec.h"
#include "base/codec/codec_pipe.h"
#include "base/core/fatal_error.h"
#include "base/io/file_handle_cache.h"
#include "base/io/file_stream.h"
#include "base/io/memory_stream.h"

namespace {

// Has to stay a power of two, because fillWindow rounds down with the mask kWindowSize - 1. It is
// also the size from which read bypasses the window.
constexpr int32_t kWindowSize = 4096;
// Concerns the memory address of the window only; its place in the file is aligned to kWindowSize.
constexpr int32_t kWindowAlignment = 32;
constexpr int32_t kPipeBufferSize = 2048;

// Returns -1 both when the name resolves to no disk path and when the system refuses the open. A
// signal that interrupts the open is not a failure, so that case is tried again.
int openForReading(const char* file) {
  char osPath[4096];
  if (!resolveDiskPath(file, osPath, sizeof osPath)) return -1;
  int handle;
  do {
    handle = ::open(osPath, O_RDONLY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

// Up to count bytes of the file at offset; fewer at its end or on an error.
int32_t readAt(int handle, uint8_t* out, int32_t count, int64_t offset) {
  int32_t got = 0;
  while (got < count) {
    // pread takes the offset explicitly and leaves the handle's own position alone, so a handle
    // from the cache needs no rewinding. It may also return less than asked, hence the loop.
    const ssize_t result = pread(handle, out + got, count - got, offset + got);
    if (result < 0 && errno == EINTR) continue;
    // Zero means the end of the file; without this exit the loop would spin there.
    if (result <= 0) break;
    got += static_cast<int32_t>(result);
  }
  return got;
}

// The embedded-file provider holds no files in this program.
bool openEmbeddedFile(const SFileInfo& info, CInStreamMemory* stream) { return false; }

}  // namespace

CInStreamRawFile::CInStreamRawFile()
    : m_handle(-1), m_file{}, m_size(0), m_offset(0), m_position(0), m_windowAllocation(nullptr),
      m_window(nullptr), m_windowStart(0), m_windowLength(0) {}

// The delegated constructor has already put the stream in its closed state, which openInFolder
// relies on when it starts with close(). The path is built again here only for the message.
CInStreamRawFile::CInStreamRawFile(const char* folder, const char* name) : CInStreamRawFile() {
  if (!openInFolder(folder, name)) {
    char path[kMaxPath];
    makePath(path, folder, name);
    FATAL_ERROR("Can't open '%s' for reading", path);
  }
}

CInStreamRawFile::CInStreamRawFile(const char* name) : CInStreamRawFile(nullptr, name) {}

CInStreamRawFile::~CInStreamRawFile() { close(); }

// Sets up the region and an empty window without reading any bytes. When it returns false the
// stream is closed.
bool CInStreamRawFile::open(const SFileInfo& info) {
  // Closing first puts the previous archive entry's handle into the cache, where
  // takeCachedFileHandle can find it a few lines below if the next entry is in the same archive.
  close();
  // Checked before the cache lookup, so an open that a cached handle could have served is fatal
  // too.
  if (g_syncOpenGuard) FATAL_ERROR("Opening file %s synchronously!", info.file);
  if (info.size < 0 || info.offset < 0) return false;
  m_size = info.size;
  m_offset = info.offset;
  m_position = 0;
  int handle = takeCachedFileHandle(info.file);
  if (handle < 0) handle = openForReading(info.file);
  if (handle < 0) {
    m_size = m_offset = 0;
    return false;
  }
  m_handle = handle;
  // The name is kept because close() has to hand it to the cache together with the handle. The
  // copy is cut at kMaxPath - 1 characters to leave room for the terminator.
  const size_t length = strnlen(info.file, kMaxPath - 1);
  memcpy(m_file, info.file, length);
  m_file[length] = '\0';
  // The extra 31 bytes are the furthest the window may have to slide up to reach an aligned
  // address.
  m_windowAllocation = static_cast<uint8_t*>(malloc(kWindowSize + kWindowAlignment - 1));
  if (m_windowAllocation == nullptr) FATAL_ERROR("Out of memory for file buffer");
  const uintptr_t address = reinterpret_cast<uintptr_t>(m_windowAllocation);
  // An address with remainder 16 moves up by 16, one with remainder 1 by 31. The outer modulo
  // turns the 32 computed for an aligned address into 0; without it the window would run one byte
  // past the allocation.
  m_window = m_windowAllocation + ((kWindowAlignment - address % kWindowAlignment) % kWindowAlignment);
  // With length 0 no position lies inside the window, so the first access loads it.
  m_windowStart = 0;
  m_windowLength = 0;
  return true;
}

bool CInStreamRawFile::openInFolder(const char* folder, const char* name) {
  close();
  SFileInfo info;
  // Only the name is an input to getFileInfo; the other fields start as zero rather than as stack
  // contents.
  memset(&info, 0, sizeof info);
  if (!makePath(info.name, folder, name)) return false;
  if (!getFileInfo(&info)) return false;
  return open(info);
}

bool CInStreamRawFile::openName(const char* name) { return openInFolder(nullptr, name); }

// Leaves the same state as the default constructor, so it can be called repeatedly: the handle is
// then -1 and free accepts null.
bool CInStreamRawFile::close() {
  if (m_handle >= 0) {
    // Archive entries keep their handle for the next entry of the same archive.
    if (m_offset != 0) {
      // Has to run before m_file and m_offset are cleared below, since the offset chooses this
      // branch and the name is the cache key.
      cacheFileHandle(m_handle, m_file);
    } else {
      ::close(m_handle);
    }
  }
  free(m_windowAllocation);
  m_handle = -1;
  m_file[0] = '\0';
  m_size = m_offset = m_position = 0;
  m_windowAllocation = m_window = nullptr;
  m_windowStart = m_windowLength = 0;
  return true;
}

// Loads the 4096-byte-aligned window of the file that holds region position p.
bool CInStreamRawFile::fillWindow(int32_t position) {
  // Done in 64 bits because offset plus position may exceed 32. With m_offset 1001, position 3094
  // is file byte 4095 and belongs to the window that starts at region position -1001; position
  // 3095 is byte 4096 and starts the next window.
  const int64_t fileOffset = (int64_t{m_offset} + position) & ~int64_t{kWindowSize - 1};
  const int64_t regionEnd = int64_t{m_offset} + m_size;
  // Cuts the window at the end of the region, so bytes of a following archive entry are not
  // loaded. Bytes before the region can be, when it starts inside a 4096-byte block.
  const int32_t wanted = static_cast<int32_t>(std::min<int64_t>(kWindowSize, regionEnd - fileOffset));
  m_windowStart = static_cast<int32_t>(fileOffset - m_offset);
  m_windowLength = readAt(m_handle, m_window, wanted, fileOffset);
  return m_windowLength > 0;
}

int32_t CInStreamRawFile::getCharAt(int32_t position) {
  if (m_handle < 0) return -2;
  // Must come before the window test: the first window may hold file bytes from before the region,
  // and a negative position would otherwise find them.
  if (position < 0 || position >= m_size) return -1;
  if (position < m_windowStart || position >= m_windowStart + m_windowLength) {
    if (!fillWindow(position)) return -1;
    // The load may have come up short, giving some bytes but not the one asked for.
    if (position >= m_windowStart + m_windowLength) return -1;
  }
  return m_window[position - m_windowStart];
}

int32_t CInStreamRawFile::getChar() {
  const int32_t byte = getCharAt(m_position);
  // At the end or on an error the position stays put, so a repeated call gives the same answer.
  if (byte >= 0) ++m_position;
  return byte;
}

int32_t CInStreamRawFile::peekChar() { return getCharAt(m_position); }

// Only steps the position back. The byte passed in is not stored, so the next read gives what the
// file holds there.
bool CInStreamRawFile::ungetChar(int32_t byte) {
  if (m_handle < 0 || byte > 255 || m_position == 0) return false;
  --m_position;
  return true;
}

// Returns the number of bytes copied, which is less than count near the region's end, -1 when
// already at the end, and -2 when closed or when reading fails.
int32_t CInStreamRawFile::read(void* buffer, int32_t count) {
  if (m_handle < 0) return -2;
  if (m_position >= m_size) return -1;
  // Comparing with the remainder avoids adding count to the position, which could overflow.
  if (count > m_size - m_position) count = m_size - m_position;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    if (m_position < m_windowStart || m_position >= m_windowStart + m_windowLength) {
      // A read of a window or more goes straight to the caller's buffer:
      // passing it through the window would cost a copy and a call per 4 KB.
      if (count - done >= kWindowSize) {
        // The window keeps its old contents and start. Since m_position moves on independently,
        // the next small read sees that it is outside and loads a new window.
        const int32_t got = readAt(m_handle, out + done, count - done, int64_t{m_offset} + m_position);
        done += got;
        m_position += got;
        return done > 0 ? done : -2;
      }
      if (!fillWindow(m_position) || m_position >= m_windowStart + m_windowLength) return -2;
    }
    const int32_t available = m_windowStart + m_windowLength - m_position;
    // Takes what the window still has, then goes round again for the rest. At region position 1 of
    // an entry at offset 1001, a read of 20000 copies 3094 bytes here and leaves 16906 for the
    // direct path.
    const int32_t take = std::min(available, count - done);
    memcpy(out + done, m_window + (m_position - m_windowStart), take);
    done += take;
    m_position += take;
  }
  return done;
}

// Returns 1 on success and 0 on refusal, leaving the position unchanged. The window is not
// touched, so a seek inside it costs no file read.
int32_t CInStreamRawFile::seek(int32_t offset, int32_t whence) {
  if (m_handle < 0) return 0;
  int64_t target;
  switch (whence) {
    case 0: target = offset; break;
    case 1: target = int64_t{m_position} + offset; break;
    case 2: target = int64_t{m_size} + offset; break;
    default: return 0;
  }
  // A target equal to m_size is allowed; it is the end position, where reads give -1.
  if (target < 0 || target > m_size) return 0;
  m_position = static_cast<int32_t>(target);
  return 1;
}

// Lends a pointer into the window without moving the position. The bytes stay valid until another
// call loads the window or closes the stream, and the borrower reports what it used through
// skipReadWindow.
int32_t CInStreamRawFile::getReadWindow(const uint8_t** data) {
  *data = nullptr;
  if (m_handle < 0 || m_position >= m_size) return 0;
  if (m_position < m_windowStart || m_position >= m_windowStart + m_windowLength) {
    if (!fillWindow(m_position) || m_position >= m_windowStart + m_windowLength) return 0;
  }
  *data = m_window + (m_position - m_windowStart);
  return m_windowStart + m_windowLength - m_position;
}

// The count is not checked, so it must not exceed what getReadWindow returned.
void CInStreamRawFile::skipReadWindow(int32_t count) { m_position += count; }

int32_t CInStreamRawFile::tell() { return m_handle >= 0 ? m_position : -1; }

bool CInStreamRawFile::isOpen() { return m_handle >= 0; }

int32_t CInStreamRawFile::eof() {
  if (m_handle < 0) return -1;
  return m_position >= m_size ? 1 : 0;
}

CInStreamFile::CInStreamFile()
    : m_source(nullptr),
      m_pipe(nullptr),
      m_codec(nullptr),
      m_binary(1),
      m_length(0),
      m_heldStart(nullptr),
      m_held(nullptr),
      m_heldEnd(nullptr) {}

CInStreamFile::CInStreamFile(const char* folder, const char* name, bool binary) : CInStreamFile() {
  if (!openInFolder(folder, name, binary)) {
    char path[kMaxPath];
    makePath(path, folder, name);
    FATAL_ERROR("Can't open '%s' for reading", path);
  }
}

CInStreamFile::~CInStreamFile() { close(); }

// The stream that bytes are taken from: the pipe once one exists, otherwise the source itself. It
// is null while nothing is open.
CInStream* CInStreamFile::input() const {
  return m_pipe != nullptr ? static_cast<CInStream*>(m_pipe) : m_source;
}

bool CInStreamFile::openInfo(const SFileInfo& info, bool binary) {
  close();
  m_binary = binary ? 1 : 0;
  if (info.location == kFileLocationEmbedded) {
    CInStreamMemory* memory = new (std::nothrow) CInStreamMemory;
    if (memory == nullptr) FATAL_ERROR("Out of memory");
    // Stored before the open is tried, so that close() deletes the source on the failure paths.
    m_source = memory;
    if (!openEmbeddedFile(info, memory)) {
      close();
      return false;
    }
  } else {
    CInStreamRawFile* raw = new (std::nothrow) CInStreamRawFile;
    if (raw == nullptr) FATAL_ERROR("Out of memory");
    m_source = raw;
    if (!raw->open(info)) {
      close();
      return false;
    }
  }
  if (info.compression != 0) {
    m_codec = getCompressor(info.compression, false);
    if (m_codec == nullptr) FATAL_ERROR("Out of memory allocating decompression codec");
    m_pipe = new (std::nothrow) CInStreamPipe;
    if (m_pipe == nullptr) FATAL_ERROR("Out of memory allocation decompression pipe");
    // From here on the pipe draws compressed bytes from m_source, and reads of this stream go
    // through input() to the pipe.
    m_pipe->open(m_codec, m_source, false, kPipeBufferSize);
    m_pipe->setLogicalSize(info.uncompressedSize);
    m_length = info.uncompressedSize;
  }
  return true;
}

bool CInStreamFile::openInFolder(const char* folder, const char* name, bool binary) {
  close();
  SFileInfo info;
  memset(&info, 0, sizeof info);
  if (!makePath(info.name, folder, name)) return false;
  if (!getFileInfo(&info)) return false;
  return openInfo(info, binary);
}

bool CInStreamFile::open(const char* name, bool binary) { return openInFolder(nullptr, name, binary); }

bool CInStreamFile::close() {
  // Must come first: it may call skipReadWindow on the input, which the lines below delete.
  releaseWindow();
  m_length = 0;
  if (m_pipe != nullptr) {
    // The pipe was opened on the codec and the source, so it goes first, then the codec, then the
    // source.
    m_pipe->close();
    delete m_pipe;
    m_pipe = nullptr;
  }
  if (m_codec != nullptr) {
    destroyCodec(m_codec);
    m_codec = nullptr;
  }
  bool result = true;
  if (m_source != nullptr) {
    result = m_source->close();
    delete m_source;
    m_source = nullptr;
  }
  return result;
}

// The compressed formats carry no end marker: decoding may run on into the
// padding of the last byte, so a piped stream ends at the uncompressed size.
bool CInStreamFile::atPipeEnd() const { return m_pipe != nullptr && m_pipe->tell() >= m_length; }

bool CInStreamFile::holdWindow() {
  if (m_held != m_heldEnd) return true;
  // The used-up window has to be reported before atPipeEnd and m_pipe->tell() are asked, as the
  // input's position lags behind until then.
  releaseWindow();
  CInStream* in = input();
  if (in == nullptr || atPipeEnd()) return false;
  const uint8_t* data = nullptr;
  int32_t available = in->getReadWindow(&data);
  // Trims decoded padding: with m_length 100 and the pipe at 96, a window of 10 bytes is held as
  // 4.
  if (m_pipe != nullptr) available = std::min(available, m_length - m_pipe->tell());
  if (available <= 0 || data == nullptr) return false;
  m_heldStart = m_held = data;
  m_heldEnd = data + available;
  return true;
}

// While a window is held, the bytes read from it are counted only by m_held. This hands the count
// to the input, whose position is then exact again.
void CInStreamFile::releaseWindow() {
  if (m_heldStart == nullptr) return;
  if (m_held != m_heldStart) input()->skipReadWindow(static_cast<int32_t>(m_held - m_heldStart));
  m_heldStart = m_held = m_heldEnd = nullptr;
}

// The slow path for when no window can be had. It also supplies the end and error codes, -1 and
// -2, that holdWindow cannot express.
int32_t CInStreamFile::nextByte(bool consume) {
  releaseWindow();
  CInStream* in = input();
  if (in == nullptr) return -2;
  if (atPipeEnd()) return -1;
  return consume ? in->getChar() : in->peekChar();
}

int32_t CInStreamFile::getChar() {
  // A negative code from nextByte is not a carriage return, so the next line passes it on in text
  // mode as well.
  const int32_t byte = holdWindow() ? *m_held++ : nextByte(true);
  if (byte != '\r' || m_binary) return byte;
  // CR LF and a lone CR read as LF; the LF may open the next window.
  if (holdWindow()) {
    if (*m_held == '\n') ++m_held;
  } else if (nextByte(false) == '\n') {
    nextByte(true);
  }
  return '\n';
}

// A carriage return can be answered as a line feed without looking at the byte after it, because
// CR LF and a lone CR both read as one.
int32_t CInStreamFile::peekChar() {
  const int32_t byte = holdWindow() ? *m_held : nextByte(false);
  return byte == '\r' && !m_binary ? '\n' : byte;
}

bool CInStreamFile::ungetChar(int32_t byte) {
  releaseWindow();
  CInStream* in = input();
  if (in == nullptr || byte > 255 || byte < 0) return false;
  if (!m_binary && m_pipe == nullptr && byte == '\n') {
    // A line feed read from CR LF stands for both bytes.
    const int32_t position = in->tell();
    if (position >= 2 && in->getCharAt(position - 2) == '\r' && in->getCharAt(position - 1) == '\n') {
      // In "a\r\nb" the position after the line feed is 3; bytes 1 and 2 are CR LF, so it goes
      // back to 1. After a lone CR the single step below lands on the CR, which reads as a line
      // feed again.
      return in->seek(-2, 1) != 0;
    }
  }
  return in->ungetChar(byte);
}

int32_t CInStreamFile::getCharAt(int32_t position) {
  releaseWindow();
  CInStream* in = input();
  if (in == nullptr) return -2;
  if (m_pipe != nullptr && (position < 0 || position >= m_length)) return -1;
  return in->getCharAt(position);
}

int32_t CInStreamFile::read(void* buffer, int32_t count) {
  releaseWindow();
  CInStream* in = input();
  if (in == nullptr) return -2;
  if (m_pipe != nullptr) {
    const int32_t left = m_length - m_pipe->tell();
    if (left <= 0) return -1;
    // Keeps the caller from receiving padding decoded past the entry's real end.
    if (count > left) count = left;
  }
  return in->read(buffer, count);
}

int32_t CInStreamFile::getReadWindow(const uint8_t** data) {
  releaseWindow();
  CInStream* in = input();
  *data = nullptr;
  // Text mode turns CR LF into LF byte by byte.
  if (in == nullptr || !m_binary) return 0;
  int32_t available = in->getReadWindow(data);
  if (m_pipe != nullptr) {
    const int32_t left = m_length - m_pipe->tell();
    if (available > left) available = left > 0 ? left : 0;
  }
  return available;
}

void CInStreamFile::skipReadWindow(int32_t count) {
  releaseWindow();
  CInStream* in = input();
  if (in != nullptr) in->skipReadWindow(count);
}

int32_t CInStreamFile::seek(int32_t offset, int32_t whence) {
  releaseWindow();
  CInStream* in = input();
  return in != nullptr ? in->seek(offset, whence) : -2;
}

int32_t CInStreamFile::tell() {
  releaseWindow();
  CInStream* in = input();
  return in != nullptr ? in->tell() : -2;
}

int32_t CInStreamFile::eof() {
  // Held bytes prove there is more to read, so neither the window nor the input is touched.
  if (m_held != m_heldEnd) return 0;
  releaseWindow();
  CInStream* in = input();
  if (in == nullptr) return -1;
  return atPipeEnd() ? 1 : in->eof();
}

bool CInStreamFile::isOpen() {
  // A piped stream counts as open only while both the pipe and the source beneath it are.
  if (m_pipe != nullptr && !m_pipe->isOpen()) return false;
  return m_source != nullptr && m_source->isOpen();
}
