/*
 * Sends a fish to an AI node to jump or feed, or steers it away from a larger fish. The base node
 * goal fixes the home circle on entry, picks a node and builds a curve to it. The jump and eat
 * goals run that step first, then keep or drop their wish in SFishAiState, which getDesirability()
 * reads. While a goal runs, update() drives the node's use and sets the goal's animation on
 * arrival. exit() leaves the node and restarts the wish's timer, which tick() counts down.
 */
#include "fish/fish_node_goals.h"

#include <algorithm>

#include "ai/ai_node.h"
#include "fish/fish_ai_controller.h"
#include "fish/fish_territory.h"
#include "ai/nav_mesh.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "world/portal_set_queries.h"

namespace {

constexpr int32_t kCandidates = 64;
// At the 100 ft search radius the squared distance is 10000, so one look adds about 1 at most to a
// score, far less than the penalty for a use.
constexpr float kScoreScale = 10000.0f;
constexpr float kNodeTolerance = 1.0f;

CActorBase* actorOf(const SEntityHandle& handle) { return dynamic_cast<CActorBase*>(handle.get()); }

}  // namespace

// ---------------------------------------------------------------- node goal

bool CNodeGoal::chooseNode() {
  CCharacter* owner = getOwner();
  const CVector position = owner->getPosition();
  CActorBase* found[kCandidates] = {};
  const int32_t count = findEntitiesInSphere(position, kSearchRadius, found, kCandidates, "CAINode", 0xFFFFFFFFu);
  for (int32_t i = 0; i < count && i < kCandidates; ++i) {
    CAINode* node = asAINode(found[i]);
    if (node == nullptr || (node->type & getNodeFlag()) == 0) continue;
    const SEntityHandle handle(node);
    SNodeEntry* entry = nullptr;
    // Entries are matched by handle and kept from one call to the next, so scores add up over
    // repeated looks.
    for (int32_t k = 0; k < tableCount && entry == nullptr; ++k)
      if (table[k].node == handle) entry = &table[k];
    if (entry == nullptr) {
      if (tableCount >= kTableSize) continue;  // a full table takes no more nodes
      entry = &table[tableCount++];
      *entry = SNodeEntry();
      entry->node = handle;
    }
    entry->score += (node->getPosition() - position).lengthSquared() / kScoreScale;
    entry->usable = node->canBeUsedBy(owner);
  }
  if (tableCount == 0) return false;
  // Lowest score first; the stable sort leaves nodes with equal scores in their previous order.
  // Entries move here, so an index into the table does not outlast a call.
  std::stable_sort(table, table + tableCount,
                   [](const SNodeEntry& a, const SNodeEntry& b) { return a.score < b.score; });
  for (int32_t k = 0; k < tableCount; ++k) {
    if (!table[k].usable) continue;
    CAINode* node = asAINode(actorOf(table[k].node));
    if (node == nullptr) continue;
    owner->useAINode(node);
    table[k].score += kUsePenalty;
    return true;
  }
  return false;
}

bool CNodeGoal::usesNodeAtHome() const {
  CAINode* node = getOwner()->aiNode;
  // Without a territory homeRadiusSq is 0, so just a node exactly at the fish's entry position
  // counts as at home.
  return node != nullptr && (node->getPosition() - homePoint).lengthSquared() <= homeRadiusSq;
}

void CNodeGoal::enter() {
  SFishAiState& s = state();
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  if (CActorBase* territory = actorOf(s.territoryNode)) {
    homePoint = territory->getPosition();
    const float r = territoryRadius(territory);
    homeRadiusSq = r * r;
  } else {
    homePoint = owner->getPosition();
    homeRadiusSq = 0.0f;
  }
  s.followingCurve = !s.hookSet;
  s.currentAnimation = eFishAnimSlowSwim;
  // A node already in use is kept. curveBuilt is written below just when the node is at home, so
  // callers must test usesNodeAtHome() before relying on it.
  if (owner->aiNode == nullptr) chooseNode();
  if (usesNodeAtHome()) {
    c.arrivalTolerance = kNodeTolerance;
    curveBuilt = c.buildCheckedSwimCurve(owner->getPosition(), owner->aiNode->getPosition(), fishForward(owner));
  }
}

void CNodeGoal::update(float dt) {
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  if (owner->aiNode != nullptr) {
    if (c.isAtTarget()) c.arrivalState = kFishArrivalArrived;
    owner->updateAINodeUse(dt);
    return;
  }
  if (!chooseNode()) {
    // Targeting its own position keeps the fish where it is while no node can be used.
    c.setTargetPoint(owner->getPosition());
    c.arrivalTolerance = kNodeTolerance;
    nodeTimer = kRetryTime;
    return;
  }
  c.setTargetPoint(owner->aiNode->getPosition());
  c.arrivalTolerance = kNodeTolerance;
}

void CNodeGoal::exit() {
  SFishAiState& s = state();
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  owner->leaveAINode(false);
  fish()->setFishState(eFishStateSwimming);
  // Target and arrival state are reset so that the next goal does not inherit the way to the node
  // just left.
  c.setTargetPoint(owner->getPosition());
  c.arrivalState = kFishArrivalArrived;
  s.currentAnimation = eFishAnimNone;
  s.canSchool = true;
}

void CNodeGoal::tick(float dt) { nodeTimer = std::max(nodeTimer - dt, 0.0f); }

// ---------------------------------------------------------------- jump

float CJumpGoal::getDesirability() { return state().jumping ? kPriority : 0.0f; }

void CJumpGoal::enter() {
  CNodeGoal::enter();
  SFishAiState& s = state();
  fish()->setFishState(eFishStateJumping);
  if (usesNodeAtHome() && curveBuilt) {
    s.jumpVariant = iRand(0, 2);
  } else {
    // Clearing the flag makes getDesirability() return 0; the fish state is already set to jumping
    // and is put back by exit().
    s.jumping = false;
  }
}

void CJumpGoal::update(float dt) {
  CNodeGoal::update(dt);
  SFishAiState& s = state();
  if (getOwner()->aiNode == nullptr) {
    s.jumping = false;
    return;
  }
  if (controller().isAtTarget()) {
    static constexpr int32_t kJumps[3] = {eFishAnimJump01FastSwim, eFishAnimJump02FastSwim, eFishAnimJump03};
    s.currentAnimation = kJumps[std::clamp(s.jumpVariant, 0, 2)];
  }
}

void CJumpGoal::exit() {
  CNodeGoal::exit();
  SFishAiState& s = state();
  s.jumping = false;
  s.jumpTimer = 90.0f + 10.0f * randomUnit();
  fish()->setFishState(eFishStateSwimming);
}

void CJumpGoal::tick(float dt) {
  CNodeGoal::tick(dt);
  SFishAiState& s = state();
  if (s.fishState != eFishStateJumping) s.jumpTimer = std::max(s.jumpTimer - dt, 0.0f);
}

// ---------------------------------------------------------------- eat

float CFishEatGoal::getDesirability() { return state().hungry ? kPriority : 0.0f; }

void CFishEatGoal::enter() {
  CNodeGoal::enter();
  fish()->setFishState(eFishStateFeeding);
  if (!(usesNodeAtHome() && curveBuilt)) state().hungry = false;
}

void CFishEatGoal::update(float dt) {
  CNodeGoal::update(dt);
  SFishAiState& s = state();
  if (getOwner()->aiNode == nullptr) {
    s.hungry = false;
    s.hungerTimer = 30.0f + 30.0f * randomUnit();
    return;
  }
  if (controller().isAtTarget()) s.currentAnimation = eFishAnimFeedSurface;
}

void CFishEatGoal::exit() {
  CNodeGoal::exit();
  SFishAiState& s = state();
  fish()->setFishState(eFishStateSwimming);
  s.hungry = false;
  s.hungerTimer = 30.0f + 30.0f * randomUnit();
}

void CFishEatGoal::tick(float dt) {
  CNodeGoal::tick(dt);
  SFishAiState& s = state();
  if (s.fishState != eFishStateFeeding) s.hungerTimer = std::max(s.hungerTimer - dt, 0.0f);
}

// ---------------------------------------------------------------- run away

float CFishRunAwayGoal::getDesirability() { return fish()->hasLargerFishNearby() ? kPriority : 0.0f; }

void CFishRunAwayGoal::enter() {
  IHookedFish* larger = fish()->findLargerFishNearby();
  largerFish = SEntityHandle(larger != nullptr ? larger->getFishCharacter() : nullptr);
  state().currentAnimation = eFishAnimFastSwim;
  // Makes the first update() pick a target even if the controller is still on its way to an older
  // one.
  targetSet = false;
}

void CFishRunAwayGoal::update(float dt) {
  CFishAiController& c = controller();
  // A flight target is kept until it is reached or the controller asks for another, so the fish
  // does not turn each frame as the larger fish moves.
  if (targetSet && !c.isAtTarget() && c.arrivalState != kFishArrivalRepick) return;
  CActorBase* larger = actorOf(largerFish);
  if (larger == nullptr) return;  // the larger fish is gone
  const CVector position = getOwner()->getPosition();
  CVector away = position - larger->getPosition();
  away.normalize();
  CVector p = position + away * kFleeDistance;
  CNavMesh& mesh = navMesh();
  if (SNavPoly* poly = mesh.findNearestPoly(p, kSnapRadius, -1, kFishTerrainMask, true)) {
    CVector limited;
    // A fish at x 6 fleeing from one at x 9 aims at x -4, outside the lake, and the edge cell
    // pulls that back to x 4. When no polygon is found the raw point is used.
    mesh.limitPointToPoly(limited, p, *poly, kSnapRadius, false);
    p = limited;
  }
  c.setTargetPoint(p);
  targetSet = true;
}
