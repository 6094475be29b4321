/*
 * Turns nested blocks and properties into indented tagged text. Block lines go to the output at
 * once, while a property's value is gathered in m_collector and is escaped, laid out and written
 * only by endProperty. m_depth and m_tags track the nesting, and an open property takes a level of
 * its own, so begin and end calls have to pair up. Text is built in m_encoded and leaves through
 * emit. A failure sets m_failed, which the begin and end calls check before anything else.
 */
#include "base/text/property_writer.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"

namespace {

constexpr const char* kFailedBefore = "The stream failed on previous call";
// Enough tabs for the deepest indentation: every block plus a value's own tab.
constexpr char kTabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
// appendTabs copies straight out of kTabs without a length check, so the table has to cover a full
// stack plus the extra tab of a multi-line value.
static_assert(sizeof(kTabs) - 1 >= CRWBase::kMaxDepth + 1, "indentation table too short");

void append(QXArray<char>& out, const char* bytes, int32_t count) {
  if (count <= 0) return;
  const int32_t at = out.count();
  out.setCount(at + count);
  memcpy(out.data() + at, bytes, static_cast<size_t>(count));
}

void appendText(QXArray<char>& out, const char* text) { append(out, text, static_cast<int32_t>(strlen(text))); }

void appendTabs(QXArray<char>& out, int32_t count) { append(out, kTabs, count); }

// A whitespace byte that would be trimmed away by the reader (a tab is
// written escaped, so it survives unquoted).
bool isTrimmed(uint8_t c) { return c != '\t' && isWhitespaceChar(static_cast<char>(c)); }

// Takes one line without its line feed; endProperty has already split the value there. The length
// test comes first so that line[0] and line[length - 1] aren't read for an empty line. Quotes
// inside the text are escaped, so a bare one can only be the wrapping: a space followed by a<b
// becomes " a\<b".
void encodeLine(QXArray<char>& out, const uint8_t* line, int32_t length) {
  const bool quoted = length == 0 || isTrimmed(line[0]) || isTrimmed(line[length - 1]);
  if (quoted) out.add('"');
  for (int32_t i = 0; i < length; ++i) {
    const char c = static_cast<char>(line[i]);
    switch (c) {
      case '\t':
        out.add('\\');
        out.add('t');
        break;
      case '"':
      case '<':
      case '=':
      case '>':
      case '\\':
        out.add('\\');
        out.add(c);
        break;
      default:
        out.add(c);
        break;
    }
  }
  if (quoted) out.add('"');
}

}  // namespace

CWriter::CWriter(COutStream* output) : m_output(output) {}

CWriter::~CWriter() {
  // m_depth counts an open property as well, so a beginProperty without its endProperty ends up
  // here too.
  if (m_depth > 0 && !m_failed) FATAL_ERROR("Not all blocks were closed before dying.");
}

// Replaces the caller's text each time, so the reason for the first failure is lost if the same
// String is passed to a later call.
bool CWriter::fail(String& error, const char* text) {
  m_failed = true;
  error = text;
  return false;
}

bool CWriter::failTag(String& error, const char* tag) {
  m_failed = true;
  error.sprintf("Invalid tag (%s).", tag == nullptr ? "" : tag);
  return false;
}

bool CWriter::emit(const char* bytes, int32_t count, String& error) {
  // The bytes of a short write stay in the output, which may then end in the middle of a line.
  if (m_output == nullptr || m_output->write(bytes, count) != count) {
    return fail(error, "Failed to write to output stream");
  }
  return true;
}

bool CWriter::beginBlock(const char* tag, String& error) {
  if (m_failed) return fail(error, kFailedBefore);
  if (!isValidPropertyTag(tag)) return failTag(error, tag);
  if (m_depth >= kMaxDepth) return fail(error, "Hierarchy is too deep. Please reconsider organization.");
  if (m_propertyOpen) return fail(error, "Previous property wasn't closed");
  m_encoded.clear();
  appendTabs(m_encoded, m_depth);
  m_encoded.add('<');
  appendText(m_encoded, tag);
  m_encoded.add('>');
  m_encoded.add('\n');
  if (!emit(m_encoded.data(), m_encoded.count(), error)) return false;
  pushTag(tag);
  return true;
}

bool CWriter::endBlock(String& error) {
  if (m_failed) return fail(error, kFailedBefore);
  if (m_depth == 0) return fail(error, "No block to close");
  // Closing a block over an open property would write the property's tag
  // as a block end.
  if (m_propertyOpen) return fail(error, "Previous property wasn't closed");
  // Popping first gives the closing line the indentation of its opening line. popTag only lowers
  // m_depth, so the tag is still readable at m_tags[m_depth].
  popTag();
  m_encoded.clear();
  appendTabs(m_encoded, m_depth);
  appendText(m_encoded, "</");
  appendText(m_encoded, m_tags[m_depth]);
  m_encoded.add('>');
  m_encoded.add('\n');
  return emit(m_encoded.data(), m_encoded.count(), error);
}

COutStream* CWriter::beginProperty(const char* tag, String& error) {
  if (m_failed) {
    fail(error, kFailedBefore);
    return nullptr;
  }
  if (m_depth >= kMaxDepth) {
    fail(error, "Hierarchy too deep. Please reconsider organization");
    return nullptr;
  }
  if (m_propertyOpen) {
    fail(error, "Please property was never closed");
    return nullptr;
  }
  if (!isValidPropertyTag(tag)) {
    failTag(error, tag);
    return nullptr;
  }
  // Nothing is written yet; the tag waits on the stack for endProperty. It needs a free entry, so
  // no property can be opened inside 16 nested blocks.
  pushTag(tag);
  m_propertyOpen = true;
  m_collector.close();
  return &m_collector;
}

bool CWriter::endProperty(String& error) {
  if (m_failed) return fail(error, kFailedBefore);
  if (m_depth == 0) return fail(error, "No property to end");
  if (!m_propertyOpen) return fail(error, "Property was never started");
  popTag();
  m_propertyOpen = false;

  const int32_t indent = m_depth;
  const uint8_t* value = m_collector.getData();
  const int32_t length = m_collector.getLength();
  const bool multiLine = length > 0 && memchr(value, '\n', static_cast<size_t>(length)) != nullptr;

  m_encoded.clear();
  appendTabs(m_encoded, indent);
  appendText(m_encoded, m_tags[m_depth]);
  appendText(m_encoded, " = ");
  if (multiLine) {
    appendText(m_encoded, "<\n");
    appendTabs(m_encoded, indent + 1);
  }
  int32_t start = 0;
  // Runs at least once, so an empty value still gives one line, written as "". Line feeds separate
  // lines rather than end them: a value of a and one line feed gives the lines a and "", which
  // preserves that line feed.
  for (;;) {
    int32_t end = start;
    while (end < length && value[end] != '\n') ++end;
    encodeLine(m_encoded, value + start, end - start);
    if (end >= length) break;
    m_encoded.add('\n');
    appendTabs(m_encoded, indent + 1);
    start = end + 1;
  }
  if (multiLine) {
    m_encoded.add('\n');
    appendTabs(m_encoded, indent);
    m_encoded.add('>');
  }
  m_encoded.add('\n');
  // value points into the collector, so it is closed only after the last line has been encoded.
  m_collector.close();
  return emit(m_encoded.data(), m_encoded.count(), error);
}

// The write callback formats into the collector and reports in the same error text. If it fails,
// its message stays and the tag remains pushed, which no longer matters once m_failed stops every
// later begin and end.
template <typename TWrite>
bool CWriter::writeProperty(const char* tag, String& error, TWrite write) {
  COutStream* value = beginProperty(tag, error);
  if (value == nullptr) return false;
  if (!write(value)) {
    // The property can't be completed: the output would lose it silently.
    m_failed = true;
    return false;
  }
  return endProperty(error);
}

bool CWriter::writeInt(const char* tag, int32_t value, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeIntValue(out, value, error); });
}

bool CWriter::writeHex(const char* tag, uint32_t value, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeHexValue(out, value, error); });
}

bool CWriter::writeBool(const char* tag, bool value, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeBoolValue(out, value, error); });
}

bool CWriter::writeFloat(const char* tag, float value, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeFloatValue(out, value, error); });
}

bool CWriter::writeString(const char* tag, const char* text, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeStringValue(out, text, error); });
}

// endProperty leaves error alone when it succeeds, so a note about zeros written for a non-finite
// vector still reaches the caller.
bool CWriter::writeVector(const char* tag, const CVector& value, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeVectorValue(out, value, error); });
}

bool CWriter::writeEulerAngles(const char* tag, const CEulerAngles& value, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeEulerAnglesValue(out, value, error); });
}

bool CWriter::writeTextureName(const char* tag, const char* name, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeTextureNameValue(out, name, error); });
}

bool CWriter::writeActorRef(const char* tag, const IPropertyActorRef& value, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeActorRefValue(out, value, error); });
}

bool CWriter::writeDynamicFloat(const char* tag, const CDynamicFloat& value, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeDynamicFloatValue(out, value, error); });
}

bool CWriter::writeKeyFramedARGB(const char* tag, const CKeyFramedARGB& value, String& error) {
  return writeProperty(tag, error, [&](COutStream* out) { return writeKeyFramedARGBValue(out, value, error); });
}
