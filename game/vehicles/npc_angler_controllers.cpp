#include "vehicles/npc_angler_controllers.h"

#include "ai/ai_goal.h"
#include "npc/npc_ai_controller.h"
#include "angler/angler.h"
#include "core/game.h"

namespace {

// The controller's goals come with the character's set-up, after the model
// is bound: that is when the animation table can be looked up.
class CAnglerNpcController final : public CNPCAiController {
 public:
  explicit CAnglerNpcController(CAngler& angler) : CNPCAiController(&angler), m_angler(angler) {}
  void createDefaultGoals() override {
    CNPCAiController::createDefaultGoals();
    loadAnimations();
    // The store's clerk stands waiting for the player.
    CGame* game = getGame();
    if (game != nullptr && game->getLevelKind() == eLevelKind_Kwd) setAnimationEntry(eNpcAnimAnglerWaiting);
    if (m_angler.aiEnabled != 0) addGoal(eGoalDrive);
  }

 private:
  CAngler& m_angler;
};

}  // namespace

IAiController* makeNpcAnglerController(CAngler& angler) {
  if (angler.npcType < 0) return nullptr;
  return new CAnglerNpcController(angler);
}

int32_t npcAnglerControllerAnimation(CAngler&, IAiController& controller) {
  auto* npc = dynamic_cast<CNPCAiController*>(&controller);
  return npc != nullptr ? npc->getCurrentAnimation() : -1;
}

void installNpcAnglerControllers() {
  SAnglerSeams seams = anglerSeams();
  seams.npcController = makeNpcAnglerController;
  seams.npcAnimation = npcAnglerControllerAnimation;
  setAnglerSeams(seams);
}
