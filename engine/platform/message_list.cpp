#include "platform/message_list.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/core/message_hooks.h"
#include "base/core/string_utils.h"

namespace {

constexpr const char* kLanguageCodes[] = {"??", "en", "fr", "it", "es", "de", "ja",
                                          "pt", "nl", "ko", "cs", "hu", "pl", "ru"};
constexpr int32_t kLanguageCount = 13;

constexpr const char* kPlatformNames[] = {nullptr, "W32", "MAC", "PS2", "XBX", "GCB",
                                          "XB2",   "PSP", "EDT", "PS3", "WII"};
constexpr int32_t kPlatformCount = 10;

// The list. Keys and texts point into one block; the two tables stay in step.
int32_t s_messageCount = 0;
const char* s_keys[kMaxMessages];
const char* s_texts[kMaxMessages];
char* s_block = nullptr;
int32_t s_doubleByte = 0;

// Language state. Constant-initialised, so the lazy paths below work even
// when another static initialiser asks before this file's own has run.
int32_t s_currentLanguage = 0;
bool s_languageChoiceMade = false;
int32_t s_markerLanguage = 0;

// The base library reaches the list and the language through these hooks.
[[maybe_unused]] const bool s_hooksInstalled = [] {
  installMessageHooks({&getMessage, &getCurrentLanguage, &getLanguageCode, &getPlatformName});
  s_currentLanguage = chooseLanguage();
  return true;
}();

int32_t compareBytes(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const uint8_t*>(a);
  const auto* y = reinterpret_cast<const uint8_t*>(b);
  while (*x != 0 && *x == *y) {
    ++x;
    ++y;
  }
  return static_cast<int32_t>(*x) - static_cast<int32_t>(*y);
}

// Reads the message file's header and records from a stream. Each record is
// read twice (once to size the block, once to fill it), so the reader works
// from a remembered start position.
class CMessageFileReader {
 public:
  CMessageFileReader(CInStream* stream, int32_t end, const char* fileName)
      : m_stream(stream), m_end(end), m_fileName(fileName) {}

  // Lines 1 to 6; leaves the stream at the start of the records.
  void readHeader() {
    skipLine();
    int32_t version = 0;
    if (!readDecimal(&version) || version != 0) FATAL_ERROR("Unknown message file version");
    skipLine();
    skipLine();
    int32_t doubleByte = 0;
    if (!readDecimal(&doubleByte)) FATAL_ERROR("Error reading message file on line %d", 4);
    m_doubleByte = doubleByte != 0;
    skipLine();
    skipLine();
    readFontName();
    skipLine();
  }

  bool isDoubleByte() const { return m_doubleByte; }

  bool atEnd() {
    skipWhite();
    return m_stream->tell() >= m_end;
  }

  // One record into the two buffers; returns the bytes of key and text.
  void readRecord(char* key, char* text, int32_t line, int32_t* keyLength, int32_t* textLength) {
    *keyLength = readQuotedString(key, kMaxMessageKeyBytes, line);
    if (m_stream->peekChar() == ',') m_stream->getChar();
    *textLength = readQuotedString(text, kMaxMessageTextBytes, line);
  }

 private:
  void skipWhite() {
    for (;;) {
      const int32_t c = m_stream->peekChar();
      if (c < 0 || !isWhitespaceChar(static_cast<char>(c))) return;
      m_stream->getChar();
    }
  }

  void skipLine() {
    for (;;) {
      const int32_t c = m_stream->getChar();
      if (c < 0 || c == '\n') return;
    }
  }

  void skipBlanks() {
    while (m_stream->peekChar() == ' ' || m_stream->peekChar() == '\t') m_stream->getChar();
  }

  // A decimal number at the start of a line; the rest of the line is left.
  bool readDecimal(int32_t* value) {
    skipBlanks();
    bool negative = false;
    if (m_stream->peekChar() == '-' || m_stream->peekChar() == '+') negative = m_stream->getChar() == '-';
    int64_t number = 0;
    int32_t digits = 0;
    for (int32_t c = m_stream->peekChar(); c >= '0' && c <= '9'; c = m_stream->peekChar()) {
      m_stream->getChar();
      if (number < INT32_MAX) number = number * 10 + (c - '0');
      ++digits;
    }
    if (digits == 0) return false;
    *value = static_cast<int32_t>(negative ? -number : number);
    return true;
  }

  // Line 6: a quoted font name, read and not kept.
  void readFontName() {
    skipBlanks();
    if (m_stream->getChar() != '"') FATAL_ERROR("Error reading message file on line %d", 6);
    for (;;) {
      const int32_t c = m_stream->getChar();
      if (c < 0 || c == '\n') FATAL_ERROR("Error reading message file on line %d", 6);
      if (c == '"') return;
    }
  }

  int32_t readQuotedString(char* buffer, int32_t capacity, int32_t line) {
    skipWhite();
    if (m_stream->getChar() != '"') FATAL_ERROR("Error reading message file on line %d", line);
    int32_t length = 0;
    auto store = [&](int32_t byte) {
      if (length >= capacity - 1) FATAL_ERROR("Message too long on line %d", line);
      buffer[length++] = static_cast<char>(byte);
    };
    for (;;) {
      const int32_t c = m_stream->getChar();
      if (c < 0) FATAL_ERROR("Error reading message file on line %d", line);
      if (c == '"') {
        // A closing quote is followed by white space, the comma, the next
        // string's quote or the end of the file. Anything else means the
        // quote stood inside the text unescaped and the text was cut short
        // there; the bytes after it would otherwise be misread as the next
        // record and blamed on that record's line.
        const int32_t after = m_stream->tell() < m_end ? m_stream->peekChar() : -1;
        if (after >= 0 && after != ',' && after != '"' && !isWhitespaceChar(static_cast<char>(after))) {
          FATAL_ERROR("Unescaped double quote in message file %s on line %d (a quote inside a text is written \\\")",
                      m_fileName, line);
        }
        break;
      }
      if (c < 32) FATAL_ERROR("Error reading message file on line %d", line);
      if (c == '\\') {
        const int32_t e = m_stream->getChar();
        if (e < 0) FATAL_ERROR("Error reading message file on line %d", line);
        switch (e) {
          case 't':
            store('\t');
            break;
          case 'n':
            store('\n');
            break;
          case '\'':
          case '\\':
          case '"':
            store(e);
            break;
          default:
            FATAL_ERROR("Unknown character excape sequence \\%c in message file on line %d", e, line);
        }
      } else if (m_doubleByte && isDoubleByteLeadByte(static_cast<uint8_t>(c))) {
        // The trail byte is taken as it is, so one equal to a quote or a
        // backslash neither ends the string nor starts an escape.
        store(c);
        const int32_t trail = m_stream->getChar();
        if (trail < 0) FATAL_ERROR("Error reading message file on line %d", line);
        store(trail);
      } else {
        store(c);
      }
    }
    buffer[length] = 0;
    return length;
  }

  CInStream* m_stream;
  int32_t m_end;
  const char* m_fileName;
  bool m_doubleByte = false;
};

}  // namespace

bool loadMessageFile(const char* fileName) {
  const int32_t size = getFileSize(nullptr, fileName);
  if (size <= 0) return false;
  CInStreamFile stream;
  if (!stream.open(fileName, true)) return false;
  const int32_t end = size + stream.tell();

  CMessageFileReader reader(&stream, end, fileName);
  reader.readHeader();
  const int32_t recordsStart = stream.tell();

  // The two buffers are large (21 KB), so they live on the heap.
  char* key = static_cast<char*>(malloc(kMaxMessageKeyBytes));
  char* text = static_cast<char*>(malloc(kMaxMessageTextBytes));
  if (!key || !text) FATAL_ERROR("Out of memory");

  int64_t blockSize = 0;
  int32_t count = 0;
  int32_t keyLength = 0;
  int32_t textLength = 0;
  while (!reader.atEnd()) {
    if (count >= kMaxMessages) FATAL_ERROR("Too many messages in %s", fileName);
    reader.readRecord(key, text, kMessageFirstRecordLine + count, &keyLength, &textLength);
    blockSize += keyLength + textLength + 2;
    ++count;
  }

  freeMessages();
  s_block = static_cast<char*>(malloc(blockSize > 0 ? static_cast<size_t>(blockSize) : 1));
  if (!s_block) FATAL_ERROR("Out of memory");

  stream.seek(recordsStart, 0);
  char* out = s_block;
  char* const blockEnd = s_block + blockSize;
  while (s_messageCount < count && !reader.atEnd()) {
    reader.readRecord(key, text, kMessageFirstRecordLine + s_messageCount, &keyLength, &textLength);
    // The second pass reads the same bytes; the check guards the block
    // against a file that changed in between.
    if (out + keyLength + textLength + 2 > blockEnd) break;
    memcpy(out, key, static_cast<size_t>(keyLength) + 1);
    s_keys[s_messageCount] = out;
    out += keyLength + 1;
    memcpy(out, text, static_cast<size_t>(textLength) + 1);
    s_texts[s_messageCount] = out;
    out += textLength + 1;
    ++s_messageCount;
  }
  s_doubleByte = reader.isDoubleByte() ? 1 : 0;
  free(key);
  free(text);
  stream.close();

  for (int32_t i = 0; i + 1 < s_messageCount; ++i) {
    for (int32_t j = i + 1; j < s_messageCount; ++j) {
      if (compareBytes(s_keys[j], s_keys[i]) < 0) {
        const char* k = s_keys[i];
        s_keys[i] = s_keys[j];
        s_keys[j] = k;
        const char* t = s_texts[i];
        s_texts[i] = s_texts[j];
        s_texts[j] = t;
      }
    }
  }
  return true;
}

const char* getMessage(const char* key) {
  if (key == nullptr || s_messageCount == 0) return key;
  int32_t low = 0;
  int32_t high = s_messageCount - 1;
  while (low <= high) {
    const int32_t middle = (low + high) / 2;
    const int32_t order = compareBytes(key, s_keys[middle]);
    if (order == 0) return s_texts[middle];
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return key;
}

void freeMessages() {
  free(s_block);
  s_block = nullptr;
  s_messageCount = 0;
  s_doubleByte = 0;
}

int32_t getMessageCount() { return s_messageCount; }

bool isMessageListDoubleByte() { return s_doubleByte != 0; }

// The message list ships as plain text read through the file layer; every
// build of this program is the distributable one.
bool isReleaseBuild() { return true; }

int32_t languageFromMarkerText(const char* text) {
  static constexpr struct {
    const char* code;
    int32_t language;
  } kMarkers[] = {{"de", kLanguageIdGerman}, {"fr", kLanguageIdFrench},  {"es", kLanguageIdSpanish},
                  {"nl", kLanguageIdDutch},  {"it", kLanguageIdItalian}, {"en", kLanguageIdEnglish}};
  int32_t language = 0;
  if (text == nullptr) return 0;
  for (const auto& marker : kMarkers) {
    if (strncmpNoCase(text, marker.code, 2) == 0) language = marker.language;
  }
  return language;
}

int32_t languageFromSystemLocale(const char* locale) {
  if (locale == nullptr || locale[0] == 0 || locale[1] == 0) return kLanguageIdEnglish;
  const char code[3] = {foldChar(locale[0]), foldChar(locale[1]), 0};
  if (strcmp(code, "de") == 0) return kLanguageIdGerman;
  if (strcmp(code, "es") == 0) return kLanguageIdSpanish;
  if (strcmp(code, "fr") == 0) return kLanguageIdFrench;
  if (strcmp(code, "it") == 0) return kLanguageIdItalian;
  if (strcmp(code, "nl") == 0) return kLanguageIdDutch;
  return kLanguageIdEnglish;
}

int32_t chooseLanguage() {
  if (!s_languageChoiceMade) {
    s_languageChoiceMade = true;
    // Read with the C library: this runs during static initialisation,
    // before the file layer is set up.
    if (FILE* marker = fopen("chooseLanguage.yes", "rb")) {
      char text[3] = {};
      if (fread(text, 1, 2, marker) > 0) s_markerLanguage = languageFromMarkerText(text);
      fclose(marker);
    }
  }
  if (s_markerLanguage != 0) return s_markerLanguage;
  // The system's language: the locale environment in the order the C library
  // consults it.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value && value[0]) return languageFromSystemLocale(value);
  }
  return kLanguageIdEnglish;
}

int32_t getCurrentLanguage() {
  if (s_currentLanguage == 0) s_currentLanguage = chooseLanguage();
  return s_currentLanguage;
}

void setLanguageByCode(const char* code) {
  if (code == nullptr) return;
  for (int32_t id = 1; id <= kLanguageCount; ++id) {
    if (strcmpNoCase(code, kLanguageCodes[id]) == 0) {
      s_currentLanguage = id;
      return;
    }
  }
}

const char* getLanguageCode(int32_t languageId) {
  return languageId >= 1 && languageId <= kLanguageCount ? kLanguageCodes[languageId] : kLanguageCodes[0];
}

const char* getPlatformName(int32_t platformId) {
  if (platformId < 1 || platformId > kPlatformCount) {
    FATAL_ERROR("Unknown platform");
    return "???";
  }
  return kPlatformNames[platformId];
}

bool isDoubleByteLeadByte(uint8_t byte) {
  if (getCurrentLanguage() == kLanguageIdKorean) return byte >= 0x81 && byte <= 0xFE;
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
