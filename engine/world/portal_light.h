#pragma once

// CPortalLight: a light of the loaded portal set, with the rooms it reaches
// and a switch scripts turn it on and off with. The set holds at most 2000 of
// them; a set file asking for more is refused.
//
// The record in a set file, field by field (little-endian): name (32 bytes,
// zero-terminated inside the field), center (3 x f32), orient (3 x f32),
// focalLength, lightType (i32), color (u32), innerFalloff, fallOff,
// lightSetFlag, lightFlag2, lightActorFlag, castActorShadows,
// castSetShadows, skipFlag (u32 each), nearClip, size (3 x f32), intensity;
// the room count (u32, at most 64) and that many room indices (u32); the
// falloff, light and extra texture names (64 bytes each, zero-terminated
// inside the field). Then the light derives its sizes (deriveSize).
//
// Threads: the main thread only.

#include <cstdint>

#include "world/light_info.h"

class CInStream;
class COutStream;
class String;

/// Lights a portal set may hold.
constexpr int32_t kPortalSetLightCapacity = 2000;
/// Rooms one light may reach.
constexpr int32_t kPortalLightRoomCapacity = 64;
/// Bytes of a texture name field in the light record.
constexpr int32_t kLightTextureNameField = 64;

class CPortalLight : public CBasicLightInfo {
 public:
  int32_t roomCount = 0;
  int32_t rooms[kPortalLightRoomCapacity] = {};
  uint8_t enabled = 1;

  /// A default light (init), no rooms, enabled.
  CPortalLight();

  /// Reads the record above into a reset light. roomLimit: room indices must
  /// lie in 0 to roomLimit - 1. False with a text naming the fault for a
  /// short read, a room count above 64, a room index out of range, a light
  /// type outside 0-4, a name without its terminator inside the field or a
  /// texture name with a drive, a leading separator or "..".
  bool loadBinary(CInStream* stream, int32_t roomLimit, String* error);
  /// Writes the record above (the writer of set files uses it).
  void saveBinary(COutStream* stream) const;

  /// Adds a room once; false when the list is full (64) or the room is
  /// already there.
  bool addRoom(int32_t room);
  /// Removes a room keeping the others' order; false when absent.
  bool removeRoom(int32_t room);
  bool reachesRoom(int32_t room) const;
  void clearRooms() { roomCount = 0; }

  /// Scripts: each component clamped to 0-1, packed 0x00RRGGBB (truncated).
  void setColorFloat(float red, float green, float blue);
  /// The colour's bytes / 255.
  CVector getColorFloat() const;
  /// Scripts: intensity clamped to -4 to 4.
  void setIntensityClamped(float value);
};

/// True, or false with a text, for a light count a set file gives.
bool checkSetLightCount(uint32_t count, String* error);
