// Mirrors: the mirror list and its viewers, the reserved textures, the
// choice of mirrors and their reflection passes, the mirror's fog and its
// stored properties.

#include "view/mirror_gizmo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "entity/entity_class.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "scene/display_list.h"
#include "view/base_view.h"
#include "world/portal_set.h"

namespace {

// Fixture that gives each test an empty mirror list, three reserved textures, a large set box and
// a camera at the origin looking down +z. The list, the render target table and the set are
// program-wide objects, so SetUp saves what it overwrites and TearDown puts it back for the next
// test.
class MirrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedConfig = renderTargetConfig;
    savedBounds = gPortalSet->bounds;
    CMirrorGizmo::clearMirrorList();
    // Two textures count as taken already, so the mirror textures must land at 2, 3 and 4 and the
    // tests can tell an index from an offset.
    renderTargetConfig.renderTextureCount = 2;  // the water textures, say
    CMirrorGizmo::reserveRenderTextures();
    gPortalSet->bounds = CBoundingBox(CVector(-100, -100, -100), CVector(100, 100, 100));

    view.setViewportRect(0.0f, 0.0f, 640.0f, 480.0f);
    view.position = CVector(0, 0, 0);
    view.angles = CEulerAngles(0, 0, 0);
    list.reset();
    list.currentView = &view;
    // Pass 0 stands for the main pass; the mirror passes are appended behind it from index 1.
    list.passCount = 1;
    list.passes[0].camera.viewVolume.setFromBox(
        CBoundingBox(CVector(-500, -500, -500), CVector(500, 500, 500)));
  }
  void TearDown() override {
    // The mirrors are fixture members and still alive here. Clearing the list writes to each
    // listed mirror, so it has to happen before they are destroyed.
    CMirrorGizmo::clearMirrorList();
    gMirrorList->mirrorTextures[0] = gMirrorList->mirrorTextures[1] =
        gMirrorList->mirrorTextures[2] = -1;
    renderTargetConfig = savedConfig;
    gPortalSet->bounds = savedBounds;
    // The view dies with the fixture while the display list lives on, so the pointer must not stay
    // behind.
    list.currentView = nullptr;
  }
  // A listed mirror at p whose normal is n (unit); its x axis is horizontal.
  CMirrorGizmo* addMirror(const CVector& p, const CVector& n) {
    // Each mirror has its own allocation because the mirror list keeps raw pointers, which a
    // growing vector of mirrors would leave dangling.
    mirrors.push_back(std::make_unique<CMirrorGizmo>());
    CMirrorGizmo* m = mirrors.back().get();
    m->setPosition(p);
    // Up crossed with the normal gives a horizontal x axis: n = (0, 0, -1) gives x = (-1, 0, 0)
    // and then y = (0, 1, 0). A vertical normal makes the product zero, which cannot be
    // normalized, so the world x axis takes its place.
    CVector x = CVector(0, 1, 0).crossProduct(n);
    if (x.length() < 1e-4f) x = CVector(1, 0, 0);
    x.normalize();
    const CVector y = n.crossProduct(x);
    // The axes go into the columns of dirMat, since getNormal reads column 2.
    for (int32_t r = 0; r < 3; ++r) {
      m->dirMat.m[r][0] = (&x.x)[r];
      m->dirMat.m[r][1] = (&y.x)[r];
      m->dirMat.m[r][2] = (&n.x)[r];
    }
    // Any distinct address serves as a viewer; the first one is what puts the enabled mirror in
    // the list.
    m->addViewer(this);
    return m;
  }

  SRenderTargetConfig savedConfig;
  CBoundingBox savedBounds;
  CDisplayList& list = g_displayList;
  CBaseView view;
  std::vector<std::unique_ptr<CMirrorGizmo>> mirrors;
};

TEST_F(MirrorTest, ReservesThreeTexturesOnlyWhenAllFit) {
  EXPECT_EQ(renderTargetConfig.renderTextureCount, 5);
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t t = gMirrorList->mirrorTextures[i];
    EXPECT_EQ(t, 2 + i);
    EXPECT_EQ(renderTargetConfig.renderTextureSize[t][0], kMirrorTextureSizes[i]);
    EXPECT_EQ(renderTargetConfig.renderTextureSize[t][1], kMirrorTextureSizes[i]);
  }
  renderTargetConfig.renderTextureCount = 29;  // 29 + 3 is not below 32
  // Slot 0 is put back to -1 first, so that a refused reservation which still wrote an index would
  // show in the last check.
  gMirrorList->mirrorTextures[0] = -1;
  CMirrorGizmo::reserveRenderTextures();
  EXPECT_EQ(renderTargetConfig.renderTextureCount, 29);
  EXPECT_EQ(gMirrorList->mirrorTextures[0], -1);
}

TEST_F(MirrorTest, ViewersPutAMirrorInTheListAndTakeItOut) {
  CMirrorGizmo mirror;
  int a = 0, b = 0;
  mirror.addViewer(&a);
  mirror.addViewer(&a);
  EXPECT_EQ(mirror.viewerCount, 1);
  ASSERT_EQ(gMirrorList->mirrorCount, 1);
  mirror.addViewer(&b);
  // Removing the first viewer moves b down to index 0, and the mirror stays listed because one
  // viewer remains.
  mirror.removeViewer(&a);
  EXPECT_EQ(mirror.viewers[0], &b);
  EXPECT_EQ(gMirrorList->mirrorCount, 1);
  // Disabling takes the mirror out of the list but keeps its viewers, which is why enabling it
  // again lists it without another addViewer.
  mirror.setEnabled(false);
  EXPECT_EQ(gMirrorList->mirrorCount, 0);
  mirror.setEnabled(true);
  EXPECT_EQ(gMirrorList->mirrorCount, 1);
  mirror.removeViewer(&b);
  EXPECT_EQ(gMirrorList->mirrorCount, 0);

  // 300 distinct addresses against room for 256: the last 44 are refused.
  std::vector<int> many(300);
  for (int& v : many) mirror.addViewer(&v);
  EXPECT_EQ(mirror.viewerCount, kMaxMirrorViewers);
}

TEST_F(MirrorTest, TheThreeNearestOfFourMirrorsGetTexturesByDistance) {
  // Added out of distance order; all face the camera looking down +z.
  const CVector back(0, 0, -1);
  CMirrorGizmo* m30 = addMirror(CVector(0, 0, 30), back);
  CMirrorGizmo* m10 = addMirror(CVector(3, 0, 10), back);
  CMirrorGizmo* m40 = addMirror(CVector(-3, 0, 40), back);
  CMirrorGizmo* m20 = addMirror(CVector(0, 3, 20), back);
  EXPECT_EQ(CMirrorGizmo::addMirrorPasses(list), 3);
  ASSERT_EQ(list.passCount, 4u);
  // The squared distances from the eye are 109, 409, 900 and 1609, so m40 is the one left without
  // a texture.
  const CMirrorGizmo* order[3] = {m10, m20, m30};
  for (int32_t i = 0; i < 3; ++i) {
    const SViewPass& pass = list.passes[1 + i];
    EXPECT_EQ(pass.kind, static_cast<uint32_t>(kPassMirror));
    EXPECT_EQ(pass.mirror, order[i]);
    EXPECT_EQ(order[i]->renderTexture, gMirrorList->mirrorTextures[i]);
    EXPECT_FLOAT_EQ(pass.camera.viewportX1 - pass.camera.viewportX0,
                    static_cast<float>(kMirrorTextureSizes[i]));
    EXPECT_FLOAT_EQ(pass.camera.farDistance, 50.0f);
  }
  EXPECT_EQ(m40->renderTexture, -1);
  // The reflected eye lies as far behind the plane z = 10 as the eye is in
  // front of it; the plane is stored as n . p + d = 0.
  const SViewPass& nearest = list.passes[1];
  // With n = (0, 0, -1) and d = 10 the eye is 10 in front of the plane; moving it by twice that
  // against the normal puts it at z = 20.
  EXPECT_NEAR(nearest.camera.eye.z, 20.0f, 1e-4f);
  EXPECT_NEAR(nearest.camera.eye.x, 0.0f, 1e-4f);
  EXPECT_NEAR(nearest.camera.orientation[8], -1.0f, 1e-5f);  // looks back along -z
  EXPECT_FLOAT_EQ(m10->reflectionPlane[2], -1.0f);
  EXPECT_FLOAT_EQ(m10->reflectionPlane[3], 10.0f);
}

TEST_F(MirrorTest, EyeOnOrBehindThePlaneOrAtFortyFiveDegreesGivesNoPass) {
  // The eye's signed distance is 0 for this mirror and -20 for the next one, so both fail the test
  // for an eye in front of the plane.
  CMirrorGizmo* onPlane = addMirror(CVector(0, 0, 0), CVector(0, 0, -1));
  CMirrorGizmo* behind = addMirror(CVector(0, 0, 20), CVector(0, 0, 1));
  // Forward (0, 0, 1) against a normal at exactly cos 45 degrees.
  CMirrorGizmo* slanted = addMirror(CVector(10, 0, 5), CVector(0, 0, 1));
  // The eye is about 3.54 in front of this slanted plane, so the angle alone rejects it. The
  // cosine equals the limit, and the comparison is strict.
  slanted->dirMat.m[0][2] = -kMirrorMaxViewCosine;
  slanted->dirMat.m[1][2] = 0.0f;
  slanted->dirMat.m[2][2] = kMirrorMaxViewCosine;
  EXPECT_EQ(CMirrorGizmo::addMirrorPasses(list), 0);
  EXPECT_EQ(list.passCount, 1u);
  for (const CMirrorGizmo* m : {onPlane, behind, slanted}) EXPECT_EQ(m->renderTexture, -1);

  // Just inside 45 degrees the slanted mirror is reflected.
  slanted->dirMat.m[0][2] = -0.72f;
  // The z part keeps the normal at unit length: sqrt(1 - 0.5184) is about 0.694, just under the
  // limit of 0.7071.
  slanted->dirMat.m[2][2] = std::sqrt(1.0f - 0.72f * 0.72f);
  EXPECT_EQ(CMirrorGizmo::addMirrorPasses(list), 1);
  EXPECT_EQ(slanted->renderTexture, gMirrorList->mirrorTextures[0]);
}

TEST_F(MirrorTest, AMirrorWhosePassMissesTheSetLeavesItsTextureToTheNext) {
  gPortalSet->bounds = CBoundingBox(CVector(-100, -100, -100), CVector(100, 100, 10));
  // The nearest mirror stands on the set's far wall: its reflected eye is 10
  // beyond the wall and a far clip of 5 never reaches back into the set.
  CMirrorGizmo* wall = addMirror(CVector(0, 0, 10), CVector(0, 0, -1));
  // The reflected eye stands at z = 20 looking back along -z, so the pass ends at z = 15 while the
  // set ends at z = 10.
  wall->farClip = 5.0f;
  // Squared distances are 100 for the wall, 102.01 here and 107.01 for the third, so the wall is
  // tried first and its failure must not use up texture 0.
  CMirrorGizmo* second = addMirror(CVector(0, 2, 9.9f), CVector(0, 0, -1));
  CMirrorGizmo* third = addMirror(CVector(0, -3, 9.9f), CVector(0, 0, -1));
  EXPECT_EQ(CMirrorGizmo::addMirrorPasses(list), 2);
  EXPECT_EQ(wall->renderTexture, -1);
  EXPECT_EQ(second->renderTexture, gMirrorList->mirrorTextures[0]);
  EXPECT_EQ(third->renderTexture, gMirrorList->mirrorTextures[1]);
  ASSERT_EQ(list.passCount, 3u);
  EXPECT_EQ(list.passes[1].mirror, second);
  EXPECT_EQ(list.passes[2].mirror, third);
}

TEST_F(MirrorTest, PassesStopAtTheTableEnd) {
  addMirror(CVector(0, 0, 10), CVector(0, 0, -1));
  addMirror(CVector(0, 0, 20), CVector(0, 0, -1));
  // One free place is left in the pass table, so the second mirror must be dropped rather than
  // written past the end.
  list.passCount = kDisplayListPasses - 1;
  EXPECT_EQ(CMirrorGizmo::addMirrorPasses(list), 1);
  EXPECT_EQ(list.passCount, kDisplayListPasses);
}

TEST_F(MirrorTest, MirrorFogIsBlackFromFogStartToFarClip) {
  CMirrorGizmo mirror;
  // Fog starts switched off to show that applyFog turns it on itself.
  g_mini3d.fogEnabled = 0;
  CMirrorGizmo::applyFog(mirror);
  EXPECT_EQ(g_mini3d.fogEnabled, 1u);
  EXPECT_EQ(g_mini3d.fogColourPacked, 0u);
  EXPECT_FLOAT_EQ(g_mini3d.fogStart, 30.0f);
  EXPECT_FLOAT_EQ(g_mini3d.fogEnd, 50.0f);
  EXPECT_FLOAT_EQ(g_mini3d.fogMax, 1.0f);
}

TEST_F(MirrorTest, SizeIsReadAndWrittenAsAVectorAndSetsTheBounds) {
  CMirrorGizmo mirror;
  const char* text = "3.5, 1.25, 0.75";
  CInStreamMemory in(text, static_cast<int32_t>(std::strlen(text)));
  String error;
  ASSERT_TRUE(mirror.parseProperty("size", &in, error)) << error.c_str();
  EXPECT_FLOAT_EQ(mirror.size.x, 3.5f);
  EXPECT_FLOAT_EQ(mirror.size.y, 1.25f);
  EXPECT_FLOAT_EQ(mirror.size.z, 0.75f);
  // Width and height are halved around the centre, 3.5 to 1.75 and 1.25 to 0.625, but the depth is
  // not: the box starts at the face, z = 0.
  const CBoundingBox box = mirror.getLocalBox();
  EXPECT_FLOAT_EQ(box.min.x, -1.75f);
  EXPECT_FLOAT_EQ(box.max.y, 0.625f);
  EXPECT_FLOAT_EQ(box.min.z, 0.0f);
  EXPECT_FLOAT_EQ(box.max.z, 0.75f);
  EXPECT_EQ(mirror.addToDisplayList(nullptr), 0);
}

}  // namespace

namespace {

TEST(MirrorClass, RegistersFactorySizeAndEditableProperties) {
  CActorBase::registerClass();
  CActor::registerClass();
  CMirrorGizmo::registerClass();
  CEntityClassType* entry = findClassInRegistries("CMirrorGizmo");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->getObjectSize(), sizeof(CMirrorGizmo));
  const SEntityMember* far = entry->findMember("farClip");
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->type, static_cast<int32_t>(eEntityMember_Float));
  ASSERT_NE(entry->findMember("fogStart"), nullptr);
  ASSERT_NE(entry->findMember("ambientOnly"), nullptr);
  String error;
  // The instance is made through the class entry's factory, so the cast shows that the right type
  // is built and the checks after it show that the member defaults hold. The test owns the object
  // and deletes it.
  CEntity* made = CEntityClassType::createInstance(entry, error);
  ASSERT_NE(made, nullptr) << error.c_str();
  auto* mirror = dynamic_cast<CMirrorGizmo*>(made);
  ASSERT_NE(mirror, nullptr);
  EXPECT_FLOAT_EQ(mirror->farClip, 50.0f);
  EXPECT_FLOAT_EQ(mirror->fogStart, 30.0f);
  EXPECT_TRUE(mirror->ambientOnly);
  EXPECT_EQ(mirror->renderTexture, -1);
  delete made;
}

}  // namespace
