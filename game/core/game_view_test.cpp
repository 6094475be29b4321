#include "core/game_view.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/math/angles.h"
#include "core/game_test_support.h"
#include "scene/display_list.h"
#include "entity/startup_registrations.h"
#include "base/core/time_scale.h"
#include "platform/controllers.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"
#include "view/post_process.h"
#include "view/quad_list.h"
#include "world/water.h"
#include "tools/var_table.h"

namespace {

// Characters of the fish and menu-hero classes.
class CTestFish : public CTestCharacter {
 public:
  CEntityClassType* getClassType() const override { return &g_entityClass_CFish; }
};
class CTestMenuHero : public CTestCharacter {
 public:
  CEntityClassType* getClassType() const override { return &g_entityClass_CMenuHero; }
};

class GameView : public CGameTest {
 protected:
  void SetUp() override {
    CGameTest::SetUp();
    view.reset(nullptr);
  }
  CGameView view;
};

TEST_F(GameView, DefaultsAndReset) {
  EXPECT_EQ(view.mode, eCameraStandard);
  EXPECT_EQ(view.fieldOfView, 23.0f);
  EXPECT_EQ(view.distance, 5.0f);
  EXPECT_EQ(view.pivotOffset.x, 1.0f);
  EXPECT_EQ(view.pivotOffset.y, 5.5f);
  EXPECT_EQ(view.resetState, 1);
  EXPECT_EQ(view.timeScaleFactor, 1.0f);
  CTestCharacter* hero = addGameCharacter("Hero", CVector(0, 0, 0));
  view.reset(hero);
  EXPECT_EQ(view.target, hero);
  // resetState 1 lasts one update.
  view.update(1.0f / 30.0f);
  EXPECT_EQ(view.resetState, 0);
  view.resetCamera();
  EXPECT_EQ(view.resetState, 1);
}

TEST_F(GameView, ModeOneIsTwoAndTheSameModeOnlyResetsTheFieldOfView) {
  view.setCameraMode(11);
  EXPECT_EQ(view.mode, 11);
  g_timeScaleManager->setMasterTimeFactor(0.25f);
  view.fieldOfView = 40.0f;
  view.lookOffset = CEulerAngles(0.1f, 0.2f, 0.0f);
  view.setCameraMode(11);
  EXPECT_EQ(view.fieldOfView, 23.0f);
  EXPECT_EQ(view.lookOffset.x, 0.1f);
  EXPECT_FLOAT_EQ(g_timeScaleManager->getMasterTimeFactor(), 0.25f);
  view.setCameraMode(1);
  EXPECT_EQ(view.mode, 2);
  EXPECT_EQ(view.lookOffset.x, 0.0f);
  EXPECT_FLOAT_EQ(g_timeScaleManager->getMasterTimeFactor(), 1.0f);
}

TEST_F(GameView, FishingViewRequests) {
  CTestCharacter* lure = addGameCharacter("Lure", CVector(0, 0, 10));
  view.requestSubMode(8, nullptr, -1.0f, 0);  // not fishing: nothing
  EXPECT_EQ(view.fishingView, 0);
  view.enterFishingCamera(lure, 3, 0.5f);
  EXPECT_EQ(view.mode, eCameraFishing);
  EXPECT_EQ(view.fishingView, 3);
  EXPECT_EQ(view.resetState, 2);
  EXPECT_EQ(view.fishingSubject, lure);
  // 10 while in 9 gives 11.
  view.fishingView = 9;
  view.requestSubMode(10, nullptr, -1.0f, 0);
  EXPECT_EQ(view.fishingView, 11);
  EXPECT_EQ(view.previousFishingView, 9);
  // In the angler's view: 16 becomes 17 remembering 14; 12 is only remembered.
  view.fishingView = 12;
  view.toggleAnglerView();
  EXPECT_EQ(view.fishingView, 14);
  EXPECT_EQ(view.previousFishingView, 12);
  view.requestSubMode(16, nullptr, 1.0f, 0);
  EXPECT_EQ(view.fishingView, 17);
  EXPECT_EQ(view.previousFishingView, 14);
  view.leaveAnglerView();
  EXPECT_EQ(view.fishingView, 14);
  view.previousFishingView = 8;
  view.requestSubMode(12, nullptr, -1.0f, 0);
  EXPECT_EQ(view.fishingView, 14);
  EXPECT_EQ(view.previousFishingView, 12);
  view.toggleAnglerView();
  EXPECT_EQ(view.fishingView, 12);
  // A second enterFishingCamera while fishing changes nothing.
  view.enterFishingCamera(nullptr, 4, 0.0f);
  EXPECT_EQ(view.fishingSubject, lure);
}

// A snap lasts one update; a blend or a scripted-path transition lasts until
// its transition time has run out.
TEST_F(GameView, ResetStateLifetimes) {
  CTestCharacter* hero = addGameCharacter("Hero", CVector(0, 0, 0));
  CTestCharacter* lure = addGameCharacter("Lure", CVector(0, 0, 10));
  struct Case {
    const char* name;
    int32_t started;
    int32_t updatesHeld;  // updates of 0.1 s after which it still holds
  };
  const Case cases[] = {
      {"resetCamera", 1, 0},
      {"path with a transition", 3, 2},
      {"path without a transition", 1, 0},
      {"fishing with a transition", 2, 2},
      {"normal mode near the target", 0, 0},
  };
  for (const Case& c : cases) {
    view.reset(hero);
    view.update(0.1f);
    const std::string name = c.name;
    if (name == "resetCamera") view.resetCamera();
    if (name == "path with a transition") view.setCameraPathActor(nullptr, 0.25f, 0.0f, false);
    if (name == "path without a transition") view.setCameraPathActor(nullptr, 0.0f, 0.0f, false);
    if (name == "fishing with a transition") view.enterFishingCamera(lure, 3, 0.25f);
    if (name == "normal mode near the target") {
      view.setCameraPathActor(nullptr, 0.0f, 0.0f, false);
      view.setCameraModeNormal(100.0f, 0.25f);
      EXPECT_EQ(view.scriptedCamera, 0);
      EXPECT_EQ(view.transitionTime, 0.25f);
    }
    EXPECT_EQ(view.resetState, c.started) << c.name;
    for (int32_t i = 0; i < c.updatesHeld; ++i) {
      view.update(0.1f);
      EXPECT_EQ(view.resetState, c.started) << c.name << " update " << i;
    }
    view.update(0.1f);
    EXPECT_EQ(view.resetState, 0) << c.name;
  }
  // The normal mode far from the target snaps.
  view.position = CVector(0, 0, 500);
  view.setCameraModeNormal(100.0f, 0.25f);
  EXPECT_EQ(view.resetState, 1);
  EXPECT_EQ(view.transitionTime, 0.0f);
}

// Views 8 and 9 put the camera at once behind the lure on the line from the
// angler and turn it to the lure.
TEST_F(GameView, UnderwaterAndSurfaceViewsPlaceTheCameraBehindTheLure) {
  CTestCharacter* hero = addGameCharacter("Hero", CVector(0, 0, 0));
  CTestCharacter* lure = addGameCharacter("Lure", CVector(0, 0, 10));
  view.reset(hero);
  view.enterFishingCamera(lure, 3, 0.0f);
  view.requestSubMode(8, nullptr, -1.0f, 0);
  EXPECT_EQ(view.fishingView, 8);
  EXPECT_TRUE(view.wobbles[1].active);
  EXPECT_FLOAT_EQ(view.wobbles[2].maxAmplitude, 0.3f);
  EXPECT_NEAR(view.position.x, 0.0f, 1e-5f);
  EXPECT_NEAR(view.position.y, 0.5f, 1e-5f);
  EXPECT_NEAR(view.position.z, 8.0f, 1e-5f);
  CVector forward;
  orientToDelta(forward, view.angles);
  // Towards (0, -0.5, 2): down by atan(0.25).
  EXPECT_NEAR(forward.y / forward.z, -0.25f, 1e-4f);
  EXPECT_GT(forward.z, 0.0f);
  view.requestSubMode(9, nullptr, -1.0f, 0);
  EXPECT_NEAR(view.position.y, 2.0f, 1e-5f);
  EXPECT_NEAR(view.position.z, 7.0f, 1e-5f);
  orientToDelta(forward, view.angles);
  EXPECT_NEAR(forward.y / forward.z, -2.0f / 3.0f, 1e-4f);
  EXPECT_EQ(view.previousFishingView, 8);
  // 13 restarts the fish-on camera's timer.
  view.fishCamTimer = 2.0f;
  view.requestSubMode(13, nullptr, -1.0f, 0);
  EXPECT_EQ(view.fishCamTimer, 0.0f);
}

// Resuming a level switches the main view's ambient sounds off only in the
// front end's indoor scenes.
TEST_F(GameView, ResumingSetsTheMainViewsAmbientSounds) {
  struct Case {
    const char* level;
    bool on;
  };
  const Case cases[] = {{"MAINMENU_KWD", false}, {"MAINMENU_AQUARIUM", false}, {"MAINMENU_OUTDOOR", true},
                        {"MAINMENU_Outdoor_KWD", true}, {"LAKE1", true}};
  for (const Case& c : cases) {
    strcpy(cgame->levelName, c.level);
    cgame->setLevelKindFromName(c.level);
    g_gameViews[0].ambient.ambientEnabled = !c.on;
    cgame->resumeGame();
    EXPECT_EQ(g_gameViews[0].ambient.ambientEnabled, c.on) << c.level;
  }
  g_gameViews[0].ambient.ambientEnabled = true;
}

// A jump request with a fish watches that fish from above the water (no
// water here: from the fish's own height) and may start slow motion.
TEST_F(GameView, AFishJumpFramesTheFish) {
  CTestCharacter* hero = addGameCharacter("Hero", CVector(0, 0, 0));
  CTestCharacter* lure = addGameCharacter("Lure", CVector(0, 0, 10));
  CTestFish fish;
  fish.setPosition(CVector(10, -4, 20));
  view.reset(hero);
  view.enterFishingCamera(lure, 3, 0.0f);
  view.requestSubMode(16, &fish, 2.0f, 0);
  EXPECT_EQ(view.fishingView, 16);
  EXPECT_EQ(view.fishOfInterest, &fish);
  EXPECT_EQ(view.lookTarget, &fish);
  CVector forward;
  orientToDelta(forward, view.localOrientation);
  EXPECT_NEAR(view.position.x, 10.0f - 5.0f * forward.x, 1e-4f);
  EXPECT_NEAR(view.position.y, -1.0f - 5.0f * forward.y, 1e-4f);
  EXPECT_NEAR(view.position.z, 20.0f - 5.0f * forward.z, 1e-4f);
  const bool slow = view.slowMotionTime > 0.0f;
  EXPECT_EQ(view.slowMotionTime, slow ? 0.8f : 0.0f);
  EXPECT_EQ(view.slowMotionStep, slow ? 0.05f : 0.0f);
  // Without a fish nothing is framed and no slow motion starts.
  view.requestSubMode(12, nullptr, -1.0f, 0);
  view.position = CVector(1, 2, 3);
  view.requestSubMode(16, lure, 2.0f, 0);
  EXPECT_EQ(view.position.x, 1.0f);
  EXPECT_EQ(view.slowMotionTime, 0.0f);
  EXPECT_EQ(view.fishOfInterest, &fish);
}

// The menu hero takes a held OK press through its latch; other heroes only
// see a press that just went down, and leave the latch alone.
TEST_F(GameView, TheMenuHeroConsumesLatchedOkPresses) {
  CTestMenuHero menuHero;
  CTestCharacter* hero = addGameCharacter("Hero", CVector(0, 0, 0));
  g_heroCount = 1;
  SControllerState& pad = g_controllerStates[0];
  for (CActorBase* target : {static_cast<CActorBase*>(hero), static_cast<CActorBase*>(&menuHero)}) {
    g_heroes[0] = target;
    view.reset(target);
    pad.buttons[2] = pad.prevButtons[2] = pad.latched[2] = 1;  // MenuOk, held
    view.update(0.1f);
    EXPECT_EQ(pad.latched[2], target == &menuHero ? 0 : 1);
  }
  pad.clear();
  g_heroes[0] = nullptr;
  g_heroCount = 0;
}

// OK during a front-end flight puts the camera at the path's end and the
// hero at the path's station at once.
TEST_F(GameView, OkDuringAMenuFlightEndsTheHerosTravel) {
  CMenuHero hero;
  CMenuActor station;
  CMenuCameraPath path;
  path.setKeyCount(2);
  path.getKey(0)->duration = 3.0f;
  path.getKey(1)->position = CVector(0, 0, 10);
  path.getKey(1)->duration = 0.0f;
  String error;
  ASSERT_TRUE(path.CCameraPathActor::setup(error, nullptr)) << error.c_str();
  path.target = &station;
  hero.activate();
  hero.travelTo(&path);
  ASSERT_TRUE(hero.isTravelling());
  g_heroes[0] = &hero;
  g_heroCount = 1;
  view.reset(&hero);
  view.setCameraPathActor(&path, 0.0f, 0.0f, false, 1.0f);
  SControllerState& pad = g_controllerStates[0];
  view.update(0.1f);
  EXPECT_TRUE(hero.isTravelling());
  pad.buttons[2] = pad.latched[2] = 1;  // MenuOk goes down
  pad.prevButtons[2] = 0;
  view.update(0.1f);
  EXPECT_FALSE(hero.isTravelling());
  EXPECT_TRUE(station.isActive());
  pad.clear();
  g_heroes[0] = nullptr;
  g_heroCount = 0;
}

// A cinematic places the camera unless the game keeps control of it.
TEST_F(GameView, SetCameraYieldsOnlyToTheGamesOverride) {
  struct Case {
    bool cinematic, override_, placed;
  };
  const Case cases[] = {{false, false, true}, {true, false, true}, {false, true, true}, {true, true, false}};
  for (const Case& c : cases) {
    view.position = CVector(0, 0, 0);
    view.cinematic = c.cinematic;
    view.cinematicControlOverride = c.override_;
    view.setCamera(CVector(1, 2, 3), CEulerAngles(0.1f, 0.2f, 0.0f));
    EXPECT_EQ(view.position.x, c.placed ? 1.0f : 0.0f) << c.cinematic << c.override_;
  }
  view.cinematic = false;
}

TEST_F(GameView, ShortShakesRunWithoutRamps) {
  view.shakeCamera(1.0f, 0.5f, 0.4f, 0.4f);
  EXPECT_EQ(view.scriptShake.rampUp, 0.0f);
  EXPECT_EQ(view.scriptShake.rampDown, 0.0f);
  view.shakeCamera(1.0f, 1.0f, 0.4f, 0.4f);
  EXPECT_EQ(view.scriptShake.rampUp, 0.4f);
  EXPECT_EQ(view.scriptShake.rampDown, 0.4f);
  // At 0.1 s of a 0.4 s ramp-up the amplitude is a quarter: the offset's
  // length in the camera's plane is at most 0.25.
  CTestCharacter* hero = addGameCharacter("Hero", CVector(0, 0, 0));
  view.target = hero;
  view.update(0.1f);
  const CVector& o = view.scriptShake.offset;
  const float timeLeft = 0.9f;
  const float expectX = 0.25f * std::sin(timeLeft * 6.2831853f * 30.0f);
  const float expectY = 0.25f * std::cos(timeLeft * 6.2831853f * 37.0f);
  EXPECT_NEAR(std::sqrt(o.x * o.x + o.y * o.y + o.z * o.z), std::sqrt(expectX * expectX + expectY * expectY), 1e-4f);
  // It ends when its time runs out, leaving the camera where it was.
  view.update(1.0f);
  EXPECT_EQ(view.scriptShake.timeLeft, 0.0f);
  EXPECT_EQ(view.scriptShake.strength, 0.0f);
  EXPECT_NEAR(view.position.x, 0.0f, 1e-6f);
  EXPECT_NEAR(view.position.y, 0.0f, 1e-6f);
  EXPECT_NEAR(view.position.z, 0.0f, 1e-6f);
}

// The first view ages the decals once a frame; another view leaves them.
TEST_F(GameView, TheFirstViewAgesTheQuadLists) {
  CQuadList* list = getQuadListManager().addList();
  SQuad quad = {};
  quad.state = 1;
  quad.lifetime = 1.0f;
  list->quads.add(quad);
  g_gameViews[0].update(0.25f);
  view.update(0.25f);
  EXPECT_NEAR(list->quads[0].lifetime, 0.75f, 1e-6f);
  CQuadList::flushIfNotEmpty();
}

// Hit 0.2 s, recovery 0.8 s: up to 1 at 0.2 s, then 0.8 falling to 0 at 1 s.
TEST_F(GameView, ImpactFactor) {
  struct Case {
    float elapsed;
    float factor;
  };
  const Case cases[] = {{0.0f, 0.0f}, {0.1f, 0.5f}, {0.19f, 0.95f}, {0.21f, 0.79f}, {0.6f, 0.4f}, {1.0f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(CGameView::impactFactor(0.2f, 0.8f, 1.0f - c.elapsed), c.factor, 1e-5f) << c.elapsed;
  }
  CTestCharacter* hero = addGameCharacter("Hero", CVector(0, 0, 0));
  view.target = hero;
  view.impactCamera(CVector(0, 0, 1), 0.2f, 0.8f);
  view.update(0.1f);
  EXPECT_NEAR(view.blurAmount, 0.5f * 5.0f, 1e-4f);
  EXPECT_TRUE(view.blurEnabled);
  // The post-processing's motion blur follows the view's blur every frame.
  EXPECT_NEAR(gPostProcessFx->blurAmount, 0.5f * 5.0f, 1e-4f);
  EXPECT_EQ(gPostProcessFx->motionBlurOn, 1);
  EXPECT_NEAR(view.angles.x, -0.5f * 0.0872665f, 1e-5f);
  EXPECT_NEAR(view.position.z, 0.5f, 1e-5f);
  view.update(0.2f);  // 0.3 s in: 0.7, not 0.5 + 0.7
  EXPECT_NEAR(view.angles.x, -0.7f * 0.0872665f, 1e-5f);
  EXPECT_NEAR(view.position.z, 0.7f, 1e-5f);
  view.update(1.0f);
  EXPECT_EQ(view.impactTimeLeft, 0.0f);
  // Over, it leaves the camera where it was.
  EXPECT_NEAR(view.angles.x, 0.0f, 1e-6f);
  EXPECT_NEAR(view.position.z, 0.0f, 1e-6f);
  view.update(0.1f);
  EXPECT_EQ(view.blurAmount, 0.0f);  // the base blur again
  EXPECT_FALSE(view.blurEnabled);
  EXPECT_EQ(gPostProcessFx->motionBlurOn, 0);
}

TEST_F(GameView, UnderwaterBlurOnlyInLakeLevels) {
  struct SCase {
    float surface;
    int32_t kind;
    float blur;
  } cases[] = {
      {1.0e4f, eLevelKind_Career, 0.5f},
      {1.0e4f, eLevelKind_Tournament, 0.5f},
      {1.0e4f, eLevelKind_MainMenu, 0.0f},  // a front-end level
      {1.0e4f, eLevelKind_Aquarium, 0.0f},
      {-1.0e4f, eLevelKind_Career, 0.0f},  // above the water
  };
  const float savedSurface = gWater->surfaceHeight;
  for (const SCase& c : cases) {
    cgame->levelKind = c.kind;
    gWater->surfaceHeight = c.surface;
    gPostProcessFx->setBlurAmount(0.0f);
    view.applyUnderwaterBlur();
    EXPECT_EQ(gPostProcessFx->blurAmount, c.blur) << c.kind << " " << c.surface;
  }
  gWater->surfaceHeight = savedSurface;
  gPostProcessFx->setBlurAmount(0.0f);
}

TEST_F(GameView, WorldFreezeCameraTurnsWithTheAimAxes) {
  CTestCharacter* hero = addGameCharacter("Hero", CVector(10, 0, 20));
  g_heroes[0] = hero;
  g_heroCount = 1;
  view.reset(hero);
  cgame->pauseFlags[0] = true;
  g_controllerStates[0].axes[5] = 0.5f;   // aim pitch
  g_controllerStates[0].axes[2] = -0.25f;  // aim heading
  view.update(0.1f);
  EXPECT_FLOAT_EQ(view.position.x, 11.45f);
  EXPECT_FLOAT_EQ(view.position.y, 5.45f);
  EXPECT_FLOAT_EQ(view.position.z, 25.0f);
  EXPECT_FLOAT_EQ(view.angles.x, -0.1f);
  EXPECT_FLOAT_EQ(view.angles.y, -0.05f);
  g_controllerStates[0].axes[5] = 0.0f;
  g_controllerStates[0].axes[2] = 0.0f;
  cgame->pauseFlags[0] = false;
  g_heroes[0] = nullptr;
  g_heroCount = 0;
}

// The first pass of the frame looks from where the update put the camera
// (the room it finds for its eye is the camera's room), not from where a
// script last set it.
TEST_F(GameView, TheFirstPassLooksFromTheUpdatedCamera) {
  CTestCharacter* hero = addGameCharacter("Hero", CVector(10, 0, 20));
  g_heroes[0] = hero;
  g_heroCount = 1;
  view.reset(hero);
  view.setCamera(CVector(0, 0, 0), CEulerAngles(0, 0, 0));
  cgame->pauseFlags[0] = true;
  view.update(0.1f);
  cgame->pauseFlags[0] = false;
  g_heroes[0] = nullptr;
  g_heroCount = 0;
  ASSERT_FLOAT_EQ(view.position.x, 11.45f);
  view.setViewportRect(0, 0, 640, 480);
  view.buildDisplayList(g_displayList);
  // The point the first pass finds its room for.
  const CVector eye = g_displayList.passes[0].camera.cameraPosition;
  EXPECT_FLOAT_EQ(eye.x, view.position.x);
  EXPECT_FLOAT_EQ(eye.y, view.position.y);
  EXPECT_FLOAT_EQ(eye.z, view.position.z);
  g_displayList.reset();
}

TEST_F(GameView, CameraTunablesAreSavedInTheVariableTable) {
  registerGameViewScriptTypes();
  EXPECT_EQ(gVarTable.countInCategory("Camera"), 13);
  SVarTableEntry* distance = gVarTable.find("Camera", "Standard Distance");
  ASSERT_NE(distance, nullptr);
  EXPECT_TRUE(distance->saved);
  EXPECT_EQ(distance->variable, &g_cameraTunables.standardDistance);
  EXPECT_STREQ(gVarTable.getLabel("Camera", 0), "Impact Blur Amount");
  EXPECT_STREQ(gVarTable.getLabel("Camera", 12), "Aim Pivot Heading Offset");
  // The other cameras' numbers are listed, not saved.
  EXPECT_EQ(gVarTable.countInCategory("Camera - Other"), 13);
  SVarTableEntry* rail = gVarTable.find("Camera - Other", "Rail Heading Extent");
  ASSERT_NE(rail, nullptr);
  EXPECT_FALSE(rail->saved);
  EXPECT_EQ(rail->variable, &g_cameraOtherTunables.railHeadingExtent);
}

TEST_F(GameView, ScriptMethodsInOrder) {
  registerGameViewScriptTypes();
  const char* methods[] = {
      "void setCameraModeNormal(float transitionDistance = 0.0, float transitionTime = 0.0)",
      "void shakeCamera(float strength, float duration,\tfloat rampUpTime = 0.0, float rampDownTime = 0.0)",
      "void resetCamera()",
      "void setRandomDistance(float min, float max)",
  };
  // All thirteen, in their registration order.
  const char* all[] = {
      "void setCameraModeNormal(float transitionDistance = 0.0, float transitionTime = 0.0)",
      "void setCameraModeOrbit(@CActor followTarget, float radius, float rps, float targetHeightPct, float "
      "cameraHeightPct, float maxTransitionDistance = -1.0f, float transitionTime = 0.0f, float initialAngle = 0.0f)",
      "void setCameraModeFixed(@CCameraPathActor path, @CActor followTarget = NULL, float transitionTime = 0.0)",
      "void setCameraPathActor(@CCameraPathActor path, float transitionTime, float startTime, int allowQuickLook = 0)",
      "void shakeCamera(float strength, float duration,\tfloat rampUpTime = 0.0, float rampDownTime = 0.0)",
      "void impactCamera(Vector dirMag, float hitDuration, float recoveryDuration)",
      "void resetCamera()",
      "void setCinematControlOverride(bool flag)",
      "void enableAmbientSounds(bool enable)",
      "void addAmbientSound(String soundName, float volume = -1.0)",
      "void addAmbientUnderwaterSound(String soundName, float volume = -1.0)",
      "void setRandomDelay(float min, float max)",
      "void setRandomDistance(float min, float max)",
  };
  int32_t previous = -1;
  for (const char* declaration : all) {
    String signature;
    int32_t size = 0;
    ASSERT_TRUE(MirtoVirtualMachine::makeNativeSignature("CGameView", declaration, signature, size)) << declaration;
    int32_t found = -1;
    for (int32_t i = 0; i < MirtoVirtualMachine::getNativeCount(); ++i) {
      if (strcmp(MirtoVirtualMachine::getNativeSignature(i), signature.c_str()) == 0) found = i;
    }
    EXPECT_EQ(found, previous < 0 ? found : previous + 1) << declaration;
    previous = found;
  }
  int32_t last = -1;
  for (const char* declaration : methods) {
    String signature;
    int32_t size = 0;
    ASSERT_TRUE(MirtoVirtualMachine::makeNativeSignature("CGameView", declaration, signature, size)) << declaration;
    int32_t found = -1;
    for (int32_t i = 0; i < MirtoVirtualMachine::getNativeCount(); ++i) {
      if (strcmp(MirtoVirtualMachine::getNativeSignature(i), signature.c_str()) == 0) found = i;
    }
    ASSERT_GE(found, 0) << declaration;
    EXPECT_GT(found, last) << declaration;
    last = found;
  }
  const SMirtoExport* main = MirtoVirtualMachine::findExport("@CGameView gMainView");
  ASSERT_NE(main, nullptr);
  // Through the script global: a shake on the main view; a null view reports.
  uint32_t ref = 0;
  memcpy(&ref, MirtoVirtualMachine::resolveAddress(static_cast<uint32_t>(main->value), 4), 4);
  callNativeWords("CGameView", methods[1], {ref, floatBits(0.3f), floatBits(2.0f), 0, 0});
  EXPECT_EQ(g_gameViews[0].scriptShake.strength, 0.3f);
  bool called = false;
  callNativeWords("CGameView", "void resetCamera()", {0}, &called);
  EXPECT_EQ(takeNativeErrorText(), "CGameView::resetCamera - called on NULL object");
  g_gameViews[0].reset(nullptr);
}

}  // namespace

namespace {

// The game view's scene ends with the developer drawing.
class CDebugCountingView : public CGameView {
 public:
  int32_t debugDraws = 0;
  void collectDebugDraw(CDisplayList& list) override {
    ++debugDraws;
    CGameView::collectDebugDraw(list);
  }
};

TEST(GameViewScene, CollectingTheSceneAddsTheDeveloperDrawing) {
  CDebugCountingView view;
  view.collectScene(g_displayList);
  EXPECT_EQ(view.debugDraws, 1);
  g_displayList.reset();
}

}  // namespace
