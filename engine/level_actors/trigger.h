#pragma once

// CTrigger: an invisible box or upright cylinder placed in a level that
// raises script events. By its activation type it watches qualifying actors
// moving through it (with up-stream / down-stream events for a flow
// trigger), the main camera, damage dealt to it, or a hero near it or
// looking at it. It tests in the second per-frame pass (think), after every
// actor has moved, and draws nothing.
//
// Tracked actors and candidates are kept as entity handles and resolved
// every frame, so an actor destroyed meanwhile drops out silently. An event
// that disables or destroys the trigger ends the pass at once.
//
// Units: feet, seconds. Main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/math/vector.h"
#include "entity/entity_handle.h"
#include "gamebase/game_actor.h"
#include "base/text/property_value.h"
#include "script/event_command.h"

constexpr int32_t kTriggerMaxTracked = 32;
constexpr int32_t kTriggerMaxCandidates = 64;
constexpr int32_t kTriggerMaxQuery = 256;
constexpr int32_t kTriggerMaxDeleteQuery = 512;
/// How far past its bounding radius a trigger still keeps and looks for actors.
constexpr float kTriggerReach = 20.0f;
/// Slack above and below the box in y.
constexpr float kTriggerHeightSlack = 0.9f;
constexpr int32_t kTriggerNameSize = 32;
/// The flag word (userWord1) of a hit a damage trigger's box records.
constexpr uint32_t kTriggerHitFlag = 1;

enum ETriggerActivation : int32_t {
  eTriggerNone = 0,
  eTriggerContainsActor = 1,
  eTriggerCollision = 2,
  eTriggerDamage = 3,
  eTriggerFlow = 4,
  eTriggerCameraInside = 5,
  eTriggerActorOrCamera = 6,
  eTriggerHeroLooksAt = 7,
  eTriggerHeroNear = 8,
};

class CTrigger : public CActor {
 public:
  /// An event property (type 9): the declaration names the script function.
  class CEvent : public CEventCommand, public IPropertyEventBinding {
   public:
    CEvent(const char* prototype, int32_t frameSize) : CEventCommand(prototype, frameSize) {}
    void setFunctionName(const char* declaration) override { CEventBase::setFunctionName(declaration); }
    const char* getFunctionName() const override { return CEventBase::getFunctionName(); }
  };

  CTrigger();
  ~CTrigger() override = default;

  CEntityClassType* getClassType() const override;
  bool setup(String& error, CStrList* warnings) override;
  void process(float frameTime) override;
  /// The per-frame test.
  void think(float frameTime) override;
  /// Types 7 and 8, while the box is in view: the first hero that sees the
  /// trigger stamps it (markVisible); think turns the stamp into events.
  int32_t addToDisplayList(IDisplayList* list) override;
  /// Damage triggers answer queries of purpose 2 and 5 through their box.
  bool collidesWith(ICollisionQuery* query) override;
  bool getHurt(SDamageInfo* damage) override;
  /// One tag: the middle of the box.
  int32_t getTagCount(CVector* positions, int32_t capacity) override;
  /// The base call when bound, then a one-shot trigger disables itself.
  void fireEvent(CEventCommand* event) override;

  /// 0 inside, else -1 / +1 for the negative / positive local-x side.
  int32_t classifyPoint(const CVector& point) const;
  bool passesFilter(CActorBase* actor) const;
  bool containsActor(CActorBase* actor) const;
  /// Disables the actors of the class expression inside (sphere query).
  void deleteAllActorsInside(const char* classes);
  /// Enables the disabled actors of the class expression inside whose names
  /// match the wildcard (every name for a null or empty wildcard).
  void enableActorsInside(const char* classes, const char* nameFilter);
  void setMaxHitPoints(float value);
  /// Kept only as a stop: fatal.
  static void assignActorsInsideMeToGroup();

  float getHitPoints() const { return m_hitPoints; }
  int32_t getTrackedCount() const { return m_trackedCount; }
  CActorBase* getTracked(int32_t i) const;
  int32_t getCandidateCount() const { return m_candidateCount; }
  float getBoundingRadius() const { return m_boundingRadius; }

  static void registerClass();
  static CEntityClassType& s_classType;

  int32_t shape = 0;
  CVector triggerSize{10, 10, 9};
  String allowedActorClasses;
  char filterBaseName[kTriggerNameSize] = "*";
  int32_t filterHeroExclusive = 2;
  int32_t filterDeadExclusive = 2;
  int32_t filterSBSActiveExclusive = 2;
  uint32_t damageTypes = 0xFFFFFFFFu;
  int32_t damageThreshold = 0;
  int32_t maxHitPoints = 100;
  int32_t causedByEnvironment = 2;
  int32_t activationType = 0;
  CEvent onEvent;
  CEvent risingEdgeEvent;
  CEvent fallingEdgeEvent;
  CEvent actorEnterEvent;
  CEvent actorInsideEvent;
  CEvent actorLeaveEvent;
  CEvent actorEnterUpStreamEvent;
  CEvent actorEnterDownStreamEvent;
  CEvent actorLeaveUpStreamEvent;
  CEvent actorLeaveDownStreamEvent;
  bool target = false;
  bool oneShot = false;
  bool processTriggerAllTime = false;
  float onEventPeriod = 0.0f;
  float playerFocusDistance = 3.0f;

 private:
  struct STracked {
    SEntityHandle actor;
    int32_t side;
  };
  /// Calls the event with {trigger, actor}; a one-shot trigger disables
  /// itself. False when the trigger is gone or disabled afterwards.
  bool fireTriggerEvent(CEventCommand& event, CActorBase* actor);
  /// Whether this trigger still exists and is enabled.
  bool stillRunning(const SEntityHandle& self) const;
  bool updateContainedActors(bool& active);
  bool isTracked(const CActorBase* actor) const;
  /// A character hero with a view of its own within the focus distance
  /// (horizontally); for type 7 its look ray also reaches the box unblocked.
  bool heroSees(CActorBase* hero) const;
  /// The main view's camera position (the game services) classifies inside.
  bool cameraInside() const;

  STracked m_tracked[kTriggerMaxTracked] = {};
  int32_t m_trackedCount = 0;
  SEntityHandle m_candidates[kTriggerMaxCandidates] = {};
  int32_t m_candidateCount = 0;
  float m_boundingRadius = 0.0f;
  float m_hitPoints = 0.0f;
  bool m_wasActive = false;
  float m_countdown = 0.0f;
  bool m_seen = false;
};
