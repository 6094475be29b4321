/*
 * Reads, writes and edits one light of a portal set. Loading resets the light, pulls the fixed
 * fields through a little-endian reader, checks the name, type, rooms and texture names in file
 * order, and only then sets the textures and derives the sizes. Saving emits the same fields in
 * the same order, so the two sequences must change together. Only the first roomCount entries of
 * the room array count, and the script setters clamp what they are given.
 */
#include "world/portal_light.h"

#include <cstring>

#include "base/core/engine_string.h"
#include "base/io/content_name.h"
#include "base/io/stream.h"
#include "render/texture_cache.h"

namespace {

// The light record, read field by field, little-endian.
class CRecordReader {
 public:
  explicit CRecordReader(CInStream* stream) : m_stream(stream) {}

  bool bytes(void* out, int32_t count) {
    // After one short read nothing more is taken from the stream, so a run of reads can go
    // unchecked and the last result tells whether all of them succeeded.
    if (!m_ok) return false;
    m_ok = m_stream->read(out, count) == count;
    return m_ok;
  }
  bool word(uint32_t& out) {
    uint8_t b[4];
    if (!bytes(b, 4)) return false;
    // Each byte is widened before its shift, which keeps the top byte out of a signed int's sign
    // bit; bytes 40 80 FF 00 give 0x00FF8040 on a host of either byte order.
    out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
  }
  bool integer(int32_t& out) {
    uint32_t w = 0;
    if (!word(w)) return false;
    out = static_cast<int32_t>(w);
    return true;
  }
  bool real(float& out) {
    uint32_t w = 0;
    if (!word(w)) return false;
    std::memcpy(&out, &w, 4);
    return true;
  }
  bool vector(CVector& out) { return real(out.x) && real(out.y) && real(out.z); }
  bool ok() const { return m_ok; }

 private:
  CInStream* m_stream;
  bool m_ok = true;
};

void putWord(COutStream* stream, uint32_t w) {
  const uint8_t b[4] = {uint8_t(w), uint8_t(w >> 8), uint8_t(w >> 16), uint8_t(w >> 24)};
  stream->write(b, 4);
}

void putFloat(COutStream* stream, float f) {
  uint32_t w = 0;
  std::memcpy(&w, &f, 4);
  putWord(stream, w);
}

void putVector(COutStream* stream, const CVector& v) {
  putFloat(stream, v.x);
  putFloat(stream, v.y);
  putFloat(stream, v.z);
}

// Writes text into a zero-filled field, or only zeros for null. At most fieldBytes - 1 characters
// are kept so that the loader finds a terminator: 70 characters in a 64-byte field are cut to 63.
// fieldBytes must lie in 1 to kLightTextureNameField, the size of the buffer.
void putField(COutStream* stream, const char* text, int32_t fieldBytes) {
  char field[kLightTextureNameField] = {};
  if (text != nullptr) {
    const size_t length = strnlen(text, static_cast<size_t>(fieldBytes - 1));
    std::memcpy(field, text, length);
  }
  stream->write(field, fieldBytes);
}

bool terminatedWithin(const char* field, int32_t fieldBytes) {
  return std::memchr(field, 0, static_cast<size_t>(fieldBytes)) != nullptr;
}

float clampFloat(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // NaN goes to the bottom
  return v > hi ? hi : v;
}

}  // namespace

CPortalLight::CPortalLight() = default;

bool CPortalLight::loadBinary(CInStream* stream, int32_t roomLimit, String* error) {
  init();
  clearTextures();
  roomCount = 0;
  enabled = 1;
  CRecordReader in(stream);
  char lightName[kLightNameSize];
  uint32_t type = 0;
  // Results are ignored down to the room count, whose read fails if an earlier one did. lightName
  // is not looked at before that check, as a short read leaves it partly unset.
  in.bytes(lightName, kLightNameSize);
  in.vector(center);
  in.real(orient.x);
  in.real(orient.y);
  in.real(orient.z);
  in.real(focalLength);
  in.word(type);
  in.word(color);
  in.real(innerFalloff);
  in.real(fallOff);
  in.word(lightSetFlag);
  in.word(lightFlag2);
  in.word(lightActorFlag);
  in.word(castActorShadows);
  in.word(castSetShadows);
  in.word(skipFlag);
  in.real(nearClip);
  in.vector(size);
  in.real(intensity);
  uint32_t rooms32 = 0;
  if (!in.word(rooms32)) {
    error->sprintf("Light record is truncated");
    return false;
  }
  if (!terminatedWithin(lightName, kLightNameSize)) {
    error->sprintf("Light name is not terminated within its %d bytes", kLightNameSize);
    return false;
  }
  std::memcpy(name, lightName, sizeof(name));
  // type is still unsigned here, so a stored negative number is huge and fails the same test as 5.
  if (type > static_cast<uint32_t>(kLightFakeSpot)) {
    error->sprintf("Light '%s' has unknown type %u", name, type);
    return false;
  }
  lightType = static_cast<int32_t>(type);
  // Checked before the loop, since the count bounds the writes to rooms; comparing unsigned also
  // refuses 0xFFFFFFF0, which would be -16 once cast.
  if (rooms32 > static_cast<uint32_t>(kPortalLightRoomCapacity)) {
    error->sprintf("Light '%s' reaches %u rooms, at most %d allowed", name, rooms32,
                   kPortalLightRoomCapacity);
    return false;
  }
  for (uint32_t i = 0; i < rooms32; ++i) {
    int32_t room = 0;
    if (!in.integer(room)) {
      error->sprintf("Light '%s' room list is truncated", name);
      return false;
    }
    if (room < 0 || room >= roomLimit) {
      error->sprintf("Light '%s' names room %d of %d", name, room, roomLimit);
      return false;
    }
    rooms[i] = room;
  }
  // Set only after the whole list has passed, so a refusal inside the loop leaves the light
  // reaching no rooms.
  roomCount = static_cast<int32_t>(rooms32);
  char textures[3][kLightTextureNameField];
  for (auto& field : textures) {
    if (!in.bytes(field, kLightTextureNameField)) {
      error->sprintf("Light '%s' texture names are truncated", name);
      return false;
    }
    if (!terminatedWithin(field, kLightTextureNameField)) {
      error->sprintf("Light '%s' texture name is not terminated within its %d bytes", name,
                     kLightTextureNameField);
      return false;
    }
    if (field[0] != 0 && !isContentRelativeName(field)) {
      error->sprintf("Light '%s' texture name '%s' is not a relative name", name, field);
      return false;
    }
  }
  // All three names are checked before the first is set, so a bad third name leaves no texture
  // slot taken for the other two.
  setFalloffTexture(textures[0]);
  setLightTexture(textures[1]);
  setExtraTexture(textures[2]);
  deriveSize();
  return true;
}

void CPortalLight::saveBinary(COutStream* stream) const {
  putField(stream, name, kLightNameSize);
  putVector(stream, center);
  putFloat(stream, orient.x);
  putFloat(stream, orient.y);
  putFloat(stream, orient.z);
  putFloat(stream, focalLength);
  putWord(stream, static_cast<uint32_t>(lightType));
  putWord(stream, color);
  putFloat(stream, innerFalloff);
  putFloat(stream, fallOff);
  putWord(stream, lightSetFlag);
  putWord(stream, lightFlag2);
  putWord(stream, lightActorFlag);
  putWord(stream, castActorShadows);
  putWord(stream, castSetShadows);
  putWord(stream, skipFlag);
  putFloat(stream, nearClip);
  putVector(stream, size);
  putFloat(stream, intensity);
  putWord(stream, static_cast<uint32_t>(roomCount));
  for (int32_t i = 0; i < roomCount; ++i) putWord(stream, static_cast<uint32_t>(rooms[i]));
  putField(stream, falloffTexture != nullptr ? falloffTexture->name : nullptr,
           kLightTextureNameField);
  putField(stream, lightTexture != nullptr ? lightTexture->name : nullptr,
           kLightTextureNameField);
  putField(stream, extraTexture != nullptr ? extraTexture->name : nullptr,
           kLightTextureNameField);
}

bool CPortalLight::addRoom(int32_t room) {
  if (reachesRoom(room) || roomCount >= kPortalLightRoomCapacity) return false;
  rooms[roomCount++] = room;
  return true;
}

bool CPortalLight::removeRoom(int32_t room) {
  for (int32_t i = 0; i < roomCount; ++i) {
    if (rooms[i] == room) {
      // The ranges overlap, hence memmove; removing index 1 of 3 moves one entry down, and
      // removing the last moves none.
      std::memmove(rooms + i, rooms + i + 1, sizeof(int32_t) * size_t(roomCount - i - 1));
      --roomCount;
      return true;
    }
  }
  return false;
}

bool CPortalLight::reachesRoom(int32_t room) const {
  for (int32_t i = 0; i < roomCount; ++i) {
    if (rooms[i] == room) return true;
  }
  return false;
}

// Clamping first keeps the products in 0 to 255, so the cast is defined and no component carries
// into the next. 0.5 gives 127.5, cut to 127; NaN gives 0.
void CPortalLight::setColorFloat(float red, float green, float blue) {
  const uint32_t r = static_cast<uint32_t>(clampFloat(red, 0.0f, 1.0f) * 255.0f);
  const uint32_t g = static_cast<uint32_t>(clampFloat(green, 0.0f, 1.0f) * 255.0f);
  const uint32_t b = static_cast<uint32_t>(clampFloat(blue, 0.0f, 1.0f) * 255.0f);
  color = r * 65536u + g * 256u + b;
}

CVector CPortalLight::getColorFloat() const {
  return CVector(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((color >> 8) & 0xFF) / 255.0f,
                 static_cast<float>(color & 0xFF) / 255.0f);
}

// NaN ends up at -4, the lower bound.
void CPortalLight::setIntensityClamped(float value) {
  intensity = clampFloat(value, -4.0f, 4.0f);
}

// The count is compared unsigned, so 0xFFFFFFFF is refused instead of passing as -1; error is left
// alone when the count fits.
bool checkSetLightCount(uint32_t count, String* error) {
  if (count <= static_cast<uint32_t>(kPortalSetLightCapacity)) return true;
  error->sprintf("The set has %u lights, at most %d allowed", count, kPortalSetLightCapacity);
  return false;
}
