#pragma once

// A line-oriented filter over another input stream: each line of the source
// is read whole, optionally trimmed, cut at its "//" comment and skipped when
// empty, and handed on followed by exactly one line feed (also the last line
// of a source that has none). Lines are counted for error messages. The
// script-program loader reads its text through it.
//
// Random access is not possible: getCharAt, seek and tell are fatal errors,
// and ungetChar can step back only within the current line.

#include <cstdint>

#include "base/io/stream.h"

class CInStreamText : public CInStream {
 public:
  /// Flags of open.
  static constexpr int32_t kTrimLeading = 1;    ///< drop leading whitespace
  static constexpr int32_t kTrimTrailing = 2;   ///< drop trailing whitespace
  static constexpr int32_t kStripComments = 4;  ///< cut each line at its first "//"
  static constexpr int32_t kSkipEmpty = 16;     ///< skip lines empty after trimming and cutting

  CInStreamText() = default;
  /// Constructs and opens (see open).
  CInStreamText(CInStream* source, int32_t flags, int32_t bufferSize);
  ~CInStreamText() override;
  CInStreamText(const CInStreamText&) = delete;
  CInStreamText& operator=(const CInStreamText&) = delete;

  /// Forgets the source (without closing it) and frees the line buffer; true.
  bool close() override;
  /// Next byte; -1 after the last line; -2 on a source error or when not open.
  int32_t getChar() override;
  /// Fatal: "CInStreamText::getCharAt not supported".
  int32_t getCharAt(int32_t position) override;
  /// Steps back within the current line; false when not open. At the start
  /// of a line it is the fatal error
  /// "CInStreamText::ungetChar- not supported at end of line".
  bool ungetChar(int32_t byte) override;
  int32_t peekChar() override;
  /// getChar up to count times: the bytes read, -1 at the end before any
  /// byte, -2 on an error; count < 1 gives 0.
  int32_t read(void* buffer, int32_t count) override;
  /// Fatal: "seek/tell not supported for CInStreamText".
  int32_t seek(int32_t offset, int32_t whence) override;
  /// Fatal: "seek/tell not supported for CInStreamText".
  int32_t tell() override;
  bool isOpen() override;
  /// -1 when not open or on a source error; 0 while text remains; 1 at the end.
  int32_t eof() override;

  /// Closes, then reads source (not owned; it must outlive this stream) with
  /// flags (k* above). Lines longer than bufferSize - 2 characters are cut to
  /// that length (the rest of the line is dropped). bufferSize must be at
  /// least 3; a smaller one is the fatal error
  /// "CInStreamText::open - invalid line buffer size %d"; a failed allocation
  /// "CInStreamText::open - out of memory for %d-byte line buffer".
  virtual void open(CInStream* source, int32_t flags, int32_t bufferSize);

  /// The number (from 1) of the source line being read; 0 when not open.
  /// When the current line is used up, the next one is read first.
  int32_t getLineNumber();

 private:
  /// Loads the next line to hand on: 1 done, 0 at the end, -1 on an error.
  int32_t nextLine();

  CInStream* m_source = nullptr;
  int32_t m_flags = 0;
  char* m_line = nullptr;
  int32_t m_bufferSize = 0;
  int32_t m_lineNumber = 0;
  int32_t m_linePosition = 0;
  int32_t m_lineLength = 0;  ///< bytes of the current line, its line feed included
};
