/*
 * Gives goals their shared recovery from a failed path step and their debug lines. Recovery
 * retargets the owner's controller onto the navigation mesh; drawing moves the caller's cursor
 * down before printing, so repeated calls stack downward.
 */
#include "ai/ai_goal.h"

#include "ai/ai_controller_base.h"
#include "ai/default_goals.h"
#include "characters/character.h"
#include "platform/markup_font.h"

namespace {
constexpr float kSnapRadius = 20.0f;  ///< feet
constexpr uint32_t kShadowColor = 0xFF000000u;
}  // namespace

void CAIGoal::handlePathFailure(CCharacter* owner, int32_t pathStatus) {
  CAiControllerBase* controller = goalController(owner);
  if (controller == nullptr) return;
  CVector around;
  if (pathStatus == kPathStatusGoalOff) {
    around = controller->targetPoint;
  } else if (pathStatus == kPathStatusStartOff) {
    // With the start off the mesh, the owner's own position is snapped and becomes the new target,
    // replacing the old one.
    around = owner->getPosition();
  } else {
    return;
  }
  CVector snapped = around;
  SNavPoly* poly = navMesh().findNearestPoly(around, kSnapRadius, -1, controller->terrainMask, false, &snapped);
  // No polygon in range leaves the controller's target and arrival state as they were.
  if (poly == nullptr) return;
  controller->setTargetPoint(snapped);
  controller->steerPoint = snapped;
  controller->arrivalState = kArrivalMoving;
}

void CAIGoal::drawLine(IMarkupFont* font, float cursor[2], const char* text) {
  cursor[1] += static_cast<float>(font->getLineHeight()) * font->getScale();
  font->drawText(static_cast<int32_t>(cursor[0]), static_cast<int32_t>(cursor[1]), text, getDebugColor(),
                 kShadowColor);
}

void CAIGoal::drawNameLine(IMarkupFont* font, float cursor[2]) { drawLine(font, cursor, getName()); }
