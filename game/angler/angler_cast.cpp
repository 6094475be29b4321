// The angler's side of the cast as the states reach it: the target ahead,
// the open-water test, the style, a failed cast and the reel input. The
// gesture (but for its quiet abandon) and the launch belong to the cast
// and are not built yet.

#include <algorithm>
#include <cmath>

#include "angler/angler.h"
#include "core/game.h"
#include "core/item.h"
#include "fishing/fishing_rod.h"
#include "fishing/line.h"
#include "platform/control_map.h"
#include "platform/key_state.h"

namespace {

constexpr float kShallowDepth = 2.5f;
constexpr float kLongestCast = 200.0f;
// Shortest cast by rod tier, longest by tier and style.
constexpr float kShortest[3] = {20.0f, 15.0f, 10.0f};
constexpr float kLongest[3][3] = {{120.0f, 130.0f, 150.0f}, {40.0f, 50.0f, 60.0f}, {90.0f, 100.0f, 120.0f}};


int32_t rodTier(CFishingRod* rod) {
  const int32_t tier = rod != nullptr && rod->rodItem != nullptr ? rod->rodItem->series : 0;
  return std::clamp(tier, 0, 2);
}

}  // namespace

float CAngler::shortestCast() const {
  return kShortest[rodTier(const_cast<CAngler*>(this)->getFishingRod())];
}

float CAngler::getMaxCastDistance() {
  return kLongest[std::clamp(castStyle, 0, 2)][rodTier(getFishingRod())];
}

CVector CAngler::getCastTarget() {
  castDistance = std::clamp(castDistance, 0.0f, kLongestCast);
  CVector target = getPosition() + getHolderFacing() * castDistance;
  target.y = lineWaterHeight(target);
  return target;
}

bool CAngler::isCastTargetValid(const CVector& target) {
  const float surface = lineWaterHeight(target);
  return !(lineBottomHeight(target.x, target.z, surface) + kShallowDepth > surface);
}

void CAngler::setCastStyle(int32_t style) {
  if (style > 2) style = 0;
  if (style < 0) style = 2;
  castStyle = style;
  castStyleTimer = 1.0f;
  anglerSeams().camera->setCameraMode(11 + style);
}

void CAngler::updateCastGesture(float) {
  // Releasing the trigger before any backcast abandons the cast quietly;
  // the raise, the swing and the launch are the cast's.
  SControlMap* map = controls();
  const bool released = (map == nullptr || map->getValue(eAnglerControlCastTrigger) == 0.0f) &&
                        (mouseButtonBits & kMouseBitLeft) == 0;
  if (castPhase == 0 && released) failCast(true);
}

void CAngler::launchCast() {}

void CAngler::failCast(bool quiet) {
  castPhase = 0;
  castStartTaken = 0;
  setState(vehicle != nullptr ? eAnglerStateBoatAim : eAnglerStateShoreAim);
  if (CFishingRod* rod = getFishingRod()) rod->resetCast();
  if (!quiet) {
    if (CGame* game = getGame()) game->display("Bad cast!", 2.0f, 2);
    badCast = 1;
  }
}

void CAngler::passReelInput() {
  CFishingRod* rod = getFishingRod();
  SControlMap* map = controls();
  if (rod == nullptr || map == nullptr) return;
  const float mx = std::clamp(static_cast<float>(mouseDeltaX), -120.0f, 120.0f);
  const float my = std::clamp(static_cast<float>(mouseDeltaY), -120.0f, 120.0f);
  SCastInput input;
  input.raw = false;
  input.reel = (mouseButtonBits & kMouseBitLeft) != 0 ? 1.0f : map->getValue(eAnglerControlCastTrigger);
  input.stickX = map->getValue(eAnglerControlAimHAxis) + mx / 120.0f;
  input.stickY = -map->getValue(eAnglerControlAimPAxis) - my / 120.0f;
  rod->setInput(input);
}
