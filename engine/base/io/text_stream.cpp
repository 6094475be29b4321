/*
 * Pulls one source line at a time into a malloc buffer, filters it there, and serves its bytes
 * from that buffer. getChar goes through peekChar and read goes through getChar, so nextLine is
 * the only place that takes text from the source; eof and getLineNumber call it too when the
 * buffer is used up. Position and length decide when a new line is needed, and the line count
 * moves with each line feed taken, put back or skipped.
 */
#include "base/io/text_stream.h"

#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"

namespace {

// The cast keeps bytes from 0x80 up from becoming a negative table index where char is signed.
bool isLineWhitespace(char c) { return (g_charClass[static_cast<uint8_t>(c)] & kCharWhitespace) != 0; }

}  // namespace

CInStreamText::CInStreamText(CInStream* source, int32_t flags, int32_t bufferSize) {
  open(source, flags, bufferSize);
}

CInStreamText::~CInStreamText() { close(); }

void CInStreamText::open(CInStream* source, int32_t flags, int32_t bufferSize) {
  close();
  // The buffer holds at least one character, the line feed and the NUL.
  // After a fatal error (which returns only under a debugger) the stream
  // stays closed.
  if (bufferSize < 3) {
    FATAL_ERROR("CInStreamText::open - invalid line buffer size %d", bufferSize);
    return;
  }
  m_line = static_cast<char*>(malloc(static_cast<size_t>(bufferSize)));
  if (m_line == nullptr) {
    FATAL_ERROR("CInStreamText::open - out of memory for %d-byte line buffer", bufferSize);
    return;
  }
  m_source = source;
  m_flags = flags;
  m_bufferSize = bufferSize;
  // An empty line with position equal to length makes the first read load a line, so open itself
  // takes nothing from the source.
  m_line[0] = '\0';
  m_lineLength = 0;
  m_linePosition = 0;
  m_lineNumber = 1;
}

bool CInStreamText::close() {
  m_source = nullptr;
  free(m_line);
  m_line = nullptr;
  m_bufferSize = 0;
  m_lineNumber = 0;
  m_linePosition = 0;
  m_lineLength = 0;
  return true;
}

int32_t CInStreamText::nextLine() {
  if (m_line == nullptr || m_source == nullptr) return -1;
  m_linePosition = 0;
  m_lineLength = 0;
  for (;;) {
    // One byte is held back for the line feed added below: a buffer of 5 passes 4, which holds
    // three characters and their NUL.
    int32_t length = m_source->readLine(m_line, m_bufferSize - 1);
    if (length < 0) {
      m_line[0] = '\0';
      return length == -1 ? 0 : -1;
    }
    // Comments go before trailing whitespace: "a = 1 // x" becomes "a = 1 " and then "a = 1". The
    // other order would leave the blank.
    if (m_flags & kStripComments) {
      for (int32_t i = 0; i + 1 < length; ++i) {
        if (m_line[i] == '/' && m_line[i + 1] == '/') {
          length = i;
          break;
        }
      }
    }
    if (m_flags & kTrimTrailing) {
      while (length > 0 && isLineWhitespace(m_line[length - 1])) --length;
    }
    if (m_flags & kTrimLeading) {
      int32_t start = 0;
      while (start < length && isLineWhitespace(m_line[start])) ++start;
      memmove(m_line, m_line + start, static_cast<size_t>(length - start));
      length -= start;
    }
    m_line[length] = '\n';
    m_line[length + 1] = '\0';
    if (length > 0 || (m_flags & kSkipEmpty) == 0) {
      m_lineLength = length + 1;
      return 1;
    }
    // A skipped line never reaches getChar, which counts the others at their line feed, so it is
    // counted here.
    ++m_lineNumber;
  }
}

int32_t CInStreamText::peekChar() {
  if (m_line == nullptr || m_source == nullptr) return -2;
  if (m_linePosition >= m_lineLength) {
    const int32_t r = nextLine();
    if (r == 0) return -1;
    if (r < 0) return -2;
  }
  return static_cast<uint8_t>(m_line[m_linePosition]);
}

int32_t CInStreamText::getChar() {
  const int32_t c = peekChar();
  if (c >= 0) {
    ++m_linePosition;
    if (c == '\n') ++m_lineNumber;
  }
  return c;
}

bool CInStreamText::ungetChar(int32_t byte) {
  if (m_line == nullptr || m_source == nullptr) return false;
  if (m_linePosition == 0) {
    FATAL_ERROR("CInStreamText::ungetChar- not supported at end of line");
    return false;
  }
  // The byte is still in the buffer, so the argument is not used and the byte read before comes
  // back whatever was passed.
  --m_linePosition;
  if (m_line[m_linePosition] == '\n') --m_lineNumber;
  return true;
}

int32_t CInStreamText::read(void* buffer, int32_t count) {
  if (count < 1) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  int32_t n = 0;
  while (n < count) {
    const int32_t c = getChar();
    if (c == -1) return n > 0 ? n : -1;
    // An error hides how many bytes were already stored, while the end of the text still reports
    // them.
    if (c < 0) return -2;
    bytes[n++] = static_cast<uint8_t>(c);
  }
  return n;
}

int32_t CInStreamText::getCharAt(int32_t position) {
  FATAL_ERROR("CInStreamText::getCharAt not supported");
  return -2;
}

int32_t CInStreamText::seek(int32_t offset, int32_t whence) {
  FATAL_ERROR("seek/tell not supported for CInStreamText");
  return 0;
}

int32_t CInStreamText::tell() {
  FATAL_ERROR("seek/tell not supported for CInStreamText");
  return -1;
}

bool CInStreamText::isOpen() { return m_source != nullptr && m_line != nullptr && m_source->isOpen(); }

int32_t CInStreamText::eof() {
  if (m_line == nullptr || m_source == nullptr) return -1;
  if (m_linePosition < m_lineLength) return 0;
  const int32_t r = nextLine();
  if (r > 0) return 0;
  return r == 0 ? 1 : -1;
}

int32_t CInStreamText::getLineNumber() {
  if (m_line == nullptr || m_source == nullptr) return 0;
  // Loading here counts past skipped lines, but it also puts the position at 0, where ungetChar is
  // fatal until a byte is taken.
  if (m_linePosition >= m_lineLength) nextLine();
  return m_lineNumber;
}
