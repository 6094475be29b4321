// Gizmo screens: the watched actor reaches the gizmo at set-up, or later
// when the gizmo was not there yet; a screen without size is refused; the
// class enters the registry with its four properties and a factory.

#include "level_actors/rtt_gizmo_screen.h"

#include <gtest/gtest.h>

#include <cstring>

#include "base/core/str_list.h"
#include "entity/entity_class.h"
#include "entity/startup_registrations.h"
#include "level_actors/rtt_gizmo.h"
#include "scene/display_list.h"
#include "scene/display_list_adapters.h"

namespace {

class CWatchedActor : public CActor {};

class RTTGizmoScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CRTTGizmo::registerClass();
    CRTTGizmoScreen::registerClass();
    CRTTGizmoManager::reset();
  }
  void TearDown() override {
    CRTTGizmoManager::reset();
    g_displayList.reset();
  }
  static bool setUp(CRTTGizmoScreen& screen, String* error = nullptr) {
    String text;
    CStrList warnings;
    const bool ok = screen.setup(text, &warnings);
    if (error != nullptr) *error = text;
    return ok;
  }
};

TEST_F(RTTGizmoScreenTest, SetUpGivesTheWatchedActorToTheGizmo) {
  CRTTGizmo gizmo;
  CWatchedActor block;
  CRTTGizmoScreen screen;
  screen.gizmoHandle = gizmo.getHandle();
  screen.targetHandle = block.getHandle();
  ASSERT_TRUE(setUp(screen));
  EXPECT_TRUE(screen.isLinked());
  EXPECT_EQ(screen.getGizmo(), &gizmo);
  ASSERT_EQ(gizmo.getTargetCount(), 1);
  EXPECT_EQ(gizmo.getTarget(0), &block);
  // The first target puts the gizmo in the manager.
  ASSERT_EQ(gRTTGizmoManager->gizmoCount, 1);
  EXPECT_EQ(gRTTGizmoManager->gizmos[0], &gizmo);
  // Bounds: the 4 x 3 screen standing on its position.
  EXPECT_FLOAT_EQ(screen.getBounds().min.x, -2.0f);
  EXPECT_FLOAT_EQ(screen.getBounds().max.x, 2.0f);
  EXPECT_FLOAT_EQ(screen.getBounds().min.y, 0.0f);
  EXPECT_FLOAT_EQ(screen.getBounds().max.y, 3.0f);
  EXPECT_EQ(screen.getFlags() & kActorFlagCollidable, 0u);
  // A second set-up does not add the target twice (nor would the gizmo).
  ASSERT_TRUE(setUp(screen));
  EXPECT_EQ(gizmo.getTargetCount(), 1);
}

TEST_F(RTTGizmoScreenTest, AGizmoThatAppearsLaterGetsItsTargetWhenTheScreenIsListed) {
  CWatchedActor block;
  CRTTGizmoScreen screen;
  screen.targetHandle = block.getHandle();
  ASSERT_TRUE(setUp(screen));
  EXPECT_FALSE(screen.isLinked());
  EXPECT_EQ(gRTTGizmoManager->gizmoCount, 0);

  CRTTGizmo gizmo;
  screen.gizmoHandle = gizmo.getHandle();
  CActorDisplayList list(g_displayList);
  screen.addToDisplayList(&list);
  EXPECT_TRUE(screen.isLinked());
  // Listed as an entry the passes draw.
  ASSERT_EQ(g_displayList.entryCount, 1u);
  EXPECT_NE(g_displayList.entries[0].flags & kEntryVisibleMask, 0u);
  EXPECT_EQ(gizmo.getTargetCount(), 1);
  EXPECT_EQ(gRTTGizmoManager->gizmoCount, 1);
}

TEST_F(RTTGizmoScreenTest, AScreenNamingNoGizmoLinksNothing) {
  // The "gizmo" is another kind of actor.
  CWatchedActor notAGizmo;
  CWatchedActor block;
  CRTTGizmoScreen screen;
  screen.gizmoHandle = notAGizmo.getHandle();
  screen.targetHandle = block.getHandle();
  ASSERT_TRUE(setUp(screen));
  EXPECT_FALSE(screen.isLinked());
  EXPECT_EQ(screen.getGizmo(), nullptr);
  EXPECT_EQ(gRTTGizmoManager->gizmoCount, 0);
}

TEST_F(RTTGizmoScreenTest, AScreenWithoutSizeIsRefused) {
  const float sizes[][2] = {{0.0f, 3.0f}, {4.0f, -1.0f}};
  for (const auto& size : sizes) {
    CRTTGizmoScreen screen;
    screen.setName("Monitor");
    screen.width = size[0];
    screen.height = size[1];
    String error;
    EXPECT_FALSE(setUp(screen, &error));
    EXPECT_NE(std::strstr(error.c_str(), "Monitor"), nullptr) << error.c_str();
  }
}

TEST_F(RTTGizmoScreenTest, TheClassHasAFactoryAndItsProperties) {
  CEntityClassType& type = CRTTGizmoScreen::s_classType;
  for (const char* key : {"gizmo", "target", "width", "height"}) EXPECT_NE(type.findMember(key), nullptr) << key;
  EXPECT_EQ(type.getParent(), &g_entityClass_CActor);
  String error;
  CEntity* made = CEntityClassType::createInstance(&type, error);
  ASSERT_NE(made, nullptr) << error.c_str();
  EXPECT_NE(CRTTGizmoScreen::castFrom(static_cast<CActorBase*>(made)), nullptr);
  delete made;
}

}  // namespace
