/*
 * Connects physics objects to sound, effects and part drawing through replaceable interfaces. The
 * audio and effects getters answer the installed implementation, or a built-in one that forwards
 * to the sound system or the actor host. The choice is made on each call, so a setter takes effect
 * from the next getter call. The part display list resolver has no built-in version and can be
 * null.
 */
#include "physobj/physics_object_hooks.h"

#include "actors/actor_host.h"
#include "sound/sound_handle.h"

bool g_hidePhysicsObjects = false;
bool g_drawPhysicsObjects = true;

namespace {

class CSoundSystemAudio final : public IPhysicsObjectAudio {
 public:
  bool isValid(const HSound& sound) override { return sound.isValid(); }
  uint32_t play(const HSound& sound, const CVector& position) override {
    HSoundInstance instance;
    // A sound that fails to start answers 0, which the interface reserves for no instance.
    if (!sound.startSpatialized(instance, position, 0)) return 0;
    return instance.getValue();
  }
  bool isPlaying(uint32_t value) override { return instance(value).isActive(); }
  void stop(uint32_t value) override { instance(value).stopSound(); }
  void setPosition(uint32_t value, const CVector& position) override { instance(value).setPosition(position); }
  void setPitch(uint32_t value, float pitch) override { instance(value).setPitch(pitch); }
  void setVolume(uint32_t value, float volume) override { instance(value).setVolume(volume); }
  void setVelocity(uint32_t value, const CVector& velocity) override { instance(value).setVelocity(velocity); }
  void setUserData(uint32_t value, uint32_t userData) override { instance(value).setUserData(userData); }

 private:
  // Rebuilds a handle from the bare 32-bit value on each call, so this class keeps no record of
  // playing sounds and callers hold only the number.
  static HSoundInstance instance(uint32_t value) {
    HSoundInstance i;
    i.setValue(value);
    return i;
  }
};

class CHostEffects final : public IPhysicsObjectEffects {
 public:
  void startEffect(const char* name, const CVector& position, const CEulerAngles& angles) override {
    CMatrix rotation;
    rotation.setEulerAngles(angles);
    actorHost().startTrackedEffect(name, &position, &rotation);
  }
};

CSoundSystemAudio s_defaultAudio;
CHostEffects s_defaultEffects;
// Null selects the default object above. Installed objects are not owned, so they must outlive
// their use here.
IPhysicsObjectAudio* s_audio = nullptr;
IPhysicsObjectEffects* s_effects = nullptr;
PhysicsPartDisplayListResolver s_resolver = nullptr;

}  // namespace

void setPhysicsObjectAudio(IPhysicsObjectAudio* audio) { s_audio = audio; }
IPhysicsObjectAudio& physicsObjectAudio() { return s_audio != nullptr ? *s_audio : s_defaultAudio; }
void setPhysicsObjectEffects(IPhysicsObjectEffects* effects) { s_effects = effects; }
IPhysicsObjectEffects& physicsObjectEffects() { return s_effects != nullptr ? *s_effects : s_defaultEffects; }
void setPhysicsPartDisplayListResolver(PhysicsPartDisplayListResolver resolver) { s_resolver = resolver; }
PhysicsPartDisplayListResolver getPhysicsPartDisplayListResolver() { return s_resolver; }
