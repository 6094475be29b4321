#pragma once

// The sound binary (".snb") and the little-endian field readers that the
// sound files share.
//
// Sound binary, all numbers 32-bit little-endian:
//   version (8); the asset build dependency list (skipped); definition
//   count n; n definitions: name (text ending with a 0 byte), reserved, max
//   instances, category, is 3D (1 = true), volume, volume variance, pitch,
//   pitch variance, fade-in time, fade-out time, duration, auto-stop
//   (1 = true), 8 speaker levels, min distance, max distance, sound count m;
//   m sounds: loop (1 = true), chain (1 = true), next-sound start time, a
//   second float, sample count k; k sample references: name (text ending
//   with a 0 byte), streamed word.
//
// Threads: main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/io/asset_dependency_list.h"

class CInStream;
class CStrList;

constexpr int32_t kSoundBinaryVersion = 8;

/// Reads the sound binary at path into g_soundBank. A missing file writes
/// "Can't open sound binary file '%s'" and answers false. A wrong version is
/// the fatal error "Wrong sound binary version %d, should be %d".
bool readSoundBinary(const char* path, String& error, CStrList* notes);

/// Field readers: false when the stream ends first (the value is then 0).
bool readSoundInt32(CInStream* stream, int32_t& value);
bool readSoundFloat(CInStream* stream, float& value);
/// A text ending with a 0 byte, into a dynamic-kind String.
bool readSoundText(CInStream* stream, String& text);
