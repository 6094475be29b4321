#include "fishing/cast_reel_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "catalogue_writer.h"
#include "core/game.h"
#include "core/item.h"
#include "core/profile.h"
#include "core/wind_water.h"
#include "fishing/fishing_rod.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "hud/hud_sources.h"
#include "platform/rumble.h"
#include "scene/display_list.h"
#include "scene/display_prims.h"
#include "world/portal_set.h"
#include "tackle_content.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;

// The angler as the tackle sees it: a position, a facing, hero or not.
class CStandInAngler : public ICastHolder {
 public:
  CVector getHolderPosition() const override { return position; }
  CVector getHolderFacing() const override { return facing; }
  bool isHeroHolder() const override { return hero; }
  int32_t getPadSlot() const override { return 0; }
  bool getCastAim(CVector&) const override { return false; }

  CVector position{0, 0, 0};
  CVector facing{0, 0, 1};
  bool hero = true;
};

// A lure, a tip node and a line around one controller, with no lake loaded:
// water at 0 and a bottom far below (the portal set's bounds).
class CastReelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBounds = gPortalSet->bounds;
    gPortalSet->bounds = CBoundingBox(CVector(-5000, -999, -5000), CVector(5000, 100, 5000));
    savedProfile = gPlayerProfile;
    gPlayerProfile = nullptr;
    item.kind = kItemLure;
    std::strcpy(item.name, "Test Crank");
    lure.setLureItem(&item);
    line.bind(&controller, &lure.node, &tip);
    g_rumbleTable->bind(0, true);
  }
  void TearDown() override {
    g_rumbleTable->bind(0, false);
    gPortalSet->bounds = savedBounds;
    gPlayerProfile = savedProfile;
  }

  // The lure lying in the water ahead of the angler, retrieve entered.
  void startRetrieveAt(const CVector& at) {
    controller.startCast(&angler, CVector(0, 0, 0));
    lure.node.position = at;
    ASSERT_TRUE(controller.setState(CCastReelController::kRetrieve));
  }

  CBoundingBox savedBounds;
  PlayerProfile* savedProfile = nullptr;
  CItemLure item;
  CLure lure;
  PhysicsNode tip{10.0f};
  CLine line;
  CStandInAngler angler;
  CCastReelController controller{&lure.node, &tip, &line};
};

TEST_F(CastReelTest, FlightLandsOnFrame41At61AndAHalfFeet) {
  // Semi-implicit steps of 1/32 s under 32 ft/s2: after n frames
  // y = 6 + (16 n - n (n + 1) / 2) / 32, which is 0.375 at n = 40 and
  // -0.406 at n = 41; z = 48 n / 32 = 61.5 at n = 41.
  tip.position.set(0, 6, 0);
  controller.startCast(&angler, CVector(0, 16, 48));
  EXPECT_EQ(controller.getState(), CCastReelController::kFlight);
  int32_t landed = 0;
  for (int32_t frame = 1; frame <= 60 && landed == 0; ++frame) {
    controller.update(kFrame);
    EXPECT_FALSE(controller.isLureHome());
    if (lure.node.position.y < 0.0f) landed = frame;
  }
  EXPECT_EQ(landed, 41);
  EXPECT_FLOAT_EQ(lure.node.position.z, 61.5f);
  EXPECT_NEAR(lure.node.position.y, 6.0f - 205.0f / 32.0f, 1e-4f);
  EXPECT_FLOAT_EQ(lure.getPosition().z, 61.5f);
  EXPECT_GT(line.getNodeCount(), 0);
  // Every flight frame rumbles the hero's pad for 0.1 s.
  EXPECT_FLOAT_EQ(g_rumbleTable->records[0].timeLeft, 0.1f);
  // The rod lands it: 61.5 - 7 = 54.5 rounds away from zero to a 55-ft cast.
  ASSERT_TRUE(controller.setState(CCastReelController::kRetrieve));
  EXPECT_EQ(controller.forward, CVector(0, 0, 1));
  EXPECT_EQ(controller.side, CVector(1, 0, -0.0f));
  EXPECT_FLOAT_EQ(controller.getLureDistance(), 54.5f);
  EXPECT_EQ(controller.getLureDistanceFeet(), 55);
}

TEST_F(CastReelTest, WindBlowsOnTheCastOnlyInTheSecondGameMode) {
  // Half the wind as a force on a mass of 1: 10 ft/s of wind along x for
  // 32 frames moves the lure 0.5 x 10 x (1 + ... + 32) / 32 / 32 = 2.578 ft.
  g_windSim.setWind(0.0f, 10.0f);
  const CVector wind = g_windSim.getWindVector();
  PlayerProfile profile;
  struct Case {
    int32_t difficulty;
    float drift;
  } cases[] = {{0, 0.0f}, {1, 0.5f * 528.0f / 1024.0f}};
  for (const Case& c : cases) {
    profile.difficulty = c.difficulty;
    gPlayerProfile = &profile;
    tip.position.set(0, 100, 0);
    controller.startCast(&angler, CVector(0, 0, 0));
    for (int32_t frame = 0; frame < 32; ++frame) controller.update(kFrame);
    const CVector drift(lure.node.position.x, 0, lure.node.position.z);
    EXPECT_NEAR(drift.length(), c.drift * wind.length(), 1e-3f) << c.difficulty;
  }
  // The casting challenge blows in any game mode.
  profile.difficulty = 0;
  {
    CGame game;
    ASSERT_EQ(getGame(), &game);
    game.levelKind = eLevelKind_Casting;
    controller.startCast(&angler, CVector(0, 0, 0));
    for (int32_t frame = 0; frame < 32; ++frame) controller.update(kFrame);
    const CVector drift(lure.node.position.x, 0, lure.node.position.z);
    EXPECT_NEAR(drift.length(), 0.5f * 528.0f / 1024.0f * wind.length(), 1e-3f);
  }
  g_windSim.setWind(0.0f, 0.0f);
}

TEST_F(CastReelTest, TensionApproachesTheReelRatioAtHalfPerSecond) {
  // Reel 1 on a reel of factor 1: k = 1, reached after 2 s (64 frames of
  // 1/32 s, each adding 1/64) and never passed.
  startRetrieveAt(CVector(0, -2, 60));
  SCastInput in;
  in.raw = true;
  in.reel = 1.0f;
  for (int32_t frame = 1; frame <= 80; ++frame) {
    controller.setInput(in);
    controller.update(kFrame);
    const float expected = std::min(float(frame) / 64.0f, 1.0f);
    ASSERT_FLOAT_EQ(controller.getTension(), expected) << frame;
  }
  // A reel factor of 2 halves the ratio: the tension falls back toward 0.5.
  controller.reelFactor = 2.0f;
  for (int32_t frame = 0; frame < 64; ++frame) {
    controller.setInput(in);
    controller.update(kFrame);
  }
  EXPECT_FLOAT_EQ(controller.getTension(), 0.5f);
}

TEST_F(CastReelTest, ReelFactorOfZeroOrLessGivesNoRatio) {
  // The ratio divides by the factor: zero or negative would give infinities
  // and NaN in the tension, the lure and the line.
  for (float factor : {0.0f, -1.0f}) {
    startRetrieveAt(CVector(0, -2, 60));
    controller.reelFactor = factor;
    SCastInput in;
    in.raw = true;
    in.reel = 1.0f;
    for (int32_t frame = 0; frame < 40; ++frame) {
      controller.setInput(in);
      controller.update(kFrame);
    }
    EXPECT_EQ(controller.getReelRatio(), 0.0f);
    EXPECT_EQ(controller.getTension(), 0.0f);
    EXPECT_TRUE(std::isfinite(lure.node.position.x) && std::isfinite(lure.node.position.y) &&
                std::isfinite(lure.node.position.z));
    EXPECT_TRUE(std::isfinite(line.getNodePosition(50).y));
  }
}

TEST_F(CastReelTest, SnagWiggleDriftsFlashesAndIsLostOnFrame129) {
  startRetrieveAt(CVector(0, -2, 40));
  ASSERT_TRUE(controller.setState(CCastReelController::kSnagged));
  SCastInput in;
  in.raw = true;
  // The 0.4-s wait: 13 frames of 1/32 s; pushes are not read meanwhile.
  in.stickY = -1.0f;
  for (int32_t frame = 0; frame < 13; ++frame) {
    controller.setInput(in);
    controller.update(kFrame);
    ASSERT_EQ(controller.getTension(), 0.0f);
  }
  // Held back: the position drifts 0.25 x 1/32 = 1/128 per frame.
  int32_t firstFlash = 0, firstFaster = 0, lostOn = 0;
  for (int32_t frame = 1; frame <= 140 && lostOn == 0; ++frame) {
    controller.setInput(in);
    controller.update(kFrame);
    if (controller.getLossResult() == -1) {
      lostOn = frame;
      break;
    }
    ASSERT_FLOAT_EQ(controller.getTension(), float(frame) / 128.0f) << frame;
    // The rod flashes the line from half tension on: at phase 0 the mix is
    // a third red, (0xAA, 0x60, 0x55, 0x0B).
    const uint32_t colour = CFishingRod::flashColour(std::fabs(controller.getTension()), 0.0f);
    if (firstFlash == 0 && colour != CFishingRod::kLineColour) {
      firstFlash = frame;
      EXPECT_EQ(colour, 0xAA60550Bu);
    }
    if (firstFaster == 0 && controller.getTension() >= 0.95f) firstFaster = frame;
  }
  EXPECT_EQ(firstFlash, 64);
  EXPECT_EQ(firstFaster, 122);  // 0.95 x 128 = 121.6
  EXPECT_EQ(lostOn, 129);
}

TEST_F(CastReelTest, EightPushesWithTheMotionFreeTheLure) {
  startRetrieveAt(CVector(0, -2, 40));
  ASSERT_TRUE(controller.setState(CCastReelController::kSnagged));
  controller.snagWait = 0.0f;
  SCastInput in;
  in.raw = true;
  in.stickY = -1.0f;  // starts the wiggle toward +1
  controller.setInput(in);
  controller.update(kFrame);
  EXPECT_FLOAT_EQ(controller.snagSpeed, 0.25f);
  // Each push the way the position moves turns it back, 0.25 faster.
  for (int32_t push = 1; push <= 8; ++push) {
    EXPECT_EQ(controller.getLossResult(), 0) << push;
    in.stickY = controller.snagSpeed > 0.0f ? 1.0f : -1.0f;
    controller.setInput(in);
    controller.update(kFrame);
    if (push < 8) {
      EXPECT_FLOAT_EQ(std::fabs(controller.snagSpeed), 0.25f * float(push + 1)) << push;
      EXPECT_EQ(controller.snagReversals, 8 - push);
    }
  }
  EXPECT_EQ(controller.getLossResult(), 1);
}

TEST_F(CastReelTest, LureHomeStrictlyWithinSevenAndAHalfFeet) {
  struct Case {
    float z;
    int32_t state;
    bool home;
  } cases[] = {{7.5f, CCastReelController::kRetrieve, false},
               {7.49f, CCastReelController::kRetrieve, true},
               {7.2f, CCastReelController::kSnagged, true},
               {20.0f, CCastReelController::kRetrieve, false}};
  for (const Case& c : cases) {
    controller.reset();
    startRetrieveAt(CVector(0, -2, c.z));
    if (c.state != CCastReelController::kRetrieve) controller.setState(c.state);
    controller.update(0.0f);
    EXPECT_EQ(controller.isLureHome(), c.home) << c.z;
  }
  // Never in flight.
  controller.reset();
  tip.position.set(0, 0.2f, 0);
  controller.startCast(&angler, CVector(0, 0, 0));
  controller.update(0.0f);
  EXPECT_FALSE(controller.isLureHome());
}

TEST_F(CastReelTest, OnlyRetrieveFishOnAndSnagStatesAreEntered) {
  for (int32_t s : {0, 1, 2, 6, -1}) {
    EXPECT_FALSE(controller.setState(s)) << s;
    EXPECT_EQ(controller.getState(), CCastReelController::kIdle);
  }
}

TEST_F(CastReelTest, CastTimingGradesByDifficulty) {
  PlayerProfile profile;
  gPlayerProfile = &profile;
  struct Case {
    int32_t difficulty;
    float t;
    int32_t side;
    int32_t distance;
  } cases[] = {{0, -0.01f, 2, -2}, {0, 0.0f, 1, -2},   {0, 0.075f, 0, -2}, {0, 0.3f, 1, -2},
               {0, 0.31f, 2, -2},  {0, 0.7f, 2, -1},   {0, 0.775f, 2, 0},  {0, 0.93f, 2, 1},
               {0, 1.0f, 2, 1},    {0, 1.01f, 2, 2},   {1, 0.09f, 1, -2},  {1, 0.15f, 0, -2},
               {1, 0.79f, 2, -1},  {1, 0.9f, 2, 0},    {1, 0.91f, 2, 1}};
  for (const Case& c : cases) {
    profile.difficulty = c.difficulty;
    EXPECT_EQ(CCastReelController::gradeSideError(c.t), c.side) << c.difficulty << " " << c.t;
    EXPECT_EQ(CCastReelController::gradeDistanceError(c.t), c.distance) << c.difficulty << " " << c.t;
  }
}

TEST_F(CastReelTest, EachControllerMeasuresItsOwnLure) {
  // Two rods: the second's heading must follow its own lure's motion, not
  // the distance from the first rod's lure.
  CItemLure other;
  other.kind = kItemLure;
  CLure lure2;
  lure2.setLureItem(&other);
  PhysicsNode tip2{10.0f};
  CLine line2;
  CCastReelController second{&lure2.node, &tip2, &line2};
  line2.bind(&second, &lure2.node, &tip2);
  CStandInAngler angler2;
  angler2.position.set(500, 0, 0);

  startRetrieveAt(CVector(0, -2, 60));
  second.startCast(&angler2, CVector(0, 0, 0));
  lure2.node.position.set(500, -2, 60);
  ASSERT_TRUE(second.setState(CCastReelController::kRetrieve));
  second.retrieveGrace = 0.0f;
  controller.retrieveGrace = 0.0f;
  // Neither lure moves (no reel, no action, neutral buoyancy).
  for (int32_t frame = 0; frame < 4; ++frame) {
    controller.update(kFrame);
    second.update(kFrame);
  }
  // A still lure's heading turns toward its rod: straight back along -z.
  const CVector h = lure2.node.heading;
  EXPECT_NEAR(h.x, 0.0f, 1e-3f);
  EXPECT_LT(h.z, 0.0f);
  EXPECT_EQ(second.lastLurePosition, lure2.node.position);
  EXPECT_EQ(controller.lastLurePosition, lure.node.position);
}

}  // namespace

namespace {

TEST_F(CastReelTest, ReelPullsStraightToTheRodOnlyWithinTheDirectRange) {
  // The rod target is 6.5 ft ahead of the angler: (0, 0, 6.5). A lure at
  // (0, -2, 9) is 2 ft beyond the reach; one at z = 20 is 13 ft beyond.
  item.motion[5] = 2.0f;  // direct pull range
  struct Case {
    float z;
    uint8_t noDirectPull;
    bool lifted;
  } cases[] = {{9.0f, 0, true}, {20.0f, 0, false}, {9.0f, 1, false}};
  for (const Case& c : cases) {
    item.specialFlags[3] = c.noDirectPull;
    startRetrieveAt(CVector(0, -2, c.z));
    SCastInput in;
    in.raw = true;
    in.reel = 0.5f;
    controller.setInput(in);
    controller.update(kFrame);
    const CVector v = lure.node.velocity;
    CVector toRod = CVector(0, 0, 6.5f) - CVector(0, -2, c.z);
    if (!c.lifted) toRod.y = 0.0f;
    const float len = c.lifted ? toRod.length() : CVector(0, 2, 6.5f - c.z).length();
    // Straight pull: reel x the unit direction; horizontal pull: the same
    // direction with its vertical part dropped, not renormalised.
    EXPECT_NEAR(v.x, 0.0f, 1e-5f) << c.z;
    EXPECT_NEAR(v.y, 0.5f * toRod.y / len, 1e-5f) << c.z;
    EXPECT_NEAR(v.z, 0.5f * toRod.z / len, 1e-5f) << c.z;
  }
  item.specialFlags[3] = 0;
}

TEST_F(CastReelTest, RetrieveEntryRumblesTheHeroOnly) {
  startRetrieveAt(CVector(0, -2, 30));
  EXPECT_FLOAT_EQ(g_rumbleTable->records[0].timeLeft, 0.1f);
  EXPECT_GT(g_rumbleTable->records[0].leftSpeed, 0);
  g_rumbleTable->bind(0, true);  // stops the motors
  angler.hero = false;
  startRetrieveAt(CVector(0, -2, 30));
  EXPECT_EQ(g_rumbleTable->records[0].leftSpeed, 0);
}

TEST_F(CastReelTest, TugsSetTheActionAndItDecays) {
  startRetrieveAt(CVector(0, -2, 30));
  controller.motion.sideTugSpeed = 4.0f;
  controller.motion.tugPull = 3.0f;
  controller.motion.actionDecay = 6.0f;
  struct Case {
    const char* what;
    float lureX;  // offset along side (side is +x here)
    bool left, right, back, hop;
    CVector start, expected;
  } cases[] = {
      {"left at the centre", 0.0f, true, false, false, false, {}, {-4, 0, -3}},
      {"right at the centre", 0.0f, false, true, false, false, {}, {4, 0, -3}},
      // One foot out to the left leaves half the room that way.
      {"left, 1 ft left", -1.0f, true, false, false, false, {}, {-2, 0, -3}},
      {"left, 3 ft left", -3.0f, true, false, false, false, {-1, 0, -5}, {-1, 0, -3}},
      {"right capped", 0.0f, false, true, false, false, {3, 0, 0}, {4, 0, -3}},
      {"back", 0.0f, false, false, true, false, {}, {0, 0, -10}},
      {"back, hop", 0.0f, false, false, true, true, {0, 2, 0}, {0, 5, -10}},
      {"left, hop", 0.0f, true, false, false, true, {0, 1, 0}, {-4, 5, -3}},
      // No tug: 6 x 1/32 = 0.1875 toward 0, never past it.
      {"decay", 0.0f, false, false, false, false, {1, 0.1f, -2}, {0.8125f, 0, -1.8125f}},
  };
  for (const Case& c : cases) {
    lure.node.position = CVector(c.lureX, -2, 30);
    controller.motion.flags[2] = c.hop ? 1 : 0;
    controller.action = c.start;
    controller.input.tugLeft = c.left;
    controller.input.tugRight = c.right;
    controller.input.tugBack = c.back;
    controller.updateTugAction(kFrame);
    EXPECT_NEAR(controller.action.x, c.expected.x, 1e-5f) << c.what;
    EXPECT_NEAR(controller.action.y, c.expected.y, 1e-5f) << c.what;
    EXPECT_NEAR(controller.action.z, c.expected.z, 1e-5f) << c.what;
  }
}

TEST_F(CastReelTest, WaterAndBottomClamp) {
  struct Case {
    const char* what;
    float bottom, y, vy;
    uint8_t dropShot;
    float expectedY, expectedVy;
    bool onBottom;
  } cases[] = {
      {"below the floor", -3.0f, -4.0f, -2.0f, 0, -2.5f, 0.0f, true},
      {"rising below the floor keeps its speed", -3.0f, -4.0f, 1.0f, 0, -2.5f, 1.0f, true},
      {"drop-shot floor 1.5 higher", -5.0f, -4.8f, -1.0f, 1, -3.0f, 0.0f, true},
      {"just above the floor", -3.0f, -2.47f, -1.0f, 0, -2.47f, -1.0f, true},
      {"well above the floor", -3.0f, -2.0f, -1.0f, 0, -2.0f, -1.0f, false},
      {"floor above the surface is not used", 2.0f, -1.0f, -1.0f, 0, -1.0f, -1.0f, true},
      {"above the surface", -3.0f, 0.5f, 2.0f, 0, 0.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    gPortalSet->bounds.min.y = c.bottom + 1.0f;
    controller.motion.flags[0] = c.dropShot;
    lure.node.position.set(0, c.y, 20);
    lure.node.velocity.set(0, c.vy, 0);
    controller.clampToWaterAndBottom();
    EXPECT_FLOAT_EQ(lure.node.position.y, c.expectedY) << c.what;
    EXPECT_FLOAT_EQ(lure.node.velocity.y, c.expectedVy) << c.what;
    EXPECT_EQ(controller.onBottom, c.onBottom) << c.what;
  }
}

// A floating lure reeled slowly rides the surface: the clamp puts it on
// the wave of that moment, and the wave may sink a little under it before a
// fish asks whether the lure is in the water. A fish following it must not
// lose it for that (its interest would start again each time), while a lure
// in the air above the water is still out of it.
TEST_F(CastReelTest, ALureTheRetrieveHoldsAtTheSurfaceIsInTheWaterThoughTheWaveFalls) {
  // The water lies at 0 here; the wave's fall is the surface the clamp
  // used standing `wave` above it when the lure is asked.
  struct Case {
    const char* what;
    int32_t mode;
    float y;           ///< the lure node's height before the clamp
    bool clamped;      ///< the retrieve's clamp runs
    float wave;        ///< how far the surface has sunk since the clamp
    float afterwards;  ///< the lure's height when asked
    bool underwater;
  } cases[] = {
      {"held at the surface, the wave sunk under it", CLure::kModeRetrieved, 0.5f, true, 0.05f, 0.05f, true},
      {"at the surface exactly", CLure::kModeRetrieved, 0.0f, true, 0.0f, 0.0f, true},
      {"held at the surface, then lifted above it", CLure::kModeRetrieved, 0.5f, true, 0.05f, 2.8f, false},
      {"below the surface", CLure::kModeRetrieved, -2.0f, true, 0.0f, -2.0f, true},
      {"below the surface, then above it", CLure::kModeRetrieved, -2.0f, true, 0.05f, 0.05f, false},
      {"in the air in flight", CLure::kModeFlying, 0.5f, false, 0.05f, 0.05f, false},
  };
  for (const Case& c : cases) {
    lure.resetToTip(CVector(0, 5, 0));
    lure.setMode(c.mode);
    lure.node.position.set(0, c.y, 20);
    lure.node.velocity.set(0, 0, 0);
    if (c.clamped) {
      controller.clampToWaterAndBottom();
      lure.heldSurface += c.wave;
    }
    const CVector at(0, c.afterwards, 20);
    lure.moveTo(&at, nullptr);
    EXPECT_EQ(lure.isUnderwater(), c.underwater) << c.what;
  }
  // A change of mode (the lure landed in the boat, a fish on) forgets it.
  lure.setMode(CLure::kModeRetrieved);
  lure.node.position.set(0, 0.5f, 20);
  controller.clampToWaterAndBottom();
  lure.setMode(CLure::kModeIdle);
  const CVector above(0, 0.05f, 20);
  lure.moveTo(&above, nullptr);
  EXPECT_FALSE(lure.isUnderwater());
}

TEST_F(CastReelTest, GlideWithoutActionStopsTurning) {
  startRetrieveAt(CVector(0, -2, 30));
  controller.motion.flags[1] = 1;
  controller.glideAngularVelocity = 3.0f;
  controller.action.clear();
  controller.updateGlideAction(kFrame);
  EXPECT_EQ(controller.glideAngularVelocity, 0.0f);
  // A straight pull back on the angler's right starts the zig-zag to the
  // left: angle -pi/4, then a = 25 pi, one step of 1/32 s.
  lure.node.position.set(1, -2, 30);
  controller.action.set(0, 0, -2);
  controller.updateGlideAction(kFrame);
  const float a = 100.0f * 3.14159265f / 4.0f;
  const float angle = -3.14159265f / 4.0f + a * kFrame * kFrame / 2.0f;
  EXPECT_NEAR(controller.glideAngularVelocity, a * kFrame, 1e-3f);
  EXPECT_NEAR(controller.action.x, 2.0f * std::sin(angle), 1e-4f);
  EXPECT_NEAR(controller.action.z, -2.0f * std::cos(angle), 1e-4f);
}

TEST_F(CastReelTest, DropShotSinkerHangsHalfAFootDownTheLine) {
  item.specialFlags[0] = 1;
  tip.position.set(0, 0, 0);
  controller.startCast(&angler, CVector(0, 0, 0));
  // The line's last two nodes: 0.2 ft and 1.0 ft from the lure.
  lure.node.position.set(0, 0, 10);
  line.count = 2;
  line.nodes[1].position.set(0, 0, 9.8f);
  line.nodes[0].position.set(0, 0, 9.0f);
  controller.placeLure(true);
  // The point 0.5 ft down the line is (0, 0, 9.5): the offset (0, 0, 0.5)
  // stretched to 1.05.
  EXPECT_NEAR(controller.hangOffset.z, 1.05f, 1e-5f);
  EXPECT_NEAR(controller.hangOffset.length(), 1.05f, 1e-5f);
  // A line shorter than half a foot ties the point to the rod tip.
  line.count = 0;
  lure.node.position.set(0, 0.3f, 0);
  controller.placeLure(true);
  EXPECT_NEAR(controller.hangOffset.y, 1.05f, 1e-5f);
  item.specialFlags[0] = 0;
}

}  // namespace

namespace {

TEST_F(CastReelTest, DropShotDrawsItsSinkerAndTheLineToIt) {
  auto list = std::make_unique<CDisplayList>();
  // Not a drop-shot lure, no model: nothing to draw.
  EXPECT_EQ(lure.recordDrawing(*list), 0);
  item.specialFlags[0] = 1;
  // The lure at (2, -1, 10) facing -z; its sinker 1.05 ft straight below.
  lure.placeWithSinker(CVector(2, -1, 10), CVector(2, -2.05f, 10), CVector(0, 0, -5), true);
  EXPECT_NEAR(lure.getSinkerWorldPoint().y, -2.05f, 1e-5f);
  EXPECT_NEAR(lure.getSinkerWorldPoint().z, 10.0f, 1e-5f);
  EXPECT_NEAR(lure.sinkerPoint.length(), 1.05f, 1e-5f);
  const uint32_t before = list->entryCount;
  // No sinker model loaded: a sphere of 0.1 ft in 0x80FF0000, then the line.
  ASSERT_EQ(lure.recordDrawing(*list), 2);
  ASSERT_EQ(list->entryCount, before + 2);
  const auto* ball = static_cast<const CDisplayListPrim_Sphere*>(list->entries[before].userData);
  EXPECT_EQ(ball->type, uint32_t(kPrimSphere));
  EXPECT_FLOAT_EQ(ball->radius, 0.1f);
  EXPECT_EQ(ball->colour, 0x80FF0000u);
  const auto* tie = static_cast<const CDisplayListPrim_Line*>(list->entries[before + 1].userData);
  EXPECT_EQ(tie->type, uint32_t(kPrimLine));
  EXPECT_EQ(tie->colour, 0x80108010u);
  EXPECT_EQ(tie->start, CVector(2, -1, 10));
  EXPECT_NEAR(tie->end.y, -2.05f, 1e-5f);
  // The angler may hide it.
  lure.drawSinker = false;
  EXPECT_EQ(lure.recordDrawing(*list), 0);
  item.specialFlags[0] = 0;
}

}  // namespace

namespace {

TEST_F(CastReelTest, ShallowWaterIsAtMostTwoAndAHalfFeetDeep) {
  struct Case {
    float bottom;
    bool shallow;
  } cases[] = {{-2.0f, true}, {-2.5f, true}, {-2.6f, false}, {-40.0f, false}};
  for (const Case& c : cases) {
    gPortalSet->bounds.min.y = c.bottom + 1.0f;
    lure.node.position.set(3, -1, 20);
    EXPECT_EQ(controller.isLureInShallowWater(), c.shallow) << c.bottom;
  }
}

// A hooked fish that rests where the test puts it.
class CRestingFish final : public CDoNothingHookedFish {
 public:
  float getWeight() const override { return 3.6f; }
  float getStamina() const override { return 10.0f; }
  bool isExhausted() const override { return false; }
  bool isLanded() const override { return false; }
  CVector getPosition() const override { return position; }
  CVector getMouthPosition() const override { return position + CVector(0, 0.5f, -0.5f); }
  CVector getSwimDirection() const override { return CVector(0, 0, 0); }
  void setLineHeld(bool) override {}
  float getTopHeight() const override { return position.y + 0.5f; }
  void moveKeepingOrientation(const CVector& to) override { position = to; }
  bool isLiftable() const override { return false; }
  void setLinePull(const SFishLinePull&) override {}
  CVector position;
};

// The store's crankbaits dive when reeled, as the HUD's depth tells the
// player: the Deepdiver Crankbait read 0 ft through a whole retrieve when
// every store lure rode the surface.
TEST_F(CastReelTest, TheStoresCrankbaitsDiveWhenReeled) {
  std::vector<SCatalogueItemDef> items;
  buildGameCatalogue(tackleCatalogueItems(), &items);
  int32_t crankbaits = 0;
  for (const SCatalogueItemDef& def : items) {
    if (def.kind != 0 || def.ints.size() < 13 || def.ints[12] != 0 || def.floats.size() < 9) continue;
    ++crankbaits;
    for (int32_t i = 0; i < 9; ++i) item.motion[i] = def.floats[static_cast<size_t>(i)];
    controller.reset();
    startRetrieveAt(CVector(0, 0, 80));
    SCastInput in;
    in.raw = true;
    in.reel = 0.5f;
    int32_t deepest = 0;
    for (int32_t frame = 0; frame < 10 * 32; ++frame) {
      controller.setInput(in);
      controller.update(kFrame);
      deepest = std::max(deepest, gLureDepth);
    }
    EXPECT_GE(deepest, 3) << def.name;
  }
  EXPECT_GE(crankbaits, 2) << "the store's and the tackle's crankbaits";
  gLureDistance = gLureDepth = 0;
}

TEST_F(CastReelTest, TheHudReadsTheHookedFishsDistanceAndDepth) {
  // The angler at the origin over water at 0; the lure rides in the fish's
  // mouth, half a foot above and nearer than its centre. Distance: the
  // horizontal distance from the angler to the mouth, rounded, as the
  // cast's word gives its feet (the line's own distance is 7 ft less, the
  // angler's reach); depth: the surface less the mouth's height, rounded.
  struct Case {
    CVector fish;
    int32_t distance, depth;
  } cases[] = {
      {{0, -6.0f, 40.5f}, 40, 6},  // mouth (0, -5.5, 40): 40, 5.5 rounds up
      {{30.0f, -12.25f, 40.5f}, 50, 12},  // mouth (30, -11.75, 40): 50
      {{0, -0.25f, 8.0f}, 8, 0},  // mouth 0.25 above the surface, 7.5 out
  };
  for (const Case& c : cases) {
    controller.reset();
    controller.startCast(&angler, CVector(0, 0, 0));
    CRestingFish fish;
    fish.position = c.fish;
    controller.setFish(&fish);
    ASSERT_TRUE(controller.setState(CCastReelController::kFishOn));
    gLureDistance = -1;
    gLureDepth = -1;
    for (int32_t i = 0; i < 4; ++i) controller.update(kFrame);
    EXPECT_EQ(gLureDistance, c.distance) << c.fish.z;
    EXPECT_EQ(gLureDepth, c.depth) << c.fish.z;
    controller.setFish(nullptr);
  }
  gLureDistance = gLureDepth = 0;
}

// A rival's line steps in the same frame as the player's, after it: the
// panel keeps the player's lure, 40 ft out and 6 down, not the rival's.
TEST_F(CastReelTest, TheHudReadsThePlayersLineNotARivals) {
  controller.startCast(&angler, CVector(0, 0, 0));
  CRestingFish fish;
  fish.position = CVector(0, -6.0f, 40.5f);
  controller.setFish(&fish);
  ASSERT_TRUE(controller.setState(CCastReelController::kFishOn));

  CStandInAngler rival;
  rival.hero = false;
  rival.position = CVector(100, 0, 0);
  CLure rivalLure;
  rivalLure.setLureItem(&item);
  PhysicsNode rivalTip{10.0f};
  CLine rivalLine;
  CCastReelController rivals{&rivalLure.node, &rivalTip, &rivalLine};
  rivalLine.bind(&rivals, &rivalLure.node, &rivalTip);
  rivals.startCast(&rival, CVector(100, 0, 0));
  rivalLure.node.position = CVector(100, -2.0f, 6.0f);
  ASSERT_TRUE(rivals.setState(CCastReelController::kRetrieve));

  for (int32_t i = 0; i < 4; ++i) {
    controller.update(kFrame);
    rivals.update(kFrame);
    EXPECT_EQ(gLureDistance, 40) << "frame " << i;
    EXPECT_EQ(gLureDepth, 6) << "frame " << i;
  }
  controller.setFish(nullptr);
  gLureDistance = gLureDepth = 0;
}

}  // namespace
