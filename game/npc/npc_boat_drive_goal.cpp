/*
 * Drives an NPC angler's boat from spot to spot or along a race course, and plays the fishing at a
 * stop. getDesirability boards and chooses a node, enter takes over the boat, and update then runs
 * per frame: hero reactions, fishing or race nodes, steering, back-up, pace, motor state and
 * finally sendControls. The steps share throttle, steer, hero and the distances, so later ones
 * rely on what earlier ones stored in the same frame. The timers run down in tick to exactly 0.0,
 * which the equality tests here depend on.
 */
#include "npc/npc_boat_drive_goal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actor_group.h"
#include "ai/ai_node.h"
#include "base/math/angles.h"
#include "base/math/random.h"
#include "characters/character.h"
#include "core/game.h"
#include "core/item.h"
#include "gamebase/game_base.h"
#include "skinned/deformable_model_instance.h"
#include "world/water.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kArrivalDelay = 5.0f;      ///< the first cast once this runs below 1.0
constexpr float kRetrieveMin = 5.0f;
constexpr float kRetrieveMax = 12.0f;
constexpr int32_t kCastsMin = 2;
constexpr int32_t kCastsMax = 20;
constexpr float kEnterGrace = 10.0f;
constexpr float kLeaveGrace = 5.0f;
constexpr float kBackUpGrace = 3.0f;
constexpr float kBackUpTime = 4.0f;
constexpr float kStuckSpeed = 2.0f;        ///< feet per second
constexpr float kIdleSpeed = 1.0f;         ///< feet per second
constexpr float kRaceLeadEase = 70.0f;     ///< feet
constexpr float kRaceEasedThrottle = 0.8f;

// Answers false at every missing piece, so with this default test an NPC without an animated model
// starts a cast that is never counted. The frame must equal the end frame exactly; being near it
// is not enough.
bool modelAnimationAtEnd(CCharacter* character) {
  if (character == nullptr || !character->hasAnimatedModel()) return false;
  CDeformableModelInstance* instance = character->getModelInstanceOf();
  if (instance->getLayerCount() < 1) return false;
  const SAnimLayer& layer = instance->getLayer(0);
  if (layer.animation < 0) return false;
  const SAnimation* animation = instance->getAnimation(layer.animation);
  return animation != nullptr && layer.frame == animation->getEndFrame();
}

NpcAnimationEndTest s_animationEndTest = modelAnimationAtEnd;

int32_t levelKind() {
  CGame* game = getGame();
  return game != nullptr ? game->getLevelKind() : -1;
}

// Without a game object nothing holds the NPC back.
bool fishingEnabled() {
  CGame* game = getGame();
  return game == nullptr || game->isFishingEnabled();
}

bool countDownFinished() {
  CGame* game = getGame();
  return game == nullptr || game->isCountDownFinished();
}

bool isTournamentKind(int32_t kind) { return kind == eLevelKind_Tournament || kind == eLevelKind_Invitational; }

float extentX(const CBoundingBox& box) { return box.max.x - box.min.x; }

}  // namespace

void setNpcAnimationEndTest(NpcAnimationEndTest test) {
  s_animationEndTest = test != nullptr ? test : modelAnimationAtEnd;
}

CAIGoal* createNpcBoatDriveGoal(CNPCAiController& controller) {
  if (controller.angler == nullptr) return nullptr;
  return new CDriveGoal(controller.angler, &controller);
}

CDriveGoal::CDriveGoal(CCharacter* owner, CNPCAiController* controller)
    : CAIGoal(eGoalDrive, owner), CDriveGoalState(controller) {}

bool CDriveGoal::isRaceLevel() const { return levelKind() == eLevelKind_Race; }

bool CDriveGoal::isFishingHeld() const { return isTournamentKind(levelKind()) && !fishingEnabled(); }

// ---------------------------------------------------------------- goal slots

float CDriveGoal::getDesirability() {
  INpcAnglerSeam& seam = npcAnglerSeam();
  CCharacter* angler = getOwner();
  // Asking for the desirability has side effects: it may seat the angler in a boat here and
  // reserve a node below. enterBoat is tried only while there is no boat.
  if (seam.getBoat(angler) == nullptr && !seam.enterBoat(angler)) return 0.0f;
  if (destination != nullptr) return kPriority;
  // A spot chosen now makes the goal compete from the next frame on.
  const int32_t kind = levelKind();
  if (kind == eLevelKind_Race) {
    if (countDownFinished()) pickDestination();
  } else if (isTournamentKind(kind)) {
    if (fishingEnabled()) pickDestination();
  } else {
    pickDestination();
  }
  return 0.0f;
}

void CDriveGoal::enter() {
  INpcAnglerSeam& seam = npcAnglerSeam();
  if (destination != nullptr) {
    destinationPoint = destination->getPosition();
    destinationPoint.y = gWater->surfaceHeight;
  }
  boat = seam.getBoat(getOwner());
  // A boat at rest has a speed that updateBackUp would take for stuck; the grace gives it time to
  // get under way first.
  driveGraceTimer = kEnterGrace;
  seam.setRodPermission(getOwner(), 1);
}

// The node has to be freed before destination is cleared, since the pointer is the goal's way to
// it.
void CDriveGoal::exit() {
  // A spot given up outside a race would otherwise stay reserved for the
  // rest of the level, closed to every angler (race nodes stay reserved
  // once passed in any case).
  if (destination != nullptr && !isRaceLevel() && destination->getState() == CAINode::kReserved) {
    destination->setState(CAINode::kFree, getOwner());
  }
  destination = nullptr;
  boat = nullptr;
  candidatesBuilt = false;
  censusDone = false;
  greeted = false;
  warned = false;
  speciesPresent.clear();
  candidateNodes.clear();
}


// ---------------------------------------------------------------- spots

void CDriveGoal::pickDestination() {
  CCharacter* angler = getOwner();
  // The list is built once per entry, so a node that refuses the angler at this moment stays out
  // until exit clears the list. In the byte order used below, "AINode_Spot10" comes before
  // "AINode_Spot2".
  if (!candidatesBuilt) {
    candidateNodes.clear();
    CActorGroup found;
    const int32_t count = findActorsByWildcardGlobal(&found, "AINode*");
    for (int32_t i = 0; i < count && i < found.getCount(); ++i) {
      CAINode* node = asAINode(found.get(i));
      if (node == nullptr || (node->type & kNpcSpotNodeFlag) == 0 || !node->canBeUsedBy(angler)) continue;
      candidateNodes.add(node);
    }
    // Byte order, letter case significant: the level designer's numbering.
    std::stable_sort(candidateNodes.begin(), candidateNodes.end(),
                     [](CAINode* a, CAINode* b) { return strcmp(a->getName(), b->getName()) < 0; });
    candidatesBuilt = true;
  }
  const int32_t candidates = candidateNodes.count();
  for (int32_t i = 0; i < candidates; ++i) {
    CAINode* node = candidateNodes[i];
    const bool usable = (node->type & kNpcSpotNodeFlag) != 0 && node != destination && node->canBeUsedBy(angler);
    if (usable) {
      // A visited node is skipped without reaching the reset below. With two usable nodes A and B,
      // successive calls give A, then B, then no change while the visited list empties at B, then
      // A again.
      if (visitedNodes.find(node) >= 0) continue;
      destination = node;
      node->setState(CAINode::kReserved, angler);
      visitedNodes.add(node);
      return;
    }
    if (visitedNodes.count() > 0 && visitedNodes.count() == candidates) visitedNodes.clear();
  }
}

// Measures from the hero to the spot, not to the NPC's boat, so the NPC can be made to wait while
// it is still far away.
bool CDriveGoal::isHeroNearDestination() {
  if (isRaceLevel() || hero == nullptr) return false;
  return (hero->getPosition() - destinationPoint).length() < kHeroNearSpot;
}

// ---------------------------------------------------------------- the frame

void CDriveGoal::sendControls(float driveThrottle, float steerAngle, float dt) {
  boat->setControls(driveThrottle, 0.0f, dt);
  boat->setSteeringInput(steerAngle, dt);
}

void CDriveGoal::update(float dt) {
  // The census and the wager prompt come before the boat test, so they also run while the goal has
  // no boat.
  countSpawnerSpecies();
  updateWagerPrompt();
  if (boat == nullptr) return;

  INpcAnglerSeam& seam = npcAnglerSeam();
  hero = seam.getHeroAngler();
  const CVector boatPosition = boat->getPosition();
  // Without a hero nobody comes near: the greetings rest.
  heroDistance = hero != nullptr ? (hero->getPosition() - boatPosition).length() : 1e30f;
  if (heroDistance <= kSpotRadius) {
    lookAtHero();
    updateGreetings();
  } else {
    relaxHeadLook();
    greeted = false;
    warned = false;
    // A hero who leaves while the offer is still running does not cancel it. The flags, which also
    // hold back casting, are cleared once the timer has reached 0.0 and he is away.
    if (wagerTimer == 0.0f) {
      wagerOffered = false;
      wagerPromptShown = false;
    }
    lookStarted = false;
  }

  destinationDistance = (destinationPoint - boatPosition).length();
  const bool race = isRaceLevel();
  if (destinationDistance <= kSpotRadius && destination != nullptr && !race && fishingEnabled()) {
    fishAtSpot(dt);
  } else {
    fishingAtSpot = false;
  }
  if (race) updateRaceWaypoint();
  // fishAtSpot leaves the flag false on the frame it gives up the spot, so that same frame goes on
  // below and already drives toward the next one.
  if (fishingAtSpot) return;

  // Runs on every driving frame, so a boat that gets beyond 40 feet of its spot goes through the
  // whole arrival again when it returns.
  arrivedAtSpot = false;
  castsDone = 0;
  greetingCount = 0;
  // The destination may have changed earlier in this frame, in fishAtSpot or updateRaceWaypoint;
  // without the refresh the boat would steer for the old node.
  if (destination != nullptr) destinationPoint = destination->getPosition();

  if (isHeroNearDestination()) {
    sendControls(0.0f, 0.0f, dt);
    return;
  }
  // Steering is worked out first because updateBackUp overrides it with a straight rudder while
  // the boat reverses.
  steerTowardDestination();
  updateBackUp();

  if (race) {
    // No node has been chosen for the course yet, so the boat is held still instead of steering
    // for a meaningless point.
    if (visitedNodes.count() == 0) {
      boat->stopControls();
      boat->stopMotion();
      return;
    }
    updateRacePace();
  } else if (!backingUp) {
    // Skipped while backing up, which would otherwise lose its reverse throttle. The throttle is
    // drawn anew on each driving frame, so the speed wavers.
    if (isFishingHeld()) {
      throttle = 0.0f;
      steer = 0.0f;
    } else {
      throttle = fRand(0.5f, 0.9f);
    }
  }
  updateDriverState();
  sendControls(throttle, steer, dt);
}

// Turns the yaw into the atan2(z, x) convention of the target: yaw 0 gives heading pi/2, which is
// +z. With the spot toward +x the target is 0 and steer becomes +pi/2. A height difference does
// not matter, since only the ratio of x and z counts.
void CDriveGoal::steerTowardDestination() {
  CVector dir = destinationPoint - boat->getPosition();
  dir.normalize();
  const float yaw = boat->getAngles().y;
  const float heading = std::atan2(std::cos(yaw), std::sin(yaw));
  const float target = std::atan2(dir.z, dir.x);
  steer = heading - target;
  // Past half a turn the other way round is shorter: the sign flips.
  if (steer < -kPi || steer > kPi) steer = -steer;
}

// Needs the final throttle of the frame, so it runs after the back-up and pace steps. The first
// part puts the angler at the wheel; the second may then replace the motor state according to the
// speed.
void CDriveGoal::updateDriverState() {
  INpcAnglerSeam& seam = npcAnglerSeam();
  CCharacter* angler = getOwner();
  const int32_t state = boat->getMotorState();
  if (state == eMotorIdle) {
    seam.stowRod(angler, true);
    boat->setDriver(angler, eMotorForward);
  } else if (state == eMotorTrolling) {
    seam.stowRod(angler, true);
    boat->setDriver(angler, eMotorStartingFromTrolling);
  }
  const float v = boat->getSignedSpeed();
  // At exactly zero speed with throttle applied none of these branches is taken, and the state set
  // by setDriver above stands until the boat moves.
  if (std::fabs(v) < kIdleSpeed && throttle == 0.0f) {
    boat->setMotorState(eMotorIdle);
  } else if (v > 0.0f) {
    seam.stowRod(angler, true);
    boat->setMotorState(eMotorForward);
  } else if (v < 0.0f) {
    seam.stowRod(angler, true);
    boat->setMotorState(eMotorReverse);
  }
}

void CDriveGoal::updateBackUp() {
  // A boat held by the tournament stands still on purpose and must not be taken for stuck.
  if (isFishingHeld()) return;
  if (isRaceLevel() && visitedNodes.count() == 0) return;
  if (fishingAtSpot || driveGraceTimer != 0.0f) return;
  const float v = boat->getSignedSpeed();
  // Stuck means 0 to under 2 feet per second forward once the grace is over; a boat already moving
  // backwards does not count.
  if (v >= 0.0f && v < kStuckSpeed && !backingUp && visitedNodes.count() > 0 && backUpTimer == 0.0f) {
    backingUp = true;
    backUpTimer = kBackUpTime;
  }
  if (backingUp) {
    throttle = -1.0f;
    steer = 0.0f;
    // With backingUp cleared, update chooses a forward throttle in this same frame. The new grace
    // covers the moment when the speed passes through 0 to 2 again, which would otherwise start
    // another back-up.
    if (backUpTimer == 0.0f) {
      backingUp = false;
      driveGraceTimer = kBackUpGrace;
    }
  }
}

// ---------------------------------------------------------------- fishing

void CDriveGoal::fishAtSpot(float dt) {
  INpcAnglerSeam& seam = npcAnglerSeam();
  CCharacter* angler = getOwner();
  // Done once per stay. The delay starts at 5.0 and casting opens below 1.0, so the first cast
  // comes about 4 seconds after arrival.
  if (!arrivedAtSpot) {
    boat->setMotorState(eMotorStoppingToTrolling);
    boat->attachAtTag(kBoatFishingTag);
    seam.stowRod(angler, false);
    castDelayTimer = kArrivalDelay;
    retrieveTimer = fRand(kRetrieveMin, kRetrieveMax);
    castStyle = iRand(1, 3);
    castsPlanned = iRand(kCastsMin, kCastsMax);
    arrivedAtSpot = true;
  }

  // At least 2 casts are planned and castsDone starts at 0, so this cannot be true on the arrival
  // frame.
  if (castsDone == castsPlanned) {
    // The spot is done: rod away, back at the wheel, on to the next spot.
    seam.stowRod(angler, true);
    boat->setDriver(angler, eMotorStartingFromTrolling);
    // Freed while destination still points at it; pickDestination then passes over this node
    // because it is the current destination.
    destination->setState(CAINode::kFree, angler);
    pickDestination();
    castDelayTimer = 0.0f;
    fishingAtSpot = false;
    if (controller != nullptr) controller->setAnimationEntry(eNpcAnimIdle);
    arrivedAtSpot = false;
    castFinished = false;
    castsPlanned = iRand(kCastsMin, kCastsMax);
    driveGraceTimer = kLeaveGrace;
    castsDone = 0;
    greetingCount = 0;
    return;
  }

  // The delay is not set again during the stay, so this stays open after the first wait, and the
  // retrieve timer sets the rhythm: a finished retrieve clears castFinished, which permits the
  // next cast.
  if (castDelayTimer < 1.0f && controller != nullptr) {
    // With the hero within 40 feet or a wager offered, the block is skipped whole: no cast starts,
    // and one already begun is not counted until he has gone and the offer is cleared.
    if (!castFinished && heroDistance > kSpotRadius && !wagerOffered) {
      if (!castAnimStarted) {
        static constexpr int32_t kCastAnimation[4] = {eNpcAnimOverhand, eNpcAnimOverhand, eNpcAnimUnderhandLeft,
                                                      eNpcAnimUnderhandRight};
        controller->setAnimationEntry(kCastAnimation[std::clamp(castStyle, 1, 3)]);
        castAnimStarted = true;
      }
      if (s_animationEndTest(angler)) {
        angler->requestedAnimation = controller->getAnimation(eNpcAnimIdle);
        ++castsDone;
        controller->setAnimationEntry(eNpcAnimIdle);
        castFinished = true;
        castStyle = iRand(1, 3);
        castAnimStarted = false;
      }
    }
    if (retrieveTimer < 1.0f && !wagerOffered && heroDistance > kSpotRadius) {
      relaxHeadLook();
      if (!retrieveAnimStarted) {
        // The roll of 1 to 10 was drawn at the end of the previous retrieve; 1 or 2 gives the
        // pullback, about one time in five.
        controller->setAnimationEntry(retrieveRoll == 1 || retrieveRoll == 2 ? eNpcAnimPullback : eNpcAnimReel);
        retrieveAnimStarted = true;
      }
      if (s_animationEndTest(angler)) {
        retrieveRoll = iRand(1, 10);
        castFinished = false;
        retrieveTimer = fRand(kRetrieveMin, kRetrieveMax);
        retrieveAnimStarted = false;
      }
    }
  }

  fishingAtSpot = true;
  sendControls(0.0f, 0.0f, dt);
}

// ---------------------------------------------------------------- races

void CDriveGoal::updateRaceWaypoint() {
  // Tells updateRacePace, later in the same frame, not to switch on again the boost that was just
  // given up here.
  waypointBoostTaken = false;
  if (destinationDistance > kRaceNodeReach || destination == nullptr) return;
  if (boat->getBoost()) {
    boat->setBoost(false);
    waypointBoostTaken = true;
  }
  if (!destination->m_bMustPass) {
    pickDestination();
    return;
  }
  // A must-pass gate is taken only once the boat is inside it.
  const float reach = 0.5f * boat->getExtentX() + 0.25f * extentX(destination->getBounds());
  // With a boat 8 feet wide and a gate 40 feet wide the reach is 4 + 10 = 14 feet, well inside the
  // 50 at which the boost is dropped.
  if (destinationDistance <= reach) pickDestination();
}

void CDriveGoal::updateRacePace() {
  // Keeps the reverse throttle that updateBackUp has just set.
  if (backingUp) return;
  INpcBoat* heroBoat = hero != nullptr ? npcAnglerSeam().getBoat(hero) : nullptr;
  if (heroBoat == nullptr) {
    throttle = 1.0f;
    return;
  }
  // Only the sign of s matters, positive when the hero is ahead along his own heading. For a hero
  // at z = 100 heading +z, an NPC at z = 20 gives s = 80 and boosts; at z = 180 it gives s = -80.
  const CVector d = heroBoat->getPosition() - boat->getPosition();
  CVector f;
  orientToDelta(f, heroBoat->getAngles());
  f.normalize();
  const float dist = d.length();
  const float s = f.dot(d);
  // Behind the hero along the hero's heading: catch up.
  if (s > 0.0f) {
    if (!waypointBoostTaken && heroBoat->getBoatType() != kBoatTypeNoRaceBoost) boat->setBoost(true);
  } else {
    boat->setBoost(false);
  }
  // The distance is the straight one, not the lead along the heading, so an NPC far to the side
  // and slightly ahead eases off too. At z = 180 in the example above, 80 is over 70, so
  // difficulty 0 gives 0.8.
  throttle = (dist > kRaceLeadEase && s < 0.0f && getProfileDifficulty() == 0) ? kRaceEasedThrottle : 1.0f;
}
