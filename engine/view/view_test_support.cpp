#include "view/view_test_support.h"

#include <cmath>

#include "base/core/engine_string.h"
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
  for (int32_t i = 0; i < 9; ++i) entry.rotation[i] = (i % 4 == 0) ? 1.0f : 0.0f;
  entry.centre = centre;
  entry.halfExtents = CVector(halfSize, halfSize, halfSize);
  entry.radius = std::sqrt(3.0f) * halfSize;
  entry.flags = flags;
  entry.room = -1;
  return entry;
}

void CViewTest::loadTwoRoomSet() {
  String error;
  ASSERT_TRUE(loadDescription(makeTwoRoomSet(), error)) << error.c_str();
}
