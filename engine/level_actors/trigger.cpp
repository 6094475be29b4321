/*
 * Watches a box or elliptical volume in the level and raises script events when actors, the
 * camera, a hero's look or damage meet it. Set-up turns the size into bounds, drops events the
 * activation type does not use and resolves the rest. Each frame, think works out whether the
 * trigger is active and raises the edge and periodic events from the change since the last frame,
 * while the actor types keep a list of nearby actors and the side each was last on. Hero types get
 * their state from the display pass, and damage triggers are driven by collision queries and
 * getHurt instead of think. Any event may destroy or disable the trigger, so code that goes on
 * after one first checks a handle to it.
 */
#include "level_actors/trigger.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "actors/actor_script.h"
#include "actors/damage_info.h"
#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "entity/class_expression.h"
#include "entity/property_members.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"
#include "level_actors/character_queries.h"
#include "scene/display_list.h"
#include "view/base_view.h"
#include "world/portal_set.h"
#include "script/script_vm.h"
#include "world/portal_set_queries.h"

CEntityClassType& CTrigger::s_classType = g_entityClass_CTrigger;

namespace {

// The longest function name that normalising keeps. The buffers are one character larger for the
// terminator, and a longer name is cut to this length.
constexpr int32_t kEventNameMax = 511;

CEntity* makeTrigger() { return new CTrigger(); }

// Tells only that a name is set. Whether the event can really be called is the stricter question
// that isBound answers.
bool hasFunction(const CEventCommand& event) { return event.getFunctionName()[0] != '\0'; }

bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/// Trims whitespace both ends, strips trailing ';' and whitespace, trims again.
void normaliseFunctionName(CEventCommand& event) {
  // strncpy writes no terminator when the source fills the whole count, so the last character is
  // set by hand.
  char name[kEventNameMax + 1];
  std::strncpy(name, event.getFunctionName(), kEventNameMax);
  name[kEventNameMax] = '\0';
  const char* start = name;
  while (*start != '\0' && isTrimmed(*start)) ++start;
  // One backward pass takes semicolons and whitespace in any mix, so " open() ; ; " ends as
  // "open()". A name made only of these characters ends empty and then counts as no function.
  size_t length = std::strlen(start);
  while (length > 0 && (isTrimmed(start[length - 1]) || start[length - 1] == ';')) --length;
  char result[kEventNameMax + 1];
  std::memcpy(result, start, length);
  result[length] = '\0';
  if (std::strcmp(result, event.getFunctionName()) != 0) event.setFunctionName(result);
}

void clearFunction(CEventCommand& event) {
  if (hasFunction(event)) event.setFunctionName("");
}

// With a game present the change goes through the game. Without one, the actor's own flag is set
// directly.
void setEnabledThroughGame(CActorBase* actor, bool enable) {
  if (g_game != nullptr) {
    g_game->enableActor(actor, enable);
  } else {
    actor->setEnabled(enable);
  }
}

// An event in a state other than kUnresolved or kNative and above is passed over without a call,
// and so does not use up a one-shot trigger.
bool isBound(const CEventCommand& event) {
  return hasFunction(event) && (event.getState() == CEventBase::kUnresolved || event.getState() >= CEventBase::kNative);
}

/// The damage type's bit in damageTypes; 0 for a type without one.
uint32_t damageTypeBit(int32_t type) {
  // The bits combine into a mask: damageTypes 5 takes bullets (1) and explosions (4). A type that
  // yields 0 can pass getHurt only when the mask is all ones.
  switch (type) {
    case eDamageBullet:
      return 1;
    case eDamageFire:
      return 2;
    case eDamageExplosion:
      return 4;
    case eDamageBlunt:
      return 8;
    default:
      return 0;
  }
}

}  // namespace

// The number after each prototype matches its arguments at four bytes a reference: 4 for the
// trigger alone, 8 for the trigger and an actor. It has to stay in step with the block that
// fireTriggerEvent builds.
CTrigger::CTrigger()
    : allowedActorClasses("CActor"),
      onEvent("void <actor>_onActive(@CTrigger trigger, @CActor triggerActor)", 8),
      risingEdgeEvent("void <actor>_onRisingEdge(@CTrigger trigger)", 4),
      fallingEdgeEvent("void <actor>_onFallingEdge(@CTrigger trigger)", 4),
      actorEnterEvent("void <actor>_onActorEnter(@CTrigger trigger, @CActor triggerActor)", 8),
      actorInsideEvent("void <actor>_onActorInside(@CTrigger trigger, @CActor triggerActor)", 8),
      actorLeaveEvent("void <actor>_onactorLeave(@CTrigger trigger, @CActor triggerActor)", 8),
      actorEnterUpStreamEvent("void <actor>_onactorEnterUpStream(@CTrigger trigger, @CActor triggerActor)", 8),
      actorEnterDownStreamEvent("void <actor>_onactorEnterDownStream(@CTrigger trigger, @CActor triggerActor)", 8),
      actorLeaveUpStreamEvent("void <actor>_onactorLeaveUpStream(@CTrigger trigger, @CActor triggerActor)", 8),
      actorLeaveDownStreamEvent("void <actor>_onactorLeaveDownStream(@CTrigger trigger, @CActor triggerActor)", 8) {}

CEntityClassType* CTrigger::getClassType() const { return &s_classType; }

// Gives null both for an index out of range and for an entry whose actor has been destroyed, so a
// caller going through the list must expect gaps.
CActorBase* CTrigger::getTracked(int32_t i) const {
  return i >= 0 && i < m_trackedCount ? static_cast<CActorBase*>(m_tracked[i].actor.get()) : nullptr;
}

// ---------------------------------------------------------------- set-up

bool CTrigger::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // The name filter is a fixed array filled from outside, so its last character is forced to be a
  // terminator.
  filterBaseName[kTriggerNameSize - 1] = '\0';
  // Both flags are taken away first and given back only to the types that need them: damage
  // triggers must be found by collision queries, and the hero types must reach addToDisplayList,
  // where their visibility is marked.
  uint32_t flags = getFlags() & ~(kActorFlagListedForView | kActorFlagCollidable);
  // The collision type is rewritten in the field itself, which is why no later switch has a case
  // for it.
  if (activationType == eTriggerCollision) activationType = eTriggerContainsActor;
  if (activationType == eTriggerDamage) flags |= kActorFlagCollidable;
  if (activationType == eTriggerHeroLooksAt || activationType == eTriggerHeroNear) flags |= kActorFlagListedForView;
  setFlags(flags);

  m_wasActive = false;
  // The position is the middle of the floor of the volume, not its centre. A size of (4, 2, 6)
  // gives bounds from (-2, 0, -3) to (2, 2, 3) and a radius of sqrt(4 + 4 + 9), about 4.12, which
  // reaches from the position to the top corners.
  const float w = triggerSize.x / 2, h = triggerSize.y, d = triggerSize.z / 2;
  setBounds(CBoundingBox(CVector(-w, 0, -d), CVector(w, h, d)));
  m_boundingRadius = std::sqrt(w * w + h * h + d * d);
  // Running set-up again forgets the tracked actors without raising leave events for them.
  m_countdown = 0.0f;
  m_hitPoints = static_cast<float>(maxHitPoints);
  m_trackedCount = 0;
  m_seen = false;

  if (!allowedActorClasses.isEmpty() && !isValidClassExpression(allowedActorClasses.c_str())) {
    error = "Invalid character in allowedActorClasses string. Only class name and logical operators allowed";
    return false;
  }

  // Collects the matching actors in the game's list once, so that the frame update need not search
  // the level. When more match than fit, the count goes back to 0, which makes
  // updateContainedActors search every frame instead; the same happens when none match.
  m_candidateCount = 0;
  if (g_game != nullptr) {
    for (CActorBase* a = g_game->actorList; a != nullptr; a = a->getGameListNext()) {
      if (!CEntity::isOfType(a, allowedActorClasses.c_str())) continue;
      if (m_candidateCount == kTriggerMaxCandidates) {
        m_candidateCount = 0;
        break;
      }
      m_candidates[m_candidateCount++] = SEntityHandle(a);
    }
  }

  CEventCommand* const events[] = {&onEvent,
                                   &risingEdgeEvent,
                                   &fallingEdgeEvent,
                                   &actorEnterEvent,
                                   &actorInsideEvent,
                                   &actorLeaveEvent,
                                   &actorEnterUpStreamEvent,
                                   &actorEnterDownStreamEvent,
                                   &actorLeaveUpStreamEvent,
                                   &actorLeaveDownStreamEvent};
  // Names are cleaned before the checks below, so that a name holding just ";" already counts as
  // empty there.
  for (CEventCommand* e : events) normaliseFunctionName(*e);

  CEventCommand* const flowEvents[] = {&actorEnterUpStreamEvent, &actorEnterDownStreamEvent, &actorLeaveUpStreamEvent,
                                       &actorLeaveDownStreamEvent};
  // Events the type does not use are cleared before they are counted and resolved. For the actor
  // types this also matters at run time: they share updateContainedActors with the flow type, and
  // a flow event left in place would be raised.
  switch (activationType) {
    case eTriggerContainsActor:
    case eTriggerCameraInside:
    case eTriggerActorOrCamera:
      for (CEventCommand* e : flowEvents) clearFunction(*e);
      break;
    // think never sets active for these types, so onEvent could not be raised. They report through
    // the enter and leave events.
    case eTriggerHeroLooksAt:
    case eTriggerHeroNear:
      for (CEventCommand* e : flowEvents) clearFunction(*e);
      clearFunction(onEvent);
      break;
    // Only onEvent is kept, since it is the one event getHurt raises. The period plays no part
    // there because think does not run its countdown for these types.
    case eTriggerNone:
    case eTriggerDamage:
      for (CEventCommand* e : events) {
        if (e != &onEvent) clearFunction(*e);
      }
      onEventPeriod = 0.0f;
      break;
    case eTriggerFlow: {
      bool anyFlow = false;
      for (CEventCommand* e : flowEvents) anyFlow |= hasFunction(*e);
      if (!anyFlow && warnings != nullptr) {
        warnings->add(
            "Flow trigger doesn't use any actually 'flow' events.  Why not just use a 'contains actor' trigger?");
      }
      break;
    }
    default:
      break;
  }

  // Counted after the clearing above, so the warnings speak only of events that are left.
  int32_t named = 0;
  for (CEventCommand* e : events) named += hasFunction(*e) ? 1 : 0;
  if (warnings != nullptr) {
    if (named == 0 && activationType != eTriggerNone) {
      warnings->add(
          "Trigger has no events.  If you don't need to 'activate' the trigger, then please set it to the 'none' "
          "type");
    }
    if (named > 1 && oneShot) warnings->add("One-shot trigger specifies multiple events that can be raised.");
  }
  // A period of 0 lets onEvent come on every active frame. A one-shot trigger has no use for a
  // wait between events.
  if (!hasFunction(onEvent) || oneShot) onEventPeriod = 0.0f;
  if (warnings != nullptr && activationType == eTriggerDamage) {
    if (damageTypes == 0) {
      warnings->add("Damage trigger doesn't have any allowed damage types.  Will never be activated.");
    }
    if (shape == 1) {
      warnings->add(
          "Cylindrical triggers can't be activated by collision or damage.  This trigger will act like a box");
    }
  }
  // The first event that fails to resolve makes the whole set-up fail, with its message left in
  // error.
  for (CEventCommand* e : events) {
    if (!e->resolve(error)) return false;
  }
  if (processTriggerAllTime) setFlags(getFlags() | kActorFlagAlwaysNear);
  return true;
}

// ---------------------------------------------------------------- tests

int32_t CTrigger::classifyPoint(const CVector& point) const {
  // Gives 0 inside, otherwise -1 or 1 by the sign of the point's own-space x, with x = 0 counted
  // as positive. With a size of (4, 2, 6), the own-space point (-3, 1, 0) gives -1 and (1, 1, 0)
  // gives 0. Working in body space makes both the box and the flow direction turn with the
  // trigger.
  const CVector p = worldToBody(point);
  const int32_t side = p.x >= 0 ? 1 : -1;
  const CBoundingBox& b = getBounds();
  // The slack widens the box only in height. Points exactly on a face count as inside.
  if (p.x < b.min.x || p.x > b.max.x || p.y < b.min.y - kTriggerHeightSlack || p.y > b.max.y + kTriggerHeightSlack ||
      p.z < b.min.z || p.z > b.max.z) {
    return side;
  }
  if (shape != 1) return 0;
  // Scales x and z so that the ellipse filling the box's floor becomes the unit circle. With a 4
  // by 6 floor, the point (1.8, 2.7) gives 0.81 + 0.81 = 1.62, so it is outside although the box
  // holds it.
  const float u = 2 * p.x / triggerSize.x, v = 2 * p.z / triggerSize.z;
  return u * u + v * v <= 1.0f ? 0 : side;
}

// The three exclusive filters work alike: 1 demands the property, 0 refuses it and another value
// ignores it. getHurt uses the same test on whoever fired.
bool CTrigger::passesFilter(CActorBase* actor) const {
  if (actor == nullptr) return false;
  if (!CEntity::isOfType(actor, allowedActorClasses.c_str())) return false;
  char pattern[kTriggerNameSize];
  // Matching runs on a copy with its own terminator, so it stops within the array even if the
  // field was filled to the end after set-up.
  std::memcpy(pattern, filterBaseName, sizeof pattern);
  pattern[kTriggerNameSize - 1] = '\0';
  if (strcmpNoCase(pattern, "*") != 0 && !simplePatternMatch(pattern, actor->getName(), false)) return false;
  if (filterHeroExclusive == 1 && !isHeroActor(actor)) return false;
  if (filterHeroExclusive == 0 && isHeroActor(actor)) return false;
  CActor* game = asGameActor(actor);
  const int32_t death = game != nullptr ? game->getDeathState() : kDeathStateNotCharacter;
  // The dead and soft-body filters apply to characters only. Another kind of actor passes them,
  // even when the filter asks for the dead.
  if (death != kDeathStateNotCharacter) {
    if (filterDeadExclusive == 1 && death == kDeathStateAlive) return false;
    if (filterDeadExclusive == 0 && death != kDeathStateAlive) return false;
    // The two settings are not exact opposites: 1 refuses kNoSoftBody and state 0, while 0 refuses
    // only state 1.
    const int32_t softBody = characterSoftBodyState(actor);
    if (filterSBSActiveExclusive == 1 && (softBody == kNoSoftBody || softBody == 0)) return false;
    if (filterSBSActiveExclusive == 0 && softBody == 1) return false;
  }
  return true;
}

// Goes by the centre of the actor's bounds, so an actor that merely reaches into the volume is not
// contained. The trigger's own filters are not applied.
bool CTrigger::containsActor(CActorBase* actor) const {
  if (actor == nullptr) return false;
  CVector centre;
  actor->getBoundsCenter(centre);
  return classifyPoint(centre) == 0;
}

bool CTrigger::isTracked(const CActorBase* actor) const {
  for (int32_t i = 0; i < m_trackedCount; ++i) {
    if (m_tracked[i].actor.get() == actor) return true;
  }
  return false;
}

// Uses the same volume test as actors, height slack included, but no filter.
bool CTrigger::cameraInside() const {
  return classifyPoint(gameServices().getCameraPosition()) == 0;
}

// ---------------------------------------------------------------- events

bool CTrigger::stillRunning(const SEntityHandle& self) const {
  // Decides from the handle alone, so the caller must take that handle before it raises the event.
  auto* me = static_cast<CActorBase*>(self.get());
  return me != nullptr && me->isCreated();
}

// False tells the caller that the trigger has been destroyed or is no longer created, and that it
// must leave at once. An unbound event is skipped and does not by itself make the result false.
bool CTrigger::fireTriggerEvent(CEventCommand& event, CActorBase* actor) {
  const SEntityHandle self(this);
  if (isBound(event)) {
    // The order must match the prototypes: the trigger first, then the actor, with 0 standing for
    // no actor. The edge events do not come through here but through fireEvent.
    uint32_t block[2] = {getActorScriptRef(this), actor != nullptr ? getActorScriptRef(actor) : 0u};
    event.call(block, sizeof block, nullptr);
    if (!stillRunning(self)) return false;
    // A one-shot trigger switches itself off after the first event that was really called. The
    // check on return then sees the new state, so the events that would follow in the same frame
    // are dropped.
    if (oneShot) setEnabledThroughGame(this, false);
  }
  return stillRunning(self);
}

// The base class makes the call here. This override adds the one-shot rule and the check that the
// trigger outlived the script.
void CTrigger::fireEvent(CEventCommand* event) {
  const SEntityHandle self(this);
  if (event == nullptr || !isBound(*event)) return;
  CActor::fireEvent(event);
  if (!stillRunning(self)) return;
  if (oneShot) setEnabledThroughGame(this, false);
}

// ---------------------------------------------------------------- per frame

void CTrigger::process(float) {}

// First updates the actors already tracked, then looks for new ones. A false result means an event
// ended the trigger, and think must return without storing anything more. active is only ever set
// to true here, when an accepted actor is inside.
bool CTrigger::updateContainedActors(bool& active) {
  // The reach goes beyond the box so that an actor is tracked before it enters, which is how the
  // side it came from is known.
  const float reach = m_boundingRadius + kTriggerReach;
  const float reachSq = reach * reach;
  const CVector& here = getPosition();

  int32_t i = 0;
  while (i < m_trackedCount) {
    auto* actor = static_cast<CActorBase*>(m_tracked[i].actor.get());
    if (actor == nullptr) {  // destroyed: dropped without events
      // The last entry fills the gap and the index stays put, so the moved entry is examined next.
      m_tracked[i] = m_tracked[--m_trackedCount];
      continue;
    }
    // An actor that exists but is not created keeps its entry and last side without events, so the
    // comparison resumes from there once it is created again.
    if (!actor->isCreated()) {
      ++i;
      continue;
    }
    CVector centre;
    actor->getBoundsCenter(centre);
    const int32_t cur = classifyPoint(centre);
    const int32_t prev = m_tracked[i].side;
    // The filter is asked again every frame, because what it tests, such as death, can change
    // while the actor is tracked.
    bool remove = !passesFilter(actor);
    if (cur != 0) {
      if ((centre - here).lengthSquared() > reachSq) remove = true;
      if (prev == 0) {
        // The flow event comes before the general one. A walk from positive to negative x raises
        // enter up-stream, enter and inside, and later leave up-stream and leave.
        CEventCommand& flow = cur < 0 ? actorLeaveUpStreamEvent : actorLeaveDownStreamEvent;
        if (hasFunction(flow) && !fireTriggerEvent(flow, actor)) return false;
        if (!fireTriggerEvent(actorLeaveEvent, actor)) return false;
      }
    } else if (remove) {
      // An actor inside that no longer passes the filter is treated as leaving: it gets the leave
      // event, no inside event, and then loses its entry.
      if (prev == 0 && !fireTriggerEvent(actorLeaveEvent, actor)) return false;
    } else {
      // On entering, the side the actor came from picks the event: from the positive side it moves
      // up-stream, from the negative side down-stream. The inside event follows in the same frame
      // and on each later frame inside.
      if (prev > 0 && !fireTriggerEvent(actorEnterUpStreamEvent, actor)) return false;
      if (prev < 0 && !fireTriggerEvent(actorEnterDownStreamEvent, actor)) return false;
      if (prev != 0 && !fireTriggerEvent(actorEnterEvent, actor)) return false;
      if (!fireTriggerEvent(actorInsideEvent, actor)) return false;
      active = true;
    }
    // An event may have changed the list; find the entry again.
    if (i >= m_trackedCount || m_tracked[i].actor.get() != actor) continue;
    if (remove) {
      m_tracked[i] = m_tracked[--m_trackedCount];
    } else {
      // The side is stored only after the events, so each event was chosen by comparing with the
      // previous frame.
      m_tracked[i].side = cur;
      ++i;
    }
  }

  CActorBase* found[kTriggerMaxQuery];
  int32_t count = 0;
  // New actors come from the cheapest source that fits: the list made at set-up, the heroes alone
  // when only heroes can pass, or else a search of the sphere.
  if (m_candidateCount > 0) {
    for (int32_t k = 0; k < m_candidateCount; ++k) {
      if (auto* a = static_cast<CActorBase*>(m_candidates[k].get())) found[count++] = a;
    }
  } else if (filterHeroExclusive == 1) {
    for (int32_t k = 0; k < g_heroCount && count < kTriggerMaxQuery; ++k) {
      if (g_heroes[k] != nullptr) found[count++] = g_heroes[k];
    }
  } else {
    // For the plain "CActor" expression the search gets no class filter, which spares it a test
    // per actor.
    const bool any = strcmpNoCase(allowedActorClasses.c_str(), "CActor") == 0;
    count = findEntitiesInSphere(here, reach, found, kTriggerMaxQuery, any ? nullptr : allowedActorClasses.c_str(),
                                 0xFFFFFFFFu);
  }
  // Events may destroy candidates: keep handles.
  SEntityHandle handles[kTriggerMaxQuery];
  for (int32_t k = 0; k < count; ++k) handles[k] = SEntityHandle(found[k]);
  for (int32_t k = 0; k < count; ++k) {
    auto* actor = static_cast<CActorBase*>(handles[k].get());
    if (actor == nullptr || actor == this) continue;
    CVector centre;
    actor->getBoundsCenter(centre);
    // The set-up list and the hero list are not limited by distance, so the reach is checked here
    // for all sources.
    if ((centre - here).lengthSquared() > reachSq) continue;
    // Cheap test first: the class expression is evaluated per actor.
    if (isTracked(actor) || !passesFilter(actor)) continue;
    const int32_t c = classifyPoint(centre);
    // An actor first met inside has no earlier side, so it gets the enter and inside events but no
    // flow event.
    if (c == 0) {
      if (!fireTriggerEvent(actorEnterEvent, actor)) return false;
      if (!fireTriggerEvent(actorInsideEvent, actor)) return false;
      active = true;
    }
    // Actors outside but within reach are stored too, since their side picks the flow event later.
    // The handle is looked up again because the events just raised may have destroyed the actor.
    if (m_trackedCount < kTriggerMaxTracked && handles[k].get() != nullptr) {
      m_tracked[m_trackedCount++] = {handles[k], c};
    }
  }
  return true;
}

// Works out active by type, then compares it with the last frame: rising edge first, then onEvent,
// or the falling edge when activity ends. The early returns after an event leave the remaining
// state untouched.
void CTrigger::think(float frameTime) {
  const SEntityHandle self(this);
  bool active = false;
  switch (activationType) {
    case eTriggerContainsActor:
    case eTriggerFlow:
      if (!updateContainedActors(active)) return;
      break;
    case eTriggerCameraInside:
      active = cameraInside();
      break;
    case eTriggerActorOrCamera:
      if (!updateContainedActors(active)) return;
      active = active || cameraInside();
      break;
    case eTriggerHeroLooksAt:
    case eTriggerHeroNear:
      // The mark comes from addToDisplayList. Only a change of m_seen raises an event, and no
      // actor is passed along.
      if (m_seen && !wasVisibleWithin(1)) {
        m_seen = false;
        if (!fireTriggerEvent(actorLeaveEvent, nullptr)) return;
      } else if (!m_seen && wasVisibleWithin(1)) {
        m_seen = true;
        if (!fireTriggerEvent(actorEnterEvent, nullptr)) return;
      }
      break;
    // The remaining types have nothing to do per frame, so they take themselves out of the active
    // set.
    default:
      setFlags(getFlags() & ~kActorFlagInActiveSet);
      return;
  }
  // The countdown also runs while the trigger is inactive. With a period of 1 and frames of 0.25,
  // an event sets it to 1, the next frames bring 0.75, 0.5, 0.25 and 0, and the fourth raises
  // onEvent again.
  m_countdown -= frameTime;
  if (m_countdown < 0.0f) m_countdown = 0.0f;
  if (active) {
    if (!m_wasActive && hasFunction(risingEdgeEvent)) {
      fireEvent(&risingEdgeEvent);
      if (!stillRunning(self)) return;
      if (!isCreated()) return;
    }
    if (hasFunction(onEvent) && m_countdown <= 0.0f) {
      if (!fireTriggerEvent(onEvent, nullptr)) return;
      m_countdown = onEventPeriod;
    }
  } else if (m_wasActive && hasFunction(fallingEdgeEvent)) {
    fireEvent(&fallingEdgeEvent);
    if (!stillRunning(self)) return;
  }
  m_wasActive = active;
}

// Adds nothing to draw. The display pass is used to learn whether the volume is in view and a hero
// sees it, and think reads the result through wasVisibleWithin.
int32_t CTrigger::addToDisplayList(IDisplayList*) {
  if (activationType != eTriggerHeroLooksAt && activationType != eTriggerHeroNear) return 0;
  CDisplayList& list = g_displayList;
  const uint32_t depth = list.depth;
  // The bounds are in the trigger's own space, so its matrix must be on the stack for the test.
  // Restoring depth below takes it off again.
  list.pushMatrix(getPosition(), dirMat);
  if ((list.classifyBounds(getBounds(), kEntryOpaque) & kEntryVisibleMask) != 0) {
    for (int32_t i = 0; i < g_heroCount; ++i) {
      if (heroSees(g_heroes[i])) {
        markVisible();
        break;
      }
    }
  }
  list.depth = depth;
  return 0;
}

bool CTrigger::heroSees(CActorBase* hero) const {
  if (hero == nullptr || !CEntity::isOfType(hero, "CCharacter")) return false;
  const CBaseView* view = characterOwnView(hero);
  if (view == nullptr) return false;
  // Distance is measured on the ground plane only, so a hero far above or below still counts as
  // near.
  const float dx = hero->getPosition().x - getPosition().x;
  const float dz = hero->getPosition().z - getPosition().z;
  if (dx * dx + dz * dz > playerFocusDistance * playerFocusDistance) return false;
  if (activationType == eTriggerHeroNear) return true;
  // The look ray: from the view's camera along its forward axis, as far as
  // the focus distance, into the box; then nothing of the level between.
  CVector forward;
  orientToDelta(forward, view->angles);
  const CVector reach = forward * playerFocusDistance;
  // The start is transformed as a point and the reach as a direction, without the position. The
  // result is a fraction of the reach: with a focus distance of 10 and a unit forward, a box 4
  // units ahead gives 0.4.
  const float t = getBounds().intersectSegment(worldToBody(view->position), inertialToBody(reach), nullptr);
  // Written as a negated range so that a NaN is refused as well.
  if (!(t >= 0.0f && t <= 1.0f)) return false;
  // The ray starts at or in the box, so there is no stretch left that the level could block.
  if (t == 0.0f) return true;
  CCollisionInfo sight;
  // The sight line ends where the ray meets the box, so level geometry beyond that point does not
  // hide the trigger.
  sight.setSegment(view->position, view->position + reach * t);
  sight.collisionClass = kCollisionClassLevelOnly;
  sight.ignoreActor(const_cast<CTrigger*>(this));
  sight.ignoreActor(hero);
  return !gPortalSet->collide(sight);
}

// ---------------------------------------------------------------- damage

bool CTrigger::collidesWith(ICollisionQuery* query) {
  if (activationType != eTriggerDamage) return false;
  // Only query purposes 2 and 5 can meet a damage trigger; for the others it is as if it were not
  // there.
  const uint32_t purpose = query->getOptionWord();
  if (purpose != 2 && purpose != 5) return false;
  // The query is marked as a model test while the box is tested; the hit it
  // records carries flag 1 (a damage trigger's box).
  auto* wrapped = dynamic_cast<CActorCollisionQuery*>(query);
  if (wrapped != nullptr) wrapped->modelTest = true;
  const bool hit = collidesWithModel(query);
  if (wrapped != nullptr) {
    wrapped->modelTest = false;
    // The newest result is looked at only after a hit, because otherwise it could belong to
    // something tested earlier.
    SCollisionResult* newest = hit ? wrapped->getCollision().lastResult() : nullptr;
    if (newest != nullptr) newest->userWord1 = kTriggerHitFlag;
  }
  return hit;
}

bool CTrigger::getHurt(SDamageInfo* damage) {
  if (damage == nullptr) return false;
  // The flag after the hit record tells the dealer that the damage met a
  // damage trigger.
  damage->tail = 0;
  if (activationType != eTriggerDamage) return false;
  // Set before the filters below, so the dealer learns that it met a damage trigger even when the
  // damage is then refused.
  damage->tail = 1;
  if (damageTypes != 0xFFFFFFFFu && (damageTypes & damageTypeBit(damage->damageType)) == 0) return false;
  // The threshold is compared with the direct strength alone; continuous strength does not help to
  // reach it.
  if (static_cast<float>(damageThreshold) > damage->strength) return false;
  float strength = damage->strength;
  // A repeat of the same damage id on this trigger loses its direct strength, but its continuous
  // strength still counts each time.
  if (!isFirstOccurrence(damage->id, getActorScriptRef(this))) strength = 0.0f;
  if (!CActor::getHurt(damage)) return false;
  CActorBase* who = damage->whoFired != 0 ? getActorFromScriptRef(damage->whoFired) : nullptr;
  if (who != nullptr) {
    // causedByEnvironment 1 refuses damage that has a known source, and 0 refuses damage without
    // one. With another value both are taken, and a source must still pass the actor filter.
    if (causedByEnvironment == 1 || !passesFilter(who)) return false;
  } else if (causedByEnvironment == 0) {
    return false;
  }
  // With 10 hit points, two hits of 6 leave 4 and then -2, which raises onEvent. The points then
  // go back to 10, and the 2 in excess are not carried over.
  m_hitPoints -= strength + damage->continuousStrength;
  if (m_hitPoints <= 0.0f) {
    const SEntityHandle self(this);
    fireTriggerEvent(onEvent, who);
    // The event may have ended the trigger, so the points are refilled only if it is still there
    // and created.
    if (stillRunning(self)) m_hitPoints = static_cast<float>(maxHitPoints);
  }
  return true;
}

int32_t CTrigger::getTagCount(CVector* positions, int32_t capacity) {
  // The single tag is the middle of the volume in the trigger's own space. The count is returned
  // even without a buffer, so a caller can ask for it alone.
  if (positions != nullptr && capacity > 0) positions[0] = CVector(0, triggerSize.y / 2, 0);
  return 1;
}

// ---------------------------------------------------------------- script helpers

void CTrigger::deleteAllActorsInside(const char* classes) {
  // The sphere around the position only gathers actors, at most kTriggerMaxDeleteQuery of them;
  // containsActor then decides. The actors are disabled, not destroyed.
  CActorBase* found[kTriggerMaxDeleteQuery];
  const int32_t count =
      findEntitiesInSphere(getPosition(), m_boundingRadius, found, kTriggerMaxDeleteQuery, nullptr, 0xFFFFFFFFu);
  for (int32_t k = 0; k < count; ++k) {
    CActorBase* a = found[k];
    if (a == this || !CEntity::isOfType(a, classes)) continue;
    if (containsActor(a)) setEnabledThroughGame(a, false);
  }
}

void CTrigger::enableActorsInside(const char* classes, const char* nameFilter) {
  if (g_game == nullptr) return;
  // Only actors that are not created are of interest, so the game's whole list is walked rather
  // than a sphere searched. A null or empty name filter accepts every name.
  for (CActorBase* a = g_game->actorList; a != nullptr; a = a->getGameListNext()) {
    if (a == this || a->isCreated() || !CEntity::isOfType(a, classes)) continue;
    if (nameFilter != nullptr && nameFilter[0] != '\0' && !simplePatternMatch(nameFilter, a->getName(), false)) {
      continue;
    }
    if (containsActor(a)) setEnabledThroughGame(a, true);
  }
}

void CTrigger::setMaxHitPoints(float value) {
  // Also refills the current points. These keep the fraction while the maximum loses it: 7.5 gives
  // 7.5 points now and 7 after the next refill.
  m_hitPoints = value;
  maxHitPoints = static_cast<int32_t>(value);
}

// ---------------------------------------------------------------- registration

namespace {

// Gives null for a reference to another class as well as for no actor, so each native checks the
// result before using it.
CTrigger* triggerOf(CMirtoArgs& args, int32_t offset) {
  return dynamic_cast<CTrigger*>(getActorFromScriptRef(args.getRaw(offset)));
}

void reportNull(const char* method) { setNullObjectError("CTrigger", method); }

void nativeContainsActor(CMirtoArgs& args) {
  CTrigger* t = triggerOf(args, 4);
  // Slot 0 holds the return value, which moves the trigger to 4 and the actor to 8; the void
  // natives below start at 0. The slot is cleared first so that a null trigger yields false.
  args.setRaw(0, 0);
  if (t == nullptr) return reportNull("containsActor");
  args.setRaw(0, t->containsActor(getActorFromScriptRef(args.getRaw(8))) ? 1u : 0u);
}
void nativeDeleteAllActorsInside(CMirtoArgs& args) {
  CTrigger* t = triggerOf(args, 0);
  if (t == nullptr) return reportNull("deleteActorsInsideMe");
  t->deleteAllActorsInside(args.getString(4));
}
void nativeEnableActorsInsideMe(CMirtoArgs& args) {
  CTrigger* t = triggerOf(args, 0);
  if (t == nullptr) return reportNull("enableActorsInsideMe");
  t->enableActorsInside(args.getString(4), nullptr);
}
void nativeEnableActorsInsideMeNameFilter(CMirtoArgs& args) {
  CTrigger* t = triggerOf(args, 0);
  if (t == nullptr) return reportNull("enableActorsInsideMeNameFilter");
  t->enableActorsInside(args.getString(4), args.getString(8));
}
void nativeSetMaxHitPoints(CMirtoArgs& args) {
  CTrigger* t = triggerOf(args, 0);
  if (t == nullptr) return reportNull("mirto_setMaxHitPoints");
  t->setMaxHitPoints(args.getFloat(4));
}

}  // namespace

void CTrigger::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeTrigger);
  setStartupEntityClassSize(s_classType, sizeof(CTrigger));
  // The entry may already hold the inherited records (a stand-in class of
  // the game base's tests shares it); the trigger's own are added once.
  if (s_classType.findMember("activationType") == nullptr) {
    // The parent's records are copied only into an empty entry, so an entry that already has them
    // does not get them twice.
    if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
    CTrigger prototype;
    TEntityMemberBinder<CTrigger> b(s_classType, prototype);
    b.add<eEntityMember_Int>("Shape", "shape", &CTrigger::shape);
    b.add<eEntityMember_Vector>("Size", "triggerSize", &CTrigger::triggerSize);
    b.add<eEntityMember_String>("Actor Classes", "allowedActorClasses", &CTrigger::allowedActorClasses);
    b.add<eEntityMember_CharArray>("Actor name filter wildcard", "filterBaseName", &CTrigger::filterBaseName);
    b.add<eEntityMember_Int>("Hero filter", "filterHeroExclusive", &CTrigger::filterHeroExclusive);
    b.add<eEntityMember_Int>("Dead filter", "filterDeadExclusive", &CTrigger::filterDeadExclusive);
    b.add<eEntityMember_Int>("SBS active filter", "filterSBSActiveExclusive", &CTrigger::filterSBSActiveExclusive);
    b.add<eEntityMember_Hex>("Damage Types", "damageTypes", &CTrigger::damageTypes);
    b.add<eEntityMember_Int>("Threshold", "damageThreshold", &CTrigger::damageThreshold);
    b.add<eEntityMember_Int>("Max Hit-points", "maxHitPoints", &CTrigger::maxHitPoints);
    b.add<eEntityMember_Int>("Caused by environment filter (not from actor)", "causedByEnvironment",
                             &CTrigger::causedByEnvironment);
    b.add<eEntityMember_Int>("Activation Type", "activationType", &CTrigger::activationType);
    b.add<eEntityMember_EventCommand>("On Event", "onEvent", &CTrigger::onEvent);
    b.add<eEntityMember_EventCommand>("Rising edge event", "risingEdgeEvent", &CTrigger::risingEdgeEvent);
    b.add<eEntityMember_EventCommand>("Falling edge event", "fallingEdgeEvent", &CTrigger::fallingEdgeEvent);
    b.add<eEntityMember_EventCommand>("Actor enter event", "actorEnterEvent", &CTrigger::actorEnterEvent);
    b.add<eEntityMember_EventCommand>("Actor inside event", "actorInsideEvent", &CTrigger::actorInsideEvent);
    b.add<eEntityMember_EventCommand>("Actor leave event", "actorLeaveEvent", &CTrigger::actorLeaveEvent);
    b.add<eEntityMember_EventCommand>("Actor enter up-stream event", "actorEnterUpStreamEvent",
                                      &CTrigger::actorEnterUpStreamEvent);
    b.add<eEntityMember_EventCommand>("Actor enter down-stream event", "actorEnterDownStreamEvent",
                                      &CTrigger::actorEnterDownStreamEvent);
    b.add<eEntityMember_EventCommand>("Actor leave up-stream event", "actorLeaveUpStreamEvent",
                                      &CTrigger::actorLeaveUpStreamEvent);
    b.add<eEntityMember_EventCommand>("Actor leave down-stream event", "actorLeaveDownStreamEvent",
                                      &CTrigger::actorLeaveDownStreamEvent);
    b.add<eEntityMember_Bool>("Is targetable ?", "target", &CTrigger::target);
    b.add<eEntityMember_Bool>("Is one shot ?", "oneShot", &CTrigger::oneShot);
    b.add<eEntityMember_Bool>("Trigger always processing?", "processTriggerAllTime", &CTrigger::processTriggerAllTime);
    b.add<eEntityMember_Float>("On event period", "onEventPeriod", &CTrigger::onEventPeriod);
    b.add<eEntityMember_Float>("Player focus distance", "playerFocusDistance", &CTrigger::playerFocusDistance);
  }
  using VM = MirtoVirtualMachine;
  VM::declareClass("CTrigger", "CActor", 0);
  // The argument order in each declaration must match the offsets its native reads. When the
  // script leaves out the actor, NULL reaches containsActor, which answers false.
  VM::declareNative("CTrigger", "bool containsActor(@CActor actorToTest = NULL)", nativeContainsActor);
  VM::declareNative("CTrigger", "void deleteAllActorsInside(String classes)", nativeDeleteAllActorsInside);
  VM::declareNative("CTrigger", "void enableActorsInsideMe(String classes)", nativeEnableActorsInsideMe);
  VM::declareNative("CTrigger", "void enableActorsInsideMeNameFilter(String classes, String actorNameFilter)",
                    nativeEnableActorsInsideMeNameFilter);
  VM::declareNative("CTrigger", "void setMaxHitPoints(float newMaxHitPoints)", nativeSetMaxHitPoints);
}

void CTrigger::assignActorsInsideMeToGroup() {
  fatalError("CTrigger::assignActorsInsideMeToGroup - broke due to new actor group system!");
}
