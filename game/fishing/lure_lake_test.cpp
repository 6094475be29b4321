// The lure and the cast-and-reel controller on a generated lake: the move
// check's judgements as one table, the retrieve's slide, and whole casts,
// retrieves, a snag and a cast onto the shore.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/math/random.h"
#include "collision/actor_query.h"
#include "core/game.h"
#include "core/item.h"
#include "core/statistics.h"
#include "entity/startup_registrations.h"
#include "fishing/cast_reel_controller.h"
#include "fishing/line.h"
#include "fishing/lure.h"
#include "hud/hud_sources.h"
#include "fishing/snag_volume.h"
#include "platform/rumble.h"
#include "set_writer/set_writer.h"
#include "world/portal_set.h"
#include "world/portal_set_queries.h"
#include "world/water.h"

namespace {

constexpr float kFrame = 1.0f / 32.0f;
// The lake's surface lies below part of its terrain, which makes shores.
constexpr float kSurface = -3.0f;

class CStandInAngler : public ICastHolder {
 public:
  CVector getHolderPosition() const override { return position; }
  CVector getHolderFacing() const override { return facing; }
  bool isHeroHolder() const override { return true; }
  bool getCastAim(CVector&) const override { return false; }

  CVector position;
  CVector facing{0, 0, 1};
};

// A box actor of a chosen class (fish, buoy, angler or anything else).
class CClassedBox : public CActor {
 public:
  // The box's own entry under the class, of the class's name but without its
  // property records: the box holds none of the class's fields, and once a
  // registration in this process has built the class's records, a box
  // answering the class's own entry would have its set-up write them into
  // memory past the box.
  explicit CClassedBox(CEntityClassType* classType)
      : type(classType->getName(), nullptr, nullptr, 1, classType, sizeof(CClassedBox)) {}
  CEntityClassType* getClassType() const override { return &type; }
  bool collidesWith(ICollisionQuery* query) override { return collidesWithModel(query); }

  mutable CEntityClassType type;
};

// The first state of the generator after seed s, as a unit value.
double firstDraw(uint32_t s) {
  const uint64_t x = (1103515245ull * s + 12345ull) % (1ull << 31);
  return double(x) / double(1ull << 31);
}

uint32_t seedWithFirstDraw(bool below) {
  for (uint32_t s = 1;; ++s)
    if ((firstDraw(s) < 0.3) == below) return s;
}

class LureLakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SSetDescription set = makeLakeSet(4, 4, 64.0f, 16, 0.0f);
    set.waterSurfaceHeight = kSurface;
    const std::vector<uint8_t> bytes = writeSetBytes(set);
    CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
    String error;
    ASSERT_TRUE(gPortalSet->loadFromStream(in, nullptr, error)) << error.c_str();
    installPortalSetHooks();
    // A flat water surface (one frame of still samples) at the lake's height.
    gWater->allocMemory(1, 2);
    std::memset(CWater::heights, 0, 4);
    gWater->setSurfaceHeight(kSurface);
    item.kind = kItemLure;
    std::strcpy(item.name, "Lake Crank");
    // A diving crankbait: sinks slowly, dives 4 ft at full reel.
    const float motion[10] = {-0.5f, 0.0f, 3.0f, -1.0f, -4.0f, 2.0f, 4.0f, 3.0f, 6.0f, 1.0f};
    std::memcpy(item.motion, motion, sizeof motion);
    lure.setLureItem(&item);
    line.bind(&controller, &lure.node, &tip);
    g_rumbleTable->bind(0, true);
  }
  void TearDown() override {
    g_rumbleTable->bind(0, false);
    for (auto& a : placed) {
      a->setEnabled(false);
      unlinkEntityFromBsp(a.get());
    }
    placed.clear();
    removePortalSetHooks();
    gWater->unload();
    gPortalSet->unload();
  }

  static float ground(float x, float z) { return gPortalSet->getGroundHeight(x, kSurface + 40.0f, z); }

  // An open stretch of water length feet long along +z, at least depth deep
  // everywhere on it (and 4 ft to either side); answers its near end.
  static CVector findStretch(float length, float depth) {
    for (float x = 30.0f; x < 230.0f; x += 4.0f)
      for (float z = 10.0f; z + length < 250.0f; z += 4.0f) {
        bool open = true;
        for (float t = 0.0f; t <= length && open; t += 1.0f)
          for (float dx = -4.0f; dx <= 4.0f && open; dx += 4.0f) open = ground(x + dx, z + t) < kSurface - depth;
        if (open) return CVector(x, kSurface, z);
      }
    ADD_FAILURE() << "no open stretch of " << length << " ft, " << depth << " ft deep";
    return CVector();
  }
  // Dry land standing at least height above the surface.
  static CVector findShore(float height) {
    for (float z = 10.0f; z < 250.0f; z += 2.0f)
      for (float x = 10.0f; x < 250.0f; x += 2.0f)
        if (ground(x, z) > kSurface + height) return CVector(x, ground(x, z), z);
    ADD_FAILURE() << "no shore";
    return CVector();
  }

  template <typename T>
  T* place(T* actor, const CVector& at, const CBoundingBox& bounds, const CMatrix* rotation = nullptr) {
    actor->moveTo(&at, nullptr);
    actor->setBounds(bounds);
    String error;
    EXPECT_TRUE(actor->runSetup(error, nullptr)) << error.c_str();
    actor->setBounds(bounds);
    actor->setFlags(actor->getFlags() | kActorFlagCollidable);
    if (rotation != nullptr) actor->moveTo(nullptr, rotation);
    actor->setEnabled(true);
    linkEntityIntoBsp(actor);
    EXPECT_NE(actor->getBspNode(), -1);
    EXPECT_GT(actor->getBoundingSphereRadius(), 0.5f);
    placed.emplace_back(actor);
    return actor;
  }

  CItemLure item;
  CLure lure;
  PhysicsNode tip{10.0f};
  CLine line;
  CStandInAngler angler;
  CCastReelController controller{&lure.node, &tip, &line};
  std::vector<std::unique_ptr<CActor>> placed;
};

TEST_F(LureLakeTest, LakeHasItsSurfaceDeepWaterAndShores) {
  EXPECT_FLOAT_EQ(lineWaterHeight(CVector(100, 0, 100)), kSurface);
  const CVector deep = findStretch(1.0f, 4.0f);
  const CVector shore = findShore(0.5f);
  EXPECT_LT(ground(deep.x, deep.z), kSurface - 4.0f);
  EXPECT_GT(shore.y, kSurface);
}

TEST_F(LureLakeTest, MoveCheckJudgesTheLastHit) {
  const CVector deep = findStretch(50.0f, 5.0f);
  const CVector shore = findShore(1.0f);
  const CVector mid(deep.x, kSurface - 2.0f, deep.z + 3.0f);
  const CBoundingBox box(CVector(-1, -1, -1), CVector(1, 1, 1));
  auto* snagA = new CSnagVol();
  auto* snagB = new CSnagVol();
  snagA->size = CVector(2, 2, 2);
  snagB->size = CVector(2, 2, 2);
  // Each target stands in its own row of water, crossed at mid depth.
  auto rowAt = [&](int32_t row) { return mid + CVector(0, 0, 8.0f * float(row)); };
  place(new CClassedBox(&g_entityClass_CFish), rowAt(0), box);
  place(new CClassedBox(&g_entityClass_CBuoy), rowAt(1), box);
  place(new CClassedBox(&g_entityClass_CAngler), rowAt(2), box);
  place(new CClassedBox(&g_entityClass_CActor), rowAt(3), box);
  place(snagA, rowAt(4) - CVector(0, 1, 0), CBoundingBox(CVector(-1, -0.1f, -1), CVector(1, 2.1f, 1)));
  place(snagB, rowAt(5) - CVector(0, 1, 0), CBoundingBox(CVector(-1, -0.1f, -1), CVector(1, 2.1f, 1)));
  place(new CClassedBox(&g_entityClass_CTerritoryNode), rowAt(6), box);
  for (int32_t row = 0; row < 7; ++row) ASSERT_LT(ground(rowAt(row).x, rowAt(row).z), mid.y - 1.0f) << row;

  const uint32_t snagSeed = seedWithFirstDraw(true);
  const uint32_t missSeed = seedWithFirstDraw(false);
  struct Case {
    const char* what;
    CVector from, to;
    int32_t mode;
    uint32_t seed;
    bool badCast;
    const char* message;
    bool snagged;
    CSnagVol* lastSnagBefore;
    int32_t draws;
    float bottomTimer;
  } cases[] = {
      {"shore", shore + CVector(0, 3, 0), shore - CVector(0, 1, 0), 2, 1, true, CLure::kShoreText, false, nullptr, 0,
       0.0f},
      {"bottom", CVector(deep.x, kSurface, deep.z), CVector(deep.x, kSurface - 30, deep.z), 2, 1, false, "", false,
       nullptr, 0, 0.5f},
      {"fish", rowAt(0) - CVector(3, 0, 0), rowAt(0) + CVector(3, 0, 0), 3, 1, false, "", false, nullptr, 0, 0.0f},
      {"buoy", rowAt(1) - CVector(3, 0, 0), rowAt(1) + CVector(3, 0, 0), 3, 1, true, CLure::kBuoyText, false,
       nullptr, 0, 0.0f},
      {"angler", rowAt(2) - CVector(3, 0, 0), rowAt(2) + CVector(3, 0, 0), 3, 1, false, "", false, nullptr, 0,
       0.0f},
      {"obstacle", rowAt(3) - CVector(3, 0, 0), rowAt(3) + CVector(3, 0, 0), 2, 1, true, CLure::kObstacleText, false,
       nullptr, 0, 0.0f},
      {"snag while flying", rowAt(4) - CVector(3, 0, 0), rowAt(4) + CVector(3, 0, 0), 2, snagSeed, false, "", false,
       nullptr, 0, 0.0f},
      {"snag missed", rowAt(4) - CVector(3, 0, 0), rowAt(4) + CVector(3, 0, 0), 3, missSeed, false, "", false,
       nullptr, 1, 0.0f},
      {"snag", rowAt(4) - CVector(3, 0, 0), rowAt(4) + CVector(3, 0, 0), 3, snagSeed, false, "", true, nullptr, 1,
       0.0f},
      {"same snag again", rowAt(4) - CVector(3, 0, 0), rowAt(4) + CVector(3, 0, 0), 3, snagSeed, false, "", false,
       snagA, 0, 0.0f},
      {"another snag", rowAt(5) - CVector(3, 0, 0), rowAt(5) + CVector(3, 0, 0), 3, snagSeed, false, "", true,
       snagA, 1, 0.0f},
      {"a fish territory's marker", rowAt(6) - CVector(3, 0, 0), rowAt(6) + CVector(3, 0, 0), 2, 1, false, "", false,
       nullptr, 0, 0.0f},
  };
  for (const Case& c : cases) {
    lure.resetToTip(c.from);
    lure.lastSnag = c.lastSnagBefore;
    lure.mode = c.mode;
    lure.bottomTimer = 0.0f;
    randomSeed = c.seed;
    lure.checkMove(c.to);
    EXPECT_EQ(lure.isBadCast(), c.badCast) << c.what;
    EXPECT_STREQ(lure.getMessage(), c.message) << c.what;
    EXPECT_EQ(lure.isSnagged(), c.snagged) << c.what;
    EXPECT_FLOAT_EQ(lure.bottomTimer, c.bottomTimer) << c.what;
    // A snag chance draws once; nothing else draws.
    uint32_t expected = c.seed;
    for (int32_t i = 0; i < c.draws; ++i) expected = uint32_t((1103515245ull * expected + 12345ull) % (1ull << 31));
    EXPECT_EQ(randomSeed, expected) << c.what;
    if (c.snagged) { EXPECT_NE(lure.lastSnag, c.lastSnagBefore) << c.what; }
  }
}

TEST_F(LureLakeTest, SnagShowsItsMessageRumblesAndCounts) {
  const CVector deep = findStretch(10.0f, 5.0f);
  const CVector mid(deep.x, kSurface - 2.0f, deep.z + 3.0f);
  auto* snag = new CSnagVol();
  snag->size = CVector(2, 2, 2);
  place(snag, mid - CVector(0, 1, 0), CBoundingBox(CVector(-1, -0.1f, -1), CVector(1, 2.1f, 1)));
  CGame game;
  CStatistics statistics;
  CStatistics* savedStatistics = gStatistics;
  gStatistics = &statistics;
  lure.setHolder(&angler);
  lure.resetToTip(mid - CVector(3, 0, 0));
  lure.mode = CLure::kModeRetrieved;
  randomSeed = seedWithFirstDraw(true);
  lure.checkMove(mid + CVector(3, 0, 0));
  EXPECT_TRUE(lure.isSnagged());
  EXPECT_STREQ(game.messageSlots[0].text, CLure::kSnagText);
  EXPECT_FLOAT_EQ(game.messageSlots[0].remaining, 2.0f);
  EXPECT_EQ(statistics.getStat(28), 1);
  EXPECT_FLOAT_EQ(g_rumbleTable->records[0].timeLeft, 0.5f);
  gStatistics = savedStatistics;
}

TEST_F(LureLakeTest, SlideKeepsNineTenthsOfTheFreePartAndFollowsTheWall) {
  const CVector deep = findStretch(10.0f, 6.0f);
  const CVector at(deep.x, kSurface - 2.5f, deep.z);
  // A wall whose near face is the plane z = at.z + 2.
  place(new CClassedBox(&g_entityClass_CActor), at + CVector(0, 0, 3), CBoundingBox(CVector(-20, -1, -1), CVector(20, 1, 1)));
  struct Case {
    CVector move;
    CVector expected;
  } cases[] = {
      // Head on: the sphere (0.2) meets the face after 1.8 of 4 ft and stops
      // at 0.9 of that; the rest runs into the wall and is dropped.
      {CVector(0, 0, 4), CVector(0, 0, 0.9f * 1.8f)},
      // Glancing: the same stop along the move, then the rest's x part slides
      // along the wall: 0.9 x 0.45 x (4, 0, 4) + 0.55 x (4, 0, 0).
      {CVector(4, 0, 4), CVector(0.9f * 0.45f * 4.0f + 0.55f * 4.0f, 0, 0.9f * 0.45f * 4.0f)},
      // Nothing in the way: the whole move.
      {CVector(0, 0, -4), CVector(0, 0, -4)},
  };
  for (const Case& c : cases) {
    lure.sweepCount = 0;
    const CVector end = lure.moveWithCollision(at, at + c.move);
    EXPECT_NEAR(end.x - at.x, c.expected.x, 2e-3f) << c.move.x << "," << c.move.z;
    EXPECT_NEAR(end.y - at.y, c.expected.y, 2e-3f) << c.move.x << "," << c.move.z;
    EXPECT_NEAR(end.z - at.z, c.expected.z, 2e-3f) << c.move.x << "," << c.move.z;
    EXPECT_LE(lure.sweepCount, CLure::kSlidePasses);
  }
  // A sharp corner: two walls meeting at 40 degrees ahead of the lure. Every
  // slide runs into the other wall, so all four passes hit and the lure
  // stops at the fourth stop point, still clear of both walls.
  {
    const float alpha = 20.0f * 3.14159265f / 180.0f;
    const float c = std::cos(alpha), sn = std::sin(alpha);
    const CVector tipPoint = at + CVector(-8, 0, 3);
    const CVector nA(c, 0, -sn), dA(-sn, 0, -c), nB(-c, 0, -sn), dB(sn, 0, -c);
    auto wall = [&](const CVector& n, const CVector& d, const CVector& zAxis) {
      auto* box = new CClassedBox(&g_entityClass_CActor);
      CMatrix r;
      const CVector up(0, 1, 0);
      for (int32_t i = 0; i < 3; ++i) {
        r.m[i][0] = (&n.x)[i];
        r.m[i][1] = (&up.x)[i];
        r.m[i][2] = (&zAxis.x)[i];
      }
      place(box, tipPoint + d * 6.0f - n * 0.5f, CBoundingBox(CVector(-0.5f, -2, -6), CVector(0.5f, 2, 6)), &r);
    };
    wall(nA, dA, -dA);
    wall(nB, dB, dB);
    const CVector from = tipPoint + CVector(0.3f, 0, -4);
    lure.sweepCount = 0;
    const CVector end = lure.moveWithCollision(from, from + CVector(0, 0, 6));
    EXPECT_EQ(lure.sweepCount, CLure::kSlidePasses);
    EXPECT_GE((end - tipPoint).dot(nA), 0.2f - 1e-3f);
    EXPECT_GE((end - tipPoint).dot(nB), 0.2f - 1e-3f);
    EXPECT_LT(end.z, tipPoint.z);
    EXPECT_GT(end.z, from.z);
  }
  // Fish and snag volumes are passed through.
  place(new CClassedBox(&g_entityClass_CFish), at + CVector(0, 0, -3), CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1)));
  const CVector through = lure.moveWithCollision(at, at + CVector(0, 0, -4));
  EXPECT_NEAR(through.z, at.z - 4.0f, 1e-4f);
}

}  // namespace

namespace {

// The rod's part in a cast, as a stand-in: fly until the lure is under the
// surface (landing: retrieve) or a bad cast is reported.
enum class ECastEnd { kLanded, kBadCast, kTimeOut };

class LakeCastTest : public LureLakeTest {
 protected:
  ECastEnd castFrom(const CVector& standing, const CVector& launch) {
    angler.position = standing;
    tip.position = standing + CVector(0, 6, 0);
    controller.startCast(&angler, launch);
    lure.beginCast(0, 0);
    for (int32_t frame = 0; frame < 32 * 10; ++frame) {
      controller.update(kFrame);
      if (lure.isBadCast()) return ECastEnd::kBadCast;
      if (lure.node.position.y < lineWaterHeight(lure.node.position)) {
        controller.setState(CCastReelController::kRetrieve);
        lure.setMode(CLure::kModeRetrieved);
        return ECastEnd::kLanded;
      }
    }
    return ECastEnd::kTimeOut;
  }

  // Reels at full speed until the lure comes home or snags; checks the lure
  // and the line against the water and the bottom every frame.
  int32_t retrieve(float seconds, bool stopAtSnag) {
    SCastInput in;
    in.raw = true;
    in.reel = 1.0f;
    const int32_t frames = int32_t(seconds * 32.0f);
    for (int32_t frame = 1; frame <= frames; ++frame) {
      controller.setInput(in);
      controller.update(kFrame);
      const CVector& p = lure.node.position;
      const float floor = ground(p.x, p.z) + 0.5f;
      EXPECT_LE(p.y, kSurface + 1e-4f) << frame;
      if (floor < kSurface) { EXPECT_GE(p.y, floor - 1e-3f) << frame; }
      // The settled line follows its curve, which keeps half a foot off the
      // bottom (during the 2.5-s blend it still carries the flight's nodes).
      for (int32_t i = 0; line.settle >= 1.0f && i < line.getNodeCount(); i += 9) {
        const CVector& n = line.getNodePosition(i);
        EXPECT_GE(n.y, ground(n.x, n.z) + 0.5f - 1e-3f) << frame << " node " << i;
      }
      EXPECT_FALSE(lure.isBadCast()) << lure.getMessage();
      lure.clearFrameFlags();
      if (stopAtSnag && lure.isSnagged()) return frame;
      if (controller.isLureHome()) return frame;
    }
    return -1;
  }
};

TEST_F(LakeCastTest, CastAndRetrieveOverTheBottom) {
  const CVector start = findStretch(80.0f, 1.5f);
  ASSERT_EQ(castFrom(start + CVector(0, 1, 0), CVector(0, 16, 48)), ECastEnd::kLanded);
  const int32_t cast = controller.getLureDistanceFeet();
  EXPECT_GT(cast, 45);
  EXPECT_LT(cast, 70);
  const int32_t frames = retrieve(120.0f, false);
  ASSERT_GT(frames, 0) << "the lure never came home";
  // About a foot per second at full reel on a reel of factor 1.
  EXPECT_GT(frames, 32 * cast / 3);
  EXPECT_LT(controller.getLureDistance(), 0.5f);
  EXPECT_FLOAT_EQ(controller.getTension(), 1.0f);
  EXPECT_GE(gLureDepth, 0);
}

TEST_F(LakeCastTest, SnagOnTheWayInIsWorkedFree) {
  const CVector start = findStretch(80.0f, 1.5f);
  // A stump across the path, standing on the bottom and out of the water.
  auto* stump = new CSnagVol();
  stump->size = CVector(8, 12, 4);
  const CVector at(start.x, ground(start.x, start.z + 30.0f), start.z + 30.0f);
  place(stump, at, CBoundingBox(CVector(-4, -0.1f, -2), CVector(4, 12.1f, 2)));
  // The first draw of the retrieve is the stump's chance: seeded to catch.
  randomSeed = seedWithFirstDraw(true);
  ASSERT_EQ(castFrom(start + CVector(0, 1, 0), CVector(0, 16, 48)), ECastEnd::kLanded);
  const int32_t frames = retrieve(120.0f, true);
  ASSERT_GT(frames, 0);
  ASSERT_TRUE(lure.isSnagged());
  EXPECT_EQ(lure.lastSnag, stump);
  EXPECT_NEAR(lure.node.position.z, at.z, 3.0f);
  // The rod's snag state: wait, start the wiggle, then eight pushes with it.
  ASSERT_TRUE(controller.setState(CCastReelController::kSnagged));
  lure.setMode(CLure::kModeSnagged);
  SCastInput in;
  in.raw = true;
  for (int32_t frame = 0; frame < 13; ++frame) {
    controller.setInput(in);
    controller.update(kFrame);
  }
  in.stickY = -1.0f;
  int32_t pushes = 0;
  for (int32_t frame = 0; frame < 64 && controller.getLossResult() == 0; ++frame) {
    controller.setInput(in);
    controller.update(kFrame);
    if (controller.snagSpeed != 0.0f) {
      in.stickY = controller.snagSpeed > 0.0f ? 1.0f : -1.0f;
      ++pushes;
    }
  }
  EXPECT_EQ(controller.getLossResult(), 1);
}

// A fish of our own on the lake: it takes the lure where it landed and swims
// as the test moves it; the fight model moves it too while it is reeled.
class CLakeFish final : public CDoNothingHookedFish {
 public:
  float getWeight() const override { return weight; }
  float getStamina() const override { return exhausted ? 0.0f : 1.0f; }
  bool isExhausted() const override { return exhausted; }
  bool isLanded() const override { return false; }
  CVector getPosition() const override { return position; }
  CVector getMouthPosition() const override { return position; }
  CVector getSwimDirection() const override { return direction; }
  void setLineHeld(bool) override {}
  float getTopHeight() const override { return position.y + 0.5f; }
  void moveKeepingOrientation(const CVector& to) override { position = to; }
  bool isLiftable() const override { return false; }
  void setLinePull(const SFishLinePull&) override {}

  float weight = 3.0f;
  bool exhausted = false;
  float speed = 0.0f;
  CVector position;
  CVector direction{0, 0, 1};
};

// Two fights after a cast over open water: a spent fish is reeled to the boat
// and can be landed there, with no loss roll on the way; a heavy fish running
// away from a full reel breaks the line. Lure, line and fish stay within the
// water and above the bottom throughout.
TEST_F(LakeCastTest, AFishIsFoughtToTheBoatAndAnotherBreaksTheLine) {
  struct Case {
    bool exhausted;
    float weight;
    float speed;  // away from the angler, ft/s
    int32_t loss;
  } cases[] = {{true, 3.0f, 0.0f, 0}, {false, 20.0f, 2.0f, CFishOnModel::kBroke}};
  const CVector start = findStretch(80.0f, 1.5f);
  for (const Case& c : cases) {
    randomSeed = 777;
    ASSERT_EQ(castFrom(start + CVector(0, 1, 0), CVector(0, 16, 48)), ECastEnd::kLanded);
    // Let the lure settle under the surface, then the fish takes it.
    retrieve(1.0f, false);
    CLakeFish fish;
    fish.exhausted = c.exhausted;
    fish.weight = c.weight;
    fish.speed = c.speed;
    fish.position = lure.node.position;
    controller.setFish(&fish);
    ASSERT_TRUE(controller.setState(CCastReelController::kFishOn));
    SCastInput in;
    in.raw = true;
    in.reel = 1.0f;
    bool landable = false;
    int32_t frame = 0;
    for (; frame < 32 * 180 && controller.getLossResult() == 0 && !landable; ++frame) {
      fish.position += fish.direction * (fish.speed / 32.0f);
      controller.setInput(in);
      controller.update(kFrame);
      const float floor = ground(fish.position.x, fish.position.z);
      EXPECT_LE(fish.position.y, kSurface + 0.5f + 1e-3f) << frame;
      if (floor < kSurface) { EXPECT_GE(fish.position.y, floor - 1e-3f) << frame; }
      lure.clearFrameFlags();
      landable = controller.canLandFish();
    }
    EXPECT_EQ(controller.getLossResult(), c.loss) << "weight " << c.weight;
    if (c.loss == 0) {
      EXPECT_TRUE(landable) << "the spent fish never reached the boat";
      EXPECT_LT(controller.getLureDistance(), 2.0f);
    } else {
      EXPECT_FALSE(landable);
    }
    controller.setFish(nullptr);
    controller.setState(CCastReelController::kIdle);
  }
}

TEST_F(LakeCastTest, CastOntoTheShore) {
  const CVector shore = findShore(2.0f);
  // A short lob from 10 ft before the shore point, coming down on the land.
  const ECastEnd end = castFrom(CVector(shore.x, shore.y, shore.z - 10.0f), CVector(0, 4, 8));
  ASSERT_EQ(end, ECastEnd::kBadCast);
  EXPECT_STREQ(lure.getMessage(), "You cast onto the shore.");
  EXPECT_GT(lure.node.position.y, kSurface - 1.0f);
}

}  // namespace
