/*
 * Converts single property values between typed fields and their text form, and checks and stacks
 * the tags that name them. Readers either scan numbers straight from the value stream or fetch one
 * bounded line through readLimitedLine; the line is then stored or handed to an interface object.
 * Writers format the value and pass the stream result through put, which turns a null stream or a
 * negative result into one error text. Functions return false on failure with the reason in error.
 * The two writers that replace non-finite input by zeros also set error, but return true.
 */
#include "base/text/property_value.h"

#include <cstdlib>
#include <cstring>

#include "base/math/angles.h"
#include "base/core/engine_string.h"
#include "base/io/stream.h"
#include "base/core/string_utils.h"
#include "base/text/value_curve.h"
#include "base/math/vector.h"

namespace {

constexpr const char* kParseFailed = "Failed to parse input string";
constexpr const char* kReadFailed = "Failed to read from input stream";
constexpr const char* kWriteFailed = "Failed to write to output stream";

// Degrees to radians and back in single precision, as the text form defines them.
constexpr float kDegreesToRadians = static_cast<float>(3.14159265358979323846 / 180.0);
constexpr float kRadiansToDegrees = static_cast<float>(180.0 / 3.14159265358979323846);

// kEmptyValue and kEmptyLine are kept apart because readLimitedLine accepts the first as an empty
// string, while the second succeeds only if the caller asked for that.
enum class ELine { kText, kEmptyValue, kEmptyLine, kTooLong, kError };

// Reads the value's first line into buffer (size bytes). Stores at most
// size - 1 characters; a line longer than limit gives kTooLong. A value stream
// that is not open, or has nothing left, is an empty value.
ELine readFirstLine(CInStream* value, char* buffer, int32_t size, int32_t limit) {
  buffer[0] = '\0';
  if (value == nullptr || !value->isOpen() || value->eof() != 0) return ELine::kEmptyValue;
  const int32_t length = value->readLine(buffer, size);
  // This test has to come before the general negative one: -1 counts as an empty value, while
  // other negative results are errors.
  if (length == -1) return ELine::kEmptyValue;
  if (length < 0) return ELine::kError;
  if (length == 0) return ELine::kEmptyLine;
  if (length > limit) return ELine::kTooLong;
  return ELine::kText;
}

// A first line of at most limit characters into out (limit + 1 bytes).
// Lines are read into a buffer one byte larger than the limit allows, so a
// longer line is told from one that just fits.
bool readLimitedLine(CInStream* value, char* out, int32_t limit, bool emptyLineIsEmpty, String& error,
                     const char* tooLongText) {
  // Covers limits up to kPropertyLineLimit without an allocation. Only a larger limit, which
  // readCharArrayValue can pass for a big buffer, goes to the heap.
  char local[kPropertyLineLimit + 2];
  char* buffer = local;
  char* heap = nullptr;
  // One byte for the terminator and one for a surplus character. With a limit of 10 the buffer has
  // 12 bytes and can hold 11 characters, so a length of 11 shows that the line is too long.
  const int32_t size = limit + 2;
  if (size > static_cast<int32_t>(sizeof(local))) {
    heap = static_cast<char*>(malloc(static_cast<size_t>(size)));
    if (heap == nullptr) {
      error = kReadFailed;
      return false;
    }
    buffer = heap;
  }
  bool result = true;
  switch (readFirstLine(value, buffer, size, limit)) {
    case ELine::kText:
    case ELine::kEmptyValue:
      // For a missing or closed stream this copies just the terminator that readFirstLine stored
      // up front, so the caller gets an empty string and success.
      memcpy(out, buffer, strlen(buffer) + 1);
      break;
    case ELine::kEmptyLine:
      if (emptyLineIsEmpty) {
        out[0] = '\0';
      } else {
        error = kReadFailed;
        result = false;
      }
      break;
    case ELine::kTooLong:
      if (tooLongText != nullptr) {
        error = tooLongText;
      } else {
        error.sprintf("Input value is too long. %d characters allowed", limit);
      }
      result = false;
      break;
    case ELine::kError:
      error = kReadFailed;
      result = false;
      break;
  }
  // All switch cases break to here rather than return, so the heap buffer is released on failure
  // too. With the local buffer in use heap is null, and free does nothing.
  free(heap);
  return result;
}

// Parses into a local first, so out keeps its old value when the scan fails.
bool scanInt(CInStream* value, int32_t& out, String& error) {
  int32_t parsed = 0;
  if (value == nullptr || CInStream::scanf(value, "%d", &parsed) != 1) {
    error = kParseFailed;
    return false;
  }
  out = parsed;
  return true;
}

// NaN fails both comparisons and infinities fall outside the largest float, so one range test
// rejects them all.
bool isFiniteFloat(float f) { return f >= -3.40282347e+38f && f <= 3.40282347e+38f; }

// Maps a stream result to bool and error text. Zero counts as success; callers pass -2 when there
// is no stream or a write fell short.
bool put(COutStream* out, int32_t result, String& error) {
  if (out == nullptr || result < 0) {
    error = kWriteFailed;
    return false;
  }
  return true;
}

// Empty text succeeds without touching the stream, but still needs a non-null one. A write that
// returns anything but the full length is a failure. text must not be null, since strlen reads it.
bool putText(COutStream* out, const char* text, String& error) {
  if (out == nullptr) return put(out, -2, error);
  const int32_t length = static_cast<int32_t>(strlen(text));
  return put(out, length == 0 ? 0 : (out->write(text, length) == length ? 0 : -2), error);
}

}  // namespace

// ---------------------------------------------------------------------------

bool readIntValue(CInStream* value, int32_t& out, String& error) { return scanInt(value, out, error); }

bool readUIntValue(CInStream* value, uint32_t& out, String& error) {
  uint32_t parsed = 0;
  if (value == nullptr || CInStream::scanf(value, "%u", &parsed) != 1) {
    error = kParseFailed;
    return false;
  }
  out = parsed;
  return true;
}

// The scan expects the literal 0x prefix, which writeHexValue produces.
bool readHexValue(CInStream* value, uint32_t& out, String& error) {
  uint32_t parsed = 0;
  if (value == nullptr || CInStream::scanf(value, "0x%08X", &parsed) != 1) {
    error = kReadFailed;
    return false;
  }
  out = parsed;
  return true;
}

bool readFloatValue(CInStream* value, float& out, String& error) {
  float parsed = 0.0f;
  if (value == nullptr || CInStream::scanf(value, "%f", &parsed) != 1) {
    error = kReadFailed;
    return false;
  }
  out = parsed;
  return true;
}

bool readBoolValue(CInStream* value, bool& out, String& error) {
  int32_t parsed = 0;
  if (!scanInt(value, parsed, error)) return false;
  // Any positive number is true; zero and negative numbers are false, so 2 reads as true and -1 as
  // false.
  out = parsed > 0;
  return true;
}

// Same rule for flags held in an integer, normalised so that out is only ever 0 or 1.
bool readBoolValue(CInStream* value, int32_t& out, String& error) {
  int32_t parsed = 0;
  if (!scanInt(value, parsed, error)) return false;
  out = parsed > 0 ? 1 : 0;
  return true;
}

bool readStringValue(CInStream* value, String& out, String& error) {
  char line[kPropertyLineLimit + 1];
  if (!readLimitedLine(value, line, kPropertyLineLimit, false, error, nullptr)) return false;
  out = line;
  return true;
}

// size counts the terminator, so at most size - 1 characters are accepted. A longer line is an
// error rather than being cut, and buffer is then left untouched.
bool readCharArrayValue(CInStream* value, char* buffer, int32_t size, String& error) {
  if (buffer == nullptr || size < 1) {
    error.sprintf("Input value is too long. %d characters allowed", 0);
    return false;
  }
  return readLimitedLine(value, buffer, size - 1, false, error, nullptr);
}

bool readVectorValue(CInStream* value, CVector& out, String& error) {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  if (value == nullptr || CInStream::scanf(value, "%f, %f, %f", &x, &y, &z) != 3) {
    error = kReadFailed;
    return false;
  }
  // Checked before out.set, so a NaN or infinite component leaves the caller's vector unchanged.
  if (!isFiniteFloat(x) || !isFiniteFloat(y) || !isFiniteFloat(z)) {
    error = "Invalid vector";
    return false;
  }
  out.set(x, y, z);
  return true;
}

bool readEulerAnglesValue(CInStream* value, CEulerAngles& out, bool wrap, String& error) {
  float yaw = 0.0f;
  float pitch = 0.0f;
  float roll = 0.0f;
  if (value == nullptr || CInStream::scanf(value, "%f, %f, %f", &yaw, &pitch, &roll) != 3) {
    error = "Invalid Euler Angles";
    return false;
  }
  // The text lists yaw, pitch, roll in degrees, but the constructor takes pitch first, in radians.
  // The text "90, 0, 0" therefore gives a yaw of about 1.5708 and zero pitch and roll.
  // writeEulerAnglesValue must keep the matching order.
  CEulerAngles angles(pitch * kDegreesToRadians, yaw * kDegreesToRadians, roll * kDegreesToRadians);
  if (!isFiniteFloat(angles.x) || !isFiniteFloat(angles.y) || !isFiniteFloat(angles.z)) {
    error = "Invalid Euler Angles";
    return false;
  }
  // Wrapping comes after the finite check, so wrapToPi only sees finite angles.
  if (wrap) angles.wrapToPi();
  out = angles;
  return true;
}

// Reads into a local line of the same size, so name keeps its contents when the line is blank, too
// long or unreadable.
bool readTextureNameValue(CInStream* value, char (&name)[kTextureNameSize], String& error) {
  char line[kTextureNameSize];
  if (!readLimitedLine(value, line, kTextureNameSize - 1, false, error,
                       "Filename is too long to be stored as a texture name")) {
    return false;
  }
  memcpy(name, line, sizeof(line));
  return true;
}

bool readModelRefValue(CInStream* value, IPropertyModelRef& out, String& error) {
  char line[kPropertyLineLimit + 1];
  if (!readLimitedLine(value, line, kPropertyLineLimit, false, error, nullptr)) return false;
  // From here setModelName decides success and receives error to report its own reason.
  return out.setModelName(line, error);
}

bool readSkinnedModelValue(CInStream* value, IPropertySkinnedModel& out, String& error) {
  char line[kPropertyLineLimit + 1];
  if (!readLimitedLine(value, line, kPropertyLineLimit, false, error, nullptr)) return false;
  return out.loadModel(line, error);
}

bool readEventBindingValue(CInStream* value, IPropertyEventBinding& out, String& error) {
  char line[kPropertyLineLimit + 1];
  if (!readLimitedLine(value, line, kPropertyLineLimit, false, error, nullptr)) return false;
  out.setFunctionName(line);
  return true;
}

bool readActorRefValue(CInStream* value, IPropertyActorRef& out, String& error) {
  char line[kPropertyLineLimit + 1];
  // Unlike the other line readers, this one accepts a blank line, and setActorName is then called
  // with an empty name.
  if (!readLimitedLine(value, line, kPropertyLineLimit, true, error, nullptr)) return false;
  if (!out.setActorName(line)) {
    error.sprintf("Failed to find actor (%s)", line);
    return false;
  }
  return true;
}

bool readDynamicFloatValue(CInStream* value, CDynamicFloat& out, String& error) {
  if (value == nullptr) {
    error = kReadFailed;
    return false;
  }
  return out.readText(value, error);
}

bool readKeyFramedARGBValue(CInStream* value, CKeyFramedARGB& out, String& error) {
  if (value == nullptr) {
    error = kReadFailed;
    return false;
  }
  return out.readText(value, error);
}

// ---------------------------------------------------------------------------

void formatFloatValue(char* buffer, float value) {
  // Two decimals are kept, so finer detail is lost in the text. Even the largest float needs 39
  // digits plus sign, point and decimals, which fits the 64 bytes callers must provide.
  int32_t length = formatInto(buffer, 64, "%.2f", static_cast<double>(value));
  if (memchr(buffer, '.', static_cast<size_t>(length)) != nullptr) {
    while (length > 0 && buffer[length - 1] == '0') --length;
    // Zeros are stripped first, then a bare point: 1.50 becomes 1.5, and 100.00 becomes 100. The
    // zero loop stops at the point, so the zeros of 100 itself survive.
    if (length > 0 && buffer[length - 1] == '.') --length;
    buffer[length] = '\0';
  }
  // Small negative values round to zero but keep their sign: -0.001 prints as -0.00, is trimmed to
  // -0 and ends here as 0.
  if (strcmp(buffer, "-0") == 0) strcpy(buffer, "0");
}

bool writeIntValue(COutStream* out, int32_t value, String& error) {
  // The conditional keeps printf from being called without a stream; put then reports the -2 as a
  // write failure.
  return put(out, out == nullptr ? -2 : COutStream::printf(out, "%d", value), error);
}

bool writeUIntValue(COutStream* out, uint32_t value, String& error) {
  return put(out, out == nullptr ? -2 : COutStream::printf(out, "%u", value), error);
}

bool writeHexValue(COutStream* out, uint32_t value, String& error) {
  return put(out, out == nullptr ? -2 : COutStream::printf(out, "0x%08X", value), error);
}

bool writeFloatValue(COutStream* out, float value, String& error) {
  char text[64];
  formatFloatValue(text, value);
  return putText(out, text, error);
}

bool writeBoolValue(COutStream* out, bool value, String& error) { return writeIntValue(out, value ? 1 : 0, error); }

bool writeStringValue(COutStream* out, const char* text, String& error) {
  // Null is an error here, whereas writeTextureNameValue writes it as empty text.
  if (text == nullptr) {
    error = "NULL string";
    return false;
  }
  return putText(out, text, error);
}

namespace {

bool writeThreeFloats(COutStream* out, float a, float b, float c, String& error) {
  char ta[64];
  char tb[64];
  char tc[64];
  formatFloatValue(ta, a);
  formatFloatValue(tb, b);
  formatFloatValue(tc, c);
  return put(out, out == nullptr ? -2 : COutStream::printf(out, "%s, %s, %s", ta, tb, tc), error);
}

}  // namespace

bool writeVectorValue(COutStream* out, const CVector& value, String& error) {
  if (!value.isFinite()) {
    if (!writeThreeFloats(out, 0.0f, 0.0f, 0.0f, error)) return false;
    // Set only after the zeros were written. The function still returns true, so a caller that
    // wants to notice the replacement has to look at error as well.
    error = "Invalid vector - slammed to zero";
    return true;
  }
  return writeThreeFloats(out, value.x, value.y, value.z, error);
}

bool writeEulerAnglesValue(COutStream* out, const CEulerAngles& value, String& error) {
  if (!isFiniteFloat(value.x) || !isFiniteFloat(value.y) || !isFiniteFloat(value.z)) {
    if (!writeThreeFloats(out, 0.0f, 0.0f, 0.0f, error)) return false;
    error = "Invalid Euler Angles - slammed to zero";
    return true;
  }
  // Writes y, x, z, that is yaw, pitch, roll in degrees, the order readEulerAnglesValue scans.
  return writeThreeFloats(out, value.y * kRadiansToDegrees, value.x * kRadiansToDegrees, value.z * kRadiansToDegrees,
                          error);
}

bool writeTextureNameValue(COutStream* out, const char* name, String& error) {
  return putText(out, name == nullptr ? "" : name, error);
}

bool writeModelRefValue(COutStream* out, const IPropertyModelRef& value, String& error) {
  return putText(out, value.getModelName(), error);
}

bool writeSkinnedModelValue(COutStream* out, const IPropertySkinnedModel& value, String& error) {
  return putText(out, value.getModelName(), error);
}

bool writeEventBindingValue(COutStream* out, const IPropertyEventBinding& value, String& error) {
  // Goes through writeStringValue, so a null function name gives an error instead of reaching
  // strlen.
  return writeStringValue(out, value.getFunctionName(), error);
}

bool writeActorRefValue(COutStream* out, const IPropertyActorRef& value, String& error) {
  return putText(out, value.getActorName(), error);
}

bool writeDynamicFloatValue(COutStream* out, const CDynamicFloat& value, String& error) {
  // writeText reports a bool, which is mapped to the 0 or -2 that put expects; a null stream skips
  // the call.
  return put(out, out != nullptr && value.writeText(out) ? 0 : -2, error);
}

bool writeKeyFramedARGBValue(COutStream* out, const CKeyFramedARGB& value, String& error) {
  return put(out, out != nullptr && value.writeText(out) ? 0 : -2, error);
}

// ---------------------------------------------------------------------------

bool isValidPropertyTag(const char* tag) {
  if (tag == nullptr || tag[0] == '\0') return false;
  int32_t length = 0;
  for (const char* p = tag; *p != '\0'; ++p) {
    const char c = *p;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.' || c == '[' || c == ']';
    // The longest accepted tag has kTagSize - 1 characters, leaving room for the terminator, so
    // pushTag stores an accepted tag uncut.
    if (!ok || ++length >= CRWBase::kTagSize) return false;
  }
  return true;
}

void CRWBase::pushTag(const char* tag) {
  size_t length = strlen(tag);
  // Longer tags are cut to kTagSize - 1 characters, so the terminator written below stays within
  // the slot.
  if (length >= static_cast<size_t>(kTagSize)) length = kTagSize - 1;
  memcpy(m_tags[m_depth], tag, length);
  m_tags[m_depth][length] = '\0';
  ++m_depth;
}
