#pragma once

// File streams: the one way the engine reads files (CInStreamFile over a
// region described by getFileInfo, decompressed when stored compressed) and
// writes them (COutStreamFile through one of sixteen 64 KB buffers, every
// write failure fatal), plus COutStreamCount, which measures output.
//
// Threads: the handle cache, the write-buffer slots and the synchronous-open
// guard are plain globals; a stream is used on one thread at a time.

#include <cstdint>

#include "base/io/file_system.h"
#include "base/io/stream.h"

class CInStreamPipe;
class CCodec;

/// While non-zero, CInStreamRawFile::open is the fatal error
/// "Opening file %s synchronously!". The frame loop sets it; code that must
/// open a file while frames run saves it, clears it, opens and restores it.
extern uint8_t g_syncOpenGuard;

/// Marks every slot of the archive handle cache free (start-up).
void initFileHandleCache();
/// Closes every cached handle (shutdown).
void shutdownFileHandleCache();
/// Closes the cached handles whose file has the same name and extension as
/// path (case ignored, folders not compared); null closes every slot.
void closeFileHandleCache(const char* path);
/// Number of occupied cache slots (for tests and reports).
int32_t countCachedFileHandles();

/// Reads a region of one file (a whole loose file, or an archive entry)
/// through an aligned 4096-byte window; a read of 4096 bytes or more that
/// the window does not hold goes straight to the caller's buffer. Positions
/// are relative to the region.
class CInStreamRawFile : public CInStream {
 public:
  CInStreamRawFile();
  /// Opens makePath(folder, name); a failure is the fatal error "Can't open '%s' for reading".
  CInStreamRawFile(const char* folder, const char* name);
  explicit CInStreamRawFile(const char* name);
  ~CInStreamRawFile() override;
  CInStreamRawFile(const CInStreamRawFile&) = delete;
  CInStreamRawFile& operator=(const CInStreamRawFile&) = delete;

  bool close() override;
  int32_t getChar() override;
  int32_t getCharAt(int32_t position) override;
  bool ungetChar(int32_t byte) override;
  int32_t peekChar() override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t seek(int32_t offset, int32_t whence) override;
  int32_t tell() override;
  bool isOpen() override;
  int32_t eof() override;
  int32_t getReadWindow(const uint8_t** data) override;
  void skipReadWindow(int32_t count) override;

  /// Opens info.file at info.offset for info.size bytes, reusing a cached
  /// handle of the same file when there is one.
  virtual bool open(const SFileInfo& info);
  virtual bool openInFolder(const char* folder, const char* name);
  virtual bool openName(const char* name);

  const char* fileName() const { return m_file; }
  int32_t size() const { return m_size; }
  int32_t offset() const { return m_offset; }
  /// Region position of the first byte of the current window (for tests).
  int32_t windowStart() const { return m_windowStart; }
  int32_t windowLength() const { return m_windowLength; }

 private:
  bool fillWindow(int32_t position);

  int m_handle;
  char m_file[kMaxPath];
  int32_t m_size;
  int32_t m_offset;
  int32_t m_position;
  uint8_t* m_windowAllocation;
  uint8_t* m_window;
  int32_t m_windowStart;
  int32_t m_windowLength;
};

/// Reads a file found by getFileInfo: plain or through a decompressing pipe
/// (which ends at the entry's uncompressed size); in text mode CR LF and a
/// lone CR read as LF (through getChar, peekChar and ungetChar only; read,
/// seek and getCharAt see the raw bytes). getChar, peekChar and eof answer
/// from the input's read window while it lasts, so a parser reading a text
/// byte by byte costs one call per byte, not three.
class CInStreamFile : public CInStream {
 public:
  CInStreamFile();
  /// Opens makePath(folder, name); a failure is the fatal error "Can't open '%s' for reading".
  CInStreamFile(const char* folder, const char* name, bool binary);
  ~CInStreamFile() override;
  CInStreamFile(const CInStreamFile&) = delete;
  CInStreamFile& operator=(const CInStreamFile&) = delete;

  bool close() override;
  int32_t getChar() override;
  int32_t getCharAt(int32_t position) override;
  bool ungetChar(int32_t byte) override;
  int32_t peekChar() override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t seek(int32_t offset, int32_t whence) override;
  int32_t tell() override;
  bool isOpen() override;
  int32_t eof() override;
  int32_t getReadWindow(const uint8_t** data) override;
  void skipReadWindow(int32_t count) override;

  virtual bool openInfo(const SFileInfo& info, bool binary);
  virtual bool openInFolder(const char* folder, const char* name, bool binary);
  virtual bool open(const char* name, bool binary);

  bool isBinary() const { return m_binary != 0; }
  bool isCompressed() const { return m_pipe != nullptr; }

 private:
  CInStream* input() const;
  bool atPipeEnd() const;
  int32_t nextByte(bool consume);
  /// True when bytes are held: some of the borrowed window are left, or the
  /// window is handed back and the input's next one borrowed (capped at a
  /// piped entry's end); false when the input holds none at hand.
  bool holdWindow();
  /// Moves the input past the held bytes read so far and drops the window:
  /// every operation but getChar, peekChar and eof starts with it, so the
  /// input never sees another call while its window is lent.
  void releaseWindow();

  CInStream* m_source;
  CInStreamPipe* m_pipe;
  CCodec* m_codec;
  int32_t m_binary;
  int32_t m_length;  ///< uncompressed size of a piped entry
  const uint8_t* m_heldStart;  ///< the held window as the input lent it
  const uint8_t* m_held;       ///< next byte getChar gives from it
  const uint8_t* m_heldEnd;
};

/// Capacity of each write buffer and the number of buffers (so at most this
/// many files are written at the same time).
constexpr int32_t kFileWriteBufferSize = 65536;
constexpr int32_t kFileWriteBufferSlots = 16;

/// Writes a named file through a 64 KB buffer. Modes as fopen: 'w' creates or
/// truncates, 'a' appends to an existing file, 't' writes every LF as CR LF,
/// 'b' is accepted; '+' is fatal. Every failed write is fatal
/// ("Error writing file '%s'").
class COutStreamFile : public COutStream {
 public:
  COutStreamFile();
  /// Opens; a failure is the fatal error "Can't open '%s' for writing".
  COutStreamFile(const char* name, const char* mode);
  ~COutStreamFile() override;
  COutStreamFile(const COutStreamFile&) = delete;
  COutStreamFile& operator=(const COutStreamFile&) = delete;

  int32_t putChar(int32_t byte) override;
  int32_t write(const void* buffer, int32_t count) override;
  /// whence 0 sets, 1 moves the position; 2 (from the end) is not supported.
  bool seek(int32_t offset, int32_t whence) override;
  int32_t tell() override;

  virtual bool isOpen();
  virtual bool isOk();
  /// Flushes and closes; returns the flush result (true when not open).
  virtual bool close();
  virtual bool openInFolder(const char* folder, const char* name, const char* mode);
  virtual bool open(const char* name, const char* mode);

  /// Writes the buffered bytes; false (after the fatal error) on failure.
  bool flush();
  const char* fileName() const { return m_fileName; }
  bool hasWriteError() const { return m_writeError != 0; }

 private:
  void setWriteError();
  bool writeAt(int32_t offset, const void* bytes, int32_t count);
  int32_t putByte(int32_t byte);

  uint8_t m_writeError;
  int m_handle;
  int32_t m_text;
  int32_t m_bufferOffset;
  int32_t m_position;
  int32_t m_buffered;
  int32_t m_bufferSlot;
  char m_fileName[kMaxPath];
};

/// Counts the bytes written without storing them; length is the highest
/// position reached. A negative limit means none.
class COutStreamCount : public COutStream {
 public:
  explicit COutStreamCount(int32_t limit = -1);

  int32_t putChar(int32_t byte) override;
  int32_t write(const void* buffer, int32_t count) override;
  bool seek(int32_t offset, int32_t whence) override;
  int32_t tell() override;

  int32_t length() const { return m_length; }
  int32_t limit() const { return m_limit; }

 private:
  int32_t m_position;
  int32_t m_length;
  int32_t m_limit;
};
