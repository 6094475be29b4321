/*
 * Opens a sound binary, checks its version, skips the dependency list and hands the stream to
 * g_soundBank, whose definitions then fetch their fields through the readers here.
 */
#include "sound/sound_binary_load.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"
#include "sound/sound_definition.h"

bool readSoundInt32(CInStream* stream, int32_t& value) {
  uint8_t bytes[4];
  value = 0;
  if (stream->read(bytes, 4) != 4) return false;
  // Shifted as unsigned, since a top byte of 0x80 or more, shifted by 24, does not fit an int32_t.
  value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
  return true;
}

bool readSoundFloat(CInStream* stream, float& value) {
  int32_t bits = 0;
  const bool ok = readSoundInt32(stream, bits);
  memcpy(&value, &bits, sizeof value);
  return ok;
}

bool readSoundText(CInStream* stream, String& text) {
  if (!text.isHeap()) return text.readBinaryDynamic(stream, 0);
  String dynamic;
  const bool ok = dynamic.readBinaryDynamic(stream, 0);
  text = dynamic;
  return ok;
}

bool readSoundBinary(const char* path, String& error, CStrList* notes) {
  CInStreamFile file;
  if (!file.open(path, true)) {
    error.sprintf("Can't open sound binary file '%s'", path);
    return false;
  }
  int32_t version = 0;
  // The result can be ignored: a file too short leaves version at 0, which differs from 8 and ends
  // in the fatal error.
  readSoundInt32(&file, version);
  if (version != kSoundBinaryVersion) {
    FATAL_ERROR("Wrong sound binary version %d, should be %d", version, kSoundBinaryVersion);
  }
  skipAssetDependencyList(&file);
  const bool ok = g_soundBank.read(&file, error, notes);
  file.close();
  return ok;
}
