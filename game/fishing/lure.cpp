#include "fishing/lure.h"

#include <algorithm>
#include <cstring>

#include "collision/collision_query.h"
#include "core/game.h"
#include "core/inventory.h"
#include "core/item.h"
#include "core/statistics.h"
#include "entity/class_expression.h"
#include "entity/startup_registrations.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/fish_on.h"
#include "fishing/line.h"
#include "fishing/snag_volume.h"
#include "base/math/random.h"
#include "platform/rumble.h"
#include "script/event_command.h"
#include "world/portal_set.h"

namespace {

CEntity* makeLure() { return new CLure(); }

constexpr float kBoundsHalf = 0.1f;
constexpr int32_t kSnagStatistic = 28;
constexpr float kMessageSeconds = 2.0f;
/// Classes the retrieve's collision move passes through.
constexpr const char* kPassThroughClasses = "CFish|CSnagVol";
/// Event commands bound to a script function are in these states.
constexpr int32_t kEventBoundState = 4;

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
  if (s_classType.getMemberCount() == 0) s_classType.inheritFromParent();
}

CLure::CLure() : node(1.0f, this) {}

CLure::~CLure() = default;

bool CLure::setup(String& error, CStrList* warnings) {
  if (!CActor::setup(error, warnings)) return false;
  setBounds(CBoundingBox(CVector(-kBoundsHalf, -kBoundsHalf, -kBoundsHalf),
                         CVector(kBoundsHalf, kBoundsHalf, kBoundsHalf)));
  if (gInventory == nullptr) {
    error = "No inventory for the lure.";
    return false;
  }
  const int32_t box = gInventory->findContainer("Tackle Box");
  const int32_t category = box >= 0 ? gInventory->findCategory(box, "Lures") : -1;
  const int32_t entry = category >= 0 ? gInventory->getEquippedIndex(box, category) : -1;
  CItem* item = entry >= 0 ? gInventory->getItem(box, category, entry) : nullptr;
  if (item == nullptr || item->kind != kItemLure) {
    error = "No lure equipped in the tackle box.";
    return false;
  }
  setLureItem(static_cast<CItemLure*>(item));
  return true;
}

void CLure::process(float frameTime) {
  switch (mode) {
    case kModeRetrieved:
      bottomTimer = std::max(bottomTimer - frameTime, 0.0f);
      break;
    case kModeFishOn:
      moveTo(&node.position, nullptr);
      break;
    default:
      break;
  }
}

void CLure::setLureItem(CItemLure* item) {
  if (item == nullptr) return;
  lureItem = item;
}

void CLure::show(bool flag) { setEnabled(flag); }

bool CLure::isUnderwater() const {
  const CVector& p = getPosition();
  return p.y <= lineWaterHeight(p);
}

void CLure::beginCast(int32_t rodType, int32_t reelType) {
  if (lureItem != nullptr) lureItem->setTackleModifier(0, 0, rodType, reelType);
  setMode(kModeFlying);
}

void CLure::setMode(int32_t m) {
  mode = m;
  if (m == kModeRetrieved) {
    show(true);
    hookedFish = nullptr;
    snagged = false;
  }
}

void CLure::setHookedFish(IHookedFish* hooked) {
  hookedFish = hooked;
  if (hooked == nullptr) return;
  const float s = std::clamp(hooked->getWeight() / 8.0f, 0.5f, 1.0f);
  rumble(s, s, 0.6f);
  show(false);
}

void CLure::resetToTip(const CVector& position) {
  mode = kModeIdle;
  moveTo(&position, nullptr);
  hookedFish = nullptr;
  badCast = false;
  message[0] = '\0';
  snagged = false;
  lastSnag = nullptr;
}

void CLure::clearFrameFlags() {
  badCast = false;
  message[0] = '\0';
}

void CLure::setMessage(const char* text) {
  std::strncpy(message, text, kMessageSize - 1);
  message[kMessageSize - 1] = '\0';
}

void CLure::rumble(float left, float right, float seconds) const {
  if (holder != nullptr && holder->isHeroHolder()) startRumble(holder->getPadSlot(), left, right, seconds);
}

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

void CLure::checkMove(const CVector& to) {
  const CVector from = getPosition();
  CCollisionInfo sweep;
  sweep.setSweptSphere(from, kCheckRadius, to - from);
  sweep.collisionClass = kCollisionClassGeneral;
  sweep.ignoreActor(this);
  ++sweepCount;
  if (!gPortalSet->collide(sweep) || sweep.resultCount < 1) return;
  const SCollisionResult& hit = *sweep.lastResult();
  CActorBase* actor = hit.actor;
  if (actor == nullptr) {
    if (hit.point.y > lineWaterHeight(hit.point)) {
      badCast = true;
      setMessage(kShoreText);
    } else {
      if (bottomTimer == 0.0f) rumble(0.1f, 0.1f, 0.2f);
      bottomTimer = kBottomRumblePause;
    }
    return;
  }
  if (auto* snag = dynamic_cast<CSnagVol*>(actor)) {
    if (mode != kModeRetrieved || snag == lastSnag) return;
    if (!randomChance(kSnagChance)) return;
    snagged = true;
    lastSnag = snag;
    if (CGame* game = getGame()) game->display(kSnagText, kMessageSeconds, eMessageSlotCenter);
    rumble(0.4f, 0.4f, 0.5f);
    if (gStatistics != nullptr) gStatistics->addStat(kSnagStatistic, 1);
    return;
  }
  if (isClass(actor, "CFish")) return;
  if (isClass(actor, "CBuoy")) {
    CGame* game = getGame();
    const bool bound = game != nullptr && game->buoyStruck != nullptr &&
                       game->buoyStruck->getState() >= kEventBoundState;
    if (!bound) {
      badCast = true;
      setMessage(kBuoyText);
    }
    return;
  }
  if (isClass(actor, "CAngler")) return;
  badCast = true;
  setMessage(kObstacleText);
}

void CLure::placeAt(const CVector& position, const CVector& heading, bool skipChecks) {
  if (!skipChecks) checkMove(position);
  previousPosition = getPosition();
  CMatrix facing;
  facing.identity();
  const float len = heading.length();
  if (len > 0.0f) {
    // Rows: side, up, forward, with the forward along the heading.
    const CVector f = heading * (1.0f / len);
    CVector up(0, 1, 0);
    CVector s = up.crossProduct(f);
    if (s.length() < 1e-6f) s = CVector(1, 0, 0);
    s.normalize();
    up = f.crossProduct(s);
    facing.m[0][0] = s.x, facing.m[0][1] = s.y, facing.m[0][2] = s.z;
    facing.m[1][0] = up.x, facing.m[1][1] = up.y, facing.m[1][2] = up.z;
    facing.m[2][0] = f.x, facing.m[2][1] = f.y, facing.m[2][2] = f.z;
  }
  moveTo(&position, &facing);
}

void CLure::placeWithSinker(const CVector& position, const CVector& sinkerWorldPoint, const CVector& heading,
                            bool skipChecks) {
  placeAt(position, heading, skipChecks);
  // The sinker in the lure's own frame (rows of the facing are its axes).
  const CVector d = sinkerWorldPoint - position;
  const CMatrix& r = dirMat;
  sinkerPoint = CVector(r.m[0][0] * d.x + r.m[0][1] * d.y + r.m[0][2] * d.z,
                        r.m[1][0] * d.x + r.m[1][1] * d.y + r.m[1][2] * d.z,
                        r.m[2][0] * d.x + r.m[2][1] * d.y + r.m[2][2] * d.z);
}
