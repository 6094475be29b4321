/*
 * Swims an animal at a set depth under the water surface, wandering between random points of its
 * territory. The goal becomes desirable through a running swim period or a near hero; entering it
 * finds the territory node and has its polygon list filled, and each update then sets the target
 * angles, picks a new point when close and eases the orientation. The controller's steering step
 * aims at the target point the goal hands over. Both take the height from one function, which
 * reads the animal's diving flag and swimDepth, so they agree on the depth.
 */
#include "fish/animal_ai_controller.h"

#include <cmath>
#include <vector>

#include "fish/fish_territory.h"
#include "ai/nav_mesh.h"
#include "base/math/game_math.h"
#include "base/math/random.h"
#include "characters/animal.h"
#include "core/game_seams.h"
#include "gamebase/game_base.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// The share of the remaining difference taken per call, whatever the frame time: after 10 calls
// 0.92^10, about 43%, is still left.
constexpr float kEase = 0.08f;
constexpr float kPointMargin = 1.0f;

CActorBase* firstHero() { return g_heroCount > 0 ? g_heroes[0] : nullptr; }

void placeAtSwimHeight(CAnimal* animal) {
  CVector p = animal->getPosition();
  p.y = animalSwimHeight(*animal);
  animal->moveTo(&p, nullptr);
}

}  // namespace

float animalSwimHeight(const CAnimal& animal) {
  // The depths are below the level's own surface, which on most lakes is not
  // at height 0; without water the surface is taken at 0.
  float surface = 0.0f;
  if (!waterSurfaceHeightAt(animal.getPosition(), surface)) surface = 0.0f;
  // With the surface at -6.5 a floating animal gets -6.5 - 0.89 = -7.39; diving with swimDepth
  // 1.01 it gets -7.51.
  return surface - (animal.diving ? animal.swimDepth : CAnimalSwimGoal::kSurfaceDepth);
}

CEulerAngles easeSwimAngles(const CEulerAngles& smoothed, const CEulerAngles& target) {
  CEulerAngles out = smoothed;
  out.x += (target.x - smoothed.x) * kEase;
  float yawDiff = target.y - smoothed.y;
  // From -3.13 toward 2.0 the difference is 5.13, so -1.153 is used instead; 8% of it leads to
  // -3.222, which wraps to 3.061.
  if (std::fabs(yawDiff) > kPi) {
    // The short way round: the complement of the difference, then wrap.
    yawDiff = yawDiff > 0.0f ? yawDiff - 2.0f * kPi : yawDiff + 2.0f * kPi;
    out.y += yawDiff * kEase;
    if (out.y > kPi) out.y -= 2.0f * kPi;
    if (out.y < -kPi) out.y += 2.0f * kPi;
  } else {
    out.y += yawDiff * kEase;
  }
  out.z = 0.0f;
  return out;
}

// ---------------------------------------------------------------- controller

CAnimalAiController::CAnimalAiController(CCharacter* owner) : CAiControllerBase(owner), animal(asAnimal(owner)) {}

CAIGoal* CAnimalAiController::createNewGoal(int32_t number) {
  if (number == eGoalAnimalSwim) return new CAnimalSwimGoal(this, animal);
  return CAiControllerBase::createNewGoal(number);
}

void CAnimalAiController::steerToTarget(float dt) {
  CAiControllerBase::steerToTarget(dt);
  if (animal == nullptr) return;
  const float height = animalSwimHeight(*animal);
  targetPoint.y = height;
  steerPoint.y = height;
  placeAtSwimHeight(animal);
  // Replaces whatever steer point the base step left, so the animal heads straight for the target.
  steerPoint = targetPoint;
}

// ---------------------------------------------------------------- swim goal

CAnimalSwimGoal::CAnimalSwimGoal(CAnimalAiController* owner, CAnimal* swimmer)
    : CAIGoal(eGoalAnimalSwim, swimmer), controller(owner), animal(swimmer) {}

float CAnimalSwimGoal::getDesirability() {
  if (animal == nullptr) return 0.0f;
  // The timer stands at 1 before the first entry and after exit(), so raising the swimming flag is
  // enough to make the goal desirable without a hero.
  if (animal->swimming && swimTimer > 0.0f && swimTimer <= kSwimPeriod) return kPriority;
  CActorBase* hero = firstHero();
  if (hero == nullptr) return 0.0f;
  return (hero->getPosition() - animal->getPosition()).length() < kHeroRange ? kPriority : 0.0f;
}

void CAnimalSwimGoal::enter() {
  if (animal == nullptr) return;
  // A later entry keeps the node and its polygon list and just restarts the period.
  if (territory != nullptr) {
    swimTimer = kSwimPeriod;
    return;
  }
  CActorBase* node = reinterpret_cast<CActorBase*>(animal->territoryNode);
  if (node == nullptr) node = findNearestTerritoryNode(animal->getPosition());
  // Without a node the territory stays null and the timer is untouched, so the next entry searches
  // again.
  if (node == nullptr) return;
  animal->territoryNode = reinterpret_cast<CTerritoryNode*>(node);
  const float r = territoryRadius(node);
  radiusSquared = r * r;
  // Water polygons only, in mesh order; an empty mesh leaves the list.
  if (navMesh().polyCount() > 0) fillTerritoryPolygons(node, ETerritoryFill::kWaterOnly);
  territory = node;
  swimTimer = kSwimPeriod;
}

void CAnimalSwimGoal::exit() {
  if (animal != nullptr) {
    animal->swimming = false;
    animal->diving = false;
    animal->sinkEffectStarted = false;
    animal->swimDepth = kSurfaceDepth;
  }
  // Must be above 0: a timer left at 0 would keep the swimming flag from bringing the goal back.
  swimTimer = 1.0f;
}

void CAnimalSwimGoal::tick(float dt) {
  swimTimer -= dt;
  if (swimTimer < 0.0f) swimTimer = 0.0f;
}

void CAnimalSwimGoal::chooseSwimPoint() {
  std::vector<int32_t>* list = territoryPolygons(territory);
  // Each early return here leaves the controller's previous target in place.
  if (territory == nullptr || list == nullptr || list->empty()) return;
  const int32_t pick = iRand(0, int32_t(list->size()) - 1);
  if (pick < 0 || pick >= int32_t(list->size())) return;
  CNavMesh& mesh = navMesh();
  const int32_t index = (*list)[size_t(pick)];
  if (index < 0 || index >= mesh.polyCount()) return;
  CVector point;
  mesh.randomPointInPoly(point, mesh.poly(index), kPointMargin, true);
  point.y = animalSwimHeight(*animal);
  controller->setTargetPoint(point);
  controller->steerPoint = point;
}

void CAnimalSwimGoal::update(float dt) {
  if (animal == nullptr) return;
  if (!controller->isAtTarget()) {
    bool keepAngles = false;
    IHeroAnglerSeam* angler = gameSeams().heroAngler;
    CActorBase* lure = angler->present() && angler->rodState() == 3 ? angler->rodLure() : nullptr;
    if (lure != nullptr) {
      CVector toLure = lure->getPosition() - animal->getPosition();
      CVector facing;
      orientToDelta(facing, animal->getOrient());
      // At zero distance the vector stays zero, which avoids a division by zero and makes the
      // product below 0, so the lure does not count as ahead.
      if (toLure.length() > 0.0f) toLure.normalize();
      if (facing.x * toLure.x + facing.y * toLure.y + facing.z * toLure.z > 0.0f) {
        // A positive dot product means the lure is less than 90 degrees off the facing. The easing
        // below still runs, toward the target angles set earlier.
        controller->arrivalState = kArrivalNoPath;
        keepAngles = true;
      }
    }
    if (!keepAngles) deltaToOrient(animal->targetAngles, controller->targetPoint - animal->getPosition());
  } else {
    controller->arrivalState = kArrivalArrived;
  }
  // Checked after either branch, so a new point can be picked while a lure holds the course; the
  // new angles follow in a later update.
  if ((animal->getPosition() - controller->targetPoint).length() < kRepickRange) chooseSwimPoint();

  placeAtSwimHeight(animal);
  const CEulerAngles& s = animal->smoothedAngles;
  const CEulerAngles& t = animal->targetAngles;
  if (s.x != t.x || s.y != t.y || s.z != t.z) {
    const CEulerAngles eased = easeSwimAngles(s, t);
    animal->moveToEuler(nullptr, &eased);
  }
  // Read back from the actor, so the next easing step starts from the orientation it really has.
  animal->smoothedAngles = animal->getOrient();
}
