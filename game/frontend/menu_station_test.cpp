// Menu stations, the menu hero and the menu camera: set-up texts, placement
// in front of the camera point, exits in table order, registration of the
// station classes, flights and the first station by the return requests.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "actors/actor_collision.h"
#include "entity/startup_registrations.h"
#include "frontend/boat_garage.h"
#include "frontend/boat_shop.h"
#include "frontend/boat_store_hooks.h"
#include "frontend/frontend_flags.h"
#include "frontend/menu_hero.h"
#include "frontend/menu_station.h"
#include "frontend/menu_stations.h"
#include "gamebase/game_test_support.h"
#include "platform/control_map.h"
#include "platform/controllers.h"
#include "ui/menu_input.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "ui/menu_text.h"
#include "ui/modal_dialog.h"
#include "ui/ui_window.h"

namespace {

// An unknown name marks the test as failed but still returns the first row, because a reference
// must refer to something and the caller goes on.
const SMenuStationKind& kindNamed(const char* name) {
  int32_t count = 0;
  const SMenuStationKind* kinds = menuStationKinds(&count);
  for (int32_t i = 0; i < count; ++i) {
    if (std::strcmp(kinds[i].className, name) == 0) return kinds[i];
  }
  ADD_FAILURE() << name;
  return kinds[0];
}

// A station that counts its activations.
class CCountingStation : public CMenuStation {
 public:
  // The base keeps the address of the row it is given, which works because kindNamed returns a row
  // of the static kind table, not a copy.
  explicit CCountingStation(const char* kind) : CMenuStation(kindNamed(kind)) {}
  // Counts first and then forwards, so the active flag, the placement and the window opening still
  // happen as in a plain station.
  void activateStation() override {
    ++activations;
    CMenuStation::activateStation();
  }
  // Does not forward to the base; the tests read only how often a reset was asked for.
  void resetMenu() override { ++resets; }
  int32_t activations = 0;
  int32_t resets = 0;
};

// Stands in for the game's side of the hero. Flights and cuts are logged in call order and nothing
// moves, so a test drives time itself through process(). The frontEnd and controls fields are the
// answers the hero gets, and a test changes them at will.
class CRecordingHeroHooks : public CDoNothingMenuHeroHooks {
 public:
  void flyCameraAlong(CMenuCameraPath* path) override { flights.push_back(path); }
  void setMenuStation(CMenuActor* station) override { cuts.push_back(station); }
  bool currentLevelIsFrontEnd() override { return frontEnd; }
  SControlMap* menuControlsFor(CActorBase*) override { return controls; }
  std::vector<CMenuCameraPath*> flights;
  std::vector<CMenuActor*> cuts;
  bool frontEnd = true;
  SControlMap* controls = nullptr;
};

// Common ground for the station and hero tests: registered classes, a small texture cache, one
// font for each menu font slot, recording hooks and cleared front-end flags. The helpers place
// actors in the game but leave set-up to the test, since handles must be filled in before set-up
// resolves them.
class MenuStationTest : public CGameBaseTest {
 protected:
  void SetUp() override {
    CGameBaseTest::SetUp();
    // CMenuActor goes before the station classes, which copy their parent's members while they
    // register.
    CMenuActor::registerClass();
    CMenuHero::registerClass();
    CCameraPathActor::registerClass();
    CMenuCameraPath::registerClass();
    CMenuCameraPoint::registerClass();
    registerMenuStationClasses();
    CMini3D::allocTextureCache(16);
    setTextureRecoveryHook(makeMissingTexture);
    // One blank font fills each slot. The slots hold its address and the font is a fixture member,
    // so TearDown has to empty them again.
    for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, &font);
    setMenuHeroHooks(&hooks);
    resetFrontEndFlags();
  }
  void TearDown() override {
    // The hooks are a fixture member too; the global pointer must be dropped before the fixture is
    // destroyed.
    setMenuHeroHooks(nullptr);
    for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
    resetFrontEndFlags();
    // The base tears down while the texture cache and the recovery hook still exist; both go
    // afterwards, in the reverse of the order in SetUp.
    CGameBaseTest::TearDown();
    setTextureRecoveryHook(nullptr);
    CMini3D::freeTextureCache();
  }

  // Name and position are set before the actor is registered with the game. The tests do not
  // delete an actor placed this way. Returning the argument's own type lets a caller create and
  // place in one expression.
  template <typename A>
  A* place(A* actor, const char* name, const CVector& at = CVector(0, 0, 0)) {
    actor->setName(name);
    actor->setPosition(at);
    game->registerActor(actor);
    return actor;
  }
  CMenuCameraPoint* point(const char* name, const CVector& at) { return place(new CMenuCameraPoint(), name, at); }
  // A null camera point leaves the handle empty, which is how a test provokes the missing camera
  // point error. The station is not set up yet.
  CCountingStation* station(const char* kind, const char* name, CMenuCameraPoint* cameraPoint) {
    auto* s = place(new CCountingStation(kind), name);
    if (cameraPoint != nullptr) s->hCameraPoint = SEntityHandle(cameraPoint);
    return s;
  }
  // Builds a two-key path whose flight time sits entirely on key 0, as the last key adds 0
  // seconds. A duration of 1.5 therefore gives a flight of 1.5 seconds. A null target leaves
  // hTarget empty so that set-up fails.
  CMenuCameraPath* path(const char* name, CMenuActor* target, float duration) {
    auto* p = place(new CMenuCameraPath(), name);
    p->setKeyCount(2);
    p->getKey(0)->duration = duration;
    p->getKey(1)->position = CVector(0, 0, 10);
    p->getKey(1)->duration = 0.0f;
    if (target != nullptr) p->hTarget = SEntityHandle(target);
    return p;
  }
  // For set-ups that must fail. It returns a std::string copy, because the String holding the text
  // is local to this function.
  static std::string setUpError(CActorBase* actor) {
    String error;
    EXPECT_FALSE(actor->setup(error, nullptr));
    return error.c_str();
  }
  // Returns void because ASSERT_TRUE needs that. A failed assertion leaves this helper only; the
  // calling test is marked as failed but carries on.
  static void setUp(CActorBase* actor) {
    String error;
    ASSERT_TRUE(actor->setup(error, nullptr)) << actor->getName() << ": " << error.c_str();
  }

  CBitFont font;
  CRecordingHeroHooks hooks;
};

// Each error is provoked by leaving out one thing at a time. The camera point is checked before
// the hero: "lonely" lacks both and reports the camera point, while "start" has a point and so
// gets as far as the hero check.
TEST_F(MenuStationTest, SetUpTextsNameTheActor) {
  CMenuCameraPoint* cam = point("cam", CVector(0, 0, 0));
  setUp(cam);
  CCountingStation* noPoint = station("CMenuStation_Start", "lonely", nullptr);
  EXPECT_EQ(setUpError(noPoint), "lonely has no camera point");
  CCountingStation* start = station("CMenuStation_Start", "start", cam);
  EXPECT_EQ(setUpError(start), "can't find a menu hero");

  CMenuHero* hero = place(new CMenuHero(), "hero");
  // The hero's and the path's texts end in a newline, while the station's two do not; the
  // comparison is exact.
  EXPECT_EQ(setUpError(hero), "hero has no camera target\n");
  CMenuCameraPath* aimless = path("aimless", nullptr, 1.0f);
  EXPECT_EQ(setUpError(aimless), "aimless has no target\n");

  // This station failed set-up above and now passes, so a failed set-up may be repeated once what
  // it lacked exists.
  setUp(start);  // the hero exists now
  EXPECT_EQ(start->getHero(), hero);
  EXPECT_EQ(start->getCameraPoint(), cam);
  // Set-up links both ways: the station finds its camera point, and the point learns its station.
  EXPECT_EQ(cam->station, start);
  hero->hCameraTarget = SEntityHandle(start);
  setUp(hero);
  EXPECT_EQ(hero->getCurrentStation(), start);
  // Set-up only picks the current station. The hero becomes active through activate().
  EXPECT_FALSE(hero->isActive());
}

// With the camera at (10, 2, 0) in its default orientation, a point 15 feet ahead is (10, 2, 15).
// CreateProfile's row adds 3 feet sideways, giving x = 13. LevelSelect's row declines placement,
// so it keeps the (-4, -4, -4) it was given, a spot chosen to differ from both results.
TEST_F(MenuStationTest, ActivationPlacesTheStationInFrontOfItsCameraPoint) {
  place(new CMenuHero(), "hero");
  struct Case {
    const char* kind;
    bool moves;
    CVector expected;
  };
  const Case cases[] = {
      {"CMenuStation_Start", true, CVector(10, 2, 15)},
      {"CMenuStation_CreateProfile", true, CVector(13, 2, 15)},
      {"CMenuStation_LevelSelect", false, CVector(-4, -4, -4)},
  };
  for (const Case& c : cases) {
    CMenuCameraPoint* cam = point("cam", CVector(10, 2, 0));
    setUp(cam);
    CCountingStation* s = station(c.kind, c.kind, cam);
    s->setPosition(CVector(-4, -4, -4));
    setUp(s);
    s->activateStation();
    EXPECT_TRUE(s->isActive()) << c.kind;
    const CVector& at = s->getPosition();
    EXPECT_NEAR(at.x, c.expected.x, 1e-4f) << c.kind;
    EXPECT_NEAR(at.y, c.expected.y, 1e-4f) << c.kind;
    EXPECT_NEAR(at.z, c.expected.z, 1e-4f) << c.kind;
    s->deactivateStation();
    EXPECT_FALSE(s->isActive());
  }
}

// Exits come from the indices in the kind's row, not from the order in which handles are filled;
// the assignments below run 0, 2, 1 to show it.
TEST_F(MenuStationTest, ExitsFollowTheTableOrderWithTheirResolvedPaths) {
  place(new CMenuHero(), "hero");
  CMenuCameraPoint* cam = point("cam", CVector(0, 0, 0));
  setUp(cam);
  CCountingStation* other = station("CMenuStation_Start", "other", cam);
  setUp(other);
  CMenuCameraPath* a = path("a", other, 1.0f);
  CMenuCameraPath* b = path("b", other, 1.0f);
  CMenuCameraPath* c = path("c", other, 1.0f);

  CCountingStation* main = station("CMenuStation_MainMenu", "MenuStation_MainMenu0", cam);
  main->handles[0] = SEntityHandle(a);
  main->handles[2] = SEntityHandle(c);
  main->handles[1] = SEntityHandle(b);
  // Must follow the handle assignments: getExits reads the pointers that set-up resolved, not the
  // handles themselves.
  setUp(main);
  const MenuStationExits exits = main->getExits();
  ASSERT_EQ(exits.size(), 3u);
  EXPECT_STREQ(exits[0].label, "Back to profiles");
  EXPECT_EQ(exits[0].path, a);
  EXPECT_STREQ(exits[1].label, "To level select");
  EXPECT_EQ(exits[1].path, b);
  EXPECT_STREQ(exits[2].label, "To minigame select");
  EXPECT_EQ(exits[2].path, c);

  // The profile creation's angler is a property, not an exit; an empty
  // property gives a null path.
  CCountingStation* create = station("CMenuStation_CreateProfile", "create", cam);
  // CreateProfile's handles are angler, main menu and cancel, and its exits are handles 1 and 2.
  // Filling handle 1 alone therefore sets exit 0 and leaves exit 1 with its label and a null path.
  create->handles[1] = SEntityHandle(a);
  setUp(create);
  const MenuStationExits createExits = create->getExits();
  ASSERT_EQ(createExits.size(), 2u);
  EXPECT_STREQ(createExits[0].label, "Main menu");
  EXPECT_EQ(createExits[0].path, a);
  EXPECT_STREQ(createExits[1].label, "Cancel");
  EXPECT_EQ(createExits[1].path, nullptr);
  EXPECT_TRUE(other->getExits().empty());
}

// Checks each row of the kind table against the registry. A class with a logic type gets its
// properties through that parent, so the two have equal member counts and the logic type itself
// cannot be instantiated.
TEST_F(MenuStationTest, RegistrationGivesFactoriesToTheStationsOnly) {
  int32_t count = 0;
  const SMenuStationKind* kinds = menuStationKinds(&count);
  ASSERT_EQ(count, 13);
  for (int32_t i = 0; i < count; ++i) {
    const SMenuStationKind& k = kinds[i];
    EXPECT_EQ(CEntityClassType::find(g_entityClassRegistry, k.className), k.classType) << k.className;
    String error;
    CEntity* made = CEntityClassType::createInstance(k.classType, error);
    ASSERT_NE(made, nullptr) << k.className;
    EXPECT_EQ(made->getClassType(), k.classType);
    EXPECT_NE(asMenuActor(made), nullptr) << k.className;
    // This instance was not registered with the game, so the test has to delete it.
    delete made;
    if (k.logicType != nullptr) {
      EXPECT_EQ(CEntityClassType::createInstance(k.logicType, error), nullptr) << k.logicName;
      EXPECT_EQ(k.classType->getMemberCount(), k.logicType->getMemberCount()) << k.className;
    }
    // Members a kind adds to CMenuActor's: LevelSelect has one handle and the carousel radius, so
    // 2; Start has none, so 0.
    const int32_t own = k.handleCount + (k.hasCarouselRadius ? 1 : 0);
    EXPECT_EQ(k.classType->getMemberCount(), g_entityClass_CMenuActor.getMemberCount() + own) << k.className;
  }
  EXPECT_EQ(g_entityClass_CMenuActor.getMemberCount(), g_entityClass_CActor.getMemberCount() + 2);
}

// Adds a hero and five stations that share one camera point. The hero is not set up here, so that
// a test can first change its handles or the return flags.
class MenuHeroTest : public MenuStationTest {
 protected:
  void SetUp() override {
    MenuStationTest::SetUp();
    hero = place(new CMenuHero(), "hero");
    cam = point("cam", CVector(0, 0, 0));
    setUp(cam);
    first = station("CMenuStation_Start", "first", cam);
    profiles = station("CMenuStation_Profiles", "profiles", cam);
    back = station("CMenuStation_Start", "back", cam);
    levelSelect = station("CMenuStation_LevelSelect", "levelselect", cam);
    mainMenu = station("CMenuStation_MainMenu", "MenuStation_MainMenu0", cam);
    // Stations are set up before the paths because a path needs its target. The main menu in turn
    // needs a path, so it goes through set-up a second time below, once handle 1 has one to
    // resolve.
    for (CMenuActor* s : std::vector<CMenuActor*>{first, profiles, back, levelSelect, mainMenu}) setUp(s);
    toLevelSelect = path("toLevelSelect", levelSelect, 2.0f);
    toProfiles = path("toProfiles", profiles, 1.5f);
    setUp(toLevelSelect);
    setUp(toProfiles);
    mainMenu->handles[1] = SEntityHandle(toLevelSelect);
    setUp(mainMenu);
    hero->hCameraTarget = SEntityHandle(first);
    hero->hCameraTarget2 = SEntityHandle(back);
    hero->hCameraTargetProfile = SEntityHandle(profiles);
  }

 public:
  // These members are public because the case table below forms pointers to them as
  // &MenuHeroTest::first; C++ does not let a derived test class do that with protected members.
  CMenuHero* hero = nullptr;
  CMenuCameraPoint* cam = nullptr;
  CCountingStation* first = nullptr;
  CCountingStation* profiles = nullptr;
  CCountingStation* back = nullptr;
  CCountingStation* levelSelect = nullptr;
  CCountingStation* mainMenu = nullptr;
  CMenuCameraPath* toLevelSelect = nullptr;
  CMenuCameraPath* toProfiles = nullptr;
};

// A trip is refused when the hero is inactive, the path is null, the path leads to the current
// station or a flight is already running. A refused trip records no flight.
TEST_F(MenuHeroTest, TravelRefusesWhatItMustAndArrivesWhenTheTimeRunsOut) {
  setUp(hero);
  hero->travelTo(toProfiles);  // inactive
  EXPECT_TRUE(hooks.flights.empty());
  hero->activate();
  EXPECT_EQ(first->activations, 1);
  ASSERT_EQ(hooks.cuts.size(), 1u);
  EXPECT_EQ(hooks.cuts[0], first);

  hero->travelTo(nullptr);
  CMenuCameraPath* loop = path("loop", first, 1.0f);
  setUp(loop);
  hero->travelTo(loop);  // to the current station
  EXPECT_TRUE(hooks.flights.empty());

  hero->travelTo(toProfiles);
  ASSERT_EQ(hooks.flights.size(), 1u);
  // Departure closes the old station and makes the target current at once; the target's activation
  // waits for the arrival.
  EXPECT_FALSE(first->isActive());
  EXPECT_FLOAT_EQ(hero->getTravelTimeLeft(), 1.5f);
  EXPECT_EQ(hero->getCurrentStation(), profiles);
  hero->travelTo(toLevelSelect);  // a flight is running
  EXPECT_EQ(hooks.flights.size(), 1u);

  // 1.5 seconds minus 1.0 leaves 0.5, so nothing arrives yet. The next 0.6 takes the time past
  // zero and activates the station once.
  hero->process(1.0f);
  EXPECT_EQ(profiles->activations, 0);
  hero->process(0.6f);
  EXPECT_EQ(profiles->activations, 1);
  EXPECT_FALSE(hero->isTravelling());
  hero->finishTravel();  // nothing to finish
  EXPECT_EQ(profiles->activations, 1);

  hero->travelTo(toLevelSelect);
  // Ends the 2-second flight early with the same result as waiting: the target is activated and
  // the hero is no longer travelling.
  hero->finishTravel();  // OK during the flight
  EXPECT_EQ(levelSelect->activations, 1);
  EXPECT_FALSE(hero->isTravelling());
}

TEST_F(MenuHeroTest, ActivationPicksTheFirstStationByTheReturnRequests) {
  struct Case {
    const char* name;
    uint8_t frontEnd, levelSelect, profilesFlag;
    bool frontEndLevel;
    // A pointer to member, so that a row can name a fixture station; it is applied to this in the
    // loop.
    CCountingStation* MenuHeroTest::*current;
    int32_t activationsAtOnce;
    uint8_t levelSelectAfter;
    bool flies;
    /// The game modes before and after: quick fishing, invitational.
    uint8_t quickBefore, invitationalBefore, quickAfter, invitationalAfter;
  };
  // With no request the hero starts at hCameraTarget, and with gReturnToFrontEnd alone at
  // hCameraTarget2. The profiles request beats the level select one, whose flag then stays at 1. A
  // return to level select clears its own flag and the invitational mode but leaves quick fishing
  // as it was. Outside a front-end level the first station becomes current without being
  // activated, and the level select flag survives for later.
  const Case cases[] = {
      {"fresh", 0, 0, 0, true, &MenuHeroTest::first, 1, 0, false, 1, 1, 1, 1},
      {"return station", 1, 0, 0, true, &MenuHeroTest::back, 1, 0, false, 1, 1, 1, 1},
      {"profiles", 1, 1, 1, true, &MenuHeroTest::profiles, 1, 1, false, 1, 1, 1, 1},
      // A tournament's or invitational's end: the career's select.
      {"level select in career mode", 1, 1, 0, true, &MenuHeroTest::levelSelect, 1, 0, true, 0, 1, 0, 0},
      // A quick lake's Backspace: Quick Fish's own select.
      {"level select in quick-fish mode", 1, 1, 0, true, &MenuHeroTest::levelSelect, 1, 0, true, 1, 0, 1, 0},
      {"a lake keeps the flag", 1, 1, 0, false, &MenuHeroTest::first, 0, 1, false, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the same stations, so counters, logs, flags and modes are all put back before
    // the hero is set up again.
    for (CCountingStation* s : {first, profiles, back, levelSelect, mainMenu}) s->activations = s->resets = 0;
    hooks.flights.clear();
    hooks.cuts.clear();
    hooks.frontEnd = c.frontEndLevel;
    gReturnToFrontEnd = c.frontEnd;
    gReturnToLevelSelect = c.levelSelect;
    gReturnToProfiles = c.profilesFlag;
    gQuickFishMode = c.quickBefore;
    gInvitationalMode = c.invitationalBefore;
    setUp(hero);
    hero->activate();
    CCountingStation* expected = this->*c.current;
    EXPECT_EQ(hero->getCurrentStation(), expected);
    EXPECT_EQ(expected->activations, c.activationsAtOnce);
    EXPECT_EQ(gReturnToFrontEnd, 0);
    EXPECT_EQ(gReturnToProfiles, 0);
    EXPECT_EQ(gReturnToLevelSelect, c.levelSelectAfter);
    // The 0 or 1 of the profiles flag doubles as the expected count: only a return to profiles
    // resets the main menu.
    EXPECT_EQ(mainMenu->resets, c.profilesFlag);
    EXPECT_EQ(hooks.flights.size(), c.flies ? 1u : 0u);
    EXPECT_EQ(gQuickFishMode, c.quickAfter);
    EXPECT_EQ(gInvitationalMode, c.invitationalAfter);
    if (c.flies) {
      // Activated at once and again when the flight ends.
      hero->process(2.5f);
      EXPECT_EQ(levelSelect->activations, 2);
    }
    // Ends a flight that may still be running, so the next row does not start in the middle of
    // one.
    hero->finishTravel();
  }
}

// An initial path leaves the hero without a current station after set-up, and activate() starts
// the flight. Processing exactly the path's 1.5 seconds is enough to arrive, so zero time left
// counts as the end.
TEST_F(MenuHeroTest, AFreshStartWithAnIntroFlightShowsNoStationUntilItEnds) {
  hero->hInitialPath = SEntityHandle(toProfiles);
  setUp(hero);
  EXPECT_EQ(hero->getInitialPath(), toProfiles);
  EXPECT_EQ(hero->getCurrentStation(), nullptr);
  hero->activate();
  EXPECT_TRUE(hero->isTravelling());
  EXPECT_EQ(profiles->activations, 0);
  hero->process(1.5f);
  EXPECT_EQ(profiles->activations, 1);
}

// think() passes input on only when no flight is running and the hooks supply controls. The three
// calls below cover a flight, a normal frame and missing controls, and just the second one reaches
// the station.
TEST_F(MenuHeroTest, InputReachesTheStationOnlyOutsideFlightsAndIdleness) {
  SControlMap controls;
  setUp(hero);
  hero->activate();
  int32_t inputs = 0;
  struct CInputStation : CCountingStation {
    using CCountingStation::CCountingStation;
    // Counts through a pointer because a local class cannot use the local variables of the
    // function around it. The pointer must be set before the first input arrives.
    void handleInput(SControlMap* map) override { ++*count; }
    int32_t* count = nullptr;
  };
  auto* listening = station("CMenuStation_Start", "listening", cam);
  (void)listening;
  CInputStation* s = place(new CInputStation("CMenuStation_Start"), "input");
  s->hCameraPoint = SEntityHandle(cam);
  s->count = &inputs;
  setUp(s);
  CMenuCameraPath* toInput = path("toInput", s, 1.0f);
  setUp(toInput);
  hero->travelTo(toInput);
  hooks.controls = &controls;
  hero->think(0.1f);
  EXPECT_EQ(inputs, 0);  // in flight
  hero->process(1.0f);
  hero->think(0.1f);
  EXPECT_EQ(inputs, 1);
  hooks.controls = nullptr;  // idle, or not the slot-0 hero
  hero->think(0.1f);
  EXPECT_EQ(inputs, 1);
}

TEST_F(MenuStationTest, UnderADialogStationsUpdateButAreNotDrawn) {
  place(new CMenuHero(), "hero");
  CMenuCameraPoint* cam = point("cam", CVector(0, 0, 0));
  setUp(cam);
  CCountingStation* s = station("CMenuStation_Start", "s", cam);
  setUp(s);
  g_modalDialog.open = 1;
  EXPECT_EQ(s->addToDisplayList(nullptr), 0);
  // The dialog is global state shared with other tests, so it is closed again here. The check
  // above is an EXPECT, so a failure there still reaches this line.
  g_modalDialog.open = 0;
}

}  // namespace

namespace {

// Presses up and left in the same frame. Each direction the station scrolls in starts the sound
// once, so Start gives 2 and Garage, which scrolls neither way, gives 0.
TEST_F(MenuStationTest, UpAndLeftInOneFrameStartTheScrollSoundPerQuery) {
  place(new CMenuHero(), "hero");
  CMenuCameraPoint* cam = point("cam", CVector(0, 0, 0));
  setUp(cam);
  SControlMap map;
  map.controller = 0;
  // Maps each control to the button with the same number, which is why the presses below can index
  // the pad's arrays by control.
  for (int32_t control = 0; control <= eControlMenuRight; ++control) {
    map.entries.add(SControlMapEntry{control, eControlType_Button, -1});
  }
  SControllerState& pad = g_controllerStates[0];
  // The pad state is global; this copy is put back at the end of the test.
  const SControllerState saved = pad;
  for (int32_t button : {static_cast<int32_t>(eControlMenuUp), static_cast<int32_t>(eControlMenuLeft)}) {
    pad.buttons[button] = 1;
    // Down now and up in the previous frame makes this a new press, not a held button.
    pad.prevButtons[button] = 0;
    pad.latched[button] = 1;
  }
  const struct {
    const char* kind;
    int32_t plays;
  } cases[] = {
      {"CMenuStation_Start", 2},        // both queries answer true
      {"CMenuStation_LevelSelect", 1},  // no vertical scrolling
      {"CMenuStation_MainMenu", 1},     // no horizontal scrolling
      {"CMenuStation_Garage", 0},
  };
  for (const auto& c : cases) {
    CCountingStation* s = station(c.kind, c.kind, cam);
    setUp(s);
    // The play counter runs on across stations, so only the difference from here counts.
    const int32_t before = menuScrollSoundPlays();
    s->handleInput(&map);
    EXPECT_EQ(menuScrollSoundPlays() - before, c.plays) << c.kind;
    // Null controls are accepted and add no sound, so the difference stays the same.
    s->handleInput(nullptr);
    EXPECT_EQ(menuScrollSoundPlays() - before, c.plays) << c.kind;
  }
  pad = saved;
}

}  // namespace

namespace {

// Follows two windows through opening, bounds, closing with the station and focus. At drawScale 2
// a window of 10 by 4 covers 20 by 8 feet around the origin, so x starts at -10 and y ends at 4;
// the depth is one foot either way.
TEST_F(MenuStationTest, WindowsOpenWithTheStationAndSizeItsBounds) {
  place(new CMenuHero(), "hero");
  CMenuCameraPoint* cam = point("cam", CVector(0, 0, 0));
  setUp(cam);
  CCountingStation* s = station("CMenuStation_Start", "s", cam);
  s->drawScale = 2.0f;
  setUp(s);
  auto* first = new CUIWindow(s->getRoot());
  auto* second = new CUIWindow(s->getRoot());
  second->width = 10.0f;
  second->height = 4.0f;
  EXPECT_EQ(first->owner, s);
  // Needed before openWindow, which closes the current window and so must have one.
  s->setCurrentWindow(first);
  s->openWindow(second);
  EXPECT_EQ(first->open, 0);
  EXPECT_EQ(second->open, 1);
  s->fitBoundsToWindow();
  const CBoundingBox& box = s->getBounds();
  EXPECT_FLOAT_EQ(box.min.x, -10.0f);
  EXPECT_FLOAT_EQ(box.max.y, 4.0f);
  EXPECT_FLOAT_EQ(box.min.z, -1.0f);
  EXPECT_FLOAT_EQ(box.max.z, 1.0f);
  // Leaving closes the window but keeps it as the current one, so the next activation opens the
  // same window again.
  s->deactivateStation();
  EXPECT_EQ(second->open, 0);
  s->activateStation();
  EXPECT_EQ(second->open, 1);

  // Focus is separate from the current window: the closed first window can take it while the
  // second stays open.
  s->setFocus(first);
  EXPECT_TRUE(first->isFocused());
  EXPECT_EQ(first->selected, 1);
  s->setFocus(nullptr);
  EXPECT_EQ(first->selected, 0);
  // The fade follows the open flag as the station updates.
  s->process(0.1f);
  EXPECT_GT(second->fade, 0.0f);
}

}  // namespace

namespace {

// The call cuts to the station without a flight, activates it at once and uses up both request
// flags. The cut list is cleared first because activate() has already recorded a cut to the first
// station.
TEST_F(MenuHeroTest, ReturnToProfilesCutsToTheProfileStationAndResetsTheMainMenu) {
  setUp(hero);
  hero->activate();
  gReturnToFrontEnd = gReturnToProfiles = 1;
  hooks.cuts.clear();
  hero->returnToProfiles();
  EXPECT_EQ(hero->getCurrentStation(), profiles);
  EXPECT_EQ(profiles->activations, 1);
  EXPECT_EQ(mainMenu->resets, 1);
  ASSERT_EQ(hooks.cuts.size(), 1u);
  EXPECT_EQ(hooks.cuts[0], profiles);
  EXPECT_EQ(gReturnToFrontEnd, 0);
  EXPECT_EQ(gReturnToProfiles, 0);
}

// One owned boat, so the boat stations can build their rows.
class COneBoat : public CDoNothingBoatStoreHooks {
 public:
  bool hasBoats() override { return true; }
  int32_t boatCount() override { return 1; }
  // Index 0 is the one valid entry, in step with boatCount(); for another index the output is left
  // untouched.
  bool boat(int32_t index, SBoatEntry* out) override {
    if (index != 0) return false;
    out->name = "Jon Boat";
    out->quantity = 1;
    out->isBoat = true;
    return true;
  }
};

// Makes both boat stations through the registry, so the casts prove that their own factories
// replaced the generic station's. The shop is then visited and cancelled, which must send the hero
// along its "Back" path.
TEST_F(MenuHeroTest, BoatStationsSetUpTheirWindowsAndTheShopSendsTheHeroBack) {
  COneBoat boats;
  setBoatStoreHooks(&boats);
  // Room for the boat pictures and window textures.
  CMini3D::freeTextureCache();
  CMini3D::allocTextureCache(64);
  String error;
  CEntity* made = CEntityClassType::createInstance(&g_entityClass_CMenuStation_BoatMotors, error);
  auto* shop = dynamic_cast<CMenuStation_BoatMotors*>(made);
  ASSERT_NE(shop, nullptr) << "the class makes the boat shop";
  place(shop, "shop");
  shop->hCameraPoint = SEntityHandle(cam);
  CMenuCameraPath* toShop = path("toShop", shop, 1.0f);
  CMenuCameraPath* backToFirst = path("backToFirst", first, 1.0f);
  setUp(toShop);
  setUp(backToFirst);
  // Set before set-up, which resolves it into the shop's one exit.
  shop->handles[0] = SEntityHandle(backToFirst);
  setUp(shop);
  ASSERT_NE(shop->mainWindow, nullptr);
  EXPECT_EQ(shop->getCurrentWindow(), shop->mainWindow);
  EXPECT_EQ(shop->getRoot()->focused, shop->mainWindow);
  EXPECT_EQ(shop->mainWindow->row.count, 1);
  EXPECT_FALSE(shop->placesAtCameraPoint());
  ASSERT_EQ(shop->getExits().size(), 1u);
  EXPECT_EQ(shop->getExits()[0].path, backToFirst);

  hero->activate();
  hero->travelTo(toShop);
  // 1.5 seconds is more than the path's 1 second, so the hero has arrived and a new trip is
  // allowed.
  hero->process(1.5f);
  ASSERT_EQ(hero->getCurrentStation(), shop);
  // Cancelling starts the second recorded flight, and the first station becomes current at
  // departure.
  shop->mainWindow->onCancel();
  ASSERT_EQ(hooks.flights.size(), 2u);
  EXPECT_EQ(hooks.flights[1], backToFirst);
  EXPECT_EQ(hero->getCurrentStation(), first);

  CEntity* garageMade = CEntityClassType::createInstance(&g_entityClass_CMenuStation_Garage, error);
  auto* garage = dynamic_cast<CMenuStation_Garage*>(garageMade);
  ASSERT_NE(garage, nullptr) << "the class makes the garage";
  place(garage, "garage");
  garage->hCameraPoint = SEntityHandle(cam);
  setUp(garage);
  ASSERT_NE(garage->mainWindow, nullptr);
  EXPECT_EQ(garage->getRoot()->focused, garage->mainWindow);
  EXPECT_TRUE(garage->getExits().empty());
  EXPECT_FALSE(garage->scrollsHorizontally());
  // The hooks object is local to this test, so the global pointer is cleared before it goes out of
  // scope.
  setBoatStoreHooks(nullptr);
}

}  // namespace

namespace {

// A query that hits every box and records the part index it is told.
class CRecordingQuery : public ICollisionQuery {
 public:
  int32_t getShapeKind() const override { return kind; }
  uint32_t getOptionWord() const override { return 0; }
  bool wantsFirstHitOnly() const override { return false; }
  float getBestFraction() const override { return 1.0f; }
  void setPartIndex(int32_t p) override { part = p; }
  bool collideBox(CActorBase*, const CBoundingBox&, const CXform&) override {
    ++boxes;
    return true;
  }
  bool collideTriangle(CActorBase*, const CVector&, const CVector&, const CVector&) override { return false; }
  void addHit(const SHitInfo&, float) override {}
  void getSegment(CVector& start, CVector& delta) const override {
    start = CVector(0, 0, 0);
    delta = CVector(0, 0, 1);
  }
  int32_t kind = eCollisionShape_Actor;
  // Starts at a value other than -1, so that the hero's clearing of the part shows.
  int32_t part = 3;
  int32_t boxes = 0;
};

}  // namespace

// An actor query gets one box test and its answer. A segment query is turned down without a box
// test, yet its part index is still reset to -1. A null query is simply no hit.
TEST_F(MenuStationTest, TheHeroAnswersWithItsBoxAndClearsThePart) {
  CMenuHero* hero = place(new CMenuHero(), "hero");
  CRecordingQuery actorQuery;
  EXPECT_TRUE(hero->collidesWith(&actorQuery));
  EXPECT_EQ(actorQuery.boxes, 1);
  EXPECT_EQ(actorQuery.part, -1);
  CRecordingQuery segment;
  segment.kind = eCollisionShape_Segment;
  EXPECT_FALSE(hero->collidesWith(&segment));
  EXPECT_EQ(segment.boxes, 0);
  EXPECT_EQ(segment.part, -1);
  EXPECT_FALSE(hero->collidesWith(nullptr));
}
