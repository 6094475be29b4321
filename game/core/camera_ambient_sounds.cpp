#include "core/camera_ambient_sounds.h"

#include "base/math/random.h"
#include "base/math/vector.h"
#include "core/game_view_math.h"
#include "sound/sound_engine.h"

// The ambient sounds draw from the sounds' own word: whether the other
// side's sound is still there to stop (and a new delay drawn) follows the
// mixer's wall-clock thread, and the draws steer nothing but the sound.

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

CCameraAmbientSounds::CCameraAmbientSounds()
    : ambientDelayMin(5.0f),
      ambientDelayMax(20.0f),
      ambientDistanceMin(10.0f),
      ambientDistanceMax(25.0f),
      ambientEnabled(true) {
  for (int32_t i = 0; i < kMaxSounds; ++i) {
    ambientVolumes[i] = 1.0f;
    underwaterVolumes[i] = 1.0f;
  }
}

void CCameraAmbientSounds::clear() {
  ambientInstance.stopSound();
  underwaterInstance.stopSound();
  ambientInstance.setValue(0);
  underwaterInstance.setValue(0);
  for (int32_t i = 0; i < kMaxSounds; ++i) {
    ambientSounds[i].reset();
    underwaterSounds[i].reset();
  }
  ambientCount = 0;
  underwaterCount = 0;
}

bool CCameraAmbientSounds::addSound(const char* soundName, float volume, bool underwater) {
  HSound* sounds = underwater ? underwaterSounds : ambientSounds;
  float* volumes = underwater ? underwaterVolumes : ambientVolumes;
  int32_t& count = underwater ? underwaterCount : ambientCount;
  if (count >= kMaxSounds || soundName == nullptr) return false;
  HSound sound;
  if (!sound.cache(soundName)) return false;
  sounds[count].assignHandle(sound);
  if (volume > 0.0f) volumes[count] = volume;
  ++count;
  return true;
}

void CCameraAmbientSounds::stopSide(HSoundInstance& instance) {
  if (!instance.isActive()) return;
  instance.stopSound();
  // The handle is let go at once: a sound fading out would otherwise read
  // as still playing and keep restarting the delay.
  instance.setValue(0);
  ambientTimer = fRand(soundRandomWord(), ambientDelayMin, ambientDelayMax);
}

void CCameraAmbientSounds::update(float step, const CVector& position, float heading, bool underwater) {
  if (!ambientEnabled) return;
  ambientTimer -= step;
  stopSide(underwater ? ambientInstance : underwaterInstance);
  HSound* sounds = underwater ? underwaterSounds : ambientSounds;
  const float* volumes = underwater ? underwaterVolumes : ambientVolumes;
  const int32_t count = underwater ? underwaterCount : ambientCount;
  HSoundInstance& instance = underwater ? underwaterInstance : ambientInstance;
  if (count == 0 || ambientTimer > 0.0f) return;

  const int32_t slot = iRand(soundRandomWord(), 0, count - 1);
  const float turn = fRand(soundRandomWord(), -kPi, kPi);
  const float pitch = fRand(soundRandomWord(), 0.0f, kPi);
  const float length = fRand(soundRandomWord(), ambientDistanceMin, ambientDistanceMax);
  const CVector direction = camera_math::forwardOf(CEulerAngles(pitch, heading + turn, 0.0f));
  const CVector point = position + direction * length;
  // A sound of this list still playing goes on to its end; the field names
  // the newest one.
  HSoundInstance started;
  sounds[slot].startSpatialized(started, point, 0);
  instance = started;
  instance.setVolume(volumes[slot]);
  // The new sound's whole length: its play position at the start would be
  // read from the mixer thread, however far it has mixed, and the next delay
  // would differ from run to run.
  ambientTimer = fRand(soundRandomWord(), ambientDelayMin, ambientDelayMax + instance.getSampleLength());
}
