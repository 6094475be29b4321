/*
 * Plays the boat's sounds through a fixed set of slots, each holding one instance at a time.
 * Definitions must be cached before a start has any effect, and starting in a slot first stops
 * what it held. The one-shot slot also carries a clock that advanceOneShot moves with game time,
 * while crossfade keeps a smoothed value between calls and spreads it over the engine slots as
 * volume and pitch.
 */
#include "vehicles/boat_sounds.h"

#include <algorithm>
#include <cmath>

#include "base/math/scalar_math.h"
#include "sound/sound_engine.h"

namespace {

constexpr float kCrossfadeRate = 0.9f;
constexpr float kCrossfadeWidth = 1.0f;
constexpr float kPitchPerOffset = 0.4f;

}  // namespace

float crossfadeEngineSounds(float s, float target, int32_t n, float dt, float* volumes, float* pitches) {
  s = blendTowards(target, kCrossfadeRate, s, dt);
  for (int32_t i = 0; i < n; ++i) {
    const float centre = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
    const float d = s - centre;
    // Full volume within half a loop spacing of the centre, silent from one and a half. With n = 4
    // and s = 0.375, loop 1 plays at 1, loops 0 and 2 at 0.5 and loop 3 at 0.
    volumes[i] = std::clamp(1.0f - (std::fabs(d) * static_cast<float>(n) - 0.5f) / kCrossfadeWidth, 0.0f, 1.0f);
    pitches[i] = 1.0f + kPitchPerOffset * d;
  }
  return s;
}

CBoatSounds::~CBoatSounds() { release(); }

void CBoatSounds::cacheAll() {
  for (int32_t i = 0; i < kBoatSoundCount; ++i) {
    // Valid entries are skipped, so a repeated call only retries the missing ones.
    if (!sounds[i].isValid()) sounds[i].cache(kBoatSoundNames[i]);
  }
}

void CBoatSounds::release() {
  stopAll();
  for (HSound& sound : sounds) sound.reset();
}

bool CBoatSounds::isPlaying(int32_t slot) const { return slots[slot].isValid(); }

void CBoatSounds::start(int32_t slot, int32_t sound, const CVector& position, bool withVariant) {
  // Runs before the validity check, so a failed start leaves the slot empty and a one-shot counts
  // as ended.
  stop(slot);
  if (!sounds[sound].isValid()) return;
  HSoundInstance instance;
  if (sounds[sound].startSpatialized(instance, position, withVariant ? variant : 0u)) {
    slots[slot] = instance;
    slotSound[slot] = sound;
    if (slot == eBoatSlotOneShot) {
      const SSoundVoiceInstance* voice = instance.getVoiceInstance();
      oneShotLength = instance.getSampleLength();
      // The range of frequency ratios a voice plays at.
      oneShotRate = voice != nullptr ? std::clamp(voice->pitch * voice->pitchFactor, 0.125f, 4.0f) : 1.0f;
    }
  }
}

// Looks only at the slot, not at which sound it holds: a different loop already playing there
// stays, and slotSound tells which it is.
void CBoatSounds::startUnlessPlaying(int32_t slot, int32_t sound, const CVector& position, bool withVariant) {
  if (!isPlaying(slot)) start(slot, sound, position, withVariant);
}

void CBoatSounds::stop(int32_t slot) {
  slots[slot].stopSound();
  slots[slot] = HSoundInstance();
  slotSound[slot] = -1;
  if (slot == eBoatSlotOneShot) {
    oneShotPlayed = 0.0f;
    oneShotLength = 0.0f;
  }
}

void CBoatSounds::stopAll() {
  for (int32_t slot = 0; slot < kBoatSoundSlotCount; ++slot) stop(slot);
}

void CBoatSounds::setVolume(int32_t slot, float volume) { slots[slot].setVolume(volume); }
void CBoatSounds::setPitch(int32_t slot, float pitch) { slots[slot].setPitch(pitch); }
void CBoatSounds::place(int32_t slot, const CVector& position) { slots[slot].setPosition(position); }

void CBoatSounds::playCollision(const CVector& position) {
  if (!sounds[eBoatSndCollision].isValid()) return;
  HSoundInstance instance;
  // No slot keeps this instance, so stopAll and place do not reach it.
  sounds[eBoatSndCollision].startSpatialized(instance, position, 0u);
}

void CBoatSounds::advanceOneShot(float dt) {
  // At rate 0.5 a 2 second sample takes 4 game seconds; the last step may overshoot the length.
  if (!oneShotEnded()) oneShotPlayed += dt * oneShotRate;
}

void CBoatSounds::crossfade(float target, int32_t n, float dt) {
  float volumes[4];
  float pitches[4];
  // Keeps n within the two local arrays and the four engine slots, and prevents a division by
  // zero.
  n = std::clamp(n, 1, 4);
  crossfadeValue = crossfadeEngineSounds(crossfadeValue, target, n, dt, volumes, pitches);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t slot = eBoatSlotIdle + i;
    setVolume(slot, volumes[i]);
    setPitch(slot, pitches[i]);
  }
}
