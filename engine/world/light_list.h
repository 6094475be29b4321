#pragma once

// CLightList: the dynamic lights of the current world step. Game code
// (actors, light bulbs, effect emitters, spinning props) builds a light and
// adds it while the world steps; the views offer every entry, in order, to
// the frame's display list. The list is emptied (clear) early in every world
// step, at level start and when the portal set frees its rooms; a light that
// is still wanted is added again at every step.
//
// There is one list in the program, reached through gLightList, which points
// at it from before the program's entry (CLightList::init sets it again).
//
// Adding never reports: a light whose reach is below 0.01 feet, or one past
// the 256th of a step, is dropped.
//
// Threads: the main thread only.

#include <cstdint>

#include "world/light_info.h"

/// Entries of the light list.
constexpr int32_t kLightListCapacity = 256;
/// The smallest reach (fallOff, feet) the list takes.
constexpr float kLightListMinReach = 0.01f;

class CLightList {
 public:
  int32_t count = 0;  ///< entries in use, 0-256
  SLightListEntry entries[kLightListCapacity];  ///< in order of addition

  /// Every entry's texture copies freed and the entry reset; gLightList :=
  /// this list; count 0.
  void init();
  /// count := 0. The entries' extraTexture copies stay until an entry is
  /// overwritten.
  void clear() { count = 0; }

  /// Copies the light and its blendMode into the next entry when its reach
  /// is at least 0.01 and the list has room; else nothing.
  void addLight(const SLightListEntry& entry);
  /// A spot light (type 0) at position looking along the angles, with the
  /// given focal length, reach (feet) and colour (0x00RRGGBB); the default
  /// spot falloff texture and the given light texture slot; blendMode 1 when
  /// blend is non-zero, else 0. The last argument is not read.
  void addSpot(const CVector& position, const CEulerAngles& angles, float focalLength,
               float reach, uint32_t colour, STextureRef* lightTextureSlot, uint32_t blend,
               uint32_t unused);
  /// An omni light (type 1) of the radius (feet) with both default omni
  /// textures. mode: 1 lights the set only, 2 actors only, anything else
  /// both; shadows casts where it lights; blendMode 1 when blend is non-zero,
  /// else 2.
  void addOmni(const CVector& position, float radius, uint32_t colour, int32_t mode,
               int32_t shadows, int32_t blend);
  /// addSpot with reach 255 and colour 0xFFFFFFFF.
  void addWhiteSpot(const CVector& position, const CEulerAngles& angles, float focalLength,
                    STextureRef* lightTextureSlot, uint32_t blend, uint32_t unused);
};

/// The program's light list.
extern CLightList* gLightList;
