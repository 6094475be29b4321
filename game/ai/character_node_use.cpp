// The character's use of an AI node: taking it, the frame of use (approach
// under the controller's steering, settling onto the node, performing its
// animation) and letting it go. Fish and people AI call updateAINodeUse
// every frame while a node is in use.

#include <algorithm>
#include <cmath>

#include "ai/ai_node.h"
#include "characters/ai_controller.h"
#include "characters/character.h"
#include "gamebase/game_base.h"

namespace {

/// Seconds a character may take to reach a node and to perform there.
constexpr float kNodeApproachTime = 60.0f;
constexpr float kNodePerformTime = 25.0f;
/// Step toward the node's spot while settling, feet per frame.
constexpr float kNodeSettleStep = 0.05f;

constexpr int32_t kNodeApproach = 0;
constexpr int32_t kNodeSettle = 1;
constexpr int32_t kNodePerform = 2;

}  // namespace

void CCharacter::useAINode(CAINode* node) {
  if (node == nullptr) return;
  node->startEnRoute(this);
  aiNodeTimer = kNodeApproachTime;
  aiNodeState = kNodeApproach;
  aiNode = node;
}

int32_t CCharacter::leaveAINode(bool raiseEvent) {
  CAINode* node = aiNode;
  if (node == nullptr) return 0;
  aiNodeTimer = 0.0f;
  aiNode = nullptr;
  aiNodeState = kNodeApproach;
  if (raiseEvent) node->raiseCompletionEvent(this);
  node->setInUse(raiseEvent);
  return 1;
}

bool CCharacter::updateAINodeUse(float dt) {
  CAINode* node = aiNode;
  if (node == nullptr) return false;
  const bool hero = isHeroActor(this);
  switch (aiNodeState) {
    case kNodeApproach:
      if (!(aiNodeTimer > 0.0f)) {
        leaveAINode(false);
        break;
      }
      if (aiController == nullptr) break;
      if (!aiController->isAtTarget()) {
        if (hero) motionFlags |= 2;
        aiController->steer(dt);
        aiController->updateMovement(dt);
      } else {
        aiNodeState = kNodeSettle;
        aiNodeTimer = kNodePerformTime;
        if (hero) aiController->setHoldPosition(true);
      }
      break;
    case kNodeSettle: {
      const float yaw = wrapPi(node->getOrient().y - getOrient().y);
      turnRate = std::clamp(yaw, -maxTurnStep, maxTurnStep);
      const CVector toNode = node->getPosition() - getPosition();
      const float distance = toNode.length();
      if (distance > kNodeSettleStep) {
        moveRequest = moveRequest + inertialToBody(toNode * (kNodeSettleStep / distance));
      }
      node->raiseArrivalEvent(this);
      const int32_t animation = node->nextAnimation();
      if (animation < 0) {
        leaveAINode(false);
        break;
      }
      playAnimationOnLayer(animation, 0);
      aiNodeState = kNodePerform;
      break;
    }
    case kNodePerform:
      if (!(aiNodeTimer > 0.0f)) leaveAINode(false);
      break;
    default:
      break;
  }
  return aiNode != nullptr;
}
