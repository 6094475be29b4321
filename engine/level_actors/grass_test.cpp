// Grass patches on small lake floors: the seeded scatter against an
// independent generator, both ground-probe segments, pieces without ground
// dropped in place (or kept in mode 3), the depth band, a patch left empty
// disabling itself, collidable pieces, the water rule of drawing with one
// record per visible piece, the piece-count limit, and a patch placed by a
// level file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/core/str_list.h"
#include "base/math/random.h"
#include "base/math/xform.h"
#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/geom.h"
#include "level_actors/grass.h"
#include "level_actors/level_actors_test_support.h"
#include "model_writer/weed_model.h"
#include "physobj/geom_container.h"
#include "scene/display_list.h"
#include "world/portal_set.h"
#include "world/water.h"

namespace {

/// The program's generator worked out on its own: x' = (1103515245 x +
/// 12345) mod 2^31, a uniform value lo + (hi - lo) x / 2^31.
struct SReferenceRandom {
  // Holds the generator's whole state. The modulus keeps it below 2^31 after each step, so the
  // next product stays under about 2.4e18 and cannot overflow 64 bits.
  uint64_t word;
  float uniform(float lo, float hi) {
    // The state advances before it is used, so the first value comes from the seed's successor,
    // not from the seed itself.
    word = (1103515245ull * word + 12345ull) % 2147483648ull;
    // The interpolation runs in double and is rounded to float once at the end, which lets the
    // tests compare positions with EXPECT_FLOAT_EQ instead of a loose tolerance.
    return static_cast<float>(static_cast<double>(lo) +
                              (static_cast<double>(hi) - lo) * static_cast<double>(word) / 2147483648.0);
  }
};

// What three successive draws give one piece: offsets in the patch's own frame and a turn about
// the up axis. Height is left out because it comes from the ground probe, not from the generator.
struct SExpectedPiece {
  float x, z, yaw;
};

// Predicts a scatter from its seed alone. Each piece uses exactly three draws, so piece i starts
// after 3 * i of them. One extra or reordered draw in the patch would shift that piece and those
// after it, which is why the order of the three calls below matters.
std::vector<SExpectedPiece> referenceScatter(uint32_t seed, int32_t count, float sizeX, float sizeZ) {
  SReferenceRandom r{seed};
  std::vector<SExpectedPiece> out;
  for (int32_t i = 0; i < count; ++i) {
    SExpectedPiece p;
    p.x = r.uniform(-sizeX / 2, sizeX / 2);
    p.z = r.uniform(-sizeZ / 2, sizeZ / 2);
    p.yaw = r.uniform(0.0f, 6.2831855f);
    out.push_back(p);
  }
  return out;
}

class GrassTest : public CLevelActorsTest {
 protected:
  // The patch owns geoms and holds a model, so it goes before the base fixture is torn down. The
  // water surface is global state that the drawing test changes, so it is put back to 0 for
  // whichever test runs next.
  void TearDown() override {
    delete patch;
    patch = nullptr;
    gWater->setSurfaceHeight(0.0f);
    CLevelActorsTest::TearDown();
  }

  /// A patch at the origin (or position), set up after configure.
  template <typename F>
  bool makePatch(F configure, const CVector& position = CVector(0, 0, 0)) {
    // Overwrites the pointer without freeing it, so a test that builds a second patch must delete
    // the first one before calling this.
    patch = new CGrass();
    patch->setPosition(position);
    configure(*patch);
    // Seeded as the last step before set-up, so nothing the constructor or configure might draw
    // can move the sequence away from referenceScatter(kSeed, ...).
    randomSeed = kSeed;
    CStrList warnings;
    // Cleared so that a message left by an earlier case cannot satisfy a later check on the error
    // text.
    error = String();
    return patch->runSetup(error, &warnings);
  }

  // Any fixed seed gives a repeatable scatter, but the tests that need a mix of pieces, such as
  // some on ground and some off it, assert that this one provides it.
  static constexpr uint32_t kSeed = 4242;
  CGrass* patch = nullptr;
  String error;
};

}  // namespace

// With default settings on a flat floor at -5 every piece finds ground and lands inside the depth
// band, so none is dropped and piece i can be compared directly with draw group i.
TEST_F(GrassTest, ScatterFollowsTheGeneratorPieceByPieceXThenZThenYaw) {
  loadLakeFloor({{-100, 100, -100, 100, -5}});
  ASSERT_TRUE(makePatch([](CGrass& g) { g.pieceCount = 6; })) << error.c_str();
  const std::vector<SExpectedPiece> expected = referenceScatter(kSeed, 6, 40, 40);
  ASSERT_EQ(patch->getPieceCount(), 6);
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const SGrassPiece& p = patch->getPiece(i);
    EXPECT_FLOAT_EQ(p.position.x, expected[i].x);
    EXPECT_FLOAT_EQ(p.position.z, expected[i].z);
    EXPECT_NEAR(p.position.y, -4.5f, 1e-4f);  // raised half a foot off the floor
    // Elements [0][2] and [0][0] hold the sine and cosine of the yaw, and [1][1] stays 1, which
    // together show a pure turn about the up axis with no tilt on a patch that does not pivot.
    EXPECT_NEAR(p.rotation.m[0][2], std::sin(expected[i].yaw), 1e-5f);
    EXPECT_NEAR(p.rotation.m[0][0], std::cos(expected[i].yaw), 1e-5f);
    EXPECT_NEAR(p.rotation.m[1][1], 1.0f, 1e-6f);
    EXPECT_EQ(p.visible, 1);
  }
  EXPECT_EQ(patch->visibleCount, 6);
  const CBoundingBox& b = patch->getBounds();
  // The box spans half of size.x and size.z to either side without a margin, while in height it
  // runs from 0 to size.y with a tenth of a foot added at both ends: 10 becomes -0.1 to 10.1.
  EXPECT_FLOAT_EQ(b.min.x, -20.0f);
  EXPECT_FLOAT_EQ(b.min.y, -0.1f);
  EXPECT_FLOAT_EQ(b.max.y, 10.1f);
  EXPECT_FLOAT_EQ(b.max.z, 20.0f);

  // Scattering again draws new places from where the generator stands.
  randomSeed = 99;
  patch->scatter();
  const std::vector<SExpectedPiece> again = referenceScatter(99, 6, 40, 40);
  for (int32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(patch->getPiece(i).position.x, again[i].x) << i;
}

// The cases sit in pairs just inside and just outside each end of the probe. With size.y 0 it
// covers 50 down to 0, so a floor at 49.5 is found and one at 50.5 or -0.5 is not. With size.y 10
// it covers 10 down to -1000, and with size.y 2 it covers 2 down to -200.
TEST_F(GrassTest, TheProbeRunsFiftyFeetDownToThePieceWithoutHeightElseFromSizeYToAHundredTimesBelow) {
  const struct {
    float sizeY;
    float floorY;
    bool grounded;
  } cases[] = {
      {0.0f, 30.0f, true},     {0.0f, 49.5f, true},    {0.0f, 50.5f, false},  {0.0f, -0.5f, false},
      {10.0f, 9.5f, true},     {10.0f, 10.5f, false},  {10.0f, -999.0f, true}, {10.0f, -1001.0f, false},
      {2.0f, -199.0f, true},   {2.0f, -201.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "size.y " << c.sizeY << " floor " << c.floorY);
    // The floor of the previous case has to go first, or the probe could hit it instead of the one
    // under test.
    gPortalSet->unload();
    loadLakeFloor({{-100, 100, -100, 100, c.floorY}});
    delete patch;
    ASSERT_TRUE(makePatch([&](CGrass& g) {
      g.pieceCount = 3;
      g.size.y = c.sizeY;
    }));
    // Only the count tells whether ground was found. Many of these floors lie outside the default
    // depth band, but that merely hides pieces and does not remove them.
    ASSERT_EQ(patch->getPieceCount(), c.grounded ? 3 : 0);
    if (c.grounded) {
      // The piece rests half a foot above the hit, so a floor at -999 puts it at -998.5. The patch
      // stands at the origin, so local and world heights agree here.
      EXPECT_NEAR(patch->getPiece(0).position.y, c.floorY + 0.5f, 1e-3f);
    }
  }
}

TEST_F(GrassTest, PiecesWithoutGroundGoInPlaceUnlessModeThreeKeepsThem) {
  // Ground only where x < 0.
  loadLakeFloor({{-100, 0, -100, 100, -5}});
  // The reference list covers all 20 pieces, and filtering it by x < 0 gives the survivors in
  // their drawing order.
  const std::vector<SExpectedPiece> expected = referenceScatter(kSeed, 20, 40, 40);
  std::vector<float> groundedX;
  for (const SExpectedPiece& p : expected)
    if (p.x < 0) groundedX.push_back(p.x);
  // Guards the test itself: the seed must leave between 4 and 16 pieces on ground, so that both
  // keeping and dropping are really exercised.
  ASSERT_GT(groundedX.size(), 3u);
  ASSERT_LT(groundedX.size(), 17u);

  ASSERT_TRUE(makePatch([](CGrass& g) { g.pieceCount = 20; }));
  ASSERT_EQ(patch->getPieceCount(), static_cast<int32_t>(groundedX.size()));
  // Comparing index by index also checks order. Survivors must close up in sequence; filling a gap
  // with the last piece would give the right count but fail here.
  for (int32_t i = 0; i < patch->getPieceCount(); ++i) EXPECT_FLOAT_EQ(patch->getPiece(i).position.x, groundedX[i]);
  EXPECT_TRUE(patch->isCreated());

  delete patch;
  ASSERT_TRUE(makePatch([](CGrass& g) {
    g.pieceCount = 20;
    g.placementMode = kGrassKeepUngrounded;
  }));
  // Mode 3 keeps the full list, so indexes match the unfiltered reference again. A piece without
  // ground stays at local height 0 and is not counted as visible.
  ASSERT_EQ(patch->getPieceCount(), 20);
  int32_t visible = 0;
  for (int32_t i = 0; i < 20; ++i) {
    const SGrassPiece& p = patch->getPiece(i);
    EXPECT_FLOAT_EQ(p.position.x, expected[i].x);
    EXPECT_FLOAT_EQ(p.position.y, expected[i].x < 0 ? -4.5f : 0.0f);
    visible += p.visible;
  }
  EXPECT_EQ(visible, static_cast<int32_t>(groundedX.size()));
  EXPECT_EQ(patch->visibleCount, visible);

  // With the floor gone a kept piece is not left marked visible from before.
  gPortalSet->unload();
  // Runs on pieces that were partly visible a moment ago, so placing must clear each flag and not
  // just set it where ground is found.
  patch->scatter();
  ASSERT_EQ(patch->getPieceCount(), 20);
  EXPECT_EQ(patch->visibleCount, 0);
  for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(patch->getPiece(i).visible, 0) << i;
}

// The band is compared with the piece's height, half a foot above the floor, and both limits count
// as inside. A floor at -1.5 puts pieces at -1.0, which is visible with a maximum of -1, while
// -1.4 gives -0.9 and hides them. The case with the patch at 25 shows that world height decides:
// its pieces are at 20 in the world but at -5 in the patch's frame, and the band is 0 to 20.
TEST_F(GrassTest, APieceIsVisibleOnlyWithinTheDepthBandButStaysOutsideIt) {
  const struct {
    float floorY;
    float patchY;
    int32_t minHeight, maxHeight;
    bool visible;
  } cases[] = {
      {-5.0f, 0.0f, -10, -1, true},   {-1.5f, 0.0f, -10, -1, true},  {-1.4f, 0.0f, -10, -1, false},
      {-10.5f, 0.0f, -10, -1, true},  {-10.6f, 0.0f, -10, -1, false}, {0.0f, 0.0f, -10, -1, false},
      {19.5f, 25.0f, 0, 20, true},    {-5.0f, 0.0f, -3, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "floor " << c.floorY << " band " << c.minHeight << ".." << c.maxHeight);
    gPortalSet->unload();
    loadLakeFloor({{-100, 100, -100, 100, c.floorY}});
    delete patch;
    ASSERT_TRUE(makePatch(
        [&](CGrass& g) {
          g.pieceCount = 4;
          g.minHeight = c.minHeight;
          g.maxHeight = c.maxHeight;
        },
        CVector(0, c.patchY, 0)));
    // Hidden pieces must still be in the list, since the band affects the visible flag and the
    // count of visible pieces, not membership.
    ASSERT_EQ(patch->getPieceCount(), 4);
    EXPECT_EQ(patch->visibleCount, c.visible ? 4 : 0);
  }
}

// The only ground is a small square from 150 to 160, far beyond the 20 feet the default patch
// reaches from the origin. Set-up still succeeds; the empty patch shows up as no longer created.
TEST_F(GrassTest, APatchWithNoGroundUnderAnyPieceDisablesItself) {
  loadLakeFloor({{150, 160, 150, 160, -5}});
  ASSERT_TRUE(makePatch([](CGrass& g) { g.pieceCount = 10; }));
  EXPECT_EQ(patch->getPieceCount(), 0);
  EXPECT_FALSE(patch->isCreated());
  // Scattering an empty patch changes nothing.
  patch->scatter();
  EXPECT_EQ(patch->getPieceCount(), 0);
}

// The values lie just past each limit, plus one very large count. A refused patch must hold no
// pieces at all, not a partial scatter.
TEST_F(GrassTest, APieceCountOutsideZeroToTenThousandRefusesThePatchByName) {
  loadLakeFloor({{-100, 100, -100, 100, -5}});
  for (int32_t count : {-1, 10001, 2000000000}) {
    SCOPED_TRACE(count);
    delete patch;
    EXPECT_FALSE(makePatch([&](CGrass& g) { g.pieceCount = count; }));
    EXPECT_NE(std::strstr(error.c_str(), "Piece count"), nullptr) << error.c_str();
    EXPECT_EQ(patch->getPieceCount(), 0);
  }
  delete patch;
  // Zero is within the limits, so set-up succeeds, but a patch without pieces ends up disabled
  // just like one that found no ground.
  EXPECT_TRUE(makePatch([](CGrass& g) { g.pieceCount = 0; }));
  EXPECT_FALSE(patch->isCreated());
}

// The model name is replaced before set-up, which is when the model gets cached. The error has to
// contain the name so that a level's broken reference can be traced.
TEST_F(GrassTest, AModelThatCannotBeCachedFailsSetup) {
  loadLakeFloor({{-100, 100, -100, 100, -5}});
  EXPECT_FALSE(makePatch([](CGrass& g) { g.modelInstance.setModelName("TREES\\MISSING.smf"); }));
  EXPECT_NE(std::strstr(error.c_str(), "MISSING"), nullptr) << error.c_str();
}

// Checks the geoms first and then the query path. The patch stands at x 10, so a geom or hit left
// in the patch's own frame would be 10 feet off.
TEST_F(GrassTest, CollidablePiecesCarryGeomsAndAnswerQueriesAtTheirStems) {
  loadLakeFloor({{-100, 100, -100, 100, -5}});
  ASSERT_TRUE(makePatch(
      [](CGrass& g) {
        g.pieceCount = 5;
        g.collidablePieces = true;
      },
      CVector(10, 0, 0)));
  ASSERT_EQ(patch->getPieceCount(), 5);
  EXPECT_NE(patch->getFlags() & kActorFlagCollidable, 0u);
  for (int32_t i = 0; i < 5; ++i) {
    const SGrassPiece& p = patch->getPiece(i);
    ASSERT_NE(p.geoms, nullptr) << i;
    ASSERT_EQ(p.geoms->getGeomCount(), 1);
    rbxGeom* geom = p.geoms->getGeom(0);
    EXPECT_EQ(geom->categoryBits, kGrassGeomCategory);
    EXPECT_EQ(rbGeomGetCollideBits(geom), kGrassGeomCollide);
    EXPECT_NE(rbGeomIsEnabled(geom), 0u);
    // The stem box stands on the floor around the piece: its centre half
    // the weed's height above the piece.
    const float* at = rbGeomGetPosition(geom);
    // Piece positions are local while geoms live in the world, so the position goes through the
    // actor's transform before the two are compared.
    const CVector base = patch->bodyToWorld(p.position);
    EXPECT_NEAR(at[0], base.x, 1e-4f);
    EXPECT_NEAR(at[1], base.y + model_writer::kHydrillaHeight / 2, 1e-4f);
    EXPECT_NEAR(at[2], base.z, 1e-4f);
  }

  // A level segment through the first stem, half way up, from -x.
  const CVector stem = patch->bodyToWorld(patch->getPiece(0).position) + CVector(0, 0.75f, 0);
  {
    CCollisionInfo q;
    q.setSegment(stem - CVector(5, 0, 0), stem + CVector(5, 0, 0));
    q.collisionClass = 0;
    CActorCollisionQuery view(q);
    ASSERT_TRUE(patch->collidesWith(&view));
    const SCollisionResult& hit = *q.lastResult();
    // The stem box is 0.1 feet from centre to side and has a random yaw, so the entry point can
    // lie up to its half diagonal, about 0.141 feet, from the axis. The next check requires it on
    // the side the segment comes from.
    EXPECT_LT(std::fabs(hit.point.x - stem.x), 0.1f * std::sqrt(2.0f) + 1e-4f);
    EXPECT_LT(hit.point.x, stem.x);
    EXPECT_NEAR(hit.point.y, stem.y, 1e-4f);
  }
  {
    CCollisionInfo q;
    // The same segment raised by 10 feet passes over every stem, as all pieces stand on one flat
    // floor. A hit here would mean the query was answered by something larger than the stems.
    q.setSegment(stem + CVector(-5, 10, 0), stem + CVector(5, 10, 0));
    CActorCollisionQuery view(q);
    EXPECT_FALSE(patch->collidesWith(&view));
  }
  // Without collidable pieces the base's box answers actor queries only.
  delete patch;
  // makePatch seeds the generator again, so piece 0 returns to the same spot and the stem point,
  // copied before the first patch was deleted, still marks it.
  ASSERT_TRUE(makePatch([](CGrass& g) { g.pieceCount = 5; }, CVector(10, 0, 0)));
  EXPECT_EQ(patch->getPiece(0).geoms, nullptr);
  CCollisionInfo q;
  q.setSegment(stem - CVector(5, 0, 0), stem + CVector(5, 0, 0));
  CActorCollisionQuery view(q);
  EXPECT_FALSE(patch->collidesWith(&view));
}

// The second floor is a shelf at height 0 where world z is above 5. Pieces there rest at 0.5,
// above the band's top of -1, and stay hidden, while those on the lower floor at -4.5 are visible.
// This gives a patch with both kinds, so skipping hidden pieces can be checked.
TEST_F(GrassTest, DrawnOnlyBelowTheSurfaceOrOnlyAboveItWithDrawAboveWaterAsOnePrimitive) {
  loadLakeFloor({{-100, 100, -100, 100, -5}, {-100, 100, 5, 100, 0}});
  ASSERT_TRUE(makePatch([](CGrass& g) { g.pieceCount = 12; }, CVector(3, 0, -1)));
  const int32_t visible = patch->visibleCount;
  ASSERT_GT(visible, 0);
  ASSERT_LT(visible, 12);  // the pieces on the shelf at 0 are not seen
  const struct {
    float surface;  ///< the camera stands at height 0
    bool aboveWater;
    bool drawn;
  } cases[] = {{1.0f, false, true}, {-1.0f, false, false}, {-1.0f, true, true}, {1.0f, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "surface " << c.surface << " above " << c.aboveWater);
    gWater->setSurfaceHeight(c.surface);
    patch->drawAboveWater = c.aboveWater;
    g_displayList.reset();
    // Read after the reset rather than taken as zero, and used below as the index of the entry the
    // patch adds.
    const int32_t entries = static_cast<int32_t>(g_displayList.entryCount);
    EXPECT_EQ(patch->addToDisplayList(nullptr), c.drawn ? 1 : 0);
    ASSERT_EQ(static_cast<int32_t>(g_displayList.entryCount), entries + (c.drawn ? 1 : 0));
    // Whatever nesting the patch opens in the display list must be closed again, also when it
    // draws nothing.
    EXPECT_EQ(g_displayList.depth, 0u);
    if (!c.drawn) continue;
    const SDisplayListEntry& e = g_displayList.entries[entries];
    EXPECT_EQ(e.flags, kGrassActorFlags);
    EXPECT_EQ(e.draw, &renderModelPartsCallback);
    const auto* parts = static_cast<const SModelPartList*>(e.userData);
    // One entry carries the whole patch, with one mesh and one transform for each visible piece.
    ASSERT_EQ(static_cast<int32_t>(parts->count), visible);
    // The part arrays are packed without gaps for hidden pieces, so they need their own index,
    // which advances only on visible ones.
    int32_t at = 0;
    for (int32_t i = 0; i < patch->getPieceCount(); ++i) {
      const SGrassPiece& p = patch->getPiece(i);
      if (!p.visible) continue;
      EXPECT_EQ(parts->meshes[at], parts->meshes[0]);
      // Each transform takes 16 floats with the translation in elements 12 to 14. It is compared
      // with the piece's local position, although the patch stands at (3, 0, -1), so the actor's
      // own transform is not included.
      const float* m = parts->transforms + 16 * at;
      EXPECT_FLOAT_EQ(m[12], p.position.x);
      EXPECT_FLOAT_EQ(m[13], p.position.y);
      EXPECT_FLOAT_EQ(m[14], p.position.z);
      ++at;
    }
  }
}

// The slope follows y = x - 50, so its normal is (-k, k, 0) with k = 1 / sqrt(2). Under the patch
// it runs from -70 to -30, within reach of the default probe.
TEST_F(GrassTest, PivotingTiltsThePieceUpAxisOntoTheSlopeNormalAndKeepsItsYaw) {
  // A slope rising along x at 45 degrees under the whole patch.
  loadLakeFloor({}, {CVector(-100, -150, -100), CVector(-100, -150, 100), CVector(100, 50, -100),
                     CVector(100, 50, -100), CVector(-100, -150, 100), CVector(100, 50, 100)});
  ASSERT_TRUE(makePatch(
      [](CGrass& g) {
        g.pieceCount = 4;
        g.pivotGrassNormal = true;
        g.minHeight = -100;
        g.maxHeight = 100;
      }));
  ASSERT_EQ(patch->getPieceCount(), 4);
  const std::vector<SExpectedPiece> expected = referenceScatter(kSeed, 4, 40, 40);
  const float k = 1.0f / std::sqrt(2.0f);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const SGrassPiece& p = patch->getPiece(i);
    const CVector up = p.rotation.getColumn(1);
    EXPECT_NEAR(up.x, -k, 1e-4f);
    EXPECT_NEAR(up.y, k, 1e-4f);
    EXPECT_NEAR(up.z, 0.0f, 1e-4f);
    // The piece's forward axis, laid back onto the ground plane, keeps the yaw.
    const CVector forward = p.rotation.getColumn(2);
    // Tilting by 45 degrees shrinks the forward axis's x part from sin(yaw) to k * sin(yaw) and
    // leaves z at cos(yaw), so dividing by k recovers the drawn angle.
    const float yaw = std::atan2(forward.x / k, forward.z);
    // atan2 answers between -pi and pi but yaws are drawn from 0 to 2 pi. A yaw of 4 reads back as
    // about -2.283, and the remainder removes that full turn.
    EXPECT_NEAR(std::remainder(yaw - expected[i].yaw, 6.2831855f), 0.0f, 1e-3f);
  }
  // A flat floor leaves the rotation as drawn.
  EXPECT_TRUE(pivotToNormal(patch->getPiece(0).rotation, CVector(0, 2, 0)) == patch->getPiece(0).rotation);
}

// Covers the path from property text in a level file to a placed patch: the class name picks the
// type, the strings fill its fields, and setupAllActors then scatters the pieces.
TEST_F(GrassTest, ALevelPlacesAPatchByClassNameWithItsProperties) {
  loadLakeFloor({{-100, 100, -100, 100, -5}});
  SLevelDescription level;
  level.actors = {{"Weeds", "CGrass",
                   {{"pos", "1, 0, 2"},
                    {"size", "8, 4, 6"},
                    {"pieceCount", "7"},
                    {"viewDistance", "120"},
                    {"pivotGrassNormal", "1"},
                    {"modelInstance", model_writer::kHydrillaName}}}};
  writeWorldFile("weeds.lvl", level);
  FastString openError;
  ASSERT_TRUE(game->openWorld("weeds.lvl", openError)) << openError.c_str();
  CStrList errors, warnings;
  ASSERT_TRUE(game->setupAllActors(errors, warnings));
  CGrass* weeds = asGrass(game->findActorByName("Weeds"));
  ASSERT_NE(weeds, nullptr);
  EXPECT_EQ(weeds->pieceCount, 7);
  EXPECT_EQ(weeds->getPieceCount(), 7);
  EXPECT_EQ(weeds->size, CVector(8, 4, 6));
  EXPECT_FLOAT_EQ(weeds->viewDistance, 120.0f);
  EXPECT_TRUE(weeds->pivotGrassNormal);
  for (int32_t i = 0; i < 7; ++i) {
    // The generator is not seeded here, so exact places are unknown. Only the limits can be
    // checked: half of size.x 8 and half of size.z 6.
    EXPECT_LE(std::fabs(weeds->getPiece(i).position.x), 4.0f);
    EXPECT_LE(std::fabs(weeds->getPiece(i).position.z), 3.0f);
  }
}

// The floor reaches 300 feet each way so that the 400-foot patch has ground under all its pieces
// both at its first place and after the move.
TEST_F(GrassTest, TheAnglerPlacesAPatchAroundItselfAndRegrowsItWhereItStands) {
  loadLakeFloor({{-300, 300, -300, 300, -5}});
  randomSeed = kSeed;
  CGrass* around = createAnglerGrass(CVector(12, 3, -7), model_writer::kHydrillaName, 10, -8, -2, true);
  ASSERT_NE(around, nullptr);
  EXPECT_EQ(game->findActorByName(around->getName()), around);
  // Ten pieces asked for become 15 through the factor of 1.5.
  EXPECT_EQ(around->pieceCount, 15);
  EXPECT_EQ(around->getPieceCount(), 15);
  EXPECT_EQ(around->size, CVector(400, 400, 400));
  EXPECT_FLOAT_EQ(around->getProcessRadius(), 80.0f);
  EXPECT_EQ(around->minHeight, -8);
  EXPECT_EQ(around->maxHeight, -2);
  EXPECT_TRUE(around->collidablePieces);
  EXPECT_NE(around->getPiece(0).geoms, nullptr);
  EXPECT_EQ(around->visibleCount, 15);

  randomSeed = 5;
  regrowGrassAt(around, CVector(-40, 0, 60));
  // Only x and z come from the angler. The height is set to 10, although the angler is given at 0.
  EXPECT_EQ(around->getPosition(), CVector(-40, 10, 60));
  const std::vector<SExpectedPiece> expected = referenceScatter(5, 15, 400, 400);
  for (int32_t i = 0; i < 15; ++i) {
    EXPECT_FLOAT_EQ(around->getPiece(i).position.x, expected[i].x) << i;
    // The floor still puts pieces at -4.5 in the world, which is -14.5 in the frame of a patch
    // standing at 10.
    EXPECT_NEAR(around->getPiece(i).position.y, -14.5f, 1e-3f) << i;
  }
  // A pinned patch stays.
  around->pinned = true;
  regrowGrassAt(around, CVector(0, 0, 0));
  EXPECT_EQ(around->getPosition(), CVector(-40, 10, 60));
}

TEST_F(GrassTest, TheAnglersListPlacesPatchesOffTheFrontEndAndRegrowsTheOnesStillThere) {
  loadLakeFloor({{-300, 300, -300, 300, -5}});
  CAnglerGrassList list;
  // The last argument marks the front end, and the next call sets the follow flag instead. Either
  // one alone yields no patch and must leave the list empty.
  EXPECT_EQ(list.setupGrass(CVector(0, 0, 0), 4, model_writer::kHydrillaName, -10, -1, false, false, true), nullptr);
  EXPECT_EQ(list.setupGrass(CVector(0, 0, 0), 4, model_writer::kHydrillaName, -10, -1, true, false, false), nullptr);
  EXPECT_EQ(list.count(), 0);
  CGrass* first = list.setupGrass(CVector(5, 0, 5), 4, model_writer::kHydrillaName, -10, -1, false, false, false);
  CGrass* second = list.setupGrass(CVector(9, 0, 9), 2, model_writer::kHydrillaName, -10, -1, false, true, false);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(list.count(), 2);
  EXPECT_EQ(first->getPieceCount(), 6);
  EXPECT_EQ(second->getPieceCount(), 3);

  // The second patch goes with the level; regrowing moves the first only.
  destroyActor(second, true);
  // The list holds handles and not pointers, so a destroyed patch reads as null and the other
  // entries keep their indexes.
  EXPECT_EQ(list.get(1), nullptr);
  // Has to pass over the entry whose patch is gone and still move the one that remains.
  list.regrowAt(CVector(30, 2, -30));
  EXPECT_EQ(first->getPosition(), CVector(30, 10, -30));
  list.clear();
  EXPECT_EQ(list.count(), 0);
}
