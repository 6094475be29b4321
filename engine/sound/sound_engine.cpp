/*
 * Turns a request to play a sound into device voices and keeps them going from frame to frame. A
 * start takes a free slot, draws the volume and pitch variation and starts one layer on a randomly
 * chosen sample; the slot gets its handle value only once that voice plays. Each update polls the
 * voices, chains to the following sound when its time comes, copies tracked positions, runs the
 * fades and sends the combined volume, after which the device and the stream queue get their turn.
 * Stopping a slot sets its handle to 0, so values kept by callers no longer resolve.
 */
#include "sound/sound_engine.h"

#include <cmath>
#include <cstring>

#include "base/math/angles.h"
#include "base/io/file_system.h"
#include "base/math/matrix.h"
#include "base/math/random.h"
#include "base/io/stream.h"
#include "base/core/string_utils.h"
#include "platform/sound_device.h"
#include "sound/sample_cache.h"
#include "sound/sample_stream.h"
#include "sound/sound_binary_load.h"

CSoundEngine g_soundEngine;

namespace {

// Fraction of a fade done: time / length in 0..1. A fade of no length is
// done at once (a crossfade whose next-sound start lies at or past the end
// of its sample has no length).
float fadeFraction(float time, float length) {
  // The negated test also catches a NaN length, which would pass a plain "length <= 0" check and
  // spoil the volume.
  if (!(length > 0.0f)) return 1.0f;
  const float fraction = time / length;
  if (fraction < 0.0f) return 0.0f;
  return fraction > 1.0f ? 1.0f : fraction;
}

CMatrix matrixFromRows(const float rows[3][3]) {
  CMatrix matrix;
  // Copies the rows as raw memory, so matrix.m must stay nine packed floats in the same row order.
  memcpy(matrix.m, rows, sizeof matrix.m);
  return matrix;
}

}  // namespace

// ---------------------------------------------------------------- layers

void SSoundLayer::release() {
  // The voice goes first, while its stream is still open, and the stream is closed while sample
  // still names it; dropping the sample reference earlier would leave closeStream without its key.
  // On an idle layer voice is null and streamed is 0, so both steps are skipped, which lets
  // reset() call this on all layers.
  if (voice != nullptr && g_soundDevice != nullptr) g_soundDevice->releaseVoice(voice);
  if (streamed != 0) g_streamManager.closeStream(sample);
  voice = nullptr;
  sample.releaseReference();
  streamed = 0;
  soundIndex = 0;
  sampleIndex = 0;
  playPosition = 0;
  lastPosition = 0;
  fadeInTime = -1.0f;
  fadeOutTime = -1.0f;
  fadeLength = -1.0f;
  volume = 1.0f;
}

// ---------------------------------------------------------------- instances

void SSoundVoiceInstance::reset() {
  // Layers are released before the definition handle is dropped. Setting handle to 0 is what marks
  // the slot free for startSound and makes resolve() refuse the old value.
  for (SSoundLayer& layer : layers) layer.release();
  flags = 0;
  handle = 0;
  category = 0;
  routing = 0;
  definitionVolume = 1.0f;
  volume = 1.0f;
  volumeFactor = 1.0f;
  pitch = 1.0f;
  pitchFactor = 1.0f;
  fadeInTime = -1.0f;
  fadeOutTime = -1.0f;
  fadeLength = -1.0f;
  position = CVector(0.0f, 0.0f, 0.0f);
  velocity = CVector(0.0f, 0.0f, 0.0f);
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t c = 0; c < 3; ++c) orientation[r][c] = r == c ? 1.0f : 0.0f;
  }
  trackedPosition = nullptr;
  trackedVelocity = nullptr;
  trackedOrientation = nullptr;
  userData = 0;
  definition.reset();
  filter.clear();
}

bool SSoundVoiceInstance::start(int32_t first) {
  const SSoundDefinition* def = definition.getDefinition();
  if (def == nullptr) return false;
  // Category and definition volume are copied before the layer starts because startLayer ends in
  // sendVolume, which multiplies by both.
  category = def->category;
  definitionVolume = def->volume;
  if (!startLayer(first)) return false;
  if (def->fadeInTime > 0.0f) {
    // The fade starts at time 0 with volume 0, and runFades raises it from the next update on. It
    // is set up only after startLayer succeeded, so a failed start leaves no fade behind.
    volume = 0.0f;
    fadeInTime = 0.0f;
    fadeLength = def->fadeInTime;
  }
  flags = kSoundInstanceActive;
  return true;
}

bool SSoundVoiceInstance::startLayer(int32_t i) {
  const SSoundDefinition* def = definition.getDefinition();
  // The index is checked against the definition here, before layers[i] is touched; crossfade
  // relies on this when it passes the index after the last sound.
  if (def == nullptr || i < 0 || i >= def->playableSoundCount()) return false;
  const SSoundEntry& sound = def->sounds[i];
  const int32_t sampleCount = sound.samples.count();
  if (sampleCount < 1) return false;

  int32_t chosen = -1;
  if (filter.isEmpty()) {
    // Both ends of the range count, so with three samples the draw is 0, 1 or 2.
    chosen = iRand(soundRandomWord(), 0, sampleCount - 1);
  } else {
    // Two passes give each matching sample a place in the draw: the first counts the matches, the
    // second walks to match number k. With samples "a" and "b" and the filter "B", one match is
    // counted, k is 0 and chosen becomes 1. The test is a case-blind substring search, and no
    // match fails the start before anything is acquired.
    int32_t matches = 0;
    for (const SSampleRef& ref : sound.samples) matches += strstrNoCase(ref.name.c_str(), filter.c_str()) ? 1 : 0;
    if (matches == 0) return false;
    int32_t k = iRand(soundRandomWord(), 0, matches - 1);
    for (int32_t s = 0; s < sampleCount; ++s) {
      if (strstrNoCase(sound.samples[s].name.c_str(), filter.c_str()) == nullptr) continue;
      if (k-- == 0) {
        chosen = s;
        break;
      }
    }
  }
  const HSample& sample = sound.samples[chosen].sample;
  SSampleEntry* entry = sample.getSample();
  SSoundLayer& layer = layers[i];
  // A layer that still has a voice is refused, not replaced, so the old voice can't be lost
  // without being released.
  if (entry == nullptr || entry->isFree() || layer.voice != nullptr || g_soundDevice == nullptr) return false;

  const bool streamed = entry->streamed != 0;
  if (streamed && !g_streamManager.openStream(sample)) return false;
  CVoice* voice = g_soundDevice->allocateVoice(entry->buffer, streamed, false);
  if (voice == nullptr) {
    if (streamed) g_streamManager.closeStream(sample);
    return false;
  }
  // Undoes what has been acquired so far: the voice first, then its stream. The layer itself is
  // written only after play() succeeds, so a failure leaves it idle.
  auto fail = [&]() {
    g_soundDevice->releaseVoice(voice);
    if (streamed) g_streamManager.closeStream(sample);
    return false;
  };
  if (streamed && !g_streamManager.startStream(sample, sound.loop)) return fail();

  // Once one setting fails, the && chain skips the rest, and the voice is given back before it
  // plays.
  bool ok = voice->setLooping(sound.loop);
  ok = ok && voice->set3D(def->is3D);
  ok = ok && voice->setPitch(pitch * pitchFactor);
  if (!def->is3D) {
    ok = ok && voice->setSpeakerLevels(def->speakerLevels, kSoundSpeakerLevelCount);
  } else {
    // A layer started later, by a chain or a release, takes the tracked values when there are
    // pointers and otherwise the ones stored by the setters, so it begins where the sound is now.
    const CMatrix stored = matrixFromRows(orientation);
    ok = ok && voice->setPosition(trackedPosition != nullptr ? *trackedPosition : position);
    ok = ok && voice->setVelocity(trackedVelocity != nullptr ? *trackedVelocity : velocity);
    ok = ok && voice->setOrientation(trackedOrientation != nullptr ? *trackedOrientation : stored);
    ok = ok && voice->setDistanceRange(def->minDistance, def->maxDistance);
  }
  if (!ok || !voice->play()) return fail();

  layer.voice = voice;
  layer.sample.assign(sample);
  layer.streamed = streamed ? 1 : 0;
  layer.soundIndex = i;
  layer.sampleIndex = chosen;
  layer.playPosition = 0;
  layer.lastPosition = 0;
  layer.fadeInTime = -1.0f;
  layer.fadeOutTime = -1.0f;
  layer.fadeLength = -1.0f;
  layer.volume = 1.0f;
  // The voice is already in the layer here, so sendVolume reaches it. crossfade sets the layer's
  // fade-in only after this call returns.
  sendVolume();
  return true;
}

void SSoundVoiceInstance::stop(bool immediate) {
  if (!immediate) {
    const SSoundDefinition* def = definition.getDefinition();
    // The first normal stop starts the definition's fade-out and leaves the slot in use. A further
    // one during the fade returns at the next check, so repeated stops can't restart or shorten
    // it. Without a fade-out time the slot is freed at once.
    if (fadeOutTime < 0.0f && def != nullptr && def->fadeOutTime > 0.0f) {
      fadeOutTime = 0.0f;
      fadeLength = def->fadeOutTime;
      return;
    }
    if (fadeOutTime >= 0.0f && fadeOutTime < fadeLength) return;
  }
  reset();
}

void SSoundVoiceInstance::crossfade(int32_t from, int32_t to, float length) {
  // The old layer fades out even when the next one can't start; in that case the sound just dies
  // away. Both layers use the same length, so their volumes add up to 1 as they cross.
  layers[from].fadeOutTime = 0.0f;
  layers[from].fadeLength = length;
  if (startLayer(to)) {
    layers[to].fadeInTime = 0.0f;
    layers[to].fadeLength = length;
  }
}

void SSoundVoiceInstance::release() {
  if ((flags & kSoundInstanceReleased) != 0) return;
  // The flag also stops update() from chaining, so after a release the sound moves on by at most
  // this one step.
  flags |= kSoundInstanceReleased;
  int32_t playing = 0;
  int32_t only = -1;
  for (int32_t i = 0; i < kSoundLayerCount; ++i) {
    if (layers[i].voice != nullptr) {
      ++playing;
      only = i;
    }
  }
  const SSoundDefinition* def = definition.getDefinition();
  // With no layer left there is nothing to go on to: the instance stops.
  if (playing != 1 || def == nullptr) {
    stop(false);
    return;
  }
  const SSoundEntry& sound = def->sounds[layers[only].soundIndex];
  if (!sound.loop || layers[only].soundIndex + 1 >= def->playableSoundCount()) {
    stop(false);
    return;
  }
  // The fade covers what is left of the sample after the next sound's start time: 0.2 s with a
  // start time of 0.15 s gives 0.05 s.
  const float length = layers[only].sample.getLength() - sound.nextSoundStartTime;
  crossfade(only, layers[only].soundIndex + 1, length);
}

void SSoundVoiceInstance::setPaused(bool paused) {
  if (paused) {
    flags |= kSoundInstancePaused;
  } else {
    flags &= ~kSoundInstancePaused;
  }
  for (SSoundLayer& layer : layers) {
    if (layer.voice != nullptr) layer.voice->setPaused(paused);
  }
  // sendVolume returns early while paused, so changes made meanwhile are stored only; this call,
  // made after the flag is cleared, brings the voices up to date.
  if (!paused) sendVolume();
}

void SSoundVoiceInstance::sendVolume() {
  if (isPaused()) return;
  // A category outside the current count has volume 0 and so silences the instance. For example,
  // 0.5 for the category, 0.8 for the caller and 0.5 for the definition give 0.2 before the
  // layer's own fade.
  const float base = g_soundEngine.getCategoryVolume(category) * volume * definitionVolume * volumeFactor;
  for (SSoundLayer& layer : layers) {
    if (layer.voice != nullptr) layer.voice->setVolume(base * layer.volume);
  }
}

void SSoundVoiceInstance::setPitch(float ratio) {
  pitch = ratio;
  // The random variation is dropped, so layers started later, which use pitch * pitchFactor, get
  // the same ratio as those playing now.
  pitchFactor = 1.0f;
  for (SSoundLayer& layer : layers) {
    if (layer.voice != nullptr) layer.voice->setPitch(ratio);
  }
}

bool SSoundVoiceInstance::setPosition(const CVector& value) {
  const SSoundDefinition* def = definition.getDefinition();
  if (def == nullptr || !def->is3D) return false;
  // Stored as well as sent, so that a layer started later takes it up. Sounds that are not 3D
  // refuse the call and return false.
  position = value;
  for (SSoundLayer& layer : layers) {
    if (layer.voice != nullptr) layer.voice->setPosition(value);
  }
  return true;
}

bool SSoundVoiceInstance::setVelocity(const CVector& value) {
  const SSoundDefinition* def = definition.getDefinition();
  if (def == nullptr || !def->is3D) return false;
  velocity = value;
  for (SSoundLayer& layer : layers) {
    if (layer.voice != nullptr) layer.voice->setVelocity(value);
  }
  return true;
}

bool SSoundVoiceInstance::setOrientation(const CMatrix& value) {
  const SSoundDefinition* def = definition.getDefinition();
  if (def == nullptr || !def->is3D) return false;
  memcpy(orientation, value.m, sizeof orientation);
  for (SSoundLayer& layer : layers) {
    if (layer.voice != nullptr) layer.voice->setOrientation(value);
  }
  return true;
}

const SSoundLayer* SSoundVoiceInstance::topLayer() const {
  // Chaining moves to higher layer numbers, so during a crossfade this finds the incoming sound.
  for (int32_t i = kSoundLayerCount - 1; i >= 0; --i) {
    if (layers[i].voice != nullptr) return &layers[i];
  }
  return nullptr;
}

void SSoundVoiceInstance::applyTracking() {
  const SSoundDefinition* def = definition.getDefinition();
  if (def == nullptr || !def->is3D) return;
  // Going through the setters also stores the values. The pointers are read on each update, so
  // what they point to must outlive the tracking.
  if (trackedPosition != nullptr) setPosition(*trackedPosition);
  if (trackedVelocity != nullptr) setVelocity(*trackedVelocity);
  if (trackedOrientation != nullptr) setOrientation(*trackedOrientation);
}

// Runs the instance's fades and each layer's; false when the instance has
// stopped.
bool SSoundVoiceInstance::runFades(float dt) {
  if (fadeInTime >= 0.0f) {
    // The volume comes from the time before dt is added, so the first update of a fade-in still
    // gives 0. With a length of 1 s and steps of 0.25 s the volumes are 0, 0.25, 0.5, 0.75 and 1.
    volume = fadeFraction(fadeInTime, fadeLength);
    fadeInTime += dt;
    if (volume >= 1.0f) fadeInTime = -1.0f;
  }
  if (fadeOutTime >= 0.0f) {
    volume = 1.0f - fadeFraction(fadeOutTime, fadeLength);
    fadeOutTime += dt;
    if (volume <= 0.0f) {
      // stop(true) resets the slot, and false tells update() to leave it alone from here on.
      stop(true);
      return false;
    }
  }
  for (SSoundLayer& layer : layers) {
    if (layer.voice == nullptr) continue;
    if (layer.fadeInTime >= 0.0f) {
      layer.volume = fadeFraction(layer.fadeInTime, layer.fadeLength);
      layer.fadeInTime += dt;
      if (layer.volume >= 1.0f) layer.fadeInTime = -1.0f;
    }
    if (layer.fadeOutTime >= 0.0f) {
      layer.volume = 1.0f - fadeFraction(layer.fadeOutTime, layer.fadeLength);
      layer.fadeOutTime += dt;
      // A layer that has faded out gives back its voice alone; the instance goes on with its other
      // layers.
      if (layer.volume <= 0.0f) layer.release();
    }
  }
  return true;
}

void SSoundVoiceInstance::update(float dt) {
  const SSoundDefinition* def = definition.getDefinition();
  bool anyPlaying = false;
  for (int32_t i = 0; i < kSoundLayerCount; ++i) {
    SSoundLayer& layer = layers[i];
    if (layer.voice == nullptr) continue;
    const uint32_t state = layer.voice->getState();
    if ((state & kVoiceStateFinished) != 0) {
      layer.release();
      continue;
    }
    // A streamed voice may be asked to play before it has data. Once a buffer is submitted, play()
    // is tried again here, and a failure ends the layer.
    if (layer.streamed != 0 && (state & kVoiceStatePlayPending) != 0 && (state & kVoiceStateSubmitted) != 0) {
      if (!layer.voice->play()) {
        layer.release();
        continue;
      }
    }
    anyPlaying = true;
    // While play is pending the last known position is kept.
    if ((state & kVoiceStatePlaying) != 0 && (state & kVoiceStatePlayPending) == 0) {
      layer.playPosition = layer.voice->getPlayPosition();
    }
    if ((flags & kSoundInstanceReleased) != 0 || def == nullptr) continue;
    const SSoundEntry& sound = def->sounds[layer.soundIndex];
    const SSampleEntry* entry = layer.sample.getSample();
    if (!sound.chain || sound.loop || entry == nullptr) continue;
    const float rate = static_cast<float>(entry->format.sampleRate);
    // Works in sample frames and looks one update ahead, so the next sound starts no later than
    // its time. At 22050 Hz and 1/60 s, f is 367; a start time of 0.1 s makes s 2205, so the
    // crossfade begins once the play position reaches 1838. lastPosition then holds the end of the
    // window already checked, which keeps the crossing from firing twice.
    const uint32_t f = static_cast<uint32_t>(dt * rate);
    const uint32_t s = static_cast<uint32_t>(sound.nextSoundStartTime * rate);
    if (layer.lastPosition < s && s <= layer.playPosition + f) {
      crossfade(i, i + 1, entry->getSeconds() - sound.nextSoundStartTime);
    }
    layer.lastPosition = layer.playPosition + f;
  }
  if (!anyPlaying && def != nullptr && def->autoStop) {
    stop(false);
    // A stop without a fade has reset the slot, and the steps below must not run on it. With a
    // fade the handle is still set and the fade runs on.
    if (handle == 0) return;
  }
  applyTracking();
  if (!runFades(dt)) return;
  sendVolume();
}

// ---------------------------------------------------------------- engine

uint32_t& soundRandomWord() {
  static uint32_t word = 0;
  return word;
}

bool CSoundEngine::init(const char* name) {
  // Instances and definitions hold sample references into the old table, so
  // they go before the table is made anew.
  for (SSoundVoiceInstance& instance : m_instances) instance.reset();
  m_musicSound.reset();
  m_ambienceSound.reset();
  g_soundBank.clear();
  g_streamManager.init();
  // Set before any sound can start, so the same randomSeed gives the sounds the same sequence. The
  // generation counter is not set back, which keeps handles from before this call from matching
  // new ones.
  soundRandomWord() = randomSeed;
  char path[kMaxPath];
  formatInto(path, sizeof path, "%s\\%s%s", "sound", name != nullptr && name[0] != '\0' ? name : "Tarvo", ".snb");
  String error;
  if (!readSoundBinary(path, error, nullptr)) return false;
  return g_soundDevice != nullptr && g_soundDevice->init();
}

void CSoundEngine::shutdown() {
  // The order runs from users to owners: voices and their streams first, then the definitions, the
  // stream manager and the sample cache. The device goes last because voices are released through
  // it.
  stopAllVoices();
  g_streamManager.processQueue();
  g_soundBank.clear();
  g_streamManager.shutdown();
  g_sampleCache.shutdown();
  if (g_soundDevice != nullptr) g_soundDevice->shutdown();
}

void CSoundEngine::update(float dt) {
  for (SSoundVoiceInstance& instance : m_instances) {
    // Free slots are skipped by their zero handle; the device and the stream queue follow once the
    // instances have made their requests.
    if (instance.handle != 0) instance.update(dt);
  }
  if (g_soundDevice != nullptr) g_soundDevice->update(dt);
  g_streamManager.processQueue();
}

SSoundVoiceInstance* CSoundEngine::resolve(uint32_t value) {
  // Generation 0 is never issued, so values below 4096 are refused. For example, 8193 splits into
  // generation 2 and slot 1, and resolves only while slot 1 still holds exactly 8193.
  if (value == 0 || value == 0xFFFFFFFFu || value / kSoundHandleSlotRange == 0) return nullptr;
  const uint32_t slot = value % kSoundHandleSlotRange;
  if (slot >= static_cast<uint32_t>(kSoundInstanceCount)) return nullptr;
  SSoundVoiceInstance& instance = m_instances[slot];
  return instance.handle == value ? &instance : nullptr;
}

int32_t CSoundEngine::activeCount() const {
  int32_t count = 0;
  for (const SSoundVoiceInstance& instance : m_instances) count += instance.handle != 0 ? 1 : 0;
  return count;
}

bool CSoundEngine::startSound(HSoundInstance& out, const HSound& sound, const char* filter, int32_t first,
                              uint32_t routing) {
  out.setValue(0);
  const SSoundDefinition* def = sound.getDefinition();
  if (def == nullptr) return false;
  int32_t slot = -1;
  int32_t playing = 0;
  // The scan ends at the first free slot, so instances of the same definition in later slots are
  // not counted towards maxInstances.
  for (int32_t i = 0; i < kSoundInstanceCount; ++i) {
    if (m_instances[i].handle == 0) {
      slot = i;
      break;
    }
    if (m_instances[i].definition.getIndex() == sound.getIndex()) ++playing;
  }
  if (slot < 0 || playing >= def->maxInstances) return false;

  SSoundVoiceInstance& instance = m_instances[slot];
  instance.reset();
  instance.definition.assignHandle(sound);
  instance.filter = filter != nullptr ? filter : "";
  instance.routing = routing;
  // The sounds' own word: a start's moment follows the mixer's clock.
  const float r = static_cast<float>(static_cast<double>(randomStep(soundRandomWord())) / 2147483648.0);
  // The variation only lowers the volume: a variance of 0.5 and r = 0.5 give 0.75.
  instance.volumeFactor = 1.0f - r * def->volumeVariance;
  instance.pitch = def->pitch;
  instance.pitchFactor = 1.0f;
  if (def->pitchVariance > 0.0f && def->pitch > 0.0f) {
    // The variance is in octaves. A value of 1 makes p 2, and the factor runs in a straight line
    // from 0.5 to 2 as the draw goes from 0 to 1.
    const float p = std::exp2(def->pitchVariance);
    instance.pitchFactor = 1.0f / p + randomUnit(soundRandomWord()) * (p - 1.0f / p);
  }
  if (!instance.start(first)) {
    instance.reset();
    return false;
  }
  const uint32_t value = m_nextGeneration * kSoundHandleSlotRange + static_cast<uint32_t>(slot);
  ++m_nextGeneration;
  // Going back to 1 skips generation 0, and the largest value still fits 32 bits.
  if (m_nextGeneration >= kSoundMaxGeneration + 1) m_nextGeneration = 1;
  instance.handle = value;
  out.setValue(value);
  return true;
}

void CSoundEngine::stopAll() { stopAllVoices(); }

void CSoundEngine::stopAllVoices() {
  m_musicInstance.stopSound();
  m_ambienceInstance.stopSound();
  m_musicSound.reset();
  m_ambienceSound.reset();
  // The normal stops above may only have begun a fade; this loop cuts those too.
  for (SSoundVoiceInstance& instance : m_instances) {
    if (instance.handle != 0) instance.stop(true);
  }
}

void CSoundEngine::pauseAll(bool paused, bool updateNow) {
  // Free slots get the flag as well, but startSound resets its slot, so a sound started during a
  // pause plays. The update with dt 0 moves no fade forward.
  for (SSoundVoiceInstance& instance : m_instances) instance.setPaused(paused);
  if (updateNow) update(0.0f);
}

void CSoundEngine::pauseCategory(bool paused, int32_t category) {
  if (category < 0 || category >= m_categoryCount) return;
  for (SSoundVoiceInstance& instance : m_instances) {
    if (instance.handle != 0 && instance.category == category) instance.setPaused(paused);
  }
}

void CSoundEngine::setCategoryCount(int32_t count) {
  if (count >= 0 && count <= kMaxSoundCategories) m_categoryCount = count;
}

void CSoundEngine::setCategoryName(int32_t index, const char* text) {
  if (index < 0 || index >= m_categoryCount) return;
  // Bounded: a longer name is cut to the slot.
  formatIntoTruncated(m_categoryNames[index], kSoundCategoryNameSize, "%s", text != nullptr ? text : "");
}

const char* CSoundEngine::getCategoryName(int32_t index) const {
  if (index < 0 || index >= m_categoryCount) return "";
  return m_categoryNames[index];
}

float CSoundEngine::getCategoryVolume(int32_t index) const {
  if (index < 0 || index >= m_categoryCount) return 0.0f;
  return m_categoryVolumes[index];
}

void CSoundEngine::setCategoryVolume(int32_t index, float volume) {
  if (index < 0 || index >= m_categoryCount) return;
  m_categoryVolumes[index] = volume;
  // This is a full engine update, so each call also moves the running fades on by 0.015 s.
  update(0.015f);
}

void CSoundEngine::setTrack(const char* name, HSound& sound, HSoundInstance& instance) {
  if (name == nullptr || name[0] == '\0') {
    instance.stopSound();
    sound.reset();
    return;
  }
  const SSoundDefinition* current = sound.getDefinition();
  const bool changed = current == nullptr || strcmpNoCase(current->name.c_str(), name) != 0;
  if (changed) sound.cache(name);
  // A track of the same name, whatever its case, that still plays is left alone. Otherwise the old
  // instance is stopped, and if it has a fade-out it finishes that in its own slot while the
  // handle is overwritten by the new start.
  if (instance.isValid()) {
    if (!changed) return;
    instance.stopSound();
  }
  if (sound.isValid()) startSound(instance, sound, nullptr, 0, 0);
}

void CSoundEngine::setMusic(const char* name) { setTrack(name, m_musicSound, m_musicInstance); }
void CSoundEngine::setAmbience(const char* name) { setTrack(name, m_ambienceSound, m_ambienceInstance); }

void CSoundEngine::resumeMusic() {
  // Does nothing while the old instance is valid, even if it is fading out, or when no track is
  // set.
  if (!m_musicInstance.isValid() && m_musicSound.isValid()) startSound(m_musicInstance, m_musicSound, nullptr, 0, 0);
}

void CSoundEngine::resumeAmbience() {
  if (!m_ambienceInstance.isValid() && m_ambienceSound.isValid()) {
    startSound(m_ambienceInstance, m_ambienceSound, nullptr, 0, 0);
  }
}

void CSoundEngine::stopMusic() { m_musicInstance.stopSound(); }
void CSoundEngine::stopAmbience() { m_ambienceInstance.stopSound(); }

const char* CSoundEngine::getMusicDefinition() const {
  const SSoundDefinition* def = m_musicSound.getDefinition();
  return def != nullptr ? def->name.c_str() : nullptr;
}

// ---------------------------------------------------------------- globals

void setSoundListenerCount(int32_t count) {
  if (g_soundDevice != nullptr) g_soundDevice->setListenerCount(count);
}

void setSoundListener(const CVector* position, const CVector* velocity, const CEulerAngles* angles, int32_t index) {
  if (g_soundDevice == nullptr) return;
  CMatrix orientation;
  if (angles != nullptr) orientation.setEulerAngles(*angles);
  // Without angles the matrix is never filled, so null is passed instead of it.
  g_soundDevice->setListener(position, velocity, angles != nullptr ? &orientation : nullptr, index);
}

void flushSoundCaches() {
  g_soundBank.releaseUnused();
  g_sampleCache.flush();
}

void printSoundMemoryReport(COutStream* stream, bool detailed) { g_sampleCache.printReport(stream, detailed); }
