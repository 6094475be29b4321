/*
 * Pulls items one after another from the source: nextItem reads a head up to its '=' or '>', and
 * readPropertyValue decodes the text after a property head into m_valueBytes, which m_value
 * exposes as a stream. The named readers chain these two through expectProperty and readNamed,
 * while beginProperty hands m_value to the caller and sets m_propertyOpen, which blocks further
 * items until endProperty. Entering and leaving blocks keeps the tag stack and m_depth in step
 * with the source position; skipItem passes over a whole item without touching that stack.
 */
#include "base/text/property_reader.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/string_utils.h"

namespace {

constexpr const char* kValueOpen = "Property stream already in use";
constexpr const char* kTooDeep = "Hierarchy is too deep. Please reconsider organization.";

// A value line may hold kPropertyLineLimit characters; the buffer takes one
// more so that a longer line is seen as too long rather than cut.
constexpr int32_t kLineBufferSize = kPropertyLineLimit + 3;

bool isBlank(char c) { return isWhitespaceChar(c); }

// Consumes whitespace by peeking, so any source will do (no push-back needed).
// 0 before a non-blank byte, -1 at the end, -2 on an error.
int32_t skipBlanks(CInStream* source) {
  for (;;) {
    const int32_t c = source->peekChar();
    if (c < 0) return c == -1 ? -1 : -2;
    if (!isBlank(static_cast<char>(c))) return 0;
    source->getChar();
  }
}

// Splits a trimmed item head into its code and tag (tag points into head,
// which is cut in place). Returns 0 when the head has no valid form.
int32_t matchHead(char* head, int32_t length, char** tag) {
  if (length == 0) return 0;
  const char last = head[length - 1];
  if (head[0] == '<') {
    // With '<' first and '>' last the head has at least two characters, so head[1] below exists.
    if (last != '>') return 0;
    int32_t start = 1;
    int32_t code = ePropertyItem_BlockStart;
    if (head[1] == '/') {
      start = 2;
      code = ePropertyItem_BlockEnd;
    }
    while (start < length - 1 && isBlank(head[start])) ++start;
    if (start >= length - 1) return 0;
    // Only blanks before the tag were passed over: "<  spaced>" gives "spaced", but "<tag >" keeps
    // its trailing blank, and nextItem then refuses the tag.
    head[length - 1] = '\0';
    *tag = head + start;
    return code;
  }
  if (last != '=') return 0;
  int32_t end = length - 1;
  while (end > 0 && isBlank(head[end - 1])) --end;
  if (end == 0) return 0;
  head[end] = '\0';
  *tag = head;
  return ePropertyItem_Property;
}

// True when text (length characters) ends with a '>' that no backslash escapes.
bool endsWithClosingBracket(const char* text, int32_t length) {
  if (length == 0 || text[length - 1] != '>') return false;
  // An even run of backslashes consists of escaped pairs, so the '>' is bare: x\\> has two and
  // closes, x\> has one and does not.
  int32_t backslashes = 0;
  for (int32_t i = length - 2; i >= 0 && text[i] == '\\'; --i) ++backslashes;
  return (backslashes & 1) == 0;
}

// Trims, unquotes and unescapes one value line in place; returns the new
// length, or -1 with the reason in error.
int32_t decodeValueLine(char* line, int32_t length, String& error) {
  int32_t start = 0;
  while (start < length && isBlank(line[start])) ++start;
  while (length > start && isBlank(line[length - 1])) --length;
  // The length test keeps a lone quote from counting as both ends; the loop then refuses it. Text
  // that begins with an escaped quote starts with a backslash, so its quotes stay part of the
  // value.
  if (length - start >= 2 && line[start] == '"' && line[length - 1] == '"') {
    ++start;
    --length;
  }
  // Decoding never lengthens the text, so out cannot pass i and the characters still to be read
  // stay intact.
  int32_t out = 0;
  for (int32_t i = start; i < length; ++i) {
    char c = line[i];
    if (c == '\\') {
      if (i + 1 >= length) {
        error = "Unexpected character in value";
        return -1;
      }
      c = line[++i];
      switch (c) {
        case '"':
        case '/':
        case '<':
        case '=':
        case '>':
        case '\\':
          break;
        case 't':
          c = '\t';
          break;
        default:
          error.sprintf("Invalid escape character (%c).", c);
          return -1;
      }
    } else if (c == '\t' || c == '\n' || c == '"' || c == '<' || c == '=' || c == '>') {
      // Quotes, '<', '=' and '>' need a backslash, and a tab must be spelled \t; the enclosing
      // quotes were cut off above.
      error = "Unexpected character in value";
      return -1;
    }
    line[out++] = c;
  }
  return out;
}

}  // namespace

CReader::CReader(CInStream* source) : m_source(source) {}

// m_valueBytes is declared after m_value and so destroyed before it; closing here lets go of the
// bytes while they still exist.
CReader::~CReader() { m_value.close(); }

int32_t CReader::nextItem(String& tag, String& error) {
  tag = "";
  if (m_propertyOpen) {
    error = kValueOpen;
    return ePropertyItem_ValueOpen;
  }
  if (m_source == nullptr || m_source->eof() < 0) {
    error = "Stream is empty";
    return ePropertyItem_End;
  }
  if (m_source->eof() > 0) {
    error = "End of file";
    return ePropertyItem_End;
  }
  const int32_t skipped = skipBlanks(m_source);
  if (skipped == -1) {
    error = "End of file";
    return ePropertyItem_End;
  }
  if (skipped < 0) {
    error = "Stream error";
    return ePropertyItem_SyntaxError;
  }

  char head[kHeadLimit];
  int32_t length = 0;
  // Stops at the first '=' or '>', so "<abc=" ends at the '=' and matchHead refuses it. At the end
  // of the text the head is judged as it stands.
  for (;;) {
    const int32_t c = m_source->getChar();
    if (c == -1) break;
    if (c < 0) {
      error = "Stream error";
      return ePropertyItem_SyntaxError;
    }
    // Checked before storing, which keeps one byte for the terminator: 2047 characters fit, the
    // 2048th is refused.
    if (length == kHeadLimit - 1) {
      error.sprintf("Line too long. %d characters allowed.", kHeadLimit);
      return ePropertyItem_HeadTooLong;
    }
    head[length++] = static_cast<char>(c);
    if (c == '=' || c == '>') break;
  }
  while (length > 0 && isBlank(head[length - 1])) --length;
  head[length] = '\0';

  char* found = nullptr;
  const int32_t code = matchHead(head, length, &found);
  if (code == 0) {
    error.sprintf("No valid tag information found on the line (%s).", head);
    return ePropertyItem_SyntaxError;
  }
  if (!isValidPropertyTag(found)) {
    error.sprintf("Invalid character in tag (%s).", found);
    return ePropertyItem_SyntaxError;
  }
  tag = found;
  return code;
}

// Notes the position before nextItem, then seeks back over the blanks and head it consumed. A seek
// result of 0 counts as failure and replaces the item's code.
int32_t CReader::peekItem(String& tag, String& error) {
  const int32_t position = m_source != nullptr ? m_source->tell() : -1;
  if (position < 0) {
    tag = "";
    error = "Stream error";
    return ePropertyItem_SyntaxError;
  }
  const int32_t code = nextItem(tag, error);
  if (m_source->seek(position, 0) == 0) {
    error = "Stream error";
    return ePropertyItem_SyntaxError;
  }
  return code;
}

bool CReader::readPropertyValue(String& error) {
  if (m_propertyOpen) {
    error = kValueOpen;
    return false;
  }
  // Closed before m_valueBytes changes, because m_value reads those bytes in place and growing the
  // vector may move them.
  m_value.close();
  if (m_source == nullptr || m_source->eof() != 0) {
    error = "End of file.";
    return false;
  }
  // This crosses line feeds too, so with nothing after '=' the next non-blank line becomes the
  // value. An empty value therefore has to be spelled "" or as a '<' and '>' with only blanks
  // between.
  int32_t skipped = skipBlanks(m_source);
  if (skipped < 0) {
    error = skipped == -1 ? "End of file." : "Stream error.";
    return false;
  }
  bool multiLine = false;
  if (m_source->peekChar() == '<') {
    m_source->getChar();
    multiLine = true;
    skipped = skipBlanks(m_source);
    if (skipped < 0) {
      error = skipped == -1 ? "End of file." : "Stream error.";
      return false;
    }
  }

  m_valueBytes.clear();
  char line[kLineBufferSize];
  // Tracks the first line itself instead of testing m_valueBytes for emptiness: when the first
  // line is "", the second still needs its line feed.
  bool first = true;
  for (;;) {
    int32_t length = m_source->readLine(line, kLineBufferSize);
    if (length == -2) {
      error = "Stream error.";
      return false;
    }
    if (length == -1) {
      // Only a multi-line value can run out: its closing line never came.
      error = "End of file.";
      return false;
    }
    if (length > kPropertyLineLimit) {
      error.sprintf("Too may chars on a single line. %d chars allowed.", kPropertyLineLimit + 1);
      return false;
    }
    bool closing = false;
    if (multiLine) {
      // Blanks after the '>' are ignored; they are cut off with the bracket, and what precedes it
      // is decoded like any other line.
      int32_t end = length;
      while (end > 0 && isBlank(line[end - 1])) --end;
      if (endsWithClosingBracket(line, end)) {
        closing = true;
        length = end - 1;
      }
    }
    length = decodeValueLine(line, length, error);
    if (length < 0) return false;
    // The closing line's text joins the line before it without a line feed.
    if (!first && !closing) m_valueBytes.push_back('\n');
    m_valueBytes.insert(m_valueBytes.end(), line, line + length);
    first = false;
    if (!multiLine || closing) break;
  }
  // An empty value leaves the value stream closed.
  if (!m_valueBytes.empty()) m_value.open(m_valueBytes.data(), static_cast<int32_t>(m_valueBytes.size()));
  return true;
}

// Takes head and value in one step, so the returned stream is already filled and *tag is written
// only on success. For an empty value the pointer is valid but the stream is not open. The caller
// must call endProperty before the next item can be read.
CInStream* CReader::beginProperty(String& error, String* tag) {
  if (m_propertyOpen) {
    error = kValueOpen;
    return nullptr;
  }
  String found;
  String itemError;
  if (nextItem(found, itemError) != ePropertyItem_Property) {
    error = "Next thing is not a property";
    return nullptr;
  }
  if (!readPropertyValue(itemError)) {
    error.sprintf("Failed to read value for tag \"%s\". %s", found.c_str(), itemError.c_str());
    return nullptr;
  }
  if (tag != nullptr) *tag = found;
  m_propertyOpen = true;
  return &m_value;
}

bool CReader::endProperty(String& error) {
  if (!m_propertyOpen) {
    error = "Wasn't reading a property";
    return false;
  }
  m_value.close();
  m_propertyOpen = false;
  return true;
}

// Tags are compared without regard to case. After a mismatch the head has been consumed but its
// value has not. On success m_propertyOpen stays false, so no endProperty is due.
bool CReader::expectProperty(const char* name, String& error) {
  String found;
  String itemError;
  if (nextItem(found, itemError) != ePropertyItem_Property) {
    error.sprintf("Parse error. Next item is not a property. %s",
                  itemError.isEmpty() ? found.c_str() : itemError.c_str());
    return false;
  }
  if (name != nullptr && strcmpNoCase(found, name) != 0) {
    error.sprintf("Tag mis-match, found (\"%s\"), expecting (\"%s\")", found.c_str(), name);
    return false;
  }
  if (!readPropertyValue(itemError)) {
    error.sprintf("Failed to parse the value. %s", itemError.c_str());
    return false;
  }
  return true;
}

// Closes m_value whatever read answered, so a value that fails to convert is still consumed and
// the next item can follow.
template <typename TRead>
bool CReader::readNamed(const char* name, String& error, TRead read) {
  if (!expectProperty(name, error)) return false;
  const bool result = read(static_cast<CInStream*>(&m_value));
  m_value.close();
  return result;
}

bool CReader::readInt(const char* name, int32_t& value, String& error) {
  if (name == nullptr) {
    // A name is required here: report it as the mismatch it is, after
    // consuming the item as the other readers do.
    String found;
    String itemError;
    if (nextItem(found, itemError) != ePropertyItem_Property) {
      error.sprintf("Parse error. Next item is not a property. %s",
                    itemError.isEmpty() ? found.c_str() : itemError.c_str());
      return false;
    }
    error.sprintf("Tag mis-match, found (\"%s\"), expecting (\"%s\")", found.c_str(), "");
    return false;
  }
  return readNamed(name, error, [&](CInStream* v) { return readIntValue(v, value, error); });
}

bool CReader::readHex(const char* name, uint32_t& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readHexValue(v, value, error); });
}

bool CReader::readFloat(const char* name, float& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readFloatValue(v, value, error); });
}

bool CReader::readBool(const char* name, bool& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readBoolValue(v, value, error); });
}

bool CReader::readBool(const char* name, int32_t& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readBoolValue(v, value, error); });
}

bool CReader::readString(const char* name, String& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readStringValue(v, value, error); });
}

bool CReader::readCharArray(const char* name, char* buffer, int32_t size, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readCharArrayValue(v, buffer, size, error); });
}

bool CReader::readVector(const char* name, CVector& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readVectorValue(v, value, error); });
}

bool CReader::readEulerAngles(const char* name, CEulerAngles& value, bool wrap, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readEulerAnglesValue(v, value, wrap, error); });
}

bool CReader::readTextureName(const char* name, char (&value)[kTextureNameSize], String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readTextureNameValue(v, value, error); });
}

bool CReader::readModelRef(const char* name, IPropertyModelRef& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readModelRefValue(v, value, error); });
}

bool CReader::readSkinnedModel(const char* name, IPropertySkinnedModel& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readSkinnedModelValue(v, value, error); });
}

bool CReader::readActorRef(const char* name, IPropertyActorRef& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readActorRefValue(v, value, error); });
}

bool CReader::readDynamicFloat(const char* name, CDynamicFloat& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readDynamicFloatValue(v, value, error); });
}

bool CReader::readKeyFramedARGB(const char* name, CKeyFramedARGB& value, String& error) {
  return readNamed(name, error, [&](CInStream* v) { return readKeyFramedARGBValue(v, value, error); });
}

// ---------------------------------------------------------------------------

bool CReader::enterBlock(const char* tag, String& error) {
  if (m_depth >= kMaxDepth) {
    error = kTooDeep;
    return false;
  }
  pushTag(tag);
  return true;
}

// Enters the block before comparing tags, so a mismatch still answers true and shows only in
// error. A match leaves error untouched; a caller that looks at it must clear it first.
bool CReader::readBlockStart(const char* tag, String& error) {
  String found;
  String itemError;
  const int32_t code = nextItem(found, itemError);
  if (code != ePropertyItem_BlockStart) {
    if (code == ePropertyItem_BlockEnd || code == ePropertyItem_Property) {
      error.sprintf("Expected block start but instead found '%s'", found.c_str());
    } else {
      error = itemError;
    }
    return false;
  }
  if (!enterBlock(found, error)) return false;
  if (tag != nullptr && strcmpNoCase(found, tag) != 0) {
    error.sprintf("Expected block '%s' but found block '%s'", tag, found.c_str());
  }
  return true;
}

bool CReader::skipPropertyValue(String& error) {
  // The value is fully decoded even though it is dropped, so a bad escape inside skipped text
  // makes the skip fail.
  if (!readPropertyValue(error)) return false;
  m_value.close();
  return true;
}

bool CReader::skipBlockBody(int32_t blockDepth, String& error) {
  // Nesting is counted, not recursed into; it is bounded like entered blocks.
  int32_t nested = 0;
  String found;
  for (;;) {
    switch (nextItem(found, error)) {
      case ePropertyItem_BlockStart:
        // For skipItem at depth 0, blockDepth is 1: the 16th nested head gives 1 + 14 + 1 = 16 and
        // passes, the 17th gives 17 and is refused.
        if (blockDepth + nested + 1 > kMaxDepth) {
          error = kTooDeep;
          return false;
        }
        ++nested;
        break;
      case ePropertyItem_BlockEnd:
        if (nested == 0) return true;
        --nested;
        break;
      case ePropertyItem_Property:
        if (!skipPropertyValue(error)) return false;
        break;
      default:
        return false;
    }
  }
}

bool CReader::readBlockEnd(String& error) {
  if (m_propertyOpen) {
    error = kValueOpen;
    return false;
  }
  if (!skipBlockBody(m_depth, error)) return false;
  // Popped only once the end was consumed; after an error the block still counts as entered.
  popTag();
  return true;
}

bool CReader::skipItem(String& error) {
  String found;
  String itemError;
  const int32_t code = nextItem(found, itemError);
  if (code == ePropertyItem_Property) return skipPropertyValue(error);
  if (code != ePropertyItem_BlockStart) {
    // The end of the text is code 0, not negative, so it gets the same message as a block end.
    error = code < 0 ? itemError.c_str() : "Next item is neither a block start nor a property";
    return false;
  }
  if (m_depth >= kMaxDepth) {
    error = kTooDeep;
    return false;
  }
  // The block was not pushed, so its level is passed as one more than m_depth.
  return skipBlockBody(m_depth + 1, error);
}

// Pushes and pops tags along the way, so after a match the stack names the enclosing blocks. The
// search is not confined to the current block: it leaves through its end and goes on. A null tag
// matches nothing, so the walk then runs to the end of the text or an error.
bool CReader::findBlock(const char* tag, String& error) {
  String found;
  for (;;) {
    switch (nextItem(found, error)) {
      case ePropertyItem_BlockStart:
        if (!enterBlock(found, error)) return false;
        if (tag != nullptr && strcmpNoCase(found, tag) == 0) return true;
        break;
      case ePropertyItem_BlockEnd:
        popTag();
        break;
      case ePropertyItem_Property:
        if (!skipPropertyValue(error)) return false;
        break;
      default:
        return false;
    }
  }
}

// Moves the source only; m_depth, the tag stack and an open value stay as they were. Without a
// source it answers 0, which peekItem treats as failure.
int32_t CReader::seek(int32_t offset, int32_t whence) {
  return m_source != nullptr ? m_source->seek(offset, whence) : 0;
}

int32_t CReader::tell() { return m_source != nullptr ? m_source->tell() : -1; }
