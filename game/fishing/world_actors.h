#pragma once

// Small world actors that level designers and other actors use for sound and
// decoration:
// - SNamedSound: a sound referred to by its name, with its loaded definition
//   and its last playing instance. The angler, the lure, the fish, the fish
//   spawner and the buoys keep their one-shot sounds in one.
// - CSoundActor: a level actor that plays a sound at its own position while
//   hero 0 is within its trigger radius (m_maxRadius), with repetition rules
//   (loop types below).
// - CAttachmentModel: a level actor that only draws a rigid model at its own
//   transform.
//
// Distances are feet, times seconds. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "gamebase/game_actor.h"
#include "scene/model_instance.h"
#include "sound/sound_handle.h"

class CActorBase;
class CDisplayList;
class CEntityClassType;
class CVector;

/// A sound by name: the definition is cached on first play, the last started
/// instance is kept. Names compare without regard to case.
struct SNamedSound {
  explicit SNamedSound(const char* soundName = nullptr);
  /// Stops a playing instance and drops both handles.
  ~SNamedSound();
  SNamedSound(const SNamedSound&) = delete;
  SNamedSound& operator=(const SNamedSound&) = delete;

  /// Null or the same name (any letter case) changes nothing; otherwise the
  /// playing instance stops, the definition is dropped and the next play
  /// loads the new one.
  void setName(const char* soundName);
  /// Caches the definition; whether that succeeded.
  bool load();
  /// Starts the sound at position unless it still plays (then true with
  /// nothing new). False when the definition cannot be loaded.
  bool play(const CVector& position);
  /// As play at the actor's position; a new instance takes the volume, the
  /// actor's velocity and its orientation. False when the new instance is
  /// not valid.
  bool playOnActor(CActorBase* actor, float volume);
  void stop();
  bool isPlaying() const;
  void setPosition(const CVector& position);

  String name;
  HSound sample;
  HSoundInstance instance;
};

/// Plays a sound while hero 0 is within m_maxRadius (by the fast length
/// estimate; exactly at the radius neither starts nor stops a play).
///
/// Loop types: 0 plays again each time it ends while the hero stays (becomes
/// 3 at set-up for a definition that loops itself); 1 the same without that
/// conversion; 2 waits a pause of the sample's length plus a random gap
/// between plays; 3 one play per visit. Other values behave as 1.
class CSoundActor : public CActor {
 public:
  /// States: idle (checks every 0.5 s), playing, the hero left while the
  /// last play runs, done for this visit.
  enum : int32_t { kIdle = 0, kPlaying = 1, kLeaving = 2, kDone = 3 };
  static constexpr float kCheckPeriod = 0.5f;

  CSoundActor();
  /// Stops the instance.
  ~CSoundActor() override;

  CEntityClassType* getClassType() const override;
  /// Enters the class (factory, object size) with the actor's properties
  /// and the ten of its own.
  static void registerClass();
  static CEntityClassType& s_classType;

  /// Caches the sound (an empty name stays silent and succeeds; an unknown
  /// one fails), converts loop type 0 for looping definitions, and applies
  /// or reads the radii.
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// Starts one play when allowed; false when playing, out of repetitions
  /// or the start fails.
  bool startSound();

  // Editable properties, in registration order.
  String m_soundName;
  float m_volume = 0.0f;
  bool m_radiusOverride = false;
  float m_minRadius = 5.0f;
  float m_maxRadius = 50.0f;
  int32_t m_loopType = 0;
  int32_t m_minReps = 0;
  int32_t m_maxReps = 0;
  float m_minDelay = 0.0f;
  float m_maxDelay = 0.0f;

  // Run-time state.
  HSound m_sample;
  HSoundInstance m_instance;
  float m_checkCountdown = kCheckPeriod;
  float m_delayCountdown = 0.0f;
  int32_t m_repsLeft = 0;  ///< -1 unlimited
  uint8_t m_definitionLoops = 0;
  int32_t m_state = kIdle;
};

/// Draws a rigid model (default "placeholder.smf") at its transform.
class CAttachmentModel : public CActor {
 public:
  CAttachmentModel();
  /// Releases the model.
  ~CAttachmentModel() override;

  CEntityClassType* getClassType() const override;
  /// Enters the class (factory, object size) with the actor's properties.
  static void registerClass();
  static CEntityClassType& s_classType;

  /// Caches the model; the bounds become the model's.
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override {}
  /// The model at the actor's transform into the frame's display list.
  int32_t addToDisplayList(IDisplayList* list) override;

  CModelInstance model;
};
