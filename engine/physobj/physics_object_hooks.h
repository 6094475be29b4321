#pragma once

// What physics objects and breakable set objects need of systems that live
// elsewhere, as narrow interfaces with installable implementations: sound
// playing, effects, the game's drawing switches and the display list's part
// records. The defaults play through the sound system, start effects through
// the actor host and draw nothing; tests install recording stand-ins.
//
// Main thread only.

#include <cstdint>

#include "base/math/angles.h"
#include "base/math/bounding_box.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"

class CModel;
class HSound;
class IDisplayList;

/// Sounds started at a world position (feet). Instances are the sound
/// system's 32-bit instance values; 0 is none.
class IPhysicsObjectAudio {
 public:
  virtual ~IPhysicsObjectAudio() = default;
  virtual bool isValid(const HSound& sound) = 0;
  /// Starts the sound at the position; answers the instance (0 when it did
  /// not start).
  virtual uint32_t play(const HSound& sound, const CVector& position) = 0;
  virtual bool isPlaying(uint32_t instance) = 0;
  virtual void stop(uint32_t instance) = 0;
  virtual void setPosition(uint32_t instance, const CVector& position) = 0;
  /// Pitch as a playback-rate ratio; volume 0..1.
  virtual void setPitch(uint32_t instance, float pitch) = 0;
  virtual void setVolume(uint32_t instance, float volume) = 0;
  /// Velocity of a positioned instance (feet per second), for its Doppler
  /// shift.
  virtual void setVelocity(uint32_t instance, const CVector& velocity) = 0;
  /// The caller's word kept with the instance (an owner's entity handle:
  /// slot in the low half, serial above).
  virtual void setUserData(uint32_t instance, uint32_t userData) = 0;
};

/// Effects started once at a place (feet, radians).
class IPhysicsObjectEffects {
 public:
  virtual ~IPhysicsObjectEffects() = default;
  virtual void startEffect(const char* name, const CVector& position, const CEulerAngles& angles) = 0;
};

/// One model part a physics object draws.
struct SPhysicsPartDraw {
  const CModel* model;
  int32_t part;
};

/// The display-list operations a physics object's drawing uses.
class IPhysicsPartDisplayList {
 public:
  virtual ~IPhysicsPartDisplayList() = default;
  virtual void pushMatrix(const CVector& position, const CMatrix& rotation) = 0;
  virtual void popMatrix() = 0;
  /// Classifies a box in the top matrix's frame; answers the visibility bits.
  virtual uint32_t classifyBounds(const CBoundingBox& box, uint32_t flags) = 0;
  /// Adds a record drawing the parts (copied) under the top matrix with the
  /// record flags; answers it, null when the list is full.
  virtual void* addPartRecord(const SPhysicsPartDraw* parts, int32_t count, uint32_t flags) = 0;
  /// The opaque record draws the blended one after itself.
  virtual void linkRecords(void* opaque, void* blended) = 0;
  /// Wraps the record so the layer's global opacity is multiplied by alpha
  /// while it draws.
  virtual void addFadeHook(void* record, float alpha) = 0;
};

/// Installs the implementations (not owned); null restores the default.
void setPhysicsObjectAudio(IPhysicsObjectAudio* audio);
IPhysicsObjectAudio& physicsObjectAudio();
void setPhysicsObjectEffects(IPhysicsObjectEffects* effects);
IPhysicsObjectEffects& physicsObjectEffects();

/// How the renderer's display list offers part records; null (the default)
/// draws nothing.
using PhysicsPartDisplayListResolver = IPhysicsPartDisplayList* (*)(IDisplayList* list);
void setPhysicsPartDisplayListResolver(PhysicsPartDisplayListResolver resolver);
PhysicsPartDisplayListResolver getPhysicsPartDisplayListResolver();

/// The game object's switch that hides every physics object, and the global
/// switch that draws them (default on).
extern bool g_hidePhysicsObjects;
extern bool g_drawPhysicsObjects;
