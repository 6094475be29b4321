/*
 * Gives a fish its swimming targets, alone or in a school, by drawing points from the water
 * polygons of its territory and having the controller build curves to them. The base goal looks up
 * the territory node and stores it in the fish's AI state, where the school goal finds it again.
 * On entering, a school goal claims a slot with a nearby leader or else becomes a leader with a
 * marker node. From then on the leader's update moves the marker and picks points, and followers
 * read the leader's AI state to build shifted curves. The flag for a new school point and the
 * arrival state carry the signals between them, so an update relies on enter having run first.
 */
#include "fish/fish_swim_goals.h"

#include <algorithm>
#include <cmath>

#include "ai/ai_node.h"
#include "fish/fish_ai_controller.h"
#include "fish/fish_territory.h"
#include "ai/nav_mesh.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "world/portal_set_queries.h"

namespace {

constexpr float kPointMargin = 1.0f;
constexpr float kPickBand = 2.0f;        // swim points within 2 ft of the fish's height
constexpr float kSchoolBand = 3.0f;      // school points within 3 ft
constexpr float kSchoolTopGap = 2.0f;    // below the polygon's top
constexpr float kTurnAway = 5.0f;
constexpr float kBlockProbe = 2.5f;
// Compared with the horizontal offset only; height plays no part in whether the fish counts as on
// the polygon.
constexpr float kOnPolygon = 0.05f;
constexpr float kNearestPolygon = 20.0f;
constexpr float kInFormation = 1.0f;
// Keeps a follower that is catching up just short of the curve's end at 1.
constexpr float kMaxCurveT = 0.9999999f;
constexpr float kLeaveRadius = 2000.0f;
// Size of the result arrays on the stack; the loops over them stop at this limit as well as at the
// returned count.
constexpr int32_t kCandidates = 64;

// A handle whose entity is gone, or is not an actor, gives null here, so callers need only one
// test.
CActorBase* actorOf(const SEntityHandle& handle) { return dynamic_cast<CActorBase*>(handle.get()); }

IHookedFish* fishOf(CActorBase* actor) { return dynamic_cast<IHookedFish*>(actor); }

// Mirrors d in the plane with normal n, which must have unit length. With d (1, 0, 0) and n (-1,
// 0, 0) the dot product is -1 and the result is (-1, 0, 0).
CVector reflect(const CVector& d, const CVector& n) { return d - n * (2.0f * d.dot(n)); }

}  // namespace

// Offsets in feet in the marker's body frame, so the formation turns with the leader. Slot 0 is
// the leader's own place; followers get 1 to 19.
const CVector CSchoolGoal::kSlotOffsets[kSlots] = {
    {0, 0, 0},          {0, -1.75f, 0},     {7, 0, 0},
    {-7, 0, 0},         {0, 0, -2},         {0, 0, 2},
    {7, 0, 3.5f},       {-7, 0, 3.5f},      {-3.5f, 0, -3.5f},
    {3.5f, 0, -2.3333333f}, {-3.5f, -2.3333333f, -3.5f}, {2.3333333f, -1.75f, -3.5f},
    {-2.3333333f, 1.75f, -1.75f}, {3.5f, 1.75f, -1.75f}, {-1.75f, -2.3333333f, 2.3333333f},
    {3.5f, -1.75f, 3.5f}, {-3.5f, 0, 3.5f},  {3.5f, -3.5f, 3.5f},
    {0, 0, 3.5f},       {0, 0, -3.5f},
};

// ---------------------------------------------------------------- swim goal

CSwimGoal::CSwimGoal(int32_t type, CCharacter* owner, IHookedFish* fish) : CFishGoal(type, owner, fish) {
  lookUpTerritory();
}

void CSwimGoal::lookUpTerritory() {
  SFishAiState& s = state();
  // A node already known to the fish is reused, and its polygon list is left as it stands; only
  // the radius is worked out again.
  if (CActorBase* node = actorOf(s.territoryNode)) {
    territoryNode = s.territoryNode;
    const float r = territoryRadius(node);
    nodeRadiusSq = r * r;
    return;
  }
  CActorBase* node = findNearestTerritoryNode(getOwner()->getPosition());
  if (node == nullptr) return;
  // Stored in the shared state too, so that the fish's other goals take the same node instead of
  // searching again.
  s.territoryNode = SEntityHandle(node);
  territoryNode = s.territoryNode;
  nodeRadiusSq = fillTerritoryPolygons(node, ETerritoryFill::kWaterWidening);
}

void CSwimGoal::enter() {
  SFishAiState& s = state();
  // The node may have been destroyed since the constructor ran, so it is looked up again when the
  // handle gives nothing.
  if (actorOf(territoryNode) == nullptr) lookUpTerritory();
  s.currentAnimation = eFishAnimSlowSwim;
  fish()->setFishState(eFishStateSwimming);
  if (s.followingCurve) curveBuilt = pickSwimPoint();
}

void CSwimGoal::exit() { getOwner()->leaveAINode(false); }

// The budget belongs to the fish, not to this goal. The school goal's own tick leaves it alone, so
// a fish with both goals spends it once a frame.
void CSwimGoal::tick(float dt) {
  swimTimer = std::max(swimTimer - dt, 0.0f);
  SFishAiState& s = state();
  s.curveBudget = std::max(s.curveBudget - dt, 0.0f);
}

// Returns false without touching the curve when there is no usable polygon. True can also mean
// that only a turn-away target was set, so curveBuilt does not prove that a curve exists.
bool CSwimGoal::pickSwimPoint() {
  std::vector<int32_t>* list = territoryPolygons(actorOf(territoryNode));
  if (list == nullptr || list->empty()) return false;
  const int32_t index = (*list)[size_t(iRand(0, int32_t(list->size()) - 1))];
  CNavMesh& mesh = navMesh();
  // The list holds indices into the mesh, so an index outside the mesh is refused before it is
  // used.
  if (index < 0 || index >= mesh.polyCount()) return false;
  const SNavPoly& poly = mesh.poly(index);
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  const CVector position = owner->getPosition();
  CVector p;
  mesh.randomPointInPoly(p, poly, kPointMargin, false);
  // The height is drawn from the whole depth of the polygon and then held near the fish: at height
  // -5, a draw of -9 becomes -7. This keeps the fish from diving or rising steeply.
  p.y = std::clamp(fRand(poly.bottomHeight, poly.topHeight), position.y - kPickBand, position.y + kPickBand);
  CVector heading = fishForward(owner);
  heading.normalize();
  if (owner->contactCount <= 0) {
    c.clampToSwimDepth(p);
    return c.buildCheckedSwimCurve(position, p, heading);
  }
  // A fish in contact gives up its curve and gets a single target 5 ft along its heading mirrored
  // at the first contact. Swimming along +x at x = 10 into a wall facing -x, it is sent to x = 5.
  state().followingCurve = false;
  CVector away = position + reflect(heading, owner->contactNormal[0]) * kTurnAway;
  c.clampToSwimDepth(away);
  c.setTargetPoint(away);
  return true;
}

// ---------------------------------------------------------------- school goal

IHookedFish* CSchoolGoal::getLeader() const { return fishOf(actorOf(leader)); }

// Null at any step, from the fish through its controller to the goal, ends in null, so callers may
// pass a missing fish.
CSchoolGoal* findSchoolGoal(IHookedFish* fish) {
  if (fish == nullptr) return nullptr;
  CFishAiController* c = CFishAiController::of(fish->getFishCharacter());
  if (c == nullptr) return nullptr;
  const int32_t at = c->findGoalIndex(eGoalSchool);
  return at >= 0 ? dynamic_cast<CSchoolGoal*>(c->goal(at)) : nullptr;
}

// Does nothing unless the fish leads, so a second call is harmless. The marker is destroyed before
// its handle is cleared, since the handle is the way to reach it.
void fishLeaveSchool(IHookedFish* fish) {
  SFishAiState* s = fish != nullptr ? fish->getAiState() : nullptr;
  if (s == nullptr || !s->schoolLeader) return;
  if (CActorBase* marker = actorOf(s->schoolMarker)) destroyActor(marker, true);
  s->schoolMarker.clear();
  s->schoolLeader = false;
  CCharacter* self = fish->getFishCharacter();
  if (self == nullptr) return;
  CActorBase* found[kCandidates] = {};
  // Followers join through a search for their own class name, so the same name finds them here.
  const int32_t count = findEntitiesInSphere(self->getPosition(), kLeaveRadius, found, kCandidates,
                                             self->getClassType()->getName(), 0xFFFFFFFFu);
  for (int32_t i = 0; i < count && i < kCandidates; ++i) {
    IHookedFish* other = fishOf(found[i]);
    if (other == nullptr || other == fish) continue;
    CSchoolGoal* goal = findSchoolGoal(other);
    // Other schools may lie within the radius; only goals that name this fish lose their leader
    // and marker.
    if (goal == nullptr || goal->getLeader() != fish) continue;
    goal->clearLeader();
    if (SFishAiState* os = other->getAiState()) os->schoolMarker.clear();
  }
  if (CSchoolGoal* own = findSchoolGoal(fish)) own->clearLeader();
}

float CSchoolGoal::getDesirability() {
  const SFishAiState& s = state();
  if (s.lureNoticed) return 0.0f;
  // Leaving the goal clears canSchool, so the goal stays at 0 until the flag is set again
  // elsewhere.
  return s.canSchool && !s.jumping ? kDesirability : 0.0f;
}

// Does not call the base tick, which would take dt from the fish's curve budget a second time.
void CSchoolGoal::tick(float dt) { leadershipTimer = std::max(leadershipTimer - dt, 0.0f); }

int32_t CSchoolGoal::claimSlot(int32_t preferred, bool take) {
  // For a leader slotIndex counts followers. At 18 the test is 19 < 20 and one more may join; at
  // 19 it is 20 < 20 and the claim fails.
  if (!state().schoolLeader || !(slotIndex + 1 < kSlots)) return -1;
  int32_t slot = -1;
  if (preferred >= 0 && preferred < kSlots && slotFree[preferred]) {
    slot = preferred;
  } else {
    for (int32_t i = 0; i < kSlots && slot < 0; ++i)
      if (slotFree[i]) slot = i;
  }
  // With take false this is only a question; the slot and the count stay as they are.
  if (slot >= 0 && take) {
    slotFree[slot] = 0;
    ++slotIndex;
  }
  return slot;
}

bool CSchoolGoal::releaseSlot(int32_t slot) {
  if (!state().schoolLeader || slot < 0 || slot >= kSlots) return false;
  // With no followers counted there is nothing to give back; the answer is still true and the
  // count cannot fall below 0.
  if (slotIndex <= 0) return true;
  --slotIndex;
  slotFree[slot] = 1;
  return true;
}

void CSchoolGoal::enter() {
  SFishAiState& s = state();
  CCharacter* owner = getOwner();
  if (actorOf(s.territoryNode) == nullptr) {
    CSwimGoal::enter();
    territoryNode = s.territoryNode;
  }
  // Fish that lead already, and those in an aquarium, skip the search and go straight to lead().
  if (!s.schoolLeader && fishLevelKind() != kLevelKindAquarium) {
    // A leader still held from before is tried first, without a search.
    if (getLeader() == nullptr) {
      CActorBase* found[kCandidates] = {};
      const int32_t count = findEntitiesInSphere(owner->getPosition(), kJoinRadius, found, kCandidates,
                                                 owner->getClassType()->getName(), 0xFFFFFFFFu);
      CActorBase* best = nullptr;
      float bestSq = 0.0f;
      for (int32_t i = 0; i < count && i < kCandidates; ++i) {
        IHookedFish* other = fishOf(found[i]);
        if (other == nullptr || other == fish() || other->getAiState() == nullptr) continue;
        if (!other->getAiState()->schoolLeader) continue;
        const float sq = (found[i]->getPosition() - owner->getPosition()).lengthSquared();
        if (sq > kJoinRadius * kJoinRadius) continue;
        // The nearest leader wins; at equal distance the one found first stays.
        if (best == nullptr || sq < bestSq) {
          best = found[i];
          bestSq = sq;
        }
      }
      if (best != nullptr) leader = SEntityHandle(best);
    }
    if (IHookedFish* head = getLeader()) {
      if (CSchoolGoal* headGoal = findSchoolGoal(head)) {
        // Asking for the previous slot lets a returning fish take its old place if it is free. If
        // the school is full the claim gives -1, and the fish founds its own school below without
        // trying the next leader.
        const int32_t slot = headGoal->claimSlot(previousSlotIndex, true);
        if (slot >= 0) {
          slotIndex = previousSlotIndex = slot;
          slotOffset = kSlotOffsets[slot];
          // Makes the next update build a curve shifted by the new slot, even if the leader has
          // announced no new point.
          curveBuilt = false;
          leadershipTimer = fRand(15.0f, 50.0f);
          if (CFishAiController* headController = CFishAiController::of(head->getFishCharacter()))
            headController->arrivalState = kFishArrivalRepick;
          return;
        }
      }
    }
  }
  lead();
}

void CSchoolGoal::lead() {
  SFishAiState& s = state();
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  s.schoolLeader = true;
  leader = SEntityHandle(owner);
  auto* marker = dynamic_cast<CAINode*>(actorOf(s.schoolMarker));
  if (marker == nullptr) {
    marker = asAINode(spawnActorOfType("CAINode", owner->getPosition()));
    // Without a marker there is no frame for the slots, so leadership is undone. Clearing
    // canSchool brings the desirability to 0, so the goal does not ask to be chosen again straight
    // away.
    if (marker == nullptr) {
      s.schoolLeader = false;
      s.canSchool = false;
      leader.clear();
      return;
    }
    s.schoolMarker = SEntityHandle(marker);
    marker->type = kMarkerFlags;
  }
  // For a leader this means no followers yet, not a slot number; slot 0 is marked taken so that no
  // follower is put on top of it.
  slotIndex = previousSlotIndex = 0;
  slotFree[0] = 0;
  const CVector position = owner->getPosition();
  const CEulerAngles orient = owner->getOrient();
  marker->moveToEuler(&position, &orient);
  c.arrivalState = kFishArrivalRepick;
  curveBuilt = pickSchoolPoint();
  leadershipTimer = 15.0f + 35.0f * randomUnit();
  // Tells followers to build their curves anew from this leader's state.
  s.newSchoolPoint = true;
}

bool CSchoolGoal::pickSchoolPoint() {
  std::vector<int32_t>* list = territoryPolygons(actorOf(territoryNode));
  if (list == nullptr || list->empty()) return false;
  SFishAiState& s = state();
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  CNavMesh& mesh = navMesh();
  const bool aquarium = fishLevelKind() == kLevelKindAquarium;
  const CVector l = owner->getPosition();
  CVector p;
  CVector heading;
  CVector snapped = l;
  SNavPoly* under = mesh.findNearestPoly(l, 0.0f, -1, kFishTerrainMask, true, &snapped);
  const float offX = snapped.x - l.x;
  const float offZ = snapped.z - l.z;
  // On the mesh and unthreatened, the fish may go to any polygon of its territory. Otherwise it is
  // kept to its current or nearest polygon. The distance is compared squared, against 0.05 ft.
  if (under != nullptr && offX * offX + offZ * offZ <= kOnPolygon * kOnPolygon && !c.threatFlag) {
    const int32_t index = (*list)[size_t(iRand(0, int32_t(list->size()) - 1))];
    if (index < 0 || index >= mesh.polyCount()) return false;
    const SNavPoly& poly = mesh.poly(index);
    mesh.randomPointInPoly(p, poly, kPointMargin, false);
    // Halfway to the centre keeps the point off the glass: x 8 with the centre at 4 becomes 6.
    if (aquarium) p = (p + poly.centre) * 0.5f;
    // With the water from -10 to 0 and the fish at -5, the draw runs from -10 to -2 and is then
    // held between -8 and -2.
    p.y = std::clamp(fRand(poly.bottomHeight, poly.topHeight - kSchoolTopGap), l.y - kSchoolBand, l.y + kSchoolBand);
    heading = fishForward(owner);
  } else {
    SNavPoly* poly = c.currentPoly;
    if (poly == nullptr) poly = mesh.findNearestPoly(l, kNearestPolygon, -1, kFishTerrainMask, true);
    if (poly == nullptr) return false;
    if (aquarium) {
      mesh.randomPointInPoly(p, *poly, kPointMargin, false);
      p = (p + poly->centre) * 0.5f;
    } else {
      mesh.limitPointToPoly(p, l, *poly, kPointMargin, false);
    }
    p.y = std::clamp(p.y, poly->bottomHeight, poly->topHeight);
    heading = p - l;
    // A target equal to the position leaves a zero vector, which has no direction to normalise, so
    // a random level heading stands in.
    if (p == l) {
      const float yaw = fRand(-kMathPi, kMathPi);
      heading = CVector(std::sin(yaw), 0.0f, std::cos(yaw));
    }
  }
  // A one-time request: the fish turns back on its heading, and the flag is cleared so that the
  // next pick goes forward again.
  if (s.schoolTargetValid) {
    heading = CVector(0, 0, 0) - fishForward(owner);
    s.schoolTargetValid = false;
  }
  heading.normalize();
  // The aquarium curve is built without the check, and false here does not mean that no curve
  // exists.
  if (aquarium) {
    c.buildSwimCurve(l, p, heading);
    return false;
  }
  return c.buildCheckedSwimCurve(l, p, heading);
}

void CSchoolGoal::update(float dt) {
  SFishAiState& s = state();
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  const CVector position = owner->getPosition();
  bool blocked = owner->contactCount > 0;
  if (!blocked)
    blocked = fishSegmentHits(position, position + fishForward(owner) * kBlockProbe, owner, 1, "CFish|CSnagVol");

  IHookedFish* head = getLeader();
  if (s.schoolLeader && head == fish()) {
    // The tick stops the timer at exactly 0, so the equality holds. A leader without followers
    // then dissolves its school and enters afresh, which lets it join another leader nearby.
    if (slotIndex <= 0 && leadershipTimer == 0.0f) {
      fish()->leaveSchool();
      leadershipTimer = fRand(10.0f, 25.0f);
      leader.clear();
      enter();
      return;
    }
    if (CActorBase* marker = actorOf(s.schoolMarker)) {
      const CEulerAngles orient = owner->getOrient();
      marker->moveToEuler(&position, &orient);
    }
    const bool blockedCounts = blocked && owner->contactCount > 0;
    bool picked = false;
    // A failed pick leaves curveBuilt false, so it is tried again at the next update.
    if (c.isAtTarget() || !curveBuilt || s.schoolTargetValid || blockedCounts ||
        c.arrivalState == kFishArrivalRepick) {
      curveBuilt = pickSchoolPoint();
      if (curveBuilt) {
        c.arrivalState = kFishArrivalNew;
        s.newSchoolPoint = true;
        picked = true;
      }
    }
    // The flag stays up until the leader's next update that picks nothing, which gives followers
    // time to read it.
    if (!picked) s.newSchoolPoint = false;
    return;
  }
  SFishAiState* hs = head != nullptr ? head->getAiState() : nullptr;
  CActorBase* marker = hs != nullptr ? actorOf(hs->schoolMarker) : nullptr;
  // The leader may have been destroyed or have stopped leading since the last update. The follower
  // then drops it and enters again, to find another or lead itself.
  if (head == nullptr || hs == nullptr || !hs->schoolLeader || marker == nullptr ||
      head->getFishCharacter() == nullptr) {
    leader.clear();
    s.schoolMarker.clear();
    enter();
    return;
  }
  CCharacter* headCharacter = head->getFishCharacter();
  if (blocked && owner->contactCount > 0) {
    // A follower's contact is passed to the leader, because the whole school has to turn, not one
    // slot.
    head->setSchoolTarget(owner->contactNormal[0]);
    if (CFishAiController* headController = CFishAiController::of(headCharacter))
      headController->arrivalState = kFishArrivalRepick;
  }
  if (hs->newSchoolPoint || !curveBuilt) {
    const CVector a = marker->bodyToWorld(slotOffset);
    // The leader's end point is shifted in the marker's frame. For slot 2, offset (7, 0, 0), an
    // unturned marker at the origin and an end at (0, 0, 30) give a curve from (7, 0, 0) to (7, 0,
    // 30).
    const CVector e = marker->bodyToWorld(marker->worldToBody(hs->curveEnd) + slotOffset);
    c.buildCheckedSwimCurve(a, e, fishForward(headCharacter));
    // Set whatever the check said, so a refused curve is not tried again until the leader has a
    // new point.
    curveBuilt = true;
  }
  const float d = (position - marker->bodyToWorld(slotOffset)).length();
  // Taken afresh from the leader at each update, so the catch-up step below does not add up: with
  // the leader at 0.3, a straggler aims at 0.35.
  s.curveT = hs->curveT;
  if (d <= kInFormation) {
    s.newSchoolPoint = false;
    s.currentAnimation = eFishAnimSlowSwim;
    s.schoolTargetValid = false;
  } else {
    s.currentAnimation = eFishAnimFastSwim;
    s.newSchoolPoint = false;
    if (d > kCatchUpDistance) {
      s.curveT = std::min(s.curveT + kCatchUpStep, kMaxCurveT);
      CVector t = s.curve.evaluate(s.curveT);
      c.clampToSwimDepth(t);
      c.setTargetPoint(t);
    }
  }
  s.followingCurve = true;
  if (slotIndex >= 0 && slotIndex < kSlots) slotOffset = kSlotOffsets[slotIndex];
}

void CSchoolGoal::exit() {
  SFishAiState& s = state();
  CFishAiController& c = controller();
  s.canSchool = false;
  // The goal holds neither a slot nor a school, so the fish goes back to curves and asks for a new
  // point.
  if (slotIndex == -1) {
    s.followingCurve = true;
    c.arrivalState = kFishArrivalRepick;
    return;
  }
  s.followingCurve = false;
  c.arrivalState = kFishArrivalMoving;
  IHookedFish* head = getLeader();
  if (head == fish()) {
    // A leader's own place is slot 0; it hands its school back.
    slotIndex = -1;
    slotOffset = CVector(0, 0, 0);
    fish()->leaveSchool();
    return;
  }
  SFishAiState* hs = head != nullptr ? head->getAiState() : nullptr;
  CActorBase* marker = hs != nullptr ? actorOf(hs->schoolMarker) : nullptr;
  if (marker == nullptr) return;
  // The offset is read, and the slot given back to the leader, before slotIndex is reset, as both
  // need the number.
  CVector o = slotIndex < kSlots ? kSlotOffsets[slotIndex] : CVector(0, 0, 0);
  if (CSchoolGoal* headGoal = findSchoolGoal(head)) headGoal->releaseSlot(slotIndex);
  slotIndex = -1;
  slotOffset = CVector(0, 0, 0);
  // Moves the target away from the middle of the formation: (7, 0, 0) becomes (9, -1, 0). A zero x
  // counts as positive and a zero y as negative.
  o.x = o.x < 0.0f ? o.x - 2.0f : o.x + 2.0f;
  o.y = o.y <= 0.0f ? o.y - 1.0f : o.y + 1.0f;
  CVector t = marker->bodyToWorld(o);
  c.clampToSwimDepth(t);
  // Assigned, not set: the arrival state stays "moving" (2).
  c.targetPoint = t;
}
