#pragma once

// CBuoy: a floating box actor held near the place the level put it by a
// soft horizontal spring; while a player's angler is within its activation
// radius it shows the buoy water effect and plays a sound. CDrifter: a
// buoy-like floating log that travels back and forth along a spline path at
// a rate, driven by a linear and an angular motor joint, until another
// actor hits it; from then on it drifts freely for good.
//
// A boat that hits a buoy is dragged by the boat's own contact rule (it
// knows buoys by their class); a drifter hit by any actor, a boat among
// them, is freed through the box actor's impact report.
//
// Main thread only (the box actor's body callbacks aside). Feet, seconds,
// radians; the spline path's parameter is time, so the drifter's distance
// along the path is a time in seconds.

#include <cstdint>

#include "effects/attached_effect.h"
#include "entity/entity_handle.h"
#include "fishing/world_actors.h"
#include "level_actors/box_actor.h"

class CSplinePath;
struct SHudRaceActor;
struct rbxJoint;

class CBuoy : public CBoxActor {
 public:
  static constexpr const char* kEffectName = "fx_water_buoy.pyx";
  static constexpr const char* kSoundName = "motorboat_accel";
  static constexpr float kBuoyWeight = 3500.0f;  ///< pounds
  static constexpr float kWeakPull = 0.05f;
  static constexpr float kDamping = -0.15f;

  CBuoy();
  ~CBuoy() override;

  CEntityClassType* getClassType() const override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;

  // ------------------------------------------------ operations it adds
  /// True when a player's angler is strictly closer than activationRadius.
  virtual bool isPlayerNear();
  /// Stores the mode flag (nothing in the game sets it).
  virtual void setLogMode(bool flag);

  /// The horizontal pull back to the anchor of a buoy at position: within
  /// the free drift range 0.05 x d, beyond it d / |d| x (|d|^2 - range^2).
  static CVector anchorPull(const CVector& anchor, const CVector& position, float freeDriftRange);

  bool areEffectsOn() const { return m_effectsOn; }
  const SAttachedEffect& getEffect() const { return m_effect; }
  const SNamedSound& getSound() const { return m_sound; }

  static CBuoy* castFrom(CActorBase* entity);
  static void registerClass();
  static CEntityClassType& s_classType;

  // ------------------------------------------------ editable properties
  float activationRadius = 10.0f;
  bool pref_enableSound = true;
  bool pref_enableParticles = true;
  float freeDriftRange = 3.5f;
  bool showOnRadar = false;

  CVector m_anchor{0, 0, 0};

 protected:
  /// The buoy's effects rule of one frame.
  void updateEffects();
  /// Body velocity times factor as a per-frame force.
  void addDamping(float factor);

  bool m_effectsOn = false;
  bool m_logMode = false;
  SAttachedEffect m_effect;
  SNamedSound m_sound;
};

class CDrifter : public CBuoy {
 public:
  static constexpr float kDrifterWeight = 150000.0f;  ///< pounds
  static constexpr float kMotorForce = 10000.0f;
  static constexpr float kDamping = -0.3f;
  static constexpr float kLevelStep = 0.05f;  ///< radians per frame

  CDrifter();
  ~CDrifter() override;

  CEntityClassType* getClassType() const override;
  /// "hPathActor" resolves the path again and frees the drifter without one.
  bool parseProperty(const char* key, CInStream* value, String& error) override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// An impact naming another actor frees the drifter for good.
  void onImpact(const SBoxImpact& record) override;

  /// Both motors, each on three axes with velocity 0 and force 10000
  /// (only with a body).
  void createMotors();
  void destroyMotors();
  /// Free detaches both motors, otherwise attaches them. Once hit, the
  /// drifter stays free whatever is asked.
  void setFree(bool free);
  /// Drives the body towards the path's transform at m_distance.
  void followPath(float frameTime);
  /// Advances m_distance by dt along m_direction, turning at either end.
  void advance(float dt);
  void resolvePath();

  bool isFree() const { return m_free; }
  bool wasHit() const { return m_hit; }
  CSplinePath* getPath() const { return m_path; }
  rbxJoint* getLinearMotor() const { return m_linearMotor; }
  rbxJoint* getAngularMotor() const { return m_angularMotor; }

  static void registerClass();
  static CEntityClassType& s_classType;

  // ------------------------------------------------ editable properties
  SEntityHandle hPathActor;
  float m_fMovementRate = 1.0f;

  float m_distance = 0.0f;  ///< a time along the path, seconds
  float m_direction = 1.0f;
  CVector m_target{0, 0, 0};

 private:
  CSplinePath* m_path = nullptr;
  rbxJoint* m_linearMotor = nullptr;
  rbxJoint* m_angularMotor = nullptr;
  bool m_free = true;
  bool m_hit = false;
};

/// The race map's description of a buoy (or a drifter): true with its
/// radar flag when the actor's class is or derives from "CBuoy".
bool describeBuoyForRace(CActorBase* actor, SHudRaceActor* out);
