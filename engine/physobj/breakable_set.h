#pragma once

// CBreaker: a breakable element of the level's portal set (a window, a
// crate, a shelf) made of the portal set's own meshes rather than an actor.
// It takes damage up to its hit points, shows its damage stages by hiding
// and showing meshes (flag 0x1000 of the mesh and item records), knocks out
// pieces as it weakens (they fly as pooled chunks, flying_chunks.h) and
// breaks once its damage reaches its hit points.
//
// Stored form inside the portal-set file, little-endian: u32 version (11);
// name, 32 bytes; u32 properties version (3); maxHitPoints, damageThreshold,
// weightInLbs (f32); onGetHurt and onBroken event commands in their binary
// form; breakSoundName, effectName, chunkSoundName as serialised strings;
// u32 property value; orientation (3 f32); index (i32); bounds (6 f32,
// minimum then maximum); u32 chunk count; u32 reference count; chunks of 44
// bytes (type u32, stage i32, orientation, position, size: 3 f32 each);
// references of 6 bytes (chunk i16, room i16, item u16: bit 15 set names
// an item record, else a mesh).
//
// Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/core/qx_array.h"
#include "base/math/angles.h"
#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "base/math/xform.h"
#include "script/event_command.h"
#include "sound/sound_handle.h"

class CInStream;
class CGeomContainer;
struct SDamageInfo;

/// Chunk types.
constexpr uint32_t kBreakerChunkIntact = 1;
constexpr uint32_t kBreakerChunkStage = 2;
constexpr uint32_t kBreakerChunkBroken = 3;
constexpr uint32_t kBreakerChunkKnockOut = 4;
constexpr uint32_t kBreakerChunkLoose = 5;
constexpr uint32_t kBreakerChunkAlways = 6;
/// Chunk states.
constexpr uint32_t kBreakerChunkHidden = 0;
constexpr uint32_t kBreakerChunkShown = 1;
constexpr uint32_t kBreakerChunkFlying = 2;

constexpr uint32_t kBreakerVersion = 11;
constexpr uint32_t kBreakerPropertiesVersion = 3;
constexpr int32_t kBreakerChunkStoredSize = 44;
constexpr int32_t kBreakerRefStoredSize = 6;
constexpr uint16_t kBreakerRefItemBit = 0x8000;

class CBreakerProperties {
 public:
  CBreakerProperties();
  /// Names cleared, events unbound, the defaults restored.
  void reset();
  /// Reads the properties (from the properties version on) and caches both
  /// sounds. A version other than 3 is fatal; false with a text when the
  /// stream ends.
  bool loadBinary(CInStream* stream, String& error);

  float maxHitPoints;
  float damageThreshold;
  float weightInLbs;
  CEventCommand onGetHurt;
  CEventCommand onBroken;
  String breakSoundName;
  HSound breakSound;
  String effectName;
  String chunkSoundName;
  HSound chunkSound;
  uint32_t value;
};

struct SBreakerChunk {
  uint32_t type = 0;
  int32_t stage = -1;
  uint32_t state = kBreakerChunkHidden;
  CXform transform;  ///< placement relative to rest while flying; identity otherwise
  CEulerAngles orientation{0, 0, 0};
  CVector position{0, 0, 0};
  CVector size{0, 0, 0};
  CGeomContainer* geoms = nullptr;  ///< owned, released with the chunk
};

struct SBreakerMeshRef {
  int16_t chunk = 0;
  int16_t room = 0;
  uint16_t item = 0;
};

class CBreaker {
 public:
  CBreaker();
  ~CBreaker();
  CBreaker(const CBreaker&) = delete;
  CBreaker& operator=(const CBreaker&) = delete;

  /// Reads the stored form. A bad version is fatal; counts larger than the
  /// bytes left, a reference to a chunk that does not exist and a short
  /// stream return false with a text.
  bool loadBinary(CInStream* stream, String& error);
  /// Caches the break effect.
  bool cache(String& error);
  void resetState();
  /// Takes a hit; false when refused (a repeated id, broken, below the
  /// threshold).
  bool applyDamage(SDamageInfo* damage);
  /// Frees chunks and references and resets the breaker.
  void release();
  void computeStage();
  void updateVisibility();
  void knockOutChunk(int32_t chunk, const SDamageInfo* damage);
  /// Script "die": a hit of the larger of maxHitPoints and damageThreshold.
  void die();
  void setCurrentDamage(float damage);
  void setEnabled(bool enabled);

  /// Chunk state and placement as the flying chunks set them.
  void setChunkState(int32_t chunk, uint32_t state);
  void setChunkTransform(int32_t chunk, const CXform& transform);

  void getBoundsCentre(CVector& out) const;
  /// 188 + 116 per chunk + 6 per reference.
  int32_t getMemorySize() const;

  const char* getName() const { return m_name; }
  CBreakerProperties& properties() { return m_properties; }
  int32_t getChunkCount() const { return m_chunks.count(); }
  SBreakerChunk& chunk(int32_t index) { return m_chunks[index]; }
  int32_t getRefCount() const { return m_refs.count(); }
  const SBreakerMeshRef& ref(int32_t index) const { return m_refs[index]; }
  int32_t getStage() const { return m_stage; }
  int32_t getStageCount() const { return m_stageCount; }
  float getDamage() const { return m_damage; }
  bool isBroken() const { return m_broken != 0; }
  bool isEnabled() const { return m_enabled != 0; }
  bool hasIntactChunks() const { return m_hasIntactChunks != 0; }
  const CBoundingBox& getBounds() const { return m_bounds; }
  const CEulerAngles& getOrientation() const { return m_orientation; }
  int32_t getIndex() const { return m_index; }
  /// The breaker's place in the loaded set's breaker list (-1: none).
  void setSetSlot(int32_t slot) { m_setSlot = slot; }
  int32_t getSetSlot() const { return m_setSlot; }

  /// Declares the script class "CBreaker" and binds its methods. Once at
  /// start-up, after the script machine.
  static void registerMirtoNatives();
  /// The script reference of a breaker (for the portal set's scripts) and
  /// back; 0 / null for none.
  static uint32_t getScriptRef(CBreaker* breaker);
  static CBreaker* fromScriptRef(uint32_t ref);
  /// Byte offset inside a breaker of one of its property floats, as the
  /// script members "maxHitPoints", "damageThreshold" and "weightInLbs" see it.
  static int32_t memberOffset(float CBreakerProperties::*member);
  /// Bytes of a breaker scripts reach: up to the last member float.
  static int32_t scriptWindowSize();

 private:
  void afterLoad();
  void knockOutNearest(const SDamageInfo& damage, int32_t keepShown);

  char m_name[32] = {};
  CBreakerProperties m_properties;
  QXArray<SBreakerChunk> m_chunks;
  QXArray<SBreakerMeshRef> m_refs;
  uint32_t m_lastDamageId = 0;
  int32_t m_index = -1;
  int32_t m_setSlot = -1;
  CBoundingBox m_bounds{CVector(1e37f, 1e37f, 1e37f), CVector(-1e37f, -1e37f, -1e37f)};
  CEulerAngles m_orientation{0, 0, 0};
  int32_t m_stageCount = 0;
  float m_damage = 0.0f;
  uint8_t m_broken = 0;
  int32_t m_stage = 0;
  uint8_t m_enabled = 1;
  uint8_t m_hasIntactChunks = 0;
};
