// The game camera's modes and fishing views against a stand-in angler and a
// level of flat planes: where each mode settles, the lure chase, the hand
// over from view 6 to 8, slow motion, the probes and the wall behind.
// Expected values are worked out by hand from the camera's rules.

#include "core/game_view_modes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <memory>
#include <vector>

#include "base/math/angles.h"
#include "base/math/random.h"
#include "collision/collision_query.h"
#include "core/camera_subject.h"
#include "core/game_test_support.h"
#include "core/game_view.h"
#include "entity/startup_registrations.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "gamebase/camera_path.h"
#include "base/core/time_scale.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;
constexpr float kDegrees = kMathPi / 180.0f;

// An angler as the camera sees it: it answers what it is told and counts
// what it is asked.
class CStandInAngler : public CTestCharacter, public ICameraSubject {
 public:
  CEntityClassType* getClassType() const override { return classType; }
  int32_t getPlayerIndex() override { return playerIndex; }
  float getCameraPitchExtra() override { return pitchExtra; }
  void getLookInput(float& pitch, float& heading) override {
    pitch = lookPitch;
    heading = lookHeading;
  }
  float getVehicleForwardSpeed() override { return vehicleSpeed; }
  CActorBase* getVehicle() override { return vehicle; }
  CVector getCastTarget() override {
    ++castTargetReads;
    return castTarget;
  }
  void getAimAngles(float& pitchDegrees, float& headingDegrees) override {
    pitchDegrees = aimPitch;
    headingDegrees = aimHeading;
  }
  bool getHookedFish(SCameraFish& out) override {
    if (!hasFish) return false;
    out = fish;
    return true;
  }

  CEntityClassType* classType = &g_entityClass_CAngler;
  int32_t playerIndex = 0;
  float pitchExtra = 0.0f, lookPitch = 0.0f, lookHeading = 0.0f;
  float vehicleSpeed = 0.0f;
  CActorBase* vehicle = nullptr;
  CVector castTarget = {0, 0, 48};
  int32_t castTargetReads = 0;
  float aimPitch = 0.0f, aimHeading = 0.0f;
  bool hasFish = false;
  SCameraFish fish;
};

class CClassed : public CTestCharacter {
 public:
  explicit CClassed(CEntityClassType* type) : type(type) {}
  CEntityClassType* getClassType() const override { return type; }
  CEntityClassType* type;
};

// A level of infinite planes across the y axis (floors and ceilings) and
// across x and z (walls). A segment or swept sphere stops where it first
// touches one from the side it starts on.
struct SPlaneLevel {
  struct SPlane {
    int32_t axis;  // 0 x, 1 y, 2 z
    float value;
  };
  std::vector<SPlane> planes;
  float ground = -1000.0f;  // what the downward ray answers
  bool hasWater = true;
  float water = 0.0f;
  int32_t segments = 0;
  int32_t sweeps = 0;
  std::vector<CActorBase*> ignored;  // of the last query
};
SPlaneLevel* g_level = nullptr;

float axisOf(const CVector& v, int32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

bool planeCollide(CCollisionInfo& query) {
  CVector start;
  CVector delta;
  float radius = 0.0f;
  if (query.kind == kQuerySegment) {
    ++g_level->segments;
    start = query.shape.segment.start;
    delta = query.shape.segment.delta;
  } else if (query.kind == kQuerySweptSphere) {
    ++g_level->sweeps;
    start = query.shape.sphere.centre;
    delta = query.motion;
    radius = query.shape.sphere.radius;
  } else {
    return false;
  }
  g_level->ignored.assign(query.ignoreActors, query.ignoreActors + std::max(query.ignoreCount, 0));
  float best = query.limit;
  bool hit = false;
  for (const SPlaneLevel::SPlane& plane : g_level->planes) {
    const float s = axisOf(start, plane.axis);
    const float d = axisOf(delta, plane.axis);
    if (d == 0.0f) continue;
    const float touch = plane.value + (s > plane.value ? radius : -radius);
    const float t = (touch - s) / d;
    if (t >= 0.0f && t < best) {
      best = t;
      hit = true;
    }
  }
  if (hit) query.limit = best;
  return hit;
}
float planeGround(float, float, float) { return g_level->ground; }
bool planeWater(const CVector&, float* height) {
  if (!g_level->hasWater) return false;
  if (height != nullptr) *height = g_level->water;
  return true;
}

CVector forwardOf(const CEulerAngles& o) {
  CVector f;
  orientToDelta(f, o);
  return f;
}

void expectVectorNear(const CVector& a, const CVector& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// The camera looks along d.
void expectLooksAlong(const CGameView& view, const CVector& d) {
  CVector unit = d;
  unit.normalize();
  expectVectorNear(forwardOf(view.angles), unit, 1e-4f);
}

class GameViewModes : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    g_level = &level;
    setCameraWorld({planeCollide, planeGround, planeWater});
    level.water = -100.0f;
    angler = std::make_unique<CStandInAngler>();
    angler->setPosition(CVector(0, 0, 0));
    angler->setOrient(CEulerAngles(0, 0, 0));
    view.reset(angler.get());
  }
  void TearDown() override {
    setCameraWorld({});
    g_level = nullptr;
    view.reset(nullptr);
    angler.reset();
    CGameTest::TearDown();
  }
  void run(int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) view.update(kFrame);
  }
  // Starts the fishing camera with the lure as subject, at once.
  void fish(CActorBase& lure, int32_t view0 = 3) {
    view.enterFishingCamera(&lure, view0, 0.0f);
  }

  SPlaneLevel level;
  std::unique_ptr<CStandInAngler> angler;
  CGameView view;
};

// Mode 2 settles at "Standard Distance" + the speed's extra distance, the
// camera behind the person (in front when reversing faster than 5 ft/s), the
// pivot 1 foot to the side and 5.5 up.
TEST_F(GameViewModes, StandardModeSettlesBehindThePerson) {
  struct SCase {
    float heading, speed;
    float distance;  // 5 + 20 ln((s / 15 + 2) / 2) + 2, or 5 + 10 ln((2 - s / 15) / 2)
    bool turned;
  };
  const SCase cases[] = {
      {0.0f, 0.0f, 7.0f, false},
      {kMathHalfPi, 0.0f, 7.0f, false},
      {0.0f, 15.0f, 5.0f + 20.0f * std::log(1.5f) + 2.0f, false},
      {0.0f, -5.0f, 5.0f + 20.0f * std::log(5.0f / 6.0f) + 2.0f, false},
      {0.0f, -30.0f, 5.0f + 10.0f * std::log(2.0f), true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.speed);
    angler->setOrient(CEulerAngles(0, c.heading, 0));
    angler->vehicleSpeed = c.speed;
    view.reset(angler.get());
    view.update(kFrame);
    // Knocked away, it comes back over the lags.
    view.position = CVector(30, 20, 30);
    view.angles = CEulerAngles(0.3f, 2.0f, 0.0f);
    run(400);
    EXPECT_NEAR(view.distance, c.distance, 1e-3f);
    const float heading = c.heading + (c.turned ? kMathPi : 0.0f);
    const CVector side(std::cos(heading), 0.0f, -std::sin(heading));
    const CVector pivot = side * 1.0f + CVector(0, 5.5f, 0);
    expectVectorNear(view.pivot, pivot, 1e-3f);
    const CVector behind(std::sin(heading), 0.0f, std::cos(heading));
    expectVectorNear(view.position, pivot - behind * c.distance, 2e-3f);
    EXPECT_EQ(view.lookTarget, angler.get());
    EXPECT_NEAR(view.fieldOfView, 23.0f, 1e-4f);
  }
  // Nobody's camera without a player, or for an actor that is no person.
  angler->playerIndex = -1;
  view.position = CVector(1, 2, 3);
  view.update(kFrame);
  expectVectorNear(view.position, CVector(1, 2, 3), 0.0f);
  angler->playerIndex = 0;
  angler->classType = &g_entityClass_CCharacter;
  view.update(kFrame);
  expectVectorNear(view.position, CVector(1, 2, 3), 0.0f);
}

// The mode-2 camera never goes below half a foot above the water, and the
// look input turns it: the extra pitch is held to 35 degrees.
TEST_F(GameViewModes, StandardModeKeepsAboveTheWaterAndTakesLookInput) {
  angler->setPosition(CVector(0, -10, 0));
  level.water = 0.0f;
  run(2);
  EXPECT_NEAR(view.position.y, 0.5f, 1e-5f);
  angler->pitchExtra = 1.0f;
  angler->lookHeading = -0.5f;
  angler->lookPitch = 0.1f;
  run(2);
  EXPECT_NEAR(view.desiredLookOffset.x, 0.1f + 35.0f * kDegrees, 1e-5f);
  EXPECT_NEAR(view.desiredLookOffset.y, -30.0f * kDegrees, 1e-5f);
  view.resetCamera();
  run(1);
  EXPECT_NEAR(view.lookOffset.y, -30.0f * kDegrees, 1e-5f);
  EXPECT_NEAR(view.angles.y, -30.0f * kDegrees, 1e-4f);
}

// The cast-aiming modes stand 3.2 and 3.5 times "Standard Distance" from the
// pivot, lifted by 18 degrees (none underhand) and turned by -15 (-21
// underhand) from the heading towards the target, looking at the target.
TEST_F(GameViewModes, CastAimingModesSettleAndLookAtTheTarget) {
  struct SCase {
    int32_t mode;
    float distance, lift, turn;
  };
  const SCase cases[] = {{11, 16.0f, 18.0f, -15.0f}, {12, 17.5f, 0.0f, -21.0f}, {13, 17.5f, 18.0f, -15.0f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.mode);
    view.reset(angler.get());
    view.setCameraMode(c.mode);
    // A snap from straight behind: heading 0 towards the target, so the
    // camera's own heading is the turn and its pitch the lift.
    view.position = CVector(0, 5.5f, -16);
    view.update(kFrame);
    const float a = c.lift * kDegrees;
    const float h = c.turn * kDegrees;
    const CVector pivot(std::cos(h), 5.5f, -std::sin(h));
    const CVector forward(std::sin(h) * std::cos(a), -std::sin(a), std::cos(h) * std::cos(a));
    expectVectorNear(view.pivot, pivot, 1e-4f);
    expectVectorNear(view.position, pivot - forward * c.distance, 1e-3f);
    expectLooksAlong(view, angler->castTarget - view.position);
    // Knocked away, it comes back to its distance.
    view.position = CVector(-20, 3, 4);
    run(600);
    EXPECT_NEAR(view.distance, c.distance, 1e-3f);
    expectLooksAlong(view, angler->castTarget - view.position);
    EXPECT_FALSE(view.pushedByCollision);
  }
  EXPECT_GT(angler->castTargetReads, 0);
  // Turned away from +z the overhead lift shrinks: aiming along -x (90
  // degrees) it is 18 / 2 degrees.
  angler->castTarget = CVector(-48, 0, 0);
  angler->setOrient(CEulerAngles(0, -kMathHalfPi, 0));
  view.reset(angler.get());
  view.setCameraMode(11);
  view.position = CVector(16, 5.5f, 0);
  view.update(kFrame);
  EXPECT_NEAR(view.position.y, 5.5f + 16.0f * std::sin(9.0f * kDegrees), 1e-3f);
  // Only an angler aims.
  angler->classType = &g_entityClass_CHuman;
  view.position = CVector(1, 2, 3);
  view.update(kFrame);
  expectVectorNear(view.position, CVector(1, 2, 3), 0.0f);
}

// A wall between the cast target and the camera, met again from the target
// at the camera's height, brings the camera in to the wall.
TEST_F(GameViewModes, AWallHidingTheCastTargetBringsTheCameraToIt) {
  view.setCameraMode(12);
  run(600);
  const CVector settled = view.position;
  // A wall across z just in front of the camera.
  level.planes.push_back({2, settled.z + 1.0f});
  run(1);
  EXPECT_TRUE(view.pushedByCollision);
  EXPECT_NEAR(view.position.z, settled.z + 1.0f, 2e-3f);
  EXPECT_EQ(view.listenerPosition.z, view.position.z);
}

// A wall behind the mode-2 camera pulls it to the wall less 0.75 feet along
// the line from the person at the camera's height; the listener 0.1 nearer.
TEST_F(GameViewModes, AWallBehindPullsTheCameraIn) {
  run(400);
  ASSERT_NEAR(view.distance, 7.0f, 1e-3f);
  level.planes.push_back({2, -4.0f});
  run(1);
  // From (0, 5.5, 0) towards (1, 5.5, -7): the wall at z = -4 is met after
  // 4 sqrt(50) / 7 feet.
  const CVector unit = CVector(1, 0, -7) * (1.0f / std::sqrt(50.0f));
  const float reach = 4.0f * std::sqrt(50.0f) / 7.0f;
  expectVectorNear(view.position, CVector(0, 5.5f, 0) + unit * (reach - 0.75f), 2e-3f);
  expectVectorNear(view.listenerPosition, view.position, 0.0f);
  EXPECT_NEAR(view.distance, view.position.distanceTo(view.pivot), 1e-5f);
  // The person itself and the boat are looked through.
  CClassed boat(&g_entityClass_CCharacter);
  boat.setFlags(boat.getFlags() | kActorFlagCollidable);
  angler->setFlags(angler->getFlags() | kActorFlagCollidable);
  angler->vehicle = &boat;
  run(1);
  ASSERT_EQ(level.ignored.size(), 2u);
  EXPECT_EQ(level.ignored[0], angler.get());
  EXPECT_EQ(level.ignored[1], &boat);
}

// View 4 chases the lure from 7 feet behind it to 2 as the transition runs
// out, looking at it.
TEST_F(GameViewModes, LureChaseClosesFromSevenToTwoFeet) {
  CClassed lure(&g_entityClass_CCharacter);
  lure.setPosition(CVector(0, 6, 10));
  view.position = CVector(0, 6, 0);
  view.enterFishingCamera(&lure, 4, 1.0f);
  ASSERT_EQ(view.fishingView, 4);
  for (int32_t frame = 1; frame <= 32; ++frame) {
    lure.setPosition(CVector(0, 6, 10.0f + 40.0f * frame * kFrame));
    view.update(kFrame);
    const float progress = frame * kFrame;
    EXPECT_NEAR(view.position.distanceTo(lure.getPosition()), (1.0f - progress) * 5.0f + 2.0f, 1e-4f);
    expectLooksAlong(view, lure.getPosition() - view.position);
  }
  EXPECT_NEAR(view.position.distanceTo(lure.getPosition()), 2.0f, 1e-4f);
}

// View 6 holds the camera until the transition is over, then in that same
// update puts it behind the lure as view 8.
TEST_F(GameViewModes, ViewSixWaitsThenBecomesEight) {
  level.water = 0.0f;
  CClassed lure(&g_entityClass_CCharacter);
  lure.setPosition(CVector(0, -3, 30));
  view.position = CVector(0, 6, 0);
  view.enterFishingCamera(&lure, 4, 0.5f);
  run(16);
  view.requestSubMode(6, nullptr, -1.0f, 0);
  ASSERT_EQ(view.fishingView, 6);
  EXPECT_EQ(view.transitionTime, 1.0f);
  const CVector still = view.position;
  const CEulerAngles stillAngles = view.angles;
  for (int32_t frame = 1; frame < 32; ++frame) {
    view.update(kFrame);
    ASSERT_EQ(view.fishingView, 6);
    expectVectorNear(view.position, still, 0.0f);
    EXPECT_EQ(view.angles.y, stillAngles.y);
  }
  view.update(kFrame);
  EXPECT_EQ(view.fishingView, 8);
  // Behind the lure on the way from the angler seen from above: lure +
  // (0, 0.5, 0) - 2 d, d level.
  expectVectorNear(view.position, CVector(0, -2.5f, 28.0f), 1e-4f);
}

// A lure deep in the water near the boat is watched from behind it, half a
// foot over it, looking ahead and a little down past it: along the slant from
// the angler on the deck down to it the camera stood over the lure and looked
// straight down at the bottom. The lure views' collision counts the angler's
// boat (the camera must not sit in the hull), the standard camera's does not.
TEST_F(GameViewModes, ALureDeepNearTheBoatIsWatchedFromBehindNotFromAbove) {
  level.water = 0.0f;
  level.ground = -100.0f;
  CClassed lure(&g_entityClass_CCharacter);
  CClassed boat(&g_entityClass_CCharacter);
  boat.setFlags(boat.getFlags() | kActorFlagCollidable);
  angler->vehicle = &boat;
  angler->setPosition(CVector(0, 3, 0));  // on the deck, 3 feet over the water
  lure.setPosition(CVector(0, -12, 6));   // 12 feet down, 6 feet out
  view.reset(angler.get());
  fish(lure);
  for (const int32_t sub : {8, 12}) {
    SCOPED_TRACE(sub);
    view.requestSubMode(sub, nullptr, -1.0f, 0);
    view.update(kFrame);
    const CVector expected = sub == 8 ? CVector(0, -11.5f, 4.0f) : CVector(2.0f, -11.5f, 6.0f);
    expectVectorNear(view.position, expected, 1e-3f);
    EXPECT_NEAR(view.angles.x, std::atan2(0.5f, 2.0f), 1e-3f);  // 14 degrees down, not 70
    for (CActorBase* ignored : level.ignored) EXPECT_NE(ignored, &boat);
  }
  view.setCameraMode(eCameraStandard);
  run(1);
  bool boatIgnored = false;
  for (CActorBase* ignored : level.ignored) boatIgnored |= ignored == &boat;
  EXPECT_TRUE(boatIgnored);
}

// View 8 follows the lure underwater; view 12 swings to the side while the
// lure is within 30 feet of the angler and stands off by the fish's length.
TEST_F(GameViewModes, UnderwaterViewsFrameTheLure) {
  level.water = 0.0f;
  CClassed lure(&g_entityClass_CCharacter);
  angler->hasFish = true;
  angler->fish.length = 1.5f;
  struct SCase {
    int32_t view;
    float lureZ;
    CVector expected;  // with the bobbing still at 0 in the first update
  };
  const SCase cases[] = {
      {8, 20.0f, {0, -2.5f, 18.0f}},
      {12, 20.0f, {3.5f, -2.5f, 20.0f}},  // d (0, 0, 1) turned to (-1, 0, 0), 2 + 1.5 back
      {12, 40.0f, {0, -2.5f, 36.5f}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.view);
    angler->setPosition(CVector(0, -3, 0));
    lure.setPosition(CVector(0, -3, c.lureZ));
    view.reset(angler.get());
    fish(lure);
    view.requestSubMode(c.view, nullptr, -1.0f, 0);
    view.update(kFrame);
    expectVectorNear(view.position, c.expected, 1e-4f);
    expectLooksAlong(view, lure.getPosition() - view.position);
    EXPECT_EQ(view.lookTarget, &lure);
    EXPECT_FALSE(view.pushedByCollision);
  }
  // The bobbing then moves it: view 8 keeps it within the wobbles' reach.
  run(20);
  EXPECT_LT(view.position.distanceTo(CVector(0, -2.5f, 36.5f)), 1.0f);
}

// The underwater probe: a ledge met from 5 feet below takes the camera 0.75
// under it when that is clear of the ground; otherwise a ledge above it
// takes the camera 0.75 over it when that is still well under water.
TEST_F(GameViewModes, UnderwaterProbeMovesTheCamera) {
  level.water = 0.0f;
  CClassed lure(&g_entityClass_CCharacter);
  struct SCase {
    std::vector<float> ledges;
    float ground;
    bool pushed;
    float y;
  };
  const SCase cases[] = {
      {{-4.0f}, -10.0f, true, -4.75f},
      {{-4.0f, -2.0f}, -4.5f, true, -1.25f},
      {{-4.0f}, -4.5f, false, -3.0f},
      {{}, -10.0f, false, -3.0f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.y);
    level.planes.clear();
    for (float y : c.ledges) level.planes.push_back({1, y});
    level.ground = c.ground;
    angler->setPosition(CVector(0, -3.5f, 0));
    lure.setPosition(CVector(0, -3.5f, 20));
    view.reset(angler.get());
    fish(lure);
    view.requestSubMode(8, nullptr, -1.0f, 0);
    view.update(kFrame);
    EXPECT_EQ(view.pushedByCollision, c.pushed);
    expectVectorNear(view.position, CVector(0, c.y, 18), 1e-4f);
    expectLooksAlong(view, lure.getPosition() - view.position);
  }
}

// Under the water every fishing view keeps the camera its radius (0.75 ft)
// over the bottom at its own place, looking at the lure: over a bottom just
// under the lure the frame's point would put it in the ground (the lure's
// 0.5 ft lift, the fish-on view's downward directions), and in water too
// shallow for the 0.5 ft under the surface it rises above that instead.
TEST_F(GameViewModes, UnderwaterViewsStayOffTheBottom) {
  level.water = 0.0f;
  CClassed lure(&g_entityClass_CCharacter);
  angler->hasFish = true;
  angler->fish.length = 1.5f;
  angler->fish.heading = 0.7f;
  struct SCase {
    int32_t view;
    float lureY;
    float ground;
  };
  const SCase cases[] = {
      {8, -3.5f, -3.6f},  {10, -3.5f, -3.6f}, {12, -3.5f, -3.6f},
      {13, -3.0f, -3.5f}, {13, -0.3f, -0.6f}, {8, -0.3f, -0.6f},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "view " << c.view << " ground " << c.ground);
    level.ground = c.ground;
    angler->setPosition(CVector(0, 0, 0));
    lure.setPosition(CVector(0, c.lureY, 40));
    view.reset(angler.get());
    fish(lure);
    view.requestSubMode(c.view, nullptr, -1.0f, 0);
    // At least the radius over the bottom while under the water; over the
    // shallows, where it rises to the surface, still well clear of it.
    float lowest = 1000.0f;
    float lowestUnder = 1000.0f;
    for (int32_t frame = 0; frame < 32 * 60; ++frame) {
      // Steps as uneven as a slow machine's: 1/16 s, then a millisecond.
      view.update(frame % 2 == 0 ? 1.0f / 16.0f : 1.0f / 1024.0f);
      const float over = view.position.y - c.ground;
      lowest = std::min(lowest, over);
      if (view.position.y < level.water) lowestUnder = std::min(lowestUnder, over);
      // Turned to the lure after the lift (the bobbing views turn later).
      if (c.view == 13 && frame == 0) expectLooksAlong(view, lure.getPosition() - view.position);
    }
    EXPECT_GE(lowestUnder, 0.75f - 1e-4f);
    EXPECT_GT(lowest, 0.5f);
    EXPECT_LT(lowest, 1.0f);  // the view did come down to the bottom
  }
}

// Above the water the probe is a sphere coming down from 5 feet over the
// camera: under a dock the camera ends up on top of it.
TEST_F(GameViewModes, SurfaceProbeLiftsTheCameraOverADock) {
  level.water = 0.0f;
  CClassed lure(&g_entityClass_CCharacter);
  angler->setPosition(CVector(0, -2, 0));
  lure.setPosition(CVector(0, -2, 20));
  fish(lure);
  view.requestSubMode(7, nullptr, -1.0f, 0);
  view.update(kFrame);
  ASSERT_EQ(view.fishingView, 9);
  view.resetCamera();
  view.update(kFrame);
  // lure + (0, 2, 0) - 4.5 d, at least 0.5 over the water.
  expectVectorNear(view.position, CVector(0, 0.5f, 15.5f), 1e-4f);
  level.planes.push_back({1, 1.5f});
  view.resetCamera();
  view.update(kFrame);
  EXPECT_TRUE(view.pushedByCollision);
  expectVectorNear(view.position, CVector(0, 2.25f, 15.5f), 1e-4f);
  EXPECT_EQ(level.sweeps, 2);
}

// The fish-on view jumps, when its timer runs out, to the fish's length plus
// 2 feet from the lure along one of its six directions turned by the fish's
// heading, then follows with the bobbing.
TEST_F(GameViewModes, FishOnViewCirclesTheHookedFish) {
  level.water = 0.0f;
  level.ground = -100.0f;
  CClassed lure(&g_entityClass_CCharacter);
  lure.setPosition(CVector(0, -20, 30));
  angler->hasFish = true;
  angler->fish.length = 2.5f;
  angler->fish.heading = 0.5f;
  fish(lure);
  view.requestSubMode(13, nullptr, -1.0f, 0);
  view.update(kFrame);
  EXPECT_NEAR(view.position.distanceTo(lure.getPosition()), 4.5f, 1e-4f);
  expectLooksAlong(view, lure.getPosition() - view.position);
  EXPECT_GE(view.fishCamTimer, 2.5f);
  EXPECT_LT(view.fishCamTimer, 5.0f);
  // The direction is a table row turned by the fish's heading.
  const CVector raw[6] = {{1, -0.7f, 0.4f}, {-1, 0.2f, -0.6f}, {1, 0.4f, -0.3f},
                          {-1, 0.8f, 0.2f}, {1, -1.5f, 0.6f}, {-1, 0.3f, 0.9f}};
  CVector row = raw[view.fishCamDirectionIndex];
  row.normalize();
  const float c = std::cos(0.5f);
  const float s = std::sin(0.5f);
  const CVector turned(row.x * c + row.z * s, row.y, -row.x * s + row.z * c);
  const CVector& dir = view.fishCamDirection;
  EXPECT_NEAR(std::fabs(dir.dot(turned)), 1.0f, 1e-5f);
  const int32_t index = view.fishCamDirectionIndex;
  // A new direction each time the timer runs out, never the same twice.
  view.fishCamTimer = kFrame / 2.0f;
  view.update(kFrame);
  EXPECT_NE(view.fishCamDirectionIndex, index);
  // Without a fish nothing moves.
  angler->hasFish = false;
  const CVector still = view.position;
  view.fishCamTimer = 0.0f;
  view.update(kFrame);
  expectVectorNear(view.position, still, 0.0f);
}

// The hook-set view faces the angler from "Standard Distance" x 2 in front.
TEST_F(GameViewModes, HookSetViewFacesTheAngler) {
  CClassed lure(&g_entityClass_CCharacter);
  lure.setPosition(CVector(0, -2, 30));
  fish(lure);
  EXPECT_FALSE(view.facesTheAngler()) << "behind the angler";
  view.requestSubMode(15, nullptr, -1.0f, 0);
  view.update(kFrame);
  // The pivot 1 to the angler's right as seen from the front, 5.5 up.
  expectVectorNear(view.position, CVector(-1, 5.5f, 10), 1e-4f);
  expectLooksAlong(view, CVector(0, 0, -1));
  // What stands between it and the angler (the boat's map unit on the bow)
  // is left out of this view's picture.
  EXPECT_TRUE(view.facesTheAngler());
}

// The view facing the angler keeps its own camera clear from the angler
// it frames, not from the lure the views before it followed: a wall behind
// the angler, between him and a lure left behind him, leaves the camera in
// front of him (pulled from the lure it stood behind the wall, at his back),
// and the angler himself is left out of the camera's line.
TEST_F(GameViewModes, HookSetViewKeepsClearFromTheAnglerNotFromALureBehindHim) {
  CClassed lure(&g_entityClass_CCharacter);
  lure.setPosition(CVector(0, -2, -10));
  level.planes.push_back({2, -5.0f});
  angler->setFlags(angler->getFlags() | kActorFlagCollidable);
  // The lure followed under the water first.
  fish(lure);
  view.requestSubMode(8, nullptr, -1.0f, 0);
  run(5);
  ASSERT_EQ(view.lookTarget, &lure);
  view.requestSubMode(15, nullptr, -1.0f, 0);
  run(30);
  expectVectorNear(view.position, CVector(-1, 5.5f, 10), 1e-4f);
  EXPECT_NE(std::find(level.ignored.begin(), level.ignored.end(), angler.get()), level.ignored.end());
}

// A jump in slow motion: the time divisor grows by 0.05, 0.0525, ... each
// update while the slow motion lasts, never above 20, then falls back to 1.
TEST_F(GameViewModes, FishJumpSlowMotion) {
  CClassed lure(&g_entityClass_CCharacter);
  CClassed jumper(&g_entityClass_CFish);
  lure.setPosition(CVector(0, -2, 30));
  jumper.setPosition(CVector(2, 1, 30));
  for (float value : {1.0f, 100.0f}) {
    SCOPED_TRACE(value);
    view.reset(angler.get());
    fish(lure);
    // A seed whose first draw is above 0.8 starts the slow motion.
    do {
      ++randomSeed;
      const uint32_t seed = randomSeed;
      const bool slow = randomUnit() > 0.8f;
      randomSeed = seed;
      if (slow) break;
    } while (true);
    view.requestSubMode(16, &jumper, value, 0);
    ASSERT_EQ(view.slowMotionTime, 0.4f * value);
    float expected = 1.0f;
    float increment = 0.05f;
    float top = 1.0f;
    int32_t slowUpdates = 0;
    while (view.slowMotionTime > 0.0f) {
      view.update(kFrame);
      expected = std::min(expected + increment, 20.0f);
      increment *= 1.05f;
      ++slowUpdates;
      ASSERT_NEAR(view.timeScaleFactor, expected, 1e-3f);
      top = std::max(top, view.timeScaleFactor);
    }
    EXPECT_EQ(slowUpdates, static_cast<int32_t>(std::ceil(0.4f * value / kFrame)));
    EXPECT_LE(top, 20.0f);
    if (value > 50.0f) {
      EXPECT_EQ(top, 20.0f);
    }
    EXPECT_NEAR(g_timeScaleManager->getMasterTimeFactor(), 1.0f / view.timeScaleFactor, 1e-6f);
    run(200);
    EXPECT_EQ(view.timeScaleFactor, 1.0f);
    expectLooksAlong(view, jumper.getPosition() - view.position);
  }
  // The first two steps are exactly 0.05 and 0.0525 (1.05 and 1.1025).
  view.reset(angler.get());
  fish(lure);
  view.requestSubMode(16, &jumper, 1.0f, 0);
  view.slowMotionTime = 1.0f;
  view.slowMotionStep = 0.05f;
  view.update(kFrame);
  EXPECT_NEAR(view.timeScaleFactor, 1.05f, 1e-6f);
  view.update(kFrame);
  EXPECT_NEAR(view.timeScaleFactor, 1.1025f, 1e-6f);
}

// The bobbing: a cycle rises from 0 to twice the amplitude and back over its
// period, each cycle the other way, half the drawn size; switched on with no
// period it starts a cycle and adds nothing.
TEST(CameraWobble, CyclesAlternateAndStartClean) {
  SCameraWobble w = {2.0f, 2.0f, 0.4f, 0.4f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, true, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(evaluateWobble(w, 0.25f, -1.0f), 0.0f);
  EXPECT_EQ(w.period, 2.0f);
  EXPECT_NEAR(w.amplitude, 0.2f, 1e-6f);
  EXPECT_NEAR(evaluateWobble(w, 1.0f, -1.0f), 0.4f, 1e-6f);   // half way: 2 x 0.2
  EXPECT_NEAR(evaluateWobble(w, 0.5f, -1.0f), 0.2f, 1e-6f);   // three quarters
  EXPECT_EQ(evaluateWobble(w, 0.5f, -1.0f), 0.0f);            // the cycle ends
  EXPECT_NEAR(w.amplitude, -0.2f, 1e-6f);
  EXPECT_NEAR(evaluateWobble(w, 1.0f, -1.0f), -0.4f, 1e-6f);
  // At the stop threshold's speed the generator switches off at the end.
  EXPECT_EQ(evaluateWobble(w, 1.0f, 3.0f), 0.0f);
  EXPECT_FALSE(w.active);
  EXPECT_EQ(evaluateWobble(w, 1.0f, -1.0f), 0.0f);
}

// The orbit camera circles its target at its radius and height, looking at
// it, and hands back to the normal camera when its time runs out.
TEST_F(GameViewModes, OrbitCircles) {
  CClassed post(&g_entityClass_CCharacter);
  post.setPosition(CVector(10, 0, 10));
  view.setCameraModeOrbit(&post, 8.0f, 0.25f, 0.0f, 3.0f, 0.0f);
  view.update(1.0f);  // a quarter turn
  expectVectorNear(view.position, CVector(18, 3, 10), 1e-4f);
  expectLooksAlong(view, CVector(-8, -3, 0));
  view.orbitTimeLeft = 0.5f;
  view.update(1.0f);
  EXPECT_EQ(view.scriptedCamera, 0);
}

// The path camera runs eased along its path (slow off the start and into the
// end); at the end a path that does not loop stops, a looping one starts
// over. The field of view is the path's focal length.
TEST_F(GameViewModes, PathCameraEasesAndLoops) {
  struct SCase {
    int32_t loop;
    float afterSeconds;  // of path parameter, at speed 1
    float expectedTime;
  };
  const SCase cases[] = {{kSplineLoopNone, 0.25f, 0.25f},
                         {kSplineLoopNone, 1.25f, 1.0f},
                         {kSplineLoopWrap, 1.25f, 0.25f},
                         {kSplineLoopPingPong, 1.25f, 0.25f}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.afterSeconds);
    auto* path = new CCameraPathActor();
    path->setName("Cam");
    path->loopType = c.loop;
    path->setKeyCount(2);
    path->getKey(0)->position = CVector(0, 3, 0);
    path->getKey(1)->position = CVector(10, 3, 0);
    path->getCameraKey(0)->focalLength = 20.0f;
    path->getCameraKey(1)->focalLength = 80.0f;
    String error;
    ASSERT_TRUE(path->setup(error, nullptr)) << error.c_str();
    ASSERT_EQ(path->getTotalTime(), 1.0f);
    view.reset(angler.get());
    view.setCameraPathActor(path, 0.0f, 0.0f, false);
    for (float t = 0.0f; t < c.afterSeconds; t += 0.25f) view.update(0.25f);
    EXPECT_NEAR(view.pathTime, c.expectedTime, 1e-5f);
    // Eased: length x (0.5 + 0.5 cos(pi t / length - pi)).
    const float eased = 0.5f + 0.5f * std::cos(kMathPi * c.expectedTime - kMathPi);
    CVector at;
    CEulerAngles orient;
    float focal = 0.0f;
    path->getPoseAtTime(eased, &at, &orient, &focal);
    expectVectorNear(view.position, at, 1e-4f);
    EXPECT_NEAR(view.fieldOfView, focal, 1e-3f);
    view.reset(nullptr);
    delete path;
  }
}

// A path set with a transition flies the camera onto it: with the path
// standing at its start, (0, 3, 0), a camera at (0, 3, -10) set on it with
// a 1-s transition is a quarter, a half, three quarters of the way after
// each 0.25-s update, and on the path once the transition has run out.
TEST_F(GameViewModes, PathCameraBlendsInOverItsTransition) {
  auto* path = new CCameraPathActor();
  path->setName("Cam");
  path->setKeyCount(2);
  path->getKey(0)->position = CVector(0, 3, 0);
  path->getKey(1)->position = CVector(10, 3, 0);
  String error;
  ASSERT_TRUE(path->setup(error, nullptr)) << error.c_str();
  CVector onPath;
  CEulerAngles pathTurn;
  float focal = 0.0f;
  path->getPoseAtTime(0.0f, &onPath, &pathTurn, &focal);
  expectVectorNear(onPath, CVector(0, 3, 0), 1e-5f);
  view.reset(angler.get());
  view.position = CVector(0, 3, -10);
  view.angles = CEulerAngles(0.0f, 1.0f, 0.0f);
  view.setCameraPathActor(path, 1.0f, 0.0f, false, 0.0f);
  EXPECT_EQ(view.resetState, 3);
  for (int32_t frame = 1; frame <= 4; ++frame) {
    view.update(0.25f);
    const float w = 0.25f * static_cast<float>(frame);
    expectVectorNear(view.position, CVector(0, 3, -10.0f + 10.0f * w), 1e-4f);
    EXPECT_NEAR(view.angles.y, 1.0f + wrapPi(pathTurn.y - 1.0f) * w, 1e-4f) << frame;
  }
  EXPECT_EQ(view.resetState, 0);
  view.update(0.25f);
  expectVectorNear(view.position, onPath, 1e-5f);
  // Without a transition the camera is on the path from the first update.
  view.position = CVector(0, 3, -10);
  view.setCameraPathActor(path, 0.0f, 0.0f, false, 0.0f);
  view.update(0.25f);
  expectVectorNear(view.position, onPath, 1e-5f);
  view.reset(nullptr);
  delete path;
}

// Camera 25 stands where the menu station's camera point stands, turned as
// it is, with the point's focal length as its field of view.
TEST_F(GameViewModes, MenuObjectCameraCopiesTheStationsCameraPoint) {
  CMenuActor station;
  CMenuCameraPoint point;
  point.setPosition(CVector(4, 5, 6));
  const CEulerAngles turn(0.1f, 0.7f, 0.0f);
  point.moveToEuler(nullptr, &turn);
  point.focalLength = 36.0f;
  station.cameraPoint = &point;
  view.reset(angler.get());
  view.setCameraMode(eCameraMenuObject);
  view.setMenuCameraObject(&station);
  view.update(kFrame);
  expectVectorNear(view.position, CVector(4, 5, 6), 1e-5f);
  EXPECT_NEAR(view.angles.x, 0.1f, 1e-5f);
  EXPECT_NEAR(view.angles.y, 0.7f, 1e-5f);
  EXPECT_NEAR(view.fieldOfView, 36.0f, 1e-3f);
  // A station without a camera point leaves the camera where it is.
  station.cameraPoint = nullptr;
  view.position = CVector(1, 1, 1);
  view.update(kFrame);
  expectVectorNear(view.position, CVector(1, 1, 1), 1e-5f);
  station.cameraPoint = nullptr;
  view.reset(nullptr);
}

// View 5 (a casting challenge's cast) closes on a point 20 feet short of
// the lure as the transition runs, x and z at rate 10, never dropping.
TEST_F(GameViewModes, LureApproachClosesOnAPointShortOfTheLure) {
  CClassed lure(&g_entityClass_CCharacter);
  lure.setPosition(CVector(0, 6, 40));
  view.position = CVector(0, 6, 0);
  view.enterFishingCamera(&lure, 5, 1.0f);
  float z = 0.0f;
  for (int32_t frame = 1; frame <= 2; ++frame) {
    view.update(kFrame);
    // point = camera + ((lure - 20 u) - camera) x progress, u = (0, 0, 1).
    const float point = z + (20.0f - z) * (frame * kFrame);
    z += (point - z) * 10.0f * kFrame;
    expectVectorNear(view.position, CVector(0, 6, z), 1e-5f);
    expectLooksAlong(view, lure.getPosition() - view.position);
  }
}

// View 10 watches a fish coming to the lure from the lure's far side once
// the fish is within 10 feet and closing; it counts the updates it closes.
TEST_F(GameViewModes, LureGoalViewFramesTheApproachingFish) {
  level.water = 0.0f;
  CClassed lure(&g_entityClass_CCharacter);
  angler->setPosition(CVector(0, -3, 0));
  lure.setPosition(CVector(0, -3, 20));
  fish(lure);
  view.requestSubMode(10, nullptr, -1.0f, 0);
  // The fish 30 degrees off the line beyond the lure, 6 feet away, closing.
  const CVector toFish(0.5f, 0.0f, std::sqrt(3.0f) / 2.0f);
  for (int32_t frame = 0; frame < 12; ++frame) {
    const CVector at = lure.getPosition() + toFish * (6.0f - 0.1f * frame);
    view.setLureGoalFocus(at.x, at.y, at.z, 5.0f);
    view.resetCamera();
    view.update(kFrame);
    EXPECT_EQ(view.lureGoalFrames, frame);
    if (frame > 0) {
      // Behind the lure as seen from the fish: lure + (0, 0.5, 0) - 2 d.
      expectVectorNear(view.position, CVector(-1.0f, -2.5f, 20.0f - std::sqrt(3.0f)), 1e-4f);
    }
  }
  // A fish that turns away starts the count again; a far one is not framed.
  view.setLureGoalFocus(3.0f, -3.0f, 20.0f, 5.0f);
  view.update(kFrame);
  EXPECT_EQ(view.lureGoalFrames, 0);
  view.setLureGoalFocus(0.0f, -3.0f, 21.0f, 12.0f);
  view.resetCamera();
  view.update(kFrame);
  expectVectorNear(view.position, CVector(0, -2.5f, 18), 1e-4f);
}

// View 11 (asked for as 10 while in 9) stands above the water on the far side
// of the lure from a near fish, else behind the lure as seen from the angler.
TEST_F(GameViewModes, SurfaceLureGoalViewStandsOffFromTheFish) {
  level.water = 0.0f;
  CClassed lure(&g_entityClass_CCharacter);
  angler->setPosition(CVector(0, -1, 0));
  lure.setPosition(CVector(0, -1, 20));
  fish(lure);
  view.requestSubMode(9, nullptr, -1.0f, 0);
  view.requestSubMode(10, nullptr, -1.0f, 0);
  ASSERT_EQ(view.fishingView, 11);
  struct SCase {
    CVector fish;
    float value;
    CVector expected;  // lure + (0, 2, 0) - 4.5 d, at least 0.5 over the water
  };
  const SCase cases[] = {
      {{3, -1, 20}, 5.0f, {-4.5f, 1.0f, 20.0f}},
      {{3, -1, 20}, 15.0f, {0.0f, 1.0f, 15.5f}},
  };
  for (const SCase& c : cases) {
    view.setLureGoalFocus(c.fish.x, c.fish.y, c.fish.z, c.value);
    view.resetCamera();
    view.update(kFrame);
    expectVectorNear(view.position, c.expected, 1e-4f);
    expectLooksAlong(view, lure.getPosition() - view.position);
  }
}

// The angler's own view: behind the angler at "Standard Distance", turned by
// a fifth of the aim angles, the pivot lowered by the aim pitch and moved
// sideways by the aim heading (half as much again to the left).
TEST_F(GameViewModes, AnglersOwnViewFollowsTheAim) {
  CClassed lure(&g_entityClass_CCharacter);
  lure.setPosition(CVector(0, -3, 20));
  angler->aimPitch = 10.0f;
  angler->aimHeading = -20.0f;
  fish(lure);
  view.requestSubMode(12, nullptr, -1.0f, 0);
  view.toggleAnglerView();
  ASSERT_EQ(view.fishingView, 14);
  view.update(kFrame);
  const float heading = 4.0f * kDegrees;
  const float pitch = -2.0f * kDegrees;
  const CVector offset(1.0f - 1.5f * 20.0f * kDegrees, 5.5f - 10.0f * kDegrees, 0.0f);
  const CVector pivot(offset.x * std::cos(heading), offset.y, -offset.x * std::sin(heading));
  const CVector forward(std::sin(heading) * std::cos(pitch), -std::sin(pitch), std::cos(heading) * std::cos(pitch));
  expectVectorNear(view.pivot, pivot, 1e-4f);
  expectVectorNear(view.position, pivot - forward * 5.0f, 1e-4f);
  expectLooksAlong(view, forward);
}

// The hook-set close-up frames the fish of interest, 1.5 above it for the
// close framing, from in front of the angler, closing by 0.1 feet a update.
TEST_F(GameViewModes, HookSetCloseUpFramesTheFish) {
  CClassed lure(&g_entityClass_CCharacter);
  CClassed hooked(&g_entityClass_CFish);
  lure.setPosition(CVector(0, -2, 30));
  hooked.setPosition(CVector(2, -1, 6));
  fish(lure);
  view.requestHookSetCloseUp();
  view.requestSubMode(15, &hooked, -1.0f, 2);
  view.update(kFrame);
  expectVectorNear(view.pivot, CVector(2, 0.5f, 6), 1e-5f);
  EXPECT_NEAR(view.desiredDistance, 9.9f, 1e-5f);
  expectVectorNear(view.position, CVector(-1, 5.5f, 9.9f), 1e-4f);
  expectLooksAlong(view, view.pivot - view.position);
}

// View 17 (a jump asked for in the angler's view) looks from a foot past the
// angler's head towards the lure and widens with the distance.
TEST_F(GameViewModes, JumpSeenFromTheAnglersHead) {
  CClassed lure(&g_entityClass_CCharacter);
  CClassed jumper(&g_entityClass_CFish);
  lure.setPosition(CVector(0, 6.5f, 21));
  fish(lure);
  view.requestSubMode(12, nullptr, -1.0f, 0);
  view.toggleAnglerView();
  view.update(kFrame);
  view.requestSubMode(16, &jumper, 1.0f, 0);
  ASSERT_EQ(view.fishingView, 17);
  view.update(kFrame);
  expectVectorNear(view.position, CVector(0, 6.5f, 1), 1e-4f);
  expectLooksAlong(view, CVector(0, 0, 1));
  EXPECT_EQ(view.lookTarget, angler.get());
  // The field of view heads for 23 + 0.9 x 20 at rate 2.
  EXPECT_NEAR(view.fieldOfView, 23.0f + 18.0f * 2.0f * kFrame, 1e-4f);
}

// A fish-on camera pushed by the level to nearer the lure than the fish is
// long stands off behind the lure as seen from the angler, fish length + 2
// away, and keeps that side for a while.
TEST_F(GameViewModes, FishOnViewStandsOffWhenPushedIn) {
  level.water = 0.0f;
  CClassed lure(&g_entityClass_CCharacter);
  lure.setPosition(CVector(0, -20, 30));
  angler->hasFish = true;
  angler->fish.length = 6.0f;
  angler->fish.heading = 0.0f;
  // A seed that picks direction 4, (1, -1.5, 0.6), after the timer's draw.
  for (;;) {
    ++randomSeed;
    const uint32_t seed = randomSeed;
    fRand(2.5f, 5.0f);
    int32_t index = 0;
    while (index == 0) index = iRand(0, 5);
    randomSeed = seed;
    if (index == 4) break;
  }
  // A floor 4 feet under the lure: the sweep from the lure meets it (the
  // direction turns round, the sign rule keeps the side), and the probe
  // coming down onto the camera stops on it, 5.89 feet from the lure.
  level.planes.push_back({1, -24.0f});
  fish(lure);
  view.requestSubMode(13, nullptr, -1.0f, 0);
  view.update(kFrame);
  EXPECT_EQ(view.fishCamDirectionIndex, 4);
  EXPECT_TRUE(view.pushedByCollision);
  EXPECT_TRUE(view.fishCamDirectionFixed);
  const CVector away = CVector(0, -20, 30) * (1.0f / std::sqrt(1300.0f));
  expectVectorNear(view.position, CVector(0, -20, 30) - away * 8.0f, 1e-4f);
  EXPECT_NEAR(view.distance, 8.0f, 1e-4f);
  expectLooksAlong(view, away);
  EXPECT_GE(view.fishCamTimer, 2.5f);
}

}  // namespace
