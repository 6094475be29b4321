// The sound and orient-with-velocity modules.

#include "effects/sound_modules.h"

#include <new>

#include "base/core/str_list.h"
#include "base/text/property_reader.h"
#include "effects/effect_instance.h"
#include "effects/effects_heap.h"

namespace {

CPyrolumeModule* makeSound() { return new CPyrolumeSoundEffect(); }
CPyrolumeModule* makeOrientWithVelocity() { return new COrientWithVelocityModule(); }

}  // namespace

void registerSoundModules() {
  setModuleMaker(eModule_SoundEffect, makeSound);
  setModuleMaker(eModule_OrientWithVelocity, makeOrientWithVelocity);
}

CPyrolumeSoundEffect::~CPyrolumeSoundEffect() { sound.reset(); }

void CPyrolumeSoundEffect::cache() {
  // A name that does not resolve leaves the module silent.
  if (soundName.c_str()[0] != '\0') {
    // Whatever the lookup reports goes into these locals and is dropped, so a bad sound name never
    // fails the effect's load.
    String error;
    CStrList notes;
    sound.cacheWithInfo(soundName.c_str(), error, &notes);
  }
  CPyrolumeModule::cache();
}

bool CPyrolumeSoundEffect::read(CReader& reader, String& error) {
  return CPyrolumeModule::read(reader, error) && reader.readString("soundName", soundName, error);
}

bool CPyrolumeSoundEffect::initInstance(CEffectInstance& instance) {
  void*& slot = dataSlot(instance);
  // Cleared before the allocation, so that when it fails the slot holds the null that process and
  // releaseInstance test for.
  slot = nullptr;
  void* block = effectsAlloc(static_cast<int32_t>(sizeof(SState)));
  if (block == nullptr) return false;
  auto* state = new (block) SState{0, HSoundInstance()};
  slot = state;
  return true;
}

void CPyrolumeSoundEffect::releaseInstance(CEffectInstance& instance) {
  if (auto* state = static_cast<SState*>(dataSlot(instance))) {
    // Only a looping sound leaves a handle here. A finite sound's voice stays 0, so it plays on
    // after its instance is gone.
    if (state->voice.getValue() != 0) state->voice.release();
    state->voice.setValue(0);
  }
  CPyrolumeModule::releaseInstance(instance);
}

void CPyrolumeSoundEffect::process(float dt, CEffectInstance& instance) {
  auto* state = static_cast<SState*>(dataSlot(instance));
  // With no valid sound the state stays 0 and only the base class runs.
  if (state != nullptr && sound.isValid()) {
    if (sound.isFinite()) {
      // Fire and forget: it plays out on its own wherever it started.
      if (state->state == 0) {
        // The handle is thrown away on purpose: kept in the state, it would make releaseInstance
        // cut the sound short.
        HSoundInstance ignored;
        sound.startSpatialized(ignored, instance.position, 0, nullptr, 0, 0);
        state->state = 1;
      }
    } else {
      if (state->state == 0) {
        sound.startSpatialized(state->voice, instance.position, 0, nullptr, 0, 0);
        state->state = 1;
      } else if (state->state == 1 && instance.state == eEffectState_Released) {
        state->voice.release();
        state->state = 2;
      }
      state->voice.setPosition(instance.position);
      state->voice.setOrientation(instance.orientation);
    }
  }
  CPyrolumeModule::process(dt, instance);
}
