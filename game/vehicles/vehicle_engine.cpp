/*
 * Turns a boat item's values into tables of top speed, standstill force and drag force, and from
 * these works out the thrust for the current speed, gear and throttle. Entry 0 of a table serves
 * reverse and entries 1 and 2 the two forward gears. In update the order matters: the gear is
 * settled first, then getThrust refreshes the drag entry in use, and getFullThrust reads that
 * entry without refreshing it. Table speeds are miles per hour, while the driving state holds feet
 * per second.
 */
#include "vehicles/vehicle_engine.h"

#include <cmath>

#include "base/math/scalar_math.h"
#include "core/game.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/level_kind.h"
#include "vehicles/boat_def.h"
#include "vehicles/vehicle_base.h"
#include "vehicles/vehicle_state.h"

namespace {

// The standstill forces: a fixed engine constant over the entry's top speed.
constexpr float kEngineForceConstant = 5.225e6f;
constexpr float kReverseForceShare = 0.065f;
constexpr float kForwardForceShare = 0.08f;
// Auto-shift keeps a gear until this far below its top speed (mph).
constexpr float kShiftMargin = 5.0f;
// Reverse fades out over this many reverse top speeds when moving backwards.
constexpr float kReverseFadeSpan = 3.5f;

int32_t gameLevelKind() {
  CGame* game = getGame();
  return game != nullptr ? game->getLevelKind() : eLevelKind_Career;
}

int32_t (*s_levelKindSource)() = gameLevelKind;

// An index below 0 at any stage means there is no equipped boat. The kind is checked before the
// cast, since the inventory hands out plain items.
CItemBoat* garageBoat() {
  CInventory* inventory = gInventory;
  if (inventory == nullptr) return nullptr;
  const int32_t container = inventory->findContainer("Garage");
  if (container < 0) return nullptr;
  const int32_t category = inventory->findCategory(container, "Boats");
  if (category < 0) return nullptr;
  const int32_t entry = inventory->getEquippedIndex(container, category);
  if (entry < 0) return nullptr;
  CItem* item = inventory->getItem(container, category, entry);
  if (item == nullptr || item->kind != kItemBoat) return nullptr;
  return static_cast<CItemBoat*>(item);
}

// Negative values pass, because the reverse top speed is stored below 0.
bool isUsableBoatValue(float v) { return std::isfinite(v) && v != 0.0f; }

}  // namespace

// Null brings back the default, so the pointer can be called without a check.
void setVehicleLevelKindSource(int32_t (*source)()) { s_levelKindSource = source != nullptr ? source : gameLevelKind; }

// An outdoor level leaves the item and tables alone. Null keeps the present item and turns to the
// garage when there is none.
void CVehicleEngine::setBoatItem(CItemBoat* item) {
  if (s_levelKindSource() == eLevelKind_Outdoor) return;
  if (item != nullptr) {
    m_item = item;
  } else if (m_item == nullptr) {
    CItemBoat* equipped = garageBoat();
    if (equipped == nullptr) return;
    m_item = equipped;
  }
  const float* v = m_item->values;
  // Each speed divides a force: a value of 0 or one that is not finite would
  // put infinities into the tables the hull drives with.
  for (int32_t i = 0; i < 4; ++i)
    if (!isUsableBoatValue(v[i])) return;
  m_topSpeed[0] = v[0];
  m_topSpeed[1] = v[1];
  m_topSpeed[2] = v[2];
  // A value of 10 gives a scale of 1, and 15 gives 1.5. It applies to the forward gears, not to
  // reverse.
  m_powerScale = v[3] / 10.0f;
  // The minus makes the negative reverse speed positive. At -10 mph, 14.667 ft/s, the force is
  // 5.225e6 / 14.667 x 0.065, about 23,156.
  m_maxForce[0] = kEngineForceConstant / (-v[0] * kMphToFps) * kReverseForceShare;
  m_maxForce[1] = kEngineForceConstant / (v[1] * kMphToFps) * kForwardForceShare;
  m_maxForce[2] = kForwardForceShare * kEngineForceConstant / (kMphToFps * v[2]);
  m_dragForce[0] = m_dragForce[1] = m_dragForce[2] = 0.0f;
}

float CVehicleEngine::getFrontalArea() const {
  if (m_owner == nullptr || m_owner->getOwner() == nullptr) return 0.0f;
  const CBoundingBox& b = m_owner->getOwner()->getVehicleBounds();
  return (b.max.y - b.min.y) * (b.max.x - b.min.x);
}

float CVehicleEngine::getBoostFactor() const {
  return m_owner != nullptr && m_owner->getOwner() != nullptr && m_owner->getOwner()->m_boost ? kBoostFactor
                                                                                              : 1.0f;
}

// Stores the drag at the entry's top speed, so that full thrust there just balances it. Negative
// throttle picks entry 0 whatever the gear.
void CVehicleEngine::refreshDragTable() {
  const float area = getFrontalArea();
  int32_t entry;
  float speed;
  if (m_throttle < 0.0f) {
    entry = 0;
    speed = m_topSpeed[0];
  } else if (m_gear == kGearFirst || m_gear == kGearSecond) {
    entry = m_gear;
    speed = m_topSpeed[m_gear] * getBoostFactor();
  } else {
    return;
  }
  const float fps = speed * kMphToFps;
  m_dragForce[entry] = fps * fps * kDragDensity * 0.5f * area;
}

// Thrust falls in a straight line from the standstill force to the drag at top speed, times the
// throttle. With 1000 and 400, half the top speed and half throttle give 700 x 0.5 = 350.
float CVehicleEngine::getThrust(float s) {
  if (m_gear == kGearOff) return 0.0f;
  refreshDragTable();
  if (m_throttle >= 0.0f) {
    if (m_gear != kGearFirst && m_gear != kGearSecond) return 0.0f;
    const int32_t g = m_gear;
    const float top = m_topSpeed[g] * getBoostFactor();
    const float x = limit(0.0f, s / top, 1.0f);
    const float full = m_maxForce[g] * m_powerScale;
    return ((m_dragForce[g] - full) * x + full) * m_throttle;
  }
  float x;
  if (s > m_topSpeed[1]) {
    x = 1.0f;
  } else if (s > 0.0f) {
    x = s / m_topSpeed[1];
  } else {
    // Both speeds are negative, so the ratio is positive: at -7 mph with a reverse top speed of
    // -10 it is 7 / 35 = 0.2.
    x = limit(0.0f, s / (kReverseFadeSpan * m_topSpeed[0]), 1.0f);
  }
  return ((m_dragForce[0] - m_maxForce[0]) * x + m_maxForce[0]) * m_throttle;
}

float CVehicleEngine::getFullThrust(float s) {
  if (m_gear == kGearOff) return 0.0f;
  if (m_throttle >= 0.0f) {
    if (m_gear != kGearFirst && m_gear != kGearSecond) return 0.0f;
    const int32_t g = m_gear;
    const float top = m_topSpeed[g] * getBoostFactor();
    const float x = limit(0.0f, s / top, 1.0f);
    const float full = m_maxForce[g] * m_powerScale;
    return (m_dragForce[g] - full) * x + full;
  }
  // Here reverse fades over one reverse top speed, and any forward speed clamps to 0, the full
  // force.
  const float x = limit(0.0f, s / m_topSpeed[0], 1.0f);
  return -((m_dragForce[0] - m_maxForce[0]) * x + m_maxForce[0]);
}

// With top speeds 30 and 60, first gear holds below 25 and second from there to below 55. From 55
// up the gear stays as it is.
void CVehicleEngine::autoShift(float s) {
  if (m_gear == kGearOff || m_throttle < 0.0f) return;
  if (s < 0.0f) s = 0.0f;
  int32_t gear = m_gear;
  if (m_topSpeed[1] - kShiftMargin > s) {
    gear = kGearFirst;
  } else if (m_topSpeed[2] - kShiftMargin > s) {
    gear = kGearSecond;
  }
  if (gear != m_gear) {
    m_gear = gear;
    onGearChanged();
  }
}

void CVehicleEngine::update(const SVehicleState& state, float dt) {
  const float s = state.localVelocity.z * kFpsToMph;
  autoShift(s);
  m_thrust = blendTowards(getThrust(s), m_thrustRate, m_thrust, dt);
  m_netForce = (getFullThrust(s) - computeDrag(state.localVelocity, getFrontalArea()).z) * state.mass * 0.01f;
}

CVector CVehicleEngine::computeDrag(const CVector& v, float area) const {
  const float speed = v.length();
  // Returns before the division by speed below, which would fail at rest.
  if (speed < 0.01f) return CVector(0, 0, 0);
  if (area <= 0.0f) area = getFrontalArea();
  return v * (-(speed * speed * kDragDensity * area * 0.5f) / speed);
}

void CVehicleEngine::applyDrag(SVehicleState& state) const {
  // A mass of 100 leaves the drag unscaled.
  state.addLocalForce(computeDrag(state.localVelocity, getFrontalArea()) * (state.mass * 0.01f));
}
