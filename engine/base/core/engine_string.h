#pragma once

// String: the engine's text value, one pointer to NUL-terminated 8-bit text.
//
// A String has one of two storage kinds, told apart by where its text lies:
// - the dynamic kind: text from malloc, exactly length + 1 bytes. Member
//   variables are of this kind, so long-lived text does not fill the heap
//   below. Assignment of a text of the same length reuses the buffer.
// - the heap kind (FastString): text in the string heap, a fixed 512 KB area
//   of reference-counted blocks (a signed 32-bit count just before the text).
//   Copies, function results, concatenations, substrings and formatted texts
//   are of this kind: a copy of a heap-kind String costs one count increment.
//   Heap texts are never changed in place; every change builds a new block.
// Each kind has its own empty text, so the pointer is never null. Both kinds
// share one layout, so a String reference may denote either.
//
// Threads: the string heap and the counts have no lock. Heap-kind Strings
// belong to the main thread (one thread at a time); dynamic-kind Strings may
// live on any thread as long as they never meet a heap-kind one there.
//
// Failures are fatal: malloc exhausted ("String::allocDynamic - out of memory
// for %d bytes"), string heap full ("Unable to allocate %d bytes.  String heap
// full"), a formatted text of 4096 characters or more ("FastString::vsprintf -
// string buffer overrun"; error and log texts use sprintfCut, which cuts), a stored string longer than its fixed field
// ("FastString - Alignment error"). Null character-string arguments count as
// empty.

#include <cstdarg>
#include <cstdint>

class CInStream;
class CRemHeap;

/// Size of the string heap area in bytes; the first 4 are a zero word (the
/// heap-kind empty text), the rest is handed out in blocks.
constexpr int32_t kStringHeapSize = 524288;
/// Most blocks the string heap can hold at once.
constexpr int32_t kStringHeapMaxBlocks = 16384;
/// Bound of a formatted text, its NUL included.
constexpr int32_t kStringFormatBufferSize = 4096;

/// Sets up the string heap once (later calls do nothing). Start-up calls it;
/// the first heap allocation calls it too when start-up has not.
void initStringHeap();
/// The block heap behind the string heap (offsets 4 to 524287 of the area),
/// for memory figures.
const CRemHeap& getStringHeap();

class String {
 public:
  /// The dynamic-kind empty text.
  String();
  /// A dynamic-kind copy of text.
  String(const char* text);  // NOLINT: implicit by design, as a text value
  /// Always heap kind: an empty source gives the heap-kind empty text, a
  /// heap-kind source is shared, a dynamic-kind one copied into a new block.
  String(const String& other);
  ~String();

  /// Keeps this String's kind. The String's own text pointer changes nothing.
  String& operator=(const char* text);
  /// Keeps this String's kind: heap from heap shares, heap from dynamic
  /// copies into a new block, dynamic copies as assignDynamic.
  String& operator=(const String& other);
  /// Appends, keeping this String's kind (a new block for the joined text).
  String& operator+=(const char* text);

  /// A heap-kind String of this text followed by text.
  String operator+(const char* text) const;
  /// Equal ignoring the case of ASCII letters; false against null.
  bool operator==(const char* text) const;
  bool operator!=(const char* text) const { return !(*this == text); }

  /// Heap kind: count characters from start (a negative start counts as 0;
  /// the result ends at the end of the text at most); empty when nothing is left.
  String substring(int32_t start, int32_t count) const;

  /// Heap kind, formatted by the C library as FastString::vsprintf.
  static String makeFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

  /// Formats with the C library's vsnprintf into a 4096-byte buffer (the
  /// engine's own printf is not used, so every C conversion is available)
  /// and assigns the result keeping this String's kind. A result of 4096
  /// characters or more is fatal. Returns the number of characters.
  int32_t vsprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  int32_t sprintf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  /// For error and log texts, whose arguments are often names read from
  /// files: formats as sprintf does, but a text that would reach 4096
  /// characters cuts its long names with "..." (formatMessageText in
  /// base/core/message_format.h) instead of being fatal, so the text still
  /// says what went wrong. Keeps this String's kind; returns the characters
  /// kept.
  int32_t vsprintfCut(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  int32_t sprintfCut(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// Heap kind, formatted as sprintfCut.
  static String makeFormattedCut(const char* format, ...) __attribute__((format(printf, 1, 2)));

  /// Reads a stored string (see FastString::readBinary) into this String,
  /// keeping its kind; returns what readBinary returns.
  bool readBinaryDynamic(CInStream* stream, int32_t alignment);

  const char* c_str() const { return m_text; }
  operator const char*() const { return m_text; }  // NOLINT: the engine passes Strings as texts
  int32_t length() const;
  bool isEmpty() const { return m_text[0] == '\0'; }

  /// True when the text lies in the string heap (either heap-kind case).
  bool isHeap() const { return isHeapText(m_text); }
  static bool isHeapText(const char* text);

  /// Releases the text and takes the empty text of this String's own kind.
  void clear();

  // Building blocks, also used directly by the script machine, which keeps
  // its string values as shared heap texts.

  /// malloc block of n + 1 bytes; fatal when malloc fails.
  static char* allocDynamic(int32_t n);
  /// Heap block for a text of n characters (n + 5 bytes, count 1); returns
  /// the text address; fatal when the heap is full.
  static char* allocHeap(int32_t n);
  /// Count + 1 (nothing for the heap-kind empty text or a non-heap text).
  static void addRef(const char* text);
  /// Count - 1, or the block goes back to the heap when it was the last one.
  static void releaseHeap(const char* text);

  /// Heap to heap: shares other's text (nothing when both hold it already).
  void assignShared(const String& other);
  /// The assignment of a FastString: a heap-kind source is shared, any other
  /// source copied into a new heap block. This String becomes heap kind.
  void assignToHeap(const String& other);
  void assignHeap(const char* text);
  void assignDynamic(const char* text);
  void appendHeap(const char* text);
  void appendDynamic(const char* text);

 protected:
  friend String concatStrings(const char* text, const String& string);

  struct SHeapEmpty {};
  explicit String(SHeapEmpty);

  /// Releases the text by its kind; nothing for the two empty texts.
  void freeBuffer();

  char* m_text;
};

/// A heap-kind String of text followed by string.
String concatStrings(const char* text, const String& string);
inline String operator+(const char* text, const String& string) { return concatStrings(text, string); }

/// The heap kind of String: same layout, text in the string heap.
class FastString : public String {
 public:
  /// The heap-kind empty text.
  FastString();
  /// A heap-kind copy of text.
  FastString(const char* text);  // NOLINT
  /// Shares a heap-kind source, copies any other.
  FastString(const String& other);
  FastString(const FastString& other);

  FastString& operator=(const char* text);
  FastString& operator=(const String& other);
  FastString& operator=(const FastString& other);

  /// Reads a stored string: the characters up to a 0 byte (read with
  /// getChar, appended in pieces of at most 511), then skips the field's
  /// padding by seeking forward from the current position (also by 0):
  /// alignment > 0: the field is exactly alignment bytes (a text whose
  ///   length + 1 exceeds it is fatal: "FastString - Alignment error");
  /// alignment < 0: the field is padded to a multiple of -alignment bytes;
  /// alignment 0: no padding.
  /// Returns false when the stream ends or fails before the 0 byte (the
  /// String then holds what was read and nothing is skipped) or when the
  /// padding seek fails.
  bool readBinary(CInStream* stream, int32_t alignment);
};

static_assert(sizeof(String) == sizeof(char*), "String is one text pointer");
static_assert(sizeof(FastString) == sizeof(String), "FastString has String's layout");
