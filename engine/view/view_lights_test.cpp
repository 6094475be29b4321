// Lights and shadow-map passes: the light records of a frame (capacity,
// lights shared by rooms, room lists with doorways and stray indices, the
// caster volume), the shadow-map slots and passes, and what a shadow-map
// pass draws, on the recording device.

#include "view/view_lights.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/device_textures.h"
#include "render/shader_constants.h"
#include "render/texture_cache.h"
#include "render/mini3d_test_util.h"
#include "scene/display_list.h"
#include "view/base_view.h"
#include "view/pass_draw.h"
#include "view/view_test_support.h"
#include "world/light_list.h"
#include "world/portal_light.h"
#include "world/portal_set.h"

namespace {

// Counts the lights offered to addLight.
class CCountingView : public CBaseView {
 public:
  // Filled before the base call, so it holds the lights collectLights offers, including those
  // addLight then turns away for lack of space or because they lie outside the scene. The pointers
  // go into the arrays of the set or the light list and hold only while those arrays stay put.
  std::vector<const CBasicLightInfo*> offered;
  void addLight(CDisplayList& list, const CBasicLightInfo& light) override {
    offered.push_back(&light);
    CBaseView::addLight(list, light);
  }
};

// A spot light at z on the view axis, looking down +z, casting actor shadows.
void makeSpot(CBasicLightInfo& light, float z) {
  // The flags that let a light shine on sets or actors are left as reset gives them. deriveSize
  // comes last because it works from the fields above; a test that then changes the type or the
  // size calls it again. With this size a perspective map scales x by 2 * 16 / 8 = 4, so the beam
  // is 2 units to each side at depth 8.
  light.reset();
  light.lightType = kLightSpot;
  light.center = CVector(0.0f, 0.0f, z);
  light.size = CVector(8.0f, 8.0f, 16.0f);
  light.nearClip = 1.0f;
  light.castActorShadows = 1;
  light.deriveSize();
}

bool sameSlabs(const SCullSlabList& a, const SCullSlabList& b) {
  // An exact comparison of bits, with no tolerance: it suits volumes that were copied or built
  // from the same inputs. Slabs past count are not looked at.
  return a.count == b.count && std::memcmp(a.slabs, b.slabs, sizeof(SCullSlab) * a.count) == 0;
}

// The tests work on the global display list and change global configuration, so SetUp prepares the
// list afresh and TearDown puts the configuration back. No set is loaded here: a light found in no
// room skips addLight's test for seen rooms, which is why records appear although pass 0 sees no
// room.
class ViewLightsTest : public CMini3DTest {
 protected:
  void SetUp() override {
    CMini3DTest::SetUp();
    startGraphics();
    savedConfig = renderTargetConfig;
    savedTunables = g_renderingTunables;
    savedSwitches = g_viewSwitches;
    list.reset();
    list.passFlags.setPassType(1);
    list.sceneHull.setFromBox(kScene);
    list.sceneVolume.build(list.sceneHull);
    // Pass 0 stands for the camera's own view and has no light. Shadow-map passes are appended
    // behind it, so the tests find the first one at index 1.
    list.passCount = 1;
    list.passes[0].camera.visibleCount = 0;
    static const float kOrigin[3] = {0.0f, 0.0f, 0.0f};
    CMini3D::setCameraPosition(kOrigin);
    CMini3D::setCameraAngles(kOrigin);
    gLightList->clear();
  }
  void TearDown() override {
    list.sceneHull.clear();
    gLightList->clear();
    gPortalSet->unloadSet();
    renderTargetConfig = savedConfig;
    g_renderingTunables = savedTunables;
    g_viewSwitches = savedSwitches;
    CMini3DTest::TearDown();
  }
  // n 2D maps of 256 and m cube maps of 128.
  static void setShadowMaps(int32_t n, int32_t m) {
    // Sets configuration only, which is enough for addShadowPasses to hand out slots and size its
    // viewports. A test that draws into the maps must call allocRenderTargets afterwards.
    renderTargetConfig.shadowMapCount = n;
    for (int32_t i = 0; i < n; ++i) {
      renderTargetConfig.shadowMapSize[i][0] = renderTargetConfig.shadowMapSize[i][1] = 256;
    }
    renderTargetConfig.shadowCubeMapCount = m;
    for (int32_t i = 0; i < m; ++i) renderTargetConfig.shadowCubeMapEdge[i] = 128;
  }

  static constexpr CBoundingBox kScene{CVector(-1000, -1000, -1000), CVector(1000, 1000, 1000)};
  CDisplayList& list = g_displayList;
  CBaseView view;
  SRenderTargetConfig savedConfig;
  SRenderingTunables savedTunables;
  SViewSwitches savedSwitches;
};

TEST_F(ViewLightsTest, AFrameKeepsAtMost128LightRecords) {
  list.passFlags.lightsViaRooms = 0;
  SLightListEntry light;
  makeSpot(light, 30.0f);
  // Two more than the list can hold. addLight returns early once lightCount reaches the limit, so
  // the last two are dropped and nothing is written past the records.
  for (int32_t i = 0; i < 130; ++i) gLightList->addLight(light);
  ASSERT_EQ(gLightList->count, 130);
  view.collectLights(list);
  EXPECT_EQ(list.lightCount, 128u);
  for (uint32_t i = 0; i < list.lightCount; ++i) {
    EXPECT_EQ(list.lights[i].shadowSlot, kNoShadowSlot);
  }
}

TEST_F(ViewLightsTest, RoomLightsAreOfferedOnceAndStrayRoomEntriesAreSkipped) {
  gPortalSet->allocMemory(3);
  gPortalSet->lights = new CPortalLight[3];
  // Must match the length of the array above, since collectLights uses it as the bound for the
  // light indices of the rooms.
  gPortalSet->lightCount = 3;
  for (int32_t i = 0; i < 3; ++i) makeSpot(gPortalSet->lights[i], 20.0f + 10.0f * i);
  gPortalSet->lights[2].enabled = 0;
  // Light 0 reaches rooms 0 and 1; room 1 also names a disabled light, an
  // index beyond the visited table and one beyond the set's lights; room 2
  // holds light 1 but is reached only as a doorway and a stray index.
  CRoom* r0 = gPortalSet->getRoom(0);
  CRoom* r1 = gPortalSet->getRoom(1);
  CRoom* r2 = gPortalSet->getRoom(2);
  r0->lightIndexCount = 1;
  r0->lightIndices[0] = 0;
  r1->lightIndexCount = 5;
  const int32_t roomOneLights[5] = {0, 2, 2500, 7, -1};
  std::memcpy(r1->lightIndices, roomOneLights, sizeof(roomOneLights));
  r2->lightIndexCount = 1;
  r2->lightIndices[0] = 1;

  list.passFlags.lightsViaRooms = 1;
  list.passCount = 2;
  SPortalView& first = list.passes[0].camera;
  SPortalView& second = list.passes[1].camera;
  first.visibleCount = 3;
  first.visibleRooms[0] = 0;
  first.visibleRooms[1] = static_cast<int32_t>(0x80000002u);  // doorway 2
  first.visibleRooms[2] = 1;
  second.visibleCount = 2;
  second.visibleRooms[0] = 1;
  second.visibleRooms[1] = 600;  // outside the set

  CCountingView counting;
  // Pass 0 offers light 0 through room 0, skips the doorway, and finds in room 1 light 0 already
  // visited, light 2 disabled and the other three indices out of range. Pass 1 meets room 1 again,
  // with nothing new in it, and then an index that names no room. That leaves one offer.
  counting.collectLights(list);
  ASSERT_EQ(counting.offered.size(), 1u);
  EXPECT_EQ(counting.offered[0], &gPortalSet->lights[0]);
  EXPECT_EQ(list.lightCount, 1u);

  // Without lights through rooms every enabled light is offered in order.
  list.reset();
  // This pass type does not gather through rooms, so the set's lights are walked by index and the
  // empty room list of pass 0 no longer matters. Light 1 now appears although no pass reaches its
  // room, while light 2 stays out because it is disabled.
  list.passFlags.setPassType(4);
  list.sceneHull.setFromBox(kScene);
  list.sceneVolume.build(list.sceneHull);
  list.passCount = 1;
  list.passes[0].camera.visibleCount = 0;
  counting.offered.clear();
  counting.collectLights(list);
  ASSERT_EQ(counting.offered.size(), 2u);
  EXPECT_EQ(counting.offered[0], &gPortalSet->lights[0]);
  EXPECT_EQ(counting.offered[1], &gPortalSet->lights[1]);
}

TEST_F(ViewLightsTest, UnlitFramesGatherNoLights) {
  // Type 2 is an unlit pass: collectLights returns before it reads the set or the light list. The
  // spot added below is one that other tests see accepted, so only the pass type can keep it out.
  list.passFlags.setPassType(2);
  SLightListEntry light;
  makeSpot(light, 30.0f);
  gLightList->addLight(light);
  view.collectLights(list);
  EXPECT_EQ(list.lightCount, 0u);
}

TEST_F(ViewLightsTest, LightInsideTheSceneCastsInItsOwnVolume) {
  CBasicLightInfo light;
  makeSpot(light, 30.0f);
  // The light's box lies wholly inside the scene, so addLight takes the light's own volume without
  // cutting it by the scene hull, and copies that volume for the casters. The two comparisons
  // below can therefore be exact.
  view.addLight(list, light);
  ASSERT_EQ(list.lightCount, 1u);
  const SDisplayListLight& record = list.lights[0];
  SCullSlabList own;
  light.buildVolume(&own);
  ASSERT_GT(record.volume.count, 0u);
  EXPECT_TRUE(sameSlabs(record.volume, own));
  EXPECT_TRUE(sameSlabs(record.casterVolume, record.volume));

  // A light that casts nothing has an empty caster volume.
  CBasicLightInfo quiet;
  makeSpot(quiet, 30.0f);
  quiet.castActorShadows = 0;
  view.addLight(list, quiet);
  ASSERT_EQ(list.lightCount, 2u);
  SCullSlabList empty;
  // The comparison is with the result of setEmpty and not with a zeroed list: a list without slabs
  // limits nothing, while an empty volume admits nothing.
  empty.setEmpty();
  EXPECT_TRUE(sameSlabs(list.lights[1].casterVolume, empty));
}

TEST_F(ViewLightsTest, LightsOutsideTheSceneOrLightingNothingGetNoRecord) {
  CBasicLightInfo far;
  // The scene ends at 1000, so the box test turns this light away before any volume is built.
  makeSpot(far, 5000.0f);
  view.addLight(list, far);
  CBasicLightInfo dark;
  makeSpot(dark, 30.0f);
  dark.lightSetFlag = 0;
  dark.lightActorFlag = 0;
  view.addLight(list, dark);
  CBasicLightInfo skipped;  // the set-lighting switch of pass type 1 leaves it out
  makeSpot(skipped, 30.0f);
  skipped.skipFlag = 1;
  // The skip flag counts only for a light that leaves actors alone. With lightActorFlag set,
  // addLight would go on and keep the light.
  skipped.lightActorFlag = 0;
  view.addLight(list, skipped);
  EXPECT_EQ(list.lightCount, 0u);
}

TEST_F(ViewLightsTest, EightMapsGoToTheEightNearestOfTenSpotLights) {
  setShadowMaps(8, 0);
  // Added farthest first, so the slots follow priority and not order.
  for (int32_t i = 0; i < 10; ++i) {
    CBasicLightInfo light;
    // The distances run from 300 for light 0 down to 75 for light 9, with the camera at the
    // origin.
    makeSpot(light, 300.0f - 25.0f * i);
    view.addLight(list, light);
  }
  ASSERT_EQ(list.lightCount, 10u);
  view.addShadowPasses(list);
  EXPECT_EQ(list.lights[0].shadowSlot, kNoShadowSlot);
  EXPECT_EQ(list.lights[1].shadowSlot, kNoShadowSlot);
  // Nothing outdoor is seen: the directional records get no map either.
  EXPECT_EQ(list.directionalLights[0].shadowSlot, kNoShadowSlot);
  EXPECT_EQ(list.directionalLights[1].shadowSlot, kNoShadowSlot);
  for (int32_t i = 2; i < 10; ++i) {
    // Light 9, the nearest, takes slot 0 and light 2 takes slot 7. Lights 0 and 1, at 300 and 275,
    // come last in the sort and find the eight maps used up.
    EXPECT_EQ(list.lights[i].shadowSlot, static_cast<uint32_t>(9 - i)) << i;
  }
  ASSERT_EQ(list.passCount, 9u);
  for (uint32_t p = 1; p < list.passCount; ++p) {
    const SViewPass& pass = list.passes[p];
    EXPECT_EQ(pass.kind, static_cast<uint32_t>(kPassShadowMap));
    EXPECT_EQ(pass.cubeFace, -1);
    // Slots and passes are handed out in the same loop over the sorted candidates, so behind the
    // camera's pass the two run in step: pass 1 holds slot 0 and pass 8 holds slot 7.
    EXPECT_EQ(pass.light->shadowSlot, p - 1);
    EXPECT_EQ(pass.camera.viewportX1 - pass.camera.viewportX0, 256.0f);
    EXPECT_GT(pass.volume.count, 0u);
  }
}

TEST_F(ViewLightsTest, TheSunTakesAnOrthographicMapWhenOutdoorRoomsAreSeen) {
  setShadowMaps(2, 0);
  CBasicLightInfo& sun = list.directionalLights[0].info;
  sun.reset();
  sun.lightType = kLightParallel;
  sun.orient = CEulerAngles(1.2f, 0.3f, 0.0f);
  sun.size = CVector(400.0f, 400.0f, 800.0f);
  sun.deriveSize();
  // A parallel light's box starts at its centre and runs along its z axis. Moving the centre back
  // by half the depth of 800 puts the middle of the box at the origin, so the map's volume meets
  // the scene.
  sun.center = sun.getZAxis() * -400.0f;
  sun.computeWorldToLightMatrix(nullptr);
  list.directionalLights[1].info.worldBounds = CBoundingBox(CVector(0, 0, 0), CVector(0, 0, 0));

  // Set by hand because collectLights, which derives it from the seen rooms, is not run here.
  list.outdoorVisible = 1;
  view.addShadowPasses(list);
  EXPECT_NE(list.directionalLights[0].shadowSlot, kNoShadowSlot);
  // A lower bound, because the second directional record is a candidate too and may add a pass of
  // its own.
  ASSERT_GE(list.passCount, 2u);
  EXPECT_EQ(list.passes[1].light->info.lightType, kLightParallel);
  EXPECT_EQ(list.passes[1].camera.projectionKind, 1);

  // The moon rules a pass of type 1: no directional map.
  gPortalSet->moonLightFlag = 1;
  // Drops the passes of the first call. The sun's record still holds its slot from that call, so
  // the check below also shows that addShadowPasses clears the directional slots before it decides
  // whether they may have a map.
  list.passCount = 1;
  view.addShadowPasses(list);
  gPortalSet->moonLightFlag = 0;
  EXPECT_EQ(list.directionalLights[0].shadowSlot, kNoShadowSlot);
  EXPECT_EQ(list.passCount, 1u);
}

TEST_F(ViewLightsTest, ProjectorsStartAtTheFirstProjectorSlot) {
  setShadowMaps(8, 0);
  // Slots below this one are kept from projectors. The spot takes slot 0, the nearer projector
  // jumps from 1 to 5, and the farther one simply continues at 6, because the jump applies only
  // while the next slot is below the limit.
  g_viewSwitches.firstProjectorShadowSlot = 5;
  CBasicLightInfo projector;
  makeSpot(projector, 20.0f);
  projector.projectorFlag = 1;
  view.addLight(list, projector);
  CBasicLightInfo spot;
  makeSpot(spot, 60.0f);
  view.addLight(list, spot);
  CBasicLightInfo later;
  makeSpot(later, 300.0f);
  later.projectorFlag = 1;
  view.addLight(list, later);
  ASSERT_EQ(list.lightCount, 3u);
  view.addShadowPasses(list);
  EXPECT_EQ(list.lights[1].shadowSlot, 0u);  // the spot: priority above the projectors
  EXPECT_EQ(list.lights[0].shadowSlot, 5u);
  EXPECT_EQ(list.lights[2].shadowSlot, 6u);

  // With the first projector slot past the table a projector gets none.
  list.passCount = 1;
  // The projector moves the next slot to 8, the size of the table, and gets nothing. The counter
  // stays there, so a 2D light sorted after a projector would go without as well; the spot keeps
  // slot 0 because it comes first.
  g_viewSwitches.firstProjectorShadowSlot = 8;
  view.addShadowPasses(list);
  EXPECT_EQ(list.lights[0].shadowSlot, kNoShadowSlot);
  EXPECT_EQ(list.lights[1].shadowSlot, 0u);
}

TEST_F(ViewLightsTest, CubeLightNeedsSixFreePassesWhileA2DLightNeedsOne) {
  setShadowMaps(2, 2);
  CBasicLightInfo omni;
  makeSpot(omni, 20.0f);
  omni.lightType = kLightOmni;
  // The type was changed after makeSpot derived the size for a spot, so it is derived again.
  omni.deriveSize();
  view.addLight(list, omni);
  CBasicLightInfo spot;
  makeSpot(spot, 80.0f);
  view.addLight(list, spot);
  ASSERT_EQ(list.lightCount, 2u);

  // Only the count is made up: addShadowPasses writes from this index on and does not read the
  // passes before it. Six more would make 33, above the list's limit, so the omni light is passed
  // over, and the loop goes on to the spot, which needs just one.
  list.passCount = 27;
  view.addShadowPasses(list);
  EXPECT_EQ(list.lights[0].shadowSlot, kNoShadowSlot);
  EXPECT_EQ(list.lights[1].shadowSlot, 0u);
  EXPECT_EQ(list.passCount, 28u);

  // With room for six, the cube light takes cube slot 0 and six face passes.
  list.passCount = 1;
  view.addShadowPasses(list);
  EXPECT_EQ(list.lights[0].shadowSlot, 0u);
  // Both lights hold slot 0 without a clash, because 2D maps and cube maps are numbered in
  // separate tables. The passes add up to 1 for the camera, 6 faces and 1 for the spot.
  EXPECT_EQ(list.lights[1].shadowSlot, 0u);
  ASSERT_EQ(list.passCount, 8u);
  for (int32_t face = 0; face < 6; ++face) {
    EXPECT_EQ(list.passes[1 + face].cubeFace, face);
    EXPECT_EQ(list.passes[1 + face].light, &list.lights[0]);
  }
}

TEST_F(ViewLightsTest, ViewpointVolumeReachesTheShadowPassEyes) {
  // A small scene; the spot light stands outside it, looking in.
  list.sceneHull.setFromBox(CBoundingBox(CVector(-10, -10, -10), CVector(10, 10, 10)));
  list.sceneVolume.build(list.sceneHull);
  setShadowMaps(1, 0);
  CBasicLightInfo light;
  makeSpot(light, -30.0f);
  light.size = CVector(20.0f, 20.0f, 60.0f);
  light.deriveSize();
  view.addLight(list, light);
  ASSERT_EQ(list.lightCount, 1u);
  view.addShadowPasses(list);
  ASSERT_EQ(list.passCount, 2u);
  // Must follow addShadowPasses, since it finds the eyes by walking the passes that have a light.
  // Here it stretches the scene's box to one point, (0, 0, -30).
  view.computeViewpointBounds(list);
  const float r = 0.05f;
  EXPECT_FALSE(CDisplayList::sphereOutside(list.viewpointVolume, CVector(0, 0, 0), r));
  // One unit in front of the eye the stretched hull is still narrow: it widens from 0 at z = -30
  // to 10 at z = -10, so it reaches 0.5 to each side here. The point at -35 lies behind the eye,
  // and y = 15 is beyond the box's 10.
  EXPECT_FALSE(CDisplayList::sphereOutside(list.viewpointVolume, CVector(0, 0, -29), r));
  EXPECT_TRUE(CDisplayList::sphereOutside(list.viewpointVolume, CVector(0, 0, -35), r));
  EXPECT_TRUE(CDisplayList::sphereOutside(list.viewpointVolume, CVector(0, 15, -5), r));
}

TEST_F(ViewLightsTest, ParallelLightCastsFromItsWholeBox) {
  list.sceneHull.setFromBox(CBoundingBox(CVector(-10, -10, -10), CVector(10, 10, 10)));
  list.sceneVolume.build(list.sceneHull);
  CBasicLightInfo light;
  light.reset();
  light.lightType = kLightParallel;
  light.center = CVector(0, 0, -40);
  light.size = CVector(6, 6, 60);
  // With the near plane at 0 the near corners of the caster box lie at the light's centre, z =
  // -40. The box then spans 3 units to each side in x and y and crosses the scene, so the light
  // straddles it.
  light.nearClip = 0.0f;
  light.castActorShadows = 1;
  light.deriveSize();
  view.addLight(list, light);
  ASSERT_EQ(list.lightCount, 1u);
  const SDisplayListLight& record = list.lights[0];
  const float r = 0.05f;
  // Lit only inside the scene; casters anywhere in the box up to the light.
  EXPECT_TRUE(CDisplayList::sphereOutside(record.volume, CVector(0, 0, -20), r));
  EXPECT_FALSE(CDisplayList::sphereOutside(record.volume, CVector(0, 0, 0), r));
  // Just inside the near corner (3, 3, -40). This shows that the caster volume was extended to the
  // corners of the light's rectangle, not merely to its position as for a spot.
  EXPECT_FALSE(CDisplayList::sphereOutside(record.casterVolume, CVector(2.9f, 2.9f, -39.9f), r));
  EXPECT_FALSE(CDisplayList::sphereOutside(record.casterVolume, CVector(0, 0, -20), r));
  EXPECT_TRUE(CDisplayList::sphereOutside(record.casterVolume, CVector(5, 0, -20), r));
}

// Draw functions that count what a shadow-map pass draws.
int g_setDraws = 0;
// Counters outside the test, because a draw function is handed nothing but the render context.
int g_actorDraws = 0;
void drawSet(SRenderContext* ctx) {
  EXPECT_EQ(ctx->kind, static_cast<uint32_t>(kContextDepth));
  ++g_setDraws;
}
void drawActor(SRenderContext*) { ++g_actorDraws; }

TEST_F(ViewLightsTest, SetShadowsSwitchLeavesActorsCasting) {
  setShadowMaps(1, 0);
  CBasicLightInfo light;
  makeSpot(light, 30.0f);
  light.castSetShadows = 1;
  view.addLight(list, light);
  view.addShadowPasses(list);
  ASSERT_EQ(list.passCount, 2u);
  SViewPass& pass = list.passes[1];
  SDisplayListEntry entries[2] = {};
  // Neither entry needs its rotation or origin, which are zero here: kEntryIdentity and
  // kEntryOwnTransform both keep drawEntry from pushing a transform.
  entries[0].flags = kEntryCastsShadows | kEntrySet | kEntryIdentity;
  entries[0].draw = drawSet;
  entries[1].flags = kEntryCastsShadows | kEntryOwnTransform;
  entries[1].draw = drawActor;
  // The items are put in by hand instead of through buildPassList, so culling plays no part and
  // the counts depend on the switches alone.
  pass.itemCount = 2;
  pass.sortedItems[0] = {&entries[0], 0.0f};
  pass.sortedItems[1] = {&entries[1], 0.0f};
  CMini3D::allocRenderTargets();

  for (const bool setShadows : {true, false}) {
    g_renderingTunables.renderSetShadows = setShadows;
    g_setDraws = g_actorDraws = 0;
    view.beginShadowMapPass(list, pass);
    EXPECT_EQ(g_mini3d.shadowMap, 1u);
    view.renderShadowMapPass(list, pass);
    view.endShadowMapPass(list, pass);
    EXPECT_EQ(g_setDraws, setShadows ? 1 : 0);
    EXPECT_EQ(g_actorDraws, 1);
  }
  g_renderingTunables.renderActorShadows = false;
  g_renderingTunables.renderSetShadows = true;
  g_setDraws = g_actorDraws = 0;
  // Called without begin and end, as this step looks only at which entries are drawn and not at
  // the target.
  view.renderShadowMapPass(list, pass);
  EXPECT_EQ(g_setDraws, 1);
  EXPECT_EQ(g_actorDraws, 0);
  CMini3D::freeRenderTargets();
}

// A two-dimensional map pass draws the foliage casters with its light.
SDisplayListLight* g_foliageShadowLight = nullptr;
SCullSlabList g_foliageShadowVolume = {};
int g_foliageShadowDraws = 0;

TEST_F(ViewLightsTest, TwoDimensionalMapPassDrawsFoliageCasters) {
  setShadowMaps(1, 0);
  CBasicLightInfo light;
  makeSpot(light, 30.0f);
  view.addLight(list, light);
  view.addShadowPasses(list);
  ASSERT_EQ(list.passCount, 2u);
  SViewPass& pass = list.passes[1];
  ASSERT_LT(pass.cubeFace, 0);
  // Starts from the hooks in place, so that only the foliage one is replaced; the previous set is
  // put back further down.
  SPassDrawHooks hooks = passDrawHooks();
  hooks.renderFoliageShadows = [](SDisplayListLight& record, const SCullSlabList& volume) {
    g_foliageShadowLight = &record;
    // A copy, since the reference may name the pass's volume or the shared unlimited one, and the
    // test compares it after the pass has ended.
    g_foliageShadowVolume = volume;
    ++g_foliageShadowDraws;
  };
  const SPassDrawHooks previous = setPassDrawHooks(hooks);
  CMini3D::allocRenderTargets();
  view.beginShadowMapPass(list, pass);
  view.renderShadowMapPass(list, pass);
  view.endShadowMapPass(list, pass);
  CMini3D::freeRenderTargets();
  EXPECT_EQ(g_foliageShadowDraws, 1);
  EXPECT_EQ(g_foliageShadowLight, pass.light);
  // The trees are limited to the pass's caster volume, as its items are,
  // where the map has no shadow transform; with one, not at all.
  EXPECT_TRUE(sameSlabs(g_foliageShadowVolume, pass.volume));
  // Changes the record's copy of the light, which the pass points to. One altered element is
  // enough for the transform to stop being the identity. The pass volume was built earlier and
  // stays as it was, so the unlimited list seen below comes from renderShadowMapPass.
  pass.light->info.shadowTransform[0] = 2.0f;
  CMini3D::allocRenderTargets();
  view.beginShadowMapPass(list, pass);
  view.renderShadowMapPass(list, pass);
  view.endShadowMapPass(list, pass);
  CMini3D::freeRenderTargets();
  setPassDrawHooks(previous);
  EXPECT_EQ(g_foliageShadowDraws, 2);
  EXPECT_EQ(g_foliageShadowVolume.count, 0u);
}

TEST_F(ViewLightsTest, AShadowTransformCutsTheMapsCastersToTheSquareItDrawsInto) {
  setShadowMaps(1, 0);
  list.passFlags.portalVisibility = 1;
  CBasicLightInfo light;
  makeSpot(light, 30.0f);
  view.addLight(list, light);
  ASSERT_EQ(list.lightCount, 1u);
  // The record's own copy: addShadowPasses reads the transform from here, so changing the local
  // light would have no effect.
  CBasicLightInfo& info = list.lights[0].info;
  // Casters a little either side of the light's axis, half way down its
  // reach: one lands at x / w > 0 of the light's clip space, one below.
  const CVector middle = info.getPosition() + info.getZAxis() * 8.0f;
  // At depth 8 the light scales x by 4, so the casters land at x / w = 1.5 * 4 / 8 = 0.75 and at
  // -0.75. The small radius set below keeps each of them clear of the cutting plane at x = 0.
  SDisplayListEntry* casters[2] = {&CViewTest::addEntry(list, middle + info.getXAxis() * 1.5f, kEntryCastsShadows),
                                   &CViewTest::addEntry(list, middle - info.getXAxis() * 1.5f, kEntryCastsShadows)};
  for (SDisplayListEntry* caster : casters) caster->radius = 0.05f;
  // Row-vector transforms of the clip position, as the map's vertex shader
  // applies them: x' = 2x - w draws the half x / w in [0, 1] over the whole
  // map; x' = x + 3w moves every caster off it.
  struct SCase {
    const char* what;
    float transform[16];
    // For the positive half the side planes become 2x >= 0 and 2w - 2x >= 0, which keep 0.75 and
    // drop -0.75. For the last case w' - x' >= 0 turns into x <= -2w, which no point of the
    // light's view, with x >= -w, can meet, so the volume is emptied.
    int32_t kept;  ///< -1 both, 2 none, else the caster on the positive side
  } cases[] = {
      {"identity", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, -1},
      {"the positive half", {2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1}, 0},
      {"off the map", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1}, 2},
  };
  for (const SCase& c : cases) {
    std::memcpy(info.shadowTransform, c.transform, sizeof(c.transform));
    // Each case builds its pass at index 1 again.
    list.passCount = 1;
    view.addShadowPasses(list);
    // A map that can hold no caster is still drawn, so it is cleared for
    // the receivers that read it.
    ASSERT_EQ(list.passCount, 2u) << c.what;
    SViewPass& pass = list.passes[1];
    float clip[2][4];
    for (int32_t i = 0; i < 2; ++i) pass.camera.transformToClip(casters[i]->centre, clip[i]);
    ASSERT_TRUE(clip[0][0] > 0.5f * clip[0][3] && clip[1][0] < -0.5f * clip[1][3]) << "the casters' sides";
    // Culls by the camera's view volume, into which addShadowPasses has copied the cut pass
    // volume. That copy is how the transform reaches the item list.
    view.buildPassList(list, pass);
    std::vector<const SDisplayListEntry*> kept;
    for (int32_t i = 0; i < pass.itemCount; ++i) kept.push_back(pass.sortedItems[i].entry);
    std::vector<const SDisplayListEntry*> expected;
    if (c.kept == -1) expected = {casters[0], casters[1]};
    if (c.kept == 0) expected = {casters[0]};
    EXPECT_EQ(kept, expected) << c.what;
  }
}

// Thumbnails draw each shadow pass into the thumbnail render texture, never
// into the light's own map.
int g_thumbnailDraws = 0;
// The state is checked during the draw because the pass has already released its target by the
// time drawShadowMapThumbnails returns.
void drawIntoThumbnail(SRenderContext*) {
  EXPECT_NE(g_mini3d.renderToTexture, 0u);
  EXPECT_EQ(g_mini3d.shadowMap, 0u);
  ++g_thumbnailDraws;
}

TEST_F(ViewLightsTest, ThumbnailsRedrawEachShadowPassIntoTheThumbnailTexture) {
  setShadowMaps(2, 0);
  // Two textures, because the thumbnails are drawn through the one at index 1.
  renderTargetConfig.renderTextureCount = 2;
  for (int32_t i = 0; i < 2; ++i) {
    renderTargetConfig.renderTextureSize[i][0] = renderTargetConfig.renderTextureSize[i][1] = 256;
  }
  for (float z : {30.0f, 60.0f}) {
    CBasicLightInfo light;
    makeSpot(light, z);
    view.addLight(list, light);
  }
  view.addShadowPasses(list);
  ASSERT_EQ(list.passCount, 3u);
  SDisplayListEntry entry = {};
  entry.flags = kEntryCastsShadows | kEntryOwnTransform;
  entry.draw = drawIntoThumbnail;
  for (uint32_t p = 1; p < list.passCount; ++p) {
    list.passes[p].itemCount = 1;
    list.passes[p].sortedItems[0] = {&entry, 0.0f};
  }
  CMini3D::allocRenderTargets();
  g_thumbnailDraws = 0;
  // Both passes share the one thumbnail texture: each is drawn, then copied to its tile before the
  // next overwrites it. The tiles land at (0, 0) and (128, 0). Pass 0 has no light and is left
  // out.
  view.drawShadowMapThumbnails(list);
  EXPECT_EQ(g_thumbnailDraws, 2);
  EXPECT_EQ(g_drawingShadowThumbnails, 0);
  EXPECT_EQ(g_mini3d.renderToTexture, 0u);
  CMini3D::freeRenderTargets();
}

}  // namespace

#include "view/view_test_support.h"

namespace {

// The two-room set: "hall" (indoor, 0..10 along x) and "yard" (outdoor,
// 10..20), with the lamp at (5, 8, 5) in the hall listed by both rooms.
class ViewLightsSetTest : public CViewTest {
 protected:
  void SetUp() override {
    CViewTest::SetUp();
    savedConfig = renderTargetConfig;
    loadTwoRoomSet();
    seeRooms({});
    gLightList->clear();
    list.passFlags.setPassType(1);
    list.sceneHull.setFromBox(gPortalSet->bounds);
    list.sceneVolume.build(list.sceneHull);
    list.passCount = 1;
  }
  void TearDown() override {
    list.sceneHull.clear();
    // The set object is global, so a flag left on here would turn off directional shadows in later
    // tests of pass type 1.
    gPortalSet->moonLightFlag = 0;
    renderTargetConfig = savedConfig;
    CViewTest::TearDown();
  }
  void seeRooms(std::initializer_list<int32_t> rooms) {
    // Replaces the room list of pass 0, the only pass before shadow passes are added. It decides
    // both which rooms offer their lights and which rooms count as seen in addLight.
    SPortalView& camera = list.passes[0].camera;
    camera.visibleCount = 0;
    for (int32_t r : rooms) camera.visibleRooms[camera.visibleCount++] = r;
  }
  CDisplayList& list = g_displayList;
  CCountingView view;
  SRenderTargetConfig savedConfig;
};

TEST_F(ViewLightsSetTest, ALightInAnUnseenRoomGetsNoRecordUnlessASeenRoomCanSeeIt) {
  ASSERT_EQ(gPortalSet->lightCount, 1);
  ASSERT_EQ(gPortalSet->findRoomForPoint(gPortalSet->lights[0].getPosition()), 0);
  seeRooms({0, 1});
  view.collectLights(list);
  // Both rooms list the lamp, but the visited table lets it through once.
  EXPECT_EQ(view.offered.size(), 1u);
  EXPECT_EQ(list.lightCount, 1u);

  // Seen only from the yard, whose potentially visible rooms leave out the hall.
  CRoom* yard = gPortalSet->getRoom(1);
  yard->potentiallyVisibleCount = 1;
  // Without its top bit this entry would read as room 0, the hall. The yard still offers the lamp,
  // so the missing record comes from addLight's room test and not from the gathering.
  yard->potentiallyVisible[0] = 0x80000000u;  // a doorway entry, not room 0
  list.lightCount = 0;
  seeRooms({1});
  view.collectLights(list);
  EXPECT_EQ(list.lightCount, 0u);

  yard->potentiallyVisibleCount = 2;
  yard->potentiallyVisible[1] = 0;
  // No reset of lightCount is needed, as the call before left it at 0. The visited table lives for
  // one call, so the lamp is offered again.
  view.collectLights(list);
  EXPECT_EQ(list.lightCount, 1u);
}

TEST_F(ViewLightsSetTest, OutdoorRoomsTurnOnDirectionalShadowsUnlessTheMoonRulesThePass) {
  seeRooms({0});
  // Gives the first directional record a colour other than black, without which outdoor rooms are
  // not even looked for. The hall alone then still yields 0, since it is indoors.
  gPortalSet->setMoonColor(255, 255, 255);
  view.collectLights(list);
  EXPECT_EQ(list.outdoorVisible, 0);
  seeRooms({0, 1});
  view.collectLights(list);
  EXPECT_EQ(list.outdoorVisible, 1);
  gPortalSet->setMoonColor(0, 0, 0);
  view.collectLights(list);
  EXPECT_EQ(list.outdoorVisible, 0);
  gPortalSet->setMoonColor(255, 255, 255);
  gPortalSet->moonLightFlag = 1;
  view.collectLights(list);
  EXPECT_EQ(list.outdoorVisible, 0);
  // The moon flag is still on, but it holds back the directional shadows only in passes of type 1,
  // so the same rooms now count as outdoor.
  list.passFlags.setPassType(4);
  view.collectLights(list);
  EXPECT_EQ(list.outdoorVisible, 1);
  gPortalSet->setMoonColor(0, 0, 0);
}

TEST_F(ViewLightsSetTest, StraddlingLightShinesOnlyInsideTheSceneAndCastsFromItsPosition) {
  // A spot over the hall looking down +z, reaching past the set's far side.
  CBasicLightInfo light;
  makeSpot(light, 0.0f);
  light.center = CVector(5, 5, -2);
  light.size = CVector(6, 6, 30);
  light.castSetShadows = 1;
  light.deriveSize();
  // The light stands outside both rooms, so it needs no seen room. Its box crosses the set's
  // bounds, which makes addLight cut the scene hull by the light's frustum for the lit volume and
  // then extend that to the light's position for the casters.
  view.addLight(list, light);
  ASSERT_EQ(list.lightCount, 1u);
  const SDisplayListLight& record = list.lights[0];
  const float r = 0.05f;
  EXPECT_FALSE(CDisplayList::sphereOutside(record.volume, CVector(5, 5, 5), r));
  EXPECT_TRUE(CDisplayList::sphereOutside(record.volume, CVector(5, 5, 20), r));   // beyond the set
  EXPECT_TRUE(CDisplayList::sphereOutside(record.volume, CVector(5, 5, -1), r));   // before it
  // Casters may stand between the light and the set.
  EXPECT_FALSE(CDisplayList::sphereOutside(record.casterVolume, CVector(5, 5, -1), r));
  EXPECT_FALSE(CDisplayList::sphereOutside(record.casterVolume, CVector(5, 5, 5), r));
}

TEST_F(ViewLightsSetTest, ShadowMapPassesTellTheRendererTheirMapAndTransform) {
  renderTargetConfig.shadowMapCount = 1;
  renderTargetConfig.shadowMapSize[0][0] = renderTargetConfig.shadowMapSize[0][1] = 64;
  renderTargetConfig.shadowCubeMapCount = 1;
  renderTargetConfig.shadowCubeMapEdge[0] = 32;
  CBasicLightInfo spot;
  makeSpot(spot, 0.0f);
  spot.center = CVector(5, 5, 1);
  spot.deriveSize();
  // Sixteen different values, so that a swapped or transposed element shows. They must be set
  // before addLight, which copies the light into its record.
  for (int32_t i = 0; i < 16; ++i) spot.shadowTransform[i] = 0.5f + static_cast<float>(i);
  // The spot stands in the hall and the omni light in the yard; without both rooms seen, addLight
  // would drop one or the other.
  seeRooms({0, 1});
  view.addLight(list, spot);
  CBasicLightInfo omni;
  makeSpot(omni, 0.0f);
  omni.lightType = kLightOmni;
  omni.center = CVector(15, 5, 5);
  omni.deriveSize();
  view.addLight(list, omni);
  ASSERT_EQ(list.lightCount, 2u);
  view.addShadowPasses(list);
  ASSERT_EQ(list.passCount, 8u);
  CMini3D::allocRenderTargets();

  // Taken as a base because the log may already hold such calls. The six cube passes should add
  // one face surface each, and the 2D pass none.
  const int32_t facesBefore = g_recordingLog.count("getCubeMapSurface");
  for (uint32_t p = 1; p < list.passCount; ++p) {
    SViewPass& pass = list.passes[p];
    view.beginShadowMapPass(list, pass);
    EXPECT_EQ(g_mini3d.shadowMap, 1u);
    view.renderShadowMapPass(list, pass);
    if (pass.cubeFace < 0) {
      EXPECT_EQ(getCurrentShaderMode(), 47u);
      float out[kShaderConstantMaxFloats] = {};
      ASSERT_EQ(computeAutoShaderConstant(52, out), 16);
      // Uploaded transposed, as every matrix constant.
      for (int32_t i = 0; i < 16; ++i) {
        // Element i sits at row i / 4, column i % 4 and is read back with the two swapped: i = 1,
        // holding 1.5, is found at out[4].
        EXPECT_FLOAT_EQ(out[(i % 4) * 4 + i / 4], 0.5f + static_cast<float>(i));
      }
    } else {
      EXPECT_EQ(getCurrentShaderMode(), 48u);
    }
    view.endShadowMapPass(list, pass);
    EXPECT_EQ(g_mini3d.shadowMap, 0u);
  }
  EXPECT_EQ(g_recordingLog.count("getCubeMapSurface") - facesBefore, 6);
  CMini3D::freeRenderTargets();
}

}  // namespace

#include "base/io/temp_folder_test_util.h"

namespace {

// A view that counts the shadow-map passes it draws.
class CShadowCountingView : public CBaseView {
 public:
  int32_t shadowPassesDrawn = 0;
  // render calls this through the virtual function, so the count covers the passes really drawn;
  // the base call keeps the drawing itself unchanged.
  void renderShadowMapPass(CDisplayList& list, SViewPass& pass) override {
    ++shadowPassesDrawn;
    CBaseView::renderShadowMapPass(list, pass);
  }
};

class FirstFrameShadowTest : public CViewTest {
 protected:
  void SetUp() override {
    CViewTest::SetUp();
    // Saved ahead of the assertions: the test framework runs TearDown even when SetUp stops early,
    // and it would otherwise restore an unset configuration.
    savedConfig = renderTargetConfig;
    ASSERT_TRUE(folder.ok());
    cacheStockTextures();
    loadTwoRoomSetWithShadowSpot();
    // Makes sure that no earlier frame has already placed the camera in a room, or the test would
    // not exercise a first frame.
    ASSERT_EQ(gPortalSet->cameraRoom, -1);
    renderTargetConfig = {};
    renderTargetConfig.shadowMapCount = 1;
    renderTargetConfig.shadowMapSize[0][0] = renderTargetConfig.shadowMapSize[0][1] = 64;
    gLightList->clear();
  }
  void TearDown() override {
    renderTargetConfig = savedConfig;
    CViewTest::TearDown();
    CMini3D::freeTextureCache();
  }
  CTestWorkingFolder folder{"view_first_frame_shadow"};
  SRenderTargetConfig savedConfig;
};

TEST_F(FirstFrameShadowTest, ASpotLightShadowsTheFirstFrameAfterTheSetLoads) {
  CShadowCountingView view;
  view.setViewportRect(0.0f, 0.0f, 640.0f, 480.0f);
  view.setCamera(CVector(15.0f, 5.0f, 5.0f), CEulerAngles(0.3f, -1.5707964f, 0.0f));
  CMini3D::allocRenderTargets();
  // The second frame repeats the checks with the state the first one left behind, so the two must
  // agree.
  for (int32_t frame = 0; frame < 2; ++frame) {
    view.buildDisplayList(g_displayList);
    EXPECT_EQ(g_displayList.passFlags.passType, 4u) << frame;
    ASSERT_EQ(g_displayList.lightCount, 1u) << frame;
    EXPECT_EQ(g_displayList.lights[0].shadowSlot, 0) << frame;
    // Counted separately from the slot, because addShadowPasses writes the slot before it builds
    // the pass and keeps it even when the pass sees nothing and is not counted.
    int32_t mapPasses = 0;
    for (uint32_t p = 0; p < g_displayList.passCount; ++p) {
      const SViewPass& pass = g_displayList.passes[p];
      if (pass.kind == kPassShadowMap && pass.light == &g_displayList.lights[0]) ++mapPasses;
    }
    EXPECT_EQ(mapPasses, 1) << frame;
    view.shadowPassesDrawn = 0;
    view.render(g_displayList);
    EXPECT_EQ(view.shadowPassesDrawn, 1) << frame;
    CMini3D::endScene();
    CMini3D::flip();
  }
  CMini3D::freeRenderTargets();
}

}  // namespace
