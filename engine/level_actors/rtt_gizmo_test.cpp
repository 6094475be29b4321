// Render-to-texture gizmos: targets and the manager's list, the reserved
// textures, the choice of gizmos and their passes (textures, projection,
// camera, clip plane), culled and destroyed targets, and the views' step.

#include "level_actors/rtt_gizmo.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "render/device_textures.h"
#include "scene/display_list.h"
#include "view/base_view.h"
#include "world/portal_set.h"

namespace {

// Adds nothing to CActor: the tests need only its position, its bounds and the moment of its
// destruction.
class CTargetActor : public CActor {};

// The manager, the texture configuration, the portal set and the display list are globals, so each
// test changes state that would leak into the next. SetUp saves what it overwrites and TearDown
// puts it back. Pass 0 plays the part of the main view, and gizmo passes are expected from index 1
// on.
class RTTGizmoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedConfig = renderTargetConfig;
    savedBounds = gPortalSet->bounds;
    CRTTGizmoManager::reset();
    // With three textures already counted, the reserved pair lands at indices 3 and 4, the slots
    // the tests below expect.
    renderTargetConfig.renderTextureCount = 3;
    CRTTGizmoManager::reserveRenderTargets();
    gPortalSet->bounds = CBoundingBox(CVector(-100, -100, -100), CVector(100, 100, 100));
    setView(640.0f, 480.0f);
    list.reset();
    list.currentView = &view;
    list.passCount = 1;
    // Targets are judged against this volume: one at z = 5 is in view, one at z = 80 or y = 70 is
    // not.
    list.passes[0].camera.viewVolume.setFromBox(CBoundingBox(CVector(-50, -50, -50), CVector(50, 50, 50)));
  }
  void TearDown() override {
    // Gizmos go first, while the actors they list as targets still exist.
    gizmos.clear();
    targets.clear();
    CRTTGizmoManager::reset();
    // The configuration is about to be restored, so no index into the test's texture table may
    // stay behind.
    gRTTGizmoManager->renderTargetLarge = gRTTGizmoManager->renderTargetSmall = -1;
    renderTargetConfig = savedConfig;
    gPortalSet->bounds = savedBounds;
    list.reset();
    // The list is global while view dies with the fixture, so the pointer has to be cleared.
    list.currentView = nullptr;
  }
  void setView(float width, float height) {
    view.setViewportRect(0.0f, 0.0f, width, height);
    view.fieldOfView = 27.0f;  // f = 1.5
  }
  CTargetActor* addTargetActor(const CVector& p) {
    targets.push_back(std::make_unique<CTargetActor>());
    CTargetActor* t = targets.back().get();
    t->setPosition(p);
    // The box reaches 1 unit each way, so a target at z = 50.5 spans 49.5 to 51.5 and crosses the
    // view volume's face at 50.
    t->setBounds(CBoundingBox(CVector(-1, -1, -1), CVector(1, 1, 1)));
    t->updateBoundsCentre();
    return t;
  }
  // A gizmo at p looking down +z that watches a target at q.
  CRTTGizmo* addGizmo(const CVector& p, const CVector& q) {
    gizmos.push_back(std::make_unique<CRTTGizmo>());
    CRTTGizmo* g = gizmos.back().get();
    g->setPosition(p);
    // The first target is what registers the gizmo, so the order of addGizmo calls is the order of
    // the manager's list.
    g->addTarget(addTargetActor(q));
    return g;
  }
  static int32_t registeredCount() { return gRTTGizmoManager->gizmoCount; }

  SRenderTargetConfig savedConfig;
  CBoundingBox savedBounds;
  CDisplayList& list = g_displayList;
  CBaseView view;
  std::vector<std::unique_ptr<CTargetActor>> targets;
  std::vector<std::unique_ptr<CRTTGizmo>> gizmos;
};

TEST_F(RTTGizmoTest, ReservesTheLargeThenTheSmallTextureOnlyWhenBothFit) {
  EXPECT_EQ(renderTargetConfig.renderTextureCount, 5);
  EXPECT_EQ(gRTTGizmoManager->renderTargetLarge, 3);
  EXPECT_EQ(gRTTGizmoManager->renderTargetSmall, 4);
  EXPECT_EQ(renderTargetConfig.renderTextureSize[3][0], 512);
  EXPECT_EQ(renderTargetConfig.renderTextureSize[3][1], 512);
  EXPECT_EQ(renderTargetConfig.renderTextureSize[4][0], 256);
  EXPECT_EQ(renderTargetConfig.renderTextureSize[4][1], 256);
  // 30 + 2 is not below 32: nothing is reserved and the indices stay.
  renderTargetConfig.renderTextureCount = 30;
  CRTTGizmoManager::reserveRenderTargets();
  EXPECT_EQ(renderTargetConfig.renderTextureCount, 30);
  EXPECT_EQ(gRTTGizmoManager->renderTargetLarge, 3);
  // The largest count that still fits: 29 + 2 = 31 is below 32, so the pair takes indices 29 and
  // 30.
  renderTargetConfig.renderTextureCount = 29;
  CRTTGizmoManager::reserveRenderTargets();
  EXPECT_EQ(renderTargetConfig.renderTextureCount, 31);
  EXPECT_EQ(gRTTGizmoManager->renderTargetLarge, 29);
  EXPECT_EQ(gRTTGizmoManager->renderTargetSmall, 30);
}

TEST_F(RTTGizmoTest, TargetsRegisterTheGizmoAndTheLastOneLeavingUnregistersIt) {
  // A local gizmo is destroyed before TearDown frees the targets it still lists.
  CRTTGizmo gizmo;
  CTargetActor* a = addTargetActor(CVector(0, 0, 5));
  CTargetActor* b = addTargetActor(CVector(1, 0, 5));
  gizmo.addTarget(a);
  ASSERT_EQ(registeredCount(), 1);
  EXPECT_EQ(gRTTGizmoManager->gizmos[0], &gizmo);
  gizmo.addTarget(a);  // repeated: ignored
  EXPECT_EQ(gizmo.getTargetCount(), 1);
  gizmo.addTarget(b);
  // The gizmo still has b, which moves down to index 0, so it stays registered.
  gizmo.removeTarget(a);
  EXPECT_EQ(gizmo.getTarget(0), b);
  EXPECT_EQ(registeredCount(), 1);
  gizmo.removeTarget(b);
  EXPECT_EQ(gizmo.getTargetCount(), 0);
  EXPECT_EQ(registeredCount(), 0);

  // Disabling leaves the list; enabling with targets joins it again.
  gizmo.addTarget(a);
  gizmo.setEnabled(false);
  EXPECT_EQ(registeredCount(), 0);
  gizmo.setEnabled(true);
  EXPECT_EQ(registeredCount(), 1);

  // A 65th target is ignored.
  for (int32_t i = 0; i < 70; ++i) gizmo.addTarget(addTargetActor(CVector(0, 0, 6)));
  // Disabling kept a in the list, so it holds one of the 64 places; 63 of the 70 new targets fit
  // and the last seven are dropped.
  EXPECT_EQ(gizmo.getTargetCount(), kMaxRTTGizmoTargets);
  EXPECT_EQ(gizmo.getTarget(0), a);
}

TEST_F(RTTGizmoTest, RemovingAnUnwatchedActorFromAGizmoWithoutTargetsUnregistersIt) {
  CRTTGizmo gizmo;
  // Registered by hand, because without a target nothing else would have put the gizmo on the
  // list.
  CRTTGizmoManager::registerGizmo(&gizmo);
  ASSERT_EQ(registeredCount(), 1);
  CTargetActor* stranger = addTargetActor(CVector(0, 0, 0));
  // What counts is that the target list is empty after the call, not whether the actor was ever in
  // it.
  gizmo.removeTarget(stranger);
  EXPECT_EQ(registeredCount(), 0);
}

TEST_F(RTTGizmoTest, AThirtyThirdGizmoIsIgnoredAndDestroyedGizmosLeave) {
  for (int32_t i = 0; i < 33; ++i) addGizmo(CVector(0, 0, 0), CVector(0, 0, 5));
  EXPECT_EQ(registeredCount(), kMaxRTTGizmos);
  CRTTGizmoManager::registerGizmo(gizmos[0].get());  // listed already
  EXPECT_EQ(registeredCount(), kMaxRTTGizmos);
  EXPECT_EQ(gRTTGizmoManager->gizmos[31], gizmos[31].get());
  // Destroying the first gizmo closes the gap in the manager's list and keeps the order, so the
  // former second entry is now first in both containers. The 33rd gizmo is not pulled in to fill
  // the free place: the count drops to 31.
  gizmos.erase(gizmos.begin());
  EXPECT_EQ(registeredCount(), kMaxRTTGizmos - 1);
  EXPECT_EQ(gRTTGizmoManager->gizmos[0], gizmos[0].get());
}

// There are two reserved textures, so at most two gizmos are served; the order of registration
// decides which, and the third ends without a slot.
TEST_F(RTTGizmoTest, OfThreeVisibleGizmosTheFirstTwoRenderIntoTheLargeAndTheSmallTexture) {
  CRTTGizmo* g0 = addGizmo(CVector(0, 0, -10), CVector(0, 0, 5));
  CRTTGizmo* g1 = addGizmo(CVector(5, 2, -10), CVector(3, 0, 5));
  CRTTGizmo* g2 = addGizmo(CVector(-5, 0, -10), CVector(-3, 0, 5));
  g2->setRenderTargetSlot(7);  // a stale slot is reset
  EXPECT_EQ(CRTTGizmoManager::addPasses(list), 2);
  ASSERT_EQ(list.passCount, 3u);
  EXPECT_EQ(gRTTGizmoManager->selectedCount, 2);
  const CRTTGizmo* order[2] = {g0, g1};
  const float sizes[2] = {512.0f, 256.0f};
  for (int32_t i = 0; i < 2; ++i) {
    const SViewPass& pass = list.passes[1 + i];
    EXPECT_EQ(pass.kind, static_cast<uint32_t>(kPassGizmo));
    EXPECT_EQ(pass.owner, &view);
    EXPECT_EQ(pass.renderTarget, const_cast<CRTTGizmo*>(order[i])->getPassTarget());
    EXPECT_FLOAT_EQ(pass.camera.viewportX1 - pass.camera.viewportX0, sizes[i]);
    EXPECT_FLOAT_EQ(pass.camera.nearDistance, 0.25f);
    EXPECT_FLOAT_EQ(pass.camera.farDistance, 64.0f);
  }
  EXPECT_EQ(g0->getRenderTargetSlot(), 3);
  EXPECT_EQ(g1->getRenderTargetSlot(), 4);
  EXPECT_EQ(g2->getRenderTargetSlot(), -1);
  // The pass looks from the gizmo; the plane passes through it with its
  // forward axis (+z) as normal: z + 10 = 0.
  EXPECT_FLOAT_EQ(list.passes[2].camera.eye.x, 5.0f);
  EXPECT_FLOAT_EQ(list.passes[2].camera.eye.y, 2.0f);
  const float* plane = g1->getClipPlane();
  EXPECT_FLOAT_EQ(plane[0], 0.0f);
  EXPECT_FLOAT_EQ(plane[1], 0.0f);
  EXPECT_FLOAT_EQ(plane[2], 1.0f);
  // The last term is minus the dot product of normal and position: -(0 * 5 + 0 * 2 + 1 * -10) =
  // 10.
  EXPECT_FLOAT_EQ(plane[3], 10.0f);
  const auto* target = static_cast<const SRenderTargetGizmo*>(list.passes[1].renderTarget);
  EXPECT_EQ(target->renderTexture, 3);
}

TEST_F(RTTGizmoTest, ACulledTargetOrNoFarClipGivesNoPass) {
  CRTTGizmo* offscreen = addGizmo(CVector(0, 0, 0), CVector(0, 0, 80));  // beyond the view volume
  CRTTGizmo* noFar = addGizmo(CVector(0, 0, 0), CVector(0, 0, 5));
  noFar->farClip = 0.0f;
  CRTTGizmo* partly = addGizmo(CVector(0, 0, 0), CVector(0, 0, 5));
  // One target out of view rejects the whole gizmo, even though its other target at z = 5 is seen.
  partly->addTarget(addTargetActor(CVector(0, 70, 0)));  // one of two targets culled
  EXPECT_EQ(CRTTGizmoManager::addPasses(list), 0);
  EXPECT_EQ(list.passCount, 1u);
  EXPECT_EQ(gRTTGizmoManager->selectedCount, 0);
  for (CRTTGizmo* g : {offscreen, noFar, partly}) EXPECT_EQ(g->getRenderTargetSlot(), -1);
  // A target straddling the volume's face still counts as seen.
  CRTTGizmo* edge = addGizmo(CVector(0, 0, 0), CVector(0, 0, 50.5f));
  // The three rejected gizmos are still registered ahead of this one, yet it gets slot 3: failing
  // the target test uses up no texture.
  EXPECT_EQ(CRTTGizmoManager::addPasses(list), 1);
  EXPECT_EQ(edge->getRenderTargetSlot(), 3);
}

TEST_F(RTTGizmoTest, TheProjectionKeepsFourThirdsAndNarrowsWiderViews) {
  struct SCase {
    float width, height, first, second;
  };
  const float f = 1.5f;
  // The second scale is f times the aspect ratio capped at 4/3, and the first is the second times
  // height / width. For 1920 by 1080 that is 1.5 * 4/3 = 2.0 and 2.0 * 1080 / 1920 = 1.125; for
  // the square view both are 1.5.
  const SCase cases[] = {
      {1920.0f, 1080.0f, f * 0.75f, f * 1.3333333f},
      {640.0f, 480.0f, f, f * 4.0f / 3.0f},
      {480.0f, 480.0f, f, f},
  };
  addGizmo(CVector(0, 0, 0), CVector(0, 0, 5));
  for (const SCase& c : cases) {
    setView(c.width, c.height);
    // Drops the pass of the previous case, so the new one lands at index 1 again.
    list.passCount = 1;
    ASSERT_EQ(CRTTGizmoManager::addPasses(list), 1) << c.width;
    EXPECT_NEAR(list.passes[1].camera.scaleX, c.first, 1e-5f) << c.width;
    EXPECT_NEAR(list.passes[1].camera.scaleY, c.second, 1e-5f) << c.width;
    EXPECT_EQ(list.passes[1].camera.projectionKind, 0);
  }
}

TEST_F(RTTGizmoTest, AVolumeClippedAwayDropsThePassAndTheNextGizmoReusesItsRecord) {
  // The first gizmo stands outside the set looking away from it; its
  // texture is still the large one, so the second draws into the small one.
  CRTTGizmo* away = addGizmo(CVector(0, 0, 300), CVector(0, 0, 5));
  CRTTGizmo* inside = addGizmo(CVector(0, 0, 0), CVector(0, 0, 5));
  EXPECT_EQ(CRTTGizmoManager::addPasses(list), 1);
  ASSERT_EQ(list.passCount, 2u);
  EXPECT_EQ(list.passes[1].renderTarget, inside->getPassTarget());
  EXPECT_EQ(away->getRenderTargetSlot(), -1);
  // The dropped gizmo gave back its pass record but not its texture, so this one has pass 1 with
  // slot 4 and the 256-wide viewport.
  EXPECT_EQ(inside->getRenderTargetSlot(), 4);
  EXPECT_FLOAT_EQ(list.passes[1].camera.viewportX1, 256.0f);
}

TEST_F(RTTGizmoTest, AFullPassTableAddsNothing) {
  addGizmo(CVector(0, 0, 0), CVector(0, 0, 5));
  // With the count already at the limit, addPasses has to check for room before it takes a record.
  list.passCount = kDisplayListPasses;
  EXPECT_EQ(CRTTGizmoManager::addPasses(list), 0);
  EXPECT_EQ(list.passCount, kDisplayListPasses);
}

TEST_F(RTTGizmoTest, ADestroyedTargetLeavesTheListAsRemoveTargetWould) {
  CRTTGizmo* gizmo = addGizmo(CVector(0, 0, 0), CVector(0, 0, 5));
  CTargetActor* second = addTargetActor(CVector(0, 0, 6));
  gizmo->addTarget(second);
  // Only the actor goes; the empty pointer stays in the vector, so targets.back() below is still
  // the second target. The gizmo's list is read after addPasses has run, not straight after the
  // destruction.
  targets.front().reset();  // the first target is destroyed
  EXPECT_EQ(CRTTGizmoManager::addPasses(list), 1);
  EXPECT_EQ(gizmo->getTargetCount(), 1);
  EXPECT_EQ(gizmo->getTarget(0), second);
  targets.back().reset();
  EXPECT_EQ(CRTTGizmoManager::addPasses(list), 0);
  EXPECT_EQ(gizmo->getTargetCount(), 0);
  EXPECT_EQ(registeredCount(), 0);
}

TEST_F(RTTGizmoTest, TheViewsGizmoStepAddsThePassesBeforeTheDepthCopy) {
  addGizmo(CVector(0, 0, 0), CVector(0, 0, 5));
  // The view's own pass stays at index 0, and two more join it.
  view.addRenderTargetPasses(list);
  ASSERT_EQ(list.passCount, 3u);
  EXPECT_EQ(list.passes[1].kind, static_cast<uint32_t>(kPassGizmo));
  EXPECT_EQ(list.passes[2].kind, static_cast<uint32_t>(kPassDepthCopy));
  EXPECT_EQ(list.renderTargetPassCount, 2u);
}

TEST_F(RTTGizmoTest, SetUpMakesAnInvisibleNonCollidingBox) {
  CRTTGizmo gizmo;
  // Sets the flag beforehand, so the check below proves that setup clears it rather than finding
  // it clear by default.
  gizmo.setFlags(gizmo.getFlags() | kActorFlagCollidable);
  String error;
  ASSERT_TRUE(gizmo.setup(error, nullptr)) << error.c_str();
  EXPECT_FALSE(gizmo.isRestOnActorValid());
  EXPECT_EQ(gizmo.getFlags() & (kActorFlagListedForView | kActorFlagCollidable | kActorFlagInActiveSet),
            kActorFlagListedForView);
  EXPECT_FLOAT_EQ(gizmo.getBounds().min.x, -0.5f);
  EXPECT_FLOAT_EQ(gizmo.getBounds().max.z, 2.0f);
  EXPECT_EQ(gizmo.addToDisplayList(nullptr), 0);
  EXPECT_FLOAT_EQ(gizmo.zoom, 1.27f);
}

}  // namespace
