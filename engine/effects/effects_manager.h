#pragma once

// The effects manager: the cache of loaded effects (at most 256 names), the
// pool of 256 running instances with their handles, and the game's free
// functions in the namespace Pyrolume that start, move, attach, stop, kill,
// advance and render effects.
//
// A handle holds the record's slot in bits 16-30 and its serial (1 to 65535,
// never 0) in bits 0-15; it is valid while the slot still carries that
// serial, so a killed instance's handle goes stale at once. Every operation
// on an invalid handle returns false (or -1.0 for a duration) and changes
// nothing.
//
// Main thread only; nothing locks.

#include <cstdint>

#include "base/core/engine_string.h"
#include "effects/effect_instance.h"

class CChunkDisplayList;
class CEffect;
class CEulerAngles;
class COutStream;
class CStrList;
class CVector;
class CMatrix;

using HEffectInstance = uint32_t;

/// Most effects the cache holds, and most instances that run at once.
constexpr int32_t kMaxCachedEffects = 256;
constexpr int32_t kMaxEffectInstances = 256;

class CPyrolumeManager {
 public:
  CPyrolumeManager() = default;

  /// Takes the effects heap, names the built-in variables, registers the
  /// module kinds this library implements and installs the cache seam.
  static void init();
  /// Kills every instance, deletes every cached effect, frees the heap.
  static void shutdown();

  /// The record of a valid handle; null otherwise.
  CEffectInstance* getInstance(HEffectInstance handle);
  /// The next serial: 1 after 65535, never 0.
  uint32_t nextSerial();
  /// Sets the counter (the next serial is value + 1, wrapping); tests.
  void setSerialCounter(uint32_t value) { m_serial = value; }

 private:
  uint32_t m_serial = 65535;
};

/// The one manager.
extern CPyrolumeManager* g_pyrolumeManager;

namespace Pyrolume {

/// Loads the effect into the cache and binds its resources.
bool cacheEffect(const char* name, String& error, CStrList& errors);
/// Starts a cached effect at the origin; 0 when the pool is full or the name
/// is not cached. A loaded but uncached effect is fatal.
HEffectInstance startEffect(const char* name, uint32_t group);
/// Starts in group 0 and places the instance.
HEffectInstance startEffectByName(const char* name, CVector position, CEulerAngles angles);
bool killEffect(HEffectInstance handle);
bool killEffectInstance(HEffectInstance handle);
bool stopEffect(HEffectInstance handle);
bool isEffectActive(HEffectInstance handle);
bool setEffectPosition(HEffectInstance handle, const CVector* position);
bool setEffectOrientation(HEffectInstance handle, const CEulerAngles* angles);
bool setEffectOrientationMatrix(HEffectInstance handle, const CMatrix* matrix);
bool setEffectPositionAngles(HEffectInstance handle, const CVector* position, const CEulerAngles* angles);
bool setEffectDuration(HEffectInstance handle, float seconds);
/// -1.0 for an invalid handle.
float getEffectDuration(HEffectInstance handle);
bool attachEffectToTransform(HEffectInstance handle, const CVector* position, const CMatrix* matrix);
/// Tag names of 24 characters or more are refused (a cut name could match
/// another tag).
bool attachEffectToBoneByName(HEffectInstance handle, const IEffectSkinnedModel* model, const CVector* ownerPosition,
                              const CMatrix* ownerMatrix, const char* tag);
bool attachEffectToBone(HEffectInstance handle, const IEffectSkinnedModel* model, const CVector* ownerPosition,
                        const CMatrix* ownerMatrix, int32_t bone);
bool detachEffect(HEffectInstance handle);
/// Advances the group's instances, newest first; every record left
/// Inactive (of any group) is freed in the same pass.
void processEffects(float dt, uint32_t group);
void setViewPoint(const CVector* position, const CEulerAngles* angles);
/// Renders group 0 into the view's display list, with the view point taken
/// from the immediate-mode layer's camera.
void renderEffects(CChunkDisplayList& displayList);
/// As renderEffects with a view point given by the caller.
void renderEffectsFrom(CChunkDisplayList& displayList, const CVector& cameraPosition,
                       const CEulerAngles& cameraAngles);
void killAllEffects();
void uncacheAllEffects();
void printMemoryReport(COutStream* stream, bool verbose);
/// Registers the package handler of "_pyx" entries.
void registerPackageHandler();
/// The "_pyx" package handler (loads without caching resources).
void loadPackageEffect(uint32_t tag, const char* name, class CInStream* stream);
/// Registers "cacheEffect", "startEffect" and "killEffect" with the script machine.
void registerScriptFunctions();

/// Instances in use; cached effects (tests and reports).
int32_t getRunningCount();

/// The instances in use of one cached effect, by state.
struct SRunningEffectCount {
  const CEffect* effect;
  const char* name;     ///< the name it was cached under
  int32_t running;      ///< every state but Inactive
  int32_t released;
  int32_t hibernating;
};
/// Counts the instances in use by effect, the most running first (equal
/// counts in the order the effects were cached). Fills at most max entries
/// and returns how many it filled (reports: which effects pile up).
int32_t countRunningByEffect(SRunningEffectCount* out, int32_t max);
int32_t getCachedEffectCount();
/// The cached effect of that name (case-insensitive); null when absent.
CEffect* findEffect(const char* name);

}  // namespace Pyrolume
