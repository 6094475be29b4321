/*
 * Implements the handle classes that let other code name cached samples, sound definitions and
 * playing instances by number. HSample and HSound keep reference counts in the global
 * g_sampleCache and g_soundBank in step with the index they hold. HSound's start methods have
 * g_soundEngine fill an HSoundInstance, then use that object's setters for position and user data.
 * HSoundInstance counts nothing: it looks its value up in the engine on every call and reports
 * false or 0 when nothing is found.
 */
#include "sound/sound_handle.h"

#include "base/core/str_list.h"
#include "sound/sample_cache.h"
#include "sound/sound_definition.h"
#include "sound/sound_engine.h"

// ---------------------------------------------------------------- HSample

namespace {

// Index -1, an index past the table and a cache that is not ready are skipped here, so callers can
// pass whatever index they hold. The drop below applies the same test.
void addSampleReference(int32_t index) {
  if (index >= 0 && index < kSampleCacheSize && g_sampleCache.isReady()) ++g_sampleCache.entry(index).referenceCount;
}

void dropSampleReference(int32_t index) {
  if (index >= 0 && index < kSampleCacheSize && g_sampleCache.isReady()) --g_sampleCache.entry(index).referenceCount;
}

void addSoundReference(int32_t index) {
  if (index >= 0 && index < g_soundBank.count()) ++g_soundBank.get(index).referenceCount;
}

void dropSoundReference(int32_t index) {
  if (index >= 0 && index < g_soundBank.count()) --g_soundBank.get(index).referenceCount;
}

}  // namespace

// A new handle has no earlier reference to give up, so this only adds one instead of going through
// assignIndex.
HSample::HSample(const HSample& other) : m_index(other.m_index) { addSampleReference(m_index); }

HSample& HSample::operator=(const HSample& other) {
  assign(other);
  return *this;
}

HSample::~HSample() { releaseReference(); }

void HSample::assign(const HSample& other) { assignIndex(other.m_index); }

// Going from 3 to 8 raises entry 8, lowers entry 3, then stores 8. The early return makes
// assigning the same index, self-assignment included, leave the count alone. Any negative index is
// stored as -1, the one value releaseReference takes to mean empty.
void HSample::assignIndex(int32_t index) {
  if (index == m_index) return;
  addSampleReference(index);
  dropSampleReference(m_index);
  m_index = index < 0 ? -1 : index;
}

void HSample::releaseReference() {
  if (m_index != -1) dropSampleReference(m_index);
  // Clearing the index makes a second call do nothing, so the destructor cannot drop the same
  // reference again after an explicit release.
  m_index = -1;
}

bool HSample::isValid() const { return m_index >= 0 && m_index < kSampleCacheSize && g_sampleCache.isReady(); }

SSampleEntry* HSample::getSample() const { return isValid() ? &g_sampleCache.entry(m_index) : nullptr; }

float HSample::getLength() const {
  const SSampleEntry* entry = getSample();
  return entry != nullptr ? entry->getSeconds() : -1.0f;
}

float HSample::getSizeMB() const {
  const SSampleEntry* entry = getSample();
  // 1048576 is 1024 x 1024, so a dataSize of 524288 gives 0.5. The -1 result keeps an invalid
  // handle distinct from an entry with no data.
  return entry != nullptr ? static_cast<float>(entry->dataSize) / 1048576.0f : -1.0f;
}

// ---------------------------------------------------------------- HSound

HSound::HSound(const HSound& other) : m_index(-1) { assign(other.m_index); }

HSound& HSound::operator=(const HSound& other) {
  assignHandle(other);
  return *this;
}

HSound::~HSound() { reset(); }

void HSound::reset() {
  if (m_index != -1) dropSoundReference(m_index);
  m_index = -1;
}

// Works as HSample::assignIndex does, with g_soundBank.count() as the upper limit. An index at or
// above that limit is stored but not counted, and isValid then reports false. The copy constructor
// starts from -1 so that the drop here finds no old reference.
void HSound::assign(int32_t index) {
  if (index == m_index) return;
  addSoundReference(index);
  dropSoundReference(m_index);
  m_index = index < 0 ? -1 : index;
}

void HSound::assignHandle(const HSound& other) { assign(other.m_index); }

bool HSound::cache(const char* name) {
  String error;
  return cacheWithInfo(name, error, nullptr);
}

bool HSound::cacheWithInfo(const char* name, String& error, CStrList* notes) {
  // A null or empty name returns before assign, so the handle keeps the definition it had. Any
  // other name replaces it, even when the index that comes back is not valid.
  if (name == nullptr || name[0] == '\0') return false;
  assign(g_soundBank.cache(name, error, notes));
  return isValid();
}

// The handle gives up its former definition even when the lookup yields no valid index.
bool findSound(HSound& sound, const char* name) {
  sound.assign(g_soundBank.find(name));
  return sound.isValid();
}

bool HSound::isValid() const { return m_index >= 0 && m_index < g_soundBank.count(); }

SSoundDefinition* HSound::getDefinition() const { return isValid() ? &g_soundBank.get(m_index) : nullptr; }

bool HSound::startInstance(HSoundInstance& out, int32_t firstSound, uint32_t routing) const {
  return g_soundEngine.startSound(out, *this, nullptr, firstSound, routing);
}

bool HSound::startWithUserData(HSoundInstance& out, uint32_t userData, int32_t firstSound, uint32_t routing) const {
  // The start has to come first: it fills out, and setUserData can only reach an instance through
  // a value that resolves.
  if (!g_soundEngine.startSound(out, *this, nullptr, firstSound, routing)) return false;
  out.setUserData(userData);
  return true;
}

bool HSound::startSpatialized(HSoundInstance& out, const CVector& position, uint32_t userData, const char* filter,
                              int32_t firstSound, uint32_t routing) const {
  if (!g_soundEngine.startSound(out, *this, filter, firstSound, routing)) return false;
  // The definition is read without a null test, which relies on startSound having failed for a
  // handle that names none.
  if (getDefinition()->is3D) out.setPosition(position);
  out.setUserData(userData);
  return true;
}

bool HSound::startTracked(HSoundInstance& out, const CVector* position, uint32_t userData, const char* filter,
                          int32_t firstSound, uint32_t routing) const {
  if (!g_soundEngine.startSound(out, *this, filter, firstSound, routing)) return false;
  // Passes the pointer on rather than the coordinates, and unlike startSpatialized does not look
  // at is3D.
  out.setTrackedPosition(position);
  out.setUserData(userData);
  return true;
}

// An invalid handle and a definition whose duration is 0 give the same result; isValid tells them
// apart.
float HSound::getDuration() const {
  const SSoundDefinition* definition = getDefinition();
  return definition != nullptr ? definition->duration : 0.0f;
}

float HSound::getMinDistance() const {
  const SSoundDefinition* definition = getDefinition();
  return definition != nullptr ? definition->minDistance : 0.0f;
}

float HSound::getMaxDistance() const {
  const SSoundDefinition* definition = getDefinition();
  return definition != nullptr ? definition->maxDistance : 0.0f;
}

bool HSound::isFinite() const {
  const SSoundDefinition* definition = getDefinition();
  return definition != nullptr && definition->finite;
}

// ---------------------------------------------------------------- HSoundInstance

SSoundVoiceInstance* HSoundInstance::getVoiceInstance() const { return g_soundEngine.resolve(m_value); }

bool HSoundInstance::isActive() const {
  const SSoundVoiceInstance* instance = getVoiceInstance();
  return instance != nullptr && instance->isActive();
}

// The result tells whether the value still named an instance. The method can be const because it
// changes the instance and leaves m_value as it was.
bool HSoundInstance::stopSound() const {
  SSoundVoiceInstance* instance = getVoiceInstance();
  if (instance == nullptr) return false;
  instance->stop(false);
  return true;
}

bool HSoundInstance::release() const {
  SSoundVoiceInstance* instance = getVoiceInstance();
  if (instance == nullptr) return false;
  instance->release();
  return true;
}

bool HSoundInstance::setVolume(float volume) const {
  SSoundVoiceInstance* instance = getVoiceInstance();
  if (instance == nullptr) return false;
  // sendVolume takes no argument, so the new volume must be in the field before the call.
  instance->volume = volume;
  instance->sendVolume();
  return true;
}

bool HSoundInstance::setPitch(float ratio) const {
  SSoundVoiceInstance* instance = getVoiceInstance();
  if (instance == nullptr) return false;
  instance->setPitch(ratio);
  return true;
}

bool HSoundInstance::setPosition(const CVector& position) const {
  SSoundVoiceInstance* instance = getVoiceInstance();
  // The instance's own answer is passed back, so false can mean either that the value did not
  // resolve or that the instance refused the position.
  return instance != nullptr && instance->setPosition(position);
}

bool HSoundInstance::setVelocity(const CVector& velocity) const {
  SSoundVoiceInstance* instance = getVoiceInstance();
  return instance != nullptr && instance->setVelocity(velocity);
}

bool HSoundInstance::setOrientation(const CMatrix& orientation) const {
  SSoundVoiceInstance* instance = getVoiceInstance();
  return instance != nullptr && instance->setOrientation(orientation);
}

bool HSoundInstance::setUserData(uint32_t userData) const {
  SSoundVoiceInstance* instance = getVoiceInstance();
  if (instance == nullptr) return false;
  instance->userData = userData;
  return true;
}

bool HSoundInstance::setTrackedPosition(const CVector* position) const {
  SSoundVoiceInstance* instance = getVoiceInstance();
  if (instance == nullptr) return false;
  instance->trackedPosition = position;
  return true;
}

float HSoundInstance::getPlaySeconds() const {
  const SSoundVoiceInstance* instance = getVoiceInstance();
  // Each step yields null when the one before it did, so the single test on entry also covers
  // instance and layer. That is what allows layer to be used in the division.
  const SSoundLayer* layer = instance != nullptr ? instance->topLayer() : nullptr;
  const SSampleEntry* entry = layer != nullptr ? layer->sample.getSample() : nullptr;
  if (entry == nullptr || entry->format.sampleRate <= 0) return 0.0f;
  // Both operands become float to keep the fraction: position 11025 at a rate of 22050 gives 0.5
  // seconds.
  return static_cast<float>(layer->playPosition) / static_cast<float>(entry->format.sampleRate);
}

float HSoundInstance::getPlayFraction() const {
  const SSoundVoiceInstance* instance = getVoiceInstance();
  const SSoundLayer* layer = instance != nullptr ? instance->topLayer() : nullptr;
  const SSampleEntry* entry = layer != nullptr ? layer->sample.getSample() : nullptr;
  // Guards the division against a zero length. Position 11025 in a sample of length 44100 gives
  // 0.25, whatever the sample rate.
  if (entry == nullptr || entry->length <= 0) return 0.0f;
  return static_cast<float>(layer->playPosition) / static_cast<float>(entry->length);
}

float HSoundInstance::getSampleLength() const {
  const SSoundVoiceInstance* instance = getVoiceInstance();
  const SSoundLayer* layer = instance != nullptr ? instance->topLayer() : nullptr;
  const SSampleEntry* entry = layer != nullptr ? layer->sample.getSample() : nullptr;
  // Returns 0 when there is no sample, whereas HSample::getLength returns -1 for that case.
  return entry != nullptr ? entry->getSeconds() : 0.0f;
}
