// The angler's cast: the target ahead and its limits, the open-water test,
// the style, the two-phase rod gesture with its timing, the launch with its
// scatter, the reel input to the rod, the aim variables, the player's cast
// meter and gizmos, the casting pose, and what the camera reads of the
// angler.

#include <algorithm>
#include <cmath>

#include "angler/angler.h"
#include "angler/cast_gesture.h"
#include "angler/cast_meter.h"
#include "angler/cast_timing.h"
#include "anim/anim_blend.h"
#include "anim/skeleton.h"
#include "base/math/game_math.h"
#include "base/math/random.h"
#include "base/math/scalar_math.h"
#include "characters/character_info.h"
#include "collision/collision_query.h"
#include "core/game.h"
#include "core/item.h"
#include "core/level_kind.h"
#include "fishing/fishing_reel.h"
#include "fishing/fishing_rod.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "gamebase/game_base.h"
#include "platform/control_map.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "render/mini3d.h"
#include "render/device_textures.h"
#include "scene/display_list.h"
#include "scene/render_context.h"
#include "world/portal_set.h"

namespace {

constexpr float kShallowDepth = 2.5f;
constexpr float kFarthestTarget = 200.0f;
// Shortest cast by rod tier, longest by style and tier.
constexpr float kShortest[3] = {20.0f, 15.0f, 10.0f};
constexpr float kLongest[3][3] = {{120.0f, 130.0f, 150.0f}, {40.0f, 50.0f, 60.0f}, {90.0f, 100.0f, 120.0f}};

// The rod-lift reading must move by more than this in a frame to count.
constexpr float kLiftStep = 0.1f;

constexpr float kLaunchSpeed = 50.0f;
constexpr float kLongestFlight = 2.5f;
constexpr float kCastGravity = 32.0f;
constexpr float kErrorScale = 0.4f;
constexpr float kCameraReach = 160.0f;

constexpr float kTargetProbeBelow = 2.0f;
constexpr float kLevelTop = 1000.0f;
constexpr float kSightLineHeight = 10.0f;  // over the water surface

constexpr int32_t kMessageSlot = 2;
constexpr float kMessageSeconds = 2.0f;

// Animation numbers of style 0's backcast and forward swing in the 21-name
// list; styles 1 and 2 are found by name.
constexpr int32_t kOverheadBackcast = 6;
constexpr int32_t kOverheadForward = 7;
const char* const kStyleAnimations[3][2] = {
    {"STAND_RIGHT_BACKCAST_SINGLE_ROD", "STAND_RIGHT_FOREWARD_SINGLE_ROD"},
    {"STAND_BACKWARDS_UNDERHAND_CAST", "STAND_FORWARDS_UNDERHAND_CAST"},
    {"STAND_BACKCAST_SIDE_ROD", "STAND_FORWARD_SIDE_ROD"},
};

// The class filter of a query ignores what matches it; these queries count
// only the classes named, so the names are negated.
constexpr const char* kObstacles = "!(CTerritoryNode|CPlatform|CBuoy|CSnagVol)";
constexpr const char* kCastingObstacles = "!(CTerritoryNode|CPlatform|CBuoy|CSnagVol|CProp)";
constexpr const char* kCovers = "!(CFish|CPlatform|CSnagVol)";
constexpr const char* kCastingCovers = "!(CFish|CPlatform|CSnagVol|CBuoy)";

int32_t rodTier(CFishingRod* rod) {
  const int32_t tier = rod != nullptr && rod->rodItem != nullptr ? rod->rodItem->series : 0;
  return std::clamp(tier, 0, 2);
}

bool onCastingLevel() {
  CGame* game = getGame();
  return game != nullptr && game->getLevelKind() == eLevelKind_Casting;
}

// A segment query against the level and the actors the filter leaves; the
// hit's fraction of the segment in fraction.
bool segmentBlocked(const CVector& from, const CVector& to, const char* filter, CActorBase* ignore, float* fraction) {
  if (gPortalSet == nullptr) return false;
  CCollisionInfo query;
  query.setSegment(from, to);
  query.addClassFilter(filter);
  if (ignore != nullptr) query.ignoreActor(ignore);
  if (!gPortalSet->collide(query)) return false;
  if (fraction != nullptr) *fraction = std::clamp(query.limit, 0.0f, 1.0f);
  return true;
}

float clampedMouse(int32_t count) { return std::clamp(static_cast<float>(count), -120.0f, 120.0f); }

}  // namespace

float IAnglerVehicle::getForwardSpeed() { return std::sqrt(std::max(getHorizontalSpeedSquared(), 0.0f)); }

// ---------------------------------------------------------------- limits and target

float CAngler::shortestCast() const { return kShortest[rodTier(const_cast<CAngler*>(this)->getFishingRod())]; }

float CAngler::longestCast() const {
  return kLongest[std::clamp(castStyle, 0, 2)][rodTier(const_cast<CAngler*>(this)->getFishingRod())];
}

float CAngler::getMaxCastDistance() {
  const float shortest = shortestCast();
  const float longest = longestCast();
  const bool casting = onCastingLevel();
  const CVector facing = getHolderFacing();
  CVector from = getPosition() + (casting ? facing * shortest : CVector(0, 0, 0));
  CVector to = getPosition() + facing * longest;
  const float water = lineWaterHeight(getPosition());
  from.y = water;
  to.y = water;
  CActorBase* boat = vehicle != nullptr ? vehicle->getVehicleActor() : nullptr;
  float fraction = 1.0f;
  if (!segmentBlocked(from, to, casting ? kCastingObstacles : kObstacles, boat, &fraction)) return longest;
  return std::max(fraction * (to - from).length(), shortest);
}

CVector CAngler::getCastTarget() {
  castDistance = std::clamp(castDistance, 0.0f, kFarthestTarget);
  CVector target = getPosition() + getHolderFacing() * castDistance;
  target.y = lineWaterHeight(target);
  return target;
}

bool CAngler::isCastTargetValid(const CVector& target) {
  const float surface = lineWaterHeight(target);
  if (lineBottomHeight(target.x, target.z, surface) + kShallowDepth > surface) return false;
  const char* covers = onCastingLevel() ? kCastingCovers : kCovers;
  const CVector below(target.x, target.y - kTargetProbeBelow, target.z);
  const CVector above(target.x, std::max(kLevelTop, target.y), target.z);
  if (segmentBlocked(below, above, covers, nullptr, nullptr)) return false;
  const CVector& at = getPosition();
  const float sight = surface + kSightLineHeight;
  return !segmentBlocked(CVector(at.x, sight, at.z), CVector(target.x, sight, target.z), covers, nullptr, nullptr);
}

void CAngler::setCastStyle(int32_t style) {
  if (style > 2) style = 0;
  if (style < 0) style = 2;
  castStyle = style;
  castStyleTimer = 1.0f;
  anglerSeams().camera->setCameraMode(11 + style);
  takeCastAnimations(style);
}

void CAngler::takeCastAnimations(int32_t style) {
  for (int32_t i = 0; i < 2; ++i) {
    int32_t index = -1;
    if (style == 0) {
      index = characterInfo != nullptr ? characterInfo->getAnimationIndex(i == 0 ? kOverheadBackcast : kOverheadForward)
                                       : -1;
    } else if (const CSkeleton* skeleton = skeletonOrNull()) {
      index = skeleton->findAnimation(kStyleAnimations[style][i]);
    }
    if (index >= 0) castAnimations[i] = static_cast<int16_t>(index);
  }
}

// ---------------------------------------------------------------- the gesture

const SControllerState* CAngler::rodController() {
  CGame* game = getGame();
  if (game == nullptr || getPlayerIndex() < 0) return nullptr;
  const SControllerState* record = game->getPlayerDeviceRecord(getPlayerIndex());
  return record != nullptr && record->kind == eControllerKind_Feedback ? record : nullptr;
}

int32_t CAngler::getPadSlot() const {
  CGame* game = getGame();
  if (game == nullptr) return 0;
  const int32_t player = const_cast<CAngler*>(this)->getPlayerIndex();
  return game->getPlayerDevice(player >= 0 && player < kGamePlayers ? player : 0);
}

void CAngler::readCastGesture(bool& raised, bool& lowered, bool& released, float& moveAge, float& releaseAge) {
  moveAge = -1.0f;
  releaseAge = -1.0f;
  SControlMap* map = controls();
  const float trigger = map != nullptr ? map->getValue(eAnglerControlCastTrigger) : 0.0f;
  if (rodController() != nullptr) {
    raised = gRodGesture.lifted != 0;
    lowered = gRodGesture.lowered != 0;
    released = trigger == 0.0f;
    return;
  }
  const float rodZ = map != nullptr ? map->getValue(eAnglerControlRodZAxis) : 0.0f;
  // The mouse's counts add up from the press of the cast (aiming clears them
  // while the trigger is held), so v is where the rod is, not how fast it
  // moves. The swing is read by how far it moved: the lift is measured from
  // the lowest reading before the backcast, the swing forward from the
  // highest during it, so the same gesture reads the same at any frame rate
  // and a pause in it is only a pause.
  const float v = (rodZ + 1.0f) / 2.0f + static_cast<float>(mouseDeltaY) / 120.0f;
  raised = false;
  lowered = false;
  if (castPhase == 0) {
    raised = v > lastRodLift + kLiftStep;
    if (raised) moveAge = rodEdgeAge(v, true);
    lastRodLift = raised ? v : std::min(lastRodLift, v);
  } else {
    lowered = v < lastRodLift - kLiftStep;
    if (lowered) moveAge = rodEdgeAge(v, false);
    lastRodLift = std::max(lastRodLift, v);
  }
  released = trigger == 0.0f && (mouseButtonBits & kMouseBitLeft) == 0;
  uint32_t letGo = 0;
  if (released && buttonLetGoThisStep(kMouseBitLeft, &letGo)) releaseAge = secondsBeforeInputStep(letGo);
}

float CAngler::rodEdgeAge(float reading, bool rising) const {
  // The step's mouse reports replayed in order from the reading before them:
  // the first that carries the rod a tenth of its travel past the mark, as
  // the frame's reading did, is the edge's moment. Motion without reports
  // (a device that tells no moments) leaves it unknown.
  const SInputMoments& moments = g_inputMoments;
  if (moments.motionCount <= 0) return -1.0f;
  int32_t counts = 0;
  for (int32_t i = 0; i < moments.motionCount; ++i) counts += moments.motion[i].y;
  float v = reading - static_cast<float>(counts) / 120.0f;
  float mark = lastRodLift;
  for (int32_t i = 0; i < moments.motionCount; ++i) {
    v += static_cast<float>(moments.motion[i].y) / 120.0f;
    if (rising ? v > mark + kLiftStep : v < mark - kLiftStep) return secondsBeforeInputStep(moments.motion[i].time);
    mark = rising ? std::min(mark, v) : std::max(mark, v);
  }
  return -1.0f;
}

float CAngler::gestureSeconds(float dt) {
  // The frame's real length: the game's step is capped, and the hand is not.
  CGame* game = getGame();
  return game != nullptr ? game->measuredStep : dt;
}

float CAngler::shownCastTimer() {
  if (state != eAnglerStateCasting) return castTimer;
  // How long the last picture took from its frame's start to the screen;
  // before the first, a frame's length.
  CGame* game = getGame();
  const float ahead = game != nullptr && game->pictureLatency > 0.0f ? game->pictureLatency : gestureSeconds(0.0f);
  if (castPhase == 1) return castTimer + ahead;
  if (castPhase == 2) return castTimer - ahead;
  return castTimer;
}

void CAngler::updateCastGesture(float dt) {
  bool raised = false;
  bool lowered = false;
  bool released = false;
  // How long before this read each edge came, where the input tells it
  // (negative where it does not).
  float moveAge = -1.0f;
  float releaseAge = -1.0f;
  readCastGesture(raised, lowered, released, moveAge, releaseAge);
  // The moments are the wall clock's: frames timed by another clock (a
  // test's steps) cannot place them, and know the edges as their intervals.
  if (!gameClockIsWallClock()) moveAge = releaseAge = -1.0f;
  castTiming.advance(gestureSeconds(dt));
  switch (castPhase) {
    case 0:
      if (released) {
        failCast(true);
      } else if (raised) {
        castPhase = 1;
        if (moveAge >= 0.0f) {
          castTiming.liftAt(castTiming.now - moveAge);
        } else {
          castTiming.lift();
        }
        castTimer = castTiming.heldSoFar();
      }
      break;
    case 1:
      if (lowered) {
        // A swing seen with the release in one read (a stall of the
        // machine took both) was a swing and then a release: the release
        // is judged as the swing's.
        if (moveAge >= 0.0f) {
          castTiming.swingAt(castTiming.now - moveAge);
        } else {
          castTiming.swing();
        }
        if (castTiming.swungTooLate()) {
          failCast(false);
          break;
        }
        castPhase = 2;
        float edges[8];
        CCastReelController::timingWindowEdges(edges);
        backcastTime = castTiming.gradedBackcast(edges[5], edges[6]);
        castTimer = castTiming.leftSoFar();
        if (released) releaseCast(releaseAge);
      } else if (released || castTiming.heldTooLong()) {
        failCast(false);
      } else {
        castTimer = castTiming.heldSoFar();
      }
      break;
    case 2:
      if (released) {
        releaseCast(releaseAge);
      } else if (castTiming.timeRanOut()) {
        failCast(false);
      } else {
        castTimer = castTiming.leftSoFar();
      }
      break;
    default:
      break;
  }
}

void CAngler::releaseCast(float age) {
  float left = 0.0f;
  float edges[8];
  CCastReelController::timingWindowEdges(edges);
  const bool launched = age >= 0.0f ? castTiming.releaseAt(castTiming.now - age, left, edges[1], edges[2])
                                    : castTiming.release(left, edges[1], edges[2]);
  if (launched) {
    castTimer = left;
    launchCast();
    castPhase = 3;
  } else {
    failCast(false);
  }
}

void CAngler::failCast(bool quiet) {
  castPhase = 0;
  castStartTaken = 0;
  setState(vehicle != nullptr ? eAnglerStateBoatAim : eAnglerStateShoreAim);
  if (CFishingRod* rod = getFishingRod()) rod->resetCast();
  if (!quiet) {
    if (CGame* game = getGame()) game->displayBoxed("Bad cast!", kMessageSeconds, kMessageSlot);
    badCast = 1;
  }
}

// ---------------------------------------------------------------- the launch

void CAngler::launchCast() {
  lastDistanceError = CCastReelController::gradeDistanceError(backcastTime);
  lastSideError = CCastReelController::gradeSideError(castTimer);
  perfectCast = lastDistanceError == 0 && lastSideError == 0 ? 1 : 0;
  CFishingRod* rod = getFishingRod();
  if (rod == nullptr) return;
  rod->beginCast();
  castAim = getCastTarget();
  castAimTaken = 1;
  const float reach = (castAim - rod->getTipPosition()).length();
  const int32_t view = onCastingLevel() ? 5 : perfectCast != 0 ? 4 : 3;
  anglerSeams().camera->enterFishingCamera(rod->lure, view, 2.0f - 2.0f * (kCameraReach - reach) / kCameraReach);
  const CVector velocity = computeLaunchVelocity(lastDistanceError, lastSideError);
  if (rod->controller != nullptr) rod->controller->startCast(this, velocity);
  // The launch has a sound handle of its own that nothing ever loads: the
  // cast is heard through the rod's own cast sound only.
}

CVector CAngler::aimCastLanding(int32_t distanceError, int32_t sideError) {
  CFishingRod* rod = getFishingRod();
  const CVector start = rod != nullptr ? rod->getTipPosition() : getPosition();
  CVector d = getCastTarget() - start;
  if (distanceError != 0) {
    // A late backcast lengthens the cast, an early one shortens it, by half
    // to all of k.
    const float k = std::clamp(kErrorScale * static_cast<float>(distanceError), -0.8f, 0.8f);
    const float r = fRand(k / 2.0f, k);
    d += CVector(d.x, 0.0f, d.z) * r;
  }
  if (sideError != 0) {
    const float m = std::min(kErrorScale * static_cast<float>(std::abs(sideError)), 1.0f);
    const float q = fRand(-m, m);
    d += CVector(d.z, 0.0f, -d.x) * q;
  }
  const float length = d.length();
  const float held = std::clamp(length, shortestCast(), longestCast());
  if (length > 0.0f && held != length) d = d * (held / length);
  return start + d;
}

CVector CAngler::computeLaunchVelocity(int32_t distanceError, int32_t sideError) {
  CFishingRod* rod = getFishingRod();
  const CVector start = rod != nullptr ? rod->getTipPosition() : getPosition();
  const CVector landing = aimCastLanding(distanceError, sideError);
  const float flight = std::min((landing - start).length() / kLaunchSpeed, kLongestFlight);
  CVector velocity;
  calcLaunchVelocityTime(velocity, start, landing, flight, kCastGravity);
  return velocity;
}

// ---------------------------------------------------------------- reel input and aim

void CAngler::passReelInput() {
  CFishingRod* rod = getFishingRod();
  SControlMap* map = controls();
  if (rod == nullptr || map == nullptr) return;
  if (const SControllerState* record = rodController()) {
    float reel = map->getValue(eAnglerControlReeling);
    if (reel == 0.0f) reel = map->getValue(eAnglerControlReeling2);
    rod->setInput(rodControllerCastInput(readRodController(*record), reel, gRodGesture));
    return;
  }
  const float mx = clampedMouse(mouseDeltaX);
  const float my = clampedMouse(mouseDeltaY);
  SCastInput input;
  input.raw = false;
  input.reel = (mouseButtonBits & kMouseBitLeft) != 0 ? 1.0f : map->getValue(eAnglerControlCastTrigger);
  input.stickX = map->getValue(eAnglerControlAimHAxis) + mx / 120.0f;
  input.stickY = -map->getValue(eAnglerControlAimPAxis) - my / 120.0f;
  rod->setInput(input);
}

void CAngler::updateAimVariables(float dt) {
  SControlMap* map = controls();
  float pitch = 0.0f;
  float heading = 0.0f;
  if (const SControllerState* record = rodController()) {
    // The rod controller aims with the rod itself: its tilt and twist.
    const SRodControllerReading reading = readRodController(*record);
    pitch = reading.tiltAngle;
    heading = -60.0f * reading.twist;
  } else if (map != nullptr) {
    pitch = 60.0f * map->getValue(eAnglerControlAimPAxis) + 0.5f * clampedMouse(mouseDeltaY);
    heading = -60.0f * map->getValue(eAnglerControlAimHAxis) - 0.5f * clampedMouse(mouseDeltaX);
  }
  aimVariablePitch = blendTowards(pitch, 5.0f, aimVariablePitch, dt);
  aimVariableHeading = blendTowards(heading, 5.0f, aimVariableHeading, dt);
  if (state == eAnglerStateRetrieve || state == eAnglerStateFishOn) {
    CFishingRod* rod = getFishingRod();
    const float top = rod != nullptr && rod->reel != nullptr ? rod->reel->getReelFactor() : 0.0f;
    if (top > 0.0f) reelPhase += 3.0f * (rod->getRetrieveSpeed() / top) * dt;
    if (reelPhase > 1.0f) reelPhase -= std::floor(reelPhase);
  }
  if (const CSkeleton* skeleton = skeletonOrNull()) {
    SAnimVariables& variables = modelInstance.getVariables();
    if (const SAnimVariableDef* def = skeleton->getVariableDef("AimPitch")) variables.set(def, aimVariablePitch);
    if (const SAnimVariableDef* def = skeleton->getVariableDef("AimHeading")) variables.set(def, aimVariableHeading);
    if (const SAnimVariableDef* def = skeleton->getVariableDef("reelPosition")) variables.set(def, reelPhase);
  }
}

// ---------------------------------------------------------------- the cast meter

bool CAngler::renderPlayerCastMeter() {
  CGame* game = getGame();
  if (npcType != -1 || game == nullptr || isFrontEndKind(game->getLevelKind())) return false;
  if (renderTargetConfig.renderTextureCount <= kCastMeterTexture) return false;
  if (hudElementsTexture.name[0] == '\0') {
    hudElementsTexture.setName("ui\\hud_elements.tga");
    // A missing texture leaves a plain marker.
    String error;
    CMini3D::cacheTexture(&hudElementsTexture, &error, nullptr);
  }
  return renderCastMeter(castMeterLayout(shownCastTimer()), &hudElementsTexture);
}

void CAngler::preparePlayerCastMeter() {
  castMeterPending = false;
  CGame* game = getGame();
  if (npcType != -1 || game == nullptr || isFrontEndKind(game->getLevelKind())) return;
  if (renderTargetConfig.renderTextureCount <= kCastMeterTexture) return;
  if (hudElementsTexture.name[0] == '\0') {
    hudElementsTexture.setName("ui\\hud_elements.tga");
    String error;
    CMini3D::cacheTexture(&hudElementsTexture, &error, nullptr);
  }
  // The moment the bar at the screen's foot shows: where the hand's clock
  // will be as this picture appears, the moment a release made on seeing
  // it is graded against.
  pendingCastMeter = castMeterLayout(shownCastTimer());
  castMeterPending = true;
}

// ---------------------------------------------------------------- gizmos

namespace {

// The ring stands at chest height when the hands cannot be found.
constexpr float kRingHeight = 4.5f;
constexpr uint32_t kShadowPassKinds[2] = {7, 8};

struct SRingDraw {
  CVector centre;
  CEulerAngles angles;
};

void drawRingEntry(SRenderContext* ctx) {
  if (ctx == nullptr || ctx->currentItem == nullptr) return;
  if (ctx->kind == kShadowPassKinds[0] || ctx->kind == kShadowPassKinds[1]) return;
  const auto* ring = static_cast<const SRingDraw*>(ctx->currentItem->userData);
  drawCastMeterRing(ring->centre, ring->angles);
}

}  // namespace

void CAngler::castGizmos(int32_t& marker, bool& ring) {
  marker = 0;
  ring = false;
  if (npcType != -1) return;
  if (state == eAnglerStateBoatAim || state == eAnglerStateShoreAim) {
    marker = isCastTargetValid(getCastTarget()) ? 1 : 2;
    ring = castStyleTimer > 0.0f;
  } else if (state == eAnglerStateCasting) {
    ring = castPhase != 3 && isCastTargetValid(getCastTarget());
  }
}

int32_t CAngler::addToDisplayList(IDisplayList* list) {
  int32_t added = CHuman::addToDisplayList(list);
  // The player's bounds go in too, so what looks for the hero finds it.
  if (npcType == -1 && list != nullptr) addBoundsToDisplayList(list, 0x42, 0, nullptr, true);
  int32_t marker = 0;
  bool ring = false;
  castGizmos(marker, ring);
  CDisplayList& dl = g_displayList;
  if (marker != 0) {
    // The markers were cached at set-up (valid first, then blocked); one
    // that did not load is not drawn.
    CModelInstance& model = markers[marker - 1];
    if (model.hasModel()) {
      const uint32_t depth = dl.depth;
      CMatrix identity;
      identity.identity();
      dl.pushMatrix(getCastTarget(), identity);
      SModelRenderFlags flags;
      flags.init();
      if (model.addToDisplayList(dl, flags) != nullptr) ++added;
      dl.depth = depth;
    }
  }
  if (ring && castMeterPending) {
    // The meter the think step laid out, drawn now that the ring reads it.
    renderCastMeter(pendingCastMeter, &hudElementsTexture);
    castMeterPending = false;
  }
  if (ring && renderTargetConfig.renderTextureCount > kCastMeterTexture) {
    SRingDraw draw;
    CXform left;
    CXform right;
    IActorModel* model = modelInstance.getActorModel();
    if (model != nullptr && model->findTag("HandL", left) && model->findTag("HandR", right)) {
      // Between the hands: the tags lie in the model's frame.
      const CVector local((left.m[3][0] + right.m[3][0]) * 0.5f, (left.m[3][1] + right.m[3][1]) * 0.5f,
                          (left.m[3][2] + right.m[3][2]) * 0.5f);
      const CMatrix& r = dirMat;
      draw.centre = getPosition() + CVector(r.m[0][0] * local.x + r.m[0][1] * local.y + r.m[0][2] * local.z,
                                            r.m[1][0] * local.x + r.m[1][1] * local.y + r.m[1][2] * local.z,
                                            r.m[2][0] * local.x + r.m[2][1] * local.y + r.m[2][2] * local.z);
    } else {
      draw.centre = getPosition() + CVector(0.0f, kRingHeight, 0.0f);
    }
    draw.angles = castMeterRingAngles(castStyle);
    draw.angles.y += getOrient().y;
    const float r = kCastMeterRingRadius + kCastMeterRingWidth;
    const CBoundingBox box(draw.centre - CVector(r, r, r), draw.centre + CVector(r, r, r));
    const uint32_t depth = dl.depth;
    dl.depth = 0;
    if (dl.addPrimitive(box, drawRingEntry, kEntryTranslucent, sizeof draw, &draw) != nullptr) ++added;
    dl.depth = depth;
  }
  return added;
}

// ---------------------------------------------------------------- the cast pose

bool CAngler::castPose(int32_t frames, int32_t& animation, float& frame) const {
  if (castPhase < 1 || castPhase > 3) return false;
  animation = castAnimations[castPhase == 1 ? 0 : 1];
  if (animation < 0) return false;
  // The backcast runs forward with the growing timer, the swing forward as
  // the timer falls; the pose keeps to the animation's frames.
  const float t = castPhase == 1 ? castTimer : 1.0f - castTimer;
  frame = std::clamp(static_cast<float>(frames) * t, 0.0f, static_cast<float>(std::max(frames - 1, 0)));
  return true;
}

void CAngler::stepCastPoseWeight(float dt) {
  castPoseWeight = state == eAnglerStateCasting ? std::min(castPoseWeight + 10.0f * dt, 0.99f) : 0.0f;
}

void CAngler::getPoseFrame(CDeformableModelInstance& instance, const SPoseSample& sample) {
  // Retrieving and a dead angler pose as a person does.
  const bool ownPose = state != eAnglerStateRetrieve && getDeathState() == kDeathStateAlive;
  if (ownPose && state == eAnglerStateCasting && sample.layer <= 0) {
    int32_t animation = -1;
    float frame = 0.0f;
    const int32_t style = castAnimations[castPhase == 1 ? 0 : 1];
    const SAnimation* record = style >= 0 ? instance.getAnimation(style) : nullptr;
    if (record != nullptr && castPose(record->frameCount, animation, frame)) {
      // The pose the body would take, with the cast pose blended over it by
      // a weight that grows while the cast lasts.
      CHuman::getPoseFrame(instance, sample);
      const int32_t boneCount = instance.getBoneCount();
      SBoneState* scratch = beginScratchPose(boneCount);
      SPoseSample cast = sample;
      cast.animation = animation;
      cast.frame = frame;
      cast.output = scratch;
      instance.modelPoseFrame(cast);
      SBoneState* destination = sample.output != nullptr ? sample.output : instance.getBones();
      instance.blendPose(destination, scratch, castPoseWeight, sample.boneSet);
      endScratchPose(scratch, boneCount);
      return;
    }
  }
  if (ownPose && poseDriving(instance, sample)) return;
  CHuman::getPoseFrame(instance, sample);
}

// ---------------------------------------------------------------- what the camera reads

void CAngler::getLookInput(float& pitch, float& heading) {
  SControlMap* map = controls();
  pitch = aimPitch;
  heading = map != nullptr ? map->getValue(eAnglerControlAimHAxis) : 0.0f;
}

float CAngler::getVehicleForwardSpeed() { return vehicle != nullptr ? vehicle->getForwardSpeed() : 0.0f; }

CActorBase* CAngler::getVehicle() { return vehicle != nullptr ? vehicle->getVehicleActor() : nullptr; }

void CAngler::getAimAngles(float& pitchDegrees, float& headingDegrees) {
  pitchDegrees = aimVariablePitch;
  headingDegrees = aimVariableHeading;
}

bool CAngler::getHookedFish(SCameraFish& out) {
  return hookedFish != nullptr && anglerSeams().catchSeam->hookedFishForCamera(*this, out);
}
