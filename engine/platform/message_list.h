#pragma once

// The message list and the program's language.
//
// Every text the game shows is looked up by key in one message list, a text
// file read once at start-up ("world\\en\\msglist.txt"). getMessage answers
// the key itself when the list has no such entry, so a missing text shows its
// key instead of failing. The list is one block of text and two sorted tables
// of pointers, searched by binary search.
//
// Message file (as the binary file stream delivers it; lines end in LF or
// CR LF):
//   line 1  ignored
//   line 2  version, decimal, must be 0
//   line 3  ignored
//   line 4  double-byte flag, decimal (0: single-byte texts)
//   line 5  ignored
//   line 6  "font name" (read, not used)
//   line 7+ records: "key", "text" -- white space between records; inside
//           the quotes no byte below 32; escapes \t \n \' \\ \"; a key holds
//           at most 1023 bytes and a text at most 20479. A closing quote
//           is followed by white space, the comma, a quote or the end of the
//           file, so a quote inside a text must be written \". Error
//           messages name the line 7 + record index.
//
// The language is one process-wide id, chosen during static initialisation
// (chooseLanguage) and changeable once by the options (setLanguageByCode).
//
// Threads: the list is loaded on the main thread during start-up; after that
// getMessage only reads and may be called from any thread. The returned text
// stays valid until freeMessages.

#include <cstdint>

constexpr int32_t kMaxMessages = 1024;
constexpr int32_t kMaxMessageKeyBytes = 1024;    ///< key buffer, NUL included
constexpr int32_t kMaxMessageTextBytes = 20480;  ///< text buffer, NUL included
/// Line of the first record; error messages count records from here.
constexpr int32_t kMessageFirstRecordLine = 7;

/// Language ids.
enum : int32_t {
  kLanguageIdEnglish = 1,
  kLanguageIdFrench = 2,
  kLanguageIdItalian = 3,
  kLanguageIdSpanish = 4,
  kLanguageIdGerman = 5,
  kLanguageIdJapanese = 6,
  kLanguageIdPortuguese = 7,
  kLanguageIdDutch = 8,
  kLanguageIdKorean = 9,
  kLanguageIdCzech = 10,
  kLanguageIdHungarian = 11,
  kLanguageIdPolish = 12,
  kLanguageIdRussian = 13,
};

/// Reads the message list from a file in the working folder (through the file
/// layer). False when the file is missing, empty or can't be opened; true
/// once loaded. Every syntax error in a present file is fatal: "Unknown
/// message file version", "Error reading message file on line %d", "Unknown
/// character excape sequence \\%c in message file on line %d", "Message too
/// long on line %d", "Too many messages in %s", "Out of memory", and
/// "Unescaped double quote in message file %s on line %d (...)" for a quote
/// left bare inside a key or text.
bool loadMessageFile(const char* fileName);
/// The text of key, or key itself when the list has no such entry (keys are
/// compared byte by byte, case-sensitive).
const char* getMessage(const char* key);
/// Releases the list: count 0, double-byte flag 0.
void freeMessages();
/// Number of records loaded and whether their texts are double-byte.
int32_t getMessageCount();
bool isMessageListDoubleByte();

/// Whether this build carries the release stamp that start-up requires.
bool isReleaseBuild();

/// The language chosen at start-up: on the first call from the marker file
/// "chooseLanguage.yes" in the working folder when its first two characters
/// name de, fr, es, nl, it or en (case ignored), else from the system's
/// language (German, Spanish, French, Italian, Dutch, otherwise English).
int32_t chooseLanguage();
int32_t getCurrentLanguage();
/// Makes the language of that two-letter code (case ignored) current; an
/// unknown code changes nothing.
void setLanguageByCode(const char* code);
/// Two-letter code of a language id; "??" for any other id.
const char* getLanguageCode(int32_t languageId);
/// Three-letter platform code of ids 1-10 ("W32", "MAC", "PS2", "XBX",
/// "GCB", "XB2", "PSP", "EDT", "PS3", "WII"); any other id is the fatal error
/// "Unknown platform".
const char* getPlatformName(int32_t platformId);

/// The language named by the first two characters of a marker file's text
/// (de, fr, es, nl, it, en; case ignored), or 0 when they name none.
int32_t languageFromMarkerText(const char* text);
/// The language of a system locale name such as "de_DE.UTF-8" (German,
/// Spanish, French, Italian and Dutch are recognised; anything else,
/// null included, is English).
int32_t languageFromSystemLocale(const char* locale);
/// Whether a byte begins a two-byte character in the double-byte code page
/// of the current language (code page 949 for Korean, 932 otherwise).
bool isDoubleByteLeadByte(uint8_t byte);
