// The effects manager: effect cache, instance pool and handles, per-frame
// processing and rendering, the "_pyx" package handler, the memory report
// and the script functions.

#include "effects/effects_manager.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/core/fatal_error.h"
#include "base/core/qx_array.h"
#include "base/core/static_heap.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/file_stream.h"
#include "base/io/package.h"
#include "base/io/stream.h"
#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "base/math/vector.h"
#include "base/text/property_reader.h"
#include "effects/effect.h"
#include "effects/collision_modules.h"
#include "base/io/effect_cache_seam.h"
#include "effects/effects_heap.h"
#include "effects/emitter_modules.h"
#include "effects/force_modules.h"
#include "effects/lifetime_modules.h"
#include "effects/quad_renderer.h"
#include "effects/model_renderers.h"
#include "effects/ref_frame.h"
#include "effects/sound_modules.h"
#include "effects/strip_renderer.h"
#include "effects/variable.h"
#include "render/mini3d.h"
#include "script/script_vm.h"


namespace {

CPyrolumeManager g_manager;

StaticHeap<CEffectInstance, kMaxEffectInstances>& pool() {
  static StaticHeap<CEffectInstance, kMaxEffectInstances> records;
  return records;
}

// Owns the effects it points to: uncacheAllEffects deletes them. The order of entries is the order
// of loading, which countRunningByEffect uses to break ties.
QXArray<CEffect*>& cache() {
  static QXArray<CEffect*> effects;
  return effects;
}

// Effects whose resources are being bound right now: an effect that names
// itself (or a cycle of effects) as a child or collide effect reaches
// cacheEffect again while it is being cached, and must not recurse.
CEffect* g_beingCached[kMaxCachedEffects];
// Used as a stack: cacheResources pushes before binding and pops after, so the first
// g_beingCachedCount entries are the chain of effects now being bound.
int32_t g_beingCachedCount = 0;

bool isBeingCached(const CEffect* effect) {
  for (int32_t i = 0; i < g_beingCachedCount; ++i) {
    if (g_beingCached[i] == effect) return true;
  }
  return false;
}

// Binding can come back here through cacheSeam. If A names B and B names A, A and B are pushed in
// turn, and the second request for A returns at once because A is already on the stack.
void cacheResources(CEffect* effect) {
  if (isBeingCached(effect) || g_beingCachedCount == kMaxCachedEffects) return;
  g_beingCached[g_beingCachedCount++] = effect;
  effect->cache();
  --g_beingCachedCount;
}

// Compares the last four characters without regard to case. The length check comes first so that a
// shorter name never reads before its start.
bool hasExtensionEph(const char* name) {
  const size_t n = std::strlen(name);
  return n >= 4 && strcmpNoCase(name + n - 4, ".eph") == 0;
}

void releaseRecord(CEffectInstance* record) {
  // The record must let go of what it holds before its slot returns to the pool, where the next
  // startEffect may take it.
  record->state = eEffectState_Inactive;
  record->release();
  pool().free(record);
}

// Placement changes wake a sleeping instance.
void wake(CEffectInstance* record) {
  // Only Hibernating changes. A Released instance stays Released, so moving a stopped effect does
  // not start it again.
  if (record->state == eEffectState_Hibernating) record->state = eEffectState_Active;
}

// Fits cacheEffect to the two-argument callback set in init. Notes added to the list, such as the
// one for an .eph name, are dropped here; only the error string reaches the caller.
bool cacheSeam(const char* name, String& error) {
  CStrList errors;
  return Pyrolume::cacheEffect(name, error, errors);
}

void scriptCacheEffect(CMirtoArgs& args) {
  String error;
  CStrList errors;
  Pyrolume::cacheEffect(args.getString(0), error, errors);
}

// The result sits at offset 0, so the arguments begin at 4: the name at 4, the position at 8 and
// the orientation at 20, twelve bytes after the position. The void functions have no result slot
// and read their first argument at 0.
void scriptStartEffect(CMirtoArgs& args) {
  const CVector position = args.getVector(8);
  const CVector turn = args.getVector(20);
  const CEulerAngles angles(turn.x, turn.y, turn.z);
  args.setInt(0, static_cast<int32_t>(Pyrolume::startEffectByName(args.getString(4), position, angles)));
}

void scriptKillEffect(CMirtoArgs& args) { Pyrolume::killEffect(static_cast<HEffectInstance>(args.getInt(0))); }

}  // namespace

CPyrolumeManager* g_pyrolumeManager = &g_manager;

void CPyrolumeManager::init() {
  // A second start-up begins from nothing: no instance may outlive its heap.
  Pyrolume::uncacheAllEffects();
  initEffectsHeap();
  nameBuiltinVariables();
  registerCollisionModules();
  registerSoundModules();
  registerEmitterModules();
  registerLifetimeModules();
  registerForceModules();
  registerQuadRenderer();
  registerStripRenderer();
  registerModelRenderers();
  setSkeletalModelLoader(&loadSkinnedModelBones);
  setEffectCacheFunction(cacheSeam);
}

void CPyrolumeManager::shutdown() {
  // Instances go first because their data lives in the effects heap, which the last step frees.
  Pyrolume::uncacheAllEffects();
  setSkeletalModelLoader(nullptr);
  setEffectCacheFunction(nullptr);
  shutdownEffectsHeap();
}

// Serials run from 1 to 65535, since a handle keeps only 16 bits for them and getInstance treats 0
// as invalid. After 65535 the counter reaches 65536 and is set back to 1.
uint32_t CPyrolumeManager::nextSerial() {
  ++m_serial;
  if (m_serial > 65535u || m_serial == 0) m_serial = 1;
  return m_serial;
}

// Splits the handle into slot and serial: 0x0003002A is slot 3, serial 42. The serial must match
// the one in the record, so a handle kept after its instance ended does not reach the instance
// that later took the slot.
CEffectInstance* CPyrolumeManager::getInstance(HEffectInstance handle) {
  if (handle == 0) return nullptr;
  const uint32_t slot = (handle >> 16) & 0x7FFFu;
  const uint32_t serial = handle & 0xFFFFu;
  if (slot >= static_cast<uint32_t>(kMaxEffectInstances) || serial == 0) return nullptr;
  if (!pool().isInUse(static_cast<int32_t>(slot))) return nullptr;
  CEffectInstance* record = pool().recordAt(static_cast<int32_t>(slot));
  return record->serial == serial ? record : nullptr;
}

namespace Pyrolume {

// A linear search without regard to case. It also finds effects that were read from a package but
// whose resources are not bound yet, so callers must check isCached themselves.
CEffect* findEffect(const char* name) {
  for (CEffect* effect : cache()) {
    if (strcmpNoCase(effect->effectName.c_str(), name) == 0) return effect;
  }
  return nullptr;
}

// Counts used slots, including Inactive records that processEffects has not yet returned to the
// pool.
int32_t getRunningCount() { return pool().usedCount(); }
int32_t getCachedEffectCount() { return cache().count(); }

// Walks the whole pool once per cached effect. Released and hibernating instances are counted in
// running as well, so those two figures are parts of it, not additions. The name pointers belong
// to the effects and last only until these are uncached.
int32_t countRunningByEffect(SRunningEffectCount* out, int32_t max) {
  if (out == nullptr || max <= 0) return 0;
  std::vector<SRunningEffectCount> counts;
  for (const CEffect* effect : cache()) {
    SRunningEffectCount entry = {effect, effect->effectName.c_str(), 0, 0, 0};
    for (CEffectInstance* record = pool().usedHead(); record != nullptr; record = pool().nextUsed(record)) {
      if (record->effect != effect || record->state == eEffectState_Inactive) continue;
      ++entry.running;
      if (record->state == eEffectState_Released) ++entry.released;
      if (record->state == eEffectState_Hibernating) ++entry.hibernating;
    }
    if (entry.running > 0) counts.push_back(entry);
  }
  // Stable: equal counts keep the cache order.
  std::stable_sort(counts.begin(), counts.end(),
                   [](const SRunningEffectCount& a, const SRunningEffectCount& b) { return a.running > b.running; });
  // Cutting after the sort keeps the largest counts: running counts 2, 5, 2 with max 2 give 5 and
  // then the first of the two 2s.
  const int32_t filled = std::min(max, static_cast<int32_t>(counts.size()));
  std::copy_n(counts.begin(), filled, out);
  return filled;
}

// True means the caller may go on, not that an effect was loaded: an empty name and an .eph name
// both answer true without adding anything to the cache. False comes with a message in error.
bool cacheEffect(const char* name, String& error, CStrList& errors) {
  if (name == nullptr || name[0] == '\0') return true;
  if (hasExtensionEph(name)) {
    errors.addf("Ephemera no longer supported.  Please replace '%s' with a Pyrolume effect.", name);
    return true;
  }
  // An effect read from a package is known but not bound, and gets its resources here. Looking it
  // up before the limit check lets known effects succeed even when the cache is full.
  if (CEffect* known = findEffect(name)) {
    if (!known->isCached()) cacheResources(known);
    return true;
  }
  if (cache().count() >= kMaxCachedEffects) {
    error = String::makeFormatted("Too many effects already cached (%d)", kMaxCachedEffects);
    return false;
  }
  auto* effect = new (std::nothrow) CEffect();
  if (effect == nullptr) {
    error = "Out of Memory";
    return false;
  }
  CInStreamFile stream;
  if (!stream.openInFolder("fx", name, false)) {
    delete effect;
    error = String::makeFormatted("Can't open '%s'", name);
    return false;
  }
  String readError;
  bool ok = false;
  {
    // The inner block ends the reader's life before the stream it reads from is closed or
    // destroyed.
    CReader reader(&stream);
    ok = effect->read(reader, readError);
  }
  if (!ok) {
    delete effect;
    error = String::makeFormatted("Effect '%s': %s", name, readError.c_str());
    return false;
  }
  stream.close();
  // The name and the cache entry must be in place before the resources are bound. An effect that
  // names itself is then found by findEffect; otherwise each nested request would open and read
  // the file again without end.
  effect->effectName = name;
  cache().add(effect);
  cacheResources(effect);
  return true;
}

HEffectInstance startEffect(const char* name, uint32_t group) {
  if (pool().usedCount() >= pool().capacity()) return 0;
  if (name == nullptr) return 0;
  CEffect* effect = findEffect(name);
  if (effect == nullptr) return 0;
  // Being in the cache list is not enough: an effect from a package must go through cacheEffect
  // before it can start.
  if (!effect->isCached()) {
    FATAL_ERROR("PYROLUME: Trying to start effect %s but it hasn't been cached.", name);
    return 0;
  }
  CEffectInstance* record = pool().allocate();
  record->frames.forget();
  // Slots are reused and reset clears the record, so the new values may be written only after it.
  record->reset();
  const uint32_t serial = g_pyrolumeManager->nextSerial();
  record->serial = serial;
  record->group = group;
  record->effect = effect;
  record->duration = effect->duration;
  record->state = eEffectState_Active;
  // Slot 3 with serial 42 gives 0x0003002A. The serial is never 0, so even slot 0 yields a handle
  // different from the failure value 0.
  const HEffectInstance handle = static_cast<uint32_t>(pool().slotOf(record)) << 16 | serial;
  // The failed instance is removed through its handle, which works only because the serial is
  // already stored in the record.
  if (!effect->instantiate(*record)) {
    killEffect(handle);
    return 0;
  }
  return handle;
}

HEffectInstance startEffectByName(const char* name, CVector position, CEulerAngles angles) {
  const HEffectInstance handle = startEffect(name, 0);
  // Looks the name up again to tell an unknown effect, which sets the script error, from a known
  // one that could not start.
  if (handle == 0 && (name == nullptr || findEffect(name) == nullptr)) {
    setNativeError(String::makeFormatted("Cannot find effect '%s', did you cache it?", name ? name : "").c_str(), -10);
    return 0;
  }
  // A full pool answers 0 without a message.
  if (handle == 0) return 0;
  // Placement follows the start, so instantiate has run with the position at the origin and the
  // identity orientation.
  setEffectPositionAngles(handle, &position, &angles);
  return handle;
}

// Ends the instance at once and frees its slot, unlike stopEffect. The handle is dead from here on
// and a second call answers false.
bool killEffect(HEffectInstance handle) {
  CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr) return false;
  releaseRecord(record);
  return true;
}

bool killEffectInstance(HEffectInstance handle) { return killEffect(handle); }

// Only marks the instance. It keeps its slot, is still processed and drawn, and counts as active
// until its state becomes Inactive.
bool stopEffect(HEffectInstance handle) {
  CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr) return false;
  record->state = eEffectState_Released;
  return true;
}

bool isEffectActive(HEffectInstance handle) {
  const CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr) return false;
  return record->state == eEffectState_Released || record->state == eEffectState_Active ||
         record->state == eEffectState_Hibernating;
}

bool setEffectPosition(HEffectInstance handle, const CVector* position) {
  CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr || position == nullptr) return false;
  record->position = *position;
  wake(record);
  return true;
}

bool setEffectOrientation(HEffectInstance handle, const CEulerAngles* angles) {
  CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr || angles == nullptr) return false;
  record->orientation.setEulerAngles(*angles);
  wake(record);
  return true;
}

bool setEffectOrientationMatrix(HEffectInstance handle, const CMatrix* matrix) {
  CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr || matrix == nullptr) return false;
  record->orientation = *matrix;
  wake(record);
  return true;
}

// The position is written first, so null angles answer false with the instance already moved.
bool setEffectPositionAngles(HEffectInstance handle, const CVector* position, const CEulerAngles* angles) {
  if (!setEffectPosition(handle, position)) return false;
  return setEffectOrientation(handle, angles);
}

bool setEffectDuration(HEffectInstance handle, float seconds) {
  CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr) return false;
  record->duration = seconds;
  return true;
}

// -1 stands for a handle without a live instance.
float getEffectDuration(HEffectInstance handle) {
  const CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  return record == nullptr ? -1.0f : record->duration;
}

// Stores the pointers, not the values behind them, so both objects must outlive the attachment.
// The owner matrix is cleared so that nothing remains from an earlier bone attachment.
bool attachEffectToTransform(HEffectInstance handle, const CVector* position, const CMatrix* matrix) {
  CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr) return false;
  record->attachMode = eEffectAttach_Transform;
  record->attachTarget = position;
  record->attachSecond = matrix;
  record->attachOwnerMatrix = nullptr;
  wake(record);
  return true;
}

bool attachEffectToBoneByName(HEffectInstance handle, const IEffectSkinnedModel* model, const CVector* ownerPosition,
                              const CMatrix* ownerMatrix, const char* tag) {
  CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr || tag == nullptr) return false;
  const size_t length = std::strlen(tag);
  // Equal length is refused too, because the terminator needs a byte. The check precedes the
  // writes, so a refused tag leaves the current attachment as it was.
  if (length >= sizeof(record->attachTag)) return false;
  record->attachMode = eEffectAttach_Bone;
  record->attachTarget = model;
  record->attachSecond = ownerPosition;
  record->attachOwnerMatrix = ownerMatrix;
  // A bone of -1 with a filled tag means that the bone is given by name; attachEffectToBone stores
  // the reverse, an index with an empty tag.
  record->attachBone = -1;
  std::memcpy(record->attachTag, tag, length + 1);
  wake(record);
  return true;
}

bool attachEffectToBone(HEffectInstance handle, const IEffectSkinnedModel* model, const CVector* ownerPosition,
                        const CMatrix* ownerMatrix, int32_t bone) {
  CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr) return false;
  record->attachMode = eEffectAttach_Bone;
  record->attachTarget = model;
  record->attachSecond = ownerPosition;
  record->attachOwnerMatrix = ownerMatrix;
  record->attachBone = bone;
  record->attachTag[0] = '\0';
  wake(record);
  return true;
}

bool detachEffect(HEffectInstance handle) {
  CEffectInstance* record = g_pyrolumeManager->getInstance(handle);
  if (record == nullptr) return false;
  // The stored pointers stay but the mode no longer selects them. The position and orientation are
  // untouched, and a hibernating instance is not woken.
  record->attachMode = eEffectAttach_None;
  return true;
}

void processEffects(float dt, uint32_t group) {
  for (CEffectInstance* record = pool().usedHead(); record != nullptr;) {
    CEffectInstance* next = pool().nextUsed(record);
    // Only the given group advances, so each group can run on its own time step. Records that end
    // here keep their slots until the second loop.
    if (record->group == group && record->state != eEffectState_Inactive) record->effect->process(dt, *record);
    record = next;
  }
  // Instances that ended during this pass (or were left Inactive) go back
  // to the pool now, whatever their group.
  for (CEffectInstance* record = pool().usedHead(); record != nullptr;) {
    // The successor is read before the release, which takes the record off the used list.
    CEffectInstance* next = pool().nextUsed(record);
    if (record->state == eEffectState_Inactive) releaseRecord(record);
    record = next;
  }
}

void setViewPoint(const CVector* position, const CEulerAngles* angles) {
  if (position == nullptr || angles == nullptr) return;
  setEffectsViewPoint(*position, *angles);
}

void renderEffectsFrom(CChunkDisplayList& displayList, const CVector& cameraPosition,
                       const CEulerAngles& cameraAngles) {
  // The view point is set before any effect renders, so that they all draw for this camera.
  setViewPoint(&cameraPosition, &cameraAngles);
  for (CEffectInstance* record = pool().usedHead(); record != nullptr; record = pool().nextUsed(record)) {
    // Only group 0 is drawn here; instances of other groups are processed but skipped.
    if (record->group == 0 && record->state != eEffectState_Inactive) record->effect->render(displayList, *record);
  }
}

void renderEffects(CChunkDisplayList& displayList) {
  float p[3];
  float a[3];
  CMini3D::getCameraPosition(p);
  CMini3D::getCameraAngles(a);
  renderEffectsFrom(displayList, CVector(p[0], p[1], p[2]), CEulerAngles(a[0], a[1], a[2]));
}

// Starts from the head each time, since releasing a record removes it from the list. The loop ends
// when no used record is left.
void killAllEffects() {
  while (CEffectInstance* record = pool().usedHead()) releaseRecord(record);
}

void uncacheAllEffects() {
  // Running instances point to their effects, so they must be gone before the effects are deleted.
  killAllEffects();
  for (CEffect* effect : cache()) delete effect;
  // Replacing the array drops the pointers just deleted; left in place, the next findEffect would
  // follow them.
  cache() = QXArray<CEffect*>();
}

// The total line is printed in either mode; verbose adds the table of single effects. Sizes are
// divided by 1024, so 1536 bytes show as 1.50K.
void printMemoryReport(COutStream* stream, bool verbose) {
  int32_t total = 0;
  if (verbose) {
    COutStream::printf(stream, "-- Pyrolume ---------------------------------------\n");
    COutStream::printf(stream, "%-40s  %10s\n", "Name", "Bytes");
  }
  for (const CEffect* effect : cache()) {
    const int32_t size = effect->getMemorySize();
    total += size;
    if (verbose) {
      COutStream::printf(stream, "%-40s  %8.2fK\n", effect->effectName.c_str(), static_cast<double>(size) / 1024.0);
    }
  }
  if (verbose) COutStream::printf(stream, "--------------\n");
  const String label = String::makeFormatted("Total for %d Pyrolume (.PYX) particle effects", cache().count());
  COutStream::printf(stream, "%-40s  %8.2fKB\n", label.c_str(), static_cast<double>(total) / 1024.0);
}

// Reads the effect but does not bind its resources; a later cacheEffect with the same name does
// that without opening a file. An effect that fails to read is dropped without a message.
void loadPackageEffect(uint32_t, const char* name, CInStream* stream) {
  if (name == nullptr || stream == nullptr) return;
  // The copy already in the cache wins over the package's, so running instances keep a valid
  // effect.
  if (findEffect(name) != nullptr || cache().count() >= kMaxCachedEffects) return;
  auto* effect = new (std::nothrow) CEffect();
  if (effect == nullptr) {
    FATAL_ERROR("PYROLUME: Out of memory\n");
    return;
  }
  String error;
  bool ok = false;
  {
    CReader reader(stream);
    ok = effect->read(reader, error);
  }
  if (!ok) {
    delete effect;
    return;
  }
  effect->effectName = name;
  cache().add(effect);
}

void registerPackageHandler() { addPackageLoadHandler("_pyx", loadPackageEffect); }

// The declared signatures fix the argument offsets that the handlers read, so a changed parameter
// list needs the matching handler changed too.
void registerScriptFunctions() {
  MirtoVirtualMachine::declareNative(nullptr, "void cacheEffect(string effectName)", scriptCacheEffect);
  MirtoVirtualMachine::declareNative(nullptr, "int startEffect(string effectName, vector position, vector orientation)",
                                     scriptStartEffect);
  MirtoVirtualMachine::declareNative(nullptr, "void killEffect(int handle)", scriptKillEffect);
}

}  // namespace Pyrolume
