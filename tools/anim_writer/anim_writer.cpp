/*
 * Turns in-memory skeleton and animation descriptions into flat byte streams, where the order of
 * the write calls is the file layout. Both file writers append to an SByteWriter and return its
 * bytes; lists go out as a count followed by their items, except the dependency names, which end
 * with an empty one. Track keys are encoded beforehand with the encode functions and stored in
 * SAniTrack, and writeAnimationFile only joins them. Nothing checks that counts, types and key
 * bytes agree, so that is up to the caller.
 */
#include "anim_writer.h"

#include <cmath>
#include <cstring>

#include "base/core/string_utils.h"

void SByteWriter::u16(uint16_t v) {
  bytes.push_back(uint8_t(v));
  bytes.push_back(uint8_t(v >> 8));
}

void SByteWriter::u32(uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
}

// Copies the bit pattern instead of converting the value: 1.0f goes out as 00 00 80 3F.
void SByteWriter::f32(float v) {
  uint32_t u;
  std::memcpy(&u, &v, 4);
  u32(u);
}

// Text of width or more characters fills the field and leaves no terminating NUL.
void SByteWriter::text(const std::string& s, int32_t width) {
  for (int32_t i = 0; i < width; ++i) bytes.push_back(i < int32_t(s.size()) ? uint8_t(s[size_t(i)]) : 0);
}

// Counts from the start of this writer's buffer, so the padding depends on all that was appended
// before.
void SByteWriter::pad4() {
  while (bytes.size() % 4 != 0) bytes.push_back(0);
}

void writeUserDataList(SByteWriter& w, const std::vector<SUserDataEntry>& items) {
  w.u32(1);
  w.u32(uint32_t(items.size()));
  for (const SUserDataEntry& item : items) {
    w.u32(hashString(item.name.c_str()));
    w.i32(item.type);
    // Any type other than 0 or 1 keeps its number but is stored as a float.
    if (item.type == 0) {
      for (char c : item.text) w.u8(uint8_t(c));
      w.u8(0);
      w.pad4();
    } else if (item.type == 1) {
      w.i32(item.intValue);
    } else {
      w.f32(item.floatValue);
    }
  }
}

// No count is stored: the lone zero byte after the last gap ends the list, so an empty string
// among the names would look like that end.
void writeDependencyList(SByteWriter& w, const std::vector<std::string>& names) {
  for (int i = 0; i < 16; ++i) w.u8(0);
  for (const std::string& name : names) {
    for (char c : name) w.u8(uint8_t(c));
    w.u8(0);
    for (int i = 0; i < 16; ++i) w.u8(0);
  }
  w.u8(0);
  w.pad4();
}

std::vector<uint8_t> writeSkeletonFile(const SSkbFile& f) {
  SByteWriter w;
  w.u32(f.version);
  writeDependencyList(w, f.dependencies);
  w.u32(uint32_t(f.bones.size()));
  for (const SSkbBone& b : f.bones) {
    w.text(b.name, 24);
    // Only hashGiven decides; a nonzero hash without it is ignored. The hash is taken from the
    // name before the cut to 24 characters.
    w.u32(b.hashGiven ? b.hash : hashString(b.name.c_str()));
    w.i32(b.parent);
    w.i32(b.mirror);
    for (const auto& row : b.orientation)
      for (float v : row) w.f32(v);
    w.u32(b.lastDescendant);
  }
  w.u32(uint32_t(f.ranges.size()));
  for (const std::string& r : f.ranges) w.text(r, 16);
  w.u32(uint32_t(f.variables.size()));
  for (const SSkbVariable& v : f.variables) {
    w.text(v.name, 24);
    w.f32(v.defaultValue);
    w.u32(v.firstFlag);
    w.u32(v.secondFlag);
    w.f32(v.minimum);
    w.f32(v.maximum);
  }
  w.u32(uint32_t(f.animations.size()));
  for (const SSkbAnimation& a : f.animations) {
    w.text(a.name, 64);
    w.text(a.fileName, 128);
    w.f32(a.frameRate);
    w.i32(a.frameCount);
    w.f32(a.blendTime);
    w.f32(a.exitTime);
    w.f32(a.chainStartFrame);
    w.i32(a.nextAnimation);
    w.u32(a.flags);
    w.u32(uint32_t(a.sounds.size()));
    for (const SSkbSound& s : a.sounds) {
      w.text(s.name, 64);
      w.f32(s.probability);
      w.i32(s.bone);
      w.text(s.tag, 24);
      w.u32(s.word);
    }
    w.u32(uint32_t(a.effects.size()));
    for (const SSkbEffect& e : a.effects) {
      w.text(e.name, 32);
      w.f32(e.probability);
      w.i32(e.bone);
      w.text(e.boneName, 28);
    }
    w.u32(uint32_t(a.events.size()));
    for (const SSkbEvent& e : a.events) {
      // Two 16-bit fields together fill one 4-byte word, which keeps the following fields aligned.
      w.i16(e.frame);
      w.i16(e.kind);
      w.u32(e.value);
      writeUserDataList(w, e.userData);
    }
    w.u32(uint32_t(a.syncMarks.size()));
    for (int32_t m : a.syncMarks) w.i32(m);
    w.u32(uint32_t(a.rangeMarks.size()));
    for (const SSkbRangeMark& m : a.rangeMarks) {
      w.i32(m.range);
      w.f32(m.startFrame);
      w.f32(m.endFrame);
      writeUserDataList(w, m.userData);
    }
    w.u32(a.hasBlend ? 1 : 0);
    // These seven words exist only when the flag just written is 1.
    if (a.hasBlend) {
      for (int32_t s : a.blendSources) w.i32(s);
      w.i32(a.blendKind);
      w.i32(a.blendVariable);
    }
  }
  w.i32(f.headBone);
  w.i32(f.leftEyeBone);
  w.i32(f.rightEyeBone);
  return w.bytes;
}

// Sizes include the frame number: type 0 is 4 + 3 x 4 = 16 bytes, type 9 is 2 + 4 x 2 = 10.
int32_t aniKeySize(uint32_t type) {
  static const int32_t kSizes[11] = {16, 16, 4, 4, 4, 6, 6, 6, 8, 10, 8};
  return type < 11 ? kSizes[type] : 0;
}

void encodeVectorKey(SByteWriter& w, int32_t frame, float x, float y, float z) {
  w.i32(frame);
  w.f32(x);
  w.f32(y);
  w.f32(z);
}

// The number of angles must suit the track type: one gives 4 bytes, two give 6, three give 8.
void encodeAngleKey(SByteWriter& w, int32_t frame, const std::vector<int16_t>& angles) {
  w.i16(int16_t(frame));
  for (int16_t a : angles) w.i16(a);
}

void encodeQuatKey(SByteWriter& w, int32_t frame, const SQuat& q) {
  w.i16(int16_t(frame));
  for (float c : {q.w, q.x, q.y, q.z}) w.i16(int16_t(std::lround(c * 10000.0f)));
}

// Expects a unit quaternion. Since q and -q are the same rotation, the sign can be flipped to make
// the largest component positive, and its value then follows from the other three.
void encodeCompressedKey(SByteWriter& w, int32_t frame, SQuat q) {
  float c[4] = {q.w, q.x, q.y, q.z};
  int32_t largest = 0;
  for (int32_t i = 1; i < 4; ++i)
    if (std::fabs(c[i]) > std::fabs(c[largest])) largest = i;
  if (c[largest] < 0.0f)
    for (float& v : c) v = -v;
  // The low 14 bits hold the frame, the top two the dropped index: frame 5 with index 2 gives 5 +
  // 32768 = 32773. Frames from 16384 on wrap.
  w.u16(uint16_t((frame & 0x3FFF) | (largest << 14)));
  // The three smaller components of a unit quaternion never exceed 1/sqrt(2), so this scale
  // spreads them over the 16-bit range; 0.5 becomes 23170.
  const double scale = 32767.0 * std::sqrt(2.0);
  for (int32_t i = 0; i < 4; ++i)
    if (i != largest) w.i16(int16_t(std::lround(c[i] * scale)));
}

void encodeCompressedRaw(SByteWriter& w, uint16_t header, int16_t p, int16_t q, int16_t r) {
  w.u16(header);
  w.i16(p);
  w.i16(q);
  w.i16(r);
}

namespace {

// Three 6-byte keys take 18 bytes and are padded to 20.
void appendTrackKeys(SByteWriter& keyData, const SAniTrack& track) {
  keyData.append(track.keys);
  // 6- and 10-byte key types leave the next track at a multiple of 4.
  keyData.pad4();
}

}  // namespace

// Key data is gathered first because its size precedes it in the file. No track offsets are
// stored, so the joining order must match the order of the records written after the block.
std::vector<uint8_t> writeAnimationFile(const SAniFile& f) {
  SByteWriter keyData;
  for (const SAniChannel& c : f.channels) appendTrackKeys(keyData, c.track);
  appendTrackKeys(keyData, f.rootTranslation);
  appendTrackKeys(keyData, f.rootRotation);
  for (const SAniTag& t : f.tags) {
    appendTrackKeys(keyData, t.translation);
    appendTrackKeys(keyData, t.rotation);
    appendTrackKeys(keyData, t.scale);
  }
  SByteWriter w;
  w.u32(f.version);
  if (f.version >= 5) w.u32(0xA5A5A5A5u);
  w.i32(f.frameCount);
  w.u32(uint32_t(f.channels.size()));
  w.u32(uint32_t(f.tags.size()));
  if (f.version >= 4) {
    w.u32(0x5A5A5A5Au);
    w.u32(0x3C3C3C3Cu);
  }
  // Runs before the size is written, so the stored size matches the changed block while the track
  // counts stay as given.
  if (f.keyDataSizeOverride >= 0) keyData.bytes.resize(size_t(f.keyDataSizeOverride), 0);
  w.u32(uint32_t(keyData.bytes.size()));
  w.append(keyData.bytes);
  for (const SAniChannel& c : f.channels) {
    w.text(c.bone, 24);
    w.u32(c.track.type);
    w.u32(c.track.count);
  }
  // Root and tag tracks store only their counts; their type fields are not written, so the keys
  // must already be of the fixed types.
  w.u32(f.rootTranslation.count);
  w.u32(f.rootRotation.count);
  for (const SAniTag& t : f.tags) {
    w.text(t.name, 24);
    w.text(t.parentBone, 24);
    w.u32(t.translation.count);
    w.u32(t.rotation.count);
    w.u32(t.scale.count);
  }
  return w.bytes;
}
