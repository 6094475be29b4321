// Buoys and drifters on the box actor fixture (floor at 0, gravity 32,
// frames of 1/32 s, flat water when asked): the spring back to the anchor,
// the effects rule around the heroes, the drifter's ping-pong along a timed
// path, its motors and the hit that frees it for good.

#include "fishing/buoy.h"
#include "fishing/fishing_registrations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dynamics/body.h"
#include "dynamics/joint.h"
#include "entity/entity_class.h"
#include "gamebase/game_base.h"
#include "gamebase/spline_path.h"
#include "hud/hud_sources.h"
#include "level_actors/box_actor_models.h"
#include "level_actors/box_actor_test_support.h"

namespace {

// The two formulas do not meet at the range: at exactly 3.5 ft the weak one gives 0.05 x 3.5 =
// 0.175, while the square one would give 3.5^2 - 3.5^2 = 0. The row at 13.5 therefore pins down
// which side the boundary belongs to.
TEST(BuoySpring, ThePullIsWeakInsideTheFreeRangeAndGrowsWithTheSquareBeyond) {
  const CVector anchor(10, 2, 10);
  const struct {
    CVector at;
    CVector pull;
  } cases[] = {
      {CVector(13, 0, 10), CVector(-0.15f, 0, 0)},     // 3 ft: 0.05 per foot, height ignored
      {CVector(10, 5, 7), CVector(0, 0, 0.15f)},
      {CVector(15, 2, 10), CVector(-12.75f, 0, 0)},    // 5 ft: 25 - 3.5^2 along the way back
      {CVector(10, 2, 5), CVector(0, 0, 12.75f)},
      {CVector(10, 2, 13.5f), CVector(0, 0, -0.175f)},  // exactly at the range: still weak
      {CVector(10, 9, 10), CVector(0, 0, 0)},
  };
  for (const auto& c : cases) {
    const CVector f = CBuoy::anchorPull(anchor, c.at, 3.5f);
    EXPECT_NEAR(f.x, c.pull.x, 1e-4f) << c.at.x << " " << c.at.z;
    // Compared exactly, because height has to be dropped and not merely come out small. The last
    // row is 7 ft above the anchor: if height counted, it would pull with 49 - 12.25 = 36.75. It
    // also has no horizontal offset, so the pull must cope with a zero length.
    EXPECT_EQ(f.y, 0.0f);
    EXPECT_NEAR(f.z, c.pull.z, 1e-4f) << c.at.x << " " << c.at.z;
  }
}

class BuoyTest : public BoxActorTest {
 protected:
  // The classes must be registered before create asks for them by name. The model is written to
  // disk here because a drifter is created without naming one and picks this file itself.
  void SetUp() override {
    BoxActorTest::SetUp();
    CBuoy::registerClass();
    CDrifter::registerClass();
    CSplinePath::registerClass();
    ASSERT_TRUE(writeBoxModel("NATURAL/BEACHWOOD_A", CVector(-0.25f, 0, -1), CVector(0.25f, 0.5f, 1), true));
    // g_heroes is global and outlives a test, so a pointer left in it could refer to an actor that
    // has been deleted.
    for (CActorBase*& hero : g_heroes) hero = nullptr;
  }
  void TearDown() override {
    // The tests put fixture actors into these slots; they are emptied before any actor is deleted.
    for (CActorBase*& hero : g_heroes) hero = nullptr;
    // Physics jobs have to be finished before the actors they may work on go away.
    CPhysics::instance().waitForJobs();
    for (CActorBase* a : others) {
      // Unregistering comes before the delete, so the host is not left holding a dead pointer.
      host.unregisterActor(a);
      delete a;
    }
    others.clear();
    BoxActorTest::TearDown();
  }
  // Makes an actor by class name and places it, but does not set it up, so a test can still change
  // properties before it calls setupOrDie. The cast at the end is unchecked: className has to name
  // T or a class derived from it. A null model keeps the one chosen by the class.
  template <typename T>
  T* create(const char* className, const char* model, const CVector& at) {
    String error;
    CBoxActor* actor = asBoxActor(createEntityByNameGlobal(className, error));
    // An EXPECT with an explicit return, since gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_NE(actor, nullptr) << error.c_str();
    if (actor == nullptr) return nullptr;
    actor->setName(className);
    if (model != nullptr) actor->modelInstance.setModelName(model);
    host.registerActor(actor);
    actor->moveTo(&at, nullptr);
    actors.push_back(actor);
    return static_cast<T*>(actor);
  }
  /// A path of two keys 20 ft apart along x, 20 s from the first to the last.
  CSplinePath* straightPath(const CVector& from) {
    auto* path = new CSplinePath();
    others.push_back(path);
    path->setName("Path");
    host.registerActor(path);
    path->moveTo(&from, nullptr);
    path->setKeyCount(2);
    path->getKey(0)->position = CVector(0, 0, 0);
    path->getKey(1)->position = CVector(20, 0, 0);
    // A key's duration is the time to the next key, so the last one gets 0 and the total is 20 s.
    // With 20 ft between the keys, the path runs at 1 ft/s, and seconds along it equal feet.
    path->setKeyDuration(0, 20.0f);
    path->setKeyDuration(1, 0.0f);
    path->setupOrDie();
    return path;
  }
  std::vector<CActorBase*> others;
};

TEST_F(BuoyTest, SetUpFloatsUprightWithTheAnchorAtItsPlace) {
  CBuoy* buoy = create<CBuoy>("CBuoy", "cube.smf", CVector(4, 0.5f, 6));
  ASSERT_NE(buoy, nullptr);
  EXPECT_EQ(buoy->activationRadius, 10.0f);
  EXPECT_EQ(buoy->freeDriftRange, 3.5f);
  EXPECT_FALSE(buoy->showOnRadar);
  EXPECT_EQ(buoy->buoyData.enabled, 1);
  EXPECT_EQ(buoy->buoyData.side, 1);
  EXPECT_EQ(buoy->geomType, 4);
  for (const char* key : {"activationRadius", "pref_enableSound", "pref_enableParticles", "freeDriftRange",
                          "showOnRadar"})
    EXPECT_NE(CBuoy::s_classType.findMember(key), nullptr) << key;
  // A size taken over from the base class would not cover the fields the derived class adds.
  EXPECT_EQ(CBuoy::s_classType.getObjectSize(), sizeof(CBuoy));
  EXPECT_EQ(CDrifter::s_classType.getObjectSize(), sizeof(CDrifter));
  // The tackle's start-up table enters both after the indicator.
  int32_t count = 0;
  const SStartupRegistration* table = getFishingRegistrations(count);
  std::string names;
  for (int32_t i = 0; i < count; ++i) names += std::string(table[i].name) + " ";
  // Searching for one joined string checks the order and that the three names are neighbours, not
  // just that they are present.
  EXPECT_NE(names.find("CCastingPowerIndicator CBuoy CDrifter "), std::string::npos) << names;
  // The checks above hold for a buoy that is only constructed; weight, anchor and body are looked
  // at after setup, and the anchor must equal the place given by moveTo.
  buoy->setupOrDie();
  EXPECT_EQ(buoy->weightLBS, 3500.0f);
  EXPECT_EQ(buoy->m_anchor, CVector(4, 0.5f, 6));
  ASSERT_NE(buoy->getRigidBody(), nullptr);
  EXPECT_TRUE(rbBodyIsEnabled(buoy->getRigidBody()));
}

TEST_F(BuoyTest, PushedAwayItComesBackTowardsItsAnchor) {
  setWater(true, 0.5f);
  CBuoy* buoy = create<CBuoy>("CBuoy", "cube.smf", CVector(0, 0.2f, 0));
  buoy->setupOrDie();
  buoy->activate();
  // Two seconds to settle on the water. The height reached is reused for the move below, so the
  // push is purely horizontal.
  frames(64);
  const CVector rest = buoy->getPosition();
  EXPECT_NEAR(rest.x, 0.0f, 0.05f);
  // Moved 6 ft away the square spring brings it well back within 3 s.
  const CVector away(6, rest.y, 0);
  buoy->moveTo(&away, nullptr);
  frames(96);
  // At 6 ft the pull starts at 36 - 12.25 = 23.75. The upper bound shows that the buoy came back,
  // the lower one that it did not swing out as far on the other side.
  EXPECT_LT(buoy->getPosition().x, 4.0f);
  EXPECT_GT(buoy->getPosition().x, -6.0f);
}

TEST_F(BuoyTest, EffectsRunStrictlyInsideTheActivationRadius) {
  CBuoy* buoy = create<CBuoy>("CBuoy", "cube.smf", CVector(0, 0, 0));
  buoy->setupOrDie();
  CBoxActor* hero = make("cube", CVector(10, 0, 0));
  g_heroes[0] = hero;
  EXPECT_FALSE(buoy->isPlayerNear());  // exactly at the radius
  buoy->process(kBoxFrame);
  EXPECT_FALSE(buoy->areEffectsOn());
  const CVector inside(9.99f, 0, 0);
  hero->moveTo(&inside, nullptr);
  EXPECT_TRUE(buoy->isPlayerNear());
  buoy->process(kBoxFrame);
  EXPECT_TRUE(buoy->areEffectsOn());
  EXPECT_STREQ(buoy->getSound().name.c_str(), "motorboat_accel");
  // The second hero counts as well.
  g_heroes[0] = nullptr;
  // With the first slot empty, the search has to skip the null and go on to the second.
  g_heroes[1] = hero;
  buoy->process(kBoxFrame);
  EXPECT_TRUE(buoy->areEffectsOn());
  g_heroes[1] = nullptr;
  buoy->process(kBoxFrame);
  EXPECT_FALSE(buoy->areEffectsOn());
  EXPECT_FALSE(buoy->getEffect().isActive());
  EXPECT_FALSE(buoy->getSound().isPlaying());

  // Both preferences off: nothing starts, yet the buoy counts as on.
  CBuoy* quiet = create<CBuoy>("CBuoy", "cube.smf", CVector(30, 0, 0));
  quiet->pref_enableParticles = false;
  quiet->pref_enableSound = false;
  quiet->setupOrDie();
  const CVector near(31, 0, 0);
  hero->moveTo(&near, nullptr);
  g_heroes[0] = hero;
  quiet->process(kBoxFrame);
  EXPECT_TRUE(quiet->areEffectsOn());
  EXPECT_FALSE(quiet->getEffect().isActive());
  // An empty name shows that the sound was never prepared, which is more than not playing: the
  // first buoy was given its sound name when its effects came on.
  EXPECT_TRUE(quiet->getSound().name.isEmpty());
  EXPECT_FALSE(quiet->getSound().isPlaying());
}

TEST_F(BuoyTest, ADrifterOnATwentySecondPathTurnsAtTwentySeconds) {
  CSplinePath* path = straightPath(CVector(0, 0, 0));
  ASSERT_FLOAT_EQ(path->getTotalTime(), 20.0f);
  CDrifter* drifter = create<CDrifter>("CDrifter", nullptr, CVector(0, 0.25f, 0));
  EXPECT_STREQ(drifter->modelInstance.getModelName(), "NATURAL\\BEACHWOOD_A.smf");
  // The handle has to be in place before setup, which resolves it and decides whether the drifter
  // starts bound or free.
  drifter->hPathActor = SEntityHandle(path);
  drifter->setupOrDie();
  EXPECT_EQ(drifter->buoyData.side, 0);
  EXPECT_EQ(drifter->geomType, 7);
  EXPECT_EQ(drifter->weightLBS, 150000.0f);
  EXPECT_NEAR(drifter->buoyData.waterline, -0.25f, 1e-5f);
  EXPECT_NE(drifter->odeCollideFlags & 1u, 0u);
  EXPECT_EQ(drifter->getPath(), path);
  EXPECT_FALSE(drifter->isFree());
  ASSERT_NE(drifter->getLinearMotor(), nullptr);
  ASSERT_NE(drifter->getAngularMotor(), nullptr);
  EXPECT_EQ(rbJointGetBody(drifter->getLinearMotor(), 0), drifter->getRigidBody());

  // The distance is a time: 640 frames of 1/32 s at rate 1 reach the end.
  for (int32_t i = 0; i < 639; ++i) drifter->advance(kBoxFrame);
  EXPECT_NEAR(drifter->m_distance, 19.96875f, 1e-3f);
  EXPECT_EQ(drifter->m_direction, 1.0f);
  drifter->advance(kBoxFrame);
  EXPECT_NEAR(drifter->m_distance, 20.0f, 1e-3f);
  EXPECT_EQ(drifter->m_direction, -1.0f);
  drifter->advance(kBoxFrame);
  EXPECT_NEAR(drifter->m_distance, 20.0f - kBoxFrame, 1e-3f);
  // Back at the start it turns again; twice the rate goes twice as far.
  drifter->m_distance = 0.02f;
  drifter->advance(kBoxFrame);
  EXPECT_EQ(drifter->m_distance, 0.0f);
  EXPECT_EQ(drifter->m_direction, 1.0f);
  drifter->m_fMovementRate = 2.0f;
  // 0.5 s x rate 2 from 0 gives 1.
  drifter->advance(0.5f);
  EXPECT_FLOAT_EQ(drifter->m_distance, 1.0f);
}

TEST_F(BuoyTest, TheMotorsCarryTheDrifterAlongItsPathUntilAHitFreesItForGood) {
  setWater(true, 0.5f);
  CSplinePath* path = straightPath(CVector(0, 0.25f, 0));
  CDrifter* drifter = create<CDrifter>("CDrifter", nullptr, CVector(0, 0.25f, 0));
  drifter->hPathActor = SEntityHandle(path);
  drifter->setupOrDie();
  drifter->activate();
  frames(320);  // 10 s at 1 ft/s
  // The distance is pure counting and gets a narrow tolerance. The body is driven after it by
  // motors of limited force through water, so it may be up to a foot off.
  EXPECT_NEAR(drifter->m_distance, 10.0f, 0.05f);
  EXPECT_NEAR(drifter->getPosition().x, 10.0f, 1.0f);

  // Level geometry (no actor) does not free it; another actor does.
  SBoxImpact level;
  drifter->onImpact(level);
  EXPECT_FALSE(drifter->isFree());
  CBoxActor* boat = make("cube", CVector(40, 0, 0));
  SBoxImpact hit;
  hit.otherActor = SEntityHandle(boat);
  drifter->onImpact(hit);
  EXPECT_TRUE(drifter->isFree());
  EXPECT_TRUE(drifter->wasHit());
  // Freeing detaches the joints but keeps them, so the getters still return motors, now without a
  // body.
  EXPECT_EQ(rbJointGetBody(drifter->getLinearMotor(), 0), nullptr);
  EXPECT_EQ(rbJointGetBody(drifter->getAngularMotor(), 0), nullptr);
  const float stopped = drifter->m_distance;
  frames(64);
  EXPECT_EQ(drifter->m_distance, stopped);
  // Never bound again.
  drifter->setFree(false);
  EXPECT_TRUE(drifter->isFree());
  EXPECT_EQ(rbJointGetBody(drifter->getLinearMotor(), 0), nullptr);
}

TEST_F(BuoyTest, WithoutAPathTheDrifterIsFree) {
  CDrifter* drifter = create<CDrifter>("CDrifter", nullptr, CVector(0, 0.25f, 0));
  drifter->setupOrDie();
  EXPECT_TRUE(drifter->isFree());
  EXPECT_EQ(drifter->getPath(), nullptr);
  // The motors are created even without a path; they are just not attached to the body.
  ASSERT_NE(drifter->getLinearMotor(), nullptr);
  EXPECT_EQ(rbJointGetBody(drifter->getLinearMotor(), 0), nullptr);
  EXPECT_NE(CBuoy::castFrom(drifter), nullptr);
}

}  // namespace

// The race map lists buoys and drifters as buoys with their radar flag;
// other box actors are not the buoys' to describe.
TEST_F(BuoyTest, TheRaceMapDescribesBuoysWithTheirRadarFlag) {
  // None of these actors is set up: the description needs only the class and the radar flag.
  CBuoy* shown = create<CBuoy>("CBuoy", "cube.smf", CVector(0, 0.5f, 0));
  CBuoy* hidden = create<CBuoy>("CBuoy", "cube.smf", CVector(10, 0.5f, 0));
  CDrifter* drifter = create<CDrifter>("CDrifter", nullptr, CVector(20, 0.25f, 0));
  CBoxActor* box = create<CBoxActor>("CBoxActor", "cube.smf", CVector(30, 0.5f, 0));
  ASSERT_TRUE(shown != nullptr && hidden != nullptr && drifter != nullptr && box != nullptr);
  shown->showOnRadar = true;
  const struct {
    CActorBase* actor;
    bool described;
    uint8_t radar;
  } cases[] = {{shown, true, 1}, {hidden, true, 0}, {drifter, true, 0}, {box, false, 0}, {nullptr, false, 0}};
  for (const auto& c : cases) {
    // A fresh record for each case, so the zeros expected for the box and the null actor show that
    // a refused actor leaves it untouched.
    SHudRaceActor out;
    EXPECT_EQ(describeBuoyForRace(c.actor, &out), c.described);
    EXPECT_EQ(out.isBuoy, c.described ? 1 : 0);
    EXPECT_EQ(out.isBoat, 0);
    EXPECT_EQ(out.showOnRadar, c.radar);
  }
}
