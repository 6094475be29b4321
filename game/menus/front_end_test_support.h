#pragma once

// Test support for the front end's stations: the menu kit's window, flat
// kit textures and fixture font (keys and pads pushed through the window
// layer, one input step per frame), a test game holding the level's actors,
// the station classes registered, a menu hero, a camera point and a hero
// that hands the keyboard's menu controls to its current station.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "entity/startup_registrations.h"
#include "frontend/frontend_flags.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "frontend/menu_stations.h"
#include "gamebase/game_test_support.h"
#include "script/script_vm.h"
#include "ui/modal_dialog.h"
#include "ui/ui_kit_test_support.h"

class CFrontEndHeroHooks : public CDoNothingMenuHeroHooks {
 public:
  void flyCameraAlong(CMenuCameraPath* path) override { flights.push_back(path); }
  void setMenuStation(CMenuActor* station) override { cuts.push_back(station); }
  SControlMap* menuControlsFor(CActorBase*) override { return controls; }
  std::vector<CMenuCameraPath*> flights;
  std::vector<CMenuActor*> cuts;
  SControlMap* controls = nullptr;
};

class CFrontEndTest : public CMenuKitTest {
 protected:
  void SetUp() override {
    CMenuKitTest::SetUp();
    setGameServices(&services);
    MirtoVirtualMachine::initVM();
    CActorBase::registerClass();
    CActor::registerClass();
    CMenuActor::registerClass();
    CMenuHero::registerClass();
    CCameraPathActor::registerClass();
    CMenuCameraPath::registerClass();
    CMenuCameraPoint::registerClass();
    registerMenuStationClasses();
    registerEntityClass(g_entityClassRegistry, CTestProp::s_classType);
    if (CTestProp::s_classType.getMemberCount() == 0) CTestProp::s_classType.inheritFromParent();
    for (float& d : services.roomDistance) d = 1e30f;
    game.emplace();
    CEventBase::setTolerateMissingFunctions(true);
    setMenuHeroHooks(&heroHooks);
    resetFrontEndFlags();
    keyboard = menuMap(-1);
    heroHooks.controls = &keyboard;
    hero = place(new CMenuHero(), "hero");
    cam = place(new CMenuCameraPoint(), "cam");
    setUp(cam);
  }
  void TearDown() override {
    setMenuHeroHooks(nullptr);
    resetFrontEndFlags();
    if (game) {
      game->unloadLevel();
      game.reset();
    }
    MirtoVirtualMachine::unloadAll();
    setGameServices(nullptr);
    CMenuKitTest::TearDown();
  }

  template <typename A>
  A* place(A* actor, const char* name) {
    actor->setName(name);
    game->registerActor(actor);
    return actor;
  }
  template <typename S>
  S* station(S* s, const char* name) {
    place(s, name);
    s->hCameraPoint = SEntityHandle(cam);
    return s;
  }
  CMenuStation* plainStation(const char* kind, const char* name) {
    return station(new CMenuStation(menuStationKind(kind)), name);
  }
  CMenuCameraPath* path(const char* name, CMenuActor* target, float duration) {
    auto* p = place(new CMenuCameraPath(), name);
    p->setKeyCount(2);
    p->getKey(0)->duration = duration;
    p->getKey(1)->position = CVector(0, 0, 10);
    p->getKey(1)->duration = 0.0f;
    if (target != nullptr) p->hTarget = SEntityHandle(target);
    setUp(p);
    return p;
  }
  static void setUp(CActorBase* actor) {
    String error;
    ASSERT_TRUE(actor->setup(error, nullptr)) << actor->getName() << ": " << error.c_str();
  }
  /// The hero starts at station (its camera target) and activates it.
  void startAt(CMenuActor* s) {
    hero->hCameraTarget = SEntityHandle(s);
    setUp(hero);
    hero->activate();
  }
  /// One frame as the game runs it: the input step, the hero's input
  /// routing, then every station's and the hero's process.
  void pump(float dt = 1.0f / 60.0f) {
    step();
    hero->think(dt);
    for (CActorBase* a = game->actorList; a != nullptr; a = a->getGameListNext()) {
      if (a != hero) a->process(dt);
    }
    hero->process(dt);
  }
  void pumpFor(float seconds, float dt = 1.0f / 60.0f) {
    for (float t = 0.0f; t < seconds; t += dt) pump(dt);
  }
  /// A key pressed for one frame and released (the release reaches the key
  /// table one input step late).
  void tap(int32_t scancode) {
    key(scancode, true);
    pump();
    key(scancode, false);
    pump();
    pump();
  }

  CRecordingServices services;
  std::optional<CTestGame> game;
  CFrontEndHeroHooks heroHooks;
  SControlMap keyboard;
  CMenuHero* hero = nullptr;
  CMenuCameraPoint* cam = nullptr;
};
