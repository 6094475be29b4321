/*
 * Provides the version value and the property forms that effect file readers share. The version is
 * held per thread, so loads on different threads do not disturb each other. Each property helper
 * closes what it opened even after a bad value.
 */
#include "effects/effect_file.h"

#include "base/core/engine_string.h"
#include "base/core/string_utils.h"
#include "base/text/property_reader.h"
#include "base/text/property_value.h"
#include "base/text/value_curve.h"

namespace {

thread_local int32_t t_fileVersion = kEffectFileVersion;

}  // namespace

int32_t getEffectFileVersion() { return t_fileVersion; }

void setEffectFileVersion(int32_t version) { t_fileVersion = version; }

bool readEffectBlockStart(CReader& reader, const char* tag, String& error) {
  // An empty error is the success test below, so text left by an earlier call would fail a
  // matching block.
  error.clear();
  if (!reader.readBlockStart(tag, error)) return false;
  // A mismatched tag enters the block and reports it in error only.
  return error.isEmpty();
}

bool readEffectUInt(CReader& reader, const char* key, uint32_t& value, String& error) {
  String tag;
  CInStream* stream = reader.beginProperty(error, &tag);
  if (stream == nullptr) return false;
  bool ok = true;
  if (strcmpNoCase(tag, key) != 0) {
    error.sprintf("Expected property '%s' but found '%s'", key, tag.c_str());
    ok = false;
  } else {
    ok = readUIntValue(stream, value, error);
  }
  String closeError;
  // endProperty stands first in the condition so that it runs even when ok is false; a closing
  // error never replaces the earlier one.
  if (!reader.endProperty(closeError) && ok) {
    error = closeError;
    ok = false;
  }
  return ok;
}

bool readEffectCurve(CReader& reader, CDynamicFloat& curve, String& error) {
  CInStream* stream = reader.beginProperty(error, nullptr);
  if (stream == nullptr) return false;
  const bool ok = curve.readText(stream, error);
  String closeError;
  if (!reader.endProperty(closeError) && ok) {
    error = closeError;
    return false;
  }
  return ok;
}
