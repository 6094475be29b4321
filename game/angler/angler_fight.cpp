// The angler's part of a fish on the line: taking the fish, the hook-set
// sweep's reading and a fish that got away. The fight's frame step, the
// landing and the claim are the fight code's (IAnglerCatchSeam).

#include <algorithm>

#include "angler/angler.h"
#include "core/game.h"
#include "fishing/fishing_rod.h"
#include "platform/control_map.h"
#include "platform/key_state.h"
#include "platform/rumble.h"

namespace {

constexpr int32_t kLossMessageSlot = 0;
constexpr float kDefaultDuration = -1.0f;  ///< the message's own length decides
constexpr int32_t kMouseLiftLimit = 120;
constexpr float kMouseLiftScale = 60.0f;

}  // namespace

void CAngler::hookFish(IHookedFish* fish) {
  hookedFish = fish;
  hookedFishWord = 0;
  setState(eAnglerStateFishOn);
  if (CFishingRod* rod = getFishingRod()) {
    rod->setState(CFishingRod::kFishOn);
    rod->setFish(fish);
  }
}

void CAngler::loseFish(const char* text) {
  hookedFish = nullptr;
  hookedFishWord = -1;
  CFishingRod* rod = getFishingRod();
  if (rod != nullptr) rod->setFish(nullptr);
  if (state == eAnglerStateFishOn) {
    if (rod != nullptr) rod->setState(CFishingRod::kRetrieving);
    setState(eAnglerStateRetrieve);
  }
  if (CGame* game = getGame()) game->display(text, kDefaultDuration, kLossMessageSlot);
  clearPlayerFeedbackFlags();
}

float CAngler::readHookLift() {
  mouseDeltaY = std::clamp(mouseDeltaY, -kMouseLiftLimit, kMouseLiftLimit);
  SControlMap* map = controls();
  const float rodZ = map != nullptr ? map->getValue(eAnglerControlRodZAxis) : 0.0f;
  return rodZ + static_cast<float>(mouseDeltaY) / kMouseLiftScale;
}
