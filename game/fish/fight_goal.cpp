/*
 * Steers a fish on the line from the take until the fight ends. enter finds the territory, draws
 * the timers and makes the opening run; tick then counts the timers down, and update acts on those
 * that reached 0 and draws them anew. The steps of update share the fish's state, so their order
 * matters: an animation begun by one step keeps later ones from starting. run comes near the end
 * and hands the controller a target point and facing. A spit goes through exit, which deletes the
 * goal, so no member may be touched after it.
 */
#include "fish/fight_goal.h"

#include <algorithm>
#include <cmath>

#include "ai/nav_mesh.h"
#include "fish/fish_ai_controller.h"
#include "fish/fish_territory.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "core/game_seams.h"
#include "core/game_view.h"
#include "core/statistics.h"
#include "fishing/lure.h"

namespace {

constexpr float kSpitFirstCheck = 3.0f;
constexpr float kSpitPeriod = 2.0f;
constexpr float kOpeningSpeedFactor = 2.25f;
constexpr float kFightTolerance = 0.5f;
constexpr float kSurfaceClearance = 1.5f;  // times the capsule radius
constexpr float kDrawInProbe = 3.0f;
constexpr float kDrawInSink = 0.15f;
constexpr float kLeapStamina = 0.2f;
constexpr float kThrashStamina = 0.2f;
constexpr float kShakeStamina = 0.3f;
constexpr float kDrainTension = 0.66f;
constexpr float kReelDrainTension = 0.5f;
constexpr float kRunCone = 2.356194f;  // 135 degrees
constexpr int32_t kRunTries = 6;
constexpr float kDiveProbeTilt = 0.2617994f;  // 15 degrees further down
constexpr float kDiveProbeLength = 1.5f;
constexpr float kFacingWindow = 0.4363323f;  // 25 degrees
constexpr float kSideProbe = 2.5f;
constexpr float kDeepHit = 3.0f;  // feet under the surface
constexpr float kBackOff = 8.0f;  // times the capsule radius
constexpr float kSideStep = 3.0f;
constexpr float kAvoidCreep = 0.05f;
constexpr float kWanderMargin = 1.0f;  // feet in from a polygon's edges

// Roll is forced to 0, so a fish turned along d stays upright.
CEulerAngles orientOf(const CVector& d) {
  CEulerAngles a;
  deltaToOrient(a, d);
  return CEulerAngles(a.x, a.y, 0.0f);
}

CVector horizontal(CVector v) {
  v.y = 0.0f;
  return v;
}

void countDown(float& timer, float dt) { timer = std::max(timer - dt, 0.0f); }

}  // namespace

CFightGoal::CFightGoal(CCharacter* owner, IHookedFish* fish) : CFishGoal(eGoalFight, owner, fish) {
  findTerritory(false);
}

// A node already held in the fish's state is reused and just its radius is read; polygons are
// filled for a newly found node alone. As the constructor runs first, the fill asked for by enter
// happens only if the handle is empty by then. With no node in reach territoryNode stays as it
// was, null in both callers.
void CFightGoal::findTerritory(bool fromEnter) {
  SFishAiState& s = state();
  if (auto* node = dynamic_cast<CActorBase*>(s.territoryNode.get())) {
    const float r = territoryRadius(node);
    territoryNode = node;
    nodeRadiusSq = r * r;
    return;
  }
  CActorBase* node = findNearestTerritoryNode(getOwner()->getPosition());
  if (node == nullptr) return;
  s.territoryNode = SEntityHandle(node);
  territoryNode = node;
  nodeRadiusSq = fillTerritoryPolygons(node, fromEnter ? ETerritoryFill::kEveryPolygon : ETerritoryFill::kWaterWidening);
}

float CFightGoal::getDesirability() {
  const SFishAiState& s = state();
  return s.struck || s.hookSet ? kPriority : 0.0f;
}

void CFightGoal::enter() {
  SFishAiState& s = state();
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  // Set before the early returns, so a fight without a territory or a lure still waits 3 s for its
  // first spit check.
  spitTimer = kSpitFirstCheck;
  s.gliding = false;
  s.followingCurve = false;
  territoryNode = nullptr;
  findTerritory(true);
  if (s.territoryNode.get() == nullptr) return;
  fish()->setFishState(eFishStateHooked);
  lure = fish()->getLureOfInterest();
  if (lure == nullptr) {
    s.hookSet = false;
    return;
  }
  s.currentAnimation = eFishAnimFightSwim;
  runTimer = 0.4f + 1.1f * randomUnit();
  thrashTimer = 2.0f + 2.0f * randomUnit();
  shakeTimer = 3.0f + 3.0f * randomUnit();
  shakeCount = iRand(2, 5);

  // The opening run: across the line to the angler.
  const CVector position = owner->getPosition();
  CActorBase* hero = fishHero();
  const CVector toHero = hero != nullptr ? hero->getPosition() - position : CVector(0, 0, 0);
  CVector side = fishForward(owner).crossProduct(toHero);
  side.y = std::min(side.y, fishWaterSurface() - 1.0f);
  side.normalize();
  // The opening run is 3 to 10 ft long.
  const float k = 3.0f + 7.0f * randomUnit();
  const CVector target = position + side * k;
  c.steerPoint = target;
  c.setTargetPoint(target);
  const CEulerAngles facing = orientOf(side);
  owner->moveToEuler(&position, &facing);
  // Turned at once: the smoothing starts from the new facing.
  s.currentOrient = owner->getOrient();
  s.currentAnimation = eFishAnimFightSwim;
  s.targetOrient = facing;
  c.setTargetPoint(target);

  leapPreparation = false;
  leapTimer = 5.0f + 20.0f * randomUnit();
  speedTimer = 2.5f + 4.5f * randomUnit();
  // Holds until speedTimer runs out after 2.5 to 7 s; update then draws factors between 1 and 3.5.
  c.fightSpeedFactor = kOpeningSpeedFactor;
  avoiding = false;
  c.arrivalTolerance = kFightTolerance;
}

void CFightGoal::exit() {
  // The fish's ending of the fight runs this exit again for the still-current
  // goal; that run would change nothing, so it is skipped.
  if (m_exiting) return;
  m_exiting = true;
  SFishAiState& s = state();
  s.followingCurve = true;
  // A spit clears struck before it calls exit and so gets the message; a fight that ends with
  // struck still set skips it.
  if (!s.struck) {
    s.hookSet = false;
    IHeroAnglerSeam* angler = gameSeams().heroAngler;
    if (angler != nullptr && angler->present()) angler->loseFish(kSpitMessage);
  }
  s.currentAnimation = eFishAnimFastSwim;
  s.jumping = false;
  // Deletes this goal: only locals from here on.
  IHookedFish* f = fish();
  f->releaseFromHook();
}

void CFightGoal::tick(float dt) {
  countDown(spitTimer, dt);
  countDown(runTimer, dt);
  countDown(thrashTimer, dt);
  countDown(shakeTimer, dt);
  countDown(leapTimer, dt);
  countDown(speedTimer, dt);
}

void CFightGoal::thrash(bool splash) {
  if (splash) fish()->startFightSplash();
  fish()->updateFightTrail(splash);
}

void CFightGoal::update(float dt) {
  SFishAiState& s = state();
  if (s.landed) return;
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  IHookedFish* f = fish();
  const float surface = fishWaterSurface();
  const float r = owner->getCapsuleRadius();

  // A finished one-off animation falls back to swimming, slow once exhausted. Until then the
  // thrash and shake steps below, which ask for the fight swim, are held off.
  if (s.currentAnimation != eFishAnimFightSwim && f->isFishAnimationAtEnd(s.currentAnimation)) {
    s.currentAnimation = s.exhausted ? eFishAnimSlowSwim : eFishAnimFightSwim;
    f->playFishAnimation(s.currentAnimation);
    if (s.jumping) {
      s.jumping = false;
      CVector p = owner->getPosition();
      // A leap that ends too high is put back under water: with the surface at 0 and a capsule
      // radius of 0.5, to y -0.75.
      const float top = surface - kSurfaceClearance * r;
      if (p.y > top) {
        p.y = top;
        f->moveKeepingOrientation(p);
      }
      fishGameView().leaveAnglerView();
    }
  }

  // Runs once, as it sets exhausted itself. Setting hookSet as well closes the spit check further
  // down, so a fish that has just run dry can't throw the lure in the same update.
  if (!(s.stamina > 0.0f) && !s.exhausted) {
    s.currentAnimation = eFishAnimSlowSwim;
    f->playFishAnimation(eFishAnimSlowSwim);
    s.exhausted = true;
    s.hookSet = true;
    f->stopDisturbanceTrail();
    fishGameView().requestSubMode(12, nullptr, -1.0f, 0);
  }

  CActorBase* hero = fishHero();
  const CVector position = owner->getPosition();
  // Measured flat, so the fish's depth doesn't count toward the 15 ft. Without a hero the huge
  // value keeps the fish from being drawn in.
  const float h = hero != nullptr ? horizontal(hero->getPosition() - position).length() : 1e30f;

  if (s.exhausted) {
    if (thrashTimer == 0.0f) {
      thrashTimer = fRand(1.5f, 3.5f);
      const int32_t pick = iRand(0, 2);
      if (pick == 0) {
        s.currentAnimation = eFishAnimTurnLFast;
      } else if (pick == 1) {
        s.currentAnimation = eFishAnimTurnRFast;
      } else {
        s.currentAnimation = eFishAnimFight;
        s.mirrored = iRand(0, 1) != 0;
      }
      f->setFishAnimationState(s.currentAnimation);
      thrash(true);
    }
    if (h <= kDrawInDistance) {
      // The fish gives in and is drawn toward the angler.
      s.lineHeld = false;
      if (fishSegmentHits(position, position + fishForward(owner) * kDrawInProbe, owner, 0, "CSnagVol"))
        f->moveKeepingOrientation(position - CVector(0.0f, kDrawInSink, 0.0f));
      if (hero != nullptr) {
        const CEulerAngles facing = orientOf(horizontal(hero->getPosition() - owner->getPosition()));
        // Only the yaw is taken, so the fish comes in level.
        s.targetOrient = CEulerAngles(0.0f, facing.y, 0.0f);
        c.setTargetPoint(hero->getPosition());
      }
      c.fightSpeedFactor = 1.0f;
      // Leaving here skips the spit, the leap, the stamina drain, the run and the new speed draw,
      // so the target and the factor of 1 set above stand.
      return;
    }
  }

  // The draws come about 3, 5, 7 s into the fight, until the hook is set.
  if (!s.hookSet && spitTimer == 0.0f) {
    const float draw = randomUnit();
    if (draw <= s.spitChance) {
      if (gStatistics != nullptr) gStatistics->addStat(kSpitStatistic, 1);
      s.currentAnimation = eFishAnimEscapeHook;
      // Must precede exit, which reads struck to decide whether the angler loses the fish.
      s.struck = false;
      exit();  // deletes this goal
      return;
    }
    spitTimer = kSpitPeriod;
  }

  if (s.currentAnimation == eFishAnimFight02 && f->isFishAnimationAtEnd(eFishAnimFight02)) {
    --shakeCount;
    if (shakeCount <= 0) {
      s.currentAnimation = eFishAnimFightSwim;
      f->playFishAnimation(eFishAnimFightSwim);
    } else {
      f->setFishAnimationState(eFishAnimFight02);
    }
  }

  const float stamina = f->getStaminaPct();
  // A leap takes two stages. Preparation starts here and makes run aim at the surface; the timer
  // stays at 0, so the test repeats on later updates until the fish is within half its sizeValue
  // of the surface. With a sizeValue of 2 and the surface at 0, it leaves the water from y -1 up.
  if (leapTimer == 0.0f && f->canJumpHere(false) && stamina > kLeapStamina && !c.threatFlag) {
    leapPreparation = true;
    if (owner->getPosition().y >= surface - 0.5f * s.sizeValue && !s.jumping && f->canJumpHere(true)) {
      f->storeLeapOrientation();
      s.currentAnimation = eFishAnimJumpFight01;
      f->setFishAnimationState(eFishAnimJumpFight01);
      fishGameView().requestSubMode(16, owner, f->getFishAnimationLength(eFishAnimJumpFight01), 0);
      f->startLeapEffects();
      s.jumping = true;
      leapTimer = fRand(5.0f, 25.0f);
      leapPreparation = false;
    }
  }

  // Comes before the head shake, so when both timers are at 0 the thrash wins: it changes the
  // animation, and the shake waits for the next fight swim.
  if (thrashTimer == 0.0f && s.currentAnimation == eFishAnimFightSwim && stamina > kThrashStamina &&
      !leapPreparation) {
    thrashTimer = fRand(2.0f, 4.0f);
    s.currentAnimation = eFishAnimFight;
    s.mirrored = iRand(0, 1) != 0;
    f->setFishAnimationState(eFishAnimFight);
  }

  // Needs more stamina than a thrash: at 0.25 the fish still thrashes but doesn't shake.
  if (shakeTimer == 0.0f && s.currentAnimation == eFishAnimFightSwim && stamina > kShakeStamina &&
      !leapPreparation) {
    shakeTimer = fRand(3.0f, 6.0f);
    shakeCount = iRand(2, 5);
    s.currentAnimation = eFishAnimFight02;
    f->setFishAnimationState(eFishAnimFight02);
    thrash(true);
  }

  if (IHeroAnglerSeam* angler = fishHeroWithRod()) {
    const float t = angler->rodLineTension();
    // Drains one unit a second. A tension of 0.6 costs stamina only while the angler reels; above
    // 0.66 it does so either way.
    if (t > kDrainTension || (angler->rodRetrieveSpeed() > 0.0f && t > kReelDrainTension)) s.stamina -= dt;
  }

  // run uses the hero without a null check, so the guard has to stay here.
  if (hero != nullptr) run(h);

  if (speedTimer == 0.0f) {
    c.fightSpeedFactor = fRand(1.0f, 3.5f);
    speedTimer = fRand(2.5f, 7.0f);
  }
}

// Looks for a run that ends at least 15 ft out in front of the hero. runDirection points the
// opposite way to the swim, toward the hero at first, so points and facings are built from its
// negative. Try i reaches i * i ft: 1, 4, 9, 16, 25, 36. The loop stops at an obstacle, at a point
// far enough out, or after the sixth try.
void CFightGoal::run(float h) {
  SFishAiState& s = state();
  CCharacter* owner = getOwner();
  CFishAiController& c = controller();
  CActorBase* hero = fishHero();
  const CVector position = owner->getPosition();
  const float r = owner->getCapsuleRadius();
  const float surface = fishWaterSurface();
  const CVector start = runDirection;
  CVector toHero = horizontal(hero->getPosition() - position);
  toHero.normalize();
  const CVector heroForward = horizontal(fishForward(hero));
  const CVector stopPoint = hero->getPosition() + heroForward * kDrawInDistance;
  bool hit = false;
  for (int32_t i = 1;; ++i) {
    if (i > 1) {
      // A retry drops the last try's direction and expires the timer, so a new one is picked
      // unless the fish is in the air.
      runDirection = start;
      runTimer = -1.0f;
    }
    if (runDirection.x == 0.0f && runDirection.y == 0.0f && runDirection.z == 0.0f) runDirection = toHero;
    if (!(runTimer > 0.0f) && !s.jumping) {
      bool chosen = false;
      if (i == 1) {
        if (s.currentAnimation == eFishAnimFightSwim || (s.exhausted && h > kDrawInDistance)) {
          randomDirectionInCone(runDirection, toHero, kRunCone, nullptr);
          chosen = true;
        }
      } else {
        // Swimming against this vector takes the fish the way the hero faces, where longer tries
        // do reach the stop point.
        runDirection = CVector(0, 0, 0) - heroForward;
        chosen = true;
      }
      if (chosen) {
        runTimer = 0.4f + 1.1f * randomUnit();
        thrash(i == 1);
      }
    }
    runPoint = position - runDirection * float(i * i);
    if (leapPreparation) runPoint.y = surface;  // rising to the surface to leap

    const CVector forward = fishForward(owner);
    CVector front = position + forward * 2.0f;
    // Near the surface the front end is held at the fish's own depth, so its pitch doesn't tilt
    // the probe.
    if (position.y >= surface - kSurfaceClearance * r) front.y = position.y;
    const CVector rear = position - forward * (kSurfaceClearance * r);
    const bool hit1 = fishSegmentHits(rear, front, owner, 1, "CSnagVol");
    bool hit2 = false;
    if (!hit1 && !s.exhausted) {
      const CEulerAngles& o = owner->getOrient();
      CVector down;
      orientToDelta(down, CEulerAngles(o.x + kDiveProbeTilt, o.y, o.z));
      hit2 = fishSegmentHits(position, position + down * kDiveProbeLength, owner, 1, "CSnagVol");
    }
    hit = hit1 || s.exhausted ? hit1 : hit2;

    const float savedTolerance = c.arrivalTolerance;
    // Borrowed for isAtTargetFlat below, which then accepts a target one capsule radius away; the
    // steering tolerance is put back right after.
    c.arrivalTolerance = r;
    // wrapPi keeps the yaw difference short across the seam: 3.1 against -3.1 is 0.08 rad, not
    // 6.2. Once the fish faces its way out or gets there, the zeroed timer lets a new direction be
    // drawn.
    if (avoiding && (std::fabs(wrapPi(s.targetOrient.y - owner->getOrient().y)) <= kFacingWindow || c.isAtTargetFlat())) {
      avoiding = false;
      runTimer = 0.0f;
    }
    c.arrivalTolerance = savedTolerance;

    if (hit && !avoiding) {
      avoiding = true;
      const CVector p = position;
      CVector side(0, 0, 0);
      // An obstacle ahead turns the fish at any depth; a floor met by the dive probe alone does so
      // less than 3 ft under the surface. Otherwise it keeps its run direction.
      const bool turn = hit1 || (hit2 && p.y > surface - kDeepHit);
      if (turn) {
        runDirection = CVector(0, 0, 0) - forward;
        side = CVector(0, 1, 0).crossProduct(runDirection);
        side.normalize();
        // After these probes side points at the blocked side, or is zero when both are clear.
        // runPoint subtracts it, which moves the fish 3 ft away from the obstacle.
        if (!fishSegmentHits(p, p + side * kSideProbe, owner, 1, "CSnagVol")) {
          side = CVector(0, 0, 0) - side;
          if (!fishSegmentHits(p, p + side * kSideProbe, owner, 1, "CSnagVol")) side = CVector(0, 0, 0);
        }
      }
      runPoint = p + runDirection * (kBackOff * r) - side * kSideStep;
      if (turn) s.targetOrient = orientOf(runPoint - p);
      c.setTargetPoint(runPoint);
    }
    if (avoiding) {
      const CVector t = c.targetPoint;
      CVector toTarget = t - position;
      toTarget.normalize();
      s.targetOrient = orientOf(toTarget);
      // Pulls the target 0.05 ft nearer the fish on each pass, so the way out shortens while the
      // fish turns.
      c.setTargetPoint(t - toTarget * kAvoidCreep);
    }
    // Positive once the point lies past the stop point along the hero's facing. With the hero at z
    // 90 facing +z the stop is z 105: from z 80 the fourth try gives 96 and the fifth 105, which
    // ends the loop.
    const CVector beyond = horizontal(runPoint - stopPoint);
    if (hit || beyond.dot(heroForward) >= 0.0f || i >= kRunTries) break;
  }
  // A fish backing away keeps the target set above, and one in the air keeps its old target.
  if (!hit && !avoiding && !s.jumping) {
    s.targetOrient = orientOf(CVector(0, 0, 0) - runDirection);
    c.setTargetPoint(runPoint);
  }
}

bool CFightGoal::pickWanderPoint(CVector& point) {
  std::vector<int32_t>* list = territoryPolygons(territoryNode);
  if (list == nullptr || list->empty()) return false;
  // iRand includes both ends, hence the - 1; the empty list was turned away above.
  const int32_t index = (*list)[size_t(iRand(0, int32_t(list->size()) - 1))];
  CNavMesh& mesh = navMesh();
  if (index < 0 || index >= mesh.polyCount()) return false;
  const SNavPoly& poly = mesh.poly(index);
  CVector p;
  mesh.randomPointInPoly(p, poly, kWanderMargin, false);
  p.y = fRand(poly.bottomHeight, poly.topHeight);
  controller().clampToSwimDepth(p);
  // Written last, so a failed call leaves the caller's point untouched.
  point = p;
  return true;
}
