/*
 * Runs the lure through a cast: it loads the equipped item's model, places the lure, judges what
 * it hits, and drives its animation, splashes and drawing. The mode decides what each frame does:
 * setMode does the one-time work of entering flight or retrieve, and process then acts on the
 * current mode. Placement goes through placeAt, which can sweep the move and let judgeHit set
 * badCast, message or snagged; these stay set until clearFrameFlags or resetToTip clears them, and
 * a new retrieve also clears snagged. setup has to succeed first, since it supplies the item and
 * the model that the rest draws on.
 */
#include "fishing/lure.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "collision/collision_query.h"
#include "core/game.h"
#include "core/game_view.h"
#include "core/item.h"
#include "core/item_model_host.h"
#include "core/statistics.h"
#include "entity/class_expression.h"
#include "entity/startup_registrations.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fish_on.h"
#include "fishing/fishing_reel.h"
#include "fishing/line.h"
#include "fishing/snag_volume.h"
#include "base/core/str_list.h"
#include "base/math/random.h"
#include "platform/rumble.h"
#include "skinned/deformable_model.h"
#include "render/material.h"
#include "scene/model.h"
#include "scene/display_list.h"
#include "scene/display_prims.h"
#include "actors/actor_script.h"
#include "script/event_command.h"
#include "world/portal_set.h"

namespace {

CEntity* makeLure() { return new CLure(); }

constexpr float kBoundsHalf = 0.1f;
constexpr int32_t kSnagStatistic = 28;
constexpr float kMessageSeconds = 2.0f;
/// Classes the retrieve's collision move passes through.
constexpr const char* kPassThroughClasses = "CFish|CSnagVol|CTerritoryNode";
/// Actors the move check does not meet: a fish territory's marker is the
/// fish's own bookkeeping, invisible in open water, and no obstacle to a
/// cast (a lure that met its bounds was told it cast into an obstacle).
constexpr const char* kUnseenClasses = "CTerritoryNode";

// A null actor matches nothing, and any result other than 1 counts as no match.
bool isClass(CActorBase* actor, const char* name) {
  return actor != nullptr && evalClassExpression(actor->getClassType(), name) == 1;
}

}  // namespace

CEntityClassType& CLure::s_classType = g_entityClass_CLure;

CEntityClassType* CLure::getClassType() const { return &s_classType; }

void CLure::registerClass() {
  registerEntityClass(g_entityClassRegistry, s_classType);
  setStartupEntityClassFactory(s_classType, makeLure);
  setStartupEntityClassSize(s_classType, sizeof(CLure));
  // Inheriting only while the member list is empty keeps a second call from adding the parent's
  // members again.
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
}

CLure::CLure() : node(1.0f, this) {
  tipTransform.setIdentity();
  for (int32_t i = 0; i < 3; ++i) surfaceSplashes[i].init(kSurfaceSplashNames[i], nullptr);
}

CLure::~CLure() {
  for (SAttachedEffect& e : surfaceSplashes) e.release();
  // A handle of 0 means that no landing splash was started.
  if (landingSplash != 0) Pyrolume::killEffect(landingSplash);
}

// A missing item or a model that does not load fails the set-up, while effects and the sinker
// model only add warnings. The item has to be set before loadItemModel, which dereferences it, and
// before chooseSurfaceSplash, which reads its name.
bool CLure::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setBounds(CBoundingBox(CVector(-kBoundsHalf, -kBoundsHalf, -kBoundsHalf),
                         CVector(kBoundsHalf, kBoundsHalf, kBoundsHalf)));
  CItem* item = getEquippedTackle("Lures", kItemLure);
  if (item == nullptr) {
    error = "No lure equipped in the tackle box.";
    return false;
  }
  setLureItem(static_cast<CItemLure*>(item));
  if (!loadItemModel(error, warnings)) return false;
  // Effects that do not load leave their text in the warnings and play
  // nothing.
  CStrList effectErrors;
  String effectError;
  landingSplashCached = Pyrolume::cacheEffect(kLandingSplashName, effectError, effectErrors);
  for (const SAttachedEffect& e : surfaceSplashes) e.cache(effectError, effectErrors);
  if (warnings != nullptr)
    for (int32_t i = 0; i < effectErrors.getCount(); ++i) warnings->add(effectErrors.get(i));
  splashSound.load();
  chooseSurfaceSplash();
  sinkerModel.setModelName(kSinkerModelName);
  String sinkerError;
  sinkerLoaded = sinkerModel.cache(&sinkerError, nullptr, 0);
  // Without its model the sinker is still drawn, as a plain sphere in recordDrawing.
  if (!sinkerLoaded && warnings != nullptr) warnings->addf("Warning: Unable to load sinker model '%s'\n", kSinkerModelName);
  return true;
}

bool CLure::isDropShot() const { return lureItem != nullptr && lureItem->specialFlags[0] != 0; }

// Turns the stored local offset back into world space, undoing what placeWithSinker did. With an
// identity facing, a lure at (5, 2, 0) and an offset of (0, -1, 0) give (5, 1, 0).
CVector CLure::getSinkerWorldPoint() const {
  CVector world;
  dirMat.multiplyVector(world, sinkerPoint);
  return getPosition() + world;
}

int32_t CLure::addToDisplayList(IDisplayList*) { return recordDrawing(g_displayList); }


// Draws the drop-shot sinker with its tie line, then the lure model, and returns how many
// additions it counted. A skinned model counts as one whatever its call recorded; the other
// additions count only when the list returned an entry.
int32_t CLure::recordDrawing(CDisplayList& list) {
  int32_t added = 0;
  const CVector& at = getPosition();
  if (drawSinker && isDropShot()) {
    const CVector sinker = getSinkerWorldPoint();
    if (sinkerLoaded) {
      // The sinker model lies a quarter turn about x from the lure's frame.
      CMatrix turn;
      turn.identity();
      turn.m[1][1] = 0.0f, turn.m[1][2] = -1.0f, turn.m[2][1] = 1.0f, turn.m[2][2] = 0.0f;
      // The product makes column 1 of r the lure's column 2, and column 2 of r the lure's column 1
      // negated.
      CMatrix r;
      for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
          r.m[i][j] = dirMat.m[i][0] * turn.m[0][j] + dirMat.m[i][1] * turn.m[1][j] + dirMat.m[i][2] * turn.m[2][j];
      // Restoring the saved depth drops the pushed matrix, so that the tie line, given in world
      // points, is not placed relative to the sinker.
      const uint32_t depth = list.depth;
      list.pushMatrix(sinker, r);
      SModelRenderFlags flags;
      if (sinkerModel.addToDisplayList(list, flags) != nullptr) ++added;
      list.depth = depth;
    } else {
      CDisplayListPrim_Sphere ball;
      ball.radius = kSinkerSphereRadius;
      ball.colour = kSinkerSphereColour;
      ball.position = sinker;
      if (list.addPrim(&ball) != nullptr) ++added;
    }
    CDisplayListPrim_Line tie;
    tie.start = at;
    tie.end = sinker;
    tie.colour = kSinkerLineColour;
    if (list.addPrim(&tie) != nullptr) ++added;
  }
  if (skinnedLoaded || rigidLoaded) {
    // Model space to world: the tie to the origin, then the actor's place.
    CXform actor, placed;
    actor.setPosMatrix(at, dirMat);
    CXform::concatenate(placed, tipTransform, actor);
    const uint32_t depth = list.depth;
    list.pushTransform(placed);
    if (skinnedLoaded) {
      SModelDrawParams params;
      std::vector<CMaterialGen3*> palette;
      if (buildItemSkinPalette(model, lureItem, palette)) params.palette = palette.data();
      model.addToDisplayList(&list, params);
      ++added;
    } else {
      SModelRenderFlags flags;
      std::vector<CMaterialBase*> palette;
      if (buildRigidSkinPalette(rigidModel, lureItem, palette)) flags.materialOverride = palette.data();
      // The underwater flag follows the mode and not the lure's actual height.
      const uint32_t entryFlags = kRigidEntryFlags | (mode == kModeRetrieved ? kUnderwaterEntryFlag : 0u);
      if (rigidModel.addToDisplayListWithFlags(list, entryFlags, flags) != nullptr) ++added;
    }
    list.depth = depth;
  }
  return added;
}

// Stops the running splash before switching, because process only stops the one that surfaceSplash
// points at. Views 6 to 9 use splash 2 when the item's name contains kYarvLureName and splash 1
// otherwise; the remaining views use splash 0.
void CLure::chooseSurfaceSplash() {
  if (surfaceSplash != nullptr && surfaceSplash->isActive()) surfaceSplash->stop(false);
  const int32_t view = g_gameViews[0].fishingView;
  const bool close = view >= 6 && view <= 9;
  const bool yarv = lureItem != nullptr && std::strstr(lureItem->name, kYarvLureName) != nullptr;
  surfaceSplash = &surfaceSplashes[close ? (yarv ? 2 : 1) : 0];
}

// Shifts the point half a foot along the lure's facing when it moves at 0.5 or more on either
// horizontal axis. The surface is read after that shift, so the height belongs to the shifted
// point.
CVector CLure::computeWakePoint() const {
  CVector at = getPosition();
  if (std::fabs(node.velocity.x) >= 0.5f || std::fabs(node.velocity.z) >= 0.5f) at += dirMat.getColumn(2) * 0.5f;
  const int32_t view = g_gameViews[0].fishingView;
  const float surface = lineWaterHeight(at);
  at.y = view == 14 || view == 9 ? surface + kSplashRaise : surface - kSplashRaise;
  return at;
}

void CLure::process(float frameTime) {
  const float baseRate = lureItem != nullptr ? lureItem->motion[9] : 0.0f;
  CEulerAngles yaw;
  dirMat.getEulerAngles(yaw);
  // Only the turn about y is kept, so the splash stays level however the lure pitches or rolls.
  yaw.x = yaw.z = 0.0f;
  if (mode == kModeRetrieved) {
    // The retrieve case in the switch below dereferences surfaceSplash, so it has to be chosen by
    // here.
    if (surfaceSplash == nullptr) chooseSurfaceSplash();
    const CVector& p = getPosition();
    const bool wake = node.velocity.fastLength() > kWakeSpeed && std::fabs(p.y - lineWaterHeight(p)) <= kWakeDepth;
    if (wake) {
      if (!surfaceSplash->isActive()) surfaceSplash->startOnTransform(p, yaw);
    } else if (surfaceSplash->isActive()) {
      surfaceSplash->stop(false);
    }
  } else if (surfaceSplash != nullptr) {
    if (surfaceSplash->isActive()) surfaceSplash->stop(false);
    // Forgetting the choice makes the next retrieve pick again for the view and lure of that
    // moment.
    surfaceSplash = nullptr;
  }
  switch (mode) {
    case kModeFlying:
      advanceAction(frameTime);
      break;
    case kModeRetrieved:
      if (surfaceSplash->isActive()) surfaceSplash->placeAt(nullptr, yaw, computeWakePoint(), false);
      // The clamp lands on exactly 0, which judgeHit tests for with an equality before it rumbles.
      bottomTimer = std::max(bottomTimer - frameTime, 0.0f);
      // The animation speeds up with the lure but never drops below the item's own rate: at speed
      // 10 with a base rate of 1 it advances by 2 per second.
      advanceAction(std::max(node.velocity.fastLength() * 0.2f, baseRate) * frameTime);
      break;
    case kModeFishOn:
      // While a fish is on, the actor is moved to wherever the node has gone.
      moveTo(&node.position, nullptr);
      break;
    case kModeSnagged:
      advanceAction(baseRate * frameTime);
      break;
    default:
      break;
  }
}

// Steps the action animation and restarts it by hand when it has no follow-on animation and stands
// on its last frame, frame 29 of 30 for example. Rigid models and models without an action are
// left alone. The bones are updated last so that they match the new frame.
void CLure::advanceAction(float amount) {
  if (!skinnedLoaded || actionAnimation < 0) return;
  const SAnimation* action = model.getAnimation(actionAnimation);
  const SAnimLayer& layer = model.getLayer(0);
  if (action != nullptr && action->nextAnimation < 0 && layer.frame >= float(action->frameCount - 1)) {
    model.playAnimation(actionAnimation, 0.0f, 0.0f, 0);
  }
  model.advance(amount);
  model.updateBones();
}

// Loads a skinned or a rigid model as the item's record asks, and needs lureItem to be set. A
// skinned record without a name falls back to the default model; with no record, or a rigid one
// without a name, it succeeds with nothing to draw. The inverse of the tip tag becomes
// tipTransform, which brings the tag to the lure's origin: an unrotated tag at (0, 0, 2) gives a
// shift of (0, 0, -2).
bool CLure::loadItemModel(String& error, CStrList* warnings) {
  const SItemModel* record = lureItem->model;
  if (record != nullptr && record->skinned != 0) {
    if (!model.loadModel(record->name[0] != '\0' ? record->name : kDefaultSkinnedModel, error)) return false;
    skinnedLoaded = true;
    model.updateBones();
    CXform tag;
    if (model.getTagMatrix(kTipTagName, tag, nullptr)) CXform::inverse(tipTransform, tag);
  } else if (record != nullptr && record->name[0] != '\0') {
    rigidModel.setModelName(record->name);
    String modelError;
    if (!rigidModel.cache(&modelError, warnings, 0)) {
      error = modelError;
      return false;
    }
    rigidLoaded = true;
    CXform tag;
    if (rigidModel.getTagPartMatrix(kTipTagName, tag)) CXform::inverse(tipTransform, tag);
  }
  return true;
}

// Swaps the item and its model, releasing the old model first; a null item changes nothing and
// still succeeds. The animation index belongs to the old model and is dropped. The tip transform
// is reset because loadItemModel writes it only when the new model has the tag. If loading fails,
// the new item stays set with no model marked as loaded.
bool CLure::takeItemModel(CItemLure* item, String& error) {
  if (item == nullptr) return true;
  if (skinnedLoaded) model.release();
  if (rigidLoaded) rigidModel.releaseModel();
  skinnedLoaded = rigidLoaded = false;
  actionAnimation = -1;
  tipTransform.setIdentity();
  setLureItem(item);
  return loadItemModel(error, nullptr);
}

void CLure::setDisplayMode(bool on) {
  lureFlags = on ? (lureFlags | kDisplayModeFlag) : (lureFlags & ~kDisplayModeFlag);
  mode = kModeIdle;
  drawSinker = false;
  show(on);
}

// Changes the item only; the model on show stays until loadItemModel or takeItemModel runs.
void CLure::setLureItem(CItemLure* item) {
  if (item == nullptr) return;
  lureItem = item;
}

void CLure::show(bool flag) { setEnabled(flag); }

bool CLure::isUnderwater() const {
  // The surface is the wave's height at this moment: the lure the retrieve
  // put on it may stand a little above it once the water has moved on, and
  // a fish following that lure must not take it for lifted out.
  const CVector& p = getPosition();
  if (heldAtSurface && mode == kModeRetrieved && p.y <= heldSurface) return true;
  return p.y <= lineWaterHeight(p);
}

void CLure::beginCast(int32_t rodType, int32_t reelType) {
  if (lureItem != nullptr) lureItem->setTackleModifier(0, 0, rodType, reelType);
  setMode(kModeFlying);
}

// Every change of mode drops the hold at the surface, but only flight and retrieve have further
// work on entry.
void CLure::setMode(int32_t m) {
  mode = m;
  heldAtSurface = false;
  if (m == kModeFlying && skinnedLoaded) {
    actionAnimation = model.findAnimation(kActionAnimation, nullptr);
    // If neither animation exists the index stays negative and advanceAction does nothing.
    if (actionAnimation < 0) actionAnimation = model.findAnimation(kSpinAnimation, nullptr);
    if (actionAnimation >= 0) model.playAnimation(actionAnimation, 0.0f, 0.0f, 0);
  }
  if (m == kModeRetrieved) {
    show(true);
    hookedFish = nullptr;
    snagged = false;
    landingPoint = getLandingPoint();
    // The old effect is ended before its handle is overwritten, since nothing here could stop it
    // afterwards.
    if (landingSplash != 0 && Pyrolume::isEffectActive(landingSplash)) Pyrolume::killEffect(landingSplash);
    // A splash that never cached is not started: starting it would leave a
    // native error for the next script call to trip over.
    landingSplash = landingSplashCached
                        ? Pyrolume::startEffectByName(kLandingSplashName, landingPoint, CEulerAngles(0, 0, 0))
                        : 0;
    if (landingSplash != 0) Pyrolume::setEffectDuration(landingSplash, kLandingSplashSeconds);
    splashSound.play(getPosition());
    chooseSurfaceSplash();
  }
}

// Finds where the last move crossed the surface by interpolating between the previous and present
// positions. From y = 3 to y = -1 with the surface at 0 the fraction is -3 / -4 = 0.75. A move
// with no change in height would divide by zero, so it keeps the present position.
CVector CLure::getLandingPoint() const {
  const CVector& p = getPosition();
  const float surface = lineWaterHeight(p);
  CVector at = p;
  const float drop = p.y - previousPosition.y;
  if (drop != 0.0f) at = previousPosition + (p - previousPosition) * ((surface - previousPosition.y) / drop);
  at.y += kSplashRaise;
  return at;
}

void CLure::setHookedFish(IHookedFish* hooked) {
  hookedFish = hooked;
  if (hooked == nullptr) return;
  // The rumble grows with weight between two limits: a weight of 2 gives 0.5, 6 gives 0.75 and 20
  // gives 1.
  const float s = std::clamp(hooked->getWeight() / 8.0f, 0.5f, 1.0f);
  rumble(s, s, 0.6f);
  show(false);
}

void CLure::resetToTip(const CVector& position) {
  mode = kModeIdle;
  heldAtSurface = false;
  moveTo(&position, nullptr);
  hookedFish = nullptr;
  badCast = false;
  message[0] = '\0';
  snagged = false;
  // Forgetting the last snag lets the same volume catch the lure again on the next cast.
  lastSnag = nullptr;
}

void CLure::clearFrameFlags() {
  badCast = false;
  message[0] = '\0';
}

void CLure::setMessage(const char* text) {
  std::strncpy(message, text, kMessageSize - 1);
  // strncpy writes no terminator when the text fills the buffer, so the last byte is set by hand
  // and longer text is cut.
  message[kMessageSize - 1] = '\0';
}

void CLure::rumble(float left, float right, float seconds) const {
  if (holder != nullptr && holder->isHeroHolder()) startRumble(holder->getPadSlot(), left, right, seconds);
}

// Works out where a move ends when it slides along what it meets, without moving the lure or
// judging the hits. On a floor with normal (0, 1, 0), a move of (4, -2, 0) blocked halfway leaves
// (2, -1, 0); removing the part along the normal turns that into (2, 0, 0) for the next pass.
// Whatever is left after the last pass is dropped.
CVector CLure::moveWithCollision(const CVector& from, const CVector& to) {
  const bool dropShot = lureItem != nullptr && lureItem->specialFlags[0] != 0;
  const float radius = dropShot ? kDropShotMoveRadius : kMoveRadius;
  CVector start = from;
  CVector move = to - from;
  for (int32_t pass = 0; pass < kSlidePasses; ++pass) {
    // A move wholly taken up by the surfaces it met has nothing left to sweep.
    if (!(move.lengthSquared() > 0.0f)) return start;
    CCollisionInfo sweep;
    sweep.setSweptSphere(start, radius, move);
    sweep.collisionClass = kCollisionClassGeneral;
    sweep.ignoreActor(this);
    sweep.addClassFilter(kPassThroughClasses);
    ++sweepCount;
    if (!gPortalSet->collide(sweep) || sweep.resultCount < 1) return start + move;
    const float f = std::clamp(sweep.limit, 0.0f, 1.0f);
    const CVector n = sweep.lastResult()->normal;
    // Stop short of the hit so the next pass starts free, and keep only the
    // part of the rest of the move that runs along the surface.
    const CVector stop = start + move * (kSlideKeep * f);
    CVector rest = move * (1.0f - f);
    rest -= n * rest.dot(n);
    start = stop;
    move = rest;
  }
  return start;
}

// Sweeps the straight move from the present position and judges what it meets, but does not alter
// the move. Unlike moveWithCollision it does not filter out fish and snag volumes, which is how a
// snag can reach judgeHit.
void CLure::checkMove(const CVector& to) {
  const CVector from = getPosition();
  CCollisionInfo sweep;
  sweep.setSweptSphere(from, kCheckRadius, to - from);
  sweep.collisionClass = kCollisionClassGeneral;
  sweep.ignoreActor(this);
  sweep.addClassFilter(kUnseenClasses);
  ++sweepCount;
  if (!gPortalSet->collide(sweep) || sweep.resultCount < 1) return;
  judgeHit(*sweep.lastResult());
}

void CLure::judgeHit(const SCollisionResult& hit) {
  CActorBase* actor = hit.actor;
  // A hit without an actor is treated as the ground: above the water it spoils the cast, below it
  // is only the bottom.
  if (actor == nullptr) {
    if (hit.point.y > lineWaterHeight(hit.point)) {
      badCast = true;
      setMessage(kShoreText);
    } else {
      if (bottomTimer == 0.0f) rumble(0.1f, 0.1f, 0.2f);
      // Every contact starts the pause afresh, so dragging along the bottom rumbles once and again
      // only after the lure has been clear of it for the whole pause.
      bottomTimer = kBottomRumblePause;
    }
    return;
  }
  if (auto* snag = dynamic_cast<CSnagVol*>(actor)) {
    // A snag that has already caught the lure is passed over. A failed roll does not set lastSnag,
    // so each later move that touches the volume rolls again.
    if (mode != kModeRetrieved || snag == lastSnag) return;
    if (!randomChance(kSnagChance)) return;
    snagged = true;
    lastSnag = snag;
    if (CGame* game = getGame()) game->displayBoxed(kSnagText, kMessageSeconds, eMessageSlotCenter);
    rumble(0.4f, 0.4f, 0.5f);
    if (gStatistics != nullptr) gStatistics->addStat(kSnagStatistic, 1);
    return;
  }
  if (isClass(actor, "CFish")) return;
  if (isClass(actor, "CBuoy")) {
    CGame* game = getGame();
    CEventCommand* struck = game != nullptr ? game->buoyStruck : nullptr;
    // Bound: a script or native function is set (its name may be empty when
    // a script set the function directly).
    const bool bound = struck != nullptr && (struck->getState() == CEventBase::kScriptFunction ||
                                             struck->getState() == CEventBase::kNative);
    // With a handler bound, the buoy's script reference is passed to it and the cast is not marked
    // bad here.
    if (bound) {
      uint32_t block[1] = {getActorScriptRef(actor)};
      struck->call(block, sizeof block, nullptr);
    } else {
      badCast = true;
      setMessage(kBuoyText);
    }
    return;
  }
  if (isClass(actor, "CAngler")) return;
  badCast = true;
  setMessage(kObstacleText);
}

// The order matters: the check sweeps from the old position, and previousPosition has to be saved
// before moveTo replaces it, because getLandingPoint interpolates from it. A heading without
// length leaves the facing at identity.
void CLure::placeAt(const CVector& position, const CVector& heading, bool skipChecks) {
  if (!skipChecks) checkMove(position);
  previousPosition = getPosition();
  CMatrix facing;
  facing.identity();
  CVector dir = heading;
  dir.normalize();
  if (dir.lengthSquared() > 0.0f) facing.setDirection(dir);
  moveTo(&position, &facing);
}

void CLure::placeWithSinker(const CVector& position, const CVector& sinkerWorldPoint, const CVector& heading,
                            bool skipChecks) {
  // The facing has to be set first, because the conversion below reads the new dirMat. With an
  // identity facing, a lure at (0, 5, 0) and a sinker at (0, 3, 0) store (0, -2, 0).
  placeAt(position, heading, skipChecks);
  // The sinker in the lure's own frame: the columns of the facing are its
  // axes, so local = transpose x world.
  const CVector d = sinkerWorldPoint - position;
  sinkerPoint = CVector(dirMat.getColumn(0).dot(d), dirMat.getColumn(1).dot(d), dirMat.getColumn(2).dot(d));
}
