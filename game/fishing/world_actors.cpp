/*
 * Plays sounds by name at a position, lets a level actor start and stop its sound by hero 0's
 * distance, and draws a rigid model as decoration. Both sound types hold a sample handle, loaded
 * by name, and the handle of the last play. The sound actor's setup loads the sample and settles
 * the loop type and radii; process then moves through the states each frame and calls startSound,
 * which also renews the repeat count. The radii may live in a definition shared by all users of a
 * sound, so one actor's setup can affect another's. The model actor caches its model in setup and
 * afterwards only adds it to the global display list.
 */
#include "fishing/world_actors.h"

#include <strings.h>

#include "base/math/matrix.h"
#include "base/math/random.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "scene/display_list.h"
#include "script/script_vm.h"
#include "sound/sound_definition.h"
#include "sound/sound_engine.h"

namespace {

CEntity* makeSoundActor() { return new CSoundActor(); }
CEntity* makeAttachmentModel() { return new CAttachmentModel(); }

constexpr uint32_t kSoundActorClearedFlag = 0x1;
constexpr uint32_t kAttachmentModelFlag = 0x40;
constexpr const char* kPlaceholderModel = "placeholder.smf";

// Neither argument may be null, as strcasecmp reads both; setName tests its argument first.
bool sameName(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

}  // namespace

// ------------------------------------------------------------------ SNamedSound

SNamedSound::SNamedSound(const char* soundName) : name(soundName != nullptr ? soundName : "") {}

SNamedSound::~SNamedSound() {
  // The stop has to come before the handle is zeroed, since the handle is the way to reach the
  // playing instance.
  if (instance.isValid()) instance.stopSound();
  instance.setValue(0);
  sample.reset();
}

void SNamedSound::setName(const char* soundName) {
  // Going from "Drip" to "DRIP" therefore keeps the sample, the running play and the old spelling.
  if (soundName == nullptr || sameName(soundName, name.c_str())) return;
  if (instance.isValid()) instance.stopSound();
  instance.setValue(0);
  // An invalid sample is what makes the next play call load, by then with the new name.
  if (sample.isValid()) sample.reset();
  name = soundName;
}

bool SNamedSound::load() { return sample.cache(name.c_str()); }

bool SNamedSound::play(const CVector& position) {
  // Loads on first use. After a failed load the sample stays invalid, so each later call tries
  // again.
  if (!sample.isValid() && !load()) return false;
  if (instance.isActive()) return true;
  HSoundInstance started;
  sample.startSpatialized(started, position, 0);
  instance = started;
  return true;
}

bool SNamedSound::playOnActor(CActorBase* actor, float volume) {
  if (actor == nullptr) return false;
  if (!sample.isValid() && !load()) return false;
  // While the last play runs, the call ends here: volume, velocity and orientation are taken once,
  // at the start of a play, and do not follow the actor.
  if (instance.isActive()) return true;
  HSoundInstance started;
  sample.startSpatialized(started, actor->getPosition(), 0);
  instance = started;
  if (!instance.isValid()) return false;
  instance.setVolume(volume);
  CVector velocity(0, 0, 0);
  actor->getInertialVelocity(velocity);
  instance.setVelocity(velocity);
  CMatrix orientation;
  orientation.setEulerAngles(actor->getOrient());
  instance.setOrientation(orientation);
  return true;
}

void SNamedSound::stop() {
  // The sample stays cached, so a later play needs no load.
  if (instance.isValid()) instance.stopSound();
}

bool SNamedSound::isPlaying() const { return instance.isActive(); }

void SNamedSound::setPosition(const CVector& position) { instance.setPosition(position); }

// ------------------------------------------------------------------ CSoundActor

CEntityClassType& CSoundActor::s_classType = g_entityClass_CSoundActor;

CSoundActor::CSoundActor() { setFlags(getFlags() & ~kSoundActorClearedFlag); }

CSoundActor::~CSoundActor() {
  if (m_instance.isValid()) m_instance.stopSound();
  m_instance.setValue(0);
  m_sample.reset();
}

CEntityClassType* CSoundActor::getClassType() const { return &s_classType; }

void CSoundActor::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeSoundActor);
  setStartupEntityClassSize(s_classType, sizeof(CSoundActor));
  // The guard keeps a second call from adding the members again. In each line the second string is
  // the key that level files use, so changing one cuts existing levels off from that property.
  if (s_classType.getMemberCount() == 0) {
    s_classType.inheritFromParent();
    CSoundActor prototype;
    TEntityMemberBinder<CSoundActor> binder(s_classType, prototype);
    binder.add<eEntityMember_String>("Sound", "m_soundName", &CSoundActor::m_soundName);
    binder.add<eEntityMember_Float>("Sound Volume", "m_volume", &CSoundActor::m_volume);
    binder.add<eEntityMember_Bool>("Override default radius?", "m_radiusOverride",
                                   &CSoundActor::m_radiusOverride);
    binder.add<eEntityMember_Float>("Minumum radius", "m_minRadius", &CSoundActor::m_minRadius);
    binder.add<eEntityMember_Float>("Maximum radius", "m_maxRadius", &CSoundActor::m_maxRadius);
    binder.add<eEntityMember_Int>("Loop type", "m_loopType", &CSoundActor::m_loopType);
    binder.add<eEntityMember_Int>("Minimum random repetitions", "m_minReps", &CSoundActor::m_minReps);
    binder.add<eEntityMember_Int>("Maximum random repetitions", "m_maxReps", &CSoundActor::m_maxReps);
    binder.add<eEntityMember_Float>("Minimum random delay", "m_minDelay", &CSoundActor::m_minDelay);
    binder.add<eEntityMember_Float>("Maximum random delay", "m_maxDelay", &CSoundActor::m_maxDelay);
  }
  MirtoVirtualMachine::declareClass("CSoundActor", "CActor", 0);
}

bool CSoundActor::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // Leaves the sample invalid, and process returns at its first test for such an actor.
  if (sameName(m_soundName.c_str(), "")) return true;
  m_sample.cache(m_soundName.c_str());
  if (!m_sample.isValid()) {
    error = String::makeFormatted("CSoundActor::setup - no sound '%s'", m_soundName.c_str());
    return false;
  }
  SSoundDefinition* definition = m_sample.getDefinition();
  m_definitionLoops = definition != nullptr && !definition->finite ? 1 : 0;
  // As type 3 the actor holds a count of 1 after a start instead of -1, unless m_maxReps sets
  // another.
  if (m_loopType == 0 && m_definitionLoops != 0) m_loopType = 3;
  if (definition != nullptr) {
    if (m_radiusOverride) {
      // Written into the shared definition: every user of the sound hears
      // the new radii.
      if (definition->maxDistance != m_maxRadius || definition->minDistance != m_minRadius) {
        definition->maxDistance = m_maxRadius;
        definition->minDistance = m_minRadius;
      }
    } else {
      // Takes whatever the definition holds now, so set-up order matters: after another actor's
      // override to 7 and 70, this one reads 7 and 70.
      m_maxRadius = definition->maxDistance;
      m_minRadius = definition->minDistance;
    }
  }
  return true;
}

bool CSoundActor::startSound() {
  if (m_instance.isActive()) return false;
  // Counts down before testing: 2 becomes 1 and plays, 1 becomes 0 and is refused. The 0 left
  // behind skips this block, so the call after a refusal can play again. -1 skips it too.
  if (m_repsLeft > 0) {
    --m_repsLeft;
    if (m_repsLeft < 1) return false;
  }
  HSoundInstance started;
  m_sample.startSpatialized(started, getPosition(), 0);
  m_instance = started;
  if (!m_instance.isValid()) return false;
  // Zero or less leaves the instance at the volume it started with.
  if (m_volume > 0.0f) m_instance.setVolume(m_volume);
  // The sounds' own word, as for the start's variations: a repeat is started
  // when the mixer says the last one ended, at a moment the mixer's
  // wall-clock thread sets, and the delay and the repeats play no part in
  // the game but the sound.
  if (m_loopType == 2) m_delayCountdown = m_instance.getSampleLength() + fRand(soundRandomWord(), m_minDelay, m_maxDelay);
  // Each start sets the count afresh, and an m_maxReps of 1 or more replaces even type 3's single
  // play. A drawn 3 is thus replaced at the next start; only a 1 makes the next call refuse.
  m_repsLeft = m_loopType == 3 ? 1 : -1;
  if (m_maxReps >= 1) m_repsLeft = iRand(soundRandomWord(), m_minReps, m_maxReps);
  return true;
}

void CSoundActor::process(float frameTime) {
  // Without a hero there is no one to hear the sound: the actor waits.
  if (g_heroCount < 1 || g_heroes[0] == nullptr || !m_sample.isValid()) return;
  const float distance = (g_heroes[0]->getPosition() - getPosition()).fastLength();
  switch (m_state) {
    case kIdle:
      m_checkCountdown -= frameTime;
      // Zero still waits: at 1/32 s a frame, 0.5 reaches 0 on frame 16 and the check falls due on
      // frame 17.
      if (m_checkCountdown >= 0.0f) break;
      if (distance < m_maxRadius) {
        // A refused start leaves the countdown below zero, so the next frame tries again without
        // another wait.
        if (startSound()) m_state = kPlaying;
      } else {
        m_checkCountdown = kCheckPeriod;
      }
      break;
    case kPlaying:
      // Runs while the sample still sounds, which is why startSound adds the sample's length: 1 s
      // of sample and a 3 s gap make 128 frames of 1/32 s. For other loop types the countdown
      // stays 0 and holds nothing back.
      if (m_loopType == 2) m_delayCountdown -= frameTime;
      if (distance > m_maxRadius) {
        m_state = kLeaving;
        // Only unlimited repeats are cut off on leaving; a counted play runs out in kLeaving.
        if (m_repsLeft == -1) m_instance.stopSound();
      } else if (!m_instance.isActive() && m_delayCountdown <= 0.0f) {
        if (!startSound()) m_state = kDone;
      }
      break;
    case kLeaving:
      if (m_instance.isActive()) {
        // Back in range during the last play, the actor resumes its visit without a new start.
        if (distance < m_maxRadius) m_state = kPlaying;
      } else {
        m_state = kIdle;
        m_checkCountdown = kCheckPeriod;
      }
      break;
    case kDone:
      // The hero has to go beyond the radius before a finished actor can play again.
      if (distance > m_maxRadius) {
        m_state = kIdle;
        m_checkCountdown = kCheckPeriod;
      }
      break;
    default:
      break;
  }
}

// ------------------------------------------------------------- CAttachmentModel

CEntityClassType& CAttachmentModel::s_classType = g_entityClass_CAttachmentModel;

CAttachmentModel::CAttachmentModel() {
  // Gives setup a model to cache when no other name is set before it.
  model.setModelName(kPlaceholderModel);
  setFlags(getFlags() | kAttachmentModelFlag);
}

CAttachmentModel::~CAttachmentModel() { model.releaseModel(); }

CEntityClassType* CAttachmentModel::getClassType() const { return &s_classType; }

void CAttachmentModel::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeAttachmentModel);
  setStartupEntityClassSize(s_classType, sizeof(CAttachmentModel));
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CAttachmentModel", "CActor", 0);
}

bool CAttachmentModel::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  if (!model.cache(&error, warnings, 0)) return false;
  // Comes after the cache, because the bounds are those of the loaded model; a failed cache leaves
  // the actor's bounds alone.
  setBounds(model.getBounds());
  return true;
}

int32_t CAttachmentModel::addToDisplayList(IDisplayList*) {
  if (!model.hasModel()) return 0;
  CDisplayList& list = g_displayList;
  // Saved so that the matrix pushed for this model is undone below, whether or not the model was
  // added; otherwise it would stay on the stack for whatever is added next. The list passed in is
  // ignored in favour of the global one.
  const uint32_t depth = list.depth;
  list.pushMatrix(getPosition(), dirMat);
  SModelRenderFlags flags;
  flags.init();
  const bool added = model.addToDisplayList(list, flags) != nullptr;
  list.depth = depth;
  return added ? 1 : 0;
}
