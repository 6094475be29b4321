// Text and binary forms of the value curves (see value_curve.h).
//
// The text forms are line-based: each reader skips the caption line before a
// field and scans the field with the engine's scanf, so any caption text is
// accepted. Counts in files are never trusted to size an array: keys and
// frames are appended as they are read, so a count larger than the data
// fails at the first missing record instead of allocating for it.

#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/io/stream.h"
#include "base/text/value_curve.h"

namespace {

// One caption or closing line; false when the stream has no such line.
bool skipLine(CInStream* stream) { return stream->skipLines(1) == 1; }

// The format takes the line end along with the number, so the skipLine that follows in most
// readers drops the next caption and not the rest of this line. A line that doesn't start with a
// number gives a result other than 1, hence false.
bool scanInt(CInStream* stream, int32_t* value) { return CInStream::scanf(stream, "%d\n", value) == 1; }

// Loops because one read may deliver fewer bytes than asked for. A result of 0 or less ends the
// attempt, and the buffer may then be partly written, so callers use it only after true. A count
// of 0 succeeds without touching the stream.
bool readExact(CInStream* stream, void* buffer, int32_t count) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  int32_t done = 0;
  while (done < count) {
    const int32_t got = stream->read(bytes + done, count - done);
    if (got <= 0) return false;
    done += got;
  }
  return true;
}

// Files store 32-bit little-endian words whatever the host's byte order.
bool readWord(CInStream* stream, uint32_t* value) {
  // The bytes are widened to unsigned before shifting: a top byte of 128 or more shifted by 24
  // would not fit a signed int. Example: bytes 00 00 80 3F combine to 0x3F800000.
  uint8_t b[4];
  if (!readExact(stream, b, 4)) return false;
  *value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
  return true;
}

bool readInt32(CInStream* stream, int32_t* value) {
  // The bits are kept as they are, so FF FF FF FF becomes -1. That is how a damaged file can
  // present a negative count, and why the callers test count < 0.
  uint32_t word;
  if (!readWord(stream, &word)) return false;
  *value = static_cast<int32_t>(word);
  return true;
}

bool readFloat(CInStream* stream, float* value) {
  uint32_t word;
  if (!readWord(stream, &word)) return false;
  // Copies the bit pattern instead of converting the number: the word 0x3F800000 becomes 1.0,
  // where a cast would give 1065353216.
  std::memcpy(value, &word, sizeof(float));
  return true;
}

// A negative printf result means failure; 0 counts as success. The writers chain these calls with
// && or return early, so nothing more is written after the first failure.
bool ok(int32_t printfResult) { return printfResult >= 0; }

}  // namespace

// ---------------------------------------------------------------------------

bool SWaveformControl::readText(CInStream* stream, String& error) {
  int32_t version = 0;
  if (!skipLine(stream) || !scanInt(stream, &version)) {
    error = "Corrupt CWaveformControl";
    return false;
  }
  if (version != 1) {
    error.sprintf("Invalid CWaveformControl version number %d", version);
    return false;
  }
  // Scanned into a plain integer because %d needs one; the enum is assigned only once five numbers
  // have matched. The four floats go straight into the members, so a line that breaks off early
  // can leave new floats beside the old type.
  int32_t waveType = 0;
  if (!skipLine(stream) ||
      CInStream::scanf(stream, "%d, %f, %f, %f, %f\n", &waveType, &bias, &amplitude, &frequency, &phaseShift) != 5) {
    error = "Corrupt CWaveformControl";
    return false;
  }
  type = static_cast<EWaveType>(waveType);
  return true;
}

bool SWaveformControl::writeText(COutStream* stream) const {
  // The order must match readText: caption, version, caption, data line. %g writes six significant
  // digits, so 0.12345678 goes out as 0.123457 and may not compare equal when read back.
  return ok(COutStream::printf(stream, "// CWaveformControl version\n")) && ok(COutStream::printf(stream, "%d\n", 1)) &&
         ok(COutStream::printf(stream, "// type, bias, amplitude, frequency, phaseShift\n")) &&
         ok(COutStream::printf(stream, "%d, %g, %g, %g, %g\n", static_cast<int32_t>(type), bias, amplitude,
                               frequency, phaseShift));
}

bool SWaveformControl::readBinary(CInStream* stream) {
  int32_t version = 0;
  if (!readInt32(stream, &version)) return false;
  if (version != 1) {
    FATAL_ERROR("Wrong CWaveformControl binary version");
    return false;
  }
  // Unlike in the text form, the type is stored before the floats are read, so data that ends
  // early leaves the new type with some old values. A full record takes 24 bytes: the version and
  // five words.
  int32_t waveType = 0;
  if (!readInt32(stream, &waveType)) return false;
  type = static_cast<EWaveType>(waveType);
  return readFloat(stream, &bias) && readFloat(stream, &amplitude) && readFloat(stream, &frequency) &&
         readFloat(stream, &phaseShift);
}

// ---------------------------------------------------------------------------

bool C2DTransform::readBinary(CInStream* stream) {
  int32_t version = 0;
  if (!readInt32(stream, &version)) return false;
  if (version != 1) {
    FATAL_ERROR("Invalid C2DTransform version %d", version);
    return false;
  }
  // The stored flags are kept without a call to updateFlags, so the controllers, grid and frame
  // list that follow are not normalised here.
  if (!readWord(stream, &flags)) return false;
  // The controllers come in slot order, and each brings its own version word: 6 x 24 = 144 bytes.
  // With the two words before them and the three after, the frame list starts at byte 164.
  for (SWaveformControl& controller : controllers) {
    if (!controller.readBinary(stream)) return false;
  }
  int32_t count = 0;
  // The grid check after this multiplies in 64 bits because a 32-bit product could wrap: 65536 x
  // 65536 would come out as 0 and pass the upper limit.
  if (!readInt32(stream, &columns) || !readInt32(stream, &rows) || !readInt32(stream, &count) || count < 0) {
    return false;
  }
  // The grid divides texture coordinates and indexes frames: a grid that is
  // empty or larger than any texture could hold is damaged data.
  if (columns < 1 || rows < 1 || static_cast<int64_t>(columns) * rows > kMax2DTransformFrames) return false;
  // Cleared only after the grid has passed, so a refused grid keeps the old frame list, although
  // flags, controllers and grid size have already been replaced.
  frames.clear();
  for (int32_t i = 0; i < count; ++i) {
    S2DTransformFrame entry;
    if (!readInt32(stream, &entry.frame) || !readFloat(stream, &entry.endTime)) return false;
    frames.add(entry);
  }
  return true;
}

// ---------------------------------------------------------------------------

bool CKeyFrameControl::readText(CInStream* stream, String& error) {
  int32_t version = 0;
  if (!skipLine(stream) || !scanInt(stream, &version)) {
    error = "Corrupt CKeyFrameControl";
    return false;
  }
  if (version != 1) {
    error.sprintf("Invalid CKeyFrameControl version number %d", version);
    return false;
  }
  int32_t count = 0;
  // The type goes directly into the member, so a bad count leaves the new type with the old keys.
  // A count of 0 is valid and gives an empty curve.
  if (!skipLine(stream) || !scanInt(stream, &type) || !skipLine(stream) || !scanInt(stream, &count) || count < 0 ||
      !skipLine(stream)) {
    error = "Corrupt CKeyFrameControl";
    return false;
  }
  keys.clear();
  for (int32_t i = 0; i < count; ++i) {
    SFloatKey key;
    if (CInStream::scanf(stream, "%f, %f\n", &key.time, &key.value) != 2) {
      error = "Corrupt CKeyFrameControl";
      return false;
    }
    // Appends in file order instead of going through addKey, which would place the key by time and
    // turn type none into clamp. The curve comes back as stored: type none stays none even with
    // keys.
    keys.add(key);
  }
  // The closing "} Data" line; a text that stops right after the last key is
  // still complete.
  stream->skipLines(1);
  return true;
}

bool CKeyFrameControl::writeText(COutStream* stream) const {
  // The header lines go out in one call and must keep the reader's order. A clamped curve with
  // keys (0, 0) and (1.5, 2) writes type 1, count 2, then the lines "0, 0" and "1.5, 2".
  if (!ok(COutStream::printf(stream, "// CKeyFrameControl version\n%d\nType\n%d\nCount\n%d\nData {\n", 1, type,
                             keys.count()))) {
    return false;
  }
  for (const SFloatKey& key : keys) {
    if (!ok(COutStream::printf(stream, "%g, %g\n", key.time, key.value))) return false;
  }
  return ok(COutStream::printf(stream, "} Data\n"));
}

bool CKeyFrameControl::readBinary(CInStream* stream) {
  int32_t version = 0;
  if (!readInt32(stream, &version)) return false;
  if (version != 1) {
    FATAL_ERROR("Wrong CKeyFrameControl binary version");
    return false;
  }
  int32_t count = 0;
  // Three words precede the keys and each key takes 8 bytes, so a curve of three keys occupies 12
  // + 24 = 36 bytes.
  if (!readInt32(stream, &type) || !readInt32(stream, &count) || count < 0) return false;
  keys.clear();
  for (int32_t i = 0; i < count; ++i) {
    SFloatKey key;
    if (!readFloat(stream, &key.time) || !readFloat(stream, &key.value)) return false;
    keys.add(key);
  }
  return true;
}

// ---------------------------------------------------------------------------

bool CKeyFramedARGB::readText(CInStream* stream, String& error) {
  int32_t version = 0;
  if (!skipLine(stream) || !scanInt(stream, &version)) {
    error = "Corrupt CKeyFramedARGB";
    return false;
  }
  if (version != 1) {
    error.sprintf("Invalid CKeyFramedARGB version number %d", version);
    return false;
  }
  int32_t count = 0;
  if (!skipLine(stream) || !scanInt(stream, &type) || !skipLine(stream) || !scanInt(stream, &count) || count < 0 ||
      !skipLine(stream)) {
    error = "Corrupt CKeyFramedARGB";
    return false;
  }
  // Replaces the keys but leaves maxAlpha alone. getMaxAlpha also takes the held value into
  // account, so an object that is read into again carries its earlier maximum along.
  keys.clear();
  for (int32_t i = 0; i < count; ++i) {
    SColorKey key;
    // The order is time, alpha, red, green, blue, as in writeText and the binary form. Components
    // are stored as read, without clamping to 0 to 1.
    if (CInStream::scanf(stream, "%f, %f, %f, %f, %f\n", &key.time, &key.alpha, &key.red, &key.green, &key.blue) !=
        5) {
      error = "Corrupt CKeyFramedARGB";
      return false;
    }
    keys.add(key);
  }
  // The result is ignored, so a text without the closing line still succeeds.
  stream->skipLines(1);
  return true;
}

bool CKeyFramedARGB::writeText(COutStream* stream) const {
  if (!ok(COutStream::printf(stream, "// CKeyFramedARGB version\n%d\nType\n%d\nCount\n%d\nData {\n", 1, type,
                             keys.count()))) {
    return false;
  }
  for (const SColorKey& key : keys) {
    if (!ok(COutStream::printf(stream, "%g, %g, %g, %g, %g\n", key.time, key.alpha, key.red, key.green, key.blue))) {
      return false;
    }
  }
  return ok(COutStream::printf(stream, "} Data\n"));
}

bool CKeyFramedARGB::readBinary(CInStream* stream) {
  int32_t version = 0;
  if (!readInt32(stream, &version)) return false;
  if (version != 1) {
    FATAL_ERROR("Wrong CKeyFramedARGB binary version");
    return false;
  }
  int32_t count = 0;
  if (!readInt32(stream, &type) || !readInt32(stream, &count) || count < 0) return false;
  keys.clear();
  for (int32_t i = 0; i < count; ++i) {
    SColorKey key;
    // Read float by float, although the key is five packed floats, because readFloat assembles the
    // file's byte order on whatever host runs this. A key takes 20 bytes.
    if (!readFloat(stream, &key.time) || !readFloat(stream, &key.alpha) || !readFloat(stream, &key.red) ||
        !readFloat(stream, &key.green) || !readFloat(stream, &key.blue)) {
      return false;
    }
    keys.add(key);
  }
  return true;
}

// ---------------------------------------------------------------------------

bool CDynamicFloat::readText(CInStream* stream, String& error) {
  int32_t version = 0;
  if (!skipLine(stream) || !scanInt(stream, &version)) {
    error = "Corrupt CDynamicFloat";
    return false;
  }
  if (version != 1) {
    error.sprintf("Invalid CDynamicFloat version number %d", version);
    return false;
  }
  if (!skipLine(stream) || !scanInt(stream, &valueType) || !skipLine(stream) || !scanInt(stream, &kind)) {
    error = "Corrupt CDynamicFloat";
    return false;
  }
  // Fills only the member that the kind selects; the other two keep what they held. An unknown
  // kind has no value lines, and reading goes straight on to the editor settings.
  switch (kind) {
    case kKindConstant:
      if (CInStream::scanf(stream, "%f\n", &constant) != 1) {
        error = "Corrupt CDynamicFloat";
        return false;
      }
      break;
    case kKindKeyFrames:
      // The curve's closing line matters here, though not for a curve on its own. Without it the
      // curve reader would swallow the settings caption, the next skip would take the first
      // setting, and 13 numbers would be left for 14 scans.
      if (!keyFrames.readText(stream, error)) return false;
      break;
    case kKindWaveform:
      if (!waveform.readText(stream, error)) return false;
      break;
    default:
      break;
  }
  // The editor's grid settings are the editor's own: read past, not kept.
  if (!skipLine(stream)) {
    error = "Corrupt CDynamicFloat";
    return false;
  }
  // The text holds no count for the settings, so this loop and writeText must agree on
  // eGrid_Count. Adding an entry to the enum changes the text form, and texts with 14 settings
  // would then fail.
  for (int32_t i = 0; i < eGrid_Count; ++i) {
    float ignored = 0.0f;
    if (CInStream::scanf(stream, "%f\n", &ignored) != 1) {
      error = "Corrupt CDynamicFloat";
      return false;
    }
  }
  stream->skipLines(1);
  return true;
}

bool CDynamicFloat::writeText(COutStream* stream) const {
  if (!ok(COutStream::printf(stream,
                             "// CDynamicFloat version\n%d\nCDynamicFloat value type\n%d\n"
                             "CDynamicFloat type\n%d\n",
                             1, valueType, kind))) {
    return false;
  }
  // An unknown kind writes no value, which matches the reader's default case, so such an object
  // still gives a text that reads back.
  switch (kind) {
    case kKindConstant:
      if (!ok(COutStream::printf(stream, "%g\n", constant))) return false;
      break;
    case kKindKeyFrames:
      if (!keyFrames.writeText(stream)) return false;
      break;
    case kKindWaveform:
      if (!waveform.writeText(stream)) return false;
      break;
    default:
      break;
  }
  if (!ok(COutStream::printf(stream, "Editor Gris Settings {\n"))) return false;
  // Writes this object's own grid. Since readText discards the stored settings, reading a text and
  // writing it again puts out the settings the object already had.
  for (float value : grid) {
    if (!ok(COutStream::printf(stream, "%g\n", value))) return false;
  }
  return ok(COutStream::printf(stream, "} //Editor Grid Settings\n"));
}

bool CDynamicFloat::readBinary(CInStream* stream) {
  int32_t version = 0;
  if (!readInt32(stream, &version)) return false;
  if (version != 1) {
    FATAL_ERROR("Wrong CDynamicFloat binary version");
    return false;
  }
  // No editor settings follow in the binary form; the record ends with the value. A constant takes
  // 16 bytes in all, a wave 12 + 24 = 36. The running total and last step time are not touched, so
  // a rate continues from where it stood.
  if (!readInt32(stream, &valueType) || !readInt32(stream, &kind)) return false;
  switch (kind) {
    case kKindConstant:
      return readFloat(stream, &constant);
    case kKindKeyFrames:
      return keyFrames.readBinary(stream);
    case kKindWaveform:
      return waveform.readBinary(stream);
    default:
      // An unknown kind counts as read with no value consumed; its base value is then 0.
      return true;
  }
}
