// Props: drawn-only props, solid props whose collision parts become static
// geoms a falling body lands on, and the rotation toward the camera.

#include "level_actors/prop.h"

#include <cmath>

#include "collision/actor_query.h"
#include "collision/collision_query.h"
#include "dynamics/body.h"
#include "dynamics/geom.h"
#include "level_actors/box_actor_models.h"
#include "level_actors/box_actor_test_support.h"
#include "level_actors/scene_actor_fixture.h"
#include "scene/display_list.h"

namespace {

class PropTest : public LevelActorSceneTest {
 protected:
  // Ten box parts: nine pillars along x and a slab at height 2 to 3.
  void SetUp() override {
    LevelActorSceneTest::SetUp();
    model_writer::SModelDesc m;
    for (int32_t i = 0; i < 10; ++i) {
      const CVector lo = i < 9 ? CVector(10.0f + 2.0f * i, 0, 10) : CVector(-3, 2, -3);
      const CVector hi = i < 9 ? CVector(11.0f + 2.0f * i, 4, 11) : CVector(3, 3, 3);
      m.collisionParts.push_back(boxModel(lo, hi, (i < 9 ? "pillar" + std::to_string(i) + "_box" : "slab_box").c_str())
                                     .collisionParts[0]);
    }
    m.boundsMin = CVector(-3, 0, -3);
    m.boundsMax = CVector(27, 4, 11);
    writeModel("yard", m);
  }
  CProp* make(bool solid, uint32_t flags = 0) {
    CProp* prop = adopt(new CProp());
    prop->modelInstance.setModelName("yard");
    prop->useCollisionParts = solid;
    prop->propFlags = flags;
    return prop;
  }
};

TEST_F(PropTest, APropWithoutCollisionPartsIsDrawnButNeverSolid) {
  CProp* prop = make(false);
  prop->setFlags(0xFF & ~kActorFlagFrozen);
  ASSERT_TRUE(setUp(prop)) << lastError.c_str();
  EXPECT_EQ(prop->getFlags(), kActorFlagListedForView);
  EXPECT_EQ(prop->getGeoms(), nullptr);
  EXPECT_EQ(prop->getBounds().max, CVector(27, 4, 11));
}

TEST_F(PropTest, ABodyLandsOnACollisionPartOfASolidProp) {
  CProp* prop = make(true);
  ASSERT_TRUE(setUp(prop)) << lastError.c_str();
  EXPECT_EQ(prop->getFlags(), kActorFlagListedForView | kActorFlagCollidable);
  ASSERT_NE(prop->getGeoms(), nullptr);
  EXPECT_EQ(prop->getGeoms()->getGeomCount(), 10);
  EXPECT_EQ(rbGeomGetActor(prop->getGeoms()->getGeom(9)), prop);
  // The slab's geom sits at its centre (0, 2.5, 0), wherever the offset puts the set.
  const float* slab = rbGeomGetPosition(prop->getGeoms()->getGeom(9));
  EXPECT_NEAR(slab[1], 2.5f, 1e-4f);
  EXPECT_NEAR(slab[0], 0.0f, 1e-4f);

  rbxBody* box = scene->addBody(kGeomClassBox, CVector(0, 6, 0), 1.0f);
  frames(64, {});
  settle();
  EXPECT_NEAR(rbBodyGetPosition(box)[1], 3.4f, 0.05f);  // on the slab: 3 + half of 0.8
}

TEST_F(PropTest, ABoxActorLandsOnACollisionPartOfASolidProp) {
  ASSERT_TRUE(prepareBoxActors());
  CProp* prop = make(true);
  ASSERT_TRUE(setUp(prop)) << lastError.c_str();
  CBoxActor* box = adopt(makeBoxActor(host, "cube", CVector(0, 6, 0)));
  ASSERT_NE(box, nullptr);
  frames(64, {box});
  settle();
  EXPECT_NEAR(box->getPosition().y, 3.0f, 0.05f);  // the cube stands on its origin, on the slab's top
  EXPECT_NEAR(box->getPosition().x, 0.0f, 0.05f);
}

TEST_F(PropTest, ThePropDrawsItsModelAndCastsShadowsOnlyWhenFlagged) {
  ASSERT_TRUE(writeBoxActorModels());  // "cube": one opaque part of the material "stone"
  const struct {
    uint32_t flags;
    bool shadow;
  } cases[] = {{0, false},
               {kPropCastsShadows, true},
               {kPropFacesCameraHeading, false},
               {kPropCastsShadows | kPropFacesCameraHeading | kPropFacesCameraPitch, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    CProp* prop = make(false, c.flags);
    prop->modelInstance.setModelName("cube");
    ASSERT_TRUE(setUp(prop)) << lastError.c_str();
    const CVector at(3, 1, -2);
    prop->moveTo(&at, nullptr);
    // An opaque model's summary holds the opaque and shadow bits.
    ASSERT_EQ(prop->modelInstance.getRenderFlags() & (kEntryOpaque | kEntryCastsShadows),
              kEntryOpaque | kEntryCastsShadows);
    EXPECT_EQ((prop->getRenderFlags() & kPropShadowFlag) != 0, c.shadow);
    g_displayList.reset();
    EXPECT_EQ(prop->addToDisplayList(nullptr), 1);
    ASSERT_EQ(g_displayList.entryCount, 1u);
    const SDisplayListEntry& entry = g_displayList.entries[0];
    EXPECT_EQ((entry.flags & kEntryCastsShadows) != 0, c.shadow);
    EXPECT_NE(entry.flags & kEntryOpaque, 0u);
    EXPECT_EQ(CVector(entry.origin[0], entry.origin[1], entry.origin[2]), at);  // drawn at the prop
    EXPECT_EQ(g_displayList.depth, 0u);  // the matrix was popped
  }
  // Without a model nothing is added.
  CProp* empty = make(false, kPropCastsShadows);
  g_displayList.reset();
  EXPECT_EQ(empty->addToDisplayList(nullptr), 0);
  EXPECT_EQ(g_displayList.entryCount, 0u);
  g_displayList.reset();
}

TEST_F(PropTest, PropsTurnTowardTheCamera) {
  const CVector camera(10, 4, 10);
  struct SCase {
    uint32_t flags;
    bool keepsPitch;
    bool facesFully;
  } cases[] = {{kPropFacesCameraHeading, true, false},
               {kPropFacesCameraHeading | kPropFacesCameraPitch, false, true}};
  for (const SCase& c : cases) {
    CProp* prop = make(false, c.flags);
    ASSERT_TRUE(setUp(prop)) << lastError.c_str();
    const CEulerAngles placed(0.3f, 2.0f, 0.2f);
    prop->moveToEuler(nullptr, &placed);
    CMatrix r;
    prop->getDrawRotation(camera, r);
    const CVector forward = r.getColumn(2);
    const CVector toCamera = camera * (1.0f / camera.length());
    // The forward axis points at the camera across the ground.
    const float across = std::sqrt(forward.x * forward.x + forward.z * forward.z);
    const float cameraAcross = std::sqrt(toCamera.x * toCamera.x + toCamera.z * toCamera.z);
    EXPECT_NEAR(forward.x / across, toCamera.x / cameraAcross, 1e-4f) << c.flags;
    EXPECT_NEAR(forward.z / across, toCamera.z / cameraAcross, 1e-4f) << c.flags;
    if (c.keepsPitch) { EXPECT_NEAR(std::fabs(forward.y), std::sin(0.3f), 1e-4f) << c.flags; }
    if (c.facesFully) { EXPECT_NEAR(forward.y, toCamera.y, 1e-4f) << c.flags; }
    // Roll is dropped: the right axis stays level.
    EXPECT_NEAR(r.getColumn(0).y, 0.0f, 1e-4f) << c.flags;
  }
  // Without either bit the placed rotation stays, roll included.
  CProp* still = make(false, 0);
  ASSERT_TRUE(setUp(still));
  const CEulerAngles placed(0.3f, 2.0f, 0.2f);
  still->moveToEuler(nullptr, &placed);
  CMatrix r;
  still->getDrawRotation(camera, r);
  EXPECT_EQ(r, still->dirMat);
}

}  // namespace

namespace {

bool segmentHits(CProp* prop, const CVector& from, const CVector& to) {
  CCollisionInfo q;
  q.setSegment(from, to);
  q.collisionClass = 0;
  CActorCollisionQuery view(q);
  const bool hit = prop->collidesWith(&view);
  if (hit) { EXPECT_NEAR(q.results[q.resultCount - 1].point.y, 3.0f, 1e-3f); }
  return hit;
}

TEST_F(PropTest, QueriesMeetTheShownCollisionPartsOfASolidPropOnly) {
  CProp* solid = make(true);
  ASSERT_TRUE(setUp(solid)) << lastError.c_str();
  EXPECT_TRUE(segmentHits(solid, CVector(0, 10, 0), CVector(0, 0, 0)));   // the slab's top
  EXPECT_FALSE(segmentHits(solid, CVector(8, 10, 8), CVector(8, 0, 8)));  // inside the bounds, between parts
  CProp* drawn = make(false);
  ASSERT_TRUE(setUp(drawn)) << lastError.c_str();
  EXPECT_FALSE(segmentHits(drawn, CVector(0, 10, 0), CVector(0, 0, 0)));
}

}  // namespace
