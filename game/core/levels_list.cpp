/*
 * Reads the level list text and fills two global tables, one for lakes and one for invitationals.
 * The loader gathers the file into a buffer and hands it to the parser, which empties the tables,
 * cuts the text into tokens and passes each block to its reader. A record is counted before its
 * block is read, and any fault goes to fatalError.
 */
#include "core/levels_list.h"

#include <cstdio>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"

SLevelRecord gLevels[kMaxLevels];
int32_t gLevelCount = 0;
SInvitationalRecord gInvitationals[kMaxInvitationals];
int32_t gInvitationalCount = 0;

namespace {

constexpr const char* kParseFailed = "failed to parsed Levels.txt";

// Tokens are cut from a NUL-terminated copy of the file. A value never gets
// cut to fit its field: the list names files, and a shortened name would load
// the wrong level, so anything that does not fit is a broken list.
class CLevelsTokenizer {
 public:
  explicit CLevelsTokenizer(const char* text) : m_at(text) {}

  // The next token into m_token; false at the end of the text.
  bool next() {
    // Blanks and comments can alternate, so the loop repeats until neither is found. The signed
    // cast makes bytes of 128 and above negative, so 0xA0 reads as -96 and counts as a blank.
    for (;;) {
      while (*m_at != 0 && static_cast<int8_t>(*m_at) <= 32) ++m_at;
      if (*m_at != '#') break;
      while (*m_at != 0 && *m_at != '\n' && *m_at != '\r') ++m_at;
    }
    if (*m_at == 0) return false;
    m_length = 0;
    if (*m_at == '"') {
      ++m_at;
      while (*m_at != 0 && *m_at != '"') {
        // Both characters of the pair are skipped and the token goes on, so "a\"b" yields ab. This
        // test must come before put(), or the backslash would be stored and the quote would end
        // the token.
        if (m_at[0] == '\\' && m_at[1] == '"') {
          m_at += 2;
          continue;
        }
        put(*m_at++);
      }
      // A quoted token may also end at the end of the text, where there is no closing quote to
      // step over.
      if (*m_at == '"') ++m_at;
    } else if (*m_at == '{' || *m_at == '}') {
      put(*m_at++);
    } else {
      // A bare token ends at a quote, '#' or brace without consuming it, so "{name" gives two
      // tokens and "AMISTAD#" gives AMISTAD followed by a comment. The first character has already
      // passed these tests, so the token is never empty.
      while (static_cast<int8_t>(*m_at) > 32 && *m_at != '"' && *m_at != '#' && *m_at != '{' && *m_at != '}') {
        put(*m_at++);
      }
    }
    m_token[m_length] = 0;
    return true;
  }

  const char* token() const { return m_token; }
  bool is(const char* word) const { return strcmp(m_token, word) == 0; }

  // The next token, which must exist, copied into a field.
  void value(char* field) {
    if (!next()) fatalError("%s", kParseFailed);
    // The length plus one takes the terminator along. No size is passed, so the field must hold
    // kLevelFieldSize bytes.
    memcpy(field, m_token, m_length + 1);
  }

 private:
  void put(char c) {
    // The last byte is kept for the terminator: the 255th character goes to index 254, and the
    // 256th finds m_length at 255 and is fatal.
    if (m_length >= kLevelFieldSize - 1) fatalError("%s", kParseFailed);
    m_token[m_length++] = c;
  }

  const char* m_at;
  char m_token[kLevelFieldSize] = {};
  int32_t m_length = 0;
};

// Keys may come in any order, and a repeated one overwrites the earlier value. A key left out
// keeps the zeros set by clearLevelsList, so its text is empty.
void readLevelBlock(CLevelsTokenizer& tokens, SLevelRecord& record) {
  if (!tokens.next() || !tokens.is("{")) fatalError("%s", kParseFailed);
  for (;;) {
    if (!tokens.next()) fatalError("%s", kParseFailed);
    if (tokens.is("}")) return;
    if (tokens.is("name")) {
      tokens.value(record.name);
    } else if (tokens.is("filename")) {
      tokens.value(record.filename);
    } else if (tokens.is("tfilename")) {
      tokens.value(record.tfilename);
    } else if (tokens.is("unlocked")) {
      record.unlocked = 1;
    } else {
      fatalError("bad token \"%s\" in level block", tokens.token());
    }
  }
}

void readInvitationalBlock(CLevelsTokenizer& tokens, SInvitationalRecord& record) {
  if (!tokens.next() || !tokens.is("{")) fatalError("%s", kParseFailed);
  for (;;) {
    if (!tokens.next()) fatalError("%s", kParseFailed);
    if (tokens.is("}")) return;
    if (tokens.is("name")) {
      tokens.value(record.name);
    } else if (tokens.is("filename")) {
      tokens.value(record.filename);
    } else {
      fatalError("bad token \"%s\" in inv level block", tokens.token());
    }
  }
}

}  // namespace

void clearLevelsList() {
  memset(gLevels, 0, sizeof gLevels);
  memset(gInvitationals, 0, sizeof gInvitationals);
  gLevelCount = 0;
  gInvitationalCount = 0;
}

void parseLevelsList(const char* text, size_t size) {
  // The terminator is written at buffer[size], so 32767 bytes is the most that fits.
  if (size >= static_cast<size_t>(kLevelsFileBufferSize)) fatalError("%s", kParseFailed);
  static char buffer[kLevelsFileBufferSize];
  memcpy(buffer, text, size);
  buffer[size] = 0;
  clearLevelsList();
  CLevelsTokenizer tokens(buffer);
  while (tokens.next()) {
    if (tokens.is("level")) {
      char key[kLevelFieldSize];
      tokens.value(key);
      // Checked before the index is used: with 16 records stored, a seventeenth block fails here,
      // before its braces are read.
      if (gLevelCount >= kMaxLevels) fatalError("exceeded max number of levels (%d)", kMaxLevels);
      SLevelRecord& record = gLevels[gLevelCount++];
      memcpy(record.key, key, sizeof key);
      readLevelBlock(tokens, record);
    } else if (tokens.is("level_inv")) {
      char key[kLevelFieldSize];
      tokens.value(key);
      if (gInvitationalCount >= kMaxInvitationals) {
        fatalError("exceeded max number of inv levels (%d)", kMaxInvitationals);
      }
      SInvitationalRecord& record = gInvitationals[gInvitationalCount++];
      memcpy(record.key, key, sizeof key);
      readInvitationalBlock(tokens, record);
    } else {
      fatalError("bad token \"%s\" in levels file", tokens.token());
    }
  }
}

void loadLevelsList() {
  CInStreamFile file;
  if (!file.openInFolder("data", "Levels.txt", true)) {
    fatalError("Can't open Levels.txt - you probably need to rebuild COMMON.POD");
  }
  // One byte more than the list may hold tells a too-long file from one
  // that just fits.
  static char text[kLevelsFileBufferSize + 1];
  int32_t size = 0;
  for (;;) {
    const int32_t got = file.read(text + size, kLevelsFileBufferSize + 1 - size);
    // Both 0 and -1 end the reading and keep the bytes gathered so far; other negative results are
    // fatal.
    if (got == -1 || got == 0) break;
    if (got < 0) fatalError("%s", kParseFailed);
    size += got;
    // At 32769 bytes the buffer is full. The parser then refuses the size, so a cut-off list is
    // never used.
    if (size > kLevelsFileBufferSize) break;
  }
  file.close();
  parseLevelsList(text, static_cast<size_t>(size));
}
