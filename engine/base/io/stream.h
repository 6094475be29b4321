#pragma once

// The engine's byte-stream interfaces. Every loader and writer works through
// them, so the same code reads a loose file, a memory block, an archive entry
// or a decompressing pipe.
//
// Result codes: a byte is 0-255; -1 means the end of the data (or, for output
// to a fixed-size target, that it is full); -2 means an error or a stream that
// is not open.
//
// Streams are owned by whoever creates them; a stream does not own a stream it
// reads from unless its own header says so. No stream is locked: one thread at
// a time.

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
  /// Next byte without consuming it; codes as getChar.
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

  /// Bulk access for readers that work on whole buffers (the codecs): the
  /// bytes from the current position that the stream already holds in
  /// memory, without moving. Sets *data and returns their count; 0 when it
  /// holds none at hand (at the end, on an error, or a stream without a
  /// buffer of its own), and the caller goes on with getChar, which gives
  /// the usual answer.
  virtual int32_t getReadWindow(const uint8_t** data) {
    *data = nullptr;
    return 0;
  }
  /// Moves the position past `count` bytes (at most the count just returned
  /// by getReadWindow, with no other call in between).
  virtual void skipReadWindow(int32_t count) {}

  /// Reads up to and including the next line feed. Carriage returns are
  /// dropped and the line feed is not stored; characters beyond size - 1 are
  /// dropped but the line is still consumed to its line feed. The buffer is
  /// always NUL-terminated (when size >= 1). Returns the characters stored
  /// (0 for an empty line); at the end of the stream the count when above 0,
  /// else -1; -2 on an error, with what was read so far terminated.
  int32_t readLine(char* buffer, int32_t size);
  /// Reads until count line feeds have passed. count < 1 returns 0 at once;
  /// returns count, -1 at the end of the stream, -2 on an error.
  int32_t skipLines(int32_t count);
  /// Reads while the bytes are whitespace (tab, LF, VT, FF, CR, blank) and
  /// pushes the first other byte back. Returns 0, or the negative code when
  /// the very first read fails; the end after some whitespace returns 0; a
  /// failed push-back returns -2.
  int32_t skipWhitespace();

  /// The engine's own scanf. Its rules differ from the C library's:
  /// - a conversion that finds nothing acceptable assigns nothing and the scan
  ///   goes on with the next format character;
  /// - a line feed in the format consumes the rest of the current input line;
  /// - %d %o %x %i %u %p store int32_t (int16_t with h; l changes nothing, so
  ///   never pass a long*); %e %f %g store float, double with l or L;
  ///   %n stores the characters consumed so far as int32_t;
  /// - %s and %[ MUST carry a field width, the most characters stored (the
  ///   buffer needs width + 1 bytes for the NUL); one without a width is the
  ///   fatal error "CInStream::vscanf - %s and %[ need a field width";
  /// - %c without a width reads one byte and stores no NUL;
  /// - %[ sets list ASCII bytes only; a byte 0x80-0xFF is never a member.
  /// Returns the number of assignments; -1 on a stream error, or when the
  /// stream ended before any conversion matched.
  static int32_t scanf(CInStream* stream, const char* format, ...)
      __attribute__((format(scanf, 2, 3)));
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

  /// Bulk access for writers that fill whole buffers (the codecs): room in
  /// memory at the current position. Sets *data and returns its size; 0 when
  /// there is none at hand (full, or a stream without a buffer of its own),
  /// and the caller goes on with putChar, which gives the usual answer.
  virtual int32_t getWriteWindow(uint8_t** data) {
    *data = nullptr;
    return 0;
  }
  /// Counts `count` bytes stored into the window just returned as written
  /// (at most its size, with no other call in between).
  virtual void commitWriteWindow(int32_t count) {}

  /// The engine's own printf: each conversion is formatted by the C library
  /// (at most 2047 characters each) and written through the stream. Returns
  /// the character count or the first negative stream result.
  ///
  /// Conversion letters and the argument each takes: c d o u x X (and C D O)
  /// an int32_t; e E f F g G a double; s a char pointer; p a pointer; %n an
  /// int32_t* that receives the count so far; %% nothing. Not available:
  /// '*' widths, 64-bit integer sizes, %i and %a. Size letters l L I j z t q
  /// are ignored (the argument is still 32-bit); h and hh narrow as in C.
  /// A conversion that does not have the form
  /// '%' [flags] [width] ['.' precision] [size] letter, or whose text is 256
  /// characters or longer, is written out literally while its letter still
  /// takes its argument, so later conversions keep their arguments. A '%'
  /// run cut off by the end of the format is written literally and takes
  /// nothing.
  static int32_t printf(COutStream* stream, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  int32_t vprintf(const char* format, va_list args);
};
