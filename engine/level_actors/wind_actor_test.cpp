// Wind actors: directions from heading and pitch turned by the actor's
// rotation, the setters' ranges, the random strength between the limits,
// and the world's default wind actor behind the global functions, the game
// base's query and the bone-simulated actors' wind.

#include "level_actors/wind_actor.h"

#include <cmath>

#include "base/math/angles.h"
#include "gamebase/game_test_support.h"
#include "world/portal_set.h"
#include "world/portal_set_script.h"

namespace {

constexpr float kPi = 3.14159265358979f;

class WindActorTest : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    CWindActor::registerClass();
  }
  void TearDown() override {
    for (CWindActor* w : made) delete w;
    CWindActor::destroyGlobalWind();
    CGameBase::s_windAt = nullptr;
    CGameBaseTest::TearDown();
  }
  CWindActor* make(float heading, float pitch, float magMin, float magMax, float yaw = 0) {
    auto* w = new CWindActor();
    made.push_back(w);
    w->heading = heading;
    w->pitch = pitch;
    w->magMin = magMin;
    w->magMax = magMax;
    w->setOrient(CEulerAngles(0, yaw, 0));
    String error;
    EXPECT_TRUE(w->setup(error, nullptr)) << error.c_str();
    return w;
  }
  std::vector<CWindActor*> made;
};

void expectNear(const CVector& a, const CVector& b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(WindActorTest, SetUpGivesStandingBoundsNoDrawingNoCollision) {
  CWindActor* w = make(0, 0, 1, 1);
  EXPECT_EQ(w->getFlags() & (kActorFlagListedForView | kActorFlagCollidable), 0u);
  EXPECT_EQ(w->getBounds().min, CVector(-2.5f, 0, -2.5f));
  EXPECT_EQ(w->getBounds().max, CVector(2.5f, 9, 2.5f));
}

TEST_F(WindActorTest, DirectionsForHeadingsAndPitches) {
  CVector forward;
  orientToDelta(forward, CEulerAngles(0, 0, 0));
  // Heading turns about the vertical axis, pitch tilts out of the
  // horizontal plane; each keeps unit length at magnitude 1.
  struct SCase {
    float heading, pitch;
    float dotForward;  // cosine of the angle to heading 0, pitch 0
    float absY;        // vertical share
  };
  const SCase cases[] = {{0, 0, 1, 0},    {90, 0, 0, 0},       {180, 0, -1, 0}, {270, 0, 0, 0},
                         {360, 0, 1, 0},  {0, 90, 0, 1},       {0, -90, 0, 1},  {0, 60, 0.5f, 0.8660254f},
                         {45, 0, 0.70710678f, 0}};
  for (const SCase& c : cases) {
    CWindActor* w = make(c.heading, c.pitch, 1, 1);
    const CVector& v = w->getWindVector();
    EXPECT_NEAR(v.length(), 1.0f, 1e-5f) << c.heading << " " << c.pitch;
    EXPECT_NEAR(v.x * forward.x + v.y * forward.y + v.z * forward.z, c.dotForward, 1e-5f) << c.heading << " " << c.pitch;
    EXPECT_NEAR(std::fabs(v.y), c.absY, 1e-5f) << c.heading << " " << c.pitch;
  }
  // Opposite pitches tilt to opposite sides.
  EXPECT_LT(make(0, 30, 1, 1)->getWindVector().y * make(0, -30, 1, 1)->getWindVector().y, 0.0f);
}

TEST_F(WindActorTest, TheActorsRotationTurnsTheWind) {
  const CVector turned = make(0, 0, 2, 2, kPi / 2)->getWindVector();
  const CVector a = make(90, 0, 2, 2)->getWindVector();
  const CVector b = make(270, 0, 2, 2)->getWindVector();
  // A quarter turn of the actor equals a quarter turn of the heading one way or the other.
  const bool matchesA = (turned - a).length() < 1e-4f, matchesB = (turned - b).length() < 1e-4f;
  EXPECT_TRUE(matchesA || matchesB);
  EXPECT_NEAR(turned.length(), 2.0f, 1e-5f);
}

TEST_F(WindActorTest, SettersIgnoreValuesOutOfRange) {
  CWindActor* w = make(10, 10, 1, 2);
  w->setHeading(361);
  w->setPitch(-181);
  w->setMagnitudeMax(-1);
  w->setMagnitudeMin(-0.5f);
  w->setHeading(std::nanf(""));
  EXPECT_EQ(w->heading, 10);
  EXPECT_EQ(w->pitch, 10);
  EXPECT_EQ(w->magMax, 2);
  EXPECT_EQ(w->magMin, 1);
  w->setHeading(360);
  w->setPitch(-180);
  w->setMagnitudeMin(0);
  w->setMagnitudeMax(0);
  EXPECT_EQ(w->heading, 360);
  EXPECT_EQ(w->pitch, -180);
  EXPECT_EQ(w->magMin, 0);
  EXPECT_EQ(w->magMax, 0);
}

TEST_F(WindActorTest, ZeroMaximumWhenComputedGivesNoWindWhateverTheMinimum) {
  CWindActor* w = make(30, 0, 0, 0);
  w->magMin = 5;  // changed without a setter: the direction stays zero
  CVector out(9, 9, 9);
  for (int32_t i = 0; i < 4; ++i) {
    w->process(1.0f / 32);
    EXPECT_TRUE(w->getWind(CVector(1, 2, 3), out));
    EXPECT_EQ(out, CVector(0, 0, 0));
  }
}

TEST_F(WindActorTest, StrengthStaysBetweenTheLimitsAndEqualLimitsGiveExactlyThatLength) {
  CWindActor* w = make(20, 10, 3, 3);
  CVector out;
  for (int32_t i = 0; i < 8; ++i) {
    ASSERT_TRUE(w->getWind(CVector(0, 0, 0), out));
    EXPECT_NEAR(out.length(), 3.0f, 1e-5f);
  }
  CWindActor* gusty = make(20, 10, 1, 4);
  CVector first, second;
  gusty->getWind(CVector(0, 0, 0), first);
  gusty->getWind(CVector(0, 0, 0), second);
  for (const CVector& v : {first, second}) {
    EXPECT_GE(v.length(), 1.0f - 1e-5f);
    EXPECT_LE(v.length(), 4.0f + 1e-5f);
  }
  // Same direction, a fresh strength per query.
  expectNear(first * (1.0f / first.length()), second * (1.0f / second.length()));
  EXPECT_NE(first.length(), second.length());
  gusty->process(1.0f / 32);
  EXPECT_GE(gusty->getWindVector().length(), 1.0f - 1e-5f);
  EXPECT_LE(gusty->getWindVector().length(), 4.0f + 1e-5f);
}

TEST_F(WindActorTest, TheGlobalFunctionsAndQueriesReachTheWorldsDefaultActor) {
  CWindActor::installGlobalWind();
  ASSERT_NE(CWindActor::s_globalWind, nullptr);
  const SPortalSetScriptHooks& hooks = getPortalSetScriptHooks();
  ASSERT_NE(hooks.setGlobalWindHeading, nullptr);
  hooks.setGlobalWindHeading(90);
  hooks.setGlobalWindPitch(-10);
  hooks.setGlobalWindMagnitudeMax(6);
  hooks.setGlobalWindMagnitudeMin(6);
  hooks.setGlobalWindHeading(400);  // out of range: ignored
  EXPECT_EQ(CWindActor::s_globalWind->heading, 90);
  EXPECT_EQ(CWindActor::s_globalWind->pitch, -10);
  // No wind actor in the set: the default one answers the game base.
  CVector out;
  ASSERT_TRUE(game->getWindAt(CVector(5, 0, 5), out));
  EXPECT_NEAR(out.length(), 6.0f, 1e-4f);
  // The bone-simulated actors' wind source gives the same answer.
  ASSERT_TRUE(CWindActor::levelWindAt(CVector(0, 0, 0), out));
  EXPECT_NEAR(out.length(), 6.0f, 1e-4f);
  // The atmosphere's update step processes it.
  ASSERT_NE(gPortalSet->updateGlobalWind, nullptr);
  hooks.setGlobalWindMagnitudeMin(2);
  gPortalSet->updateGlobalWind(1.0f / 32);
  const float len = CWindActor::s_globalWind->getWindVector().length();
  EXPECT_GE(len, 2.0f - 1e-5f);
  EXPECT_LE(len, 6.0f + 1e-5f);
}

}  // namespace
