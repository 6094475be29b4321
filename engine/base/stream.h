#pragma once

// The engine's byte-stream interfaces. Every loader and writer works through
// them, so the same code reads a loose file, a memory block, an archive entry
// or a decompressing pipe.
//
// Result codes: a byte is 0-255; -1 means the end of the data (or, for output
// to a fixed-size target, that it is full); -2 means an error or a stream that
// is not open.

#include <cstdarg>
#include <cstdint>

class CInStream {
 public:
  virtual ~CInStream() = default;

  virtual bool close() = 0;
  /// Next byte 0-255; -1 at the end; -2 on an error or when not open.
  virtual int32_t getChar() = 0;
  /// Byte at an absolute position without moving; -1 outside the data; -2 when not open.
  virtual int32_t getCharAt(int32_t position) = 0;
  /// True when the stream stepped back over the byte just read.
  virtual bool ungetChar(int32_t byte) { return false; }
  virtual int32_t peekChar() = 0;
  /// Bytes read; -1 at the end before any byte; -2 on an error.
  virtual int32_t read(void* buffer, int32_t count) = 0;
  /// whence 0 from the start, 1 from the current position, 2 from the end;
  /// non-zero on success.
  virtual int32_t seek(int32_t offset, int32_t whence) { return 0; }
  virtual int32_t tell() { return -1; }
  virtual bool isOpen() = 0;
  /// 1 at the end, 0 before it, -1 when not open.
  virtual int32_t eof() = 0;

  int32_t readLine(char* buffer, int32_t size);
  int32_t skipLines(int32_t count);
  int32_t skipWhitespace();

  /// The engine's own scanf (rules differ from the C library's: a conversion
  /// that finds nothing does not stop the scan; %s and %[ take a width).
  static int32_t scanf(CInStream* stream, const char* format, ...);
  int32_t vscanf(const char* format, va_list args);
};

class COutStream {
 public:
  virtual ~COutStream() = default;

  /// 0 on success; -1 when a fixed-size target is full; -2 on an error.
  virtual int32_t putChar(int32_t byte) = 0;
  /// Bytes written, or a negative code as putChar.
  virtual int32_t write(const void* buffer, int32_t count) = 0;
  virtual bool seek(int32_t offset, int32_t whence) { return false; }
  virtual int32_t tell() { return -1; }

  /// The engine's own printf: each conversion is formatted by the C library
  /// and written through the stream. Returns the character count or the first
  /// negative stream result.
  static int32_t printf(COutStream* stream, const char* format, ...);
  int32_t vprintf(const char* format, va_list args);
};
