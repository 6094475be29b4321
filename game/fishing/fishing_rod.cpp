/*
 * Runs a rod from set-up through cast and retrieve. setup builds the reel, line and lure actors
 * and joins the lure's node and the tip node through the controller; until it has succeeded,
 * process leaves the tackle alone. Each frame process refreshes the rod's matrix, then the tip
 * node, and then lets the state choose what is updated. State changes go through setState, which
 * runs enterState once per change to pass the new mode to controller, lure and camera. A cast
 * leads from casting to retrieving when the lure drops below the water, or to a bad cast when the
 * lure reports one.
 */
#include "fishing/fishing_rod.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "base/math/angles.h"
#include "base/math/matrix.h"
#include "core/game.h"
#include "core/game_view.h"
#include "core/item.h"
#include "core/statistics.h"
#include "entity/entity_class.h"
#include "entity/startup_registrations.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/cast_verdict.h"
#include "fishing/fishing_reel.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "gamebase/game_base.h"
#include "platform/rumble.h"
#include "scene/display_list.h"
#include "script/event_command.h"
#include "script/script_vm.h"
#include "skinned/deformable_model.h"

namespace {

CEntity* makeRod() { return new CFishingRod(); }

constexpr int32_t kRodQueryClass = 7;
// Both flash thresholds are compared with the absolute tension, where 1 is the breaking point, so
// slack of -0.6 flashes just as a pull of 0.6 does.
constexpr float kFlashThreshold = 0.5f;
constexpr float kFastFlashThreshold = 0.95f;
// Compared with retrieveSpeed, which is the reel factor times the input: a factor of 0.5 with
// input 0.3 gives 0.15 and stays silent, while input 0.5 gives 0.25 and sounds.
constexpr float kReelSoundSpeed = 0.2f;
constexpr float kMessageSeconds = 2.0f;
constexpr int32_t kCastingChallenge = 4;
constexpr int32_t kClaimingView = 10;
// Camera fishing sub-modes of the rod's states.
constexpr int32_t kTopWaterView = 7;
constexpr int32_t kRetrieveView = 6;
constexpr int32_t kFishOnView = 13;
// Statistics of a cast.
constexpr int32_t kFloatStatCastFeet = 5;
constexpr int32_t kFloatStatLongestCast = 2;

// Creates an actor of a registered class by name; null when it cannot.
CActor* createTackleActor(const char* className) {
  CEntityClassType* type = CEntityClassType::find(g_entityClassRegistry, className);
  if (type == nullptr) return nullptr;
  String error;
  CEntity* made = CEntityClassType::createInstance(type, error);
  return made != nullptr ? static_cast<CActor*>(made) : nullptr;
}

// Unregisters before deleting, so the game is not left holding a pointer to a dead actor. It also
// receives actors whose set-up failed before they were registered.
void removeTackleActor(CActorBase* actor) {
  if (actor == nullptr) return;
  if (g_game != nullptr) g_game->unregisterActor(actor);
  delete actor;
}

// Blends one 8-bit channel, picked by shift. weightA must lie in 0 to 1, which keeps the rounded
// result within 0 to 255; flashColour clamps its weight for this reason.
uint8_t mixChannel(uint32_t a, uint32_t b, int32_t shift, float weightA) {
  const float ca = static_cast<float>((a >> shift) & 0xFF);
  const float cb = static_cast<float>((b >> shift) & 0xFF);
  return static_cast<uint8_t>(std::lround(ca * weightA + cb * (1.0f - weightA)));
}

// True when the command has something to run, either a script function or a native one; recordCast
// asks this before invoking the challenge's callback.
bool isBound(const CEventCommand* command) {
  return command != nullptr &&
         (command->getState() == CEventBase::kScriptFunction || command->getState() == CEventBase::kNative);
}

}  // namespace

CEntityClassType& CFishingRod::s_classType = g_entityClass_CFishingRod;

// Loading the default model here gives the rod a model before setup replaces it with the equipped
// item's.
CFishingRod::CFishingRod() {
  poser.rod = this;
  model.loadModel(kDefaultModel);
}

// The playing instances are stopped before the sounds they were started from are reset.
CFishingRod::~CFishingRod() {
  freeTackle();
  if (castInstance.isValid()) castInstance.stopSound();
  if (reelInstance.isValid()) reelInstance.stopSound();
  castSound.reset();
  reelSound.reset();
}

CEntityClassType* CFishingRod::getClassType() const { return &s_classType; }

void CFishingRod::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeRod);
  setStartupEntityClassSize(s_classType, sizeof(CFishingRod));
  // Inheriting only while the class has no members keeps a repeated registration from adding the
  // actor's properties a second time.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
  MirtoVirtualMachine::declareClass("CFishingRod", "CActor", 0);
}

// Each pointer is nulled after its delete, so this can run on a half-built rod, or twice in a row.
// setup relies on that: it calls this before building and again on failures.
void CFishingRod::freeTackle() {
  // The line and the controller point at the lure's node and the tip node:
  // they go first.
  delete controller;
  controller = nullptr;
  removeTackleActor(line);
  line = nullptr;
  removeTackleActor(lure);
  lure = nullptr;
  removeTackleActor(reel);
  reel = nullptr;
  delete tipNode;
  tipNode = nullptr;
}

bool CFishingRod::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  // A rod can be set up again, so the previous tackle goes first. When the actor's own set-up
  // fails above, that tackle is left as it was.
  freeTackle();
  state = kIdle;

  // The cast down to CItemRod rests on the kind passed in, as getEquippedTackle answers null for
  // an item of another kind. The two failures below return without freeTackle because no tackle
  // has been built yet.
  rodItem = static_cast<CItemRod*>(getEquippedTackle("Rods", kItemRod));
  if (rodItem == nullptr) {
    error = "CFishingRod::setup - no rod equipped in the tackle box";
    return false;
  }
  if (!loadTackleModel(model, rodItem, kDefaultModel, error)) return false;
  setBounds(model.getBoundingBox());
  model.setPoser(&poser);
  tipBone = model.findBone(kTipBoneName, nullptr);

  tipNode = new PhysicsNode(kTipMass);

  reel = static_cast<CFishingReel*>(createTackleActor("CFishingReel"));
  if (reel == nullptr) {
    error = "Could not create the Reel for the fishing rod.";
    freeTackle();
    return false;
  }
  reel->setName(String::makeFormatted("%s_Reel", getName()).c_str());
  // The link to the rod has to be in place before the reel's setup runs, because that is where the
  // reel attaches itself to the rod's tag.
  reel->rod = this;
  reel->setPosition(getPosition());
  if (!reel->setup(error, warnings)) {
    freeTackle();
    return false;
  }
  // Registered only once its own setup has succeeded; the line and the lure follow the same order.
  if (g_game != nullptr) g_game->registerActor(reel);

  line = static_cast<CLine*>(createTackleActor("CLine"));
  if (line == nullptr) {
    error = "Line for fishing rod cannot be created.";
    freeTackle();
    return false;
  }
  line->setName(String::makeFormatted("%s_Line", getName()).c_str());
  line->setPosition(getPosition());
  if (!line->setup(error, warnings)) {
    freeTackle();
    return false;
  }
  if (g_game != nullptr) g_game->registerActor(line);

  lure = static_cast<CLure*>(createTackleActor("CLure"));
  if (lure == nullptr) {
    error = "Could not create lure for fishing rod.";
    freeTackle();
    return false;
  }
  lure->setName(String::makeFormatted("%s_Lure", getName()).c_str());
  lure->setPosition(getPosition());
  lure->show(false);
  // For a hero's rod this replaces the name just given, so the lure is set up under its final
  // name.
  if (isHero) nameHeroTackle();
  if (!lure->setup(error, warnings)) {
    freeTackle();
    return false;
  }
  if (g_game != nullptr) g_game->registerActor(lure);

  // Built last because it takes the addresses of the lure's node, the tip node and the line, which
  // must all exist and outlive it. A non-null controller therefore means that all three are there,
  // and process relies on this for tipNode.
  controller = new CCastReelController(&lure->node, tipNode, line);
  // The factor is copied, so a later change of reel has to copy it again, as equipReel does.
  controller->reelFactor = reel->getReelFactor();
  line->bind(controller, &lure->node, tipNode);

  bendAnimation = model.findAnimation(kBendAnimationName, nullptr);
  if (bendAnimation < 0) {
    error = "Cannot load animations required to work correctly";
    freeTackle();
    return false;
  }
  // The rod rests bent in the last frame of its bend animation.
  if (const SAnimation* bend = model.getAnimation(bendAnimation)) {
    // Frames count from 0: an animation of 10 frames rests at frame 9, and the max keeps an empty
    // one at 0 instead of -1.
    model.playAnimation(bendAnimation, static_cast<float>(std::max(bend->frameCount - 1, 0)), 0.0f, 0);
  }
  return true;
}

void CFishingRod::equipRod(CItemRod* item) {
  if (item == nullptr) return;
  rodItem = item;
  String error;
  if (!loadTackleModel(model, item, kDefaultModel, error)) return;
  const SAnimation* first = model.getModel() != nullptr ? model.getAnimation(0) : nullptr;
  if (first != nullptr) model.playAnimation(0, 0.0f, 0.0f, 0);
  model.updateBones();
}

void CFishingRod::equipReel(CItemReel* item) {
  if (item == nullptr || reel == nullptr) return;
  reel->equipReel(item);
  if (controller != nullptr) controller->reelFactor = reel->getReelFactor();
}

void CFishingRod::equipLine(CItemLine* item) {
  if (item != nullptr && line != nullptr) line->equipLine(item);
}

void CFishingRod::equipLure(CItemLure* item) {
  if (item != nullptr && lure != nullptr) lure->setLureItem(item);
}

void CFishingRod::setInput(const SCastInput& input) {
  retrieveSpeed = (reel != nullptr ? reel->getReelFactor() : 0.0f) * input.reel;
  if (controller != nullptr) controller->setInput(input);
}

float CFishingRod::getLineTensionPct() const {
  // Maps tension from -1..1 onto 0..1: -1 gives 0, 0 gives 0.5 and 1 gives 1. Without a controller
  // the answer is the neutral 0.5.
  return (controller != nullptr ? controller->getTension() : 0.0f) * 0.5f + 0.5f;
}

int32_t CFishingRod::getLineStrength() const { return line != nullptr ? line->getStrength() : 0; }

void CFishingRod::setFish(IHookedFish* fish) {
  if (controller != nullptr) controller->setFish(fish);
  if (lure != nullptr) lure->setHookedFish(fish);
}

void CFishingRod::setState(int32_t s) {
  // Asking for the current state does nothing, so per-frame callers cannot restart a cast or
  // repeat its message.
  if (s == state) return;
  state = s;
  enterState(s);
}

void CFishingRod::beginCast() {
  if (state == kIdle) setState(kCasting);
}

// Turns the bone's position by dirMat and adds the actor's. process rebuilds dirMat, so a new
// orientation or aim offset shows here only after the next process call.
CVector CFishingRod::getTipPosition() {
  if (tipBone < 0 || model.getModel() == nullptr) return getPosition();
  const CVector local = model.getBonePosition(tipBone);
  const CMatrix& r = dirMat;
  const CVector& p = getPosition();
  return CVector(p.x + r.m[0][0] * local.x + r.m[0][1] * local.y + r.m[0][2] * local.z,
                 p.y + r.m[1][0] * local.x + r.m[1][1] * local.y + r.m[1][2] * local.z,
                 p.z + r.m[2][0] * local.x + r.m[2][1] * local.y + r.m[2][2] * local.z);
}

void CFishingRod::setShown(bool flag) {
  setEnabled(flag);
  if (line != nullptr) line->setEnabled(flag);
  if (reel != nullptr) reel->setEnabled(flag);
}

bool CFishingRod::isReelCompatible(const CItemReel* reelItemArg, const CItemRod* rodItemArg) const {
  if (reelItemArg == nullptr) return false;
  const CItemRod* rodOf = rodItemArg != nullptr ? rodItemArg : rodItem;
  if (rodOf == nullptr) return false;
  // Baitcast is tested first and decides alone, so a reel name holding both words needs a Trigger
  // rod.
  if (std::strstr(reelItemArg->name, "Baitcast") != nullptr) return std::strstr(rodOf->name, "Trigger") != nullptr;
  if (std::strstr(reelItemArg->name, "Spinning") != nullptr) return std::strstr(rodOf->name, "Spinning") != nullptr;
  return false;
}

uint32_t CFishingRod::flashColour(float t, float phase) {
  if (t < kFlashThreshold) return kLineColour;
  // The flash rate in cycles per second grows with the square of the tension: t = 0.5 gives 0.5,
  // just under 0.95 gives about 1.8, and 0.95 itself jumps to about 3.6.
  const float w = (t < kFastFlashThreshold ? 2.0f : 4.0f) * t * t;
  // Shifting the sine up by 0.5 and clamping leaves the plain line colour for a third of each
  // cycle. At phase 0 the weight is 0.5 / 1.5, a third of the way to red, so the first frame
  // already shows: alpha is 255/3 + 128 * 2/3, about 170.
  const float b =
      std::clamp((std::sin(2.0f * std::numbers::pi_v<float> * w * phase) + 0.5f) / 1.5f, 0.0f, 1.0f);
  uint32_t colour = 0;
  for (int32_t shift = 24; shift >= 0; shift -= 8) {
    colour |= static_cast<uint32_t>(mixChannel(kFlashColour, kLineColour, shift, b)) << shift;
  }
  return colour;
}

void CFishingRod::updateLineFlash(float dt) {
  if (line == nullptr) return;
  if ((state != kFishOn && state != kSnagged) || controller == nullptr) {
    line->colour = kLineColour;
    return;
  }
  const float t = std::fabs(controller->getTension());
  if (t < kFlashThreshold) {
    // Falling below the threshold restarts the phase, so the next flash begins from the same
    // colour each time.
    flashPhase = 0.0f;
    line->colour = kLineColour;
    return;
  }
  line->colour = flashColour(t, flashPhase);
  flashPhase += dt;
}

void CFishingRod::updateReelSound() {
  // Reached only after the cast has ended, so a cast sound still playing is cut off here.
  if (castInstance.isValid()) castInstance.stopSound();
  const bool claiming = castHolder != nullptr && castHolder->isClaiming();
  // The reel is heard while somebody holds the rod, no catch is being claimed and the handle turns
  // fast enough; losing any of these stops it. The isActive test below keeps a playing sound from
  // being restarted each frame.
  if (holder != nullptr && !claiming && retrieveSpeed > kReelSoundSpeed) {
    if (!reelInstance.isActive() && reelSound.isValid()) {
      reelSound.startSpatialized(reelInstance, getPosition(), 0);
    }
  } else if (reelInstance.isValid()) {
    reelInstance.stopSound();
  }
}

void CFishingRod::recordCast(int32_t lureFeet) {
  // The player's feet: from the angler to where the lure came down, as the
  // cast's distance is set (the lure's own distance counts from the rod's
  // 7-ft reach, and would tell a cast that landed on its marker 7 ft short).
  CVector aim;
  const bool aimed = castHolder != nullptr && castHolder->getCastAim(aim);
  const bool perfect = castHolder != nullptr && castHolder->hasPerfectCast();
  SCastVerdict verdict;
  verdict.verdict = perfect ? ECastVerdict::kPerfect : ECastVerdict::kGood;
  verdict.feet = lureFeet;
  // Without an aim the verdict keeps the lure's own distance; with one, judgeCast replaces both
  // the feet and the words. A true aimed implies castHolder is set, so it needs no second test.
  if (aimed) verdict = judgeCast(perfect, castHolder->getHolderPosition(), aim, lure->node.position);
  const int32_t feet = verdict.feet;
  if (gStatistics != nullptr) {
    gStatistics->addStat(kStatCasts, 1);
    gStatistics->addFloatStat(kFloatStatCastFeet, static_cast<float>(feet));
    gStatistics->maxFloatStat(kFloatStatLongestCast, static_cast<float>(feet));
    gStatistics->recordCastTackle();
    gStatistics->updateFavouriteTackle();
    gStatistics->updateAverages();
  }
  CGame* game = getGame();
  const bool challenge = game != nullptr && game->isChallengeStarted() && game->getChallengeType() == kCastingChallenge;
  const int32_t slot = game != nullptr && game->isProcessingTutorial() ? eMessageSlotTopCenter : eMessageSlotCenter;
  if (perfect) {
    if (game != nullptr) {
      const String text = String::makeFormatted("@@color0xFFFFBA00@@Perfect cast!@@nl@@ %d feet", feet);
      game->displayBoxed(text.c_str(), kMessageSeconds, slot);
    }
    if (gStatistics != nullptr) gStatistics->addStat(kStatPerfectCasts, 1);
    if (challenge) game->setPerfectCast(true);
  } else if (castHolder != nullptr && castHolder->isHeroHolder() && game != nullptr) {
    // A cast neither bad nor perfect says where it came down: the player
    // could not tell a good cast from one that went unnoticed, nor a cast
    // that fell far short from one on its marker.
    const String text = String::makeFormatted("%s@@nl@@ %d feet", castVerdictWords(verdict.verdict), feet);
    game->displayBoxed(text.c_str(), kMessageSeconds, slot);
  }
  // castCount grows by one per cast and is cleared by process while no challenge runs. The values
  // are stored before the invoke, so the script reads this cast's and not the last one's.
  if (challenge && isBound(game->castingData)) {
    // The challenge's scripts score the feet the message just gave: the
    // player aims at targets set out from where he stands, and a cast told
    // as landing on one scores as landing there.
    castCount += 1;
    game->setCastingTimes(castCount);
    game->setCastingDistance(feet);
    game->castingData->invoke(nullptr);
  }
}

void CFishingRod::updateCast(float dt) {
  // Tested before the controller moves on, so a bad cast is neither advanced nor recorded.
  if (lure->isBadCast()) {
    setState(kBadCast);
    return;
  }
  if (!castInstance.isActive() && castSound.isValid()) {
    castSound.startSpatialized(castInstance, getPosition(), 0);
  }
  controller->update(dt);
  if (lure->node.position.y < lineWaterHeight(lure->node.position)) {
    // The state changes before the cast is recorded, so the controller is already in its retrieve
    // mode when its distance is read.
    setState(kRetrieving);
    recordCast(controller->getLureDistanceFeet());
  }
}

void CFishingRod::updateRetrieve(float dt) {
  if (lure->isSnagged()) {
    setState(kSnagged);
  } else {
    controller->update(dt);
    // The controller may bring the lure home in this very update, so the test follows it and the
    // rod goes idle in the same frame.
    if (controller->isLureHome() && state != kIdle) setState(kIdle);
  }
  lure->clearFrameFlags();
}

// The order matters: dirMat first, because getTipPosition turns by it, then the tip node, because
// the controller was built on it, and last the state's own update.
void CFishingRod::process(float frameTime) {
  CGame* game = getGame();
  if (game != nullptr && !game->isChallengeStarted()) {
    castCount = 0;
    game->setCastingTimes(0);
    game->setCastingDistance(0);
    game->setPerfectCast(false);
  }
  const CEulerAngles& o = getOrient();
  dirMat.setEulerAngles(CEulerAngles(o.x + aimOffset.x, o.y + aimOffset.y, o.z + aimOffset.z));
  if (controller == nullptr || lure == nullptr) return;
  tipNode->position = getTipPosition();
  if (line != nullptr) line->setPosition(lure->node.position);

  const bool claiming = castHolder != nullptr && castHolder->isClaiming();
  switch (state) {
    case kCasting:
      updateCast(frameTime);
      break;
    case kRetrieving:
      // The sound goes before the retrieve: the latter may turn the rod idle, which stops the reel
      // sound, and running this afterwards could start it again.
      updateReelSound();
      updateRetrieve(frameTime);
      break;
    case kFishOn:
      // While the angler claims the catch, the controller is held still.
      if (!claiming) controller->update(frameTime);
      updateReelSound();
      break;
    case kSnagged:
      controller->update(frameTime);
      updateReelSound();
      break;
    default:
      // Idle, held and bad-cast rods do no work of their own here; a bad cast stays until a caller
      // changes the state, for instance through resetCast.
      break;
  }
  updateLineFlash(frameTime);
}

void CFishingRod::enterState(int32_t s) {
  switch (s) {
    case kIdle:
      if (reelInstance.isValid()) reelInstance.stopSound();
      if (castInstance.isValid()) castInstance.stopSound();
      break;
    case kCasting:
      // Tip node and line are placed before beginCast runs, so anything reading them there finds
      // this moment's pose and not that of the last frame.
      if (tipNode != nullptr) tipNode->position = getTipPosition();
      if (line != nullptr && lure != nullptr) {
        line->setPosition(lure->node.position);
        line->setActive(true);
      }
      if (lure != nullptr) {
        lure->show(true);
        lure->beginCast(rodItem != nullptr ? rodItem->action : 0, reel != nullptr ? reel->getReelType() : 0);
      }
      break;
    case kRetrieving: {
      const CItemLure* item = lure != nullptr ? lure->getLureItem() : nullptr;
      const bool topWater = item != nullptr && item->category == CLure::kTopWater;
      g_gameViews[0].setFishingSubMode(topWater ? kTopWaterView : kRetrieveView, this, 0.0f);
      if (controller != nullptr) controller->setState(CCastReelController::kRetrieve);
      if (lure != nullptr) lure->setMode(CLure::kModeRetrieved);
      break;
    }
    case kFishOn:
      g_gameViews[0].setFishingSubMode(kFishOnView, this, 0.0f);
      if (controller != nullptr) controller->setState(CCastReelController::kFishOn);
      if (lure != nullptr) lure->setMode(CLure::kModeFishOn);
      break;
    case kSnagged:
      if (controller != nullptr) controller->setState(CCastReelController::kSnagged);
      if (lure != nullptr) lure->setMode(CLure::kModeSnagged);
      break;
    case kBadCast:
      if (CGame* game = getGame(); game != nullptr && lure != nullptr) {
        game->displayBoxed(lure->getMessage(), kMessageSeconds, eMessageSlotTopCenter);
      }
      break;
    default:
      break;
  }
}

// Going idle first stops the sounds. The rest runs even when the rod is already idle, so a fish or
// a shown lure left over is still cleared.
void CFishingRod::resetCast() {
  if (state != kIdle) setState(kIdle);
  if (lure != nullptr) {
    lure->show(false);
    lure->resetToTip(tipNode != nullptr ? tipNode->position : getPosition());
    lure->setHookedFish(nullptr);
    lure->clearFrameFlags();
  }
  if (line != nullptr) line->deactivateLine();
  if (controller != nullptr) {
    controller->reset();
    controller->setFish(nullptr);
  }
  for (int32_t slot = 0; slot < 4; ++slot) startRumble(slot, 0.0f, 0.0f, 0.0f);
}

int32_t CFishingRod::addToDisplayList(IDisplayList*) {
  // Drawn with the same dirMat that getTipPosition uses, so the visible tip and the tip node
  // agree.
  return addTackleModelToDisplayList(model, getPosition(), dirMat, rodItem);
}

bool CFishingRod::collidesWith(ICollisionQuery* query) {
  if (query == nullptr || query->getOptionWord() != kRodQueryClass) return false;
  return collidesWithModel(query);
}

// May run at set-up and again at each pick-up; the isValid tests keep the sounds from being cached
// twice. Another angler's rod does not get them from here, and the play code then skips the
// invalid handles.
void CFishingRod::nameHeroTackle() {
  if (lure != nullptr) lure->setName("LurePlayer");
  if (!reelSound.isValid()) reelSound.cache("reel_bait");
  if (!castSound.isValid()) castSound.cache("rodcasting");
}

void CFishingRod::onPickedUp(CActorBase* carrier) {
  holder = carrier;
  isHero = carrier != nullptr && isHeroActor(carrier);
  // A rod set up before a hero picked it up names its lure now.
  if (isHero) nameHeroTackle();
}

// Clearing the holder is enough to silence the reel: updateReelSound stops it on the next frame in
// which it runs.
void CFishingRod::onDropped(const CVector* /*velocity*/) { holder = nullptr; }

IActorModel* CFishingRod::getDeformableModelInstance() {
  return model.getModel() != nullptr ? model.getActorModel() : nullptr;
}

const char* CFishingRod::getCarryTagName(int32_t slot) {
  // Slot 9 asks where the line leaves the rod, whatever the cast is doing.
  if (slot == 9) return "Bone_Tip";
  return state == kCastHeld || state == kCasting ? "Cast" : "HandR";
}
