#pragma once

// Writers of the skeleton file (".skb", "_skl" chunks) and the animation file
// (".ani" versions 3 to 7, "_ani" chunks), field by field, little-endian.
// Every field is written as given, so tests can build the damaged forms a
// reader must refuse. Includes an encoder for all 11 key types.

#include <cstdint>
#include <string>
#include <vector>

/// A little-endian byte builder.
struct SByteWriter {
  std::vector<uint8_t> bytes;
  void u8(uint8_t v) { bytes.push_back(v); }
  void u16(uint16_t v);
  void i16(int16_t v) { u16(uint16_t(v)); }
  void u32(uint32_t v);
  void i32(int32_t v) { u32(uint32_t(v)); }
  void f32(float v);
  /// A fixed text field: the text, NUL-padded to width (cut to width).
  void text(const std::string& s, int32_t width);
  /// Zero bytes up to the next multiple of 4 of the size.
  void pad4();
  void append(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

/// One user-data item in its stored form: type 0 string, 1 int, 2 float.
struct SUserDataEntry {
  std::string name;
  int32_t type = 1;
  std::string text;
  int32_t intValue = 0;
  float floatValue = 0.0f;
};
/// The stored user-data list: version 1, count, items.
void writeUserDataList(SByteWriter& w, const std::vector<SUserDataEntry>& items);
/// The asset build dependency list: 16 bytes, names each with 16 bytes, an
/// empty name, padding to a multiple of 4 of the stream position.
void writeDependencyList(SByteWriter& w, const std::vector<std::string>& names);

struct SSkbBone {
  std::string name;
  uint32_t hash = 0;  ///< 0: filled with hashString(name)
  int32_t parent = -1;
  int32_t mirror = -1;
  float orientation[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  uint32_t lastDescendant = 0;
  bool hashGiven = false;  ///< write `hash` as given instead of the name's hash
};

struct SSkbVariable {
  std::string name;
  float defaultValue = 0.0f;
  uint32_t firstFlag = 0;
  uint32_t secondFlag = 0;
  float minimum = 0.0f;
  float maximum = 1.0f;
};

struct SSkbSound {
  std::string name;
  float probability = 1.0f;
  int32_t bone = -1;
  std::string tag;
  uint32_t word = 0;
};

struct SSkbEffect {
  std::string name;
  float probability = 1.0f;
  int32_t bone = -1;
  std::string boneName;
};

struct SSkbEvent {
  int16_t frame = 0;
  int16_t kind = 0;
  uint32_t value = 0;  ///< event number, or sound / effect index
  std::vector<SUserDataEntry> userData;
};

struct SSkbRangeMark {
  int32_t range = 0;
  float startFrame = 0.0f;
  float endFrame = 1.0f;
  std::vector<SUserDataEntry> userData;
};

struct SSkbAnimation {
  std::string name;
  std::string fileName;
  float frameRate = 30.0f;
  int32_t frameCount = 0;
  float blendTime = 0.2f;
  float exitTime = 0.0f;
  float chainStartFrame = 0.0f;
  int32_t nextAnimation = -1;
  uint32_t flags = 0;
  std::vector<SSkbSound> sounds;
  std::vector<SSkbEffect> effects;
  std::vector<SSkbEvent> events;
  std::vector<int32_t> syncMarks;
  std::vector<SSkbRangeMark> rangeMarks;
  bool hasBlend = false;
  int32_t blendSources[5] = {-1, -1, -1, -1, -1};
  int32_t blendKind = 0;
  int32_t blendVariable = -1;
};

struct SSkbFile {
  uint32_t version = 29;
  std::vector<std::string> dependencies;
  std::vector<SSkbBone> bones;
  std::vector<std::string> ranges;
  std::vector<SSkbVariable> variables;
  std::vector<SSkbAnimation> animations;
  int32_t headBone = -1;
  int32_t leftEyeBone = -1;
  int32_t rightEyeBone = -1;
};

std::vector<uint8_t> writeSkeletonFile(const SSkbFile& file);

// --- Animation files --------------------------------------------------------

/// A rotation as (w, x, y, z).
struct SQuat {
  float w, x, y, z;
};

/// Key encoders; each appends one key of its type's size.
void encodeVectorKey(SByteWriter& w, int32_t frame, float x, float y, float z);
/// Types 2-8: one to three 16-bit angles (a x pi / 32768 radians).
void encodeAngleKey(SByteWriter& w, int32_t frame, const std::vector<int16_t>& angles);
/// Type 9: components x 10000.
void encodeQuatKey(SByteWriter& w, int32_t frame, const SQuat& q);
/// Type 10: drops the largest component after making it positive.
void encodeCompressedKey(SByteWriter& w, int32_t frame, SQuat q);
/// Type 10 with the header and stored values given directly.
void encodeCompressedRaw(SByteWriter& w, uint16_t header, int16_t p, int16_t q, int16_t r);

/// One track: its type, key count and encoded keys (unpadded).
struct SAniTrack {
  uint32_t type = 0;
  uint32_t count = 0;
  std::vector<uint8_t> keys;
};

struct SAniChannel {
  std::string bone;
  SAniTrack track;
};

struct SAniTag {
  std::string name;
  std::string parentBone;
  SAniTrack translation;  ///< type 0
  SAniTrack rotation;     ///< type 8
  SAniTrack scale;        ///< type 1
};

struct SAniFile {
  uint32_t version = 7;
  int32_t frameCount = 0;
  std::vector<SAniChannel> channels;
  SAniTrack rootTranslation;  ///< type 0
  SAniTrack rootRotation;     ///< type 8
  std::vector<SAniTag> tags;
  /// When set, the key data block is cut (or zero-extended) to this size.
  int64_t keyDataSizeOverride = -1;
};

/// Bytes per key of a track type (0 for a type outside 0-10).
int32_t aniKeySize(uint32_t type);
std::vector<uint8_t> writeAnimationFile(const SAniFile& file);
