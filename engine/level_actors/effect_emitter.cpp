/*
 * Runs a placed particle effect together with its sound and glow. setup caches the effect and
 * sound, then process decides each frame whether the emitter is emitting, from emitterActive (the
 * master switch), emitterState (in a burst or not) and two countdown timers. An emitting frame
 * feeds the light list, restarts an effect that is not running and moves the sound along. The
 * script calls start, kill and release change the same flags, so process carries on from whatever
 * they leave. A zero effect handle means that this emitter no longer controls an effect.
 */
#include "level_actors/effect_emitter.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "actors/actor_collision.h"
#include "actors/actor_script.h"
#include "base/core/str_list.h"
#include "base/math/bounding_box.h"
#include "base/math/random.h"
#include "entity/packet.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "scene/display_list.h"
#include "script/script_vm.h"
#include "world/light_list.h"

CEntityClassType& CEmitter::s_classType = g_entityClass_CEmitter;

namespace {

constexpr float kEmitterProcessRadius = 1250.0f;
constexpr int32_t kCollisionQueryPurpose = 7;
constexpr uint32_t kVisibleBits = 0x807;
constexpr uint32_t kEmitterRenderFlags = 0x42;
constexpr const char* kWarpCallKey = "CEmitter_CRPC_warpTo";
// Shared by setup, as the bounds for the view test, and by collidesWith, so both work on the same
// box.
const CBoundingBox kUnitBox(CVector(-0.5f, -0.5f, -0.5f), CVector(0.5f, 0.5f, 0.5f));

CEntity* makeEmitter() { return new CEmitter(); }

}  // namespace

CEmitter* asEmitter(CActorBase* actor) {
  return static_cast<CEmitter*>(entityDynamicCast(actor, CEmitter::s_classType.getNameHash()));
}

CEmitter::~CEmitter() {
  if (m_effect != 0) Pyrolume::killEffect(m_effect);
  m_effect = 0;
  stopSound();
  m_sound.reset();
}

CEntityClassType* CEmitter::getClassType() const { return &s_classType; }

bool CEmitter::parseProperty(const char* key, CInStream* value, String& error) {
  if (key != nullptr && strcasecmp(key, "wavName") == 0) return readStringValue(value, soundName, error);
  return CActor::parseProperty(key, value, error);
}

// A non-zero handle is not enough, because an effect can end by itself while m_effect still holds
// its old handle. process relies on this to start a fresh one.
bool CEmitter::effectRunning() const { return m_effect != 0 && Pyrolume::isEffectActive(m_effect); }

void CEmitter::stopSound() {
  if (m_soundInstance.isValid()) m_soundInstance.stopSound();
  m_soundInstance.setValue(0);
}

// Clearing the handle makes a second call do nothing, so process can call this on every idle
// frame.
void CEmitter::endEffect() {
  if (m_effect != 0) Pyrolume::killEffect(m_effect);
  m_effect = 0;
}

// On failure the handle stays 0, so effectRunning is false and the next emitting frame tries
// again. Duration 0 makes intermittent and continuous effects run until they are stopped; a
// one-shot keeps the duration it came with.
void CEmitter::startEffect() {
  m_effect = Pyrolume::startEffect(fxName.c_str(), 0);
  if (m_effect == 0) return;
  if (emitterActiveType != kEmitterOneShot) Pyrolume::setEffectDuration(m_effect, 0.0f);
  const CEulerAngles angles = getOrient();
  Pyrolume::setEffectPositionAngles(m_effect, &getPosition(), &angles);
}

bool CEmitter::moveTo(const CVector* position, const CMatrix* rotation) {
  // The base moves first, because the effect is then given the actor's new position and angles.
  const bool moved = CActor::moveTo(position, rotation);
  if (!fxName.isEmpty() && effectRunning()) {
    Pyrolume::setEffectPosition(m_effect, &getPosition());
    const CEulerAngles angles = getOrient();
    Pyrolume::setEffectOrientation(m_effect, &angles);
  }
  return moved;
}

bool CEmitter::warpTo(const CVector& position, const CMatrix& rotation) {
  // The counter starts at -1: one suspension still records, so the
  // emitter's own call is recorded here and the base warp nested inside
  // records nothing. A received call arrives already suspended once and so
  // records nothing at all.
  suspendReplication();
  const INetworkEndpoint* session = getEntityReplicationEndpoint();
  if (session != nullptr && session->getHostCount() >= 2 && isReplicationRecording()) {
    // The member index is looked up by the same key that registerClass binds; without that member
    // the change is not flagged. There must be no return between suspendReplication and
    // resumeReplication, or the suspension would stay in force.
    if (const SEntityMember* record = s_classType.findMember(kWarpCallKey)) setPropertyChanged(record->index);
    warpCall.record(position, rotation);
  }
  const bool moved = CActor::warpTo(position, rotation);
  resumeReplication();
  return moved;
}

bool CEmitter::CRPC_warpTo::execute(const uint8_t* payload) {
  // A value that is not a finite number would place the effect nowhere.
  for (int32_t i = 0; i < kArgumentSize / 4; ++i) {
    float v = 0.0f;
    // Copied byte by byte, since the payload carries no promise of float alignment.
    std::memcpy(&v, payload + 4 * i, 4);
    if (!std::isfinite(v)) return false;
  }
  return CActorBase::CRPC_warpTo::execute(payload);
}

bool CEmitter::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // The first burst therefore lasts the full maxEmitTime; only bursts begun by setEmitting get a
  // random length.
  m_emitTimer = maxEmitTime;
  if (!fxName.isEmpty()) {
    CStrList errors;
    if (!Pyrolume::cacheEffect(fxName.c_str(), error, errors)) return false;
  }
  setBounds(kUnitBox);
  // Setting up again cuts an effect left from before; process starts the new one on its first
  // emitting frame.
  endEffect();
  m_soundInstance.setValue(0);
  setProcessRadius(kEmitterProcessRadius);
  if (!soundName.isEmpty()) {
    String note;
    // A sound that cannot be cached does not fail the setup: the result is ignored, and later
    // starts test m_sound.isValid.
    m_sound.cacheWithInfo(soundName.c_str(), note, warnings);
  }
  return true;
}

// Backs the script's start and kill, and also switches intermittent bursts in process. Switching
// on leaves a sound or effect that is already playing alone. Switching off cuts both at once,
// except for a one-shot, whose sound plays on and whose effect handle is only dropped.
void CEmitter::setEmitting(bool on) {
  if (on) {
    emitterActive = 1;
    emitterState = 1;
    // With times 2 and 4 and a draw of 0.25 the burst lasts 2 + 2 * 0.25 = 2.5 seconds.
    m_emitTimer = minEmitTime + (maxEmitTime - minEmitTime) * fRand(0.0f, 1.0f);
    const bool playing = m_soundInstance.isValid() && m_soundInstance.isActive();
    if (m_sound.isValid() && !playing) {
      if (emitterActiveType != kEmitterOneShot) {
        m_sound.startSpatialized(m_soundInstance, getPosition(), 0);
      } else {
        m_sound.startTracked(m_soundInstance, &getPosition(), 0);
        // A started one-shot needs no more frames, so the master switch goes off. process then no
        // longer reaches setPosition for this sound, which was given the position by address
        // instead.
        emitterActive = 0;
      }
    }
    if (!fxName.isEmpty() && !effectRunning()) {
      startEffect();
      if (emitterActiveType == kEmitterOneShot) emitterActive = 0;
    }
    return;
  }
  m_emitTimer = 0.0f;
  emitterState = 0;
  emitterActive = 0;
  if (emitterActiveType != kEmitterOneShot) {
    stopSound();
    if (m_effect != 0) Pyrolume::killEffect(m_effect);
  }
  m_effect = 0;
}

// Differs from setEmitting(false) in calling stopEffect, which lets live particles fade. Dropping
// the handle matters too: the endEffect at the end of process would otherwise cut the fade on the
// next frame.
void CEmitter::release() {
  m_emitTimer = 0.0f;
  emitterState = 0;
  emitterActive = 0;
  if (emitterActiveType != kEmitterOneShot) {
    stopSound();
    if (m_effect != 0) Pyrolume::stopEffect(m_effect);
  }
  m_effect = 0;
}

void CEmitter::deactivate(int32_t reason) {
  CActor::deactivate(reason);
  endEffect();
  stopSound();
}

void CEmitter::process(float dt) {
  bool emitting = false;
  if (emitterActive == 1) {
    m_emitTimer -= dt;
    const bool expired = m_emitTimer <= 0.0f;
    switch (emitterActiveType) {
      case kEmitterOneShot:
        // Without an emit time a one-shot emits for a single frame: state 1 is turned to 0 here,
        // and the next frame finds 0.
        if (maxEmitTime == 0.0f) {
          const int32_t before = emitterState;
          emitterState = 0;
          emitting = before == 1;
        } else if (expired) {
          setEmitting(false);
        } else {
          emitterState = 1;
          emitting = true;
        }
        break;
      case kEmitterIntermittent:
        // Between bursts only the wait timer counts. The emit timer keeps falling as well, but
        // setEmitting(true) draws it anew.
        if (emitterState != 1) {
          m_waitTimer -= dt;
          if (m_waitTimer <= 0.0f) {
            setEmitting(true);
            emitting = true;
          }
        } else if (expired) {
          setEmitting(false);
          // setEmitting(false) has just cleared the master switch; without setting it again the
          // pause would never run out and no further burst would come.
          emitterActive = 1;
          m_waitTimer = fRand(minWaitTime, maxWaitTime);
        } else {
          emitting = true;
        }
        break;
      case kEmitterContinuous: {
        const bool playing = m_soundInstance.isValid() && m_soundInstance.isActive();
        if (m_sound.isValid() && !playing) m_sound.startSpatialized(m_soundInstance, getPosition(), 0);
        emitterState = 1;
        emitting = true;
        break;
      }
      default:
        break;
    }
  } else {
    emitterState = 0;
  }
  if (emitting) {
    if (addGlow != 0) {
      if (shouldFlicker != 0) {
        int32_t step[4];
        // All four draws are made though step[0] goes unused; dropping one would shift the random
        // sequence for every later user of the generator.
        for (int32_t& s : step) s = iRand(-flickerAmount, flickerAmount);
        // The first draw would move the alpha, which stays opaque.
        const int32_t shifts[3] = {16, 8, 0};
        uint32_t colour = 0xFF000000u;
        for (int32_t c = 0; c < 3; ++c) {
          const int32_t lo = static_cast<int32_t>((startColor >> shifts[c]) & 0xFF);
          const int32_t hi = static_cast<int32_t>((endColor >> shifts[c]) & 0xFF);
          // Each channel walks from its last value and is held between startColor and endColor.
          // For example red 0xF0 with step 30 gives 270, held to an end value of 0xFF. With equal
          // start and end colours the glow cannot change.
          int32_t v = static_cast<int32_t>((currentColor >> shifts[c]) & 0xFF) + step[c + 1];
          if (v < lo)
            v = lo;
          else if (v > hi)
            v = hi;
          colour |= static_cast<uint32_t>(v & 0xFF) << shifts[c];
        }
        currentColor = colour;
      }
      if (gLightList != nullptr) gLightList->addOmni(getPosition(), glowRadius, currentColor, 0, 0, 0);
    }
    if (!fxName.isEmpty() && !effectRunning()) startEffect();
    if (m_soundInstance.isValid()) m_soundInstance.setPosition(getPosition());
    return;
  }
  // Also catches a master switch cleared from outside, such as through the emitterActive property.
  // One-shots are left to play out.
  if (emitterActiveType != kEmitterOneShot) {
    stopSound();
    endEffect();
  }
}

int32_t CEmitter::addToDisplayList(IDisplayList*) {
  CDisplayList& list = g_displayList;
  // Restoring the depth at the end drops the matrix pushed here, so later actors are not placed
  // relative to this one.
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  if ((list.classifyBounds(getBounds(), kEmitterRenderFlags) & kVisibleBits) != 0) markVisible();
  list.depth = depth;
  return 0;
}

bool CEmitter::collidesWith(ICollisionQuery* query) {
  if (static_cast<int32_t>(query->getOptionWord()) != kCollisionQueryPurpose) return false;
  CXform transform;
  getTransform(transform);
  return query->collideBox(this, kUnitBox, transform);
}

// ---------------------------------------------------------------- registration

namespace {

// Reports a script error and returns null when the reference is not an emitter; the native calls
// below then do nothing.
CEmitter* emitterOf(CMirtoArgs& args, const char* method) {
  CEmitter* emitter = asEmitter(getActorFromScriptRef(args.getRaw(0)));
  if (emitter == nullptr) setNullObjectError("CEmitter", method);
  return emitter;
}
void nativeStart(CMirtoArgs& args) {
  if (CEmitter* e = emitterOf(args, "start")) e->setEmitting(true);
}
void nativeKill(CMirtoArgs& args) {
  if (CEmitter* e = emitterOf(args, "kill")) e->setEmitting(false);
}
void nativeRelease(CMirtoArgs& args) {
  if (CEmitter* e = emitterOf(args, "release")) e->release();
}

}  // namespace

void CEmitter::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeEmitter);
  setStartupEntityClassSize(s_classType, sizeof(CEmitter));
  // Members are bound only once, so a repeated call does not add them twice.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CEmitter prototype;
    TEntityMemberBinder<CEmitter> b(s_classType, prototype);
    b.addRemoteCall("None", kWarpCallKey, &CEmitter::warpCall);
    b.add<eEntityMember_String>("Effect", "fxName", &CEmitter::fxName);
    b.add<eEntityMember_Int>("Type", "emitterActiveType", &CEmitter::emitterActiveType);
    b.add<eEntityMember_Int>("Current State", "emitterState", &CEmitter::emitterState);
    b.add<eEntityMember_Int>("Active (Master on/off)", "emitterActive", &CEmitter::emitterActive);
    b.add<eEntityMember_Float>("Min emit time", "minEmitTime", &CEmitter::minEmitTime);
    b.add<eEntityMember_Float>("Max emit time", "maxEmitTime", &CEmitter::maxEmitTime);
    b.add<eEntityMember_Float>("Min wait time", "minWaitTime", &CEmitter::minWaitTime);
    b.add<eEntityMember_Float>("Max wait time", "maxWaitTime", &CEmitter::maxWaitTime);
    b.add<eEntityMember_Int>("Add Glow ?", "addGlow", &CEmitter::addGlow);
    b.add<eEntityMember_Float>("Glow radius", "glowRadius", &CEmitter::glowRadius);
    b.add<eEntityMember_Int>("Should Flicker ?", "shouldFlicker", &CEmitter::shouldFlicker);
    b.add<eEntityMember_Int>("Range to flicker", "flickerAmount", &CEmitter::flickerAmount);
    b.add<eEntityMember_Hex>("Start color", "startColor", &CEmitter::startColor);
    b.add<eEntityMember_Hex>("End color", "endColor", &CEmitter::endColor);
    b.add<eEntityMember_Hex>("Current color", "currentColor", &CEmitter::currentColor);
    b.add<eEntityMember_String>("Sound", "soundName", &CEmitter::soundName);
  }
  using VM = MirtoVirtualMachine;
  VM::declareClass("CEmitter", "CActor", 0);
  VM::declareNative("CEmitter", "void start()", nativeStart);
  VM::declareNative("CEmitter", "void kill()", nativeKill);
  VM::declareNative("CEmitter", "void release()", nativeRelease);
}
