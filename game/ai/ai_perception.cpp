// The controller's perception: the periodic scan of the game's character
// list for a hostile target, the threat score that ranks candidates, the
// awareness level that follows the target's distance, and the line of
// sight. A character is hostile to another only through its relation
// operation (1); as the game ships nothing makes a character hostile, so
// the scan finds nobody and awareness stays 0.

#include <algorithm>

#include "ai/ai_controller_base.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "collision/collision_query.h"
#include "gamebase/game_base.h"
#include "world/portal_set.h"

namespace {

/// The relation value of a hostile character.
constexpr int32_t kRelationHostile = 1;
constexpr int32_t kRelationFriend = 0;
constexpr float kNoTargetDistance = 1e20f;
/// Seconds a seen target that left the candidates is still followed.
constexpr float kLostTargetTime = 10.0f;
constexpr float kScanIntervalMin = 0.5f;
constexpr float kScanIntervalMax = 0.9f;
/// Squared distance at which the proximity term reaches 0 (100 feet).
constexpr float kProximityRangeSq = 10000.0f;

/// The game's character list in order up to its first empty record.
template <typename F>
void forEachListedCharacter(F&& visit) {
  if (g_game == nullptr) return;
  const int32_t count = std::min(g_game->getCharacterSlotCount(), kGameCharacterSlots);
  for (int32_t i = 0; i < count; ++i) {
    CActorBase* actor = g_game->getCharacterSlot(i).actor;
    if (actor == nullptr) return;
    if (CCharacter* c = asCharacter(actor)) visit(c);
  }
}

/// How many listed characters (other than asker) asker's relation gives value.
int32_t countRelation(CCharacter* asker, int32_t value) {
  int32_t n = 0;
  forEachListedCharacter([&](CCharacter* c) {
    if (c != asker && asker->getRelationTo(c) == value) ++n;
  });
  return n;
}

/// A character's aim point; another actor's first tag, else the centre of
/// its bounds taken from where it stands now (the stored centre of an actor
/// placed by its level is only refreshed when it moves).
void aimPointOf(CActorBase* actor, CVector& out) {
  if (CCharacter* c = asCharacter(actor)) {
    c->getAimPoint(out);
    return;
  }
  CVector tags[kActorMaxTags];
  if (actor->getTagCount(tags, kActorMaxTags) > 0) {
    out = tags[0];
    return;
  }
  CVector centre;
  actor->getBounds().getCenter(centre);
  out = actor->bodyToWorld(centre);
}

}  // namespace

void CAiControllerBase::setAwareness(int32_t level) {
  awareness = level;
  if (level == 0 && owner != nullptr) owner->awarenessTimer = 0.0f;
  if (level == 1) awareTimer = awareTime;
}

void CAiControllerBase::setTarget(CActorBase* actor, int32_t mode, bool flag) {
  if (actor == nullptr) {
    target = nullptr;
    targetDistance = kNoTargetDistance;
    targetMode = 0;
    targetFlag = false;
    return;
  }
  target = actor;
  targetDistance = (actor->getPosition() - owner->getPosition()).length();
  targetMode = mode;
  targetFlag = flag;
  setFocusActor(actor);
}

void CAiControllerBase::clearTarget(bool force) {
  setTarget(nullptr, 0, false);
  attackerMemoryTimer = 0.0f;
  rememberedAttacker = nullptr;
  setFocusActor(nullptr);
}

void CAiControllerBase::getTargetPos(CVector& out) {
  if (target == nullptr) {
    out = CVector(0, 0, 0);
    return;
  }
  aimPointOf(target, out);
}

void CAiControllerBase::scanForTargets(float dt) {
  if (scanTimer > 0.0f) {
    if (CCharacter* current = asCharacter(target)) {
      if (current->getDeathState() != kDeathStateAlive || owner->getRelationTo(current) != kRelationHostile) {
        clearTarget(false);
        scanTimer = 0.0f;
      }
    }
    return;
  }
  if (!(attackerMemoryTimer > 0.0f)) rememberedAttacker = nullptr;
  if (rememberedAttacker != nullptr && owner->getRelationTo(rememberedAttacker) == kRelationHostile) {
    setTarget(rememberedAttacker, hasLineOfSight(rememberedAttacker) ? 1 : 2, false);
    return;
  }
  scanTimer = fRand(kScanIntervalMin, kScanIntervalMax);

  SAiTargetCandidate candidates[kCandidateCapacity];
  int32_t count = 0;
  const float range = getSightRange();
  const CVector here = owner->getPosition();
  forEachListedCharacter([&](CCharacter* c) {
    if (c == owner || count >= kCandidateCapacity) return;
    if (c->getDeathState() != kDeathStateAlive || owner->getRelationTo(c) != kRelationHostile) return;
    const CVector d = c->getPosition() - here;
    const float d2 = d.x * d.x + d.z * d.z;
    if (d2 > range * range && c != target) return;
    SAiTargetCandidate& record = candidates[count++];
    record.actor = c;
    scoreCandidate(c, record.score, record.visible);
  });

  if (count > 0) {
    std::stable_sort(candidates, candidates + count,
                     [](const SAiTargetCandidate& a, const SAiTargetCandidate& b) { return a.score > b.score; });
    const SAiTargetCandidate& best = candidates[0];
    if (best.score != 0.0f) {
      setTarget(best.actor, best.visible ? 1 : 2, false);
    } else {
      clearTarget(false);
    }
    return;
  }
  if (target == nullptr) {
    clearTarget(false);
    return;
  }
  if (!target->isCreated()) {
    clearTarget(false);
  } else if (targetMode == 1) {
    lostTargetTimer = kLostTargetTime;
    setTarget(target, 2, false);
  } else if (lostTargetTimer > 0.0f) {
    setTarget(target, 2, false);
  }
}

void CAiControllerBase::scoreCandidate(CActorBase* actor, float& score, bool& visible) {
  score = 0.0f;
  const bool isTarget = actor == target;
  const float d2 = (actor->getPosition() - owner->getPosition()).lengthSquared();
  const float proximity = 1.0f - d2 / kProximityRangeSq;
  visible = hasLineOfSight(actor);
  float threat = 0.5f;
  float engaged = 0.0f;
  float outnumber = 0.0f;
  float sight = 0.5f;
  if (visible) {
    sight = 1.0f;
  } else if (!isTarget) {
    const float aware = getAwareRange();
    if (d2 > aware * aware) return;
  }

  if (isTarget) {
    threat = 1.0f;
    engaged = 1.0f;
  }
  CCharacter* other = asCharacter(actor);
  if (target != nullptr && other != nullptr) {
    auto* theirs = dynamic_cast<CAiControllerBase*>(other->aiController);
    if (theirs != nullptr && theirs->target == owner) {
      threat = 1.0f;
      engaged = 1.0f;
    }
  }
  if (other != nullptr) {
    const float friends = static_cast<float>(countRelation(other, kRelationFriend));
    const float enemies = static_cast<float>(std::max(countRelation(other, kRelationHostile), 1));
    const float mine = static_cast<float>(countRelation(owner, kRelationHostile));
    const float ratio = friends / enemies;
    if (ratio > mine) outnumber = 1.0f - mine / ratio;
  }
  if (actor == rememberedAttacker) {
    threat = 1.0f;
    engaged = 1.0f;
  } else if (isHeroActor(actor)) {
    threat = 1.0f;
  }
  score = std::clamp((12.0f * proximity + threat + 10.0f * sight + outnumber + engaged) / 25.0f, 0.0f, 1.0f);
}

void CAiControllerBase::updateAwareness() {
  const bool hasTarget = target != nullptr;
  const bool aggressive = hasTarget && targetDistance < getAggressiveRange();
  const bool aware = hasTarget && targetDistance < getAwareRange();
  const bool timing = awareTimer > 0.0f;
  int32_t level = 0;
  if (attackerMemoryTimer > 0.0f) {
    level = 2;
  } else if (awareness == 0) {
    level = aggressive ? 2 : (aware ? 1 : 0);
  } else if (awareness == 1) {
    if (aggressive) {
      level = 2;
    } else if (aware && !timing) {
      level = owner->isHidden() ? 0 : 2;
    } else {
      level = timing ? 1 : 0;
    }
  } else if (awareness == 2) {
    level = hasTarget ? 2 : 0;
  }
  if (level != awareness) setAwareness(level);
}

bool CAiControllerBase::hasLineOfSight(CActorBase* actor) {
  if (actor == nullptr || gPortalSet == nullptr) return false;
  bool roomsSee = false;
  for (int32_t i = 0; i < owner->getRoomCount() && !roomsSee; ++i) {
    for (int32_t j = 0; j < actor->getRoomCount() && !roomsSee; ++j) {
      roomsSee = gPortalSet->areRoomsMutuallyVisible(owner->getRoomList()[i], actor->getRoomList()[j]);
    }
  }
  if (!roomsSee) return false;
  CVector eye;
  owner->getAimPoint(eye);
  CVector point;
  aimPointOf(actor, point);
  if ((point - eye).lengthSquared() < 1.0f) return true;
  CCollisionInfo query;
  query.setSegment(eye, point);
  query.collisionClass = kCollisionClassLineOfSight;
  query.firstHitOnly = true;
  query.ignoreActor(owner);
  query.ignoreActor(actor);
  return !gPortalSet->collide(query);
}
