// The content builder's trophy-room level opened as the game opens a level
// and walked as a player walks it: the aquarium stations' "Next" paths, the
// trophy-room nodes with their pedestals and close-up paths, and the way
// back to the outdoor front end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/io/file_system.h"
#include "fish/trophy_prop.h"
#include "front_end_content.h"
#include "menus/aquarium_station.h"
#include "menus/front_end_test_support.h"
#include "menus/frontend_menus.h"
#include "frontend/indicator_arrow.h"
#include "hud/hud.h"
#include "menus/trophy_room.h"
#include "sys/win32/window_events.h"

namespace {

class CModelFreeArrow : public CIndicatorDownArrow {
 public:
  bool setup(String& error, CStrList* warnings) override { return CActor::setup(error, warnings); }
};
CEntity* makeModelFreeArrow() { return new CModelFreeArrow(); }

class AquariumLevelTest : public CFrontEndTest {
 protected:
  void SetUp() override {
    CFrontEndTest::SetUp();
    registerFrontEndScreenClasses();
    CTrophyProp::registerClass();
    CIndicatorDownArrow::registerClass();
    setStartupEntityClassFactory(CIndicatorDownArrow::s_classType, makeModelFreeArrow);
    std::filesystem::create_directories(m_dir + "/world");
    // The stations and their paths only: the tanks' fish, spawners and
    // models and the pedestals' stands belong to the whole game (the
    // trophy room's view test runs them).
    SLevelDescription level = aquariumLevel();
    std::erase_if(level.actors, [](const SLevelActor& a) {
      return a.className == "CTerritoryNode" || a.className == "CFishSpawner" || a.className == "CProp";
    });
    ASSERT_TRUE(writeLevelFile(level, m_dir + "/world/MAINMENU_AQUARIUM.lvl"));
    invalidateDiskPathCache();
  }

  void open() {
    game->unloadLevel();
    FastString error;
    ASSERT_TRUE(game->openWorld("MAINMENU_AQUARIUM.lvl", error)) << error.c_str();
    hero = asMenuHero(game->findActorByName("hero"));
    ASSERT_NE(hero, nullptr);
    CStrList errors;
    CStrList warnings;
    ASSERT_TRUE(game->setupAllActors(errors, warnings)) << (errors.getCount() > 0 ? errors.get(0) : "");
    hero->activate();
  }
  CMenuActor* stationNamed(const char* name) { return asMenuActor(game->findActorByName(name)); }
  void flyTo(const char* name) {
    CMenuActor* target = stationNamed(name);
    ASSERT_NE(target, nullptr) << name;
    for (int32_t i = 0; i < 300 && !(hero->getCurrentStation() == target && !hero->isTravelling()); ++i) pump();
    ASSERT_EQ(hero->getCurrentStation(), target) << name;
    // An aquarium station never marks itself active; a trophy node does.
    if (dynamic_cast<CMenuStation_TrophyRoomNode*>(target) != nullptr) { ASSERT_TRUE(target->isActive()) << name; }
  }
};

TEST_F(AquariumLevelTest, FromTheTrophiesToTheTanksAndBackToTheTrophiesAndOut) {
  open();
  // The room opens on the trophies, with the room's strip shown.
  auto* first = dynamic_cast<CMenuStation_TrophyRoomNode*>(stationNamed("node1"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(hero->getCurrentStation(), first);
  EXPECT_EQ(gHud->root.aquariumInfo.enabled, 1);
  EXPECT_EQ(gHud->root.aquariumInfo.mode, 1);
  tap(kScancodeEscape);
  flyTo("tank1");
  ASSERT_NE(dynamic_cast<CMenuStation_Aquarium*>(stationNamed("tank1")), nullptr);
  tap(kScancodeReturn);
  flyTo("tank2");
  tap(kScancodeReturn);
  flyTo("node1");
  auto* node = dynamic_cast<CMenuStation_TrophyRoomNode*>(stationNamed("node1"));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->pairCount(), kTrophiesPerNode);
  ASSERT_NE(node->getIndicator(), nullptr);
  tap(kScancodeRight);
  EXPECT_EQ(node->current, 1);
  tap(kScancodeUp);
  EXPECT_TRUE(node->viewing) << "the close-up path has two keys";
  tap(kScancodeDown);
  EXPECT_FALSE(node->viewing);
  tap(kScancodePageDown);
  flyTo("node2");
  tap(kScancodeEscape);
  flyTo("tank1");
  EXPECT_EQ(gReturnToFrontEnd, 0);
  tap(kScancodeEscape);
  EXPECT_EQ(gReturnToFrontEnd, 1);
}

}  // namespace
