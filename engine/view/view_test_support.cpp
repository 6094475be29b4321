/*
 * Puts the shared portal set, water level, display list and tunables into a known state around
 * each view test, and builds scenes for it. Set loaders fill the global portal set through
 * loadDescription, while addEntry writes straight into whichever list it is given.
 */
#include "view/view_test_support.h"

#include <cmath>

#include "base/core/engine_string.h"
#include "render/mini3d.h"
#include "render_fixtures/stock_content.h"
#include "world/portal_set.h"
#include "world/portal_set_test_util.h"
#include "world/water.h"

void CViewTest::SetUp() {
  CMini3DTest::SetUp();
  startGraphics(640, 480);
  gPortalSet->unload();
  gWater->surfaceHeight = 0.0f;
  g_displayList.reset();
  g_renderingTunables = SRenderingTunables{};
}

void CViewTest::TearDown() {
  g_displayList.reset();
  gPortalSet->unload();
  // Set by hand so that values a test wrote directly do not reach the next one.
  gPortalSet->bounds = CBoundingBox(CVector(0, 0, 0), CVector(0, 0, 0));
  gPortalSet->visibleRoomCount = 0;
  gPortalSet->cameraRoom = -1;
  gWater->surfaceHeight = 0.0f;
  CMini3DTest::TearDown();
}

SDisplayListEntry& CViewTest::addEntry(CDisplayList& list, const CVector& centre, uint32_t flags,
                                       float halfSize) {
  SDisplayListEntry& entry = list.entries[list.entryCount++];
  entry = SDisplayListEntry{};
  // Indices 0, 4 and 8 are the diagonal, giving an identity rotation.
  for (int32_t i = 0; i < 9; ++i) entry.rotation[i] = (i % 4 == 0) ? 1.0f : 0.0f;
  entry.centre = centre;
  entry.halfExtents = CVector(halfSize, halfSize, halfSize);
  // Centre-to-corner distance of the cube: half size 2 gives about 3.46.
  entry.radius = std::sqrt(3.0f) * halfSize;
  entry.flags = flags;
  entry.room = -1;
  return entry;
}

void CViewTest::loadTwoRoomSet() {
  String error;
  // A failed assertion leaves only this function; the calling test runs on unless it checks
  // HasFatalFailure.
  ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
}

void CViewTest::loadTwoRoomSetWithShadowSpot() {
  SSetDescription set = makeTwoRoomSet();
  SSetLightDesc& lamp = set.lights[0];
  lamp.lightType = 0;
  lamp.orient = CVector(1.2f, 1.5707964f, 0.0f);  // down, towards the yard
  lamp.size = CVector(16.0f, 16.0f, 16.0f);
  lamp.fallOff = 16.0f;
  lamp.castSetShadows = 1;
  // Checked, not set: the flag comes from makeTwoRoomSet.
  ASSERT_EQ(lamp.skipFlag, 1u);
  String error;
  ASSERT_TRUE(loadDescription(set, error)) << error.c_str();
}

void CViewTest::cacheStockTextures() {
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    std::string path = file.name;
    // Turns "a\b" into "a/b", so folders separate on every platform.
    for (char& c : path) c = c == '\\' ? '/' : c;
    writeTestFile(path, file.bytes);
  }
  CMini3D::allocTextureCache(32);
  CMini3D::cacheStockTextures();
}
