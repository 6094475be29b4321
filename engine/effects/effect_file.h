#pragma once

// What every reader of an effect file shares: the version being read and a
// few property forms that CReader does not have by name.
//
// Effect files are tagged property text (base/text/property_reader.h). The
// version of the file being read is held in one global while it is read;
// the readers of variables, frames and modules apply their own version
// rules from it. One file at a time per thread.

#include <cstdint>

class CReader;
class String;
class CDynamicFloat;

/// The version this engine writes and the oldest it reads.
constexpr int32_t kEffectFileVersion = 32;
constexpr int32_t kEffectFileOldestVersion = 4;

/// The version of the effect file being read on this thread.
int32_t getEffectFileVersion();
void setEffectFileVersion(int32_t version);

/// Enters a block; a block of another tag (or none) is a failure here, unlike
/// CReader::readBlockStart. A null tag accepts any tag.
bool readEffectBlockStart(CReader& reader, const char* tag, String& error);
/// An unsigned decimal property ("%u").
bool readEffectUInt(CReader& reader, const char* key, uint32_t& value, String& error);
/// The next property whatever its key, read as a curve.
bool readEffectCurve(CReader& reader, CDynamicFloat& curve, String& error);
