// The angler's part of a fish on the line: taking the fish, the hook-set
// sweep's reading and a fish that got away. The fight's frame step, the
// landing and the claim are the fight code's (IAnglerCatchSeam).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "angler/angler.h"
#include "core/game.h"
#include "core/statistics.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fishing_rod.h"
#include "platform/control_map.h"
#include "platform/key_state.h"
#include "platform/rumble.h"

namespace {

constexpr int32_t kLossMessageSlot = 0;
constexpr int32_t kMouseLiftLimit = 120;
constexpr float kHintSeconds = 4.0f;
constexpr int32_t kHintSlot = CAngler::kLineInHintSlot;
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
  // The lure is free again: near the boat, the hint to take it in may come
  // at once.
  lineInWait = 0.0f;
  CFishingRod* rod = getFishingRod();
  if (rod != nullptr) rod->setFish(nullptr);
  if (state == eAnglerStateFishOn) {
    if (rod != nullptr) rod->setState(CFishingRod::kRetrieving);
    setState(eAnglerStateRetrieve);
  }
  if (CGame* game = getGame()) {
    // The strike's cue goes with the fish.
    if (std::strcmp(game->messageSlots[kStrikeCueSlot].text, kStrikeCue) == 0) game->display("", 0.0f, kStrikeCueSlot);
    game->displayBoxed(text, kOutcomeSeconds, kLossMessageSlot);
    // A fish that ran with the lure leaves it farther out than any cast
    // goes, a long reel back: the player is told the quicker way.
    CCastReelController* controller = rod != nullptr ? rod->controller : nullptr;
    if (npcType == -1 && state == eAnglerStateRetrieve && rTakesTheLineIn() && controller != nullptr &&
        controller->getLureDistance() > longestCast()) {
      game->displayBoxed(kFarLineInHint, kHintSeconds, kHintSlot);
    }
  }
  clearPlayerFeedbackFlags();
}

void CAngler::letFishGo(const char* why) {
  anglerSeams().catchSeam->releaseHookedFish(*this);
  // The player's own choice: the statistics' "released", not "lost".
  if (gStatistics != nullptr) gStatistics->addStat(kStatFishReleased, 1);
  if (CGame* game = getGame()) game->displayBoxed(why, kOutcomeSeconds, kLossMessageSlot);
}

void CAngler::offerLineIn(float dt) {
  CFishingRod* rod = getFishingRod();
  CCastReelController* controller = rod != nullptr ? rod->controller : nullptr;
  CGame* game = getGame();
  if (npcType != -1 || state != eAnglerStateRetrieve || !rTakesTheLineIn() || controller == nullptr ||
      game == nullptr)
    return;
  lineInWait = std::max(lineInWait - dt, 0.0f);
  // A fish that follows the lure may yet take it: taking the line in then
  // is what turns it away, so the hint waits (and one showing goes).
  if (fishFollowing != 0) {
    withdrawLineIn();
    return;
  }
  // The angler retrieves from the moment the line leaves the rod: while the
  // lure still flies it is near the boat only because it has just left it.
  if (controller->getState() != CCastReelController::kRetrieve) return;
  if (lineInWait > 0.0f || controller->getLureDistance() > kLineInHintFeet || isFishInterested()) return;
  // Another word in the slot (a snag shaken loose) is left to be read first.
  if (game->messageSlots[kHintSlot].remaining > 0.0f) return;
  // Shown once, as the lure came within 15 ft, it was long gone by the time
  // the lure lay at the boat: a player who let it go by, or waits there for
  // it, is told again a little after it went.
  lineInWait = kHintSeconds + kLineInRepeatSeconds;
  game->displayBoxed(kLineInHint, kHintSeconds, kHintSlot);
}

void CAngler::withdrawLineIn() {
  CGame* game = getGame();
  if (game == nullptr) return;
  const char* showing = game->messageSlots[kHintSlot].text;
  if (std::strcmp(showing, kLineInHint) != 0 && std::strcmp(showing, kFarLineInHint) != 0) return;
  game->display("", 0.0f, kHintSlot);
  game->messageSlots[kHintSlot].text[0] = '\0';
}

float CAngler::readHookLift() {
  mouseDeltaY = std::clamp(mouseDeltaY, -kMouseLiftLimit, kMouseLiftLimit);
  SControlMap* map = controls();
  const float rodZ = map != nullptr ? map->getValue(eAnglerControlRodZAxis) : 0.0f;
  return rodZ + static_cast<float>(mouseDeltaY) / kMouseLiftScale;
}

void CAngler::springMouseBack(float seconds) {
  // The mouse has no spring. Its counts add up while the game holds it, so
  // a mouse pulled back to set the hook would hold the rod back for the
  // rest of the fight: the rod's pull on the line (up to 4 lb, most of a
  // light line's strength) that the player neither sees nor knows to take
  // off, and the line breaks with the reel idle. A pad's stick springs back
  // to the middle when let go; the mouse is read the same way once the hook
  // is set: a pull back tightens the line while it lasts, and what it moved
  // eases back to rest. Truncated toward 0, so it reaches rest.
  if (!(seconds > 0.0f)) return;
  const float keep = std::exp(-seconds / kRodSpringSeconds);
  mouseDeltaX = static_cast<int32_t>(static_cast<float>(mouseDeltaX) * keep);
  mouseDeltaY = static_cast<int32_t>(static_cast<float>(mouseDeltaY) * keep);
}
