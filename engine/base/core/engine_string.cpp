/*
 * Strings here point at NUL-terminated text in one of two stores: a malloc block owned by a single
 * String, or a counted block in a fixed heap area that several Strings may share. The text's
 * address tells which, and each store has its own static empty text, so an empty String keeps its
 * kind. Plain assignment and appending stay in the target's store, while copy construction,
 * operator+, substring and FastString yield heap text. A replacement block is built before the old
 * one is released, so the source may lie inside the String's own text.
 */
#include "base/core/engine_string.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/message_format.h"
#include "base/core/rem_heap.h"
#include "base/io/stream.h"
#include "base/core/string_utils.h"

// The string heap area. Its first 4 bytes stay a zero word: the first byte is
// the heap-kind empty text, which lies inside the range the kind test covers
// but outside every block. The CRemHeap hands out offsets 4 to 524287 with
// alignment 4; offset 0 is its failure value, which the zero word keeps from
// ever being a real block. A block at offset o holds the count at o and the
// text at o + 4.

namespace {

constexpr int32_t kHeapFirstOffset = 4;
constexpr int32_t kBlockOverhead = 5;  // the count and the NUL
constexpr int32_t kReadPiece = 511;    // characters appended at a time by readBinary

alignas(8) uint8_t g_stringHeapArea[kStringHeapSize];
char g_dynamicEmpty[1] = {'\0'};
bool g_stringHeapReady = false;

char* heapEmptyText() { return reinterpret_cast<char*>(&g_stringHeapArea[0]); }

// Never destroyed: Strings in static storage may release their text after
// every other static object has gone.
CRemHeap& heapInstance() {
  static CRemHeap* heap = new CRemHeap();
  return *heap;
}

int32_t readCount(const char* text) {
  int32_t count;
  memcpy(&count, text - 4, sizeof count);
  return count;
}

void writeCount(char* text, int32_t count) { memcpy(text - 4, &count, sizeof count); }

// Null counts as empty. The cap leaves room for kBlockOverhead, so one text's length plus its
// count and NUL still fits an int32_t.
int32_t textLength(const char* text) {
  return text == nullptr ? 0 : static_cast<int32_t>(strnlen(text, INT32_MAX - kBlockOverhead));
}

// A new heap block holding a followed by b.
char* makeHeapText(const char* a, int32_t lengthA, const char* b, int32_t lengthB) {
  char* text = String::allocHeap(lengthA + lengthB);
  if (lengthA > 0) memcpy(text, a, static_cast<size_t>(lengthA));
  if (lengthB > 0) memcpy(text + lengthA, b, static_cast<size_t>(lengthB));
  text[lengthA + lengthB] = '\0';
  return text;
}

char* makeDynamicText(const char* a, int32_t lengthA, const char* b, int32_t lengthB) {
  char* text = String::allocDynamic(lengthA + lengthB);
  if (lengthA > 0) memcpy(text, a, static_cast<size_t>(lengthA));
  if (lengthB > 0) memcpy(text + lengthA, b, static_cast<size_t>(lengthB));
  text[lengthA + lengthB] = '\0';
  return text;
}

}  // namespace

// allocHeap calls this each time, so Strings built during static initialisation find the heap set
// up whatever the order of the source files. The empty text does not depend on it, because static
// storage starts out zeroed.
void initStringHeap() {
  if (g_stringHeapReady) return;
  memset(g_stringHeapArea, 0, kHeapFirstOffset);
  heapInstance().init(kHeapFirstOffset, kStringHeapSize - kHeapFirstOffset, 4, kStringHeapMaxBlocks);
  g_stringHeapReady = true;
}

const CRemHeap& getStringHeap() {
  initStringHeap();
  return heapInstance();
}

// ---------------------------------------------------------------- blocks

char* String::allocDynamic(int32_t n) {
  void* block = malloc(static_cast<size_t>(n) + 1);
  if (block == nullptr) {
    FATAL_ERROR("String::allocDynamic - out of memory for %d bytes", n + 1);
    abort();  // there is no text to go on with, even under a debugger
  }
  return static_cast<char*>(block);
}

char* String::allocHeap(int32_t n) {
  initStringHeap();
  // Summed in 64 bits so that a length near INT32_MAX cannot wrap; a size too large for the heap's
  // argument takes the same path as a full heap. For n = 3 the block is 8 bytes: 4 for the count,
  // 3 characters and the NUL.
  const int64_t bytes = static_cast<int64_t>(n) + kBlockOverhead;
  const uint32_t offset = bytes <= INT32_MAX ? heapInstance().alloc(static_cast<int32_t>(bytes)) : 0;
  if (offset == 0) {
    FATAL_ERROR("Unable to allocate %d bytes.  String heap full",
                static_cast<int32_t>(bytes <= INT32_MAX ? bytes : INT32_MAX));
    abort();  // there is no block to go on with, even under a debugger
  }
  char* text = reinterpret_cast<char*>(&g_stringHeapArea[offset + 4]);
  writeCount(text, 1);
  return text;
}

// The heap's empty text passes this test too although it has no count in front of it, so code that
// touches a count must rule it out first.
bool String::isHeapText(const char* text) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(text);
  const uintptr_t start = reinterpret_cast<uintptr_t>(&g_stringHeapArea[0]);
  return address >= start && address < start + kStringHeapSize;
}

// Malloc blocks and the empty texts carry no count and are passed over, so callers need not check
// the kind.
void String::addRef(const char* text) {
  if (text == heapEmptyText() || !isHeapText(text)) return;
  writeCount(const_cast<char*>(text), readCount(text) + 1);
}

void String::releaseHeap(const char* text) {
  if (text == heapEmptyText() || !isHeapText(text)) return;
  const int32_t count = readCount(text);
  if (count > 1) {
    writeCount(const_cast<char*>(text), count - 1);
    return;
  }
  // The text starts 4 bytes into its block, and the heap wants the block's own offset back: text
  // at offset 12 belongs to block 8.
  const uintptr_t offset = reinterpret_cast<uintptr_t>(text) - reinterpret_cast<uintptr_t>(&g_stringHeapArea[0]) - 4;
  heapInstance().free(static_cast<uint32_t>(offset));
}

// Leaves m_text pointing at the released text, so a caller that goes on using the String must set
// it at once. The two static empty texts belong to no allocator and must not reach either free.
void String::freeBuffer() {
  if (m_text == g_dynamicEmpty || m_text == heapEmptyText()) return;
  if (isHeapText(m_text))
    releaseHeap(m_text);
  else
    free(m_text);
}

// ---------------------------------------------------------------- construction

String::String() : m_text(g_dynamicEmpty) {}

String::String(SHeapEmpty) : m_text(heapEmptyText()) {}

String::String(const char* text) : m_text(g_dynamicEmpty) {
  const int32_t length = textLength(text);
  if (length > 0) m_text = makeDynamicText(text, length, nullptr, 0);
}

// The copy is a heap String whatever other is: heap text is shared by raising its count, dynamic
// text is copied into a new block. Starting from the heap's empty text makes this hold for an
// empty source as well.
String::String(const String& other) : m_text(heapEmptyText()) {
  if (other.m_text[0] == '\0') return;
  if (other.isHeap()) {
    m_text = other.m_text;
    addRef(m_text);
  } else {
    m_text = makeHeapText(other.m_text, textLength(other.m_text), nullptr, 0);
  }
}

String::~String() { freeBuffer(); }

int32_t String::length() const { return textLength(m_text); }

void String::clear() {
  // The kind is noted before the text goes, so a cleared heap String stays one and later
  // assignments still go to the heap.
  const bool heap = isHeap();
  freeBuffer();
  m_text = heap ? heapEmptyText() : g_dynamicEmpty;
}

// ---------------------------------------------------------------- assignment

void String::assignShared(const String& other) {
  // Equal pointers mean self-assignment or two Strings already sharing a block; the count is right
  // in both cases.
  if (m_text == other.m_text) return;
  char* const old = m_text;
  m_text = other.m_text;
  addRef(m_text);
  releaseHeap(old);
}

void String::assignHeap(const char* text) {
  const int32_t length = textLength(text);
  if (length == 0) {
    clear();
    return;
  }
  if (text == m_text) return;
  // The copy is made before the old text goes: text may lie inside it.
  char* const copy = makeHeapText(text, length, nullptr, 0);
  freeBuffer();
  m_text = copy;
}

void String::assignDynamic(const char* text) {
  const int32_t length = textLength(text);
  if (length == 0) {
    clear();
    return;
  }
  if (text == m_text) return;
  // Text of the same length is written over the old block, whose NUL already stands in the right
  // place: "abc" over "xyz" allocates nothing. This is possible because a dynamic block has one
  // owner; a heap block may be seen by other Strings, and the static empty text by all empty
  // dynamic ones.
  if (!isHeap() && m_text != g_dynamicEmpty && length == textLength(m_text)) {
    memmove(m_text, text, static_cast<size_t>(length));
    return;
  }
  char* const copy = makeDynamicText(text, length, nullptr, 0);
  freeBuffer();
  m_text = copy;
}

// Ends on the string heap whatever *this held before, whereas String's operator= keeps the
// target's kind.
void String::assignToHeap(const String& other) {
  if (other.isHeap()) {
    if (isHeap()) {
      assignShared(other);
    } else {
      char* const shared = other.m_text;
      addRef(shared);
      freeBuffer();
      m_text = shared;
    }
    return;
  }
  const int32_t length = textLength(other.m_text);
  char* const copy = length > 0 ? makeHeapText(other.m_text, length, nullptr, 0) : heapEmptyText();
  freeBuffer();
  m_text = copy;
}

String& String::operator=(const char* text) {
  if (isHeap())
    assignHeap(text);
  else
    assignDynamic(text);
  return *this;
}

// A block is shared only when both sides are heap Strings. A dynamic target copies the characters
// even from a heap source.
String& String::operator=(const String& other) {
  if (isHeap()) {
    if (other.isHeap())
      assignShared(other);
    else
      assignHeap(other.m_text);
  } else {
    assignDynamic(other.m_text);
  }
  return *this;
}

void String::appendHeap(const char* text) {
  char* const joined = makeHeapText(m_text, textLength(m_text), text, textLength(text));
  freeBuffer();
  m_text = joined;
}

void String::appendDynamic(const char* text) {
  char* const joined = makeDynamicText(m_text, textLength(m_text), text, textLength(text));
  freeBuffer();
  m_text = joined;
}

String& String::operator+=(const char* text) {
  if (textLength(text) == 0) return *this;
  // Assignment reads the kind from the empty text itself, so the first append lands in the store
  // the String already belongs to.
  if (m_text[0] == '\0') return *this = text;
  if (isHeap())
    appendHeap(text);
  else
    appendDynamic(text);
  return *this;
}

// ---------------------------------------------------------------- heap results

String String::operator+(const char* text) const {
  const int32_t lengthText = textLength(text);
  if (lengthText == 0) return String(*this);
  String result{SHeapEmpty{}};
  result.m_text = makeHeapText(m_text, textLength(m_text), text, lengthText);
  return result;
}

// With a null or empty text the result is a plain copy, which shares string's block if that is on
// the heap.
String concatStrings(const char* text, const String& string) {
  const int32_t lengthText = textLength(text);
  if (lengthText == 0) return String(string);
  String result{String::SHeapEmpty{}};
  result.m_text = makeHeapText(text, lengthText, string.m_text, textLength(string.m_text));
  return result;
}

// Out-of-range arguments are clamped: "hello" from 3 for 10 gives "lo", and from -2 for 3 gives
// "hel", as a negative start does not shorten the count. A count of zero or less gives the heap's
// empty text.
String String::substring(int32_t start, int32_t count) const {
  const int32_t total = textLength(m_text);
  if (start < 0) start = 0;
  if (start > total) start = total;
  if (count > total - start) count = total - start;
  String result{SHeapEmpty{}};
  if (count > 0) result.m_text = makeHeapText(m_text + start, count, nullptr, 0);
  return result;
}

bool String::operator==(const char* text) const {
  if (text == m_text) return true;
  // Null equals no String, not even an empty one, although assignment and appending treat it as
  // empty text.
  if (text == nullptr) return false;
  return strcmpNoCase(m_text, text) == 0;
}

// ---------------------------------------------------------------- formatting

int32_t String::vsprintf(const char* format, va_list args) {
  // The result is complete in this local buffer before the assignment releases the old text, so
  // args may point at the String's own characters.
  char buffer[kStringFormatBufferSize];
  const int length = vsnprintf(buffer, sizeof buffer, format, args);
  // vsnprintf returns the length the whole text would have had, without the NUL, so a value equal
  // to the buffer size already means that a character was cut.
  if (length >= kStringFormatBufferSize) FATAL_ERROR("FastString::vsprintf - string buffer overrun");
  if (length < 0) {
    clear();
    return length;
  }
  *this = buffer;
  return length;
}

int32_t String::sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t length = vsprintf(format, args);
  va_end(args);
  return length;
}

// Raises no error here for a long result, unlike vsprintf. A negative length empties the String
// and is passed on to the caller.
int32_t String::vsprintfCut(const char* format, va_list args) {
  char buffer[kStringFormatBufferSize];
  const int32_t length = formatMessageText(buffer, kStringFormatBufferSize, format, args);
  if (length < 0) {
    clear();
    return length;
  }
  *this = buffer;
  return length;
}

int32_t String::sprintfCut(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int32_t length = vsprintfCut(format, args);
  va_end(args);
  return length;
}

String String::makeFormattedCut(const char* format, ...) {
  FastString result;
  va_list args;
  va_start(args, format);
  result.vsprintfCut(format, args);
  va_end(args);
  return result;
}

// Formatting into a FastString puts the text on the string heap directly, with no malloc block in
// between.
String String::makeFormatted(const char* format, ...) {
  FastString result;
  va_list args;
  va_start(args, format);
  result.vsprintf(format, args);
  va_end(args);
  return result;
}

// ---------------------------------------------------------------- FastString

FastString::FastString() : String(SHeapEmpty{}) {}

FastString::FastString(const char* text) : String(SHeapEmpty{}) { assignHeap(text); }

FastString::FastString(const String& other) : String(other) {}

FastString::FastString(const FastString& other) : String(other) {}

// FastString's own assignments go to the heap without asking for the kind. Assigning through a
// String reference also stays there, since a FastString starts with heap text and clear() keeps
// the kind.
FastString& FastString::operator=(const char* text) {
  assignHeap(text);
  return *this;
}

FastString& FastString::operator=(const String& other) {
  assignToHeap(other);
  return *this;
}

FastString& FastString::operator=(const FastString& other) {
  assignToHeap(other);
  return *this;
}

// ---------------------------------------------------------------- stored strings

bool FastString::readBinary(CInStream* stream, int32_t alignment) {
  clear();
  char piece[kReadPiece + 1];
  int32_t pieceLength = 0;
  int32_t length = 0;
  bool terminated = false;
  for (;;) {
    const int32_t c = stream->getChar();
    // Zero is the stored terminator; a negative value means the stream ended or failed. In that
    // case the result is false, but the characters read so far stay in the String.
    if (c <= 0) {
      terminated = c == 0;
      break;
    }
    piece[pieceLength++] = static_cast<char>(c);
    ++length;
    // Appending in pieces avoids building a new heap block for every character. The buffer's extra
    // byte takes the NUL.
    if (pieceLength == kReadPiece) {
      piece[pieceLength] = '\0';
      *this += piece;
      pieceLength = 0;
    }
  }
  if (pieceLength > 0) {
    piece[pieceLength] = '\0';
    *this += piece;
  }
  if (!terminated) return false;

  // The stored field is the text with its NUL. A positive alignment is a fixed field size: "abc"
  // with 8 takes 4 bytes and skips 4. A negative one rounds up to a multiple: "abcd" with -4 takes
  // 5 bytes and skips 3. Zero means no padding.
  const int64_t field = static_cast<int64_t>(length) + 1;
  int64_t padding = 0;
  if (alignment > 0) {
    if (field > alignment)
      FATAL_ERROR("FastString - Alignment error");
    else
      padding = alignment - field;
  } else if (alignment < 0) {
    const int64_t unit = -static_cast<int64_t>(alignment);
    const int64_t remainder = field % unit;
    padding = remainder != 0 ? unit - remainder : 0;
  }
  return stream->seek(static_cast<int32_t>(padding), 1) != 0;
}

bool String::readBinaryDynamic(CInStream* stream, int32_t alignment) {
  // Reads into a heap String and then assigns the characters, so *this keeps its own kind. The
  // assignment also happens after a failed read, handing over what came before the end.
  FastString text;
  const bool ok = text.readBinary(stream, alignment);
  *this = text.c_str();
  return ok;
}
