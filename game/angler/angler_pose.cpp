// The angler's posing slots: the stance by footing, the idle choice, the
// capsule fitting and the driving pose. The cast pose lives with casting
// (angler_cast.cpp), which hands the rest of the posing here.

#include <algorithm>
#include <cmath>

#include "angler/angler.h"
#include "base/core/string_utils.h"
#include "core/game.h"
#include "fishing/fishing_rod.h"
#include "skinned/deformable_model_instance.h"

namespace {

// Character motion flag: the person is in the air.
constexpr int32_t kMotionAirborne = 16;

}  // namespace

float anglerDrivingPoseFrame(float steering, int32_t frames, int32_t& which) {
  const float last = static_cast<float>(std::max(frames - 1, 0));
  if (steering < 0.0f) {
    which = 0;
    return last * std::min(-steering, 1.0f);
  }
  if (steering > 0.0f) {
    which = 2;
    return last * std::min(steering, 1.0f);
  }
  which = 1;
  return 0.0f;
}

float anglerDrivingHeadYaw(float steering, bool reversing) {
  if (reversing) return steering < 0.0f ? -1.7453294f : 1.7453294f;
  return steering * 1.0471976f;
}

void CAngler::updateStance(float dt) {
  (void)dt;
  findFloorHeight();
  if (!isPlayingLockedTransAni()) {
    // The set changes only when it differs, so the tables reload once.
    const bool airborne = (motionFlags & kMotionAirborne) != 0;
    setStance(airborne ? 2 : 1, stanceTime);
    animSpeedScale = airborne ? 1.5f : 1.0f;
  }
  if (hitPoints <= 0.0f && getDeathState() == kDeathStateAlive) killNow();
}

int32_t CAngler::getMoveAnimation() {
  if (npcType != -1 && npcController != nullptr && anglerSeams().npcAnimation != nullptr) {
    const int32_t chosen = anglerSeams().npcAnimation(*this, *npcController);
    if (chosen >= 0) return chosen;
  }
  return CHuman::getMoveAnimation();
}

void CAngler::walkStep(float) {
  if (npcType == -1 || npcController == nullptr || vehicle != nullptr || !hasAnimatedModel()) return;
  playAnimationOnLayer(getMoveAnimation(), 0);
}

void CAngler::validateCapsule(CStrList* warnings) {
  const char* level = g_game != nullptr ? g_game->levelName : "";
  if (strstrNoCase(level, "MAINMENU_OUTDOOR") != nullptr || strstrNoCase(level, "MAINMENU_KWD") != nullptr) return;
  CHuman::validateCapsule(warnings);
}

bool CAngler::poseDriving(CDeformableModelInstance& instance, const SPoseSample& sample) {
  if (vehicle == nullptr || sample.layer > 0 || vehicle->getMotorState() >= kMotorTrolling) return false;
  // The frame comes from the neutral pose's length; a side missing from
  // the skeleton leaves the body's own pose.
  int32_t which = 1;
  const int32_t neutral = namedAnimations[kAnglerDriveLeft + 1];
  const SAnimation* neutralRecord = neutral >= 0 ? instance.getAnimation(neutral) : nullptr;
  int32_t frames = neutralRecord != nullptr ? neutralRecord->frameCount : 0;
  anglerDrivingPoseFrame(smoothedSteering, frames, which);
  const int32_t animation = namedAnimations[kAnglerDriveLeft + which];
  const SAnimation* record = animation >= 0 ? instance.getAnimation(animation) : nullptr;
  if (record == nullptr) return false;
  frames = record->frameCount;
  SPoseSample drive = sample;
  drive.animation = animation;
  drive.frame = anglerDrivingPoseFrame(smoothedSteering, frames, which);
  instance.modelPoseFrame(drive);
  return true;
}

void CAngler::positionCarriedSlot(int32_t index) {
  CHuman::positionCarriedSlot(index);
  // While the cast pose plays, the rod in the hand points the way the
  // pose's "Cast" tag does; it stays where the hand holds it.
  if (index != 0 || state != eAnglerStateCasting || castPhase < 1 || !hasAnimatedModel()) return;
  CFishingRod* rod = getFishingRod();
  if (rod == nullptr || getCarrySlotCount() < 1 || getCarrySlot(0).actor != rod) return;
  CXform tag;
  if (!modelInstance.getTagMatrix("Cast", tag, nullptr)) return;
  tag.orthonormalize();
  CXform world;
  getTransform(world);
  CXform cast;
  CXform::concatenate(cast, tag, world);
  CMatrix rotation;
  cast.getMatrix(rotation);
  const CVector position = rod->getPosition();
  rod->moveTo(&position, &rotation);
}
